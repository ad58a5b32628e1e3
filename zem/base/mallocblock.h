#ifndef ZEM_MALLOCBLOCK_H
#define ZEM_MALLOCBLOCK_H

#include <cstdlib>
#include <memory>

// The owner of a block from malloc, calloc or realloc, which gives it back
// with free(). For the buffers that keep to the C allocation: calloc hands
// out large zeroed blocks as fresh pages without writing them, and a failed
// allocation gives null, which their users report and get by without.
//     MallocBlock<double[]> row(static_cast<double *>(calloc(n, sizeof(double))));
struct FreeDeleter {
    void operator()(void *block) const { free(block); }
};

template <typename T> using MallocBlock = std::unique_ptr<T, FreeDeleter>;

#endif
