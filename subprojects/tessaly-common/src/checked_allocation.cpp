/*
 * Allocates, resizes and releases heap blocks, either plain or aligned to a power of two or the
 * page size. Aligned requests end in malloc_aligned, which pads the size. Aligned resizes go
 * through resize_Aligned, which builds a new block, copies and frees the old one, so callers must
 * pass the old size. The checked forms report a zero size or an overflowing product when they are
 * asked for a new block, then return null. After a failed resize the caller still owns the old
 * block, except in the reallocf forms, which free it and store null.
 */
#include "checked_allocation.h"

#include "constraint_report.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
// Subtracting 1 clears the lowest set bit and sets those below it, so the AND is zero only if that
// was the sole bit: 16 & 15 is 0, but 12 & 11 is 8. Zero would pass the AND and needs its own
// test.
bool is_Power_Of_Two(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// size rounded up to a multiple of alignment, or 0 when that overflows.
size_t rounded_Size(size_t size, size_t alignment)
{
    // For 4100 bytes at alignment 4096 the remainder is 4 and the padding 4092, which gives 8192.
    // The alignment must not be 0, as that would divide by zero; malloc_aligned refuses such a
    // value before it calls this.
    const size_t remainder = size % alignment;
    if (remainder == 0)
    {
        return size;
    }
    const size_t padding = alignment - remainder;
    // Compared by subtraction because size + padding could itself wrap round to a small number.
    return size > SIZE_MAX - padding ? 0 : size + padding;
}

bool product_Overflows(size_t count, size_t size)
{
    // Division finds the overflow without doing the multiplication that would wrap. The test of
    // size comes first to keep the division from dividing by zero.
    return size != 0 && count > SIZE_MAX / size;
}

// The aligned resize shared by the plain and the checked forms (the checked
// ones may fill the whole rounded block).
void* resize_Aligned(void* oldBlock, size_t originalSize, size_t size, size_t alignment, bool checkedSize)
{
    // The new block is obtained before the old one is touched, so on failure the caller's block
    // and its contents are still intact.
    void* newBlock = malloc_aligned(size, alignment);
    if (newBlock == nullptr)
    {
        return nullptr;
    }
    if (oldBlock != nullptr && originalSize != 0)
    {
        // A shrinking resize keeps what fits.
        const size_t space = checkedSize ? rounded_Size(size, alignment) : size;
        const size_t keep = originalSize < size ? originalSize : size;
        safe_memcpy(newBlock, space, oldBlock, keep);
    }
    // Reached only after the copy. A null old block is fine here, which lets a resize from null
    // act as a plain allocation.
    free_Aligned_Buffer(oldBlock);
    return newBlock;
}

} // namespace

size_t get_System_Pagesize()
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize < 0)
    {
        // sysconf gives -1 on failure. That becomes 0, which the unchecked page-aligned functions
        // test for before allocating.
        errno = ERANGE;
        return 0;
    }
    return static_cast<size_t>(pageSize);
}

size_t normalized_Alignment(size_t alignment)
{
    // The top bit of size_t, the largest power of two it can hold. std::bit_ceil is undefined when
    // its result does not fit, so larger inputs are clamped to this value instead. In the normal
    // case 24 becomes 32, while 4096 stays as it is.
    constexpr size_t largest = (SIZE_MAX >> 1) + 1;
    if (alignment < 8)
    {
        return 8;
    }
    if (is_Power_Of_Two(alignment))
    {
        return alignment;
    }
    return alignment > largest ? largest : std::bit_ceil(alignment);
}

void* malloc_aligned(size_t size, size_t alignment)
{
    if (!is_Power_Of_Two(alignment))
    {
        errno = EINVAL;
        return nullptr;
    }
    const size_t rounded = rounded_Size(size, alignment);
    // A rounded size of 0 signals overflow only when the requested size was not 0 itself.
    if (rounded == 0 && size != 0)
    {
        return nullptr;
    }
    // C11 asked for a size that is a multiple of the alignment, hence the rounded size.
    return std::aligned_alloc(alignment, rounded);
}

