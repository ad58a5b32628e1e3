/*
 * Writes two kinds of MSX program data from a picture. The RES writer either reads the source, or
 * a cached fit of it, as it is, or clones it at the output size and dithers the clone; it then
 * converts the picture by ResourceMode into a byte buffer and writes a five-byte header, the
 * palette when asked, and the data. The SPR writer uses the source unfitted: it finds each pixel's
 * nearest palette index once, collects the used indexes, then emits one 32-byte pattern per used
 * index for each 16 x 16 block. Both writers clamp the palette size with the same helper and check
 * the stream by flushing it.
 */
#include "format_res.h"

#include "bytebuffer.h"
#include "converters.h"
#include "error.h"
#include "fit.h"
#include "format_png.h"
#include "image.h"
#include "mallocblock.h"
#include "packer.h"
#include "palette.h"
#include "preparedpalette.h"
#include "settings.h"

#include <cstdlib>
#include <memory>

namespace {

// The palette of a resource holds at most 16 entries, and index 0 must
// exist for the sprite patterns' table of used indexes.
int32_t iGetResourcePaletteSize(const ConversionSettings *settings)
{
    // Clamped to 1..kPaletteSize: a setting of 0 or less becomes 1, and one above kPaletteSize
    // becomes kPaletteSize.
    const int32_t n = settings->ResourcePaletteSize;
    return n < 1 ? 1 : (n > kPaletteSize ? kPaletteSize : n);
}

bool bFlushed(FILE *stream)
{
    // The fwrite calls' results are never checked, so this is where a failed write shows: fflush
    // pushes out buffered bytes, and ferror catches an error left by an earlier write.
    return fflush(stream) == 0 && !ferror(stream);
}

void vWriteWord(uint32_t value, FILE *stream)
{
    // Low byte first; e.g. 300 (0x012C) is written as 0x2C then 0x01. Any bits above 16 are
    // dropped.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    fwrite(bytes, 1, 2, stream);
}

} // namespace

ColorError oWriteImageToRESFile(const Image *source, const ConversionSettings *settings, FILE *stream)
{
    const ColorError zero = {0.0, 0.0, 0.0};
    if (!source || !settings)
        return zero;
    ColorError result = zero;
    // Without an ordered dither the picture is only read as it is, so the
    // source itself serves when the output is its own size and aspect (or
    // none): no copy of a photograph at its own size.
    const bool bOrdered = settings->DitheringMode >= DitheringMode::Bayer2x2 &&
                          settings->DitheringMode <= DitheringMode::Bayer8x8;
    // The fit that copy may point to is owned by this cache, so it must outlive every use of copy
    // below.
    FitCache fitted;
    std::unique_ptr<Image> dithered;
    // A null from the fit lookup also falls through to the cloned copy below, the same path an
    // ordered dither takes.
    const Image *copy = bOrdered ? nullptr : pcGetPictureAtOutputSize(source, settings, &fitted);
    if (!copy) {
        dithered.reset(poCloneAtOutputSize(source, settings));
        // The dither is set on a private clone, so the caller's source is never changed.
        dithered->vSetDithering(settings->DitheringMode, settings->BayerFactor, settings->BayerLowThreshold,
                                settings->BayerHighThreshold);
        copy = dithered.get();
    }
    // A ResourceMode at or past Count writes nothing and leaves the error as computed so far.
    if (stream && settings->ResourceMode < ResourceMode::Count) {
        const double factor = settings->dGetErrorDiffusionFactor();
        const int32_t paletteSize = iGetResourcePaletteSize(settings);
        Palette palette;
        settings->vGetPalette(&palette);
        ByteBuffer data;
        uint8_t first = 0;
        bool writePalette = false;
        switch (settings->ResourceMode) {
        case ResourceMode::PaletteIndexes:
            writePalette = settings->ResourceWritePalette != 0;
            // E.g. a palette size of 16 written with its palette gives 16 | 0x80 = 0x90, and
            // without the palette 0x10; the other modes leave this byte 0.
            first = static_cast<uint8_t>(paletteSize | (writePalette ? 0x80 : 0));
            if (settings->PaletteType == PaletteType::Auto)
                palette.vCreateFromImage(copy, static_cast<uint32_t>(paletteSize), nullptr,
                                         settings->PaletteDetailsEnhancement, settings->DeltaMethod,
                                         settings->BrightnessWeight);
            // The count is set after an Auto build too, so the conversion and the written palette
            // both use exactly paletteSize colours.
            palette.vSetColorCount(paletteSize);
            result = oConvertToPaletteIndexes(copy, &palette, factor, &data, nullptr, Packer::Raw, nullptr,
                                              settings->DeltaMethod, settings->BrightnessWeight);
            break;
        case ResourceMode::Screen8:
            result = oConvertToScreen8(copy, factor, &data, nullptr, Packer::Raw, nullptr, settings->DeltaMethod);
            break;
        default:
            result = oConvertToScreen12(copy, factor, &data, nullptr, Packer::Raw, settings->RGB2YJKMethod, nullptr,
                                        settings->YJKDetailsEnhancement, settings->DeltaMethod,
                                        settings->BrightnessWeight);
            break;
        }
        // On a failed buffer nothing at all is written, not even the header.
        if (data.failed) {
            vReportError("format_res", "oWriteImageToRESFile", __LINE__,
                         "Out of memory for the data of a %d x %d resource.", copy->width, copy->height);
            result = zero;
        } else {
            fwrite(&first, 1, 1, stream);
            vWriteWord(static_cast<uint32_t>(copy->width), stream);
            vWriteWord(static_cast<uint32_t>(copy->height), stream);
            if (writePalette)
                palette.vWriteToFile(stream);
            if (data.size > 0)
                fwrite(data.data, 1, static_cast<size_t>(data.size), stream);
            if (!bFlushed(stream)) {
                vReportError("format_res", "oWriteImageToRESFile", __LINE__, "Unable to write the RES file.");
                result = zero;
            }
        }
    }
    return result;
}

