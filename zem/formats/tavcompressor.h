#ifndef ZEM_TAVCOMPRESSOR_H
#define ZEM_TAVCOMPRESSOR_H

#include "bytebuffer.h"
#include "format_tav.h"

#include <cstdint>

// The block compressor of TAV records: LZ77 over a window of at most 2048
// bytes, whose control bits are gathered in flag bytes interleaved with the
// literal and offset bytes, and whose match lengths are Elias-gamma coded.
// The search tables are process-wide: one compression at a time.

// Largest block: the largest block of a TAV record.
constexpr uint32_t kMaxCompressorBlock = kMaxTAVBlockSize;
constexpr uint32_t kMaxCompressorWindow = 2048;

// Makes the search tables for a window of a power of two up to 2048 bytes.
void vInitCompressor(uint32_t window);
// A new buffer (the caller deletes it) holding the packed block of 1 to
// kMaxCompressorBlock bytes; null, reported, for any other length or when
// the compressor has no tables.
ByteBuffer *poCompressBlock(const uint8_t *data, uint32_t length);
void vFreeCompressor();

// The steps of poCompressBlock, valid only inside it. The length of the
// longest match for the position, with the nearest of equally long
// candidates in bestPosition; links the position into its list.
int32_t iFindLongestMatch(const uint8_t *position, const uint8_t **bestPosition);
// Adds one control bit (any non-zero value counts as 1).
void vPutFlagBit(uint32_t bit);

#endif
