// The command's large blocks (a picture's pixels, the bytes of the file it
// writes) in transparent huge pages where the system gives them on request
// (madvise mode): the first touch of a 96 MB block then costs some fifty
// faults instead of some twenty thousand. The blocks stay malloc's, freed by
// free; only the advice is added. Not in the sanitizers' build, whose own
// operator new checks every allocation.
// GCC says AddressSanitizer is on with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define LARGE_BLOCKS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARGE_BLOCKS_UNDER_ASAN 1
#endif
#endif
#if !defined(LARGE_BLOCKS_UNDER_ASAN)
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kLargeBlock = size_t{8} << 20;   // malloc maps these fresh

void* Allocate(size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    if (size >= kLargeBlock) {
        // The whole huge pages inside the block, before anything touches them.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHugePage - 1);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
#endif
