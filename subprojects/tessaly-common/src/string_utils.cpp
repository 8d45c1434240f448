/*
 * Copies, appends, duplicates and tokenizes C strings under runtime constraint checks, and adds
 * character classification, case changes, trimming, searching, wildcard matching and a check of
 * printf-style formats against their arguments. The copy and append entry points pass a message
 * table and the call site to one of two shared workers, which measure the strings, have
 * check_Constraints judge the results and touch the destination themselves only when it returns 0.
 * The tokenizer keeps its state between calls in the caller's saveptr and strmax. Character
 * functions also report through errno, so callers that need it must read it before the next call.
 */
#include "string_utils.h"

#include "checked_allocation.h"
#include "constraint_report.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// Null counts as an empty text. Without a terminator in the first maximum bytes the result is
// maximum itself, so a caller can recognise an unterminated text by comparing the two.
size_t safe_strnlen(const char* text, size_t maximum)
{
    return text == nullptr ? 0 : strnlen(text, maximum);
}

size_t safe_strlen(const char* text)
{
    return safe_strnlen(text, RSIZE_MAX);
}

namespace
{
// The fixed report texts of one copy or append function.
struct tStringMessages
{
    const char* destNull;
    const char* srcNull;
    const char* destszZero;
    const char* destszTooLarge;
    const char* countTooLarge;
    const char* tooSmall;
    const char* noTerminator;
    const char* overlap;  // null: the function allows overlap
};

// Adjacent string literals join, so name becomes the prefix of the messages. Only the too-small
// text and the overlap text differ in more than that prefix, so they are given in full by the user
// of the macro.
#define STRING_MESSAGES(name, tooSmall, overlap)                                                              \
    tStringMessages                                                                                           \
    {                                                                                                         \
        name ": dest is NULL", name ": src is NULL", name ": destsz is zero", name ": destsz > RSIZE_MAX",    \
            name ": count > RSIZE_MAX", name tooSmall, name ": No NULL terminator found in dest", overlap        \
    }

constexpr tStringMessages strcpyMessages =
    STRING_MESSAGES("safe_strcpy", ": destsz <= srclen", "safe_strcpy: src and destination overlap!");
constexpr tStringMessages strmoveMessages = STRING_MESSAGES("safe_strmove", ": destsz <= srclen", nullptr);
constexpr tStringMessages strncpyMessages =
    STRING_MESSAGES("safe_strncpy", ": count >= destsz", "safe_strncpy: src and destination overlap!");
constexpr tStringMessages strnmoveMessages = STRING_MESSAGES("safe_strnmove", ": count >= destsz", nullptr);
constexpr tStringMessages strcatMessages = STRING_MESSAGES(
    "safe_strcat", ": destsz too small. Src will be truncated.", "safe_strcat: src and destination overlap!");
constexpr tStringMessages strncatMessages = STRING_MESSAGES(
    "safe_strncat", ": destsz too small. Src will be truncated.", "safe_strncat: src and destination overlap!");
#undef STRING_MESSAGES

// The length scans rely on this test: a destsz that fails it must not be used as a scan limit.
bool valid_Size(size_t destsz)
{
    return destsz != 0 && destsz <= RSIZE_MAX;
}

// Copies (or moves) src into dest: count is the most source bytes to take
// (RSIZE_MAX for the unbounded forms).
int copy_String(const tStringMessages& text, bool bounded, char* dest, size_t destsz, const char* src, size_t count,
                const tCallSite& site)
{
    // All rows of the constraint list below are computed before check_Constraints runs, so an
    // early row cannot shield a later one. This flag keeps the length scan away from null pointers
    // and sizes out of range.
    const bool usable = dest != nullptr && src != nullptr && valid_Size(destsz) && count <= RSIZE_MAX;
    // The unbounded form scans no further than destsz, which is enough to see that the text does
    // not fit. With destsz 4, "abc" gives 3 and fits with its terminator, while "hello" gives 4
    // and is refused.
    const size_t length = usable ? strnlen(src, bounded ? count : destsz) : 0;
    // The bounded forms refuse only a copy that cannot fit: the source (up to
    // count) must leave room for the terminator.
    const bool tooSmall = usable && length >= destsz && (!bounded || count >= destsz);
    // The bytes read from the source: its text and, when reached, its terminator.
    const size_t readLength = bounded && length == count ? length : length + 1;
    // Each row holds the condition, its message, the error code and what is to happen to dest. A
    // null overlap text switches the last row off, which is how the move functions allow
    // overlapping ranges.
    const int error = check_Constraints(
        {{dest == nullptr, text.destNull, EINVAL, eOnViolation::keep},
         {src == nullptr, text.srcNull, EINVAL, eOnViolation::terminate},
         {destsz == 0, text.destszZero, ERANGE, eOnViolation::keep},
         {destsz > RSIZE_MAX, text.destszTooLarge, ERANGE, eOnViolation::keep},
         {bounded && count > RSIZE_MAX, text.countTooLarge, ERANGE, eOnViolation::terminate},
         {tooSmall, text.tooSmall, ERANGE, eOnViolation::terminate},
         {text.overlap != nullptr && ranges_Overlap(dest, destsz, src, readLength), text.overlap, EINVAL,
          eOnViolation::terminate}},
        dest, destsz, site);
    if (error != 0)
    {
        return error;
    }
    // The same null overlap text selects the moving variant here, so the skipped overlap row and
    // the overlap-tolerant copy must stay tied together.
    const int result = text.overlap != nullptr ? safe_memccpy(dest, destsz, src, '\0', readLength)
                                               : safe_memcmove(dest, destsz, src, '\0', readLength);
    // A bounded copy can stop before the source's terminator: "hello" with count 3 reads 3 bytes
    // and gets its terminator only here. The index is in range because length >= destsz was
    // refused above.
    dest[length] = '\0';
    return result;
}

// Appends at most count bytes of src (RSIZE_MAX for the unbounded form).
int append_String(const tStringMessages& text, bool bounded, char* dest, size_t destsz, const char* src, size_t count,
                  const tCallSite& site)
{
    const bool usable = dest != nullptr && src != nullptr && valid_Size(destsz) && count <= RSIZE_MAX;
    // A result equal to destsz means that dest holds no terminator, so there is no end to append
    // to.
    const size_t destLength = usable ? strnlen(dest, destsz) : 0;
    const bool terminated = !usable || destLength < destsz;
    // The room includes the byte of the old terminator, which is overwritten. With destsz 10 and
    // "abc" in dest the space is 7: six more bytes fit with a new terminator, seven are refused.
    const size_t space = destsz - destLength;
    // The scan of src is capped at destsz even for a larger count. Reaching that cap already means
    // the text is too long, since space is never more than destsz for usable input.
    const size_t appendLength = usable && terminated ? strnlen(src, bounded && count < destsz ? count : destsz) : 0;
    // When count ends the text, the terminator of src is not read and must not count towards the
    // overlap test; otherwise it is one byte more.
    const size_t readLength = bounded && appendLength == count ? appendLength : appendLength + 1;
    const int error = check_Constraints(
        {{dest == nullptr, text.destNull, EINVAL, eOnViolation::keep},
         {src == nullptr, text.srcNull, EINVAL, eOnViolation::terminate},
         {destsz == 0, text.destszZero, ERANGE, eOnViolation::keep},
         {destsz > RSIZE_MAX, text.destszTooLarge, ERANGE, eOnViolation::keep},
         {bounded && count > RSIZE_MAX, text.countTooLarge, ERANGE, eOnViolation::terminate},
         {!terminated, text.noTerminator, EINVAL, eOnViolation::keep},
         {usable && appendLength >= space, text.tooSmall, ERANGE, eOnViolation::terminate},
         {ranges_Overlap(dest, destsz, src, readLength), text.overlap, EINVAL, eOnViolation::terminate}},
        dest, destsz, site);
    if (error != 0)
    {
        return error;
    }
    // Only the text is copied, without its terminator, so the next line has to end the string. The
    // check appendLength < space keeps that byte inside dest.
    const int result = safe_memccpy(dest + destLength, space, src, '\0', appendLength);
    dest[destLength + appendLength] = '\0';
    return result;
}
} // namespace

