/*
 * Opens paths through xdg-open, reports root as elevated, and leaves the timer alone.
 */
#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lks::platform {

bool shellOpen(const std::filesystem::path& path) {
    const std::string target = path.string();
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    // xdg-open is looked up on PATH; the call waits for it to exit, and only exit status 0 counts
    // as success.
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool processIsElevated() { return ::geteuid() == 0; }

bool beginTimerResolution(unsigned) { return true; }
void endTimerResolution(unsigned) {}

}  // namespace lks::platform
