#ifndef ZEM_YJKRAISING_H
#define ZEM_YJKRAISING_H

// The YJK converter's errors raised to its exponent, as its searches (the
// cells, the blocks and the descent) take them.

#include <cmath>

// Errors whose bases lie more than this share apart keep their order when
// raised to an exponent of at least 1e-3 (the least that the converter's
// fast path takes): (1 + 1e-9)^1e-3 is 1 + 1e-12, some 10^4 ulps, far more
// than pow's rounding of an ulp or two. So only errors within this band of
// the least are raised and compared.
constexpr double kYJKRaisingBand = 1e-9;

inline double dApplyExponent(double d, double exponent)
{
    return exponent == 1.0 ? d : pow(d, exponent);
}

#endif
