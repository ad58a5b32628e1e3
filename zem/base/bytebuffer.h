#ifndef ZEM_BYTEBUFFER_H
#define ZEM_BYTEBUFFER_H

#include <cstdint>

// Largest capacity a buffer may reach: the largest 128 * 2^k that an int32
// holds, so that doubling can never overflow.
constexpr int32_t kMaxByteBufferCapacity = 1 << 30;

// A growable byte array on the C heap. Its capacity is 0 or 128 times a power
// of two; it doubles on growth so that appending one byte at a time stays
// cheap, and with the shrink flag set it halves when no more than half is in
// use. Users read data and size directly. Made on the heap and deleted by its
// one owner.
class ByteBuffer {
public:
    uint8_t *data;
    int32_t size;
    int32_t capacity;
    uint8_t shrink; // non-zero: the storage may shrink, and a resize to 0 frees it
    // Set when a resize was refused or its storage could not be had; the
    // contents are then those from before that call. A writer that finds it
    // set must not report its file as done.
    uint8_t failed;

    ByteBuffer() : data(nullptr), size(0), capacity(0), shrink(1), failed(0) {}
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;

    // The contents up to the smaller of the two sizes stay.
    void vResize(int32_t newSize);
    // Grows by one byte under the same rules as vResize and stores the byte
    // at the end.
    inline void vAppendByte(const uint8_t *byte);

private:
    // Sets capacity and storage for a size of n, following the growth and
    // shrink rules; false (reported) when the storage cannot be had.
    bool bReserve(int32_t n, const char *function);
};

inline void ByteBuffer::vAppendByte(const uint8_t *byte)
{
    const int32_t n = size + 1;
    // The common case needs neither growth nor a halving.
    if (n <= capacity && (capacity <= 128 || n > capacity / 2 || !shrink)) {
        data[size] = *byte;
        size = n;
        return;
    }
    if (!bReserve(n, "ByteBuffer::vAppendByte"))
        return;
    data[size] = *byte;
    size = n;
}

#endif
