/*
 * Exercises the checked memory, formatting and stream functions on three points: the returned
 * error, the message reported, and the state of the destination afterwards. Calls expected to fail
 * run inside warn_Message_Of, because the default handler would abort the test program; an empty
 * message there means that nothing was reported. Violations of the memory functions come from one
 * table, while overlap, stop bytes, cut text and zeroing have tests of their own.
 */
#include "memory_safety.h"

#include <gtest/gtest.h>

#include "checked_allocation.h"
#include "constraint_capture.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Gives neighbouring bytes different values, so a shifted copy shows. The value wraps to 0 at
// index 96 (0xA0 + 96 = 0x100); the first 96 bytes are never zero.
std::vector<unsigned char> pattern(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<unsigned char>(0xA0 + i);
    }
    return bytes;
}

// A plain loop, so the table test does not lean on is_Buffer_All_Zero, which is itself under test
// here.
bool all_Zero(const std::vector<unsigned char>& bytes)
{
    for (unsigned char b : bytes)
    {
        if (b != 0)
        {
            return false;
        }
    }
    return true;
}
} // namespace

TEST(SafeMemory, CopiesAndFillsWithinTheDestination)
{
    std::vector<unsigned char> dest(8, 0x11);
    const auto src = pattern(8);
    EXPECT_EQ(safe_memcpy(dest.data(), dest.size(), src.data(), 5), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(std::memcmp(dest.data(), src.data(), 5), 0);
    // Only indexes 0 to 4 were copied, so the first byte past the count still holds the fill
    // value.
    EXPECT_EQ(dest[5], 0x11);

    EXPECT_EQ(safe_memset(dest.data(), dest.size(), 0x5A, 3), 0);
    EXPECT_EQ(dest[2], 0x5A);
    // The fill covers indexes 0 to 2; index 3 keeps 0xA3 from the copy before.
    EXPECT_EQ(dest[3], src[3]);

    // Nothing to do is no violation, even into a destination of size 0.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_memcpy(dest.data(), 0, src.data(), 0), 0); }), "");
}

TEST(SafeMemory, ViolationsReportTheirMessageAndLeaveTheDestinationClearedOrKept)
{
    // What a refused call does to dest. In the table, the copying functions zero it when the size
    // given is usable. It is kept when destsz exceeds RSIZE_MAX, when both pointers are the same,
    // and by safe_memset.
    enum Effect
    {
        kept,
        cleared
    };
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table capture nothing. A row breaks an
        // argument either through its fields or by passing its own value, such as RSIZE_MAX + 1,
        // in place of a parameter it leaves unnamed.
        int (*call)(unsigned char* dest, size_t destsz, const unsigned char* src, size_t count);
        // Must not exceed the 8 bytes really allocated in the loop, because a cleared destination
        // is zeroed over this size.
        size_t destsz;
        bool nullSrc;
        size_t count;
        const char* message;
        // Differs between functions for the same mistake: a destsz above RSIZE_MAX gives EINVAL
        // from safe_memcpy but ERANGE from safe_memset and safe_memccpy.
        int error;
        Effect effect;
    };
    const Case cases[] = {
        {"memset count", [](unsigned char* d, size_t n, const unsigned char*, size_t c) { return safe_memset(d, n, 0, c); },
         8, false, 9, "safe_memset: count > destsz", ERANGE, kept},
        {"memset destsz", [](unsigned char* d, size_t, const unsigned char*, size_t c) { return safe_memset(d, RSIZE_MAX + 1, 0, c); },
         8, false, 1, "safe_memset: destsz > RSIZE_MAX", ERANGE, kept},
        {"memcpy src", [](unsigned char* d, size_t n, const unsigned char* s, size_t c) { return safe_memcpy(d, n, s, c); },
         8, true, 4, "safe_memcpy: src is NULL", EINVAL, cleared},
        {"memcpy count", [](unsigned char* d, size_t n, const unsigned char* s, size_t c) { return safe_memcpy(d, n, s, c); },
         8, false, 9, "safe_memcpy: count > destsz", ERANGE, cleared},
        {"memcpy huge count", [](unsigned char* d, size_t n, const unsigned char* s, size_t) { return safe_memcpy(d, n, s, RSIZE_MAX + 1); },
         8, false, 0, "safe_memcpy: count > RSIZE_MAX", EINVAL, cleared},
        {"memcpy huge destsz", [](unsigned char* d, size_t, const unsigned char* s, size_t c) { return safe_memcpy(d, RSIZE_MAX + 1, s, c); },
         8, false, 1, "safe_memcpy: destsz > RSIZE_MAX", EINVAL, kept},
        {"memmove count", [](unsigned char* d, size_t n, const unsigned char* s, size_t c) { return safe_memmove(d, n, s, c); },
         8, false, 9, "safe_memmove: count > destsz", ERANGE, cleared},
        {"memccpy count", [](unsigned char* d, size_t n, const unsigned char* s, size_t c) { return safe_memccpy(d, n, s, 0, c); },
         8, false, 9, "safe_memccpy: count > destsz", ERANGE, cleared},
        {"memccpy huge destsz", [](unsigned char* d, size_t, const unsigned char* s, size_t c) { return safe_memccpy(d, RSIZE_MAX + 1, s, 0, c); },
         8, false, 1, "safe_memccpy: destsz > RSIZE_MAX", ERANGE, kept},
        {"memcmove count", [](unsigned char* d, size_t n, const unsigned char* s, size_t c) { return safe_memcmove(d, n, s, 0, c); },
         8, false, 9, "safe_memcmove: count > destsz", ERANGE, cleared},
        {"memcmove same", [](unsigned char* d, size_t n, const unsigned char*, size_t c) { return safe_memcmove(d, n, d, 0, c); },
         8, false, 4, "safe_memcmove: dest and src are the same!", EINVAL, kept},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 0x77 is neither zero nor one of the source bytes 0xA0 to 0xAF, so kept, cleared and
        // copied contents can be told apart.
        std::vector<unsigned char> dest(8, 0x77);
        // Longer than the largest count read from it (9), so that only the destination is too
        // small.
        const auto src = pattern(16);
        int result = -1;
        EXPECT_EQ(warn_Message_Of([&] { result = c.call(dest.data(), c.destsz, c.nullSrc ? nullptr : src.data(), c.count); }),
                  c.message);
        EXPECT_EQ(result, c.error);
        EXPECT_EQ(errno, c.error);
        if (c.effect == cleared)
        {
            EXPECT_TRUE(all_Zero(dest));
        }
        else
        {
            EXPECT_EQ(dest, std::vector<unsigned char>(8, 0x77));
        }
    }
    EXPECT_EQ(warn_Message_Of([] { EXPECT_EQ(safe_memcpy(nullptr, 4, "abc", 3), EINVAL); }), "safe_memcpy: dest is NULL");
}

