#include "format_sc.h"

#include "error.h"
#include "image.h"
#include "packer.h"
#include "pipeline.h"
#include "settings.h"
#include "vram.h"

#include <vector>

namespace {

// The address range of an SC file, where its palette words go and where the
// file itself lays a multicolour name table, by ScreenMode. paletteAt 0: the
// screen has none; multicolourNamesAt 0: the converter's data holds all the
// tables there are.
struct SCLayout {
    uint32_t end;
    uint32_t paletteAt;
    uint32_t multicolourNamesAt = 0;
};

// The files of the screens with a palette end with their palette table.
constexpr uint32_t kPaletteEnd5 = VRAM::iGetLastAddress(VRAM::kPaletteTable5, VRAM::kPaletteTableBytes);
constexpr uint32_t kPaletteEnd7 = VRAM::iGetLastAddress(VRAM::kPaletteTable7, VRAM::kPaletteTableBytes);
constexpr uint32_t kBitmapEnd7 = VRAM::iGetLastAddress(0, VRAM::kBitmapBytes7);

const SCLayout kSCLayouts[ScreenMode::Count] = {
    // screen 2: the palette in the gap after the name table
    {VRAM::iGetLastAddress(VRAM::kColorTable2, VRAM::kScreen2TableBytes), VRAM::kPaletteTable2},
    // screen 3: the names of BASIC's SCREEN 3
    {VRAM::iGetLastAddress(VRAM::kPaletteTable3, VRAM::kPaletteTableBytes), VRAM::kPaletteTable3, VRAM::kNameTable3},
    {kPaletteEnd5, VRAM::kPaletteTable5}, // screen 5
    {kPaletteEnd5, VRAM::kPaletteTable5}, // screen 6: the file ends after its 4 words
    {kPaletteEnd7, VRAM::kPaletteTable7}, // screen 7
    {kBitmapEnd7, 0},                     // screen 8
    {kPaletteEnd7, VRAM::kPaletteTable7}, // screen 10
    {kBitmapEnd7, 0},                     // screen 12
};

// Screen 3's 24 rows of 32 names. A name shows two rows of blocks of its
// pattern, the pair chosen by its row's place in a group of four, so the
// four rows of a group name the same 32 patterns: the pattern order of the
// converter. Loaded over SCREEN 3, the file shows the picture through them.
void vLayMulticolourNames(std::vector<uint8_t> *body, uint32_t at)
{
    if (body->size() < at + 768)
        body->resize(at + 768, 0);
    for (uint32_t row = 0; row < 24; row++)
        for (uint32_t column = 0; column < 32; column++)
            (*body)[at + row * 32 + column] = static_cast<uint8_t>(row / 4 * 32 + column);
}

// One page: the header, the screen data from address 0, and the palette
// words at their table with zeros up to them. False when the stream did not
// take it all.
bool bWriteSCPage(FILE *stream, const SCLayout &layout, const ByteBuffer &data, const Palette &palette)
{
    vWriteBSAVEHeader(stream, 0, layout.end);
    std::vector<uint8_t> body(data.data, data.data + data.size);
    if (layout.multicolourNamesAt)
        vLayMulticolourNames(&body, layout.multicolourNamesAt);
    if (layout.paletteAt) {
        const size_t end = layout.paletteAt + 2 * static_cast<size_t>(palette.count);
        if (body.size() < end)
            body.resize(end, 0);
        for (uint32_t i = 0; i < palette.count; i++) {
            const uint32_t word = iGetColorPaletteWord(palette.colors[i]);
            body[layout.paletteAt + 2 * i] = static_cast<uint8_t>(word);
            body[layout.paletteAt + 2 * i + 1] = static_cast<uint8_t>(word >> 8);
        }
    }
    if (!body.empty())
        fwrite(body.data(), 1, body.size(), stream);
    return fflush(stream) == 0 && !ferror(stream);
}

} // namespace

void vWriteBSAVEHeader(FILE *stream, uint32_t start, uint32_t end)
{
    const uint8_t header[7] = {0xFE,
                               static_cast<uint8_t>(start),
                               static_cast<uint8_t>(start >> 8),
                               static_cast<uint8_t>(end),
                               static_cast<uint8_t>(end >> 8),
                               0,
                               0};
    fwrite(header, 1, sizeof(header), stream);
}

