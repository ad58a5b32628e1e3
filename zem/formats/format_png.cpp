#include "format_png.h"

#include "error.h"
#include "fit.h"
#include "image.h"
#include "outofmemory.h"
#include "settings.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>

namespace {

// The reader's error pointer: the callbacks print it behind each message.
char kErrorText[] = "PNG";

void vPNGError(png_structp png, png_const_charp message)
{
    printf("Pnglib error: %s (%s)\n", message, static_cast<const char *>(png_get_error_ptr(png)));
    fflush(stdout);
    png_longjmp(png, 1);
}

void vPNGWarning(png_structp png, png_const_charp message)
{
    printf("Pnglib warning: %s (%s)\n", message, static_cast<const char *>(png_get_error_ptr(png)));
    fflush(stdout);
}

// A file that ends early is an error: libpng would otherwise go on with
// whatever its buffer held before, and can keep asking for more forever.
void vPNGReadData(png_structp png, png_bytep data, png_size_t length)
{
    FILE *file = static_cast<FILE *>(png_get_io_ptr(png));
    if (fread(data, 1, length, file) != length)
        png_error(png, "Read error");
}

void vFreeReader(png_structp *png, png_infop *info, png_bytep *rows, Image *picture)
{
    png_destroy_read_struct(png, info, nullptr);
    free(rows);
    delete picture;
}

} // namespace

// Nothing with a destructor lives in this function: libpng's errors jump
// back into it across the library's frames.
Image *poReadImageFromPNGFile(FILE *file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, kErrorText, vPNGError, vPNGWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }

    Image *volatile picture = nullptr;
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        printf("PNG read error");
        fflush(stdout);
        vFreeReader(&png, &info, rows, picture);
        return nullptr;
    }

    png_set_read_fn(png, file, vPNGReadData);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    else if (bitDepth < 8)
        png_set_packing(png);
    // Interlaced files come out as whole rows only with this on.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    double resX = 1.0, resY = 1.0;
    png_uint_32 pixelsX = 0, pixelsY = 0;
    int unit = 0;
    // A zero gives no finite aspect: such a chunk is ignored.
    if (png_get_pHYs(png, info, &pixelsX, &pixelsY, &unit) && pixelsX != 0 && pixelsY != 0) {
        resX = pixelsX;
        resY = pixelsY;
    }

    uint32_t channels;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        channels = 1;
        break;
    case PNG_COLOR_TYPE_RGB:
        channels = 3;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        channels = 2;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        channels = 4;
        break;
    default:
        printf("Unhandled PNG format");
        fflush(stdout);
        channels = 4;
        break;
    }

    // The sizes come from the file: check them before anything is allocated,
    // and that libpng will hand over rows of exactly the picture's layout.
    if (!bCheckPictureSize(width, height, channels, "format_png", "poReadImageFromPNGFile", __LINE__)) {
        vFreeReader(&png, &info, nullptr, nullptr);
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    if (bitDepth != 8 || png_get_channels(png, info) != channels || png_get_rowbytes(png, info) != rowBytes) {
        vReportError("format_png", "poReadImageFromPNGFile", __LINE__,
                     "PNG rows of %d bits and %d channels are not supported.", bitDepth,
                     static_cast<int>(png_get_channels(png, info)));
        vFreeReader(&png, &info, nullptr, nullptr);
        return nullptr;
    }

    picture = new Image(static_cast<int32_t>(width), static_cast<int32_t>(height), channels, 2, 1.0);
    if (picture->width != static_cast<int32_t>(width) || picture->height != static_cast<int32_t>(height)) {
        vFreeReader(&png, &info, nullptr, picture);
        return nullptr;
    }
    picture->pixelAspectRatio = resY / resX;

    rows = static_cast<png_bytep *>(malloc(static_cast<size_t>(height) * sizeof(png_bytep)));
    if (!rows) {
        vReportError("format_png", "poReadImageFromPNGFile", __LINE__, "Out of memory for %u PNG rows.",
                     static_cast<unsigned>(height));
        vFreeReader(&png, &info, nullptr, picture);
        return nullptr;
    }
    // Row 0 is the top row; the picture stores its rows bottom-up.
    for (png_uint_32 y = 0; y < height; y++)
        rows[y] = picture->pixels + static_cast<size_t>(height - 1 - y) * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    Image *result = picture;
    vFreeReader(&png, &info, rows, nullptr);
    return result;
}

