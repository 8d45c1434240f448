/*
 * Measures intervals, sleeps, and turns times into calendar fields, duration parts and text. Clock
 * readings and sleeps come from host_Services(), while calendar work uses the C library or the
 * arithmetic here. A timer needs start_Timer and then stop_Timer before the timer_Elapsed
 * functions mean anything. Durations count years of 365 days throughout, so a split duration is
 * not a calendar difference. The shared state is CURRENT_TIME and CURRENT_TIME_STRING, which
 * get_current_timestamp fills once and then keeps. The safe_ functions check their arguments first
 * and hand violations, with the call site, to the constraint report code.
 */
#include "time_utils.h"

#include "constraint_report.h"
#include "host_seams.h"
#include "string_utils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// Stays 0 until get_current_timestamp succeeds; a failed attempt changes only the string below.
time_t CURRENT_TIME = 0;
// An empty string means no timestamp has been taken yet. The buffer must hold the 15 characters of
// a stamp, or the 22 of the failure text, plus the terminator.
char CURRENT_TIME_STRING[CURRENT_TIME_STRING_LENGTH] = {};

namespace
{
constexpr uint64_t NANOSECONDS_PER_SECOND = UINT64_C(1000000000);
constexpr uint64_t SECONDS_PER_YEAR = UINT64_C(31536000);  // 365 days
constexpr uint64_t SECONDS_PER_DAY = UINT64_C(86400);
constexpr const char* CLOCK_FAILED_TEXT = "CAL_TIME_NOT_AVAILABLE";

// A reading of 0 counts as no reading and leaves the field as it was, so after a failed read the
// timer still holds its earlier value.
void store_Clock(uint64_t* field)
{
    const uint64_t now = host_Services().monotonicNanoseconds();
    if (now != 0)
    {
        *field = now;
    }
}

bool is_Leap_Year(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month counts from 0 as tm_mon does, so 1 is February, and it must lie in 0 to 11 because it
// indexes the table directly. year is the full year, not an offset from 1900.
int days_In_Month(int month, int64_t year)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && is_Leap_Year(year) ? 29 : lengths[month];
}
} // namespace

void start_Timer(krvtimer_t* timer)
{
    if (timer != nullptr)
    {
        store_Clock(&timer->startNs);
    }
}

void stop_Timer(krvtimer_t* timer)
{
    if (timer != nullptr)
    {
        store_Clock(&timer->stopNs);
    }
}

// The subtraction is unsigned, so the result is a duration only if the stop reading is not below
// the start reading; otherwise it wraps to a huge value.
uint64_t timer_Elapsed_Ns(krvtimer_t timer)
{
    return timer.stopNs - timer.startNs;
}

double timer_Elapsed_Us(krvtimer_t timer)
{
    return static_cast<double>(timer_Elapsed_Ns(timer)) / 1000.0;
}

double timer_Elapsed_Ms(krvtimer_t timer)
{
    return static_cast<double>(timer_Elapsed_Ns(timer)) / 1000000.0;
}

double timer_Elapsed_Seconds(krvtimer_t timer)
{
    return static_cast<double>(timer_Elapsed_Ns(timer)) / 1000000000.0;
}

int sleep_Nanoseconds(uint64_t nanoseconds)
{
    host_Services().sleepNanoseconds(nanoseconds);
    return 0;
}

int sleep_Microseconds(uint32_t microseconds)
{
    // Widened before multiplying: 5000000 microseconds make 5000000000 nanoseconds, which no
    // longer fits 32 bits.
    return sleep_Nanoseconds(uint64_t{microseconds} * 1000);
}

int sleep_Milliseconds(uint32_t milliseconds)
{
    return sleep_Nanoseconds(uint64_t{milliseconds} * 1000000);
}

// Requests above MAX_SLEEP_SECONDS return EOVERFLOW at once, without sleeping at all. The product
// itself cannot overflow, since the largest 32-bit count gives about 4.3e18, within 64 bits.
int sleep_Seconds(uint32_t seconds)
{
    if (seconds > MAX_SLEEP_SECONDS)
    {
        return EOVERFLOW;
    }
    return sleep_Nanoseconds(uint64_t{seconds} * NANOSECONDS_PER_SECOND);
}

