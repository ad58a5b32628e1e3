#include "converters.h"

#include "boundednearest.h"
#include "ciede2000bound.h"
#include "portable.h"
#include "threadpool.h"
#include "yjk.h"
#include "yjkconverter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

inline bool bSameColors(const Color *a, const Color *b)
{
    for (int32_t i = 0; i < 4; i++)
        if (a[i].R != b[i].R || a[i].G != b[i].G || a[i].B != b[i].B)
            return false;
    return true;
}

// What vConvertRGBToYJK gives depends on the R, G and B of the 4 pixels
// alone, and a group is converted again and again with few of them changed
// (once for each pixel's correction, and in screen 10 once more for each
// palette choice). The last few conversions are kept and given again; the
// others go to one YJKConverter, which keeps what it measured for the pixels
// that stay.
class GroupConverter {
public:
    GroupConverter(const std::shared_ptr<const YJKErrorTables> &tables, uint32_t method, uint8_t screen10,
                   double exponent, uint32_t deltaMethod, double brightnessWeight)
        : converter_(tables, method, screen10, exponent, deltaMethod, brightnessWeight), count_(0), next_(0)
    {
    }

    // deltas, when given, as YJKConverter::vConvert gives them.
    void vConvert(const Color *pixels, uint8_t *bytes, Color *rendered, int32_t settled, double *deltas)
    {
        for (int32_t n = 0; n < count_; n++) {
            const Kept &k = kept_[n];
            if (bSameColors(k.pixels, pixels)) {
                for (int32_t i = 0; i < 4; i++) {
                    bytes[i] = k.bytes[i];
                    rendered[i] = k.rendered[i];
                    if (deltas)
                        deltas[i] = k.deltas[i];
                }
                return;
            }
        }
        double measured[4] = {NAN, NAN, NAN, NAN};
        converter_.vConvert(pixels, bytes, rendered, settled, deltas ? measured : nullptr);
        if (deltas)
            for (int32_t i = 0; i < 4; i++)
                deltas[i] = measured[i];
        Kept &k = kept_[next_];
        for (int32_t i = 0; i < 4; i++) {
            k.pixels[i] = pixels[i];
            k.bytes[i] = bytes[i];
            k.rendered[i] = rendered[i];
            k.deltas[i] = measured[i];
        }
        next_ = (next_ + 1) % kKept;
        if (count_ < kKept)
            count_++;
    }

private:
    static constexpr int32_t kKept = 8;
    struct Kept {
        Color pixels[4];
        uint8_t bytes[4];
        Color rendered[4];
        double deltas[4];
    };
    YJKConverter converter_;
    Kept kept_[kKept];
    int32_t count_;
    int32_t next_;
};

// The screen 10 palette choice of a pixel: its nearest palette entry and that
// entry's delta from it, both at exponent 1.0, kept for each of the group's 4
// places while the colour there stays.
class PaletteChoice {
public:
    // tables: those of the conversion (null when it has none).
    PaletteChoice(const Palette &palette, const YJKErrorTables *tables, uint32_t deltaMethod, double brightnessWeight)
        : palette_(palette), nearest_(palette, deltaMethod, brightnessWeight), deltaMethod_(deltaMethod),
          brightnessWeight_(brightnessWeight), known_{false, false, false, false}, preparedYJK_(nullptr)
    {
        // The colours shown are YJK colours, which the CIEDE2000 tables hold
        // prepared.
        if (tables && tables->iGetDeltaMethod() == DeltaMethod::CIEDE2000 && deltaMethod == DeltaMethod::CIEDE2000)
            preparedYJK_ = tables->poGetCIEDE2000Bounds();
        for (int32_t n = 0; n < kPaletteSize; n++)
            entries_[n] = oPrepareColor(palette.colors[n], 255.0, deltaMethod);
    }

