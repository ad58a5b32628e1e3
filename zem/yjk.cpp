#include "yjk.h"

#include "color.h"
#include "ciede2000bound.h"
#include "settings.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

static Color g_aoYJKToRGBTable[kYJKTableSize];
static std::once_flag g_oYJKTableFilled;

static inline int32_t iClamp(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : v);
}

static inline int32_t iClamp5(int32_t v)
{
    return iClamp(v, 0, 31);
}

static inline uint8_t ucExpand5(int32_t v)
{
    return static_cast<uint8_t>((v * 255 + 15) / 31);
}

Color oYJKToRGB(int32_t y, int32_t j, int32_t k)
{
    const int32_t r = iClamp5(y + j);
    const int32_t g = iClamp5(y + k);
    // C division truncates toward zero, which the hardware rule relies on.
    const int32_t b = iClamp5((5 * y - 2 * j - k + 2) / 4);
    return Color{ucExpand5(r), ucExpand5(g), ucExpand5(b), 255};
}

static void vFillTable()
{
    for (int32_t j = -32; j < 32; j++)
        for (int32_t k = -32; k < 32; k++)
            for (int32_t y = 0; y < 32; y++)
                g_aoYJKToRGBTable[iYJKTableIndex(y, j, k)] = oYJKToRGB(y, j, k);
}

void vInitYJKToRGBTable()
{
    std::call_once(g_oYJKTableFilled, vFillTable);
}

const Color *poGetYJKToRGBTable()
{
    std::call_once(g_oYJKTableFilled, vFillTable);
    return g_aoYJKToRGBTable;
}

// ---------------------------------------------------------------------------
// Estimates and encoding.

const int32_t kYJKStandardMatrix[6][12] = {
    {16384, 8192, 32768, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 16384, 8192, 32768, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 16384, 8192, 32768, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 16384, 8192, 32768},
    {12288, -2048, -8192, 12288, -2048, -8192, 12288, -2048, -8192, 12288, -2048, -8192},
    {-4096, 14336, -8192, -4096, 14336, -8192, -4096, 14336, -8192, -4096, 14336, -8192},
};

const int32_t kYJKLeastSquaresMatrix[6][12] = {
    {17893, 15845, 25438, -503, -2551, 2443, -503, -2551, 2443, -503, -2551, 2443},
    {-503, -2551, 2443, 17893, 15845, 25438, -503, -2551, 2443, -503, -2551, 2443},
    {-503, -2551, 2443, -503, -2551, 2443, 17893, 15845, 25438, -503, -2551, 2443},
    {-503, -2551, 2443, -503, -2551, 2443, -503, -2551, 2443, 17893, 15845, 25438},
    {12288, -2048, -8192, 12288, -2048, -8192, 12288, -2048, -8192, 12288, -2048, -8192},
    {-4096, 14336, -8192, -4096, 14336, -8192, -4096, 14336, -8192, -4096, 14336, -8192},
};

void vEstimateYJK(const Color *pixels, const int32_t (*matrix)[12], int32_t *y, int32_t *j, int32_t *k)
{
    int32_t input[12];
    for (int32_t i = 0; i < 4; i++) {
        input[3 * i] = pixels[i].R;
        input[3 * i + 1] = pixels[i].G;
        input[3 * i + 2] = pixels[i].B;
    }
    int32_t q[6];
    for (int32_t row = 0; row < 6; row++) {
        int32_t s = 0;
        for (int32_t column = 0; column < 12; column++)
            s += matrix[row][column] * input[column];
        // Both divisions truncate toward zero, also for negative J and K.
        const int32_t v = (s + 32768) / 65536;
        q[row] = (v * 31 + 127) / 255;
    }
    for (int32_t i = 0; i < 4; i++)
        y[i] = iClamp(q[i], 0, 31);
    *j = iClamp(q[4], -32, 31);
    *k = iClamp(q[5], -32, 31);
}

void vEncodeYJKGroup(const int32_t *y, int32_t j, int32_t k, uint8_t *bytes)
{
    // Masks take the 6-bit two's complement of negative values.
    const int32_t low[4] = {k & 7, (k & 0x38) >> 3, j & 7, (j & 0x38) >> 3};
    for (int32_t i = 0; i < 4; i++)
        bytes[i] = static_cast<uint8_t>(((y[i] & 31) << 3) | low[i]);
}

// ---------------------------------------------------------------------------
// The searches.

