#include "atomicfile.h"

#include "error.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More links than this in a row are taken for a loop, as the system does.
constexpr int kMaxLinkHops = 40;

// ".zem-" and eight characters, then ".new" for a file being made or ".old"
// for a file kept aside: short enough to fit beside any name, hidden, and
// with an extension that no reader takes for a picture.
constexpr size_t kShortNameSize = 18;

uint32_t iNextTag()
{
    static uint32_t counter = 0;
    uint32_t tag = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr)) ^
                   (++counter * 40503u);
    tag ^= tag >> 15;
    return tag * 2246822519u;
}

void vMakeShortName(char *name, const char *extension)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    memcpy(name, ".zem-", 5);
    uint64_t tag = static_cast<uint64_t>(iNextTag()) << 32 | iNextTag();
    for (int i = 0; i < 8; i++, tag /= 36)
        name[5 + i] = kDigits[tag % 36];
    memcpy(name + 13, extension, 5);
}

// Makes something under a new short name in name (make says whether it was
// made), another name each time the last one was taken. False, with errno
// set, when make failed otherwise or every name tried was taken.
template <typename Make> bool bMakeWithShortName(char *name, const char *extension, Make make)
{
    for (int attempt = 0; attempt < 64; attempt++) {
        vMakeShortName(name, extension);
        if (make())
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The folder part of path ("." when it has none), a new block.
char *pcFolderOf(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (!slash)
        return strdup(".");
    if (slash == path)
        return strdup("/");
    return strndup(path, static_cast<size_t>(slash - path));
}

// The file that name stands for: name itself, or where its chain of
// symbolic links ends (a relative link counts from the link's own folder);
// what that is, or whether it is there at all, is for the caller to find
// out. Null with errno set when the chain cannot be followed.
char *pcFollowLinks(const char *name)
{
    MallocBlock<char> path(strdup(name));
    for (int hop = 0; path; hop++) {
        struct stat there;
        if (lstat(path.get(), &there) != 0 || !S_ISLNK(there.st_mode))
            return path.release();
        if (hop == kMaxLinkHops) {
            errno = ELOOP;
            return nullptr;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(path.get(), target, sizeof target);
        if (length < 0)
            return nullptr;
        if (static_cast<size_t>(length) >= sizeof target) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        target[length] = '\0';
        if (target[0] == '/' || !strchr(path.get(), '/')) {
            path.reset(strdup(target));
        } else {
            const size_t folder = static_cast<size_t>(strrchr(path.get(), '/') - path.get()) + 1;
            char *joined = static_cast<char *>(malloc(folder + static_cast<size_t>(length) + 1));
            if (joined) {
                memcpy(joined, path.get(), folder);
                memcpy(joined + folder, target, static_cast<size_t>(length) + 1);
            }
            path.reset(joined);
        }
    }
    errno = ENOMEM;
    return nullptr;
}

enum class Way : uint8_t { Replace, InPlace, Stream };

// One file on its way to its name, with what it takes to put back what was
// there. Whatever it still holds open or made goes when it goes.
struct Placement {
    AtomicFile *file = nullptr;
    const GatheredBytes *bytes = nullptr;
    MallocBlock<char> target;   // the file the name stands for
    const char *base = nullptr; // target's own name, in target
    int folder = -1;            // target's folder
    Way way = Way::Replace;
    bool existed = false;
    mode_t mode = 0;
    gid_t group = 0;
    // Replaced: the new file beside the name while it is not in, and the old
    // one kept aside once it is.
    char temporary[kShortNameSize] = "";
    char aside[kShortNameSize] = "";
    bool replaced = false;
    // Written in place: the file, its old bytes (all of them when keptAll),
    // whether this save made it, and whether anything in it was changed.
    int fd = -1;
    MallocBlock<char> kept;
    size_t keptSize = 0;
    bool keptAll = false;
    bool created = false;
    bool changed = false;

    Placement() = default;
    Placement(const Placement &) = delete;
    Placement &operator=(const Placement &) = delete;
    ~Placement()
    {
        if (fd >= 0)
            close(fd);
        if (temporary[0])
            unlinkat(folder, temporary, 0);
        if (folder >= 0)
            close(folder);
    }
};

// What name stands for (its links followed) in *target, and whether a file
// is there (*there then holds what it is). False, with errno set, when the
// links cannot be followed, the target is a folder (EISDIR) or cannot be
// looked at.
bool bLookUp(const char *name, MallocBlock<char> *target, struct stat *there, bool *exists)
{
    target->reset(pcFollowLinks(name));
    if (!*target)
        return false;
    *exists = lstat(target->get(), there) == 0;
    if (*exists && S_ISDIR(there->st_mode)) {
        errno = EISDIR;
        return false;
    }
    return *exists || errno == ENOENT;
}

// Finds out what the name stands for and how the file goes there. Nothing
// on the disk changes.
bool bPlan(Placement *p)
{
    struct stat there;
    if (!bLookUp(p->file->pcName(), &p->target, &there, &p->existed))
        return false;
    const char *slash = strrchr(p->target.get(), '/');
    p->base = slash ? slash + 1 : p->target.get();
    if (p->existed) {
        p->mode = there.st_mode;
        p->group = there.st_gid;
        if (!S_ISREG(there.st_mode)) {
            p->way = Way::Stream;
            return true;
        }
        // Replacing would break the other names' link to the file, or give
        // it the saver as its owner.
        if (there.st_nlink > 1 || there.st_uid != geteuid())
            p->way = Way::InPlace;
    }
    MallocBlock<char> folder(pcFolderOf(p->target.get()));
    if (!folder) {
        errno = ENOMEM;
        return false;
    }
    // Wanted for flushing the names in it too; a folder that cannot be
    // opened gets its file in place.
    p->folder = open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (p->folder < 0)
        p->way = Way::InPlace;
    return true;
}

// The new bytes in a new file beside the name, with the old file's
// permission bits and group, flushed to the disk. False (with errno) when
// that cannot be done: nothing is left of it then.
bool bWriteBeside(Placement *p)
{
    int fd = -1;
    if (!bMakeWithShortName(p->temporary, ".new", [&] {
            fd = openat(p->folder, p->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, p->existed ? 0600 : 0666);
            return fd >= 0;
        })) {
        p->temporary[0] = '\0';
        return false;
    }
    bool made = true;
    if (p->existed) {
        struct stat fresh;
        made = fstat(fd, &fresh) == 0 &&
               (fresh.st_gid == p->group || fchown(fd, static_cast<uid_t>(-1), p->group) == 0) &&
               fchmod(fd, p->mode & 07777) == 0;
    }
    made = made && p->bytes->bWriteTo(fd, true) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && made) {
        error = errno;
        made = false;
    }
    if (!made) {
        unlinkat(p->folder, p->temporary, 0);
        p->temporary[0] = '\0';
        errno = error;
    }
    return made;
}

// Puts the new file at the name, the old one kept aside under a second name
// of the same file. False (with errno) when either cannot be done: the new
// file is then gone and the name as it was.
bool bReplace(Placement *p)
{
    const bool linked = !p->existed || bMakeWithShortName(p->aside, ".old", [&] {
        return linkat(p->folder, p->base, p->folder, p->aside, 0) == 0;
    });
    if (linked && renameat(p->folder, p->temporary, p->folder, p->base) == 0) {
        p->temporary[0] = '\0';
        p->replaced = true;
        return true;
    }
    const int error = errno;
    if (linked && p->existed)
        unlinkat(p->folder, p->aside, 0);
    p->aside[0] = '\0';
    unlinkat(p->folder, p->temporary, 0);
    p->temporary[0] = '\0';
    errno = error;
    return false;
}

// Opens a file that is to be written in place and keeps its bytes. Nothing
// on the disk changes.
bool bOpenInPlace(Placement *p)
{
    p->way = Way::InPlace;
    if (!p->existed)
        return true;
    p->fd = open(p->target.get(), O_RDWR | O_CLOEXEC);
    // A file that may be written but not read cannot be put back.
    const bool readable = p->fd >= 0;
    if (!readable && errno == EACCES)
        p->fd = open(p->target.get(), O_WRONLY | O_CLOEXEC);
    struct stat there;
    if (p->fd < 0 || fstat(p->fd, &there) != 0)
        return false;
    p->keptSize = static_cast<size_t>(there.st_size);
    if (!readable)
        return true;
    p->kept.reset(static_cast<char *>(malloc(p->keptSize > 0 ? p->keptSize : 1)));
    if (!p->kept) {
        errno = ENOMEM;
        return false;
    }
    p->keptAll = bReadAllAt(p->fd, p->kept.get(), p->keptSize, 0);
    return true;
}

// The new bytes over the old ones, once the room for all of them is
// reserved; the old bytes past their end go only when the save is done. A
// new file is made here. False (with errno) when anything failed.
bool bWriteInPlace(Placement *p)
{
    if (!p->existed) {
        p->fd = open(p->target.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (p->fd < 0)
            return false;
        p->created = true;
    }
    p->changed = true;
    const size_t size = p->bytes->iSize();
    if (size > 0) {
        const int reserved = posix_fallocate(p->fd, 0, static_cast<off_t>(size));
        // Without a way to reserve room the bytes are written all the same.
        if (reserved != 0 && reserved != EINVAL && reserved != EOPNOTSUPP && reserved != ENODEV &&
            reserved != ESPIPE && reserved != ENOSYS) {
            errno = reserved;
            return false;
        }
    }
    return p->bytes->bWriteTo(p->fd, true);
}

// Puts back what was at the name before the save, as far as it was kept.
void vPutBack(Placement *p)
{
    if (p->replaced) {
        if (p->existed)
            renameat(p->folder, p->aside, p->folder, p->base);
        else
            unlinkat(p->folder, p->base, 0);
        p->aside[0] = '\0';
        p->replaced = false;
        fsync(p->folder);
    } else if (p->changed && p->created) {
        unlink(p->target.get());
        if (p->folder >= 0)
            fsync(p->folder);
    } else if (p->changed && p->keptAll) {
        if (bWriteAllAt(p->fd, p->kept.get(), p->keptSize, 0) && ftruncate(p->fd, static_cast<off_t>(p->keptSize)) == 0)
            fsync(p->fd);
    } else if (p->changed && !p->keptAll) {
        // At least the room reserved past the old end goes again.
        if (ftruncate(p->fd, static_cast<off_t>(p->keptSize)) == 0)
            fsync(p->fd);
    }
    p->changed = false;
}

void vPutAllBack(Placement *placements, size_t count)
{
    for (size_t i = count; i-- > 0;)
        vPutBack(&placements[i]);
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
    gathered.vClear();
    closedInFull = false;
}

bool AtomicFile::bCreate(const char *givenName)
{
    vDiscard();
    error = 0;
    name.reset(strdup(givenName));
    if (!name) {
        error = ENOMEM;
        return false;
    }
    // What can be told now, so that a conversion that may take minutes is not
    // run for a file that cannot be saved: the rest is found out when the
    // files are put in place.
    MallocBlock<char> target;
    struct stat there;
    bool exists;
    if (!bLookUp(givenName, &target, &there, &exists)) {
        error = errno;
        return false;
    }
    if (exists) {
        if (faccessat(AT_FDCWD, target.get(), W_OK, AT_EACCESS) != 0) {
            error = errno;
            return false;
        }
    } else {
        MallocBlock<char> folder(pcFolderOf(target.get()));
        struct stat folderThere;
        if (!folder) {
            error = ENOMEM;
            return false;
        }
        if (stat(folder.get(), &folderThere) != 0) {
            error = errno;
            return false;
        }
        if (!S_ISDIR(folderThere.st_mode)) {
            error = ENOTDIR;
            return false;
        }
        if (faccessat(AT_FDCWD, folder.get(), W_OK | X_OK, AT_EACCESS) != 0) {
            error = errno;
            return false;
        }
    }
    stream = gathered.poOpenStream();
    if (!stream) {
        error = errno;
        return false;
    }
    return true;
}

bool AtomicFile::bClose()
{
    if (!stream)
        return false;
    errno = 0;
    const bool kept = fflush(stream) == 0 && !ferror(stream);
    const bool closed = fclose(stream) == 0;
    const int reason = errno;
    stream = nullptr;
    if (kept && closed) {
        closedInFull = true;
        return true;
    }
    error = reason != 0 ? reason : ENOMEM;
    vDiscard();
    return false;
}

bool bPutInPlace(AtomicFile *const *files, size_t count, const AtomicFile **failed)
{
    *failed = nullptr;
    std::unique_ptr<Placement[]> placements(new (std::nothrow) Placement[count > 0 ? count : 1]);
    if (!placements) {
        vReportError("atomicfile", "bPutInPlace", __LINE__, "Out of memory for the save.");
        return false;
    }
    size_t n = 0;
    Placement *p = nullptr;
    // Every step says why it failed in errno, which putting back would
    // overwrite.
    const auto fail = [&](bool putBack) {
        const int error = errno;
        if (putBack)
            vPutAllBack(placements.get(), n);
        p->file->error = error;
        *failed = p->file;
        return false;
    };
    for (size_t i = 0; i < count; i++) {
        // Only a file that was made and closed in full has bytes to put in.
        if (!files[i]->closedInFull)
            continue;
        p = &placements[n++];
        p->file = files[i];
        p->bytes = &files[i]->gathered;
        if (!bPlan(p))
            return fail(false);
    }

    // Everything that can be made ready without touching a file at its name:
    // the new files beside their names, and the old bytes of the files to be
    // written in place.
    for (size_t i = 0; i < n; i++) {
        p = &placements[i];
        if (p->way == Way::Replace && !bWriteBeside(p) && !bOpenInPlace(p))
            return fail(false);
        if (p->way == Way::InPlace && p->fd < 0 && p->existed && !bOpenInPlace(p))
            return fail(false);
    }

    // The replacements, in order; one that cannot be renamed over its name
    // (another's file in a sticky folder) is written in place after all.
    for (size_t i = 0; i < n; i++) {
        p = &placements[i];
        if (p->way == Way::Replace && !bReplace(p) && !bOpenInPlace(p))
            return fail(true);
    }

    // In place: first the files that can be put back, then those that
    // cannot, then the devices and pipes.
    for (int pass = 0; pass < 3; pass++)
        for (size_t i = 0; i < n; i++) {
            p = &placements[i];
            const int wanted = p->way == Way::Stream ? 2 : p->existed && !p->keptAll ? 1 : 0;
            if ((p->way != Way::InPlace && p->way != Way::Stream) || wanted != pass)
                continue;
            bool written;
            if (p->way == Way::Stream) {
                p->fd = open(p->target.get(), O_WRONLY | O_CLOEXEC);
                written = p->fd >= 0 && p->bytes->bWriteTo(p->fd, false);
            } else {
                written = bWriteInPlace(p);
            }
            if (!written)
                return fail(true);
        }

    // Done: the old bytes past the new end go, and everything reaches the
    // disk; only then are the old files kept aside let go.
    for (size_t i = 0; i < n; i++) {
        p = &placements[i];
        if (p->way != Way::InPlace)
            continue;
        if ((p->keptSize > p->bytes->iSize() && ftruncate(p->fd, static_cast<off_t>(p->bytes->iSize())) != 0) || fsync(p->fd) != 0)
            return fail(true);
    }
    for (size_t i = 0; i < n; i++) {
        p = &placements[i];
        if (p->aside[0]) {
            unlinkat(p->folder, p->aside, 0);
            p->aside[0] = '\0';
        }
        if (p->folder >= 0 && (p->replaced || p->created))
            fsync(p->folder);
    }
    return true;
}
