#ifndef ZEM_ERROR_H
#define ZEM_ERROR_H

#include "portable.h"

// The engine's one way of reporting a failure. It never stops the program;
// the caller decides what happens next. The format is always a constant of
// the program: names that come from outside (file names) go in as arguments.
void vReportError(const char *file, const char *function, int line, const char *format, ...)
    ZEM_PRINTF_FORMAT(4, 5);

#endif
