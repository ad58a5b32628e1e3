#ifndef ZEM_GOLDEN_TABLE_H
#define ZEM_GOLDEN_TABLE_H

#include "golden_cases.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the table keeps of one output. Only hashes are kept of all but the
// smallest outputs, so that the table stays small; to name where a changed
// output first differs without the old bytes, it keeps the hashes of up to
// kMaxChunks equal pieces too, and with the old bytes at hand (kept by the
// regenerate script) the very byte is named.
struct PinnedOutput {
    uint64_t length = 0;
    std::string sha256;
    // Outputs of up to kWholeBytes bytes are kept whole in bytes, chunkSize 0.
    std::vector<uint8_t> bytes;
    // Larger ones: the first 8 hex digits of each chunk's SHA-256.
    uint64_t chunkSize = 0;
    std::vector<std::string> chunks;

    static constexpr uint64_t kWholeBytes = 64;
    static constexpr uint64_t kMaxChunks = 32;
};

PinnedOutput oPinOutput(const std::vector<uint8_t> &bytes);

// True when bytes are exactly what was pinned.
bool bMatchesPinned(const PinnedOutput &pinned, const std::vector<uint8_t> &bytes);

// Where a produced output first departs from the pinned one, in words:
// "byte 1234 ..." when expected (the pinned bytes, or null) is given or the
// pinned output was kept whole, else the chunk that first differs; pictures
// (rowBytes and pixelBytes not 0) get the pixel or the rows named as well.
std::string sDescribeDifference(const PinnedOutput &pinned, const GoldenOutput &produced,
                                const std::vector<uint8_t> *expected);

// The golden table: for each case name, its outputs by name, in file order.
struct GoldenEntry {
    std::string caseName;
    std::string outputName;
    PinnedOutput pinned;
};

class GoldenTable {
public:
    // Reads the table file; false, with the reason in *error, when it cannot
    // be read or a line is malformed. A missing file gives false too.
    bool bRead(const std::string &path, std::string *error);
    // Writes the table with its heading comment.
    bool bWrite(const std::string &path) const;

    const PinnedOutput *poFind(const std::string &caseName, const std::string &outputName) const;
    void vAdd(const std::string &caseName, const std::string &outputName, const PinnedOutput &pinned);
    const std::vector<GoldenEntry> &entries() const { return entries_; }

private:
    std::vector<GoldenEntry> entries_;
    std::map<std::string, size_t> index_; // "case output" to the entry
};

#endif
