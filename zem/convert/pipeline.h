#ifndef ZEM_PIPELINE_H
#define ZEM_PIPELINE_H

#include "bytebuffer.h"
#include "errordiffusion.h"
#include "image.h"
#include "palette.h"
#include "settings.h"

#include <cstdint>
#include <memory>

class FitCache;

// The one conversion that every MSX screen writer (ZEM, TAV, SC, SR, RAW)
// runs before it frames the result in its own layout, and that the window's
// preview and "Get from image" run without a file:
//   take the fixed palette of PaletteType, size the screen
//   (doubled in height when interlaced), store the screen's pixel aspect as
//   the Auto output aspect, make the preview, fit the source into a picture
//   of the screen's size (the source itself is never copied), set up the
//   ordered dither on that, build or trim the palette from the placed rectangle,
//   run the screen's converter, hand the palette out.
//
// A writer fills a ScreenRequest, runs ScreenConversion::vRun, and frames
// what the ScreenConversion holds: the screen geometry, the palette as the
// converter used it, the packed line buffers and the ColorError to return.

// The size and pixel aspect of a screen before interlace.
struct ScreenGeometry {
    int32_t width;
    int32_t height;
    double aspectFactor; // times the MSX pixel aspect
};

// The geometry of a ScreenMode; false for a value outside the enumeration,
// which gets 256 x 212 with the plain MSX pixel aspect.
bool bGetScreenGeometry(uint32_t screenMode, ScreenGeometry *geometry);

// What one writer wants from the conversion.
struct ScreenRequest {
    // The writer's source file and function name, for the report of a
    // ScreenMode outside the enumeration ("format_tav",
    // "oWriteImageToTAVFile").
    const char *file = "pipeline";
    const char *function = "ScreenConversion::vRun";
    // Line buffers to pack into. With only even, every row goes there in
    // order; with both, the odd rows go to odd (screens 2 and 3 never get
    // one). Neither: nothing is packed, only the preview and the error.
    uint8_t evenBuffer = 0;
    uint8_t oddBuffer = 0;
    uint32_t packerMode = 0; // Packer::Raw or Packer::LZW
    // Screen 2: the whole video-memory layout with the name table and its
    // gap (every writer but RAW), or the pattern table followed directly by
    // the colour table.
    uint8_t nameTable = 1;
    // RAW: the screen's width and height cut to OutputWidth and OutputHeight
    // where those are smaller, never below 1 x 1.
    uint8_t cutToOutputSize = 0;
    // When given, receives a new preview (the screen's size, 3 bytes a
    // pixel, the output aspect) painted with the colours chosen; the caller
    // deletes it. Black when the screen mode is unknown.
    Image **previewOut = nullptr;
    // When given and ConversionSettings::bUsesPalette holds, receives a copy
    // of the palette with its count set to 16 (screen 6's entries 4 to 15
    // repeat entry 3).
    Palette *paletteOut = nullptr;
    // When given, the fit is taken from it when it holds the fit of this
    // source with the same size, aspect, FitMode, ResizeFilter and HShift,
    // and kept there otherwise: the same bytes, without fitting again.
    FitCache *fitCache = nullptr;
};

// The outcome of one run, owned by the writer for the length of its call.
class ScreenConversion {
public:
    // False when ScreenMode is outside the enumeration: it was reported,
    // nothing was converted, and the writer writes nothing.
    uint8_t handled;
    uint32_t screenMode;
    uint8_t interlaced; // ConversionSettings::bIsInterlaced
    int32_t width;      // the converted size (RAW: after the cut)
    int32_t height;
    double aspect; // the output pixel aspect, as the preview carries it
    Rect placed;   // where the source lies in the screen
    // The palette as the converter used it: count 16, or 4 for screen 6,
    // after "Auto" built it or PaletteType gave it. Screens 8 and 12 leave
    // it as PaletteType gave it (all zero for "Auto").
    Palette palette;
    // The 16 entries with the count at 16, before screen 6 trims it to 4: a
    // fixed palette's own 16 colours, a built one's colours and repeats of
    // its last. Equal to palette's entries on every other screen.
    Color colors16[kPaletteSize];
    // The packed screen data, or null when not asked for.
    std::unique_ptr<ByteBuffer> even;
    std::unique_ptr<ByteBuffer> odd;
    ColorError error; // zero when nothing was converted

    ScreenConversion();
    ScreenConversion(const ScreenConversion &) = delete;
    ScreenConversion &operator=(const ScreenConversion &) = delete;

    // Runs the whole conversion, replacing what an earlier run left.
    void vRun(const Image *source, const ConversionSettings *settings, const ScreenRequest &request);

    // A line buffer could not hold its data (out of memory): the writer
    // must not present its file as written.
    bool bBufferFailed() const;
};

#endif
