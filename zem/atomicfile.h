#ifndef ZEM_ATOMICFILE_H
#define ZEM_ATOMICFILE_H

#include "mallocblock.h"

#include <cstdio>

// A file that a save makes in place of the one at its name, put there only
// once it was written and closed in full: it is written under a temporary
// name in the folder of its final name and then renamed over it, so that a
// save that fails (a full disk, a folder in the way) leaves the file that
// was there as it was and no partial file behind. A save of several files
// closes them all and only then puts them in place, so that none is touched
// unless all of them were written.
//
// An existing file keeps its permission bits. A symbolic link is followed:
// the file it points to is replaced, in its own folder. A name that is a
// device, a pipe or a dangling link is written in place, as fopen would.
// Reports are the caller's: these only say whether it worked.
class AtomicFile {
public:
    AtomicFile() = default;
    // A file not put in place is closed and its temporary file removed.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Opens the stream (mode "wb" or "wt") of the file that is to become
    // name. False when it cannot be made: the name is a folder or an
    // existing file that may not be written, or its folder takes no new file.
    bool bCreate(const char *name, const char *mode);
    // The stream while the file is open, else null.
    FILE *poStream() const { return stream; }
    // Closes the stream. False when anything written to it was not stored
    // (a write error, a full disk): the temporary file is then removed.
    bool bClose();
    // Renames the closed file over its final name. False when that failed:
    // the temporary file is then removed and the final name left alone.
    bool bPutInPlace();
    // The name the file is written under until it is put in place.
    const char *pcWrittenName() const;
    // The name that bPutInPlace gives it; null unless bCreate succeeded.
    const char *pcFinalName() const;

private:
    void vDiscard();

    FILE *stream = nullptr;
    MallocBlock<char> finalName;     // where the file goes: the link's target for a link
    MallocBlock<char> temporaryName; // until the file is put in place
    bool inPlace = false;          // a device or a pipe, written as it is
};

#endif
