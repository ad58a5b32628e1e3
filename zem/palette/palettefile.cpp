#include "palette.h"

#include "atomicfile.h"
#include "bytebuffer.h"
#include "error.h"
#include "filename.h"
#include "mallocblock.h"

#include <cstdlib>
#include <cstring>

uint32_t iGetColorPaletteWord(const Color &color)
{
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

// GIMP opens a palette file only after its "GIMP Palette" line, and lists
// the palette by the name it gives: the file's own, without folder and
// extension. None of these lines begins with three integers, so the reader
// passes over them. A control character in the name would break the lines.
void vWriteGIMPHeader(FILE *file, const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const size_t length = strlen(base) - 4; // the ".gpl" that every saved name ends with
    fputs("GIMP Palette\nName: ", file);
    for (size_t i = 0; i < length; i++)
        fputc(static_cast<unsigned char>(base[i]) < 0x20 ? ' ' : base[i], file);
    fputs("\n#\n", file);
}

// fgets that takes no more than *left bytes in all, counted down; false at
// the end of the file or of the allowance. Counted here rather than by the
// text's length, which a NUL byte would cut short.
bool bReadLine(FILE *file, char *line, int32_t size, int32_t *left)
{
    int32_t length = 0;
    while (length < size - 1 && *left > 0) {
        const int c = getc(file);
        if (c == EOF)
            break;
        --*left;
        line[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line[length] = '\0';
    return length > 0;
}

uint8_t iToMSXComponent(int32_t component)
{
    return static_cast<uint8_t>(iLevelToComponent(iComponentToLevel(component)));
}

} // namespace

void Palette::vWriteToFile(FILE *stream) const
{
    if (!stream)
        return;
    const uint32_t n = iGetEntryCount(count);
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
    const int32_t size = start + 3 + 2 * static_cast<int32_t>(n);
    buffer->vResize(size);
    if (buffer->size != size)
        return;
    uint8_t *block = buffer->data + start;
    block[0] = 0x01;
    block[1] = 0x00;
    block[2] = static_cast<uint8_t>(n & 0xFF);
    vStoreWords(colors, n, block + 3);
}

void Palette::vLoadFromTextFile(const char *path)
{
    uint32_t n = 0;
    const bool text = bEndsWith(path, ".gpl");
    FILE *file = poOpenFile(path, text ? "rt" : "rb");
    if (!file) {
        vReportError("palettefile", "Palette::vLoadFromTextFile", __LINE__, "Palette file not found.");
    } else {
        if (text) {
            // A longer line arrives in pieces, each read as a line.
            char line[1024];
            int32_t left = kPaletteTextLimit;
            while (n < kPaletteSize && bReadLine(file, line, sizeof(line), &left)) {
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
    for (uint32_t k = n; k < kPaletteSize; k++)
        if (k > 0)
            colors[k] = colors[k - 1];
}

void Palette::vSaveToTextFile(const char *path) const
{
    const MallocBlock<char> renamed(bEndsWith(path, ".gpl") ? nullptr : pcReplaceExtension(path, "gpl"));
    const char *name = renamed ? renamed.get() : path;
    AtomicFile saved;
    if (!saved.bCreate(name)) {
        vReportError("palettefile", "Palette::vSaveToTextFile", __LINE__, "Unable to create %s.\n%s.", name,
                     strerror(saved.iError()));
        return;
    }
    FILE *file = saved.poStream();
    vWriteGIMPHeader(file, name);
    const uint32_t n = iGetEntryCount(count);
    for (uint32_t i = 0; i < n; i++)
        fprintf(file, "%d %d %d\n", colors[i].R, colors[i].G, colors[i].B);
    // A failed fprintf marks the stream, which the close looks at.
    AtomicFile *const files[] = {&saved};
    const AtomicFile *failed = nullptr;
    if (!saved.bClose() || (!bPutInPlace(files, 1, &failed) && failed))
        vReportError("palettefile", "Palette::vSaveToTextFile", __LINE__, "Unable to write %s.\n%s.", name,
                     strerror(saved.iError()));
}
