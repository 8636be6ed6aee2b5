#include "e2e/links_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace lks::test {

namespace {
// Binding port 0 on loopback makes the kernel pick a port. getsockname reads that port back, and
// the socket is closed before returning.
int freePort(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}
}  // namespace

int freeTcpPort() { return freePort(SOCK_STREAM); }
int freeUdpPort() { return freePort(SOCK_DGRAM); }

void LinksFixture::SetUp() {
    prepareProgramFolder(program());
    fs::create_directories(root / "config" / "InsideSystems");
    // Only an empty file is created at this path.
    writeFile(root / "config" / "InsideSystems" / "RealTraffic.jar", "");
    fs::create_directories(root / "sim" / "Prepar3D v5" / "Scenery");
    // registry.ini mirrors a registry key whose SetupPath points into root/sim. startProgram
    // passes it to the program through LKS_REGISTRY_FILE.
    writeFile(root / "registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath=" +
                                         (root / "sim" / "Prepar3D v5").string() + "\n");
    generateLiveries(root / "liveries");
    positionPort = freeTcpPort();
    trafficPort = freeUdpPort();
    qnhPort = freeUdpPort();
    // The parking test writes this file again with extra keys.
    writeParameterFile(root / "config" / "Larkspan_P3D" / "parameters.xml",
                       {{"lfolder0", (root / "liveries").string()}, {"PORT_NUMBER", std::to_string(positionPort)}});
}

void LinksFixture::TearDown() {
    if (app && app->running()) closeProgram();
    for (auto* p : {feed.get(), sim.get()})
        if (p && p->running()) {
            p->signal(SIGTERM);
            p->wait(5s);
        }
    // Output is dumped only when the test failed.
    if (HasFailure()) {
        std::cerr << "---- Log.txt\n" << log() << "\n---- program output\n" << console() << "\n---- sim-standin\n"
                  << readFile(root / "sim.out") << "\n---- feed-standin\n" << readFile(root / "feed.out") << std::endl;
    }
}

fs::path LinksFixture::writeScenario(const std::string& text) {
    const fs::path path = root / "scenario.txt";
    writeFile(path, text);
    return path;
}

void LinksFixture::startSimStandin(const std::vector<std::string>& extraArgs) {
    Process::Options o;
    o.program = toolPath("sim-standin");
    o.args = {"--port", "0", "--port-file", (root / "sim.port").string(), "--livery-folder",
              (root / "liveries").string(), "--tracks-json", (root / "tracks.json").string()};
    o.args.insert(o.args.end(), extraArgs.begin(), extraArgs.end());
    o.outputFile = root / "sim.out";
    sim = std::make_unique<Process>(o);
    std::string port;
    // The file counts as ready only once it ends with a newline, so a partly written number is
    // never used.
    ASSERT_TRUE(eventually(
        [&] {
            port = readFile(root / "sim.port");
            return !port.empty() && port.back() == '\n';
        },
        10s))
        << readFile(root / "sim.out");
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
    writeFile(program() / "SimConnect.cfg", "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" + port + "\n");
}

void LinksFixture::startFeedStandin(const std::vector<std::string>& extraArgs) {
    Process::Options o;
    o.program = toolPath("feed-standin");
    o.args = {"--port", std::to_string(positionPort), "--traffic-port", std::to_string(trafficPort), "--qnh-port",
              std::to_string(qnhPort)};
    o.args.insert(o.args.end(), extraArgs.begin(), extraArgs.end());
    o.outputFile = root / "feed.out";
    feed = std::make_unique<Process>(o);
}

void LinksFixture::startProgram() {
    Process::Options o;
    o.program = programPath();
    o.args = {"--headless"};
    // The program runs inside the program folder, where log() reads Log.txt and startSimStandin
    // put SimConnect.cfg.
    o.workingDir = program();
    // These variables point the program's config, registry file and home at paths under root.
    o.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
             {"LKS_REGISTRY_FILE", (root / "registry.ini").string()},
             {"HOME", root.path().string()},
             {"LKS_TRAFFIC_PORT", std::to_string(trafficPort)},
             {"LKS_QNH_PORT", std::to_string(qnhPort)}};
    o.outputFile = root / "program.out";
    app = std::make_unique<Process>(o);
}

bool LinksFixture::waitForLog(const std::string& text, std::chrono::milliseconds timeout) {
    // Log.txt is read again every 100 ms until the text appears or the timeout ends.
    return eventually([&] { return logHas(text); }, timeout, 100ms);
}

std::optional<int> LinksFixture::closeProgram() {
    app->signal(SIGTERM);
    return app->wait(30s);
}

}  // namespace lks::test
