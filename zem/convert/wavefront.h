#ifndef ZEM_WAVEFRONT_H
#define ZEM_WAVEFRONT_H

// The rows of an error-diffusion conversion converted by several workers at
// once, as a wavefront (threadpool.h), with every byte as one thread makes
// it. The one scheduler of every such converter (screens 2, 5 to 8, 10 and
// 12).
//
// A row converts in steps from left to right; a step may start once the row
// above has done the columns whose error reaches it (and what else of the
// row above the converter reads). Each row carries its error in a ring of
// error rows that every worker shares: row y reads and spreads right into
// ring row y % R, and spreads below into ring row (y + 1) % R, R being two
// more than the workers. A row is started only when every row up to
// y + 1 - R has finished, which is when nobody reads those two ring rows any
// more, and it clears the second; so at most R - 1 rows are in flight. A
// cell of a ring row gets the error of the three pixels above it first,
// then the one from its left: as one thread adds them, as long as each step
// waits as said. The squared differences are summed per worker, in whole
// numbers, and added up at the end: the same sums in any order.
//
// A worker holds the row it converts. Where a step costs far more than
// handing a row over (the colour searches by CIEDE2000), a worker lets go
// of its row between steps when the row above is behind or another worker
// has no row, and whoever picks it first goes on with it: on a shared
// machine a core runs slower than another or is taken away for a while,
// and a row held by it for good would hold up every row below. Elsewhere a
// worker keeps its row to the end and waits for the row above (screen 2's
// blocks with CIEDE2000 ran a quarter slower when handed over). What a
// worker keeps between steps (its caches) must depend on the colours alone,
// and a row that changes hands keeps nothing of its own but its column and
// its ring rows, so that the bytes are those of one thread whichever worker
// converts which step.
//
// Without a carry the rows need nothing from each other and nobody waits,
// unless the converter asks for the waits all the same (it reads other
// things of the row above).
//
// A converter writes its row once, for a row type of either kind:
//
//     template <typename Row> void vConvertRow(Row &row, ...)
//     {
//         for (int32_t x = row.iColumn(); x < width; x++) {
//             if (!row.bGoOn(x, x + 3))   // columns of the row above read
//                 return;                 // let go: the row goes on elsewhere
//             ... row.diffusion, row.y ...
//             row.vDone(x + 1);           // columns done in this row
//         }
//     }
//
// and runs it with vConvertRows, which takes the one-thread path (a plain
// loop over the rows with the conversion's own diffusion, in which the row
// always goes on and waits for nothing) for one worker. A converter whose
// one-thread loop compiles to more instructions when written so (screen 2)
// keeps that loop and runs only its wavefront rows with Wavefront::vRun, as
// do screens 10 and 12, whose workers each make a chooser first (vRun's
// prepare).

#include "errordiffusion.h"
#include "threadpool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// A row on the one thread: the conversion's own diffusion.
struct OneThreadRow {
    static constexpr bool kOneThread = true;
    ErrorDiffusion &diffusion;
    int32_t y;
    static constexpr int32_t iColumn() { return 0; }
    static constexpr bool bGoOn(int32_t, int32_t) { return true; }
    void vDone(int32_t) {}
    void vDoneNow(int32_t) {}
};

// What the rows of a wavefront share: which rows are in flight, who holds
// them, where each goes on, their progress and the ring of error rows.
// Whatever is not said otherwise is set up by the constructor and then only
// read.
class WavefrontRows {
public:
    // For a conversion whose diffusion is whole, on workers workers; with
    // alwaysWait the rows wait for the row above also without a carry; with
    // handsOver rows change hands between steps.
    WavefrontRows(const ErrorDiffusion &whole, int32_t workers, bool alwaysWait, bool handsOver);
    WavefrontRows(const WavefrontRows &) = delete;
    WavefrontRows &operator=(const WavefrontRows &) = delete;

    // False when there was no memory for the ring or the workers.
    bool bIsUsable() const { return usable_; }
    int32_t iGetWorkers() const { return workers_; }

    // A row for worker to go on with, now held by it, or -1 once every row
    // is done, or started where rows keep their worker, or once the call has
    // failed. Waits while no row can go on. skip:
    // a row that the worker has just let go, taken only once something
    // has changed. *fresh: whether the row starts; *column: where it goes
    // on.
    int32_t iTakeRow(int32_t worker, int32_t skip, bool *fresh, int32_t *column);
    // Row y, held, goes on at column once the row above has done needed
    // columns; whoever picks it first takes it.
    void vLetGo(int32_t y, int32_t column, int32_t needed);
    // Row y, held, is done: published to its end and let go for good.
    void vFinish(int32_t y);
    // Adds the workers' sums to whole's.
    void vAddSums(ErrorDiffusion *whole) const;

