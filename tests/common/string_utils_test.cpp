/*
 * Pins down the contract of the bounded string helpers: the return code, the text left in the
 * buffer and, for refused arguments, the exact message reported. Where the message matters, the
 * call runs in a lambda inside warn_Message_Of, whose result is compared with the expected text,
 * or with "" when the call has to stay quiet. That result carries no return code, so the code is
 * checked inside the lambda or handed out through a captured variable. Several tests carry one
 * buffer or tokenizer state from step to step, so their statements cannot be reordered freely. The
 * table tests set up their text afresh for each row.
 */
#include "string_utils.h"

#include <gtest/gtest.h>

#include "constraint_capture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(SafeStrings, CopyAndAppendFitOrLeaveAnEmptyString)
{
    // The boundary is the terminator: seven characters plus NUL fill the 8 bytes exactly, while
    // eight characters would need 9. The refused copy leaves an empty string, not a cut-off one.
    char dest[8] = "xxxxxxx";
    EXPECT_EQ(safe_strcpy(dest, sizeof(dest), "1234567"), 0);
    EXPECT_STREQ(dest, "1234567");
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strcpy(dest, sizeof(dest), "12345678"), ERANGE); }),
              "safe_strcpy: destsz <= srclen");
    EXPECT_STREQ(dest, "");

    // "ab" and "cd" plus the terminator need exactly 5 bytes. After the reset to "abc" the same
    // append needs 6, so it is refused, and the text already in the buffer is dropped too.
    char five[5] = "ab";
    EXPECT_EQ(safe_strcat(five, sizeof(five), "cd"), 0);
    EXPECT_STREQ(five, "abcd");
    std::strcpy(five, "abc");
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strcat(five, sizeof(five), "cd"), ERANGE); }),
              "safe_strcat: destsz too small. Src will be truncated.");
    EXPECT_STREQ(five, "");
    // Without a terminator there is no end to append at. The array must stay as it was, and memcmp
    // compares it because it is not a C string.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strcat(full, sizeof(full), "x"), EINVAL); }),
              "safe_strcat: No NULL terminator found in dest");
    EXPECT_EQ(std::memcmp(full, "abcd", 4), 0);
}

TEST(SafeStrings, BoundedFormsTakeAtMostCountAndRefuseOnlyWhatCannotFit)
{
    char dest[8];
    EXPECT_EQ(safe_strncpy(dest, sizeof(dest), "abcdef", 3), 0);
    EXPECT_STREQ(dest, "abc");
    // A count larger than the destination is fine while the text fits.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strncpy(dest, sizeof(dest), "abc", 100), 0); }), "");
    EXPECT_STREQ(dest, "abc");
    // The count of 9 alone is not the reason for the refusal, since 100 was accepted above for a
    // three-character text. Here nine characters and a terminator really do not fit in 8 bytes.
    EXPECT_EQ(warn_Message_Of([&] { safe_strncpy(dest, sizeof(dest), "abcdefghij", 9); }), "safe_strncpy: count >= destsz");
    EXPECT_STREQ(dest, "");

    std::strcpy(dest, "ab");
    EXPECT_EQ(safe_strncat(dest, sizeof(dest), "cdefgh", 2), 0);
    EXPECT_STREQ(dest, "abcd");
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strncat(dest, sizeof(dest), "e", 50), 0); }), "");
    EXPECT_STREQ(dest, "abcde");
    // The buffer holds "abcde" from the steps before, so four more characters and a terminator
    // would need 10 of its 8 bytes.
    EXPECT_EQ(warn_Message_Of([&] { safe_strncat(dest, sizeof(dest), "fghi", 4); }),
              "safe_strncat: destsz too small. Src will be truncated.");

    // Source and destination share one array. The move has to cope with that overlap, which
    // safe_strcpy reports as a violation in the next test.
    char moved[] = "..hello";
    EXPECT_EQ(safe_strmove(moved, sizeof(moved), moved + 2), 0);
    EXPECT_STREQ(moved, "hello");
}

