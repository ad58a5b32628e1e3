#ifndef ZEMUI_CLIPBOARDPNG_H
#define ZEMUI_CLIPBOARDPNG_H

#include <memory>

class Image;

// The PNG data that another program offers on the clipboard (see
// oGetOfferedPNG), decoded straight into engine rows when its pixels are
// what the paste would take from Qt's decode unchanged: 8-bit RGB or RGBA
// without a transparency chunk, which Qt decodes to a picture of 4 bytes a
// pixel whose colour bytes are the file's and of which the paste drops the
// alpha. A photograph then needs no picture of Qt's beside the engine's
// (96 MB beside 72 MB at 6000 x 4000).
//
// Null when there is no such data, for every other kind of PNG, for a size
// that Qt or the engine would refuse, and for data that makes libpng warn or
// fail: the caller then takes the picture as Qt decodes it, with Qt's
// warnings and refusals as they are.
std::unique_ptr<Image> poDecodeOfferedPNG();

#endif
