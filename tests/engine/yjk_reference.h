/*
 * Turns four pixels into the YJK values of one group and into the four bytes that hold them.
 * referenceYJK drives it: referenceEstimate computes a starting point from the colours, and the
 * method then refines that point in place through referenceDescend or referenceSearch. Every
 * candidate is scored by referenceError, which rebuilds the colour through referenceRule and
 * compares it with the pixel. referenceBytes packs the result.
 */
#ifndef ZEM_TEST_YJK_REFERENCE_H
#define ZEM_TEST_YJK_REFERENCE_H

// The RGB-to-YJK conversion written out literally, to hold the fast code
// against: every colour error through dColorDelta with the colour of the
// rule computed anew, the searches in their J-then-K order, every group
// error summed afresh.

#include "color.h"
#include "image.h"
#include "settings.h"

#include <cfloat>
#include <cstdint>

// Each pixel of the group gets its own y, from 0 to 31, and all four share j and k, which run from
// -32 to 31; referenceEstimate clamps to these ranges and the refinements stay inside them.
struct YJKValues {
    int y[4];
    int j;
    int k;
};

inline int referenceClamp(int v, int low, int high)
{
    return v < low ? low : (v > high ? high : v);
}

// With y 16, j 0 and k 0, the three channels are 16, 16 and (80 + 2) / 4 = 20, so the result is R
// = G = 132 and B = 165, fully opaque.
inline Color referenceRule(int y, int j, int k)
{
    // Integer division truncates toward zero, and the clamp below turns any negative channel into
    // 0.
    int c[3] = {y + j, y + k, (5 * y - 2 * j - k + 2) / 4};
    Color out;
    uint8_t *bytes[3] = {&out.R, &out.G, &out.B};
    for (int n = 0; n < 3; n++)
        *bytes[n] = static_cast<uint8_t>((referenceClamp(c[n], 0, 31) * 255 + 15) / 31);
    out.A = 255;
    return out;
}

// Rows 0-3 of the matrix give each pixel's Y from that pixel's colour alone, while rows 4 and 5
// give J and K from weighted colours summed over all four pixels; standard picks which set of Y
// weights is used.
inline YJKValues referenceEstimate(const Color *pixels, bool standard)
{
    int matrix[6][12] = {};
    for (int i = 0; i < 4; i++)
        for (int p = 0; p < 4; p++) {
            const bool own = p == i;
            const int r = standard ? (own ? 16384 : 0) : (own ? 17893 : -503);
            const int g = standard ? (own ? 8192 : 0) : (own ? 15845 : -2551);
            const int b = standard ? (own ? 32768 : 0) : (own ? 25438 : 2443);
            matrix[i][3 * p] = r;
            matrix[i][3 * p + 1] = g;
            matrix[i][3 * p + 2] = b;
        }
    for (int p = 0; p < 4; p++) {
        matrix[4][3 * p] = 12288;
        matrix[4][3 * p + 1] = -2048;
        matrix[4][3 * p + 2] = -8192;
        matrix[5][3 * p] = -4096;
        matrix[5][3 * p + 1] = 14336;
        matrix[5][3 * p + 2] = -8192;
    }
    int q[6];
    for (int row = 0; row < 6; row++) {
        int s = 0;
        for (int p = 0; p < 4; p++)
            s += matrix[row][3 * p] * pixels[p].R + matrix[row][3 * p + 1] * pixels[p].G +
                 matrix[row][3 * p + 2] * pixels[p].B;
        // Divides by 65536, rounding half up for a non-negative sum, then rescales 0..255 to
        // 0..31. White under the standard weights gives s = 57344 * 255, v = 223 and q = (6913 +
        // 127) / 255 = 27.
        const int v = (s + 32768) / 65536;
        q[row] = (v * 31 + 127) / 255;
    }
    YJKValues out;
    for (int i = 0; i < 4; i++)
        out.y[i] = referenceClamp(q[i], 0, 31);
    out.j = referenceClamp(q[4], -32, 31);
    out.k = referenceClamp(q[5], -32, 31);
    return out;
}

struct ReferenceArguments {
    double exponent;
    uint32_t deltaMethod;
    double brightnessWeight;
};

// The candidate's components are passed to dColorDelta with the pixel's and a scale of 255,
// together with the exponent, method and weight taken from a.
inline double referenceError(const ReferenceArguments &a, const Color &pixel, int y, int j, int k)
{
    const Color candidate = referenceRule(y, j, k);
    return dColorDelta(&candidate.R, &pixel.R, a.exponent, 255.0, a.deltaMethod, a.brightnessWeight);
}

// c holds y0..y3, then j, then k; pixel i is scored with its own c[i] and the shared c[4] and
// c[5].
inline double referenceGroupError(const ReferenceArguments &a, const Color *pixels, const int *c)
{
    double sum = 0.0;
    for (int i = 0; i < 4; i++)
        sum += referenceError(a, pixels[i], c[i], c[4], c[5]);
    return sum;
}

