#ifndef ZEM_FILENAME_H
#define ZEM_FILENAME_H

#include <cstdint>
#include <cstdio>

// File names are NUL-terminated strings in the local 8-bit encoding with '/'
// between folders. Every string returned here is a new malloc block that the
// caller frees with free().

// True when string ends with suffix, ASCII letters compared without regard to
// case. Our own loop, so the result never depends on the locale.
bool bEndsWith(const char *string, const char *suffix);

// fopen(path, mode), or null when the file cannot be opened.
FILE *poOpenFile(const char *path, const char *mode);

// fopen(path, "rb") for a regular file; null for anything else (a folder, a
// device, a pipe), which holds no picture, and without waiting for a pipe's
// writer to come.
FILE *poOpenRegularFile(const char *path);

char *pcConcatenate(const char *first, const char *second);

// Overwrites the characters from strlen(path)+offset on with those of
// replacement; an upper-case letter that is overwritten makes the replacing
// letter upper case too. An offset reaching before the start is clamped to it.
char *pcReplaceTail(const char *path, int32_t offset, const char *replacement);

// Replaces the extension after the last '.' (when it follows the last '/'),
// or adds one.
char *pcReplaceExtension(const char *path, const char *extension);

#endif
