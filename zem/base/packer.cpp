/*
 * Packs values of any width into bytes and, in the LZW-like mode, codes those bytes against a
 * dictionary kept in an open-addressing hash table. vWrite fills valueBits from bit 7 down. Each
 * completed byte goes straight to the ByteBuffer in Raw mode, or to vCodeByte, which lengthens the
 * pending prefix while (prefix, byte) is known and otherwise stores it under a new code and emits
 * the prefix. vEmitItem writes items through a second assembler, codeBits, whose code width grows
 * with the item count; vReset must come first and vFlush ends a stream.
 */
#include "packer.h"

#include "error.h"
#include "portable.h"

#include <cstdlib>
#include <cstring>

namespace {

bool bIsPrime(int64_t n)
{
    if (n < 2)
        return false;
    for (int64_t d = 2; d * d <= n; d++)
        if (n % d == 0)
            return false;
    return true;
}

// Appends the low `bits` bits of value (bits past 32 are zeros) to a byte
// being assembled from bit 7 down; each completed byte goes to the sink.
template <typename Sink>
inline void vPutBits(uint8_t &assembled, uint8_t &nextBit, uint32_t value, uint32_t bits, Sink sink)
{
    uint32_t freeBits = nextBit + 1u;
    // Each pass fills the current byte's free bits with the next highest bits of value and sends
    // the byte on. Example: with 0xA0 assembled and bit 4 next (five free), writing 0x1F in 6 bits
    // completes 0xAF and leaves its last bit as 0x80, with bit 6 next.
    while (bits >= freeBits) {
        bits -= freeBits;
        const uint32_t part = (bits >= 32 ? 0u : value >> bits) & ((1u << freeBits) - 1u);
        const uint8_t completed = static_cast<uint8_t>(assembled | part);
        assembled = 0;
        nextBit = 7;
        freeBits = 8;
        sink(completed);
    }
    if (bits > 0) {
        assembled = static_cast<uint8_t>(assembled | ((value & ((1u << bits) - 1u)) << (freeBits - bits)));
        nextBit = static_cast<uint8_t>(nextBit - bits);
    }
}

// The packer's dictionary entry: the key (prefix as u32 little-endian, then
// the added byte in a 32-bit field), then the code as u32.
constexpr int32_t kEntrySize = 12;
constexpr int32_t kKeySize = 8;

void vStoreU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t iLoadU32(const uint8_t *p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

HashTable::HashTable(int32_t capacity, int32_t entrySize, int32_t keySize)
    : slotCount(0), slotSize(entrySize + 1), keySize(keySize), capacity(capacity), count(0), slots(nullptr),
      cursor(nullptr), end(nullptr), moduloFactor(0)
{
    if (capacity < 0 || keySize < 1 || entrySize < keySize || entrySize > 1024 || capacity > (1 << 24)) {
        vReportError("packer", "HashTable::HashTable", __LINE__, "A table of %d entries of %d bytes is not possible.",
                     capacity, entrySize);
        slotSize = 1;
        return;
    }
    // About three slots per entry keeps probe runs short; a capacity of 0 still gives n = 2, the
    // first prime the search reaches.
    int64_t n = 3 * static_cast<int64_t>(capacity);
    while (!bIsPrime(n))
        n++;
    slotBlock_.reset(static_cast<uint8_t *>(calloc(static_cast<size_t>(n), static_cast<size_t>(slotSize))));
    slots = slotBlock_.get();
    if (!slots) {
        vReportError("packer", "HashTable::HashTable", __LINE__, "Out of memory for a table of %d entries.",
                     capacity);
        return;
    }
    slotCount = static_cast<int32_t>(n);
    // ceil(2^64 / n), so that the top 64 bits of (factor * h mod 2^64) * n equal h mod n for a
    // 32-bit h. Example: n = 7, h = 10: factor * h wraps to about 3/7 of 2^64, and times 7 its
    // high word is 3.
    moduloFactor = UINT64_MAX / static_cast<uint64_t>(n) + 1;
    end = slots + static_cast<size_t>(slotCount) * slotSize;
}

uint8_t *HashTable::poFirstSlot(const uint8_t *key) const
{
    uint32_t h = 0;
    if (keySize == 8) {
        // h = h*53 + byte over the 8 bytes, written as the polynomial it
        // expands to so that the products need not wait for each other.
        constexpr uint32_t p1 = 53u, p2 = p1 * 53u, p3 = p2 * 53u, p4 = p3 * 53u, p5 = p4 * 53u, p6 = p5 * 53u,
                           p7 = p6 * 53u;
        h = key[0] * p7 + key[1] * p6 + key[2] * p5 + key[3] * p4 + key[4] * p3 + key[5] * p2 + key[6] * p1 + key[7];
    } else {
        for (int32_t i = 0; i < keySize; i++)
            h = h * 53u + key[i];
    }
    // h mod slotCount by a multiplication with the precomputed inverse.
    const uint32_t slot = static_cast<uint32_t>(iMultiplyHigh64(moduloFactor * h, static_cast<uint32_t>(slotCount)));
    return slots + static_cast<size_t>(slot) * slotSize;
}

bool HashTable::bKeyMatches(const uint8_t *entry, const uint8_t *key) const
{
    if (keySize == 8) {
        uint64_t a, b;
        memcpy(&a, entry, 8);
        memcpy(&b, key, 8);
        return a == b;
    }
    return memcmp(entry, key, static_cast<size_t>(keySize)) == 0;
}

uint8_t *HashTable::poInsert(const uint8_t *entry)
{
    // The count check keeps the probe below from circling a table with no empty slot. Keys are not
    // checked for duplicates here.
    if (!slots || count >= slotCount)
        return nullptr;
    uint8_t *slot = poFirstSlot(entry);
    while (slot[0] != 0) {
        slot += slotSize;
        if (slot == end)
            slot = slots;
    }
    slot[0] = 1;
    memcpy(slot + 1, entry, static_cast<size_t>(slotSize - 1));
    count++;
    cursor = slot;
    return slot + 1;
}

uint8_t *HashTable::poFind(const uint8_t *key)
{
    if (!slots)
        return nullptr;
    uint8_t *slot = poFirstSlot(key);
    // There is always an empty slot (about three slots per entry), so the
    // probe ends; the count bound only guards a table filled past that.
    for (int32_t probes = 0; probes < slotCount && slot[0] != 0; probes++) {
        if (bKeyMatches(slot + 1, key)) {
            cursor = slot;
            return slot + 1;
        }
        slot += slotSize;
        if (slot == end)
            slot = slots;
    }
    cursor = slot;
    return nullptr;
}

void HashTable::vClear()
{
    if (slots)
        memset(slots, 0, static_cast<size_t>(slotCount) * slotSize);
    count = 0;
}

Packer::Packer(uint32_t mode, uint32_t dictionarySize)
    : dictionary(nullptr), prefix(kNoPrefix), byte(0), newCode(0), mode(mode), output(nullptr), valueBits(0),
      valueCount(7), codeBits(0), codeCount(7), codeWidth(2), symbolBits(8), itemCount(0), widthPeriod(2),
      itemsLeft(3)
{
    if (mode != Raw && mode != LZW) {
        vReportError("packer", "Packer::Packer", __LINE__, "Unknown packer mode %u: the bytes are stored raw.", mode);
        this->mode = Raw;
    }
    if (this->mode == LZW) {
        if (dictionarySize == 0)
            dictionarySize = kDefaultDictionarySize;
        if (dictionarySize > kDefaultDictionarySize) {
            vReportError("packer", "Packer::Packer", __LINE__,
                         "A dictionary of %u codes is too large: %u codes are used.", dictionarySize,
                         kDefaultDictionarySize);
            dictionarySize = kDefaultDictionarySize;
        }
        dictionary.reset(new HashTable(static_cast<int32_t>(dictionarySize), kEntrySize, kKeySize));
    }
}

void Packer::vRestartStream()
{
    // Only the item stream starts over: codeBits and codeCount are kept, so items after a
    // dictionary reset continue in the same partly filled byte.
    itemCount = 0;
    codeWidth = 2;
    itemsLeft = 3;
    widthPeriod = 2;
    prefix = kNoPrefix;
    if (dictionary)
        dictionary->vClear();
}

void Packer::vReset(ByteBuffer *output, uint8_t symbolBits)
{
    if (symbolBits < 1 || symbolBits > 8) {
        vReportError("packer", "Packer::vReset", __LINE__, "Values of %u bits are not supported: 8 are used.",
                     static_cast<unsigned>(symbolBits));
        symbolBits = 8;
    }
    this->output = output;
    this->symbolBits = symbolBits;
    valueBits = 0;
    valueCount = 7;
    codeBits = 0;
    codeCount = 7;
    vRestartStream();
}

void Packer::vWriteSpanningBytes(uint32_t value, uint8_t bits)
{
    vPutBits(valueBits, valueCount, value, bits, [this](uint8_t completed) {
        if (mode == LZW)
            vCodeByte(completed);
        else if (output)
            output->vAppendByte(&completed);
    });
}

void Packer::vWriteItemBits(uint32_t value, uint32_t bits)
{
    vPutBits(codeBits, codeCount, value, bits, [this](uint8_t completed) {
        if (output)
            output->vAppendByte(&completed);
    });
}

void Packer::vEmitItem(uint32_t item)
{
    itemCount++;
    // A literal goes out as a 1 bit followed by symbolBits bits. A code goes out as a 0 bit
    // followed by codeWidth bits, and the mask drops kCodeFlag. With symbolBits 8, the byte 0x41
    // becomes the 9 bits 1 0100 0001.
    if ((item & kCodeFlag) == 0)
        vWriteItemBits((1u << symbolBits) | (item & ((1u << symbolBits) - 1u)), symbolBits + 1u);
    else
        vWriteItemBits(item & ((1u << codeWidth) - 1u), codeWidth + 1u);
    // Width 2 serves the first 3 items, width 3 the next 4, width 4 the next 8, and so on. While
    // the width is w, an item's index is at most 2^w - 2. So any code, which is an earlier item
    // index, and the end code at index + 1 both fit in w bits.
    if (--itemsLeft == 0) {
        widthPeriod *= 2;
        codeWidth++;
        itemsLeft = widthPeriod;
    }
}

void Packer::vCodeByte(uint8_t b)
{
    if (prefix == kNoPrefix) {
        prefix = b;
        return;
    }
    uint8_t entry[kEntrySize] = {};
    // Codes carry kCodeFlag in the key, so the literal 5 and the code 5 as prefixes give different
    // keys; bytes 5 to 7 stay zero from the initializer.
    vStoreU32(entry, prefix);
    entry[4] = b;
    const uint8_t *found = dictionary->poFind(entry);
    if (found) {
        // The sequence is known: its code, marked by kCodeFlag, becomes the prefix, and the next
        // byte may lengthen it further.
        prefix = iLoadU32(found + kKeySize) | kCodeFlag;
        return;
    }
    byte = b;
    // The new entry's code is the index of the item about to be emitted for the old prefix.
    newCode = itemCount;
    vStoreU32(entry + kKeySize, newCode);
    dictionary->poInsert(entry);
    vEmitItem(prefix);
    prefix = b;
    // Once the dictionary is full (or has no storage), the last byte goes out as a literal and the
    // reset item follows, so the next byte starts an empty dictionary with no pending prefix.
    if (dictionary->bIsFull()) {
        vEmitItem(prefix);
        // The reset code is the reset item's own index.
        vEmitItem(itemCount | kCodeFlag);
        vRestartStream();
    }
}

void Packer::vFlush()
{
    if (mode == LZW) {
        // A partial last byte is coded before the end code rather than
        // after it, where a reader would never see it.
        if (valueCount != 7)
            vWrite(0, static_cast<uint8_t>(valueCount + 1));
        if (prefix != kNoPrefix)
            vEmitItem(prefix);
        // The end code is the end item's index + 1.
        vEmitItem((itemCount + 1) | kCodeFlag);
    }
    vWrite(0, static_cast<uint8_t>(symbolBits - 1));
    // Seven zero bits complete any partly filled item byte, which has one to seven bits free, and
    // send it out.
    vWriteItemBits(0, 7);
}
