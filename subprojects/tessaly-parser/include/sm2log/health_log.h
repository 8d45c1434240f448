// CHealthLog: the decoded frames of one SM2 log. Cuts the frame area into
// frames of the size the first frame's version fixes, checks each with the
// SM2 validator, decodes the valid ones and keeps them in log order until
// sort_Frames reorders them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame_counters.h"
#include "op_status.h"
#include "parser_log.h"
#include "sm2_frame_bytes.h"
#include "smart_frame.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
constexpr size_t HEALTH_LOG_MAX_FRAMES_RESERVED = 2046;

// Keys of sort_Frames.
enum healthLogSortMode : int
{
    SORT_BY_TIME_STAMP = 1,       // 48-bit time stamp, oldest first
    SORT_BY_POWER_ON_HOURS = 2,   // ascending
    SORT_BY_LOG_POSITION = 3,     // sort word: restores log order
    SORT_BY_POWER_ON_HOURS_NEWEST_FIRST = 4,
};

// A borrowed view of the log bytes: pointer, number of bytes, buffer size.
struct logBufferView
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t bufferSize = 0;
};

// What sort_Frames orders the frames by. A time stamp of all ones is no
// time: such a frame takes no place in the order by time and sorts after
// every frame that has one. A SATA frame's attribute 9 hours place it in
// the power-on-hours orders where its stamp does not: among frames of equal
// stamps, and where its stamp is no time.
struct frameSortKeys
{
    uint64_t timeStamp = 0; // bits 47..0 of the summary or header time stamp
    bool timeStampKnown = true;
    double powerOnHours = 0.0; // from the header time stamp
    bool powerOnHoursKnown = true;
    double attributeHours = 0.0; // attribute 9 of a SATA frame
    bool attributeHoursKnown = false;
    uint16_t sortWord = 0;
};
frameSortKeys frame_Sort_Keys(const CSMARTFrame& frame);
// Whether a goes before b under the mode (a strict weak ordering).
bool frame_Order_Compare(int mode, const CSMARTFrame& a, const CSMARTFrame& b);
bool frame_Order_Compare(int mode, const frameSortKeys& a, const frameSortKeys& b);
// The power-on hours of a SATA frame's attribute 9: the whole hours in raw
// bytes 0-3 plus the hundredths of an hour the milliseconds in bytes 4-6
// carry. False without the attribute, or with hours of all ones (no
// reading); milliseconds of all ones add none.
bool frame_Attribute_Power_On_Hours(const smartFrameRecord& record, double* hours);
bool attribute_Power_On_Hours(uint64_t raw, double* hours);
// A frame's minimum-temperature word: the summary's for a summary frame, else
// the base frame's second temperature.
int16_t frame_Minimum_Temperature(const smartFrameRecord& record);
// A head's MR head resistance in host order: regular frames keep the word as
// the drive stores it (least significant byte first), the 1280h summary
// parse has already converted it. DEADh (no reading) and 0 stay as they are.
uint16_t frame_MR_Head_Resistance(const smartFrameRecord& record, size_t head);

// Whether the health log keeps every frame decoded from the parse on (for
// readers that go through all of them), or keeps only what it needs to sort
// them and decodes a frame when it is first read (for readers of a few
// frames of a large log: the decoded frames take more memory than the log).
enum class frameRetention
{
    keepDecoded,
    decodeWhenRead,
};

class CHealthLog : public CLog, public CSMARTFrame
{
  public:
    CHealthLog();
    CHealthLog(int logVersion, uint8_t healthLogFlag, logBufferView view);
    // The whole file is the frame area; its parse result becomes the status.
    CHealthLog(int logVersion, const std::string& fileName);
    ~CHealthLog() override = default;
    CHealthLog(const CHealthLog&) = delete;
    CHealthLog& operator=(const CHealthLog&) = delete;

