#ifndef ZEM_CIEDE2000BOUND_H
#define ZEM_CIEDE2000BOUND_H

// Bounds of the squared CIEDE2000 delta dGetCIEDE2000WithChroma, for the
// searches that look for the least delta among many candidates (see
// boundednearest.h): a candidate whose lower bound is above the best delta so
// far cannot win, and one whose upper bound is below it wins, so neither
// delta need be measured. Every bound holds for both orders of the two
// colours. From the cheapest:
//
//   lightness  dGetCIEDE2000LightnessBound     the lightness term alone
//   plane      dGetCIEDE2000QuickBound         lightness and the a, b plane, by tables of the chroma
//   plain      bIsCIEDE2000Beyond              lightness and the plain a, b distance, with the
//                                              rotation term bounded by the mean hue
//   chroma     dGetCIEDE2000ChromaLowerBound   the same with the pair's chroma factor bounded
//   range      oGetCIEDE2000Range              both ends, from the pair's own chroma factor
//   low end    dGetCIEDE2000RangeLowerBound    the range's lower end alone, a little looser and
//                                              cheaper, with the lightness term and R_C from tables
//
// Why they hold. The squared difference is
//   termL^2 + termC^2 + termH^2 + R_T*termC*termH,
// and |R_T| = |sin(2*dTheta)|*R_C with dTheta <= 30 degrees and R_C <= 2.
// Since |termC*termH| <= (termC^2 + termH^2)/2, the last three terms lie
// between 1 - |R_T|/2 and 1 + |R_T|/2 times termC^2 + termH^2, and
// 1 - |R_T|/2 >= 1 - sin(60) > 0.13. termH = dH'/S_H, and
// dH'^2 = (da')^2 + (db)^2 - dC'^2 (the chord between the two colours in the
// a'b' plane, less the chroma difference); S_H = 1 + 0.015*C'*T with T
// between 0.34 and 1.93 by the mean hue, and S_H <= S_C = 1 + 0.045*C' as
// T < 3. R_T is large only where the mean hue is near 275 degrees. The
// chroma factor 1 + G (G from 0 to 0.5, falling as the mean chroma grows)
// stretches a alone, so C' lies between C and 1.5*C.
//
// Each bound is moved away from the delta by the margins of
// ciede2000bound_margins.h, which also say where their sizes come from.

#include "ciede2000bound_hue.h"
#include "ciede2000bound_margins.h"
#include "ciede2000bound_tables.h"
#include "color.h"

#include <cmath>
#include <cstdint>

// From a colour prepared for DeltaMethod::CIEDE2000 (L, a, b; w the chroma).
// oneHue: one atan2 instead of two, for a hue range a little wider.
CIEDE2000BoundColor oPrepareCIEDE2000Bound(const PreparedColor &prepared, bool oneHue = false);

// Bounds of the delta of a pair: lower <= the delta <= upper.
struct CIEDE2000Range {
    double lower;
    double upper;
};

// ---------------------------------------------------------------------------
// Lightness: the lightness term alone, from a table. 0 (no bound) for
// lightnesses far outside 0..100.

inline double dGetCIEDE2000LightnessBound(double l1, double l2)
{
    const double deltaL = l2 - l1;
    const double fromMiddle = fabs((l1 + l2) * 0.5 - 50.0) * 16.0;
    if (!(fromMiddle < kLightnessBins))
        return 0.0;
    return deltaL * deltaL * kCIEDE2000LightnessWeightTable[static_cast<int32_t>(fromMiddle)] *
           (1.0 - kCIEDE2000RelativeMargin);
}

// ---------------------------------------------------------------------------
// Plane: the lightness bound plus the chord in the a, b plane by the weights
// of the mean chroma's bin, at the cost of a few products. Past the table,
// the lightness bound alone.
//
// The chroma, hue and rotation terms add up to at least
// (1 - sin(60 degrees)*R_C/2)*(termC^2 + termH^2), and termC^2 + termH^2 is
// at least (dC'^2 + dH'^2)/S_C^2, where dC'^2 + dH'^2 is the squared chord
// ((1 + G)*da)^2 + db^2 (when one colour has no hue the delta takes dH' as
// 0, which falls short of that by far less than the margin). Over a bin of
// the mean chroma m, G lies between its values at the bin's ends, and S_C
// and R_C are at most their values for C' = (1 + G at the low end)*(the high
// end).
//
// When b >= 0 in both colours, both hues h' lie in 0..180 degrees as the
// delta computes them (G scales a alone, so b keeps its sign; atan2 gives at
// most pi rounded, which becomes exactly 180, and a b of -0.0 gives 0 or
// 180), so they are at most 180 apart and their mean lies in 0..180 too: at
// least 94 degrees away from 275, where |R_T| <= 2*sin(2*30*exp(-(94/25)^2)
// degrees), below 2e-6. The factor is then nearly 1.

