/*
 * Tests the block compressor by decoding its output with the test block decoder and checking both
 * the restored bytes and the parse, meaning which items are literals and which are matches, with
 * their offsets and lengths. Most tests use the Compressor fixture, which sets up a 2048-byte
 * window before each test and frees it after. Window and refusal tests call vInitCompressor and
 * vFreeCompressor themselves. The helper parseIsGreedyAndNearest works the expected parse out by
 * brute force, so tests can check the compressor's choices without knowing its search.
 */
#include "tav_block_decoder.h"
#include "tavcompressor.h"
#include "test_support.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the parse against an exhaustive search: a match is the longest
// candidate within the window (offsets 1 to window-1), the nearest of equally
// long ones, and a literal has no candidate of 2 bytes or more.
::testing::AssertionResult parseIsGreedyAndNearest(const std::vector<uint8_t> &data,
                                                    const std::vector<BlockItem> &items, uint32_t window)
{
    for (const BlockItem &item : items) {
        const size_t p = item.at;
        // best starts at 1, so a candidate must reach 2 bytes to count. The strict greater-than
        // keeps the first, and so nearest, offset when several are equally long.
        uint32_t best = 1, bestOffset = 0;
        // d <= p keeps the candidate inside the data, and d < window drops offset window itself,
        // so a 2048 window reaches offsets 1 to 2047.
        for (uint32_t d = 1; d < window && d <= p; d++) {
            uint32_t length = 0;
            // The source may overlap the bytes being matched: in "aaaa" at p=1, d=1 the length
            // runs to 3.
            while (p + length < data.size() && data[p + length] == data[p - d + length])
                length++;
            if (length > best) {
                best = length;
                bestOffset = d;
            }
        }
        // For a literal, length and offset are not checked. The only requirement is that no 2-byte
        // candidate existed.
        if (item.match && (item.length != best || item.offset != bestOffset))
            return ::testing::AssertionFailure() << "at " << p << " a match of " << item.length << " at offset "
                                                 << item.offset << ", wanted " << best << " at " << bestOffset;
        if (!item.match && best >= 2)
            return ::testing::AssertionFailure() << "at " << p << " a literal, wanted a match of " << best;
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> compress(const std::vector<uint8_t> &data)
{
    // The unique_ptr takes the returned buffer, so every call frees it. A refusal yields a null
    // pointer, which becomes an empty vector.
    std::unique_ptr<ByteBuffer> block(poCompressBlock(data.data(), static_cast<uint32_t>(data.size())));
    if (!block)
        return {};
    return std::vector<uint8_t>(block->data, block->data + block->size);
}

std::vector<uint8_t> bytesOf(const char *text)
{
    return std::vector<uint8_t>(text, text + strlen(text));
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, uint32_t alphabet)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random() % alphabet);
    return bytes;
}

// Every pair of bytes exactly once: no match of 2 or more anywhere.
std::vector<uint8_t> deBruijnPairs()
{
    std::vector<uint8_t> sequence;
    std::vector<int> a(3, 0);
    // Builds a de Bruijn sequence of order 2 over 256 symbols by emitting Lyndon words whose
    // length divides 2. The result is 65536 bytes in which every byte pair starts once, counting
    // wraparound.
    std::function<void(int, int)> build = [&](int t, int p) {
        if (t > 2) {
            if (2 % p == 0)
                for (int i = 1; i <= p; i++)
                    sequence.push_back(static_cast<uint8_t>(a[i]));
            return;
        }
        a[t] = a[t - p];
        build(t + 1, p);
        for (int j = a[t - p] + 1; j < 256; j++) {
            a[t] = j;
            build(t + 1, t);
        }
    };
    build(1, 1);
    return sequence;
}

class Compressor : public ::testing::Test {
protected:
    void SetUp() override { vInitCompressor(2048); }
    void TearDown() override { vFreeCompressor(); }
};

} // namespace

