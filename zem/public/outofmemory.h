#ifndef ZEM_OUTOFMEMORY_H
#define ZEM_OUTOFMEMORY_H

#include "error.h"

#include <new>
#include <utility>

// What the engine does when memory runs out, in one place.
//
// A block made with malloc, calloc or new (std::nothrow) is checked where it
// is made: its failure is reported there through vReportError ("Out of
// memory for ...") and the work goes on without it (a cache, a table of
// shortcuts) or ends with an empty result (no picture, no file, a zero
// ColorError), as the comment of each such block says.
//
// Everything else that allocates (std::vector, std::string, std::function,
// shared_ptr, a plain new) throws std::bad_alloc, and so does vParallelFor
// or vRunWorkers when a worker threw it: they rethrow it on the calling
// thread. Nothing inside the engine catches it; what the work had made is
// owned by unique_ptr, values and AtomicFile, and goes on the way out, so
// that the files of a save that had not been put in place are never made
// and the files at their names are left as they were.
// The exception never leaves the engine: each entry point that the window
// calls (oWriteImageToFile, poReadImageFromFile, oWriteImageToTAVFile,
// pcGetPictureAtOutputSize, poFitCopy) runs its work through
// oGuardAllocation, which reports "Out of memory for ..." and returns the
// entry point's empty result. A result that the caller would have owned (a
// preview already handed out) is taken back by undo. The window's
// poImageFromQImage, which fills a picture over the worker threads, does the
// same.
template <typename Result, typename Work, typename Undo>
Result oGuardAllocation(const char *file, const char *function, int line, const char *what, Result empty,
                        Work &&work, Undo &&undo)
{
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc &) {
        std::forward<Undo>(undo)();
        vReportError(file, function, line, "Out of memory for %s.", what);
        return empty;
    }
}

template <typename Result, typename Work>
Result oGuardAllocation(const char *file, const char *function, int line, const char *what, Result empty,
                        Work &&work)
{
    return oGuardAllocation(file, function, line, what, std::move(empty), std::forward<Work>(work), [] {});
}

#endif
