#ifndef ZEM_YJK_H
#define ZEM_YJK_H

#include "image.h"
#include "settings.h"
#include "threads.h"
#include "yjktable.h"

#include <cstdint>

// Screens 10 and 12 store colour as YJK: groups of 4 horizontally adjacent
// pixels, each with a 5-bit luminance Y (0..31), sharing the signed 6-bit
// chrominances J and K (-32..31).
//
// This file holds the YJK-to-RGB rule and its table, the start estimates,
// the byte encoding and the conversion of one group. The searches of the
// searching methods are in yjksearch.h; YJKConverter (yjkconverter.h)
// converts many groups with the same arguments faster, to the same bytes.

constexpr int32_t kYJKTableSize = 64 * 64 * 32;

// A 5-bit component of the rule as an 8-bit one.
inline uint8_t ucExpandYJKComponent(int32_t v)
{
    return static_cast<uint8_t>((v * 255 + 15) / 31);
}

// The YJK-to-RGB rule for one pixel, computed (not looked up).
Color oYJKToRGB(int32_t y, int32_t j, int32_t k);

// The table, filled: entry ((J+32)*64 + (K+32))*32 + Y holds the colour of
// (Y, J, K) with A = 255.
const Color *poGetYJKToRGBTable();

inline int32_t iYJKTableIndex(int32_t y, int32_t j, int32_t k)
{
    return ((j + 32) * 64 + (k + 32)) * 32 + y;
}

// ---------------------------------------------------------------------------
// RGB to YJK.

// The start estimates in 16.16 fixed point: rows Y0, Y1, Y2, Y3, J, K;
// columns R0, G0, B0, R1, G1, B1, R2, G2, B2, R3, G3, B3 (the 8-bit
// components of the group's pixels, left to right).
extern const int32_t kYJKStandardMatrix[6][12];
extern const int32_t kYJKLeastSquaresMatrix[6][12];

// Y0..Y3 (0..31), J and K (-32..31) of a group by one of the matrices, with
// every division truncated toward zero.
void vEstimateYJK(const Color *pixels, const int32_t (*matrix)[12], int32_t *y, int32_t *j, int32_t *k);

// Where an RGB2YJKMethod starts: the standard estimate for "Standard", the
// least-squares one for every other method; with screen10 every Y even.
void vEstimateYJKStart(const Color *pixels, uint32_t method, uint8_t screen10, int32_t *y, int32_t *j, int32_t *k);

// Whether an RGB2YJKMethod searches from its start (and so measures colour
// differences).
inline bool bIsYJKSearch(uint32_t method)
{
    return method == RGB2YJKMethod::GradientDescent || method == RGB2YJKMethod::AreaSearch ||
           method == RGB2YJKMethod::BruteForce;
}

// Whether a search of the method measures its errors by CIEDE2000, whose
// groups cost some hundreds of microseconds each: enough that handing them
// out to whichever thread is free costs nothing in comparison.
inline bool bIsCostlyYJKSearch(uint32_t method, uint32_t deltaMethod)
{
    return bIsYJKSearch(method) && deltaMethod == DeltaMethod::CIEDE2000;
}

// The workers for rows of YJK groups: for the costly searches every usable
// CPU, busy or not, as their rows go to whichever worker is free.
inline int32_t iGetYJKWorkerCount(uint32_t method, uint32_t deltaMethod, int64_t rows, int64_t rowsPerWorker)
{
    return bIsCostlyYJKSearch(method, deltaMethod) ? iGetWorkerCountForCostlySteps(rows, rowsPerWorker)
                                                   : iGetWorkerCount(rows, rowsPerWorker);
}

// The 4 bytes of a group as they stand in video memory: Y_i in bits 7..3 of
// byte i; bits 2..0 hold K's bits 2..0, K's bits 5..3, J's bits 2..0 and J's
// bits 5..3 in bytes 0 to 3.
void vEncodeYJKGroup(const int32_t *y, int32_t j, int32_t k, uint8_t *bytes);

// The bytes of the group and the colour each pixel shows with them.
void vRenderYJKGroup(const int32_t *y, int32_t j, int32_t k, uint8_t *bytes, Color *rendered);

// Chooses Y0..Y3, J and K for the 4 pixels of a group (R, G and B are read,
// A is not) by an RGB2YJKMethod, writes the group's 4 bytes and the colour
// that each pixel shows with them (A = 255). screen10 = 1 keeps every Y even,
// leaving bit 3 of each byte 0 for the screen 10 attribute. The searching
// methods measure the error of a candidate as dColorDelta (its colour, the
// pixel, exponent, 255.0, deltaMethod, brightnessWeight) and sum a group's
// errors in pixel order. An unknown method gives the least-squares estimate.
// Keeps nothing between calls: every error is measured as the rule says,
// which is slow for many groups (use a YJKConverter there).
void vConvertRGBToYJK(const Color *pixels, uint8_t *bytes, Color *rendered, uint32_t method, uint8_t screen10,
                      double exponent, uint32_t deltaMethod, double brightnessWeight);

#endif