TEST(SafeStrings, ArgumentViolations)
{
    char dest[8] = "keep";
    // The after column separates two outcomes. With a usable destination and size, a violation
    // leaves an empty string; when the size is zero or above RSIZE_MAX, or the destination is
    // null, "keep" must survive. The lambdas capture nothing, which lets them convert to the plain
    // function pointer in call.
    struct Case
    {
        const char* message;
        int error;
        const char* after;
        int (*call)(char* dest);
    } cases[] = {
        {"safe_strcpy: src is NULL", EINVAL, "", [](char* d) { return safe_strcpy(d, 8, nullptr); }},
        {"safe_strcpy: destsz is zero", ERANGE, "keep", [](char* d) { return safe_strcpy(d, 0, "a"); }},
        {"safe_strncpy: count > RSIZE_MAX", ERANGE, "", [](char* d) { return safe_strncpy(d, 8, "a", RSIZE_MAX + 1); }},
        {"safe_strcat: destsz > RSIZE_MAX", ERANGE, "keep", [](char* d) { return safe_strcat(d, RSIZE_MAX + 1, "a"); }},
        {"safe_strcpy: src and destination overlap!", EINVAL, "", [](char* d) { return safe_strcpy(d, 8, d + 1); }},
        {"safe_strnmove: dest is NULL", EINVAL, "keep", [](char*) { return safe_strnmove(nullptr, 8, "a", 1); }},
    };
    for (const Case& c : cases)
    {
        // Some rows empty the buffer, so it is refilled before each call; otherwise a later "keep"
        // row would fail because of an earlier one.
        std::strcpy(dest, "keep");
        int result = 0;
        EXPECT_EQ(warn_Message_Of([&] { result = c.call(dest); }), c.message);
        EXPECT_EQ(result, c.error) << c.message;
        EXPECT_STREQ(dest, c.after) << c.message;
    }
}

TEST(SafeStrings, DuplicatesIncludingTheEmptyText)
{
    char* copy = nullptr;
    EXPECT_EQ(safe_strdup(&copy, "serial"), 0);
    EXPECT_STREQ(copy, "serial");
    // The duplicate belongs to the caller and is released with free.
    std::free(copy);
    // An empty text is duplicated, not a violation.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strdup(&copy, ""), 0); }), "");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "");
    std::free(copy);
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strdup(&copy, nullptr), EINVAL); }), "safe_strdup: src == NULL");

    // The size counts characters without the terminator: 4 gives "/dev" and a NUL after it.
    EXPECT_EQ(safe_strndup(&copy, "/dev/sg2", 4), 0);
    EXPECT_STREQ(copy, "/dev");
    std::free(copy);
    // A size past the terminator copies only the text.
    EXPECT_EQ(safe_strndup(&copy, "ab", 10), 0);
    EXPECT_STREQ(copy, "ab");
    std::free(copy);
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strndup(&copy, "ab", 0), EINVAL); }), "safe_strndup: size == 0");
}

TEST(SafeStrings, TokenizerWalksTokensAndEndsQuietly)
{
    char text[] = "a::b";
    size_t remaining = 0;
    char* save = nullptr;
    EXPECT_STREQ(safe_strtok(text, &remaining, ":", &save), "a");
    // The two adjacent colons count as one separator, so no empty token comes between "a" and "b".
    EXPECT_STREQ(safe_strtok(nullptr, &remaining, ":", &save), "b");
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(remaining, 0u);
    // A null save pointer together with a remaining count of 0 is the finished state. Further
    // calls in that state return null without a report, however often they are made.
    EXPECT_EQ(warn_Message_Of([&] {
                  EXPECT_EQ(safe_strtok(nullptr, &remaining, ":", &save), nullptr);
                  EXPECT_EQ(safe_strtok(nullptr, &remaining, ":", &save), nullptr);
              }),
              "");

    // Leading and trailing delimiters, and an empty text, give no empty tokens.
    char line[] = "  8 0 0  ";
    remaining = 0;
    std::string tokens;
    for (char* token = safe_strtok(line, &remaining, " ", &save); token != nullptr;
         token = safe_strtok(nullptr, &remaining, " ", &save))
    {
        tokens += std::string(token) + "|";
    }
    EXPECT_EQ(tokens, "8|0|0|");
    char empty[] = "";
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strtok(empty, &remaining, " ", &save), nullptr); }), "");

    // A null save pointer with characters still remaining is not the finished state, so this call
    // is reported.
    remaining = 3;
    save = nullptr;
    EXPECT_EQ(warn_Message_Of([&] { safe_strtok(nullptr, &remaining, ":", &save); }),
              "safe_strtok: *saveptr = NULL on non-initial call");
    char unterminated[] = {'a', 'b', 'c', 'd'};
    save = unterminated;
    // The array has neither a delimiter nor a NUL, so only the remaining count can stop the scan.
    // It gives up after 2 characters, well inside the four that exist.
    remaining = 2;
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strtok(nullptr, &remaining, ":", &save), nullptr); }),
              "safe_strtok: reached end of source string without encountering null terminator");
}

