#ifndef ZEM_THREADPOOL_H
#define ZEM_THREADPOOL_H

#include "threads.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The engine's worker threads: one fixed set, made on first use and kept
// until the program ends, shared by every conversion. Work is handed to them
// only in pieces that never write the same bytes, so what is computed does
// not depend on how many threads there are or on which thread runs which
// piece: every byte is the one that one thread alone would compute.
//
// The calling thread always takes part and every call returns only when all
// of its work is done, so a conversion stays a plain synchronous call (the
// window still converts on its own thread, with the pool inside).
//
// The pool is for one caller at a time, as the engine is. A call made while
// the pool is busy (from inside a piece, or from a second thread) runs its
// work on the calling thread alone, which gives the same bytes.
//
// A call fails as a whole: when a piece or a worker throws, the others are
// not started, every wait of the call (RowProgress::iWaitFor, vWaitUntil)
// ends by throwing WorkCancelled, which ends the worker that waited, and
// once every thread has left the call, the first exception is thrown again
// on the calling thread.
//
// Two ways to hand out work:
//
// - vParallelFor: a range of items (target rows of a resize, rows of a
//   picture) cut into contiguous pieces. Pieces are taken by whichever
//   thread is free; each call of the body gets a worker number that no other
//   call running at the same time has, for scratch memory of its own.
//
// - vRunWorkers with a RowProgress: a wavefront over the rows of a picture,
//   for work in which a row needs the one above it to be far enough ahead
//   (error diffusion reaches the next row only a few columns back). Each
//   worker takes the next free row from the RowProgress (rows go out in
//   increasing order), waits with iWaitFor until the row above has published
//   the columns it needs, publishes its own progress with vPublish as it
//   goes, and takes the next row when done:
//
//       RowProgress progress(height);
//       vRunWorkers(iGetWorkerCount(height, 4), [&](int32_t worker) {
//           for (int32_t y; (y = progress.iTakeRow()) < height;) {
//               for (int32_t x = 0; x < width; x += step) {
//                   if (y > 0)
//                       progress.iWaitFor(y - 1, std::min(width, x + step + reach));
//                   ... columns x .. x+step-1 of row y ...
//                   progress.vPublish(y, std::min(width, x + step));
//               }
//           }
//       });
//
//   This cannot wait for ever: a row waits only for rows taken before it,
//   and a taken row belongs to a worker that is running, so the lowest row
//   not yet finished can always go on, whether all workers run at once, some
//   start late, or one thread runs them all in turn (the one-thread path);
//   and a worker that throws ends the waits of the others (above). Rows
//   that a worker keeps for itself between rows (its accumulated error,
//   say) must go with the row, not with the worker: with the order of
//   additions to each cell kept as one thread makes it, the bytes are those
//   of one thread. The error-diffusion converters use the scheduler of
//   wavefront.h, built on these.
//
// Waiting costs the machine nothing for long: a wait spins while the row it
// waits for moves on and for half a millisecond after that row last moved
// (a row above with a core of its own is seldom held up for longer),
// yielding its core now and then to a thread that the system woke onto it,
// then sleeps until the row has what the wait needs. On a machine whose
// cores are busy the thread that would publish may have no core; a waiter
// that spun on would take the core it needs.

// Calls body(worker) for worker = 0 .. workers-1, each on a thread of its
// own as far as there are threads (the calling thread among them), and
// returns when every call has returned. With fewer threads than workers the
// remaining calls run when a thread is free: the workers must share out
// their work dynamically (as RowProgress::iTakeRow does) rather than count
// on running side by side. An exception thrown by a worker is thrown again
// here once every worker has returned.
void vRunWorkers(int32_t workers, const std::function<void(int32_t worker)> &body);

// Thrown by the waits of a call in which another worker has failed: the
// waiting worker leaves, and the call throws the first failure. Not a
// std::exception, so that no handler of the engine's own takes it.
struct WorkCancelled {};

