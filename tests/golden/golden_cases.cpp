/*
 * Runs the golden conversion cases and turns every result into named outputs whose bytes the
 * golden table pins. Each case first resets the process-wide aspect and size values, then builds
 * or reads its source picture. It then either saves a PNG and reads it back, or converts to an MSX
 * screen and saves SC, SR, TAV and ZEM files into a fresh folder under the scratch directory.
 * Pictures pass through vAddPicture, which splits each into a shape record and top-down pixel
 * rows. A failure stops the case, and its list ends with one output named "failure".
 */
#include "golden_cases.h"

#include "format_png.h"
#include "format_tav.h"
#include "image.h"
#include "palette.h"
#include "readerwriter.h"
#include "settings.h"
#include "test_support.h"
#include "testphoto.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using P = GoldenPicture;
namespace C = ConversionType;
namespace S = ScreenMode;
namespace D = DeltaMethod;
namespace M = DitheringMode;
namespace T = PaletteType;
namespace Y = RGB2YJKMethod;
namespace O = OutputSizeType;

} // namespace

// Every screen, every colour-difference method, each kind of dithering, the
// fixed palettes, a custom one and Auto, interlace, screen 10 with and
// without its palette and the YJK methods, on the two photographs and on the
// generated picture at sizes that make the fit shrink and enlarge it.
// A new case needs its outputs pinned: run tests/golden/regenerate.sh.
const GoldenCase kGoldenCases[] = {
    // name                                  picture       w    h    type    screen       delta         dithering          palette    il 10p yjk                 output
    {"cat-s2-ciede2000-diffusion-auto",      P::Cat,       0,   0,   C::SC,  S::Screen2,  D::CIEDE2000, M::ErrorDiffusion, T::Auto,   0, 0, Y::Standard,        O::Original},
    {"rocket-s2-rgb-none-msx1",              P::Rocket,    0,   0,   C::SC,  S::Screen2,  D::RGB,       M::None,           T::MSX1,   0, 0, Y::Standard,        O::Original},
    {"cat-s3-oklab-bayer4-auto",             P::Cat,       0,   0,   C::SC,  S::Screen3,  D::Oklab,     M::Bayer4x4,       T::Auto,   0, 0, Y::Standard,        O::Original},
    {"cat-s5-lab-diffusion-auto",            P::Cat,       0,   0,   C::SC,  S::Screen5,  D::LAB,       M::ErrorDiffusion, T::Auto,   0, 0, Y::Standard,        O::Original},
    {"rocket-s5-ciede2000-none-auto",        P::Rocket,    0,   0,   C::SC,  S::Screen5,  D::CIEDE2000, M::None,           T::Auto,   0, 0, Y::Standard,        O::Original},
    {"rocket-s6-xyz-bayer2-auto",            P::Rocket,    0,   0,   C::SC,  S::Screen6,  D::XYZ,       M::Bayer2x2,       T::Auto,   0, 0, Y::Standard,        O::Original},
    {"cat-s7-tessel-diffusion-auto-il",      P::Cat,       0,   0,   C::SC,  S::Screen7,  D::Tessel,    M::ErrorDiffusion, T::Auto,   1, 0, Y::Standard,        O::Original},
    {"rocket-s8-rgb-diffusion",              P::Rocket,    0,   0,   C::SC,  S::Screen8,  D::RGB,       M::ErrorDiffusion, T::Auto,   0, 0, Y::Standard,        O::Original},
    {"cat-s8-oklab-bayer8-il",               P::Cat,       0,   0,   C::SC,  S::Screen8,  D::Oklab,     M::Bayer8x8,       T::Auto,   1, 0, Y::Standard,        O::Original},
    {"cat-s10-ciede2000-leastsq-pal-auto",   P::Cat,       0,   0,   C::SC,  S::Screen10, D::CIEDE2000, M::ErrorDiffusion, T::Auto,   0, 1, Y::LeastSquares,    O::Original},
    {"rocket-s10-oklab-area-diffusion",      P::Rocket,    0,   0,   C::SC,  S::Screen10, D::Oklab,     M::ErrorDiffusion, T::Auto,   0, 0, Y::AreaSearch,      O::Original},
    {"rocket-s12-lab-area-diffusion",        P::Rocket,    0,   0,   C::SC,  S::Screen12, D::LAB,       M::ErrorDiffusion, T::Auto,   0, 0, Y::AreaSearch,      O::Original},
    {"cat-s12-rgb-gradient-none",            P::Cat,       0,   0,   C::SC,  S::Screen12, D::RGB,       M::None,           T::Auto,   0, 0, Y::GradientDescent, O::Original},
    {"cat-png-original",                     P::Cat,       0,   0,   C::PNG, S::Screen8,  D::RGB,       M::ErrorDiffusion, T::Auto,   0, 0, Y::Standard,        O::Original},
    {"rocket-png-256x212",                   P::Rocket,    0,   0,   C::PNG, S::Screen8,  D::RGB,       M::ErrorDiffusion, T::Auto,   0, 0, Y::Standard,        O::S256x212},
    {"synth-s2-rgb-diffusion-msx2",          P::Synthetic, 200, 150, C::SC,  S::Screen2,  D::RGB,       M::ErrorDiffusion, T::MSX2,   0, 0, Y::Standard,        O::Original},
    {"synth-s2-xyz-none-auto",               P::Synthetic, 96,  72,  C::SC,  S::Screen2,  D::XYZ,       M::None,           T::Auto,   0, 0, Y::Standard,        O::Original},
    {"synth-s2-lab-bayer2-grey",             P::Synthetic, 400, 300, C::SC,  S::Screen2,  D::LAB,       M::Bayer2x2,       T::Grey,   0, 0, Y::Standard,        O::Original},
    {"synth-s2-tessel-diffusion-custom",     P::Synthetic, 200, 150, C::SC,  S::Screen2,  D::Tessel,    M::ErrorDiffusion, T::Custom, 0, 0, Y::Standard,        O::Original},
    {"synth-s2-oklab-bayer8-msx1",           P::Synthetic, 96,  72,  C::SC,  S::Screen2,  D::Oklab,     M::Bayer8x8,       T::MSX1,   0, 0, Y::Standard,        O::Original},
    {"synth-s3-rgb-diffusion-msx2",          P::Synthetic, 200, 150, C::SC,  S::Screen3,  D::RGB,       M::ErrorDiffusion, T::MSX2,   0, 0, Y::Standard,        O::Original},
    {"synth-s3-ciede2000-none-custom",       P::Synthetic, 96,  72,  C::SC,  S::Screen3,  D::CIEDE2000, M::None,           T::Custom, 0, 0, Y::Standard,        O::Original},
    {"synth-s5-rgb-none-msx1",               P::Synthetic, 200, 150, C::SC,  S::Screen5,  D::RGB,       M::None,           T::MSX1,   0, 0, Y::Standard,        O::Original},
    {"synth-s5-xyz-diffusion-auto",          P::Synthetic, 400, 300, C::SC,  S::Screen5,  D::XYZ,       M::ErrorDiffusion, T::Auto,   0, 0, Y::Standard,        O::Original},
    {"synth-s5-oklab-diffusion-auto-il",     P::Synthetic, 200, 150, C::SC,  S::Screen5,  D::Oklab,     M::ErrorDiffusion, T::Auto,   1, 0, Y::Standard,        O::Original},
    {"synth-s5-tessel-bayer4-grey",          P::Synthetic, 96,  72,  C::SC,  S::Screen5,  D::Tessel,    M::Bayer4x4,       T::Grey,   0, 0, Y::Standard,        O::Original},
    {"synth-s6-ciede2000-diffusion-msx2-il", P::Synthetic, 200, 150, C::SC,  S::Screen6,  D::CIEDE2000, M::ErrorDiffusion, T::MSX2,   1, 0, Y::Standard,        O::Original},
    {"synth-s6-rgb-bayer8-custom",           P::Synthetic, 400, 300, C::SC,  S::Screen6,  D::RGB,       M::Bayer8x8,       T::Custom, 0, 0, Y::Standard,        O::Original},
    {"synth-s7-lab-none-grey",               P::Synthetic, 200, 150, C::SC,  S::Screen7,  D::LAB,       M::None,           T::Grey,   0, 0, Y::Standard,        O::Original},
    {"synth-s7-oklab-bayer2-msx1",           P::Synthetic, 96,  72,  C::SC,  S::Screen7,  D::Oklab,     M::Bayer2x2,       T::MSX1,   0, 0, Y::Standard,        O::Original},
    {"synth-s8-xyz-none",                    P::Synthetic, 200, 150, C::SC,  S::Screen8,  D::XYZ,       M::None,           T::Auto,   0, 0, Y::Standard,        O::Original},
    {"synth-s8-tessel-diffusion",            P::Synthetic, 400, 300, C::SC,  S::Screen8,  D::Tessel,    M::ErrorDiffusion, T::Auto,   0, 0, Y::Standard,        O::Original},
    {"synth-s10-rgb-standard-pal-msx2",      P::Synthetic, 200, 150, C::SC,  S::Screen10, D::RGB,       M::ErrorDiffusion, T::MSX2,   0, 1, Y::Standard,        O::Original},
    {"synth-s10-lab-gradient-pal-auto",      P::Synthetic, 96,  72,  C::SC,  S::Screen10, D::LAB,       M::None,           T::Auto,   0, 1, Y::GradientDescent, O::Original},
    {"synth-s12-xyz-standard-il",            P::Synthetic, 200, 150, C::SC,  S::Screen12, D::XYZ,       M::ErrorDiffusion, T::Auto,   1, 0, Y::Standard,        O::Original},
    {"synth-s12-ciede2000-leastsq-bayer4",   P::Synthetic, 400, 300, C::SC,  S::Screen12, D::CIEDE2000, M::Bayer4x4,       T::Auto,   0, 0, Y::LeastSquares,    O::Original},
    {"synth-s12-tessel-area-none",           P::Synthetic, 96,  72,  C::SC,  S::Screen12, D::Tessel,    M::None,           T::Auto,   0, 0, Y::AreaSearch,      O::Original},
    {"synth-png-512x424",                    P::Synthetic, 200, 150, C::PNG, S::Screen8,  D::RGB,       M::ErrorDiffusion, T::Auto,   0, 0, Y::Standard,        O::S512x424},
};
// The count comes from the array's size, so adding or removing a row in the table updates it
// without further edits.
const size_t kGoldenCaseCount = sizeof(kGoldenCases) / sizeof(kGoldenCases[0]);

