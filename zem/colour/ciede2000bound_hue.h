#ifndef ZEM_CIEDE2000BOUND_HUE_H
#define ZEM_CIEDE2000BOUND_HUE_H

// What the CIEDE2000 bounds know of a colour's hue and of the mean hue of a
// pair, on which T of S_H and the rotation term depend. ciede2000bound.h
// includes this header with the bounds that use it: include that one.
//
// The delta takes the hue h' = atan2(b, (1 + G)*a) at the pair's chroma
// factor 1 + G, G from 0 to 0.5, so a colour alone knows its hue only within
// the range that those factors give. From the two ranges a pair bounds its
// mean hue, and with it T and dTheta.

#include "ciede2000bound_margins.h"
#include "ciede2000bound_tables.h"

#include <cmath>
#include <cstdint>

inline double dMin(double a, double b)
{
    return a < b ? a : b;
}

inline double dMax(double a, double b)
{
    return a > b ? a : b;
}

// What the bounds need of one colour.
struct CIEDE2000BoundColor {
    enum : uint8_t { Hued, Achromatic, Unknown };
    double l;
    double a;
    double b;
    double c; // sqrt(a*a + b*b)
    // Range of the hue angle h' in degrees, a little widened; only for Hued.
    double hueLow;
    double hueHigh;
    // Hued: how fast, in degrees, h' moves at most as the chroma factor
    // grows from 1, with the sign of the way it moves (toward the a axis),
    // a little widened. Its hue is at factor 1 at one end of the range, that
    // which lies against the way it moves.
    float hueTurn;
    // Hued: its chroma C' is never below the threshold under which the delta
    // takes the hue as 0; Achromatic: always below; Unknown: either, or the
    // range would wrap at 0 degrees.
    uint8_t hueKind;
};

// The ranges that the mean hue of a pair may lie in, one for each way of
// taking the mean that the two hue ranges allow. count 0: any hue.
struct MeanHueRanges {
    int32_t count;
    double low[3];
    double high[3];
};

inline MeanHueRanges oGetMeanHueRanges(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second)
{
    MeanHueRanges ranges;
    ranges.count = 0;
    if (first.hueKind == CIEDE2000BoundColor::Unknown || second.hueKind == CIEDE2000BoundColor::Unknown)
        return ranges;
    const double margin = kCIEDE2000HueMargin;
    auto add = [&](double low, double high) {
        ranges.low[ranges.count] = low - margin;
        ranges.high[ranges.count] = high + margin;
        ranges.count++;
    };
    if (first.hueKind == CIEDE2000BoundColor::Achromatic || second.hueKind == CIEDE2000BoundColor::Achromatic) {
        // The mean is then the sum of the two hues, the achromatic ones 0.
        const bool hued1 = first.hueKind == CIEDE2000BoundColor::Hued;
        const bool hued2 = second.hueKind == CIEDE2000BoundColor::Hued;
        add((hued1 ? first.hueLow : 0.0) + (hued2 ? second.hueLow : 0.0),
            (hued1 ? first.hueHigh : 0.0) + (hued2 ? second.hueHigh : 0.0));
        return ranges;
    }
    const double differenceLow = first.hueLow - second.hueHigh;
    const double differenceHigh = first.hueHigh - second.hueLow;
    const double smallest =
        differenceLow <= 0.0 && differenceHigh >= 0.0 ? 0.0 : dMin(fabs(differenceLow), fabs(differenceHigh));
    const double largest = dMax(fabs(differenceLow), fabs(differenceHigh));
    const double sumLow = first.hueLow + second.hueLow;
    const double sumHigh = first.hueHigh + second.hueHigh;
    if (smallest <= 180.0 + margin)
        add(sumLow / 2.0, sumHigh / 2.0);
    if (largest > 180.0 - margin) {
        if (sumLow < 360.0 + margin)
            add((sumLow + 360.0) / 2.0, (sumHigh + 360.0) / 2.0);
        if (sumHigh >= 360.0 - margin)
            add((sumLow - 360.0) / 2.0, (sumHigh - 360.0) / 2.0);
    }
    return ranges;
}

