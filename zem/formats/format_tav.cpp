/*
 * Converts a picture to an MSX screen and appends it to a file as one TAV record.
 * oWriteTAVUnguarded runs ScreenConversion, then builds a command stream in a fixed order: the
 * palette words, a VDP register command, the even rows at address 0, the odd rows at the screen's
 * second page, and an end byte. poBuildRecord packs that stream in blocks behind a magic, a length
 * and a kind byte. A failed write cuts the file back to where the record began.
 * oWriteImageToTAVFile wraps the whole run in oGuardAllocation.
 */
#include "format_tav.h"

#include "bytebuffer.h"
#include "error.h"
#include "image.h"
#include "outofmemory.h"
#include "palette.h"
#include "pipeline.h"
#include "settings.h"
#include "tavcompressor.h"
#include "vram.h"

#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// Grows buffer by n bytes copied from bytes; false when it could not grow.
bool bAppendBytes(ByteBuffer *buffer, const uint8_t *bytes, int32_t n)
{
    const int32_t old = buffer->size;
    if (n <= 0)
        return true;
    buffer->vResize(old + n);
    // Success is judged by the size that vResize actually reached, so the copy only runs once
    // there is room for all n bytes.
    if (buffer->size != old + n)
        return false;
    memcpy(buffer->data + old, bytes, static_cast<size_t>(n));
    return true;
}

// Appends the low `bytes` bytes of value, least significant first, and at most 4 of them; 0x012345
// with 3 gives 45 23 01. The result of the append is not passed on.
void vAppendLittleEndian(ByteBuffer *buffer, uint32_t value, int32_t bytes)
{
    uint8_t b[4];
    for (int32_t i = 0; i < bytes; i++)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    bAppendBytes(buffer, b, bytes);
}

// The registers each screen sets besides 2, 7 and 9: number, value, mask.
const uint8_t kScreen2Registers[] = {0x00, 0x02, 0xFF, 0x01, 0x80, 0x98, 0x03, 0xFF, 0xFF,
                                     0x04, 0x03, 0xFF, 0x05, 0x36, 0xFF, 0x06, 0x07, 0xFF};
const uint8_t kScreen3Registers[] = {0x00, 0x00, 0xFF, 0x01, 0x88, 0x98, 0x03, 0x00, 0xFF,
                                     0x04, 0x00, 0xFF, 0x05, 0x36, 0xFF, 0x06, 0x07, 0xFF};
const uint8_t kScreen5Registers[] = {0x00, 0x06, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80,
                                     0xFF, 0x04, 0x00, 0xFF, 0x08, 0x22, 0x22};
const uint8_t kScreen6Registers[] = {0x00, 0x08, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80,
                                     0xFF, 0x04, 0x00, 0xFF, 0x08, 0x22, 0x22};
const uint8_t kScreen7Registers[] = {0x00, 0x0A, 0xFF, 0x01, 0x00, 0x98, 0x03, 0xFF,
                                     0xFF, 0x04, 0x01, 0xFF, 0x08, 0x22, 0x22};
const uint8_t kScreen8Registers[] = {0x00, 0x0E, 0xFF, 0x01, 0x00, 0x98, 0x03, 0xFF,
                                     0xFF, 0x04, 0x01, 0xFF, 0x08, 0x02, 0x22};
const uint8_t kScreen10Registers[] = {0x00, 0x0E, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80, 0xFF,
                                      0x04, 0x00, 0xFF, 0x08, 0x22, 0x22, 0x19, 0x18, 0xFF};
const uint8_t kScreen12Registers[] = {0x00, 0x0E, 0xFF, 0x01, 0x00, 0x98, 0x03, 0x80, 0xFF,
                                      0x04, 0x00, 0xFF, 0x08, 0x02, 0x22, 0x19, 0x08, 0xFF};

struct TAVScreen {
    const uint8_t *registers;
    uint32_t registersLength;
    // 0 for screens 2 and 3, 1 for screens 5 to 8, 2 for screens 10 and 12. It is written as the
    // record's kind byte, sets the base of the VDP command's count, and decides whether register 9
    // is set.
    uint8_t kind;
    uint8_t palette;     // a palette command comes first
    uint32_t oddAddress; // where the second page goes
};

