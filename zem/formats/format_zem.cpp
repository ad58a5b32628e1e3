#include "format_zem.h"

#include "error.h"
#include "image.h"
#include "pipeline.h"
#include "settings.h"
#include "vram.h"

namespace {

// A dictionary entry: its string is the string of link (a literal byte, or
// the entry of a code marked by kCodeLink) followed by last.
struct LZWEntry {
    uint8_t last;
    uint32_t link;
};

constexpr uint32_t kCodeLink = 0x10000;
constexpr int32_t kDictionarySize = 4096;
// Resets in a row, with no output between them, after which a stream is
// taken for damaged.
constexpr int32_t kMaxIdleResets = 16;

// The state of one unpacking, from its first bit to its end code: each
// stream has its own, so that streams unpacked side by side cannot mix.
struct LZWState {
    FILE *file;
    uint32_t bitCount;  // bits left in bitBuffer, 0 to 8
    uint32_t bitBuffer; // the current input byte, shifted left as bits go
    bool ended;         // the file gave no more bytes
    LZWEntry dictionary[kDictionarySize];

    // The next bits bits of the file, most significant first; sets ended
    // (and gives 0) when the file runs out.
    uint32_t iReadBits(uint32_t bits)
    {
        uint32_t value = 0;
        while (bits > 0) {
            if (bitCount == 0) {
                const int c = getc(file);
                if (c == EOF) {
                    ended = true;
                    return 0;
                }
                bitBuffer = static_cast<uint32_t>(c);
                bitCount = 8;
            }
            const uint32_t take = bits < bitCount ? bits : bitCount;
            value = (value << take) | ((bitBuffer & 0xFFu) >> (8 - take));
            bitBuffer <<= take;
            bitCount -= take;
            bits -= take;
        }
        return value;
    }
};

} // namespace

void vDecodeLZWToVRAM(FILE *file, uint32_t valueBits, VRAM *vram)
{
    if (!file || !vram)
        return;
    LZWState s = {file, 0, 0, false, {}};
    uint8_t *memory = vram->memory;
    int64_t position = 0;

    uint32_t width = 2, countdown = 4, step = 2;
    int64_t j = -1;
    // A reset gives no output and costs only 3 bits, so an endless source of
    // them (a device of zeros) would never end. The packer resets only after
    // a full dictionary: a run of resets with nothing between them ends it.
    int64_t positionAtReset = -1;
    int32_t idleResets = 0;
    while (position < VRAM::kSize) {
        if (--countdown == 0) {
            step *= 2;
            countdown = step;
            width++;
        }
        // Past the last entry a damaged stream has nowhere to define its
        // strings.
        if (++j >= kDictionarySize)
            return;
        const uint32_t kind = s.iReadBits(1);
        if (s.ended)
            return;
        if (kind == 1) {
            const uint8_t v = static_cast<uint8_t>(s.iReadBits(valueBits));
            if (s.ended)
                return;
            memory[position++] = v;
            s.dictionary[j].link = v;
            if (j > 0)
                s.dictionary[j - 1].last = v;
            continue;
        }
        const int64_t c = s.iReadBits(width);
        if (s.ended)
            return;
        if (c == j) {
            idleResets = position == positionAtReset ? idleResets + 1 : 0;
            if (idleResets >= kMaxIdleResets)
                return;
            positionAtReset = position;
            width = 2;
            countdown = 4;
            step = 2;
            j = -1;
            continue;
        }
        if (c > j)
            return;
        s.dictionary[j].link = static_cast<uint32_t>(c) | kCodeLink;
        // Links always point to an earlier entry, so the walk ends. The
        // string is entry c's last byte after the string of its link.
        int64_t length = 2;
        uint32_t link = s.dictionary[c].link;
        while (link & kCodeLink) {
            link = s.dictionary[link & 0xFFFFu].link;
            length++;
        }
        const uint8_t first = static_cast<uint8_t>(link);
        // This also completes entry c when c is j - 1.
        if (j > 0)
            s.dictionary[j - 1].last = first;
        // The string, from its end back to its first byte; what would fall
        // past the end of the memory is dropped.
        int64_t at = position + length;
        uint32_t code = static_cast<uint32_t>(c);
        for (;;) {
            --at;
            if (at < VRAM::kSize)
                memory[at] = s.dictionary[code].last;
            const uint32_t next = s.dictionary[code].link;
            if (!(next & kCodeLink))
                break;
            code = next & 0xFFFFu;
        }
        if (--at < VRAM::kSize)
            memory[at] = first;
        position += length;
    }
}

