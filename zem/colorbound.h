#ifndef ZEM_COLORBOUND_H
#define ZEM_COLORBOUND_H

#include "color.h"

#include <cmath>
#include <cstdint>

// Bounds of the CIEDE2000 difference dGetCIEDE2000WithChroma, for searches
// that keep only a strictly smaller delta (or, on equal deltas, the earlier
// candidate): a candidate whose lower bound is above the best delta so far
// cannot win, and one whose upper bound is below it wins, so neither delta
// need be measured. Each bound keeps a margin (a relative 1e-9 and 1e-6) far
// above every rounding difference between it and the delta as computed.
//
// Why they hold. The squared difference is
//   termL^2 + termC^2 + termH^2 + R_T*termC*termH,
// and |R_T| = |sin(2*dTheta)|*R_C with dTheta <= 30 degrees and R_C <= 2.
// Since |termC*termH| <= (termC^2 + termH^2)/2, the last three terms lie
// between 1 - |R_T|/2 and 1 + |R_T|/2 times termC^2 + termH^2, and
// 1 - |R_T|/2 >= 1 - sin(60) > 0.13. termH = dH'/S_H, and dH'^2 = (da')^2 + (db)^2 - dC'^2 (the chord
// between the two colours in the a'b' plane, less the chroma difference);
// S_H = 1 + 0.015*C'*T with T between 0.34 and 1.93 by the mean hue. R_T is
// large only where the mean hue is near 275 degrees. Each colour keeps the
// range of its hue over every chroma factor 1 + G that a pair can give it (G
// is 0 to 0.5); from the two ranges a pair bounds its mean hue, and with it
// T and dTheta.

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
    // Hued: its chroma C' is never below the 1e-12 under which the delta
    // takes the hue as 0; Achromatic: always below; Unknown: either, or the
    // range would wrap at 0 degrees.
    uint8_t hueKind;
};

// From a colour prepared for DeltaMethod::CIEDE2000 (L, a, b; w the chroma).
// oneHue: one atan2 instead of two, for a hue range a little wider.
CIEDE2000BoundColor oPrepareCIEDE2000Bound(const PreparedColor &prepared, bool oneHue = false);

// 1/S_L^2 at most for |L'mean - 50| in [k/16, (k+1)/16), k = 0..kLightnessBins-1:
// S_L grows with the distance from 50, so each entry holds the value at the
// upper end of its bin.
constexpr int32_t kLightnessBins = 1024;
extern const double *const kCIEDE2000LightnessWeightTable;

// The lightness term alone, from a table: a cheap first test. 0 (no bound)
// for lightnesses far outside 0..100.
inline double dGetCIEDE2000LightnessBound(double l1, double l2)
{
    const double deltaL = l2 - l1;
    const double fromMiddle = fabs((l1 + l2) * 0.5 - 50.0) * 16.0;
    if (!(fromMiddle < kLightnessBins))
        return 0.0;
    return deltaL * deltaL * kCIEDE2000LightnessWeightTable[static_cast<int32_t>(fromMiddle)] * (1.0 - 1e-9);
}

// sin(2*dTheta) at most, for a mean hue at least k degrees away from 275,
// for k = 0..kRotationBounds-1 (the last entry serves every distance past it).
constexpr int32_t kRotationBounds = 300;
extern const double *const kCIEDE2000RotationBoundTable;

inline double dMin(double a, double b)
{
    return a < b ? a : b;
}

inline double dMax(double a, double b)
{
    return a > b ? a : b;
}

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
    const double margin = 1e-6;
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

inline double dGetRotationBound(double meanHueDistance)
{
    const int32_t k = meanHueDistance < kRotationBounds - 1 ? static_cast<int32_t>(meanHueDistance) : kRotationBounds - 1;
    return kCIEDE2000RotationBoundTable[k];
}

// The lightness term and the plain distance in the a, b plane of the two
// tests below: the chord in the a'b' plane is at least that distance
// (a' = (1 + G)*a), and S_C and S_H are at most 1 + 0.045*C', with C' at
// most 1.5*C; R_C is below 2.
struct CIEDE2000PlainTerms {
    double lightness;
    double plain;
};

inline CIEDE2000PlainTerms oGetCIEDE2000PlainTerms(const CIEDE2000BoundColor &first,
                                                   const CIEDE2000BoundColor &second)
{
    const double chord = dSquare(second.a - first.a) + dSquare(second.b - first.b);
    const double s = 1.0 + 0.03375 * (first.c + second.c);
    return CIEDE2000PlainTerms{dGetCIEDE2000LightnessBound(first.l, second.l), chord / (s * s) * (1.0 - 1e-9)};
}

