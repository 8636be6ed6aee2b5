/*
 * Runs the program without a window. Messages posted from any thread go into a queue guarded by a
 * mutex. runMessageLoop drains that queue on the main thread and hands each message to the
 * handler; when the handler returns false, it prints any changed message or error line to stdout.
 * The loop also wakes every 100 ms so it can print the status line at most once a second and turn
 * newly counted close signals into a Close message. quit() sets a flag under the same mutex, and
 * the loop checks it before and between messages.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "core/messages.h"
#include "core/parameters.h"
#include "ui/close_signals.h"
#include "core/status.h"
#include "ui/front_end.h"
#include "ui/status_line.h"

namespace lks::ui {

namespace {
class HeadlessFrontEnd final : public ModelFrontEnd {
public:
    explicit HeadlessFrontEnd(WindowMessageHandler handler) : handler_(std::move(handler)) {
        // Installed at construction so that SIGINT and SIGTERM are counted from the start; the
        // loop only polls closeSignalCount() and never sees the signal itself.
        installCloseSignalHandlers();
    }

    void post(WindowMessage message) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(message);
        }
        // The notify comes after the lock is released, so the woken loop can take the mutex at
        // once.
        wake_.notify_one();
    }

    int runMessageLoop() override {
        int signalsSeen = 0;
        while (true) {
            std::unique_lock lock(mutex_);
            // The timeout lets the loop run its status and signal checks even when nothing is
            // posted; the predicate guards against spurious wakeups.
            wake_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !queue_.empty() || quit_; });
            if (quit_) return exitCode_;
            printStatusOncePerSecond();
            const int signals = closeSignalCount();
            // Comparing with the count last seen means several signals between two polls queue a
            // single Close.
            if (signals != signalsSeen) {
                signalsSeen = signals;
                queue_.push_back(WindowMessage::Close);
            }
            // Once quit is set, messages still queued stay unhandled.
            while (!queue_.empty() && !quit_) {
                const WindowMessage message = queue_.front();
                queue_.pop_front();
                // The lock is released while the handler runs because the handler may call post()
                // or quit(), and both lock the same non-recursive mutex.
                lock.unlock();
                if (!handler_(message, *this)) repaint();
                lock.lock();
            }
            if (quit_) return exitCode_;
        }
    }

    // There is no notify: the loop notices the flag after the current message or within 100 ms.
    void quit(int exitCode) override {
        std::lock_guard lock(mutex_);
        quit_ = true;
        exitCode_ = exitCode;
    }

    // Without a window the stored position stays as it was.
    Rect normalPosition() const override {
        const int x = params::MAIN_WINDOW_X.value(), y = params::MAIN_WINDOW_Y.value();
        return {x, y, x + 880, y + 516};
    }

    void invalidate(const Rect& area) override {
        // Only areas whose top lies at or below the message area's top can change the console
        // output; other invalidations are ignored.
        if (area.top >= kMessageArea.top) repaint();
    }

private:
    void printStatusOncePerSecond() {
        const auto now = std::chrono::steady_clock::now();
        // nextStatus_ starts at the clock's epoch, so the first check prints.
        if (now < nextStatus_) return;
        nextStatus_ = now + std::chrono::seconds(1);
        std::string line = statusLine(status().snapshot());
        // An unchanged line is not printed, but the next check still waits a full second.
        if (line == shownStatus_) return;
        shownStatus_ = std::move(line);
        std::fprintf(stdout, "%s\n", shownStatus_.c_str());
        std::fflush(stdout);
    }

    // The console shows each new message or error line once.
    void repaint() {
        const MessageLines lines = messageLines();
        if (lines.error != shownError_) {
            shownError_ = lines.error;
            if (!lines.error.empty()) std::fprintf(stdout, "ERROR   %s\n", lines.error.c_str());
        }
        // The error line takes precedence. While an error is shown, message changes are not
        // recorded, so after the error clears a message is printed only if it differs from the
        // last one printed.
        if (lines.error.empty() && lines.message != shownMessage_) {
            shownMessage_ = lines.message;
            if (!lines.message.empty()) std::fprintf(stdout, "MESSAGE %s\n", lines.message.c_str());
        }
        std::fflush(stdout);
    }

    WindowMessageHandler handler_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WindowMessage> queue_;
    bool quit_ = false;
    int exitCode_ = 0;
    std::string shownError_, shownMessage_, shownStatus_;
    std::chrono::steady_clock::time_point nextStatus_{};
};
}  // namespace

std::unique_ptr<FrontEnd> makeHeadlessFrontEnd(WindowMessageHandler handler) {
    return std::make_unique<HeadlessFrontEnd>(std::move(handler));
}

}  // namespace lks::ui
