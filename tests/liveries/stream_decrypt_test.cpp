/*
 * Tests the encrypted stream format: streamEncrypt writes a header followed by fixed-size
 * ciphertext chunks. gf_streamDecrypt turns such a file into a plain file and returns false on
 * failure, and streamDecryptToString decrypts in memory. The cases cover sizes around chunk
 * boundaries, a stream cut after a whole chunk, damaged streams, missing input and
 * streamEncryptFile. Every failure must log a message and leave no output file, even where a stale
 * one existed before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "liveries/stream_decrypt.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using test::CapturedLog;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Appends numbered XML-like lines until the text is long enough, then cuts it to exactly size
// bytes; size 0 gives "".
std::string samplePlain(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) text += "<d r=\"D-A" + std::to_string(i) + "\"/>\n";
    text.resize(size);
    return text;
}

TEST(StreamDecrypt, RoundTripsAcrossChunkBoundaries) {
    TempDir dir;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kStreamPlainChunkBytes, kStreamPlainChunkBytes + 1,
                             3 * kStreamPlainChunkBytes + 77}) {
        SCOPED_TRACE(size);
        const std::string plain = samplePlain(size);
        const std::string encrypted = streamEncrypt(plain);
        // Chunks are ceil(size / plain chunk), but never fewer than one, so empty input still gets
        // a chunk. For example, 3 × P + 77 bytes gives 4 chunks.
        std::size_t chunks = std::max<std::size_t>(1, (size + kStreamPlainChunkBytes - 1) / kStreamPlainChunkBytes);
        // Each chunk adds the difference between cipher and plain chunk sizes on top of the header
        // and text.
        EXPECT_EQ(encrypted.size(), kStreamHeaderBytes + size + chunks * (kStreamCipherChunkBytes - kStreamPlainChunkBytes));
        writeFile(dir / "in.enc", encrypted);
        ASSERT_TRUE(gf_streamDecrypt(dir / "in.enc", dir / "out.xml"));
        EXPECT_EQ(readFile(dir / "out.xml"), plain);
        EXPECT_EQ(streamDecryptToString(encrypted), plain);
    }
}

TEST(StreamDecrypt, StreamCutAfterACompleteChunkGivesTheShorterText) {
    TempDir dir;
    const std::string plain = samplePlain(2 * kStreamPlainChunkBytes + 100);
    const std::string encrypted = streamEncrypt(plain);
    // Keeps the header and exactly one full ciphertext chunk. This still decrypts, giving the
    // first plain chunk.
    writeFile(dir / "in.enc", encrypted.substr(0, kStreamHeaderBytes + kStreamCipherChunkBytes));
    ASSERT_TRUE(gf_streamDecrypt(dir / "in.enc", dir / "out.xml"));
    EXPECT_EQ(readFile(dir / "out.xml"), plain.substr(0, kStreamPlainChunkBytes));
}

struct BadStream {
    const char* name;
    std::string (*make)(const std::string& good);
    const char* message;
};

TEST(StreamDecrypt, BadStreamsFailAndLeaveNoOutput) {
    const BadStream cases[] = {
        {"flipped byte in a chunk",
         [](const std::string& good) {
             std::string bad = good;
             // Damages a byte inside the first chunk.
             bad[kStreamHeaderBytes + 10] ^= 0x01;
             return bad;
         },
         "gf_streamDecrypt exception: Decryption failed"},
        {"cut inside a chunk",
         [](const std::string& good) { return good.substr(0, kStreamHeaderBytes + 100); },
         "gf_streamDecrypt exception: Decryption failed"},
        {"short header", [](const std::string& good) { return good.substr(0, 10); },
         "gf_streamDecrypt exception: Invalid header or key"},
        {"other key's stream",
         [](const std::string& good) {
             std::string bad = good;
             bad[3] ^= 0x40;  // a changed header derives another sub-key
             return bad;
         },
         "gf_streamDecrypt exception: Decryption failed"},
    };
    const std::string good = streamEncrypt(samplePlain(5000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        TempDir dir;
        writeFile(dir / "in.enc", c.make(good));
        // A stale output file that must be removed when decryption fails.
        writeFile(dir / "out.xml", "stale plain text");
        EXPECT_FALSE(gf_streamDecrypt(dir / "in.enc", dir / "out.xml"));
        EXPECT_FALSE(fs::exists(dir / "out.xml"));
        EXPECT_TRUE(log.contains(std::string("==> ") + c.message)) << log.text();
    }
}

TEST(StreamDecrypt, MissingInputIsReported) {
    CapturedLog log;
    TempDir dir;
    EXPECT_FALSE(gf_streamDecrypt(dir / "absent.enc", dir / "out.xml"));
    EXPECT_FALSE(fs::exists(dir / "out.xml"));
    // The message names the input path that could not be opened.
    EXPECT_TRUE(log.contains("gf_streamDecrypt exception: Could not open input file: " + (dir / "absent.enc").string()));
}

TEST(StreamDecrypt, EncryptFileWritesAStreamTheReaderAccepts) {
    TempDir dir;
    writeFile(dir / "plain.xml", "<root/>");
    streamEncryptFile(dir / "plain.xml", dir / "x.enc");
    EXPECT_EQ(streamDecryptToString(readFile(dir / "x.enc")), "<root/>");
}

}  // namespace
}  // namespace lks
