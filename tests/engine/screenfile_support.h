#ifndef ZEM_SCREENFILE_SUPPORT_H
#define ZEM_SCREENFILE_SUPPORT_H

#include "test_support.h"

#include <cstdio>
#include <memory>
#include <vector>

// A BSAVE file: 0xFE, start, end and an execution address of 0 as
// little-endian words, then body.
inline std::vector<uint8_t> bsave(uint32_t start, uint32_t end, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> file(7 + body.size(), 0);
    file[0] = 0xFE;
    file[1] = static_cast<uint8_t>(start);
    file[2] = static_cast<uint8_t>(start >> 8);
    file[3] = static_cast<uint8_t>(end);
    file[4] = static_cast<uint8_t>(end >> 8);
    for (size_t i = 0; i < body.size(); i++)
        file[7 + i] = body[i];
    return file;
}

struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f)
            fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

inline File openBytes(const std::vector<uint8_t> &bytes)
{
    return File(openBytesAsFile(bytes));
}

#endif
