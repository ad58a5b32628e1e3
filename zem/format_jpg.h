#ifndef ZEM_FORMAT_JPG_H
#define ZEM_FORMAT_JPG_H

#include <cstdio>

class Image;

// Reads a grey JPEG file into a 1-channel picture and a colour one (RGB or
// YCbCr) into an RGB picture, pixel aspect 1.0. libjpeg's warnings are
// printed on standard output and reading goes on; a fatal error, or a CMYK,
// YCCK or unknown colour space, gives no picture. The caller deletes it.
Image *poReadImageFromJPGFile(FILE *file);

#endif
