#include "readerwriter.h"

#include "atomicfile.h"
#include "error.h"
#include "filename.h"
#include "format_jpg.h"
#include "format_png.h"
#include "format_res.h"
#include "format_sc.h"
#include "format_sr.h"
#include "format_tav.h"
#include "format_zem.h"
#include "image.h"
#include "mallocblock.h"
#include "outofmemory.h"
#include "packer.h"
#include "settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

const char *const kScreenSuffixes[ScreenMode::Count] = {"2", "3", "5", "6", "7", "8", "a", "c"};

// A file name made by the functions of filename.h.
using Name = MallocBlock<char>;

struct CloseStream {
    void operator()(FILE *stream) const { fclose(stream); }
};
// A stream that the reader opened, closed when the read ends.
using Stream = std::unique_ptr<FILE, CloseStream>;

// The conversion types whose writer converts to the screen of ScreenMode.
bool bConvertsToScreen(uint32_t conversionType)
{
    return bIsMSXConversionType(conversionType) || conversionType == ConversionType::RAW;
}

// The extension that a save of the conversion type ends with, built from the
// screen suffix for SR and SC; an empty string for "RAW".
Name oOutputExtension(uint32_t conversionType, const char *suffix, bool interlaced)
{
    switch (conversionType) {
    case ConversionType::PNG:
        return Name(strdup(".png"));
    case ConversionType::ZEM:
        return Name(strdup(".zem"));
    case ConversionType::SR:
        return Name(pcConcatenate(interlaced ? ".si" : ".sr", suffix));
    case ConversionType::SC:
        return Name(pcConcatenate(interlaced ? ".sk" : ".sc", suffix));
    case ConversionType::SPR:
        return Name(strdup(".spr"));
    case ConversionType::TAV:
        return Name(strdup(".tav"));
    case ConversionType::RES:
        return Name(strdup(".res"));
    default:
        return Name(strdup(""));
    }
}

// The output name with the companion extension prefix + suffix in place of
// its own, always in lower case.
Name oCompanionName(const char *outputName, const char *prefix, const char *suffix)
{
    Name extension(pcConcatenate(prefix, suffix));
    return Name(pcReplaceExtension(outputName, extension.get()));
}

// Opens the stream of a file of a save, reported with the reason when it
// cannot be made.
bool bCreateForSave(AtomicFile *file, const char *name)
{
    if (file->bCreate(name))
        return true;
    vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unable to create %s.\n%s.", name,
                 strerror(file->iError()));
    return false;
}

// Ends one save: closes every file that was opened and, only when all of
// them were written in full and written was set, puts them in place,
// companions before the output (the last one): all of them, or none, the
// files that were there then left as they were.
bool bFinishSave(AtomicFile *const *files, size_t count, bool written)
{
    for (size_t i = 0; i < count; i++) {
        AtomicFile *file = files[i];
        if (file->poStream() && !file->bClose()) {
            vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unable to write %s.\n%s.", file->pcName(),
                         strerror(file->iError()));
            written = false;
        }
    }
    if (!written)
        return false;
    const AtomicFile *failed = nullptr;
    if (bPutInPlace(files, count, &failed))
        return true;
    if (failed)
        vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unable to write %s.\n%s.", failed->pcName(),
                     strerror(failed->iError()));
    return false;
}

// False when the writer left its output empty: it gave up (and said why),
// and an empty file must not take the place of the one there.
bool bWroteSomething(FILE *output)
{
    return ftell(output) != 0;
}

// The existing file positioned at its end, so that the new record follows
// the ones already there, or a new file. Append mode rather than "wb" when
// the file cannot be opened for reading as well: it never empties a file
// that is there. *created tells that the file was not there before.
FILE *poOpenForAppending(const char *name, bool *created)
{
    *created = false;
    FILE *file = poOpenFile(name, "r+b");
    if (!file) {
        struct stat there;
        *created = stat(name, &there) != 0 && errno == ENOENT;
        file = poOpenFile(name, "ab");
        if (!file) {
            vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unable to create %s.\n%s.", name,
                         strerror(errno));
            return nullptr;
        }
    }
    if (fseek(file, 0, SEEK_END) != 0) {
        vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unable to move to the end of %s.", name);
        fclose(file);
        return nullptr;
    }
    return file;
}