// Pins exact output bytes for small inputs, so any change to the block layout shows up here first.
TEST_F(Compressor, GivesTheKnownBytes)
{
    struct Case {
        std::vector<uint8_t> data, packed;
    } cases[] = {
        {bytesOf("abc"), {0x1F, 0x61, 0x62, 0x63, 0x00, 0xFF, 0xF0, 0x00, 0x00}},
        {bytesOf("abcabcabc"), {0x1C, 0x61, 0x62, 0x63, 0x02, 0xFF, 0x00, 0xFF, 0xC0, 0x00, 0x00}},
        {bytesOf("aaaaaaaaaa"), {0x78, 0x61, 0x00, 0x7F, 0x00, 0xFF, 0xC0, 0x00, 0x00}},
        {bytesOf("X"), {0x7F, 0x58, 0x00, 0xFF, 0xC0, 0x00, 0x00}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compress(c.data), c.packed) << std::string(c.data.begin(), c.data.end());
}

TEST_F(Compressor, CodesOffsetsNearAndFar)
{
    // A pair repeated at a distance, with filler that never holds the pair's
    // first byte, so the repeat can only match the first pair.
    struct Case {
        uint32_t distance;
        bool match;
        uint8_t dataByte;
        uint32_t high;
    } cases[] = {
        {2, true, 0x01, 0},     {128, true, 0x7F, 0},  {129, true, 0x80, 1},
        {200, true, 0xC7, 1}, {2047, true, 0xFE, 15}, {2048, false, 0xAA, 0}, {3000, false, 0xAA, 0},
    };
    for (const Case &c : cases) {
        // The seed is the distance, so each case is repeatable. Every 0xAA in the filler becomes
        // 0xFF, which leaves 0xAA only at position 0 and at the repeat.
        std::vector<uint8_t> data = randomBytes(c.distance + 2, c.distance, 255);
        for (uint8_t &b : data)
            if (b == 0xAA)
                b = 0xFF;
        data[0] = data[c.distance] = 0xAA;
        data[1] = data[c.distance + 1] = 0xBB;
        const BlockDecoding d = decodeBlock(compress(data));
        ASSERT_TRUE(d.ok) << c.distance << ": " << d.fault;
        EXPECT_EQ(d.bytes, data) << c.distance;
        bool seen = false;
        for (const BlockItem &item : d.items) {
            // Only the item at the repeated pair is checked. Distances 2048 and 3000 lie beyond
            // the 2047-byte reach, so the pair there must be a literal 0xAA.
            if (item.at != c.distance)
                continue;
            seen = true;
            EXPECT_EQ(item.match, c.match) << c.distance;
            EXPECT_EQ(item.dataByte, c.dataByte) << c.distance;
            EXPECT_EQ(item.high, c.high) << c.distance;
            if (c.match) {
                EXPECT_EQ(item.offset, c.distance);
            }
        }
        EXPECT_TRUE(seen) << c.distance;
    }
}

TEST_F(Compressor, PrefersTheLongestThenTheNearestCandidate)
{
    struct Case {
        const char *text;
        size_t at;
        uint32_t offset, length;
    } cases[] = {
        {"abXabYab", 6, 3, 2},     // equally long: the nearer
        {"abcXabYabc", 7, 7, 3},   // longer beats nearer
        {"abcXabcYabcZ", 8, 4, 3}, // equally long again
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> data = bytesOf(c.text);
        const BlockDecoding d = decodeBlock(compress(data));
        ASSERT_TRUE(d.ok) << c.text << ": " << d.fault;
        EXPECT_EQ(d.bytes, data) << c.text;
        ASSERT_FALSE(d.items.empty());
        bool seen = false;
        for (const BlockItem &item : d.items)
            if (item.at == c.at) {
                seen = true;
                EXPECT_TRUE(item.match) << c.text;
                EXPECT_EQ(item.offset, c.offset) << c.text;
                EXPECT_EQ(item.length, c.length) << c.text;
            }
        EXPECT_TRUE(seen) << c.text;
    }
}

TEST_F(Compressor, RoundTripsBlocksOfEveryKindAndSize)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(256, 212));
    std::vector<uint8_t> screen8;
    for (int32_t y = 0; y < 212; y++)
        for (int32_t x = 0; x < 256; x++) {
            const Color c = photo->oGetPixel(x, y);
            // Packs each pixel into one byte: the top 3 bits of G in bits 7 to 5, the top 3 bits
            // of R in bits 4 to 2, and the top 2 bits of B in bits 1 and 0.
            screen8.push_back(static_cast<uint8_t>((c.G >> 5) << 5 | (c.R >> 5) << 2 | c.B >> 6));
        }
    std::vector<uint8_t> runs;
    // Appends runs of 1 to 37 copies of values 0 to 4 until at least 20000 bytes exist, so the
    // last run may overshoot.
    for (int i = 0; runs.size() < 20000; i++)
        runs.insert(runs.end(), static_cast<size_t>(i % 37 + 1), static_cast<uint8_t>(i % 5));
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
        // The exhaustive check is quadratic in the window, so it is skipped for the largest
        // inputs.
        bool exhaustive; // also check the parse against a full search
    } cases[] = {
        {"two bytes", {7, 7}, true},
        {"window less one", randomBytes(2047, 1, 3), true},
        {"window", randomBytes(2048, 2, 3), true},
        {"window and one", randomBytes(2049, 3, 3), true},
        {"low entropy", randomBytes(9000, 4, 6), true},
        {"noise", randomBytes(9000, 5, 256), true},
        {"runs", runs, true},
        {"one value", std::vector<uint8_t>(kMaxCompressorBlock, 0x33), false},
        {"screen 8 rows", std::vector<uint8_t>(screen8.begin(), screen8.begin() + 16384), false},
        {"largest block", randomBytes(kMaxCompressorBlock, 6, 20), false},
    };
    for (const Case &c : cases) {
        const BlockDecoding d = decodeBlock(compress(c.data));
        ASSERT_TRUE(d.ok) << c.name << ": " << d.fault;
        EXPECT_EQ(d.bytes, c.data) << c.name;
        if (c.exhaustive) {
            EXPECT_TRUE(parseIsGreedyAndNearest(c.data, d.items, 2048)) << c.name;
        }
    }
}

