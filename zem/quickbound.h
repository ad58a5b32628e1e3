#ifndef ZEM_QUICKBOUND_H
#define ZEM_QUICKBOUND_H

#include "colorbound.h"

#include <cstdint>

// A lower bound of the squared CIEDE2000 delta at the cost of a few
// products, for searches that rule candidates out before measuring them.
//
// Why it holds. |R_T*termC*termH| <= |R_T|/2*(termC^2 + termH^2) and
// |R_T| <= sin(60 degrees)*R_C, so the chroma, hue and rotation terms add up
// to at least (1 - sin(60)*R_C/2)*(termC^2 + termH^2), a positive factor as
// R_C <= 2. S_H <= S_C, as T < 3, so termC^2 + termH^2 is at least
// (dC'^2 + dH'^2)/S_C^2, and dC'^2 + dH'^2 is the squared chord between the
// colours in the a'b' plane, ((1 + G)*da)^2 + db^2 (when one of them has no
// hue the delta takes dH' as 0, which falls short of that by less than
// 4*1e-12*C', far inside the margin). G falls as the mean chroma
// m = (C1 + C2)/2 grows, so over a bin of m it lies between its values at
// the bin's ends; C' <= (1 + G)*C, so S_C and R_C are at most their values
// for C' = (1 + G at the bin's low end)*(the bin's high end). The table's
// ends are widened by a relative 1e-12 over what its own rounding may lose,
// and the bound keeps a relative 1e-9 and an absolute 1e-6 below the delta as
// computed.

// When b >= 0 in both colours, both hues h' lie in 0..180 degrees as the
// delta computes them (G scales a alone, so b keeps its sign; atan2 gives at
// most pi rounded, which becomes exactly 180, and a b of -0.0 gives 0 or
// 180), so they are at most 180 apart and their mean lies in 0..180 too: at
// least 94 degrees away from 275, where |R_T| <= 2*sin(2*30*exp(-(94/25)^2)
// degrees), below 2e-6. The factor is then nearly 1.
//
// Bins of m of 1/kChromaBinsPerUnit, m below kChromaBins/kChromaBinsPerUnit
// (every 8-bit sRGB colour has C below 134).
constexpr int32_t kChromaBinsPerUnit = 8;
constexpr int32_t kChromaBins = 1280;

// (1 - sin(60)*R_C/2)/S_C^2 at most for each bin; times (1 + G)^2 at least
// in the first.
extern double g_adQuickBoundWeightA[kChromaBins];
extern double g_adQuickBoundWeightB[kChromaBins];
// The same with the factor for two colours of b >= 0.
extern double g_adQuickBoundWarmWeightA[kChromaBins];
extern double g_adQuickBoundWarmWeightB[kChromaBins];

// Fills the weights, once for the process; call it before the first bound.
void vPrepareCIEDE2000QuickBound();

// At most dGetCIEDE2000WithChroma of two colours prepared for
// DeltaMethod::CIEDE2000, in either order: the lightness bound plus the
// chord in the a, b plane by the weights. Past the table, the lightness
// bound alone.
inline double dGetCIEDE2000QuickBound(const PreparedColor &first, const PreparedColor &second)
{
    const double lightness = dGetCIEDE2000LightnessBound(first.v[0], second.v[0]);
    // fl(C1 + C2)*4 is exactly 8 times the mean that the delta computes.
    const double chromaBin = (first.w + second.w) * (0.5 * kChromaBinsPerUnit);
    if (!(chromaBin < kChromaBins))
        return lightness;
    const int32_t k = static_cast<int32_t>(chromaBin);
    const bool warm = first.v[2] >= 0.0 && second.v[2] >= 0.0;
    const double plane = (warm ? g_adQuickBoundWarmWeightA : g_adQuickBoundWeightA)[k] * dSquare(second.v[1] - first.v[1]) +
                         (warm ? g_adQuickBoundWarmWeightB : g_adQuickBoundWeightB)[k] * dSquare(second.v[2] - first.v[2]);
    return lightness + plane * (1.0 - 1e-9) - 1e-6;
}

#endif
