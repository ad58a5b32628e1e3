/*
 * Fills the four per-bin weight tables that dGetCIEDE2000QuickBound reads. It does this once per
 * process, through std::call_once, so vPrepareCIEDE2000QuickBound must run before the first bound.
 * For each bin of mean chroma, it takes the chroma factor G at the bin's two ends and the largest
 * C' the bin allows, and derives the least weights of the a and b chord terms.
 */
#include "quickbound.h"

#include <cmath>
#include <mutex>

double g_adQuickBoundWeightA[kChromaBins];
double g_adQuickBoundWeightB[kChromaBins];
double g_adQuickBoundWarmWeightA[kChromaBins];
double g_adQuickBoundWarmWeightB[kChromaBins];

namespace {

std::once_flag g_oQuickBoundPrepared;

void vMakeWeights()
{
    // sin(2*dTheta) at most, with the margins of the rotation bounds: for
    // any mean hue, and for one at least 94 degrees away from 275.
    const double rotation = sin(60.0 * 0.017453292519943295) * (1.0 + 1e-6) + 1e-12;
    // The rotation factor for a mean hue at least 94 degrees from 275, which the exponential
    // shrinks to nearly nothing.
    const double warmRotation = sin(60.0 * exp(-dSquare(94.0 / 25.0)) * 0.017453292519943295) * (1.0 + 1e-6) + 1e-12;
    for (int32_t k = 0; k < kChromaBins; k++) {
        // Bin k covers mean chroma k/8 up to (k+1)/8; for example, k = 8 spans 1 to 1.125.
        const double low = static_cast<double>(k) / kChromaBinsPerUnit;
        const double high = static_cast<double>(k + 1) / kChromaBinsPerUnit;
        // G falls as chroma grows, so its least is at the bin's high end and its most at the low
        // end, each widened slightly outward.
        const double gLeast = dGetCIEDE2000ChromaFactor(high) * (1.0 - 1e-12);
        const double gMost = dGetCIEDE2000ChromaFactor(low) * (1.0 + 1e-12) + 1e-15;
        const double cPrime = (1.0 + gMost) * high * (1.0 + 1e-12);
        const double cPrime7 = pow(cPrime, 7.0);
        const double rC = 2.0 * sqrt(cPrime7 / (cPrime7 + 6103515625.0)) * (1.0 + 1e-12);
        const double sC = 1.0 + 0.045 * cPrime;
        const double weight = (1.0 - 0.5 * rotation * rC) / (sC * sC) * (1.0 - 1e-12);
        g_adQuickBoundWeightA[k] = weight * (1.0 + gLeast) * (1.0 + gLeast);
        g_adQuickBoundWeightB[k] = weight;
        const double warmWeight = (1.0 - 0.5 * warmRotation * rC) / (sC * sC) * (1.0 - 1e-12);
        g_adQuickBoundWarmWeightA[k] = warmWeight * (1.0 + gLeast) * (1.0 + gLeast);
        g_adQuickBoundWarmWeightB[k] = warmWeight;
    }
}

} // namespace

void vPrepareCIEDE2000QuickBound()
{
    std::call_once(g_oQuickBoundPrepared, vMakeWeights);
}
