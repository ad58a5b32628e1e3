/*
 * Builds a zem command line that reproduces the given settings: the program and an input
 * placeholder, then one option for each setting that differs from the default settings, then an
 * output placeholder. Every piece goes through TextBuffer, which cuts at the buffer's end and
 * keeps the text terminated, so a short buffer gives a truncated but valid string. The overloads
 * of vAppendOption choose the comparison by the field's type.
 */
#include "commandline.h"

#include "settings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The text being built: never written past its buffer, cut at the end when
// the buffer is too small.
struct TextBuffer {
    // The caller's buffer, written in place.
    char *data;
    // Bytes in the buffer, terminator included.
    size_t size;
    // Characters written so far; stays at most size - 1.
    size_t length;
};

void vAppendText(TextBuffer *text, const char *part)
{
    // A zero-size buffer cannot even hold the terminator, and returning here keeps size - 1 from
    // wrapping around below.
    if (text->size == 0)
        return;
    // One byte is held back for the terminator: with size 8 and length 5, room is 2, so appending
    // "abc" writes "ab".
    const size_t room = text->size - 1 - text->length;
    size_t n = strlen(part);
    if (n > room)
        n = room;
    memcpy(text->data + text->length, part, n);
    text->length += n;
    // Terminated after every append, so the text is a string even when cut.
    text->data[text->length] = '\0';
}

void vAppendInteger(TextBuffer *text, uint32_t value)
{
    char scratch[32];
    // Printed as signed so an int32_t option passed through the uint32_t overload keeps its sign:
    // -3 becomes 4294967293 and prints as -3 again.
    snprintf(scratch, sizeof(scratch), "%d", static_cast<int>(value));
    vAppendText(text, scratch);
}

void vAppendDouble(TextBuffer *text, double value)
{
    char scratch[64];
    // %lg keeps six significant digits and drops trailing zeros, so 1.0 prints as 1 and 0.1234567
    // as 0.123457.
    snprintf(scratch, sizeof(scratch), "%lg", value);
    vAppendText(text, scratch);
}

void vAppendName(TextBuffer *text, const char *option)
{
    // Only the space separates options; the value follows the name directly, as in -bc15.
    vAppendText(text, " ");
    vAppendText(text, option);
}

// One option, written when the value differs from its default: a space, the
// option and the value with nothing between them. Bytes, integers and reals
// are each compared as what they are.
void vAppendOption(TextBuffer *text, const char *option, uint8_t value, uint8_t fallback)
{
    if (value == fallback)
        return;
    vAppendName(text, option);
    vAppendInteger(text, value);
}

void vAppendOption(TextBuffer *text, const char *option, uint32_t value, uint32_t fallback)
{
    if (value == fallback)
        return;
    vAppendName(text, option);
    vAppendInteger(text, value);
}

void vAppendOption(TextBuffer *text, const char *option, int32_t value, int32_t fallback)
{
    // Converting both sides leaves equality unchanged; only the printing goes through the unsigned
    // path.
    vAppendOption(text, option, static_cast<uint32_t>(value), static_cast<uint32_t>(fallback));
}

void vAppendOption(TextBuffer *text, const char *option, double value, double fallback)
{
    // A NaN differs from everything, its own default included.
    if (value == fallback)
        return;
    // A value differing from the default only past the sixth significant digit is still written,
    // and may print the same as the default.
    vAppendName(text, option);
    vAppendDouble(text, value);
}

} // namespace

void vGetCommandLine(const ConversionSettings *settings, char *buffer, size_t bufferSize)
{
    TextBuffer text = {buffer, bufferSize, 0};
    // Terminated before anything is appended, so even a one-byte buffer holds an empty string.
    if (bufferSize > 0)
        buffer[0] = '\0';
    vAppendText(&text, "zem <input_file>");
    // settings is dereferenced without a check: it must not be null.
    const ConversionSettings &s = *settings;
    const ConversionSettings &d = oGetDefaultSettings();
    // In the order the converter's options are written.
    vAppendOption(&text, "-bc", s.Bordercolor, d.Bordercolor);
    vAppendOption(&text, "-bw", s.BrightnessWeight, d.BrightnessWeight);
    vAppendOption(&text, "-ciar", s.CustomInputAspectRatio, d.CustomInputAspectRatio);
    vAppendOption(&text, "-coar", s.CustomOutputAspectRatio, d.CustomOutputAspectRatio);
    vAppendOption(&text, "-ct", s.ConversionType, d.ConversionType);
    vAppendOption(&text, "-df", s.DisplayFilter, d.DisplayFilter);
    vAppendOption(&text, "-dem", s.DeltaMethod, d.DeltaMethod);
    vAppendOption(&text, "-ed", s.ErrorDiffusionFactor, d.ErrorDiffusionFactor);
    vAppendOption(&text, "-fm", s.FitMode, d.FitMode);
    vAppendOption(&text, "-hs", s.HShift, d.HShift);
    vAppendOption(&text, "-iart", s.InputAspectRatioType, d.InputAspectRatioType);
    vAppendOption(&text, "-im", s.InterlacedMode, d.InterlacedMode);
    vAppendOption(&text, "-mbs", s.TAVBlockSize, d.TAVBlockSize);
    vAppendOption(&text, "-oart", s.OutputAspectRatioType, d.OutputAspectRatioType);
    vAppendOption(&text, "-oh", s.OutputHeight, d.OutputHeight);
    vAppendOption(&text, "-ost", s.OutputSizeType, d.OutputSizeType);
    vAppendOption(&text, "-ow", s.OutputWidth, d.OutputWidth);
    vAppendOption(&text, "-pde", s.PaletteDetailsEnhancement, d.PaletteDetailsEnhancement);
    vAppendOption(&text, "-pt", s.PaletteType, d.PaletteType);
    vAppendOption(&text, "-r2y", s.RGB2YJKMethod, d.RGB2YJKMethod);
    vAppendOption(&text, "-rf", s.ResizeFilter, d.ResizeFilter);
    vAppendOption(&text, "-rm", s.ResourceMode, d.ResourceMode);
    vAppendOption(&text, "-rps", s.ResourcePaletteSize, d.ResourcePaletteSize);
    vAppendOption(&text, "-rwp", s.ResourceWritePalette, d.ResourceWritePalette);
    vAppendOption(&text, "-s10p", s.Screen10Palette, d.Screen10Palette);
    vAppendOption(&text, "-s2de", s.Screen2DetailsEnhancement, d.Screen2DetailsEnhancement);
    vAppendOption(&text, "-sm", s.ScreenMode, d.ScreenMode);
    vAppendOption(&text, "-y2r", s.YJK2RGBInterpolation, d.YJK2RGBInterpolation);
    vAppendOption(&text, "-yde", s.YJKDetailsEnhancement, d.YJKDetailsEnhancement);
    vAppendOption(&text, "-mra", s.RealMSXAspectRatio, d.RealMSXAspectRatio);
    vAppendOption(&text, "-dim", s.DitheringMode, d.DitheringMode);
    vAppendOption(&text, "-bf", s.BayerFactor, d.BayerFactor);
    vAppendOption(&text, "-blt", s.BayerLowThreshold, d.BayerLowThreshold);
    vAppendOption(&text, "-bht", s.BayerHighThreshold, d.BayerHighThreshold);
    // Appended last, and cut like everything else when the buffer is full.
    vAppendText(&text, " -of<output_file>");
}
