// Pieces both drive reports print the same way: byte counts in decimal and
// binary units, time parts of a number of seconds and the last self-test.
#pragma once

#include "drive_info.h"

#include <cstdint>

namespace drive_report
{
// "<label> (%s/%s): %0.02f/%0.02f\n" with the decimal and binary forms of a byte count.
void print_Capacity(const char* label, double bytes);
// "<label> (%s): %0.02f\n" with the decimal form.
void print_Metric(const char* label, double bytes);
// print_Metric of a byte count the drive gave, else "<label>(B): Not Reported\n".
void print_Metric_If_Known(const char* label, bool known, double bytes);
// "<label>(%s): %0.02f\n" with the binary form.
void print_Binary(const char* label, double bytes);
// The self-test block under "\tLast DST information:"; powerOnHours is
// negative when the drive's power-on time is not known (the time since the
// newest entry is then "Indeterminate").
void print_Last_DST(const lastDSTInformation& dst, double powerOnHours);
// "Full Disk Encryption", "Self Encrypting" or "Not Supported" as a line.
void print_Encryption(int32_t encryptionSupport);
} // namespace drive_report
