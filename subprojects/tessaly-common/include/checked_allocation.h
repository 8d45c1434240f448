// Checked and aligned allocation.
//
// Buffers handed to a drive come from safe_calloc_aligned with the device's
// minimum alignment and go back through free_Aligned_Buffer. The "safe_" forms
// are checked (short-form macros supply the call site; a zero size, zero count
// or overflowing product is a violation, error 22, and gives null); the plain
// helpers return null for such sizes without a report. Exhausted memory is
// never reported: the caller sees null.
#pragma once

#include "memory_safety.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The memory page size, or 0 when the system cannot tell.
size_t get_System_Pagesize();

// Plain helpers: the alignment must be a non-zero power of two (null otherwise).
// Blocks are the size rounded up to a multiple of the alignment.
void* malloc_aligned(size_t size, size_t alignment);
// Null when count * size is 0 or overflows; the whole block is zeroed.
void* calloc_aligned(size_t count, size_t size, size_t alignment);
void* malloc_page_aligned(size_t size);
void* calloc_page_aligned(size_t count, size_t size);
// A new block holding the first min(originalSize, size) bytes of the old one;
// the old block is released. Size 0 releases the block and gives null. When no
// new block can be had, null and the old block stays the caller's.
void* realloc_aligned(void* alignedPtr, size_t originalSize, size_t size, size_t alignment);
void* realloc_page_aligned(void* alignedPtr, size_t originalSize, size_t size);
// Releases a block of any allocator here (null is accepted).
void free_Aligned_Buffer(void* alignedPtr);

// Alignment the checked aligned forms use: at least 8, rounded up to a power of two.
size_t normalized_Alignment(size_t alignment);

void* safe_malloc_impl(size_t size, const char* file, const char* function, int line, const char* expression);
void* safe_calloc_impl(size_t count, size_t size, const char* file, const char* function, int line,
                       const char* expression);
// Null block: a new block. Size 0: the block is released, null returned.
// Failure: null, the old block stays valid.
void* safe_realloc_impl(void* block, size_t size, const char* file, const char* function, int line,
                        const char* expression);
// As safe_realloc, but a failed resize releases the old block; the caller's
// pointer is set to null on release and to the new block on success.
void* safe_reallocf_impl(void** block, size_t size, const char* file, const char* function, int line,
                         const char* expression);
void* safe_malloc_aligned_impl(size_t size, size_t alignment, const char* file, const char* function, int line,
                               const char* expression);
// Zero-filled block of count * size bytes (rounded up to the alignment).
void* safe_calloc_aligned_impl(size_t count, size_t size, size_t alignment, const char* file, const char* function,
                               int line, const char* expression);
void* safe_malloc_page_aligned_impl(size_t size, const char* file, const char* function, int line,
                                    const char* expression);
void* safe_calloc_page_aligned_impl(size_t count, size_t size, const char* file, const char* function, int line,
                                    const char* expression);
void* safe_realloc_aligned_impl(void* alignedPtr, size_t originalSize, size_t size, size_t alignment,
                                const char* file, const char* function, int line, const char* expression);
void* safe_reallocf_aligned_impl(void** alignedPtr, size_t originalSize, size_t size, size_t alignment,
                                 const char* file, const char* function, int line, const char* expression);
void* safe_realloc_page_aligned_impl(void* alignedPtr, size_t originalSize, size_t size, const char* file,
                                     const char* function, int line, const char* expression);
void* safe_reallocf_page_aligned_impl(void** alignedPtr, size_t originalSize, size_t size, const char* file,
                                      const char* function, int line, const char* expression);

#define safe_malloc(...) safe_malloc_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_malloc(" #__VA_ARGS__ ")"))
#define safe_calloc(...) safe_calloc_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_calloc(" #__VA_ARGS__ ")"))
#define safe_realloc(...) safe_realloc_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_realloc(" #__VA_ARGS__ ")"))
#define safe_reallocf(...) safe_reallocf_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_reallocf(" #__VA_ARGS__ ")"))
#define safe_malloc_aligned(...) \
    safe_malloc_aligned_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_malloc_aligned(" #__VA_ARGS__ ")"))
#define safe_calloc_aligned(...) \
    safe_calloc_aligned_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_calloc_aligned(" #__VA_ARGS__ ")"))
#define safe_malloc_page_aligned(...) \
    safe_malloc_page_aligned_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_malloc_page_aligned(" #__VA_ARGS__ ")"))
#define safe_calloc_page_aligned(...) \
    safe_calloc_page_aligned_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_calloc_page_aligned(" #__VA_ARGS__ ")"))
#define safe_realloc_aligned(...) \
    safe_realloc_aligned_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_realloc_aligned(" #__VA_ARGS__ ")"))
#define safe_reallocf_aligned(...) \
    safe_reallocf_aligned_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_reallocf_aligned(" #__VA_ARGS__ ")"))
#define safe_realloc_page_aligned(...) \
    safe_realloc_page_aligned_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_realloc_page_aligned(" #__VA_ARGS__ ")"))
#define safe_reallocf_page_aligned(...) \
    safe_reallocf_page_aligned_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_reallocf_page_aligned(" #__VA_ARGS__ ")"))

// RAII owner of a block from the aligned allocators.
struct AlignedBufferDeleter
{
    void operator()(void* block) const noexcept { free_Aligned_Buffer(block); }
};
using tAlignedBuffer = std::unique_ptr<uint8_t[], AlignedBufferDeleter>;

// A zeroed buffer of length bytes with the (normalised) alignment, or an empty
// one when length is 0 or memory is short. No violation is reported, so a
// length taken from drive data is safe to pass.
tAlignedBuffer make_Zeroed_Aligned_Buffer(size_t length, size_t alignment);
