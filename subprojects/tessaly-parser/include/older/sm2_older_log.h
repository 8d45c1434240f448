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
// count as 1.
//
// A value is read only from a frame that holds it (a summary frame holds
// only what its layout places): where frame 1 does not hold a value, the
// newest frame after it that does stands in its place ("frame 1" above and
// below), frame 2 is the next frame after that one that holds it, and frame
// n (or d) is the nearest frame at or before it, newer than "frame 1", that
// holds it. A frame that does not hold a value is left out of an average,
// and counts as the mean of the frames that hold it in a sum over frames; a
// value no frame holds (in a sum: no frame of the sum) gives no result. A
// count of all ones (the hours or a counter of frame 1, 2 or n) is a count
// the drive did not keep: the rate or change it is part of gives no result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "op_status.h"
#include "sm2_log_classes.h"

namespace tessaly_parser
{
class CSm2Log;

// Attribute ids the older counters read.
enum olderSm2Attribute : uint8_t
{
    OLDER_SM2_RETIRED_SECTORS = 5,
    OLDER_SM2_POWER_ON_HOURS = 9,
    OLDER_SM2_IOEDC = 184,
    OLDER_SM2_SHOCK = 191,
    OLDER_SM2_PENDING_SPARE = 197,
    OLDER_SM2_CRC_ERRORS = 199,
};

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
    // The same rule for any attribute id.
    bool get_Attribute_Counts(uint8_t id, int32_t& rate, uint32_t n, int32_t& latest) const;
    // Integer average of the whole-degree maximum temperatures of frames 1..min(n, frames - 1).
    bool get_Average_Max_Temperature(int32_t& average, uint32_t n) const;
    // Frame 1's maximum temperature in whole degrees (truncated).
    bool get_Latest_Max_Temperature(int32_t& latest) const;
    // Largest per-head MRR change in percent between frame 1 and the newest
    // reference frame whose heads all read 50-1000.
    bool get_MRR_Change_Percentage(double& percentage, uint32_t n) const;
    // Per-head write faults (or the host-reset counter) summed over frames
    // 1..min(n, frames - 1) and divided by the hours; latest: frame 1's value.
    bool get_Write_Fault_Counts(int32_t& average, uint32_t n, int32_t& latest) const;
    bool get_Host_Reset_Counts(int32_t& average, uint32_t n, int32_t& latest) const;

  private:
    // The frames a rate over n frames reads, for a value: "frame 1", frame 2
    // (-1 when no later frame holds the value) and frame d = min(n, frames - 1)
    // ("frame 1" itself when no frame between them holds the value).
    struct windowFrames
    {
        uint32_t newest;
        uint32_t far;
        int64_t second;
    };
    // None with fewer than 2 frames or when no frame from 1 on holds the field.
    std::optional<windowFrames> window_Of(smartFrameField field, uint32_t n) const;
    // The first frame from `from` on that holds the field; -1 when none does.
    int64_t newest_Holding(smartFrameField field, uint32_t from) const;
    // The count (raw value, low 32 bits) of the attribute in a frame: read,
    // absent (the frame does not carry it), or no reading (all ones).
    enum class countAnswer : uint8_t
    {
        read,
        absent,
        noReading,
    };
    countAnswer frame_Count(uint32_t frame, uint8_t id, uint32_t& value) const;
    // True when the frame's count of the attribute was read.
    bool frame_Attribute(uint32_t frame, uint8_t id, uint32_t& value) const;
    // The hours of a rate from "frame 1"'s hours, which the caller has read;
    // none when frame n's hours are all ones.
    std::optional<int64_t> hours_Over(const windowFrames& window, uint32_t n, uint32_t newestHours) const;
    uint32_t write_Faults_Of(uint32_t frame) const;
    template <typename PerFrame>
    bool average_Over(smartFrameField field, int32_t& average, uint32_t n, int32_t& latest, PerFrame value) const;

    uint16_t m_frameVersion = 0;
    std::unique_ptr<CAtaSm2Log> m_log;
};
} // namespace tessaly_parser
