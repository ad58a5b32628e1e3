// The engine's one set of worker threads, the waits of their calls, and the
// progress record of a wavefront.

#include "threadpool.h"

#include "cpuload.h"
#include "portable.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// 0: one thread per CPU that is free for this process.
std::atomic<int32_t> g_requestedThreads{0};

// How long a wait spins after what it waits for last moved, before it
// sleeps. A row above that runs on a core of its own moves on every step
// of its work (a few microseconds; the palette converters tell their
// progress every 16 pixels, which with CIEDE2000 and a cold cache takes a
// few hundred; the costliest colour searches hand their rows over instead
// of waiting), and now and then it stands still for a while (an
// interrupt). Sleeping and being woken costs some tens of microseconds, on
// a core that has been idle for a while far more, and every row below then
// waits for it again, one after the other: on eight threads a bound of 50
// microseconds made the cheap YJK searches three times as slow as this
// one, and 250 screen 8 with CIEDE2000 half again as slow. A row that
// stands still for longer has lost its core, and a spin would take a core
// that its thread needs. The threads are as many as there are free cores
// (cpuload.h), so that this is seldom the case.
constexpr std::chrono::microseconds kSpinTime(500);

// The threads a call may want: those set, else the free CPUs, or for work
// that any load leaves at its pace, every usable one.
int32_t iWantedThreads(bool anyLoad)
{
    const int32_t requested = g_requestedThreads.load(std::memory_order_relaxed);
    if (requested > 0)
        return requested;
    const CpuCounts cpus = oGetCpuCounts();
    return anyLoad ? cpus.usable : cpus.free;
}

// Where the workers of a call sleep, by key: a few places, each on a cache
// line of its own, so that a wake disturbs only those that wait for the
// same thing (or share its place).
struct alignas(64) Parking {
    std::mutex mutex;
    std::condition_variable wake;
    // The workers asleep here; guarded by mutex for writing, read without
    // it by a waker (after a fence that pairs with the sleeper's).
    std::atomic<int32_t> sleepers{0};
};
constexpr uint32_t kParkings = 16;

// One call's pieces, taken by the threads that join it. Lives on the
// calling thread's stack for the call.
struct Job {
    // Set once by the call, read by every thread that joins it.
    const std::function<void(int32_t, int64_t)> *piece = nullptr;
    int64_t pieces = 0;
    // The next piece to take: every joined thread takes from it; set past
    // the end once the call has failed.
    std::atomic<int64_t> next{0};
    // A worker threw: written once under errorMutex, read by every wait.
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error; // the first failure, guarded by errorMutex
    Parking parkings[kParkings];

    // Records the failure of a worker (the first is kept), lets no further
    // piece start and wakes every sleeping wait, which then sees the
    // failure: the waker takes each place's mutex, so a wait either looked
    // at the flag after this or sleeps and is woken.
    void vFail(std::exception_ptr failure)
    {
        {
            std::lock_guard<std::mutex> lock(errorMutex);
            if (!error)
                error = failure;
        }
        next.store(pieces, std::memory_order_relaxed);
        failed.store(true, std::memory_order_seq_cst);
        for (Parking &parking : parkings) {
            { std::lock_guard<std::mutex> lock(parking.mutex); }
            parking.wake.notify_all();
        }
    }
};

// The call the current thread works on, for its waits; null outside one.
// Set by vWorkOn for the length of its pieces, on the calling thread and on
// the pool's.
thread_local Job *t_job = nullptr;

void vWorkOn(Job *job, int32_t worker)
{
    Job *const outer = t_job;
    t_job = job;
    for (;;) {
        const int64_t piece = job->next.fetch_add(1, std::memory_order_relaxed);
        if (piece >= job->pieces)
            break;
        try {
            (*job->piece)(worker, piece);
        } catch (const WorkCancelled &) {
            // Another worker failed first; its failure is the call's.
        } catch (...) {
            job->vFail(std::current_exception());
        }
    }
    t_job = outer;
}

