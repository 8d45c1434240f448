// Size-checked memory operations and the process-wide constraint handler.
//
// Every checked function exists as an "_impl" form that takes the call site's
// file, function, line and call text after its own arguments; callers write
// the short form (safe_memcpy(...)), a macro that supplies those four values.
// A violated constraint is reported to the installed handler (abort by
// default), errno is set and the error number returned: 22 for an invalid
// argument, 34 for a size out of range. Data from drives, files or the command
// line must be checked by the caller before it reaches a checked call.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The largest size any checked function accepts: a size with the top bit set
// is a negative value converted to a size.
#define RSIZE_MAX (SIZE_MAX >> 1)
#define RSIZE_T_C(value) static_cast<size_t>(value)

// Description of one violation, built by the reporting function.
struct constraintErrorInfo
{
    uint64_t version;        // CONSTRAINT_ERROR_INFO_VERSION
    size_t size;             // sizeof(constraintErrorInfo)
    const char* file;        // source file of the call site
    const char* function;    // function that made the call
    const char* expression;  // the call as written
    int line;                // line of the call site
};
#define CONSTRAINT_ERROR_INFO_VERSION UINT64_C(1)

typedef void (*constraintHandler)(const char* message, const constraintErrorInfo* info, int error);

// Reports on standard error and aborts (the default).
[[noreturn]] void abort_handler_s(const char* message, const constraintErrorInfo* info, int error);
// Reports on standard error and returns; the checked call then returns its error.
void warn_handler(const char* message, const constraintErrorInfo* info, int error);
// Does nothing.
void ignore_handler_s(const char* message, const constraintErrorInfo* info, int error);

// Installs a handler (null installs abort_handler_s); returns the previous one.
constraintHandler set_constraint_handler_s(constraintHandler handler);

enum eConstraintHandlerNumber
{
    CONSTRAINT_HANDLER_ABORT = 0,
    CONSTRAINT_HANDLER_WARN = 1,
    CONSTRAINT_HANDLER_IGNORE = 2,
};
// Installs handler 0 (abort), 1 (warn) or 2 (ignore) and returns the number of
// the previous one (0 for abort, unset or a handler installed by pointer).
// Any other number installs nothing and returns 0.
int choose_Constraint_Handler(int handlerNumber);

// Calls the installed handler (installing abort_handler_s when none is).
void invoke_Constraint_Handler(const char* message, const constraintErrorInfo* info, int error);

// A quiet section: installs a handler for the life of the object and restores
// the previous one. For a checked call that may fail as a normal outcome.
class ScopedConstraintHandler
{
public:
    explicit ScopedConstraintHandler(int handlerNumber) : previous(choose_Constraint_Handler(handlerNumber)) {}
    ~ScopedConstraintHandler() { choose_Constraint_Handler(previous); }
    ScopedConstraintHandler(const ScopedConstraintHandler&) = delete;
    ScopedConstraintHandler& operator=(const ScopedConstraintHandler&) = delete;

private:
    int previous;
};

// Checked memory operations: 0 on success (errno 0), else the error number.
int safe_memset_impl(void* dest, size_t destsz, int ch, size_t count,
                     const char* file, const char* function, int line, const char* expression);
int safe_memcpy_impl(void* dest, size_t destsz, const void* src, size_t count,
                     const char* file, const char* function, int line, const char* expression);
int safe_memmove_impl(void* dest, size_t destsz, const void* src, size_t count,
                      const char* file, const char* function, int line, const char* expression);
// Copies up to count bytes, stopping after the first byte equal to ch.
int safe_memccpy_impl(void* dest, size_t destsz, const void* src, int ch, size_t count,
                      const char* file, const char* function, int line, const char* expression);
// As safe_memccpy, for ranges that may overlap.
int safe_memcmove_impl(void* dest, size_t destsz, const void* src, int ch, size_t count,
                       const char* file, const char* function, int line, const char* expression);

// The call-site values the short forms pass: file, function, line and the
// call's text (stringified here, so macros in the arguments stay unexpanded).
#define TESSALY_CALL_SITE(callText) __FILE__, __func__, __LINE__, callText

#define safe_memset(...) safe_memset_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_memset(" #__VA_ARGS__ ")"))
#define safe_memcpy(...) safe_memcpy_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_memcpy(" #__VA_ARGS__ ")"))
#define safe_memmove(...) safe_memmove_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_memmove(" #__VA_ARGS__ ")"))
#define safe_memccpy(...) safe_memccpy_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_memccpy(" #__VA_ARGS__ ")"))
#define safe_memcmove(...) safe_memcmove_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_memcmove(" #__VA_ARGS__ ")"))

// Formats like vsnprintf and returns its result. An encoding error, a null
// buffer with a non-zero size, or a text cut short is a violation (22); a cut
// text is still terminated in the buffer's last byte. A null buffer with size 0
// only measures.
int snprintf_error_handler_macro(const char* file, const char* function, int line, const char* expression,
                                 char* buffer, size_t bufferSize, const char* format, ...)
    __attribute__((format(printf, 7, 8)));
#define snprintf_err_handle(...) \
    snprintf_error_handler_macro(TESSALY_CALL_SITE("snprintf_err_handle(" #__VA_ARGS__ ")"), __VA_ARGS__)

// Checked stream opening: 0 or the error number; the stream (or null) is
// stored through the out pointer.
int safe_fopen_impl(FILE** streamptr, const char* filename, const char* mode,
                    const char* file, const char* function, int line, const char* expression);
int safe_freopen_impl(FILE** newstreamptr, const char* filename, const char* mode, FILE* stream,
                      const char* file, const char* function, int line, const char* expression);
int safe_tmpfile_impl(FILE** streamptr, const char* file, const char* function, int line, const char* expression);
#define safe_fopen(...) safe_fopen_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_fopen(" #__VA_ARGS__ ")"))
#define safe_freopen(...) safe_freopen_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_freopen(" #__VA_ARGS__ ")"))
#define safe_tmpfile(...) safe_tmpfile_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_tmpfile(" #__VA_ARGS__ ")"))

// Zeroes memory in a way the optimiser keeps (before a release). Returns the
// pointer, or null for a null pointer or a zero count.
void* explicit_zeroes(void* memory, size_t count);

// True when all length bytes are zero; false for null or a zero length.
bool is_Buffer_All_Zero(const void* memory, size_t length);