// RSIZE_MAX as count passes the shared range test, and the false flag keeps it from being treated
// as a real limit.
int safe_strcpy_impl(char* dest, size_t destsz, const char* src,
                     const char* file, const char* function, int line, const char* expression)
{
    return copy_String(strcpyMessages, false, dest, destsz, src, RSIZE_MAX, {file, function, line, expression});
}

int safe_strmove_impl(char* dest, size_t destsz, const char* src,
                      const char* file, const char* function, int line, const char* expression)
{
    return copy_String(strmoveMessages, false, dest, destsz, src, RSIZE_MAX, {file, function, line, expression});
}

// Here count is a real limit. A count larger than destsz is accepted as long as the source text
// itself leaves room for the terminator.
int safe_strncpy_impl(char* dest, size_t destsz, const char* src, size_t count,
                      const char* file, const char* function, int line, const char* expression)
{
    return copy_String(strncpyMessages, true, dest, destsz, src, count, {file, function, line, expression});
}

int safe_strnmove_impl(char* dest, size_t destsz, const char* src, size_t count,
                       const char* file, const char* function, int line, const char* expression)
{
    return copy_String(strnmoveMessages, true, dest, destsz, src, count, {file, function, line, expression});
}

int safe_strcat_impl(char* dest, size_t destsz, const char* src,
                     const char* file, const char* function, int line, const char* expression)
{
    return append_String(strcatMessages, false, dest, destsz, src, RSIZE_MAX, {file, function, line, expression});
}

