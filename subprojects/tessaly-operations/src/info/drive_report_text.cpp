#include "drive_report_text.h"

#include "unit_conversion.h"

#include <cinttypes>
#include <cstdio>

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

void print_Binary(const char* label, double bytes)
{
    char unit[UNIT_STRING_LENGTH] = {};
    char* unitText = unit;
    capacity_Unit_Convert(&bytes, &unitText);
    printf("%s(%s): %0.02f\n", label, unit, bytes);
}

void print_Last_DST(const lastDSTInformation& dst, double powerOnHours)
{
    printf("\tLast DST information:\n");
    if (!dst.dstInfoValid || powerOnHours < 0)
    {
        printf("\t\tNot supported\n");
        return;
    }
    if (dst.testPowerOnHours == 0)
    {
        printf("\t\tDST has never been run\n");
        return;
    }
    printf("\t\tTime since last DST (hours): ");
    const double since = powerOnHours - static_cast<double>(dst.testPowerOnHours);
    if (since >= 0)
    {
        printf("%0.02f\n", since);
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
