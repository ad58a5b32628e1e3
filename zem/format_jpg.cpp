#include "format_jpg.h"

#include "error.h"
#include "image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg's error manager with the reader's recovery point behind it, so
// that the error handler finds the point from the decompression object.
struct JPEGErrorManager {
    jpeg_error_mgr manager;
    jmp_buf recovery;
    void (*standardEmit)(j_common_ptr, int);
    // Set while a file of one scan is decoded, which then makes its rows in
    // order, one row of blocks after another.
    bool watchForEnd;
    // The data ended: the rows past keptRows hold none of it.
    bool dataEnded;
    JDIMENSION keptRows;
};

// Notes where the entropy data of a file of one scan ended: at the end of
// the file, or at its end marker while blocks were still due. libjpeg would
// go on decoding every row after it from nothing, which for a forged frame
// size costs seconds and gigabytes for a file of a few bytes.
void vJPEGEmitMessage(j_common_ptr info, int level)
{
    JPEGErrorManager *errors = reinterpret_cast<JPEGErrorManager *>(info->err);
    if (level < 0 && errors->watchForEnd && !errors->dataEnded && info->is_decompressor) {
        const j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
        const int code = info->err->msg_code;
        if (code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && decompress->unread_marker == JPEG_EOI)) {
            errors->dataEnded = true;
            // The row of blocks being decoded still holds what came before
            // the end; with no scaling asked for, a row of blocks is
            // max_v_samp_factor blocks of DCTSIZE rows high.
            errors->keptRows = (decompress->input_iMCU_row + 1) * decompress->max_v_samp_factor * DCTSIZE;
        }
    }
    errors->standardEmit(info, level);
}

// A fatal error: back to the reader, which gives up quietly.
void vJPEGErrorExit(j_common_ptr info)
{
    JPEGErrorManager *errors = reinterpret_cast<JPEGErrorManager *>(info->err);
    longjmp(errors->recovery, 1);
}

void vJPEGOutputMessage(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    puts(message);
    fflush(stdout);
}

} // namespace

// Nothing with a destructor lives in this function: libjpeg's errors jump
// back into it across the library's frames.
Image *poReadImageFromJPGFile(FILE *file)
{
    JPEGErrorManager errors;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = vJPEGErrorExit;
    errors.manager.output_message = vJPEGOutputMessage;
    errors.manager.trace_level = 0;
    errors.standardEmit = errors.manager.emit_message;
    errors.manager.emit_message = vJPEGEmitMessage;
    errors.watchForEnd = false;
    errors.dataEnded = false;
    errors.keptRows = 0;

    Image *volatile picture = nullptr;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&info);
        delete picture;
        return nullptr;
    }

    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }

    uint32_t channels;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        channels = 1;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
        info.out_color_space = JCS_RGB;
        channels = 3;
        break;
    default:
        jpeg_destroy_decompress(&info);
        return nullptr;
    }

    // The size comes from the file: check it before anything is allocated.
    if (!bCheckPictureSize(info.image_width, info.image_height, channels, "format_jpg", "poReadImageFromJPGFile",
                           __LINE__)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    const int32_t width = static_cast<int32_t>(info.image_width);
    const int32_t height = static_cast<int32_t>(info.image_height);
    picture = new Image(width, height, channels, 2, 1.0);
    if (picture->width != width || picture->height != height) {
        jpeg_destroy_decompress(&info);
        delete picture;
        return nullptr;
    }

    jpeg_start_decompress(&info);
    // Scanlines go straight into the picture: they must have its layout.
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != static_cast<int>(channels)) {
        vReportError("format_jpg", "poReadImageFromJPGFile", __LINE__,
                     "JPEG output of %u x %u with %d components does not match the picture.", info.output_width,
                     info.output_height, info.output_components);
        jpeg_destroy_decompress(&info);
        delete picture;
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    // A file of several scans was read whole by jpeg_start_decompress, and
    // each of its rows holds what its scans gave.
    errors.watchForEnd = !jpeg_has_multiple_scans(&info);
    while (info.output_scanline < info.output_height) {
        if (errors.dataEnded && info.output_scanline >= errors.keptRows)
            break;
        // The top scanline is picture row 0, the last row in storage.
        JSAMPROW row = picture->pixels + static_cast<size_t>(height - 1 - static_cast<int32_t>(info.output_scanline)) *
                                             rowBytes;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            // Only a suspending data source gives nothing; the stdio one
            // never does, but a picture with unwritten rows is no result.
            vReportError("format_jpg", "poReadImageFromJPGFile", __LINE__, "JPEG scanline %u could not be read.",
                         info.output_scanline);
            jpeg_destroy_decompress(&info);
            delete picture;
            return nullptr;
        }
    }
    if (info.output_scanline < info.output_height) {
        // The rows after the data are black, as the margins of a fitted
        // picture; they are the first ones in storage.
        memset(picture->pixels, 0, static_cast<size_t>(info.output_height - info.output_scanline) * rowBytes);
        jpeg_abort_decompress(&info);
    } else {
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return picture;
}
