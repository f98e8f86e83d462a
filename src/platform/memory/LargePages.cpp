#include "platform/memory/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace zb::LargePages {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t pageRounded(std::size_t bytes) {
    constexpr std::size_t page = 4096;
    return (bytes + page - 1) / page * page;
}

} // namespace

void* allocate(std::size_t bytes) {
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
    const std::size_t size = pageRounded(bytes);
    // Mapped with room to move the start to a 2 MB boundary; the rest is given back at once.
    const std::size_t mapped = size + kHugePage;
    void* const whole = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (whole == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(whole);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(whole, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Only advice: where huge pages are off, the block is ordinary memory.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void release(void* block, std::size_t bytes) noexcept {
    if (block) munmap(block, pageRounded(bytes));
}

} // namespace zb::LargePages
