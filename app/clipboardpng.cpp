#include "clipboardpng.h"

#include "image.h"
#include "qtpicture.h"

#include <QImageReader>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

struct MemoryInput {
    const uint8_t *data;
    size_t size;
    size_t position;
};

void vReadMemory(png_structp png, png_bytep out, png_size_t length)
{
    MemoryInput *input = static_cast<MemoryInput *>(png_get_io_ptr(png));
    if (length > input->size - input->position)
        png_error(png, "short data");
    memcpy(out, input->data + input->position, length);
    input->position += length;
}

void vFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Any warning gives up the direct decode, so that Qt's decode prints it.
void vWarn(png_structp png, png_const_charp)
{
    *static_cast<bool *>(png_get_error_ptr(png)) = true;
}

// What Qt and the paste would refuse: Qt's allocation limit on its picture
// of 4 bytes a pixel, and the engine's size check (made again by the
// caller's path, which reports it).
bool bSizeIsTaken(png_uint_32 width, png_uint_32 height)
{
    const int64_t w = width, h = height;
    if (w < 1 || h < 1 || w * h > kMaxPicturePixels || w * h * 3 > kMaxPictureBytes)
        return false;
    const int64_t limit = QImageReader::allocationLimit();
    return limit == 0 || ((w * 4 * h) >> 20) <= limit;
}

// The rows of a decode that may be abandoned by a long jump: nothing here
// has a destructor that the jump would skip.
struct Decode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool warned = false;
    Image *image = nullptr;
    png_bytep *rows = nullptr;
    bool decoded = false;
};

// Sets d->decoded when the picture is of the kind taken and every row of it
// was decoded.
void vDecode(Decode *d, MemoryInput *input)
{
    if (setjmp(png_jmpbuf(d->png)))
        return;
    png_set_read_fn(d->png, input, vReadMemory);
    png_read_info(d->png, d->info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(d->png, d->info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (d->warned || bitDepth != 8 || (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA) ||
        png_get_valid(d->png, d->info, PNG_INFO_tRNS) || !bSizeIsTaken(width, height))
        return;
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_strip_alpha(d->png);
    png_set_interlace_handling(d->png);
    png_read_update_info(d->png, d->info);
    if (png_get_rowbytes(d->png, d->info) != static_cast<png_size_t>(width) * 3)
        return;
    d->image = new Image(static_cast<int32_t>(width), static_cast<int32_t>(height), 3, 2, 1.0);
    if (d->image->width != static_cast<int32_t>(width) || d->image->height != static_cast<int32_t>(height))
        return;
    d->rows = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * height));
    if (d->rows == nullptr)
        return;
    // The engine keeps its rows bottom-up.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (png_uint_32 r = 0; r < height; r++)
        d->rows[r] = d->image->pixels + (height - 1 - r) * rowBytes;
    png_read_image(d->png, d->rows);
    png_read_end(d->png, nullptr);
    d->decoded = true;
}

} // namespace

std::unique_ptr<Image> poDecodeOfferedPNG()
{
    const QByteArray bytes = oGetOfferedPNG();
    const uint8_t *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (bytes.size() < 8 || png_sig_cmp(data, 0, 8) != 0)
        return nullptr;
    MemoryInput input = {data, static_cast<size_t>(bytes.size()), 0};
    Decode d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.warned, vFail, vWarn);
    if (d.png == nullptr)
        return nullptr;
    d.info = png_create_info_struct(d.png);
    if (d.info != nullptr)
        vDecode(&d, &input);
    png_destroy_read_struct(&d.png, d.info != nullptr ? &d.info : nullptr, nullptr);
    free(d.rows);
    std::unique_ptr<Image> image(d.image);
    if (!d.decoded || d.warned)
        return nullptr;
    return image;
}
