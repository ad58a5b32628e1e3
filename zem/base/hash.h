#ifndef ZEM_HASH_H
#define ZEM_HASH_H

#include <cstdint>

// The slot of a 32-bit key in a table of 2^bits slots (bits 1 to 32): the
// top bits of the key times 2^32 over the golden ratio. The 256 keys that
// differ in one byte only (a colour's red, or its blue) lie at least 1.96/1024
// of the range apart after the multiplication, so in any table of 2^10 slots
// or more they take 256 different slots, whatever the other bytes hold.
inline uint32_t iHashSlot(uint32_t key, uint32_t bits)
{
    return (key * 2654435761u) >> (32 - bits);
}

#endif