namespace {

inline double dApplyExponent(double d, double exponent)
{
    return exponent == 1.0 ? d : pow(d, exponent);
}

// No bounds: every move is measured.
struct NoBound {
    static constexpr int32_t kStages = 0;
    double operator()(int32_t, int32_t, int32_t, int32_t, int32_t) const { return 0.0; }
};

// "Gradient descent" from the coordinates given. error (i, y, j, k) is the
// error of pixel i with luminance y and chrominances j and k. The error of
// each pixel at the current coordinates is kept, so that moving one Y
// measures only that pixel; the group's error is summed anew in pixel order
// each time, which is the sum the moves are decided on.
//
// bound (i, y, j, k, stage) gives lower bounds of error, finer with each of
// Bound::kStages stages. A move whose group error is bounded at least at the
// best so far is never taken, whatever the other way gives (a way taken must
// be below the best, and so below this one), so it need not be measured: its
// error stands as the largest double, which decides the same.
template <typename PixelError, typename Bound = NoBound>
void vDescend(int32_t *y, int32_t *j, int32_t *k, int32_t yStep, const PixelError &error,
              const Bound &bound = Bound())
{
    int32_t c[6] = {y[0], y[1], y[2], y[3], *j, *k};
    double current[4] = {0.0, 0.0, 0.0, 0.0};
    bool known[4] = {false, false, false, false};
    // The group error with coordinate n set to value; the pixels' errors in
    // errors.
    auto groupError = [&](int32_t n, int32_t value, double *errors) {
        double sum = 0.0;
        for (int32_t i = 0; i < 4; i++) {
            if (n < 4 && n != i) {
                if (!known[i]) {
                    current[i] = error(i, c[i], c[4], c[5]);
                    known[i] = true;
                }
                errors[i] = current[i];
            } else {
                const int32_t yi = n == i ? value : c[i];
                const int32_t ji = n == 4 ? value : c[4];
                const int32_t ki = n == 5 ? value : c[5];
                errors[i] = error(i, yi, ji, ki);
            }
            sum += errors[i];
        }
        return sum;
    };
    // A lower bound of that: the pixels that do not move count with their
    // errors, the others with their bounds of the stage.
    auto groupBound = [&](int32_t n, int32_t value, int32_t stage) {
        double sum = 0.0;
        for (int32_t i = 0; i < 4; i++) {
            if (n < 4 && n != i && known[i]) {
                sum += current[i];
            } else {
                const int32_t yi = n == i ? value : c[i];
                const int32_t ji = n == 4 ? value : c[4];
                const int32_t ki = n == 5 ? value : c[5];
                sum += bound(i, yi, ji, ki, stage);
            }
        }
        return sum;
    };
    double best = DBL_MAX;
    bool changed;
    do {
        changed = false;
        for (int32_t n = 0; n < 6; n++) {
            const int32_t step = n < 4 ? yStep : 1;
            const int32_t lower = n < 4 ? 0 : -32;
            const int32_t up = c[n] + step, down = c[n] - step;
            bool measureUp = up <= 31, measureDown = down >= lower;
            if (best < DBL_MAX)
                for (int32_t stage = 0; stage < Bound::kStages && (measureUp || measureDown); stage++) {
                    if (measureUp && groupBound(n, up, stage) >= best)
                        measureUp = false;
                    if (measureDown && groupBound(n, down, stage) >= best)
                        measureDown = false;
                }
            double upErrors[4], downErrors[4];
            const double eUp = measureUp ? groupError(n, up, upErrors) : DBL_MAX;
            const double eDown = measureDown ? groupError(n, down, downErrors) : DBL_MAX;
            const double *taken = nullptr;
            if (eUp < best && eUp < eDown) {
                c[n] = up;
                best = eUp;
                taken = upErrors;
            } else if (eDown < best && eDown < eUp) {
                c[n] = down;
                best = eDown;
                taken = downErrors;
            }
            if (taken) {
                changed = true;
                for (int32_t i = 0; i < 4; i++) {
                    current[i] = taken[i];
                    known[i] = true;
                }
            }
        }
    } while (changed);
    for (int32_t i = 0; i < 4; i++)
        y[i] = c[i];
    *j = c[4];
    *k = c[5];
}

// The ranges of a window search.
struct Window {
    int32_t jLow, jHigh, kLow, kHigh;
    int32_t yLow[4], yHigh[4];
};

Window oGetWindow(const int32_t *y, int32_t j, int32_t k, bool whole, int32_t yStep)
{
    Window w;
    const int32_t mask = yStep == 2 ? ~1 : ~0;
    if (whole) {
        w.jLow = w.kLow = -32;
        w.jHigh = w.kHigh = 31;
        for (int32_t i = 0; i < 4; i++) {
            w.yLow[i] = 0;
            w.yHigh[i] = 31 & mask;
        }
        return w;
    }
    w.jLow = iClamp(j - 3, -32, 31);
    w.jHigh = iClamp(j + 3, -32, 31);
    w.kLow = iClamp(k - 3, -32, 31);
    w.kHigh = iClamp(k + 3, -32, 31);
    for (int32_t i = 0; i < 4; i++) {
        w.yLow[i] = iClamp(y[i] - 2, 0, 31) & mask;
        w.yHigh[i] = iClamp(y[i] + 2, 0, 31) & mask;
    }
    return w;
}

// The window search measured plainly, every error through dColorDelta.
void vSearchPlainly(const Color *pixels, const Window &w, int32_t yStep, double exponent, uint32_t deltaMethod,
                    double brightnessWeight, int32_t *y, int32_t *j, int32_t *k)
{
    const Color *table = poGetYJKToRGBTable();
    double best = DBL_MAX;
    for (int32_t jj = w.jLow; jj <= w.jHigh; jj++)
        for (int32_t kk = w.kLow; kk <= w.kHigh; kk++) {
            int32_t kept[4];
            double total = 0.0;
            for (int32_t i = 0; i < 4; i++) {
                double keptError = 0.0;
                for (int32_t yy = w.yLow[i]; yy <= w.yHigh[i]; yy += yStep) {
                    const double e = dColorDelta(&table[iYJKTableIndex(yy, jj, kk)].R, &pixels[i].R, exponent,
                                                 255.0, deltaMethod, brightnessWeight);
                    if (yy == w.yLow[i] || e < keptError) {
                        keptError = e;
                        kept[i] = yy;
                    }
                }
                total += keptError;
            }
            if (total < best) {
                best = total;
                for (int32_t i = 0; i < 4; i++)
                    y[i] = kept[i];
                *j = jj;
                *k = kk;
                if (total == 0.0)
                    return;
            }
        }
}

// ---------------------------------------------------------------------------
// Tables for the fast path.

struct LevelTables {
    int8_t clamp[95];      // clamp (v, 0, 31) at v + 32, for v = -32..62 (Y + J, Y + K)
    int8_t blue[345];      // the blue level of n = 5Y - 2J - K at n + 93
    double component[32];  // a level's 8-bit expansion over 255, as colours are prepared
};

LevelTables g_oLevelTables;
std::once_flag g_oLevelTablesMade;

void vMakeLevelTables()
{
    for (int32_t v = -32; v <= 62; v++)
        g_oLevelTables.clamp[v + 32] = static_cast<int8_t>(iClamp5(v));
    for (int32_t n = -93; n <= 251; n++)
        g_oLevelTables.blue[n + 93] = static_cast<int8_t>(iClamp5((n + 2) / 4));
    for (int32_t v = 0; v < 32; v++) {
        const uint8_t e = ucExpand5(v);
        g_oLevelTables.component[v] = oPrepareColor(Color{e, e, e, 255}, 255.0, DeltaMethod::RGB).v[0];
    }
}

const LevelTables &oGetLevelTables()
{
    std::call_once(g_oLevelTablesMade, vMakeLevelTables);
    return g_oLevelTables;
}

// The table's colours prepared for a method, once for the process and only
// for the methods used: XYZ, LAB and Oklab keep the three coordinates,
// CIEDE2000 the whole prepared colour, Tessel the brightness (its other
// terms come from the levels).
double g_adCoordinates[3][kYJKTableSize * 3];
PreparedColor g_aoCIEDE2000Colors[kYJKTableSize];
// What the CIEDE2000 bounds need of each colour, by its key (below), and the
// key of each entry.
CIEDE2000BoundColor g_aoCIEDE2000Bounds[32768];
uint16_t g_aiColorKeys[kYJKTableSize];
double g_adTesselBrightness[kYJKTableSize];
std::once_flag g_aoPrepared[DeltaMethod::Count];


int32_t iCoordinateTable(uint32_t method)
{
    return method == DeltaMethod::XYZ ? 0 : (method == DeltaMethod::LAB ? 1 : 2);
}

// The 8-bit expansion of a level v lies in 8v..8v+7, so the top 5 bits of
// each component give a key of the colour.
inline int32_t iColorKey(const Color &c)
{
    return (c.R >> 3) << 10 | (c.G >> 3) << 5 | (c.B >> 3);
}

// Calls store (entry, prepared colour) for every entry. Clamping makes many
// entries show the same colour, so each colour is prepared once.
template <typename Store>
void vPrepareTable(uint32_t method, Store store)
{
    const Color *table = poGetYJKToRGBTable();
    std::unique_ptr<PreparedColor[]> distinct(new (std::nothrow) PreparedColor[32768]);
    std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[32768]());
    for (int32_t n = 0; n < kYJKTableSize; n++) {
        const Color &c = table[n];
        if (!distinct || !made) {
            store(n, oPrepareColor(c, 255.0, method));
            continue;
        }
        const int32_t key = iColorKey(c);
        if (!made[key]) {
            distinct[key] = oPrepareColor(c, 255.0, method);
            made[key] = 1;
        }
        store(n, distinct[key]);
    }
}