    // Whether the palette shows the pixel at place i, of colour c, at least as
    // well as its YJK colour shown; if so, the entry in *index. shownDelta:
    // the delta of c from shown at the exponent 1.0 where the conversion
    // measured it, or NaN.
    bool bTakesPalette(int32_t i, const Color &c, const Color &shown, double shownDelta, int32_t *index)
    {
        Place &p = places_[i];
        if (!known_[i] || p.color.R != c.R || p.color.G != c.G || p.color.B != c.B) {
            known_[i] = true;
            p.color = c;
            p.prepared = oPrepareColor(c, 255.0, deltaMethod_);
            if (deltaMethod_ == DeltaMethod::CIEDE2000 && nearest_.iGetCount() > 0) {
                vFindNearestCIEDE2000(p);
            } else {
                p.index = nearest_.iGetNearestIndex(p.prepared);
                p.delta = dPreparedColorDelta(p.prepared, entries_[p.index], 1.0, deltaMethod_, brightnessWeight_);
            }
            p.shownKnown = false;
        }
        *index = p.index;
        // The group is converted again and again with this pixel's colour
        // kept, mostly showing it the same.
        if (p.shownKnown && p.shown.R == shown.R && p.shown.G == shown.G && p.shown.B == shown.B)
            return p.takes;
        p.shown = shown;
        p.shownKnown = true;
        // CIEDE2000 gives the same bits either way round, so the
        // conversion's delta is the one measured here.
        if (deltaMethod_ == DeltaMethod::CIEDE2000 && !std::isnan(shownDelta))
            return p.takes = shownDelta >= p.delta;
        const PreparedColor yjk = oPrepareShown(shown);
        // A lower bound at least the palette's delta answers too.
        if (deltaMethod_ == DeltaMethod::CIEDE2000 && dGetCIEDE2000QuickBound(p.prepared, yjk) >= p.delta)
            return p.takes = true;
        const double yjkDelta = dPreparedColorDelta(p.prepared, yjk, 1.0, deltaMethod_, brightnessWeight_);
        return p.takes = yjkDelta >= p.delta;
    }

    const Color &oGetColor(int32_t index) const { return palette_.colors[index]; }

private:
    PreparedColor oPrepareShown(const Color &shown) const
    {
        if (!preparedYJK_)
            return oPrepareColor(shown, 255.0, deltaMethod_);
        const CIEDE2000BoundColor &c = preparedYJK_[YJKErrorTables::iColorKey(shown)];
        return PreparedColor{{c.l, c.a, c.b}, c.c};
    }

    struct Place {
        Color color;
        PreparedColor prepared;
        int32_t index;
        double delta;
        // The last colour shown for it and whether the palette won over it.
        bool shownKnown;
        Color shown;
        bool takes;
    };

    // The palette's entries as the candidates of the nearest, the searched
    // colour first.
    struct PaletteCandidates {
        static constexpr bool kRanges = false;
        const PreparedColor &c;
        const PreparedColor *entries;
        static bool bBeyond(int32_t, double) { return false; }
        double dDelta(int32_t n) const
        {
            const PreparedColor &e = entries[n];
            return dGetCIEDE2000WithChroma(c.v[0], c.v[1], c.v[2], c.w, e.v[0], e.v[1], e.v[2], e.w);
        }
        static bool bWinsTie(int32_t n, int32_t m) { return n < m; }
        static double dLimit(double best) { return best; }
    };

    // The nearest of the palette's count entries as PreparedPalette finds it,
    // the first of the least delta, and that delta (the same bits, as the
    // delta at exponent 1.0 is the one compared). Entries go by rising lower
    // bound, and one whose bound shows that it cannot come before the best so
    // far is not measured.
    void vFindNearestCIEDE2000(Place &p) const
    {
        const int32_t count = static_cast<int32_t>(nearest_.iGetCount());
        double bound[PreparedPalette::kMaxEntries];
        for (int32_t n = 0; n < count; n++)
            bound[n] = dGetCIEDE2000QuickBound(p.prepared, entries_[n]);
        PaletteCandidates candidates{p.prepared, entries_};
        BoundedNearest<PaletteCandidates> nearest(candidates);
        vOfferByRisingBound(nearest, bound, count);
        p.index = nearest.iGetNearest();
        p.delta = nearest.dGetNearestDelta();
    }
    const Palette &palette_;
    PreparedPalette nearest_;
    PreparedColor entries_[kPaletteSize];
    uint32_t deltaMethod_;
    double brightnessWeight_;
    bool known_[4];
    Place places_[4];
    // By colour key, or null.
    const CIEDE2000BoundColor *preparedYJK_;
};

