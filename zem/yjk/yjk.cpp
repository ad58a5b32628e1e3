/*
 * Turns YJK values into RGB by the hardware rule and picks YJK values for a group of four RGB
 * pixels. The RGB table is filled once, behind a once flag, and every lookup goes through the
 * getter, which fills it first. A conversion makes a matrix estimate, refines it by a search for
 * the searching methods, then encodes the bytes and reads each pixel's shown colour from the
 * table.
 */
#include "yjk.h"

#include "color.h"
#include "yjkclamp.h"
#include "yjksearch.h"

#include <mutex>

// The entry for every (Y, J, K), laid out by iYJKTableIndex.
static Color g_aoYJKToRGBTable[kYJKTableSize];
static std::once_flag g_oYJKTableFilled;

static inline int32_t iClamp5(int32_t v)
{
    return iClampYJK(v, 0, 31);
}

// Example: Y=10, J=3, K=-2 gives r=13, g=8, b=(50-6+2+2)/4=12, so R=(13*255+15)/31=107.
Color oYJKToRGB(int32_t y, int32_t j, int32_t k)
{
    const int32_t r = iClamp5(y + j);
    const int32_t g = iClamp5(y + k);
    // C division truncates toward zero, which the hardware rule relies on.
    const int32_t b = iClamp5((5 * y - 2 * j - k + 2) / 4);
    return Color{ucExpandYJKComponent(r), ucExpandYJKComponent(g), ucExpandYJKComponent(b), 255};
}

static void vFillTable()
{
    for (int32_t j = -32; j < 32; j++)
        for (int32_t k = -32; k < 32; k++)
            for (int32_t y = 0; y < 32; y++)
                g_aoYJKToRGBTable[iYJKTableIndex(y, j, k)] = oYJKToRGB(y, j, k);
}

void vInitYJKToRGBTable()
{
    // Both entry points share one flag, so the table is filled once even when threads race.
    std::call_once(g_oYJKTableFilled, vFillTable);
}

const Color *poGetYJKToRGBTable()
{
    std::call_once(g_oYJKTableFilled, vFillTable);
    return g_aoYJKToRGBTable;
}

// ---------------------------------------------------------------------------
// Estimates and encoding.

const int32_t kYJKStandardMatrix[6][12] = {
    {16384, 8192, 32768, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 16384, 8192, 32768, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 16384, 8192, 32768, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 16384, 8192, 32768},
    {12288, -2048, -8192, 12288, -2048, -8192, 12288, -2048, -8192, 12288, -2048, -8192},
    {-4096, 14336, -8192, -4096, 14336, -8192, -4096, 14336, -8192, -4096, 14336, -8192},
};

const int32_t kYJKLeastSquaresMatrix[6][12] = {
    {17893, 15845, 25438, -503, -2551, 2443, -503, -2551, 2443, -503, -2551, 2443},
    {-503, -2551, 2443, 17893, 15845, 25438, -503, -2551, 2443, -503, -2551, 2443},
    {-503, -2551, 2443, -503, -2551, 2443, 17893, 15845, 25438, -503, -2551, 2443},
    {-503, -2551, 2443, -503, -2551, 2443, -503, -2551, 2443, 17893, 15845, 25438},
    {12288, -2048, -8192, 12288, -2048, -8192, 12288, -2048, -8192, 12288, -2048, -8192},
    {-4096, 14336, -8192, -4096, 14336, -8192, -4096, 14336, -8192, -4096, 14336, -8192},
};