int safe_strncat_impl(char* dest, size_t destsz, const char* src, size_t count,
                      const char* file, const char* function, int line, const char* expression)
{
    return append_String(strncatMessages, true, dest, destsz, src, count, {file, function, line, expression});
}

// On success the caller owns *dup and releases it with free. A failed constraint leaves *dup as it
// was, while a failed allocation leaves it null.
int safe_strdup_impl(char** dup, const char* src, const char* file, const char* function, int line,
                     const char* expression)
{
    errno = 0;
    const size_t length = src != nullptr ? strnlen(src, RSIZE_MAX) : 0;
    const int error = check_Constraints({{dup == nullptr, "safe_strdup: dup == NULL", EINVAL, eOnViolation::keep},
                                         {src == nullptr, "safe_strdup: src == NULL", EINVAL, eOnViolation::keep},
                                         {length >= RSIZE_MAX, "safe_strdup: src longer than RSIZE_MAX", EINVAL,
                                          eOnViolation::keep}},
                                        nullptr, 0, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    // An empty text is copied like any other.
    *dup = static_cast<char*>(std::malloc(length + 1));
    if (*dup == nullptr)
    {
        return report_Constraint_Violation("safe_strdup: malloc failed", ENOMEM, {file, function, line, expression});
    }
    // The extra byte carries the terminator over from src.
    std::memcpy(*dup, src, length + 1);
    return 0;
}

// The block is sized by size and not by the text: "hello" with size 3 gives 4 bytes holding "hel",
// and with size 10 gives 11 bytes of which 6 are used. A size of zero is refused, and a refused
// call leaves *dup unchanged.
int safe_strndup_impl(char** dup, const char* src, size_t size, const char* file, const char* function, int line,
                      const char* expression)
{
    const int error = check_Constraints({{dup == nullptr, "safe_strndup: dup == NULL", EINVAL, eOnViolation::keep},
                                         {src == nullptr, "safe_strndup: src == NULL", EINVAL, eOnViolation::keep},
                                         {size > RSIZE_MAX, "safe_strndup: size > RSIZE_MAX", EINVAL, eOnViolation::keep},
                                         {size == 0, "safe_strndup: size == 0", EINVAL, eOnViolation::keep}},
                                        nullptr, 0, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    *dup = static_cast<char*>(safe_malloc(size + RSIZE_T_C(1)));
    if (*dup == nullptr)
    {
        return report_Constraint_Violation("safe_strndup: malloc failed", ENOMEM, {file, function, line, expression});
    }
    // Never read past the source's terminator, whatever size says.
    const size_t length = strnlen(src, size);
    std::memcpy(*dup, src, length);
    (*dup)[length] = '\0';
    errno = 0;
    return 0;
}

// The first call passes text and overwrites *strmax with the length plus terminator; later calls
// pass null. For "a,b" with delimiter ",", *strmax starts at 4, is 2 after "a" with *saveptr at
// "b", and becomes 0 with a null *saveptr after "b". The next call then returns null. The text is
// modified and the returned tokens point into it, so it must outlive them.
char* safe_strtok_impl(char* text, size_t* strmax, const char* delim, char** saveptr,
                       const char* file, const char* function, int line, const char* expression)
{
    const tCallSite site{file, function, line, expression};
    if (check_Constraints({{strmax == nullptr, "safe_strtok: strmax = NULL", EINVAL, eOnViolation::keep},
                           {delim == nullptr, "safe_strtok: delim = NULL", EINVAL, eOnViolation::keep},
                           {saveptr == nullptr, "safe_strtok: saveptr = NULL", EINVAL, eOnViolation::keep}},
                          nullptr, 0, site) != 0)
    {
        return nullptr;
    }
    char* position = text;
    if (text != nullptr)
    {
        // An empty text simply has no token: its terminator ends the scan below.
        const size_t length = strnlen(text, RSIZE_MAX);
        if (length >= RSIZE_MAX)
        {
            report_Constraint_Violation("safe_strtok: *strmax > RSIZE_MAX on initial call", ERANGE, site);
            return nullptr;
        }
        *strmax = length + 1;
    }
    else
    {
        if (*saveptr == nullptr)
        {
            // A null *saveptr with nothing remaining is the normal end of the sequence, so no
            // violation is reported. A null *saveptr with bytes still counted is an error by the
            // caller.
            if (*strmax == 0)
            {
                return nullptr;
            }
            report_Constraint_Violation("safe_strtok: *saveptr = NULL on non-initial call", EINVAL, site);
            return nullptr;
        }
        position = *saveptr;
    }
    // strchr also finds the terminator of delim, so '\0' must be excluded or the end of the text
    // would pass for a delimiter.
    auto isDelimiter = [delim](char c) { return c != '\0' && std::strchr(delim, c) != nullptr; };
    // Counts the bytes not yet read, including the terminator. It falls by one for each byte read,
    // which keeps both scans inside the text.
    size_t remaining = *strmax;
    // Skip the delimiters before the token.
    char* start = nullptr;
    while (remaining > 0)
    {
        const char c = *position;
        --remaining;
        if (c == '\0')
        {
            *saveptr = nullptr;
            *strmax = 0;
            return nullptr;
        }
        if (!isDelimiter(c))
        {
            start = position;
            // The first byte of the token is known not to be a delimiter, so the second scan
            // starts after it.
            ++position;
            break;
        }
        ++position;
    }
    // Getting here without a terminator means the count ran out too early, for example because the
    // caller lowered *strmax between calls. Both state values are stored so that a further call
    // does not resume the scan.
    if (start == nullptr || remaining == 0)
    {
        *saveptr = nullptr;
        *strmax = remaining;
        report_Constraint_Violation("safe_strtok: reached end of source string without encountering null terminator "
                                    "while scanning for first non-deliminator",
                                    ERANGE, site);
        return nullptr;
    }
    // The token runs to the next delimiter or the terminator.
    while (remaining > 0)
    {
        const char c = *position;
        --remaining;
        if (c == '\0')
        {
            *saveptr = nullptr;
            *strmax = remaining;
            return start;
        }
        // The delimiter is replaced by a terminator and the next call starts right after it.
        // Further delimiters in a row are skipped by the first loop of that call, so no empty
        // tokens are returned.
        if (isDelimiter(c))
        {
            *position = '\0';
            *saveptr = position + 1;
            *strmax = remaining;
            return start;
        }
        ++position;
    }
    *saveptr = nullptr;
    *strmax = 0;
    report_Constraint_Violation("safe_strtok: reached end of source string without encountering null terminator",
                                ERANGE, site);
    return nullptr;
}

namespace
{
// Looks a character up in the C library's tables only when it is in 0..255.
int classify(int c, int (*test)(int))
{
    if (c < 0 || c > UCHAR_MAX)
    {
        // Zero is also the answer for a valid character outside the class, so errno is what tells
        // the two cases apart.
        errno = ERANGE;
        return 0;
    }
    errno = 0;
    return test(c);
}

// Values outside 0..255 come back unchanged. EOF is let through without an error, as in the C
// functions toupper and tolower, whereas other values set ERANGE.
int map_Case(int c, int (*mapping)(int))
{
    if (c < 0 || c > UCHAR_MAX)
    {
        errno = c == EOF ? 0 : ERANGE;
        return c;
    }
    errno = 0;
    return mapping(c);
}

// Runs only through classify, which has already turned away negative values, so the upper bound is
// enough.
int ascii_Test(int c)
{
    return c < 0x80 ? 1 : 0;
}
} // namespace

bool is_ASCII_Value(int c)
{
    return c < 0x80;
}

// These wrappers differ only in the C function they hand over. For 128 to 255 the answers of the
// library functions depend on the current C locale.
int safe_Is_Ascii(int c) { return classify(c, ascii_Test); }
int safe_Is_Alphanumeric(int c) { return classify(c, isalnum); }
int safe_Is_Alpha(int c) { return classify(c, isalpha); }
int safe_Is_Lower(int c) { return classify(c, islower); }
int safe_Is_Upper(int c) { return classify(c, isupper); }
int safe_Is_Digit(int c) { return classify(c, isdigit); }
int safe_Is_Hex_Digit(int c) { return classify(c, isxdigit); }
int safe_Is_Control(int c) { return classify(c, iscntrl); }
int safe_Is_Graph(int c) { return classify(c, isgraph); }
int safe_Is_Space(int c) { return classify(c, isspace); }
int safe_Is_Blank(int c) { return classify(c, isblank); }
int safe_Is_Printable(int c) { return classify(c, isprint); }
int safe_Is_Punctuation(int c) { return classify(c, ispunct); }
int safe_To_Lower(int c) { return map_Case(c, tolower); }
int safe_To_Upper(int c) { return map_Case(c, toupper); }

namespace
{
enum class eCaseChange
{
    upper,
    lower,
    invert
};

// ASCII bytes change case; other bytes stay and set errno 34 (the byte FFh,
// which reads as the end-of-file value, sets 0 when upper- or lower-casing).
void change_Case(unsigned char* bytes, size_t length, eCaseChange change)
{
    // errno is set anew for every byte, so after the loop it describes the last byte only. A
    // length of zero leaves it untouched.
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = bytes[i];
        if (c >= 0x80)
        {
            errno = c == 0xFF && change != eCaseChange::invert ? 0 : ERANGE;
            continue;
        }
        errno = 0;
        switch (change)
        {
        case eCaseChange::upper: bytes[i] = static_cast<unsigned char>(toupper(c)); break;
        case eCaseChange::lower: bytes[i] = static_cast<unsigned char>(tolower(c)); break;
        case eCaseChange::invert:
            // Bytes that are neither lower nor upper case, such as digits, are written back
            // unchanged.
            bytes[i] = static_cast<unsigned char>(islower(c) ? toupper(c) : (isupper(c) ? tolower(c) : c));
            break;
        }
    }
}

void change_Text_Case(char* text, eCaseChange change)
{
    if (text != nullptr)
    {
        change_Case(reinterpret_cast<unsigned char*>(text), std::strlen(text), change);
    }
}

// All length bytes are processed, zero bytes included, so the buffer needs no terminator.
void change_Buffer_Case(char* buffer, size_t length, eCaseChange change)
{
    if (buffer != nullptr)
    {
        change_Case(reinterpret_cast<unsigned char*>(buffer), length, change);
    }
}

// White space for trimming: ASCII only; a byte of 80h or more is no white
// space and sets errno 34.
bool is_Trim_Space(char c)
{
    // Plain char may be signed. The conversion makes the comparison with 80h work and gives
    // isspace an argument in its valid range.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80)
    {
        errno = ERANGE;
        return false;
    }
    return isspace(byte) != 0;
}

size_t leading_Space_Count(const char* text, size_t length)
{
    size_t count = 0;
    while (count < length && is_Trim_Space(text[count]))
    {
        ++count;
    }
    return count;
}

// Index one past the last byte of text[0, length) that is not white space,
// not going below floor.
size_t trailing_Trim_End(const char* text, size_t length, size_t floor)
{
    size_t end = length;
    // The bound is tested before text[end - 1] is read, so an empty range reads nothing. "ab  "
    // with length 4 and floor 0 gives 2.
    while (end > floor && is_Trim_Space(text[end - 1]))
    {
        --end;
    }
    return end;
}

void trim_Trailing(char* text, size_t textLength)
{
    const size_t end = trailing_Trim_End(text, textLength, 0);
    // Every trimmed byte is cleared, not just the first. Writing stops before textLength, so a
    // buffer filled to its end without a terminator is not overrun.
    for (size_t i = end; i < textLength; ++i)
    {
        text[i] = '\0';
    }
}

// Moves the text after its leading white space to the front; room is the
// buffer's size, so the vacated tail is cleared within it.
void trim_Leading(char* text, size_t textLength)
{
    const size_t lead = leading_Space_Count(text, textLength);
    if (lead == 0)
    {
        return;
    }
    // Source and target overlap, so the bytes must be moved. For "  abc" with lead 2, three bytes
    // go to the front and the two at indexes 3 and 4 are cleared.
    safe_memmove(text, textLength, text + lead, textLength - lead);
    safe_memset(text + textLength - lead, lead, 0, lead);
}

// Trims both ends of the text of textLength bytes held in a buffer of
// bufferSize bytes (bufferSize > textLength when the text is terminated).
void trim_Both(char* text, size_t textLength, size_t bufferSize)
{
    const size_t lead = leading_Space_Count(text, textLength);
    // A text of nothing but white space becomes empty here, so the code below can count on at
    // least one byte that stays, unless the text was empty to begin with.
    if (textLength > 0 && lead == textLength)
    {
        text[0] = '\0';
        return;
    }
    // The leading count serves as floor, so end cannot fall below lead and the subtraction cannot
    // wrap. " ab " gives lead 1, end 3 and a new length of 2.
    const size_t end = trailing_Trim_End(text, textLength, lead);
    const size_t newLength = end - lead;
    if (lead > 0)
    {
        safe_memmove(text, bufferSize, text + lead, newLength);
    }
    // Equality means an unterminated buffer from which nothing was trimmed; a terminator would
    // land one byte past it. Bytes after the new terminator keep their old contents.
    if (newLength < bufferSize)
    {
        text[newLength] = '\0';
    }
}
} // namespace

void make_String_Upper_Case(char* text) { change_Text_Case(text, eCaseChange::upper); }
void make_String_Upper_Case_Len(char* buffer, size_t length) { change_Buffer_Case(buffer, length, eCaseChange::upper); }
void make_String_Lower_Case(char* text) { change_Text_Case(text, eCaseChange::lower); }
void make_String_Lower_Case_Len(char* buffer, size_t length) { change_Buffer_Case(buffer, length, eCaseChange::lower); }
void invert_String_Case(char* text) { change_Text_Case(text, eCaseChange::invert); }
void invert_String_Case_Len(char* buffer, size_t length) { change_Buffer_Case(buffer, length, eCaseChange::invert); }

void remove_Leading_Space_Characters(char* text)
{
    if (text == nullptr)
    {
        return;
    }
    size_t lead = 0;
    // Stopping at the terminator also keeps it away from strchr below, which would find it at the
    // end of its list and count it as white space.
    for (; text[lead] != '\0'; ++lead)
    {
        const auto byte = static_cast<unsigned char>(text[lead]);
        if (byte >= 0x80)
        {
            errno = ERANGE;
            break;
        }
        // Carriage return is not among the characters removed here.
        if (std::strchr(" \t\n\v\f", byte) == nullptr)
        {
            break;
        }
    }
    if (lead > 0)
    {
        // The added byte moves the terminator along with the text. The ranges overlap, so memcpy
        // would not do.
        std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    }
}

void remove_Trailing_Whitespace(char* text)
{
    if (text != nullptr)
    {
        trim_Trailing(text, std::strlen(text));
    }
}

void remove_Trailing_Whitespace_Len(char* buffer, size_t length)
{
    if (buffer != nullptr && length > 0)
    {
        // Only the text up to the first zero byte, or up to length if there is none, is trimmed.
        // Bytes behind that zero are left alone.
        trim_Trailing(buffer, strnlen(buffer, length));
    }
}

void remove_Leading_Whitespace(char* text)
{
    if (text != nullptr)
    {
        trim_Leading(text, std::strlen(text));
    }
}

void remove_Leading_Whitespace_Len(char* buffer, size_t length)
{
    if (buffer != nullptr && length > 0)
    {
        trim_Leading(buffer, strnlen(buffer, length));
    }
}

void remove_Leading_And_Trailing_Whitespace(char* text)
{
    if (text != nullptr)
    {
        const size_t length = std::strlen(text);
        // The terminator's byte counts as room, so the shortened text can always be terminated.
        trim_Both(text, length, length + 1);
    }
}

void remove_Leading_And_Trailing_Whitespace_Len(char* buffer, size_t length)
{
    if (buffer != nullptr && length > 0)
    {
        trim_Both(buffer, strnlen(buffer, length), length);
    }
}

void swap_String_Byte_Pairs_Len(char* buffer, size_t length)
{
    if (buffer == nullptr)
    {
        return;
    }
    // Testing i + 1 leaves an odd last byte in place and avoids the wrap that length - 1 would
    // give for zero. "abcde" becomes "badce".
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        const char first = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = first;
    }
}

