#include "platform/single_instance.h"

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lks::platform {

// An abstract Unix socket bound under the instance name: nothing is written to
// disk, the kernel releases the name when the process ends, and the per-user
// folder is part of the name so that separate users (or test folders) do not
// block each other.
std::unique_ptr<SingleInstanceLock> SingleInstanceLock::tryAcquire(const std::filesystem::path& folder,
                                                                   const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    const std::string id = name + std::to_string(std::hash<std::string>{}(folder.string()));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t length = std::min(id.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, id.data(), length);  // leading NUL: abstract namespace
    const auto addrLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), addrLength) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd));
}

SingleInstanceLock::~SingleInstanceLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace lks::platform
