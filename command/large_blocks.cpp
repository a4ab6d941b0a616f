// The command's large blocks (a picture's pixels, the bytes of the file it
// writes) in transparent huge pages where the system gives them on request
// (madvise mode): the first touch of a 96 MB block then costs some fifty
// faults instead of some twenty thousand. The blocks stay malloc's, freed by
// free; only the advice is added. Every form of the plain operator new and
// delete is replaced, so that each block is released by its own kind. Built
// only without the sanitizers, whose own operator new checks every
// allocation (command/CMakeLists.txt).
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kLargeBlock = size_t{8} << 20;   // malloc maps these fresh

// malloc's block, null when there is no memory.
void* Advised(size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (block && size >= kLargeBlock) {
        // The whole huge pages inside the block, before anything touches them.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHugePage - 1);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    return block;
}

void* Allocate(size_t size) {
    void* block = Advised(size);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Advised(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Advised(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