inline double dGetCIEDE2000QuickBound(const PreparedColor &first, const PreparedColor &second)
{
    const double lightness = dGetCIEDE2000LightnessBound(first.v[0], second.v[0]);
    // fl(C1 + C2)*4 is exactly 8 times the mean that the delta computes.
    const double chromaBin = (first.w + second.w) * (0.5 * kChromaBinsPerUnit);
    if (!(chromaBin < kChromaBins))
        return lightness;
    const int32_t k = static_cast<int32_t>(chromaBin);
    const bool warm = first.v[2] >= 0.0 && second.v[2] >= 0.0;
    const double plane =
        (warm ? kCIEDE2000QuickWarmWeightATable : kCIEDE2000QuickWeightATable)[k] * dSquare(second.v[1] - first.v[1]) +
        (warm ? kCIEDE2000QuickWarmWeightBTable : kCIEDE2000QuickWeightBTable)[k] * dSquare(second.v[2] - first.v[2]);
    return lightness + plane * (1.0 - kCIEDE2000RelativeMargin) - kCIEDE2000AbsoluteMargin;
}

// ---------------------------------------------------------------------------
// Plain: the lightness term and the plain distance in the a, b plane: the
// chord in the a'b' plane is at least that distance (a' = (1 + G)*a), and S_C
// and S_H are at most 1 + 0.045*C', with C' at most 1.5*C; R_C is below 2.

struct CIEDE2000PlainTerms {
    double lightness;
    double plain;
};

inline CIEDE2000PlainTerms oGetCIEDE2000PlainTerms(const CIEDE2000BoundColor &first,
                                                   const CIEDE2000BoundColor &second)
{
    const double chord = dSquare(second.a - first.a) + dSquare(second.b - first.b);
    const double s = 1.0 + 0.03375 * (first.c + second.c);
    return CIEDE2000PlainTerms{dGetCIEDE2000LightnessBound(first.l, second.l),
                               chord / (s * s) * (1.0 - kCIEDE2000RelativeMargin)};
}

// Whether the plain bound already puts the delta above best.
inline bool bIsCIEDE2000Beyond(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second, double best)
{
    const CIEDE2000PlainTerms t = oGetCIEDE2000PlainTerms(first, second);
    // The hue is looked at only when the answer depends on it.
    if (!(t.lightness + t.plain - kCIEDE2000AbsoluteMargin > best))
        return false;
    if (t.lightness + (1.0 - kCIEDE2000RotationBoundTable[0]) * t.plain - kCIEDE2000AbsoluteMargin > best)
        return true;
    return t.lightness + (1.0 - dGetRotationBound(dGetMeanHueDistance(first, second))) * t.plain -
               kCIEDE2000AbsoluteMargin >
           best;
}

// ---------------------------------------------------------------------------
// Chroma: the plain bound with the pair's chroma factor bounded by its bin:
// the chord in the a'b' plane is at least that of a stretched by 1 + G at
// least, and S_C and S_H are at most 1 + 0.045*C', C' at most 1 + G at most
// times C (T is at most 1.93). A little dearer, far tighter for strong
// colours.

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
    const double plain = chord / (s * s) * (1.0 - kCIEDE2000RelativeMargin);
    return dGetCIEDE2000LightnessBound(first.l, second.l) +
           (1.0 - dGetRotationBound(dGetMeanHueDistance(first, second))) * plain - kCIEDE2000AbsoluteMargin;
}

// ---------------------------------------------------------------------------
// Range: the lightness term as the delta computes it; the chroma term from
// the pair's chroma factor; the hue term from the chord, with S_H between its
// values for the lowest and highest T the mean hue allows; and the rotation
// term at most |R_T|*|termC|*|termH| either way. narrowHues: the mean hue
// from the two hues at the pair's own chroma factor (tighter, a little
// dearer).

