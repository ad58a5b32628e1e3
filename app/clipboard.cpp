// Copying the converted picture to the clipboard and pasting a picture from
// it, by the buttons or by the standard keys, and the watcher that keeps the
// paste button's state in line with the clipboard.
#include "window.h"

#include "image.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>

// The last preview conversion at its own size (the screen picture, or for
// "PNG" the resized picture), not the picture fitted to the render area.
void Window::Copy()
{
    if (convertedImage == nullptr)
        return;
    QImage *picture = poQImageFromImage(convertedImage);
    QGuiApplication::clipboard()->setImage(*picture, QClipboard::Clipboard);
    delete picture;
}

void Window::Paste()
{
    const QImage picture = QGuiApplication::clipboard()->image(QClipboard::Clipboard);
    if (picture.isNull())
        return;
    // Another program put it there: its size is checked before a picture of
    // the engine is made from it.
    if (!bCheckPictureSize(picture.width(), picture.height(), 3, "clipboard", "Window::Paste", __LINE__))
        return;
    Image *image = poImageFromQImage(picture);
    delete sourceImage;
    sourceImage = image;
    fileBasePath = QStringLiteral("PastedImage");
    vDoUpdatePreviewImage();
    vUpdateWidgetsFromSettings();
}

// The keys do not look at the buttons' state: they work in capture mode too,
// and paste tries whatever the watcher last saw. While the window is active,
// its shortcuts (made in the constructor) take them before any widget; a key
// press that reaches the window itself is handled here.
void Window::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::Paste)) {
        Paste();
    } else {
        event->ignore();
    }
}

void Window::processClipboardChange()
{
    clipboardHasImage = QGuiApplication::clipboard()->image(QClipboard::Clipboard).isNull() ? 0 : 1;
    vUpdateWidgetsFromSettings();
}
