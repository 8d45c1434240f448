/*
 * Follows text input from the unit check through the strto and ato style conversions to the
 * validated readers and the line reader. Bad arguments, such as a null pointer or a base of 37,
 * mostly reach the constraint handler, while bad text only comes back as an error or false;
 * warn_Message_Of separates the two. What is left in the output after a failure differs between
 * the functions, so many checks preset the variable first.
 */
#include "number_input.h"

#include <gtest/gtest.h>

#include "constraint_capture.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

TEST(UnitInput, AllowedTextsPerClass)
{
    // An empty unit and a null one are different inputs: the sector type accepts "" but not null,
    // while the class for no unit accepts both. Class numbers outside the known range refuse even
    // an empty unit.
    struct Case
    {
        const char* unit;
        int unitClass;
        bool valid;
    } cases[] = {
        {"KiB", UNIT_INPUT_DATA_SIZE, true},   {"kb", UNIT_INPUT_DATA_SIZE, false},
        {"", UNIT_INPUT_DATA_SIZE, false},     {"", UNIT_INPUT_SECTOR_TYPE, true},
        {nullptr, UNIT_INPUT_NONE, true},      {nullptr, UNIT_INPUT_SECTOR_TYPE, false},
        {"ms", UNIT_INPUT_TIME, true},         {"ms", UNIT_INPUT_POWER, false},
        {"", UNIT_INPUT_NONE, true},           {"x", UNIT_INPUT_NONE, false},
        {"physical", UNIT_INPUT_SECTOR_TYPE, true}, {"k", UNIT_INPUT_TEMPERATURE, true},
        {"", 8, false},                        {"B", -1, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(is_Valid_Unit_For_Input(c.unit, c.unitClass), c.valid)
            << (c.unit != nullptr ? c.unit : "(null)") << " class " << c.unitClass;
    }
}

TEST(CheckedConversion, ErrorsAreNumbersAndOnlyBadArgumentsAreReported)
{
    unsigned long value = 1;
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strtoul(&value, "12", nullptr, 37), EINVAL); }),
              "safe_strtoul: base > 36");
    // Text without digits is ordinary bad input: it returns EINVAL but leaves the handler silent,
    // unlike the base of 37 above.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strtoul(&value, "zz", nullptr, 10), EINVAL); }), "");
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(warn_Message_Of([] { EXPECT_EQ(safe_strtoll(nullptr, "1", nullptr, 10), EINVAL); }),
              "safe_strtoll: value == NULL");
    double d = 0;
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_strtod(&d, nullptr, nullptr), EINVAL); }), "safe_strtod: str == NULL");

    long l = 0;
    char* end = nullptr;
    // Twenty nines exceed a 64-bit long. The result is the nearest limit, LONG_MAX here and
    // LONG_MIN for the negative text.
    EXPECT_EQ(safe_strtol(&l, "99999999999999999999", &end, 10), ERANGE);
    EXPECT_EQ(l, LONG_MAX);
    EXPECT_EQ(safe_strtol(&l, "-99999999999999999999", &end, 10), ERANGE);
    EXPECT_EQ(l, LONG_MIN);
    // Leading blanks are skipped and trailing text is no error at this level; the caller has to
    // look at end.
    EXPECT_EQ(safe_strtol(&l, "  42abc", &end, 10), 0);
    EXPECT_EQ(l, 42);
    EXPECT_STREQ(end, "abc");
    EXPECT_EQ(safe_strtod(&d, "1e999", nullptr), ERANGE);
    float f = 0;
    EXPECT_EQ(safe_strtof(&f, "0.25", nullptr), 0);
    EXPECT_EQ(f, 0.25f);
}

