/*
 * Reads an SR file the way the SC reader does, except that a palette file is loaded into the same
 * VRAM after the data file before poDecodeScreenFile decodes the screen.
 */
#include "format_sr.h"

#include "error.h"
#include "format_sc.h"
#include "image.h"
#include "settings.h"
#include "vram.h"

Image *poReadImageFromSRFile(int32_t screen, const ConversionSettings *settings, FILE *stream, FILE *paletteStream,
                             FILE *secondPage, Palette *palette)
{
    if (!stream || !settings)
        return nullptr;
    VRAM vram;
    vLoadBSAVEFile(stream, &vram, 0);
    // Loaded second, so where its range overlaps the data file's, the palette file's bytes are the
    // ones kept.
    vLoadBSAVEFile(paletteStream, &vram, 0);
    Image *image = poDecodeScreenFile(&vram, screen, settings, secondPage, palette);
    if (!image)
        vReportError("format_sr", "poReadImageFromSRFile", __LINE__, "Unhandled screen type.");
    return image;
}