inline uint8_t ucPaletteByte(uint8_t yjkByte, int32_t index)
{
    // The chrominance bits stay, so the group still decodes to its J and K.
    return static_cast<uint8_t>((yjkByte & 7) | index << 4 | 8);
}

// One screen 10 choice with a palette for the group as it stands after a
// pixel's correction: convert, let every pixel that the palette shows at
// least as well take its entry and stand as white, and convert again until
// no pixel changes.
void vChooseWithPalette(const Color *pixels, int32_t settled, GroupConverter &converter, PaletteChoice &choice,
                        uint8_t *bytes, Color *rendered)
{
    Color work[4] = {pixels[0], pixels[1], pixels[2], pixels[3]};
    int32_t taken[4] = {-1, -1, -1, -1};
    bool changed;
    do {
        double deltas[4];
        converter.vConvert(work, bytes, rendered, settled, deltas);
        changed = false;
        for (int32_t j = 0; j < 4; j++) {
            if (taken[j] >= 0) {
                rendered[j] = choice.oGetColor(taken[j]);
                bytes[j] = ucPaletteByte(bytes[j], taken[j]);
                continue;
            }
            int32_t index;
            if (!choice.bTakesPalette(j, work[j], rendered[j], deltas[j], &index))
                continue;
            work[j].R = work[j].G = work[j].B = 255;
            rendered[j] = choice.oGetColor(index);
            bytes[j] = ucPaletteByte(bytes[j], index);
            taken[j] = index;
            changed = true;
        }
    } while (changed);
}

// What one thread keeps while it converts groups: its converter, its
// palette choice, and the last palette choice made. Everything kept depends
// on the colours converted alone, so threads that each keep their own give
// the bytes of one.
class GroupChooser {
public:
    GroupChooser(const std::shared_ptr<const YJKErrorTables> &tables, const Palette *palette, uint32_t method,
                 uint8_t screen10, double exponent, uint32_t deltaMethod, double brightnessWeight)
        : converter_(tables, method, screen10, exponent, deltaMethod, brightnessWeight), chosenFor_{},
          chosenBytes_{}, chosenRendered_{}, chosen_(false)
    {
        if (palette)
            choice_.reset(new PaletteChoice(*palette, tables.get(), deltaMethod, brightnessWeight));
    }

    // Converts the group at x of row y, which diffusion carries the error
    // of: each pixel's carried error is added and the group converted anew
    // before the pixel's own error is spread.
    ZEM_ALWAYS_INLINE void vConvertGroup(const Image *source, int32_t x, int32_t y, ErrorDiffusion &diffusion,
                                         uint8_t *bytes, Color *rendered)
    {
        const int32_t width = source->width;
        Color c[4];
        for (int32_t i = 0; i < 4; i++)
            c[i] = source->oGetPixel(x + i, y);
        for (int32_t i = 0; i < 4; i++) {
            // Positions past the right edge of a cut picture take no part
            // in the diffusion: the rows have no entries for them.
            const bool inside = x + i < width;
            if (inside)
                diffusion.vAddError(x + i, c[i]);
            // Pixels 0..i have their colours for the rest of the group.
            if (!choice_) {
                converter_.vConvert(c, bytes, rendered, i + 1, nullptr);
            } else if (chosen_ && bSameColors(chosenFor_, c)) {
                for (int32_t n = 0; n < 4; n++) {
                    bytes[n] = chosenBytes_[n];
                    rendered[n] = chosenRendered_[n];
                }
            } else {
                vChooseWithPalette(c, i + 1, converter_, *choice_, bytes, rendered);
                for (int32_t n = 0; n < 4; n++) {
                    chosenFor_[n] = c[n];
                    chosenBytes_[n] = bytes[n];
                    chosenRendered_[n] = rendered[n];
                }
                chosen_ = true;
            }
            if (inside)
                diffusion.vSpreadError(x + i, c[i], rendered[i]);
        }
    }

private:
    GroupConverter converter_;
    std::unique_ptr<PaletteChoice> choice_;
    // A palette choice depends on the group's colours alone too: the last
    // one is given again while they stay (as without diffusion, where
    // every pixel's choice is the first one's).
    Color chosenFor_[4];
    uint8_t chosenBytes_[4];
    Color chosenRendered_[4];
    bool chosen_;
};

