// COlderAtaSm2Log: the ATA SM2 log as the older utility reads it - the
// SMART block, the health log of frames from log offset 1024 on, kept until
// the object is destroyed - and the older utility's counters over it. These
// differ from the trend statistics of the health analysis: a counter is a
// rate over the raw power-on hours of a window of frames, and its "latest"
// is the change between the second and third frame.
//
// Frame positions: frame 0 is the first frame of the health log as parsed
// (before any sort), frame 1 the second. A window over n frames is frames
// 1..d, d = min(n, frames - 1). Its own hours ("the window's hours") are the
// raw power-on hours (attribute 9, low 32 bits) of frame 1 minus those of
// frame n when n is below the frame count, else frame 1's alone. The hours
// are the frames' time, read only from a frame that holds an attribute
// table: a summary frame that places none gives way to the nearest older
// frame that does (to the nearest newer one when no older frame does: the
// log is read as it would be without it); hours of all ones where they are
// needed give no result. Hours of 0 (or less) count as 1.
//
// Every count is read through the frame counter table (its own width, its
// own placeholder); a frame that does not hold a count - all ones, or a
// layout that does not place it - gives none, and no count from past the
// window enters a rate.
//
// A running total (attributes 5, 184, 191, 197, 199) is read between a, the
// newest, and b, the oldest frame of the window that holds it: the change
// count(a) - count(b) (0 when it did not grow) over the hours between a and
// b when the window ends before the log does; over a window that reaches
// the oldest frame, the window's hours in the share of frames 1..d the
// change was read across (window_Read_Hours), so a log whose frames all
// hold their counts gives the window's figure and a count that grows at a
// steady rate the same figure whichever frames lack it. Fewer than two
// frames of the window holding the count give no result. "Latest" is frame
// 1's count less frame 2's, each carried from the nearest older frame that
// holds one (0 where frame 1 holds none, and 0 when the count went down).
// A log of two frames gives frame 1's count as both.
//
// A count a frame keeps for itself (the heads' write faults, the host
// resets) is summed over the frames of the window that hold it, over the
// window's hours in the share the holders cover: the reach runs from frame
// 1 to the frame after the window (to frame d when the log ends there), and
// a frame without the count leaves its hours to the next older frame
// unread. No mean or estimate stands in for a missing count; a window none
// of whose frames holds one gives no result.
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
    // Per-head write faults (or the host-reset counter) of the frames of
    // the window that hold them, summed and divided by the hours those
    // frames cover; latest: frame 1's count (0 when frame 1 holds none).
    bool get_Write_Fault_Counts(int32_t& average, uint32_t n, int32_t& latest) const;
    bool get_Host_Reset_Counts(int32_t& average, uint32_t n, int32_t& latest) const;

  private:
    // The first frame from `from` on that holds the field; -1 when none does.
    int64_t newest_Holding(smartFrameField field, uint32_t from) const;
    // The raw power-on hours (low 32 bits) of the frame whose time stands
    // for the frame (itself, or the frame it gives way to); none when no
    // frame from 1 on holds an attribute table, when that frame's table has
    // no attribute 9, or when its hours are all ones.
    std::optional<int64_t> hours_At(uint32_t frame) const;
    // A count a frame keeps for itself, summed over frames 1..min(n, frames - 1).
    bool sum_Over(frameCounter counter, int32_t& average, uint32_t n, int32_t& latest) const;

    uint16_t m_frameVersion = 0;
    std::unique_ptr<CAtaSm2Log> m_log;
};
} // namespace tessaly_parser