// A TAV save appends in place: a failed append is cut back by the writer,
// and a file that this save made and that got no record is removed again.
ColorError oWriteTAV(const Image *source, const char *name, const ConversionSettings *settings)
{
    const ColorError none = {0.0, 0.0, 0.0};
    bool created = false;
    FILE *output = poOpenForAppending(name, &created);
    if (!output)
        return none;
    const long before = ftell(output);
    ColorError result = oWriteImageToTAVFile(source, settings, output, nullptr, nullptr, Packer::Raw);
    bool written = before >= 0 && ftell(output) > before;
    if (fclose(output) != 0 && written) {
        vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unable to write %s.", name);
        written = false;
    }
    if (!written && created)
        remove(name);
    return written ? result : none;
}

ColorError oWriteSR(const Image *source, const char *name, const char *suffix, const ConversionSettings *settings)
{
    const ColorError none = {0.0, 0.0, 0.0};
    const bool interlaced = settings->bIsInterlaced();
    AtomicFile output, palette, second;
    if (!bCreateForSave(&output, name))
        return none;
    Name paletteName = oCompanionName(name, interlaced ? "pi" : "pl", suffix);
    // A palette file that cannot be created is left out: the writer then
    // keeps the screen's own default palette. Without its second page an
    // interlaced picture would lose its odd rows: the save is refused.
    if (settings->bUsesPalette())
        bCreateForSave(&palette, paletteName.get());
    if (interlaced) {
        Name secondName = oCompanionName(name, "sj", suffix);
        if (!bCreateForSave(&second, secondName.get()))
            return none;
    }
    ColorError result = oWriteImageToSRFile(source, settings, output.poStream(), palette.poStream(),
                                            second.poStream(), nullptr, nullptr);
    AtomicFile *const files[] = {&palette, &second, &output};
    return bFinishSave(files, 3, bWroteSomething(output.poStream())) ? result : none;
}

ColorError oWriteSC(const Image *source, const char *name, const char *suffix, const ConversionSettings *settings)
{
    const ColorError none = {0.0, 0.0, 0.0};
    // Without the second page the save is refused; neither file is touched
    // until both were written.
    AtomicFile output, second;
    if (!bCreateForSave(&output, name))
        return none;
    if (settings->bIsInterlaced()) {
        Name secondName = oCompanionName(name, "sl", suffix);
        if (!bCreateForSave(&second, secondName.get()))
            return none;
    }
    ColorError result = oWriteImageToSCFile(source, settings, output.poStream(), second.poStream(), nullptr, nullptr);
    AtomicFile *const files[] = {&second, &output};
    return bFinishSave(files, 2, bWroteSomething(output.poStream())) ? result : none;
}

// The kinds with one output stream and nothing else to name.
ColorError oWriteSingle(const Image *source, const char *name, const ConversionSettings *settings,
                        FILE *rawStream)
{
    const ColorError none = {0.0, 0.0, 0.0};
    const uint32_t type = settings->ConversionType;
    AtomicFile file;
    FILE *output = rawStream;
    if (!output) {
        if (!bCreateForSave(&file, name))
            return none;
        output = file.poStream();
    }
    ColorError result = none;
    switch (type) {
    case ConversionType::PNG:
        result = oWriteImageToPNGFile(source, settings, output, nullptr);
        break;
    case ConversionType::ZEM:
        result = oWriteImageToZEMFile(source, settings, output, nullptr, nullptr, Packer::LZW);
        break;
    case ConversionType::SPR:
        result = oWriteImageToSPRFile(source, settings, output);
        break;
    case ConversionType::RAW:
        // One stream: the palette words, then the data.
        result = oWriteImageToSRFile(source, settings, output, output, nullptr, nullptr, nullptr);
        break;
    case ConversionType::RES:
        result = oWriteImageToRESFile(source, settings, output);
        break;
    default:
        break;
    }
    if (output == rawStream)
        return result;
    // A picture without a used colour makes an empty SPR file.
    const bool written = type == ConversionType::SPR || bWroteSomething(output);
    AtomicFile *const files[] = {&file};
    return bFinishSave(files, 1, written) ? result : none;
}