class Pool {
public:
    static Pool &oGet()
    {
        static Pool pool;
        return pool;
    }

    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
    }

    // Threads that a call may use now, the caller included.
    int32_t iThreads(bool anyLoad)
    {
        const int32_t wanted = iWantedThreads(anyLoad);
        if (wanted <= 1)
            return 1;
        std::lock_guard<std::mutex> lock(mutex_);
        vStartThreads(wanted - 1);
        const int32_t available = static_cast<int32_t>(threads_.size()) + 1;
        return wanted < available ? wanted : available;
    }

    // Runs pieces 0..pieces-1 on up to threads threads, the caller among
    // them. False, with nothing run, when the pool is busy.
    bool bRun(int64_t pieces, int32_t threads, const std::function<void(int32_t, int64_t)> &piece)
    {
        if (busy_.exchange(true, std::memory_order_acquire))
            return false;
        Job job;
        job.piece = &piece;
        job.pieces = pieces;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            joinersWanted_ = threads - 1;
            joined_ = 0;
            generation_++;
        }
        wake_.notify_all();
        vWorkOn(&job, 0);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // No thread joins from here on; wait for those that did.
            job_ = nullptr;
            done_.wait(lock, [this] { return running_ == 0; });
        }
        busy_.store(false, std::memory_order_release);
        if (job.error)
            std::rethrow_exception(job.error);
        return true;
    }

private:
    Pool() = default;

    // Called with the mutex held. A thread that the system will not start
    // leaves the pool as it is: it works with the threads it has.
    void vStartThreads(int32_t count)
    {
        while (static_cast<int32_t>(threads_.size()) < count && !bStartFailed_) {
            try {
                threads_.emplace_back([this] { vServe(); });
            } catch (const std::system_error &) {
                bStartFailed_ = true;
            } catch (const std::bad_alloc &) {
                bStartFailed_ = true;
            }
        }
    }

    void vServe()
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (job_ && generation_ != seen && joined_ < joinersWanted_); });
            if (stopping_)
                return;
            seen = generation_;
            Job *job = job_;
            const int32_t worker = ++joined_;
            running_++;
            lock.unlock();
            vWorkOn(job, worker);
            lock.lock();
            if (--running_ == 0)
                done_.notify_all();
        }
    }

    // All below but busy_ guarded by mutex_. The threads, owned by the pool
    // and joined when it ends.
    std::vector<std::thread> threads_;
    bool bStartFailed_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // The call being handed out (owned by the calling thread's bRun), which
    // of them this is, how many threads it wants, has and still runs.
    Job *job_ = nullptr;
    uint64_t generation_ = 0;
    int32_t joinersWanted_ = 0;
    int32_t joined_ = 0;
    int32_t running_ = 0;
    bool stopping_ = false;
    // A call is running: taken and given back by its caller.
    std::atomic<bool> busy_{false};
};

} // namespace

