#include "diffusionwavefront.h"

#include <cstring>
#include <new>

void WavefrontRow::vWait(int32_t columns)
{
    const int32_t wanted = columns < diffusion.width ? columns : diffusion.width;
    // Rows go at much the same pace, so a row soon catches up with the one
    // above and waits for it every few blocks; the wait spins before it
    // sleeps.
    const int32_t done = progress_.iWaitFor(y - 1, wanted);
    // Every column done: nothing more to wait for.
    aboveDone_ = done >= diffusion.width ? INT32_MAX : done;
}

DiffusionWavefront::DiffusionWavefront(const ErrorDiffusion &whole, int32_t workers, bool alwaysWait)
    : workers_(workers > 1 ? workers : 1), waits_(whole.enabled || alwaysWait), ringRows_(0),
      rowEntries_((static_cast<size_t>(whole.width) + 1) * 3), usable_(false)
{
    diffusions_.reset(new (std::nothrow) std::unique_ptr<ErrorDiffusion>[workers_]);
    if (!diffusions_)
        return;
    for (int32_t w = 0; w < workers_; w++) {
        // No carry of its own: it carries into the ring.
        diffusions_[w].reset(new (std::nothrow) ErrorDiffusion(whole.width, whole.height, 1.0, 0.0));
        if (!diffusions_[w])
            return;
        ErrorDiffusion &d = *diffusions_[w];
        d.enabled = whole.enabled;
        d.weightRight = whole.weightRight;
        d.weightDiagonal = whole.weightDiagonal;
        d.weightBelow = whole.weightBelow;
    }
    if (whole.enabled) {
        // Two rows more than workers: a row seldom waits for a ring row to
        // be free.
        ringRows_ = workers_ + 2;
        ring_.reset(new (std::nothrow) double[rowEntries_ * static_cast<size_t>(ringRows_)]);
        if (!ring_)
            return;
        // Row 0's carry; the others are cleared as they are taken.
        memset(ring_.get(), 0, rowEntries_ * sizeof(double));
    }
    usable_ = true;
}

DiffusionWavefront::~DiffusionWavefront()
{
    // The ring is not theirs to free.
    if (diffusions_)
        for (int32_t w = 0; w < workers_; w++)
            if (diffusions_[w])
                diffusions_[w]->currentRow = diffusions_[w]->nextRow = nullptr;
}

WavefrontRow DiffusionWavefront::oStartRow(int32_t worker, int32_t y, RowProgress &progress)
{
    ErrorDiffusion &d = *diffusions_[worker];
    if (ring_) {
        // The ring row that this row spreads into was last read by row
        // y + 1 - ringRows_ (and spread into by the row above that one).
        const int32_t previous = y + 1 - ringRows_;
        if (previous >= 0)
            progress.iWaitFor(previous, d.width);
        d.currentRow = ring_.get() + rowEntries_ * static_cast<size_t>(y % ringRows_);
        d.nextRow = ring_.get() + rowEntries_ * static_cast<size_t>((y + 1) % ringRows_);
        memset(d.nextRow, 0, rowEntries_ * sizeof(double));
    }
    // The first row, and every row without waits, has nothing to wait for.
    return WavefrontRow(d, y, progress, y == 0 || !waits_ ? INT32_MAX : 0);
}

void DiffusionWavefront::vAddSums(ErrorDiffusion *whole) const
{
    for (int32_t w = 0; w < workers_; w++)
        for (int32_t k = 0; k < 3; k++)
            whole->sums[k] += diffusions_[w]->sums[k];
}
