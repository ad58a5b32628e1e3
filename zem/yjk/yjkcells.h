#ifndef ZEM_YJKCELLS_H
#define ZEM_YJKCELLS_H

// The YJK converter's window search over its cells: each pixel's least
// error over its Y range for one (J, K), measured only as far as the (J, K)
// may still win, and bounded first where the error has bounds. It ends where
// vSearchYJKRanges (yjksearch.h) ends. Made in yjkcells.cpp for each error
// of yjkerrors.h.

#include "yjkcache.h"
#include "yjkerrors.h"
#include "yjksearch.h"

#include <cstdint>

// The window search over the cells. Every error is at least 0, so what the
// search in J-then-K order ends with is the first (J, K) in that order of
// the least total (a total of exactly 0 is such a one, which is why the
// search may stop there).
// That one can be found in any order, and measuring the estimate first gives
// a low total early that most others are soon known to exceed.
//
// True when it found a (J, K): the cells of that (J, K) then hold each
// pixel's error at its Y.
template <typename Error>
bool bSearchCells(YJKCache &e, Error error, YJKSearchRanges w, int32_t seedJ, int32_t seedK, const int32_t *placeOrder,
                  int32_t *y, int32_t *j, int32_t *k);

// Made for these errors only.
extern template bool bSearchCells(YJKCache &, YJKRGBError, YJKSearchRanges, int32_t, int32_t,
                                  const int32_t *, int32_t *, int32_t *, int32_t *);
extern template bool bSearchCells(YJKCache &, YJKTesselError, YJKSearchRanges, int32_t, int32_t,
                                  const int32_t *, int32_t *, int32_t *, int32_t *);
extern template bool bSearchCells(YJKCache &, YJKCoordinateError, YJKSearchRanges, int32_t, int32_t,
                                  const int32_t *, int32_t *, int32_t *, int32_t *);
extern template bool bSearchCells(YJKCache &, YJKCIEDE2000Error, YJKSearchRanges, int32_t, int32_t,
                                  const int32_t *, int32_t *, int32_t *, int32_t *);

#endif
