/*
 * Packs one block at a time as LZ77 items. poCompressBlock walks the input and asks
 * iFindLongestMatch for the nearest longest earlier match in the window, then puts a literal or an
 * offset with a gamma-coded length. Every control bit goes through vPutFlagBit, and each literal
 * or offset byte waits in pending until its flag byte is full. The search keeps, for each byte
 * value, a list of window positions in slots reused modulo the window, all in the one state g.
 * vInitCompressor must run first; each block clears the lists, so no match reaches into an earlier
 * block.
 */
#include "tavcompressor.h"

#include "error.h"
#include "mallocblock.h"
#include "portable.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct CompressorState {
    uint32_t window = 0;
    MallocBlock<int32_t[]> heads; // per byte value: slot of the oldest position with it, -1 for none
    MallocBlock<int32_t[]> tails; // per byte value: slot of the newest such position
    MallocBlock<int32_t[]> chain; // per slot: slot of the next newer position with the same byte, -1 at the end
    // Slot for the next position: the position's offset until the window is full, then wrapping
    // modulo the window, so a position's slot is always its offset & (window - 1).
    uint32_t positionCounter = 0;
    const uint8_t *inputStart = nullptr;
    const uint8_t *inputEnd = nullptr;
    uint8_t flagByte = 0;
    uint8_t flagBitCount = 0;
    // One data byte per item begun in the current flag byte.
    uint8_t pending[8] = {};
    uint8_t pendingCount = 0;
    ByteBuffer *output = nullptr;
};

CompressorState g;

void vPutDataByte(uint8_t b)
{
    g.pending[g.pendingCount++] = b;
}

// The flag byte goes out ahead of the bytes of the items begun in it. flagByte is not cleared: the
// next 8 shifts in vPutFlagBit push its old bits out.
void vAppendFlagByteAndData()
{
    g.output->vAppendByte(&g.flagByte);
    for (uint8_t i = 0; i < g.pendingCount; i++)
        g.output->vAppendByte(&g.pending[i]);
    g.pendingCount = 0;
    g.flagBitCount = 0;
}

// The position that leaves the window as p comes in is always the head of
// its list. Returns p's slot.
int32_t iDropOldest(const uint8_t *p)
{
    // Once the offset reaches window, the position window bytes back leaves, and its slot passes
    // to p. With a 2048 window, p at offset 2050 takes slot 2, from the position at offset 2.
    if (static_cast<uint32_t>(p - g.inputStart) >= g.window) {
        const int32_t s = static_cast<int32_t>(g.positionCounter & (g.window - 1));
        const uint8_t leaving = p[-static_cast<ptrdiff_t>(g.window)];
        g.heads[leaving] = g.chain[s];
        g.chain[s] = -1;
        return s;
    }
    return static_cast<int32_t>(g.positionCounter);
}

void vLinkAtTail(const uint8_t *p, int32_t s)
{
    // At s = window - 1 the counter becomes window, which the mask in iDropOldest turns back into
    // slot 0.
    g.positionCounter = static_cast<uint32_t>(s) + 1;
    const uint8_t b = *p;
    if (g.heads[b] < 0)
        g.heads[b] = s;
    else
        g.chain[g.tails[b]] = s;
    g.tails[b] = s;
}

// Leading bytes equal in a and b, at most limit.
int32_t iMatchLength(const uint8_t *a, const uint8_t *b, int32_t limit)
{
    int32_t i = 0;
    while (i + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + i, 8);
        memcpy(&y, b + i, 8);
        if (x != y) {
            const uint64_t diff = x ^ y;
#if ZEM_LITTLE_ENDIAN
            // On little-endian the lowest set bit of the XOR lies in the first differing byte in
            // memory, so its bit index divided by 8 is that byte's index.
            return i + iCountTrailingZeros64(diff) / 8;
#else
            (void)diff;
            break;
#endif
        }
        i += 8;
    }
    while (i < limit && a[i] == b[i])
        i++;
    return i;
}

void vFreeTables()
{
    g.heads.reset();
    g.tails.reset();
    g.chain.reset();
    g.window = 0;
}

} // namespace

void vInitCompressor(uint32_t window)
{
    vFreeTables();
    // The power of two lets window - 1 serve as the slot mask. On a refusal the tables stay freed,
    // and poCompressBlock then reports that it is not set up.
    if (window < 1 || window > kMaxCompressorWindow || (window & (window - 1)) != 0) {
        vReportError("tavcompressor", "vInitCompressor", __LINE__,
                     "A window of %u bytes is not possible: a power of two up to %u is needed.", window,
                     kMaxCompressorWindow);
        return;
    }
    g.heads.reset(static_cast<int32_t *>(malloc(256 * sizeof(int32_t))));
    g.tails.reset(static_cast<int32_t *>(malloc(256 * sizeof(int32_t))));
    g.chain.reset(static_cast<int32_t *>(malloc(window * sizeof(int32_t))));
    if (!g.heads || !g.tails || !g.chain) {
        vReportError("tavcompressor", "vInitCompressor", __LINE__, "Out of memory for the compressor's tables.");
        vFreeTables();
        return;
    }
    g.window = window;
}

void vFreeCompressor()
{
    vFreeTables();
}