void swap_String_Byte_Pairs(char* text)
{
    if (text != nullptr)
    {
        // strlen leaves the terminator out, so it cannot be swapped into the middle of the text.
        swap_String_Byte_Pairs_Len(text, std::strlen(text));
    }
}

// The offset counts bytes from the start of text; -1 stands for null input and for no match. An
// empty part is found at offset 0.
ssize_t get_First_Occurrence_Offset(const char* text, const char* part)
{
    if (text == nullptr || part == nullptr)
    {
        return -1;
    }
    const char* found = std::strstr(text, part);
    return found != nullptr ? found - text : -1;
}

ssize_t get_Last_Occurrence_Tail_Length(const char* text, const char* part)
{
    // An empty part has to be refused: strstr would match it at the same place each time and the
    // loop below would never end.
    if (text == nullptr || part == nullptr || part[0] == '\0')
    {
        return -1;
    }
    const size_t partLength = std::strlen(part);
    const char* last = nullptr;
    // The search resumes behind the whole match, so overlapping matches are not seen.
    for (const char* found = std::strstr(text, part); found != nullptr; found = std::strstr(found + partLength, part))
    {
        last = found;
    }
    // The tail starts with the match itself: the last "." in "a.b.c" gives 2. Without a match the
    // length of the whole text is returned, the same value as for a match at its start only.
    return static_cast<ssize_t>(std::strlen(last != nullptr ? last : text));
}

