#ifndef ZEM_PORTABLE_H
#define ZEM_PORTABLE_H

// What the engine asks of the compiler beyond standard C++17, in one place:
// GCC and Clang take the builtins, MSVC its intrinsics, and any other
// compiler a plain fallback that gives the same values. (The printf check of
// the error report is error.h's own: the window includes that header and
// none of the engine's inside.)

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#if defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#endif
#endif

// Plain forms of the two below, for a compiler with neither a builtin nor an
// intrinsic for them; the tests hold them to the builtins.
inline uint64_t iMultiplyHigh64Plain(uint64_t a, uint64_t b)
{
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow;
    const uint64_t lowHigh = aLow * bHigh;
    const uint64_t highLow = aHigh * bLow;
    // At most three 32-bit values: no carry is lost.
    const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    return aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
}

inline int32_t iCountTrailingZeros64Plain(uint64_t v)
{
    int32_t n = 0;
    while ((v & 1u) == 0) {
        v >>= 1;
        n++;
    }
    return n;
}

// The upper 64 bits of the 128-bit product a*b: a division by a constant
// done as a multiplication by its reciprocal.
inline uint64_t iMultiplyHigh64(uint64_t a, uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
    return __umulh(a, b);
#else
    return iMultiplyHigh64Plain(a, b);
#endif
}

// The index of the lowest set bit of v, which must not be 0.
inline int32_t iCountTrailingZeros64(uint64_t v)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(v);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
    unsigned long index;
    _BitScanForward64(&index, v);
    return static_cast<int32_t>(index);
#elif defined(_MSC_VER)
    unsigned long index;
    if (_BitScanForward(&index, static_cast<unsigned long>(v)))
        return static_cast<int32_t>(index);
    _BitScanForward(&index, static_cast<unsigned long>(v >> 32));
    return 32 + static_cast<int32_t>(index);
#else
    return iCountTrailingZeros64Plain(v);
#endif
}

// 1 where the bytes of a word lie in memory lowest first, so that the lowest
// differing byte of two words loaded from memory is the first one that
// differs.
#if (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) || defined(_MSC_VER)
#define ZEM_LITTLE_ENDIAN 1
#else
#define ZEM_LITTLE_ENDIAN 0
#endif

// Asks for the cache line at address to be fetched for writing; only a hint,
// and nothing where the compiler has no way to give it.
#if defined(__GNUC__) || defined(__clang__)
#define ZEM_PREFETCH_FOR_WRITE(address) __builtin_prefetch((address), 1)
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#define ZEM_PREFETCH_FOR_WRITE(address) _mm_prefetch(reinterpret_cast<const char *>(address), _MM_HINT_T0)
#else
#define ZEM_PREFETCH_FOR_WRITE(address) ((void)(address))
#endif

// Tells the processor that the thread is spinning on a value another thread
// writes, so that the spin leaves the core's other thread room and ends
// promptly once the value changes.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define ZEM_SPIN_PAUSE() __builtin_ia32_pause()
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#define ZEM_SPIN_PAUSE() _mm_pause()
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__aarch64__) || (defined(__arm__) && __ARM_ARCH >= 7))
#define ZEM_SPIN_PAUSE() __asm__ __volatile__("yield" ::: "memory")
#elif defined(_MSC_VER) && (defined(_M_ARM64) || defined(_M_ARM))
#define ZEM_SPIN_PAUSE() __yield()
#else
#define ZEM_SPIN_PAUSE() ((void)0)
#endif

// Keeps a function out of line, before its declaration:
// ZEM_NOINLINE int iFunction();
#if defined(__GNUC__) || defined(__clang__)
#define ZEM_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define ZEM_NOINLINE __declspec(noinline)
#else
#define ZEM_NOINLINE
#endif

// Puts a function into every caller, for a hot one with more than one
// caller: ZEM_ALWAYS_INLINE void vFunction();
#if defined(__GNUC__) || defined(__clang__)
#define ZEM_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define ZEM_ALWAYS_INLINE __forceinline
#else
#define ZEM_ALWAYS_INLINE inline
#endif

// The value v, read back from a volatile object: every compiler must load it
// as stored at run time, so nothing computed from it can be worked out while
// compiling. For values whose bits must come from the C library's maths
// functions as they run, not from the compiler's own evaluation of them.
inline double dOpaque(double v)
{
    volatile double stored = v;
    return stored;
}

#endif