void vPutFlagBit(uint32_t bit)
{
    if (!g.output)
        return;
    if (g.flagBitCount == 8)
        vAppendFlagByteAndData();
    g.flagByte = static_cast<uint8_t>(g.flagByte * 2 + (bit != 0 ? 1 : 0));
    g.flagBitCount++;
}

int32_t iFindLongestMatch(const uint8_t *position, const uint8_t **bestPosition)
{
    if (!g.heads || position < g.inputStart || position >= g.inputEnd)
        return 0;
    // Dropping first keeps the position exactly window bytes back out of the list, so each
    // candidate is 1 to window - 1 bytes back.
    const int32_t s = iDropOldest(position);
    const uint8_t b = *position;
    // Starts at 1: every candidate in b's list already matches one byte, so the first one sets
    // bestPosition. With no candidate, 1 comes back and bestPosition keeps what the caller gave.
    int32_t best = 1;
    if (g.heads[b] >= 0) {
        const int32_t limit = static_cast<int32_t>(g.inputEnd - position);
        const uint32_t mask = g.window - 1;
        // Oldest to newest, keeping a later candidate on equal length: the
        // nearest of the longest wins.
        for (int32_t c = g.heads[b]; c >= 0; c = g.chain[c]) {
            // Slots differ by the distance modulo the window: s = 3 and c = 2046 in a 2048 window
            // give (3 - 2046) & 2047 = 5 bytes back.
            const uint8_t *candidate = position - ((static_cast<uint32_t>(s) - static_cast<uint32_t>(c)) & mask);
            // A candidate can only reach best when its byte at best-1 agrees.
            if (candidate[best - 1] != position[best - 1])
                continue;
            const int32_t length = iMatchLength(candidate, position, limit);
            if (length >= best) {
                best = length;
                *bestPosition = candidate;
            }
        }
    }
    vLinkAtTail(position, s);
    return best;
}

ByteBuffer *poCompressBlock(const uint8_t *data, uint32_t length)
{
    if (!g.heads) {
        vReportError("tavcompressor", "poCompressBlock", __LINE__, "The compressor has not been set up.");
        return nullptr;
    }
    if (!data || length < 1 || length > kMaxCompressorBlock) {
        vReportError("tavcompressor", "poCompressBlock", __LINE__,
                     "A block of %u bytes cannot be packed: 1 to %u bytes are possible.", length,
                     kMaxCompressorBlock);
        return nullptr;
    }
    std::unique_ptr<ByteBuffer> output(new ByteBuffer());
    g.output = output.get();
    g.positionCounter = 0;
    for (int32_t i = 0; i < 256; i++)
        g.heads[i] = -1;
    for (uint32_t i = 0; i < g.window; i++)
        g.chain[i] = -1;
    g.pendingCount = 0;
    g.flagBitCount = 0;
    g.flagByte = 0;
    g.inputStart = data;
    g.inputEnd = data + length;

    const uint8_t *p = data;
    while (p < g.inputEnd) {
        const uint8_t *bestPosition = p;
        const int32_t matchLength = iFindLongestMatch(p, &bestPosition);
        if (matchLength >= 2) {
            // Stored as distance - 1. Offsets up to 127 take one byte. Larger ones put their low 7
            // bits in a byte with bit 7 set and the rest, at most 15 for a 2048 window, as 4 flag
            // bits, highest first.
            const uint32_t o = static_cast<uint32_t>(p - bestPosition - 1);
            vPutFlagBit(1);
            if (o < 128) {
                vPutDataByte(static_cast<uint8_t>(o));
            } else {
                vPutDataByte(static_cast<uint8_t>((o % 128) + 128));
                const uint32_t high = o / 128;
                for (int32_t bit = 3; bit >= 0; bit--)
                    vPutFlagBit((high >> bit) & 1u);
            }
            // Gamma code of m = matchLength - 1, which is at least 1: k ones, a 0, then the k bits
            // of m below its leading 1. A match of 6 gives m = 5 = 101b, k = 2 and the bits 1 1 0
            // 0 1.
            const uint32_t m = static_cast<uint32_t>(matchLength - 1);
            int32_t k = 0;
            while ((m >> (k + 1)) != 0)
                k++;
            for (int32_t i = 0; i < k; i++)
                vPutFlagBit(1);
            vPutFlagBit(0);
            for (int32_t bit = k - 1; bit >= 0; bit--)
                vPutFlagBit((m >> bit) & 1u);
            // The other covered positions are linked in without a search, so later matches can
            // still start in them.
            p++;
            for (int32_t i = 1; i < matchLength; i++, p++)
                vLinkAtTail(p, iDropOldest(p));
        } else {
            vPutFlagBit(0);
            vPutDataByte(*p);
            p++;
        }
    }

    // The end item: a match with offset byte 0 and a length code of k = 16,
    // which no real match needs.
    vPutFlagBit(1);
    vPutDataByte(0);
    for (int32_t i = 0; i < 16; i++)
        vPutFlagBit(1);
    for (int32_t i = 0; i < 17; i++)
        vPutFlagBit(0);
    // Left-aligns the last flag byte with zero padding; when it already holds 8 bits the shift is
    // 0.
    g.flagByte = static_cast<uint8_t>(g.flagByte << (8 - g.flagBitCount));
    vAppendFlagByteAndData();

    g.output = nullptr;
    g.inputStart = g.inputEnd = nullptr;
    if (output->failed)
        return nullptr;
    return output.release();
}
