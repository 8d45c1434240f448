/*
 * Checks the checked sort and search, the power helpers, the seeded random generators and the unit
 * and temperature conversions against fixed results. The sort test orders a small table first and
 * the searches after it depend on that order. The random tests seed the generators again before
 * comparing, because these keep their state from one call to the next.
 */
#include "numeric_utils.h"
#include "unit_conversion.h"

#include <gtest/gtest.h>

#include "constraint_capture.h"
#include "op_status.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// The difference of the two comparisons is -1, 0 or 1, for example 0 - 1 = -1 for 3 and 9. A plain
// x - y could overflow for values far apart, such as INT_MIN and 1.
int compare_Ints(const void* a, const void* b)
{
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}
} // namespace

TEST(SortAndSearch, CheckedSortAndBinarySearch)
{
    std::vector<int> table = {9, 3, 7, 1, 5};
    EXPECT_EQ(safe_qsort(table.data(), table.size(), sizeof(int), compare_Ints), 0);
    EXPECT_EQ(table, (std::vector<int>{1, 3, 5, 7, 9}));
    const int present = 7;
    const int absent = 4;
    // After sorting, 7 is at index 3; the result must point into the table itself.
    EXPECT_EQ(safe_bsearch(&present, table.data(), table.size(), sizeof(int), compare_Ints), &table[3]);
    EXPECT_EQ(safe_bsearch(&absent, table.data(), table.size(), sizeof(int), compare_Ints), nullptr);

    EXPECT_EQ(warn_Message_Of([] {
                  // With a count of 0 there is nothing to compare, so null arrays, a null key and
                  // a null comparator are accepted.
                  EXPECT_EQ(safe_qsort(nullptr, 0, sizeof(int), nullptr), 0);
                  EXPECT_EQ(safe_bsearch(nullptr, nullptr, 0, sizeof(int), compare_Ints), nullptr);
              }),
              "");
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_qsort(table.data(), 2, sizeof(int), nullptr), EINVAL); }),
              "safe_qsort: count > 0 && compare == NULL");
    EXPECT_EQ(warn_Message_Of([&] { safe_bsearch(nullptr, table.data(), 2, sizeof(int), compare_Ints); }),
              "safe_bsearch: count > 0 && key == NULL");
    EXPECT_EQ(warn_Message_Of([&] { safe_qsort(table.data(), 2, RSIZE_MAX + 1, compare_Ints); }),
              "safe_qsort: size > RSIZE_MAX");
}

TEST(Powers, TwoToThePowerAndIntegerPower)
{
    EXPECT_EQ(two_To_Power(0), 1u);
    EXPECT_EQ(two_To_Power(9), 512u);
    EXPECT_EQ(two_To_Power(12), 4096u);
    EXPECT_EQ(two_To_Power(30), 1073741824u);
    EXPECT_EQ(two_To_Power(63), UINT64_C(1) << 63);
    // A 64-bit value has no bit 64, and shifting by the full width is undefined in C++, so 0 has
    // to come from a case of its own.
    EXPECT_EQ(two_To_Power(64), 0u);
    EXPECT_EQ(integer_Power(2.0, 3.0), 8.0);
    EXPECT_EQ(integer_Power(2.0, -2.0), 0.25);
    // The exponent loses its fraction: 0.9 counts as 0 and gives 1. Rounding it would give 5.
    EXPECT_EQ(integer_Power(5.0, 0.9), 1.0);
    EXPECT_EQ(integer_Power(7.0, 1.0), 7.0);
}

TEST(RandomNumbers, SeededSequencesRepeatAndStayInRange)
{
    init_Random_Generator_64(20240131);
    std::vector<uint64_t> first;
    for (int i = 0; i < 8; ++i)
    {
        first.push_back(random_In_Range_64(100, 199));
    }
    // The same seed has to restart the sequence, so the eight stored values come again in the same
    // order.
    init_Random_Generator_64(20240131);
    for (uint64_t value : first)
    {
        EXPECT_EQ(random_In_Range_64(100, 199), value);
        EXPECT_GE(value, 100u);
        EXPECT_LE(value, 199u);
    }
    EXPECT_NE(init_Random_Generator_64(1), init_Random_Generator_64(2));

    init_Random_Generator_32(7);
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_NE(random_In_Range_32(0, UINT32_MAX), UINT32_MAX);
    }
    // A one-value range gives that value without moving the generator.
    init_Random_Generator_32(7);
    EXPECT_EQ(random_In_Range_32(5, 5), 5u);
    EXPECT_EQ(random_In_Range_32(UINT32_MAX, UINT32_MAX), UINT32_MAX);
    // Had either one-value range used up a draw, this would be a later number of seed 7 and would
    // differ from the first one drawn after the next seeding.
    const uint32_t next = next_Random_32();
    init_Random_Generator_32(7);
    EXPECT_EQ(next_Random_32(), next);
}

TEST(UnitConversion, DecimalAndBinaryUnits)
{
    struct Case
    {
        // Scales the value in place and writes the unit through the second pointer: 1536 / 1024
        // gives 1.5 and KiB. Scaling ends at ZB, so 1e24 stays 1000 ZB.
        int (*convert)(double*, char**);
        double input;
        double value;
        const char* unit;
    } cases[] = {
        {metric_Unit_Convert, 999, 999, "B"},
        {metric_Unit_Convert, 1000, 1, "KB"},
        {metric_Unit_Convert, 1.5e6, 1.5, "MB"},
        {metric_Unit_Convert, 4e12, 4, "TB"},
        {metric_Unit_Convert, 1e21, 1, "ZB"},
        {metric_Unit_Convert, 1e24, 1000, "ZB"},
        {capacity_Unit_Convert, 1536, 1.5, "KiB"},
        {capacity_Unit_Convert, 1023, 1023, "B"},
        {capacity_Unit_Convert, std::ldexp(1.0, 70), 1, "ZiB"},
    };
    for (const Case& c : cases)
    {
        double value = c.input;
        char unit[UNIT_STRING_LENGTH] = {};
        char* unitText = unit;
        EXPECT_EQ(c.convert(&value, &unitText), STATUS_SUCCESS);
        // The tolerance is relative to the expected value, as division may round in the last
        // digits.
        EXPECT_NEAR(value, c.value, c.value * 1e-12) << c.input;
        EXPECT_STREQ(unit, c.unit) << c.input;
    }
    double value = 1;
    char* noBuffer = nullptr;
    EXPECT_EQ(metric_Unit_Convert(&value, &noBuffer), STATUS_BAD_PARAMETER);
    EXPECT_EQ(capacity_Unit_Convert(nullptr, &noBuffer), STATUS_BAD_PARAMETER);
}

TEST(UnitConversion, TemperaturesTruncateTowardZero)
{
    const int16_t one = 1, minusOne = -1, k272 = 272, f212 = 212, c100 = 100;
    EXPECT_EQ(celsius_To_Fahrenheit(&one), 33);
    // -1 x 1.8 + 32 is 30.2, and the fraction is dropped.
    EXPECT_EQ(celsius_To_Fahrenheit(&minusOne), 30);
    EXPECT_EQ(kelvin_To_Fahrenheit(&k272), 31);
    EXPECT_EQ(fahrenheit_To_Celsius(&f212), 100);
    EXPECT_EQ(fahrenheit_To_Kelvin(&f212), 373);
    EXPECT_EQ(celsius_To_Kelvin(&c100), 373);
    EXPECT_EQ(kelvin_To_Celsius(&k272), -1);
}
