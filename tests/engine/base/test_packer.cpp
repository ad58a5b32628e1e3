/*
 * Exercises ByteBuffer growth and shrinking, the HashTable slot layout and probing, and Packer,
 * which writes values most significant bit first into a ByteBuffer, either raw or through an
 * LZW-like coder. decodeLzw, a decoder independent of Packer built on BitReader, checks the LZW
 * output: it rebuilds the bytes and records each item with its index and width, so tests can
 * assert on resets, end codes and padding. A Packer is used by constructing it, calling vReset
 * onto a buffer with a symbol width, calling vWrite any number of times, then calling vFlush. One
 * Packer may be reset onto further buffers.
 */
#include "bytebuffer.h"
#include "packer.h"
#include "test_support.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> contents(const ByteBuffer &buffer)
{
    // Copies only the size bytes in use, not the spare capacity.
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

// Reads a stream most significant bit first.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    // Builds the value bit by bit from position_ and fails once it passes the last byte. On
    // failure *value is left untouched, but position_ keeps the bits already consumed. A read of 0
    // bits yields 0 and succeeds.
    bool bRead(uint32_t bits, uint32_t *value)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < bits; i++) {
            if (position_ >= bytes_.size() * 8)
                return false;
            v = v * 2 + ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u);
            position_++;
        }
        *value = v;
        return true;
    }
    size_t position() const { return position_; }

private:
    // Only a reference is held, so the vector must outlive the reader.
    const std::vector<uint8_t> &bytes_;
    size_t position_ = 0;
};

// One decoded item, kept so that tests can inspect where resets and end codes fall.
struct LzwItem {
    bool literal;
    uint32_t index; // counted from 0 at the start and after every reset
    uint32_t width; // bits after the kind bit
    // The literal byte or the code number.
    uint32_t value;
};

// ok is set only after the end code, a matching length and zero padding. Otherwise fault names the
// first problem found.
struct LzwDecoding {
    bool ok = false;
    std::string fault;
    std::vector<uint8_t> bytes;
    std::vector<LzwItem> items;
};

// Decodes an LZW-like stream the way a reader of ZEM files does: item j is a
// literal (1, then 8 bits) or a code (0, then max(2, bit length of j+1)
// bits); item j completes entry j-1 as the string of item j-1 followed by
// the first byte of item j; code j resets, code j+1 ends, and zero bits fill
// the last byte.
LzwDecoding decodeLzw(const std::vector<uint8_t> &stream)
{
    LzwDecoding d;
    BitReader reader(stream);
    // strings[k] is the output of item k. Entry v is strings[v] followed by the first byte of
    // strings[v + 1].
    std::vector<std::vector<uint8_t>> strings; // string of item j
    for (;;) {
        const uint32_t j = static_cast<uint32_t>(strings.size());
        // Indexes 0 to 4095 are allowed, so a 4097th item without a reset is refused.
        if (j > 4095) {
            d.fault = "more than 4095 items without a reset";
            return d;
        }
        // The width is the bit length of j + 1, at least 2. For example j = 0 gives 1, raised to 2
        // bits; j = 3 gives 3 bits; j = 4094 gives 12 bits; and j = 4095 gives 13 bits.
        uint32_t width = 0;
        while ((j + 1) >> width)
            width++;
        if (width < 2)
            width = 2;
        uint32_t kind, value;
        if (!reader.bRead(1, &kind) || !reader.bRead(kind ? 8 : width, &value)) {
            d.fault = "stream ends before the end code";
            return d;
        }
        d.items.push_back({kind == 1, j, kind ? 8 : width, value});
        std::vector<uint8_t> s;
        if (kind) {
            s.push_back(static_cast<uint8_t>(value));
        } else if (value == j + 1) {
            break;
        } else if (value == j) {
            strings.clear();
            continue;
        } else if (value > j + 1) {
            d.fault = "code beyond the end code";
            return d;
        } else if (value + 1 == j) {
            s = strings[value];
            s.push_back(strings[value][0]);
        } else {
            s = strings[value];
            s.push_back(strings[value + 1][0]);
        }
        d.bytes.insert(d.bytes.end(), s.begin(), s.end());
        strings.push_back(s);
    }
    // The end code must finish inside the last byte of the stream.
    if ((reader.position() + 7) / 8 != stream.size()) {
        d.fault = "bytes after the end code";
        return d;
    }
    uint32_t padding;
    // Reads the 0 to 7 remaining bits. When the end code ends on a byte boundary, a read of zero
    // bits gives 0.
    if (!reader.bRead(static_cast<uint32_t>(stream.size() * 8 - reader.position()), &padding) || padding != 0) {
        d.fault = "padding is not zero";
        return d;
    }
    d.ok = true;
    return d;
}

