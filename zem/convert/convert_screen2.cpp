#include "converters.h"

#include "error.h"
#include "mallocblock.h"
#include "portable.h"
#include "preparedpalette.h"
#include "screen2trials.h"
#include "wavefront.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int32_t kScreen2Width = 256;
constexpr int32_t kScreen2Height = 192;
constexpr int32_t kScreen2TableBytes = 6144;
constexpr int32_t kNameTableBytes = 768;
constexpr int32_t kNameTableGapBytes = 1280;
constexpr int32_t kScreen3Width = 64;
constexpr int32_t kScreen3Height = 48;
constexpr int32_t kScreen3TableBytes = 1536;
constexpr int32_t kBlockPixels = kScreen2BlockPixels;

// The table byte of the 8 pixels from column x of row y (screen 2), or of the
// pixel pair from column x (screen 3, where x / 2 takes the place of x / 8).
inline int32_t iTableIndex(int32_t column, int32_t y)
{
    return (y / 8) * 256 + column * 8 + (y % 8);
}

void vWriteBytes(Packer *packer, const uint8_t *bytes, int32_t n)
{
    for (int32_t k = 0; k < n; k++)
        packer->vWrite(bytes[k], 8);
}

// ---------------------------------------------------------------------------
// Screen 2: the pair of each block by the trials of screen2trials.h, then
// the block converted with it for real.

// The real pass of the block from column x of row y with the pair (i, j):
// exponent 1.0, and equal deltas take the first colour of the pair.
template <typename Deltas>
inline void vShowBlock(ErrorDiffusion &diffusion, Screen2Trials<Deltas> &trials, const Color *pixels, int32_t x,
                       int32_t y, int32_t i, int32_t j, Image *preview, uint8_t *patterns, uint8_t *colors)
{
    uint32_t pattern = 0;
    for (int32_t k = 0; k < kBlockPixels; k++) {
        Color c = pixels[k];
        diffusion.vAddError(x + k, c);
        const bool first = trials.bShowsFirst(c, i, j);
        pattern = ((pattern << 1) & 0xFF) | (first ? 1 : 0);
        const Color &shown = trials.oGetEntry(first ? i : j);
        diffusion.vSpreadError(x + k, c, shown);
        if (preview)
            preview->vSetPixel(x + k, y, shown);
    }
    // A picture larger than the screen keeps only what the tables have room
    // for.
    if (x < kScreen2Width && y < kScreen2Height) {
        const int32_t index = iTableIndex(x / 8, y);
        patterns[index] = static_cast<uint8_t>(pattern);
        colors[index] = static_cast<uint8_t>(i * 16 + j);
    }
}

// Reads the block at x of row y and adds to hints the pairs of the blocks
// above it, above right and above left (aboveLeft) in the row before.
inline void vReadBlock(const Image *source, int32_t x, int32_t y, int32_t columns, const int32_t *above,
                       int32_t aboveLeft, Color *pixels, int32_t *hints, int32_t *hintCount)
{
    for (int32_t k = 0; k < kBlockPixels; k++)
        pixels[k] = source->oGetPixel(x + k, y);
    if (y == 0)
        return;
    const int32_t column = x / kBlockPixels;
    hints[(*hintCount)++] = above[column];
    if (column + 1 < columns)
        hints[(*hintCount)++] = above[column + 1];
    if (column > 0)
        hints[(*hintCount)++] = aboveLeft;
}