    // 0 when at least one frame was stored, 1 when none was, 20 when the
    // first frame (head count, frame check or version) refuses the log.
    [[nodiscard]] opStatus parse_Frames(const uint8_t* data, uint64_t size);
    // For the frames of the parses that follow; keepDecoded until set.
    void set_Frame_Retention(frameRetention retention) { m_retention = retention; }
    int set_Log_Buffer(logBufferView view);
    // Reorders the frames by one of the four modes; any other mode, or no
    // frames, changes nothing.
    void sort_Frames(int mode);

    virtual uint32_t get_Frame_Count() const { return static_cast<uint32_t>(m_frames.size()); }
    virtual std::string get_Log_Serial_Number() const { return m_serialNumber; }
    virtual int get_Primary_Temperature_At(int16_t& temperature, uint32_t index) const;
    virtual int get_Frame_Field_19_At(int16_t& temperature, uint32_t index) const;

    [[nodiscard]] opStatus get_Status() const { return m_status; }
    int get_Log_Version() const { return m_logVersion; }
    uint8_t get_Log_Interface_Type() const { return m_interfaceType; }
    uint8_t get_Log_Head_Count() const { return m_headCount; }
    uint16_t get_Frame_Size() const { return m_frameSize; }
    uint8_t get_Health_Log_Flag() const { return m_healthLogFlag; }
    uint64_t get_Unrecovered_Read_Total() const { return m_unrecoveredReadTotal; }
    uint64_t get_Unrecovered_Write_Total() const { return m_unrecoveredWriteTotal; }
    const CSMARTFrame& frame_At(uint32_t index) const { return ordered(index); }

    // Whether the frame at the index holds the field: a value it does not
    // hold (a summary frame's missing supplies, a 1180h frame's everything)
    // reads as 0 through the accessors below and is no reading.
    bool frame_Holds_At(uint32_t index, smartFrameField field) const { return ordered(index).holds_Field(field); }
    // The first frame at or after `from`, in the current order, that holds
    // the field; -1 when none does.
    int64_t find_Frame_Holding(smartFrameField field, uint32_t from) const;
    // The frame's count of the counter, by the table of counters over the
    // log's heads; not held at an index past the frames.
    counterReading counter_At(uint32_t index, frameCounter counter) const;
    // The count the frame carries: its own, or that of the nearest older
    // frame (the first at or after the index, in the current order) that
    // holds one; not held when none does. Frames are decoded only as far as
    // the walk goes.
    counterReading counter_From(uint32_t index, frameCounter counter) const;

