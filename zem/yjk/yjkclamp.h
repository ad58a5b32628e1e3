#ifndef ZEM_YJKCLAMP_H
#define ZEM_YJKCLAMP_H

#include <cstdint>

// A value held to the range of a YJK component: 0..31 for Y and for the
// levels of the YJK-to-RGB rule, -32..31 for J and K.
inline int32_t iClampYJK(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : v);
}

#endif
