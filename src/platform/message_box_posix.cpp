/*
 * Without an installed handler, each message is written to stderr as title: text.
 */
#include <iostream>

#include "platform/message_box_fallback.h"

namespace lks::platform {

void showFallbackMessage(const std::string& title, const std::string& text) {
    std::cerr << title << ": " << text << std::endl;
}

}  // namespace lks::platform