// Indexed by the ScreenMode the conversion chose, in the order screen 2, 3, 5, 6, 7, 8, 10, 12.
// Screens 8 and 12 get no palette command.
const TAVScreen kScreens[ScreenMode::Count] = {
    {kScreen2Registers, sizeof(kScreen2Registers), 0, 1, 0x00000},
    {kScreen3Registers, sizeof(kScreen3Registers), 0, 1, 0x00000},
    {kScreen5Registers, sizeof(kScreen5Registers), 1, 1, VRAM::kSecondPage5},
    {kScreen6Registers, sizeof(kScreen6Registers), 1, 1, VRAM::kSecondPage5},
    {kScreen7Registers, sizeof(kScreen7Registers), 1, 1, VRAM::kSecondPage7},
    {kScreen8Registers, sizeof(kScreen8Registers), 1, 0, VRAM::kSecondPage7},
    {kScreen10Registers, sizeof(kScreen10Registers), 2, 1, VRAM::kSecondPage7},
    {kScreen12Registers, sizeof(kScreen12Registers), 2, 0, VRAM::kSecondPage7},
};

// The record of a command stream: header, kind, the blocks and the
// terminator, with the length field filled in. Null, reported, when a block
// could not be packed or memory ran out.
ByteBuffer *poBuildRecord(const ByteBuffer &commands, uint8_t kind, uint32_t blockSize)
{
    // Held in a unique_ptr so that every early return frees the record; only success releases it
    // to the caller.
    std::unique_ptr<ByteBuffer> record(new ByteBuffer());
    static const uint8_t kMagic[6] = {'M', 'S', 'X', 'T', 'A', 'V'};
    bAppendBytes(record.get(), kMagic, 6);
    // A placeholder, patched once the final size is known.
    vAppendLittleEndian(record.get(), 0, 4);
    bAppendBytes(record.get(), &kind, 1);

    bool bPacked = true;
    // The compressor lives for this record only. vFreeCompressor runs right after the loop,
    // whether or not every block packed.
    vInitCompressor(2048);
    const uint8_t *next = commands.data;
    uint32_t rest = static_cast<uint32_t>(commands.size);
    while (rest != 0 && bPacked) {
        // Blocks are cut at blockSize, with the rest in the last one: 5000 command bytes at 2048
        // give blocks of 2048, 2048 and 904.
        const uint32_t n = rest > blockSize ? blockSize : rest;
        std::unique_ptr<ByteBuffer> block(poCompressBlock(next, n));
        // The packed size has to fit its 16-bit field, so a block that packs larger than that
        // fails the whole record.
        if (!block || block->failed || block->size > 0xFFFF) {
            bPacked = false;
            break;
        }
        // n also gets two bytes, which relies on the caller keeping blockSize within
        // kMaxCompressorBlock.
        vAppendLittleEndian(record.get(), n, 2);
        vAppendLittleEndian(record.get(), static_cast<uint32_t>(block->size), 2);
        bAppendBytes(record.get(), block->data, block->size);
        next += n;
        rest -= n;
    }
    vFreeCompressor();
    // A raw size of 0 ends the block list. An empty command stream still gives a 13-byte record:
    // magic, length, kind and terminator, with length 7.
    vAppendLittleEndian(record.get(), 0, 2);

    if (!bPacked || record->failed) {
        vReportError("format_tav", "oWriteImageToTAVFile", __LINE__, "Unable to pack the TAV record.");
        return nullptr;
    }
    // Counted from the length field itself to the end of the terminator.
    const uint32_t length = static_cast<uint32_t>(record->size - 6);
    // The length is written little-endian over the placeholder that follows the six magic bytes.
    for (int32_t i = 0; i < 4; i++)
        record->data[6 + i] = static_cast<uint8_t>(length >> (8 * i));
    return record.release();
}

