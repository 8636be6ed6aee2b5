#pragma once
// The single-instance guard, held for the life of the process and released by
// the kernel at exit. One instance per per-user folder. On Windows it is a
// named mutex; elsewhere an abstract Unix socket.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lks::platform {

class SingleInstanceLock {
public:
    // nullptr when another process holds the lock.
    static std::unique_ptr<SingleInstanceLock> tryAcquire(const std::filesystem::path& folder, const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

private:
    explicit SingleInstanceLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;  // the mutex handle or the socket descriptor
};

}  // namespace lks::platform