TEST(SafeStrings, CharacterClassesNeverIndexOutsideTheTable)
{
    // The value -1 passes through as valid for case conversion, while safe_Is_Space(-1) below sets
    // ERANGE. A value such as 300 comes back unchanged, but with ERANGE.
    EXPECT_EQ(safe_To_Upper(-1), -1);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(safe_To_Upper(300), 300);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(safe_Is_Digit(300), 0);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_NE(safe_Is_Digit('7'), 0);
    // The call before this pair left ERANGE behind, so a zero here shows that a successful call
    // clears errno itself.
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(safe_Is_Space(-1), 0);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_NE(safe_Is_Ascii(0x7F), 0);
    EXPECT_EQ(safe_Is_Ascii(0x80), 0);
    EXPECT_EQ(safe_Is_Printable(0xE9), 0);
    EXPECT_EQ(safe_To_Lower('Q'), 'q');
}

TEST(SafeStrings, CaseConversionTouchesOnlyAsciiLetters)
{
    char text[] = "aB1\xE9z";
    make_String_Upper_Case(text);
    EXPECT_STREQ(text, "AB1\xE9Z");
    // This works on the result of the step above, so all three letters are upper case and turn
    // lower; the digit and the byte 0xE9 stay.
    invert_String_Case(text);
    EXPECT_STREQ(text, "ab1\xE9z");
    // The length form does not stop at a NUL. With length 3 it converts 'a' and the 'b' behind the
    // NUL, and leaves 'c' at index 3 alone.
    char buffer[4] = {'a', '\0', 'b', 'c'};
    make_String_Upper_Case_Len(buffer, 3);
    EXPECT_EQ(std::string(buffer, 4), std::string("A\0Bc", 4));
}

TEST(SafeStrings, TrimmingDriveStrings)
{
    // The trim functions differ in what they strip: remove_Leading_Space_Characters takes tab,
    // newline, vertical tab and form feed but stops at a carriage return, while
    // remove_Trailing_Whitespace removes a carriage return as well.
    struct Case
    {
        const char* input;
        void (*trim)(char*);
        const char* expected;
    } cases[] = {
        {"  ab  ", remove_Leading_And_Trailing_Whitespace, "ab"},
        {"    ", remove_Leading_And_Trailing_Whitespace, ""},
        {"ab", remove_Leading_And_Trailing_Whitespace, "ab"},
        {"   x", remove_Leading_Whitespace, "x"},
        {"x \t\r\n", remove_Trailing_Whitespace, "x"},
        {"\t\n\v\f\rkeep", remove_Leading_Space_Characters, "\rkeep"},
        {"\xE9  ", remove_Trailing_Whitespace, "\xE9"},
    };
    for (const Case& c : cases)
    {
        // Trimming happens in place, so the literal is first copied into writable storage.
        char text[32];
        std::strcpy(text, c.input);
        c.trim(text);
        EXPECT_STREQ(text, c.expected) << '"' << c.input << '"';
    }
}

TEST(SafeStrings, TrimmingInsideAFixedBufferNeverWritesPastIt)
{
    // A 9-byte guard-fenced buffer: the name followed by NULs stays as it is.
    char fenced[12] = {'#', 'V', 'E', 'N', 'D', 'O', 'R', 0, 0, 0, '#', '#'};
    // The trimmed range covers indexes 1 to 9, so index 10 is the first fence byte. A terminator
    // written one place too far would overwrite it.
    remove_Leading_And_Trailing_Whitespace_Len(fenced + 1, 9);
    EXPECT_STREQ(fenced + 1, "VENDOR");
    EXPECT_EQ(fenced[10], '#');

    // An identify string (text, blanks, terminator) loses its padding on both ends.
    char model[12] = "  MODEL-1  ";
    remove_Leading_And_Trailing_Whitespace_Len(model, sizeof(model));
    EXPECT_STREQ(model, "MODEL-1");
    char serial[8] = {' ', 'S', 'N', '1', ' ', ' ', ' ', ' '};  // no terminator
    // All 8 bytes are in use, yet the result can be terminated inside the array because trimming
    // frees the blanks.
    remove_Leading_And_Trailing_Whitespace_Len(serial, sizeof(serial));
    EXPECT_STREQ(serial, "SN1");
    char trailing[9] = "ABC     ";
    remove_Trailing_Whitespace_Len(trailing, sizeof(trailing));
    EXPECT_STREQ(trailing, "ABC");
    char leading[6] = {' ', ' ', ' ', 'Z', ' ', ' '};
    remove_Leading_Whitespace_Len(leading, sizeof(leading));
    // Only the leading blanks go: "Z" and its two trailing blanks move to the front, and the three
    // freed bytes become NUL. The explicit length makes the comparison include them.
    EXPECT_EQ(std::string(leading, 6), std::string("Z  \0\0\0", 6));
}