// Feeds each byte as one 8-bit symbol to a Packer created with dictionary size 0 and returns the
// finished stream.
std::vector<uint8_t> packBytes(uint32_t mode, const std::vector<uint8_t> &bytes)
{
    ByteBuffer buffer;
    Packer packer(mode, 0);
    packer.vReset(&buffer, 8);
    for (uint8_t b : bytes)
        packer.vWrite(b, 8);
    packer.vFlush();
    return contents(buffer);
}

// Byte sources of different character for the LZW-like coder.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, uint32_t alphabet)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random() % alphabet);
    return bytes;
}

std::vector<uint8_t> screen8Bytes(int32_t width, int32_t height)
{
    std::unique_ptr<Image> image(poMakePhotoLikeImage(width, height));
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const Color c = image->oGetPixel(x, y);
            // Packs a colour as GGGRRRBB: the top 3 bits of G in bits 7-5, of R in bits 4-2 and
            // the top 2 bits of B in bits 1-0.
            bytes.push_back(static_cast<uint8_t>((c.G >> 5) << 5 | (c.R >> 5) << 2 | c.B >> 6));
        }
    return bytes;
}

} // namespace

// Growth takes the smallest power of two at least the size and at least 128, so 129 gives 256 and
// 1000 gives 1024. With shrink set, a size at most half the capacity halves it once per call,
// never below 128, and size 0 frees the block. Without shrink the capacity never drops.
TEST(ByteBuffer, CapacityFollowsTheGrowthAndShrinkRules)
{
    struct Case {
        uint8_t shrink;
        std::vector<int32_t> sizes;
        int32_t capacity;
    } cases[] = {
        {1, {1}, 128},
        {1, {128}, 128},
        {1, {129}, 256},
        {1, {1000}, 1024},
        {1, {1024, 100}, 512},      // one halving per call
        {1, {1024, 100, 100}, 256}, // and one more on the next
        {1, {1024, 513}, 1024},     // more than half in use
        {1, {256, 1}, 128},
        {1, {128, 1}, 128}, // never below 128
        {1, {1024, 0}, 0},
        {0, {1024, 100}, 1024},
        {0, {1024, 0}, 1024},
        {0, {1024, 0, 2000}, 2048},
    };
    for (const Case &c : cases) {
        ByteBuffer buffer;
        buffer.shrink = c.shrink;
        for (int32_t n : c.sizes)
            buffer.vResize(n);
        EXPECT_EQ(buffer.capacity, c.capacity) << "shrink " << int(c.shrink) << ", last size " << c.sizes.back();
        EXPECT_EQ(buffer.size, c.sizes.back());
        EXPECT_EQ(buffer.data == nullptr, c.capacity == 0);
        EXPECT_EQ(buffer.failed, 0);
    }
}

