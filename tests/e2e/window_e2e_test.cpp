// The real program with its window on a virtual display: the painted layout
// read back from a screenshot, and a check box and the destination box worked
// with the mouse and the keyboard.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/process.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The -1 components are what Image::at returns outside the image or when the file did not load, so
// such a probe never equals a real colour, black included.
struct Pixel {
    int r = -1, g = -1, b = -1;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) { return os << "(" << p.r << "," << p.g << "," << p.b << ")"; }

// A binary PPM (P6, 8 bits) read into memory.
class Image {
public:
    // The header tokens are read with >>, which skips whitespace; in.get() then takes the single
    // byte after the maximum value. A wrong magic or a maximum other than 255 leaves data_ empty,
    // and every at() gives the -1 pixel.
    explicit Image(const fs::path& ppm) {
        std::ifstream in(ppm, std::ios::binary);
        std::string magic;
        int maxValue = 0;
        in >> magic >> width_ >> height_ >> maxValue;
        in.get();
        if (magic != "P6" || maxValue != 255) return;
        // Three bytes per pixel, so an 880 by 516 image takes 1,362,240 bytes.
        data_.resize(static_cast<size_t>(width_) * height_ * 3);
        in.read(reinterpret_cast<char*>(data_.data()), static_cast<std::streamsize>(data_.size()));
    }
    Pixel at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || data_.empty()) return {};
        // Row-major RGB: for x 870, y 3 in an 880-wide image, i = (3*880+870)*3 = 10530.
        const size_t i = (static_cast<size_t>(y) * width_ + x) * 3;
        return {data_[i], data_[i + 1], data_[i + 2]};
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> data_;
};