namespace {

// Wraps a reason as an output named "failure" whose bytes are the reason's characters; rowBytes
// and pixelBytes stay 0, so it is treated like a file output.
GoldenOutput oFailure(const std::string &why)
{
    GoldenOutput failure;
    failure.name = "failure";
    failure.bytes.assign(why.begin(), why.end());
    return failure;
}

// Appends the object representation of the value as the machine stores it, in its byte order and
// including any padding bytes of the type. The pinned shape and error bytes therefore depend on
// the platform's layout.
template <typename T> void vAppendBytes(std::vector<uint8_t> *bytes, const T &value)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&value);
    bytes->insert(bytes->end(), p, p + sizeof(value));
}

// A picture as two outputs: "<name>.shape" (width, height and bytes per
// pixel as 32-bit integers, the pixel aspect as the bits of its double, all
// as the machine stores them) and "<name>", the pixels row by row from the
// top.
void vAddPicture(std::vector<GoldenOutput> *outputs, const std::string &name, const Image &image)
{
    // The shape is a separate output so that a change of size or aspect shows up on its own,
    // before the pixel bytes are compared.
    GoldenOutput shape;
    shape.name = name + ".shape";
    vAppendBytes(&shape.bytes, image.width);
    vAppendBytes(&shape.bytes, image.height);
    vAppendBytes(&shape.bytes, image.bytesPerPixel);
    vAppendBytes(&shape.bytes, image.pixelAspectRatio);
    outputs->push_back(shape);

    GoldenOutput pixels;
    pixels.name = name;
    pixels.pixelBytes = static_cast<int32_t>(image.bytesPerPixel);
    // Rows are taken as packed with no gap between them; for example, a width of 451 at 3 bytes
    // per pixel gives 1353 bytes per row.
    pixels.rowBytes = image.width * pixels.pixelBytes;
    const size_t row = static_cast<size_t>(pixels.rowBytes);
    // Reserving width × height × bytes per pixel up front lets the row copies below append without
    // reallocating.
    pixels.bytes.reserve(row * static_cast<size_t>(image.height));
    // Walking y from height-1 down to 0 copies the rows in reverse memory order, so memory row
    // height-1 becomes the first (top) row of the output. For example, a 3-row picture copies rows
    // 2, 1, then 0.
    for (int32_t y = image.height - 1; y >= 0; y--) {
        const uint8_t *start = image.pixels + row * static_cast<size_t>(y);
        pixels.bytes.insert(pixels.bytes.end(), start, start + row);
    }
    outputs->push_back(pixels);
}

