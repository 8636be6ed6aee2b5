/*
 * Keeps one process-wide FileFetcher pointer in an atomic, so it can be installed and looked up
 * from different threads.
 */
#include "core/file_fetcher.h"

#include <atomic>

namespace lks {

namespace {
std::atomic<FileFetcher*> installed{nullptr};
}

void installFileFetcher(FileFetcher* fetcher) { installed.store(fetcher); }

FileFetcher* fileFetcher() { return installed.load(); }

}  // namespace lks