// Whether the chroma and hue terms taken together as the plain distance
// already put the delta above best.
inline bool bIsCIEDE2000Beyond(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second, double best)
{
    const CIEDE2000PlainTerms t = oGetCIEDE2000PlainTerms(first, second);
    // The hue is looked at only when the answer depends on it.
    if (!(t.lightness + t.plain - 1e-6 > best))
        return false;
    if (t.lightness + (1.0 - kCIEDE2000RotationBoundTable[0]) * t.plain - 1e-6 > best)
        return true;
    return t.lightness + (1.0 - dGetRotationBound(dGetMeanHueDistance(first, second))) * t.plain - 1e-6 > best;
}

// The bound that bIsCIEDE2000Beyond holds against best, as a value: never
// above the delta, for searches that add it to sums.
inline double dGetCIEDE2000LowerBound(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second)
{
    const CIEDE2000PlainTerms t = oGetCIEDE2000PlainTerms(first, second);
    return t.lightness + (1.0 - dGetRotationBound(dGetMeanHueDistance(first, second))) * t.plain - 1e-6;
}

// The chroma factor G of a pair of mean chroma meanC, as the delta computes
// it.
double dGetCIEDE2000ChromaFactor(double meanC);

// Bounds of the chroma factor G over bins of the mean chroma C: entry k holds
// G at most and at least for C in [k, k+1] / kChromaFactorBinsPerUnit. G
// falls as C grows.
constexpr int32_t kChromaFactorBinsPerUnit = 4;
constexpr int32_t kChromaFactorBins = 160 * kChromaFactorBinsPerUnit;
extern const double *const kCIEDE2000ChromaFactorHighTable;
extern const double *const kCIEDE2000ChromaFactorLowTable;

// dGetCIEDE2000LowerBound with the pair's chroma factor bounded: the chord
// in the a'b' plane is at least that of a stretched by 1 + G at least, and
// S_C and S_H are at most 1 + 0.045*C', C' at most 1 + G at most times C
// (T is at most 1.93). A little dearer, far tighter for strong colours.
inline double dGetCIEDE2000ChromaLowerBound(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second)
{
    const double meanC = (first.c + second.c) / 2.0;
    const double scaled = meanC * kChromaFactorBinsPerUnit;
    double gLow = 0.0, gHigh = 0.5;
    if (scaled < kChromaFactorBins) {
        const int32_t k = static_cast<int32_t>(scaled);
        gLow = kCIEDE2000ChromaFactorLowTable[k];
        gHigh = kCIEDE2000ChromaFactorHighTable[k];
    }
    const double chord = dSquare((1.0 + gLow) * (second.a - first.a)) + dSquare(second.b - first.b);
    const double s = 1.0 + 0.045 * (1.0 + gHigh) * meanC;
    const double plain = chord / (s * s) * (1.0 - 1e-9);
    return dGetCIEDE2000LightnessBound(first.l, second.l) +
           (1.0 - dGetRotationBound(dGetMeanHueDistance(first, second))) * plain - 1e-6;
}

