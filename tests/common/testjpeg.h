#ifndef ZEM_TESTJPEG_H
#define ZEM_TESTJPEG_H

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// How oEncodeJPEG writes a picture.
struct JPEGFileKind {
    bool grey = false;        // the G samples as one component; else YCbCr, colour at half resolution
    bool progressive = false; // libjpeg's simple progression: several scans
    bool arithmetic = false;  // arithmetic coding in place of Huffman codes
    bool restarts = false;    // a restart marker after every row of blocks
};

// The picture as a JPEG file that libjpeg writes at quality 90; empty when
// libjpeg refuses.
std::vector<uint8_t> oEncodeJPEG(const Image &picture, const JPEGFileKind &kind);

// The offset of the length field of the first segment with the marker
// before the scan data, or 0 when there is none.
size_t iJPEGSegmentOffset(const std::vector<uint8_t> &bytes, uint8_t marker);

// The offset of the frame header's length field (its height and width
// follow 3 and 5 bytes on), or 0 when the file has no frame before its scan.
size_t iJPEGFrameOffset(const std::vector<uint8_t> &bytes);
// Makes the frame of the file claim width x height pixels; false when it has
// no frame.
bool bSetJPEGFrameSize(std::vector<uint8_t> *bytes, int width, int height);

// A forged file made from a small one of one scan: its frame claims size x
// size pixels, and its scan data is cut after 300 bytes and followed by
// ending; or, with emptyStretches (the small file must have restarts), its
// restart interval is the longest there is and 64 restart markers follow the
// first bytes of data with nothing between them. Empty when the small file
// lacks what this needs.
std::vector<uint8_t> oForgeJPEG(std::vector<uint8_t> small, int size, const std::vector<uint8_t> &ending,
                                bool emptyStretches);

#endif