namespace {

// PNG colour type of a picture of the given bytes per pixel: a fitted
// picture is always RGB, an unfitted copy keeps the source's channels.
int iColorTypeOf(uint32_t bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1:
        return PNG_COLOR_TYPE_GRAY;
    case 2:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 4:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    default:
        return PNG_COLOR_TYPE_RGB;
    }
}

// Nothing with a destructor lives in this function: libpng's errors jump
// back into it across the library's frames. libpng's own handlers print its
// messages; the file stays open for the caller.
void vWritePicture(const Image *picture, FILE *file)
{
    const size_t rowBytes = static_cast<size_t>(picture->width) * picture->bytesPerPixel;
    const size_t rowCount = picture->height > 0 ? static_cast<size_t>(picture->height) : 1;
    png_bytep *volatile rows = static_cast<png_bytep *>(malloc(rowCount * sizeof(png_bytep)));
    if (!rows) {
        vReportError("format_png", "oWriteImageToPNGFile", __LINE__, "Out of memory for %d PNG rows.",
                     picture->height);
        return;
    }
    // Row 0 is the top row; the picture stores its rows bottom-up.
    for (int32_t y = 0; y < picture->height; y++)
        rows[y] = const_cast<png_bytep>(picture->pixels + static_cast<size_t>(picture->height - 1 - y) * rowBytes);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        vReportError("format_png", "oWriteImageToPNGFile", __LINE__, "Unable to start writing a PNG file.");
        png_destroy_write_struct(&png, nullptr);
        free(rows);
        return;
    }
    if (setjmp(png_jmpbuf(png))) {
        printf("PNG write error");
        fflush(stdout);
        png_destroy_write_struct(&png, &info);
        free(rows);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture->width), static_cast<png_uint_32>(picture->height), 8,
                 iColorTypeOf(picture->bytesPerPixel), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    free(rows);
}

} // namespace

namespace {

// The fit that the output size of the settings asks of source, with the
// process-wide values that it reads set from source first: "Original" is the
// source's size and the Auto output aspect its pixel aspect. False when the
// output size is 0 either way: the picture is not fitted.
bool bGetOutputFit(const Image &source, const ConversionSettings &settings, FitParameters *fit)
{
    vSetOriginalSize(static_cast<uint32_t>(source.width), static_cast<uint32_t>(source.height));
    uint32_t width = 0, height = 0;
    settings.vGetOutputSize(&width, &height);
    vSetAutoOutputAspectRatio(source.pixelAspectRatio);
    double aspect = 1.0;
    settings.vGetOutputAspectRatio(&aspect);
    // The horizontal shift is for screens only.
    *fit = FitParameters{static_cast<int32_t>(width), static_cast<int32_t>(height), aspect, settings.FitMode,
                         settings.ResizeFilter, 0, 0};
    return width != 0 && height != 0;
}

} // namespace

Image *poCloneAtOutputSize(const Image *source, const ConversionSettings *settings)
{
    FitParameters fit;
    std::unique_ptr<Image> copy;
    if (bGetOutputFit(*source, *settings, &fit))
        copy = poFitCopy(*source, fit, nullptr);
    if (!copy)
        return source->poClone();
    return copy.release();
}

const Image *pcGetPictureAtOutputSize(const Image *source, const ConversionSettings *settings, FitCache *cache)
{
    FitParameters fit;
    if (!bGetOutputFit(*source, *settings, &fit)) {
        // Unfitted, the copy would hold the source's own bytes and format.
        cache->vForget();
        return source;
    }
    return oGuardAllocation("format_png", "pcGetPictureAtOutputSize", __LINE__, "the fit",
                            static_cast<const Image *>(nullptr), [&] { return cache->poGetFit(*source, fit, nullptr); },
                            [&] { cache->vForget(); });
}

ColorError oWriteImageToPNGFile(const Image *source, const ConversionSettings *settings, FILE *file,
                                Image **resized)
{
    // No colour is converted, so there is no colour error.
    const ColorError result = {0.0, 0.0, 0.0};
    FitParameters fit;
    const bool bFit = bGetOutputFit(*source, *settings, &fit);
    if (!resized && (!bFit || bFitKeepsSource(*source, fit))) {
        // The copy would hold the source's own bytes: the source is written.
        if (file)
            vWritePicture(source, file);
        return result;
    }
    std::unique_ptr<Image> copy;
    if (bFit)
        copy = poFitCopy(*source, fit, nullptr);
    if (!copy)
        copy.reset(source->poClone());
    if (file)
        vWritePicture(copy.get(), file);
    if (resized)
        *resized = copy.release();
    return result;
}
