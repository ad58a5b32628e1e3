/*
 * Builds, once when this file's statics are initialised, the tables that the header's CIEDE2000
 * bounds read, and publishes each through a const pointer. Each table is filled by its own maker
 * function from the delta's formulas. Values are rounded outward by margins: upper bounds up and
 * lower bounds down, so a table never makes a bound tighter than the exact one.
 * oPrepareCIEDE2000Bound turns a prepared colour into the per-colour hue range that the pair tests
 * build on.
 */
#include "ciede2000bound.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kPow25To7 = 6103515625.0;

// The mean hue's distance k from 275 degrees: dTheta = 30*exp(-(k/25)^2)
// falls as k grows, and 2*dTheta stays below 90 degrees, where sin rises
// with it.
double dGetRotationAtDistance(double k)
{
    // dTheta is in degrees. Example: k = 0 gives dTheta = 30 and sin(60°) ≈ 0.866; k = 25 gives
    // 30*exp(-1) ≈ 11.04 and sin(22.07°) ≈ 0.376. The margins then raise the result.
    const double dTheta = 30.0 * exp(-dSquare(k / 25.0));
    return sin(2.0 * dTheta * kRadiansPerDegree) * (1.0 + kCIEDE2000InputRelativeMargin) +
           kCIEDE2000InputAbsoluteMargin;
}

struct RotationTable {
    double bound[kRotationBounds];
};

RotationTable oMakeRotationTable()
{
    RotationTable table;
    // Entry k is taken at the near end of its distance bin. Since the value falls with distance,
    // that end is its largest over [k, k+1), which matches dGetRotationBound truncating the
    // distance to k.
    for (int32_t k = 0; k < kRotationBounds; k++)
        table.bound[k] = dGetRotationAtDistance(k);
    return table;
}

const RotationTable kRotationTable = oMakeRotationTable();

struct RotationChromaTable {
    double high[kRotationChromaBins];
};

RotationChromaTable oMakeRotationChromaTable()
{
    RotationChromaTable table;
    for (int32_t k = 0; k < kRotationChromaBins; k++) {
        // R_C rises with chroma, so each bin is evaluated at its upper end,
        // (k+1)/kRotationChromaBinsPerUnit.
        const double c = static_cast<double>(k + 1) / kRotationChromaBinsPerUnit;
        const double c7 = pow(c, 7.0);
        table.high[k] = 2.0 * sqrt(c7 / (c7 + kPow25To7)) * (1.0 + kCIEDE2000InputRelativeMargin) +
                        kCIEDE2000InputAbsoluteMargin;
    }
    return table;
}

const RotationChromaTable kRotationChromaTable = oMakeRotationChromaTable();

struct LightnessTable {
    double weight[kLightnessBins];
};

LightnessTable oMakeLightnessTable()
{
    LightnessTable table;
    for (int32_t k = 0; k < kLightnessBins; k++) {
        // The upper end of bin k of |L'mean - 50|. For example, k = 0 is 1/16. x is (L'mean -
        // 50)^2, as in S_L.
        const double fromMiddle = (k + 1) / 16.0;
        const double x = fromMiddle * fromMiddle;
        const double sL = 1.0 + 0.015 * x / sqrt(20.0 + x);
        // The margin is taken off so the weight, and with it the lightness term, stays below the
        // true one.
        table.weight[k] = 1.0 / (sL * sL) * (1.0 - kCIEDE2000RelativeMargin);
    }
    return table;
}

const LightnessTable kLightnessTable = oMakeLightnessTable();

// T of S_H for a mean hue of h degrees.
double dT(double h)
{
    return 1.0 - 0.17 * cos((h - 30.0) * kRadiansPerDegree) + 0.24 * cos((2.0 * h) * kRadiansPerDegree) +
           0.32 * cos((3.0 * h + 6.0) * kRadiansPerDegree) - 0.20 * cos((4.0 * h - 63.0) * kRadiansPerDegree);
}

// Bounds of T over bins of 1/binsPerDegree degree: entry k of low and high
// over [k, k+1] / binsPerDegree degrees.
void vFillTBins(int32_t binsPerDegree, int32_t bins, double *low, double *high)
{
    // Between two sample points a bin's width w apart, T can pass its larger end value by at most
    // slope*w/2, and likewise below the smaller one. With 8 bins per degree, w is 0.125.
    const double slack = kCIEDE2000TSlopePerDegree / binsPerDegree / 2.0 + kCIEDE2000TMargin;
    for (int32_t k = 0; k < bins; k++) {
        const double t0 = dT(static_cast<double>(k) / binsPerDegree);
        const double t1 = dT(static_cast<double>(k + 1) / binsPerDegree);
        low[k] = (t0 < t1 ? t0 : t1) - slack;
        high[k] = (t0 < t1 ? t1 : t0) + slack;
    }
}

