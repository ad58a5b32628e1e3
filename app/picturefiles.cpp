#include "picturefiles.h"

#include "error.h"
#include "format_jpg.h"
#include "image.h"
#include "readerwriter.h"
#include "retrodecoder.h"
#include "settings.h"
#include "warningbox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLatin1String>

namespace {

// Larger files are not read into memory for the decoder; the built-in
// readers stream them from the disk.
constexpr qint64 kMaxDecoderFileBytes = 64 * 1024 * 1024;

// The whole file, for the decoder; a file that cannot be opened gives no
// bytes. False, with nothing read, for a file too large to hold in memory
// (a device that never ends counts as one).
bool bReadFileForDecoder(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    if (!file.isSequential() && file.size() > kMaxDecoderFileBytes)
        return false;
    *bytes = file.read(kMaxDecoderFileBytes + 1);
    if (bytes->size() > kMaxDecoderFileBytes) {
        bytes->clear();
        return false;
    }
    return true;
}

// The decoder's picture, rows bottom-up as the engine stores them, or none
// when its size is refused.
std::unique_ptr<Image> poImageFromRetroPicture(const RetroDecoder *decoder)
{
    const int32_t width = iGetRetroPictureWidth(decoder);
    const int32_t height = iGetRetroPictureHeight(decoder);
    const uint32_t *pixels = puGetRetroPicturePixels(decoder);
    if (!bCheckPictureSize(width, height, 3, "picturefiles", "Window::dropEvent", __LINE__) || pixels == nullptr)
        return nullptr;
    auto image = std::make_unique<Image>(width, height, 3, 2, 1.0);
    // Out of memory (reported by the picture itself).
    if (image->width != width || image->height != height)
        return nullptr;
    for (int32_t r = 0; r < height; ++r) {
        const uint32_t *from = pixels + static_cast<size_t>(height - 1 - r) * width;
        uint8_t *to = image->pixels + static_cast<size_t>(r) * width * 3;
        for (int32_t x = 0; x < width; ++x, to += 3) {
            to[0] = static_cast<uint8_t>(from[x] >> 16);
            to[1] = static_cast<uint8_t>(from[x] >> 8);
            to[2] = static_cast<uint8_t>(from[x]);
        }
    }
    return image;
}

} // namespace

QString oGetBasePath(const QString &path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
}

// A picture decoded from a retro format keeps square pixels and leaves the
// Auto input aspect alone; only the built-in readers apply the input aspect
// type.
std::unique_ptr<Image> poReadDroppedFile(const QString &path, const ConversionSettings *settings,
                                         JPEGDataEnd *dataEnd)
{
    *dataEnd = JPEGDataEnd();
    const QByteArray encodedPath = QFile::encodeName(path);
    QByteArray bytes;
    if (bReadFileForDecoder(path, &bytes)) {
        RetroDecoder *decoder = poNewRetroDecoder();
        const bool decoded =
            bDecodeRetroPicture(decoder, encodedPath.constData(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                static_cast<int32_t>(bytes.size()));
        std::unique_ptr<Image> image = decoded ? poImageFromRetroPicture(decoder) : nullptr;
        vDeleteRetroDecoder(decoder);
        if (decoded)
            return image;
    }
    return std::unique_ptr<Image>(poReadImageFromFile(encodedPath.constData(), settings, dataEnd));
}

QString oGetDataEndWarning(const QString &path, const JPEGDataEnd &dataEnd, int32_t height)
{
    QString what;
    if (dataEnd.missingRows <= 0)
        what = QStringLiteral("The picture is incomplete.");
    else if (dataEnd.missingRows == 1)
        what = QStringLiteral("1 of the picture's %1 rows is missing and was made black.").arg(height);
    else
        what = QStringLiteral("%1 of the picture's %2 rows are missing and were made black.")
                   .arg(dataEnd.missingRows)
                   .arg(height);
    return oWarningTextNamingFiles(QStringLiteral("The JPEG file ends early"), {QDir::toNativeSeparators(path)},
                                   what);
}

QString oGetSaveFileFilter(const ConversionSettings &settings)
{
    const char *suffix = pcGetScreenSuffix(settings.ScreenMode);
    const QString s = suffix == nullptr ? QString() : QLatin1String(suffix);
    const bool interlaced = settings.bIsInterlaced();
    switch (settings.ConversionType) {
    case ::ConversionType::PNG:
        return QStringLiteral("PNG file (*.png)");
    case ::ConversionType::ZEM:
        return QStringLiteral("ZEM file (*.zem)");
    case ::ConversionType::SR:
        return interlaced ? QStringLiteral("SI") + s + QStringLiteral(" file (*.si") + s + QStringLiteral(")")
                          : QStringLiteral("SR") + s + QStringLiteral(" file (*.sr") + s + QStringLiteral(")");
    case ::ConversionType::SC:
        return interlaced ? QStringLiteral("SK") + s + QStringLiteral(" file (*.sk") + s + QStringLiteral(")")
                          : QStringLiteral("SC") + s + QStringLiteral(" file (*.sc") + s + QStringLiteral(")");
    case ::ConversionType::SPR:
        return QStringLiteral("SPR file (*.spr)");
    case ::ConversionType::RAW:
        return QStringLiteral("RAW file (*.raw)");
    case ::ConversionType::TAV:
        return QStringLiteral("TAV file (*.tav)");
    case ::ConversionType::RES:
        return QStringLiteral("RES file (*.res)");
    default:
        return QString();
    }
}
