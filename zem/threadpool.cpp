// The engine's one set of worker threads, and the progress record of a
// wavefront.

#include "threadpool.h"

#include "portable.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// 0: one thread per core.
std::atomic<int32_t> g_requestedThreads{0};

int32_t iWantedThreads()
{
    const int32_t requested = g_requestedThreads.load(std::memory_order_relaxed);
    if (requested > 0)
        return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int32_t>(cores) : 1;
}

// One call's pieces, taken by the threads that join it.
struct Job {
    const std::function<void(int32_t, int64_t)> *piece;
    int64_t pieces;
    std::atomic<int64_t> next{0};
    std::mutex errorMutex;
    std::exception_ptr error;
};

void vWorkOn(Job *job, int32_t worker)
{
    for (;;) {
        const int64_t piece = job->next.fetch_add(1, std::memory_order_relaxed);
        if (piece >= job->pieces)
            return;
        try {
            (*job->piece)(worker, piece);
        } catch (...) {
            // The other pieces are left undone: the call fails as a whole.
            std::lock_guard<std::mutex> lock(job->errorMutex);
            if (!job->error)
                job->error = std::current_exception();
            job->next.store(job->pieces, std::memory_order_relaxed);
        }
    }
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
    int32_t iThreads()
    {
        const int32_t wanted = iWantedThreads();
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

    std::vector<std::thread> threads_;
    bool bStartFailed_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Job *job_ = nullptr;
    uint64_t generation_ = 0;
    int32_t joinersWanted_ = 0;
    int32_t joined_ = 0;
    int32_t running_ = 0;
    bool stopping_ = false;
    std::atomic<bool> busy_{false};
};

} // namespace

void vSetThreadCount(int32_t count)
{
    g_requestedThreads.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

int32_t iGetThreadCount()
{
    return Pool::oGet().iThreads();
}

int32_t iGetWorkerCount(int64_t count, int64_t minimumPerPiece)
{
    if (minimumPerPiece < 1)
        minimumPerPiece = 1;
    if (count < 2 * minimumPerPiece)
        return 1;
    const int32_t threads = iGetThreadCount();
    const int64_t most = count / minimumPerPiece;
    return most < threads ? static_cast<int32_t>(most) : threads;
}

void vParallelFor(int64_t count, int32_t workers,
                  const std::function<void(int32_t worker, int64_t first, int64_t end)> &body)
{
    if (count <= 0)
        return;
    if (workers > 1 && count > 1) {
        const int32_t threads = iGetThreadCount();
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
    const int32_t threads = workers > 1 ? iGetThreadCount() : 1;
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

RowProgress::RowProgress(int32_t rows)
    : done_(new std::atomic<int32_t>[rows > 0 ? rows : 1]), rows_(rows > 0 ? rows : 0), next_(0), sleepers_(0)
{
    for (int32_t i = 0; i < rows_; i++)
        done_[i].store(0, std::memory_order_relaxed);
}

int32_t RowProgress::iTakeRow()
{
    const int32_t row = next_.fetch_add(1, std::memory_order_relaxed);
    return row < rows_ ? row : rows_;
}

void RowProgress::vPublish(int32_t row, int32_t columns)
{
    done_[row].store(columns, std::memory_order_seq_cst);
    // A waiter counts itself before it looks again and goes to sleep under
    // the mutex, so either it sees this progress or it is counted here.
    if (sleepers_.load(std::memory_order_seq_cst) != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }
}

int32_t RowProgress::iWaitFor(int32_t row, int32_t columns)
{
    int32_t done = done_[row].load(std::memory_order_acquire);
    // The row above is usually only a little behind: a spin saves a sleep
    // and a wake-up, whose delay every row below would wait for again (a
    // spin that gave up sooner took screen 2 with CIEDE2000 on eight
    // threads from 60 to 140 ms). It lasts about as long as a costly step
    // of a row (some hundreds of microseconds), yielding now and then to a
    // thread that has no core.
    for (int spin = 0; done < columns && spin < 65536; spin++) {
        if ((spin & 1023) == 1023)
            std::this_thread::yield();
        else
            ZEM_SPIN_PAUSE();
        done = done_[row].load(std::memory_order_acquire);
    }
    if (done >= columns)
        return done;
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while ((done = done_[row].load(std::memory_order_seq_cst)) < columns)
        wake_.wait(lock);
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
    return done;
}
