#include "atomicfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "folder/.name.XXXXXX" for "folder/name": hidden in the same folder, so
// that the rename stays on one file system, and with an extension that no
// reader takes for a picture. Null when memory ran out.
char *pcTemporaryName(const char *name, uint32_t tag)
{
    const char *slash = strrchr(name, '/');
    const size_t folderLength = slash ? static_cast<size_t>(slash - name) + 1 : 0;
    const size_t length = strlen(name);
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char *result = static_cast<char *>(malloc(length + 1 + 7 + 1));
    if (!result)
        return nullptr;
    memcpy(result, name, folderLength);
    result[folderLength] = '.';
    memcpy(result + folderLength + 1, name + folderLength, length - folderLength);
    char *tail = result + length + 1;
    *tail++ = '.';
    for (int i = 0; i < 6; i++, tag /= 36)
        *tail++ = kDigits[tag % 36];
    *tail = '\0';
    return result;
}

uint32_t iNextTag()
{
    static uint32_t counter = 0;
    uint32_t tag = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr)) ^
                   (++counter * 40503u);
    tag ^= tag >> 15;
    return tag * 2246822519u;
}

// A new temporary file beside name; -1 when none can be made.
int iCreateTemporary(const char *name, MallocBlock<char> *temporaryName)
{
    for (int attempt = 0; attempt < 64; attempt++) {
        char *candidate = pcTemporaryName(name, iNextTag());
        if (!candidate)
            return -1;
        // 0666 as fopen gives: the umask applies.
        const int fd = open(candidate, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            temporaryName->reset(candidate);
            return fd;
        }
        const int error = errno;
        free(candidate);
        if (error != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

AtomicFile::~AtomicFile()
{
    vDiscard();
}

void AtomicFile::vDiscard()
{
    if (stream)
        fclose(stream);
    stream = nullptr;
    if (temporaryName)
        unlink(temporaryName.get());
    temporaryName.reset();
}

bool AtomicFile::bCreate(const char *name, const char *mode)
{
    vDiscard();
    finalName.reset();
    inPlace = false;

    // The name itself, then what a link names.
    struct stat target;
    bool exists = lstat(name, &target) == 0;
    int statError = errno;
    const bool isLink = exists && S_ISLNK(target.st_mode);
    if (isLink) {
        exists = stat(name, &target) == 0;
        statError = errno;
    }
    if (exists && S_ISDIR(target.st_mode))
        return false;
    // Devices and pipes are not replaced but written, and a dangling link
    // makes the file it names.
    if ((exists && !S_ISREG(target.st_mode)) || (!exists && isLink)) {
        stream = fopen(name, mode);
        if (!stream)
            return false;
        finalName.reset(strdup(name));
        inPlace = true;
        return true;
    }
    // Not there is the one reason to go on without it (a path below a file
    // or through a folder that may not be searched cannot be saved to).
    if (!exists && statError != ENOENT)
        return false;
    // A file that fopen could not open for writing is not replaced either.
    if (exists && access(name, W_OK) != 0)
        return false;

    MallocBlock<char> where(exists && isLink ? realpath(name, nullptr) : strdup(name));
    if (!where)
        return false;
    const int fd = iCreateTemporary(where.get(), &temporaryName);
    if (fd < 0)
        return false;
    if (exists)
        fchmod(fd, target.st_mode & 07777);
    // fdopen takes "w" and "wb"; "wt" is the platform's text mode, the same.
    stream = fdopen(fd, strchr(mode, 'b') ? "wb" : "w");
    if (!stream) {
        close(fd);
        vDiscard();
        return false;
    }
    finalName = std::move(where);
    return true;
}

bool AtomicFile::bClose()
{
    if (!stream)
        return false;
    bool stored = fflush(stream) == 0 && !ferror(stream);
    stored = fclose(stream) == 0 && stored;
    stream = nullptr;
    if (!stored)
        vDiscard();
    return stored;
}

bool AtomicFile::bPutInPlace()
{
    if (stream || !finalName)
        return false;
    if (inPlace)
        return true;
    if (!temporaryName)
        return false;
    if (rename(temporaryName.get(), finalName.get()) != 0) {
        vDiscard();
        return false;
    }
    temporaryName.reset();
    return true;
}

const char *AtomicFile::pcWrittenName() const
{
    return temporaryName ? temporaryName.get() : finalName.get();
}

const char *AtomicFile::pcFinalName() const
{
    return finalName.get();
}