TEST(ByteBuffer, KeepsContentsAcrossGrowthAndShrink)
{
    ByteBuffer buffer;
    // 3000 appends reach capacity 4096. Resizing to 200 halves it to 2048, and the append to 201,
    // still at most 1024, halves it to 1024. The bytes survive both moves.
    for (int32_t i = 0; i < 3000; i++) {
        const uint8_t b = static_cast<uint8_t>(i * 7);
        buffer.vAppendByte(&b);
    }
    EXPECT_EQ(buffer.size, 3000);
    EXPECT_EQ(buffer.capacity, 4096);
    buffer.vResize(200);
    EXPECT_EQ(buffer.capacity, 2048);
    // Appending applies the shrink rule too.
    const uint8_t extra = 0xEE;
    buffer.vAppendByte(&extra);
    EXPECT_EQ(buffer.capacity, 1024);
    ASSERT_EQ(buffer.size, 201);
    for (int32_t i = 0; i < 200; i++)
        ASSERT_EQ(buffer.data[i], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(buffer.data[200], 0xEE);
}

TEST(ByteBuffer, RefusesImpossibleSizesAndKeepsItsContents)
{
    // Each impossible size is reported and sets failed to 1, leaving size, capacity and bytes as
    // they were.
    for (int32_t n : {-1, kMaxByteBufferCapacity + 1, INT32_MAX}) {
        ByteBuffer buffer;
        buffer.vResize(3);
        buffer.data[0] = 1;
        buffer.data[1] = 2;
        buffer.data[2] = 3;
        testing::internal::CaptureStderr();
        buffer.vResize(n);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("Function: ByteBuffer::vResize"), std::string::npos) << n;
        EXPECT_EQ(buffer.failed, 1) << n;
        EXPECT_EQ(buffer.size, 3) << n;
        EXPECT_EQ(buffer.capacity, 128) << n;
        EXPECT_EQ(contents(buffer), (std::vector<uint8_t>{1, 2, 3})) << n;
    }
}

TEST(HashTable, StoresFindsAndClearsEntries)
{
    // The arguments are capacity, entry size and key size. slotSize is the entry size plus one
    // byte, and poInsert puts the entry one byte after the slot start it leaves cursor on.
    HashTable table(4094, 12, 8);
    EXPECT_EQ(table.slotCount, 12289);
    EXPECT_EQ(table.slotSize, 13);
    EXPECT_EQ(table.end - table.slots, 12289 * 13);

    // A table of 1 entry has 3 slots: more keys than that force the probe
    // to wrap around.
    HashTable small(1, 12, 8);
    EXPECT_EQ(small.slotCount, 3);
    EXPECT_EQ(HashTable(0, 12, 8).slotCount, 2);

    for (HashTable *t : {&table, &small}) {
        const int32_t n = t == &table ? 4094 : 3;
        for (int32_t i = 0; i < n; i++) {
            // The key is the first 8 bytes, taken from the low two bytes of i and a 7. Byte 8
            // carries the low byte of ~i as the payload checked after poFind.
            uint8_t entry[12] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0, 7, 0, 0, 0,
                                 static_cast<uint8_t>(~i), 0, 0, 0};
            const uint8_t *stored = t->poInsert(entry);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(memcmp(stored, entry, 12), 0);
            EXPECT_EQ(stored, t->cursor + 1);
        }
        EXPECT_EQ(t->count, n);
        EXPECT_TRUE(t->bIsFull());
        for (int32_t i = 0; i < n; i++) {
            const uint8_t key[8] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0, 7, 0, 0, 0};
            const uint8_t *found = t->poFind(key);
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(found[8], static_cast<uint8_t>(~i));
        }
        // Differs from every stored key in byte 4, which is 8 instead of 7.
        const uint8_t absent[8] = {1, 0, 0, 0, 8, 0, 0, 0};
        EXPECT_EQ(t->poFind(absent), nullptr);
        t->vClear();
        EXPECT_EQ(t->count, 0);
        EXPECT_FALSE(t->bIsFull());
        const uint8_t first[8] = {0, 0, 0, 0, 7, 0, 0, 0};
        EXPECT_EQ(t->poFind(first), nullptr);
    }
}