struct TTable {
    double low[kHueBins];
    double high[kHueBins];
    double lowest;
    double highest;
};

TTable oMakeTTable()
{
    TTable table;
    // With 361 bins, entry 360 exists for a hue range clamped to 360 by vGetTRange.
    vFillTBins(1, kHueBins, table.low, table.high);
    table.lowest = 1e300;
    table.highest = -1e300;
    // The extremes over every bin. They serve when the mean hue is unknown or spans over 90
    // degrees.
    for (int32_t k = 0; k < kHueBins; k++) {
        table.lowest = table.low[k] < table.lowest ? table.low[k] : table.lowest;
        table.highest = table.high[k] > table.highest ? table.high[k] : table.highest;
    }
    return table;
}

const TTable kTTable = oMakeTTable();

struct TFineTable {
    double low[kTFineBins];
    double high[kTFineBins];
};

TFineTable oMakeTFineTable()
{
    TFineTable table;
    // kTFineBins is 360*8 + 1, so the index 2880 from a range clamped to 360 is valid.
    vFillTBins(kTFineBinsPerDegree, kTFineBins, table.low, table.high);
    return table;
}

const TFineTable kTFineTable = oMakeTFineTable();

struct ChromaFactorTable {
    double high[kChromaFactorBins];
    double low[kChromaFactorBins];
};

ChromaFactorTable oMakeChromaFactorTable()
{
    ChromaFactorTable table;
    for (int32_t k = 0; k < kChromaFactorBins; k++) {
        // G falls as C grows. Its upper bound therefore comes from the bin's low chroma and its
        // lower bound from the high chroma.
        const double cLow = static_cast<double>(k) / kChromaFactorBinsPerUnit;
        const double cHigh = static_cast<double>(k + 1) / kChromaFactorBinsPerUnit;
        // G falls as the chroma grows.
        const double gHigh = dGetCIEDE2000ChromaFactor(cLow) * (1.0 + kCIEDE2000InputRelativeMargin) +
                             kCIEDE2000InputAbsoluteMargin;
        const double gLow = dGetCIEDE2000ChromaFactor(cHigh) * (1.0 - kCIEDE2000InputRelativeMargin) -
                            kCIEDE2000InputAbsoluteMargin;
        // Clamped to G's own range, 0 to 0.5.
        table.high[k] = gHigh < 0.5 ? gHigh : 0.5;
        table.low[k] = gLow > 0.0 ? gLow : 0.0;
    }
    return table;
}

const ChromaFactorTable kChromaFactorTable = oMakeChromaFactorTable();

struct QuickWeightTable {
    double a[kChromaBins];
    double b[kChromaBins];
    double warmA[kChromaBins];
    double warmB[kChromaBins];
};

// Per chroma bin, a lower weight for each of da^2 and db^2 in the chroma and hue terms: (1 -
// |R_T|/2)/S_C^2 with S_C and R_C at their largest. The da weight also carries (1 + G)^2 at its
// least, since a' = (1 + G)*a. The warm tables assume a mean hue at least 94 degrees from 275.
QuickWeightTable oMakeQuickWeightTable()
{
    QuickWeightTable table;
    // sin(2*dTheta) at most, with the margins of the rotation bounds: for
    // any mean hue, and for one at least 94 degrees away from 275.
    const double rotation = dGetRotationAtDistance(0.0);
    const double warmRotation = dGetRotationAtDistance(94.0);
    const double margin = kCIEDE2000QuickWeightMargin;
    for (int32_t k = 0; k < kChromaBins; k++) {
        const double low = static_cast<double>(k) / kChromaBinsPerUnit;
        const double high = static_cast<double>(k + 1) / kChromaBinsPerUnit;
        const double gLeast = dGetCIEDE2000ChromaFactor(high) * (1.0 - margin);
        const double gMost = dGetCIEDE2000ChromaFactor(low) * (1.0 + margin) + kCIEDE2000QuickWeightAbsoluteMargin;
        // The largest C' the bin allows: C' is at most (1 + G)*C, with G and C at their bin
        // maxima.
        const double cPrime = (1.0 + gMost) * high * (1.0 + margin);
        const double cPrime7 = pow(cPrime, 7.0);
        const double rC = 2.0 * sqrt(cPrime7 / (cPrime7 + kPow25To7)) * (1.0 + margin);
        const double sC = 1.0 + 0.045 * cPrime;
        const double weight = (1.0 - 0.5 * rotation * rC) / (sC * sC) * (1.0 - margin);
        table.a[k] = weight * (1.0 + gLeast) * (1.0 + gLeast);
        table.b[k] = weight;
        const double warmWeight = (1.0 - 0.5 * warmRotation * rC) / (sC * sC) * (1.0 - margin);
        table.warmA[k] = warmWeight * (1.0 + gLeast) * (1.0 + gLeast);
        table.warmB[k] = warmWeight;
    }
    return table;
}

