// Picture files in and out of the window: saving the source converted by the
// current settings, and files dropped onto the window, offered first to the
// retro-format decoder and then to the program's own readers.
#include "window.h"

#include "error.h"
#include "filedialog.h"
#include "image.h"
#include "readerwriter.h"
#include "retrodecoder.h"
#include "warningbox.h"

#include <QByteArray>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMimeData>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace {

// Larger files are not read into memory for the decoder; the built-in
// readers stream them from the disk.
constexpr qint64 kMaxDecoderFileBytes = 64 * 1024 * 1024;

// Where the next save dialog starts: the file's absolute directory and its
// name without the last extension.
QString oGetBasePath(const QString &path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
}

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
Image *poImageFromRetroPicture(const RetroDecoder *decoder)
{
    const int32_t width = iGetRetroPictureWidth(decoder);
    const int32_t height = iGetRetroPictureHeight(decoder);
    const uint32_t *pixels = puGetRetroPicturePixels(decoder);
    if (!bCheckPictureSize(width, height, 3, "picturefiles", "Window::dropEvent", __LINE__) || pixels == nullptr)
        return nullptr;
    Image *image = new Image(width, height, 3, 2, 1.0);
    // Out of memory (reported by the picture itself).
    if (image->width != width || image->height != height) {
        delete image;
        return nullptr;
    }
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

// A picture decoded from a retro format keeps square pixels and leaves the
// Auto input aspect alone; only the built-in readers apply the input aspect
// type.
Image *poReadDroppedFile(const QString &path, const ConversionSettings *settings)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    QByteArray bytes;
    if (bReadFileForDecoder(path, &bytes)) {
        RetroDecoder *decoder = poNewRetroDecoder();
        const bool decoded =
            bDecodeRetroPicture(decoder, encodedPath.constData(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                static_cast<int32_t>(bytes.size()));
        Image *image = decoded ? poImageFromRetroPicture(decoder) : nullptr;
        vDeleteRetroDecoder(decoder);
        if (decoded)
            return image;
    }
    return poReadImageFromFile(encodedPath.constData(), settings);
}

} // namespace

QString Window::oGetSaveFileFilter() const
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

// An existing file is replaced, or for "TAV" appended to, without a question.
// No conversion runs. A save that the engine reported failing is shown in a
// warning, since the report itself goes to the standard error stream only.
void Window::SaveImage()
{
    if (capturing || sourceImage == nullptr)
        return;
    const QString start =
        fileBasePath.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : fileBasePath;
    const QString name = oAskForFileName({FileDialogRequest::Save, this, QStringLiteral("Save as..."), start,
                                          oGetSaveFileFilter(), QFileDialog::DontConfirmOverwrite});
    if (name.isEmpty())
        return;
    const uint32_t reports = iGetErrorReportCount();
    oWriteImageToFile(sourceImage, QFile::encodeName(name).constData(), &settings, nullptr);
    // The name as chosen, before the writer completed its extension.
    fileBasePath = oGetBasePath(name);
    if (iGetErrorReportCount() != reports)
        vShowWarning({this, QStringLiteral("ZEMui"),
                      QStringLiteral("The picture could not be saved as %1.\n").arg(QDir::toNativeSeparators(name)) +
                          QString::fromLocal8Bit(pcGetLastErrorMessage())});
}

void Window::dragEnterEvent(QDragEnterEvent *event)
{
    if (!capturing && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The first of the dropped files that gives a picture replaces the source;
// addresses that are no local files are passed over. When none gives one,
// the drop stays unaccepted and a warning names what was dropped.
void Window::dropEvent(QDropEvent *event)
{
    if (capturing) {
        event->ignore();
        return;
    }
    Image *picture = nullptr;
    QString path;
    QStringList tried;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            tried.append(url.toDisplayString());
            continue;
        }
        path = url.toLocalFile();
        tried.append(QDir::toNativeSeparators(path));
        picture = poReadDroppedFile(path, &settings);
        if (picture != nullptr)
            break;
    }
    if (picture == nullptr) {
        event->ignore();
        if (!tried.isEmpty())
            vShowWarning({this, QStringLiteral("ZEMui"),
                          QStringLiteral("No picture could be read from:\n") + tried.join(QLatin1Char('\n'))});
        return;
    }
    delete sourceImage;
    sourceImage = picture;
    fileBasePath = oGetBasePath(path);
    event->acceptProposedAction();
    vDoUpdatePreviewImage();
    vUpdateWidgetsFromSettings();
}
