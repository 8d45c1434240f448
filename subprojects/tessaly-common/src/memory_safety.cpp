/*
 * Checked forms of the memory, formatting and file-opening calls, plus a wipe and a test for
 * all-zero buffers. Most run their arguments through check_Constraints first, return its error if
 * there is one, and otherwise do the work, set errno to 0 and return 0. The order of the checks
 * matters, because only the first violated one is reported and decides what happens to the
 * destination. The formatting function differs: it formats first and returns the character count
 * even after reporting a violation.
 */
#include "constraint_report.h"

#include "checked_allocation.h"

#include <cerrno>
#include <cstring>
#include <memory>

int safe_memset_impl(void* dest, size_t destsz, int ch, size_t count,
                     const char* file, const char* function, int line, const char* expression)
{
    // No check here clears the destination: check_Constraints itself clears through safe_memset,
    // and a refused fill leaves the buffer as it was.
    const int error = check_Constraints({{dest == nullptr, "safe_memset: dest is NULL", EINVAL, eOnViolation::keep},
                                         {destsz > RSIZE_MAX, "safe_memset: destsz > RSIZE_MAX", ERANGE, eOnViolation::keep},
                                         {count > RSIZE_MAX, "safe_memset: count > RSIZE_MAX", ERANGE, eOnViolation::keep},
                                         {count > destsz, "safe_memset: count > destsz", ERANGE, eOnViolation::keep}},
                                        dest, destsz, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    // A count of 0 is a success that writes nothing, but dest must still not be null.
    if (count > 0)
    {
        std::memset(dest, ch, count);
    }
    errno = 0;
    return 0;
}

int safe_memcpy_impl(void* dest, size_t destsz, const void* src, size_t count,
                     const char* file, const char* function, int line, const char* expression)
{
    // Only the bytes actually copied can overlap: a source that lies inside
    // the destination's size but past the copied count is a valid copy.
    const int error = check_Constraints(
        {{dest == nullptr, "safe_memcpy: dest is NULL", EINVAL, eOnViolation::keep},
         {src == nullptr, "safe_memcpy: src is NULL", EINVAL, eOnViolation::clear},
         {destsz > RSIZE_MAX, "safe_memcpy: destsz > RSIZE_MAX", EINVAL, eOnViolation::keep},
         {count > RSIZE_MAX, "safe_memcpy: count > RSIZE_MAX", EINVAL, eOnViolation::clear},
         {count > destsz, "safe_memcpy: count > destsz", ERANGE, eOnViolation::clear},
         {ranges_Overlap(dest, count, src, count), "safe_memcpy: dest and src pointer overlap. Use safe_memmove instead.",
          EINVAL, eOnViolation::clear}},
        dest, destsz, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    if (count > 0)
    {
        std::memcpy(dest, src, count);
    }
    errno = 0;
    return 0;
}

int safe_memmove_impl(void* dest, size_t destsz, const void* src, size_t count,
                      const char* file, const char* function, int line, const char* expression)
{
    // The checks of safe_memcpy without the overlap one, since memmove copes with shared bytes,
    // even with dest equal to src.
    const int error = check_Constraints(
        {{dest == nullptr, "safe_memmove: dest is NULL", EINVAL, eOnViolation::keep},
         {src == nullptr, "safe_memmove: src is NULL", EINVAL, eOnViolation::clear},
         {destsz > RSIZE_MAX, "safe_memmove: destsz > RSIZE_MAX", EINVAL, eOnViolation::keep},
         {count > RSIZE_MAX, "safe_memmove: count > RSIZE_MAX", EINVAL, eOnViolation::clear},
         {count > destsz, "safe_memmove: count > destsz", ERANGE, eOnViolation::clear}},
        dest, destsz, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    if (count > 0)
    {
        std::memmove(dest, src, count);
    }
    errno = 0;
    return 0;
}

// Copies up to and including the first byte equal to ch, or count bytes when there is none. Both
// cases return 0, so the result does not tell whether the byte was found. Destination bytes after
// the last one copied are left alone.
int safe_memccpy_impl(void* dest, size_t destsz, const void* src, int ch, size_t count,
                      const char* file, const char* function, int line, const char* expression)
{
    const int error = check_Constraints(
        {{dest == nullptr, "safe_memccpy: dest is NULL", EINVAL, eOnViolation::keep},
         {src == nullptr, "safe_memccpy: src is NULL", EINVAL, eOnViolation::clear},
         {destsz > RSIZE_MAX, "safe_memccpy: destsz > RSIZE_MAX", ERANGE, eOnViolation::keep},
         {count > RSIZE_MAX, "safe_memccpy: count > RSIZE_MAX", ERANGE, eOnViolation::clear},
         {count > destsz, "safe_memccpy: count > destsz", ERANGE, eOnViolation::clear},
         {ranges_Overlap(dest, count, src, count), "safe_memccpy: dest and src pointer overlap. Use safe_memcmove instead.",
          EINVAL, eOnViolation::clear}},
        dest, destsz, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    // Only the low 8 bits of ch count, as in memccpy: 0x141 stops at 0x41, and -1 at 0xFF.
    const auto stop = static_cast<unsigned char>(ch);
    auto* to = static_cast<unsigned char*>(dest);
    const auto* from = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < count; ++i)
    {
        to[i] = from[i];
        if (from[i] == stop)
        {
            break;
        }
    }
    errno = 0;
    return 0;
}

// Like safe_memccpy, but the ranges may overlap. The direction of the copy depends on which
// pointer is lower, so that the stop byte is always looked for in source bytes that have not been
// overwritten.
int safe_memcmove_impl(void* dest, size_t destsz, const void* src, int ch, size_t count,
                       const char* file, const char* function, int line, const char* expression)
{
    const int error = check_Constraints(
        {{dest == nullptr, "safe_memcmove: dest is NULL", EINVAL, eOnViolation::keep},
         {src == nullptr, "safe_memcmove: src is NULL", EINVAL, eOnViolation::clear},
         {destsz > RSIZE_MAX, "safe_memcmove: destsz > RSIZE_MAX", ERANGE, eOnViolation::keep},
         {count > RSIZE_MAX, "safe_memcmove: count > RSIZE_MAX", ERANGE, eOnViolation::clear},
         {count > destsz, "safe_memcmove: count > destsz", ERANGE, eOnViolation::clear},
         {dest == src, "safe_memcmove: dest and src are the same!", EINVAL, eOnViolation::keep}},
        dest, destsz, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    if (destsz > 0 && count > 0)
    {
        const auto stop = static_cast<unsigned char>(ch);
        auto* to = static_cast<unsigned char*>(dest);
        const auto* from = static_cast<const unsigned char*>(src);
        if (reinterpret_cast<uintptr_t>(to) < reinterpret_cast<uintptr_t>(from))
        {
            // Copying forwards never overwrites a source byte not yet read.
            for (size_t i = 0; i < count; ++i)
            {
                to[i] = from[i];
                if (from[i] == stop)
                {
                    break;
                }
            }
        }
        else
        {
            // With dest above src, a forward copy could overwrite the stop byte before reaching
            // it. The length is therefore fixed first: for "ab,cd" and ',' it is 3, stop byte
            // included. memmove then handles the overlap.
            const void* found = std::memchr(from, stop, count);
            const size_t length =
                found != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(found) - from) + 1 : count;
            std::memmove(to, from, length);
        }
    }
    errno = 0;
    return 0;
}

// Formats like snprintf, but also reports a failed or cut result to the constraint handler. The
// return value is still that of vsnprintf, so a caller can learn the needed length from a cut
// call. Success leaves errno as it is, unlike the other functions here.
int snprintf_error_handler_macro(const char* file, const char* function, int line, const char* expression,
                                 char* buffer, size_t bufferSize, const char* format, ...)
{
    // A null buffer only measures: nothing is written through it.
    const bool nullWithSize = buffer == nullptr && bufferSize != 0;
    va_list args;
    va_start(args, format);
    // A null buffer with a size would make vsnprintf write through null, so the size is replaced
    // by 0. The length is still worked out and returned, after a report. Null with size 0 is the
    // usual way to measure and is not reported.
    const int result = std::vsnprintf(nullWithSize ? nullptr : buffer, nullWithSize ? 0 : bufferSize, format, args);
    va_end(args);
    if (nullWithSize)
    {
        report_Constraint_Violation("snprintf_error_handler_macro: error in snprintf", EINVAL,
                                    {file, function, line, expression});
        return result;
    }
    // The result excludes the NUL, so equal sizes already mean a cut: "hello" in 5 bytes returns 5
    // and stores "hell", while 6 bytes are enough.
    const bool cut = buffer != nullptr && bufferSize > 0 && result >= 0 && static_cast<size_t>(result) >= bufferSize;
    if (result < 0 || cut)
    {
        if (buffer != nullptr && bufferSize > 0)
        {
            // After a failed conversion the contents are not dependable, so the last byte is
            // forced to end the string.
            buffer[bufferSize - 1] = '\0';
        }
        report_Constraint_Violation("snprintf_error_handler_macro: error in snprintf", EINVAL,
                                    {file, function, line, expression});
    }
    return result;
}

namespace
{
// errno of a failed open, or 22 when the failure left errno at 0.
int open_Result(FILE* stream)
{
    const int result = stream != nullptr ? 0 : (errno != 0 ? errno : EINVAL);
    errno = result;
    return result;
}
} // namespace

int safe_fopen_impl(FILE** streamptr, const char* filename, const char* mode,
                    const char* file, const char* function, int line, const char* expression)
{
    // The null destination and size 0 mean there is nothing to wipe; on a violation *streamptr is
    // not touched.
    const int error = check_Constraints({{streamptr == nullptr, "safe_fopen: streamptr is NULL", EINVAL, eOnViolation::keep},
                                         {filename == nullptr, "safe_fopen: filename is NULL", EINVAL, eOnViolation::keep},
                                         {mode == nullptr, "safe_fopen: mode is NULL", EINVAL, eOnViolation::keep}},
                                        nullptr, 0, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    // Cleared so that open_Result cannot mistake an older error for the cause of this failure.
    errno = 0;
    *streamptr = std::fopen(filename, mode);
    return open_Result(*streamptr);
}

int safe_freopen_impl(FILE** newstreamptr, const char* filename, const char* mode, FILE* stream,
                      const char* file, const char* function, int line, const char* expression)
{
    // filename is not checked, because freopen takes null as a request to change the mode of the
    // open stream.
    const int error = check_Constraints(
        {{newstreamptr == nullptr, "safe_freopen: newstreamptr is NULL", EINVAL, eOnViolation::keep},
         {stream == nullptr, "safe_freopen: stream is NULL", EINVAL, eOnViolation::keep},
         {mode == nullptr, "safe_freopen: mode is NULL", EINVAL, eOnViolation::keep}},
        nullptr, 0, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    // freopen closes the old stream even when it fails, so after an error the caller must not use
    // stream again; *newstreamptr is then null.
    errno = 0;
    *newstreamptr = std::freopen(filename, mode, stream);
    return open_Result(*newstreamptr);
}

int safe_tmpfile_impl(FILE** streamptr, const char* file, const char* function, int line, const char* expression)
{
    const int error = check_Constraints({{streamptr == nullptr, "safe_tmpfile: streamptr is NULL", EINVAL, eOnViolation::keep}},
                                        nullptr, 0, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    // The stream is opened for update, and its file is removed when the stream is closed.
    errno = 0;
    *streamptr = std::tmpfile();
    return open_Result(*streamptr);
}

// Returns null when there is nothing to wipe, otherwise memory. A count above RSIZE_MAX goes to
// the handler and, if that returns, leaves the bytes unwritten with errno at ERANGE.
void* explicit_zeroes(void* memory, size_t count)
{
    if (memory == nullptr || count == 0)
    {
        return nullptr;
    }
    if (count > RSIZE_MAX)
    {
        report_Constraint_Violation("safe_memset: destsz > RSIZE_MAX", ERANGE,
                                    LIBRARY_CALL_SITE("explicit_bzero(memory, count)"));
        return memory;
    }
    // A plain memset of memory that is not read again may be dropped by the optimizer;
    // explicit_bzero is not.
    explicit_bzero(memory, count);
    errno = 0;
    return memory;
}

// An empty or null buffer counts as not all zero. Page-aligned memory is compared a page at a time
// against a zeroed page, anything else byte by byte, with the same answer either way.
bool is_Buffer_All_Zero(const void* memory, size_t length)
{
    if (memory == nullptr || length == 0)
    {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(memory);
    const size_t pageSize = get_System_Pagesize();
    if (pageSize != 0 && reinterpret_cast<uintptr_t>(memory) % pageSize == 0)
    {
        // Owned by the unique_ptr, so the early return below frees it too. If the allocation
        // fails, the byte loop takes over.
        const std::unique_ptr<void, decltype(&free_Aligned_Buffer)> zeroPage(calloc_page_aligned(1, pageSize),
                                                                             free_Aligned_Buffer);
        if (zeroPage != nullptr)
        {
            for (size_t offset = 0; offset < length; offset += pageSize)
            {
                // The last piece may be short, and memcmp must not read past the buffer: 5000
                // bytes with 4096-byte pages compare as 4096 and 904.
                const size_t chunk = length - offset < pageSize ? length - offset : pageSize;
                if (std::memcmp(bytes + offset, zeroPage.get(), chunk) != 0)
                {
                    return false;
                }
            }
            return true;
        }
    }
    // Both ends at once: a filled tail is found as early as a filled head.
    for (size_t low = 0, high = length - 1; low <= high; ++low, --high)
    {
        if (bytes[low] != 0 || bytes[high] != 0)
        {
            return false;
        }
        // Reached with length 1, where --high would wrap to the largest size_t and the loop would
        // read far outside the buffer.
        if (high == 0)
        {
            break;
        }
    }
    return true;
}
