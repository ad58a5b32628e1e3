#ifndef ZEM_ATOMICFILE_H
#define ZEM_ATOMICFILE_H

#include "gatheredbytes.h"
#include "mallocblock.h"

#include <cstddef>
#include <cstdio>

// A file of a save. While the writer writes it, its bytes are gathered
// (gatheredbytes.h), and nothing is made beside the file: a conversion can
// run for minutes, and a save that is killed meanwhile must leave nothing
// behind.
// Once every file of the save was written in full, bPutInPlace puts them at
// their names: all of them or, when any of them fails, none, every file of
// the save then as it was.
//
// A file goes to its name in one of two ways.
// - Replaced: the bytes go into a new file beside it, under a short hidden
//   name that fits beside any name there can be, which is flushed to the
//   disk and then renamed over the name; the folder is flushed after. A
//   reader sees the old file or the new one, never part of either, and so
//   does the disk after a power failure. This is the way for a new file and
//   for a file of the saver's own that has one name.
// - Written in place: the file itself is overwritten once the whole new
//   content is ready and its room on the disk reserved, so that a full disk
//   leaves it as it was. This is the way where a replacement would change
//   what the file is, or cannot be made: a file with several names (hard
//   links), all of which then see the new bytes; a file of another owner,
//   or of a group that the saver cannot give a new file; a file in a folder
//   where the saver may not add files, or in a sticky folder, where another
//   user's file may be written but not replaced.
// Either way an existing file keeps its permission bits, its owner and
// group and its other names. A symbolic link stays as it is and the file it
// names gets the new bytes (replaced in its own folder); a dangling link
// makes the file it names. A device or a pipe is written as it is, after
// the files. Extended attributes and ACLs of a replaced file are not carried
// over.
//
// Until every file of the save is in, each replaced file keeps the old one
// under a second hidden name (a hard link) and each file written in place
// keeps its old bytes in memory, so that the failure of a later one puts the
// earlier ones back.
//
// Reports are the caller's: these say whether it worked, and iError why not.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Opens the stream (binary, as text is the same here) of the file that is
    // to become name. False when name cannot take it: a folder, an existing
    // file that may not be written, a new file in a folder that does not
    // exist or takes no new file.
    bool bCreate(const char *name);
    // The stream while the file is open, else null.
    FILE *poStream() const { return stream; }
    // Closes the stream. False when what was written to it could not all be
    // kept (memory ran out, or the temporary file would take no more).
    bool bClose();
    // The name given to bCreate, null before.
    const char *pcName() const { return name.get(); }
    // Why the last step that failed for this file failed: an errno value.
    int iError() const { return error; }

private:
    friend bool bPutInPlace(AtomicFile *const *files, size_t count, const AtomicFile **failed);
    void vDiscard();

    MallocBlock<char> name;
    FILE *stream = nullptr;
    // What the stream gathered, whole once it is closed and closedInFull.
    GatheredBytes gathered;
    bool closedInFull = false;
    int error = 0;
};

// Puts every file of files that was created and closed at its name, in
// order, the devices and pipes last. True when all of them are in; false
// when one failed, which *failed then names (its iError says why), and
// every file is as it was before (a device or a pipe keeps what it was
// given). Memory for the list of the save running out is reported here, as
// everywhere in the engine, and leaves *failed null; memory that runs out
// for one file fails that file with ENOMEM.
bool bPutInPlace(AtomicFile *const *files, size_t count, const AtomicFile **failed);

#endif
