/*
 * Builds small JPEG files with libjpeg and edits their marker segments in place, so that tests get
 * files whose frames claim other sizes or whose scan data is cut short or filled with restart
 * markers. oEncodeJPEG wraps bEncode, which writes into a buffer that libjpeg allocates.
 * iJPEGSegmentOffset walks the segments before the scan, and iJPEGFrameOffset, bSetJPEGFrameSize
 * and oForgeJPEG find every field they touch through it. Offsets point at a segment's two-byte
 * length field, so 0 can mean none: no segment starts before byte 2.
 */
#include "testjpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// libjpeg's fatal errors come back here instead of ending the program.
struct Errors {
    // Must stay the first member: vErrorExit turns libjpeg's pointer to this manager back into the
    // whole Errors.
    jpeg_error_mgr manager;
    jmp_buf recovery;
};

void vErrorExit(j_common_ptr info)
{
    // Resumes at bEncode's setjmp with 1, which frees the row and the compressor and returns
    // false.
    longjmp(reinterpret_cast<Errors *>(info->err)->recovery, 1);
}

// C-style, so that libjpeg's error jump crosses nothing with a destructor.
bool bEncode(const Image &picture, const JPEGFileKind &kind, unsigned char **buffer, unsigned long *size)
{
    const int components = kind.grey ? 1 : 3;
    Errors errors;
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = vErrorExit;
    // One row of samples, e.g. 270 bytes for a picture 90 pixels wide in RGB.
    JSAMPLE *row = static_cast<JSAMPLE *>(malloc(static_cast<size_t>(picture.width) * components));
    if (!row)
        return false;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_compress(&info);
        free(row);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = components;
    info.in_color_space = kind.grey ? JCS_GRAYSCALE : JCS_RGB;
    // libjpeg picks its defaults from in_color_space, so that must be set first; the quality and
    // the kind's options must come after, or the defaults would undo them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (kind.progressive)
        jpeg_simple_progression(&info);
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    // A restart interval of one row of blocks.
    info.restart_in_rows = kind.restarts ? 1 : 0;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // next_scanline counts the rows already written, so it is the row to fill now.
        const int32_t y = static_cast<int32_t>(info.next_scanline);
        for (int32_t x = 0; x < picture.width; x++) {
            const Color c = picture.oGetPixel(x, y);
            if (kind.grey) {
                row[x] = c.G;
            } else {
                row[x * 3] = c.R;
                row[x * 3 + 1] = c.G;
                row[x * 3 + 2] = c.B;
            }
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes the end marker, and the final buffer and size go into *buffer and *size.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    free(row);
    return true;
}

} // namespace

std::vector<uint8_t> oEncodeJPEG(const Image &picture, const JPEGFileKind &kind)
{
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> bytes;
    if (bEncode(picture, kind, &buffer, &size))
        bytes.assign(buffer, buffer + size);
    // Freed on failure too, since the memory destination may already hold a buffer; free of
    // nullptr does nothing.
    free(buffer);
    return bytes;
}

size_t iJPEGSegmentOffset(const std::vector<uint8_t> &bytes, uint8_t marker)
{
    // Starts after the two start-of-image bytes and stops at any byte that is not a marker, or
    // when fewer than 4 bytes are left.
    for (size_t i = 2; i + 4 <= bytes.size() && bytes[i] == 0xFF;) {
        if (bytes[i + 1] == marker)
            return i + 2;
        // The start-of-scan marker ends the search unless it was the marker sought.
        if (bytes[i + 1] == 0xDA)
            return 0;
        // The length counts its own two bytes but not the marker's, e.g. a marker at 2 with length
        // 16 puts the next one at 20.
        i += 2 + static_cast<size_t>(bytes[i + 2] << 8 | bytes[i + 3]);
    }
    return 0;
}

size_t iJPEGFrameOffset(const std::vector<uint8_t> &bytes)
{
    // Baseline, extended, progressive, and the same with arithmetic coding.
    for (uint8_t marker : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA})
        if (const size_t frame = iJPEGSegmentOffset(bytes, marker))
            return frame;
    return 0;
}

bool bSetJPEGFrameSize(std::vector<uint8_t> *bytes, int width, int height)
{
    // Only the low 16 bits are written, high byte first: a height of 70000 becomes 4464.
    const size_t frame = iJPEGFrameOffset(*bytes);
    if (frame == 0)
        return false;
    (*bytes)[frame + 3] = static_cast<uint8_t>(height >> 8);
    (*bytes)[frame + 4] = static_cast<uint8_t>(height);
    (*bytes)[frame + 5] = static_cast<uint8_t>(width >> 8);
    (*bytes)[frame + 6] = static_cast<uint8_t>(width);
    return true;
}

std::vector<uint8_t> oForgeJPEG(std::vector<uint8_t> small, int size, const std::vector<uint8_t> &ending,
                                bool emptyStretches)
{
    const size_t scan = iJPEGSegmentOffset(small, 0xDA);
    if (scan == 0 || !bSetJPEGFrameSize(&small, size, size))
        return {};
    // The first byte of entropy-coded data, since the scan header's length counts from its length
    // field.
    const size_t data = scan + static_cast<size_t>(small[scan] << 8 | small[scan + 1]);
    if (emptyStretches) {
        const size_t interval = iJPEGSegmentOffset(small, 0xDD);
        if (interval == 0 || data + 4 > small.size())
            return {};
        // The interval field follows the two-byte length of the restart-interval segment.
        small[interval + 2] = 0xFF;
        small[interval + 3] = 0xFF;
        small.resize(data + 4);
        for (int i = 0; i < 64; i++)
            small.insert(small.end(), {0xFF, static_cast<uint8_t>(0xD0 + i % 8), 0x00});
        small.insert(small.end(), {0xFF, 0xD9});
        return small;
    }
    // Never keeps the file's last two bytes (its end marker); e.g. data at 600 in a 2000-byte file
    // leaves 900 bytes.
    small.resize(std::min(small.size() - 2, data + 300));
    // A marker's first byte would take the ending's for its own.
    while (small.back() == 0xFF)
        small.pop_back();
    small.insert(small.end(), ending.begin(), ending.end());
    return small;
}
