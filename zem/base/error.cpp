#include "error.h"

#include <cstdarg>
#include <cstdio>

namespace {

uint32_t reportCount = 0;
// Long enough for any message of the program with a file name in it; a
// longer one is kept cut short.
char lastMessage[1024] = "";

} // namespace

void vReportError(const char *file, const char *function, int line, const char *format, ...)
{
    fprintf(stderr, "File: %s\nFunction: %s\nLine: %d\nMessage: ", file, function, line);
    va_list args;
    va_start(args, format);
    va_list kept;
    va_copy(kept, args);
    vfprintf(stderr, format, args);
    vsnprintf(lastMessage, sizeof lastMessage, format, kept);
    va_end(kept);
    va_end(args);
    fflush(stderr);
    ++reportCount;
}

uint32_t iGetErrorReportCount()
{
    return reportCount;
}

const char *pcGetLastErrorMessage()
{
    return lastMessage;
}