// Walks both strings in step and calls itself for what follows a "*", so the recursion deepens
// with the stars in the pattern. The pattern must cover the whole text, not just a part of it.
bool match_Wildcard_Pattern_Core(const char* pattern, const char* text, bool foldCase)
{
    if (pattern == nullptr || text == nullptr)
    {
        return false;
    }
    for (;;)
    {
        if (*pattern == '\0')
        {
            return *text == '\0';
        }
        // A pattern character equal to the text character is taken literally,
        // "*" and "?" included.
        if (*pattern == *text)
        {
            // The pattern's end was handled above, so the equal characters are not terminators and
            // both pointers may advance.
            ++pattern;
            ++text;
            continue;
        }
        if (*pattern == '?' ||
            (foldCase && safe_To_Upper(static_cast<unsigned char>(*pattern)) ==
                             safe_To_Upper(static_cast<unsigned char>(*text))))
        {
            // Guards "?", which needs a character to stand for and must not step over the text's
            // terminator.
            if (*text == '\0')
            {
                return false;
            }
            ++pattern;
            ++text;
            continue;
        }
        if (*pattern == '*')
        {
            // Tries the rest of the pattern at each text position, starting with the star matching
            // nothing. For "a*c" and "abc", "c" fails against "bc" and then matches "c". The
            // terminator is tried too, so a trailing star also accepts an empty rest.
            for (;; ++text)
            {
                if (match_Wildcard_Pattern_Core(pattern + 1, text, foldCase))
                {
                    return true;
                }
                if (*text == '\0')
                {
                    return false;
                }
            }
        }
        return false;
    }
}

