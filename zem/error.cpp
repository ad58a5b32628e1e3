/*
 * Writes each report to standard error as file, function, line and message, and counts reports for
 * iGetErrorReportCount.
 */
#include "error.h"

#include <cstdarg>
#include <cstdio>

namespace {

uint32_t reportCount = 0;

} // namespace

void vReportError(const char *file, const char *function, int line, const char *format, ...)
{
    fprintf(stderr, "File: %s\nFunction: %s\nLine: %d\nMessage: ", file, function, line);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    // Flushed at once, so each report is out before the caller goes on.
    fflush(stderr);
    ++reportCount;
}

uint32_t iGetErrorReportCount()
{
    return reportCount;
}