// The reader table: the first row whose extension ends the path decides.
namespace ReaderKind {
enum : uint8_t { PNG, JPG, ZEM, SR, SC };
} // namespace ReaderKind

struct ReaderRow {
    const char *extension;
    uint8_t kind;
    int32_t screen;  // MSX screen number
    bool interlaced; // the reader gets the second page
};

const ReaderRow kReaderRows[] = {
    {".png", ReaderKind::PNG, 0, false},  {".jpg", ReaderKind::JPG, 0, false},  {".jpeg", ReaderKind::JPG, 0, false},
    {".zem", ReaderKind::ZEM, 0, false},  {".sr2", ReaderKind::SR, 2, false},   {".sr3", ReaderKind::SR, 3, false},
    {".sr5", ReaderKind::SR, 5, false},   {".sr6", ReaderKind::SR, 6, false},   {".sr7", ReaderKind::SR, 7, false},
    {".sr8", ReaderKind::SR, 8, false},   {".sra", ReaderKind::SR, 10, false},  {".src", ReaderKind::SR, 12, false},
    {".si5", ReaderKind::SR, 5, true},    {".si6", ReaderKind::SR, 6, true},    {".si7", ReaderKind::SR, 7, true},
    {".si8", ReaderKind::SR, 8, true},    {".sia", ReaderKind::SR, 10, true},   {".sic", ReaderKind::SR, 12, true},
    {".sc2", ReaderKind::SC, 2, false},   {".sc3", ReaderKind::SC, 3, false},   {".sc5", ReaderKind::SC, 5, false},
    {".sc6", ReaderKind::SC, 6, false},   {".sc7", ReaderKind::SC, 7, false},   {".sc8", ReaderKind::SC, 8, false},
    {".sca", ReaderKind::SC, 10, false},  {".scc", ReaderKind::SC, 12, false},  {".sk5", ReaderKind::SC, 5, true},
    {".sk6", ReaderKind::SC, 6, true},    {".sk7", ReaderKind::SC, 7, true},    {".sk8", ReaderKind::SC, 8, true},
    {".ska", ReaderKind::SC, 10, true},   {".skc", ReaderKind::SC, 12, true},
};

const ReaderRow *poFindReaderRow(const char *path)
{
    for (const ReaderRow &row : kReaderRows)
        if (bEndsWith(path, row.extension))
            return &row;
    return nullptr;
}

// A companion for reading, by the name in the path's own letter case or,
// failing that, with the lower-case extension that the writer gives it (on a
// case-sensitive file system PIC.SI5 is saved with PIC.sj5, not PIC.SJ5).
FILE *poOpenCompanion(const char *name)
{
    FILE *file = poOpenRegularFile(name);
    if (file)
        return file;
    Name lower(strdup(name));
    const size_t length = strlen(lower.get());
    bool changed = false;
    for (size_t i = length >= 3 ? length - 3 : 0; i < length; i++)
        if (lower.get()[i] >= 'A' && lower.get()[i] <= 'Z') {
            lower.get()[i] = static_cast<char>(lower.get()[i] + 32);
            changed = true;
        }
    return changed ? poOpenRegularFile(lower.get()) : nullptr;
}

} // namespace

const char *pcGetScreenSuffix(uint32_t screen)
{
    return screen < ScreenMode::Count ? kScreenSuffixes[screen] : nullptr;
}

