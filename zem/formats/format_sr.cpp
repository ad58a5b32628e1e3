#include "format_sr.h"

#include "error.h"
#include "format_sc.h"
#include "image.h"
#include "packer.h"
#include "pipeline.h"
#include "settings.h"
#include "vram.h"

namespace {

// The last address of an SR data file and the palette table that its
// palette file covers, by ScreenMode. paletteAt 0: no palette file.
struct SRLayout {
    uint32_t dataEnd;
    uint32_t paletteAt;
};

constexpr uint32_t kBitmapEnd5 = VRAM::iGetLastAddress(0, VRAM::kBitmapBytes5);
constexpr uint32_t kBitmapEnd7 = VRAM::iGetLastAddress(0, VRAM::kBitmapBytes7);

const SRLayout kSRLayouts[ScreenMode::Count] = {
    // screen 2: the tables as far as the colour table's end
    {VRAM::iGetLastAddress(VRAM::kColorTable2, VRAM::kScreen2TableBytes), VRAM::kPaletteTable2},
    // screen 3: its pattern table
    {VRAM::iGetLastAddress(0, VRAM::kPatternTable3Bytes), VRAM::kPaletteTable3},
    {kBitmapEnd5, VRAM::kPaletteTable5}, // screen 5
    {kBitmapEnd5, VRAM::kPaletteTable5}, // screen 6: 4 words under the header of 16
    {kBitmapEnd7, VRAM::kPaletteTable7}, // screen 7
    {kBitmapEnd7, 0},                    // screen 8
    {kBitmapEnd7, VRAM::kPaletteTable7}, // screen 10
    {kBitmapEnd7, 0},                    // screen 12
};

bool bFlushed(FILE *stream)
{
    return fflush(stream) == 0 && !ferror(stream);
}

// A data file: the header unless raw, then the data. False when the stream
// did not take it all.
bool bWriteSRData(FILE *stream, bool raw, const SRLayout &layout, const ByteBuffer &data)
{
    if (!raw)
        vWriteBSAVEHeader(stream, 0, layout.dataEnd);
    if (data.size > 0)
        fwrite(data.data, 1, static_cast<size_t>(data.size), stream);
    return bFlushed(stream);
}

} // namespace

ColorError oWriteImageToSRFile(const Image *source, const ConversionSettings *settings, FILE *output,
                               FILE *paletteStream, FILE *secondPage, Image **preview, Palette *palette)
{
    const ColorError none = {0.0, 0.0, 0.0};
    const bool raw = settings->ConversionType == ConversionType::RAW;
    // Never true for RAW.
    const bool interlaced = settings->bIsInterlaced();
    ScreenRequest request;
    request.file = "format_sr";
    request.function = "oWriteImageToSRFile";
    request.evenBuffer = output ? 1 : 0;
    // The odd rows always go to a buffer of their own: run on after the even
    // ones they would lie past the end that the header gives, and the file
    // would load as the top half of the picture squeezed into one page.
    request.oddBuffer = output && interlaced ? 1 : 0;
    request.packerMode = Packer::Raw;
    request.nameTable = raw ? 0 : 1;
    request.cutToOutputSize = raw ? 1 : 0;
    request.previewOut = preview;
    request.paletteOut = palette;

    ScreenConversion conversion;
    conversion.vRun(source, settings, request);
    if (!conversion.handled)
        return none;
    if (conversion.bBufferFailed()) {
        vReportError("format_sr", "oWriteImageToSRFile", __LINE__, "Out of memory for the SR screen data.");
        return none;
    }

    if (output && interlaced && !secondPage)
        vReportError("format_sr", "oWriteImageToSRFile", __LINE__,
                     "No file for the second page: only the even rows of the interlaced picture are written.");

    const SRLayout &layout = kSRLayouts[conversion.screenMode];
    bool written = true;
    // First, so that a RAW stream holds the palette words before the data.
    if (paletteStream && layout.paletteAt) {
        if (!raw)
            vWriteBSAVEHeader(paletteStream, layout.paletteAt, layout.paletteAt + VRAM::kPaletteTableBytes - 1);
        conversion.palette.vWriteToFile(paletteStream);
        written = bFlushed(paletteStream);
    }
    if (output)
        written = bWriteSRData(output, raw, layout, *conversion.even) && written;
    if (conversion.odd && secondPage)
        written = bWriteSRData(secondPage, raw, layout, *conversion.odd) && written;
    if (!written) {
        vReportError("format_sr", "oWriteImageToSRFile", __LINE__, "Unable to write the SR file.");
        return none;
    }
    return conversion.error;
}

Image *poReadImageFromSRFile(int32_t screen, const ConversionSettings *settings, FILE *stream, FILE *paletteStream,
                             FILE *secondPage, Palette *palette)
{
    if (!stream || !settings)
        return nullptr;
    VRAM vram;
    vLoadBSAVEFile(stream, &vram, 0);
    vLoadBSAVEFile(paletteStream, &vram, 0);
    Image *image = poDecodeScreenFile(&vram, screen, settings, secondPage, palette);
    if (!image)
        vReportError("format_sr", "poReadImageFromSRFile", __LINE__, "Unhandled screen type.");
    return image;
}
