#ifndef ZEM_KEPTBLOCKS_H
#define ZEM_KEPTBLOCKS_H

#include <cstddef>
#include <type_traits>

// Blocks of working memory kept from one conversion to the next. A table of
// megabytes that a conversion makes for each of its workers, if freed after
// every conversion, comes back from the system as fresh pages whose first
// writes fault one by one; on several threads at once those faults cost
// more than the work itself. A few such blocks are kept instead (at most
// kMaxKeptBlocks; one given back beyond that is freed).
constexpr int kMaxKeptBlocks = 16;

// A block of at least bytes bytes, of undefined content: a kept one if one
// is large enough, else a new one; null when there is no memory.
// *blockBytes receives the block's own size, at least bytes (0 for null): a
// kept block may be larger than what was asked for.
void *poTakeKeptBlock(size_t bytes, size_t *blockBytes);

// Gives back a block from poTakeKeptBlock with the size that it gave for the
// block, so that a large block lent to a small request stays available for
// large ones; null is nothing.
void vKeepBlock(void *block, size_t blockBytes);

// An array of Ts in a kept block for as long as this lives, given back when
// it goes. Its content is undefined: nothing is constructed in it. Null when
// there was no memory.
template <typename T> class KeptArray {
    static_assert(std::is_trivially_copyable<T>::value, "a kept block holds plain values");

public:
    KeptArray() = default;
    explicit KeptArray(size_t count) { vTake(count); }
    ~KeptArray() { vKeepBlock(data_, bytes_); }
    KeptArray(const KeptArray &) = delete;
    KeptArray &operator=(const KeptArray &) = delete;

    // Gives back what it held, then takes room for count Ts.
    void vTake(size_t count)
    {
        vKeepBlock(data_, bytes_);
        data_ = static_cast<T *>(poTakeKeptBlock(count * sizeof(T), &bytes_));
    }
    T *get() const { return data_; }
    T &operator[](size_t i) const { return data_[i]; }

private:
    T *data_ = nullptr;
    size_t bytes_ = 0;
};

#endif