inline double dPow7(double x)
{
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// The chroma terms of a pair as the delta computes them: its chroma factor
// g, both C', their mean, termC, the squared chord in the a'b' plane and
// dH'^2 from it.
struct CIEDE2000ChromaTerms {
    double g, c1, c2, meanCPrime, termC, chord, deltaH2;
};

inline CIEDE2000ChromaTerms oGetCIEDE2000ChromaTerms(const CIEDE2000BoundColor &first,
                                                     const CIEDE2000BoundColor &second)
{
    CIEDE2000ChromaTerms t;
    const double pow25To7 = 6103515625.0;
    const double meanC7 = dPow7((first.c + second.c) / 2.0);
    t.g = 0.5 * (1.0 - sqrt(meanC7 / (meanC7 + pow25To7)));
    const double a1 = (1.0 + t.g) * first.a;
    const double a2 = (1.0 + t.g) * second.a;
    t.c1 = sqrt(a1 * a1 + first.b * first.b);
    t.c2 = sqrt(a2 * a2 + second.b * second.b);
    const double deltaC = t.c2 - t.c1;
    t.meanCPrime = (t.c1 + t.c2) / 2.0;
    t.termC = deltaC / (1.0 + 0.045 * t.meanCPrime);
    t.chord = dSquare(a2 - a1) + dSquare(second.b - first.b);
    t.deltaH2 = t.chord > deltaC * deltaC ? t.chord - deltaC * deltaC : 0.0;
    return t;
}

inline CIEDE2000Range oGetCIEDE2000Range(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second,
                                         bool narrowHues = false)
{
    const double pow25To7 = 6103515625.0;
    const CIEDE2000ChromaTerms t = oGetCIEDE2000ChromaTerms(first, second);
    const double g = t.g, c1 = t.c1, c2 = t.c2, meanCPrime = t.meanCPrime, termC = t.termC, chord = t.chord,
                 deltaH2 = t.deltaH2;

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
    // The rounding of deltaH2 is allowed for before the root: the rotation
    // term multiplies the root by termC, which would carry it past the final
    // margins.
    const double termHHigh = sqrt(deltaH2 + kCIEDE2000ChordRounding * (chord + dSquare(c1 + c2))) / sHLow;

    const double meanCPrime7 = dPow7(meanCPrime);
    const double rC = 2.0 * sqrt(meanCPrime7 / (meanCPrime7 + pow25To7));
    const double rT = dGetRotationBound(dGetMeanHueDistance(hues)) * rC * (1.0 + kCIEDE2000RelativeMargin);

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
    range.lower = (termL2 + rest) * (1.0 - kCIEDE2000RelativeMargin) - kCIEDE2000AbsoluteMargin;
    range.upper = (termL2 + termC * termC + termHHigh * termHHigh + rT * fabs(termC) * termHHigh) *
                      (1.0 + kCIEDE2000RelativeMargin) +
                  kCIEDE2000AbsoluteMargin;
    return range;
}

// ---------------------------------------------------------------------------
// Low end: the range's lower end (hues not narrowed) with the lightness term
// as the lightness bound takes it and R_C at most over a bin of C': about
// half the square roots and divisions of the range, for the searches that
// hold a lower bound alone against their best.

inline double dGetCIEDE2000RangeLowerBound(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second)
{
    const CIEDE2000ChromaTerms t = oGetCIEDE2000ChromaTerms(first, second);
    const double meanCPrime = t.meanCPrime, termC = t.termC, deltaH2 = t.deltaH2;

    const MeanHueRanges hues = oGetMeanHueRanges(first, second);
    double tLow, tHigh;
    vGetTRange(hues, &tLow, &tHigh);
    const double sHHigh = 1.0 + 0.015 * meanCPrime * tHigh;
    const double termH2Low = deltaH2 / (sHHigh * sHHigh);

    const double scaled = meanCPrime * kRotationChromaBinsPerUnit;
    const double rC = scaled < kRotationChromaBins ? kCIEDE2000RotationChromaTable[static_cast<int32_t>(scaled)] : 2.0;
    const double rT = dGetRotationBound(dGetMeanHueDistance(hues)) * rC * (1.0 + kCIEDE2000RelativeMargin);

    const double rest = (1.0 - 0.5 * rT) * (termC * termC + termH2Low);
    return (dGetCIEDE2000LightnessBound(first.l, second.l) + rest) * (1.0 - kCIEDE2000RelativeMargin) -
           kCIEDE2000AbsoluteMargin;
}

// ---------------------------------------------------------------------------
// A bound of a delta as a bound of the delta raised to a positive exponent:
// pow keeps the order of its bases, and the margin covers its rounding. A
// lower bound at most 0 becomes 0.

inline double dRaiseLowerBound(double bound, double exponent)
{
    return bound > 0.0 ? pow(bound, exponent) * (1.0 - kRaisedBoundMargin) : 0.0;
}

inline double dRaiseUpperBound(double bound, double exponent)
{
    return bound > 0.0 ? pow(bound, exponent) * (1.0 + kRaisedBoundMargin) : 0.0;
}

#endif
