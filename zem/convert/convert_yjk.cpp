#include "converters.h"

#include "boundednearest.h"
#include "ciede2000bound.h"
#include "portable.h"
#include "preparedpalette.h"
#include "threadpool.h"
#include "wavefront.h"
#include "yjk.h"
#include "yjkconverter.h"

#include <cmath>
#include <memory>
#include <new>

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

// One row of a wavefront (wavefront.h), group by group: the group at x
// reads the error that row y-1 carried into it and the pixel to its right,
// which the pixels of the row above reach from one column either side, so
// up to x+5 in the group at x+4. The bytes go to the row's place in codes,
// when there is one.
void vConvertWavefrontRow(WavefrontRow &row, GroupChooser &chooser, const Image *source,
                          uint8_t *codes, Image *preview)
{
    const int32_t width = source->width;
    const int32_t y = row.y;
    uint8_t *rowCodes = codes ? codes + static_cast<size_t>((width + 3) & ~3) * static_cast<size_t>(y) : nullptr;
    for (int32_t x = row.iColumn(); x < width; x += 4) {
        if (!row.bGoOn(x, x + 8))
            return;
        uint8_t unpacked[4];
        Color rendered[4];
        chooser.vConvertGroup(source, x, y, row.diffusion, rowCodes ? rowCodes + x : unpacked, rendered);
        if (preview)
            for (int32_t i = 0; i < 4; i++)
                preview->vSetPixel(x + i, y, rendered[i]);
        row.vDoneNow(x + 4);
    }
}

// The rows on workers threads. Where a group costs much (the CIEDE2000
// searches), rows change hands between groups. Each worker keeps a
// GroupChooser of its own: what it keeps depends on the colours alone. The
// bytes of every row are kept and packed in row order at the end.
//
// False, with nothing converted, when there is no memory for the rows.
bool bConvertRowsInWavefront(const Image *source, const Palette *palette, ErrorDiffusion &diffusion,
                             RowPackers &packers, const std::shared_ptr<const YJKErrorTables> &tables,
                             uint32_t method, Image *preview, double exponent, uint32_t deltaMethod,
                             double brightnessWeight, uint8_t screen10, int32_t workers)
{
    const int32_t width = source->width, height = source->height;
    const size_t groupsWidth = static_cast<size_t>((width + 3) & ~3);
    std::unique_ptr<uint8_t[]> codes;
    if (packers.bPacks()) {
        codes.reset(new (std::nothrow) uint8_t[groupsWidth * static_cast<size_t>(height)]);
        if (!codes)
            return false;
    }
    std::unique_ptr<std::unique_ptr<GroupChooser>[]> choosers(
        new (std::nothrow) std::unique_ptr<GroupChooser>[workers]);
    const bool handsOver = bIsCostlyYJKSearch(method, deltaMethod);
    Wavefront wavefront(diffusion, workers, false, handsOver);
    if (!choosers || !wavefront.bIsUsable())
        return false;
    // Made by each worker before it takes a row, so that no row waits for it.
    const auto prepare = [&](int32_t worker) {
        choosers[worker].reset(
            new GroupChooser(tables, palette, method, screen10, exponent, deltaMethod, brightnessWeight));
    };
    auto convertRow = [&](WavefrontRow &row, int32_t worker) {
        vConvertWavefrontRow(row, *choosers[worker], source, codes.get(), preview);
    };
    wavefront.vRun(diffusion, convertRow, prepare);
    if (codes)
        packers.vPackRows(codes.get(), static_cast<int32_t>(groupsWidth), height, 8);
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
    int32_t workers = 1;
    // Rows that change hands go on at their pace on cores that other
    // programs keep busy too; rows that wait for each other do not.
    if (heavy && width >= kLeastSharedWidth)
        workers = iGetYJKWorkerCount(method, deltaMethod, source->height, kLeastRowsPerWorker);
    if (workers > 1 && bConvertRowsInWavefront(source, palette, diffusion, packers, tables, method, preview,
                                               exponent, deltaMethod, brightnessWeight, screen10, workers)) {
        packers.vFinish();
        return diffusion.oGetColorError();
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
