#ifndef ZEM_GOLDEN_SHA256_H
#define ZEM_GOLDEN_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4), fed in pieces of any size.
class Sha256 {
public:
    Sha256();
    void vAdd(const void *data, size_t size);
    // The digest of everything added, as 64 lower-case hex digits. The object
    // is spent afterwards.
    std::string sFinishHex();

private:
    void vCompress(const uint8_t *block);

    uint32_t state_[8];
    uint64_t length_; // bytes added
    uint8_t block_[64];
    size_t used_; // bytes waiting in block_
};

// The hex digest of size bytes at data.
std::string sSha256Hex(const void *data, size_t size);

#endif