// How far the mean hue is at least from 275 degrees.
inline double dGetMeanHueDistance(const MeanHueRanges &ranges)
{
    if (ranges.count == 0)
        return 0.0;
    double d = 1e300;
    for (int32_t i = 0; i < ranges.count; i++) {
        const double low = ranges.low[i], high = ranges.high[i];
        d = dMin(d, 275.0 < low ? low - 275.0 : (275.0 > high ? 275.0 - high : 0.0));
    }
    return d;
}

inline double dGetMeanHueDistance(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second)
{
    return dGetMeanHueDistance(oGetMeanHueRanges(first, second));
}

// sin(2*dTheta) at most for a mean hue at least the given distance from 275.
inline double dGetRotationBound(double meanHueDistance)
{
    const int32_t k =
        meanHueDistance < kRotationBounds - 1 ? static_cast<int32_t>(meanHueDistance) : kRotationBounds - 1;
    return kCIEDE2000RotationBoundTable[k];
}

// Bounds of T over the mean hue ranges, from the 1-degree bins.
inline void vGetTRange(const MeanHueRanges &ranges, double *low, double *high)
{
    double tLow = kCIEDE2000TLowest, tHigh = kCIEDE2000THighest;
    if (ranges.count > 0) {
        tLow = 1e300;
        tHigh = -1e300;
        for (int32_t i = 0; i < ranges.count; i++) {
            const double from = ranges.low[i] > 0.0 ? ranges.low[i] : 0.0;
            const double to = ranges.high[i] < 360.0 ? ranges.high[i] : 360.0;
            if (!(to - from <= 90.0)) {
                tLow = kCIEDE2000TLowest;
                tHigh = kCIEDE2000THighest;
                break;
            }
            for (int32_t k = static_cast<int32_t>(from); k <= static_cast<int32_t>(to); k++) {
                tLow = dMin(tLow, kCIEDE2000TLowTable[k]);
                tHigh = dMax(tHigh, kCIEDE2000THighTable[k]);
            }
        }
    }
    *low = tLow;
    *high = tHigh;
}

// The same from the fine bins, for ranges of at most 2 degrees.
inline void vGetTRangeFine(const MeanHueRanges &ranges, double *low, double *high)
{
    double tLow = 1e300, tHigh = -1e300;
    for (int32_t i = 0; i < ranges.count; i++) {
        const double from = ranges.low[i] > 0.0 ? ranges.low[i] : 0.0;
        const double to = ranges.high[i] < 360.0 ? ranges.high[i] : 360.0;
        if (!(to - from <= 2.0)) {
            vGetTRange(ranges, low, high);
            return;
        }
        const int32_t last = static_cast<int32_t>(to * kTFineBinsPerDegree);
        for (int32_t k = static_cast<int32_t>(from * kTFineBinsPerDegree); k <= last; k++) {
            tLow = dMin(tLow, kCIEDE2000TFineLowTable[k]);
            tHigh = dMax(tHigh, kCIEDE2000TFineHighTable[k]);
        }
    }
    if (ranges.count == 0) {
        vGetTRange(ranges, low, high);
        return;
    }
    *low = tLow;
    *high = tHigh;
}

// The hue range of a colour for the chroma factor 1 + g of one pair: with
// f >= 1 the hue atan2(b, f*a) moves at most |a*b|/(a^2 + b^2) radians per
// unit of f, so by the pair's factor it has moved at most g times that from
// its hue at factor 1, one way.
inline CIEDE2000BoundColor oNarrowCIEDE2000Hue(const CIEDE2000BoundColor &color, double g)
{
    CIEDE2000BoundColor narrowed = color;
    if (color.hueKind != CIEDE2000BoundColor::Hued)
        return narrowed;
    const double reach =
        color.hueTurn * (g * (1.0 + kCIEDE2000InputRelativeMargin) + kCIEDE2000FactorAbsoluteMargin);
    const double margin = kCIEDE2000NarrowedHueMargin;
    if (reach < 0.0)
        narrowed.hueLow = dMax(color.hueLow, color.hueHigh + reach - margin);
    else
        narrowed.hueHigh = dMin(color.hueHigh, color.hueLow + reach + margin);
    return narrowed;
}

#endif