void* calloc_aligned(size_t count, size_t size, size_t alignment)
{
    // The overflow test must precede the multiplication below, or a wrapped product would yield a
    // block far smaller than asked for.
    if (count == 0 || size == 0 || product_Overflows(count, size))
    {
        return nullptr;
    }
    const size_t numSize = count * size;
    void* zeroedMem = malloc_aligned(numSize, alignment);
    if (zeroedMem != nullptr)
    {
        // The whole block, padding included, so no byte handed on is stale.
        const size_t rounded = rounded_Size(numSize, alignment);
        // Three elements of 100 bytes at alignment 256 need 300 bytes but occupy 512, and all 512
        // are cleared.
        safe_memset(zeroedMem, rounded, 0, rounded);
        errno = 0;
    }
    return zeroedMem;
}

void* malloc_page_aligned(size_t size)
{
    const size_t pageSize = get_System_Pagesize();
    return pageSize == 0 ? nullptr : malloc_aligned(size, pageSize);
}

void* calloc_page_aligned(size_t count, size_t size)
{
    const size_t pageSize = get_System_Pagesize();
    return pageSize == 0 ? nullptr : calloc_aligned(count, size, pageSize);
}

void* realloc_aligned(void* alignedPtr, size_t originalSize, size_t size, size_t alignment)
{
    // A null result has two meanings: for size 0 the old block has been freed, for any other size
    // the allocation failed and the old block is still the caller's.
    if (size == 0)
    {
        free_Aligned_Buffer(alignedPtr);
        return nullptr;
    }
    return resize_Aligned(alignedPtr, originalSize, size, alignment, false);
}

void* realloc_page_aligned(void* alignedPtr, size_t originalSize, size_t size)
{
    const size_t pageSize = get_System_Pagesize();
    return pageSize == 0 ? nullptr : realloc_aligned(alignedPtr, originalSize, size, pageSize);
}

void free_Aligned_Buffer(void* alignedPtr)
{
    // Memory from std::aligned_alloc is released with the ordinary free, and null is accepted.
    std::free(alignedPtr);
}

void* safe_malloc_impl(size_t size, const char* file, const char* function, int line, const char* expression)
{
    if (size == 0)
    {
        report_Constraint_Violation("safe_malloc: size == 0", EINVAL, {file, function, line, expression});
        return nullptr;
    }
    return std::malloc(size);
}

void* safe_calloc_impl(size_t count, size_t size, const char* file, const char* function, int line,
                       const char* expression)
{
    // All three conditions are evaluated before the call, so product_Overflows has to cope with a
    // size of 0 even though that case has its own entry.
    if (check_Constraints({{count == 0, "safe_calloc: count == 0", EINVAL, eOnViolation::keep},
                           {size == 0, "safe_calloc: size == 0", EINVAL, eOnViolation::keep},
                           {product_Overflows(count, size), "safe_calloc: count * size = overflow", EINVAL,
                            eOnViolation::keep}},
                          nullptr, 0, {file, function, line, expression}) != 0)
    {
        return nullptr;
    }
    return std::calloc(count, size);
}

