#ifndef ZEMUI_QTPICTURE_H
#define ZEMUI_QTPICTURE_H

#include <QByteArray>
#include <QImage>

#include <memory>

class Image;

// Pictures between Qt and the engine, which stores its rows bottom-up.

// A Qt picture as an RGB picture of the engine with pixel aspect 1.0; empty
// when the engine refuses the size, null (reported) only when memory ran
// out. Alpha is dropped, not blended.
std::unique_ptr<Image> poImageFromQImage(const QImage &picture);

// The PNG data that another program offers on the clipboard (the format Qt
// takes first for its picture); empty when there is none or the picture is
// this program's own.
QByteArray oGetOfferedPNG();

// The clipboard's picture, as QClipboard::image gives it. PNG data that
// another program offers (the format Qt takes first) is decoded the way Qt
// decodes it, but into a block of large pages: a photograph-sized picture
// would otherwise take a page fault every 4 KB as it is written.
QImage oGetClipboardPicture();

// An engine picture as an RGB Qt picture of the same size; grey pixels
// become grey, alpha is dropped. Null when Qt cannot hold the size.
QImage oQImageFromImage(const Image &image);

#endif