// Rows of at least this many groups, and at least this many rows a worker,
// are worth sharing out.
constexpr int32_t kLeastSharedWidth = 32;
constexpr int32_t kLeastRowsPerWorker = 4;
// An idle worker spins this many rounds before it sleeps between looks.
constexpr int32_t kIdleSpins = 65536;

// The rows of a picture on several threads, in a wavefront: row y converts
// its group at x once row y-1 has converted the groups that reach the
// error carried into the group (its pixels and the one to their right take
// error from the row above's pixels one column either side, so up to x+5,
// in the group at x+4), and tells how far it is after every group.
//
// A row is started by the first worker free once the ring below has room
// for it, and converted group by group. Where a group costs much (the
// CIEDE2000 searches), a worker lets go of its row after each group while
// another one has none, and whoever picks it first goes on with it: on a
// shared machine some cores run slower than others, and a row held by a
// slow one for good would hold up every row below it. Elsewhere a worker
// keeps its row to the end and waits for the row above. What a worker keeps
// between groups (its GroupChooser) depends on the colours alone, so the
// bytes are those of one thread whichever worker converts which group.
//
// Each row carries its error in a ring of error rows, row y into entry
// y % (workers + 1), cleared when row y-1 is started, which happens only
// once row y-(workers+1), the last to read that entry, has finished: so at
// most workers rows are in flight, and as every row finishes after the one
// above (its last group waits for the whole row above), the rows before it
// have finished too. Each cell of the error rows thus takes its additions in the
// order of one thread. A row's bytes, its column and whether a worker holds
// it are kept in the same slot of the ring. The bytes of a row go to its
// packer when the row is done, after the row above has packed: the rows are
// packed in order.
//
// False, with nothing converted, when there is no memory for the rows.
bool bConvertRowsInWavefront(const Image *source, const Palette *palette, const ErrorDiffusion &diffusion,
                             RowPackers &packers, const std::shared_ptr<const YJKErrorTables> &tables,
                             uint32_t method, Image *preview, double exponent, uint32_t deltaMethod,
                             double brightnessWeight, uint8_t screen10, int32_t workers, ColorError *error)
{
    const int32_t width = source->width, height = source->height;
    const int32_t groupsWidth = (width + 3) & ~3;
    const size_t rowEntries = (static_cast<size_t>(width) + 1) * 3;
    const int32_t ringRows = workers + 1;
    std::unique_ptr<double[]> ring;
    if (diffusion.enabled)
        ring.reset(new (std::nothrow) double[rowEntries * static_cast<size_t>(ringRows)]());
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(groupsWidth) * ringRows]);
    std::unique_ptr<int64_t[]> sums(new (std::nothrow) int64_t[3 * static_cast<size_t>(workers)]());
    if ((diffusion.enabled && !ring) || !bytes || !sums)
        return false;
    auto errorRow = [&](int32_t y) { return ring.get() + rowEntries * static_cast<size_t>(y % ringRows); };
    RowProgress progress(height);
    // Under picking: the next group's column of each row in flight and
    // whether a worker holds it (slot y % ringRows), and how many rows were
    // started. The rows finished, the workers that look for a row, and a
    // count that rises whenever a row is let go or finished, for them to
    // look again.
    struct RowSlot {
        int32_t column;
        bool held;
    };
    std::unique_ptr<RowSlot[]> slots(new (std::nothrow) RowSlot[ringRows]());
    if (!slots)
        return false;
    // Rows change hands only where a group costs far more than handing over.
    const bool handOff = bIsYJKSearch(method) && deltaMethod == DeltaMethod::CIEDE2000;
    std::mutex picking;
    int32_t started = 0;
    std::atomic<int32_t> finished(0), idle(0);
    std::atomic<uint32_t> changes(0);
    auto runnable = [&](int32_t y, int32_t x) {
        return y == 0 || !diffusion.enabled || progress.iGetDone(y - 1) >= std::min(width, x + 8);
    };
    // A row to work on, now held, or -1: the topmost one that nobody holds
    // and that can go on (but skip, the one just let go), else a new one
    // when the ring has room.
    auto pick = [&](int32_t skip) {
        std::lock_guard<std::mutex> lock(picking);
        for (int32_t y = std::max(0, started - ringRows + 1); y < started; y++) {
            RowSlot &slot = slots[y % ringRows];
            if (y == skip || slot.held || progress.iGetDone(y) >= width || !runnable(y, slot.column))
                continue;
            slot.held = true;
            return y;
        }
        if (started < height && (started + 1 - ringRows < 0 || progress.iGetDone(started + 1 - ringRows) >= width)) {
            const int32_t y = started++;
            slots[y % ringRows] = RowSlot{0, true};
            if (diffusion.enabled)
                memset(errorRow(y + 1), 0, rowEntries * sizeof(double));
            return y;
        }
        return -1;
    };
    // Lets go of row y, to go on at column x.
    auto release = [&](int32_t y, int32_t x) {
        {
            std::lock_guard<std::mutex> lock(picking);
            slots[y % ringRows] = RowSlot{x, false};
        }
        changes.fetch_add(1, std::memory_order_release);
    };
    vRunWorkers(workers, [&](int32_t worker) {
        GroupChooser chooser(tables, palette, method, screen10, exponent, deltaMethod, brightnessWeight);
        // The conversion's weights over the ring's rows.
        ErrorDiffusion carried(width, height, 1.0, 0.0);
        carried.enabled = diffusion.enabled;
        carried.weightRight = diffusion.weightRight;
        carried.weightDiagonal = diffusion.weightDiagonal;
        carried.weightBelow = diffusion.weightBelow;
        int32_t skip = -1;
        while (finished.load(std::memory_order_acquire) < height) {
            const uint32_t seen = changes.load(std::memory_order_acquire);
            const int32_t y = pick(skip);
            skip = -1;
            if (y < 0) {
                idle.fetch_add(1, std::memory_order_relaxed);
                for (int32_t spin = 0; changes.load(std::memory_order_acquire) == seen &&
                                       finished.load(std::memory_order_acquire) < height;
                     spin++) {
                    if (spin >= kIdleSpins)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    else if ((spin & 1023) == 1023)
                        std::this_thread::yield();
                    else
                        ZEM_SPIN_PAUSE();
                }
                idle.fetch_sub(1, std::memory_order_relaxed);
                continue;
            }
            if (carried.enabled) {
                carried.currentRow = errorRow(y);
                carried.nextRow = errorRow(y + 1);
            }
            uint8_t *rowBytes = bytes.get() + static_cast<size_t>(groupsWidth) * (y % ringRows);
            // Written under picking by whoever let the row go.
            int32_t x = slots[y % ringRows].column;
            for (;;) {
                if (!runnable(y, x)) {
                    if (!handOff) {
                        progress.iWaitFor(y - 1, std::min(width, x + 8));
                    } else {
                        release(y, x);
                        skip = y;
                        break;
                    }
                }
                Color rendered[4];
                chooser.vConvertGroup(source, x, y, carried, rowBytes + x, rendered);
                if (preview)
                    for (int32_t i = 0; i < 4; i++)
                        preview->vSetPixel(x + i, y, rendered[i]);
                x += 4;
                if (x >= width)
                    break;
                progress.vPublish(y, x);
                // Another worker waits for a row: this one goes to whoever
                // picks it first.
                if (handOff && idle.load(std::memory_order_relaxed) > 0) {
                    release(y, x);
                    skip = y;
                    break;
                }
            }
            if (x < width)
                continue;
            if (Packer *packer = packers.poGetPacker(y)) {
                if (y > 0)
                    progress.iWaitFor(y - 1, width);
                for (int32_t n = 0; n < groupsWidth; n++)
                    packer->vWrite(rowBytes[n], 8);
            }
            {
                // Finished and let go at once: a new row may take the slot
                // as soon as it sees this one finished.
                std::lock_guard<std::mutex> lock(picking);
                progress.vPublish(y, width);
                slots[y % ringRows].held = false;
            }
            finished.fetch_add(1, std::memory_order_release);
            changes.fetch_add(1, std::memory_order_release);
        }
        carried.currentRow = carried.nextRow = nullptr;
        for (int32_t n = 0; n < 3; n++)
            sums[3 * worker + n] += carried.sums[n];
    });
    // Integer sums: the same whichever rows each worker took.
    ErrorDiffusion total(width, height, 1.0, 0.0);
    for (int32_t worker = 0; worker < workers; worker++)
        for (int32_t n = 0; n < 3; n++)
            total.sums[n] += sums[3 * worker + n];
    *error = total.oGetColorError();
    return true;
}