void vPrepareFor(uint32_t method)
{
    switch (method) {
    case DeltaMethod::XYZ:
    case DeltaMethod::LAB:
    case DeltaMethod::Oklab: {
        double *coordinates = g_adCoordinates[iCoordinateTable(method)];
        vPrepareTable(method, [&](int32_t n, const PreparedColor &p) {
            coordinates[3 * n] = p.v[0];
            coordinates[3 * n + 1] = p.v[1];
            coordinates[3 * n + 2] = p.v[2];
        });
        break;
    }
    case DeltaMethod::CIEDE2000: {
        const Color *table = poGetYJKToRGBTable();
        vPrepareTable(method, [&](int32_t n, const PreparedColor &p) {
            g_aoCIEDE2000Colors[n] = p;
            const int32_t key = iColorKey(table[n]);
            g_aiColorKeys[n] = static_cast<uint16_t>(key);
            g_aoCIEDE2000Bounds[key] = oPrepareCIEDE2000Bound(p);
        });
        break;
    }
    case DeltaMethod::Tessel:
        vPrepareTable(method, [&](int32_t n, const PreparedColor &p) { g_adTesselBrightness[n] = p.w; });
        break;
    default:
        break;
    }
}

void vEnsurePrepared(uint32_t method)
{
    if (method < DeltaMethod::Count)
        std::call_once(g_aoPrepared[method], vPrepareFor, method);
}

// One pixel's least error over its Y range for one (J, K): measured, or only
// bounded from below.
constexpr int32_t kKeptBounds = 5;

struct Cell {
    double value;
    uint32_t stamp; // the pixel's stamp when it was measured; another is stale
    int8_t y;
    uint8_t state;
    // Bounded cells of at most kKeptBounds Y values keep each Y's bound (of
    // the Y range's n-th value, at the engine's pdGetCellBounds, apart so
    // that the cells stay small), with bit n of tight set once it holds the tight
    // bound too, so that refining and measuring need not bound again.
    uint8_t kept;
    uint8_t tight;
};

// Bound: from the cheap bounds; Refined: from the tight ones.
enum : uint8_t { kUnknown, kBound, kRefined, kExact };

// A measured error of one pixel, kept for the costly method.
struct Measured {
    uint32_t entry; // the table entry of (Y, J, K)
    uint32_t stamp; // the pixel's memo stamp when it was measured
    double value;   // raised by the exponent
};

constexpr int32_t kMemoBits = 10;

constexpr int32_t kCells = 64 * 64;
constexpr int32_t kAreaCells = 7 * 7;

inline int32_t iCellIndex(int32_t j, int32_t k)
{
    return (j + 32) * 64 + (k + 32);
}

} // namespace

// What the fast path keeps between conversions. Each of the group's 4 places
// keeps what it measured for its last two colours (its two ways): a screen
// 10 pixel that takes a palette colour goes back and forth between its colour
// and white. The data of place i is at slot iSlot (i).
constexpr int32_t kWays = 2;
constexpr int32_t kSlots = 4 * kWays;

struct YJKConverter::Engine {
    Cell cells[kSlots][kCells];
    // Made only for the methods with bounds; without it nothing is kept.
    std::unique_ptr<double[]> cellBounds;
    double *pdGetCellBounds(int32_t slot, int32_t index)
    {
        return cellBounds ? &cellBounds[(static_cast<size_t>(slot) * kCells + index) * kKeptBounds] : nullptr;
    }
    // The colours the pixel data below was made for.
    Color colors[kSlots];
    bool colorKnown[kSlots];
    int32_t way[4];
    // Cells of a slot are valid while its colour and Y range stay, under
    // slotStamp.
    int32_t slotLow[kSlots];
    int32_t slotHigh[kSlots];
    uint32_t slotStamp[kSlots];
    bool slotKnown[kSlots];
    uint32_t stamp;

    // Errors measured by the descent, kept while the colour stays: the
    // passes and the conversions of a group come back to the same
    // candidates.
    Measured memo[kSlots][1 << kMemoBits];
    uint32_t memoStamp[kSlots];
    uint32_t memoCounter;

    // Pixel data: the squared differences of each component from each level
    // (RGB and Tessel), and the prepared colours.
    double green[kSlots][32];
    double red[kSlots][32];
    double blue[kSlots][32];
    PreparedColor prepared[kSlots];
    CIEDE2000BoundColor pixelBounds[kSlots];

    // Arguments.
    uint32_t deltaMethod;
    double exponent;
    double brightnessWeight;
    int32_t yStep;

    // Area search with the cheaper methods: each pixel's least error for
    // every (J, K) of the window, in J-then-K order, kept while the colour
    // and the window stay.
    double block[kSlots][kAreaCells];
    // With an exponent other than 1.0: the smallest error above the least,
    // and the kept raised error once it was needed (NaN before).
    double blockAbove[kSlots][kAreaCells];
    double blockRaised[kSlots][kAreaCells];
    Window blockWindow[kSlots];
    bool blockKnown[kSlots];

    // The best (J, K) of a window search so far, by error and then by its
    // place in the J-then-K order.
    bool found;
    double bestTotal;
    int32_t bestOrder;
    // The best total before the exponent: a cell bound need not be finer
    // than that.
    double enough;
    int32_t bestJ, bestK, bestY[4];
    // The places in the order their cells are worked on.
    int32_t order[4];
    // The (J, K) the last window search ended with.
    bool lastKnown;
    int32_t lastJ, lastK;

    int32_t iSlot(int32_t i) const { return kWays * i + way[i]; }

    void vForget()
    {
        for (int32_t n = 0; n < kSlots; n++)
            colorKnown[n] = slotKnown[n] = blockKnown[n] = false;
    }

    static bool bSameColor(const Color &a, const Color &b) { return a.R == b.R && a.G == b.G && a.B == b.B; }

    void vSetPixel(int32_t i, const Color &c)
    {
        if (colorKnown[iSlot(i)] && bSameColor(colors[iSlot(i)], c))
            return;
        // The other way: kept, or the one replaced.
        way[i] = (way[i] + 1) % kWays;
        const int32_t n = iSlot(i);
        if (colorKnown[n] && bSameColor(colors[n], c))
            return;
        colors[n] = c;
        colorKnown[n] = true;
        slotKnown[n] = blockKnown[n] = false;
        if (memoCounter > UINT32_MAX - kSlots) {
            // Stamps start again: nothing kept stays.
            for (int32_t m = 0; m < kSlots; m++)
                for (Measured &measured : memo[m])
                    measured.stamp = 0;
            memoCounter = 0;
            for (int32_t m = 0; m < kSlots; m++)
                memoStamp[m] = ++memoCounter;
        }
        memoStamp[n] = ++memoCounter;
        prepared[n] = oPrepareColor(c, 255.0, deltaMethod);
        if (deltaMethod == DeltaMethod::CIEDE2000)
            pixelBounds[n] = oPrepareCIEDE2000Bound(prepared[n]);
        if (deltaMethod == DeltaMethod::RGB || deltaMethod == DeltaMethod::Tessel) {
            // prepared holds G, R, B over 255, in the order the delta sums
            // their squares.
            const LevelTables &t = oGetLevelTables();
            for (int32_t v = 0; v < 32; v++) {
                green[n][v] = dSquare(t.component[v] - prepared[n].v[0]);
                red[n][v] = dSquare(t.component[v] - prepared[n].v[1]);
                blue[n][v] = dSquare(t.component[v] - prepared[n].v[2]);
            }
        }
    }

