/*
 * Keeps one process-wide replaceable message handler behind a mutex and falls back to the
 * platform's own message when none is installed.
 */
#include "platform/message_box.h"

#include <mutex>

#include "platform/message_box_fallback.h"

namespace lks::platform {

namespace {
std::mutex& mutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&, const std::string&)>& shower() {
    static std::function<void(const std::string&, const std::string&)> f;
    return f;
}
}  // namespace

void messageBox(const std::string& title, const std::string& text) {
    std::function<void(const std::string&, const std::string&)> show;
    {
        std::lock_guard lock(mutex());
        // The handler is copied under the lock and called outside it, so a slow handler, or one
        // that installs another, does not block or deadlock.
        show = shower();
    }
    if (show) show(title, text);
    else showFallbackMessage(title, text);
}

void installMessageBox(std::function<void(const std::string&, const std::string&)> show) {
    std::lock_guard lock(mutex());
    shower() = std::move(show);
}

}  // namespace lks::platform
