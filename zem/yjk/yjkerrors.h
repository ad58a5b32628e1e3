#ifndef ZEM_YJKERRORS_H
#define ZEM_YJKERRORS_H

// The colour errors of the YJK searches by DeltaMethod, each giving the bits
// of dColorDelta (the table colour of (Y, J, K), the pixel, 1.0, 255.0,
// method, brightness weight) without the exponent, and the tables they read.
//
// YJKErrorTables holds what the errors of one DeltaMethod read for every
// YJK colour. It is read-only once made, so that several YJKConverters, one
// on each thread, may share one; its owners are the conversions that hold it
// (oGetYJKErrorTables). YJKPixel holds what the errors read of one pixel; a
// YJKConverter keeps its own.

#include "ciede2000bound.h"
#include "color.h"
#include "yjk.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// What the errors know of one pixel.
struct YJKPixel {
    // RGB and Tessel: the squared difference of each component from each
    // 5-bit level as the rule expands it.
    double green[32];
    double red[32];
    double blue[32];
    PreparedColor prepared;
    CIEDE2000BoundColor bound; // CIEDE2000
    // CIEDE2000: the pixel's delta from each YJK colour by colour key, where
    // the tables hold them for its colour (white); else null.
    const double *tabulated;
};

// The rule's steps by lookup: the 5-bit level of Y + J and Y + K, and of
// blue from n = 5Y - 2J - K; and each level's 8-bit expansion over 255, as
// colours are prepared.
struct YJKLevelTables {
    int8_t clamp[95];     // clamp (v, 0, 31) at v + 32, for v = -32..62
    int8_t blue[345];     // the blue level of n at n + 93, for n = -93..251
    double component[32];
};

class YJKErrorTables {
public:
    // The tables of one DeltaMethod: XYZ, LAB and Oklab keep the three
    // coordinates of every YJK colour, CIEDE2000 its whole prepared colour
    // and the bound colour of each distinct colour, Tessel the brightness
    // (its other terms come from the levels), RGB the levels alone.
    explicit YJKErrorTables(uint32_t deltaMethod);
    ~YJKErrorTables();
    YJKErrorTables(const YJKErrorTables &) = delete;
    YJKErrorTables &operator=(const YJKErrorTables &) = delete;

    uint32_t iGetDeltaMethod() const { return deltaMethod_; }
    // False for an unknown method and when there was no memory for them.
    bool bIsUsable() const { return usable_; }

    // What the errors read of the pixel of colour c.
    void vPreparePixel(const Color &c, YJKPixel *pixel) const;

    // CIEDE2000: works out white's delta from every YJK colour, once, for
    // the pixels that read them from then on (vPreparePixel). Screen 10
    // converts each group again with white in the place of every pixel
    // that takes a palette colour, and white's deltas are the same in
    // every group. Without the memory for them nothing is tabulated.
    void vTabulateWhite() const;

    const YJKLevelTables &oGetLevels() const { return levels_; }
    // By table entry (iYJKTableIndex): 3 coordinates each, the prepared
    // colour, the key of the distinct colour and the Tessel brightness.
    const double *pdGetCoordinates() const { return coordinates_.get(); }
    const PreparedColor *poGetCIEDE2000Colors() const { return colors_.get(); }
    const uint16_t *piGetColorKeys() const { return keys_.get(); }
    const double *pdGetTesselBrightness() const { return brightness_.get(); }
    // By colour key.
    const CIEDE2000BoundColor *poGetCIEDE2000Bounds() const { return bounds_.get(); }

    // The 8-bit expansion of a level v lies in 8v..8v+7, so the top 5 bits of
    // each component give a key of the colour.
    static int32_t iColorKey(const Color &c) { return (c.R >> 3) << 10 | (c.G >> 3) << 5 | (c.B >> 3); }
    static constexpr int32_t kColorKeys = 32768;

private:
    uint32_t deltaMethod_;
    bool usable_;
    YJKLevelTables levels_;
    std::unique_ptr<double[]> coordinates_;
    std::unique_ptr<PreparedColor[]> colors_;
    std::unique_ptr<uint16_t[]> keys_;
    std::unique_ptr<double[]> brightness_;
    std::unique_ptr<CIEDE2000BoundColor[]> bounds_;
    // The keys of the distinct colours, and white's deltas from them once
    // tabulated (published through whiteDeltas_).
    std::unique_ptr<uint16_t[]> distinctKeys_;
    int32_t distinctCount_;
    mutable std::once_flag whiteOnce_;
    mutable std::unique_ptr<double[]> whiteTable_;
    mutable std::atomic<const double *> whiteDeltas_;
};