    // For WavefrontRow.
    ErrorDiffusion &oGetCarrier(int32_t worker) { return carriers_[worker]->diffusion; }
    RowProgress &oGetProgress() { return progress_; }
    int32_t iGetWidth() const { return width_; }
    bool bWaits() const { return waits_; }
    bool bHandsOver() const { return handsOver_; }
    bool bSomeoneIdle() const { return idle_.load(std::memory_order_relaxed) > 0; }

private:
    // Row y may go on at its column: the row above has done enough.
    bool bRunnable(int32_t y) const;

    int32_t width_;
    int32_t height_;
    int32_t workers_;
    bool waits_;
    bool handsOver_;
    int32_t ringRows_;
    size_t rowEntries_;
    bool usable_;
    // The error rows, ringRows_ of rowEntries_ each (none without a carry).
    // A ring row is written only by the rows that read and spread into it,
    // as said at the top; cleared by the worker that starts the row before.
    std::unique_ptr<double[]> ring_;
    // Each worker's diffusion over the ring, used only by that worker, on
    // cache lines of its own: a worker adds to its sums at every pixel, and
    // the diffusions side by side shared lines with what the next worker
    // reads at every pixel (the cheap YJK searches ran a fifth slower).
    struct alignas(64) Carrier {
        explicit Carrier(const ErrorDiffusion &whole) : diffusion(ErrorDiffusion::CarrierOf{whole}) {}
        ErrorDiffusion diffusion;
    };
    std::unique_ptr<std::unique_ptr<Carrier>[]> carriers_;
    // The columns each row has done, published by the row's holder.
    RowProgress progress_;

    // Guards slots_, started_ and frontier_.
    std::mutex picking_;
    // By y % ringRows_ for the rows in flight: where the row goes on, what
    // it needs of the row above there, whether a worker holds it, and
    // whether it is finished (its converter has returned at its end: it
    // touches the ring no more).
    struct Slot {
        int32_t column;
        int32_t needed;
        bool held;
        bool finished;
    };
    std::unique_ptr<Slot[]> slots_;
    // Rows started so far, and the first row not finished: the rows in
    // flight are those from frontier_ to started_.
    int32_t started_;
    int32_t frontier_;
    // Rises whenever a row is let go or finished, so that the workers that
    // look for a row look again.
    std::atomic<uint32_t> changes_;
    // Workers that look for a row.
    std::atomic<int32_t> idle_;
};

// A row of the wavefront: a worker's diffusion pointed at the row's ring
// rows.
class WavefrontRow {
public:
    static constexpr bool kOneThread = false;
    ErrorDiffusion &diffusion;
    const int32_t y;

    WavefrontRow(WavefrontRows &rows, ErrorDiffusion &diffusion, int32_t y, int32_t column)
        : diffusion(diffusion), y(y), rows_(rows), column_(column), needed_(0),
          width_(rows.iGetWidth()), aboveDone_(y == 0 || !rows.bWaits() ? INT32_MAX : 0), letGo_(false)
    {
    }

    // Where the row goes on (once let go: where it goes on next).
    int32_t iColumn() const { return column_; }
    // Whether the step at x, which reads the first columns columns of the
    // row above, may go on here. False when the row has been let go: the
    // caller returns at once.
    bool bGoOn(int32_t x, int32_t columns)
    {
        if (columns <= aboveDone_ && !rows_.bHandsOver())
            return true;
        return bGoOnSlowly(x, columns);
    }
    // Waits until the row above is done to its end, with or without a carry.
    void vNeedAll()
    {
        if (y > 0)
            rows_.oGetProgress().iWaitFor(y - 1, width_);
    }
    // This row has its first columns columns done. Published every 16
    // columns: a pixel waited for is seldom the last one done. The end of
    // the row is published when the converter returns.
    void vDone(int32_t columns)
    {
        if ((columns & 15) == 0 && columns < width_)
            rows_.oGetProgress().vPublish(y, columns);
    }
    // The same, published at once: for work that takes long per column.
    void vDoneNow(int32_t columns)
    {
        if (columns < width_)
            rows_.oGetProgress().vPublish(y, columns);
    }
    // Whether the converter returned because the row is let go, and then
    // where it goes on and what it needs of the row above there.
    bool bWasLetGo() const { return letGo_; }
    int32_t iGetNeeded() const { return needed_; }

private:
    bool bGoOnSlowly(int32_t x, int32_t columns);

