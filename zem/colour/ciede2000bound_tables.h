#ifndef ZEM_CIEDE2000BOUND_TABLES_H
#define ZEM_CIEDE2000BOUND_TABLES_H

// The tables of the CIEDE2000 bounds: each term of the delta that costs a
// transcendental function, bounded over small bins of what it depends on.
// Filled when the program starts, constant afterwards. ciede2000bound.h
// includes this header with the bounds that read the tables: include that
// one.

#include <cstdint>

// 1/S_L^2 at most for |L'mean - 50| in [k/16, (k+1)/16), k = 0..kLightnessBins-1:
// S_L grows with the distance from 50, so each entry holds the value at the
// upper end of its bin.
constexpr int32_t kLightnessBins = 1024;
extern const double *const kCIEDE2000LightnessWeightTable;

// sin(2*dTheta) at most, for a mean hue at least k degrees away from 275,
// for k = 0..kRotationBounds-1 (the last entry serves every distance past it).
constexpr int32_t kRotationBounds = 300;
extern const double *const kCIEDE2000RotationBoundTable;

// R_C at most for C' in [k, k+1) / kRotationChromaBinsPerUnit, k =
// 0..kRotationChromaBins-1: R_C rises with C', so each entry holds it at the
// upper end of its bin. Past the table R_C is below 2.
constexpr int32_t kRotationChromaBinsPerUnit = 8;
constexpr int32_t kRotationChromaBins = 256 * kRotationChromaBinsPerUnit;
extern const double *const kCIEDE2000RotationChromaTable;

// Bounds of the chroma factor G over bins of the mean chroma C: entry k holds
// G at most and at least for C in [k, k+1] / kChromaFactorBinsPerUnit. G
// falls as C grows.
constexpr int32_t kChromaFactorBinsPerUnit = 4;
constexpr int32_t kChromaFactorBins = 160 * kChromaFactorBinsPerUnit;
extern const double *const kCIEDE2000ChromaFactorHighTable;
extern const double *const kCIEDE2000ChromaFactorLowTable;

// T of S_H over 1-degree bins of the mean hue: entry k holds bounds of T over
// [k, k+1] degrees, k = 0..360.
constexpr int32_t kHueBins = 361;
extern const double *const kCIEDE2000TLowTable;
extern const double *const kCIEDE2000THighTable;
// Bounds of T over every hue.
extern const double kCIEDE2000TLowest;
extern const double kCIEDE2000THighest;

// The same over bins of 1/kTFineBinsPerDegree degree: entry k holds bounds of
// T over [k, k+1] / kTFineBinsPerDegree degrees, for the narrow mean hues of
// a pair's own chroma factor.
constexpr int32_t kTFineBinsPerDegree = 8;
constexpr int32_t kTFineBins = 360 * kTFineBinsPerDegree + 1;
extern const double *const kCIEDE2000TFineLowTable;
extern const double *const kCIEDE2000TFineHighTable;

// The quick bound's weights over bins of the mean chroma m = (C1 + C2)/2 of
// 1/kChromaBinsPerUnit, m below kChromaBins/kChromaBinsPerUnit (every 8-bit
// sRGB colour has C below 134): (1 - sin(60)*R_C/2)/S_C^2 at most for each
// bin, in A times (1 + G)^2 at least; the Warm pair the same with the
// rotation bound of two colours of b >= 0.
constexpr int32_t kChromaBinsPerUnit = 8;
constexpr int32_t kChromaBins = 1280;
extern const double *const kCIEDE2000QuickWeightATable;
extern const double *const kCIEDE2000QuickWeightBTable;
extern const double *const kCIEDE2000QuickWarmWeightATable;
extern const double *const kCIEDE2000QuickWarmWeightBTable;

// The chroma factor G of a pair of mean chroma meanC, as the delta computes
// it.
double dGetCIEDE2000ChromaFactor(double meanC);

#endif
