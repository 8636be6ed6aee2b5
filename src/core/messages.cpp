/*
 * Holds the message and error lines in one locked record and asks the main window to repaint after
 * each change. stamp is the age count at which a message was shown, never below 1 for a shown
 * message, so 0 means there is nothing to expire. ageMessages advances age once per cycle.
 */
#include "core/messages.h"

#include <algorithm>
#include <mutex>

#include "core/log.h"
#include "core/window_port.h"

namespace lks {

namespace {
struct Lines {
    std::mutex mutex;
    std::string message;
    std::string error;
    int32_t stamp = 0;
    int32_t age = 0;
};
Lines& lines() {
    static Lines l;
    return l;
}
}  // namespace

void showMessage(std::string_view text, bool alsoLog) {
    auto& l = lines();
    {
        std::lock_guard lock(l.mutex);
        if (!l.error.empty()) return;
        l.message.assign(text);
        l.stamp = text.empty() ? 0 : std::max(1, l.age);
    }
    if (alsoLog && !text.empty()) logLine(text);
    postToMainWindow(WindowMessage::RepaintMessageArea);
}

void clearMessage() { showMessage({}, false); }

void showError(std::string_view text) {
    auto& l = lines();
    {
        std::lock_guard lock(l.mutex);
        l.message.clear();
        l.stamp = 0;
        l.error.assign(text);
    }
    logLine("Error {}", text);
    postToMainWindow(WindowMessage::RepaintMessageArea);
}

void clearErrorLine() {
    {
        std::lock_guard lock(lines().mutex);
        lines().error.clear();
    }
    postToMainWindow(WindowMessage::RepaintMessageArea);
}

void clearMessageAndErrorLines() {
    {
        std::lock_guard lock(lines().mutex);
        lines().error.clear();
        lines().message.clear();
        lines().stamp = 0;
    }
    postToMainWindow(WindowMessage::RepaintMessageArea);
}

void ageMessages() {
    bool expired = false;
    {
        std::lock_guard lock(lines().mutex);
        auto& l = lines();
        ++l.age;
        // For example, a message shown at age 10 gets stamp 10 and expires when age reaches 35.
        expired = l.stamp >= 1 && l.age - l.stamp >= 25;
    }
    // Cleared after the lock is released, because clearMessage takes the same non-recursive mutex
    // through showMessage.
    if (expired) clearMessage();
}

void resetMessageAge() {
    std::lock_guard lock(lines().mutex);
    lines().age = 0;
}

MessageLines messageLines() {
    std::lock_guard lock(lines().mutex);
    const auto& l = lines();
    return {l.message, l.error, l.stamp, l.age};
}

}  // namespace lks