// Takes the local time once and keeps it, so later calls return true with the first stamp
// unchanged. The failure text does not count as a stamp, so a call after a failure tries the clock
// again. A stamp looks like 20240131T235959.
bool get_current_timestamp()
{
    if (CURRENT_TIME_STRING[0] != '\0' && std::strcmp(CURRENT_TIME_STRING, CLOCK_FAILED_TEXT) != 0)
    {
        return true;
    }
    const time_t now = host_Services().wallClock();
    if (now == static_cast<time_t>(-1))
    {
        safe_strcpy(CURRENT_TIME_STRING, CURRENT_TIME_STRING_LENGTH, CLOCK_FAILED_TEXT);
        return false;
    }
    struct tm local = {};
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(CURRENT_TIME_STRING, CURRENT_TIME_STRING_LENGTH, "%Y%m%dT%H%M%S", &local) == 0)
    {
        // When strftime returns 0 the array contents are unspecified, so the failure text must
        // overwrite them; it is also what lets the next call retry.
        safe_strcpy(CURRENT_TIME_STRING, CURRENT_TIME_STRING_LENGTH, CLOCK_FAILED_TEXT);
        return false;
    }
    CURRENT_TIME = now;
    return true;
}

uint64_t get_Milliseconds_Since_Unix_Epoch()
{
    return host_Services().realTimeNanoseconds() / 1000000;
}

// Computes UTC fields by arithmetic alone, dropping the milliseconds. For 951782400000 the day
// count is 11016: (11016 + 4) % 7 gives weekday 2, a Tuesday. The years 1970 to 1999 take 10957
// days, leaving day 59 of 2000; January takes 31, leaving 28, which is below February's 29, so the
// date is 29 February.
struct tm* milliseconds_To_Calendar_Time(uint64_t milliseconds, struct tm* calendar)
{
    if (calendar == nullptr)
    {
        return nullptr;
    }
    std::memset(calendar, 0, sizeof(*calendar));
    const uint64_t totalSeconds = milliseconds / 1000;
    uint64_t days = totalSeconds / SECONDS_PER_DAY;
    const uint64_t secondOfDay = totalSeconds % SECONDS_PER_DAY;
    calendar->tm_wday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
    // Whole 400-year cycles (146097 days) first, then single years.
    int64_t year = 1970 + static_cast<int64_t>(days / 146097) * 400;
    // Any 400 consecutive Gregorian years have 146097 days, so the cycles may start at 1970. The
    // reduction also keeps the loop below to fewer than 400 passes, however large the input.
    days %= 146097;
    for (uint64_t length = is_Leap_Year(year) ? 366 : 365; days >= length; length = is_Leap_Year(year) ? 366 : 365)
    {
        days -= length;
        ++year;
    }
    // Must be stored here, while days still counts from 1 January; the month loop reduces it to a
    // day within the month.
    calendar->tm_yday = static_cast<int>(days);
    int month = 0;
    while (days >= static_cast<uint64_t>(days_In_Month(month, year)))
    {
        days -= static_cast<uint64_t>(days_In_Month(month, year));
        ++month;
    }
    calendar->tm_mon = month;
    calendar->tm_mday = static_cast<int>(days) + 1;
    calendar->tm_year = year - 1900 > INT_MAX ? INT_MAX : static_cast<int>(year - 1900);
    calendar->tm_hour = static_cast<int>(secondOfDay / 3600);
    calendar->tm_min = static_cast<int>(secondOfDay / 60 % 60);
    calendar->tm_sec = static_cast<int>(secondOfDay % 60);
    // Negative means that daylight saving information is not available.
    calendar->tm_isdst = -1;
    return calendar;
}

