/*
 * Times the JPEG reader on a sample photograph and on small generated files whose frame header
 * claims a huge picture. smallJPEG encodes a photo-like 64 x 48 picture in memory with libjpeg.
 * segmentOffset walks that file's marker segments, and forgedJPEG patches the frame size and
 * rewrites how the scan data ends. BM_JPEGReadForgedFrame reads each forged file from memory with
 * standard output redirected to /dev/null during the timed loop, then restores it.
 */
#include "format_jpg.h"
#include "image.h"
#include "testphoto.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void BM_JPEGReadPhoto(benchmark::State &state)
{
    const std::string path = std::string(ZEM_PICTURES_DIR) + "/rocket-640x427.jpg";
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) {
        // If the photograph is absent, the run is skipped rather than failed.
        state.SkipWithError("no sample photograph");
        return;
    }
    for (auto _ : state) {
        // The same open file is read on every iteration, so it is rewound to the start first.
        rewind(file);
        std::unique_ptr<Image> image(poReadImageFromJPGFile(file));
        benchmark::DoNotOptimize(image->pixels);
    }
    fclose(file);
}

// A 64 x 48 colour JPEG, in one scan, as libjpeg writes it.
std::vector<uint8_t> smallJPEG(bool arithmetic, bool restarts)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(64, 48));
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 64;
    info.image_height = 48;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults needs in_color_space already set, and it resets the coding options, so
    // arith_code and the restart setting are assigned after it.
    jpeg_set_defaults(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    // Setting restarts gives one restart interval per MCU row, which adds the DRI segment that
    // forgedJPEG later edits.
    info.restart_in_rows = restarts ? 1 : 0;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(64 * 3);
    while (info.next_scanline < info.image_height) {
        const int32_t y = static_cast<int32_t>(info.next_scanline);
        for (int32_t x = 0; x < 64; x++) {
            const Color c = photo->oGetPixel(x, y);
            row[x * 3] = c.R;
            row[x * 3 + 1] = c.G;
            row[x * 3 + 2] = c.B;
        }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&info, &rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocates its output with malloc, so the bytes are copied into the vector and
    // the buffer is released with free.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    free(buffer);
    return bytes;
}

// The length field of the first segment of the marker, before the scan data.
size_t segmentOffset(const std::vector<uint8_t> &bytes, uint8_t marker)
{
    // The walk starts after the two-byte start marker and hops from segment to segment by each
    // big-endian length. That length counts its own two bytes but not the marker. The walk stops
    // at a byte other than 0xFF or when fewer than four bytes remain, and then returns 0.
    for (size_t i = 2; i + 4 <= bytes.size() && bytes[i] == 0xFF;) {
        if (bytes[i + 1] == marker)
            return i + 2;
        // For example, a segment at 2 with length 0x0010 moves i to 2 + 2 + 16 = 20.
        i += 2 + static_cast<size_t>(bytes[i + 2] << 8 | bytes[i + 3]);
    }
    return 0;
}

// Forged files of under a kilobyte whose frame claims 16384 x 16384 colour
// pixels (768 MB), by how their scan data ends. Arg: the ending.
const char *const kEndings[] = {"end marker", "restart marker", "comment", "arithmetic, end marker",
                                "empty restart stretches"};

std::vector<uint8_t> forgedJPEG(int64_t ending)
{
    // Ending 3 uses arithmetic coding, whose frame marker is 0xC9 rather than 0xC0. Ending 4 turns
    // on restarts.
    const bool arithmetic = ending == 3;
    const bool stretches = ending == 4;
    std::vector<uint8_t> bytes = smallJPEG(arithmetic, stretches);
    const size_t frame = segmentOffset(bytes, arithmetic ? 0xC9 : 0xC0);
    // The frame segment holds its length (2 bytes) and precision (1 byte), then the height at
    // offset 3 and the width at offset 5. Each is set to 0x4000, which is 16384.
    for (size_t i : {frame + 3, frame + 5})
        bytes[i] = 0x40, bytes[i + 1] = 0x00;
    const size_t header = segmentOffset(bytes, 0xDA);
    // The scan data begins right after the scan header, whose length is counted from its length
    // field.
    const size_t data = header + static_cast<size_t>(bytes[header] << 8 | bytes[header + 1]);
    if (stretches) {
        const size_t interval = segmentOffset(bytes, 0xDD);
        // The restart interval is set to 0xFFFF. The scan data is cut to four bytes and followed
        // by 64 restart markers cycling through 0xD0 to 0xD7, each followed by a zero byte, and
        // then the end marker.
        bytes[interval + 2] = 0xFF;
        bytes[interval + 3] = 0xFF;
        bytes.resize(data + 4);
        for (int i = 0; i < 64; i++)
            bytes.insert(bytes.end(), {0xFF, static_cast<uint8_t>(0xD0 + i % 8), 0x00});
        bytes.insert(bytes.end(), {0xFF, 0xD9});
        return bytes;
    }
    // This keeps at most 300 bytes of scan data and always drops the file's last two bytes, its
    // end marker. Trailing 0xFF bytes are stripped so they cannot merge with the appended ending.
    bytes.resize(std::min(bytes.size() - 2, data + 300));
    while (bytes.back() == 0xFF)
        bytes.pop_back();
    const std::vector<uint8_t> ends[] = {{0xFF, 0xD9}, {0xFF, 0xD0}, {0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xD9}};
    // The arithmetic file (ending 3) takes the plain end marker at index 0. Endings 0 to 2 index
    // the table directly.
    const std::vector<uint8_t> &end = ends[arithmetic ? 0 : ending];
    bytes.insert(bytes.end(), end.begin(), end.end());
    return bytes;
}

void BM_JPEGReadForgedFrame(benchmark::State &state)
{
    std::vector<uint8_t> bytes = forgedJPEG(state.range(0));
    // fmemopen reads the vector in place, so bytes must stay alive and unresized until fclose.
    FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
    // libjpeg warns of the data's end on standard output each time, which
    // the benchmark's own report would drown in.
    fflush(stdout);
    // A duplicate of descriptor 1 is kept for restoring later. The preceding flush sends already
    // buffered output to the real stdout rather than to /dev/null.
    const int output = dup(1);
    const int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0)
        dup2(nowhere, 1);
    for (auto _ : state) {
        rewind(file);
        std::unique_ptr<Image> image(poReadImageFromJPGFile(file));
        benchmark::DoNotOptimize(image->pixels);
    }
    // Flushing again pushes output buffered during the loop into /dev/null before descriptor 1 is
    // restored.
    fflush(stdout);
    if (output >= 0) {
        dup2(output, 1);
        close(output);
    }
    if (nowhere >= 0)
        close(nowhere);
    fclose(file);
    state.SetLabel(std::string(kEndings[state.range(0)]) + ", " + std::to_string(bytes.size()) + " bytes");
}

} // namespace

BENCHMARK(BM_JPEGReadPhoto)->Unit(benchmark::kMillisecond);
// DenseRange(0, 4) covers the five kEndings entries.
BENCHMARK(BM_JPEGReadForgedFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
