#pragma once
// Interned code strings (aircraft types, airlines) with 16-bit indices.
//
// Several threads intern codes they meet (feed types, livery titles,
// registrations) while others read them, so every call is thread-safe: the
// strings live in storage that never moves (views handed out stay valid for
// the life of the table) and the index map sits under a shared mutex.
#include <cstdint>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lks {

// 64-bit FNV-1a over the bytes (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
uint64_t fnv1a64(std::string_view bytes) noexcept;

struct Fnv1aHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return static_cast<std::size_t>(fnv1a64(s)); }
};

class CodeTable {
public:
    // Index 65535 is never handed out: at that many codes the table is full.
    static constexpr std::size_t kMaxCodes = 65535;

    // `what` names the table in the one log line written when it fills up.
    explicit CodeTable(std::string what);
    CodeTable(const CodeTable&) = delete;
    CodeTable& operator=(const CodeTable&) = delete;

    // Index of the code, appending it when new (byte-wise, case-sensitive, no
    // trimming). When the table is full a new code gets 0 (logged once).
    uint16_t intern(std::string_view code);
    // Index of a code already interned, or 0 when it is not there.
    uint16_t find(std::string_view code) const;
    bool contains(std::string_view code) const;
    // The code of an index; empty for an index not handed out. The view stays
    // valid as long as the table lives and is not cleared.
    std::string_view text(uint16_t index) const;
    std::size_t size() const;
    bool full() const;

    // Drops every code. Only for a reload before any other thread uses the table.
    void clear();

private:
    std::string what_;
    mutable std::shared_mutex mutex_;
    std::deque<std::string> codes_;  // deque: push_back never moves earlier strings
    std::unordered_map<std::string_view, uint16_t, Fnv1aHash, std::equal_to<>> index_;
    bool fullLogged_ = false;
};

// The process-wide tables. Index 0 is the empty code once the reference database is loaded.
CodeTable& modelCodes();
CodeTable& airlineCodes();

inline uint16_t internModel(std::string_view code) { return modelCodes().intern(code); }
inline uint16_t internAirline(std::string_view code) { return airlineCodes().intern(code); }
inline std::string_view modelCode(uint16_t index) { return modelCodes().text(index); }
inline std::string_view airlineCode(uint16_t index) { return airlineCodes().text(index); }

}  // namespace lks
