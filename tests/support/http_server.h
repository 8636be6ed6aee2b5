#pragma once
// Servers on loopback for the download tests: a real HTTP server (Python's
// http.server under a handler the test steers through marker files) and one
// that takes connections and never answers.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_support.h"

namespace lks::test {

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();

    // "http://127.0.0.1:<port>/"
    std::string baseUrl() const;
    const std::filesystem::path& root() const { return root_.path(); }

    // Serves content at the path below the base address.
    void put(const std::string& path, const std::string& content);
    void remove(const std::string& path);
    // The path answers with this HTTP status.
    void status(const std::string& path, int code);
    // The path's body stops half way, the connection closes.
    void truncate(const std::string& path);
    // The path's request is taken and never answered.
    void hang(const std::string& path);
    // "<path> <user agent>" per request, oldest first.
    std::vector<std::string> requests() const;

private:
    TempDir root_;
    std::unique_ptr<Process> process_;
    int port_ = 0;
};

// Listens on loopback and never accepts: the kernel completes the handshake,
// then nothing more is ever said.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    std::string baseUrl() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace lks::test