TEST(PackerRaw, PacksValuesMostSignificantBitFirst)
{
    struct Write {
        uint32_t value;
        uint8_t bits;
    };
    struct Case {
        std::vector<Write> writes;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{{5, 3}, {3, 3}, {7, 3}}, {0xAF, 0x80}},
        {{}, {}},
        {{{0xAB, 8}, {0xCD, 8}}, {0xAB, 0xCD}}, // whole bytes leave nothing to pad
        {{{0xABC, 12}}, {0xAB, 0xC0}},
        {{{0x12345678, 32}}, {0x12, 0x34, 0x56, 0x78}},
        {{{0xFF, 4}, {0x0, 4}}, {0xF0}},          // only the low bits count
        {{{1, 1}, {0, 0}, {1, 1}}, {0xC0}},       // a write of no bits adds nothing
        {{{3, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}, {0xC6, 0xC0}},
    };
    for (const Case &c : cases) {
        ByteBuffer buffer;
        Packer packer(Packer::Raw, 0);
        EXPECT_EQ(packer.dictionary, nullptr);
        packer.vReset(&buffer, 8);
        for (const Write &w : c.writes)
            packer.vWrite(w.value, w.bits);
        packer.vFlush();
        EXPECT_EQ(contents(buffer), c.bytes) << c.writes.size() << " writes";
    }
}

TEST(PackerRaw, MatchesBitByBitPackingForAnyMixOfWidths)
{
    std::mt19937 random(5);
    ByteBuffer buffer;
    Packer packer(Packer::Raw, 0);
    packer.vReset(&buffer, 8);
    std::vector<uint8_t> bits;
    for (int i = 0; i < 20000; i++) {
        const uint32_t value = random();
        // Every seventh width ranges up to 40 bits, the others up to 8, so writes straddle byte
        // edges in every way.
        const uint8_t n = static_cast<uint8_t>(i % 7 == 0 ? random() % 41 : random() % 9);
        packer.vWrite(value, n);
        // Bits at or above 32 are expected as zeros, as if the value were widened with zeros.
        for (int32_t k = n - 1; k >= 0; k--)
            bits.push_back(k < 32 ? (value >> k) & 1u : 0);
    }
    packer.vFlush();
    std::vector<uint8_t> expected((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
        expected[i / 8] = static_cast<uint8_t>(expected[i / 8] | bits[i] << (7 - i % 8));
    EXPECT_EQ(contents(buffer), expected);
}

TEST(PackerLZW, GivesTheKnownBytes)
{
    // For 97 97 97 the stream is literal 97 (1 01100001), then code 0 in 2 bits (entry 0, which
    // this item completes), then end code 3 in 2 bits, then zero padding. That gives 10110000
    // 10000110 = 0xB0 0x86. The empty input is the end code 1 in 2 bits, 001 then zeros, which is
    // 0x20.
    EXPECT_EQ(packBytes(Packer::LZW, {97, 97, 97}), (std::vector<uint8_t>{0xB0, 0x86}));
    EXPECT_EQ(packBytes(Packer::LZW, {}), (std::vector<uint8_t>{0x20}));
    // 97 98, then the code of "97 98": literal, literal, code 0 in 2 bits,
    // end code 4 in 3 bits.
    EXPECT_EQ(packBytes(Packer::LZW, {97, 98, 97, 98}), (std::vector<uint8_t>{0xB0, 0xD8, 0x82, 0x00}));
}

TEST(PackerLZW, RoundTripsDataOfEveryKind)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte", {42}},
        {"a run", std::vector<uint8_t>(10000, 0x55)},
        {"two values", randomBytes(30000, 1, 2)},
        {"sixteen values", randomBytes(30000, 2, 16)},
        {"noise", randomBytes(30000, 3, 256)},
        {"screen 8 picture", screen8Bytes(256, 212)},
    };
    for (const Case &c : cases) {
        // The sources run from a single byte and a long run to full noise and the converted
        // picture, each checked through decodeLzw.
        const std::vector<uint8_t> stream = packBytes(Packer::LZW, c.bytes);
        const LzwDecoding d = decodeLzw(stream);
        ASSERT_TRUE(d.ok) << c.name << ": " << d.fault;
        EXPECT_EQ(d.bytes, c.bytes) << c.name;
        // Codes never exceed 13 bits.
        for (const LzwItem &item : d.items)
            ASSERT_LE(item.width, 13u) << c.name;
    }
}