TEST(CheckedConversion, WholeTextConversions)
{
    int i = 7;
    // The whole text must be the number. A number followed by other characters stores 0, and so
    // does 3000000000, which lies above INT_MAX (2147483647). The variable is set to 7 before each
    // call to tell a stored 0 from no store at all.
    EXPECT_EQ(safe_atoi(&i, "12x"), EINVAL);
    EXPECT_EQ(i, 0);
    i = 7;
    EXPECT_EQ(safe_atoi(&i, "3000000000"), ERANGE);
    EXPECT_EQ(i, 0);
    i = 7;
    EXPECT_EQ(safe_atoi(&i, "abc"), EINVAL);
    EXPECT_EQ(i, 7);  // nothing read, nothing stored
    EXPECT_EQ(safe_atoi(&i, "-15"), 0);
    EXPECT_EQ(i, -15);
    EXPECT_EQ(warn_Message_Of([] { EXPECT_EQ(safe_atoi(nullptr, "1"), EINVAL); }), "");
    // The message carries the name safe_strtol, which does the conversion and checks the text. A
    // null result pointer, one line up, is refused without a report.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_atoi(&i, nullptr), EINVAL); }), "safe_strtol: str == NULL");

    long long ll = 0;
    EXPECT_EQ(safe_atoll(&ll, "9000000000"), 0);
    EXPECT_EQ(ll, 9000000000LL);
    double d = 0;
    EXPECT_EQ(safe_atof(&d, "2.5"), 0);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(safe_atof(&d, "2.5s"), EINVAL);
    EXPECT_EQ(d, 0.0);
}

