#include "format_jpg.h"

#include "error.h"
#include "image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// A block of a first scan takes at least one bit of Huffman-coded data (its
// DC code), however plain the picture; arithmetic coding gives a block of a
// plain area much less, but a picture of anything but one colour still far
// more than an eighth of a bit a block, over the scan so far. A first scan
// that has made more blocks than that is making them from nothing: its data
// ended without libjpeg saying so (an arithmetic-coded scan takes a marker
// as the end of its data silently), or in empty stretches between restart
// markers. A file of 4 KB thus makes at most a quarter of a million blocks,
// some 16 megapixels of grey, whatever its header claims.
constexpr uint64_t kBlocksPerByte = 64;

// libjpeg's error manager with the reader's recovery point behind it, so
// that the error handler finds the point from the decompression object.
struct JPEGErrorManager {
    jpeg_error_mgr manager;
    jmp_buf recovery;
    void (*standardEmit)(j_common_ptr, int);
    boolean (*standardFill)(j_decompress_ptr);
    // What the source has handed to libjpeg so far.
    uint64_t bytesGiven;
    // Set while the picture's scans are decoded.
    bool watchForEnd;
    // The data of the first scan (a file's one scan, or the first of
    // several, which makes the rows in order, one row of blocks after
    // another) ended: the rows past keptRows hold none of it.
    bool rowsEnded;
    JDIMENSION keptRows;
    // The data of a later scan ended, or the file ended before the scans
    // that were still due: every row has what the scans before gave.
    bool laterScanEnded;
    // A file of several scans, and the components that its scans so far
    // have held (bit i for component i).
    bool severalScans;
    unsigned componentsSeen;
};

JPEGErrorManager *poErrorsOf(j_common_ptr info)
{
    return reinterpret_cast<JPEGErrorManager *>(info->err);
}

// The picture rows of the rows of blocks above blockRow.
JDIMENSION iRowsAboveBlockRow(j_decompress_ptr info, JDIMENSION blockRow)
{
    return blockRow * static_cast<JDIMENSION>(info->max_v_samp_factor * DCTSIZE);
}

void vNoteEnd(JPEGErrorManager *errors, j_decompress_ptr info, JDIMENSION keptRows)
{
    if (info->input_scan_number > 1) {
        errors->laterScanEnded = true;
    } else if (!errors->rowsEnded) {
        errors->rowsEnded = true;
        errors->keptRows = keptRows;
    }
}

// Whether the scans read so far have given the whole picture: every
// coefficient of every component in full, for a progressive file, or every
// component, for one whose scans each hold some of the components.
bool bScansComplete(j_decompress_ptr info, const JPEGErrorManager *errors)
{
    if (!info->progressive_mode)
        return errors->componentsSeen + 1 == 1u << info->num_components;
    // The decoder keeps the coefficients' progress only once it has started
    // on the scans: before that, nothing of the picture is there.
    if (!info->coef_bits)
        return false;
    for (int c = 0; c < info->num_components; c++)
        for (int k = 0; k < DCTSIZE2; k++)
            if (info->coef_bits[c][k] != 0)
                return false;
    return true;
}

void vNoteComponentsOfScan(JPEGErrorManager *errors, j_decompress_ptr info)
{
    for (int i = 0; i < info->comps_in_scan; i++)
        errors->componentsSeen |= 1u << info->cur_comp_info[i]->component_index;
}

// Notes where the entropy data of a scan ended, however it ends: the
// Huffman decoder warns when it needs bits past the data (the end of the
// file, where the source puts an end marker, or any marker it cannot use
// inside the scan); an arithmetic-coded scan says nothing at a marker, but
// the source still warns at the end of the file. A restart marker ends the
// data only of one stretch of a scan with restart intervals, and the data
// after it goes on. libjpeg would decode every row after the end from
// nothing, which for a forged frame size costs seconds and gigabytes for a
// file of a few bytes. A file of several scans that ends between them (the
// source warns of the end of the file) lacks the scans still due, unless
// the scans it had gave everything and only its end marker is missing.
void vJPEGEmitMessage(j_common_ptr info, int level)
{
    JPEGErrorManager *errors = poErrorsOf(info);
    if (level < 0 && errors->watchForEnd && info->is_decompressor) {
        const j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
        const int code = info->err->msg_code;
        const int marker = decompress->unread_marker;
        const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7 && decompress->restart_interval != 0;
        const bool firstScan = decompress->input_scan_number <= 1;
        if ((code == JWRN_HIT_MARKER && !restart) || (code == JWRN_JPEG_EOF && firstScan && decompress->arith_code))
            // The row of blocks being decoded still holds what came before
            // the end.
            vNoteEnd(errors, decompress, iRowsAboveBlockRow(decompress, decompress->input_iMCU_row + 1));
        else if (code == JWRN_JPEG_EOF && errors->severalScans && !bScansComplete(decompress, errors))
            errors->laterScanEnded = true;
    }
    errors->standardEmit(info, level);
}