void vEstimateYJK(const Color *pixels, const int32_t (*matrix)[12], int32_t *y, int32_t *j, int32_t *k)
{
    int32_t input[12];
    for (int32_t i = 0; i < 4; i++) {
        input[3 * i] = pixels[i].R;
        input[3 * i + 1] = pixels[i].G;
        input[3 * i + 2] = pixels[i].B;
    }
    int32_t q[6];
    for (int32_t row = 0; row < 6; row++) {
        int32_t s = 0;
        for (int32_t column = 0; column < 12; column++)
            s += matrix[row][column] * input[column];
        // Both divisions truncate toward zero, also for negative J and K.
        const int32_t v = (s + 32768) / 65536;
        // Scales the 0..255 result to 0..31, e.g. v=255 gives 8032/255=31 and v=128 gives
        // 4095/255=16.
        q[row] = (v * 31 + 127) / 255;
    }
    for (int32_t i = 0; i < 4; i++)
        y[i] = iClampYJK(q[i], 0, 31);
    *j = iClampYJK(q[4], -32, 31);
    *k = iClampYJK(q[5], -32, 31);
}

void vEncodeYJKGroup(const int32_t *y, int32_t j, int32_t k, uint8_t *bytes)
{
    // Masks take the 6-bit two's complement of negative values.
    const int32_t low[4] = {k & 7, (k & 0x38) >> 3, j & 7, (j & 0x38) >> 3};
    // Example: K=-5 is 111011 in 6 bits, so byte 0 holds 3 and byte 1 holds 7.
    for (int32_t i = 0; i < 4; i++)
        bytes[i] = static_cast<uint8_t>(((y[i] & 31) << 3) | low[i]);
}

void vEstimateYJKStart(const Color *pixels, uint32_t method, uint8_t screen10, int32_t *y, int32_t *j, int32_t *k)
{
    vEstimateYJK(pixels, method == RGB2YJKMethod::Standard ? kYJKStandardMatrix : kYJKLeastSquaresMatrix, y, j, k);
    // Clearing bit 0 of an already clamped Y keeps it within 0..30.
    if (screen10)
        for (int32_t i = 0; i < 4; i++)
            y[i] &= ~1;
}

void vRenderYJKGroup(const int32_t *y, int32_t j, int32_t k, uint8_t *bytes, Color *rendered)
{
    vEncodeYJKGroup(y, j, k, bytes);
    const Color *table = poGetYJKToRGBTable();
    for (int32_t i = 0; i < 4; i++)
        rendered[i] = table[iYJKTableIndex(y[i], j, k)];
}

// ---------------------------------------------------------------------------
// One group.

void vConvertRGBToYJK(const Color *pixels, uint8_t *bytes, Color *rendered, uint32_t method, uint8_t screen10,
                      double exponent, uint32_t deltaMethod, double brightnessWeight)
{
    int32_t y[4], j, k;
    vEstimateYJKStart(pixels, method, screen10, y, &j, &k);
    if (bIsYJKSearch(method)) {
        const Color *table = poGetYJKToRGBTable();
        // A step of 2 keeps every searched Y even, matching the start.
        const int32_t yStep = screen10 ? 2 : 1;
        // Measures a candidate as the difference between its table colour and pixel i.
        auto error = [&](int32_t i, int32_t yy, int32_t jj, int32_t kk) {
            return dColorDelta(&table[iYJKTableIndex(yy, jj, kk)].R, &pixels[i].R, exponent, 255.0, deltaMethod,
                               brightnessWeight);
        };
        if (method == RGB2YJKMethod::GradientDescent) {
            vDescendYJK(y, &j, &k, yStep, error);
        } else {
            const bool whole = method == RGB2YJKMethod::BruteForce;
            const YJKSearchRanges ranges = oGetYJKSearchRanges(y, j, k, whole, yStep);
            // Nothing improves on the start only when every total is at
            // least the largest double; brute force then keeps zeros.
            if (whole) {
                y[0] = y[1] = y[2] = y[3] = 0;
                j = k = 0;
            }
            vSearchYJKRanges(ranges, yStep, error, y, &j, &k);
        }
    }
    // Every method ends here, so the bytes and the shown colours always come from the same final
    // values.
    vRenderYJKGroup(y, j, k, bytes, rendered);
}
