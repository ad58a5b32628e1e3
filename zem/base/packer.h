#ifndef ZEM_PACKER_H
#define ZEM_PACKER_H

#include "bytebuffer.h"
#include "mallocblock.h"

#include <cstdint>
#include <memory>

// A fixed open-addressing table with linear probing, as the packer's
// dictionary. Each slot is one state byte (0 empty, 1 used) followed by an
// entry whose first keySize bytes are its key.
class HashTable {
public:
    int32_t slotCount; // the smallest prime >= 3 * capacity
    int32_t slotSize;  // 1 + the entry size
    int32_t keySize;
    int32_t capacity; // entries allowed before the table counts as full
    int32_t count;
    uint8_t *slots;  // slotCount * slotSize bytes, in slotBlock_
    uint8_t *cursor; // slot found by the last insert or lookup
    uint8_t *end;    // one past the last slot

    HashTable(int32_t capacity, int32_t entrySize, int32_t keySize);
    HashTable(const HashTable &) = delete;
    HashTable &operator=(const HashTable &) = delete;

    // Copies the entry into the first free slot of its probe sequence and
    // returns the stored entry; null when the table has no storage or no free
    // slot.
    uint8_t *poInsert(const uint8_t *entry);
    // The stored entry whose key equals the given key bytes, or null.
    uint8_t *poFind(const uint8_t *key);
    // A table without storage counts as full, so that its user starts over
    // rather than relying on entries it could not store.
    bool bIsFull() const { return count >= capacity || !slots; }
    void vClear();

private:
    uint64_t moduloFactor; // 2^64 / slotCount rounded up, for a fast h mod slotCount
    uint8_t *poFirstSlot(const uint8_t *key) const;
    bool bKeyMatches(const uint8_t *entry, const uint8_t *key) const;
    MallocBlock<uint8_t[]> slotBlock_;
};

// Packs values of 1 to 32 bits most significant bit first into bytes and
// codes each completed byte raw or LZW-like into a ByteBuffer.
class Packer {
public:
    enum : uint32_t { Raw = 0, LZW = 2 };
    // A pending prefix is a byte value, a dictionary code marked by
    // kCodeFlag, or kNoPrefix.
    static constexpr uint32_t kCodeFlag = 0x4000;
    static constexpr uint32_t kNoPrefix = 0x2000;
    // Codes must fit 13 bits so that a reader with 4096 entries can hold
    // every entry.
    static constexpr uint32_t kDefaultDictionarySize = 4094;

    std::unique_ptr<HashTable> dictionary; // only in the LZW-like mode
    uint32_t prefix;
    uint8_t byte; // the byte being appended to the prefix
    uint32_t newCode;
    uint32_t mode;
    ByteBuffer *output;  // not owned
    uint8_t valueBits;   // the byte being assembled from written values
    uint8_t valueCount;  // its next free bit, 7 down to 0
    uint8_t codeBits;    // the byte being assembled from LZW items
    uint8_t codeCount;   // its next free bit
    uint8_t codeWidth;   // bits of a dictionary code in the current item
    uint8_t symbolBits;  // bits of a literal
    uint32_t itemCount;  // items since the start or the last dictionary reset
    uint32_t widthPeriod;
    uint32_t itemsLeft; // items to go before codeWidth grows

    // dictionarySize 0 means kDefaultDictionarySize.
    Packer(uint32_t mode, uint32_t dictionarySize);
    Packer(const Packer &) = delete;
    Packer &operator=(const Packer &) = delete;

    // Attaches the output (not cleared) and starts a new stream. Must come
    // before the first write.
    void vReset(ByteBuffer *output, uint8_t symbolBits);
    // Appends the low `bits` bits of value, most significant first.
    inline void vWrite(uint32_t value, uint8_t bits);
    // Ends the stream: the LZW-like end code, then zero bits up to a whole
    // byte.
    void vFlush();

private:
    void vWriteSpanningBytes(uint32_t value, uint8_t bits);
    void vCodeByte(uint8_t b);
    void vEmitItem(uint32_t item);
    void vWriteItemBits(uint32_t value, uint32_t bits);
    void vRestartStream();
};

inline void Packer::vWrite(uint32_t value, uint8_t bits)
{
    // Every converter writes one small value per pixel (or one byte): the
    // values that stay inside the current byte or just complete it take
    // these paths.
    const uint32_t freeBits = valueCount + 1u;
    if (bits < freeBits) {
        valueBits = static_cast<uint8_t>(valueBits | ((value & ((1u << bits) - 1u)) << (freeBits - bits)));
        valueCount = static_cast<uint8_t>(valueCount - bits);
        return;
    }
    if (bits == freeBits && mode == Raw && output) {
        const uint8_t completed = static_cast<uint8_t>(valueBits | (value & ((1u << bits) - 1u)));
        valueBits = 0;
        valueCount = 7;
        output->vAppendByte(&completed);
        return;
    }
    vWriteSpanningBytes(value, bits);
}

#endif