ColorError oWriteImageToSPRFile(const Image *source, const ConversionSettings *settings, FILE *stream)
{
    const ColorError zero = {0.0, 0.0, 0.0};
    if (!source || !settings)
        return zero;
    // The SPR palette is always built with kPaletteSize colours, so a pixel's nearest index can
    // exceed paletteSize; such pixels are mapped but never marked used, and they get no pattern.
    const int32_t paletteSize = iGetResourcePaletteSize(settings);
    Palette palette;
    settings->vGetPalette(&palette);
    if (settings->PaletteType == PaletteType::Auto)
        palette.vCreateFromImage(source, kPaletteSize, nullptr, settings->PaletteDetailsEnhancement,
                                 settings->DeltaMethod, settings->BrightnessWeight);
    palette.vSetColorCount(kPaletteSize);
    const PreparedPalette prepared(palette, settings->DeltaMethod, settings->BrightnessWeight);

    // The nearest index of every pixel, two to a byte: found once for the
    // used set and then read for every pattern. A transparent pixel is kept
    // as index 0, which no pattern draws either. Half a byte a pixel keeps
    // a photograph's map small (12 MB at 6000 x 4000).
    const int32_t width = source->width, height = source->height;
    // Two pixels a byte, rounded up: a width of 5 takes 3 bytes, the last with only its low nibble
    // used.
    const int64_t rowBytes = (static_cast<int64_t>(width) + 1) / 2;
    const int64_t mapBytes = rowBytes * height;
    // At least one byte is asked for, so an empty picture does not look like a failed allocation.
    MallocBlock<uint8_t[]> nearest(static_cast<uint8_t *>(malloc(mapBytes > 0 ? static_cast<size_t>(mapBytes) : 1)));
    if (!nearest) {
        vReportError("format_res", "oWriteImageToSPRFile", __LINE__, "Out of memory for a picture of %d x %d.",
                     width, height);
        return zero;
    }
    bool used[kPaletteSize] = {};
    for (int32_t y = 0; y < height; y++) {
        uint8_t *row = nearest.get() + static_cast<int64_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; x++) {
            const Color c = source->oGetPixel(x, y);
            const int32_t index = c.A != 0 ? prepared.iGetNearestIndex(c) : 0;
            // An even x assigns the whole byte, which clears the high nibble that the odd
            // neighbour then ORs into; this works because x rises within each row.
            if (x & 1)
                row[x >> 1] = static_cast<uint8_t>(row[x >> 1] | index << 4);
            else
                row[x >> 1] = static_cast<uint8_t>(index);
            if (index < paletteSize)
                used[index] = true;
        }
    }
    int32_t indexes[kPaletteSize];
    int32_t indexCount = 0;
    // Starting at 1 leaves index 0, which transparent pixels also take, without a pattern.
    for (int32_t i = 1; i < paletteSize; i++)
        if (used[i])
            indexes[indexCount++] = i;

    // With no used index nothing is written and the stream is not flushed or checked.
    if (stream && indexCount > 0) {
        // 64-bit positions: a block may reach past the largest picture edge.
        for (int64_t by = 0; by < height; by += 16) {
            for (int64_t bx = 0; bx < width; bx += 16) {
                // The block's indexes; positions past the edge read as the
                // picture gives them there (opaque black, dithered).
                int8_t block[16][16];
                for (int64_t row = 0; row < 16; row++)
                    for (int64_t column = 0; column < 16; column++) {
                        const int64_t x = bx + column, y = by + row;
                        block[row][column] =
                            x < width && y < height
                                ? static_cast<int8_t>(nearest[y * rowBytes + (x >> 1)] >> (x & 1) * 4 & 15)
                                : static_cast<int8_t>(prepared.iGetNearestIndex(
                                      source->oGetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y))));
                    }
                for (int32_t k = 0; k < indexCount; k++) {
                    const int8_t index = static_cast<int8_t>(indexes[k]);
                    uint8_t pattern[32];
                    for (int32_t half = 0; half < 2; half++)
                        for (int32_t row = 0; row < 16; row++) {
                            uint8_t bits = 0;
                            for (int32_t column = 0; column < 8; column++)
                                bits = static_cast<uint8_t>(bits << 1 | (block[row][half * 8 + column] == index));
                            // Bytes 0 to 15 hold the left half's rows, and bytes 16 to 31 the
                            // right half's.
                            pattern[half * 16 + row] = bits;
                        }
                    fwrite(pattern, 1, sizeof(pattern), stream);
                }
            }
        }
        if (!bFlushed(stream))
            vReportError("format_res", "oWriteImageToSPRFile", __LINE__, "Unable to write the SPR file.");
    }
    return zero;
}
