// Timers, sleeps, the run's time stamp and calendar helpers. The clocks and
// sleeps go through host_Services(), so tests run polling loops in no time.
#pragma once

#include "memory_safety.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

// Two stamps of the monotonic clock in nanoseconds.
struct krvtimer_t
{
    uint64_t startNs;
    uint64_t stopNs;
};

// Store the monotonic clock as start or stop; a null timer or an unreadable
// clock changes nothing.
void start_Timer(krvtimer_t* timer);
void stop_Timer(krvtimer_t* timer);
uint64_t timer_Elapsed_Ns(krvtimer_t timer);
double timer_Elapsed_Us(krvtimer_t timer);
double timer_Elapsed_Ms(krvtimer_t timer);
double timer_Elapsed_Seconds(krvtimer_t timer);

// Sleeps that last their whole time through signals: 0, or an error number
// (sleep_Seconds refuses more than MAX_SLEEP_SECONDS with 75, EOVERFLOW).
#define MAX_SLEEP_SECONDS UINT32_C(4294967)
int sleep_Nanoseconds(uint64_t nanoseconds);
int sleep_Microseconds(uint32_t microseconds);
int sleep_Milliseconds(uint32_t milliseconds);
int sleep_Seconds(uint32_t seconds);

// The run's time stamp: taken at the first successful get_current_timestamp
// and kept for the rest of the run. Local time "%Y%m%dT%H%M%S", or
// "CAL_TIME_NOT_AVAILABLE" while the clock cannot be read.
#define CURRENT_TIME_STRING_LENGTH 26
extern time_t CURRENT_TIME;
extern char CURRENT_TIME_STRING[CURRENT_TIME_STRING_LENGTH];
bool get_current_timestamp();

// Milliseconds since 1970-01-01 00:00 UTC, or 0 when the clock cannot be read.
uint64_t get_Milliseconds_Since_Unix_Epoch();
// The UTC calendar record of an instant (Gregorian calendar, tm_isdst -1).
struct tm* milliseconds_To_Calendar_Time(uint64_t milliseconds, struct tm* calendar);

// Years of 365 days, days 0-364, hours, minutes and seconds; any out pointer
// may be null.
void split_Seconds_Into_Time_Parts(uint64_t totalSeconds, uint8_t* years, uint16_t* days, uint8_t* hours,
                                   uint8_t* minutes, uint8_t* seconds);
void split_Seconds_Into_Time_Parts_Double(double totalSeconds, uint8_t* years, uint16_t* days, uint8_t* hours,
                                          uint8_t* minutes, uint8_t* seconds);
// " 1 day 2 hours " style: each given non-zero part, then one blank when any
// pointer was given. No newline.
void print_Time_Parts(const uint8_t* years, const uint16_t* days, const uint8_t* hours, const uint8_t* minutes,
                      const uint8_t* seconds);
// The seconds split into all five parts and printed as print_Time_Parts does.
void print_Seconds_As_Time_Parts(uint64_t totalSeconds);

// Checked calendar conversions (short forms supply the call site).
struct tm* safe_gmtime_impl(const time_t* timer, struct tm* buf, const char* file, const char* function, int line,
                            const char* expression);
struct tm* safe_localtime_impl(const time_t* timer, struct tm* buf, const char* file, const char* function, int line,
                               const char* expression);
// "%a %b %e %H:%M:%S %Y" in English (24 characters, no newline) into a buffer
// of at least 26 bytes: 0, or 22 after a report.
int impl_safe_asctime(char* buf, size_t bufsz, const struct tm* time_ptr, const char* file, const char* function,
                      int line, const char* expression);
int impl_safe_ctime(char* buf, size_t bufsz, const time_t* timer, const char* file, const char* function, int line,
                    const char* expression);
#define safe_gmtime(...) safe_gmtime_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_gmtime(" #__VA_ARGS__ ")"))
#define safe_localtime(...) safe_localtime_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_localtime(" #__VA_ARGS__ ")"))
#define safe_asctime(...) impl_safe_asctime(__VA_ARGS__, TESSALY_CALL_SITE("safe_asctime(" #__VA_ARGS__ ")"))
#define safe_ctime(...) impl_safe_ctime(__VA_ARGS__, TESSALY_CALL_SITE("safe_ctime(" #__VA_ARGS__ ")"))

// The text of safe_ctime for a time, or null when it has none (a time that
// cannot be printed is no violation here).
char* get_Current_Time_String(const time_t* timer, char* buffer, size_t bufferSize);

// The calendar time secondsToAdd after start, by the local calendar.
time_t get_Future_Date_And_Time(time_t start, uint64_t secondsToAdd);