// Each part is computed from the full total, so any pointer may be null without changing the
// others. 31626061 seconds give 1 year, 1 day, 1 hour, 1 minute and 1 second. Years beyond 255
// wrap in the 8-bit field, which print_Seconds_As_Time_Parts handles separately.
void split_Seconds_Into_Time_Parts(uint64_t totalSeconds, uint8_t* years, uint16_t* days, uint8_t* hours,
                                   uint8_t* minutes, uint8_t* seconds)
{
    if (years != nullptr)
    {
        *years = static_cast<uint8_t>(totalSeconds / SECONDS_PER_YEAR);
    }
    if (days != nullptr)
    {
        *days = static_cast<uint16_t>(totalSeconds / SECONDS_PER_DAY % 365);
    }
    if (hours != nullptr)
    {
        *hours = static_cast<uint8_t>(totalSeconds / 3600 % 24);
    }
    if (minutes != nullptr)
    {
        *minutes = static_cast<uint8_t>(totalSeconds / 60 % 60);
    }
    if (seconds != nullptr)
    {
        *seconds = static_cast<uint8_t>(totalSeconds % 60);
    }
}

void split_Seconds_Into_Time_Parts_Double(double totalSeconds, uint8_t* years, uint16_t* days, uint8_t* hours,
                                          uint8_t* minutes, uint8_t* seconds)
{
    // Each part truncated toward zero, then cut to its field.
    auto part = [](double value) { return static_cast<uint64_t>(std::fabs(std::trunc(value))); };
    if (years != nullptr)
    {
        // Cut to the field before the conversion: a count of years beyond 64
        // bits (from a 128-bit power-on count) converts to no integer.
        *years = static_cast<uint8_t>(
            part(std::fmod(std::trunc(totalSeconds / static_cast<double>(SECONDS_PER_YEAR)), 256.0)));
    }
    if (days != nullptr)
    {
        *days = static_cast<uint16_t>(part(std::fmod(totalSeconds / 86400.0, 365.0)));
    }
    if (hours != nullptr)
    {
        *hours = static_cast<uint8_t>(part(std::fmod(totalSeconds / 3600.0, 24.0)));
    }
    if (minutes != nullptr)
    {
        *minutes = static_cast<uint8_t>(part(std::fmod(totalSeconds / 60.0, 60.0)));
    }
    if (seconds != nullptr)
    {
        *seconds = static_cast<uint8_t>(part(std::fmod(totalSeconds, 60.0)));
    }
}

// Null parts are left out and zero parts are skipped. Each printed part brings its own leading
// space, and one closing space follows if any pointer was given: 1 year, 0 days and 2 hours print
// as " 1 year 2 hours ". If every given part is zero, that single space is the whole output.
void print_Time_Parts(const uint8_t* years, const uint16_t* days, const uint8_t* hours, const uint8_t* minutes,
                      const uint8_t* seconds)
{
    const struct
    {
        bool given;
        unsigned value;
        const char* name;
    } parts[] = {
        {years != nullptr, years != nullptr ? *years : 0u, "year"},
        {days != nullptr, days != nullptr ? *days : 0u, "day"},
        {hours != nullptr, hours != nullptr ? *hours : 0u, "hour"},
        {minutes != nullptr, minutes != nullptr ? *minutes : 0u, "minute"},
        {seconds != nullptr, seconds != nullptr ? *seconds : 0u, "second"},
    };
    bool anyGiven = false;
    for (const auto& p : parts)
    {
        anyGiven = anyGiven || p.given;
        if (p.given && p.value != 0)
        {
            std::printf(" %u %s%s", p.value, p.name, p.value > 1 ? "s" : "");
        }
    }
    if (anyGiven)
    {
        std::printf(" ");
    }
}

void print_Seconds_As_Time_Parts(uint64_t totalSeconds)
{
    uint8_t years = 0;
    uint16_t days = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    split_Seconds_Into_Time_Parts(totalSeconds, &years, &days, &hours, &minutes, &seconds);
    // More years than the 8-bit part holds are printed whole, never cut.
    const uint64_t wholeYears = totalSeconds / SECONDS_PER_YEAR;
    if (wholeYears > UINT8_MAX)
    {
        std::printf(" %llu years", static_cast<unsigned long long>(wholeYears));
        // The years pointer is null here because the cut value would be wrong: 256 years would
        // arrive as 0. The other parts are unaffected by the cut.
        print_Time_Parts(nullptr, &days, &hours, &minutes, &seconds);
        return;
    }
    print_Time_Parts(&years, &days, &hours, &minutes, &seconds);
}

