#include "qtpicture.h"

#include "image.h"

#include <cstring>

std::unique_ptr<Image> poImageFromQImage(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    auto image = std::make_unique<Image>(rgb.width(), rgb.height(), 3, 2, 1.0);
    // A size the engine refuses gives an empty picture, with nothing to copy.
    if (image->width != rgb.width() || image->height != rgb.height())
        return image;
    const size_t rowBytes = static_cast<size_t>(image->width) * 3;
    for (int32_t r = 0; r < image->height; ++r)
        memcpy(image->pixels + r * rowBytes, rgb.constScanLine(image->height - 1 - r), rowBytes);
    return image;
}

QImage oQImageFromImage(const Image &image)
{
    QImage picture(image.width, image.height, QImage::Format_RGB888);
    // A picture Qt could not allocate is null and has no rows to fill.
    if (picture.isNull())
        return picture;
    const int32_t width = image.width;
    const uint32_t bytesPerPixel = image.bytesPerPixel;
    for (int32_t r = 0; r < image.height; ++r) {
        const uint8_t *from = image.pixels + static_cast<size_t>(r) * width * bytesPerPixel;
        uchar *to = picture.scanLine(image.height - 1 - r);
        if (bytesPerPixel == 3) {
            memcpy(to, from, static_cast<size_t>(width) * 3);
            continue;
        }
        // Grey (with or without alpha) or RGBA: the colour of each pixel,
        // never more bytes than the row holds.
        for (int32_t x = 0; x < width; ++x, from += bytesPerPixel, to += 3) {
            if (bytesPerPixel < 3) {
                to[0] = to[1] = to[2] = from[0];
            } else {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
    }
    return picture;
}