// One row of blocks of a wavefront, as the one thread converts it but for
// the first block's hints. The one thread carries the pair of the block
// before from row to row; a row of a wavefront cannot know the last pair of
// the row above when it starts, so its first block goes without that hint
// (the winner is the same), and takes that pair from lastPairs only when no
// pair wins it, once the row above is done. above is shared by the rows: a
// row reads the pairs of the row above at columns up to one past its own,
// which that row has done, and the row below reads what this row leaves
// only as far as this row has done. Kept apart from the one thread's loop,
// whose compiled code it would otherwise change (some 5% more
// instructions for the cheap methods).
template <typename Deltas>
ZEM_NOINLINE void vConvertWavefrontRow(WavefrontRow &row, Screen2Trials<Deltas> &trials, const Image *source,
                                       int32_t columns, int32_t *above, int32_t *lastPairs, uint8_t *patterns,
                                       uint8_t *colors, Image *preview)
{
    const int32_t y = row.y;
    ErrorDiffusion &diffusion = row.diffusion;
    int32_t pairI = 0, pairJ = 0;
    int32_t aboveLeft = 0;
    for (int32_t x = 0; x < source->width; x += kBlockPixels) {
        // The error of the row above reaches the real pass's last carry
        // right two columns further on; the pair hints one block on. The
        // rows keep their workers: they never let go here.
        row.bGoOn(x, x + kBlockPixels + 2);
        const int32_t column = x / kBlockPixels;
        Color pixels[kBlockPixels];
        int32_t hints[4] = {pairI * 16 + pairJ};
        int32_t hintCount = column > 0 ? 1 : 0;
        vReadBlock(source, x, y, columns, above, aboveLeft, pixels, hints, &hintCount);
        trials.vStartBlock();
        if (column == 0)
            pairI = -1;
        trials.vFindPair(diffusion, x, pixels, hints, hintCount, &pairI, &pairJ);
        if (pairI < 0) {
            row.vNeedAll();
            const int32_t carried = y > 0 ? lastPairs[y - 1] : 0;
            pairI = carried >> 4;
            pairJ = carried & 15;
        }
        aboveLeft = above[column];
        above[column] = pairI * 16 + pairJ;

        vShowBlock(diffusion, trials, pixels, x, y, pairI, pairJ, preview, patterns, colors);
        lastPairs[y] = pairI * 16 + pairJ;
        row.vDoneNow(x + kBlockPixels < source->width ? x + kBlockPixels : source->width);
    }
}

// Rows of blocks a worker should have at least.
constexpr int64_t kPixelsPerWorker = 4096;

// The conversion with one kind of trials.
template <typename Deltas>
ColorError oConvertBlocks(const Image *source, const Screen2Entries &entries, double factor, ByteBuffer *buffer,
                          uint32_t packerMode, Image *preview, uint8_t nameTable)
{
    int32_t workers = iGetWorkerCount(static_cast<int64_t>(source->width) * source->height, kPixelsPerWorker);
    if (workers > source->height)
        workers = source->height;
    Screen2Trials<Deltas> trials(entries, workers);
    if (!trials.bIsUsable()) {
        vReportError("convert_screen2", "oConvertToScreen2", __LINE__, "Out of memory for the colour trials.");
        if (buffer)
            buffer->failed = 1;
        return ColorError{0.0, 0.0, 0.0};
    }
    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    MallocBlock<uint8_t[]> patterns(static_cast<uint8_t *>(calloc(2 * kScreen2TableBytes, 1)));
    // The pair of each block of the row before: with the block to the left,
    // the likeliest winners, tried first so that the other trials end early.
    const int32_t columns = (source->width + kBlockPixels - 1) / kBlockPixels;
    MallocBlock<int32_t[]> above(static_cast<int32_t *>(calloc(static_cast<size_t>(columns) + 1, sizeof(int32_t))));
    if (!patterns || !above) {
        vReportError("convert_screen2", "oConvertToScreen2", __LINE__, "Out of memory for the tables.");
        if (buffer)
            buffer->failed = 1;
        return ColorError{0.0, 0.0, 0.0};
    }
    uint8_t *colors = patterns.get() + kScreen2TableBytes;

    // On several workers: the trials keep a table of colours each, and each
    // row leaves its last pair for the row below. Without memory for them
    // the one thread converts.
    bool shared = false;
    if (workers > 1) {
        std::unique_ptr<std::unique_ptr<Screen2Trials<Deltas>>[]> others(
            new (std::nothrow) std::unique_ptr<Screen2Trials<Deltas>>[workers]);
        bool usable = others != nullptr;
        for (int32_t w = 1; usable && w < workers; w++) {
            others[w].reset(new (std::nothrow) Screen2Trials<Deltas>(entries, workers));
            usable = others[w] && others[w]->bIsUsable();
        }
        std::unique_ptr<int32_t[]> lastPairs(new (std::nothrow) int32_t[source->height]);
        Wavefront wavefront(diffusion, workers, true, false);
        if (usable && lastPairs && wavefront.bIsUsable()) {
            auto convertRow = [&](WavefrontRow &row, int32_t worker) {
                vConvertWavefrontRow(row, worker == 0 ? trials : *others[worker], source, columns, above.get(),
                                     lastPairs.get(), patterns.get(), colors, preview);
            };
            wavefront.vRun(diffusion, convertRow);
            shared = true;
        }
    }
    int32_t pairI = 0, pairJ = 0;
    // Nothing is left for the one thread once the workers have converted.
    for (int32_t y = shared ? source->height : 0; y < source->height; y++) {
        int32_t aboveLeft = 0;
        for (int32_t x = 0; x < source->width; x += kBlockPixels) {
            const int32_t column = x / kBlockPixels;
            Color pixels[kBlockPixels];
            int32_t hints[4] = {pairI * 16 + pairJ};
            int32_t hintCount = 1;
            vReadBlock(source, x, y, columns, above.get(), aboveLeft, pixels, hints, &hintCount);
            trials.vStartBlock();
            trials.vFindPair(diffusion, x, pixels, hints, hintCount, &pairI, &pairJ);
            aboveLeft = above[column];
            above[column] = pairI * 16 + pairJ;

            vShowBlock(diffusion, trials, pixels, x, y, pairI, pairJ, preview, patterns.get(), colors);
        }
        diffusion.vNextRow();
    }

    if (buffer) {
        Packer packer(packerMode, 0);
        packer.vReset(buffer, 8);
        vWriteBytes(&packer, patterns.get(), kScreen2TableBytes);
        if (nameTable) {
            uint8_t names[kNameTableBytes + kNameTableGapBytes];
            for (int32_t k = 0; k < kNameTableBytes; k++)
                names[k] = static_cast<uint8_t>(k % 256);
            memset(names + kNameTableBytes, 0, kNameTableGapBytes);
            vWriteBytes(&packer, names, kNameTableBytes + kNameTableGapBytes);
        }
        vWriteBytes(&packer, colors, kScreen2TableBytes);
        packer.vFlush();
    }
    return diffusion.oGetColorError();
}

} // namespace

