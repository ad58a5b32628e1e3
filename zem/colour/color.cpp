/*
 * Converts RGB colours into the colour space of each DeltaMethod and measures the squared
 * difference between two of them, raised to an optional exponent. dColorDelta is the slow path: it
 * scales each byte, decodes sRGB and converts on every call. vPrepareColor is the fast path: it
 * converts one colour once into a PreparedColor, reading the scaled components and both sRGB
 * decodings from tables built at start-up for scales 255 and 7, and computing them directly
 * otherwise. Each prepared conversion applies the same decoding and the same operations as the
 * matching dColorDelta case. The CIEDE2000 formula itself is dGetCIEDE2000WithChroma.
 */
#include "color.h"

#include "portable.h"

#include <cstdlib>

// Threshold of dLabF's cube-root branch. Like the tables below, it is computed at start-up with
// the run-time pow.
const double kLabEpsilon = pow(6.0 / 29.0, 3.0);

// 25^7, the constant shared by the chroma factor G and R_C.
static const double kPow25To7 = pow(25.0, 7.0);
static const double kDegreesPerRadian = 57.29577951308232;
static const double kRadiansPerDegree = 0.017453292519943295;

// The three sRGB decodings of a component c in 0..1. The XYZ conversion
// multiplies by 1/12.92 and 1/1.055; the CIEDE2000 and Oklab ones divide. The
// two give different bits, so each method keeps its own.
static inline double dDecodeSRGBByMultiplication(double c)
{
    // The linear segment at or below 0.04045 and the power curve above it. c is expected in 0..1,
    // which callers check or get from the scale.
    return c <= 0.04045 ? c * 0.07739938080495357 : pow((c + 0.055) * 0.9478672985781991, 2.4);
}