// Cuts the file back to start and leaves the stream there.
bool bCutBack(FILE *file, long start)
{
    // What is still buffered would otherwise land past the cut later; on a
    // failed write the C library drops it.
    fflush(file);
    // Clears the error flag left by the failed write before the stream is used again.
    clearerr(file);
    // ftruncate works on the descriptor, so a stream without one cannot be cut. The fseek then
    // leaves the position at the new end.
    const int fd = fileno(file);
    return fd >= 0 && ftruncate(fd, static_cast<off_t>(start)) == 0 && fseek(file, start, SEEK_SET) == 0;
}

} // namespace

void vAppendVDPCommand(const ConversionSettings *settings, ByteBuffer *stream, const uint8_t *table,
                       uint32_t tableLength, uint8_t interlaced, uint8_t kind)
{
    if (!stream || !table)
        return;
    const uint32_t screen = settings->ScreenMode;
    const uint8_t il = interlaced ? 1 : 0;
    // The second byte counts the register triples: those in the table, plus registers 2 and 7,
    // plus 9 for kinds 1 and 2. Screen 5's 15-byte table gives 5 + 3 = 8, and screen 2's 18 bytes
    // give 6 + 2 = 8.
    const uint8_t header[2] = {0x00, static_cast<uint8_t>((kind == 0 ? 2 : 3) + tableLength / 3)};
    bAppendBytes(stream, header, 2);
    bAppendBytes(stream, table, static_cast<int32_t>(tableLength));

    // The bitmap screens use 31, or 63 when interlaced; screens 2 and 3 take fixed values instead.
    uint8_t nameBase = static_cast<uint8_t>(il * 32 + 31);
    if (screen == ScreenMode::Screen2)
        nameBase = 0x06;
    else if (screen == ScreenMode::Screen3)
        nameBase = 0x02;
    const uint8_t register2[3] = {2, nameBase, 0xFF};
    bAppendBytes(stream, register2, 3);

    // Screens 8 and 12 show the border in the full byte colour of their
    // pixels; the others take a palette index.
    const bool bByteBorder = screen == ScreenMode::Screen8 || screen == ScreenMode::Screen12;
    const uint8_t register7[3] = {7, static_cast<uint8_t>(bByteBorder ? settings->Bordercolor : settings->Bordercolor & 15),
                                  static_cast<uint8_t>(bByteBorder ? 0xFF : 0x0F)};
    bAppendBytes(stream, register7, 3);

    // Register 9 gets 0x8C when interlaced and 0x80 otherwise, under mask 0x8C. Kind 0 leaves it
    // out, which matches the count base of 2 above.
    if (kind == 1 || kind == 2) {
        const uint8_t register9[3] = {9, static_cast<uint8_t>(il ? 0x8C : 0x80), 0x8C};
        bAppendBytes(stream, register9, 3);
    }
}

void vAppendVRAMCommand(ByteBuffer *stream, const ByteBuffer *data, uint32_t address)
{
    if (!stream || !data)
        return;
    // Type byte, then a 3-byte little-endian address and a 3-byte length, then the data itself. A
    // null data buffer, such as a missing odd page, adds nothing.
    const uint8_t type = 0x02;
    bAppendBytes(stream, &type, 1);
    vAppendLittleEndian(stream, address, 3);
    vAppendLittleEndian(stream, static_cast<uint32_t>(data->size), 3);
    bAppendBytes(stream, data->data, data->size);
}