// The tables that conversions of method and deltaMethod read, shared, or
// null when they read none (the estimates, an unknown DeltaMethod) or there
// is no memory for them. A conversion holds them while it runs. The last
// ones made are also kept for the next conversion, since the preview
// converts again and again with one method and making them costs as much as
// a small conversion: they are freed when another DeltaMethod is asked for,
// and at exit.
std::shared_ptr<const YJKErrorTables> oGetYJKErrorTables(uint32_t method, uint32_t deltaMethod);

// The errors. places[i] is what the errors read of the group's pixel i.

// RGB: the delta's three squared differences depend on Y + K, Y + J and
// 5Y - 2J - K alone, so each is looked up.
inline double dGetYJKLevelDelta(const YJKLevelTables &t, const YJKPixel &p, int32_t y, int32_t j, int32_t k)
{
    return (p.green[t.clamp[y + k + 32]] + p.red[t.clamp[y + j + 32]]) + p.blue[t.blue[5 * y - 2 * j - k + 93]];
}

struct YJKRGBError {
    static constexpr bool kBounded = false;
    static constexpr bool kLevels = true;
    static constexpr bool kBrightness = false;
    const YJKLevelTables &t;
    const YJKPixel *const *places;
    double dDelta(int32_t i, int32_t y, int32_t j, int32_t k) const { return dGetYJKLevelDelta(t, *places[i], y, j, k); }
    double dBrightnessTerm(int32_t, int32_t, int32_t, int32_t) const { return 0.0; }
};

// Tessel: RGB's terms and the brightness term.
struct YJKTesselError {
    static constexpr bool kBounded = false;
    static constexpr bool kLevels = true;
    static constexpr bool kBrightness = true;
    const YJKLevelTables &t;
    const YJKPixel *const *places;
    const double *brightness;
    double weight;
    double dDelta(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        return dGetYJKLevelDelta(t, *places[i], y, j, k) + dBrightnessTerm(i, y, j, k);
    }
    double dBrightnessTerm(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        return dSquare(weight * (brightness[iYJKTableIndex(y, j, k)] - places[i]->prepared.w));
    }
};

// XYZ, LAB and Oklab.
struct YJKCoordinateError {
    static constexpr bool kBounded = false;
    static constexpr bool kLevels = false;
    const double *coordinates;
    const YJKPixel *const *places;
    double dDelta(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        const double *c = coordinates + 3 * iYJKTableIndex(y, j, k);
        const PreparedColor &p = places[i]->prepared;
        return dSquare(c[0] - p.v[0]) + dSquare(c[1] - p.v[1]) + dSquare(c[2] - p.v[2]);
    }
};

// CIEDE2000 is costly: lower bounds let most candidates go unmeasured.
struct YJKCIEDE2000Error {
    static constexpr bool kBounded = true;
    static constexpr bool kLevels = false;
    const PreparedColor *colors;
    const CIEDE2000BoundColor *bounds;
    const uint16_t *keys;
    const YJKPixel *const *places;
    // A tabulated delta is also its own bound, dearer than none.
    double dDelta(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        const int32_t n = iYJKTableIndex(y, j, k);
        if (const double *tabulated = places[i]->tabulated)
            return tabulated[keys[n]];
        const PreparedColor &c = colors[n];
        const PreparedColor &p = places[i]->prepared;
        return dGetCIEDE2000WithChroma(c.v[0], c.v[1], c.v[2], c.w, p.v[0], p.v[1], p.v[2], p.w);
    }
    // The cheap lower bound.
    double dBound(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        const int32_t n = iYJKTableIndex(y, j, k);
        if (const double *tabulated = places[i]->tabulated)
            return tabulated[keys[n]];
        return dGetCIEDE2000QuickBound(colors[n], places[i]->prepared);
    }
    // The tight lower bound, at a quarter of a delta's cost.
    double dTightBound(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        const int32_t n = iYJKTableIndex(y, j, k);
        if (const double *tabulated = places[i]->tabulated)
            return tabulated[keys[n]];
        return dGetCIEDE2000RangeLowerBound(bounds[keys[n]], places[i]->bound);
    }
};

#endif
