/*
 * Turns an SC file into a picture in two steps: poReadImageFromSCFile loads the main BSAVE file
 * into a local VRAM, then poDecodeScreenFile, which the SR reader shares, picks the second-page
 * address, the palette table and the decoder by screen number. The VRAM lives only for one read.
 */
#include "format_sc.h"

#include "error.h"
#include "image.h"
#include "settings.h"
#include "vram.h"

Image *poDecodeScreenFile(VRAM *vram, int32_t screen, const ConversionSettings *settings, FILE *secondPage,
                          Palette *palette)
{
    const bool twoPages = secondPage != nullptr;
    const uint32_t interpolation = settings->YJK2RGBInterpolation;
    Image *image = nullptr;
    switch (screen) {
    case 2:
        // Screens 2 and 3 read their palette at fixed addresses of their own and take no second
        // page, so secondPage is not used for them.
        vram->vReadPaletteFromVRAM(0x1B80, 16, palette);
        image = poDecodeScreen2(vram);
        break;
    case 3:
        vram->vReadPaletteFromVRAM(0x2020, 16, palette);
        image = poDecodeScreen3(vram);
        break;
    case 5:
        // The second page loads at 0x8000 for screens 5 and 6, and at 0x10000 for screens 7 and
        // above.
        vLoadBSAVEFile(secondPage, vram, 0x8000);
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable5, 16, palette);
        image = poDecodeScreen5(vram, twoPages, twoPages);
        break;
    case 6:
        vLoadBSAVEFile(secondPage, vram, 0x8000);
        // Screen 6 reads only four palette entries.
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable5, 4, palette);
        image = poDecodeScreen6(vram, twoPages, twoPages);
        break;
    case 7:
        vLoadBSAVEFile(secondPage, vram, 0x10000);
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable7, 16, palette);
        image = poDecodeScreen7(vram, twoPages, twoPages);
        break;
    case 8:
        // Screens 8 and 12 read no palette, so palette is left untouched for them.
        vLoadBSAVEFile(secondPage, vram, 0x10000);
        image = poDecodeScreen8(vram, twoPages, twoPages);
        break;
    case 10:
        vLoadBSAVEFile(secondPage, vram, 0x10000);
        vram->vReadPaletteFromVRAM(VRAM::kPaletteTable7, 16, palette);
        image = poDecodeScreen10(vram, twoPages, interpolation, twoPages);
        break;
    case 12:
        vLoadBSAVEFile(secondPage, vram, 0x10000);
        image = poDecodeScreen12(vram, twoPages, interpolation, twoPages);
        break;
    default:
        // An unknown screen returns before the aspect step; the callers report it.
        return nullptr;
    }
    // Multiplied, not set, so the aspect the decoder gave is kept and scaled by the MSX one.
    image->pixelAspectRatio *= settings->dGetMSXPixelAspectRatio();
    return image;
}

Image *poReadImageFromSCFile(int32_t screen, const ConversionSettings *settings, FILE *stream, FILE *secondPage,
                             Palette *palette)
{
    // A null settings is refused here because poDecodeScreenFile reads it unchecked.
    if (!stream || !settings)
        return nullptr;
    VRAM vram;
    vLoadBSAVEFile(stream, &vram, 0);
    Image *image = poDecodeScreenFile(&vram, screen, settings, secondPage, palette);
    if (!image)
        vReportError("format_sc", "poReadImageFromSCFile", __LINE__, "Unhandled screen type.");
    return image;
}