TEST(PackerLZW, ResetsTheDictionaryWhenItIsFull)
{
    const std::vector<uint8_t> bytes = randomBytes(5000, 7, 256);
    const LzwDecoding d = decodeLzw(packBytes(Packer::LZW, bytes));
    ASSERT_TRUE(d.ok) << d.fault;
    EXPECT_EQ(d.bytes, bytes);
    size_t resets = 0;
    for (size_t i = 0; i + 1 < d.items.size(); i++) {
        const LzwItem &item = d.items[i];
        // A reset is a code whose value equals its own index. The i + 1 bound leaves out the final
        // end code.
        if (item.literal || item.value != item.index)
            continue;
        resets++;
        // After its 4094th entry: the entry-making item 4093, the literal
        // 4094, then the reset as item 4095 in 13 bits.
        EXPECT_EQ(item.index, 4095u);
        EXPECT_EQ(item.width, 13u);
        EXPECT_TRUE(d.items[i - 1].literal);
        EXPECT_EQ(d.items[i + 1].index, 0u);
        // After the reset the item with index 1 is either a literal or a code of the minimum 2
        // bits.
        EXPECT_EQ(d.items[i + 2].width, d.items[i + 2].literal ? 8u : 2u);
    }
    EXPECT_EQ(resets, 1u);
}

TEST(PackerLZW, EndsCleanlyWhenTheLastByteFillsTheDictionary)
{
    // Feed bytes until one of them makes the dictionary reset: that is the
    // last byte of the stream.
    const std::vector<uint8_t> source = randomBytes(20000, 11, 4);
    ByteBuffer buffer;
    Packer packer(Packer::LZW, 0);
    packer.vReset(&buffer, 8);
    std::vector<uint8_t> written;
    for (uint8_t b : source) {
        packer.vWrite(b, 8);
        written.push_back(b);
        // itemCount 0 with prefix kNoPrefix is the state just after a reset with no byte pending.
        // vFlush must then emit only the end code at index 0, which is value 1 in 2 bits.
        if (packer.itemCount == 0 && packer.prefix == Packer::kNoPrefix)
            break;
    }
    ASSERT_LT(written.size(), source.size());
    packer.vFlush();
    const LzwDecoding d = decodeLzw(contents(buffer));
    ASSERT_TRUE(d.ok) << d.fault;
    EXPECT_EQ(d.bytes, written);
    ASSERT_GE(d.items.size(), 3u);
    const LzwItem &literal = d.items[d.items.size() - 3];
    const LzwItem &reset = d.items[d.items.size() - 2];
    const LzwItem &end = d.items.back();
    EXPECT_TRUE(literal.literal);
    EXPECT_EQ(literal.value, written.back());
    EXPECT_FALSE(reset.literal);
    EXPECT_EQ(reset.value, 4095u);
    EXPECT_FALSE(end.literal);
    EXPECT_EQ(end.index, 0u);
    EXPECT_EQ(end.width, 2u);
    EXPECT_EQ(end.value, 1u);
}

TEST(PackerLZW, SmallDictionariesResetOften)
{
    const std::vector<uint8_t> bytes = randomBytes(3000, 13, 8);
    for (uint32_t size : {1u, 2u, 100u}) {
        ByteBuffer buffer;
        Packer packer(Packer::LZW, size);
        // The dictionary capacity follows the request even at 1, and the stream still decodes
        // after its frequent resets.
        EXPECT_EQ(packer.dictionary->capacity, static_cast<int32_t>(size));
        packer.vReset(&buffer, 8);
        for (uint8_t b : bytes)
            packer.vWrite(b, 8);
        packer.vFlush();
        const LzwDecoding d = decodeLzw(contents(buffer));
        ASSERT_TRUE(d.ok) << size << ": " << d.fault;
        EXPECT_EQ(d.bytes, bytes) << size;
    }
}

TEST(PackerLZW, PacksSmallValuesIntoBytesBeforeCoding)
{
    // Nibbles as a palette-index converter writes them, and a partial last
    // byte, which is coded (zero-filled) ahead of the end code.
    ByteBuffer buffer;
    Packer packer(Packer::LZW, 0);
    packer.vReset(&buffer, 8);
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 4001; i++) {
        // Two 4-bit writes fill one byte, the first value in the high nibble. The 4001st value
        // leaves the last byte with a zero low nibble.
        packer.vWrite(i % 13, 4);
        if (i % 2 == 0)
            expected.push_back(static_cast<uint8_t>((i % 13) << 4));
        else
            expected.back() = static_cast<uint8_t>(expected.back() | (i % 13));
    }
    packer.vFlush();
    const LzwDecoding d = decodeLzw(contents(buffer));
    ASSERT_TRUE(d.ok) << d.fault;
    EXPECT_EQ(d.bytes, expected);
}