static ColorError oWriteTAVUnguarded(const Image *source, const ConversionSettings *settings, FILE *file,
                                     Image **preview, Palette *palette, uint32_t packerMode, FitCache *fitCache)
{
    const ColorError none = {0.0, 0.0, 0.0};
    ScreenRequest request;
    request.file = "format_tav";
    request.function = "oWriteImageToTAVFile";
    request.evenBuffer = file ? 1 : 0;
    request.oddBuffer = file && settings->bIsInterlaced() ? 1 : 0;
    request.packerMode = packerMode;
    request.previewOut = preview;
    request.paletteOut = palette;
    request.fitCache = fitCache;

    ScreenConversion conversion;
    conversion.vRun(source, settings, request);
    if (!conversion.handled)
        return none;
    // With no file only the preview and palette were asked for, so no commands are built.
    if (!file)
        return conversion.error;
    if (conversion.bBufferFailed()) {
        vReportError("format_tav", "oWriteImageToTAVFile", __LINE__, "Out of memory for the TAV screen data.");
        return none;
    }

    const TAVScreen &screen = kScreens[conversion.screenMode];
    ByteBuffer commands;
    // The palette command must come before the register and VRAM commands; screens 8 and 12 skip
    // it.
    if (screen.palette)
        conversion.palette.vAppendToBuffer(&commands);
    vAppendVDPCommand(settings, &commands, screen.registers, screen.registersLength, conversion.interlaced,
                      screen.kind);
    vAppendVRAMCommand(&commands, conversion.even.get(), 0x00000);
    vAppendVRAMCommand(&commands, conversion.odd.get(), screen.oddAddress);
    const uint8_t end = 0xFF;
    // The end byte closes the command stream and is packed along with it.
    bAppendBytes(&commands, &end, 1);
    if (commands.failed) {
        vReportError("format_tav", "oWriteImageToTAVFile", __LINE__, "Out of memory for the TAV commands.");
        return none;
    }

    // A size the two 16-bit length fields of a block cannot hold would
    // corrupt the record, and 0 would never finish.
    int32_t blockSize = settings->TAVBlockSize;
    if (blockSize < 1)
        blockSize = 1;
    // The upper bound keeps n within the two-byte raw-size field that poBuildRecord writes.
    if (blockSize > static_cast<int32_t>(kMaxCompressorBlock))
        blockSize = static_cast<int32_t>(kMaxCompressorBlock);
    std::unique_ptr<ByteBuffer> record(poBuildRecord(commands, screen.kind, static_cast<uint32_t>(blockSize)));
    if (!record)
        return none;

    // ftell gives -1 when the position is unknown, and then nothing is cut back after a failed
    // write.
    const long start = ftell(file);
    const size_t n = static_cast<size_t>(record->size);
    if (fwrite(record->data, 1, n, file) != n || fflush(file) != 0) {
        vReportError("format_tav", "oWriteImageToTAVFile", __LINE__, "Unable to write the TAV record.");
        // Records are walked by their lengths: a torn one would hide every
        // record appended after it.
        if (start >= 0) {
            if (bCutBack(file, start))
                vReportError("format_tav", "oWriteImageToTAVFile", __LINE__,
                             "The TAV file was cut back to the %ld bytes it held before the save.", start);
            else
                vReportError("format_tav", "oWriteImageToTAVFile", __LINE__,
                             "The TAV file could not be cut back to the %ld bytes it held before the save.", start);
        }
        return none;
    }
    // Leaves the stream at the end of the file, so that a later call appends its record after this
    // one.
    if (fseek(file, 0, SEEK_END) != 0) {
        vReportError("format_tav", "oWriteImageToTAVFile", __LINE__, "Unable to move to the end of the TAV file.");
        return none;
    }
    return conversion.error;
}

ColorError oWriteImageToTAVFile(const Image *source, const ConversionSettings *settings, FILE *file,
                                Image **preview, Palette *palette, uint32_t packerMode, FitCache *fitCache)
{
    // Remembered so that the cleanup can tell a preview made during this call from the one the
    // caller passed in.
    Image *const previewBefore = preview ? *preview : nullptr;
    return oGuardAllocation(
        "format_tav", "oWriteImageToTAVFile", __LINE__, "the conversion", ColorError{0.0, 0.0, 0.0},
        [&] { return oWriteTAVUnguarded(source, settings, file, preview, palette, packerMode, fitCache); },
        [&] {
            // Only a preview that this call put into *preview is deleted, and the caller's earlier
            // pointer is restored.
            if (preview && *preview != previewBefore) {
                delete *preview;
                *preview = previewBefore;
            }
        });
}
