/*
 * Turns a failed argument check into a call of one process-wide handler, an errno value and a
 * returned error number. check_Constraints picks the first violated check and passes it to
 * report_Constraint_Violation, which packs the call site and goes through
 * invoke_Constraint_Handler; only then is the destination wiped. What follows a violation
 * therefore depends on the installed handler: the abort one ends the process, while the others
 * return and let the error reach the caller.
 */
#include "constraint_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Null until a handler is set or the first violation arrives; both places that read it take null
// to mean abort_handler_s.
constraintHandler installedHandler = nullptr;

const char* base_Name(const char* path)
{
    // A backslash counts only when there is no '/' at all, so "src/a\b.cpp" gives "a\b.cpp".
    if (const char* slash = std::strrchr(path, '/'); slash != nullptr)
    {
        return slash + 1;
    }
    if (const char* backslash = std::strrchr(path, '\\'); backslash != nullptr)
    {
        return backslash + 1;
    }
    return path;
}

void print_Report(const char* handlerName, const char* message, const constraintErrorInfo* info, int error)
{
    std::fprintf(stderr, "%s: %s\n", handlerName, message != nullptr ? message : "");
    std::fprintf(stderr, "Error code: %d\n", error);
    // The details are read only when version and size both match this build's struct; otherwise
    // the fields could lie elsewhere, and just the message and code are printed.
    if (info != nullptr && info->version == CONSTRAINT_ERROR_INFO_VERSION && info->size == sizeof(constraintErrorInfo))
    {
        std::fprintf(stderr, "\tAdditional Error info:\n");
        if (info->file != nullptr)
        {
            std::fprintf(stderr, "\t\tFile:       %s\n", base_Name(info->file));
            std::fprintf(stderr, "\t\tLine:       %d\n", info->line);
        }
        if (info->function != nullptr)
        {
            std::fprintf(stderr, "\t\tFunction:   %s\n", info->function);
        }
        if (info->expression != nullptr)
        {
            std::fprintf(stderr, "\t\tExpression: %s\n", info->expression);
        }
    }
    // abort need not flush streams, so the report must be out before abort_handler_s goes on.
    std::fflush(stderr);
}
} // namespace

void abort_handler_s(const char* message, const constraintErrorInfo* info, int error)
{
    print_Report("abort_handler_s", message, info, error);
    std::abort();
}

void warn_handler(const char* message, const constraintErrorInfo* info, int error)
{
    print_Report("warn_handler", message, info, error);
}

void ignore_handler_s(const char* /*message*/, const constraintErrorInfo* /*info*/, int /*error*/) {}

// Null puts the abort handler back. The returned previous handler is never null, so it can be
// passed back later to restore it.
constraintHandler set_constraint_handler_s(constraintHandler handler)
{
    constraintHandler previous = installedHandler != nullptr ? installedHandler : abort_handler_s;
    installedHandler = handler != nullptr ? handler : abort_handler_s;
    return previous;
}

int choose_Constraint_Handler(int handlerNumber)
{
    // Indexed by handler number, so the order must match the CONSTRAINT_HANDLER_ constants, with
    // the entry for CONSTRAINT_HANDLER_IGNORE last because that constant is the upper bound below.
    static constexpr constraintHandler byNumber[] = {abort_handler_s, warn_handler, ignore_handler_s};
    if (handlerNumber < 0 || handlerNumber > CONSTRAINT_HANDLER_IGNORE)
    {
        // An unknown number changes nothing, and the result does not tell which handler is
        // installed.
        return CONSTRAINT_HANDLER_ABORT;
    }
    const constraintHandler previous = set_constraint_handler_s(byNumber[handlerNumber]);
    if (previous == warn_handler)
    {
        return CONSTRAINT_HANDLER_WARN;
    }
    if (previous == ignore_handler_s)
    {
        return CONSTRAINT_HANDLER_IGNORE;
    }
    // Also the answer when the previous handler was a caller's own function, which has no number.
    return CONSTRAINT_HANDLER_ABORT;
}

void invoke_Constraint_Handler(const char* message, const constraintErrorInfo* info, int error)
{
    if (installedHandler == nullptr)
    {
        installedHandler = abort_handler_s;
    }
    installedHandler(message, info, error);
}

int report_Constraint_Violation(const char* message, int error, const tCallSite& site)
{
    // Positional: here expression comes before line, unlike in tCallSite. The struct lives on this
    // stack frame, so a handler must not keep the pointer.
    const constraintErrorInfo info{CONSTRAINT_ERROR_INFO_VERSION, sizeof(constraintErrorInfo), site.file,
                                   site.function, site.expression, site.line};
    invoke_Constraint_Handler(message, &info, error);
    // Set after the handler, whose printing may itself change errno.
    errno = error;
    return error;
}

int check_Constraints(std::initializer_list<tConstraintCheck> checks, void* dest, size_t destsz,
                      const tCallSite& site)
{
    // The caller has already evaluated the conditions of the whole list, so each must be harmless
    // to compute even when an earlier one is violated.
    for (const tConstraintCheck& check : checks)
    {
        if (!check.violated)
        {
            continue;
        }
        report_Constraint_Violation(check.message, check.error, site);
        // These bounds also ensure that the clearing call below meets its own constraints and does
        // not report a second violation.
        if (dest != nullptr && destsz > 0 && destsz <= RSIZE_MAX)
        {
            if (check.effect == eOnViolation::clear)
            {
                safe_memset(dest, destsz, 0, destsz);
            }
            else if (check.effect == eOnViolation::terminate)
            {
                static_cast<char*>(dest)[0] = '\0';
            }
        }
        // Set again because a successful safe_memset leaves errno at 0.
        errno = check.error;
        return check.error;
    }
    return 0;
}