void* safe_realloc_impl(void* block, size_t size, const char* file, const char* /*function*/, int line,
                        const char* /*expression*/)
{
    // With no old block this is an allocation, so a size of 0 is reported as a violation here,
    // whereas with a block it means release.
    if (block == nullptr)
    {
        return safe_malloc_impl(size, file, "safe_realloc", line, "safe_malloc(size)");
    }
    // Freed explicitly because the result of realloc with size 0 varies between C libraries.
    if (size == 0)
    {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// Takes the address of the caller's pointer and keeps it current: it ends up as the new block, or
// null after a failure or a release. The caller never holds a dangling pointer through it.
void* safe_reallocf_impl(void** block, size_t size, const char* file, const char* /*function*/, int line,
                         const char* /*expression*/)
{
    if (block == nullptr)
    {
        return nullptr;
    }
    if (*block == nullptr)
    {
        *block = safe_malloc_impl(size, file, "safe_reallocf", line, "safe_malloc(size)");
        return *block;
    }
    if (size == 0)
    {
        std::free(*block);
        *block = nullptr;
        return nullptr;
    }
    void* resized = std::realloc(*block, size);
    // A failed realloc leaves the old block allocated. It is freed here because the caller's
    // pointer is about to be overwritten with null.
    if (resized == nullptr)
    {
        std::free(*block);
    }
    *block = resized;
    return resized;
}

void* safe_malloc_aligned_impl(size_t size, size_t alignment, const char* file, const char* function, int line,
                               const char* expression)
{
    if (size == 0)
    {
        report_Constraint_Violation("safe_malloc_aligned: count == 0", EINVAL, {file, function, line, expression});
        return nullptr;
    }
    // Normalizing first means malloc_aligned cannot refuse the alignment: 0 becomes 8 and 100
    // becomes 128.
    return malloc_aligned(size, normalized_Alignment(alignment));
}

void* safe_calloc_aligned_impl(size_t count, size_t size, size_t alignment, const char* file, const char* function,
                               int line, const char* expression)
{
    if (check_Constraints({{count == 0, "safe_calloc_aligned: count == 0", EINVAL, eOnViolation::keep},
                           {size == 0, "safe_calloc_aligned: size == 0", EINVAL, eOnViolation::keep},
                           {product_Overflows(count, size), "safe_calloc_aligned: count * size = overflow", EINVAL,
                            eOnViolation::keep}},
                          nullptr, 0, {file, function, line, expression}) != 0)
    {
        return nullptr;
    }
    void* block = calloc_aligned(count, size, normalized_Alignment(alignment));
    if (block != nullptr)
    {
        errno = 0;
    }
    return block;
}

void* safe_malloc_page_aligned_impl(size_t size, const char* file, const char* /*function*/, int line,
                                    const char* /*expression*/)
{
    return safe_malloc_aligned_impl(size, get_System_Pagesize(), file, "safe_malloc_page_aligned", line,
                                    "safe_malloc_aligned(size, get_System_Pagesize())");
}

void* safe_calloc_page_aligned_impl(size_t count, size_t size, const char* file, const char* /*function*/, int line,
                                    const char* /*expression*/)
{
    return safe_calloc_aligned_impl(count, size, get_System_Pagesize(), file, "safe_calloc_page_aligned", line,
                                    "safe_calloc_aligned(count, size, get_System_Pagesize())");
}

void* safe_realloc_aligned_impl(void* alignedPtr, size_t originalSize, size_t size, size_t alignment,
                                const char* file, const char* /*function*/, int line, const char* /*expression*/)
{
    // This test must stay ahead of the plain size 0 case: null with size 0 is handed on to be
    // reported, while a real block with size 0 is quietly freed.
    if (alignedPtr == nullptr && size == 0)
    {
        return safe_malloc_aligned_impl(size, alignment, file, "safe_realloc_aligned", line,
                                        "safe_malloc_aligned(size, alignment)");
    }
    if (size == 0)
    {
        free_Aligned_Buffer(alignedPtr);
        return nullptr;
    }
    return resize_Aligned(alignedPtr, originalSize, size, normalized_Alignment(alignment), true);
}

void* safe_reallocf_aligned_impl(void** alignedPtr, size_t originalSize, size_t size, size_t alignment,
                                 const char* file, const char* /*function*/, int line, const char* /*expression*/)
{
    if (alignedPtr == nullptr)
    {
        return nullptr;
    }
    if (*alignedPtr == nullptr && size == 0)
    {
        return safe_malloc_aligned_impl(size, alignment, file, "safe_reallocf_aligned", line,
                                        "safe_malloc_aligned(size, alignment)");
    }
    if (size == 0)
    {
        free_Aligned_Buffer(*alignedPtr);
        *alignedPtr = nullptr;
        return nullptr;
    }
    void* resized = resize_Aligned(*alignedPtr, originalSize, size, normalized_Alignment(alignment), true);
    // On success resize_Aligned has already freed the old block, so freeing it outside this branch
    // would be a double free.
    if (resized == nullptr)
    {
        free_Aligned_Buffer(*alignedPtr);
    }
    *alignedPtr = resized;
    return resized;
}

void* safe_realloc_page_aligned_impl(void* alignedPtr, size_t originalSize, size_t size, const char* file,
                                     const char* function, int line, const char* expression)
{
    return safe_realloc_aligned_impl(alignedPtr, originalSize, size, get_System_Pagesize(), file, function, line,
                                     expression);
}

void* safe_reallocf_page_aligned_impl(void** alignedPtr, size_t originalSize, size_t size, const char* file,
                                      const char* function, int line, const char* expression)
{
    return safe_reallocf_aligned_impl(alignedPtr, originalSize, size, get_System_Pagesize(), file, function, line,
                                      expression);
}

tAlignedBuffer make_Zeroed_Aligned_Buffer(size_t length, size_t alignment)
{
    if (length == 0)
    {
        return tAlignedBuffer();
    }
    // Elements of one byte make the count equal to the length, so the product cannot overflow.
    return tAlignedBuffer(static_cast<uint8_t*>(calloc_aligned(length, 1, normalized_Alignment(alignment))));
}