struct tm* safe_gmtime_impl(const time_t* timer, struct tm* buf, const char* file, const char* function, int line,
                            const char* expression)
{
    if (check_Constraints({{timer == nullptr, "safe_gmtime: timer = NULL", EINVAL, eOnViolation::keep},
                           {buf == nullptr, "safe_gmtime: buf = NULL", EINVAL, eOnViolation::keep}},
                          nullptr, 0, {file, function, line, expression}) != 0)
    {
        return nullptr;
    }
    // The result is written to the caller's buffer, not to the static storage gmtime shares. It
    // can still be null after the checks pass, when the year does not fit the structure.
    return gmtime_r(timer, buf);
}

struct tm* safe_localtime_impl(const time_t* timer, struct tm* buf, const char* file, const char* function, int line,
                               const char* expression)
{
    if (check_Constraints({{timer == nullptr, "safe_localtime: timer = NULL", EINVAL, eOnViolation::keep},
                           {buf == nullptr, "safe_localtime: buf = NULL", EINVAL, eOnViolation::keep}},
                          nullptr, 0, {file, function, line, expression}) != 0)
    {
        return nullptr;
    }
    return localtime_r(timer, buf);
}

namespace
{
// The longest text is 25 characters, as the largest accepted tm_year, 9999, prints the five-digit
// year 11899. With the terminator that fills 26 bytes exactly.
constexpr size_t TIME_TEXT_MINIMUM = 26;

// The checks and the formatting shared by safe_asctime and safe_ctime; the
// messages begin with the caller's name.
int format_Time_Text(const char* name, char* buf, size_t bufsz, const struct tm* time_ptr, const tCallSite& site)
{
    // The casts let one upper comparison catch negative values too, since -1 becomes the largest
    // unsigned value.
    auto outOfRange = [time_ptr](int value, unsigned low, unsigned high) {
        return time_ptr != nullptr && (static_cast<unsigned>(value) < low || static_cast<unsigned>(value) > high);
    };
    // The whole table is evaluated before the loop looks at it, so the entries that read time_ptr
    // need their own null test; the earlier null entry does not stop them.
    struct
    {
        bool violated;
        const char* what;
    } const checks[] = {
        {buf == nullptr, "buf = NULL"},
        {time_ptr == nullptr, "time_ptr = NULL"},
        {bufsz < TIME_TEXT_MINIMUM, "bufsz < 26"},
        {bufsz > RSIZE_MAX, "bufsz > RSIZE_MAX"},
        {time_ptr != nullptr && outOfRange(time_ptr->tm_sec, 0, 60), "time_ptr->tm_sec out of range"},
        {time_ptr != nullptr && outOfRange(time_ptr->tm_min, 0, 59), "time_ptr->tm_min out of range"},
        {time_ptr != nullptr && outOfRange(time_ptr->tm_hour, 0, 23), "time_ptr->tm_hour out of range"},
        {time_ptr != nullptr && outOfRange(time_ptr->tm_mday, 1, 31), "time_ptr->tm_mday out of range"},
        {time_ptr != nullptr && outOfRange(time_ptr->tm_mon, 0, 11), "time_ptr->tm_mon out of range"},
        {time_ptr != nullptr && outOfRange(time_ptr->tm_wday, 0, 6), "time_ptr->tm_wday out of range"},
        {time_ptr != nullptr && outOfRange(time_ptr->tm_yday, 0, 365), "time_ptr->tm_yday out of range"},
        {time_ptr != nullptr && outOfRange(time_ptr->tm_year, 0, 9999), "time_ptr->tm_year out of range"},
    };
    for (const auto& check : checks)
    {
        if (check.violated)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "%s: %s", name, check.what);
            return report_Constraint_Violation(message, EINVAL, site);
        }
    }
    // English names whatever the locale, as the C locale writes them.
    static constexpr const char* dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Clears the full bufsz bytes, not just the text, so bufsz must be the real size of the
    // buffer.
    std::memset(buf, 0, bufsz);
    const int written = std::snprintf(buf, bufsz, "%s %s %2d %02d:%02d:%02d %d", dayNames[time_ptr->tm_wday],
                                      monthNames[time_ptr->tm_mon], time_ptr->tm_mday, time_ptr->tm_hour,
                                      time_ptr->tm_min, time_ptr->tm_sec, time_ptr->tm_year + 1900);
    if (written < 0 || static_cast<size_t>(written) >= bufsz)
    {
        // Leaves an empty string rather than a cut one.
        std::memset(buf, 0, bufsz);
        errno = EINVAL;
        return EINVAL;
    }
    return 0;
}
} // namespace

