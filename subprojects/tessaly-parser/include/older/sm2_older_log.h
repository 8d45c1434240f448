// COlderAtaSm2Log: the ATA SM2 log as the older utility reads it - the
// SMART block, the health log of frames from log offset 1024 on, kept until
// the object is destroyed - and the older utility's counters over it. These
// differ from the trend statistics of the health analysis: a counter is a
// rate over the raw power-on hours between two frames, and its "latest" is
// the change between the second and third frame.
//
// Frame positions: frame 0 is the first frame of the health log as parsed
// (before any sort), frame 1 the second. "hours" is the raw power-on hours
// (attribute 9, low 32 bits) of frame 1 minus that of frame n when n is
// below the frame count, else frame 1's value alone; hours of 0 (or less)
// count as 1. The hours are the frames' time, read only from a frame that
// holds an attribute table: a summary frame that places none gives way to
// the nearest older frame that does, for frame 1 and for frame n alike (the
// frames its counts are carried from); hours of all ones where they are
// needed give no result.
//
// Every count is read through the frame counter table (its own width, its
// own placeholder). A running total (attributes 5, 184, 191, 197, 199) that
// a frame does not hold - all ones, or a layout that does not place it - is
// stepped over: the frame carries the count of the nearest older frame that
// holds one. So "latest" is frame 1's count less frame 2's, each carried (0
// where frame 1 holds none), and the rate is frame 1's carried count less
// frame d's over the hours; with no frame from d on holding a count there
// is nothing to carry from and no result. A count a frame keeps for itself
// (the heads' write faults, the host resets) is summed over the frames: a
// frame without one adds nothing, no mean or estimate stands in for it, and
// a sum none of whose frames holds the count gives no result.
//
// The counts are given as signed 32-bit numbers: a result past them is given
// as the nearest they hold (a count one short of all ones still counts).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frame_counters.h"
#include "op_status.h"
#include "sm2_log_classes.h"

namespace tessaly_parser
{
class CSm2Log;

// The attribute of the frames' time (no counter: their power-on hours).
inline constexpr uint8_t OLDER_SM2_POWER_ON_HOURS = 9;

// A result given as a signed 32-bit number: the nearest such number.
int32_t older_Signed_32(int64_t value);

class COlderAtaSm2Log
{
  public:
    // Borrows the log bytes (which must outlive the object).
    COlderAtaSm2Log(int logVersion, uint16_t frameVersion, const uint8_t* log, uint64_t size);
    ~COlderAtaSm2Log() = default;
    COlderAtaSm2Log(const COlderAtaSm2Log&) = delete;
    COlderAtaSm2Log& operator=(const COlderAtaSm2Log&) = delete;

    // The SMART block and the health log; 0, or the health log's status.
    opStatus parse_Log_Parts();
    uint32_t get_Frame_Count() const;
    // The health log's serial number (empty before the parse).
    std::string get_Serial_Number() const;
    CHealthLog* get_Health_Log() const { return m_log->get_Health_Log(); }
    const CAttributeData* get_Attribute_Data() const { return m_log->get_Attribute_Data(); }
    uint16_t get_Frame_Version() const { return m_frameVersion; }

    // Rate and latest change of attribute 184, 5, 197, 191 or 199 over n frames.
    bool get_IOEDC_Counts(int32_t& rate, uint32_t n, int32_t& latest) const;
    bool get_Retired_Sector_Counts(int32_t& rate, uint32_t n, int32_t& latest) const;
    bool get_Pending_Spare_Counts(int32_t& rate, uint32_t n, int32_t& latest) const;
    bool get_Shock_Counts(int32_t& rate, uint32_t n, int32_t& latest) const;
    bool get_CRC_Error_Counts(int32_t& rate, uint32_t n, int32_t& latest) const;
    // The same rule for any running total of the counter table.
    bool get_Running_Total_Counts(frameCounter counter, int32_t& rate, uint32_t n, int32_t& latest) const;
    // Integer average of the whole-degree maximum temperatures of frames 1..min(n, frames - 1).
    bool get_Average_Max_Temperature(int32_t& average, uint32_t n) const;
    // Frame 1's maximum temperature in whole degrees (truncated).
    bool get_Latest_Max_Temperature(int32_t& latest) const;
    // Largest per-head MRR change in percent between frame 1 and the newest
    // reference frame whose heads all read 50-1000.
    bool get_MRR_Change_Percentage(double& percentage, uint32_t n) const;
    // Per-head write faults (or the host-reset counter) summed over frames
    // 1..min(n, frames - 1) and divided by the hours; latest: frame 1's
    // count (0 when frame 1 holds none).
    bool get_Write_Fault_Counts(int32_t& average, uint32_t n, int32_t& latest) const;
    bool get_Host_Reset_Counts(int32_t& average, uint32_t n, int32_t& latest) const;

  private:
    // The frames the hours of a rate over n frames are read from: "frame 1"
    // and frame n (none when no frame from n on holds an attribute table).
    struct windowFrames
    {
        uint32_t newest;
        std::optional<uint32_t> far;
    };
    // None with fewer than 2 frames or when no frame from 1 on holds the field.
    std::optional<windowFrames> window_Of(smartFrameField field, uint32_t n) const;
    // The first frame from `from` on that holds the field; -1 when none does.
    int64_t newest_Holding(smartFrameField field, uint32_t from) const;
    // The raw power-on hours (low 32 bits) of a frame: read, absent (the
    // frame does not carry attribute 9), or no reading (all ones).
    enum class hoursAnswer : uint8_t
    {
        read,
        absent,
        noReading,
    };
    hoursAnswer frame_Hours(uint32_t frame, uint32_t& hours) const;
    // The hours of a rate over n frames: none without a reading of frame 1's
    // hours, or when frame n's hours are all ones.
    std::optional<int64_t> hours_Over(uint32_t n) const;
    // A count a frame keeps for itself, summed over frames 1..min(n, frames - 1).
    bool sum_Over(frameCounter counter, int32_t& average, uint32_t n, int32_t& latest) const;

    uint16_t m_frameVersion = 0;
    std::unique_ptr<CAtaSm2Log> m_log;
};
} // namespace tessaly_parser
