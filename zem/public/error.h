#ifndef ZEM_ERROR_H
#define ZEM_ERROR_H

#include <cstdint>

// Lets the compiler check the arguments of a printf-like function against
// its format (1-based positions of the format and of the first argument).
// Here rather than in portable.h, which the window does not see.
#if defined(__GNUC__) || defined(__clang__)
#define ZEM_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define ZEM_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// The engine's one way of reporting a failure. It never stops the program;
// the caller decides what happens next. The format is always a constant of
// the program: names that come from outside (file names) go in as arguments.
void vReportError(const char *file, const char *function, int line, const char *format, ...)
    ZEM_PRINTF_FORMAT(4, 5);

// How many reports have been made since the program started. A caller that
// must tell the user whether an operation failed compares the count before
// and after it, and can show the last report's message.
uint32_t iGetErrorReportCount();

// The formatted message of the last report, empty before the first; a
// constant string that the next report overwrites.
const char *pcGetLastErrorMessage();

#endif
