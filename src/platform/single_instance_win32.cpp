#include "platform/single_instance.h"

#include <windows.h>

#include <functional>

#include "platform/utf16.h"

namespace lks::platform {

// A named mutex in the session namespace. The per-user folder is part of the
// name so separate users (or test folders) do not block each other; Windows
// releases the mutex when the process ends, however it ends.
std::unique_ptr<SingleInstanceLock> SingleInstanceLock::tryAcquire(const std::filesystem::path& folder,
                                                                   const std::string& name) {
    // Backslashes are not allowed in a mutex name beyond the namespace prefix.
    const std::string id = "Local\\" + name + std::to_string(std::hash<std::wstring>{}(folder.wstring()));
    const std::u16string wide = utf8ToUtf16(id);
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t*>(wide.c_str()));
    if (mutex == nullptr) return nullptr;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return nullptr;
    }
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(reinterpret_cast<std::intptr_t>(mutex)));
}

SingleInstanceLock::~SingleInstanceLock() {
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
}

}  // namespace lks::platform