TEST(ValidatedInput, DecimalHexadecimalAndUnits)
{
    // Text made of hexadecimal digits is decimal unless a letter, an 0x prefix or a trailing h
    // makes it hexadecimal. Leading zeros do not mean octal: 0010 is 10. In 10B the B is read as a
    // digit, giving 0x10B = 267 with no unit left over.
    struct Case
    {
        const char* text;
        int unitClass;
        bool valid;
        unsigned long value;
        const char* unit;  // where the number ended, when valid
    } cases[] = {
        {"12", UNIT_INPUT_NONE, true, 12, ""},
        {"ff", UNIT_INPUT_NONE, true, 255, ""},
        {"1F", UNIT_INPUT_NONE, true, 31, ""},
        {"0x1F", UNIT_INPUT_NONE, true, 31, ""},
        {"1Fh", UNIT_INPUT_NONE, true, 31, "h"},
        {"0010", UNIT_INPUT_NONE, true, 10, ""},
        {"10B", UNIT_INPUT_NONE, true, 0x10B, ""},  // a unit starting with a hex letter joins the number
        {"64KiB", UNIT_INPUT_DATA_SIZE, true, 64, "KiB"},
        {"512", UNIT_INPUT_SECTOR_TYPE, true, 512, ""},
        {"30s", UNIT_INPUT_TIME, true, 30, "s"},
        {"12 ", UNIT_INPUT_NONE, false, 0, nullptr},
        {"-1", UNIT_INPUT_NONE, false, 0, nullptr},
        {" 1", UNIT_INPUT_NONE, false, 0, nullptr},
        {"", UNIT_INPUT_NONE, false, 0, nullptr},
        {"64kb", UNIT_INPUT_DATA_SIZE, false, 0, nullptr},
        {"30", UNIT_INPUT_TIME, false, 0, nullptr},
        // Garbage inside the hexadecimal run is refused, not read up to its first stop.
        {"1x2", UNIT_INPUT_NONE, false, 0, nullptr},
        {"12hh", UNIT_INPUT_NONE, false, 0, nullptr},
        {"0x", UNIT_INPUT_NONE, false, 0, nullptr},
        {"99999999999999999999", UNIT_INPUT_NONE, false, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        unsigned long value = 0;
        char* unit = nullptr;
        EXPECT_EQ(get_And_Validate_Integer_Input_UL(c.text, &unit, c.unitClass, &value), c.valid);
        // Outputs are compared only for accepted text; rejected rows carry placeholder values.
        if (c.valid)
        {
            EXPECT_EQ(value, c.value);
            EXPECT_STREQ(unit, c.unit);
        }
    }
    unsigned long value = 0;
    // A unit class needs somewhere to put the unit.
    EXPECT_FALSE(get_And_Validate_Integer_Input_UL("64KiB", nullptr, UNIT_INPUT_DATA_SIZE, &value));
    EXPECT_FALSE(get_And_Validate_Integer_Input_UL(nullptr, nullptr, UNIT_INPUT_NONE, &value));
    EXPECT_FALSE(get_And_Validate_Integer_Input_UL("1", nullptr, UNIT_INPUT_NONE, nullptr));
}

TEST(ValidatedInput, NarrowedFormsReportTheirRange)
{
    uint32_t u32 = 0;
    errno = 0;
    // 4294967296 is 2^32, one more than fits: the call fails with ERANGE and stores the largest
    // value. The next call accepts that same value, so the return value alone tells them apart.
    EXPECT_FALSE(get_And_Validate_Integer_Input_U32("4294967296", nullptr, 0, &u32));
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_TRUE(get_And_Validate_Integer_Input_U32("4294967295", nullptr, 0, &u32));
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_FALSE(get_And_Validate_Integer_Input_U32("junk", nullptr, 0, &u32));
    EXPECT_EQ(u32, 0u);  // stored also after a failure

    int32_t i32 = 5;
    // Unlike the unsigned 32-bit form above, this one leaves the variable alone when the text is
    // not valid.
    EXPECT_FALSE(get_And_Validate_Integer_Input_I32("-1", nullptr, 0, &i32));
    EXPECT_EQ(i32, 5);
    int value = 0;
    // The trailing h makes this hexadecimal: 0x80000000 is 2147483648, one above INT_MAX, so the
    // limit is stored.
    EXPECT_FALSE(get_And_Validate_Integer_Input_Int("80000000h", nullptr, 0, &value));  // 2^31
    EXPECT_EQ(value, INT_MAX);

    uint8_t u8 = 0;
    errno = 0;
    // 300 fits 32 bits but not 8, so it is limited to 255 with ERANGE. A value too large even for
    // 32 bits fails earlier and stores nothing.
    EXPECT_FALSE(get_And_Validate_Integer_Input_U8("300", nullptr, 0, &u8));
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(u8, 255);
    u8 = 7;
    EXPECT_FALSE(get_And_Validate_Integer_Input_U8("1FFFFFFFF", nullptr, 0, &u8));  // above 32 bits: untouched
    EXPECT_EQ(u8, 7);
    EXPECT_TRUE(get_And_Validate_Integer_Input_U8("0x7F", nullptr, 0, &u8));
    EXPECT_EQ(u8, 0x7F);

    int8_t i8 = 9;
    // The signed 8-bit form does not limit: the same 300 leaves the old 9 in place.
    EXPECT_FALSE(get_And_Validate_Integer_Input_I8("300", nullptr, 0, &i8));
    EXPECT_EQ(i8, 9);
    EXPECT_FALSE(get_And_Validate_Integer_Input_I8(nullptr, nullptr, 0, &i8));

    uint16_t u16 = 0;
    EXPECT_FALSE(get_And_Validate_Integer_Input_U16("70000", nullptr, 0, &u16));
    EXPECT_EQ(u16, 65535);
    unsigned short us = 0;
    EXPECT_TRUE(get_And_Validate_Integer_Input_UShort("70000", nullptr, 0, &us));
    EXPECT_EQ(us, static_cast<unsigned short>(70000));

    uint64_t u64 = 1;
    // This is 2^64 - 1, the largest value that fits, and it is taken without loss.
    EXPECT_TRUE(get_And_Validate_Integer_Input_No_Unit("18446744073709551615", &u64));
    EXPECT_EQ(u64, UINT64_MAX);
    EXPECT_FALSE(get_And_Validate_Integer_Input_U64("", nullptr, 0, &u64));
    EXPECT_EQ(u64, 0u);
}

TEST(ValidatedInput, FloatingPointWithAndWithoutUnit)
{
    float f = 0;
    // Without a unit pointer the trailing text is ignored. With one, as in the second call, abc is
    // checked against the class and refused.
    EXPECT_TRUE(get_And_Validate_Float_Input("1.5abc", nullptr, UNIT_INPUT_NONE, &f));
    EXPECT_EQ(f, 1.5f);
    char* unit = nullptr;
    EXPECT_FALSE(get_And_Validate_Float_Input("1.5abc", &unit, UNIT_INPUT_NONE, &f));
    double d = 0;
    EXPECT_TRUE(get_And_Validate_Double_Input("2.5mv", &unit, UNIT_INPUT_VOLTS, &d));
    EXPECT_EQ(d, 2.5);
    EXPECT_STREQ(unit, "mv");
    errno = 0;
    // 1e99 is a valid number but above the largest float, about 3.4e38, so errno is ERANGE; text
    // without a number gives EINVAL.
    EXPECT_FALSE(get_And_Validate_Float_Input("1e99", nullptr, UNIT_INPUT_NONE, &f));
    EXPECT_EQ(errno, ERANGE);
    EXPECT_FALSE(get_And_Validate_Double_Input("abc", nullptr, UNIT_INPUT_NONE, &d));
    EXPECT_EQ(errno, EINVAL);
    long double ld = 0;
    // The number is fine, but a time needs a unit and there is no pointer to return it through.
    EXPECT_FALSE(get_And_Validate_LDouble_Input("3", nullptr, UNIT_INPUT_TIME, &ld));
}

namespace
{
// Runs safe_gets on standard input fed from text.
std::string read_Line(const std::string& input, size_t size, char** result)
{
    // The whole input is written before anything reads it, so it must fit the pipe's buffer or
    // write would block. Closing the write end afterwards is what lets the reader see the end of
    // input.
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    EXPECT_EQ(write(pipeFds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(pipeFds[1]);
    // Keeps the real standard input so that it can be put back after the call.
    const int savedStdin = dup(STDIN_FILENO);
    dup2(pipeFds[0], STDIN_FILENO);
    close(pipeFds[0]);
    // The end-of-file mark of stdin is sticky; one left by an earlier read could make this one
    // fail at once.
    std::clearerr(stdin);
    // Filled beforehand, so an empty result must have been written by safe_gets. The size passed
    // in must not exceed these 64 bytes.
    char buffer[64] = "untouched";
    *result = safe_gets(buffer, size);
    // Copied now, because buffer ends with this function. For the same reason *result is replaced
    // below by a marker, non-null if safe_gets returned the buffer, and callers may only test it
    // for null.
    const std::string line = buffer;
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    std::clearerr(stdin);
    *result = *result == buffer ? reinterpret_cast<char*>(1) : nullptr;
    return line;
}
} // namespace

TEST(LineInput, ReadsOneLineAndRefusesAnOverlongOneWithoutAbort)
{
    char* result = nullptr;
    // abc and its terminator need 4 of the 5 bytes, and the newline is not stored. The six letters
    // of the next line do not fit, so the buffer is emptied and null is returned with EINVAL.
    EXPECT_EQ(read_Line("abc\nrest", 5, &result), "abc");
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(read_Line("abcdef\n", 5, &result), ""); }), "");
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(errno, EINVAL);
    // The end of input is an empty answer, not a violation.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(read_Line("", 5, &result), ""); }), "");
    EXPECT_EQ(result, nullptr);
    // A size of 0 is a mistake of the caller, not of the input, so it does reach the handler.
    EXPECT_EQ(warn_Message_Of([] {
                  char buffer[4];
                  EXPECT_EQ(safe_gets(buffer, 0), nullptr);
              }),
              "safe_gets: n == 0");
}