    // Per-frame values. An index at or beyond the frame count is a caller
    // error that the range check reports; a head beyond the frame's head
    // table reads as 0.
    int16_t get_Minimum_Temperature_At(uint32_t index) const;
    uint8_t get_SMART_Save_Flag_At(uint32_t index) const;
    uint16_t get_Head_Write_Faults_At(uint32_t index, uint32_t head) const;
    uint16_t get_Idle_Time_At(uint32_t index) const;
    uint16_t get_Frame_Version_At(uint32_t index) const;
    uint8_t get_Interface_Type_At(uint32_t index) const;
    uint16_t get_MSConfig_At(uint32_t index) const;
    uint16_t get_Sector_Size_At(uint32_t index) const;
    uint16_t get_12_Volts_At(uint32_t index) const { return ordered(index).get_12_Volts(); }
    uint16_t get_5_Volts_At(uint32_t index) const { return ordered(index).get_5_Volts(); }
    uint16_t get_COM_Resets_At(uint32_t index) const;
    uint32_t get_G_List_Entries_At(uint32_t index) const { return ordered(index).get_G_List_Entries(); }
    uint8_t get_Head_Count_At(uint32_t index) const;
    uint16_t get_MR_Head_Resistance_At(uint32_t index, uint32_t head) const;
    uint16_t get_Second_MR_Head_Resistance_At(uint32_t index, uint32_t head) const;
    double get_Power_On_Hours_At(uint32_t index) const { return ordered(index).get_Power_On_Hours(); }
    // Whether the frame's header time stamp is a time (not all ones), by the
    // keys its parse took.
    bool power_On_Hours_Known_At(uint32_t index) const { return slot_At(index).keys.powerOnHoursKnown; }
    uint32_t get_Frame_Field_27_At(uint32_t index) const { return ordered(index).get_Frame_Field_27(); }
    uint8_t get_Frame_Field_28_At(uint32_t index) const { return ordered(index).get_Frame_Field_28(); }
    uint32_t get_Frame_Field_29_At(uint32_t index) const { return ordered(index).get_Frame_Field_29(); }
    uint8_t get_Command_Timeout_9_At(uint32_t index) const { return ordered(index).get_Command_Timeout_9(); }
    uint32_t get_Reallocated_Candidate_Sectors_At(uint32_t index) const;
    uint16_t get_Unrecovered_Writes_At(uint32_t index) const { return ordered(index).get_Unrecovered_Writes(); }
    uint32_t get_Unrecovered_Read_Errors_At(uint32_t index) const;
    uint16_t get_Avg_12V_Power_At(uint32_t index) const;
    uint16_t get_Avg_5V_Power_At(uint32_t index) const;
    // Transfer-length bins: read (true) or write, bin 0-3 (up to 1 KB, 4 KB,
    // 16 KB, 128 KB).
    uint32_t get_Transfer_Length_Bin_At(uint32_t index, bool read, size_t bin) const;
    // CIVE scores 0-5: low, mid, high, worst low, worst mid, worst high.
    uint16_t get_CIVE_Score_At(uint32_t index, size_t score) const;
    smartAttributeRecord get_SMART_Attribute_Record_At(uint32_t index, size_t position) const
    {
        return ordered(index).get_SMART_Attribute_Record(position);
    }

    uint32_t get_Read_Transfer_Length_Bin_KB_At(uint32_t index) const { return get_Transfer_Length_Bin_At(index, true, 0); }
    uint32_t get_Read_Transfer_Length_Bin_4KB_At(uint32_t index) const { return get_Transfer_Length_Bin_At(index, true, 1); }
    uint32_t get_Read_Transfer_Length_Bin_16KB_At(uint32_t index) const { return get_Transfer_Length_Bin_At(index, true, 2); }
    uint32_t get_Read_Transfer_Length_Bin_128KB_At(uint32_t index) const { return get_Transfer_Length_Bin_At(index, true, 3); }
    uint32_t get_Write_Transfer_Length_Bin_KB_At(uint32_t index) const { return get_Transfer_Length_Bin_At(index, false, 0); }
    uint32_t get_Write_Transfer_Length_Bin_4KB_At(uint32_t index) const { return get_Transfer_Length_Bin_At(index, false, 1); }
    uint32_t get_Write_Transfer_Length_Bin_16KB_At(uint32_t index) const { return get_Transfer_Length_Bin_At(index, false, 2); }
    uint32_t get_Write_Transfer_Length_Bin_128KB_At(uint32_t index) const { return get_Transfer_Length_Bin_At(index, false, 3); }
    uint16_t get_CIVE_Low_Freq_Score_At(uint32_t index) const { return get_CIVE_Score_At(index, 0); }
    uint16_t get_CIVE_Mid_Freq_Score_At(uint32_t index) const { return get_CIVE_Score_At(index, 1); }
    uint16_t get_CIVE_High_Freq_Score_At(uint32_t index) const { return get_CIVE_Score_At(index, 2); }
    uint16_t get_CIVE_Worst_Low_Freq_Score_At(uint32_t index) const { return get_CIVE_Score_At(index, 3); }
    uint16_t get_CIVE_Worst_Mid_Freq_Score_At(uint32_t index) const { return get_CIVE_Score_At(index, 4); }
    uint16_t get_CIVE_Worst_High_Freq_Score_At(uint32_t index) const { return get_CIVE_Score_At(index, 5); }
    uint32_t get_DOS_Counters_Sum_At(uint32_t index) const { return ordered(index).get_DOS_Counters_Sum(); }
    uint32_t get_Head_Counter_62_Sum_At(uint32_t index) const { return ordered(index).get_Head_Counter_62_Sum(); }
    // The unlabelled word after "Staggered SpinUp Time (sec)", as stored.
    uint16_t get_Unlabelled_Word_At(uint32_t index) const;
    // (unscaled word, scaled value) of the frame's RV maximum absolute mean;
    // interface types 0 and 3 give (type - 1, 0), other types outside 1, 2,
    // 4 and 8 give (type, 0).
    std::pair<double, double> get_RV_Max_Absolute_Mean_At(uint32_t index) const;
    // (word, word x 0.1): relative humidity in tenths of a percent, and in percent.
    std::pair<uint16_t, double> get_Relative_Humidity_At(uint32_t index) const;

