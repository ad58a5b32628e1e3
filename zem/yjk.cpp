#include "yjk.h"

#include <mutex>

static Color g_aoYJKToRGBTable[kYJKTableSize];
static std::once_flag g_oYJKTableFilled;

static inline int32_t iClamp5(int32_t v)
{
    return v < 0 ? 0 : (v > 31 ? 31 : v);
}

static inline uint8_t ucExpand5(int32_t v)
{
    return static_cast<uint8_t>((v * 255 + 15) / 31);
}

Color oYJKToRGB(int32_t y, int32_t j, int32_t k)
{
    const int32_t r = iClamp5(y + j);
    const int32_t g = iClamp5(y + k);
    // C division truncates toward zero, which the hardware rule relies on.
    const int32_t b = iClamp5((5 * y - 2 * j - k + 2) / 4);
    return Color{ucExpand5(r), ucExpand5(g), ucExpand5(b), 255};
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
    std::call_once(g_oYJKTableFilled, vFillTable);
}

const Color *poGetYJKToRGBTable()
{
    std::call_once(g_oYJKTableFilled, vFillTable);
    return g_aoYJKToRGBTable;
}
