#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "core/version.h"
#include "platform/message_box.h"
#include "ui/close_signals.h"
#include "ui/fltk_controls.h"
#include "ui/fltk_topmost.h"
#include "ui/main_window_paint.h"
#include "ui/monitor_placement.h"
#include "ui/window_front_end.h"
// Xlib's macros (Bool, Status) come last, after every header of ours.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace lks::ui {

namespace {
class FltkPainter final : public Painter {
public:
    void fillRect(const Rect& a, Rgb c) override {
        fl_color(fl_rgb_color(c.r, c.g, c.b));
        fl_rectf(a.left, a.top, a.right - a.left, a.bottom - a.top);
    }
    void line(int x1, int y1, int x2, int y2, Rgb c) override {
        fl_color(fl_rgb_color(c.r, c.g, c.b));
        fl_line(x1, y1, x2, y2);
    }
    void text(int x, int y, const std::string& utf8, Rgb c) override {
        fl_font(FL_HELVETICA, 12);
        fl_color(fl_rgb_color(c.r, c.g, c.b));
        // The given point is the top of the text, as for a GDI text-out.
        fl_draw(utf8.c_str(), x, y + fl_height() - fl_descent());
    }
};

class MainWindow final : public Fl_Double_Window {
public:
    MainWindow(int x, int y) : Fl_Double_Window(x, y, kWindowWidth, kWindowHeight, kProgramName) {}
    void draw() override {
        FltkPainter painter;
        paintMainWindow(painter);
        // The painting covers the whole window: every control is drawn again on top.
        for (int i = 0; i < children(); ++i) draw_child(*child(i));
    }
};

class WindowFrontEnd final : public ModelFrontEnd, private MonitorHost {
public:
    WindowFrontEnd(int x, int y, WindowMessageHandler handler) : window_(x, y), handler_(std::move(handler)) {
        Fl::lock();  // lets worker threads post with Fl::awake
        controls_ = std::make_unique<FltkControls>(model_, [this](const Command& c) { model_.handleCommand(c); });
        window_.callback([](Fl_Widget*, void* self) {
            // FLTK also calls this for Escape; only the close button closes the program.
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
            static_cast<WindowFrontEnd*>(self)->handle(WindowMessage::Close);
        }, this);
        window_.end();
        window_.size_range(kWindowWidth, kWindowHeight, kWindowWidth, kWindowHeight);
        window_.show();
        platform::installMessageBox([](const std::string& title, const std::string& text) {
            fl_message_title(title.c_str());
            fl_alert("%s", text.c_str());
        });
    }
    ~WindowFrontEnd() override { platform::installMessageBox({}); }

    // Any thread. The messages wait in our own queue: FLTK's wake-up queue is
    // small, and a message it refuses (a StartSession, an EndProgram) would be
    // lost. One wake-up per batch; the loop also looks every 0.1 s.
    void post(WindowMessage message) override {
        bool wake = false;
        {
            std::lock_guard lock(postedMutex_);
            if (message == WindowMessage::RepaintMessageArea) {
                if (repaintQueued_) return;  // one repaint covers every change so far
                repaintQueued_ = true;
            }
            wake = posted_.empty();
            posted_.push_back(message);
        }
        if (wake) Fl::awake();
    }

    int runMessageLoop() override {
        installCloseSignalHandlers();
        int signalsSeen = 0;
        while (!quit_ && Fl::first_window()) {
            Fl::wait(0.1);
            handlePosted();
            if (syncPending_.exchange(false)) syncControls();
            if (closeSignalCount() != signalsSeen) {
                signalsSeen = closeSignalCount();
                handle(WindowMessage::Close);
            }
        }
        return exitCode_;
    }

    void quit(int exitCode) override {
        exitCode_ = exitCode;
        quit_ = true;
        window_.hide();
    }

    Rect normalPosition() const override {
        return {window_.x(), window_.y(), window_.x() + window_.w(), window_.y() + window_.h()};
    }

    void keepOnMonitor() override { moveOntoMonitor(window_.x(), window_.y(), *this); }

    // Control updates and invalidation come from any thread: hand them to the main thread.
    void invalidate(const Rect&) override { post(WindowMessage::RepaintMessageArea); }

private:
    // Control changes come from any thread: the message loop brings the widgets
    // up to date on the main thread when it wakes (or within 0.1 s).
    void controlsChanged() override {
        if (!syncPending_.exchange(true)) Fl::awake();
    }
    void syncControls() {
        controls_->sync();
        if (model_.topmost() != shownTopmost_) {
            shownTopmost_ = model_.topmost();
            setWindowTopmost(window_, shownTopmost_);
        }
    }

    Rect nearestWorkArea(const Rect& w) const override {
        const int screen = Fl::screen_num(w.left, w.top, w.right - w.left, w.bottom - w.top);
        int sx, sy, sw, sh;
        Fl::screen_work_area(sx, sy, sw, sh, screen);
        return {sx, sy, sx + sw, sy + sh};
    }
    Point windowPosition() const override { return {window_.x(), window_.y()}; }
    int windowWidth() const override { return window_.w(); }
    int windowHeight() const override { return window_.h(); }
    void moveWindow(Point p) override { window_.position(p.x, p.y); }

    void handlePosted() {
        std::deque<WindowMessage> batch;
        {
            std::lock_guard lock(postedMutex_);
            batch.swap(posted_);
            repaintQueued_ = false;
        }
        for (WindowMessage message : batch) {
            if (quit_) break;
            handle(message);
        }
    }
    void handle(WindowMessage message) {
        if (!handler_(message, *this)) window_.redraw();
    }

    MainWindow window_;
    std::unique_ptr<FltkControls> controls_;
    std::atomic<bool> syncPending_{false};
    bool shownTopmost_ = false;
    WindowMessageHandler handler_;
    std::atomic<bool> quit_{false};
    std::mutex postedMutex_;
    std::deque<WindowMessage> posted_;
    bool repaintQueued_ = false;
    int exitCode_ = 0;
};
}  // namespace

bool windowSystemAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

std::unique_ptr<FrontEnd> makeWindowFrontEnd(int x, int y, WindowMessageHandler handler) {
    return std::make_unique<WindowFrontEnd>(x, y, std::move(handler));
}

}  // namespace lks::ui