const QuickWeightTable kQuickWeightTable = oMakeQuickWeightTable();

// atan2 gives (-180, 180]; adding 360 and folding gives [0, 360). Example: -90 → 270, and 90 → 450
// → 90.
double dHueDegrees(double b, double a)
{
    const double h = atan2(b, a) * kDegreesPerRadian + 360.0;
    return h >= 360.0 ? h - 360.0 : h;
}

} // namespace

// Example: meanC = 25 gives sqrt(0.5) ≈ 0.707, so G ≈ 0.146. meanC = 0 gives G = 0.5.
double dGetCIEDE2000ChromaFactor(double meanC)
{
    const double meanC7 = pow(meanC, 7.0);
    return 0.5 * (1.0 - sqrt(meanC7 / (meanC7 + kPow25To7)));
}

// The header's extern names point into the tables above, so they read valid data only after this
// file's statics are built.
const double *const kCIEDE2000RotationBoundTable = kRotationTable.bound;
const double *const kCIEDE2000LightnessWeightTable = kLightnessTable.weight;
const double *const kCIEDE2000RotationChromaTable = kRotationChromaTable.high;
const double *const kCIEDE2000TLowTable = kTTable.low;
const double *const kCIEDE2000THighTable = kTTable.high;
const double *const kCIEDE2000TFineLowTable = kTFineTable.low;
const double *const kCIEDE2000TFineHighTable = kTFineTable.high;
const double *const kCIEDE2000ChromaFactorHighTable = kChromaFactorTable.high;
const double *const kCIEDE2000ChromaFactorLowTable = kChromaFactorTable.low;
const double kCIEDE2000TLowest = kTTable.lowest;
const double kCIEDE2000THighest = kTTable.highest;
const double *const kCIEDE2000QuickWeightATable = kQuickWeightTable.a;
const double *const kCIEDE2000QuickWeightBTable = kQuickWeightTable.b;
const double *const kCIEDE2000QuickWarmWeightATable = kQuickWeightTable.warmA;
const double *const kCIEDE2000QuickWarmWeightBTable = kQuickWeightTable.warmB;

CIEDE2000BoundColor oPrepareCIEDE2000Bound(const PreparedColor &prepared, bool oneHue)
{
    CIEDE2000BoundColor bound;
    bound.l = prepared.v[0];
    bound.a = prepared.v[1];
    bound.b = prepared.v[2];
    bound.c = prepared.w;
    bound.hueLow = 0.0;
    bound.hueHigh = 360.0;
    bound.hueTurn = 0.0f;
    // The delta takes the hue as 0 below its achromatic C';
    // C' = sqrt(((1+G)*a)^2 + b^2) lies between C and 1.5*C.
    const double threshold = kCIEDE2000AchromaticChroma;
    const double widen = 1.0 + kCIEDE2000InputRelativeMargin;
    // Below the widened threshold, the colour is Achromatic only if even C' at its largest, 1.5*C,
    // stays under the threshold. Otherwise the delta may or may not treat its hue as 0, so it is
    // Unknown.
    if (bound.c < threshold * widen) {
        bound.hueKind =
            1.5 * bound.c * widen < threshold ? CIEDE2000BoundColor::Achromatic : CIEDE2000BoundColor::Unknown;
        return bound;
    }
    // d/df atan2(b, f*a) = -a*b/(f^2*a^2 + b^2). The float keeps the bound:
    // its rounding is far below the widening.
    const double turn = fabs(bound.a * bound.b) / (bound.a * bound.a + bound.b * bound.b) * kDegreesPerRadian * widen;
    const double signedTurn = bound.a * bound.b > 0.0 ? -turn : turn;
    bound.hueTurn = static_cast<float>(signedTurn);
    // Within a quadrant the hue moves steadily toward the a axis as the
    // factor grows, so the two ends of the factor bound it; the end at 1.5
    // measured, or from the hue's speed.
    const double h1 = dHueDegrees(bound.b, bound.a);
    // oneHue: from factor 1 to 1.5 the hue moves at most 0.5 times its top speed, so h1 +
    // 0.5*signedTurn lies at or beyond the true end.
    const double h2 = oneHue ? h1 + 0.5 * signedTurn : dHueDegrees(bound.b, 1.5 * bound.a);
    const double margin = kCIEDE2000HueMargin;
    bound.hueLow = (h1 < h2 ? h1 : h2) - margin;
    bound.hueHigh = (h1 < h2 ? h2 : h1) + margin;
    // Near 0 degrees the hue may wrap to the other end.
    bound.hueKind = bound.hueLow < margin || bound.hueHigh > 360.0 - margin ? CIEDE2000BoundColor::Unknown
                                                                            : CIEDE2000BoundColor::Hued;
    return bound;
}
