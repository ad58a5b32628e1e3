#ifndef ZEM_YJK_H
#define ZEM_YJK_H

#include "image.h"

#include <cstdint>

// Screens 10 and 12 store colour as YJK: groups of 4 horizontally adjacent
// pixels, each with a 5-bit luminance Y (0..31), sharing the signed 6-bit
// chrominances J and K (-32..31).

constexpr int32_t kYJKTableSize = 64 * 64 * 32;

// Fills the process-wide YJK-to-RGB table. The window calls it at start-up;
// the table also fills itself on first use, once, so the engine works
// without the window.
void vInitYJKToRGBTable();

// The table, filled: entry ((J+32)*64 + (K+32))*32 + Y holds the colour of
// (Y, J, K) with A = 255.
const Color *poGetYJKToRGBTable();

inline int32_t iYJKTableIndex(int32_t y, int32_t j, int32_t k)
{
    return ((j + 32) * 64 + (k + 32)) * 32 + y;
}

// The YJK-to-RGB rule for one pixel, computed (not looked up).
Color oYJKToRGB(int32_t y, int32_t j, int32_t k);

#endif
