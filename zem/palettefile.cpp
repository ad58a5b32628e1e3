/*
 * Converts colours to and from words that pack three 3-bit levels, and moves a palette between
 * memory, a binary stream, a byte buffer and a text file. The binary forms store each entry as a
 * little-endian word. A text line gives three integers per entry, which loading quantizes to the
 * values a word can hold. At most kPaletteSize entries are written, and loading fills the slots
 * after the last one read with copies of the entry before them.
 */
#include "palette.h"

#include "bytebuffer.h"
#include "error.h"
#include "filename.h"

#include <cstdlib>

uint32_t iGetColorPaletteWord(const Color &color)
{
    // Green goes to bits 8..10, red to bits 4..6 and blue to bits 0..2, so levels G 7, R 3, B 5
    // give 0x735.
    return static_cast<uint32_t>(iComponentToLevel(color.G) << 8 | iComponentToLevel(color.R) << 4 |
                                 iComponentToLevel(color.B));
}

Color oGetPaletteWordColor(uint32_t word)
{
    Color color;
    color.R = static_cast<uint8_t>(iLevelToComponent(word >> 4 & 7));
    color.G = static_cast<uint8_t>(iLevelToComponent(word >> 8 & 7));
    color.B = static_cast<uint8_t>(iLevelToComponent(word & 7));
    color.A = 0;
    return color;
}

namespace {

// Stores the words of entries 0..n-1, little-endian.
void vStoreWords(const Color *colors, uint32_t n, uint8_t *bytes)
{
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t word = iGetColorPaletteWord(colors[i]);
        bytes[2 * i] = static_cast<uint8_t>(word & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
}

uint32_t iGetEntryCount(uint32_t count)
{
    return count < kPaletteSize ? count : kPaletteSize;
}

// Reads the three leading integers of a line as "%d %d %d" would (white
// space, an optional sign, digits), each clamped to 0..255. Unlike "%d",
// strtol stays defined for a number too large for an int. False when the line does not begin
// with three integers.
bool bReadColorLine(const char *line, int32_t values[3])
{
    const char *p = line;
    for (int32_t i = 0; i < 3; i++) {
        char *end;
        const long v = strtol(p, &end, 10);
        if (end == p)
            return false;
        values[i] = v < 0 ? 0 : (v > 255 ? 255 : static_cast<int32_t>(v));
        p = end;
    }
    return true;
}

uint8_t iToMSXComponent(int32_t component)
{
    // Passes a 0..255 value through a level and back, so a colour loaded from text takes only the
    // values a palette word can store.
    return static_cast<uint8_t>(iLevelToComponent(iComponentToLevel(component)));
}

} // namespace

void Palette::vWriteToFile(FILE *stream) const
{
    if (!stream)
        return;
    const uint32_t n = iGetEntryCount(count);
    // 32 bytes hold the words of 16 entries, and iGetEntryCount caps n at that.
    uint8_t bytes[32];
    vStoreWords(colors, n, bytes);
    fwrite(bytes, 1, 2 * n, stream);
}

void Palette::vAppendToBuffer(ByteBuffer *buffer) const
{
    if (!buffer)
        return;
    const uint32_t n = iGetEntryCount(count);
    const int32_t start = buffer->size;
    // Three header bytes come first, then two bytes per entry: 16 entries at start 10 give a size
    // of 45.
    const int32_t size = start + 3 + 2 * static_cast<int32_t>(n);
    buffer->vResize(size);
    // If the buffer did not reach the new size, nothing is written into it.
    if (buffer->size != size)
        return;
    uint8_t *block = buffer->data + start;
    block[0] = 0x01;
    block[1] = 0x00;
    // n is at most 16 here, so the mask never drops a bit of the count.
    block[2] = static_cast<uint8_t>(n & 0xFF);
    vStoreWords(colors, n, block + 3);
}

void Palette::vLoadFromTextFile(const char *path)
{
    uint32_t n = 0;
    // The extension alone decides the format: any name that does not end in ".gpl" is read as
    // binary words.
    const bool text = bEndsWith(path, ".gpl");
    FILE *file = poOpenFile(path, text ? "rt" : "rb");
    if (!file) {
        vReportError("palettefile", "Palette::vLoadFromTextFile", __LINE__, "Palette file not found.");
    } else {
        if (text) {
            // A longer line arrives in pieces, each read as a line.
            char line[1024];
            while (n < kPaletteSize && fgets(line, sizeof(line), file)) {
                int32_t values[3];
                if (!bReadColorLine(line, values))
                    continue;
                colors[n].R = iToMSXComponent(values[0]);
                colors[n].G = iToMSXComponent(values[1]);
                colors[n].B = iToMSXComponent(values[2]);
                n++;
            }
        } else {
            uint8_t bytes[2];
            while (n < kPaletteSize && fread(bytes, 1, 2, file) == 2) {
                // Low byte first, the order vStoreWords writes.
                const Color color = oGetPaletteWordColor(static_cast<uint32_t>(bytes[0] | bytes[1] << 8));
                colors[n].R = color.R;
                colors[n].G = color.G;
                colors[n].B = color.B;
                n++;
            }
        }
        fclose(file);
    }
    count = n;
    // Slots past the last one read repeat it: with 3 read, entries 3..15 become copies of entry 2.
    // With none read, every slot copies entry 0, which keeps its old colour.
    for (uint32_t k = n; k < kPaletteSize; k++)
        if (k > 0)
            colors[k] = colors[k - 1];
}

void Palette::vSaveToTextFile(const char *path) const
{
    char *renamed = bEndsWith(path, ".gpl") ? nullptr : pcReplaceExtension(path, "gpl");
    FILE *file = poOpenFile(renamed ? renamed : path, "wt");
    // Only the open needs the name, so it is freed right after.
    free(renamed);
    if (!file)
        return;
    const uint32_t n = iGetEntryCount(count);
    for (uint32_t i = 0; i < n; i++)
        fprintf(file, "%d %d %d\n", colors[i].R, colors[i].G, colors[i].B);
    fclose(file);
}
