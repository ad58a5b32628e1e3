#ifndef ZEM_YJKSEARCH_H
#define ZEM_YJKSEARCH_H

// The searches of the searching RGB2YJKMethods, over any error function:
// error (i, y, j, k) is the error of pixel i of the group shown with
// luminance y and chrominances j and k, and a group's error is the sum of its
// 4 pixels' errors in pixel order.
//
//   "Gradient descent"  vDescendYJK from the start estimate
//   "Area search"       vSearchYJKRanges over oGetYJKSearchRanges around it
//   "Brute force"       vSearchYJKRanges over the whole ranges
//
// vConvertRGBToYJK runs them on dColorDelta; YJKConverter runs the descent
// on its kept errors and a faster window search of its own (yjkcells.h,
// yjkblocks.h) that ends where vSearchYJKRanges would.

#include "yjkclamp.h"

#include <cfloat>
#include <cstdint>

// No bounds: every move is measured.
struct NoYJKBound {
    static constexpr int32_t kStages = 0;
    double operator()(int32_t, int32_t, int32_t, int32_t, int32_t) const { return 0.0; }
};

// "Gradient descent" from the coordinates given, left in y, j and k. A pass
// visits Y0..Y3, J, K; a coordinate moves a step up or down when that gives
// a group error below the best so far and below the other way (so equal
// errors both ways leave it), and passes repeat until one moves nothing. The
// error of each pixel at the current coordinates is kept, so that moving one
// Y measures only that pixel; the group's error is summed anew in pixel
// order each time, which is the sum the moves are decided on.
//
// bound (i, y, j, k, stage) gives lower bounds of error, finer with each of
// Bound::kStages stages. A move whose group error is bounded at least at the
// best so far is never taken, whatever the other way gives (a way taken must
// be below the best, and so below this one), so it need not be measured: its
// error stands as the largest double, which decides the same.
template <typename PixelError, typename Bound = NoYJKBound>
void vDescendYJK(int32_t *y, int32_t *j, int32_t *k, int32_t yStep, const PixelError &error,
                 const Bound &bound = Bound())
{
    int32_t c[6] = {y[0], y[1], y[2], y[3], *j, *k};
    double current[4] = {0.0, 0.0, 0.0, 0.0};
    bool known[4] = {false, false, false, false};
    // The group error with coordinate n set to value; the pixels' errors in
    // errors.
    auto groupError = [&](int32_t n, int32_t value, double *errors) {
        double sum = 0.0;
        for (int32_t i = 0; i < 4; i++) {
            if (n < 4 && n != i) {
                if (!known[i]) {
                    current[i] = error(i, c[i], c[4], c[5]);
                    known[i] = true;
                }
                errors[i] = current[i];
            } else {
                const int32_t yi = n == i ? value : c[i];
                const int32_t ji = n == 4 ? value : c[4];
                const int32_t ki = n == 5 ? value : c[5];
                errors[i] = error(i, yi, ji, ki);
            }
            sum += errors[i];
        }
        return sum;
    };
    // A lower bound of that: the pixels that do not move count with their
    // errors, the others with their bounds of the stage.
    auto groupBound = [&](int32_t n, int32_t value, int32_t stage) {
        double sum = 0.0;
        for (int32_t i = 0; i < 4; i++) {
            if (n < 4 && n != i && known[i]) {
                sum += current[i];
            } else {
                const int32_t yi = n == i ? value : c[i];
                const int32_t ji = n == 4 ? value : c[4];
                const int32_t ki = n == 5 ? value : c[5];
                sum += bound(i, yi, ji, ki, stage);
            }
        }
        return sum;
    };
    double best = DBL_MAX;
    bool changed;
    do {
        changed = false;
        for (int32_t n = 0; n < 6; n++) {
            const int32_t step = n < 4 ? yStep : 1;
            const int32_t lower = n < 4 ? 0 : -32;
            const int32_t up = c[n] + step, down = c[n] - step;
            bool measureUp = up <= 31, measureDown = down >= lower;
            if (best < DBL_MAX)
                for (int32_t stage = 0; stage < Bound::kStages && (measureUp || measureDown); stage++) {
                    if (measureUp && groupBound(n, up, stage) >= best)
                        measureUp = false;
                    if (measureDown && groupBound(n, down, stage) >= best)
                        measureDown = false;
                }
            double upErrors[4], downErrors[4];
            const double eUp = measureUp ? groupError(n, up, upErrors) : DBL_MAX;
            const double eDown = measureDown ? groupError(n, down, downErrors) : DBL_MAX;
            const double *taken = nullptr;
            if (eUp < best && eUp < eDown) {
                c[n] = up;
                best = eUp;
                taken = upErrors;
            } else if (eDown < best && eDown < eUp) {
                c[n] = down;
                best = eDown;
                taken = downErrors;
            }
            if (taken) {
                changed = true;
                for (int32_t i = 0; i < 4; i++) {
                    current[i] = taken[i];
                    known[i] = true;
                }
            }
        }
    } while (changed);
    for (int32_t i = 0; i < 4; i++)
        y[i] = c[i];
    *j = c[4];
    *k = c[5];
}