    WavefrontRows &rows_;
    // Where the row went on here, then where it is let go.
    int32_t column_;
    int32_t needed_;
    int32_t width_;
    // What the row above is known to have done (INT32_MAX once it is
    // finished or when rows do not wait).
    int32_t aboveDone_;
    bool letGo_;
};

inline bool WavefrontRow::bGoOnSlowly(int32_t x, int32_t columns)
{
    const int32_t wanted = columns < width_ ? columns : width_;
    if (wanted > aboveDone_) {
        RowProgress &progress = rows_.oGetProgress();
        const int32_t done = rows_.bHandsOver() ? progress.iGetDone(y - 1) : progress.iWaitFor(y - 1, wanted);
        aboveDone_ = done >= width_ ? INT32_MAX : done;
    }
    if (!rows_.bHandsOver())
        return true;
    // The row above is behind, or another worker has no row: this one goes
    // to whoever picks it first (not before a step is done here, which
    // would only pass the row round).
    if (wanted > aboveDone_ || (x > column_ && rows_.bSomeoneIdle())) {
        // Handed on once the converter has returned.
        letGo_ = true;
        column_ = x;
        needed_ = wanted;
        return false;
    }
    return true;
}

// Tests only: the worker that takes row row of the next wavefronts throws
// std::bad_alloc there, as if memory ran out in the middle of the rows (-1,
// the start: none).
void vFailWavefrontRowForTest(int32_t row);
// Throws if row is the row of vFailWavefrontRowForTest.
void vCheckWavefrontRowForTest(int32_t row);

class Wavefront {
public:
    // As WavefrontRows.
    Wavefront(const ErrorDiffusion &whole, int32_t workers, bool alwaysWait, bool handsOver)
        : rows_(whole, workers, alwaysWait, handsOver)
    {
    }

    bool bIsUsable() const { return rows_.bIsUsable(); }

    // Calls convertRow (row, worker) for every row on the workers, until each
    // row is done; then adds the workers' sums to whole's. prepare (worker),
    // when given, is called by each worker before it takes a row: what a
    // worker makes for itself is made while it holds up nobody.
    template <typename ConvertRow> void vRun(ErrorDiffusion &whole, ConvertRow &convertRow)
    {
        vRun(whole, convertRow, [](int32_t) {});
    }
    template <typename ConvertRow, typename Prepare>
    void vRun(ErrorDiffusion &whole, ConvertRow &convertRow, const Prepare &prepare)
    {
        vRunWorkers(rows_.iGetWorkers(), [&](int32_t worker) {
            prepare(worker);
            ErrorDiffusion &carrier = rows_.oGetCarrier(worker);
            int32_t skip = -1;
            for (;;) {
                bool fresh;
                int32_t column;
                const int32_t y = rows_.iTakeRow(worker, skip, &fresh, &column);
                if (y < 0)
                    break;
                if (fresh)
                    vCheckWavefrontRowForTest(y);
                WavefrontRow row(rows_, carrier, y, column);
                convertRow(row, worker);
                if (row.bWasLetGo()) {
                    rows_.vLetGo(y, row.iColumn(), row.iGetNeeded());
                    skip = y;
                    continue;
                }
                skip = -1;
                rows_.vFinish(y);
            }
        });
        rows_.vAddSums(&whole);
    }

private:
    WavefrontRows rows_;
};

// Converts every row of diffusion's picture, in order on this thread when
// workers is 1 (or there is no memory for more), else as a wavefront on
// workers workers. convertRow (row, worker) converts row.y with
// row.diffusion from row.iColumn() on; worker is below workers, for scratch
// of its own. With handsOver rows change hands between steps.
template <typename ConvertRow>
void vConvertRows(ErrorDiffusion &diffusion, int32_t workers, bool handsOver, ConvertRow convertRow)
{
    if (workers > 1) {
        Wavefront wavefront(diffusion, workers, false, handsOver);
        if (wavefront.bIsUsable()) {
            wavefront.vRun(diffusion, convertRow);
            return;
        }
    }
    for (int32_t y = 0; y < diffusion.height; y++) {
        OneThreadRow row{diffusion, y};
        convertRow(row, 0);
        diffusion.vNextRow();
    }
}

#endif