TEST(SafeMemory, OnlyTheCopiedBytesCountForOverlap)
{
    // The source lies inside the destination's size but past the bytes copied:
    // a valid copy, not an overlap.
    auto buffer = pattern(100);
    // Holds the expected bytes separately, since the copy works inside buffer itself.
    const auto before = buffer;
    // Bytes 50 to 59 go to 0 to 9. Both ranges lie within the 100 bytes of destsz, yet they do not
    // touch.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_memcpy(buffer.data(), 100, buffer.data() + 50, 10), 0); }), "");
    EXPECT_EQ(std::memcmp(buffer.data(), before.data() + 50, 10), 0);

    // Real overlap is still refused.
    EXPECT_EQ(warn_Message_Of([&] { safe_memcpy(buffer.data(), 100, buffer.data() + 5, 10); }),
              "safe_memcpy: dest and src pointer overlap. Use safe_memmove instead.");
    // Starts from fresh bytes, as a refused copy may clear its destination. The ten bytes read
    // hold no zero, so the stop byte cannot shorten the copy and the ranges 0 to 9 and 3 to 12 do
    // overlap.
    buffer = pattern(100);
    EXPECT_EQ(warn_Message_Of([&] { safe_memccpy(buffer.data() + 3, 20, buffer.data(), 0, 10); }),
              "safe_memccpy: dest and src pointer overlap. Use safe_memcmove instead.");
}

TEST(SafeMemory, ConditionalCopiesStopAfterTheStopByte)
{
    const unsigned char src[] = {'a', 'b', 0xFF, 'c', 'd'};
    std::array<unsigned char, 8> dest{};
    // The stop byte itself is copied, then the copy ends; c and d stay behind and the rest of dest
    // keeps its initial zeros.
    EXPECT_EQ(safe_memccpy(dest.data(), dest.size(), src, 0xFF, sizeof(src)), 0);
    EXPECT_EQ(dest, (std::array<unsigned char, 8>{'a', 'b', 0xFF, 0, 0, 0, 0, 0}));

    // Overlapping moves both ways, with and without a stop byte in range.
    unsigned char up[] = "abcdefgh";
    // There is no zero among the six source bytes, so all of abcdef moves up by two. A plain
    // front-to-back copy would read bytes it had already overwritten and give abababab.
    EXPECT_EQ(safe_memcmove(up + 2, 6, up, '\0', 6), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(up), "ababcdef");
    unsigned char down[] = "abcdefgh";
    // Stops after e: only cde is moved, and the remaining defgh is the old content.
    EXPECT_EQ(safe_memcmove(down, 8, down + 2, 'e', 6), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(down), "cdedefgh");
}

