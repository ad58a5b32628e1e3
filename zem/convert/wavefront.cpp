// The bookkeeping of the rows of a wavefront.

#include "wavefront.h"

#include <cstring>
#include <new>

namespace {

// The key on which the workers that look for a row sleep.
constexpr uint32_t kChangesKey = 0xFFFFFFFFu;

std::atomic<int32_t> g_failingRowForTest{-1};

// Counts a worker as looking for a row for as long as it exists.
class Idle {
public:
    explicit Idle(std::atomic<int32_t> &idle) : idle_(idle) { idle_.fetch_add(1, std::memory_order_relaxed); }
    ~Idle() { idle_.fetch_sub(1, std::memory_order_relaxed); }
    Idle(const Idle &) = delete;
    Idle &operator=(const Idle &) = delete;

private:
    std::atomic<int32_t> &idle_;
};

} // namespace

void vFailWavefrontRowForTest(int32_t row)
{
    g_failingRowForTest.store(row, std::memory_order_relaxed);
}

void vCheckWavefrontRowForTest(int32_t row)
{
    if (row == g_failingRowForTest.load(std::memory_order_relaxed))
        throw std::bad_alloc();
}

WavefrontRows::WavefrontRows(const ErrorDiffusion &whole, int32_t workers, bool alwaysWait, bool handsOver)
    : width_(whole.width), height_(whole.height), workers_(workers > 1 ? workers : 1),
      waits_(whole.enabled || alwaysWait), handsOver_(handsOver),
      // One row more than the workers can hold: a worker that finishes the
      // first row in flight seldom waits for room to start the next.
      ringRows_(workers_ + 2), rowEntries_(whole.iGetRowEntries()), usable_(false),
      progress_(whole.height), started_(0), frontier_(0), changes_(0), idle_(0)
{
    carriers_.reset(new (std::nothrow) std::unique_ptr<Carrier>[workers_]);
    slots_.reset(new (std::nothrow) Slot[ringRows_]());
    if (!carriers_ || !slots_)
        return;
    for (int32_t w = 0; w < workers_; w++) {
        carriers_[w].reset(new (std::nothrow) Carrier(whole));
        if (!carriers_[w])
            return;
    }
    if (whole.enabled) {
        // Zeroed: row 0's carry; the others are cleared as they are taken.
        ring_.reset(new (std::nothrow) double[rowEntries_ * static_cast<size_t>(ringRows_)]());
        if (!ring_)
            return;
    }
    usable_ = true;
}

bool WavefrontRows::bRunnable(int32_t y) const
{
    return y == 0 || !waits_ || progress_.iGetDone(y - 1) >= slots_[y % ringRows_].needed;
}

int32_t WavefrontRows::iTakeRow(int32_t worker, int32_t skip, bool *fresh, int32_t *column)
{
    for (;;) {
        if (bCallFailed())
            return -1;
        const uint32_t seen = changes_.load(std::memory_order_acquire);
        int32_t y = -1;
        {
            std::lock_guard<std::mutex> lock(picking_);
            // Rows change hands only where they are handed over: elsewhere a
            // worker that finds every row started has nothing left to do.
            if (frontier_ >= height_ || (!handsOver_ && started_ >= height_))
                return -1;
            // The topmost row that nobody holds and that can go on...
            for (int32_t r = frontier_; r < started_; r++) {
                Slot &slot = slots_[r % ringRows_];
                if (r == skip || slot.held || slot.finished || !bRunnable(r))
                    continue;
                slot.held = true;
                *fresh = false;
                *column = slot.column;
                y = r;
                break;
            }
            // ...else a new one, once the rows that last used its ring rows
            // have finished.
            if (y < 0 && started_ < height_ && started_ + 1 - ringRows_ < frontier_) {
                y = started_++;
                slots_[y % ringRows_] = Slot{0, 0, true, false};
                *fresh = true;
                *column = 0;
            }
        }
        if (y >= 0) {
            if (ring_) {
                double *current = ring_.get() + rowEntries_ * static_cast<size_t>(y % ringRows_);
                double *next = ring_.get() + rowEntries_ * static_cast<size_t>((y + 1) % ringRows_);
                // Held by this worker alone now; the row below reads it only
                // after this row has published.
                if (*fresh)
                    memset(next, 0, rowEntries_ * sizeof(double));
                carriers_[worker]->diffusion.vCarryInto(current, next);
            }
            return y;
        }
        // Nothing to do until a row is let go or finished.
        skip = -1;
        Idle idle(idle_);
        const auto changed = [&] { return changes_.load(std::memory_order_acquire) != seen; };
        vWaitUntil(kChangesKey, WaitCondition(changed));
    }
}

void WavefrontRows::vLetGo(int32_t y, int32_t column, int32_t needed)
{
    {
        std::lock_guard<std::mutex> lock(picking_);
        slots_[y % ringRows_] = Slot{column, needed, false, false};
        changes_.fetch_add(1, std::memory_order_release);
    }
    vWake(kChangesKey);
}

void WavefrontRows::vFinish(int32_t y)
{
    {
        // Once the frontier passes it, its slot and ring rows go to a new
        // row: only the flags under the lock move the frontier.
        std::lock_guard<std::mutex> lock(picking_);
        Slot &slot = slots_[y % ringRows_];
        slot.held = false;
        slot.finished = true;
        while (frontier_ < started_ && slots_[frontier_ % ringRows_].finished)
            frontier_++;
    }
    progress_.vPublish(y, width_);
    // After the publication: a worker that looked for a row before it and
    // found the row below still waiting for this one looks again.
    changes_.fetch_add(1, std::memory_order_release);
    vWake(kChangesKey);
}

void WavefrontRows::vAddSums(ErrorDiffusion *whole) const
{
    for (int32_t w = 0; w < workers_; w++)
        for (int32_t k = 0; k < 3; k++)
            whole->sums[k] += carriers_[w]->diffusion.sums[k];
}
