/*
 * Checks timers, sleeps, the run's time stamp, calendar conversion and time texts against fixed
 * instants instead of the real clock. Most clock-dependent tests put fake functions into the
 * services of a ScopedHostServices object and steer them through the globals below; the signal
 * test deliberately sleeps in real time. Those globals outlive a single test, so a test sets the
 * ones it depends on before calling the code. Tests whose result depends on local time hold a
 * ScopedUtc for their duration. Printed output is captured from stdout and compared as whole text.
 */
#include "time_utils.h"

#include <gtest/gtest.h>

#include "constraint_capture.h"
#include "host_fakes.h"

#include <sys/time.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
uint64_t fakeMonotonic = 0;
std::vector<uint64_t> sleptNanoseconds;
time_t fakeWallClock = 0;

uint64_t fake_Monotonic()
{
    return fakeMonotonic;
}

// Records the request and moves the fake clock on by the same amount, so code that reads the clock
// after a sleep sees the full time gone and no real waiting happens.
void fake_Sleep(uint64_t nanoseconds)
{
    sleptNanoseconds.push_back(nanoseconds);
    fakeMonotonic += nanoseconds;
}

time_t fake_Wall_Clock()
{
    return fakeWallClock;
}

// Local time is UTC for the length of a test.
class ScopedUtc
{
public:
    // Remembers the current TZ before replacing it. The value is copied into a string because the
    // pointer from getenv may no longer be valid after setenv. The C library only picks up the new
    // zone reliably through tzset.
    ScopedUtc()
    {
        if (const char* tz = std::getenv("TZ"); tz != nullptr)
        {
            saved = tz;
            hadTz = true;
        }
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    // Puts the environment back and makes the C library read it again. A TZ that was not set
    // before is removed, not set to an empty value.
    ~ScopedUtc()
    {
        if (hadTz)
        {
            setenv("TZ", saved.c_str(), 1);
        }
        else
        {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string saved;
    // Tells a TZ that was missing from one that was set but empty, which the saved string alone
    // could not do.
    bool hadTz = false;
};

// The pointers are passed on unchanged, so a caller can use null to leave a unit out.
std::string captured_Time_Parts(const uint8_t* years, const uint16_t* days, const uint8_t* hours,
                                const uint8_t* minutes, const uint8_t* seconds)
{
    testing::internal::CaptureStdout();
    print_Time_Parts(years, days, hours, minutes, seconds);
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST(Timers, MeasureTheMonotonicClockAndIgnoreAFailedRead)
{
    ScopedHostServices host;
    host.services.monotonicNanoseconds = fake_Monotonic;
    krvtimer_t timer{};
    // Starts at a value other than 0 because a reading of 0 stands for a failed clock. The later
    // reading is 2500000000 ns further on, which is 2.5 seconds.
    fakeMonotonic = 5000;
    start_Timer(&timer);
    fakeMonotonic = 5000 + 2500000000ULL;
    stop_Timer(&timer);
    EXPECT_EQ(timer_Elapsed_Ns(timer), 2500000000ULL);
    EXPECT_DOUBLE_EQ(timer_Elapsed_Us(timer), 2500000.0);
    EXPECT_DOUBLE_EQ(timer_Elapsed_Ms(timer), 2500.0);
    EXPECT_DOUBLE_EQ(timer_Elapsed_Seconds(timer), 2.5);
    fakeMonotonic = 0;  // the clock cannot be read
    stop_Timer(&timer);
    // The failed reading must not replace the stop value from the earlier successful call.
    EXPECT_EQ(timer.stopNs, 5000 + 2500000000ULL);
    // There is no value to compare here; the check is that a null timer is tolerated.
    start_Timer(nullptr);
}

TEST(Sleeps, ConvertExactlyAndRefuseTooLongASleep)
{
    ScopedHostServices host;
    host.services.monotonicNanoseconds = fake_Monotonic;
    host.services.sleepNanoseconds = fake_Sleep;
    // The list is global and may hold entries from an earlier run of code in this process, which
    // would break the exact comparison at the end.
    sleptNanoseconds.clear();
    EXPECT_EQ(sleep_Seconds(5000), 0);
    EXPECT_EQ(sleep_Milliseconds(5000000), 0);
    // This is the largest 32-bit count; in nanoseconds it becomes 4294967295000, which needs
    // 64-bit arithmetic.
    EXPECT_EQ(sleep_Microseconds(4294967295u), 0);
    EXPECT_EQ(sleep_Nanoseconds(7), 0);
    EXPECT_EQ(sleep_Seconds(4294967), 0);
    // The limit lies where the seconds, taken as milliseconds, stop fitting in 32 bits: 4294967 s
    // is 4294967000 ms, below 4294967295, while 4294968 s is 4294968000 ms.
    EXPECT_EQ(sleep_Seconds(4294968), EOVERFLOW);
    // Six sleeps were requested but five are listed: the refused one must not sleep at all, not
    // even for a shortened time.
    EXPECT_EQ(sleptNanoseconds, (std::vector<uint64_t>{5000000000000ULL, 5000000000000ULL, 4294967295000ULL, 7,
                                                       4294967000000000ULL}));
}

namespace
{
// Does nothing on purpose. Without a handler SIGALRM would end the process; with one it merely
// interrupts the sleep.
void ignore_Alarm(int) {}
} // namespace

TEST(Sleeps, ASignalDoesNotCutTheSleepShort)
{
    struct sigaction action{};
    struct sigaction previous{};
    action.sa_handler = ignore_Alarm;  // no SA_RESTART: the sleep sees EINTR
    // The handler has to be in place before the timer is armed, and the previous action is kept so
    // it can be put back afterwards.
    sigaction(SIGALRM, &action, &previous);
    itimerval timer{};
    // Fires once after 20 ms, since the repeat interval stays zero. That is well inside the 120 ms
    // sleep, so a sleep that gave up on the signal would measure about 20 ms.
    timer.it_value.tv_usec = 20000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    krvtimer_t measured{};
    start_Timer(&measured);
    EXPECT_EQ(sleep_Milliseconds(120), 0);
    stop_Timer(&measured);
    sigaction(SIGALRM, &previous, nullptr);
    // Allows 1 ms of slack below the requested 120 ms and sets no upper limit, as a busy machine
    // may wake the test late.
    EXPECT_GE(timer_Elapsed_Ms(measured), 119.0);
}

TEST(TimeStamp, TakenOnceInLocalTimeAndKeptForTheRun)
{
    ScopedUtc utc;
    ScopedHostServices host;
    host.services.wallClock = fake_Wall_Clock;
    fakeWallClock = 1745940612;  // 2025-04-29 15:30:12 UTC
    ASSERT_TRUE(get_current_timestamp());
    // Another test of this process may have taken the stamp already: it stays.
    const std::string first = CURRENT_TIME_STRING;
    struct tm local = {};
    // The expected text is built from the stored CURRENT_TIME and not from fakeWallClock, because
    // an earlier stamp may carry a different time.
    localtime_r(&CURRENT_TIME, &local);
    char expected[CURRENT_TIME_STRING_LENGTH];
    strftime(expected, sizeof(expected), "%Y%m%dT%H%M%S", &local);
    EXPECT_EQ(first, expected);
    // Even with the clock a second further on, the call succeeds and the text stays the same.
    fakeWallClock += 1;
    EXPECT_TRUE(get_current_timestamp());
    EXPECT_EQ(CURRENT_TIME_STRING, first);
}

// Checks in the child process cannot fail the test directly, so both outcomes are folded into its
// exit code. GoogleTest runs suites whose name ends in DeathTest before the others, which keeps a
// forked child from inheriting a stamp taken by the TimeStamp test.
TEST(TimeStampDeathTest, FailedClockStoresTheMarkerAndTriesAgain)
{
    // A fresh process, so no stamp is taken yet.
    EXPECT_EXIT(
        {
            ScopedUtc utc;
            ScopedHostServices host;
            host.services.wallClock = fake_Wall_Clock;
            fakeWallClock = static_cast<time_t>(-1);
            const bool failed = !get_current_timestamp() && std::strcmp(CURRENT_TIME_STRING, "CAL_TIME_NOT_AVAILABLE") == 0;
            fakeWallClock = 1745940612;
            const bool recovered = get_current_timestamp() && std::strcmp(CURRENT_TIME_STRING, "20250429T153012") == 0;
            std::exit(failed && recovered ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CalendarTime, MillisecondsToUtcCalendar)
{
    // The columns follow struct tm: years count from 1900, months and days of the year from 0, and
    // weekdays from Sunday as 0. So 2000-02-29 is year 100, month 1 and day of the year 59, that
    // is 31 + 28. The row ending in 999 ms shows that milliseconds are cut off, not rounded up.
    struct Case
    {
        uint64_t milliseconds;
        int year, month, mday, hour, minute, second, wday, yday;
    } cases[] = {
        {0, 70, 0, 1, 0, 0, 0, 4, 0},
        {951782400000ULL, 100, 1, 29, 0, 0, 0, 2, 59},        // 2000-02-29
        {68255999999ULL, 72, 1, 29, 23, 59, 59, 2, 59},       // 1972-02-29 23:59:59.999
        {1745940612345ULL, 125, 3, 29, 15, 30, 12, 2, 118},   // 2025-04-29 15:30:12
        {4107456000000ULL, 200, 1, 28, 0, 0, 0, 0, 58},       // 2100-02-28: 2100 is no leap year
        {4107542400000ULL, 200, 2, 1, 0, 0, 0, 1, 59},        // so the next day is March 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.milliseconds);
        struct tm calendar = {};
        ASSERT_EQ(milliseconds_To_Calendar_Time(c.milliseconds, &calendar), &calendar);
        EXPECT_EQ(calendar.tm_year, c.year);
        EXPECT_EQ(calendar.tm_mon, c.month);
        EXPECT_EQ(calendar.tm_mday, c.mday);
        EXPECT_EQ(calendar.tm_hour, c.hour);
        EXPECT_EQ(calendar.tm_min, c.minute);
        EXPECT_EQ(calendar.tm_sec, c.second);
        EXPECT_EQ(calendar.tm_wday, c.wday);
        EXPECT_EQ(calendar.tm_yday, c.yday);
        // The value -1 marks daylight saving as unknown, even though the fields are in UTC.
        EXPECT_EQ(calendar.tm_isdst, -1);
    }
    EXPECT_EQ(milliseconds_To_Calendar_Time(0, nullptr), nullptr);
}

TEST(TimeParts, SplitAndPrint)
{
    // The outputs start at 9 so that a part that was never written cannot pass for a computed 0.
    uint8_t years = 9, hours = 9, minutes = 9, seconds = 9;
    uint16_t days = 9;
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit below the year. It also exercises the
    // singular names in the printed text.
    split_Seconds_Into_Time_Parts(90061, &years, &days, &hours, &minutes, &seconds);
    EXPECT_EQ(years, 0);
    EXPECT_EQ(days, 1);
    EXPECT_EQ(hours, 1);
    EXPECT_EQ(minutes, 1);
    EXPECT_EQ(seconds, 1);
    EXPECT_EQ(captured_Time_Parts(&years, &days, &hours, &minutes, &seconds), " 1 day 1 hour 1 minute 1 second ");

    // The days come out as 0 and the minutes pointer is null, and both are left out of the text.
    split_Seconds_Into_Time_Parts(2 * 31536000ULL + 2 * 3600 + 5, &years, &days, &hours, nullptr, &seconds);
    EXPECT_EQ(captured_Time_Parts(&years, &days, &hours, nullptr, &seconds), " 2 years 2 hours 5 seconds ");
    // The fraction is dropped, so 90061.9 prints the same as 90061.
    split_Seconds_Into_Time_Parts_Double(90061.9, &years, &days, &hours, &minutes, &seconds);
    EXPECT_EQ(captured_Time_Parts(&years, &days, &hours, &minutes, &seconds), " 1 day 1 hour 1 minute 1 second ");

    const uint8_t zero8 = 0;
    const uint16_t zero16 = 0;
    // Parts that are all present but zero print a single space, while all null pointers print
    // nothing.
    EXPECT_EQ(captured_Time_Parts(&zero8, &zero16, &zero8, &zero8, &zero8), " ");
    EXPECT_EQ(captured_Time_Parts(nullptr, nullptr, nullptr, nullptr, nullptr), "");
}

TEST(TimeParts, YearsAreCutToTheirField)
{
    constexpr double YEAR = 31536000.0;
    // The field keeps only the low 8 bits of the year count: 256 becomes 0 and 257 becomes 1. The
    // first row has a day left over, which must not disturb the 255.
    const struct
    {
        const char* name;
        double seconds;
        uint8_t years;
    } rows[] = {
        {"255 years and a day", 255 * YEAR + 86400, 255},
        {"256 years", 256 * YEAR, 0},
        {"257 years", 257 * YEAR, 1},
        // A power-on count of 2^100 hours: the years are a multiple of 2^34
        // in a double, so their low 8 bits are 0.
        {"years beyond 64 bits", 3600.0 * 1267650600228229401496703205376.0, 0},
    };
    for (const auto& row : rows)
    {
        uint8_t years = 99;
        split_Seconds_Into_Time_Parts_Double(row.seconds, &years, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(years, row.years) << row.name;
    }
}

// The printed years are whole past the 8-bit part: 255 years and one day,
// then 256 and 257 years (a year is 31536000 seconds).
TEST(TimeParts, PrintedYearsAreWhole)
{
    constexpr uint64_t YEAR = 31536000;
    // In the last row 61 seconds remain after the whole years and print as 1 minute 1 second; the
    // zero days and hours do not appear.
    const struct
    {
        uint64_t seconds;
        const char* text;
    } rows[] = {
        {255 * YEAR + 86400 + 1, " 255 years 1 day 1 second "},
        {256 * YEAR, " 256 years "},
        {257 * YEAR + 61, " 257 years 1 minute 1 second "},
    };
    for (const auto& row : rows)
    {
        testing::internal::CaptureStdout();
        print_Seconds_As_Time_Parts(row.seconds);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.text) << row.seconds;
    }
}

TEST(CalendarText, CheckedAsctimeAndCtime)
{
    // safe_ctime converts to local time, so it can give the same text as the UTC calendar only
    // while the local zone is UTC.
    ScopedUtc utc;
    struct tm calendar = {};
    const time_t instant = 1745940612;
    ASSERT_NE(safe_gmtime(&instant, &calendar), nullptr);
    char text[26];
    EXPECT_EQ(safe_asctime(text, sizeof(text), &calendar), 0);
    // The text has 24 characters and no newline at the end, unlike that of the standard asctime.
    EXPECT_STREQ(text, "Tue Apr 29 15:30:12 2025");
    EXPECT_EQ(safe_ctime(text, sizeof(text), &instant), 0);
    EXPECT_STREQ(text, "Tue Apr 29 15:30:12 2025");

    // The text and its terminator would fit in 25 bytes, but the function insists on 26 whatever
    // the actual length.
    char small[25];
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(safe_asctime(small, sizeof(small), &calendar), EINVAL); }),
              "safe_asctime: bufsz < 26");
    // Months run from 0 to 11, so 12 is the first invalid value.
    calendar.tm_mon = 12;
    EXPECT_EQ(warn_Message_Of([&] { safe_asctime(text, sizeof(text), &calendar); }),
              "safe_asctime: time_ptr->tm_mon out of range");
    EXPECT_EQ(warn_Message_Of([&] { safe_ctime(text, sizeof(text), nullptr); }), "safe_ctime: timer = NULL");
    EXPECT_EQ(warn_Message_Of([&] { safe_localtime(&instant, nullptr); }), "safe_localtime: buf = NULL");

    // The text form for device messages fails quietly on a time it cannot print.
    EXPECT_EQ(get_Current_Time_String(&instant, text, sizeof(text)), text);
    const time_t farFuture = static_cast<time_t>(400000000000LL);  // beyond year 9999
    // The instant is more than 12000 years after 1970, so its year has five digits. The result is
    // null with no report, in contrast to the checked functions above.
    EXPECT_EQ(warn_Message_Of([&] { EXPECT_EQ(get_Current_Time_String(&farFuture, text, sizeof(text)), nullptr); }), "");
}

TEST(CalendarText, FutureDatesCarryIntoTheNextMonthAndYear)
{
    ScopedUtc utc;
    // The rows cross a month end, a year end and a leap day. In the last one, two years of 365
    // days land on the same date because the start is already past 29 February 2024.
    struct Case
    {
        const char* start;
        uint64_t seconds;
        const char* expected;
    } cases[] = {
        {"2025-01-31 10:00:00", 86400, "2025-02-01 10:00:00"},
        {"2024-12-20 10:00:00", 20 * 86400, "2025-01-09 10:00:00"},
        {"2024-02-28 23:59:30", 31, "2024-02-29 00:00:01"},
        {"2024-03-01 00:00:00", 2 * 31536000ULL + 3600, "2026-03-01 01:00:00"},
    };
    for (const Case& c : cases)
    {
        struct tm start = {};
        strptime(c.start, "%Y-%m-%d %H:%M:%S", &start);
        // timegm and gmtime_r both work in UTC, so the added seconds are the only difference
        // between start and result.
        const time_t future = get_Future_Date_And_Time(timegm(&start), c.seconds);
        struct tm result = {};
        gmtime_r(&future, &result);
        char text[32];
        strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &result);
        EXPECT_STREQ(text, c.expected) << c.start << " + " << c.seconds;
    }
}

TEST(CalendarText, EpochMillisecondsFollowTheRealTimeClock)
{
    ScopedHostServices host;
    // The value is cut to whole milliseconds: the last six digits, 678901 ns, are dropped.
    host.services.realTimeNanoseconds = [] { return UINT64_C(1745940612345678901); };
    EXPECT_EQ(get_Milliseconds_Since_Unix_Epoch(), 1745940612345ULL);
    host.services.realTimeNanoseconds = [] { return UINT64_C(0); };
    EXPECT_EQ(get_Milliseconds_Since_Unix_Epoch(), 0u);
}