// Whether a worker of the call that the calling thread works in has failed
// (false outside a call).
bool bCallFailed();

// A condition that a worker of a call waits for, and its test. ready reads
// with acquire (or stronger) what another worker writes before vWake.
// sleeping, when given, is called before a waiter goes to sleep (and again
// each time it goes back to sleep), before its last look: to tell the
// waker what it waits for, so that the waker wakes it only then. moving,
// when given, is a value that changes as what is waited for draws near (the
// columns of a row that are done): a thread that changes it has a core.
class WaitCondition {
public:
    template <typename Ready>
    explicit WaitCondition(const Ready &ready)
        : object_(&ready), test_([](const void *object) { return (*static_cast<const Ready *>(object))(); }),
          sleepingObject_(nullptr), sleeping_(nullptr), moving_(nullptr)
    {
    }
    template <typename Ready, typename Sleeping>
    WaitCondition(const Ready &ready, const Sleeping &sleeping, const std::atomic<int32_t> *moving)
        : object_(&ready), test_([](const void *object) { return (*static_cast<const Ready *>(object))(); }),
          sleepingObject_(&sleeping),
          sleeping_([](const void *object) { (*static_cast<const Sleeping *>(object))(); }), moving_(moving)
    {
    }
    bool bReady() const { return test_(object_); }
    void vSleeping() const
    {
        if (sleeping_)
            sleeping_(sleepingObject_);
    }
    // The moving value, or 0 when there is none.
    int32_t iMoving() const { return moving_ ? moving_->load(std::memory_order_relaxed) : 0; }

private:
    const void *object_;
    bool (*test_)(const void *);
    const void *sleepingObject_;
    void (*sleeping_)(const void *);
    const std::atomic<int32_t> *moving_;
};

// Waits until condition is ready, first spinning, then asleep until a vWake
// of the same key (keys are any numbers; two conditions may share one, at
// the cost of a look for nothing). The spin lasts for as long as the
// condition's moving value keeps changing and half a millisecond after it
// last changed: a row above that moves on will soon be far enough,
// and one that stands still has lost its core, which a spin would only keep
// from it. Throws WorkCancelled when a worker of the call fails meanwhile.
// Outside a call nothing else can make the condition ready: it is only
// looked at again.
void vWaitUntil(uint32_t key, const WaitCondition &condition);
// Wakes the workers of the call that sleep on key, after what they wait for
// was written.
void vWake(uint32_t key);

// The progress of each row of a wavefront: how many columns of it are done.
class RowProgress {
public:
    explicit RowProgress(int32_t rows);
    RowProgress(const RowProgress &) = delete;
    RowProgress &operator=(const RowProgress &) = delete;

    // The next row nobody has taken, in increasing order; rows (or more)
    // once every row is taken, or once a worker of the call has failed.
    int32_t iTakeRow();
    // Row row has its first columns columns done: everything written for
    // them is visible to a thread that waits for them.
    void vPublish(int32_t row, int32_t columns);
    // Waits until row row has published at least columns columns, and
    // returns what it has published. Throws WorkCancelled when a worker of
    // the call has failed.
    int32_t iWaitFor(int32_t row, int32_t columns);
    // What row row has published so far, without waiting.
    int32_t iGetDone(int32_t row) const { return done_[row].load(std::memory_order_acquire); }

private:
    // The columns each row has done: written by the worker that holds the
    // row, read by any.
    std::unique_ptr<std::atomic<int32_t>[]> done_;
    // The fewest columns that a sleeping waiter of each row waits for (0:
    // none sleeps): set by the waiters, taken back by the row's publisher
    // when it wakes them, so that a publication that is not enough for them
    // costs no wake.
    std::unique_ptr<std::atomic<int32_t>[]> wanted_;
    int32_t rows_;
    // The next row to take, by every worker.
    std::atomic<int32_t> next_;
};

#endif