TEST(CompressorWindow, SmallerWindowsReachNoFurther)
{
    const std::vector<uint8_t> data = randomBytes(5000, 8, 5);
    // Plain TEST, so each window is set up and freed here. Window 1 allows no offsets and window 2
    // allows only offset 1, so the brute-force check expects literals and offset-1 matches.
    for (uint32_t window : {1u, 2u, 64u, 1024u}) {
        vInitCompressor(window);
        const BlockDecoding d = decodeBlock(compress(data));
        vFreeCompressor();
        ASSERT_TRUE(d.ok) << window << ": " << d.fault;
        EXPECT_EQ(d.bytes, data) << window;
        EXPECT_TRUE(parseIsGreedyAndNearest(data, d.items, window)) << window;
    }
}

TEST_F(Compressor, LargestIncompressibleBlockFillsTheLengthField)
{
    const std::vector<uint8_t> pairs = deBruijnPairs();
    ASSERT_EQ(pairs.size(), 65536u);
    // Any prefix of the sequence still has no repeated pair, so no match of 2 or more exists and
    // the block stays all literals.
    const std::vector<uint8_t> data(pairs.begin(), pairs.begin() + kMaxCompressorBlock);
    const std::vector<uint8_t> packed = compress(data);
    // The expected size is the largest value a 16-bit length can hold, which the test name ties to
    // the block's length field.
    EXPECT_EQ(packed.size(), 65535u);
    const BlockDecoding d = decodeBlock(packed);
    ASSERT_TRUE(d.ok) << d.fault;
    EXPECT_EQ(d.bytes, data);
    for (const BlockItem &item : d.items)
        ASSERT_FALSE(item.match) << item.at;
}

TEST_F(Compressor, EachBlockStartsFresh)
{
    const std::vector<uint8_t> first = randomBytes(3001, 9, 4);
    const std::vector<uint8_t> second = bytesOf("abcabcabc");
    const std::vector<uint8_t> alone = compress(second);
    // Compresses a different block first, discarding the result. If state from that block leaked
    // into the next call, its offsets or output would differ from compressing the block alone.
    compress(first);
    EXPECT_EQ(compress(second), alone);
    // Repeated so that a second call after a fresh block also matches.
    EXPECT_EQ(compress(second), alone);
}

TEST(CompressorRefusals, ReportsAndReturnsNothing)
{
    // Holds one byte more than the largest block, so the "too long" case reads valid memory.
    const std::vector<uint8_t> data(kMaxCompressorBlock + 1, 1);
    struct Case {
        const char *name;
        bool init;
        uint32_t window;
        const uint8_t *data;
        uint32_t length;
        const char *function;
    } cases[] = {
        {"empty block", true, 2048, data.data(), 0, "poCompressBlock"},
        {"block too long", true, 2048, data.data(), kMaxCompressorBlock + 1, "poCompressBlock"},
        {"no data", true, 2048, nullptr, 5, "poCompressBlock"},
        {"not set up", false, 2048, data.data(), 5, "poCompressBlock"},
        {"window of 0", true, 0, data.data(), 5, "vInitCompressor"},
        {"window of 3", true, 3, data.data(), 5, "vInitCompressor"},
        {"window too large", true, 4096, data.data(), 5, "vInitCompressor"},
    };
    for (const Case &c : cases) {
        // Each refusal must name the refusing function in its stderr report. The test searches for
        // "Function: " followed by that name.
        testing::internal::CaptureStderr();
        if (c.init)
            vInitCompressor(c.window);
        ByteBuffer *block = poCompressBlock(c.data, c.length);
        // Freed after every case, including ones that never set up or were refused.
        vFreeCompressor();
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(block, nullptr) << c.name;
        // The pointer is deleted even though it is expected to be null, so an unexpected buffer is
        // not leaked.
        delete block;
        EXPECT_NE(report.find(std::string("Function: ") + c.function), std::string::npos) << c.name << report;
    }
    // After a refusal the compressor works as before.
    vInitCompressor(2048);
    // Same expected bytes as the "abc" case in GivesTheKnownBytes.
    EXPECT_EQ(compress(bytesOf("abc")), (std::vector<uint8_t>{0x1F, 0x61, 0x62, 0x63, 0x00, 0xFF, 0xF0, 0x00, 0x00}));
    vFreeCompressor();
}
