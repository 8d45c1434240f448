#include "drive_report_text.h"

#include "unit_conversion.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>

namespace drive_report
{
void print_Capacity(const char* label, double bytes)
{
    double metric = bytes;
    double binary = bytes;
    char metricUnit[UNIT_STRING_LENGTH] = {};
    char binaryUnit[UNIT_STRING_LENGTH] = {};
    char* metricUnitText = metricUnit;
    char* binaryUnitText = binaryUnit;
    metric_Unit_Convert(&metric, &metricUnitText);
    capacity_Unit_Convert(&binary, &binaryUnitText);
    printf("%s (%s/%s): %0.02f/%0.02f\n", label, metricUnit, binaryUnit, metric, binary);
}

void print_Metric(const char* label, double bytes)
{
    char unit[UNIT_STRING_LENGTH] = {};
    char* unitText = unit;
    metric_Unit_Convert(&bytes, &unitText);
    printf("%s(%s): %0.02f\n", label, unit, bytes);
}

void print_Metric_If_Known(const char* label, bool known, double bytes)
{
    if (known)
    {
        print_Metric(label, bytes);
    }
    else
    {
        printf("%s(B): Not Reported\n", label);
    }
}

void print_Binary(const char* label, double bytes)
{
    char unit[UNIT_STRING_LENGTH] = {};
    char* unitText = unit;
    capacity_Unit_Convert(&bytes, &unitText);
    printf("%s(%s): %0.02f\n", label, unit, bytes);
}

namespace
{
// Hours from the newest self-test to now, by how its stamp holds the hour the
// test ran at; empty when they cannot be known (also when the drive's own
// hours are not known: negative).
std::optional<double> hours_Since_Last_DST(const lastDSTInformation& dst, double powerOnHours)
{
    constexpr uint64_t STAMP_16_MASK = 0xFFFF;
    if (powerOnHours < 0)
    {
        return std::nullopt;
    }
    switch (dst.stampWidth)
    {
    case DST_STAMP_WRAPS_16:
    {
        // The low 16 bits of the hour: the newest test lies within the last
        // 65536 hours, and not before hour 0.
        const double whole = std::floor(powerOnHours);
        const uint64_t now = static_cast<uint64_t>(whole);
        const uint64_t since = (now - dst.testPowerOnHours) & STAMP_16_MASK;
        if (since > now)
        {
            return std::nullopt;
        }
        return static_cast<double>(since) + (powerOnHours - whole);
    }
    case DST_STAMP_SATURATES_16:
        if (dst.testPowerOnHours >= STAMP_16_MASK)
        {
            return std::nullopt;   // FFFFh hours or more
        }
        break;
    case DST_STAMP_FULL:
        break;
    }
    const double since = powerOnHours - static_cast<double>(dst.testPowerOnHours);
    if (since < 0)
    {
        return std::nullopt;
    }
    return since;
}
} // namespace

void print_Last_DST(const lastDSTInformation& dst, double powerOnHours)
{
    printf("\tLast DST information:\n");
    if (!dst.dstInfoValid)
    {
        printf("\t\tNot supported\n");
        return;
    }
    // The log was read: an entry is shown whether or not the drive's hours
    // are known (without them the time since is not).
    if (!dst.entryFound)
    {
        printf("\t\tDST has never been run\n");
        return;
    }
    printf("\t\tTime since last DST (hours): ");
    if (const std::optional<double> since = hours_Since_Last_DST(dst, powerOnHours))
    {
        printf("%0.02f\n", *since);
    }
    else
    {
        printf("Indeterminate\n");
    }
    printf("\t\tDST Status/Result: 0x%X\n", dst.testStatus);
    printf("\t\tDST Test run: 0x%X\n", dst.testCode);
    if (dst.testStatus != 0 && dst.testStatus != 0xF && dst.failingLBA != UINT64_MAX)
    {
        printf("\t\tError occurred at LBA: %" PRIu64 "\n", dst.failingLBA);
    }
}

void print_Encryption(int32_t encryptionSupport)
{
    switch (encryptionSupport)
    {
    case ENCRYPTION_FULL_DISK:
        printf("Full Disk Encryption\n");
        break;
    case ENCRYPTION_SELF_ENCRYPTING:
        printf("Self Encrypting\n");
        break;
    default:
        printf("Not Supported\n");
        break;
    }
}
} // namespace drive_report
