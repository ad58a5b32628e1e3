#ifndef ZEM_COLOR_H
#define ZEM_COLOR_H

#include "settings.h"

#include <cmath>
#include <cstdint>

// The CIE L*a*b* threshold (6/29)^3, computed when the program starts. The
// "LAB" method reads it; the CIEDE2000 conversion has its own literal.
extern const double kLabEpsilon;

// The difference of two colours by one DeltaMethod: 0 for equal colours,
// larger for more different ones, comparable only between calls with the same
// method, scale and exponent. color1 and color2 point at R, G, B bytes (pass
// &color.R); a fourth byte is not read. scale is the largest component value,
// 255.0 for 8-bit colours or 7.0 for MSX levels; a component above it ends the
// process with exit status 1. The result is raised to exponent unless exponent
// is exactly 1.0. Unknown methods give 0 (before the exponent).
//
// This converts both colours on every call. Loops that compare one colour
// with many use PreparedColor below, which gives the same bits.
double dColorDelta(const uint8_t *color1, const uint8_t *color2, double exponent, double scale, uint32_t method,
                   double brightnessWeight);

// Conversions from R, G, B in 0..1.
// CIE XYZ (D65) from sRGB, decoded by multiplying with 1/12.92 and 1/1.055.
void vConvertRGBToXYZ(double r, double g, double b, double *x, double *y, double *z);
// CIE L*a*b* through vConvertRGBToXYZ, white X 0.9504, Z 1.089.
void vConvertRGBToLAB(double r, double g, double b, double *l, double *a, double *bb);
// CIE L*a*b* with its own sRGB decoding by division, white X 0.95047,
// Z 1.08883.
void vConvertRGBToLABForCIEDE2000(double r, double g, double b, double *l, double *a, double *bb);
// Oklab from linear sRGB.
void vConvertLinearRGBToOklab(double r, double g, double b, double *l, double *a, double *bb);

// Below this C' (the chroma with a stretched by the pair's factor 1 + G) the
// CIEDE2000 delta counts a colour as achromatic: its hue is 0, and a pair
// with such a colour has no hue difference. The bounds of the delta
// (ciede2000bound.h) test the same value.
constexpr double kCIEDE2000AchromaticChroma = 1e-12;

// The squared CIEDE2000 difference (kL = kC = kH = 1) of two L*a*b* colours:
// no square root is taken. Not bitwise symmetric in its two colours, so keep
// the callers' order.
double dGetCIEDE2000(double l1, double a1, double b1, double l2, double a2, double b2);
// The same with each colour's chroma sqrt(a*a + b*b) already computed.
double dGetCIEDE2000WithChroma(double l1, double a1, double b1, double c1, double l2, double a2, double b2,
                               double c2);

// ---------------------------------------------------------------------------
// The fast path: a colour converted once for one method and scale, so that
// comparing it with many others costs only what follows the conversion in
// dColorDelta. dPreparedColorDelta (first, second, ...) gives exactly the bits
// of dColorDelta (first's colour, second's colour, ...) when both were
// prepared with that method and scale.
//
// v holds the coordinates in the order in which dColorDelta sums their squared
// differences:
//   RGB, Tessel: g, r, b (components over scale); w = the Tessel brightness
//   XYZ:         Y, X, Z
//   LAB, Oklab:  a, L, b
//   CIEDE2000:   L, a, b; w = the chroma sqrt(a*a + b*b)
// Other methods leave everything 0.
struct PreparedColor {
    double v[3];
    double w;
};

// Converts the R, G, B bytes at rgb as dColorDelta would for method and
// scale (with the same exit on a component above scale). Scales 255.0 and
// 7.0 read the sRGB decodings from tables filled at start-up.
void vPrepareColor(const uint8_t *rgb, double scale, uint32_t method, PreparedColor *prepared);

inline PreparedColor oPrepareColor(const Color &color, double scale, uint32_t method)
{
    PreparedColor prepared;
    vPrepareColor(&color.R, scale, method, &prepared);
    return prepared;
}

inline double dSquare(double v)
{
    return v * v;
}

// The sum of squared coordinate differences of the RGB, XYZ, LAB and Oklab
// methods, before the exponent.
inline double dGetPreparedSquaredDistance(const PreparedColor &first, const PreparedColor &second)
{
    return dSquare(first.v[0] - second.v[0]) + dSquare(first.v[1] - second.v[1]) + dSquare(first.v[2] - second.v[2]);
}

// dColorDelta of two prepared colours. first and second are dColorDelta's
// color1 and color2, in that order.
inline double dPreparedColorDelta(const PreparedColor &first, const PreparedColor &second, double exponent,
                                  uint32_t method, double brightnessWeight)
{
    double d;
    switch (method) {
    case DeltaMethod::RGB:
    case DeltaMethod::XYZ:
    case DeltaMethod::LAB:
    case DeltaMethod::Oklab:
        d = dGetPreparedSquaredDistance(first, second);
        break;
    case DeltaMethod::CIEDE2000:
        d = dGetCIEDE2000WithChroma(first.v[0], first.v[1], first.v[2], first.w, second.v[0], second.v[1],
                                    second.v[2], second.w);
        break;
    case DeltaMethod::Tessel:
        d = dGetPreparedSquaredDistance(first, second) + dSquare(brightnessWeight * (first.w - second.w));
        break;
    default:
        d = 0.0;
        break;
    }
    return exponent == 1.0 ? d : pow(d, exponent);
}

#endif
