#ifndef ZEM_TEST_SUPPORT_H
#define ZEM_TEST_SUPPORT_H

#include "image.h"
#include "testphoto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

inline bool fileExists(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    fclose(f);
    return true;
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