bool match_Wildcard_Pattern(const char* pattern, const char* text)
{
    return match_Wildcard_Pattern_Core(pattern, text, false);
}

bool match_Wildcard_Pattern_No_Case(const char* pattern, const char* text)
{
    return match_Wildcard_Pattern_Core(pattern, text, true);
}

namespace
{
constexpr size_t FORMAT_CHECK_LIMIT = 4095;

enum class eLength
{
    none,
    hh,
    h,
    l,
    ll,
    j,
    t,
    z,
    L
};

// Reads a decimal width or precision; false when it does not fit an int.
bool skip_Number(const char*& position)
{
    // strtol reports overflow through errno and does not reset it, so an old ERANGE would refuse a
    // good number. With no digits it yields 0 and leaves the position alone, so a missing number
    // is accepted.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(position, &end, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
    {
        return false;
    }
    position = end;
    return true;
}

eLength read_Length(const char*& position)
{
    // The first matching prefix wins, so "hh" must stand before "h" and "ll" before "l".
    static constexpr struct
    {
        const char* text;
        eLength length;
    } lengths[] = {{"hh", eLength::hh}, {"h", eLength::h}, {"ll", eLength::ll}, {"l", eLength::l},
                   {"j", eLength::j},   {"t", eLength::t}, {"z", eLength::z},   {"L", eLength::L}};
    for (const auto& entry : lengths)
    {
        const size_t size = std::strlen(entry.text);
        if (std::strncmp(position, entry.text, size) == 0)
        {
            position += size;
            return entry.length;
        }
    }
    return eLength::none;
}

// Decides whether %c and %s take wide arguments, which is so for more modifiers than just l.
bool wide_Length(eLength length)
{
    return length == eLength::l || length == eLength::ll || length == eLength::j || length == eLength::t ||
           length == eLength::z;
}

// Null and empty wide strings are both refused. With a null target wcsrtombs only measures, and it
// fails if a character cannot be represented in the current locale.
bool valid_Wide_String(const wchar_t* text)
{
    if (text == nullptr || text[0] == L'\0')
    {
        return false;
    }
    std::mbstate_t state{};
    const wchar_t* source = text;
    return std::wcsrtombs(nullptr, &source, 0, &state) != static_cast<size_t>(-1);
}

bool valid_Wide_Char(wint_t character)
{
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(character), &state) != static_cast<size_t>(-1);
}

