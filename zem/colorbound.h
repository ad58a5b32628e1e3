#ifndef ZEM_COLORBOUND_H
#define ZEM_COLORBOUND_H

#include "color.h"

#include <cmath>
#include <cstdint>

// Lower bounds of the CIEDE2000 difference dGetCIEDE2000WithChroma, for the
// searches that keep only a strictly smaller delta (or, on equal deltas, the
// earlier candidate): a candidate whose bound is above the best delta so far
// cannot win, so its delta need not be measured. Each bound is a little
// below the value it bounds, so that no rounding can let a candidate that the
// full delta would pick be skipped.
//
// Why they hold. The squared difference is
//   termL^2 + termC^2 + termH^2 + R_T*termC*termH,
// and |R_T| = |sin(2*dTheta)|*R_C with dTheta <= 30 degrees and R_C <= 2.
// Since |termC*termH| <= (termC^2 + termH^2)/2, the last three terms are at
// least (1 - |R_T|/2)*(termC^2 + termH^2), and 1 - |R_T|/2 >= 1 - sin(60)
// > 0.13. termH = dH'/S_H, and dH'^2 = (da')^2 + (db)^2 - dC'^2 (the chord
// between the two colours in the a'b' plane, less the chroma difference);
// S_H = 1 + 0.015*C'*T with T <= 1.93 (the sum of the magnitudes of its
// terms). R_T is large only where the mean hue is near 275 degrees: each
// colour keeps the range of its hue over every chroma factor 1 + G that a
// pair can give it (G is 0 to 0.5), from which a pair bounds how close its
// mean hue comes to 275.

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
    // Hued: its chroma C' is never below the 1e-12 under which the delta
    // takes the hue as 0; Achromatic: always below; Unknown: either, or the
    // range would wrap at 0 degrees.
    uint8_t hueKind;
};

// From a colour prepared for DeltaMethod::CIEDE2000 (L, a, b; w the chroma).
CIEDE2000BoundColor oPrepareCIEDE2000Bound(const PreparedColor &prepared);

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

// How far the mean hue of the pair is at least from 275 degrees.
inline double dGetMeanHueDistance(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second)
{
    if (first.hueKind == CIEDE2000BoundColor::Unknown || second.hueKind == CIEDE2000BoundColor::Unknown)
        return 0.0;
    auto distance = [](double low, double high) {
        return 275.0 < low ? low - 275.0 : (275.0 > high ? 275.0 - high : 0.0);
    };
    const double margin = 1e-6;
    double d;
    if (first.hueKind == CIEDE2000BoundColor::Achromatic || second.hueKind == CIEDE2000BoundColor::Achromatic) {
        // The mean is then the sum of the two hues, the achromatic ones 0.
        const bool hued1 = first.hueKind == CIEDE2000BoundColor::Hued;
        const bool hued2 = second.hueKind == CIEDE2000BoundColor::Hued;
        d = distance((hued1 ? first.hueLow : 0.0) + (hued2 ? second.hueLow : 0.0),
                     (hued1 ? first.hueHigh : 0.0) + (hued2 ? second.hueHigh : 0.0));
    } else {
        // Every way of taking the mean that the two ranges allow.
        const double differenceLow = first.hueLow - second.hueHigh;
        const double differenceHigh = first.hueHigh - second.hueLow;
        const double smallest = differenceLow <= 0.0 && differenceHigh >= 0.0
                                    ? 0.0
                                    : dMin(fabs(differenceLow), fabs(differenceHigh));
        const double largest = dMax(fabs(differenceLow), fabs(differenceHigh));
        const double sumLow = first.hueLow + second.hueLow;
        const double sumHigh = first.hueHigh + second.hueHigh;
        d = 1e300;
        if (smallest <= 180.0 + margin)
            d = dMin(d, distance(sumLow / 2.0, sumHigh / 2.0));
        if (largest > 180.0 - margin) {
            if (sumLow < 360.0 + margin)
                d = dMin(d, distance((sumLow + 360.0) / 2.0, (sumHigh + 360.0) / 2.0));
            if (sumHigh >= 360.0 - margin)
                d = dMin(d, distance((sumLow - 360.0) / 2.0, (sumHigh - 360.0) / 2.0));
        }
    }
    d -= margin;
    return d > 0.0 ? d : 0.0;
}

// Between the two: the chroma and hue terms taken together as the plain
// distance in the a, b plane. The chord in the a'b' plane is at least that
// (a' = (1 + G)*a), and S_C and S_H are at most 1 + 0.045*C', with C' at
// most 1.5*C.
inline double dGetCIEDE2000QuickBound(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second,
                                      double best)
{
    const double chord = dSquare(second.a - first.a) + dSquare(second.b - first.b);
    const double s = 1.0 + 0.03375 * (first.c + second.c);
    const double lightness = dGetCIEDE2000LightnessBound(first.l, second.l);
    const double plain = chord / (s * s) * (1.0 - 1e-9);
    // Only when the answer depends on it is the hue looked at.
    const double largest = lightness + plain - 1e-6;
    if (!(largest > best))
        return largest;
    const double smallest = lightness + (1.0 - kCIEDE2000RotationBoundTable[0]) * plain - 1e-6;
    if (smallest > best)
        return smallest;
    const double distance = dGetMeanHueDistance(first, second);
    const int32_t k = distance < kRotationBounds - 1 ? static_cast<int32_t>(distance) : kRotationBounds - 1;
    // R_C is below 2.
    return lightness + (1.0 - kCIEDE2000RotationBoundTable[k]) * plain - 1e-6;
}

inline double dPow7(double x)
{
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// The whole bound: the lightness term plus the chroma and hue terms, less
// what the rotation term can take away.
inline double dGetCIEDE2000LowerBound(const CIEDE2000BoundColor &first, const CIEDE2000BoundColor &second)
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
    const double sH = 1.0 + 0.015 * meanCPrime * 1.93;
    const double termH2 = deltaH2 / (sH * sH);

    // Away from blue sin(2*dTheta) is tiny, and R_C < 2 costs nothing there.
    const double distance = dGetMeanHueDistance(first, second);
    const int32_t k = distance < kRotationBounds - 1 ? static_cast<int32_t>(distance) : kRotationBounds - 1;
    double rotation = kCIEDE2000RotationBoundTable[k];
    if (rotation > 1e-3) {
        const double meanCPrime7 = dPow7(meanCPrime);
        rotation *= sqrt(meanCPrime7 / (meanCPrime7 + pow25To7)) * (1.0 + 1e-9);
    }
    const double share = 1.0 - rotation;

    return dGetCIEDE2000LightnessBound(first.l, second.l) + share * (termC * termC + termH2) * (1.0 - 1e-9) - 1e-6;
}

#endif
