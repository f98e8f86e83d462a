#pragma once

// Memory for large buffers that are filled right after they are taken (analysis rasters, frames
// kept for a run backwards). Every first touch of a fresh 4 KB page costs a fault, and on a
// virtual machine a fault costs microseconds: a run that takes a hundred megabytes paid more in
// faults than in the work done in them. Mapped on 2 MB boundaries and marked for transparent huge
// pages, such a buffer takes one fault per 2 MB where the kernel allows it ("madvise" mode, the
// usual default), and is plain memory where it does not.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace zb::LargePages {

// Blocks from this size on are mapped on their own; smaller ones come from the heap.
inline constexpr std::size_t smallest = std::size_t(1) << 20;

// At least `bytes` bytes (more than zero), aligned to 2 MB. Throws std::bad_alloc.
void* allocate(std::size_t bytes);
// A block from `allocate` with the size it was asked for.
void release(void* block, std::size_t bytes) noexcept;

// For vectors of plain values that their owner writes in full before reading: blocks of
// `smallest` and more come from `allocate`, and elements are default-initialised, so a resize
// leaves plain values unset instead of clearing memory that is overwritten anyway.
template <typename T> struct Allocator {
    using value_type = T;

    Allocator() = default;
    template <typename U> Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) >= smallest) return static_cast<T*>(LargePages::allocate(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) >= smallest)
            LargePages::release(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

} // namespace zb::LargePages
