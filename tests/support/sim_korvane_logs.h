// Korvane vendor data for simulated SATA drives, built with the SM2 builder:
// SMART data and threshold sectors from attribute values, the vendor frame
// logs A2h (SMART frames) and A1h (summary frames), and vendor identify pages.
//
//   sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
//   sim::add_Korvane_Logs(spec, {.attributes = {...}, .a2Frames = {...}, .a1Frames = {...}});
//   spec.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page("2047");
#pragma once

#include "sim_drive.h"
#include "sm2_builder.h"

#include <string>
#include <vector>

namespace sim
{
// SMART READ DATA: revision 0010h, the entries, the off-line data collection
// capability (byte 367) and the checksum.
Bytes smart_Data_Sector(const std::vector<sm2_builder::attributeValues>& attributes,
                        uint8_t offlineCapability = 0x5B);
// SMART READ THRESHOLDS: revision 0010h, number and threshold of each entry, checksum.
Bytes smart_Threshold_Sector(const std::vector<sm2_builder::attributeValues>& attributes);

// Frames one after the other, each padded to the frame size of its version
// (a summary frame before the last cut to it, as a drive lays its frames),
// the whole padded to 512-byte pages.
Bytes frame_Log(const std::vector<sm2_builder::frameValues>& frames);

struct korvaneLogs
{
    std::vector<sm2_builder::attributeValues> attributes;
    std::vector<sm2_builder::frameValues> a2Frames;   // none: no log A2h
    std::vector<sm2_builder::frameValues> a1Frames;   // none: no log A1h
};
// Sets the drive's SMART data and thresholds and its logs A2h and A1h.
void add_Korvane_Logs(SimDriveSpec& spec, const korvaneLogs& logs);

// Vendor identify page 9: the manufacture date text (at most 8 characters,
// blank-padded) at bytes 208-215.
Bytes vendor_Identify_Date_Page(const std::string& date);
} // namespace sim
