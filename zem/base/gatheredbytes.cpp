// The bytes of a file being saved, in memory or in an anonymous file.

#include "gatheredbytes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

namespace {

// Size of the buffer bWriteTo uses to copy a spilled file out in pieces.
constexpr size_t kCopyBytes = size_t{1} << 20;

// Repeats step (which moves bytes from done on and says how many, as read
// and write do) until count bytes have moved. False, with errno set, when a
// step fails or moves nothing.
template <typename Step> bool bMoveAll(size_t count, Step step)
{
    for (size_t done = 0; done < count;) {
        const ssize_t n = step(done);
        // A step interrupted by a signal is retried from the same done offset.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A step that moves nothing would loop forever, so it becomes a failure with errno set
            // to EIO.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool bWriteAllAt(int fd, const char *bytes, size_t count, size_t at)
{
    return bMoveAll(count, [&](size_t done) {
        // pwrite does not move the descriptor's own offset, so the spill file's stdio position
        // plays no part.
        return pwrite(fd, bytes + done, count - done, static_cast<off_t>(at + done));
    });
}

bool bReadAllAt(int fd, char *bytes, size_t count, size_t at)
{
    return bMoveAll(count, [&](size_t done) {
        return pread(fd, bytes + done, count - done, static_cast<off_t>(at + done));
    });
}

GatheredBytes::~GatheredBytes()
{
    vClear();
}

// Returns the object to the empty, in-memory state. poOpenStream also calls it, so a reused object
// starts a new file.
void GatheredBytes::vClear()
{
    free(memory_);
    memory_ = nullptr;
    capacity_ = 0;
    if (spill_)
        fclose(spill_);
    spill_ = nullptr;
    size_ = position_ = 0;
}

FILE *GatheredBytes::poOpenStream()
{
    vClear();
    // Only write and seek are set, so the stream is write-only, and closing it leaves the gathered
    // bytes here. The stream refers to this object, which must outlive it.
    cookie_io_functions_t functions = {};
    functions.write = &GatheredBytes::iWrite;
    functions.seek = &GatheredBytes::iSeek;
    return fopencookie(this, "wb", functions);
}

// Moves what memory holds to a new anonymous file; false (memory kept) when
// none can be made or written.
bool GatheredBytes::bSpill()
{
    FILE *spill = tmpfile();
    if (!spill)
        return false;
    // On failure memory_ is kept, and bPut then goes on writing in memory.
    if (!bWriteAllAt(fileno(spill), memory_, size_, 0)) {
        fclose(spill);
        return false;
    }
    spill_ = spill;
    free(memory_);
    memory_ = nullptr;
    capacity_ = 0;
    return true;
}

bool GatheredBytes::bPut(const char *bytes, size_t count)
{
    const size_t end = position_ + count;
    // Unsigned wrap-around here means position_ plus count went past SIZE_MAX.
    if (end < position_) {
        errno = EFBIG;
        return false;
    }
    // The first write that would reach past kMemoryBytes moves everything to an anonymous file.
    // bPut ignores a failed spill and keeps the bytes in memory.
    if (!spill_ && end > kMemoryBytes)
        bSpill();
    if (spill_) {
        if (bWriteAllAt(fileno(spill_), bytes, count, position_)) {
            position_ = end;
            size_ = end > size_ ? end : size_;
            return true;
        }
        return false;
    }
    if (end > capacity_) {
        size_t capacity = capacity_ > 0 ? capacity_ : 4096;
        while (capacity < end)
            capacity = capacity * 2 > capacity ? capacity * 2 : end;
        char *grown = static_cast<char *>(realloc(memory_, capacity));
        if (!grown) {
            errno = ENOMEM;
            return false;
        }
        memory_ = grown;
        capacity_ = capacity;
    }
    // A seek past the end leaves a gap of zeros, as a file has it.
    if (position_ > size_)
        memset(memory_ + size_, 0, position_ - size_);
    memcpy(memory_ + position_, bytes, count);
    position_ = end;
    size_ = end > size_ ? end : size_;
    return true;
}

ssize_t GatheredBytes::iWrite(void *cookie, const char *bytes, size_t count)
{
    GatheredBytes *gathered = static_cast<GatheredBytes *>(cookie);
    // fopencookie expects the number of bytes written or -1, and a partial write is never
    // reported.
    return gathered->bPut(bytes, count) ? static_cast<ssize_t>(count) : -1;
}

int GatheredBytes::iSeek(void *cookie, off64_t *offset, int whence)
{
    GatheredBytes *gathered = static_cast<GatheredBytes *>(cookie);
    const off64_t from = whence == SEEK_SET ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(gathered->position_)
                                              : static_cast<off64_t>(gathered->size_);
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || from + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    *offset += from;
    // An offset past size_ is accepted; the gap reads as zeros, filled by bPut in memory or by the
    // file once spilled.
    gathered->position_ = static_cast<size_t>(*offset);
    return 0;
}

bool GatheredBytes::bWriteTo(int fd, bool positional) const
{
    const auto put = [&](const char *bytes, size_t count, size_t at) {
        // In positional mode each piece goes to its own offset with pwrite; otherwise write
        // appends at fd's current offset.
        return positional ? bWriteAllAt(fd, bytes, count, at)
                          : bMoveAll(count, [&](size_t done) { return write(fd, bytes + done, count - done); });
    };
    if (!spill_)
        return put(memory_, size_, 0);
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBytes]);
    if (!buffer) {
        errno = ENOMEM;
        return false;
    }
    const int from = fileno(spill_);
    // A spilled file is copied in pieces of at most kCopyBytes, each read from and written to the
    // same offset.
    for (size_t at = 0; at < size_;) {
        const size_t count = size_ - at < kCopyBytes ? size_ - at : kCopyBytes;
        if (!bReadAllAt(from, buffer.get(), count, at) || !put(buffer.get(), count, at))
            return false;
        at += count;
    }
    return true;
}