// Coordinate descent. Each Y moves by step and J and K by 1, each within its range. A move is kept
// only when its group error beats both the best so far and the opposite move, so a tie leaves the
// value where it was. Because best only falls, the passes end once a whole pass moves nothing.
inline void referenceDescend(const ReferenceArguments &a, const Color *pixels, int step, YJKValues *v)
{
    int c[6] = {v->y[0], v->y[1], v->y[2], v->y[3], v->j, v->k};
    // best starts unreachable, so the first coordinate always moves to its lower-error neighbour,
    // unless it has only one neighbour or both score the same.
    double best = DBL_MAX;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int n = 0; n < 6; n++) {
            const int s = n < 4 ? step : 1;
            const int lower = n < 4 ? 0 : -32;
            const int value = c[n];
            double eUp = DBL_MAX, eDown = DBL_MAX;
            if (value + s <= 31) {
                c[n] = value + s;
                eUp = referenceGroupError(a, pixels, c);
            }
            if (value - s >= lower) {
                c[n] = value - s;
                eDown = referenceGroupError(a, pixels, c);
            }
            c[n] = value;
            if (eUp < best && eUp < eDown) {
                c[n] = value + s;
                best = eUp;
                changed = true;
            } else if (eDown < best && eDown < eUp) {
                c[n] = value - s;
                best = eDown;
                changed = true;
            }
        }
    }
    for (int i = 0; i < 4; i++)
        v->y[i] = c[i];
    v->j = c[4];
    v->k = c[5];
}

// Tries every J and then K in the window, in that order, and keeps the first strictly lowest
// total. Given J and K, each pixel's error depends only on its own Y, so each Y is chosen alone.
// The window spans Y ±2 and J, K ±3 around the current values, or the whole range when whole is
// set.
inline void referenceSearch(const ReferenceArguments &a, const Color *pixels, bool whole, int step, YJKValues *v)
{
    int yLow[4], yHigh[4], jLow, jHigh, kLow, kHigh;
    // With step 2 the Y bounds are cleared to even, so y 5 searches 2, 4 and 6, and the whole
    // range ends at 30.
    const int mask = step == 2 ? ~1 : ~0;
    for (int i = 0; i < 4; i++) {
        yLow[i] = whole ? 0 : referenceClamp(v->y[i] - 2, 0, 31) & mask;
        yHigh[i] = whole ? 31 & mask : referenceClamp(v->y[i] + 2, 0, 31) & mask;
    }
    jLow = whole ? -32 : referenceClamp(v->j - 3, -32, 31);
    jHigh = whole ? 31 : referenceClamp(v->j + 3, -32, 31);
    kLow = whole ? -32 : referenceClamp(v->k - 3, -32, 31);
    kHigh = whole ? 31 : referenceClamp(v->k + 3, -32, 31);
    double best = DBL_MAX;
    for (int j = jLow; j <= jHigh; j++)
        for (int k = kLow; k <= kHigh; k++) {
            int kept[4];
            double keptError[4];
            for (int i = 0; i < 4; i++) {
                kept[i] = yLow[i];
                keptError[i] = referenceError(a, pixels[i], yLow[i], j, k);
                for (int y = yLow[i] + step; y <= yHigh[i]; y += step) {
                    const double e = referenceError(a, pixels[i], y, j, k);
                    // A strict comparison keeps the lowest Y among equal errors.
                    if (e < keptError[i]) {
                        keptError[i] = e;
                        kept[i] = y;
                    }
                }
            }
            // Sums in pixel order, starting from 0.0.
            const double total = 0.0 + keptError[0] + keptError[1] + keptError[2] + keptError[3];
            if (total < best) {
                best = total;
                for (int i = 0; i < 4; i++)
                    v->y[i] = kept[i];
                v->j = j;
                v->k = k;
                // No total can fall below zero, so the search stops at the first exact match.
                if (total == 0.0)
                    return;
            }
        }
}

inline YJKValues referenceYJK(const Color *pixels, uint32_t method, bool screen10, double exponent,
                              uint32_t deltaMethod, double brightnessWeight)
{
    // Only the Standard method uses the standard weights; every other method starts from the other
    // set.
    YJKValues v = referenceEstimate(pixels, method == RGB2YJKMethod::Standard);
    const int step = screen10 ? 2 : 1;
    // Screen 10 keeps Y even, so the estimate is rounded down to even before the refinements,
    // which then step by 2.
    if (screen10)
        for (int &y : v.y)
            y &= ~1;
    const ReferenceArguments a = {exponent, deltaMethod, brightnessWeight};
    // Standard, or any method not listed here, returns the estimate unchanged.
    if (method == RGB2YJKMethod::GradientDescent)
        referenceDescend(a, pixels, step, &v);
    else if (method == RGB2YJKMethod::AreaSearch)
        referenceSearch(a, pixels, false, step, &v);
    else if (method == RGB2YJKMethod::BruteForce)
        referenceSearch(a, pixels, true, step, &v);
    return v;
}

inline void referenceBytes(const YJKValues &v, uint8_t *bytes)
{
    // J and K become 6-bit two's complement: -1 gives 63.
    const int j6 = v.j < 0 ? v.j + 64 : v.j;
    const int k6 = v.k < 0 ? v.k + 64 : v.k;
    // Y fills the top five bits of each byte; k's low and high three bits go to bytes 0 and 1, and
    // j's to bytes 2 and 3. With y0 31 and k -1, byte 0 is 248 + 7 = 255.
    bytes[0] = static_cast<uint8_t>(v.y[0] * 8 + k6 % 8);
    bytes[1] = static_cast<uint8_t>(v.y[1] * 8 + k6 / 8);
    bytes[2] = static_cast<uint8_t>(v.y[2] * 8 + j6 % 8);
    bytes[3] = static_cast<uint8_t>(v.y[3] * 8 + j6 / 8);
}

#endif
