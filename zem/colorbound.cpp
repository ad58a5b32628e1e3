#include "colorbound.h"

namespace {

struct RotationTable {
    double bound[kRotationBounds];
};

RotationTable oMakeRotationTable()
{
    RotationTable table;
    for (int32_t k = 0; k < kRotationBounds; k++) {
        // dTheta falls as the distance grows, and 2*dTheta stays below 90
        // degrees, where sin rises with it.
        const double dTheta = 30.0 * exp(-dSquare(k / 25.0));
        table.bound[k] = sin(2.0 * dTheta * 0.017453292519943295) * (1.0 + 1e-6) + 1e-12;
    }
    return table;
}

const RotationTable kRotationTable = oMakeRotationTable();

struct LightnessTable {
    double weight[kLightnessBins];
};

LightnessTable oMakeLightnessTable()
{
    LightnessTable table;
    for (int32_t k = 0; k < kLightnessBins; k++) {
        const double fromMiddle = (k + 1) / 16.0;
        const double x = fromMiddle * fromMiddle;
        const double sL = 1.0 + 0.015 * x / sqrt(20.0 + x);
        table.weight[k] = 1.0 / (sL * sL) * (1.0 - 1e-9);
    }
    return table;
}

const LightnessTable kLightnessTable = oMakeLightnessTable();

double dHueDegrees(double b, double a)
{
    const double h = atan2(b, a) * 57.29577951308232 + 360.0;
    return h >= 360.0 ? h - 360.0 : h;
}

} // namespace

const double *const kCIEDE2000RotationBoundTable = kRotationTable.bound;
const double *const kCIEDE2000LightnessWeightTable = kLightnessTable.weight;

CIEDE2000BoundColor oPrepareCIEDE2000Bound(const PreparedColor &prepared)
{
    CIEDE2000BoundColor bound;
    bound.l = prepared.v[0];
    bound.a = prepared.v[1];
    bound.b = prepared.v[2];
    bound.c = prepared.w;
    bound.hueLow = 0.0;
    bound.hueHigh = 360.0;
    // C' = sqrt(((1+G)*a)^2 + b^2) lies between C and 1.5*C.
    const double threshold = 1e-12;
    if (bound.c < threshold * (1.0 + 1e-6)) {
        bound.hueKind = 1.5 * bound.c * (1.0 + 1e-6) < threshold ? CIEDE2000BoundColor::Achromatic
                                                                  : CIEDE2000BoundColor::Unknown;
        return bound;
    }
    // Within a quadrant the hue moves steadily toward the a axis as the
    // factor grows, so the two ends of the factor bound it.
    const double h1 = dHueDegrees(bound.b, bound.a);
    const double h2 = dHueDegrees(bound.b, 1.5 * bound.a);
    const double margin = 1e-6;
    bound.hueLow = (h1 < h2 ? h1 : h2) - margin;
    bound.hueHigh = (h1 < h2 ? h2 : h1) + margin;
    // Near 0 degrees the hue may wrap to the other end.
    bound.hueKind = bound.hueLow < margin || bound.hueHigh > 360.0 - margin ? CIEDE2000BoundColor::Unknown
                                                                            : CIEDE2000BoundColor::Hued;
    return bound;
}