    void vSetRanges(const Window &w)
    {
        if (stamp > UINT32_MAX - kSlots) {
            for (int32_t n = 0; n < kSlots; n++)
                for (int32_t c = 0; c < kCells; c++)
                    cells[n][c].stamp = 0;
            stamp = 0;
            for (int32_t n = 0; n < kSlots; n++)
                slotKnown[n] = false;
        }
        for (int32_t i = 0; i < 4; i++) {
            const int32_t n = iSlot(i);
            if (!slotKnown[n] || slotLow[n] != w.yLow[i] || slotHigh[n] != w.yHigh[i]) {
                slotKnown[n] = true;
                slotLow[n] = w.yLow[i];
                slotHigh[n] = w.yHigh[i];
                slotStamp[n] = ++stamp;
            }
        }
    }
};

namespace {

using Engine = YJKConverter::Engine;

// The errors of the fast path, each giving the bits of dColorDelta (the
// table colour, the pixel, 1.0, 255.0, method, brightness weight) without
// the exponent.

// RGB: the delta's three squared differences depend on Y + K, Y + J and
// 5Y - 2J - K alone, so each is looked up.
struct RGBError {
    static constexpr bool kBounded = false;
    static constexpr bool kLevels = true;
    static constexpr bool kBrightness = false;
    double dBrightnessTerm(int32_t, int32_t, int32_t, int32_t) const { return 0.0; }
    const Engine &e;
    const LevelTables &t;
    double dDelta(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        return (e.green[e.iSlot(i)][t.clamp[y + k + 32]] + e.red[e.iSlot(i)][t.clamp[y + j + 32]]) +
               e.blue[e.iSlot(i)][t.blue[5 * y - 2 * j - k + 93]];
    }
};

struct TesselError {
    static constexpr bool kBounded = false;
    static constexpr bool kLevels = true;
    static constexpr bool kBrightness = true;
    const Engine &e;
    const LevelTables &t;
    const double *brightness;
    double weight;
    double dDelta(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        const double rgb = (e.green[e.iSlot(i)][t.clamp[y + k + 32]] + e.red[e.iSlot(i)][t.clamp[y + j + 32]]) +
                           e.blue[e.iSlot(i)][t.blue[5 * y - 2 * j - k + 93]];
        return rgb + dBrightnessTerm(i, y, j, k);
    }
    double dBrightnessTerm(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        return dSquare(weight * (brightness[iYJKTableIndex(y, j, k)] - e.prepared[e.iSlot(i)].w));
    }
};

// XYZ, LAB and Oklab.
struct CoordinateError {
    static constexpr bool kBounded = false;
    static constexpr bool kLevels = false;
    const Engine &e;
    const double *coordinates;
    double dDelta(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        const double *c = coordinates + 3 * iYJKTableIndex(y, j, k);
        const PreparedColor &p = e.prepared[e.iSlot(i)];
        return dSquare(c[0] - p.v[0]) + dSquare(c[1] - p.v[1]) + dSquare(c[2] - p.v[2]);
    }
};

// CIEDE2000 is costly: lower bounds let most candidates go unmeasured.
struct CIEDE2000Error {
    static constexpr bool kBounded = true;
    static constexpr bool kLevels = false;
    const Engine &e;
    const PreparedColor *colors;
    const CIEDE2000BoundColor *bounds;
    const uint16_t *keys;
    double dDelta(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        const PreparedColor &c = colors[iYJKTableIndex(y, j, k)];
        const PreparedColor &p = e.prepared[e.iSlot(i)];
        return dGetCIEDE2000WithChroma(c.v[0], c.v[1], c.v[2], c.w, p.v[0], p.v[1], p.v[2], p.w);
    }
    // The cheap lower bound.
    double dBound(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        return dGetCIEDE2000QuickBound(colors[iYJKTableIndex(y, j, k)], e.prepared[e.iSlot(i)]);
    }
    // The tight lower bound, at a quarter of a delta's cost.
    double dTightBound(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        return oGetCIEDE2000Range(bounds[keys[iYJKTableIndex(y, j, k)]], e.pixelBounds[e.iSlot(i)]).lower;
    }
};

// With an exponent other than 1.0 the kept Y is the first of the least
// raised errors. pow rises with its base, and bases more than a relative
// 1e-9 apart stay apart when raised (the exponent is at least 1e-3), so only
// the candidates that close to the least base are raised and compared, unless
// raising it leaves the normal range, where every candidate is raised.
// d[n] are the errors of Y = yLow + n*yStep, measured[n] whether d[n] is
// known (every candidate that may be in the band is); least the least d.
// Returns false when every candidate must be measured and raised.
bool bRaiseLeast(const double *d, const bool *measured, int32_t count, double least, double exponent,
                 int32_t yLow, int32_t yStep, Cell *cell)
{
    const double raised = pow(least, exponent);
    if (!(least > 0.0) || !(raised >= DBL_MIN) || !(raised <= DBL_MAX)) {
        for (int32_t n = 0; n < count; n++)
            if (!measured[n])
                return false;
        double kept = 0.0;
        for (int32_t n = 0; n < count; n++) {
            const double p = pow(d[n], exponent);
            if (n == 0 || p < kept) {
                kept = p;
                cell->y = static_cast<int8_t>(yLow + n * yStep);
            }
        }
        cell->value = kept;
        return true;
    }
    const double limit = least * (1.0 + 1e-9);
    bool first = true;
    double kept = 0.0;
    for (int32_t n = 0; n < count; n++)
        if (measured[n] && d[n] <= limit) {
            const double p = pow(d[n], exponent);
            if (first || p < kept) {
                kept = p;
                cell->y = static_cast<int8_t>(yLow + n * yStep);
                first = false;
            }
        }
    cell->value = kept;
    return true;
}

template <typename Error>
void vMeasureCell(const Engine &e, const Error &error, Cell &cell, const double *bounds, int32_t i, int32_t j,
                  int32_t k)
{
    const int32_t yLow = e.slotLow[e.iSlot(i)], yHigh = e.slotHigh[e.iSlot(i)], yStep = e.yStep;
    const int32_t count = (yHigh - yLow) / yStep + 1;
    if constexpr (!Error::kBounded) {
        cell.state = kExact;
        if (e.exponent == 1.0) {
            double kept = error.dDelta(i, yLow, j, k);
            int32_t keptY = yLow;
            for (int32_t y = yLow + yStep; y <= yHigh; y += yStep) {
                const double d = error.dDelta(i, y, j, k);
                if (d < kept) {
                    kept = d;
                    keptY = y;
                }
            }
            cell.value = kept;
            cell.y = static_cast<int8_t>(keptY);
            return;
        }
        double d[32];
        bool measured[32];
        double least = DBL_MAX;
        for (int32_t n = 0; n < count; n++) {
            d[n] = error.dDelta(i, yLow + n * yStep, j, k);
            measured[n] = true;
            least = d[n] < least ? d[n] : least;
        }
        bRaiseLeast(d, measured, count, least, e.exponent, yLow, yStep, &cell);
    } else {
        // Candidates by rising bound; measuring stops at the first bound
        // above the least error found (a relative 1e-9 above it for the band
        // of bRaiseLeast). The least error and, among equal ones, the
        // smallest Y is kept whatever the order of measuring.
        double bound[32], d[32] = {};
        bool measured[32] = {};
        int32_t order[32];
        const bool kept = cell.state != kUnknown && cell.kept;
        const uint32_t tight = kept ? cell.tight : 0;
        for (int32_t n = 0; n < count; n++) {
            bound[n] = kept ? bounds[n] : error.dBound(i, yLow + n * yStep, j, k);
            measured[n] = false;
            int32_t m = n;
            for (; m > 0 && bound[order[m - 1]] > bound[n]; m--)
                order[m] = order[m - 1];
            order[m] = n;
        }
        const double margin = e.exponent == 1.0 ? 1.0 : 1.0 + 1e-9;
        double least = DBL_MAX;
        int32_t leastIndex = -1;
        for (int32_t m = 0; m < count; m++) {
            const int32_t n = order[m];
            if (leastIndex >= 0 && bound[n] > least * margin)
                break;
            // A kept tight bound is in bound [n] already.
            if (leastIndex >= 0 && !(tight >> n & 1) && error.dTightBound(i, yLow + n * yStep, j, k) > least * margin)
                continue;
            d[n] = error.dDelta(i, yLow + n * yStep, j, k);
            measured[n] = true;
            if (leastIndex < 0 || d[n] < least || (d[n] == least && n < leastIndex)) {
                least = d[n];
                leastIndex = n;
            }
        }
        cell.state = kExact;
        if (e.exponent == 1.0) {
            cell.value = least;
            cell.y = static_cast<int8_t>(yLow + leastIndex * yStep);
            return;
        }
        if (!bRaiseLeast(d, measured, count, least, e.exponent, yLow, yStep, &cell)) {
            for (int32_t n = 0; n < count; n++)
                if (!measured[n]) {
                    d[n] = error.dDelta(i, yLow + n * yStep, j, k);
                    measured[n] = true;
                }
            bRaiseLeast(d, measured, count, least, e.exponent, yLow, yStep, &cell);
        }
    }
}

template <typename Error>
void vBoundCell(const Engine &e, const Error &error, Cell &cell, double *bounds, int32_t i, int32_t j, int32_t k)
{
    const int32_t yLow = e.slotLow[e.iSlot(i)], yHigh = e.slotHigh[e.iSlot(i)];
    cell.kept = bounds && (yHigh - yLow) / e.yStep + 1 <= kKeptBounds;
    cell.tight = 0;
    double low = DBL_MAX;
    for (int32_t y = yLow, n = 0; y <= yHigh; y += e.yStep, n++) {
        const double b = error.dBound(i, y, j, k);
        if (cell.kept)
            bounds[n] = b;
        low = b < low ? b : low;
    }
    if (e.exponent != 1.0)
        low = dRaiseLowerBound(low, e.exponent);
    cell.value = low;
    cell.state = kBound;
}

// A bound cell bounded anew with the tight bounds where the cheap ones are
// below what would let the cell rule its (J, K) out.
template <typename Error>
void vRefineCell(const Engine &e, const Error &error, Cell &cell, double *bounds, int32_t i, int32_t j, int32_t k,
                 double enough)
{
    double low = DBL_MAX;
    for (int32_t y = e.slotLow[e.iSlot(i)], n = 0; y <= e.slotHigh[e.iSlot(i)]; y += e.yStep, n++) {
        double b = cell.kept ? bounds[n] : error.dBound(i, y, j, k);
        if (b < enough) {
            const double tight = error.dTightBound(i, y, j, k);
            b = tight > b ? tight : b;
            if (cell.kept) {
                bounds[n] = b;
                cell.tight = static_cast<uint8_t>(cell.tight | 1u << n);
            }
        }
        low = b < low ? b : low;
    }
    if (e.exponent != 1.0)
        low = dRaiseLowerBound(low, e.exponent);
    cell.value = cell.value > low ? cell.value : low;
    cell.state = kRefined;
}

// Measures (J, K) as far as it may still win. The group's total is the sum
// of its pixels' least errors in pixel order; with the cells that are not
// measured yet counted at their bounds (or 0) the sum is a lower bound of
// it, as rounding never makes a sum of larger terms smaller.
template <typename Error>
void vEvaluate(Engine &e, const Error &error, int32_t j, int32_t k, int32_t order)
{
    const int32_t index = iCellIndex(j, k);
    Cell *c[4];
    double *bounds[4];
    for (int32_t i = 0; i < 4; i++) {
        c[i] = &e.cells[e.iSlot(i)][index];
        bounds[i] = Error::kBounded ? e.pdGetCellBounds(e.iSlot(i), index) : nullptr;
        if (c[i]->stamp != e.slotStamp[e.iSlot(i)]) {
            c[i]->stamp = e.slotStamp[e.iSlot(i)];
            c[i]->state = kUnknown;
        }
    }
    for (;;) {
        double sum = 0.0;
        for (int32_t i = 0; i < 4; i++)
            if (c[i]->state != kUnknown)
                sum += c[i]->value;
        const bool beaten =
            e.found ? sum > e.bestTotal || (sum == e.bestTotal && order > e.bestOrder) : !(sum < DBL_MAX);
        if (beaten)
            return;
        // The cell to work on: the least known one, and among those first the
        // pixels that keep their colours longest.
        int32_t next = -1;
        for (int32_t n = 0; n < 4; n++) {
            const int32_t i = e.order[n];
            if (c[i]->state != kExact && (next < 0 || c[i]->state < c[next]->state))
                next = i;
        }
        if (next < 0) {
            e.found = true;
            e.bestTotal = sum;
            e.enough = e.exponent == 1.0 ? sum : pow(sum, 1.0 / e.exponent) * (1.0 + 1e-9);
            e.bestOrder = order;
            e.bestJ = j;
            e.bestK = k;
            for (int32_t i = 0; i < 4; i++)
                e.bestY[i] = c[i]->y;
            return;
        }
        if constexpr (Error::kBounded) {
            // Every cell is bounded cheaply before any is bounded tightly, and
            // tightly before any is measured; before there is a best, bounds
            // rule nothing out.
            if (e.found && c[next]->state == kUnknown) {
                vBoundCell(e, error, *c[next], bounds[next], next, j, k);
                continue;
            }
            if (e.found && c[next]->state == kBound) {
                // With the exponent 1.0 the cell need only make up what the
                // others leave below the best.
                double enough = e.enough;
                if (e.exponent == 1.0 && e.found)
                    enough = e.bestTotal - (sum - c[next]->value);
                vRefineCell(e, error, *c[next], bounds[next], next, j, k, enough);
                continue;
            }
        }
        vMeasureCell(e, error, *c[next], bounds[next], next, j, k);
    }
}

// The window search. Every error is at least 0, so what the search in J-then-K
// order ends with is the first (J, K) in that order of the least total (a
// total of exactly 0 is such a one, which is why the search may stop there).
// That one can be found in any order, and measuring the estimate first gives
// a low total early that most others are soon known to exceed.
template <typename Error>
void vSearchWindow(Engine &e, const Error &error, const Window &w, int32_t seedJ, int32_t seedK, int32_t *y,
                   int32_t *j, int32_t *k)
{
    e.vSetRanges(w);
    e.found = false;
    e.bestTotal = DBL_MAX;
    e.bestOrder = INT32_MAX;
    e.enough = HUGE_VAL;
    const int32_t kCount = w.kHigh - w.kLow + 1;
    // A group converted again mostly ends where it ended before, with most
    // of that (J, K) measured already: it goes first, then the estimate.
    const bool last = e.lastKnown && e.lastJ >= w.jLow && e.lastJ <= w.jHigh && e.lastK >= w.kLow &&
                      e.lastK <= w.kHigh && (e.lastJ != seedJ || e.lastK != seedK);
    if (last)
        vEvaluate(e, error, e.lastJ, e.lastK, (e.lastJ - w.jLow) * kCount + (e.lastK - w.kLow));
    vEvaluate(e, error, seedJ, seedK, (seedJ - w.jLow) * kCount + (seedK - w.kLow));
    int32_t order = 0;
    for (int32_t jj = w.jLow; jj <= w.jHigh; jj++)
        for (int32_t kk = w.kLow; kk <= w.kHigh; kk++, order++) {
            if (e.found && e.bestTotal == 0.0 && order > e.bestOrder)
                goto done;
            if ((jj != seedJ || kk != seedK) && (!last || jj != e.lastJ || kk != e.lastK))
                vEvaluate(e, error, jj, kk, order);
        }
done:
    e.lastKnown = e.found;
    e.lastJ = e.bestJ;
    e.lastK = e.bestK;
    if (!e.found)
        return;
    for (int32_t i = 0; i < 4; i++)
        y[i] = e.bestY[i];
    *j = e.bestJ;
    *k = e.bestK;
}

// The kept error of pixel i for (J, K) as the search takes it: the first of
// the least raised errors over the pixel's Y range, and its Y.
template <typename Error>
double dKeepLeast(const Engine &e, const Error &error, int32_t i, int32_t yLow, int32_t yHigh, int32_t j,
                  int32_t k, int32_t *keptY)
{
    double kept = 0.0;
    for (int32_t y = yLow; y <= yHigh; y += e.yStep) {
        const double d = dApplyExponent(error.dDelta(i, y, j, k), e.exponent);
        if (y == yLow || d < kept) {
            kept = d;
            *keptY = y;
        }
    }
    return kept;
}

// The least error of every (J, K) of the window for pixel i into its block,
// the minimum taken without branches; with kRaise also the smallest error
// above the least into above.
template <bool kRaise, typename Error>
void vFillBlock(Engine &e, const Error &error, int32_t i, const Window &w, double *above)
{
    const int32_t nk = w.kHigh - w.kLow + 1;
    const int32_t yLow = w.yLow[i], yHigh = w.yHigh[i], yStep = e.yStep;
    double *least = e.block[e.iSlot(i)];
    auto take = [&](double d, int32_t c) {
        const double l = least[c];
        least[c] = d < l ? d : l;
        if constexpr (kRaise) {
            const double a = above[c];
            above[c] = d < l ? l : (d > l && d < a ? d : a);
        }
    };
    if constexpr (Error::kLevels) {
        // The three squared differences by the level each depends on, over
        // the values that the window reaches.
        const LevelTables &t = oGetLevelTables();
        const int32_t gLow = yLow + w.kLow, gHigh = yHigh + w.kHigh;
        const int32_t rLow = yLow + w.jLow, rHigh = yHigh + w.jHigh;
        const int32_t nLow = 5 * yLow - 2 * w.jHigh - w.kHigh, nHigh = 5 * yHigh - 2 * w.jLow - w.kLow;
        double green[16], red[16], blue[48];
        for (int32_t v = gLow; v <= gHigh; v++)
            green[v - gLow] = e.green[e.iSlot(i)][t.clamp[v + 32]];
        for (int32_t v = rLow; v <= rHigh; v++)
            red[v - rLow] = e.red[e.iSlot(i)][t.clamp[v + 32]];
        // Reversed, so that it runs with K.
        for (int32_t n = nLow; n <= nHigh; n++)
            blue[nHigh - n] = e.blue[e.iSlot(i)][t.blue[n + 93]];
        for (int32_t y = yLow; y <= yHigh; y += yStep)
            for (int32_t j = w.jLow; j <= w.jHigh; j++) {
                const double r = red[y + j - rLow];
                const double *g = green + (y + w.kLow - gLow);
                const double *b = blue + (nHigh - 5 * y + 2 * j + w.kLow);
                const int32_t row = (j - w.jLow) * nk;
                for (int32_t n = 0; n < nk; n++) {
                    double d = (g[n] + r) + b[n];
                    if constexpr (Error::kBrightness)
                        d += error.dBrightnessTerm(i, y, j, w.kLow + n);
                    take(d, row + n);
                }
            }
    } else {
        for (int32_t j = w.jLow; j <= w.jHigh; j++)
            for (int32_t k = w.kLow; k <= w.kHigh; k++) {
                const int32_t c = (j - w.jLow) * nk + (k - w.kLow);
                for (int32_t y = yLow; y <= yHigh; y += yStep)
                    take(error.dDelta(i, y, j, k), c);
            }
    }
}

// Fills the block of pixel i for window w: the least error of every (J, K),
// the minimum taken without branches.
template <typename Error>
void vComputeBlock(Engine &e, const Error &error, int32_t i, const Window &w)
{
    const int32_t cells = (w.jHigh - w.jLow + 1) * (w.kHigh - w.kLow + 1);
    for (int32_t c = 0; c < cells; c++)
        e.block[e.iSlot(i)][c] = e.blockAbove[e.iSlot(i)][c] = HUGE_VAL;
    if (e.exponent == 1.0) {
        vFillBlock<false>(e, error, i, w, e.blockAbove[e.iSlot(i)]);
    } else {
        vFillBlock<true>(e, error, i, w, e.blockAbove[e.iSlot(i)]);
        for (int32_t c = 0; c < cells; c++)
            e.blockRaised[e.iSlot(i)][c] = NAN;
    }
    e.blockWindow[e.iSlot(i)] = w;
    e.blockKnown[e.iSlot(i)] = true;
}

// The kept raised error of cell c, (J, K), of pixel i's block: the least
// error raised, unless another error lies within a relative 1e-9 above it
// (see bRaiseLeast) or raising leaves the normal range.
template <typename Error>
double dRaisedCell(Engine &e, const Error &error, int32_t i, const Window &w, int32_t c, int32_t j, int32_t k)
{
    double &raised = e.blockRaised[e.iSlot(i)][c];
    if (raised == raised)
        return raised;
    const double least = e.block[e.iSlot(i)][c];
    const double p = pow(least, e.exponent);
    if (least > 0.0 && p >= DBL_MIN && p <= DBL_MAX && !(e.blockAbove[e.iSlot(i)][c] <= least * (1.0 + 1e-9))) {
        raised = p;
    } else {
        int32_t y;
        raised = dKeepLeast(e, error, i, w.yLow[i], w.yHigh[i], j, k, &y);
    }
    return raised;
}

inline bool bSameWindow(const Window &a, const Window &b, int32_t i)
{
    return a.jLow == b.jLow && a.jHigh == b.jHigh && a.kLow == b.kLow && a.kHigh == b.kHigh &&
           a.yLow[i] == b.yLow[i] && a.yHigh[i] == b.yHigh[i];
}

// The area search from the blocks of the 4 pixels. With the exponent 1.0 the
// totals are the blocks' sums, taken in the search's own order. Otherwise
// raising costs a pow a cell, and most cells need none: the sum of four
// errors each raised to e is at least 4^(1-e) times their sum raised to e
// (at least that sum raised to e when e < 1), so a (J, K) whose plain sum
// is past the bound that the best total gives cannot win. The best is then
// looked for as the window search of vSearchWindow does, from the estimate.
template <typename Error>
void vSearchBlocks(Engine &e, const Error &error, const Window &w, int32_t seedJ, int32_t seedK, int32_t *y,
                   int32_t *j, int32_t *k)
{
    for (int32_t i = 0; i < 4; i++)
        if (!e.blockKnown[e.iSlot(i)] || !bSameWindow(e.blockWindow[e.iSlot(i)], w, i))
            vComputeBlock(e, error, i, w);
    const int32_t nk = w.kHigh - w.kLow + 1;
    double best = DBL_MAX;
    int32_t bestJ = 0, bestK = 0;
    bool found = false;
    if (e.exponent == 1.0) {
        for (int32_t jj = w.jLow; jj <= w.jHigh; jj++)
            for (int32_t kk = w.kLow; kk <= w.kHigh; kk++) {
                const int32_t c = (jj - w.jLow) * nk + (kk - w.kLow);
                const double total = 0.0 + e.block[e.iSlot(0)][c] + e.block[e.iSlot(1)][c] + e.block[e.iSlot(2)][c] + e.block[e.iSlot(3)][c];
                if (total < best) {
                    best = total;
                    bestJ = jj;
                    bestK = kk;
                    found = true;
                    if (total == 0.0)
                        goto done;
                }
            }
    } else {
        const double factor = e.exponent >= 1.0 ? pow(4.0, (e.exponent - 1.0) / e.exponent) : 1.0;
        double limit = HUGE_VAL; // plain sums above it cannot win
        int32_t bestOrder = INT32_MAX;
        auto evaluate = [&](int32_t jj, int32_t kk, int32_t order) {
            const int32_t c = (jj - w.jLow) * nk + (kk - w.kLow);
            const double plain = 0.0 + e.block[e.iSlot(0)][c] + e.block[e.iSlot(1)][c] + e.block[e.iSlot(2)][c] + e.block[e.iSlot(3)][c];
            if (plain > limit)
                return;
            double total = 0.0;
            for (int32_t i = 0; i < 4; i++)
                total += dRaisedCell(e, error, i, w, c, jj, kk);
            const bool better = found ? total < best || (total == best && order < bestOrder) : total < DBL_MAX;
            if (!better)
                return;
            found = true;
            best = total;
            bestOrder = order;
            bestJ = jj;
            bestK = kk;
            // Margins of a relative 1e-9 cover every rounding of the sums and
            // of pow; near the bottom of the range raised errors may vanish,
            // so nothing is ruled out there.
            limit = best >= 1e-290 ? pow(best, 1.0 / e.exponent) * factor * (1.0 + 1e-9) : HUGE_VAL;
        };
        evaluate(seedJ, seedK, (seedJ - w.jLow) * nk + (seedK - w.kLow));
        int32_t order = 0;
        for (int32_t jj = w.jLow; jj <= w.jHigh; jj++)
            for (int32_t kk = w.kLow; kk <= w.kHigh; kk++, order++) {
                if (found && best == 0.0 && order > bestOrder)
                    goto done;
                if (jj != seedJ || kk != seedK)
                    evaluate(jj, kk, order);
            }
    }
done:
    if (!found)
        return;
    *j = bestJ;
    *k = bestK;
    for (int32_t i = 0; i < 4; i++)
        dKeepLeast(e, error, i, w.yLow[i], w.yHigh[i], bestJ, bestK, &y[i]);
}

// The descent's bounds with the costly method: the lightness bound, then
// the tight one; a measured error is its own bound.
template <typename Error>
struct DescentBound {
    static constexpr int32_t kStages = 2;
    const Engine &e;
    const Error &error;
    double operator()(int32_t i, int32_t y, int32_t j, int32_t k, int32_t stage) const
    {
        const uint32_t entry = static_cast<uint32_t>(iYJKTableIndex(y, j, k));
        const Measured &m = e.memo[e.iSlot(i)][(entry * 2654435761u) >> (32 - kMemoBits)];
        if (m.stamp == e.memoStamp[e.iSlot(i)] && m.entry == entry)
            return m.value;
        const double b = stage == 0 ? error.dBound(i, y, j, k) : error.dTightBound(i, y, j, k);
        if (e.exponent == 1.0)
            return b;
        return dRaiseLowerBound(b, e.exponent);
    }
};

template <typename Error>
void vSearchFast(Engine &e, const Error &error, uint32_t method, const int32_t *estimate, int32_t estimateJ,
                 int32_t estimateK, int32_t *y, int32_t *j, int32_t *k)
{
    if (method == RGB2YJKMethod::GradientDescent) {
        if constexpr (Error::kBounded) {
            auto slot = [&](int32_t i, int32_t yy, int32_t jj, int32_t kk) -> Measured & {
                const uint32_t entry = static_cast<uint32_t>(iYJKTableIndex(yy, jj, kk));
                return e.memo[e.iSlot(i)][(entry * 2654435761u) >> (32 - kMemoBits)];
            };
            vDescend(
                y, j, k, e.yStep,
                [&](int32_t i, int32_t yy, int32_t jj, int32_t kk) {
                    Measured &m = slot(i, yy, jj, kk);
                    const uint32_t entry = static_cast<uint32_t>(iYJKTableIndex(yy, jj, kk));
                    if (m.stamp != e.memoStamp[e.iSlot(i)] || m.entry != entry) {
                        m.entry = entry;
                        m.stamp = e.memoStamp[e.iSlot(i)];
                        m.value = dApplyExponent(error.dDelta(i, yy, jj, kk), e.exponent);
                    }
                    return m.value;
                },
                DescentBound<Error>{e, error});
        } else {
            vDescend(y, j, k, e.yStep, [&](int32_t i, int32_t yy, int32_t jj, int32_t kk) {
                return dApplyExponent(error.dDelta(i, yy, jj, kk), e.exponent);
            });
        }
        return;
    }
    const Window w = oGetWindow(estimate, estimateJ, estimateK, method == RGB2YJKMethod::BruteForce, e.yStep);
    if (!Error::kBounded && method == RGB2YJKMethod::AreaSearch)
        vSearchBlocks(e, error, w, estimateJ, estimateK, y, j, k);
    else
        vSearchWindow(e, error, w, estimateJ, estimateK, y, j, k);
}

bool bSameBits(double a, double b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Conversion.

YJKConverter::YJKConverter(uint32_t method, uint8_t screen10, double exponent, uint32_t deltaMethod,
                           double brightnessWeight)
    : method_(method), screen10_(screen10), exponent_(exponent), deltaMethod_(deltaMethod),
      brightnessWeight_(brightnessWeight), engine_(new (std::nothrow) Engine())
{
    vSetArguments(method, screen10, exponent, deltaMethod, brightnessWeight);
    if (engine_)
        engine_->vForget();
}

YJKConverter::~YJKConverter()
{
    delete engine_;
}

void YJKConverter::vSetArguments(uint32_t method, uint8_t screen10, double exponent, uint32_t deltaMethod,
                                 double brightnessWeight)
{
    const bool same = method == method_ && screen10 == screen10_ && bSameBits(exponent, exponent_) &&
                      deltaMethod == deltaMethod_ && bSameBits(brightnessWeight, brightnessWeight_);
    method_ = method;
    screen10_ = screen10;
    exponent_ = exponent;
    deltaMethod_ = deltaMethod;
    brightnessWeight_ = brightnessWeight;
    if (!engine_)
        return;
    if (!same)
        engine_->vForget();
    if (deltaMethod == DeltaMethod::CIEDE2000 && !engine_->cellBounds)
        engine_->cellBounds.reset(new (std::nothrow) double[static_cast<size_t>(kSlots) * kCells * kKeptBounds]);
    engine_->deltaMethod = deltaMethod;
    engine_->exponent = exponent;
    engine_->brightnessWeight = brightnessWeight;
    engine_->yStep = screen10 ? 2 : 1;
}

void YJKConverter::vConvert(const Color *pixels, uint8_t *bytes, Color *rendered, int32_t settled)
{
    if (engine_) {
        // The settled pixels first, then the others from the last.
        int32_t n = 0;
        for (int32_t i = 0; i < 4 && i < settled; i++)
            engine_->order[n++] = i;
        for (int32_t i = 3; n < 4; i--)
            engine_->order[n++] = i;
    }
    int32_t y[4], j, k;
    const int32_t yStep = screen10_ ? 2 : 1;
    if (method_ == RGB2YJKMethod::Standard) {
        vEstimateYJK(pixels, kYJKStandardMatrix, y, &j, &k);
    } else {
        vEstimateYJK(pixels, kYJKLeastSquaresMatrix, y, &j, &k);
    }
    if (screen10_)
        for (int32_t i = 0; i < 4; i++)
            y[i] &= ~1;

    if (method_ == RGB2YJKMethod::GradientDescent || method_ == RGB2YJKMethod::AreaSearch ||
        method_ == RGB2YJKMethod::BruteForce) {
        const int32_t estimate[4] = {y[0], y[1], y[2], y[3]};
        const int32_t estimateJ = j, estimateK = k;
        const bool whole = method_ == RGB2YJKMethod::BruteForce;
        // Nothing improves on the start only when every total is at least
        // the largest double; brute force then keeps zeros.
        if (whole) {
            y[0] = y[1] = y[2] = y[3] = 0;
            j = k = 0;
        }
        // The fast path relies on errors that are finite or infinite numbers
        // at least 0 and on an exponent that keeps distinct errors apart.
        const bool fast = engine_ && deltaMethod_ < DeltaMethod::Count && std::isfinite(brightnessWeight_) &&
                          (exponent_ == 1.0 || (exponent_ >= 1e-3 && exponent_ <= 1e3));
        if (!fast) {
            if (method_ == RGB2YJKMethod::GradientDescent) {
                const Color *table = poGetYJKToRGBTable();
                vDescend(y, &j, &k, yStep, [&](int32_t i, int32_t yy, int32_t jj, int32_t kk) {
                    return dColorDelta(&table[iYJKTableIndex(yy, jj, kk)].R, &pixels[i].R, exponent_, 255.0,
                                       deltaMethod_, brightnessWeight_);
                });
            } else {
                vSearchPlainly(pixels, oGetWindow(estimate, estimateJ, estimateK, whole, yStep), yStep, exponent_,
                               deltaMethod_, brightnessWeight_, y, &j, &k);
            }
        } else {
            Engine &e = *engine_;
            vEnsurePrepared(deltaMethod_);
            for (int32_t i = 0; i < 4; i++)
                e.vSetPixel(i, pixels[i]);
            const LevelTables &t = oGetLevelTables();
            switch (deltaMethod_) {
            case DeltaMethod::RGB:
                vSearchFast(e, RGBError{e, t}, method_, estimate, estimateJ, estimateK, y, &j, &k);
                break;
            case DeltaMethod::Tessel:
                vSearchFast(e, TesselError{e, t, g_adTesselBrightness, brightnessWeight_}, method_, estimate,
                            estimateJ, estimateK, y, &j, &k);
                break;
            case DeltaMethod::CIEDE2000:
                vSearchFast(e, CIEDE2000Error{e, g_aoCIEDE2000Colors, g_aoCIEDE2000Bounds, g_aiColorKeys}, method_, estimate, estimateJ, estimateK, y,
                            &j, &k);
                break;
            default:
                vSearchFast(e, CoordinateError{e, g_adCoordinates[iCoordinateTable(deltaMethod_)]}, method_,
                            estimate, estimateJ, estimateK, y, &j, &k);
                break;
            }
        }
    }

    vEncodeYJKGroup(y, j, k, bytes);
    const Color *table = poGetYJKToRGBTable();
    for (int32_t i = 0; i < 4; i++)
        rendered[i] = table[iYJKTableIndex(y[i], j, k)];
}

void vConvertRGBToYJK(const Color *pixels, uint8_t *bytes, Color *rendered, uint32_t method, uint8_t screen10,
                      double exponent, uint32_t deltaMethod, double brightnessWeight)
{
    // One converter for each thread, kept between calls: its tables stay
    // valid while the arguments stay the same.
    static thread_local std::unique_ptr<YJKConverter> converter;
    if (!converter)
        converter.reset(new (std::nothrow)
                            YJKConverter(method, screen10, exponent, deltaMethod, brightnessWeight));
    if (converter) {
        converter->vSetArguments(method, screen10, exponent, deltaMethod, brightnessWeight);
        converter->vConvert(pixels, bytes, rendered);
        return;
    }
    YJKConverter once(method, screen10, exponent, deltaMethod, brightnessWeight);
    once.vConvert(pixels, bytes, rendered);
}
