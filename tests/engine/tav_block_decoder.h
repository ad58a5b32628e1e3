#ifndef ZEM_TAV_BLOCK_DECODER_H
#define ZEM_TAV_BLOCK_DECODER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoder of packed TAV blocks written from the format alone, for the tests
// of the compressor and of the TAV writer.

struct BlockItem {
    bool match;
    size_t at; // output position where the item starts
    uint32_t offset;
    uint32_t length;
    uint8_t dataByte;
    uint32_t high; // the four control bits of a far offset
};

struct BlockDecoding {
    bool ok = false;
    std::string fault;
    std::vector<uint8_t> bytes;
    std::vector<BlockItem> items;
};

// Decodes a packed block as an MSX player does: control bits from one flag
// byte at a time, most significant first, and data bytes in stream order.
inline BlockDecoding decodeBlock(const std::vector<uint8_t> &block)
{
    BlockDecoding d;
    size_t next = 0;
    uint8_t flags = 0;
    int flagBitsLeft = 0;
    auto controlBit = [&](uint32_t *bit) {
        if (flagBitsLeft == 0) {
            if (next >= block.size())
                return false;
            flags = block[next++];
            flagBitsLeft = 8;
        }
        *bit = (flags >> 7) & 1u;
        flags = static_cast<uint8_t>(flags << 1);
        flagBitsLeft--;
        return true;
    };
    auto dataByte = [&](uint8_t *b) {
        if (next >= block.size())
            return false;
        *b = block[next++];
        return true;
    };
    for (;;) {
        BlockItem item = {};
        item.at = d.bytes.size();
        uint32_t kind;
        if (!controlBit(&kind) || !dataByte(&item.dataByte)) {
            d.fault = "block ends before the end item";
            return d;
        }
        if (kind == 0) {
            d.bytes.push_back(item.dataByte);
            d.items.push_back(item);
            continue;
        }
        item.match = true;
        item.offset = item.dataByte + 1u;
        if (item.dataByte >= 128) {
            for (int i = 0; i < 4; i++) {
                uint32_t bit;
                if (!controlBit(&bit)) {
                    d.fault = "block ends inside an offset";
                    return d;
                }
                item.high = item.high * 2 + bit;
            }
            item.offset = item.high * 128 + (item.dataByte - 128u) + 1u;
        }
        uint32_t k = 0, bit = 1;
        while (bit == 1) {
            if (!controlBit(&bit) || k > 16) {
                d.fault = "bad length code";
                return d;
            }
            k += bit;
        }
        uint32_t v = 0;
        for (uint32_t i = 0; i < k; i++) {
            if (!controlBit(&bit)) {
                d.fault = "block ends inside a length";
                return d;
            }
            v = v * 2 + bit;
        }
        if (k == 16) {
            if (item.dataByte != 0 || v != 0) {
                d.fault = "a length code of 16 bits that is no end item";
                return d;
            }
            break;
        }
        item.length = (1u << k) + v + 1u;
        if (item.offset > d.bytes.size()) {
            d.fault = "offset before the start of the block";
            return d;
        }
        for (uint32_t i = 0; i < item.length; i++)
            d.bytes.push_back(d.bytes[d.bytes.size() - item.offset]);
        d.items.push_back(item);
    }
    if (next != block.size()) {
        d.fault = "bytes after the end item";
        return d;
    }
    if (flags != 0) {
        d.fault = "fill bits are not zero";
        return d;
    }
    d.ok = true;
    return d;
}

#endif