Image *poReadImageFromZEMFile(FILE *file, const ConversionSettings *settings, Palette *palette)
{
    if (!file || !settings)
        return nullptr;
    const int code = getc(file);
    const int second = code == EOF ? EOF : getc(file);
    if (second == EOF)
        return nullptr;
    const bool interlaced = (code & ZEMScreenCode::Interlaced) != 0;
    const uint32_t screen = static_cast<uint32_t>(code) & 15u;
    bool hasPalette;
    switch (screen) {
    case ZEMScreenCode::Screen8:
    case ZEMScreenCode::Screen12:
        hasPalette = false;
        break;
    case ZEMScreenCode::Screen5:
    case ZEMScreenCode::Screen6:
    case ZEMScreenCode::Screen7:
    case ZEMScreenCode::Screen10:
    case ZEMScreenCode::Screen2:
    case ZEMScreenCode::Screen3:
        hasPalette = true;
        break;
    default:
        return nullptr;
    }

    VRAM vram;
    if (hasPalette)
        vram.vReadPaletteFromFile(file, kPaletteSize, palette);
    vDecodeLZWToVRAM(file, 8, &vram);
    // The rows follow one another: a ZEM file has no second page.
    Image *image = nullptr;
    switch (screen) {
    case ZEMScreenCode::Screen5:
        image = poDecodeScreen5(&vram, interlaced, false);
        break;
    case ZEMScreenCode::Screen6:
        image = poDecodeScreen6(&vram, interlaced, false);
        break;
    case ZEMScreenCode::Screen7:
        image = poDecodeScreen7(&vram, interlaced, false);
        break;
    case ZEMScreenCode::Screen8:
        image = poDecodeScreen8(&vram, interlaced, false);
        break;
    case ZEMScreenCode::Screen10:
        image = poDecodeScreen10(&vram, interlaced, settings->YJK2RGBInterpolation, false);
        break;
    case ZEMScreenCode::Screen12:
        image = poDecodeScreen12(&vram, interlaced, settings->YJK2RGBInterpolation, false);
        break;
    case ZEMScreenCode::Screen2:
        image = poDecodeScreen2(&vram);
        break;
    default:
        image = poDecodeScreen3(&vram);
        break;
    }
    image->pixelAspectRatio *= settings->dGetMSXPixelAspectRatio();
    return image;
}

// The screen code of a ScreenMode, and whether its file carries palette
// words; false for a value outside the enumeration.
static bool bGetZEMScreenCode(uint32_t screenMode, uint32_t *code, bool *hasPalette)
{
    static const uint32_t codes[ScreenMode::Count] = {
        ZEMScreenCode::Screen2, ZEMScreenCode::Screen3,  ZEMScreenCode::Screen5,  ZEMScreenCode::Screen6,
        ZEMScreenCode::Screen7, ZEMScreenCode::Screen8, ZEMScreenCode::Screen10, ZEMScreenCode::Screen12,
    };
    if (screenMode >= ScreenMode::Count)
        return false;
    *code = codes[screenMode];
    *hasPalette = screenMode != ScreenMode::Screen8 && screenMode != ScreenMode::Screen12;
    return true;
}

ColorError oWriteImageToZEMFile(const Image *source, const ConversionSettings *settings, FILE *file,
                                Image **previewOut, Palette *paletteOut, uint32_t packerMode)
{
    const ColorError none = {0.0, 0.0, 0.0};
    if (!source || !settings)
        return none;

    ScreenRequest request;
    request.file = "format_zem";
    request.function = "oWriteImageToZEMFile";
    request.evenBuffer = file != nullptr;
    request.packerMode = packerMode;
    request.previewOut = previewOut;
    request.paletteOut = paletteOut;
    ScreenConversion conversion;
    conversion.vRun(source, settings, request);
    if (!conversion.handled || !file)
        return conversion.error;

    uint32_t code = 0;
    bool hasPalette = false;
    bGetZEMScreenCode(conversion.screenMode, &code, &hasPalette);
    if (conversion.interlaced)
        code |= ZEMScreenCode::Interlaced;
    if (conversion.bBufferFailed()) {
        vReportError("format_zem", "oWriteImageToZEMFile", __LINE__, "Not enough memory for the screen data.");
        return none;
    }

    const uint8_t header[2] = {static_cast<uint8_t>(code), 0};
    bool written = fwrite(header, 1, 2, file) == 2;
    if (hasPalette) {
        // Screen 6 stores its 4 colours as 16 words, the last one repeated;
        // a fixed palette keeps its own 16 entries.
        Palette words(conversion.colors16);
        words.vWriteToFile(file);
    }
    const ByteBuffer *data = conversion.even.get();
    if (data && data->size > 0)
        written = fwrite(data->data, 1, static_cast<size_t>(data->size), file) == static_cast<size_t>(data->size) &&
                  written;
    written = fflush(file) == 0 && !ferror(file) && written;
    if (!written) {
        vReportError("format_zem", "oWriteImageToZEMFile", __LINE__, "Unable to write the file.");
        return none;
    }
    return conversion.error;
}
