#ifndef ZEM_FORMAT_JPG_H
#define ZEM_FORMAT_JPG_H

#include <cstdint>
#include <cstdio>

class Image;

// Reads a grey JPEG file into a 1-channel picture and a colour one (RGB or
// YCbCr) into an RGB picture, pixel aspect 1.0. libjpeg's warnings are
// printed on standard output and reading goes on; a fatal error, or a CMYK,
// YCCK or unknown colour space, gives no picture. The caller deletes it.
//
// A file of several scans (progressive) is decoded from the coefficients of
// the whole picture, two bytes each, which libjpeg holds at once: one that
// needs more than kMaxJPEGCoefficientBytes for them is refused with a report.
// That is a picture of about 170 megapixels with the usual halved colour
// resolution, 89 with full colour resolution, 268 in grey; cameras that make
// larger pictures write files of one scan.
//
// Where the data ends early (a file cut short, or a forged frame size) the
// rows up to the end of the row of blocks in which it ended are libjpeg's, and
// the rows after it black, made without decoding. In a file of several
// scans this holds when the data ends in the first scan; ended in a later
// one, every row holds what the scans before gave, as libjpeg completes it.
// The end is found however the data ends: at the end of the file, at a
// marker that cannot go on in the scan, or where the first scan has made
// far more blocks than the bytes of the file could hold (a file of a few
// kilobytes makes a few megapixels at most, whatever its header claims; an
// arithmetic-coded picture of one flat colour, which holds its blocks in
// less than that, is cut short too).
//
// dataEnd, when given, says for a picture read how far the data reached.
struct JPEGDataEnd {
    // The data ended before the picture was complete: rows are missing,
    // the last row of blocks lacks some of its blocks, or the later scans of
    // a file of several lack their data.
    bool endedEarly = false;
    // The rows at the bottom of the picture that no data reached: black.
    int32_t missingRows = 0;
};
constexpr uint64_t kMaxJPEGCoefficientBytes = uint64_t{512} << 20;
Image *poReadImageFromJPGFile(FILE *file, JPEGDataEnd *dataEnd = nullptr);

#endif