    // Trend statistics over the stored frames (frame 1 is the second stored
    // frame). Each writes its out value and returns whether it succeeded.
    // Average of the whole-degree maximum temperatures of the first
    // min(count, frames) frames; 0 without frames.
    int get_Average_Max_Temperature(int& average, uint32_t count) const;
    // Current value of attribute entry 9 in frame 1 minus that in the frame
    // at the index; needs two frames and an index below the frame count.
    bool get_Attribute_Current_Drop(uint32_t& drop, uint32_t index) const;
    // Change of the attribute's current value in frame `count`, per drop.
    bool get_Attribute_Change_Rate(uint8_t attributeId, int& rate, uint32_t count) const;
    // Largest ACFF 1X magnitude over the heads and frames 1 .. count - 1
    // that reaches the running peak above half the frame 1-2 difference.
    bool get_ACFF_Sine_1X_Peak(int& peak, uint32_t count) const;
    bool get_ACFF_Cosine_1X_Peak(int& peak, uint32_t count) const;
    // The last frame (from the bound down to frame 2) in which every head has
    // an MR head resistance reading; -1 when none.
    int find_Last_Frame_With_All_MR_Heads(uint32_t bound) const;
    // Largest per-head change of the MR head resistance between frame 1 and
    // that frame, in whole percent of the frame-1 value.
    bool get_MR_Head_Resistance_Change_Percentage(float& percent, uint32_t bound) const;
    // Sum over frames 1 .. min(count, frames) - 1 of the write faults of all
    // heads (of the COM resets), divided by the attribute drop at count.
    bool get_Average_Write_Faults(uint32_t& average, uint32_t count) const;
    bool get_Average_Host_Resets(uint32_t& average, uint32_t count) const;

    // JSON reports of the frames. print_Frames_JSON orders the frames by time
    // stamp and writes one object per frame (0; 1 and nothing without
    // frames); print_RVW_SM2_Log writes the short digest in log order (1
    // without frames); print_Most_Recent_Frames_JSON keeps the order.
    [[nodiscard]] opStatus print_Frames_JSON(jsonTreeNode* parent);
    virtual int print_RVW_SM2_Log(jsonTreeNode* parent);
    [[nodiscard]] opStatus print_Most_Recent_Frames_JSON(jsonTreeNode* parent);
    // The items of one frame, appended to its node. Each reads only frame
    // `index` (range-checked) and returns 0.
    int print_Frame_Header_JSON(jsonTreeNode* node, uint32_t index);
    int print_Frame_Workload_JSON(jsonTreeNode* node, uint32_t index);
    int print_Head_Information_JSON(jsonTreeNode* node, uint32_t index);
    int print_Summary_Frame_Data_JSON(jsonTreeNode* node, uint32_t index);
    int print_Summary_Head_Information_JSON(jsonTreeNode* node, uint32_t index);
    // "SMART ATTRIBUTES" of a SATA frame: 0 when added, 1 otherwise.
    int print_SMART_Attributes_JSON(jsonTreeNode* node, uint32_t index) const;
    // One attribute of one frame as text on standard output: 0 when found.
    int print_SMART_Attribute(uint8_t attributeId, uint32_t index) const;

