/*
 * Starts a Python HTTP server as a child process over a temporary folder and steers it only
 * through files: put and remove change what lies under www, while status, truncate and hang drop
 * marker files named after a path. requests reads a log back from the same folder. The constructor
 * returns only once the child has written its port, so baseUrl is usable right after construction.
 * SilentServer instead holds a listening loopback socket that nothing ever accepts from.
 */
#include "support/http_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace lks::test {

HttpTestServer::HttpTestServer() {
    const fs::path portFile = root_ / ".port";
    Process::Options o;
    o.program = LKS_PYTHON;
    o.args = {(sourceDir() / "tests" / "support" / "http_server.py").string(), (root_ / "www").string(),
              portFile.string()};
    // The www folder exists before the child starts, so the server's root is never missing.
    fs::create_directories(root_ / "www");
    o.outputFile = root_ / "server.out";
    process_ = std::make_unique<Process>(o);
    std::string text;
    if (!eventually(
            [&] {
                text = readFile(portFile);
                // The trailing newline marks a finished write, so a partial read such as "54" of
                // "5432\n" is not taken as the port.
                return !text.empty() && text.back() == '\n';
            },
            15s))
        throw std::runtime_error("test HTTP server did not start: " + readFile(root_ / "server.out"));
    // stoi stops at the newline, so "5432\n" gives 5432.
    port_ = std::stoi(text);
}

HttpTestServer::~HttpTestServer() = default;  // the process is killed with the object

std::string HttpTestServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void HttpTestServer::put(const std::string& path, const std::string& content) {
    const fs::path file = root_ / "www" / path;
    fs::create_directories(file.parent_path());
    writeFile(file, content);
}

void HttpTestServer::remove(const std::string& path) {
    std::error_code ec;
    // With the error_code form, removing a path that does not exist is silently ignored.
    fs::remove(root_ / "www" / path, ec);
}

// For example, status("a.zip", 404) writes "404" to www/a.zip.status.
void HttpTestServer::status(const std::string& path, int code) { put(path + ".status", std::to_string(code)); }
void HttpTestServer::truncate(const std::string& path) { put(path + ".truncate", ""); }
void HttpTestServer::hang(const std::string& path) { put(path + ".hang", ""); }

std::vector<std::string> HttpTestServer::requests() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(root_ / "www" / "requests.log"));
    // Gives one string per log line, in file order; a missing log reads as empty and gives no
    // lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

SilentServer::SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port is left at 0, so bind picks a free one and getsockname reads it back below.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
        throw std::runtime_error("silent server: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

SilentServer::~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SilentServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace lks::test
