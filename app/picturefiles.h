#ifndef ZEMUI_PICTUREFILES_H
#define ZEMUI_PICTUREFILES_H

#include <QString>

#include <memory>

class Image;
struct ConversionSettings;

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
// alone. Null when neither gives one.
std::unique_ptr<Image> poReadDroppedFile(const QString &path, const ConversionSettings *settings);

#endif
