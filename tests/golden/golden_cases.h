#ifndef ZEM_GOLDEN_CASES_H
#define ZEM_GOLDEN_CASES_H

#include <cstdint>
#include <string>
#include <vector>

// The conversions whose every output byte is pinned in the golden table.

enum class GoldenPicture : uint8_t {
    Cat,       // the photograph cat-451x300.png
    Rocket,    // the photograph rocket-640x427.jpg
    Synthetic, // the generated photo-like picture at the case's size
};

struct GoldenCase {
    const char *name;
    GoldenPicture picture;
    int32_t width; // of the generated picture; 0 for a photograph
    int32_t height;
    // ConversionType::PNG for a case that writes a PNG, else the MSX screen
    // files (SC, SR, TAV and ZEM) of the settings below.
    uint32_t conversionType;
    uint32_t screenMode;
    uint32_t deltaMethod;
    uint32_t ditheringMode;
    uint32_t paletteType;
    uint8_t interlaced;
    uint8_t screen10Palette;
    uint32_t yjkMethod;
    uint32_t outputSizeType; // PNG only
};

extern const GoldenCase kGoldenCases[];
extern const size_t kGoldenCaseCount;

// One output of a case: its bytes and, for a picture, the bytes of a row
// (rows from the top down) and of a pixel, so that an offset can be named as
// a pixel; both 0 for a file.
struct GoldenOutput {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t rowBytes = 0;
    int32_t pixelBytes = 0;
};

// Runs the case and returns its outputs in a fixed order: the source picture,
// then (MSX screens) the preview as the window makes it, the palette (screens
// with one), the ColorError, and the bytes of every file that the SC, SR, TAV
// and ZEM saves made, named by their extensions; (PNG) the pixels read back
// from the saved file. Files are written into a fresh folder under
// scratchDir. A failure to read the photograph or to make a file ends the
// list with an output named "failure" that says why.
std::vector<GoldenOutput> oRunGoldenCase(const GoldenCase &c, const std::string &picturesDir,
                                         const std::string &scratchDir);

#endif
