// Checked sorting and searching, powers of two and the two small
// pseudo-random generators used to pick test LBAs.
#pragma once

#include "memory_safety.h"

#include <cstddef>
#include <cstdint>

typedef int (*tCompareFunction)(const void*, const void*);

// Sorts count elements in place (not stable): 0, or the error of a violation.
int safe_qsort_impl(void* ptr, size_t count, size_t size, tCompareFunction compare, const char* file,
                    const char* function, int line, const char* expression);
// The matching element of a sorted table, or null (also after a violation).
void* safe_bsearch_impl(const void* key, const void* ptr, size_t count, size_t size, tCompareFunction compare,
                        const char* file, const char* function, int line, const char* expression);
#define safe_qsort(...) safe_qsort_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_qsort(" #__VA_ARGS__ ")"))
#define safe_bsearch(...) safe_bsearch_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_bsearch(" #__VA_ARGS__ ")"))

// 2 to the power 0..63 (0 for a larger exponent).
uint64_t two_To_Power(uint16_t exponent);
// base to the exponent truncated toward zero, by repeated multiplication.
double integer_Power(double base, double exponent);

// xorshift-plus generators; each user seeds before taking values.
uint32_t next_Random_32();
uint64_t next_Random_64();
uint32_t init_Random_Generator_32(uint32_t seed);
uint64_t init_Random_Generator_64(uint64_t seed);
// Seeds the 64-bit generator from the wall clock of the host services: other
// values on every run, the same ones under a clock a test holds still.
uint64_t init_Random_Generator_64_From_Host_Clock();
// A value from low to high (low <= high); the all-ones value is never produced.
uint32_t random_In_Range_32(uint32_t low, uint32_t high);
uint64_t random_In_Range_64(uint64_t low, uint64_t high);