inline double dPow7(double x)
{
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// T of S_H over 1-degree bins of the mean hue: entry k holds bounds of T over
// [k, k+1] degrees, k = 0..360.
constexpr int32_t kHueBins = 361;
extern const double *const kCIEDE2000TLowTable;
extern const double *const kCIEDE2000THighTable;
// Bounds of T over every hue.
extern const double kCIEDE2000TLowest;
extern const double kCIEDE2000THighest;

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

// The same over bins of 1/kTFineBinsPerDegree degree: entry k holds bounds of
// T over [k, k+1] / kTFineBinsPerDegree degrees. For the narrow mean hues
// of oNarrowCIEDE2000Hue.
constexpr int32_t kTFineBinsPerDegree = 8;
constexpr int32_t kTFineBins = 360 * kTFineBinsPerDegree + 1;
extern const double *const kCIEDE2000TFineLowTable;
extern const double *const kCIEDE2000TFineHighTable;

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

// Bounds of the delta of a pair: lower <= the delta <= upper.
struct CIEDE2000Range {
    double lower;
    double upper;
};

// The hue range of a colour for the chroma factor 1 + g of one pair: with
// f >= 1 the hue atan2(b, f*a) moves at most |a*b|/(a^2 + b^2) radians per
// unit of f, so by the pair's factor it has moved at most g times that from
// its hue at factor 1, one way. g gets a margin for its rounding, the range
// one for the hue's.
inline CIEDE2000BoundColor oNarrowCIEDE2000Hue(const CIEDE2000BoundColor &color, double g)
{
    CIEDE2000BoundColor narrowed = color;
    if (color.hueKind != CIEDE2000BoundColor::Hued)
        return narrowed;
    const double reach = color.hueTurn * (g * (1.0 + 1e-6) + 1e-9);
    const double margin = 2e-6;
    if (reach < 0.0)
        narrowed.hueLow = dMax(color.hueLow, color.hueHigh + reach - margin);
    else
        narrowed.hueHigh = dMin(color.hueHigh, color.hueLow + reach + margin);
    return narrowed;
}

// The lightness term as the delta computes it; the chroma term from the
// pair's chroma factor; the hue term from the chord, with S_H between its
// values for the lowest and highest T the mean hue allows; and the rotation
// term at most |R_T|*|termC|*|termH| either way. narrowHues: the mean hue
// from the two hues at the pair's own chroma factor (tighter, a little
// dearer).
inline CIEDE2000Range oGetCIEDE2000Range(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second,
                                         bool narrowHues = false)
{
    const double pow25To7 = 6103515625.0;
    const double meanC7 = dPow7((first.c + second.c) / 2.0);
    const double g = 0.5 * (1.0 - sqrt(meanC7 / (meanC7 + pow25To7)));
    const double a1 = (1.0 + g) * first.a;
    const double a2 = (1.0 + g) * second.a;
    const double c1 = sqrt(a1 * a1 + first.b * first.b);
    const double c2 = sqrt(a2 * a2 + second.b * second.b);
    const double deltaC = c2 - c1;
    const double meanCPrime = (c1 + c2) / 2.0;
    const double termC = deltaC / (1.0 + 0.045 * meanCPrime);
    const double chord = dSquare(a2 - a1) + dSquare(second.b - first.b);
    const double deltaH2 = chord > deltaC * deltaC ? chord - deltaC * deltaC : 0.0;

    const MeanHueRanges hues = narrowHues
                                   ? oGetMeanHueRanges(oNarrowCIEDE2000Hue(first, g), oNarrowCIEDE2000Hue(second, g))
                                   : oGetMeanHueRanges(first, second);
    double tLow, tHigh;
    if (narrowHues)
        vGetTRangeFine(hues, &tLow, &tHigh);
    else
        vGetTRange(hues, &tLow, &tHigh);
    const double sHHigh = 1.0 + 0.015 * meanCPrime * tHigh;
    const double sHLow = 1.0 + 0.015 * meanCPrime * tLow;
    const double termH2Low = deltaH2 / (sHHigh * sHHigh);
    // When dH' is near 0, deltaH2 is the difference of two much larger
    // values and may come out below it by their rounding; the root would
    // magnify that past the final margins (the rotation term multiplies it
    // by termC), so it is allowed for before the root is taken.
    const double termHHigh = sqrt(deltaH2 + 1e-14 * (chord + dSquare(c1 + c2))) / sHLow;

    const double meanCPrime7 = dPow7(meanCPrime);
    const double rC = 2.0 * sqrt(meanCPrime7 / (meanCPrime7 + pow25To7));
    const double rT = dGetRotationBound(dGetMeanHueDistance(hues)) * rC * (1.0 + 1e-9);

    const double deltaL = second.l - first.l;
    const double lMinus50Squared = dSquare((first.l + second.l) / 2.0 - 50.0);
    const double termL = deltaL / (1.0 + 0.015 * lMinus50Squared / sqrt(20.0 + lMinus50Squared));
    const double termL2 = termL * termL;

    CIEDE2000Range range;
    double rest = (1.0 - 0.5 * rT) * (termC * termC + termH2Low);
    // The rotation term is also at least -|R_T|*|termC|*|termH|, the
    // tighter when the two terms differ much.
    if (narrowHues)
        rest = dMax(rest, termC * termC + termH2Low - rT * fabs(termC) * termHHigh);
    range.lower = (termL2 + rest) * (1.0 - 1e-9) - 1e-6;
    range.upper =
        (termL2 + termC * termC + termHHigh * termHHigh + rT * fabs(termC) * termHHigh) * (1.0 + 1e-9) + 1e-6;
    return range;
}

#endif
