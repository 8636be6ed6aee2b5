// The FLTK window on a display of its own (Xvfb), driven by synthetic events.
#if LKS_WITH_WINDOW
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "support/process.h"
#include "ui/window_front_end.h"

namespace lks::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One virtual display for the whole test program.
class VirtualDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb")) return;
        // Xvfb picks a free display number and writes it to its output.
        const fs::path numberFile = fs::temp_directory_path() / ("lks_xvfb_" + std::to_string(getpid()));
        test::Process::Options o;
        o.program = "/usr/bin/Xvfb";
        // -noreset: by default it resets when its last client leaves (the
        // display probe below), and a client connecting then is refused.
        o.args = {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
        o.outputFile = numberFile;
        auto x = std::make_unique<test::Process>(o);
        std::string number;
        test::eventually(
            [&] {
                // Its warnings share the file: the number is a line of digits alone.
                std::ifstream in(numberFile);
                for (std::string line; std::getline(in, line);)
                    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) number = line;
                return !number.empty() || !x->running();
            },
            10s);
        fs::remove(numberFile);
        if (number.empty()) return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        if (windowSystemAvailable()) server_ = std::move(x);
    }
    void TearDown() override {
        if (!server_) return;
        server_->signal(SIGTERM);  // lets it remove its lock and socket
        server_->wait(5s);
        server_.reset();
    }
    static bool available() { return server_ != nullptr; }

private:
    static inline std::unique_ptr<test::Process> server_;
};

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

// The window with a handler that records what reaches the main thread.
struct RecordedWindow {
    std::vector<WindowMessage> handled;
    std::unique_ptr<FrontEnd> frontEnd = makeWindowFrontEnd(10, 10, [this](WindowMessage m, FrontEnd& f) {
        handled.push_back(m);
        if (m == WindowMessage::EndProgram) f.quit(0);
        return m != WindowMessage::RepaintMessageArea;
    });
    int count(WindowMessage m) const { return static_cast<int>(std::count(handled.begin(), handled.end(), m)); }
    // Runs the loop until EndProgram, or gives up after a while by closing the window.
    void runLoop() {
        Fl::add_timeout(10.0, [](void*) {
            while (Fl_Window* w = Fl::first_window()) w->hide();
        });
        frontEnd->runMessageLoop();
    }
};

TEST(FltkWindow, OnlyTheCloseButtonAsksToClose) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb";
    RecordedWindow w;
    Fl_Window* window = Fl::first_window();
    ASSERT_NE(window, nullptr);
    Fl::wait(0.2);

    // Escape is an ordinary key here: the window stays and nothing asks to close.
    Fl::e_keysym = FL_Escape;
    static char escape[] = "\033";
    Fl::e_text = escape;
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, window);
    EXPECT_EQ(w.count(WindowMessage::Close), 0);
    EXPECT_TRUE(window->shown());

    // The window manager's close button does.
    Fl::handle(FL_CLOSE, window);
    EXPECT_EQ(w.count(WindowMessage::Close), 1);
    w.frontEnd->quit(0);
}

TEST(FltkWindow, NoPostedMessageIsLostWhenManyWait) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb";
    RecordedWindow w;
    // Workers post far more repaints than the toolkit's own queue holds, before the
    // main thread gets round to them; the session's messages come last.
    for (int i = 0; i < 5000; ++i) w.frontEnd->post(WindowMessage::RepaintMessageArea);
    w.frontEnd->post(WindowMessage::StartSession);
    w.frontEnd->post(WindowMessage::EndProgram);
    w.runLoop();
    EXPECT_EQ(w.count(WindowMessage::StartSession), 1);
    EXPECT_EQ(w.count(WindowMessage::EndProgram), 1);
}

}  // namespace
}  // namespace lks::ui
#endif
