/*
 * Times the screen decoders and the ZEM reader on one set of screen 8 bytes made from a generated
 * picture. screenBytes converts the picture without packing, vFill copies those bytes into the
 * VRAM model and loads a palette from them, and BM_DecodeScreen decodes that same memory as each
 * screen's layout. BM_ReadZEMFile instead packs one page of the bytes with LZW into a temporary
 * file behind a two-byte header and reads the whole file back each iteration.
 */
#include "bytebuffer.h"
#include "converters.h"
#include "format_zem.h"
#include "packer.h"
#include "settings.h"
#include "testphoto.h"
#include "vram.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The screen 8 bytes of a photo-like picture, 256x424 (both pages' worth):
// bytes with the structure of real screen data for every decoder.
std::vector<uint8_t> screenBytes()
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(256, 424));
    ByteBuffer raw;
    // Packer::Raw leaves the bytes unpacked, so the buffer holds the converted screen byte for
    // byte.
    oConvertToScreen8(photo.get(), 0.0, &raw, nullptr, Packer::Raw, nullptr, DeltaMethod::RGB);
    return std::vector<uint8_t>(raw.data, raw.data + raw.size);
}

void vFill(VRAM &vram)
{
    const std::vector<uint8_t> bytes = screenBytes();
    // Copied from the start of VRAM memory, which must be at least as large as the converted
    // bytes; the 16 palette entries are then read from the table at kPaletteTable5 within those
    // same bytes.
    memcpy(vram.memory, bytes.data(), bytes.size());
    vram.vReadPaletteFromVRAM(VRAM::kPaletteTable5, 16, nullptr);
}

} // namespace

// Screen by range 0: 2, 3, 5, 6, 7, 8, 10, 12; range 1: YJK2RGBInterpolation
// (screens 10 and 12 only); range 2: interlaced.
static void BM_DecodeScreen(benchmark::State &state)
{
    VRAM vram;
    vFill(vram);
    const int64_t screen = state.range(0);
    const uint32_t interpolation = static_cast<uint32_t>(state.range(1));
    const bool interlaced = state.range(2) != 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        Image *image = nullptr;
        // Every screen decodes the same memory; the default branch handles screen 12, the only
        // value the argument lists give that has no case of its own.
        switch (screen) {
        case 2:
            image = poDecodeScreen2(&vram);
            break;
        case 3:
            image = poDecodeScreen3(&vram);
            break;
        case 5:
            image = poDecodeScreen5(&vram, interlaced, false);
            break;
        case 6:
            image = poDecodeScreen6(&vram, interlaced, false);
            break;
        case 7:
            image = poDecodeScreen7(&vram, interlaced, false);
            break;
        case 8:
            image = poDecodeScreen8(&vram, interlaced, false);
            break;
        case 10:
            image = poDecodeScreen10(&vram, interlaced, interpolation, false);
            break;
        default:
            image = poDecodeScreen12(&vram, interlaced, interpolation, false);
            break;
        }
        benchmark::DoNotOptimize(image->pixels);
        // Taken from each decoded image, so the items processed follow each screen's own size and
        // interlacing rather than a fixed count.
        pixels = static_cast<int64_t>(image->width) * image->height;
        delete image;
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_DecodeScreen)
    ->ArgNames({"screen", "interpolation", "interlaced"})
    ->Args({2, 0, 0})
    ->Args({3, 0, 0})
    ->Args({5, 0, 0})
    ->Args({6, 0, 0})
    ->Args({7, 0, 0})
    ->Args({8, 0, 0})
    ->Args({8, 0, 1})
    ->Args({10, 0, 0})
    ->Args({10, 1, 0})
    ->Args({10, 2, 0})
    ->Args({10, 3, 0})
    ->Args({12, 0, 0})
    ->Args({12, 1, 0})
    ->Args({12, 2, 0})
    ->Args({12, 3, 0})
    ->Args({12, 3, 1})
    ->Unit(benchmark::kMicrosecond);

// A whole screen 8 ZEM file read from a temporary file: the unpacker and
// the decoder.
static void BM_ReadZEMFile(benchmark::State &state)
{
    std::vector<uint8_t> bytes = screenBytes();
    // Cut to 256 x 212 = 54,272 bytes, one page of the two that were converted.
    bytes.resize(256 * 212);
    ByteBuffer packed;
    Packer packer(Packer::LZW, 0);
    // Each byte goes in as 8 bits, and vFlush is called after the last one, before packed is
    // written to the file.
    packer.vReset(&packed, 8);
    for (uint8_t b : bytes)
        packer.vWrite(b, 8);
    packer.vFlush();
    FILE *file = tmpfile();
    if (!file) {
        state.SkipWithError("no temporary file");
        return;
    }
    // The file holds the two header bytes, the screen code then a zero, followed directly by the
    // packed data.
    const uint8_t header[2] = {ZEMScreenCode::Screen8, 0};
    fwrite(header, 1, 2, file);
    fwrite(packed.data, 1, static_cast<size_t>(packed.size), file);
    fflush(file);
    ConversionSettings settings;
    settings.vSetDefaults();
    for (auto _ : state) {
        rewind(file);
        Image *image = poReadImageFromZEMFile(file, &settings, nullptr);
        benchmark::DoNotOptimize(image);
        delete image;
    }
    fclose(file);
    // Bytes processed counts the 54,272 unpacked bytes per iteration, not the size of the packed
    // file.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadZEMFile)->Unit(benchmark::kMicrosecond);
