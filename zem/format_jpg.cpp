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
    // Set while a file of one scan, or the first scan of several, is
    // decoded: either makes its rows in order, one row of blocks after
    // another.
    bool watchForEnd;
    bool severalScans;
    // The data ended: the rows past keptRows hold none of it.
    bool dataEnded;
    JDIMENSION keptRows;
};

// Notes where the entropy data ended: at the end of the file, or, in a file
// of one scan, at its end marker while blocks were still due; in the first
// scan of several, at any marker but a restart marker (after which the data
// goes on). libjpeg would go on decoding every row after it from nothing,
// which for a forged frame size costs seconds and gigabytes for a file of a
// few bytes.
void vJPEGEmitMessage(j_common_ptr info, int level)
{
    JPEGErrorManager *errors = reinterpret_cast<JPEGErrorManager *>(info->err);
    if (level < 0 && errors->watchForEnd && !errors->dataEnded && info->is_decompressor) {
        const j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
        const int code = info->err->msg_code;
        const int marker = decompress->unread_marker;
        const bool bEndMarker = errors->severalScans ? marker < JPEG_RST0 || marker > JPEG_RST0 + 7
                                                     : marker == JPEG_EOI;
        if (code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && bEndMarker)) {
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
    errors.severalScans = false;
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
    // Black from the start: the rows after where the data ends, if it does,
    // are never written.
    picture = new Image(width, height, channels, 0, 1.0);
    if (picture->width != width || picture->height != height) {
        jpeg_destroy_decompress(&info);
        delete picture;
        return nullptr;
    }

    // A file of several scans is decoded from coefficients of the whole
    // picture, which libjpeg keeps in memory: a frame that claims a picture
    // larger than any real photograph of several scans would need gigabytes.
    const bool bSeveralScans = jpeg_has_multiple_scans(&info);
    if (bSeveralScans) {
        uint64_t blocks = 0;
        for (int i = 0; i < info.num_components; i++) {
            const jpeg_component_info &component = info.comp_info[i];
            const uint64_t across = (component.width_in_blocks + component.h_samp_factor - 1) /
                                    component.h_samp_factor * component.h_samp_factor;
            const uint64_t down = (component.height_in_blocks + component.v_samp_factor - 1) /
                                  component.v_samp_factor * component.v_samp_factor;
            blocks += across * down;
        }
        if (blocks * sizeof(JBLOCK) > kMaxJPEGCoefficientBytes) {
            vReportError("format_jpg", "poReadImageFromJPGFile", __LINE__,
                         "JPEG file of %u x %u in several scans needs more memory than %u MB to decode.",
                         info.image_width, info.image_height,
                         static_cast<unsigned>(kMaxJPEGCoefficientBytes >> 20));
            jpeg_destroy_decompress(&info);
            delete picture;
            return nullptr;
        }
        // Read scan by scan, so that the reading can stop where the data
        // ends in the first scan (below).
        info.buffered_image = TRUE;
        errors.severalScans = true;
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
    errors.watchForEnd = true;
    if (bSeveralScans) {
        // Where the data ends in the first scan, the rows after it hold
        // nothing of any scan; where it ends in a later scan, every row holds
        // what the scans before gave, and all are made as libjpeg makes
        // them, as the file of one scan would be without the watch.
        int status;
        do {
            status = jpeg_consume_input(&info);
            if (info.input_scan_number > 1)
                errors.watchForEnd = false;
        } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED && !errors.dataEnded);
        errors.watchForEnd = false;
        jpeg_start_output(&info, info.input_scan_number);
    }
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
        // The rows after the data stay black, as the margins of a fitted
        // picture.
        jpeg_abort_decompress(&info);
    } else {
        if (bSeveralScans)
            jpeg_finish_output(&info);
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return picture;
}
