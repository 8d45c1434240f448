/*
 * Checks the aligned, zero-filling and resizing allocation helpers. Blocks that are granted are
 * tested for address alignment, zero bytes and contents kept across a resize. Requests that must
 * be refused run inside warn_Message_Of, whose result is compared with the expected warning text,
 * an empty string meaning a quiet refusal. Blocks from the aligned helpers go back through
 * free_Aligned_Buffer or an aligned resize, those from safe_malloc through a resize to zero.
 */
#include "checked_allocation.h"

#include <gtest/gtest.h>

#include "constraint_capture.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// The failure paths below ask for impossible sizes: let the allocator answer
// null as the C library does, instead of stopping the test.
extern "C" const char* __asan_default_options()
{
    // The sanitizer runtime finds this function by its name at start-up, so the name and the C
    // linkage must stay as they are.
    return "allocator_may_return_null=1";
}
#endif

namespace
{
bool aligned_To(const void* block, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(block) % alignment == 0;
}
} // namespace

TEST(CheckedAllocation, AlignedBlocksAreZeroedAndUseTheNormalisedAlignment)
{
    struct Case
    {
        // In these cases an alignment that is no power of two moves up to the next one (12 to 16,
        // 24 to 32), and 0 becomes 8.
        size_t count, size, alignment, expectedAlignment;
    } cases[] = {{3, 5, 512, 512}, {10, 1, 12, 16}, {10, 1, 0, 8}, {1, 4096, 4096, 4096}, {7, 3, 24, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        auto* block = static_cast<unsigned char*>(safe_calloc_aligned(c.count, c.size, c.alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(aligned_To(block, c.expectedAlignment));
        // The block is rounded up to the alignment, and all of it is zero.
        const size_t rounded = (c.count * c.size + c.expectedAlignment - 1) / c.expectedAlignment * c.expectedAlignment;
        // Reads past the requested bytes on purpose: 3 * 5 = 15 bytes at 512 round to (15 + 511) /
        // 512 * 512 = 512, and 10 bytes at 8 round to 16.
        EXPECT_TRUE(is_Buffer_All_Zero(block, rounded));
        free_Aligned_Buffer(block);
    }
}

TEST(CheckedAllocation, ZeroSizesAndOverflowsAreViolations)
{
    // The overflow rows wrap in 64 bits: 2^63 * 4 would come out as 0 and SIZE_MAX * 2 as SIZE_MAX
    // - 1, so the product alone cannot reveal the excess.
    struct Case
    {
        // The text names the helper that refuses, which can differ from the one called:
        // safe_realloc on null with size 0 reports as safe_malloc.
        const char* message;
        void* (*call)();
    } cases[] = {
        {"safe_calloc_aligned: count == 0", [] { return safe_calloc_aligned(0, 4, 8); }},
        {"safe_calloc_aligned: size == 0", [] { return safe_calloc_aligned(4, 0, 8); }},
        {"safe_calloc_aligned: count * size = overflow", [] { return safe_calloc_aligned(UINT64_C(1) << 63, 4, 8); }},
        {"safe_calloc: count == 0", [] { return safe_calloc(0, 4); }},
        {"safe_calloc: count * size = overflow", [] { return safe_calloc(SIZE_MAX, 2); }},
        {"safe_malloc: size == 0", [] { return safe_malloc(0); }},
        {"safe_malloc: size == 0", [] { return safe_realloc(nullptr, 0); }},
        {"safe_malloc_aligned: count == 0", [] { return safe_malloc_aligned(0, 64); }},
        {"safe_malloc_aligned: count == 0", [] { return safe_malloc_page_aligned(0); }},
        {"safe_calloc_aligned: count == 0", [] { return safe_calloc_page_aligned(0, 1); }},
        {"safe_malloc_aligned: count == 0", [] { return safe_realloc_aligned(nullptr, 0, 0, 8); }},
    };
    for (const Case& c : cases)
    {
        // Starts as a non-null dummy, so a null afterwards must have come from the call.
        void* block = reinterpret_cast<void*>(1);
        EXPECT_EQ(warn_Message_Of([&] { block = c.call(); }), c.message);
        EXPECT_EQ(block, nullptr) << c.message;
        EXPECT_EQ(errno, EINVAL) << c.message;
    }
    // The plain helpers refuse the same sizes quietly.
    EXPECT_EQ(warn_Message_Of([] {
                  EXPECT_EQ(calloc_aligned(SIZE_MAX / 2, 4, 8), nullptr);
                  EXPECT_EQ(calloc_aligned(0, 4, 8), nullptr);
              }),
              "");
}

TEST(CheckedAllocation, ReallocKeepsTheContentsAndReleasesOnZero)
{
    char* block = static_cast<char*>(safe_malloc(8));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abcdefg", 8);
    block = static_cast<char*>(safe_realloc(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abcdefg");
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_realloc(block, 0), nullptr); }), "");

    void* held = safe_malloc(4);
    // Keeps the old address for the null comparison below; the block itself is gone by then and
    // must not be read through it.
    void* same = held;
    EXPECT_EQ(safe_reallocf(&held, 0), nullptr);
    EXPECT_EQ(held, nullptr);
    EXPECT_NE(same, nullptr);
    EXPECT_EQ(safe_reallocf(nullptr, 8), nullptr);
}

TEST(CheckedAllocation, AlignedResizeGrowsAndShrinksKeepingWhatFits)
{
    auto* block = static_cast<unsigned char*>(safe_calloc_aligned(100, 1, 512));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i)
    {
        // Byte i holds i + 1, so each later check (99 holds 100, 39 holds 40, 9 holds 10) proves
        // both content and position.
        block[i] = static_cast<unsigned char>(i + 1);
    }
    // The second argument is the block's current size, so each resize has to pass the size the one
    // before it asked for.
    block = static_cast<unsigned char*>(safe_realloc_aligned(block, 100, 600, 512));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(aligned_To(block, 512));
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[99], 100);

    // Shrinking copies only what the new block holds (no abort).
    block = static_cast<unsigned char*>(safe_realloc_aligned(block, 600, 40, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(aligned_To(block, 64));
    EXPECT_EQ(block[39], 40);
    auto* plain = static_cast<unsigned char*>(realloc_aligned(block, 40, 10, 16));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain[9], 10);
    free_Aligned_Buffer(plain);
}

TEST(CheckedAllocation, FailedReallocfReleasesTheOldBlockAndClearsThePointer)
{
    void* block = safe_calloc_aligned(16, 1, 64);
    ASSERT_NE(block, nullptr);
    // An impossible size: the new block cannot be had (ASan would report a
    // leak if the old block were kept).
    EXPECT_EQ(safe_reallocf_aligned(&block, 16, SIZE_MAX - 4096, 64), nullptr);
    EXPECT_EQ(block, nullptr);

    // Unlike the reallocf form, a failed safe_realloc_aligned leaves the old block with the
    // caller, who still has to free it.
    void* kept = safe_calloc_aligned(16, 1, 64);
    EXPECT_EQ(safe_realloc_aligned(kept, 16, SIZE_MAX - 4096, 64), nullptr);
    free_Aligned_Buffer(kept);
}

TEST(CheckedAllocation, RaiiBufferIsZeroedAlignedAndEmptyForZeroLength)
{
    const tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(520, 4096);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(aligned_To(buffer.get(), 4096));
    EXPECT_TRUE(is_Buffer_All_Zero(buffer.get(), 520));
    EXPECT_EQ(warn_Message_Of([] { EXPECT_EQ(make_Zeroed_Aligned_Buffer(0, 8), nullptr); }), "");
}
