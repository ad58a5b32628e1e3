#include "qtpicture.h"

#include "image.h"
#include "outofmemory.h"
#include "threads.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QList>
#include <QMimeData>

#include <cstdlib>
#include <cstring>

namespace {

// An empty picture of the size and format that reader will give, in a block
// of large pages, for the reader to decode into; null when the reader does
// not tell, or would refuse the size itself.
QImage oMakeLargePagePicture(QImageReader &reader)
{
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    const int64_t depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are 32-bit aligned, as Qt's own pictures are.
    const int64_t bytesPerLine = (size.width() * depth + 31) / 32 * 4;
    const int64_t bytes = bytesPerLine * size.height();
    if (depth < 1 || bytes > static_cast<int64_t>(QImageReader::allocationLimit()) * 1024 * 1024)
        return QImage();
    uint8_t *block = poAllocatePictureBytes(static_cast<size_t>(bytes));
    if (block == nullptr)
        return QImage();
    return QImage(block, size.width(), size.height(), bytesPerLine, format, [](void *p) { free(p); }, block);
}

} // namespace

QByteArray oGetOfferedPNG()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
    const QString png = QStringLiteral("image/png");
    // A picture of this program's own is held as a picture already.
    if (data == nullptr || clipboard->ownsClipboard() || !data->hasFormat(png))
        return QByteArray();
    return data->data(png);
}

QImage oGetClipboardPicture()
{
    QByteArray bytes = oGetOfferedPNG();
    if (!bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        if (buffer.open(QIODevice::ReadOnly)) {
            // As QImage::fromData reads it, into a picture of its own.
            QImageReader reader(&buffer);
            QImage picture = oMakeLargePagePicture(reader);
            if (reader.read(&picture))
                return picture;
        }
    }
    return QGuiApplication::clipboard()->image(QClipboard::Clipboard);
}

static std::unique_ptr<Image> poImageFromQImageUnguarded(const QImage &picture)
{
    auto image = std::make_unique<Image>(picture.width(), picture.height(), 3, 2, 1.0);
    // A size the engine refuses gives an empty picture, with nothing to copy.
    if (image->width != picture.width() || image->height != picture.height() || image->height < 1)
        return image;
    const size_t rowBytes = static_cast<size_t>(image->width) * 3;
    const int32_t height = image->height;
    if (picture.format() == QImage::Format_RGB888) {
        for (int32_t r = 0; r < height; ++r)
            memcpy(image->pixels + r * rowBytes, picture.constScanLine(height - 1 - r), rowBytes);
        return image;
    }
    // Qt converts each pixel on its own, so a band of rows converted alone
    // gives the bytes of the whole picture converted at once, without a
    // second copy of the whole picture. The bands are read in place.
    constexpr int32_t kBandRows = 64;
    const int32_t bands = (height + kBandRows - 1) / kBandRows;
    const qsizetype bytesPerLine = picture.bytesPerLine();
    const QList<QRgb> colors = picture.colorTable();
    const int32_t width = image->width;
    vParallelFor(bands, iGetWorkerCount(bands, 1), [&](int32_t, int64_t first, int64_t end) {
        for (int64_t band = first; band < end; ++band) {
            const int32_t top = static_cast<int32_t>(band) * kBandRows;
            const int32_t rows = top + kBandRows < height ? kBandRows : height - top;
            if (picture.format() == QImage::Format_RGB32) {
                // What decoded photographs come as (opaque 0xffRRGGBB words):
                // the colour bytes taken straight, as Qt's conversion does.
                for (int32_t r = top; r < top + rows; ++r) {
                    const QRgb *in = reinterpret_cast<const QRgb *>(picture.constScanLine(r));
                    uint8_t *out = image->pixels + static_cast<size_t>(height - 1 - r) * rowBytes;
                    for (int32_t x = 0; x < width; ++x, out += 3) {
                        out[0] = static_cast<uint8_t>(qRed(in[x]));
                        out[1] = static_cast<uint8_t>(qGreen(in[x]));
                        out[2] = static_cast<uint8_t>(qBlue(in[x]));
                    }
                }
                continue;
            }
            QImage view(picture.constScanLine(top), picture.width(), rows, bytesPerLine, picture.format());
            if (!colors.isEmpty())
                view.setColorTable(colors);
            const QImage rgb = view.convertToFormat(QImage::Format_RGB888);
            for (int32_t r = 0; r < rows; ++r)
                memcpy(image->pixels + static_cast<size_t>(height - 1 - (top + r)) * rowBytes, rgb.constScanLine(r),
                       rowBytes);
        }
    });
    return image;
}

std::unique_ptr<Image> poImageFromQImage(const QImage &picture)
{
    return oGuardAllocation("qtpicture", "poImageFromQImage", __LINE__, "the picture", std::unique_ptr<Image>(),
                            [&] { return poImageFromQImageUnguarded(picture); });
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
