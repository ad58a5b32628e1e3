/*
 * Small helpers for path strings and opening files: a suffix test that ignores case without using
 * the locale, opening a path only when it is a regular file, and building new malloc'd strings by
 * joining two strings, overwriting the tail of a path or swapping its extension.
 */
#include "filename.h"

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

static inline unsigned char ucLowerAscii(unsigned char c)
{
    // Only ASCII A to Z are folded, by adding 32; bytes above 127 compare unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool bEndsWith(const char *string, const char *suffix)
{
    size_t stringLength = strlen(string);
    size_t suffixLength = strlen(suffix);
    if (suffixLength > stringLength)
        return false;
    // The suffix is compared against the last suffixLength bytes of string, so an empty suffix
    // always matches.
    const unsigned char *tail = reinterpret_cast<const unsigned char *>(string) + (stringLength - suffixLength);
    const unsigned char *wanted = reinterpret_cast<const unsigned char *>(suffix);
    for (size_t i = 0; i < suffixLength; i++)
        if (ucLowerAscii(tail[i]) != ucLowerAscii(wanted[i]))
            return false;
    return true;
}

FILE *poOpenFile(const char *path, const char *mode)
{
    return fopen(path, mode);
}

FILE *poOpenRegularFile(const char *path)
{
    // Looked at before it is opened: opening a pipe would wait for a writer.
    // One call more than fopen alone, and none for a file that is not there.
    struct stat kind;
    // stat follows symbolic links, so a link that points to a regular file is accepted.
    if (stat(path, &kind) != 0 || !S_ISREG(kind.st_mode))
        return nullptr;
    return fopen(path, "rb");
}

char *pcConcatenate(const char *first, const char *second)
{
    size_t firstLength = strlen(first);
    size_t secondLength = strlen(second);
    // The extra byte holds the NUL, which the second memcpy copies from second.
    char *result = static_cast<char *>(malloc(firstLength + secondLength + 1));
    memcpy(result, first, firstLength);
    memcpy(result + firstLength, second, secondLength + 1);
    return result;
}

char *pcReplaceTail(const char *path, int32_t offset, const char *replacement)
{
    char *result = strdup(path);
    long long length = static_cast<long long>(strlen(result));
    // With "a.PNG" and offset -3, writing starts at index 2, and "jpg" gives "a.JPG". The loop
    // stops at the end of the path or of replacement, so the length never changes.
    long long position = length + offset;
    if (position < 0)
        position = 0;
    for (; position < length && *replacement; position++, replacement++) {
        char c = *replacement;
        // Only lower-case letters are ever given; they take the case of the
        // letter they replace.
        if (result[position] >= 'A' && result[position] <= 'Z' && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        result[position] = c;
    }
    return result;
}

char *pcReplaceExtension(const char *path, const char *extension)
{
    const char *lastDot = strrchr(path, '.');
    const char *lastSlash = strrchr(path, '/');
    size_t keep = strlen(path);
    // A dot before the last slash belongs to a folder name, so "dir.x/file" gets ".ext" added
    // instead.
    if (lastDot && (!lastSlash || lastDot > lastSlash))
        keep = static_cast<size_t>(lastDot - path);
    size_t extensionLength = strlen(extension);
    char *result = static_cast<char *>(malloc(keep + 1 + extensionLength + 1));
    memcpy(result, path, keep);
    result[keep] = '.';
    memcpy(result + keep + 1, extension, extensionLength + 1);
    return result;
}
