#ifndef ZEM_FORMAT_PNG_H
#define ZEM_FORMAT_PNG_H

#include <cstdio>

class Image;

// Reads a PNG file of any kind into a new picture of 8-bit channels: grey,
// grey and alpha, RGB or RGBA, by the file's colour type and transparency.
// The pixel aspect comes from the file's pHYs chunk (1.0 without one, or when
// it holds a zero). libpng's errors and warnings are printed on standard
// output; any error gives no picture. The caller deletes the picture.
Image *poReadImageFromPNGFile(FILE *file);

#endif
