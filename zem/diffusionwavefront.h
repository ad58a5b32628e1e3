#ifndef ZEM_DIFFUSIONWAVEFRONT_H
#define ZEM_DIFFUSIONWAVEFRONT_H

// The rows of an error-diffusion conversion converted by several workers at
// once, as a wavefront (threadpool.h), with every byte as one thread makes
// it.
//
// Each worker carries its error with a diffusion of its own, of the weights
// of the conversion's, into a ring of error rows that all share: the row a
// row spreads into below is the next one of the ring. A cell of a row gets
// the error of the three pixels above it first, then the one from its left:
// as one thread adds them, as long as a pixel waits until the row above has
// done the pixels whose error reaches the cell it spreads right into (two
// columns on). A ring row is cleared for reuse only once the row that last
// read it is done. The squared differences are summed per worker, in whole
// numbers, and added up at the end: the same sums in any order.
//
// Without a carry the rows need nothing from each other and nobody waits,
// unless the converter asks for the waits all the same (it reads other
// things of the row above).
//
// A converter writes its row once, for a row type of either kind:
//
//     template <typename Row> void vConvertRow(Row &row, ...)
//     {
//         for (int32_t x = 0; x < width; x++) {
//             row.vNeed(x + 3);             // columns of the row above read
//             ... row.diffusion, row.y ...
//             row.vDone(x + 1);             // columns done in this row
//         }
//     }
//
// and runs it with vConvertRows, which takes the one-thread path (a plain
// loop over the rows with the conversion's own diffusion, in which vNeed and
// vDone are nothing) for one worker. A converter whose one-thread loop
// compiles to more instructions when written so (screen 2) keeps that loop
// and runs only its wavefront rows with DiffusionWavefront::vRun.

#include "errordiffusion.h"
#include "threadpool.h"

#include <cstdint>
#include <memory>

// A row on the one thread: the conversion's own diffusion.
struct OneThreadRow {
    static constexpr bool kOneThread = true;
    ErrorDiffusion &diffusion;
    int32_t y;
    void vNeed(int32_t) {}
    void vDone(int32_t) {}
    void vDoneNow(int32_t) {}
    void vNeedAll() {}
};

// A row of the wavefront: a worker's diffusion pointed at the row's ring rows.
class WavefrontRow {
public:
    static constexpr bool kOneThread = false;
    ErrorDiffusion &diffusion;
    int32_t y;

    WavefrontRow(ErrorDiffusion &diffusion, int32_t y, RowProgress &progress, int32_t aboveDone)
        : diffusion(diffusion), y(y), progress_(progress), aboveDone_(aboveDone)
    {
    }
    // Waits until the row above has done its first columns columns (all of
    // them when it has fewer).
    void vNeed(int32_t columns)
    {
        if (columns > aboveDone_)
            vWait(columns);
    }
    // Waits until the row above is done to its end, with or without a carry.
    void vNeedAll()
    {
        if (y > 0)
            progress_.iWaitFor(y - 1, diffusion.width);
    }
    // This row has its first columns columns done. Published every 16
    // columns and at the end of the row: a pixel waited for is seldom the
    // last one done.
    void vDone(int32_t columns)
    {
        if ((columns & 15) == 0 || columns >= diffusion.width)
            progress_.vPublish(y, columns);
    }
    // The same, published at once: for work that takes long per column.
    void vDoneNow(int32_t columns) { progress_.vPublish(y, columns); }

private:
    void vWait(int32_t columns);
    RowProgress &progress_;
    int32_t aboveDone_;
};

class DiffusionWavefront {
public:
    // For a conversion whose diffusion is whole, on workers workers; with
    // alwaysWait the pixels wait for the row above also without a carry.
    DiffusionWavefront(const ErrorDiffusion &whole, int32_t workers, bool alwaysWait);
    ~DiffusionWavefront();
    DiffusionWavefront(const DiffusionWavefront &) = delete;
    DiffusionWavefront &operator=(const DiffusionWavefront &) = delete;

    // False when there was no memory for the ring.
    bool bIsUsable() const { return usable_; }

    // Calls convertRow (row, worker) for every row on the workers, each row
    // done (published to its end) when it returns; then adds the workers'
    // sums to whole's.
    template <typename ConvertRow> void vRun(ErrorDiffusion &whole, ConvertRow &convertRow)
    {
        const int32_t height = whole.height;
        RowProgress progress(height);
        vRunWorkers(workers_, [&](int32_t worker) {
            for (int32_t y; (y = progress.iTakeRow()) < height;) {
                WavefrontRow row = oStartRow(worker, y, progress);
                convertRow(row, worker);
                progress.vPublish(y, whole.width);
            }
        });
        vAddSums(&whole);
    }

private:
    WavefrontRow oStartRow(int32_t worker, int32_t y, RowProgress &progress);
    void vAddSums(ErrorDiffusion *whole) const;

    int32_t workers_;
    bool waits_;
    int32_t ringRows_;
    size_t rowEntries_;
    bool usable_;
    std::unique_ptr<double[]> ring_;
    std::unique_ptr<std::unique_ptr<ErrorDiffusion>[]> diffusions_;
};

// Converts every row of diffusion's picture, in order on this thread when
// workers is 1 (or there is no memory for more), else as a wavefront on
// workers workers. convertRow (row, worker) converts row.y with
// row.diffusion; worker is below workers, for scratch of its own. With
// alwaysWait a row waits for the one above also without a carry.
template <typename ConvertRow>
void vConvertRows(ErrorDiffusion &diffusion, int32_t workers, bool alwaysWait, ConvertRow convertRow)
{
    if (workers > 1) {
        DiffusionWavefront wavefront(diffusion, workers, alwaysWait);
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