void vSetThreadCount(int32_t count)
{
    g_requestedThreads.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

int32_t iGetThreadCount()
{
    return Pool::oGet().iThreads(false);
}

namespace {

int32_t iWorkers(int64_t count, int64_t minimumPerPiece, bool anyLoad)
{
    if (minimumPerPiece < 1)
        minimumPerPiece = 1;
    if (count < 2 * minimumPerPiece)
        return 1;
    const int32_t threads = Pool::oGet().iThreads(anyLoad);
    const int64_t most = count / minimumPerPiece;
    return most < threads ? static_cast<int32_t>(most) : threads;
}

} // namespace

int32_t iGetWorkerCount(int64_t count, int64_t minimumPerPiece)
{
    return iWorkers(count, minimumPerPiece, false);
}

int32_t iGetWorkerCountForCostlySteps(int64_t count, int64_t minimumPerPiece)
{
    return iWorkers(count, minimumPerPiece, true);
}

void vParallelFor(int64_t count, int32_t workers,
                  const std::function<void(int32_t worker, int64_t first, int64_t end)> &body)
{
    if (count <= 0)
        return;
    if (workers > 1 && count > 1) {
        // The threads there are: the caller chose how many of them.
        const int32_t threads = Pool::oGet().iThreads(true);
        if (threads < workers)
            workers = threads;
    }
    if (workers > 1 && count > 1) {
        int64_t pieces = static_cast<int64_t>(workers) * 4;
        if (pieces > count)
            pieces = count;
        const std::function<void(int32_t, int64_t)> piece = [&](int32_t worker, int64_t i) {
            body(worker, i * count / pieces, (i + 1) * count / pieces);
        };
        if (Pool::oGet().bRun(pieces, workers, piece))
            return;
    }
    body(0, 0, count);
}

void vRunWorkers(int32_t workers, const std::function<void(int32_t worker)> &body)
{
    if (workers <= 0)
        return;
    const int32_t threads = workers > 1 ? Pool::oGet().iThreads(true) : 1;
    if (threads > 1) {
        const std::function<void(int32_t, int64_t)> piece = [&](int32_t, int64_t i) {
            body(static_cast<int32_t>(i));
        };
        if (Pool::oGet().bRun(workers, threads < workers ? threads : workers, piece))
            return;
    }
    for (int32_t worker = 0; worker < workers; worker++)
        body(worker);
}

bool bCallFailed()
{
    const Job *job = t_job;
    return job && job->failed.load(std::memory_order_relaxed);
}

void vWaitUntil(uint32_t key, const WaitCondition &condition)
{
    if (condition.bReady())
        return;
    Job *const job = t_job;
    if (!job) {
        // Only this thread can make it ready, which it cannot while it waits:
        // a caller that waits here has a fault, which a spin at least shows.
        while (!condition.bReady())
            std::this_thread::yield();
        return;
    }
    auto moved = std::chrono::steady_clock::now();
    int32_t moving = condition.iMoving();
    for (uint32_t round = 1;; round++) {
        ZEM_SPIN_PAUSE();
        if (condition.bReady())
            return;
        // A thread that the system woke onto this core (often the very one
        // this waits for, or the one that waits for this row) runs only when
        // this one lets it: without, the cheap YJK searches took twice as
        // long on eight threads once the cores had been idle.
        if ((round & 1023) == 0)
            std::this_thread::yield();
        if ((round & 15) == 0) {
            if (job->failed.load(std::memory_order_relaxed))
                throw WorkCancelled();
            const auto now = std::chrono::steady_clock::now();
            const int32_t movingNow = condition.iMoving();
            if (movingNow != moving) {
                moving = movingNow;
                moved = now;
            } else if (now - moved >= kSpinTime) {
                break;
            }
        }
    }
    Parking &parking = job->parkings[key % kParkings];
    std::unique_lock<std::mutex> lock(parking.mutex);
    parking.sleepers.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
        condition.vSleeping();
        // Pairs with the waker's fence: either it sees this sleeper (and
        // what vSleeping told it), or the look below sees what it wrote.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (condition.bReady())
            break;
        if (job->failed.load(std::memory_order_relaxed)) {
            parking.sleepers.fetch_sub(1, std::memory_order_relaxed);
            throw WorkCancelled();
        }
        parking.wake.wait(lock);
    }
    parking.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void vWake(uint32_t key)
{
    Job *const job = t_job;
    if (!job)
        return;
    Parking &parking = job->parkings[key % kParkings];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (parking.sleepers.load(std::memory_order_relaxed) == 0)
        return;
    // Taken and let go: a sleeper that looked before this either sleeps by
    // now and is woken, or looks again after and sees what was written.
    { std::lock_guard<std::mutex> lock(parking.mutex); }
    parking.wake.notify_all();
}

RowProgress::RowProgress(int32_t rows)
    : done_(new std::atomic<int32_t>[rows > 0 ? rows : 1]), wanted_(new std::atomic<int32_t>[rows > 0 ? rows : 1]),
      rows_(rows > 0 ? rows : 0), next_(0)
{
    for (int32_t i = 0; i < rows_; i++) {
        done_[i].store(0, std::memory_order_relaxed);
        wanted_[i].store(0, std::memory_order_relaxed);
    }
}

int32_t RowProgress::iTakeRow()
{
    if (bCallFailed())
        return rows_;
    const int32_t row = next_.fetch_add(1, std::memory_order_relaxed);
    return row < rows_ ? row : rows_;
}

void RowProgress::vPublish(int32_t row, int32_t columns)
{
    done_[row].store(columns, std::memory_order_release);
    // Pairs with the fence of a waiter that goes to sleep: either it sees
    // these columns, or this sees what it waits for.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int32_t wanted = wanted_[row].load(std::memory_order_relaxed);
    if (wanted == 0 || columns < wanted)
        return;
    // Taken back only as it was seen: a waiter that has said since what it
    // waits for keeps it said. Those still short of their columns go back
    // to sleep and say so again.
    wanted_[row].compare_exchange_strong(wanted, 0, std::memory_order_relaxed);
    vWake(static_cast<uint32_t>(row));
}

int32_t RowProgress::iWaitFor(int32_t row, int32_t columns)
{
    int32_t done = done_[row].load(std::memory_order_acquire);
    if (done >= columns)
        return done;
    const auto ready = [&] { return (done = done_[row].load(std::memory_order_acquire)) >= columns; };
    const auto sleeping = [&] {
        std::atomic<int32_t> &wanted = wanted_[row];
        int32_t fewest = wanted.load(std::memory_order_relaxed);
        while ((fewest == 0 || columns < fewest) &&
               !wanted.compare_exchange_weak(fewest, columns, std::memory_order_relaxed))
        {
        }
    };
    vWaitUntil(static_cast<uint32_t>(row), WaitCondition(ready, sleeping, &done_[row]));
    return done;
}
