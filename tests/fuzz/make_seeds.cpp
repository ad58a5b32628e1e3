// Writes the fuzz targets' seeds into the folder given, one folder per
// target: the files that the program's own writers make of a small picture
// (PNG and JPEG kinds that the writers do not make come from libpng and
// libjpeg), each in the layout its target reads, and small damaged ones.
// Run by tests/fuzz/run.sh --make-seeds; the same build writes the same
// bytes.
#include "format_png.h"
#include "format_sc.h"
#include "format_sr.h"
#include "format_zem.h"
#include "image.h"
#include "packer.h"
#include "palette.h"
#include "settings.h"
#include "settingsstore.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <QSettings>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// This is the folder from the command line; vSave puts each target's seeds in a subfolder of it,
// so main sets it before any seed is saved.
std::filesystem::path g_root;

// Creates the target's folder when needed and writes the bytes whole, replacing any earlier seed
// of that name; a failed write ends the run with status 1.
void vSave(const std::string &target, const std::string &name, const Bytes &bytes)
{
    const std::filesystem::path folder = g_root / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fprintf(stderr, "Unable to write %s\n", (folder / name).c_str());
        exit(1);
    }
}

Bytes oReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields no bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary stream; what a writer put into it.
struct Stream {
    // tmpfile gives a nameless read-write stream that the system removes once it is closed; the
    // writers get this FILE, and oBytes reads back what they put there.
    FILE *file = tmpfile();
    ~Stream() { fclose(file); }
    Bytes oBytes() const
    {
        Bytes bytes;
        // Rewinding first means the reading starts at byte 0 whatever the position, so oBytes can
        // be called twice on one stream, as vMakePaletteSeeds does with words.
        rewind(file);
        for (int c; (c = getc(file)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        return bytes;
    }
};

Bytes oCut(Bytes bytes, size_t size)
{
    // A size past the end keeps every byte, so cutting a shorter file at 1000 returns it
    // unchanged.
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

Bytes oText(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// Smooth ramps with a few hard-edged blocks, in the channels asked for.
std::unique_ptr<Image> oPicture(int32_t width, int32_t height, uint32_t bytesPerPixel)
{
    auto picture = std::make_unique<Image>(width, height, bytesPerPixel, 0, 1.0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            Color c;
            // Red runs from 0 at the left edge to 255 at the right, and green does the same from
            // top to bottom; width and height must be at least 2, because each is the divisor less
            // one.
            c.R = static_cast<uint8_t>(x * 255 / (width - 1));
            c.G = static_cast<uint8_t>(y * 255 / (height - 1));
            // Blocks of 8 by 8 pixels alternate like a chessboard between blue 220 and 40: x 8 at
            // y 0 gives 220.
            c.B = static_cast<uint8_t>(((x / 8 + y / 8) & 1) ? 220 : 40);
            // Alpha falls by 2 a column, from 255 at x 0 to 129 at x 63 in the 64-wide picture.
            c.A = static_cast<uint8_t>(255 - x * 2);
            picture->vSetPixel(x, y, c);
        }
    return picture;
}

// Twelve flat blocks: screen files whose bytes repeat, so that the seeds
// pack small.
std::unique_ptr<Image> oBlocks(int32_t width, int32_t height)
{
    auto picture = std::make_unique<Image>(width, height, 3, 0, 1.0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            // x * 4 / width gives four columns and y * 3 / height three rows, so block runs from 0
            // to 11: at 64 by 48, x 16 and y 16 fall in block 1 + 4 = 5.
            const int32_t block = (x * 4 / width) + 4 * (y * 3 / height);
            // Bits 0 and 1 of the block turn red and green full on or off, and bit 2 picks blue
            // 219 or 36, so blocks 8 to 11 repeat the colours of blocks 0 to 3.
            const Color c = {static_cast<uint8_t>(block & 1 ? 255 : 0), static_cast<uint8_t>(block & 2 ? 255 : 0),
                             static_cast<uint8_t>(block & 4 ? 219 : 36), 255};
            picture->vSetPixel(x, y, c);
        }
    return picture;
}

// The palette type, Screen10Palette, the YJK method and dithering are pinned over the defaults, so
// between writer calls only the conversion type, the screen and the interlacing change.
ConversionSettings oScreenSettings(uint32_t conversionType, uint32_t screenMode, bool interlaced)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = conversionType;
    s.ScreenMode = screenMode;
    s.InterlacedMode = interlaced ? 1 : 0;
    s.Screen10Palette = 1;
    s.PaletteType = PaletteType::MSX2;
    s.RGB2YJKMethod = RGB2YJKMethod::Standard;
    s.DitheringMode = DitheringMode::None;
    return s;
}

// Indexed by ScreenMode and listing the same screens, in the same order, as kScreenNumbers in
// fuzz_support.h. A mode written into the low bits of the SC and SR inputs therefore asks the
// reader for the screen that the writer made.
const char *const kScreenNames[ScreenMode::Count] = {"2", "3", "5", "6", "7", "8", "10", "12"};

// A BSAVE file of start..end holding body.
Bytes oBSAVE(uint32_t start, uint32_t end, const Bytes &body)
{
    // The header is 0xFE, the start and end addresses low byte first, and two zero bytes; only the
    // low 16 bits of each address are kept.
    Bytes file = {0xFE, static_cast<uint8_t>(start), static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(end),
                  static_cast<uint8_t>(end >> 8), 0, 0};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The layout of the SC and SR targets (fuzz_support.h).
Bytes oScreenInput(uint32_t screenMode, uint8_t flags, const Bytes &paletteFile, const Bytes &secondPage,
                   const Bytes &mainFile)
{
    // The screen mode goes into bits 0-2 and the flags above it. Both lengths are written low byte
    // first and cut to 16 bits, the way iWord reads them back.
    Bytes input = {static_cast<uint8_t>(screenMode | flags), static_cast<uint8_t>(paletteFile.size()),
                   static_cast<uint8_t>(paletteFile.size() >> 8), static_cast<uint8_t>(secondPage.size()),
                   static_cast<uint8_t>(secondPage.size() >> 8)};
    input.insert(input.end(), paletteFile.begin(), paletteFile.end());
    input.insert(input.end(), secondPage.begin(), secondPage.end());
    input.insert(input.end(), mainFile.begin(), mainFile.end());
    return input;
}
// These are bits 3, 4 and 7 of the mode byte, as oReadScreenInput decodes them; bits 5-6, the
// interpolation, stay 0 in every seed.
constexpr uint8_t kSecondPage = 8, kPaletteFile = 16, kPaletteOut = 128;

// The layout of the readfile target: the extension's index in its table,
// the companions and the letter case, the companions' bytes, the file.
Bytes oReadFileInput(uint8_t extension, uint8_t layout, const Bytes &companion, const Bytes &file)
{
    // The extension index byte and the layout byte come first, then the companions' length as 16
    // bits low byte first, then the companions and the file.
    Bytes input = {extension, layout, static_cast<uint8_t>(companion.size()),
                   static_cast<uint8_t>(companion.size() >> 8)};
    input.insert(input.end(), companion.begin(), companion.end());
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

// Puts one selector byte before the bytes; the palettefile target uses its low two bits to pick
// the file name.
Bytes oPrefixed(uint8_t first, const Bytes &bytes)
{
    Bytes input = {first};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

// palette stays empty for SC files, and second stays empty unless the picture was written
// interlaced.
struct ScreenFiles {
    Bytes main, palette, second;
};

ScreenFiles oWriteSC(const Image &picture, uint32_t screenMode, bool interlaced)
{
    const ConversionSettings s = oScreenSettings(ConversionType::SC, screenMode, interlaced);
    Stream main, second;
    // Only an interlaced write is handed a stream for the second page, and only then are its bytes
    // read back.
    oWriteImageToSCFile(&picture, &s, main.file, interlaced ? second.file : nullptr, nullptr, nullptr);
    return {main.oBytes(), Bytes(), interlaced ? second.oBytes() : Bytes()};
}

ScreenFiles oWriteSR(const Image &picture, uint32_t screenMode, bool interlaced)
{
    const ConversionSettings s = oScreenSettings(ConversionType::SR, screenMode, interlaced);
    Stream main, palette, second;
    // The SR writer always gets a palette stream, and whatever it writes there, possibly nothing,
    // comes back in palette; vMakeScreenSeeds tests it with empty().
    oWriteImageToSRFile(&picture, &s, main.file, palette.file, interlaced ? second.file : nullptr, nullptr, nullptr);
    return {main.oBytes(), palette.oBytes(), interlaced ? second.oBytes() : Bytes()};
}

Bytes oWriteZEM(const Image &picture, uint32_t screenMode, bool interlaced)
{
    const ConversionSettings s = oScreenSettings(ConversionType::ZEM, screenMode, interlaced);
    Stream out;
    // Packed with LZW, so the ZEM seeds carry a stream for the unpacker that fuzz_zem runs.
    oWriteImageToZEMFile(&picture, &s, out.file, nullptr, nullptr, Packer::LZW);
    return out.oBytes();
}

Bytes oWriteEnginePNG(const Image &picture, int32_t width, int32_t height)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::PNG;
    // A Custom output size with 0 by 0 is what vMakePictureSeeds passes for its unfitted copies;
    // 40 by 30 gives the fitted one.
    s.OutputSizeType = OutputSizeType::Custom;
    s.OutputWidth = width;
    s.OutputHeight = height;
    Stream out;
    oWriteImageToPNGFile(&picture, &s, out.file, nullptr);
    return out.oBytes();
}

// A PNG of a kind the program does not write: 1 to 16 bits, a palette with
// transparency, Adam7.
Bytes oWriteLibPNG(uint32_t width, uint32_t height, int bitDepth, int colorType, bool interlaced, bool withPHYs)
{
    Stream out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to this point, so any failure while writing ends the run
    // with status 1.
    if (setjmp(png_jmpbuf(png))) {
        fprintf(stderr, "libpng could not write a seed\n");
        exit(1);
    }
    png_init_io(png, out.file);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color colors[16];
        png_byte alphas[4] = {0, 85, 170, 255};
        for (int i = 0; i < 16; i++)
            colors[i] = {static_cast<png_byte>(i * 17), static_cast<png_byte>(255 - i * 17),
                         static_cast<png_byte>(i * 5)};
        // The palette has 2 to the bit depth entries, at most 16, and four tRNS alphas cover its
        // first four entries; at 4 bits all 16 colours are set.
        png_set_PLTE(png, info, colors, 1 << std::min(bitDepth, 4));
        png_set_tRNS(png, info, alphas, 4, nullptr);
    }
    if (withPHYs)
        png_set_pHYs(png, info, 2835, 3780, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    Bytes row(rowBytes);
    // This returns 7 for Adam7 and 1 otherwise; each pass writes every row, and libpng takes from
    // each row the pixels that pass needs.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; pass++)
        for (uint32_t y = 0; y < height; y++) {
            for (size_t i = 0; i < rowBytes; i++)
                row[i] = static_cast<uint8_t>(i * 7 + y * 13);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.oBytes();
}

// The same PNG with its width and height replaced and the header's checksum
// made right again, so that only the size is wrong.
Bytes oWithPNGSize(Bytes png, uint32_t width, uint32_t height)
{
    // Offsets past the 8-byte signature: IHDR's type sits at 12, width at 16, height at 20, and
    // its CRC at 29, after 13 data bytes. The CRC covers the 17 bytes of type and data.
    for (int i = 0; i < 4; i++) {
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; i++)
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// components must match space: 1 for grey, 3 for RGB, 4 for CMYK, as the seeds pass them.
struct JPEGKind {
    J_COLOR_SPACE space;
    int components;
    bool progressive;
    bool arithmetic;
    int restartRows;
};

Bytes oWriteJPEG(uint32_t width, uint32_t height, const JPEGKind &kind)
{
    Stream out;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out.file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = kind.components;
    info.in_color_space = kind.space;
    jpeg_set_defaults(&info);
    // The TRUE keeps the quantisation tables within baseline limits at quality 75.
    jpeg_set_quality(&info, 75, TRUE);
    if (kind.progressive)
        jpeg_simple_progression(&info);
    // Arithmetic coding, which libjpeg must be built with, replaces the Huffman tables.
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    // A value of 1 puts a restart marker after every row of MCUs; 0 leaves none.
    info.restart_in_rows = kind.restartRows;
    jpeg_start_compress(&info, TRUE);
    Bytes row(static_cast<size_t>(width) * kind.components);
    // libjpeg advances next_scanline with each row written, which ends the loop.
    while (info.next_scanline < info.image_height) {
        for (size_t i = 0; i < row.size(); i++)
            row[i] = static_cast<uint8_t>(i * 3 + info.next_scanline * 11);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return out.oBytes();
}

Bytes oWriteStoredSettings(const ConversionSettings &settings, bool removeDefaults)
{
    // The fixed name is removed before writing, so QSettings starts from an empty file, and
    // removed again after reading.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zem-seed-settings.conf";
    std::filesystem::remove(path);
    {
        QSettings store(QString::fromStdString(path.string()), QSettings::IniFormat);
        // The inner block ends the QSettings, which writes the file out before oReadFile reads it.
        vSaveSettings(&settings, &store, removeDefaults);
    }
    Bytes bytes = oReadFile(path);
    std::filesystem::remove(path);
    return bytes;
}

// The screen files come from the flat blocks, the ZEM files from the ramps,
// whose packed stream fills the unpacker's dictionary.
void vMakeScreenSeeds(const Image &blocks, const Image &picture)
{
    for (uint32_t mode = 0; mode < ScreenMode::Count; mode++) {
        const std::string screen = kScreenNames[mode];
        const ScreenFiles sc = oWriteSC(blocks, mode, false);
        vSave("sc", "writer-screen" + screen, oScreenInput(mode, 0, {}, {}, sc.main));
        const ScreenFiles sr = oWriteSR(blocks, mode, false);
        // When the SR writer made a palette file, it goes in and a palette to fill is asked for as
        // well; otherwise neither flag is set.
        const uint8_t paletteFlags = sr.palette.empty() ? 0 : kPaletteFile | kPaletteOut;
        vSave("sr", "writer-screen" + screen, oScreenInput(mode, paletteFlags, sr.palette, {}, sr.main));
        vSave("zem", "writer-screen" + screen, oWriteZEM(picture, mode, false));
    }
    // Two pages: one screen of 256 and one of 512 pixels a line.
    for (const uint32_t mode : {ScreenMode::Screen5, ScreenMode::Screen12}) {
        const std::string screen = kScreenNames[mode];
        const ScreenFiles sc = oWriteSC(blocks, mode, true);
        vSave("sc", "writer-screen" + screen + "-interlaced", oScreenInput(mode, kSecondPage, {}, sc.second, sc.main));
        const ScreenFiles sr = oWriteSR(blocks, mode, true);
        // Interlaced seeds pass the palette file but ask for no palette out.
        const uint8_t paletteFlags = sr.palette.empty() ? 0 : kPaletteFile;
        vSave("sr", "writer-screen" + screen + "-interlaced",
              oScreenInput(mode, kSecondPage | paletteFlags, sr.palette, sr.second, sr.main));
        vSave("zem", "writer-screen" + screen + "-interlaced", oWriteZEM(picture, mode, true));
    }

    // Damaged: headers cut short, an end before the start, a range far longer
    // than the data, a second page that lands at the very end of the memory,
    // a palette file for another address, companions cut short.
    const Bytes sc5 = oWriteSC(blocks, ScreenMode::Screen5, false).main;
    const Bytes sr7 = oWriteSR(blocks, ScreenMode::Screen7, false).main;
    const Bytes body(64, 0x5A);
    // Seven bytes are exactly the BSAVE header, with no data after it.
    vSave("sc", "damaged-header-only", oScreenInput(2, 0, {}, {}, oCut(sc5, 7)));
    vSave("sc", "damaged-header-cut", oScreenInput(2, 0, {}, {}, oCut(sc5, 3)));
    vSave("sc", "damaged-cut-in-data", oScreenInput(2, 0, {}, {}, oCut(sc5, 1000)));
    vSave("sc", "damaged-end-before-start", oScreenInput(4, 0, {}, {}, oBSAVE(0x8000, 0x10, body)));
    vSave("sc", "damaged-longer-than-data", oScreenInput(6, 0, {}, {}, oBSAVE(0, 0xFFFF, body)));
    // The second page spans 0xFFC0 to 0xFFFF and the main file 0xFFF0 to 0xFFFF, and each holds 64
    // bytes of 0x5A.
    vSave("sc", "damaged-second-page-at-end",
          oScreenInput(7, kSecondPage | kPaletteOut, {}, oBSAVE(0xFFC0, 0xFFFF, body), oBSAVE(0xFFF0, 0xFFFF, body)));
    // The screen 7 main file comes with a 32-byte palette file saved at address 0.
    vSave("sr", "damaged-palette-elsewhere",
          oScreenInput(4, kPaletteFile | kPaletteOut, oBSAVE(0, 0x1F, Bytes(32, 0x77)), {}, oCut(sr7, 5000)));
    const ScreenFiles sr5 = oWriteSR(blocks, ScreenMode::Screen5, false);
    vSave("sr", "damaged-palette-cut", oScreenInput(2, kPaletteFile, oCut(sr5.palette, 12), {}, oCut(sr5.main, 2000)));
    // ScreenMode 5 is screen 8, matching mode 5 for the reader; its second page is cut to nine
    // bytes.
    vSave("sr", "damaged-second-page-cut",
          oScreenInput(5, kSecondPage, {}, oCut(oWriteSR(blocks, 5, true).second, 9), oCut(sr7, 300)));

    const Bytes zem5 = oWriteZEM(picture, ScreenMode::Screen5, false);
    // fuzz_zem expects no picture from fewer than two bytes.
    vSave("zem", "damaged-header-only", oCut(zem5, 2));
    vSave("zem", "damaged-palette-only", oCut(zem5, 34));
    vSave("zem", "damaged-cut-in-stream", oCut(zem5, zem5.size() / 2));
    Bytes unknown = zem5;
    // The low four bits of the first byte are the screen code that fuzz_zem tests against the
    // known ones; this seed sets it to 7.
    unknown[0] = 7;
    vSave("zem", "damaged-unknown-screen", unknown);
    Bytes ones = oCut(zem5, 34);
    // Keeps the first 34 bytes and fills the rest up to 600 with 0xFF.
    ones.resize(600, 0xFF);
    vSave("zem", "damaged-all-ones", ones);
}

void vMakePictureSeeds(const Image &blocks, const Image &picture)
{
    // The writer: fitted (RGB), and unfitted copies of each channel count.
    const Bytes fitted = oWriteEnginePNG(picture, 40, 30);
    vSave("png", "writer-fitted-rgb", fitted);
    const char *const kChannels[] = {"grey", "grey-alpha", "rgb", "rgba"};
    for (uint32_t bytesPerPixel = 1; bytesPerPixel <= 4; bytesPerPixel++)
        vSave("png", std::string("writer-") + kChannels[bytesPerPixel - 1],
              oWriteEnginePNG(*oPicture(24, 16, bytesPerPixel), 0, 0));
    vSave("png", "libpng-palette-4bit-trns", oWriteLibPNG(20, 12, 4, PNG_COLOR_TYPE_PALETTE, false, false));
    vSave("png", "libpng-grey-1bit-adam7", oWriteLibPNG(19, 13, 1, PNG_COLOR_TYPE_GRAY, true, false));
    vSave("png", "libpng-rgb-16bit-phys", oWriteLibPNG(9, 7, 16, PNG_COLOR_TYPE_RGB, false, true));
    // Eight bytes are the PNG signature alone; 20 end inside IHDR, after the width.
    vSave("png", "damaged-signature-only", oCut(fitted, 8));
    vSave("png", "damaged-cut-in-header", oCut(fitted, 20));
    vSave("png", "damaged-cut-in-data", oCut(fitted, fitted.size() / 2));
    // Dropping the last 12 bytes removes the IEND chunk, which is 12 bytes long when it has no
    // data.
    vSave("png", "damaged-no-end", oCut(fitted, fitted.size() - 12));
    // The size is rewritten with a correct CRC, so the reader meets a zero width that passes the
    // checksum.
    vSave("png", "damaged-zero-width", oWithPNGSize(fitted, 0, 30));
    vSave("png", "damaged-larger-than-data", oWithPNGSize(fitted, 4000, 3000));

    const Bytes baseline = oWriteJPEG(32, 24, {JCS_RGB, 3, false, false, 0});
    vSave("jpg", "libjpeg-rgb-baseline", baseline);
    vSave("jpg", "libjpeg-grey-baseline", oWriteJPEG(17, 9, {JCS_GRAYSCALE, 1, false, false, 0}));
    vSave("jpg", "libjpeg-rgb-progressive", oWriteJPEG(33, 21, {JCS_RGB, 3, true, false, 0}));
    vSave("jpg", "libjpeg-rgb-arithmetic-restarts", oWriteJPEG(24, 24, {JCS_RGB, 3, false, true, 1}));
    vSave("jpg", "libjpeg-cmyk", oWriteJPEG(8, 8, {JCS_CMYK, 4, false, false, 0}));
    // Two bytes are the start-of-image marker alone.
    vSave("jpg", "damaged-start-only", oCut(baseline, 2));
    vSave("jpg", "damaged-cut-in-tables", oCut(baseline, 100));
    vSave("jpg", "damaged-cut-in-data", oCut(baseline, baseline.size() - 40));

    // Reading by extension: each reader once, and the companions that the
    // writers put beside a file. Layout bits: 1 an upper-case name, 2 the
    // second page of an SR file, 4 of an SC file, 8 the SR palette file
    // (16 for two pages), 32 companions in upper case.
    const ScreenFiles sr6 = oWriteSR(blocks, ScreenMode::Screen6, false);
    const ScreenFiles si5 = oWriteSR(blocks, ScreenMode::Screen5, true);
    const ScreenFiles sk5 = oWriteSC(blocks, ScreenMode::Screen5, true);
    vSave("readfile", "png", oReadFileInput(0, 0, {}, fitted));
    vSave("readfile", "jpeg-upper-case", oReadFileInput(2, 1, {}, baseline));
    vSave("readfile", "zem", oReadFileInput(3, 0, {}, oWriteZEM(blocks, ScreenMode::Screen10, false)));
    // Index 7 is ".sr6", and layout 8 writes the companion as picture.pl6 beside picture.sr6.
    vSave("readfile", "sr6-with-palette", oReadFileInput(7, 8, sr6.palette, sr6.main));
    vSave("readfile", "si5-with-second-page", oReadFileInput(12, 2, si5.second, si5.main));
    // Index 26 is ".sk5"; layout 1 | 4 | 32 gives PICTURE.SK5 with PICTURE.SL5 beside it.
    vSave("readfile", "sk5-with-second-page-upper-case", oReadFileInput(26, 1 | 4 | 32, sk5.second, sk5.main));
    vSave("readfile", "sc3", oReadFileInput(19, 0, {}, oWriteSC(blocks, ScreenMode::Screen3, false).main));
    // Index 32 is ".bmp", here given the bytes of a PNG.
    vSave("readfile", "no-reader", oReadFileInput(32, 0, {}, fitted));
}

void vMakePaletteSeeds(const Image &picture)
{
    // The names of the target: 0 ".gpl", 1 ".GPL", 2 palette words.
    Palette built;
    // built is a 16-colour palette taken from the ramp picture.
    built.vCreateFromImage(&picture, 16, nullptr, 1.0, DeltaMethod::RGB, 1.0);
    const std::filesystem::path text = std::filesystem::temp_directory_path() / "zem-seed-palette.gpl";
    built.vSaveToTextFile(text.c_str());
    vSave("palettefile", "writer-text-16", oPrefixed(0, oReadFile(text)));
    Palette four = built;
    // A copy cut to four colours, so that the text file holds fewer entries than 16.
    four.vSetColorCount(4);
    four.vSaveToTextFile(text.c_str());
    vSave("palettefile", "writer-text-4-upper-case", oPrefixed(1, oReadFile(text)));
    std::filesystem::remove(text);
    Stream words;
    built.vWriteToFile(words.file);
    vSave("palettefile", "writer-words-16", oPrefixed(2, words.oBytes()));
    Palette msx2(kMSX2Palette);
    Stream msx2Words;
    msx2.vWriteToFile(msx2Words.file);
    // Selector 3 picks the name with no extension, which is also read as palette words.
    vSave("palettefile", "writer-words-msx2", oPrefixed(3, msx2Words.oBytes()));
    // Seven bytes, an odd count, end in the middle of a word.
    vSave("palettefile", "damaged-words-odd-length", oPrefixed(2, oCut(words.oBytes(), 7)));
    // One valid line, then a sign and values out of 0..255, a number too long for any integer, too
    // few and too many fields, a 1500-digit number, hex, an empty line and tabs.
    vSave("palettefile", "damaged-text",
          oPrefixed(0, oText("GIMP Palette\nName: seed\nColumns: 4\n#\n"
                             "255 0 0\tRed\n-7 300 +12\n99999999999999999999 1 2\n1 2\n  3 4 5 trailing\n" +
                             std::string(1500, '7') + " 1 2\n0x10 0x20 0x30\n\n12\t34\t56\n")));
}

void vMakeSettingsSeeds()
{
    ConversionSettings defaults;
    defaults.vSetDefaults();
    // Saved with every key, defaults included; the changed seed drops the keys that keep their
    // default.
    vSave("settingsstore", "writer-every-key", oWriteStoredSettings(defaults, false));
    ConversionSettings changed = defaults;
    changed.ScreenMode = ScreenMode::Screen12;
    changed.OutputWidth = 640;
    changed.OutputHeight = 400;
    changed.CustomInputAspectRatio = 1.25;
    changed.HShift = -3;
    changed.BayerLowThreshold = 0.125;
    vSave("settingsstore", "writer-changed-keys", oWriteStoredSettings(changed, true));
    // Each value lies outside its range or is not finite: a screen mode past the last, zero and
    // oversized sizes, an HShift of -5, a huge block size, nan and inf, and a count beyond 32
    // bits.
    vSave("settingsstore", "damaged-out-of-range",
          oText("[ZEM]\nScreenMode=8\nOutputWidth=0\nOutputHeight=16385\nHShift=-5\nTAVBlockSize=99999\n"
                "CustomInputAspectRatio=1e300\nCustomOutputAspectRatio=0.001\nBayerFactor=nan\n"
                "ErrorDiffusionFactor=inf\nInterlacedMode=2\nBordercolor=-1\nDeltaMethod=4294967296\n"));
    // These values are not plain numbers: words, Qt @Variant and @ByteArray forms, a list, a
    // quoted number and an empty value; the same key also appears in a subgroup and under a
    // lower-case group name.
    vSave("settingsstore", "damaged-not-numbers",
          oText("[ZEM]\nScreenMode=five\nOutputWidth=@Variant(\\0\\0\\0\\x2\\0\\0\\x1\\0)\n"
                "FitMode=@ByteArray(2)\nResizeFilter=1, 2\nBrightnessWeight=\"0.5\"\nDitheringMode=\n"
                "[ZEM/Sub]\nScreenMode=3\n[zem]\nScreenMode=4\n"));
}

} // namespace

int main(int argc, char **argv)
{
    // A wrong argument count prints the usage and returns 2 before any file is written.
    if (argc != 2) {
        fprintf(stderr, "usage: %s SEEDS-FOLDER\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    // Both pictures are 64 by 48: the ramps feed the ZEM, PNG and palette seeds, and the flat
    // blocks feed the screen files.
    const std::unique_ptr<Image> picture = oPicture(64, 48, 3);
    const std::unique_ptr<Image> blocks = oBlocks(64, 48);
    vMakeScreenSeeds(*blocks, *picture);
    vMakePictureSeeds(*blocks, *picture);
    vMakePaletteSeeds(*picture);
    vMakeSettingsSeeds();
    return 0;
}
