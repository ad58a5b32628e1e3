/*
 * Grows and shrinks the heap storage behind a ByteBuffer. vResize checks the requested size and
 * passes it to bReserve, which doubles the capacity from 128 until it fits, or halves it once when
 * no more than half is in use. Any refusal sets failed, so a caller can tell that the contents
 * were left as they were before the call.
 */
#include "bytebuffer.h"

#include "error.h"

#include <cstdlib>

ByteBuffer::~ByteBuffer()
{
    free(data);
}

bool ByteBuffer::bReserve(int32_t n, const char *function)
{
    if (n > capacity) {
        if (n > kMaxByteBufferCapacity) {
            vReportError("bytebuffer", function, __LINE__, "A buffer of %d bytes is too large.", n);
            failed = 1;
            return false;
        }
        // Starting at 128, capacity 0 with n 300 doubles to 256 and then 512. Since n is at most 1
        // << 30, the loop never doubles past 1 << 30.
        int32_t newCapacity = capacity < 128 ? 128 : capacity;
        while (newCapacity < n)
            newCapacity *= 2;
        // A failed realloc leaves the old block and its contents in place, so data is kept
        // untouched.
        uint8_t *grown = static_cast<uint8_t *>(realloc(data, static_cast<size_t>(newCapacity)));
        if (!grown) {
            vReportError("bytebuffer", function, __LINE__, "Out of memory for a buffer of %d bytes.",
                         newCapacity);
            failed = 1;
            return false;
        }
        data = grown;
        capacity = newCapacity;
    } else if (capacity > 128 && n <= capacity / 2 && shrink) {
        // One halving per call, not down to the smallest fit.
        const int32_t newCapacity = capacity / 2;
        uint8_t *shrunk = static_cast<uint8_t *>(realloc(data, static_cast<size_t>(newCapacity)));
        // A shrink that cannot be had keeps the larger block, which still
        // holds everything.
        if (shrunk) {
            data = shrunk;
            capacity = newCapacity;
        }
    }
    return true;
}

void ByteBuffer::vResize(int32_t newSize)
{
    if (newSize < 0) {
        vReportError("bytebuffer", "ByteBuffer::vResize", __LINE__, "A buffer size of %d is not possible.", newSize);
        failed = 1;
        return;
    }
    // A size of 0 frees the storage only when shrink is set; otherwise the capacity stays for
    // later growth.
    if (newSize == 0) {
        if (shrink) {
            free(data);
            data = nullptr;
            capacity = 0;
        }
        size = 0;
        return;
    }
    if (bReserve(newSize, "ByteBuffer::vResize"))
        size = newSize;
}
