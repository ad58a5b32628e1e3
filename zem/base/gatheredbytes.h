#ifndef ZEM_GATHEREDBYTES_H
#define ZEM_GATHEREDBYTES_H

#include <cstddef>
#include <cstdio>

#include <sys/types.h>

// All count bytes written to fd at offset at, or read from there, again
// after an interruption or a short count. False, with errno set (EIO when
// nothing moved), when that failed.
bool bWriteAllAt(int fd, const char *bytes, size_t count, size_t at);
bool bReadAllAt(int fd, char *bytes, size_t count, size_t at);

// The bytes of a file being saved, gathered before the file is made (see
// atomicfile.h): in memory up to a few megabytes, past that in an anonymous
// temporary file, which has no name and so goes with the program whatever
// ends it. A PNG of a large photograph at its own size is some tens of
// megabytes, which in memory beside the picture would take the program past
// what it may use.
class GatheredBytes {
public:
    // Bytes past this go to the temporary file, when one can be made.
    static constexpr size_t kMemoryBytes = size_t{4} << 20;

    GatheredBytes() = default;
    ~GatheredBytes();
    GatheredBytes(const GatheredBytes &) = delete;
    GatheredBytes &operator=(const GatheredBytes &) = delete;

    // A stream that writes (and seeks, and tells) into what is gathered, all
    // of it dropped first; the caller closes it. Null, with errno set, when
    // none can be made.
    FILE *poOpenStream();
    size_t iSize() const { return size_; }
    // Whether the bytes are still all in memory.
    bool bInMemory() const { return spill_ == nullptr; }
    // Every byte gathered, written to fd from its start (positional) or
    // from where it stands (a device or a pipe). False, with errno set, when
    // that failed.
    bool bWriteTo(int fd, bool positional) const;
    // Drops what was gathered.
    void vClear();

private:
    static ssize_t iWrite(void *cookie, const char *bytes, size_t count);
    static int iSeek(void *cookie, off64_t *offset, int whence);
    bool bPut(const char *bytes, size_t count);
    bool bSpill();

    char *memory_ = nullptr;
    size_t capacity_ = 0;
    // The temporary file once the bytes have gone there, else null.
    FILE *spill_ = nullptr;
    size_t size_ = 0;
    size_t position_ = 0;
};

#endif