// The standard source's refill, counting what it hands over.
boolean bJPEGFillInput(j_decompress_ptr info)
{
    JPEGErrorManager *errors = poErrorsOf(reinterpret_cast<j_common_ptr>(info));
    const boolean filled = errors->standardFill(info);
    errors->bytesGiven += info->src->bytes_in_buffer;
    return filled;
}

// Called after each row of blocks of the first scan: ends its rows there
// once they outrun what the file has given (kBlocksPerByte).
void vCheckFirstScanCost(JPEGErrorManager *errors, j_decompress_ptr info)
{
    if (errors->rowsEnded || info->input_scan_number > 1 || info->comps_in_scan < 1)
        return;
    // An interleaved scan has one row of MCUs in a row of blocks; a scan of
    // one component has v_samp_factor rows of its blocks, one block each.
    const uint64_t blocksPerRow =
        static_cast<uint64_t>(info->MCUs_per_row) *
        static_cast<uint64_t>(info->comps_in_scan > 1 ? info->blocks_in_MCU : info->cur_comp_info[0]->v_samp_factor);
    const uint64_t consumed = errors->bytesGiven - info->src->bytes_in_buffer;
    if (static_cast<uint64_t>(info->input_iMCU_row) * blocksPerRow > kBlocksPerByte * consumed + blocksPerRow)
        vNoteEnd(errors, info, iRowsAboveBlockRow(info, info->input_iMCU_row));
}

// A fatal error: back to the reader, which gives up quietly.
void vJPEGErrorExit(j_common_ptr info)
{
    longjmp(poErrorsOf(info)->recovery, 1);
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
Image *poReadImageFromJPGFile(FILE *file, JPEGDataEnd *dataEnd)
{
    if (dataEnd)
        *dataEnd = JPEGDataEnd();
    JPEGErrorManager errors;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = vJPEGErrorExit;
    errors.manager.output_message = vJPEGOutputMessage;
    errors.manager.trace_level = 0;
    errors.standardEmit = errors.manager.emit_message;
    errors.manager.emit_message = vJPEGEmitMessage;
    errors.standardFill = nullptr;
    errors.bytesGiven = 0;
    errors.watchForEnd = false;
    errors.rowsEnded = false;
    errors.keptRows = 0;
    errors.laterScanEnded = false;
    errors.severalScans = false;
    errors.componentsSeen = 0;

    Image *volatile picture = nullptr;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&info);
        delete picture;
        return nullptr;
    }

    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    errors.standardFill = info.src->fill_input_buffer;
    info.src->fill_input_buffer = bJPEGFillInput;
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
        // them.
        vNoteComponentsOfScan(&errors, &info);
        int status;
        do {
            status = jpeg_consume_input(&info);
            if (status == JPEG_ROW_COMPLETED)
                vCheckFirstScanCost(&errors, &info);
            else if (status == JPEG_REACHED_SOS)
                vNoteComponentsOfScan(&errors, &info);
        } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED && !errors.rowsEnded);
        jpeg_start_output(&info, info.input_scan_number);
    }
    while (info.output_scanline < info.output_height) {
        if (errors.rowsEnded && info.output_scanline >= errors.keptRows)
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
        // A file of one scan decodes a row of blocks when its first
        // scanline is asked for.
        if (!bSeveralScans)
            vCheckFirstScanCost(&errors, &info);
    }
    errors.watchForEnd = false;
    if (dataEnd) {
        dataEnd->missingRows = static_cast<int32_t>(info.output_height - info.output_scanline);
        dataEnd->endedEarly = errors.rowsEnded || errors.laterScanEnded;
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
