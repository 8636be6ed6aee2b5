/*
 * Builds the error-line text, with the code in front except for code 99.
 */
#include "core/user_error.h"

#include <fmt/format.h>

namespace lks {

std::string UserErrorException::errorLineText() const {
    if (code_ == 99) return what();
    return fmt::format("{}: {}", code_, what());
}

}  // namespace lks