static ColorError oWriteUnguarded(const Image *source, const char *path, const ConversionSettings *settings,
                                  FILE *rawStream)
{
    const ColorError none = {0.0, 0.0, 0.0};
    if (!source || !path || !settings)
        return none;
    // Refusals come before any file is opened, so that a save that would
    // write nothing leaves the file already at the path alone.
    const uint32_t type = settings->ConversionType;
    if (type >= ConversionType::Count) {
        vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unhandled conversion type.");
        return none;
    }
    const char *suffix = pcGetScreenSuffix(settings->ScreenMode);
    if (bConvertsToScreen(type) && !suffix) {
        vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unhandled screen type.");
        return none;
    }
    if (type == ConversionType::RES && settings->ResourceMode >= ResourceMode::Count) {
        vReportError("readerwriter", "oWriteImageToFile", __LINE__, "Unhandled resource mode.");
        return none;
    }

    Name extension = oOutputExtension(type, suffix, settings->bIsInterlaced());
    Name name(bEndsWith(path, extension.get()) ? strdup(path) : pcConcatenate(path, extension.get()));
    if (type == ConversionType::SR)
        return oWriteSR(source, name.get(), suffix, settings);
    if (type == ConversionType::SC)
        return oWriteSC(source, name.get(), suffix, settings);
    if (type == ConversionType::TAV)
        return oWriteTAV(source, name.get(), settings);
    return oWriteSingle(source, name.get(), settings, type == ConversionType::RAW ? rawStream : nullptr);
}

ColorError oWriteImageToFile(const Image *source, const char *path, const ConversionSettings *settings,
                             FILE *rawStream)
{
    return oGuardAllocation("readerwriter", "oWriteImageToFile", __LINE__, "the conversion", ColorError{0.0, 0.0, 0.0},
                            [&] { return oWriteUnguarded(source, path, settings, rawStream); });
}

static Image *poReadUnguarded(const char *path, const ConversionSettings *settings, JPEGDataEnd *dataEnd)
{
    if (!path || !settings)
        return nullptr;
    // A folder or a device opens but holds no picture.
    const Stream file(poOpenRegularFile(path));
    if (!file) {
        vReportError("readerwriter", "poReadImageFromFile", __LINE__, "Unable to open %s.", path);
        return nullptr;
    }
    const ReaderRow *row = poFindReaderRow(path);
    Stream second, palette;
    Image *image = nullptr;
    if (row) {
        if (row->interlaced) {
            Name secondName(pcReplaceTail(path, -2, row->kind == ReaderKind::SR ? "j" : "l"));
            second.reset(poOpenCompanion(secondName.get()));
            if (!second)
                vReportError("readerwriter", "poReadImageFromFile", __LINE__, "Unable to open %s.", secondName.get());
        }
        if (row->kind == ReaderKind::SR) {
            Name paletteName(pcReplaceTail(path, -3, second ? "pi" : "pl"));
            palette.reset(poOpenCompanion(paletteName.get()));
        }
        switch (row->kind) {
        case ReaderKind::PNG:
            image = poReadImageFromPNGFile(file.get());
            break;
        case ReaderKind::JPG:
            image = poReadImageFromJPGFile(file.get(), dataEnd);
            break;
        case ReaderKind::ZEM:
            image = poReadImageFromZEMFile(file.get(), settings, nullptr);
            break;
        case ReaderKind::SR:
            image = poReadImageFromSRFile(row->screen, settings, file.get(), palette.get(), second.get(), nullptr);
            break;
        case ReaderKind::SC:
            image = poReadImageFromSCFile(row->screen, settings, file.get(), second.get(), nullptr);
            break;
        default:
            break;
        }
    }
    if (image) {
        // "Auto" keeps the picture's own aspect.
        vSetAutoInputAspectRatio(image->pixelAspectRatio);
        settings->vGetInputAspectRatio(&image->pixelAspectRatio);
    }
    return image;
}

Image *poReadImageFromFile(const char *path, const ConversionSettings *settings, JPEGDataEnd *dataEnd)
{
    JPEGDataEnd found;
    Image *image = oGuardAllocation("readerwriter", "poReadImageFromFile", __LINE__, "the picture",
                                    static_cast<Image *>(nullptr),
                                    [&] { return poReadUnguarded(path, settings, &found); });
    if (dataEnd)
        *dataEnd = image ? found : JPEGDataEnd();
    return image;
}