ColorError oConvertToScreen2(const Image *source, const Palette *palette, double factor, ByteBuffer *buffer,
                             uint32_t packerMode, Image *preview, double exponent, uint8_t nameTable,
                             uint32_t deltaMethod, double brightnessWeight)
{
    if (!source || !palette)
        return ColorError{0.0, 0.0, 0.0};
    const Screen2Entries entries(*palette, exponent, deltaMethod, brightnessWeight);
    switch (oChooseScreen2Kind(deltaMethod, exponent)) {
    case Screen2Kind::Plain:
        return oConvertBlocks<Screen2PlainDeltas>(source, entries, factor, buffer, packerMode, preview, nameTable);
    case Screen2Kind::Powered:
        return oConvertBlocks<Screen2PoweredDeltas>(source, entries, factor, buffer, packerMode, preview, nameTable);
    default:
        return oConvertBlocks<Screen2BoundedDeltas>(source, entries, factor, buffer, packerMode, preview, nameTable);
    }
}

// ---------------------------------------------------------------------------
// Screen 3.

ColorError oConvertToScreen3(const Image *source, const Palette *palette, double factor, ByteBuffer *buffer,
                             uint32_t packerMode, Image *preview, uint32_t deltaMethod, double brightnessWeight)
{
    if (!source || !palette)
        return ColorError{0.0, 0.0, 0.0};
    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    const PreparedPalette prepared(*palette, deltaMethod, brightnessWeight);
    uint8_t table[kScreen3TableBytes];
    memset(table, 0, sizeof(table));

    for (int32_t y = 0; y < source->height; y++) {
        for (int32_t x = 0; x < source->width; x += 2) {
            int32_t n[2];
            for (int32_t k = 0; k < 2; k++) {
                Color c = source->oGetPixel(x + k, y);
                diffusion.vAddError(x + k, c);
                n[k] = prepared.iGetNearestIndex(c);
                diffusion.vSpreadError(x + k, c, palette->colors[n[k]]);
                if (preview)
                    preview->vSetPixel(x + k, y, palette->colors[n[k]]);
            }
            if (x < kScreen3Width && y < kScreen3Height)
                table[iTableIndex(x / 2, y)] = static_cast<uint8_t>(n[0] * 16 + n[1]);
        }
        diffusion.vNextRow();
    }

    if (buffer) {
        Packer packer(packerMode, 0);
        packer.vReset(buffer, 8);
        vWriteBytes(&packer, table, kScreen3TableBytes);
        packer.vFlush();
    }
    return diffusion.oGetColorError();
}