TEST(SafeMemory, FormattingReportsACutTextAndStillTerminatesIt)
{
    // Ten digits and the terminator fit exactly, so nothing is reported.
    char exact[11];
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(snprintf_err_handle(exact, sizeof(exact), "%s", "0123456789"), 10); }), "");
    EXPECT_STREQ(exact, "0123456789");

    char shorter[10];
    // The result is still the full length, 10, although only nine digits and the terminator fit. A
    // caller detects the cut by a result not below the size.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(snprintf_err_handle(shorter, sizeof(shorter), "%s", "0123456789"), 10); }),
              "snprintf_error_handler_macro: error in snprintf");
    EXPECT_EQ(errno, EINVAL);
    EXPECT_STREQ(shorter, "012345678");

    // Measuring with no buffer is fine; a null buffer with a size is not.
    EXPECT_EQ(warn_Message_Of([] { EXPECT_EQ(snprintf_err_handle(nullptr, 0, "%d", 12345), 5); }), "");
    EXPECT_EQ(warn_Message_Of([] { EXPECT_EQ(snprintf_err_handle(nullptr, 8, "%d", 12345), 5); }),
              "snprintf_error_handler_macro: error in snprintf");
}

TEST(SafeMemory, StreamOpenersCheckArgumentsAndReturnTheSystemError)
{
    // A non-null marker that is never used as a stream; the nullptr checked below must therefore
    // have been stored by safe_fopen.
    FILE* stream = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_fopen(&stream, nullptr, "r"), EINVAL); }),
              "safe_fopen: filename is NULL");
    EXPECT_EQ(safe_fopen(&stream, "/nonexistent-folder/x", "r"), ENOENT);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(warn_Message_Of([] { EXPECT_EQ(safe_tmpfile(nullptr), EINVAL); }), "safe_tmpfile: streamptr is NULL");
    ASSERT_EQ(safe_tmpfile(&stream), 0);
    FILE* reopened = nullptr;
    // The refused call leaves stream open, so this test still has to close it.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_freopen(&reopened, nullptr, nullptr, stream), EINVAL); }),
              "safe_freopen: mode is NULL");
    std::fclose(stream);
}

TEST(SafeMemory, ZeroingHelpers)
{
    char secret[] = "password";
    // The size includes the terminator, so all nine bytes must become zero.
    EXPECT_EQ(explicit_zeroes(secret, sizeof(secret)), secret);
    EXPECT_TRUE(is_Buffer_All_Zero(secret, sizeof(secret)));
    EXPECT_EQ(explicit_zeroes(nullptr, 4), nullptr);
    EXPECT_EQ(explicit_zeroes(secret, 0), nullptr);
    // The message comes from safe_memset, which does the clearing. The pointer is returned even
    // so, and does not prove that anything was cleared.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(explicit_zeroes(secret, RSIZE_MAX + 1), secret); }),
              "safe_memset: destsz > RSIZE_MAX");

    // No buffer or no bytes counts as false, not as trivially all zero.
    EXPECT_FALSE(is_Buffer_All_Zero(nullptr, 4));
    EXPECT_FALSE(is_Buffer_All_Zero(secret, 0));
    const unsigned char odd[] = {0, 0, 1, 0, 0};
    EXPECT_FALSE(is_Buffer_All_Zero(odd, sizeof(odd)));
    EXPECT_TRUE(is_Buffer_All_Zero(odd, 2));
}

TEST(SafeMemory, AllZeroTestOfAPageAlignedBufferReadsOnlyItsLength)
{
    // 5000 bytes at the end of a two-page block: a read past them would leave
    // the allocation (ASan) or see the filled guard bytes.
    const size_t page = get_System_Pagesize();
    // Guarantees at least 8192 bytes in two pages, so 5000 zeros leave 3192 or more guard bytes
    // behind them.
    ASSERT_GE(page, 4096u);
    auto* block = static_cast<unsigned char*>(malloc_page_aligned(2 * page));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, 5000);
    std::memset(block + 5000, 0xEE, 2 * page - 5000);
    EXPECT_TRUE(is_Buffer_All_Zero(block, 5000));
    // Changes the very last byte inside the length. Together with the check before it, this pins
    // the end of the range from both sides.
    block[4999] = 1;
    EXPECT_FALSE(is_Buffer_All_Zero(block, 5000));
    // Memory from malloc_page_aligned goes back through its own counterpart, not through free.
    free_Aligned_Buffer(block);
}
