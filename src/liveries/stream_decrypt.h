#pragma once
// The shipped data files (dbase.enc, AIG-regcodes.enc, airports.enc) are
// libsodium secret streams (XChaCha20-Poly1305) under the program's key:
// a 24-byte header, then chunks of 4096 plain bytes + 17 bytes of MAC, the
// last one tagged FINAL.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lks {

inline constexpr std::size_t kStreamHeaderBytes = 24;
inline constexpr std::size_t kStreamPlainChunkBytes = 4096;
inline constexpr std::size_t kStreamCipherChunkBytes = 4096 + 17;

// Decrypts `input` into `output`. On any failure logs "gf_streamDecrypt
// exception: <text>", removes `output` and returns false. Input that ends
// after a complete chunk but before the FINAL chunk is not an error.
bool gf_streamDecrypt(const std::filesystem::path& input, const std::filesystem::path& output);

// Same container, in memory (used to verify a download before it replaces a
// good file). Throws std::runtime_error("Invalid header or key" / "Decryption failed").
std::string streamDecryptToString(std::string_view encrypted);

// Stricter than the reader: the container must end with its FINAL chunk and
// carry nothing after it, so a body cut short at a chunk boundary is caught.
// Throws std::runtime_error with the reason.
void streamVerifyComplete(std::string_view encrypted);

// The writing side, used by tools/datagen and the tests to build containers.
std::string streamEncrypt(std::string_view plain);
// Throws std::runtime_error on an I/O error; writes through a temporary file.
void streamEncryptFile(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace lks
