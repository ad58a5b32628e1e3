#ifndef ZEM_FORMAT_TAV_H
#define ZEM_FORMAT_TAV_H

#include "colorerror.h"

#include <cstdint>
#include <cstdio>

// The largest TAVBlockSize: the 16-bit length fields of a block hold its
// input length and, even when no byte matches, its packed length.
constexpr int32_t kMaxTAVBlockSize = 58248;

class ByteBuffer;
class FitCache;
class Image;
class Palette;
struct ConversionSettings;

// A TAV file is a sequence of records, each one converted MSX screen:
//   "MSXTAV"; u32 length from this field to the record's last byte; u8 kind
//   (0 screens 2 and 3, 1 screens 5 to 8, 2 screens 10 and 12); blocks of
//   u16 input length, u16 packed length and the packed bytes, each block
//   compressed on its own; u16 0.
// The blocks together hold the command stream of the screen, cut into
// pieces of TAVBlockSize bytes regardless of where the commands end:
//   0x01 0x00 count words  the palette (screens 2, 3, 5, 6, 7, 10)
//   0x00 n triplets        VDP registers: number, value, mask
//   0x02 u24 addr u24 len  bytes for video memory at addr
//   0xFF                   end
// All multi-byte fields are little-endian.

// Converts source to the screen of the settings and, when file is given,
// appends one record at the stream's position and leaves the stream at the
// end of the file. Without a file nothing is packed or written: this is the
// conversion behind the live preview and "Get from image". preview and
// palette are the optional outputs of ScreenConversion (the caller owns the
// preview). packerMode is Packer::Raw or Packer::LZW for the video-memory
// data. TAVBlockSize is held to 1..kMaxTAVBlockSize. Returns the
// conversion's ColorError; zeros, after a report, when the screen mode is
// unknown (nothing is written) or the record could not be built or written.
// A record that the stream did not take in full is cut off again (the file
// is truncated to where the record began), so that the records appended
// later stay reachable; the report says whether that worked. fitCache, when
// given, keeps the fit of the source for the next call (ScreenRequest).
ColorError oWriteImageToTAVFile(const Image *source, const ConversionSettings *settings, FILE *file,
                                Image **preview, Palette *palette, uint32_t packerMode,
                                FitCache *fitCache = nullptr);

// Appends the register command of the settings' screen: the screen's table
// of triplets, then register 2 (the pattern name base), register 7 (the
// border colour) and, for kinds 1 and 2, register 9 (interlace). Nothing
// without a stream or a table.
void vAppendVDPCommand(const ConversionSettings *settings, ByteBuffer *stream, const uint8_t *table,
                       uint32_t tableLength, uint8_t interlaced, uint8_t kind);

// Appends a video-memory command holding all of data at address. Nothing
// without a stream or data, so a missing odd-line buffer adds no command.
void vAppendVRAMCommand(ByteBuffer *stream, const ByteBuffer *data, uint32_t address);

#endif