int impl_safe_asctime(char* buf, size_t bufsz, const struct tm* time_ptr, const char* file, const char* function,
                      int line, const char* expression)
{
    return format_Time_Text("safe_asctime", buf, bufsz, time_ptr, {file, function, line, expression});
}

int impl_safe_ctime(char* buf, size_t bufsz, const time_t* timer, const char* file, const char* function, int line,
                    const char* expression)
{
    const tCallSite site{file, function, line, expression};
    if (timer == nullptr)
    {
        return report_Constraint_Violation("safe_ctime: timer = NULL", EINVAL, site);
    }
    struct tm local = {};
    const bool converted = localtime_r(timer, &local) != nullptr;
    // A time that cannot be converted is passed on as a null time_ptr, so the shared checks report
    // it under the name safe_ctime.
    return format_Time_Text("safe_ctime", buf, bufsz, converted ? &local : nullptr, site);
}

// Formats the time in *timer, not the present clock. Any failure comes back as nullptr, and the
// ignoring handler stays in place until the function returns.
char* get_Current_Time_String(const time_t* timer, char* buffer, size_t bufferSize)
{
    ScopedConstraintHandler quiet(CONSTRAINT_HANDLER_IGNORE);
    return safe_ctime(buffer, bufferSize, timer) == 0 ? buffer : nullptr;
}

// Adds the duration to local calendar fields instead of to the count of seconds. Adding 31536000
// to 15 January 2024 gives 15 January 2025, although 366 days lie between them. Returns -1 if the
// start cannot be converted or mktime cannot represent the result.
time_t get_Future_Date_And_Time(time_t start, uint64_t secondsToAdd)
{
    struct tm future = {};
    if (localtime_r(&start, &future) == nullptr)
    {
        return static_cast<time_t>(-1);
    }
    // Whole years of 365 days are added to the year field; the rest moves the
    // clock and the day of month with ordinary calendar carries.
    const uint64_t years = secondsToAdd / SECONDS_PER_YEAR;
    future.tm_sec += static_cast<int>(secondsToAdd % 60);
    future.tm_min += static_cast<int>(secondsToAdd / 60 % 60);
    future.tm_hour += static_cast<int>(secondsToAdd / 3600 % 24);
    future.tm_mday += static_cast<int>(secondsToAdd / SECONDS_PER_DAY % 365);
    // Carries run from seconds up to days, as each may raise the next field. 31 December 2023
    // 23:59:59 plus 2 seconds becomes second 61, minute 60, hour 24 and day 32, which the loop
    // below turns into 1 January 2024 00:00:01.
    future.tm_min += future.tm_sec / 60;
    future.tm_sec %= 60;
    future.tm_hour += future.tm_min / 60;
    future.tm_min %= 60;
    future.tm_mday += future.tm_hour / 24;
    future.tm_hour %= 24;
    while (future.tm_mday > days_In_Month(future.tm_mon, int64_t{future.tm_year} + 1900))
    {
        future.tm_mday -= days_In_Month(future.tm_mon, int64_t{future.tm_year} + 1900);
        if (++future.tm_mon == 12)
        {
            future.tm_mon = 0;
            ++future.tm_year;
        }
    }
    // Limits the added years so that the sum stops at INT_MAX instead of overflowing int.
    const uint64_t yearRoom = static_cast<uint64_t>(INT_MAX - future.tm_year);
    future.tm_year += static_cast<int>(years < yearRoom ? years : yearRoom);
    // Lets mktime decide whether daylight saving applies on the new date; the start's flag could
    // shift the result by an hour.
    future.tm_isdst = -1;
    return mktime(&future);
}