TEST(Packer, ResetStartsAFreshStreamAfterWhatTheBufferHolds)
{
    Packer packer(Packer::LZW, 0);
    ByteBuffer first;
    packer.vReset(&first, 8);
    // The 9000 random bytes leave the dictionary in a state that the second stream must not
    // inherit.
    for (uint8_t b : randomBytes(9000, 17, 256))
        packer.vWrite(b, 8);
    packer.vFlush();

    ByteBuffer second;
    const uint8_t existing = 0xEE;
    second.vAppendByte(&existing);
    packer.vReset(&second, 8);
    for (int i = 0; i < 3; i++)
        packer.vWrite(97, 8);
    packer.vFlush();
    // The three 97s give the same 0xB0 0x86 as a fresh Packer and land after the 0xEE already
    // there. vReset therefore clears the coder and appends to the buffer.
    EXPECT_EQ(contents(second), (std::vector<uint8_t>{0xEE, 0xB0, 0x86}));
}

TEST(Packer, RefusesSettingsThatWouldBreakTheStream)
{
    testing::internal::CaptureStderr();
    // Mode 7 falls back to Raw without a dictionary. Size 5000 is capped at 4094, and the symbol
    // width 0 on vReset is replaced by 8. Each repair is reported, and the repaired Packer still
    // codes 97 97 97 correctly.
    Packer unknown(7, 0);
    Packer large(Packer::LZW, 5000);
    ByteBuffer buffer;
    large.vReset(&buffer, 0);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(unknown.mode, Packer::Raw);
    EXPECT_EQ(unknown.dictionary, nullptr);
    EXPECT_EQ(large.dictionary->capacity, 4094);
    EXPECT_EQ(large.symbolBits, 8);
    EXPECT_NE(report.find("Function: Packer::Packer"), std::string::npos);
    EXPECT_NE(report.find("Function: Packer::vReset"), std::string::npos);
    for (int i = 0; i < 3; i++)
        large.vWrite(97, 8);
    large.vFlush();
    EXPECT_EQ(contents(buffer), (std::vector<uint8_t>{0xB0, 0x86}));
}

TEST(HashTable, FirstSlotTriedIsTheHashModuloTheSlotCount)
{
    // h = h*53 + each key byte, in unsigned 32-bit arithmetic.
    auto literalHash = [](const uint8_t *key, int32_t n) {
        uint32_t h = 0;
        for (int32_t i = 0; i < n; i++)
            h = h * 53u + key[i];
        return h;
    };
    const uint8_t keys[][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},         {97, 0, 0, 0, 98, 0, 0, 0},      {0x12, 0x4F, 0, 0, 0xFF, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {1, 2, 3, 4, 5, 6, 7, 8},
    };
    struct Shape {
        int32_t capacity, entrySize, keySize;
    } shapes[] = {{4094, 12, 8}, {1000, 8, 8}, {77, 6, 4}, {5, 9, 7}};
    for (const Shape &shape : shapes) {
        HashTable table(shape.capacity, shape.entrySize, shape.keySize);
        for (const auto &key : keys) {
            uint8_t entry[12] = {};
            memcpy(entry, key, static_cast<size_t>(shape.keySize));
            // Clearing before each insert leaves the first slot tried free, so cursor lands there.
            // That slot is the hash of the first keySize bytes modulo slotCount, and it starts at
            // slots + slot * slotSize.
            table.vClear();
            ASSERT_NE(table.poInsert(entry), nullptr);
            const uint32_t slot = literalHash(key, shape.keySize) % static_cast<uint32_t>(table.slotCount);
            EXPECT_EQ(table.cursor, table.slots + static_cast<size_t>(slot) * table.slotSize)
                << "key size " << shape.keySize << ", first key byte " << int(key[0]);
        }
    }
}