    // The raw value of the attribute with the id in the frame; false when the
    // frame has no such entry.
    bool get_Attribute_Raw_At(uint32_t index, uint8_t attributeId, uint64_t& raw) const;

    // Attribute lookups by id (SATA logs).
    uint32_t get_G_List_Count_At(uint32_t index) const;
    int64_t get_Spin_Up_Count_At(uint32_t index) const;
    uint32_t get_Head_Flight_Hours_At(uint32_t index) const;
    uint32_t get_Emergency_Retracts_At(uint32_t index) const;
    // part 1: bits 16-31 of attribute 188, part 2: bits 32-47, else the whole raw value.
    uint64_t get_Command_Timeouts_At(uint32_t index, int part) const;

  private:
    bool get_ACFF_Peak(int8_t smartFrameHeadRecord::*field, int& peak, uint32_t count) const;
    // The sum of dividend over frames 1 .. min(count, frames) - 1 divided by
    // the attribute drop at count.
    template <typename PerFrame> bool average_Per_Drop(uint32_t& average, uint32_t count, PerFrame perFrame) const;
    // The attribute entry with the id in the frame, or null.
    const smartAttributeRecord* find_Attribute_At(uint32_t index, uint8_t id) const;
    // The frame's field of the counter as stored (frame_Counter_Field over
    // the log's heads); found: whether the frame's layout places it.
    uint64_t counter_Field_At(uint32_t index, frameCounter counter, bool* found = nullptr) const;
    const smartFrameRecord& record_At(uint32_t index) const { return ordered(index).frame_Data(); }

    int m_logVersion = 1;
    uint8_t m_interfaceType = 0;
    const uint8_t* m_areaData = nullptr; // borrowed frame area
    uint64_t m_areaSize = 0;
    uint64_t m_bufferSize = 0;
    uint16_t m_frameSize = 0;
    std::string m_serialNumber;
    uint8_t m_headCount = 0;
    uint64_t m_unrecoveredReadTotal = 0;
    uint64_t m_unrecoveredWriteTotal = 0;
    opStatus m_status = STATUS_IN_PROGRESS;
    uint8_t m_healthLogFlag = 0;
    // The serial number and serial-code values that the first frame of one
    // frame area gave the frames of that area.
    struct frameAreaSerial
    {
        std::string serialNumber;
        double rvDivisor = 0.0;
        double pztNumerator = 0.0;
    };
    // One stored frame: where its bytes lie (borrowed), what its decoding
    // needs, its sort keys, and the frame decoded (kept from the parse, or
    // made when first read: it never moves once made).
    struct frameSlot
    {
        const uint8_t* bytes = nullptr; // the frame and the rest of its area
        size_t length = 0;
        uint8_t interfaceType = 0;
        uint16_t position = 0;   // its place among the area's frame slots
        bool areaStart = false;  // the frame the area begins with
        uint32_t area = 0;       // index into m_areaSerials
        frameSortKeys keys;
        mutable std::unique_ptr<CSMARTFrame> decoded;
    };
    std::unique_ptr<CSMARTFrame> decode_Slot(const frameSlot& slot, bool again) const;
    // The slot's frame, decoded now when it is not yet.
    CSMARTFrame& decoded(const frameSlot& slot) const;

    frameRetention m_retention = frameRetention::keepDecoded;
    std::vector<frameAreaSerial> m_areaSerials;
    // The frames in log order, and the order sort_Frames chose: m_order[i] is
    // the place in m_frames of the i-th frame (empty: log order).
    std::vector<frameSlot> m_frames;
    std::vector<uint32_t> m_order;

    // The i-th frame in the current order.
    const frameSlot& slot_At(size_t index) const { return m_frames.at(m_order.empty() ? index : m_order.at(index)); }
    const CSMARTFrame& ordered(size_t index) const { return decoded(slot_At(index)); }
    CSMARTFrame& ordered(size_t index) { return decoded(slot_At(index)); }
};
} // namespace tessaly_parser
