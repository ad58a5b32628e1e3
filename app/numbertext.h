#ifndef ZEMUI_NUMBERTEXT_H
#define ZEMUI_NUMBERTEXT_H

#include <QString>

#include <cstdint>
#include <cstdio>

// Numbers as the window shows them, formatted by the C library: the texts
// match the command line's, and the decimal separator is always a point
// (Qt's own formatting rounds ties differently).
inline QString oFormatReal(double value)
{
    char text[400];
    snprintf(text, sizeof text, "%.3f", value);
    return QString::fromLatin1(text);
}

inline QString oFormatInteger(int32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", int(value));
    return QString::fromLatin1(text);
}

#endif
