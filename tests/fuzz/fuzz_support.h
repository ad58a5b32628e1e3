#ifndef ZEM_FUZZ_SUPPORT_H
#define ZEM_FUZZ_SUPPORT_H

#include "image.h"
#include "palette.h"
#include "settings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// A broken promise of the code under test: libFuzzer reports the abort as a
// crash and keeps the input.
#define FUZZ_CHECK(condition)                                                                                  \
    do {                                                                                                       \
        if (!(condition)) {                                                                                    \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                      \
            abort();                                                                                           \
        }                                                                                                      \
    } while (0)

// Takes the fuzzer's bytes in order: selector bytes and 16-bit lengths first,
// then pieces. Past the end every byte is 0 and every piece empty, so that
// any input means something.
class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint8_t iByte()
    {
        if (size_ == 0)
            return 0;
        size_--;
        return *data_++;
    }
    uint32_t iWord()
    {
        const uint32_t low = iByte();
        return low | static_cast<uint32_t>(iByte()) << 8;
    }

    struct Piece {
        const uint8_t *data;
        size_t size;
    };
    // The next length bytes, or as many as are left.
    Piece oTake(size_t length)
    {
        if (length > size_)
            length = size_;
        const Piece piece = {data_, length};
        data_ += length;
        size_ -= length;
        return piece;
    }
    Piece oRest() { return oTake(size_); }

private:
    const uint8_t *data_;
    size_t size_;
};

// The inputs of the SC and SR targets (and what the seed maker writes for
// them): a mode byte, the 16-bit little-endian lengths of the palette file
// and of the second page, those two files, then the main file.
struct ScreenInput {
    // The mode's bits 0-2, as an MSX screen number.
    int32_t screen;
    bool withSecondPage;  // bit 3
    bool withPaletteFile; // bit 4, SR only
    bool withPaletteOut;  // bit 7
    // The defaults, with bits 5-6 as the YJK2RGBInterpolation.
    ConversionSettings settings;
    ByteReader::Piece paletteFile, secondPage, mainFile;
};

constexpr int32_t kScreenNumbers[8] = {2, 3, 5, 6, 7, 8, 10, 12};

inline ScreenInput oReadScreenInput(const uint8_t *data, size_t size)
{
    ByteReader in(data, size);
    ScreenInput input;
    const uint8_t mode = in.iByte();
    input.screen = kScreenNumbers[mode & 7];
    input.withSecondPage = (mode & 8) != 0;
    input.withPaletteFile = (mode & 16) != 0;
    input.settings.vSetDefaults();
    input.settings.YJK2RGBInterpolation = (mode >> 5) & 3;
    input.withPaletteOut = (mode & 128) != 0;
    const uint32_t paletteLength = in.iWord();
    const uint32_t secondLength = in.iWord();
    input.paletteFile = in.oTake(paletteLength);
    input.secondPage = in.oTake(secondLength);
    input.mainFile = in.oRest();
    return input;
}

// A read-only stream over bytes that stay alive as long as it is open.
// fmemopen refuses an empty buffer, so an empty piece reads from /dev/null.
class MemoryFile {
public:
    explicit MemoryFile(ByteReader::Piece piece)
        : file_(piece.size > 0 ? fmemopen(const_cast<uint8_t *>(piece.data), piece.size, "rb")
                               : fopen("/dev/null", "rb"))
    {
        if (!file_)
            abort();
    }
    ~MemoryFile() { fclose(file_); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    FILE *get() const { return file_; }

private:
    FILE *file_;
};

// A folder of the process's own for the readers that take a file name, in
// memory where the system has such a place, removed when the fuzzer exits.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::error_code ignored;
        std::string pattern =
            std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm/zem-fuzz.XXXXXX" : "/tmp/zem-fuzz.XXXXXX";
        if (!mkdtemp(pattern.data()))
            abort();
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string oPath(const std::string &name) const { return path_ + "/" + name; }

    // Writes piece as the file name in the folder; its path.
    std::string oWrite(const std::string &name, ByteReader::Piece piece) const
    {
        const std::string path = oPath(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(piece.data), static_cast<std::streamsize>(piece.size));
        out.close();
        if (!out)
            abort();
        return path;
    }

    // Every file written so far, gone, so that nothing of one input is seen
    // by the next.
    void vEmpty() const
    {
        for (const auto &entry : std::filesystem::directory_iterator(path_))
            std::filesystem::remove(entry.path());
    }

private:
    std::string path_;
};


// What every reader promises of a picture it returns.
inline void vCheckPicture(const Image *picture)
{
    if (!picture)
        return;
    FUZZ_CHECK(picture->width >= 1 && picture->height >= 1);
    FUZZ_CHECK(picture->bytesPerPixel >= 1 && picture->bytesPerPixel <= 4);
    FUZZ_CHECK(std::isfinite(picture->pixelAspectRatio) && picture->pixelAspectRatio > 0.0);
    // The sanitizer catches a pixel buffer shorter than the size says.
    const size_t bytes = static_cast<size_t>(picture->width) * picture->height * picture->bytesPerPixel;
    volatile uint8_t last = picture->pixels[bytes - 1];
    (void)last;
}

// The SC and SR readers decode every screen of the table whatever the files
// hold, and fill the palette asked for.
inline void vCheckScreenPicture(const Image *picture, const Palette &palette)
{
    FUZZ_CHECK(picture != nullptr);
    vCheckPicture(picture);
    FUZZ_CHECK(palette.count == 16);
}

#endif
