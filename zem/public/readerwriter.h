#ifndef ZEM_READERWRITER_H
#define ZEM_READERWRITER_H

#include "colorerror.h"

#include <cstdint>
#include <cstdio>

class Image;
struct ConversionSettings;
struct JPEGDataEnd;

// The one place that names, opens and closes the program's picture files;
// the format writers and readers only work on the streams handed to them.

// The one-character suffix that MSX file names carry for a ScreenMode: "2",
// "3", "5", "6", "7", "8", "a", "c"; null for any other value. A constant
// string, never freed.
const char *pcGetScreenSuffix(uint32_t screen);

// Saves source, converted by the settings, as the file kind of
// ConversionType at path, adding the kind's extension when the path does not
// end with it (letters compared without regard to case; "RAW" adds none):
//   PNG .png, ZEM .zem, SR .sr<s> (.si<s> interlaced), SC .sc<s> (.sk<s>
//   interlaced), SPR .spr, TAV .tav, RES .res; <s> the screen suffix.
// Companions get the output name with a lower-case extension in place of its
// own: the SR palette file pl<s> (pi<s> interlaced) when the screen uses a
// palette, the second page of an interlaced SR sj<s> and of an interlaced SC
// sl<s>. "TAV" appends a record to an existing file. "RAW" writes into
// rawStream when one is given (never closing it), else into the file at
// path.
//
// Every file of a save (the output and its companions) is gathered (in
// memory, past a few megabytes in an anonymous temporary file) while the
// conversion writes it and put at its name only once all of them were
// written (AtomicFile): all of them or none, so that a save that fails,
// on a full disk or with a folder in the way, leaves the files that were
// there as they were and nothing behind. A file of another owner, one with
// several names, and one in a folder that takes no new file are written in
// place, keeping what they are. A "TAV" append goes into the file itself;
// an append that fails is cut off again, and a TAV file that the save made
// and that got no record is removed. The caller's rawStream is written as it
// is.
//
// Nothing is created or emptied, and the refusal is reported, for a
// ConversionType outside the enumeration, a screen conversion whose
// ScreenMode has no suffix, a ResourceMode outside the enumeration for
// "RES", and an interlaced SC or SR whose second page cannot be created. A
// file that cannot be created or written is reported with the system's
// reason on a line of its own; an SR palette file that cannot be created is
// left out. Returns the writer's ColorError, or zeros when nothing was
// saved.
ColorError oWriteImageToFile(const Image *source, const char *path, const ConversionSettings *settings,
                             FILE *rawStream);

// Reads the picture at path with the reader of its extension (letters
// compared without regard to case): .png, .jpg, .jpeg, .zem, .sr<s>, .si<s>,
// .sc<s> and .sk<s>. The second page of .si<s> (sj<s>) and .sk<s> (sl<s>)
// and the palette file of .sr<s> (pl<s>) and .si<s> (pi<s> with the second
// page, else pl<s>) are found by the path's own letter case first, then by
// the lower-case extension that the writer gives them. Only regular files
// are read: a folder, a device or a pipe counts as a file that cannot be
// opened. A path or a second page that cannot be opened is reported; the
// picture is then read without the second page. A missing palette file is not an error, nor is an
// extension without a reader (no picture). The picture's own pixel aspect
// becomes the Auto input aspect, then InputAspectRatioType decides the
// picture's pixel aspect. The caller deletes the picture. dataEnd, when
// given, says how far the data of a JPEG file reached (format_jpg.h); it is
// cleared for any other file and when no picture was read.
Image *poReadImageFromFile(const char *path, const ConversionSettings *settings, JPEGDataEnd *dataEnd = nullptr);

#endif