// Returns the entry names of the folder, sorted, so the outputs do not depend on the order readdir
// gives. A folder that cannot be opened yields an empty list.
std::vector<std::string> oFileNames(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Compares every byte of the two values, so they match only when stored identically rather than
// when equal by value.
bool bSameBits(const ColorError &a, const ColorError &b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

std::vector<GoldenOutput> oRunGoldenCase(const GoldenCase &c, const std::string &picturesDir,
                                         const std::string &scratchDir)
{
    // Filled in order and returned early on the first failure, so a failed case still carries the
    // outputs made before it.
    std::vector<GoldenOutput> outputs;
    // The process-wide values that a reader or a writer leaves behind, set as
    // a fresh start of the program has them.
    vSetAutoInputAspectRatio(0.0);
    vSetAutoOutputAspectRatio(0.0);
    vSetOriginalSize(0, 0);

    // The defaults must be in place before the read, because the reader receives these settings.
    ConversionSettings settings;
    settings.vSetDefaults();
    std::unique_ptr<Image> source;
    if (c.picture == GoldenPicture::Synthetic) {
        // Only the generated picture uses the case's width and height; the photographs keep their
        // file sizes.
        source.reset(poMakePhotoLikeImage(c.width, c.height));
    } else {
        const std::string path =
            picturesDir + (c.picture == GoldenPicture::Cat ? "/cat-451x300.png" : "/rocket-640x427.jpg");
        // A null result means the file could not be read, and the case ends with just a failure
        // output.
        source.reset(poReadImageFromFile(path.c_str(), &settings));
        if (!source) {
            outputs.push_back(oFailure("cannot read the photograph " + path));
            return outputs;
        }
    }
    // The source is recorded first in every case, including PNG cases, so a change in reading or
    // generating shows before any conversion output.
    vAddPicture(&outputs, "source", *source);

    const std::string folder = scratchDir + "/" + c.name;
    // mkdir fails when the folder already exists, so the scratch directory must be fresh for each
    // run. Case names must also be unique, since each one names a folder.
    if (mkdir(folder.c_str(), 0700) != 0) {
        outputs.push_back(oFailure("cannot make the folder " + folder));
        return outputs;
    }
    // The base has no extension; the writers add their own, as the ".png" path below shows.
    const std::string base = folder + "/picture";

    if (c.conversionType == ConversionType::PNG) {
        settings.ConversionType = ConversionType::PNG;
        settings.OutputSizeType = c.outputSizeType;
        // The writer's return value is not checked here; a failed write surfaces as a file that
        // cannot be opened or read back below.
        oWriteImageToFile(source.get(), base.c_str(), &settings, nullptr);
        const std::string path = base + ".png";
        FILE *file = fopen(path.c_str(), "rb");
        // A missing file leaves written null, which then takes the same failure path as an
        // unreadable one.
        std::unique_ptr<Image> written(file ? poReadImageFromPNGFile(file) : nullptr);
        if (file)
            fclose(file);
        // Reading the PNG back means the pinned bytes are the decoded pixels rather than the
        // compressed file.
        if (!written) {
            outputs.push_back(oFailure("the saved PNG cannot be read back"));
            return outputs;
        }
        vAddPicture(&outputs, "png", *written);
        return outputs;
    }

    // These settings only matter for the screen conversions, which is why they are set after the
    // PNG branch returns.
    settings.ScreenMode = c.screenMode;
    settings.DeltaMethod = c.deltaMethod;
    settings.DitheringMode = c.ditheringMode;
    settings.PaletteType = c.paletteType;
    settings.InterlacedMode = c.interlaced;
    settings.Screen10Palette = c.screen10Palette;
    settings.RGB2YJKMethod = c.yjkMethod;
    if (c.paletteType == PaletteType::Custom) {
        // The custom palette is derived from the source picture itself, so it changes whenever the
        // source does.
        const Palette custom = oMakePhotoPalette(*source, 37);
        // Copies exactly as many bytes as settings.CustomPalette holds from the colours of the
        // generated palette.
        memcpy(settings.CustomPalette, custom.colors, sizeof(settings.CustomPalette));
    }

    // The preview and the palette as the window gets them.
    settings.ConversionType = ConversionType::SC;
    Image *previewOut = nullptr;
    Palette palette;
    // The conversion hands back the preview through previewOut and fills palette; the returned
    // ColorError becomes the reference for the saves below.
    const ColorError error = oWriteImageToTAVFile(source.get(), &settings, nullptr, &previewOut, &palette, 0);
    // The unique_ptr takes ownership of the preview so it is freed on every return path.
    std::unique_ptr<Image> preview(previewOut);
    if (!preview) {
        outputs.push_back(oFailure("the conversion made no preview"));
        return outputs;
    }
    vAddPicture(&outputs, "preview", *preview);
    // The palette is pinned only for screens that use one, so for other screens the output list is
    // one item shorter.
    if (settings.bUsesPalette()) {
        GoldenOutput colors;
        colors.name = "palette";
        // The whole colors array is pinned byte for byte, including any entries the screen does
        // not use.
        colors.bytes.assign(reinterpret_cast<const uint8_t *>(palette.colors),
                            reinterpret_cast<const uint8_t *>(palette.colors) + sizeof(palette.colors));
        outputs.push_back(colors);
    }
    GoldenOutput errorBits;
    errorBits.name = "error";
    // The error is pinned as raw bits, so even a change in its last bit alters the golden bytes.
    vAppendBytes(&errorBits.bytes, error);
    outputs.push_back(errorBits);

    const struct {
        uint32_t type;
        const char *text;
    } saves[] = {{ConversionType::SC, "SC"}, {ConversionType::SR, "SR"}, {ConversionType::TAV, "TAV"},
                 {ConversionType::ZEM, "ZEM"}};
    // Each save converts again with only the ConversionType changed, and each must return a
    // ColorError bit-identical to the preview's. This checks that all four write paths produce the
    // same conversion.
    for (const auto &save : saves) {
        // All saves share the same base name, so they must write files with different extensions
        // for each save to leave its own file.
        settings.ConversionType = save.type;
        const ColorError saved = oWriteImageToFile(source.get(), base.c_str(), &settings, nullptr);
        if (!bSameBits(saved, error)) {
            outputs.push_back(oFailure(std::string("the ") + save.text +
                                       " save returned another ColorError than the preview's conversion"));
            return outputs;
        }
    }
    // Files are read in sorted name order, so their outputs follow a fixed sequence.
    for (const std::string &name : oFileNames(folder)) {
        GoldenOutput file;
        // The name is the text after the last dot. When there is no dot, rfind returns npos, npos
        // + 1 wraps to 0, and the whole file name is used.
        file.name = name.substr(name.rfind('.') + 1);
        file.bytes = readFileBytes(folder + "/" + name);
        outputs.push_back(file);
    }
    return outputs;
}