// Takes the argument of one integer conversion with the length given.
void take_Integer(eLength length, va_list& args)
{
    // va_arg must name the type that was passed, or the following arguments would be misread. The
    // list comes by reference so that the caller sees it advance.
    switch (length)
    {
    case eLength::l: (void)va_arg(args, long); break;
    case eLength::ll:
    case eLength::L: (void)va_arg(args, long long); break;
    case eLength::j: (void)va_arg(args, intmax_t); break;
    case eLength::t: (void)va_arg(args, ptrdiff_t); break;
    case eLength::z: (void)va_arg(args, size_t); break;
    // Covers h and hh too, because shorter integers are promoted to int when passed through "...".
    default: (void)va_arg(args, int); break;
    }
}

// Checks one conversion after its "%" and takes its arguments; false when
// refused. Running off the examined text is accepted.
bool check_Conversion(const char*& position, const char* end, va_list& args)
{
    if (position < end && std::strchr(" #+-0", *position) != nullptr)
    {
        ++position;
    }
    // A "*" takes its width from the arguments, so that int must be consumed before the converted
    // value is.
    if (position < end && *position == '*')
    {
        (void)va_arg(args, int);
        ++position;
    }
    else if (position < end && !skip_Number(position))
    {
        return false;
    }
    if (position < end && *position == '.')
    {
        ++position;
        if (position < end && *position == '*')
        {
            (void)va_arg(args, int);
            ++position;
        }
        else if (position < end && !skip_Number(position))
        {
            return false;
        }
    }
    if (position >= end)
    {
        return true;
    }
    const eLength length = read_Length(position);
    if (position >= end)
    {
        return true;
    }
    // Stepping past the conversion character leaves position where the caller resumes its search.
    const char conversion = *position++;
    switch (conversion)
    {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'b':
        take_Integer(length, args);
        return true;
    case 'p':
        (void)va_arg(args, void*);
        return true;
    case 'c':
        if (wide_Length(length))
        {
            return valid_Wide_Char(va_arg(args, wint_t));
        }
        (void)va_arg(args, int);
        return true;
    case 'a': case 'A': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
        // A float argument arrives as double, so only L needs another type.
        if (length == eLength::L)
        {
            (void)va_arg(args, long double);
        }
        else
        {
            (void)va_arg(args, double);
        }
        return true;
    case 's':
        if (wide_Length(length))
        {
            return valid_Wide_String(va_arg(args, const wchar_t*));
        }
        return va_arg(args, const char*) != nullptr;
    default:
        return false;  // %n and anything unknown
    }
}
} // namespace

