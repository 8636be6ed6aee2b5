/*
 * Reads and writes libsodium secretstream containers under the fixed data-file key. pullStream is
 * the single reader. It checks the header, then pulls cipher chunks through a read callback and
 * passes each plain chunk to a write callback. It stops at the FINAL tag or when read returns 0.
 * gf_streamDecrypt runs it over files, streamDecryptToString and streamVerifyComplete run it over
 * memory, and streamEncrypt is the matching writer that streamEncryptFile wraps.
 */
#include "liveries/stream_decrypt.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/log.h"
#include "liveries/data_key.h"

namespace lks {
namespace {

// These checks tie the header constants to libsodium's sizes, so if either changes the build fails
// instead of misreading containers.
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == kStreamHeaderBytes);
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES + kStreamPlainChunkBytes == kStreamCipherChunkBytes);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == kDataFileKey.size());

void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Used on failure paths: a file that does not exist is skipped, and a failed removal is only
// logged, with no exception from the filesystem calls.
void removeQuietly(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    if (!std::filesystem::remove(path, ec) && ec)
        logErrorLine("Warning: could not remove {}, errorcode: {}", path.string(), ec.value());
}

// Pulls chunks from `read` (which fills a buffer and returns the byte count)
// and hands the plain bytes to `write`.
// True when the FINAL chunk was read.
template <class Read, class Write>
bool pullStream(Read&& read, Write&& write) {
    ensureSodium();
    unsigned char header[kStreamHeaderBytes];
    crypto_secretstream_xchacha20poly1305_state state;
    // A header shorter than 24 bytes, including empty input, is rejected the same way as a header
    // the key does not open.
    std::size_t got = read(header, sizeof header);
    if (got != sizeof header ||
        crypto_secretstream_xchacha20poly1305_init_pull(&state, header, kDataFileKey.data()) != 0)
        throw std::runtime_error("Invalid header or key");

    std::vector<unsigned char> in(kStreamCipherChunkBytes);
    std::vector<unsigned char> out(kStreamPlainChunkBytes);
    // A read of 0 ends the loop without FINAL and the result is false. Example: 5000 plain bytes
    // are stored as 24 + 4113 + 921 bytes, and the 921-byte read carries FINAL.
    for (std::size_t n = read(in.data(), in.size()); n > 0; n = read(in.data(), in.size())) {
        unsigned long long plainLen = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, out.data(), &plainLen, &tag, in.data(), n, nullptr,
                                                       0) != 0)
            throw std::runtime_error("Decryption failed");
        write(out.data(), static_cast<std::size_t>(plainLen));
        // Returning here leaves any bytes after FINAL unread; streamVerifyComplete detects them by
        // comparing its position with the input size.
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) return true;
    }
    return false;
}

}  // namespace

// The output is truncated on open, and on any exception the partly written file is removed so no
// half-decrypted file remains.
bool gf_streamDecrypt(const std::filesystem::path& input, const std::filesystem::path& output) {
    try {
        std::ifstream in(input, std::ios::binary);
        if (!in) throw std::runtime_error("Could not open input file: " + input.string());
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("Could not open output file: " + output.string());
        pullStream(
            [&](unsigned char* buffer, std::size_t size) {
                // gcount gives the bytes actually read, so a short last chunk keeps its true
                // length and end of file yields 0.
                in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
                return static_cast<std::size_t>(in.gcount());
            },
            [&](const unsigned char* data, std::size_t size) {
                out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
                if (!out) throw std::runtime_error("Could not write output file: " + output.string());
            });
        // close flushes the buffer, and the state is checked afterwards so a failed flush still
        // counts as a write error.
        out.close();
        if (!out) throw std::runtime_error("Could not write output file: " + output.string());
        return true;
    } catch (const std::exception& e) {
        logErrorLine("{} exception: {}", "gf_streamDecrypt", e.what());
        removeQuietly(output);
        return false;
    }
}

std::string streamDecryptToString(std::string_view encrypted) {
    std::size_t pos = 0;
    std::string plain;
    pullStream(
        [&](unsigned char* buffer, std::size_t size) {
            // pos never passes the size, so once the view is used up every read returns 0 and the
            // stream ends.
            std::size_t n = std::min(size, encrypted.size() - pos);
            std::copy_n(encrypted.data() + pos, n, buffer);
            pos += n;
            return n;
        },
        [&](const unsigned char* data, std::size_t size) { plain.append(reinterpret_cast<const char*>(data), size); });
    return plain;
}

void streamVerifyComplete(std::string_view encrypted) {
    std::size_t pos = 0;
    const bool final = pullStream(
        [&](unsigned char* buffer, std::size_t size) {
            std::size_t n = std::min(size, encrypted.size() - pos);
            std::copy_n(encrypted.data() + pos, n, buffer);
            pos += n;
            return n;
        },
        [](const unsigned char*, std::size_t) {});
    if (!final) throw std::runtime_error("Stream ends before its final chunk");
    // Example: a valid container followed by one stray byte stops at FINAL with pos one byte short
    // of the size.
    if (pos != encrypted.size()) throw std::runtime_error("Data after the final chunk");
}

// The do-while always runs at least once, so empty input still gives a header plus one 17-byte
// FINAL chunk (41 bytes), which decrypts back to empty text.
std::string streamEncrypt(std::string_view plain) {
    ensureSodium();
    crypto_secretstream_xchacha20poly1305_state state;
    std::string result(kStreamHeaderBytes, '\0');
    crypto_secretstream_xchacha20poly1305_init_push(&state, reinterpret_cast<unsigned char*>(result.data()),
                                                    kDataFileKey.data());
    std::vector<unsigned char> chunk(kStreamCipherChunkBytes);
    std::size_t pos = 0;
    do {
        std::size_t n = std::min(kStreamPlainChunkBytes, plain.size() - pos);
        bool last = pos + n == plain.size();
        unsigned long long cipherLen = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &state, chunk.data(), &cipherLen, reinterpret_cast<const unsigned char*>(plain.data() + pos), n, nullptr,
            0, last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        result.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(cipherLen));
        pos += n;
        if (last) break;
    } while (true);
    return result;
}

void streamEncryptFile(const std::filesystem::path& input, const std::filesystem::path& output) {
    std::ifstream in(input, std::ios::binary);
    if (!in) throw std::runtime_error("Could not open input file: " + input.string());
    std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("Could not read input file: " + input.string());
    std::string encrypted = streamEncrypt(plain);
    // The container goes to output plus .tmp and is renamed over output only after a successful
    // write and close, so a failure before the rename leaves any previous output untouched.
    auto temp = output;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("Could not open output file: " + temp.string());
        out.write(encrypted.data(), static_cast<std::streamsize>(encrypted.size()));
        out.close();
        if (!out) throw std::runtime_error("Could not write output file: " + temp.string());
    }
    std::filesystem::rename(temp, output);
}

}  // namespace lks