static inline double dDecodeSRGBByDivision(double c)
{
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

static inline void vConvertLinearRGBToXYZ(double r, double g, double b, double *x, double *y, double *z)
{
    *x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    *y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    *z = 0.0193339 * r + 0.119192 * g + 0.9503041 * b;
}

static inline double dLabF(double t)
{
    // Cube root by pow above kLabEpsilon and the linear segment below it. The XYZ-to-LAB path of
    // the LAB method uses it.
    return t > kLabEpsilon ? pow(t, 0.3333333333333333) : 7.787037037037035 * t + 0.13793103448275862;
}

static inline void vConvertXYZToLAB(double x, double y, double z, double *l, double *a, double *bb)
{
    // x and z are scaled by multiplication here, while the CIEDE2000 variant divides, so the two
    // give different a and b bits.
    const double fx = dLabF(x * 1.0521885521885521);
    const double fy = dLabF(y);
    const double fz = dLabF(z * 0.9182736455463728);
    *l = 116.0 * fy - 16.0;
    *a = 500.0 * (fx - fy);
    *bb = 200.0 * (fy - fz);
}

static inline double dLabFForCIEDE2000(double t)
{
    // The CIEDE2000 path has its own cube root via cbrt, with its own threshold and divisor, so
    // its Lab values can differ in the last bits from vConvertRGBToLAB's.
    return t > 0.008856451679035631 ? cbrt(t) : t / 0.12841854934601665 + 0.13793103448275862;
}

static inline void vConvertXYZToLABForCIEDE2000(double x, double y, double z, double *l, double *a, double *bb)
{
    const double fx = dLabFForCIEDE2000(x / 0.95047);
    const double fy = dLabFForCIEDE2000(y);
    const double fz = dLabFForCIEDE2000(z / 1.08883);
    *l = 116.0 * fy - 16.0;
    *a = 500.0 * (fx - fy);
    *bb = 200.0 * (fy - fz);
}

void vConvertRGBToXYZ(double r, double g, double b, double *x, double *y, double *z)
{
    vConvertLinearRGBToXYZ(dDecodeSRGBByMultiplication(r), dDecodeSRGBByMultiplication(g),
                           dDecodeSRGBByMultiplication(b), x, y, z);
}

void vConvertRGBToLAB(double r, double g, double b, double *l, double *a, double *bb)
{
    double x, y, z;
    vConvertRGBToXYZ(r, g, b, &x, &y, &z);
    vConvertXYZToLAB(x, y, z, l, a, bb);
}

void vConvertRGBToLABForCIEDE2000(double r, double g, double b, double *l, double *a, double *bb)
{
    double x, y, z;
    vConvertLinearRGBToXYZ(dDecodeSRGBByDivision(r), dDecodeSRGBByDivision(g), dDecodeSRGBByDivision(b), &x, &y,
                           &z);
    vConvertXYZToLABForCIEDE2000(x, y, z, l, a, bb);
}

void vConvertLinearRGBToOklab(double r, double g, double b, double *l, double *a, double *bb)
{
    const double lc = cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double mc = cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double sc = cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    *l = 0.2104542553 * lc + 0.793617785 * mc - 0.0040720468 * sc;
    *a = 1.9779984951 * lc - 2.428592205 * mc + 0.4505937099 * sc;
    *bb = 0.0259040371 * lc + 0.7827717662 * mc - 0.808675766 * sc;
}

// Hue angle in degrees, 0..360; 0 for an achromatic colour. The angle plus
// 360 lies in 180..540, where fmod(h, 360) is h, or h - 360 computed exactly
// (both operands within a factor of two), so the subtraction gives fmod's
// bits at a fraction of its cost.
static inline double dGetHueDegrees(double b, double aPrime, double cPrime)
{
    // Below kCIEDE2000AchromaticChroma the hue is taken as 0, which the bounds' Achromatic kind
    // depends on.
    if (cPrime < kCIEDE2000AchromaticChroma)
        return 0.0;
    const double h = atan2(b, aPrime) * kDegreesPerRadian + 360.0;
    return h >= 360.0 ? h - 360.0 : h;
}

// Returns the squared delta, with no square root. c1 and c2 are the plain chromas sqrt(a^2 + b^2),
// passed in so that a prepared chroma can be reused.
double dGetCIEDE2000WithChroma(double l1, double a1, double b1, double c1, double l2, double a2, double b2,
                               double c2)
{
    // For example, at meanC 25, meanC7 equals 25^7, so g = 0.5*(1 - sqrt(0.5)), about 0.146. g
    // tends to 0.5 as meanC falls to 0 and to 0 as meanC grows.
    const double meanC = (c1 + c2) / 2.0;
    const double meanC7 = pow(meanC, 7.0);
    const double g = 0.5 * (1.0 - sqrt(meanC7 / (meanC7 + kPow25To7)));
    const double a1Prime = (1.0 + g) * a1;
    const double a2Prime = (1.0 + g) * a2;
    const double c1Prime = sqrt(a1Prime * a1Prime + b1 * b1);
    const double c2Prime = sqrt(a2Prime * a2Prime + b2 * b2);
    const double h1Prime = dGetHueDegrees(b1, a1Prime, c1Prime);
    const double h2Prime = dGetHueDegrees(b2, a2Prime, c2Prime);

    const double deltaLPrime = l2 - l1;
    const double deltaCPrime = c2Prime - c1Prime;
    double deltahPrime;
    double meanHPrime;
    // If either colour is achromatic, its hue is 0, so dh' is 0 and the mean hue is the sum of the
    // two hues, which is the other colour's hue or 0.
    if (c1Prime < kCIEDE2000AchromaticChroma || c2Prime < kCIEDE2000AchromaticChroma) {
        deltahPrime = 0.0;
        meanHPrime = h1Prime + h2Prime;
    } else {
        // Wraps dh' into -180..180: h1' = 300 and h2' = 20 give -280, which becomes 80.
        deltahPrime = h2Prime - h1Prime;
        if (deltahPrime > 180.0)
            deltahPrime -= 360.0;
        if (deltahPrime < -180.0)
            deltahPrime += 360.0;
        // Takes the mean on the shorter arc. For 300 and 20 the gap is 280 and the sum 320 < 360,
        // giving 340; for 350 and 10 the sum is 360, giving 0.
        if (fabs(h1Prime - h2Prime) <= 180.0)
            meanHPrime = (h1Prime + h2Prime) / 2.0;
        else if (h1Prime + h2Prime < 360.0)
            meanHPrime = (h1Prime + h2Prime + 360.0) / 2.0;
        else
            meanHPrime = (h1Prime + h2Prime - 360.0) / 2.0;
    }
    // dH' is 0 whenever dh' is 0, which includes the achromatic case.
    const double deltaHPrime = 2.0 * sqrt(c1Prime * c2Prime) * sin(deltahPrime / 2.0 * kRadiansPerDegree);

    const double meanLPrime = (l1 + l2) / 2.0;
    const double meanCPrime = (c1Prime + c2Prime) / 2.0;
    const double t = 1.0 - 0.17 * cos((meanHPrime - 30.0) * kRadiansPerDegree) +
                     0.24 * cos((2.0 * meanHPrime) * kRadiansPerDegree) +
                     0.32 * cos((3.0 * meanHPrime + 6.0) * kRadiansPerDegree) -
                     0.20 * cos((4.0 * meanHPrime - 63.0) * kRadiansPerDegree);
    // dTheta peaks at 30 degrees for a mean hue of 275 and falls off as a Gaussian of width 25
    // degrees.
    const double deltaTheta = 30.0 * exp(-dSquare((meanHPrime - 275.0) / 25.0));
    const double meanCPrime7 = pow(meanCPrime, 7.0);
    const double rC = 2.0 * sqrt(meanCPrime7 / (meanCPrime7 + kPow25To7));
    const double lMinus50Squared = dSquare(meanLPrime - 50.0);
    const double sL = 1.0 + 0.015 * lMinus50Squared / sqrt(20.0 + lMinus50Squared);
    const double sC = 1.0 + 0.045 * meanCPrime;
    const double sH = 1.0 + 0.015 * meanCPrime * t;
    // The minus sign makes the cross term able to lower the sum, so the bounds treat both signs.
    const double rT = -sin(2.0 * deltaTheta * kRadiansPerDegree) * rC;

    const double termL = deltaLPrime / sL;
    const double termC = deltaCPrime / sC;
    const double termH = deltaHPrime / sH;
    return termL * termL + termC * termC + termH * termH + rT * termC * termH;
}

double dGetCIEDE2000(double l1, double a1, double b1, double l2, double a2, double b2)
{
    // Computes the plain chromas here. Callers holding a prepared chroma call
    // dGetCIEDE2000WithChroma directly.
    return dGetCIEDE2000WithChroma(l1, a1, b1, sqrt(a1 * a1 + b1 * b1), l2, a2, b2, sqrt(a2 * a2 + b2 * b2));
}

static inline double dGetTesselBrightness(double r, double g, double b)
{
    // Root of the weighted squared scaled components, used as Tessel's extra coordinate.
    return sqrt(0.299 * dSquare(r) + 0.587 * dSquare(g) + 0.114 * dSquare(b));
}

double dColorDelta(const uint8_t *color1, const uint8_t *color2, double exponent, double scale, uint32_t method,
                   double brightnessWeight)
{
    // Each byte is divided by scale. With scale 255 every byte gives at most 1; with a smaller
    // scale, a larger byte reaches the check below.
    const double r1 = color1[0] * (1.0 / scale);
    const double g1 = color1[1] * (1.0 / scale);
    const double b1 = color1[2] * (1.0 / scale);
    const double r2 = color2[0] * (1.0 / scale);
    const double g2 = color2[1] * (1.0 / scale);
    const double b2 = color2[2] * (1.0 / scale);
    // A component above 1 lies outside the decodings' range, and the process then exits with
    // status 1 instead of returning.
    if (r1 > 1.0 || g1 > 1.0 || b1 > 1.0 || r2 > 1.0 || g2 > 1.0 || b2 > 1.0)
        exit(1);

    double d;
    switch (method) {
    case DeltaMethod::RGB:
        // The squares are summed in the order green, red, blue, which vPrepareFromComponents
        // mirrors in v[0..2].
        d = dSquare(g1 - g2) + dSquare(r1 - r2) + dSquare(b1 - b2);
        break;
    case DeltaMethod::XYZ: {
        double x1, y1, z1, x2, y2, z2;
        vConvertRGBToXYZ(r1, g1, b1, &x1, &y1, &z1);
        vConvertRGBToXYZ(r2, g2, b2, &x2, &y2, &z2);
        d = dSquare(y1 - y2) + dSquare(x1 - x2) + dSquare(z1 - z2);
        break;
    }
    case DeltaMethod::LAB: {
        double l1, a1, bb1, l2, a2, bb2;
        vConvertRGBToLAB(r1, g1, b1, &l1, &a1, &bb1);
        vConvertRGBToLAB(r2, g2, b2, &l2, &a2, &bb2);
        d = dSquare(a1 - a2) + dSquare(l1 - l2) + dSquare(bb1 - bb2);
        break;
    }
    case DeltaMethod::CIEDE2000: {
        double l1, a1, bb1, l2, a2, bb2;
        vConvertRGBToLABForCIEDE2000(r1, g1, b1, &l1, &a1, &bb1);
        vConvertRGBToLABForCIEDE2000(r2, g2, b2, &l2, &a2, &bb2);
        d = dGetCIEDE2000(l1, a1, bb1, l2, a2, bb2);
        break;
    }
    case DeltaMethod::Tessel: {
        const double brightness1 = dGetTesselBrightness(r1, g1, b1);
        const double brightness2 = dGetTesselBrightness(r2, g2, b2);
        // The RGB distance plus the squared weighted brightness difference. A brightnessWeight of
        // 0 reduces it to the RGB delta.
        d = dSquare(g1 - g2) + dSquare(r1 - r2) + dSquare(b1 - b2) +
            dSquare(brightnessWeight * (brightness1 - brightness2));
        break;
    }
    case DeltaMethod::Oklab: {
        double l1, a1, bb1, l2, a2, bb2;
        vConvertLinearRGBToOklab(dDecodeSRGBByDivision(r1), dDecodeSRGBByDivision(g1), dDecodeSRGBByDivision(b1), &l1,
                                 &a1, &bb1);
        vConvertLinearRGBToOklab(dDecodeSRGBByDivision(r2), dDecodeSRGBByDivision(g2), dDecodeSRGBByDivision(b2), &l2,
                                 &a2, &bb2);
        d = dSquare(a1 - a2) + dSquare(l1 - l2) + dSquare(bb1 - bb2);
        break;
    }
    // An unknown method gives 0 for every pair.
    default:
        d = 0.0;
        break;
    }
    // Exponent 1 skips pow, so the squared delta is returned unchanged. Exponent 0.5 gives the
    // plain distance.
    return exponent == 1.0 ? d : pow(d, exponent);
}

// ---------------------------------------------------------------------------
// The fast path.

namespace {

// Per component value k of the two scales the program uses: the component
// k * (1.0/scale) and its two sRGB decodings, each computed by the very
// expression that dColorDelta evaluates, so the table holds the same bits.
// The scale is read back through dOpaque: a compiler that inlines the builder
// into the start-up code would otherwise unroll the eight levels and fold
// pow into constants of its own making (correctly rounded, or from the maths
// library of the machine that compiles), which the library's pow at run time
// does not always return.
struct DecodingTable {
    double component[256];
    double multiplied[256];
    double divided[256];
};

DecodingTable oMakeDecodingTable(double scale, int32_t levels)
{
    const double runtimeScale = dOpaque(scale);
    // Entries from levels onward stay 0. kTable7 fills only 0..7, which is why vPrepareColor
    // checks the bytes before using it.
    DecodingTable table = {};
    for (int32_t k = 0; k < levels; k++) {
        // The value goes through uint8_t, like the bytes dColorDelta reads, so c is the same
        // product.
        const uint8_t byte = static_cast<uint8_t>(k);
        const double c = byte * (1.0 / runtimeScale);
        table.component[k] = c;
        table.multiplied[k] = dDecodeSRGBByMultiplication(c);
        table.divided[k] = dDecodeSRGBByDivision(c);
    }
    return table;
}

// Both tables are built once during static initialization, before main runs.
const DecodingTable kTable255 = oMakeDecodingTable(255.0, 256);
const DecodingTable kTable7 = oMakeDecodingTable(7.0, 8);

// Computes the prepared coordinates from the three components c (over scale)
// and the sRGB decodings of the method, m (multiplied) or q (divided).
inline void vPrepareFromComponents(const double c[3], const double m[3], const double q[3], uint32_t method,
                                   PreparedColor *p)
{
    // Fills v[0..2] in the order in which dColorDelta sums each method's squared differences (XYZ:
    // y, x, z; LAB and Oklab: a, l, b), and w with the method's extra value or 0.
    switch (method) {
    case DeltaMethod::RGB:
        p->v[0] = c[1];
        p->v[1] = c[0];
        p->v[2] = c[2];
        p->w = 0.0;
        break;
    case DeltaMethod::XYZ: {
        double x, y, z;
        vConvertLinearRGBToXYZ(m[0], m[1], m[2], &x, &y, &z);
        p->v[0] = y;
        p->v[1] = x;
        p->v[2] = z;
        p->w = 0.0;
        break;
    }
    case DeltaMethod::LAB: {
        double x, y, z, l, a, b;
        vConvertLinearRGBToXYZ(m[0], m[1], m[2], &x, &y, &z);
        vConvertXYZToLAB(x, y, z, &l, &a, &b);
        p->v[0] = a;
        p->v[1] = l;
        p->v[2] = b;
        p->w = 0.0;
        break;
    }
    case DeltaMethod::CIEDE2000: {
        double x, y, z, l, a, b;
        vConvertLinearRGBToXYZ(q[0], q[1], q[2], &x, &y, &z);
        vConvertXYZToLABForCIEDE2000(x, y, z, &l, &a, &b);
        p->v[0] = l;
        p->v[1] = a;
        p->v[2] = b;
        // w holds the plain chroma, which dGetCIEDE2000WithChroma and the bound preparation take
        // as c.
        p->w = sqrt(a * a + b * b);
        break;
    }
    case DeltaMethod::Tessel:
        p->v[0] = c[1];
        p->v[1] = c[0];
        p->v[2] = c[2];
        // w is the Tessel brightness of the scaled, undecoded components, as in dColorDelta.
        p->w = dGetTesselBrightness(c[0], c[1], c[2]);
        break;
    case DeltaMethod::Oklab: {
        double l, a, b;
        vConvertLinearRGBToOklab(q[0], q[1], q[2], &l, &a, &b);
        p->v[0] = a;
        p->v[1] = l;
        p->v[2] = b;
        p->w = 0.0;
        break;
    }
    default:
        p->v[0] = p->v[1] = p->v[2] = p->w = 0.0;
        break;
    }
}

} // namespace

void vPrepareColor(const uint8_t *rgb, double scale, uint32_t method, PreparedColor *prepared)
{
    // Tables apply only to scale 255 (any byte) or to scale 7 with every component at most 7. Any
    // other input takes the direct path.
    const DecodingTable *table = nullptr;
    if (scale == 255.0)
        table = &kTable255;
    else if (scale == 7.0 && rgb[0] <= 7 && rgb[1] <= 7 && rgb[2] <= 7)
        table = &kTable7;

    double c[3], m[3], q[3];
    if (table) {
        for (int i = 0; i < 3; i++) {
            c[i] = table->component[rgb[i]];
            m[i] = table->multiplied[rgb[i]];
            q[i] = table->divided[rgb[i]];
        }
    } else {
        for (int i = 0; i < 3; i++)
            c[i] = rgb[i] * (1.0 / scale);
        // The same range check and exit as in dColorDelta.
        if (c[0] > 1.0 || c[1] > 1.0 || c[2] > 1.0)
            exit(1);
        for (int i = 0; i < 3; i++) {
            m[i] = dDecodeSRGBByMultiplication(c[i]);
            q[i] = dDecodeSRGBByDivision(c[i]);
        }
    }
    vPrepareFromComponents(c, m, q, method, prepared);
}
