/*
 * Keeps the step names already reported in one set under a mutex. std::less<> finds a string_view
 * without building a string.
 */
#include "app/session/pending.h"

#include <mutex>
#include <set>
#include <string>

#include "core/log.h"

namespace lks::session {

void pendingStep(std::string_view what) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> said;
    {
        std::lock_guard lock(mutex);
        if (said.contains(what)) return;
        said.emplace(what);
    }
    logLine("{}: not in this build yet, step skipped", what);
}

}  // namespace lks::session