ColorError oWriteImageToSCFile(const Image *source, const ConversionSettings *settings, FILE *output,
                               FILE *secondPage, Image **preview, Palette *palette)
{
    const ColorError none = {0.0, 0.0, 0.0};
    const bool interlaced = settings->bIsInterlaced();
    ScreenRequest request;
    request.file = "format_sc";
    request.function = "oWriteImageToSCFile";
    request.evenBuffer = output ? 1 : 0;
    // The odd rows always go to a buffer of their own: run on after the even
    // ones they would overwrite the palette table.
    request.oddBuffer = output && interlaced ? 1 : 0;
    request.packerMode = Packer::Raw;
    request.previewOut = preview;
    request.paletteOut = palette;

    ScreenConversion conversion;
    conversion.vRun(source, settings, request);
    if (!conversion.handled)
        return none;
    if (!output)
        return conversion.error;
    if (conversion.bBufferFailed()) {
        vReportError("format_sc", "oWriteImageToSCFile", __LINE__, "Out of memory for the SC screen data.");
        return none;
    }
    if (interlaced && !secondPage)
        vReportError("format_sc", "oWriteImageToSCFile", __LINE__,
                     "No file for the second page: only the even rows of the interlaced picture are written.");

    const SCLayout &layout = kSCLayouts[conversion.screenMode];
    bool written = bWriteSCPage(output, layout, *conversion.even, conversion.palette);
    if (interlaced && secondPage)
        written = bWriteSCPage(secondPage, layout, *conversion.odd, conversion.palette) && written;
    if (!written) {
        vReportError("format_sc", "oWriteImageToSCFile", __LINE__, "Unable to write the SC file.");
        return none;
    }
    return conversion.error;
}

Image *poDecodeScreenFile(VRAM *vram, int32_t screen, const ConversionSettings *settings, FILE *secondPage,
                          Palette *palette)
{
    const bool twoPages = secondPage != nullptr;
    const uint32_t interpolation = settings->YJK2RGBInterpolation;
    Image *image = nullptr;
    switch (screen) {
    case 2:
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable2, kPaletteSize, palette);
        image = poDecodeScreen2(vram);
        break;
    case 3:
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable3, kPaletteSize, palette);
        image = poDecodeScreen3(vram);
        break;
    case 5:
        vLoadBSAVEFile(secondPage, vram, VRAM::kSecondPage5);
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable5, kPaletteSize, palette);
        image = poDecodeScreen5(vram, twoPages, twoPages);
        break;
    case 6:
        vLoadBSAVEFile(secondPage, vram, VRAM::kSecondPage5);
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable5, 4, palette);
        image = poDecodeScreen6(vram, twoPages, twoPages);
        break;
    case 7:
        vLoadBSAVEFile(secondPage, vram, VRAM::kSecondPage7);
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable7, kPaletteSize, palette);
        image = poDecodeScreen7(vram, twoPages, twoPages);
        break;
    case 8:
        vLoadBSAVEFile(secondPage, vram, VRAM::kSecondPage7);
        image = poDecodeScreen8(vram, twoPages, twoPages);
        break;
    case 10:
        vLoadBSAVEFile(secondPage, vram, VRAM::kSecondPage7);
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable7, kPaletteSize, palette);
        image = poDecodeScreen10(vram, twoPages, interpolation, twoPages);
        break;
    case 12:
        vLoadBSAVEFile(secondPage, vram, VRAM::kSecondPage7);
        image = poDecodeScreen12(vram, twoPages, interpolation, twoPages);
        break;
    default:
        return nullptr;
    }
    image->pixelAspectRatio *= settings->dGetMSXPixelAspectRatio();
    return image;
}

Image *poReadImageFromSCFile(int32_t screen, const ConversionSettings *settings, FILE *stream, FILE *secondPage,
                             Palette *palette)
{
    if (!stream || !settings)
        return nullptr;
    VRAM vram;
    vLoadBSAVEFile(stream, &vram, 0);
    Image *image = poDecodeScreenFile(&vram, screen, settings, secondPage, palette);
    if (!image)
        vReportError("format_sc", "poReadImageFromSCFile", __LINE__, "Unhandled screen type.");
    return image;
}
