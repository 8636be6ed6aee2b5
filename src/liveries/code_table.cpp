/*
 * Interns code strings into 16-bit indices. intern first looks a code up under a shared lock and
 * takes the exclusive lock only to add one. internLocked checks again and appends the string to
 * the deque, and the map keys view the stored strings. An index is a position in codes_, so it
 * stays fixed until clear.
 */
#include "liveries/code_table.h"

#include "core/log.h"

namespace lks {

uint64_t fnv1a64(std::string_view bytes) noexcept {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

CodeTable::CodeTable(std::string what) : what_(std::move(what)) {}

uint16_t CodeTable::intern(std::string_view code) {
    const Key key(code);
    {
        std::shared_lock lock(mutex_);
        if (auto it = index_.find(key); it != index_.end()) return it->second;
    }
    // A shared lock cannot be upgraded, so it is released and the exclusive lock is taken only for
    // codes that were not found.
    std::unique_lock lock(mutex_);
    return internLocked(key, lock);
}

std::vector<uint16_t> CodeTable::internAll(const std::vector<std::string_view>& codes) {
    std::vector<uint16_t> indices;
    indices.reserve(codes.size());
    std::unique_lock lock(mutex_);
    for (std::string_view code : codes) {
        indices.push_back(internLocked(Key(code), lock));
        if (!lock.owns_lock()) lock.lock();  // the full-table log line released it
    }
    return indices;
}

uint16_t CodeTable::internLocked(const Key& key, std::unique_lock<std::shared_mutex>& lock) {
    // Another thread may have added it since the caller looked.
    if (auto it = index_.find(key); it != index_.end()) return it->second;
    if (codes_.size() >= kMaxCodes) {
        if (!fullLogged_) {
            fullLogged_ = true;
            // fullLogged_ is set while the lock is still held, so only one thread logs. The lock
            // is released before logging so the table is not held during the write.
            lock.unlock();
            logErrorLine("{} code table full ({} codes), '{}' and later new codes get index 0", what_, kMaxCodes,
                         key.text);
        }
        // This is the same index the first code holds, so every code added once the table is full
        // shares index 0.
        return 0;
    }
    // The full check caps codes_ at 65535 entries, so this index is at most 65534 and fits
    // uint16_t.
    auto index = static_cast<uint16_t>(codes_.size());
    const std::string& stored = codes_.emplace_back(key.text);
    Key storedKey(key);
    // The map key is pointed at the stored copy, so the map never keeps a view of the caller's
    // buffer.
    storedKey.text = stored;
    index_.emplace(storedKey, index);
    return index;
}

uint16_t CodeTable::find(std::string_view code) const {
    const Key key(code);
    std::shared_lock lock(mutex_);
    auto it = index_.find(key);
    // A missing code gives 0, which cannot be told apart from the code at index 0; contains tells
    // them apart.
    return it == index_.end() ? 0 : it->second;
}

bool CodeTable::contains(std::string_view code) const {
    const Key key(code);
    std::shared_lock lock(mutex_);
    return index_.find(key) != index_.end();
}

std::string_view CodeTable::text(uint16_t index) const {
    std::shared_lock lock(mutex_);
    if (index >= codes_.size()) return {};
    return codes_[index];
}

std::size_t CodeTable::size() const {
    std::shared_lock lock(mutex_);
    return codes_.size();
}

bool CodeTable::full() const { return size() >= kMaxCodes; }

void CodeTable::clear() {
    std::unique_lock lock(mutex_);
    index_.clear();
    codes_.clear();
    fullLogged_ = false;
}

CodeTable& modelCodes() {
    // A function-local static is built once, on the first call, and C++ makes that first
    // construction thread-safe.
    static CodeTable table("model");
    return table;
}

CodeTable& airlineCodes() {
    static CodeTable table("airline");
    return table;
}

}  // namespace lks
