/*
 * Wraps the C library's sort and search with argument checks, computes powers, and supplies
 * pseudo-random numbers in 32 and 64 bits. Each generator keeps two words of state at file level:
 * seeding sets them, a draw advances them, and the range functions scale a draw into the wanted
 * interval. All callers of one width thus share a single sequence, which a given seed reproduces.
 */
#include "numeric_utils.h"

#include "constraint_report.h"
#include "host_seams.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

int safe_qsort_impl(void* ptr, size_t count, size_t size, tCompareFunction compare, const char* file,
                    const char* function, int line, const char* expression)
{
    const int error = check_Constraints(
        {{count > 0 && ptr == nullptr, "safe_qsort: count > 0 && ptr == NULL", EINVAL, eOnViolation::keep},
         {count > 0 && compare == nullptr, "safe_qsort: count > 0 && compare == NULL", EINVAL, eOnViolation::keep},
         {count > RSIZE_MAX, "safe_qsort: count > RSIZE_MAX", ERANGE, eOnViolation::keep},
         {size > RSIZE_MAX, "safe_qsort: size > RSIZE_MAX", ERANGE, eOnViolation::keep}},
        nullptr, 0, {file, function, line, expression});
    if (error != 0)
    {
        return error;
    }
    errno = 0;
    // Null pointers pass the checks when count is 0, and std::qsort must not be given them.
    if (count > 0)
    {
        std::qsort(ptr, count, size, compare);
    }
    return 0;
}

// Null means either a refused call or a key that was not found. The elements must already be
// sorted in the order that compare defines.
void* safe_bsearch_impl(const void* key, const void* ptr, size_t count, size_t size, tCompareFunction compare,
                        const char* file, const char* function, int line, const char* expression)
{
    const int error = check_Constraints(
        {{count > 0 && ptr == nullptr, "safe_bsearch: count > 0 && ptr == NULL", EINVAL, eOnViolation::keep},
         {count > 0 && compare == nullptr, "safe_bsearch: count > 0 && compare == NULL", EINVAL, eOnViolation::keep},
         {count > 0 && key == nullptr, "safe_bsearch: count > 0 && key == NULL", EINVAL, eOnViolation::keep},
         {count > RSIZE_MAX, "safe_bsearch: count > RSIZE_MAX", ERANGE, eOnViolation::keep},
         {size > RSIZE_MAX, "safe_bsearch: size > RSIZE_MAX", ERANGE, eOnViolation::keep}},
        nullptr, 0, {file, function, line, expression});
    if (error != 0)
    {
        return nullptr;
    }
    errno = 0;
    return count == 0 ? nullptr : std::bsearch(key, ptr, count, size, compare);
}

uint64_t two_To_Power(uint16_t exponent)
{
    // Shifting a 64-bit value by 64 or more is undefined, so such exponents give 0.
    return exponent < 64 ? UINT64_C(1) << exponent : 0;
}

// Drops the fraction of the exponent and multiplies repeatedly, so the cost grows with the
// exponent. For 2 and -3 the factor is 0.5 and two loop steps give 0.125; an exponent of 0.9 gives
// 1.
double integer_Power(double base, double exponent)
{
    const double truncated = std::trunc(exponent);
    if (truncated == 0.0)
    {
        return 1.0;
    }
    const double factor = truncated < 0 ? 1.0 / base : base;
    double result = factor;
    for (double step = std::fabs(truncated); step > 1.0; step -= 1.0)
    {
        result *= factor;
    }
    return result;
}

namespace
{
// The two words of each generator; fixed non-zero values until seeded.
uint32_t seed32Array[2] = {0x2545F491u, 0x9E3779B9u};
// If both words were zero, the shifts and XORs would keep them zero and all draws would be 0.
uint64_t seed64Array[2] = {UINT64_C(0x2545F4914F6CDD1D), UINT64_C(0x9E3779B97F4A7C15)};

// The range picker of both widths: the all-ones value is never produced,
// and a one-value range leaves the generator where it is.
template <typename T>
T random_In_Range(T low, T high, T (*next)())
{
    constexpr T allOnes = std::numeric_limits<T>::max();
    const T top = high == allOnes ? allOnes - 1 : high;
    const T range = static_cast<T>(top - low + 1);
    // Rounding the bucket up keeps the quotient below range. For 1 to 6 in 32 bits, range is 6 and
    // bucket 715827883, so the largest draw gives 5 and the result is 6. With range 1 the sum
    // wraps to 0, which the next test catches before the division.
    const T bucket = static_cast<T>(allOnes / (range != 0 ? range : 1) + 1);
    if (range == 0 || bucket == 0)
    {
        return low;
    }
    return static_cast<T>(low + next() / bucket);
}
} // namespace

uint32_t next_Random_32()
{
    uint32_t x = seed32Array[0];
    const uint32_t y = seed32Array[1];
    seed32Array[0] = y;
    x ^= x << 13;
    seed32Array[1] = x ^ y ^ (x >> 17) ^ (y >> 7);
    return seed32Array[1] + y;
}

uint64_t next_Random_64()
{
    uint64_t x = seed64Array[0];
    const uint64_t y = seed64Array[1];
    seed64Array[0] = y;
    x ^= x << 27;
    seed64Array[1] = x ^ y ^ (x >> 13) ^ (y >> 32);
    return seed64Array[1] + y;
}

// The second word is the seed shifted right with its sign kept: 0x80000000 gives 0xC0000000. Two
// draws then mix the state, and each result replaces the first word after the draw has updated
// both.
uint32_t init_Random_Generator_32(uint32_t seed)
{
    seed32Array[0] = seed;
    seed32Array[1] = static_cast<uint32_t>(static_cast<int32_t>(seed) >> 1);
    seed32Array[0] = next_Random_32();
    seed32Array[0] = next_Random_32();
    return seed32Array[0];
}

uint64_t init_Random_Generator_64(uint64_t seed)
{
    seed64Array[0] = seed;
    seed64Array[1] = static_cast<uint64_t>(static_cast<int64_t>(seed) >> 2);
    seed64Array[0] = next_Random_64();
    seed64Array[0] = next_Random_64();
    return seed64Array[0];
}

// Two calls that see the same clock value start the same sequence.
uint64_t init_Random_Generator_64_From_Host_Clock()
{
    return init_Random_Generator_64(static_cast<uint64_t>(host_Services().wallClock()));
}

uint32_t random_In_Range_32(uint32_t low, uint32_t high)
{
    return random_In_Range<uint32_t>(low, high, next_Random_32);
}

uint64_t random_In_Range_64(uint64_t low, uint64_t high)
{
    return random_In_Range<uint64_t>(low, high, next_Random_64);
}
