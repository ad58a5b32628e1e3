#ifndef ZEM_THREADS_H
#define ZEM_THREADS_H

#include <cstdint>
#include <functional>

// The engine's worker threads as the window and the benchmarks use them: how
// many there are, and a range of items shared out over them. How they work,
// and the wavefronts of the converters, are in threadpool.h.

// The number of threads the engine may use, the calling thread included. 0
// (the program's setting) means one per CPU that the process may use (its
// affinity mask and its control group's CPU quota, cpucount.h) and that
// other programs have left free lately (cpuload.h); 1 runs everything on
// the calling thread. Tests and benchmarks set other counts;
// a count above the cores makes that many threads all the same, so that
// the splits of a large machine can be checked anywhere. Threads that
// cannot be started (the system refuses) leave fewer: at worst the calling
// thread alone.
void vSetThreadCount(int32_t count);
// The threads that a call may use now, at least 1.
int32_t iGetThreadCount();

// How many workers to use for count items of which each piece should hold
// at least minimumPerPiece: 1 when the work is too small to share or there
// is one thread, else at most one per thread. The count to give
// vParallelFor or vRunWorkers, and to size scratch by, one per worker.
int32_t iGetWorkerCount(int64_t count, int64_t minimumPerPiece);
// The same for work in steps that cost far more than handing them out (the
// colour searches by CIEDE2000) and that go to whichever worker is free: a
// thread that other programs' work leaves without a core holds up one step
// and no more, so every usable CPU counts, busy or not (on a machine whose
// cores were all busy, eight threads made screen 12 with CIEDE2000 twice as
// fast as one; rows that wait for each other at every step ran two and a
// half times as slow).
int32_t iGetWorkerCountForCostlySteps(int64_t count, int64_t minimumPerPiece);

// Calls body(worker, first, end) for pieces [first, end) that together
// cover [0, count) once, in order within each piece, on up to workers
// threads (the calling thread among them); worker is below workers and no
// two calls running at the same time have the same one. A few pieces per
// worker, of as near the same size as can be, so that a thread held up
// elsewhere on a shared machine holds up little. With workers 1 (or the
// pool busy): body(0, 0, count) on the calling thread. Returns when every
// piece is done. An exception thrown by a piece is thrown again here once
// every piece has ended.
void vParallelFor(int64_t count, int32_t workers,
                  const std::function<void(int32_t worker, int64_t first, int64_t end)> &body);

#endif