// The ranges that a window search runs J, K and each pixel's Y over.
struct YJKSearchRanges {
    int32_t jLow, jHigh, kLow, kHigh;
    int32_t yLow[4], yHigh[4];
};

// "Area search": Y_i within 2 of the estimate, J and K within 3, each held
// to its range; whole ("Brute force"): every value. With a Y step of 2 both
// ends of each Y range are even.
inline YJKSearchRanges oGetYJKSearchRanges(const int32_t *y, int32_t j, int32_t k, bool whole, int32_t yStep)
{
    YJKSearchRanges w;
    const int32_t mask = yStep == 2 ? ~1 : ~0;
    if (whole) {
        w.jLow = w.kLow = -32;
        w.jHigh = w.kHigh = 31;
        for (int32_t i = 0; i < 4; i++) {
            w.yLow[i] = 0;
            w.yHigh[i] = 31 & mask;
        }
        return w;
    }
    w.jLow = iClampYJK(j - 3, -32, 31);
    w.jHigh = iClampYJK(j + 3, -32, 31);
    w.kLow = iClampYJK(k - 3, -32, 31);
    w.kHigh = iClampYJK(k + 3, -32, 31);
    for (int32_t i = 0; i < 4; i++) {
        w.yLow[i] = iClampYJK(y[i] - 2, 0, 31) & mask;
        w.yHigh[i] = iClampYJK(y[i] + 2, 0, 31) & mask;
    }
    return w;
}

// The window search: for each J, then each K, of the ranges in increasing
// order, each pixel takes the Y of its least error (the smaller Y on equal
// errors), and the (J, K) of a total strictly below the best so far becomes
// the result, in y, j and k; a total of exactly 0 ends the search. When no
// total is below the largest double the result is left as it was.
template <typename PixelError>
void vSearchYJKRanges(const YJKSearchRanges &w, int32_t yStep, const PixelError &error, int32_t *y, int32_t *j,
                      int32_t *k)
{
    double best = DBL_MAX;
    for (int32_t jj = w.jLow; jj <= w.jHigh; jj++)
        for (int32_t kk = w.kLow; kk <= w.kHigh; kk++) {
            int32_t kept[4];
            double total = 0.0;
            for (int32_t i = 0; i < 4; i++) {
                double keptError = 0.0;
                for (int32_t yy = w.yLow[i]; yy <= w.yHigh[i]; yy += yStep) {
                    const double e = error(i, yy, jj, kk);
                    if (yy == w.yLow[i] || e < keptError) {
                        keptError = e;
                        kept[i] = yy;
                    }
                }
                total += keptError;
            }
            if (total < best) {
                best = total;
                for (int32_t i = 0; i < 4; i++)
                    y[i] = kept[i];
                *j = jj;
                *k = kk;
                if (total == 0.0)
                    return;
            }
        }
}

#endif