TEST(SafeStrings, BytePairSwapAndSubstringPositions)
{
    char pairs[] = "BADC";
    // With an odd length the last byte has no partner: "BA" becomes "AB" and "D" stays where it
    // is.
    swap_String_Byte_Pairs_Len(pairs, 3);
    EXPECT_STREQ(pairs, "ABDC");
    std::strcpy(pairs, "BADC");
    swap_String_Byte_Pairs(pairs);
    EXPECT_STREQ(pairs, "ABCD");

    EXPECT_EQ(get_First_Occurrence_Offset("sg2", "2"), 2);
    EXPECT_EQ(get_First_Occurrence_Offset("sg2", "x"), -1);
    EXPECT_EQ(get_First_Occurrence_Offset(nullptr, "x"), -1);
    // The tail length includes the match itself, so the last "-" in "a-b-c" gives 2 for "-c".
    // Without a match the whole length is returned, and an empty search text gives -1.
    EXPECT_EQ(get_Last_Occurrence_Tail_Length("a-b-c", "-"), 2);
    EXPECT_EQ(get_Last_Occurrence_Tail_Length("abc", "-"), 3);
    EXPECT_EQ(get_Last_Occurrence_Tail_Length("abc", ""), -1);
    // Matches may overlap: the last "aa" starts at index 2, which leaves 2 characters.
    EXPECT_EQ(get_Last_Occurrence_Tail_Length("aaaa", "aa"), 2);
}

TEST(SafeStrings, WildcardMatch)
{
    // Each row holds the expected answer of both matchers, since they may differ only by letter
    // case, as for "*.UDS" and "log.uds". Patterns are anchored at the start: "AB*CD*" rejects
    // "xAB-CD", whereas a leading "*" lets text come first.
    struct Case
    {
        const char* pattern;
        const char* text;
        bool exact;
        bool noCase;
    } cases[] = {
        {"A?C", "ABC", true, true},
        {"A?C", "AC", false, false},
        {"*", "", true, true},
        {"", "", true, true},
        {"A*", "", false, false},
        {"ab*", "AB123", false, true},
        {"*x", "*ax", false, false},  // the leading "*" meets a "*" and is taken literally
        {"AB*CD*", "AB-xx-CD9", true, true},
        {"AB*CD*", "xAB-CD", false, false},
        {"*AB*CD*", "xxABxxCDxx", true, true},
        {"*.UDS", "log.UDS", true, true},
        {"*.UDS", "log.uds", false, true},
        {"ST?000*", "ST4000VN", true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(match_Wildcard_Pattern(c.pattern, c.text), c.exact) << c.pattern << " / " << c.text;
        EXPECT_EQ(match_Wildcard_Pattern_No_Case(c.pattern, c.text), c.noCase) << c.pattern << " / " << c.text;
    }
    EXPECT_FALSE(match_Wildcard_Pattern(nullptr, ""));
    EXPECT_FALSE(match_Wildcard_Pattern("", nullptr));
}

namespace
{
// Wraps its variable arguments in a va_list, which is the form the validator takes, so tests can
// pass plain values. The list has to be closed with va_end before returning.
int check_Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = validate_Format_String_Args(format, args);
    va_end(args);
    return result;
}
} // namespace

TEST(SafeStrings, FormatCheckRefusesWhatAFileWriteMustNotDo)
{
    // A text without any percent sign gives 0, an accepted format with one gives a positive
    // number, and a refused one gives -1.
    EXPECT_EQ(check_Format("plain text"), 0);
    EXPECT_GT(check_Format("%s", "text"), 0);
    EXPECT_EQ(check_Format("%s", static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(check_Format("%n", static_cast<int*>(nullptr)), -1);
    // An empty wide string is refused, although a non-empty one passes.
    EXPECT_EQ(check_Format("%ls", L""), -1);
    EXPECT_GT(check_Format("%ls", L"wide"), 0);
    EXPECT_EQ(check_Format("50%"), -1);
    EXPECT_GT(check_Format("100%%"), 0);
    EXPECT_EQ(check_Format(nullptr), -1);
    // The width has eleven digits and is far beyond the largest 32-bit int, 2147483647.
    EXPECT_EQ(check_Format("%99999999999d", 1), -1);
    // Arguments are walked in order: a null string after numbers is found.
    EXPECT_EQ(check_Format("%d %llu %5.2f %*s %s", 1, 2ULL, 3.0, 4, "x", static_cast<const char*>(nullptr)), -1);
    // Arguments of different sizes are mixed to show that each is stepped over by its own type.
    // The null pointer is fine for %p, unlike for %s.
    EXPECT_GT(check_Format("%-8s,%#04x,%zu,%Lf,%c,%p", "a", 1u, size_t{2}, 1.0L, 'c', static_cast<void*>(nullptr)), 0);
}
