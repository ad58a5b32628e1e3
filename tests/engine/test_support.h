#ifndef ZEM_TEST_SUPPORT_H
#define ZEM_TEST_SUPPORT_H

#include "image.h"
#include "testphoto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

// A full disk for the files this process writes while it lives: a write
// that would make a file longer than bytes fails (EFBIG) instead of ending
// the process. It holds for root too, where read-only permissions do not.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return active_; }

private:
    rlimit saved_;
    void (*previous_)(int);
    bool active_;
};

// What this process writes to stderr while it lives, held in a pipe rather
// than in a file, which a FileSizeLimit would cut short. For reports, which
// fit the pipe's buffer.
class PipedStderr {
public:
    PipedStderr()
    {
        fflush(stderr);
        saved_ = dup(2);
        if (saved_ >= 0 && pipe(ends_) == 0)
            dup2(ends_[1], 2);
    }
    ~PipedStderr() { text(); }
    PipedStderr(const PipedStderr &) = delete;
    PipedStderr &operator=(const PipedStderr &) = delete;
    // Everything written so far; stderr is its own again.
    const std::string &text()
    {
        if (saved_ < 0)
            return text_;
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        close(ends_[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(ends_[0], buffer, sizeof(buffer))) > 0)
            text_.append(buffer, static_cast<size_t>(n));
        close(ends_[0]);
        return text_;
    }

private:
    int saved_ = -1;
    int ends_[2] = {-1, -1};
    std::string text_;
};

// A temporary folder removed with everything in it when the test ends.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/zemtest.XXXXXX";
        const char *made = mkdtemp(pattern);
        if (made)
            path_ = made;
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            if (system(command.c_str()) != 0) {
            }
        }
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Every name in a folder, sorted.
inline std::vector<std::string> folderNames(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *d = opendir(folder.c_str());
    if (!d)
        return names;
    while (const dirent *entry = readdir(d))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> folderNames(const TempDir &dir)
{
    return folderNames(dir.path());
}

inline std::vector<uint8_t> readFileBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

inline bool writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// An unnamed temporary file holding bytes, positioned at its start, or null.
// Closing it removes it.
inline FILE *openBytesAsFile(const std::vector<uint8_t> &bytes)
{
    FILE *f = tmpfile();
    if (!f)
        return nullptr;
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        fclose(f);
        return nullptr;
    }
    rewind(f);
    return f;
}

// A source that never runs dry, as a device of zeros does: prefix, then the
// fill byte over and over. It ends only after cap bytes, so that a reader
// that never stops still returns and can be caught; given counts what was
// taken.
struct EndlessSource {
    std::vector<uint8_t> prefix;
    uint8_t fill = 0;
    size_t cap = 0;
    size_t given = 0;
};

inline FILE *openEndless(EndlessSource *source)
{
    cookie_io_functions_t functions = {};
    functions.read = [](void *cookie, char *buffer, size_t size) -> ssize_t {
        EndlessSource *s = static_cast<EndlessSource *>(cookie);
        size_t n = 0;
        for (; n < size && s->given < s->cap; n++, s->given++)
            buffer[n] = static_cast<char>(s->given < s->prefix.size() ? s->prefix[s->given] : s->fill);
        return static_cast<ssize_t>(n);
    };
    return fopencookie(source, "rb", functions);
}

inline bool fileExists(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    fclose(f);
    return true;
}

// A width x height RGB picture of the given colours, row by row from the top.
inline std::unique_ptr<Image> picture(int32_t width, int32_t height, const std::vector<Color> &colors,
                                      double aspect = 1.0)
{
    std::unique_ptr<Image> image(new Image(width, height, 3, 0, aspect));
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            image->vSetPixel(x, y, colors[static_cast<size_t>(y * width + x)]);
    return image;
}

// Every pixel of a picture, row by row from the top.
inline std::vector<Color> previewColors(const Image &preview)
{
    std::vector<Color> colors;
    for (int32_t y = 0; y < preview.height; y++)
        for (int32_t x = 0; x < preview.width; x++)
            colors.push_back(preview.oGetPixel(x, y));
    return colors;
}

// The same R, G and B one for one; the fourth bytes may differ.
inline bool sameColors(const std::vector<Color> &a, const std::vector<Color> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].R != b[i].R || a[i].G != b[i].G || a[i].B != b[i].B)
            return false;
    return true;
}

inline bool sameBits(double a, double b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

inline ::testing::AssertionResult colorIs(const Color &c, int r, int g, int b, int a)
{
    if (c.R == r && c.G == g && c.B == b && c.A == a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour is (" << int(c.R) << ", " << int(c.G) << ", " << int(c.B)
                                         << ", " << int(c.A) << "), wanted (" << r << ", " << g << ", " << b
                                         << ", " << a << ")";
}

#endif
