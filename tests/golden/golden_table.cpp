/*
 * Turns an output's bytes into a compact pinned record, checks produced bytes against it, says in
 * words where they first depart, and stores the records as a text table. oPinOutput keeps outputs
 * of up to 64 bytes whole. Larger outputs keep only the full SHA-256 and 8-digit hashes of at most
 * 32 equal chunks. bMatchesPinned decides from length and full hash alone, and sDescribeDifference
 * then works from the old bytes when it has them, else from the chunk hashes. GoldenTable keeps
 * entries in insertion order with a map from "case output" to their position, and bWrite and bRead
 * round-trip each record as one line.
 */
#include "golden_table.h"

#include "sha256.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

const char kHex[] = "0123456789abcdef";

std::string sHex(const std::vector<uint8_t> &bytes)
{
    std::string text;
    for (uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

// Only lower-case digits from kHex are accepted, so an odd length or any other character gives
// false. For example, "0aff" gives {0x0a, 0xff}.
bool bFromHex(const std::string &text, std::vector<uint8_t> *bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const size_t high = std::string(kHex).find(text[i]);
        const size_t low = std::string(kHex).find(text[i + 1]);
        if (high == std::string::npos || low == std::string::npos)
            return false;
        bytes->push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// Doubles from 256 until the chunk count, rounded up, is at most kMaxChunks. For 10000 bytes, 256
// gives 40 chunks and 512 gives 20, so the result is 512.
uint64_t iChunkSizeFor(uint64_t length)
{
    uint64_t size = 256;
    while ((length + size - 1) / size > PinnedOutput::kMaxChunks)
        size *= 2;
    return size;
}

// The chunk is cut at the end of bytes, so the last one may be shorter than size. Only 8 hex
// digits of its hash are kept.
std::string sChunkHash(const std::vector<uint8_t> &bytes, uint64_t start, uint64_t size)
{
    const uint64_t end = start + size < bytes.size() ? start + size : bytes.size();
    return sSha256Hex(bytes.data() + start, static_cast<size_t>(end - start)).substr(0, 8);
}

// The byte at offset as a pixel and channel when the output is a picture.
std::string sWhereInPicture(const GoldenOutput &produced, uint64_t offset)
{
    if (produced.rowBytes <= 0 || produced.pixelBytes <= 0)
        return "";
    const uint64_t row = static_cast<uint64_t>(produced.rowBytes);
    // For offset 5000 with 300-byte rows and 3-byte pixels, the byte is 200 bytes into row 16,
    // which is pixel 66, channel 2.
    const uint64_t inRow = offset % row;
    std::ostringstream text;
    text << " (pixel x " << inRow / static_cast<uint64_t>(produced.pixelBytes) << ", y " << offset / row
         << " from the top, channel " << inRow % static_cast<uint64_t>(produced.pixelBytes) << ")";
    return text.str();
}

std::string sRowsInPicture(const GoldenOutput &produced, uint64_t start, uint64_t end)
{
    if (produced.rowBytes <= 0)
        return "";
    const uint64_t row = static_cast<uint64_t>(produced.rowBytes);
    std::ostringstream text;
    // end is one past the last byte. For example, bytes 4608..5119 with 300-byte rows give rows
    // 15..17.
    text << " (rows " << start / row << ".." << (end - 1) / row << " from the top)";
    return text.str();
}

std::string sByte(uint8_t value)
{
    char text[8];
    snprintf(text, sizeof(text), "0x%02x", value);
    return text;
}

} // namespace

// chunkSize stays 0 for whole records, which is how every other function tells the two forms
// apart.
PinnedOutput oPinOutput(const std::vector<uint8_t> &bytes)
{
    PinnedOutput pinned;
    pinned.length = bytes.size();
    pinned.sha256 = sSha256Hex(bytes.data(), bytes.size());
    if (bytes.size() <= PinnedOutput::kWholeBytes) {
        pinned.bytes = bytes;
        return pinned;
    }
    pinned.chunkSize = iChunkSizeFor(bytes.size());
    for (uint64_t start = 0; start < bytes.size(); start += pinned.chunkSize)
        pinned.chunks.push_back(sChunkHash(bytes, start, pinned.chunkSize));
    return pinned;
}

bool bMatchesPinned(const PinnedOutput &pinned, const std::vector<uint8_t> &bytes)
{
    return bytes.size() == pinned.length && sSha256Hex(bytes.data(), bytes.size()) == pinned.sha256;
}

std::string sDescribeDifference(const PinnedOutput &pinned, const GoldenOutput &produced,
                                const std::vector<uint8_t> *expected)
{
    const std::vector<uint8_t> &now = produced.bytes;
    // A whole record holds its old bytes, so they stand in when the caller has none.
    if (!expected && pinned.chunkSize == 0)
        expected = &pinned.bytes;
    std::ostringstream text;
    if (now.size() != pinned.length)
        text << "length " << now.size() << ", pinned " << pinned.length << "; ";
    if (expected) {
        const size_t common = now.size() < expected->size() ? now.size() : expected->size();
        size_t i = 0;
        // Scans the common prefix; pinned {1,2,3} against {1,2,4} stops at 2. When the whole
        // prefix agrees, only the length differs.
        while (i < common && now[i] == (*expected)[i])
            i++;
        if (i < common)
            text << "first differing byte " << i << sWhereInPicture(produced, i) << ": pinned "
                 << sByte((*expected)[i]) << ", now " << sByte(now[i]);
        else
            text << "the first " << common << " bytes are as pinned";
        return text.str();
    }
    // Only the chunk hashes: the first chunk whose hash differs holds the
    // first differing byte.
    uint64_t start = 0;
    for (const std::string &hash : pinned.chunks) {
        const uint64_t end = start + pinned.chunkSize < pinned.length ? start + pinned.chunkSize : pinned.length;
        // A chunk fails when the produced output ends inside it or its short hash differs. With
        // 10000 bytes in 512-byte chunks and byte 5000 changed, chunk 9 fails, covering bytes
        // 4608..5119.
        if (end > now.size() || sChunkHash(now, start, end - start) != hash) {
            const uint64_t last = end < now.size() ? end : now.size();
            // The produced output ended at or before this chunk, and earlier chunks matched
            // everything it has.
            if (last <= start) {
                text << "the first " << now.size() << " bytes are as pinned";
            } else {
                text << "first differing byte within bytes " << start << ".." << last - 1
                     << sRowsInPicture(produced, start, last);
            }
            return text.str();
        }
        start = end;
    }
    text << "the first " << pinned.length << " bytes are as pinned";
    return text.str();
}

bool GoldenTable::bRead(const std::string &path, std::string *error)
{
    entries_.clear();
    index_.clear();
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    // Counts comments and blank lines too, so the error names the line as it stands in the file.
    int number = 0;
    while (std::getline(file, line)) {
        number++;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string caseName, outputName, detail;
        PinnedOutput pinned;
        // A missing field sets fail; for example, "a b 1" stops at the hash.
        fields >> caseName >> outputName >> pinned.length >> pinned.sha256 >> detail;
        bool good = !fields.fail() && pinned.sha256.size() == 64;
        if (good && detail.compare(0, 2, "x:") == 0) {
            good = bFromHex(detail.substr(2), &pinned.bytes) && pinned.bytes.size() == pinned.length;
        } else if (good && detail[0] == 'c') {
            const size_t colon = detail.find(':');
            good = colon != std::string::npos;
            if (good) {
                // In the chunked form "c<size>:<h1>,<h2>,...", the hash count must be length
                // divided by size, rounded up, as oPinOutput makes it.
                pinned.chunkSize = std::stoull(detail.substr(1, colon - 1));
                std::istringstream hashes(detail.substr(colon + 1));
                std::string hash;
                while (std::getline(hashes, hash, ','))
                    pinned.chunks.push_back(hash);
                good = pinned.chunkSize > 0 &&
                       pinned.chunks.size() == (pinned.length + pinned.chunkSize - 1) / pinned.chunkSize;
            }
        } else {
            good = false;
        }
        // Repeats are refused here because vAdd would let the later line take over the index.
        if (!good || poFind(caseName, outputName)) {
            *error = path + ":" + std::to_string(number) + ": malformed or repeated line";
            return false;
        }
        vAdd(caseName, outputName, pinned);
    }
    return true;
}

bool GoldenTable::bWrite(const std::string &path) const
{
    std::ofstream file(path, std::ios::trunc);
    file << "# The pinned outputs of the golden cases (tests/golden/golden_cases.cpp).\n"
            "# Written by tests/golden/regenerate.sh: never edit a line by hand.\n"
            "# case output length sha256 x:<the bytes> | c<chunk size>:<hashes of the chunks>\n";
    for (const GoldenEntry &entry : entries_) {
        const PinnedOutput &p = entry.pinned;
        file << entry.caseName << ' ' << entry.outputName << ' ' << p.length << ' ' << p.sha256 << ' ';
        // The x: or c prefix written here is what bRead uses to tell the two forms apart.
        if (p.chunkSize == 0) {
            file << "x:" << sHex(p.bytes);
        } else {
            file << 'c' << p.chunkSize << ':';
            for (size_t i = 0; i < p.chunks.size(); i++)
                file << (i ? "," : "") << p.chunks[i];
        }
        file << '\n';
    }
    file.close();
    return !file.fail();
}

const PinnedOutput *GoldenTable::poFind(const std::string &caseName, const std::string &outputName) const
{
    const auto found = index_.find(caseName + ' ' + outputName);
    // The pointer is into entries_, so it stays valid only until the next vAdd, which may
    // reallocate.
    return found == index_.end() ? nullptr : &entries_[found->second].pinned;
}

void GoldenTable::vAdd(const std::string &caseName, const std::string &outputName, const PinnedOutput &pinned)
{
    // The index is the position the entry is about to take; no check for repeats is made here.
    index_[caseName + ' ' + outputName] = entries_.size();
    entries_.push_back({caseName, outputName, pinned});
}
