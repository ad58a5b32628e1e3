#ifndef ZEM_YJKBLOCKS_H
#define ZEM_YJKBLOCKS_H

// The YJK converter's "Area search" with the cheaper errors, which cost less
// than bounding them would: each pixel's least error for every (J, K) of the
// window at once, kept in its block while the pixel's colour and the window
// stay, and the best (J, K) from the blocks' sums. It ends where
// vSearchYJKRanges (yjksearch.h) ends. Made in yjkblocks.cpp for the errors
// of yjkerrors.h without bounds.

#include "yjkcache.h"
#include "yjkerrors.h"
#include "yjksearch.h"

#include <cstdint>

// The area search from the blocks of the 4 pixels. With the exponent 1.0 the
// totals are the blocks' sums, taken in the search's own order. Otherwise
// raising costs a pow a cell, and most cells need none: the sum of four
// errors each raised to e is at least 4^(1-e) times their sum raised to e
// (at least that sum raised to e when e < 1), so a (J, K) whose plain sum
// is past the bound that the best total gives cannot win. The best is then
// looked for as the window search of bSearchCells does, from the estimate.
template <typename Error>
void vSearchBlocks(YJKCache &e, Error error, YJKSearchRanges w, int32_t seedJ, int32_t seedK, int32_t *y, int32_t *j,
                   int32_t *k);

// Made for these errors only.
extern template void vSearchBlocks(YJKCache &, YJKRGBError, YJKSearchRanges, int32_t, int32_t,
                                   int32_t *, int32_t *, int32_t *);
extern template void vSearchBlocks(YJKCache &, YJKTesselError, YJKSearchRanges, int32_t, int32_t,
                                   int32_t *, int32_t *, int32_t *);
extern template void vSearchBlocks(YJKCache &, YJKCoordinateError, YJKSearchRanges, int32_t, int32_t,
                                   int32_t *, int32_t *, int32_t *);

#endif
