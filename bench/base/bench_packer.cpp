#include "bytebuffer.h"
#include "packer.h"
#include "tavcompressor.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The bytes of a 256x212 screen 8 picture: 3 bits green, 3 red, 2 blue.
std::vector<uint8_t> screen8Bytes()
{
    std::unique_ptr<Image> image(poMakePhotoLikeImage(256, 212));
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < image->height; y++)
        for (int32_t x = 0; x < image->width; x++) {
            const Color c = image->oGetPixel(x, y);
            bytes.push_back(static_cast<uint8_t>((c.G >> 5) << 5 | (c.R >> 5) << 2 | c.B >> 6));
        }
    return bytes;
}

// The command stream of a screen 8 record: register command, the picture's
// video-memory command, end byte.
std::vector<uint8_t> commandStream()
{
    const std::vector<uint8_t> picture = screen8Bytes();
    std::vector<uint8_t> stream = {0x00, 8,    0x00, 0x0E, 0xFF, 0x01, 0x00, 0x98, 0x03, 0xFF, 0xFF, 0x04, 0x01,
                                   0xFF, 0x08, 0x02, 0x22, 0x02, 0x1F, 0xFF, 0x07, 0x00, 0xFF, 0x09, 0x80, 0x8C};
    const uint32_t n = static_cast<uint32_t>(picture.size());
    stream.insert(stream.end(), {0x02, 0x00, 0x00, 0x00, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                 static_cast<uint8_t>(n >> 16)});
    stream.insert(stream.end(), picture.begin(), picture.end());
    stream.push_back(0xFF);
    return stream;
}

} // namespace

// One 8-bit write per pixel, as the screen 8 converter packs; range 0 raw,
// 2 LZW-like.
static void BM_PackScreen8(benchmark::State &state)
{
    const std::vector<uint8_t> bytes = screen8Bytes();
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    Packer packer(mode, 0);
    for (auto _ : state) {
        ByteBuffer buffer;
        packer.vReset(&buffer, 8);
        for (uint8_t b : bytes)
            packer.vWrite(b, 8);
        packer.vFlush();
        benchmark::DoNotOptimize(buffer.data);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PackScreen8)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// Two 4-bit palette indexes a byte, as the screen 5 converter packs.
static void BM_PackScreen5Indexes(benchmark::State &state)
{
    const std::vector<uint8_t> bytes = screen8Bytes();
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    Packer packer(mode, 0);
    for (auto _ : state) {
        ByteBuffer buffer;
        packer.vReset(&buffer, 8);
        for (uint8_t b : bytes)
            packer.vWrite(b >> 4, 4);
        packer.vFlush();
        benchmark::DoNotOptimize(buffer.data);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PackScreen5Indexes)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// A 54 KB command stream in blocks of the default 16384 bytes, as one TAV
// record is written.
static void BM_CompressCommandStream(benchmark::State &state)
{
    const std::vector<uint8_t> stream = commandStream();
    const uint32_t blockSize = 16384;
    int64_t packed = 0;
    for (auto _ : state) {
        vInitCompressor(2048);
        packed = 0;
        for (size_t at = 0; at < stream.size(); at += blockSize) {
            const uint32_t n = static_cast<uint32_t>(stream.size() - at < blockSize ? stream.size() - at : blockSize);
            ByteBuffer *block = poCompressBlock(stream.data() + at, n);
            packed += block->size;
            delete block;
        }
        vFreeCompressor();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
    state.counters["packed"] = static_cast<double>(packed);
}
BENCHMARK(BM_CompressCommandStream)->Unit(benchmark::kMicrosecond);
