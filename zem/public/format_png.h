#ifndef ZEM_FORMAT_PNG_H
#define ZEM_FORMAT_PNG_H

#include "colorerror.h"

#include <cstdio>

class FitCache;
class Image;
struct ConversionSettings;

// Resizes a copy of source to the output size of the settings (by
// OutputSizeType, for the conversion types that have one) with the fit mode,
// resize filter and output aspect, and writes it as an 8-bit PNG to file
// when one is given: a fitted copy is RGB, an unfitted one keeps the
// source's grey, grey and alpha, RGB or RGBA. The copy goes to *resized when resized is given (the
// caller deletes it), else it is deleted. Always returns a zero error: no
// colour is converted. Sets the process-wide "Original" size and Auto output
// aspect from source. libpng's errors are printed; the caller closes file.
ColorError oWriteImageToPNGFile(const Image *source, const ConversionSettings *settings, FILE *file,
                                Image **resized);

// The copy of source that the PNG and RES writers write: fitted to the
// output size of the settings with the fit mode, resize filter and output
// aspect ("Auto" keeping the source's own pixel aspect) and no horizontal
// shift, or unfitted when the output size is 0 either way. Sets the
// process-wide "Original" size and Auto output aspect from source. The
// caller deletes it.
Image *poCloneAtOutputSize(const Image *source, const ConversionSettings *settings);

// The picture that oWriteImageToPNGFile hands to its resized out, with the
// same process-wide values set, without a copy of its own: the fit kept in
// cache (made there when the cache holds another), or the source itself
// when the picture is not fitted or its fit is the source. Valid while the
// cache and the source are unchanged; null when out of memory.
const Image *pcGetPictureAtOutputSize(const Image *source, const ConversionSettings *settings, FitCache *cache);

// Reads a PNG file of any kind into a new picture of 8-bit channels: grey,
// grey and alpha, RGB or RGBA, by the file's colour type and transparency.
// The pixel aspect comes from the file's pHYs chunk (1.0 without one, or when
// it holds a zero). libpng's errors and warnings are printed on standard
// output; any error gives no picture. The caller deletes the picture.
Image *poReadImageFromPNGFile(FILE *file);

#endif
