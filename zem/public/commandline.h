#ifndef ZEM_COMMANDLINE_H
#define ZEM_COMMANDLINE_H

#include <cstddef>

struct ConversionSettings;

// The command line of the command-line converter "zem" that makes the same
// conversion as settings: placeholders for the input and output files and
// one option for each setting that differs from its default. The text is
// only shown to the user, never run. It is cut to fit bufferSize bytes and
// always NUL-terminated when bufferSize is at least 1; 1024 bytes always
// hold the whole text.
void vGetCommandLine(const ConversionSettings *settings, char *buffer, size_t bufferSize);

#endif
