// Library-internal: the one path by which every checked function reports a
// violated constraint.
#pragma once

#include "memory_safety.h"

#include <initializer_list>

// Where a checked call was written: file, function, line and the call's text.
struct tCallSite
{
    const char* file;
    const char* function;
    int line;
    const char* expression;
};

// The call site of the library code that makes the call.
#define LIBRARY_CALL_SITE(text) tCallSite{__FILE__, __func__, __LINE__, text}

// Reports the violation to the installed handler, sets errno and returns the
// error number.
int report_Constraint_Violation(const char* message, int error, const tCallSite& site);

// What a violation leaves in the destination.
enum class eOnViolation
{
    keep,       // not written
    clear,      // all destsz bytes zeroed (kept when destsz is above RSIZE_MAX)
    terminate,  // dest[0] = NUL (when destsz allows)
};

// One argument check of a checked function, in the order the function makes them.
struct tConstraintCheck
{
    bool violated;
    const char* message;
    int error;
    eOnViolation effect;
};

// Reports the first violated check, applies its effect on dest and returns its
// error; 0 when every check holds.
int check_Constraints(std::initializer_list<tConstraintCheck> checks, void* dest, size_t destsz,
                      const tCallSite& site);

// True when [a, a + aLength) and [b, b + bLength) share a byte.
inline bool ranges_Overlap(const void* a, size_t aLength, const void* b, size_t bLength)
{
    if (a == nullptr || b == nullptr || aLength == 0 || bLength == 0)
    {
        return false;
    }
    const auto first = reinterpret_cast<uintptr_t>(a);
    const auto second = reinterpret_cast<uintptr_t>(b);
    return first < second ? second - first < aLength : first - second < bLength;
}
