#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "core/messages.h"
#include "core/parameters.h"
#include "ui/close_signals.h"
#include "ui/front_end.h"

namespace lks::ui {

namespace {
class HeadlessFrontEnd final : public FrontEnd {
public:
    explicit HeadlessFrontEnd(WindowMessageHandler handler) : handler_(std::move(handler)) {
        installCloseSignalHandlers();
    }

    void post(WindowMessage message) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(message);
        }
        wake_.notify_one();
    }

    int runMessageLoop() override {
        int signalsSeen = 0;
        while (true) {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !queue_.empty() || quit_; });
            if (quit_) return exitCode_;
            const int signals = closeSignalCount();
            if (signals != signalsSeen) {
                signalsSeen = signals;
                queue_.push_back(WindowMessage::Close);
            }
            while (!queue_.empty() && !quit_) {
                const WindowMessage message = queue_.front();
                queue_.pop_front();
                lock.unlock();
                if (!handler_(message, *this)) repaint();
                lock.lock();
            }
            if (quit_) return exitCode_;
        }
    }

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
        if (area.top >= kMessageArea.top) repaint();
    }
    void setCheck(uint16_t, bool) override {}
    void setEditText(uint16_t, const std::string&) override {}
    void fillCombo(uint16_t, const std::vector<std::string>&, const std::string&) override {}
    void selectCombo(uint16_t, const std::string&) override {}
    void enableControl(uint16_t, bool) override {}
    void setTopmost(bool) override {}

private:
    // The console shows each new message or error line once.
    void repaint() {
        const MessageLines lines = messageLines();
        if (lines.error != shownError_) {
            shownError_ = lines.error;
            if (!lines.error.empty()) std::fprintf(stdout, "ERROR   %s\n", lines.error.c_str());
        }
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
    std::string shownError_, shownMessage_;
};
}  // namespace

std::unique_ptr<FrontEnd> makeHeadlessFrontEnd(WindowMessageHandler handler) {
    return std::make_unique<HeadlessFrontEnd>(std::move(handler));
}

}  // namespace lks::ui
