#ifndef ZEMUI_PICTUREFILES_H
#define ZEMUI_PICTUREFILES_H

#include <QString>

#include <cstdint>
#include <memory>

class Image;
struct ConversionSettings;
struct JPEGDataEnd;

// Picture files in and out of the window.

// The save dialog's filter for the conversion type, screen and interlace of
// settings; empty for a type outside the enumeration.
QString oGetSaveFileFilter(const ConversionSettings &settings);

// Where the next save dialog starts after path: the file's absolute directory
// and its name without the last extension.
QString oGetBasePath(const QString &path);

// The picture of a dropped file: offered first to the retro-format decoder,
// then to the program's own readers, which apply the input aspect type; a
// decoded retro picture keeps square pixels and leaves the Auto input aspect
// alone. Null when neither gives one. dataEnd says how far the data of a
// JPEG file reached; it is cleared for any other picture.
std::unique_ptr<Image> poReadDroppedFile(const QString &path, const ConversionSettings *settings,
                                         JPEGDataEnd *dataEnd);

// The warning for a picture read from the JPEG file at path whose data ended
// early (dataEnd.endedEarly): the file's name on a line of its own, as every
// warning that names a file has it, then how many of the picture's height
// rows are missing, or, where every row has some of the data, that the
// picture is incomplete.
QString oGetDataEndWarning(const QString &path, const JPEGDataEnd &dataEnd, int32_t height);

#endif