// The shell's command -v exits with 0 only when it finds the tool; its output is discarded.
bool haveTool(const char* name) { return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a shell command; its standard output, trimmed.
std::string run(const std::string& command) {
    // Only standard output is collected; if popen fails, the result is empty.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Each test starts its own Xvfb, a loopback port that is bound but not listening, and the program
// with its window on that display.
class WindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing (scripts/deps installs it)";
        // Xvfb picks a free display itself and writes its number: a number
        // free on the file system may still be taken by an abstract socket.
        // Without -noreset it restarts whenever its last client leaves, and a
        // client connecting in that moment is refused.
        const fs::path number = root / "display.txt";
        test::Process::Options x;
        x.program = "/bin/sh";
        // -displayfd 3 makes Xvfb write its display number to descriptor 3, which the shell
        // redirects into display.txt. exec makes the started process Xvfb itself, so TearDown's
        // SIGTERM reaches it.
        x.args = {"-c", "exec Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp -noreset 3>'" + number.string() + "'"};
        x.workingDir = root.path();
        x.outputFile = root / "xvfb.txt";
        xvfb = std::make_unique<test::Process>(x);
        // The number is complete once its newline has been written.
        ASSERT_TRUE(test::eventually([&] { return test::readFile(number).find('\n') != std::string::npos; }, 10s))
            << test::readFile(root / "xvfb.txt");
        display = ":" + test::readFile(number).substr(0, test::readFile(number).find('\n'));
        // getdisplaygeometry prints the screen size only once the server accepts clients. Failures
        // print nothing, because xdo drops standard error.
        ASSERT_TRUE(test::eventually([&] { return !xdo("getdisplaygeometry").empty(); }, 10s))
            << "Xvfb on " << display << " does not answer";
        ASSERT_TRUE(test::eventually([&] { return !xdo("getdisplaygeometry").empty(); }, 10s)) << "Xvfb did not start";

        test::prepareProgramFolder(program());
        fs::create_directories(root / "sim" / "Prepar3D v5" / "Scenery");
        test::generateLiveries(root / "liveries");
        // The window is placed at 0,0. The file sits where XDG_CONFIG_HOME in startProgram points
        // the program.
        test::writeParameterFile(userFolder() / "parameters.xml",
                                 {{"lfolder0", (root / "liveries").string()}, {"MAIN_WINDOW_X", "0"}, {"MAIN_WINDOW_Y", "0"}});
        // The simulator is a port bound but never listening: start-up waits for it for good,
        // whatever simulator stand-in other tests on this machine may run.
        silentPort = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(silentPort, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(silentPort, reinterpret_cast<sockaddr*>(&address), &length), 0);
        // ntohs turns the port from network byte order into the number written to SimConnect.cfg.
        test::writeFile(program() / "SimConnect.cfg", "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" +
                                                          std::to_string(ntohs(address.sin_port)) + "\n");
        test::writeFile(root / "registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath=" +
                                                   (root / "sim" / "Prepar3D v5").string() + "\n");
    }
    // The program is stopped before Xvfb, the display it draws on, and the socket is closed last.
    void TearDown() override {
        if (app) {
            app->signal(SIGTERM);
            app->wait(15s);
        }
        if (xvfb) {
            xvfb->signal(SIGTERM);
            xvfb->wait(5s);
        }
        if (silentPort >= 0) ::close(silentPort);
    }

    fs::path program() const { return root / "program"; }
    fs::path userFolder() const { return root / "config" / "Larkspan_P3D"; }
    std::string log() const { return test::readFile(program() / "Log.txt"); }
    std::string parameters() const { return test::readFile(userFolder() / "parameters.xml"); }
    // An empty result means xdotool failed or found nothing; the polling loops treat that as not
    // ready yet.
    std::string xdo(const std::string& args) const { return run("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null"); }

    // Unlike headless runs, the program gets DISPLAY and opens its window on this Xvfb.
    void startProgram() {
        test::Process::Options o;
        o.program = test::programPath();
        o.workingDir = program();
        o.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                 {"LKS_REGISTRY_FILE", (root / "registry.ini").string()},
                 {"HOME", root.path().string()},
                 {"DISPLAY", display}};
        o.outputFile = root / "out.txt";
        app = std::make_unique<test::Process>(o);
        // The anchored pattern matches only a window named exactly Larkspan_P3D; the lambda stores
        // each try's output in window.
        ASSERT_TRUE(test::eventually([&] { return !(window = xdo("search --name '^Larkspan_P3D$'")).empty(); }, 15s))
            << test::readFile(root / "out.txt") << "\nXvfb on " << display << ": " << test::readFile(root / "xvfb.txt");
        // If several windows match, the first id is kept.
        window = window.substr(0, window.find('\n'));
        // Start-up enables the destination box (white once enabled) before it waits for the simulator.
        ASSERT_TRUE(test::eventually([&] { return screenshot("startup").at(240, 351) == Pixel{255, 255, 255}; }, 150s,
                                     500ms))
            << log();
    }

    // import grabs only the program's window, so pixel coordinates are relative to the window.
    // convert turns the PNG into the 8-bit P6 file that Image reads.
    Image screenshot(const std::string& name) {
        const fs::path png = root / (name + ".png"), ppm = root / (name + ".ppm");
        std::this_thread::sleep_for(300ms);  // the last repaint
        run("DISPLAY=" + display + " import -window " + window + " '" + png.string() + "'");
        run("convert '" + png.string() + "' -depth 8 'ppm:" + ppm.string() + "'");
        return Image(ppm);
    }

    // mousemove --window takes coordinates relative to the window, matching the screenshots; click
    // 1 is the left button.
    void clickAt(int x, int y) { xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1"); }

    test::TempDir root;
    std::string display;
    std::string window;
    std::unique_ptr<test::Process> xvfb, app;
    // -1 unless socket() succeeded, so TearDown closes only a real descriptor.
    int silentPort = -1;
};

// Colours are compared exactly, so these must be the painted RGB values.
const Pixel kBlack{0, 0, 0}, kLightBlue{153, 204, 255}, kLimeGreen{50, 205, 50}, kRed{255, 0, 0}, kYellow{255, 255, 0};