// Returns -1 for a refused format, 0 if there is no "%", and otherwise the offset just past the
// last conversion examined: "%d of %s" with a non-null string gives 8, and "50%% done" gives 4.
int validate_Format_String_Args(const char* format, va_list args)
{
    if (format == nullptr)
    {
        return -1;
    }
    // Only this first stretch of the format is examined; a conversion starting beyond it is not
    // checked.
    const char* end = format + strnlen(format, FORMAT_CHECK_LIMIT);
    const char* percent = static_cast<const char*>(std::memchr(format, '%', static_cast<size_t>(end - format)));
    if (percent == nullptr)
    {
        return 0;
    }
    // Working on a copy leaves the caller's args at their first argument, ready for the actual
    // formatting.
    va_list copy;
    va_copy(copy, args);
    int result = 0;
    while (percent != nullptr)
    {
        const char* position = percent + 1;
        if (position >= end)
        {
            result = -1;  // a "%" that is the last character
            break;
        }
        // "%%" prints a percent sign and consumes no argument.
        if (*position == '%')
        {
            ++position;
        }
        else if (!check_Conversion(position, end, copy))
        {
            result = -1;
            break;
        }
        result = static_cast<int>(position - format);
        percent = static_cast<const char*>(std::memchr(position, '%', static_cast<size_t>(end - position)));
    }
    // va_copy requires a matching va_end, which is why the failures above break out of the loop
    // instead of returning.
    va_end(copy);
    return result;
}