ColorError oConvertToYJK(const Image *source, const Palette *palette, double factor, ByteBuffer *even,
                         ByteBuffer *odd, uint32_t packerMode, uint32_t method, Image *preview, double exponent,
                         uint32_t deltaMethod, double brightnessWeight, uint8_t screen10)
{
    if (!source)
        return ColorError{0.0, 0.0, 0.0};
    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    RowPackers packers(even, odd, packerMode);
    // The error tables, read only, held for the whole conversion.
    const std::shared_ptr<const YJKErrorTables> tables = oGetYJKErrorTables(method, deltaMethod);
    if (tables && palette)
        tables->vTabulateWhite();
    const int32_t width = source->width;
    // The estimates alone cost about what sharing out the rows costs.
    const bool heavy = bIsYJKSearch(method) || palette;
    const int32_t workers =
        heavy && width >= kLeastSharedWidth ? iGetWorkerCount(source->height, kLeastRowsPerWorker) : 1;
    ColorError error;
    if (workers > 1 && bConvertRowsInWavefront(source, palette, diffusion, packers, tables, method, preview,
                                               exponent, deltaMethod, brightnessWeight, screen10, workers, &error)) {
        packers.vFinish();
        return error;
    }
    GroupChooser chooser(tables, palette, method, screen10, exponent, deltaMethod, brightnessWeight);
    for (int32_t y = 0; y < source->height; y++) {
        Packer *packer = packers.poGetPacker(y);
        for (int32_t x = 0; x < width; x += 4) {
            uint8_t bytes[4];
            Color rendered[4];
            chooser.vConvertGroup(source, x, y, diffusion, bytes, rendered);
            for (int32_t i = 0; i < 4; i++) {
                if (packer)
                    packer->vWrite(bytes[i], 8);
                if (preview)
                    preview->vSetPixel(x + i, y, rendered[i]);
            }
        }
        diffusion.vNextRow();
    }
    packers.vFinish();
    return diffusion.oGetColorError();
}

} // namespace

ColorError oConvertToScreen12(const Image *source, double factor, ByteBuffer *even, ByteBuffer *odd,
                              uint32_t packerMode, uint32_t method, Image *preview, double exponent,
                              uint32_t deltaMethod, double brightnessWeight)
{
    return oConvertToYJK(source, nullptr, factor, even, odd, packerMode, method, preview, exponent, deltaMethod,
                         brightnessWeight, 0);
}

ColorError oConvertToScreen10(const Image *source, const Palette *palette, double factor, ByteBuffer *even,
                              ByteBuffer *odd, uint32_t packerMode, uint32_t method, Image *preview,
                              double exponent, uint32_t deltaMethod, double brightnessWeight)
{
    return oConvertToYJK(source, palette, factor, even, odd, packerMode, method, preview, exponent, deltaMethod,
                         brightnessWeight, 1);
}