TEST_F(WindowEndToEnd, BandsSeparatorsAndLampAtTheirPlaces) {
    startProgram();
    const Image image = screenshot("layout");
    // A wrong size would misplace every probe below, so it stops the test first.
    ASSERT_EQ(image.width(), 880);
    ASSERT_EQ(image.height(), 516);
    struct Probe {
        const char* what;
        int x, y;
        Pixel colour;
    };
    // Separators at 140 and 308 are probed at x 870, those from 168 to 280 at x 600, every 28
    // pixels. Light blue at 700,168 and at 600,169 shows the short separators end before x 700 and
    // are one pixel high there.
    const std::vector<Probe> probes = {
        {"title band", 870, 3, kBlack},
        {"status area", 870, 100, kBlack},
        {"options area", 870, 300, kLightBlue},
        {"options area, right of the short separators", 700, 168, kLightBlue},
        {"separator 140", 870, 140, kBlack},
        {"separator 308", 870, 308, kBlack},
        {"separator 168", 600, 168, kBlack},
        {"separator 196", 600, 196, kBlack},
        {"separator 224", 600, 224, kBlack},
        {"separator 252", 600, 252, kBlack},
        {"separator 280", 600, 280, kBlack},
        {"no separator at 169", 600, 169, kLightBlue},
        {"parking band", 870, 440, kBlack},
        {"message area", 870, 470, kLimeGreen},
        {"simulator lamp, no simulator", 410, 100, kRed},
        {"simulator lamp, top", 410, 31, kRed},
        {"left of the lamp", 395, 100, kBlack},
    };
    // EXPECT rather than ASSERT, so every mismatching probe is reported with its name and place.
    for (const Probe& p : probes) EXPECT_EQ(image.at(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

TEST_F(WindowEndToEnd, CheckBoxClickAndDestinationTypedAreSaved) {
    startProgram();
    // WEEK must start as false, so that true can only come from the click.
    ASSERT_NE(parameters().find("name=\"WEEK\" value=\"false\""), std::string::npos) << parameters();
    // The WEEK box: x 71, row 371, so its 12 by 12 square starts at y 373.
    clickAt(77, 379);
    ASSERT_TRUE(test::eventually([&] { return parameters().find("name=\"WEEK\" value=\"true\"") != std::string::npos; }, 5s))
        << parameters();

    // Taken before the destination is typed, for the pixel comparison in the message line.
    const Image before = screenshot("before");
    // The destination box: x 217, row 343, 50 by 16.
    clickAt(240, 351);
    // One key every 20 ms; Return then commits the text.
    xdo("type --delay 20 LSZH");
    xdo("key Return");
    ASSERT_TRUE(test::eventually([&] { return parameters().find("name=\"DESTINATION\" value=\"LSZH\"") != std::string::npos; },
                                 5s))
        << parameters();
    EXPECT_NE(log().find("New destination: LSZH"), std::string::npos) << log();

    // The message line now carries the new text, drawn in yellow on lime green.
    const Image after = screenshot("after");
    // y 449 to 475 and x 3 to 399 cover the message line's left part; pixels that changed and
    // yellowish ones are counted apart.
    int changed = 0, yellow = 0;
    for (int y = 449; y < 476; ++y)
        for (int x = 3; x < 400; ++x) {
            changed += after.at(x, y) != before.at(x, y);
            const Pixel p = after.at(x, y);
            yellow += p.r > 200 && p.g > 200 && p.b < 120;  // text edges are blended with the green
        }
    EXPECT_GT(changed, 20);
    EXPECT_GT(yellow, 20);
    // The background at the right end of the message area is still lime green after the redraw.
    EXPECT_EQ(after.at(870, 470), kLimeGreen);
}

}  // namespace
}  // namespace lks
