/*
 * Walks a log area of equally sized SMART frames, keeps a slot for each accepted one, and answers
 * questions about single frames by index. parse_Frames validates the area, decodes its frames in
 * file order and stores their bytes, place, sort keys and serial area; m_retention decides whether
 * the decoded copy stays in the slot. A dropped copy is rebuilt from the stored byte pointer on
 * demand, so the buffer passed in must outlive later reads. m_headCount and m_interfaceType come
 * from the area parsed last and steer how the counter getters read a frame, so parsing has to come
 * first.
 */
#include "health_log.h"

#include <algorithm>
#include <cstdio>

#include "parser_globals.h"
#include "sm2_log_validation.h"

namespace tessaly_parser
{
namespace
{
constexpr char HEALTH_LOG_NAME[] = "Health Log";
// The two resistance getters of the class report this word as 0; frame_MR_Head_Resistance does not
// filter it.
constexpr uint16_t NO_RESISTANCE_READING = 0xDEAD;
constexpr uint16_t SUMMARY_1280_VERSION = 0x1280;

// Save the decoded copy of every frame without reallocating: as many frames
// as the area can hold, up to the usual maximum (more only when the log has
// them).
size_t frames_To_Reserve(uint64_t size, uint16_t frameSize)
{
    // The quotient is capped in 64 bits before it is narrowed to size_t. frameSize must not be
    // zero, which parse_Frames checks before it calls. An area of 2048 bytes with 512-byte frames
    // asks for 4 places, unless the cap is lower.
    return static_cast<size_t>(std::min<uint64_t>(size / frameSize, HEALTH_LOG_MAX_FRAMES_RESERVED));
}
} // namespace

CHealthLog::CHealthLog() : m_serialNumber(8, '\0')
{
    CLog::m_name = HEALTH_LOG_NAME;
    if (g_verbosity > 2)
    {
        std::printf("%s \n", HEALTH_LOG_NAME);
    }
}

// Records where the area lies and how long it is, but decodes nothing: m_frames stays empty until
// parse_Frames runs.
CHealthLog::CHealthLog(int logVersion, uint8_t healthLogFlag, logBufferView view)
    : m_logVersion(logVersion), m_areaData(view.data), m_areaSize(view.size), m_bufferSize(view.bufferSize),
      m_serialNumber(9, ' '), m_healthLogFlag(healthLogFlag)
{
    CLog::m_name = HEALTH_LOG_NAME;
    if (g_verbosity > 2)
    {
        std::printf("%s \n", HEALTH_LOG_NAME);
    }
}

CHealthLog::CHealthLog(int logVersion, const std::string& fileName)
    : CLog(fileName), m_logVersion(logVersion), m_serialNumber(9, ' ')
{
    CLog::m_name = HEALTH_LOG_NAME;
    if (g_verbosity > 2)
    {
        std::printf("%s \n", HEALTH_LOG_NAME);
    }
    // The load status is tested before the data pointer so that a failed load keeps its own status
    // code instead of the general STATUS_FAILURE. Both early returns leave the log without frames.
    if (get_Log_Status() != STATUS_SUCCESS)
    {
        m_status = get_Log_Status();
        return;
    }
    if (get_Log_Data() == nullptr)
    {
        m_status = STATUS_FAILURE;
        return;
    }
    m_status = parse_Frames(get_Log_Data(), get_Log_Size());
}

int CHealthLog::set_Log_Buffer(logBufferView view)
{
    m_areaData = view.data;
    m_areaSize = view.size;
    m_bufferSize = view.size;
    return 0;
}

// Can be called for several areas in turn: frames, area serials and unrecovered totals add up,
// while the area pointer, sizes, interface type, head count and frame size are replaced. A
// validation failure returns before any frame is added.
[[nodiscard]] opStatus CHealthLog::parse_Frames(const uint8_t* data, uint64_t size)
{
    m_areaData = data;
    m_areaSize = size;
    m_bufferSize = size;
    const frameBytes area(data, static_cast<size_t>(size));
    CValidateSM2Log validator(area);
    m_interfaceType = validator.get_Interface_Type(area);
    if (!validator.get_Head_Count(area))
    {
        return STATUS_VALIDATION_FAILURE;
    }
    m_headCount = validator.get_Head_Count();
    // A zero frame size is refused here because the reserve below divides by it and the loop would
    // never advance.
    if (!validator.validate_Frame(area) || validator.get_Frame_Size() == 0)
    {
        return STATUS_VALIDATION_FAILURE;
    }
    m_frameSize = validator.get_Frame_Size();
    m_frames.reserve(m_frames.size() + frames_To_Reserve(size, m_frameSize));
    const size_t firstNew = m_frames.size();

    // Frames of this area that come before its first one take the serial
    // number the log had so far.
    const auto areaIndex = static_cast<uint32_t>(m_areaSerials.size());
    m_areaSerials.push_back({m_serialNumber, 0.0, 0.0});
    uint16_t position = 0;
    // A frame is taken only if a whole frame size still fits: with 1000 bytes and a frame size of
    // 300 the offsets are 0, 300 and 600, and the last 100 bytes are left out. The position
    // advances on skipped frames too, so it is the place in the area and not the index in
    // m_frames.
    for (uint64_t offset = 0; offset + m_frameSize <= size; offset += m_frameSize, ++position)
    {
        // The decoder sees the rest of the log from the frame on: summary
        // layouts run past one frame slot; nothing reads past the log.
        const frameBytes frame = area.from(static_cast<size_t>(offset));
        if (!validator.is_Supported_Frame_Version(frame, position))
        {
            continue;
        }
        // This reference holds only until the next emplace_back, which may move the slots, so
        // everything the slot needs is filled in within this pass.
        frameSlot& slot = m_frames.emplace_back();
        slot.bytes = frame.data();
        slot.length = frame.size();
        slot.interfaceType = m_interfaceType;
        slot.position = position;
        slot.areaStart = offset == 0;
        slot.area = areaIndex;
        std::unique_ptr<CSMARTFrame> decoded = decode_Slot(slot, false);
        // The first frame sets the serial number and the two scale values for the rest of the
        // area, and must do so before the next frame is decoded, since decode_Slot reads them from
        // m_areaSerials. If the frame at offset 0 was skipped, the area keeps the carried-over
        // serial number and 0.0 for both values.
        if (slot.areaStart)
        {
            frameAreaSerial& serial = m_areaSerials.back();
            m_serialNumber = serial.serialNumber = decoded->get_Serial_Number_Info(&serial.rvDivisor, &serial.pztNumerator);
        }
        // The sort keys and totals are taken while the decoded copy is at hand, because outside
        // keepDecoded it is gone at the end of this pass.
        slot.keys = frame_Sort_Keys(*decoded);
        m_unrecoveredReadTotal += decoded->frame_Data().values.unrecoveredReadErrors;
        m_unrecoveredWriteTotal += decoded->get_Unrecovered_Writes();
        if (m_retention == frameRetention::keepDecoded)
        {
            slot.decoded = std::move(decoded);
        }
    }
    // Frames added after a sort follow the sorted ones.
    for (size_t place = firstNew; !m_order.empty() && place < m_frames.size(); ++place)
    {
        m_order.push_back(static_cast<uint32_t>(place));
    }
    // The test covers the whole log, so an area that adds no frames still succeeds when an earlier
    // one did.
    return m_frames.empty() ? STATUS_FAILURE : STATUS_SUCCESS;
}

// Decoded as the parse decodes it: the sort word is its place in the area,
// and its serial number is the area's (the area's first frame reads its own).
// A frame decoded again when read is not announced again.
std::unique_ptr<CSMARTFrame> CHealthLog::decode_Slot(const frameSlot& slot, bool again) const
{
    const frameBytes frame(slot.bytes, slot.length);
    const uint16_t version = frame.be16(16);
    auto decoded = again ? std::make_unique<CSMARTFrame>(CSMARTFrame::decodedAgain{}, frame.data(), frame.size(),
                                                         slot.interfaceType, version)
                         : std::make_unique<CSMARTFrame>(frame.data(), frame.size(), slot.interfaceType, version);
    decoded->set_Frame_Sort_Word(slot.position);
    if (slot.areaStart)
    {
        decoded->get_Serial_Number_Info(nullptr, nullptr);
    }
    else
    {
        const frameAreaSerial& serial = m_areaSerials.at(slot.area);
        decoded->set_Serial_Number_Info(serial.serialNumber, serial.rvDivisor, serial.pztNumerator);
    }
    return decoded;
}

// Fills the slot on first use and returns the same copy afterwards, so a const read can still
// change the slot.
CSMARTFrame& CHealthLog::decoded(const frameSlot& slot) const
{
    if (!slot.decoded)
    {
        slot.decoded = decode_Slot(slot, true);
    }
    return *slot.decoded;
}

int CHealthLog::get_Primary_Temperature_At(int16_t& temperature, uint32_t index) const
{
    return ordered(index).get_Primary_Temperature(&temperature);
}

int CHealthLog::get_Frame_Field_19_At(int16_t& temperature, uint32_t index) const
{
    return ordered(index).get_Frame_Field_19(&temperature);
}

int16_t frame_Minimum_Temperature(const smartFrameRecord& r)
{
    return r.summaryFlag ? static_cast<int16_t>(r.summary.minimumTemperature) : r.baseFrame.secondTemperature;
}

// Summary frames of version 1280h hand back the stored word as it is; for all other frames the two
// bytes are swapped, so 0x0140 becomes 0x4001. The head indexes the table directly, so the caller
// must keep it below SMART_FRAME_MAX_HEADS.
uint16_t frame_MR_Head_Resistance(const smartFrameRecord& r, size_t head)
{
    const uint16_t stored = r.heads[head].mrHeadResistance;
    const bool converted = r.summaryFlag && r.summary.summaryFrameVersion == SUMMARY_1280_VERSION;
    return converted ? stored : swap_Bytes_16(stored);
}

// Returns the first index at or after from whose frame holds the field, or -1. The signed 64-bit
// result leaves room for every 32-bit index beside the -1.
int64_t CHealthLog::find_Frame_Holding(smartFrameField field, uint32_t from) const
{
    for (uint32_t i = from; i < get_Frame_Count(); ++i)
    {
        if (frame_Holds_At(i, field))
        {
            return i;
        }
    }
    return -1;
}

int16_t CHealthLog::get_Minimum_Temperature_At(uint32_t index) const
{
    return frame_Minimum_Temperature(record_At(index));
}

uint8_t CHealthLog::get_SMART_Save_Flag_At(uint32_t index) const
{
    return record_At(index).baseFrame.header.smartSaveFlag;
}

uint16_t CHealthLog::get_Head_Write_Faults_At(uint32_t index, uint32_t head) const
{
    const smartFrameRecord& r = record_At(index);
    return head < SMART_FRAME_MAX_HEADS ? r.heads[head].writeFaultCount : 0;
}

uint16_t CHealthLog::get_Idle_Time_At(uint32_t index) const { return record_At(index).baseFrame.idleTime; }

uint16_t CHealthLog::get_Frame_Version_At(uint32_t index) const
{
    const smartFrameRecord& r = record_At(index);
    return r.summaryFlag ? r.summary.summaryFrameVersion : r.baseFrame.header.frameVersion;
}

uint8_t CHealthLog::get_Interface_Type_At(uint32_t index) const
{
    uint8_t type = 0;
    ordered(index).get_Interface_Type(&type);
    return type;
}

uint16_t CHealthLog::get_MSConfig_At(uint32_t index) const { return record_At(index).baseFrame.msConfiguration; }

// Summary frames keep the sector size and the COM resets in a place of their
// own in the 1380h layout and in the base frame's place in the 1280h layout.
uint16_t CHealthLog::get_Sector_Size_At(uint32_t index) const
{
    const smartFrameRecord& r = record_At(index);
    // A summary sector size of 0 selects the base frame's word: 0 there and 4096 in the base frame
    // gives 4096.
    return r.summaryFlag && r.summary.sectorSize != 0 ? r.summary.sectorSize : r.baseFrame.sectorSize;
}

uint16_t CHealthLog::get_COM_Resets_At(uint32_t index) const
{
    return static_cast<uint16_t>(counter_Field_At(index, COUNTER_COM_RESETS));
}

uint8_t CHealthLog::get_Head_Count_At(uint32_t index) const { return record_At(index).baseFrame.header.headCount; }

// A result of 0 can mean a head past the table, a NO_RESISTANCE_READING word or a stored zero; the
// caller cannot tell them apart.
uint16_t CHealthLog::get_MR_Head_Resistance_At(uint32_t index, uint32_t head) const
{
    const smartFrameRecord& r = record_At(index);
    if (head >= SMART_FRAME_MAX_HEADS || r.heads[head].mrHeadResistance == NO_RESISTANCE_READING)
    {
        return 0;
    }
    return r.heads[head].mrHeadResistance;
}

uint16_t CHealthLog::get_Second_MR_Head_Resistance_At(uint32_t index, uint32_t head) const
{
    const smartFrameRecord& r = record_At(index);
    if (head >= SMART_FRAME_MAX_HEADS || r.heads[head].secondMrHeadResistance == NO_RESISTANCE_READING)
    {
        return 0;
    }
    return r.heads[head].secondMrHeadResistance;
}

uint32_t CHealthLog::get_Reallocated_Candidate_Sectors_At(uint32_t index) const
{
    return record_At(index).values.reallocatedCandidateSectors;
}

uint32_t CHealthLog::get_Unrecovered_Read_Errors_At(uint32_t index) const
{
    return record_At(index).values.unrecoveredReadErrors;
}

uint16_t CHealthLog::get_Avg_12V_Power_At(uint32_t index) const { return record_At(index).image.avg12VPowerTelemetry; }

uint16_t CHealthLog::get_Avg_5V_Power_At(uint32_t index) const { return record_At(index).image.avg5VPowerTelemetry; }

uint32_t CHealthLog::get_Transfer_Length_Bin_At(uint32_t index, bool read, size_t bin) const
{
    const CSMARTFrame& f = ordered(index);
    using getter = uint32_t (CSMARTFrame::*)() const;
    static constexpr getter READS[4] = {&CSMARTFrame::get_Read_Transfer_Length_Bin_KB,
                                        &CSMARTFrame::get_Read_Transfer_Length_Bin_4KB,
                                        &CSMARTFrame::get_Read_Transfer_Length_Bin_16KB,
                                        &CSMARTFrame::get_Read_Transfer_Length_Bin_128KB};
    static constexpr getter WRITES[4] = {&CSMARTFrame::get_Write_Transfer_Length_Bin_KB,
                                         &CSMARTFrame::get_Write_Transfer_Length_Bin_4KB,
                                         &CSMARTFrame::get_Write_Transfer_Length_Bin_16KB,
                                         &CSMARTFrame::get_Write_Transfer_Length_Bin_128KB};
    // The bin is checked before either table is indexed, and a bin of 4 or more gives 0. With read
    // false and bin 2 the call goes to get_Write_Transfer_Length_Bin_16KB.
    return bin < 4 ? (f.*(read ? READS : WRITES)[bin])() : 0;
}

// Scores 0 to 2 are low, mid and high frequency, and 3 to 5 the worst values in the same order, so
// 4 is the worst mid score; 6 and above give 0.
uint16_t CHealthLog::get_CIVE_Score_At(uint32_t index, size_t score) const
{
    const CSMARTFrame& f = ordered(index);
    using getter = uint16_t (CSMARTFrame::*)() const;
    static constexpr getter SCORES[6] = {
        &CSMARTFrame::get_CIVE_Low_Freq_Score,       &CSMARTFrame::get_CIVE_Mid_Freq_Score,
        &CSMARTFrame::get_CIVE_High_Freq_Score,      &CSMARTFrame::get_CIVE_Worst_Low_Freq_Score,
        &CSMARTFrame::get_CIVE_Worst_Mid_Freq_Score, &CSMARTFrame::get_CIVE_Worst_High_Freq_Score};
    return score < 6 ? (f.*SCORES[score])() : 0;
}

// The first record with the id wins if it occurs twice. The pointer leads into the decoded frame
// and is valid no longer than that copy; null means the id is absent.
const smartAttributeRecord* CHealthLog::find_Attribute_At(uint32_t index, uint8_t id) const
{
    for (const smartAttributeRecord& a : record_At(index).attributes)
    {
        if (a.id == id)
        {
            return &a;
        }
    }
    return nullptr;
}

// The field starts at 0, so a counter that frame_Counter_Field leaves unwritten reads as 0.
// Callers that must tell this from a real zero pass found.
uint64_t CHealthLog::counter_Field_At(uint32_t index, frameCounter counter, bool* found) const
{
    uint64_t field = 0;
    const bool placed = frame_Counter_Field(record_At(index), counter, m_headCount, &field);
    if (found != nullptr)
    {
        *found = placed;
    }
    return field;
}

counterReading CHealthLog::counter_At(uint32_t index, frameCounter counter) const
{
    return index < get_Frame_Count() ? frame_Counter(record_At(index), counter, m_headCount) : counterReading{};
}

counterReading CHealthLog::counter_From(uint32_t index, frameCounter counter) const
{
    for (uint32_t i = index; i < get_Frame_Count(); ++i)
    {
        if (const counterReading reading = counter_At(i, counter); reading.held)
        {
            return reading;
        }
    }
    return {};
}

uint32_t CHealthLog::get_G_List_Count_At(uint32_t index) const
{
    if (m_interfaceType != SM2_INTERFACE_SATA)
    {
        return static_cast<uint32_t>(counter_Field_At(index, COUNTER_G_LIST_ENTRIES));
    }
    bool found = false;
    const auto count = static_cast<uint32_t>(counter_Field_At(index, COUNTER_RETIRED_SECTORS, &found));
    // On SATA the count comes from the retired sectors, and a frame without that counter gives
    // 0xFFFFFFFF so that it differs from a true count of 0.
    return found ? count : 0xFFFFFFFFU;
}

int64_t CHealthLog::get_Spin_Up_Count_At(uint32_t index) const
{
    const smartAttributeRecord* a = m_interfaceType == SM2_INTERFACE_SATA ? find_Attribute_At(index, 4) : nullptr;
    // Going through uint32_t keeps the low 32 bits, so a raw value of 0x100000005 counts as 5 and
    // no real count can be mistaken for the -1 of a missing attribute.
    return a ? static_cast<int64_t>(static_cast<uint32_t>(a->raw)) : -1;
}

uint32_t CHealthLog::get_Head_Flight_Hours_At(uint32_t index) const
{
    const smartAttributeRecord* a = m_interfaceType == SM2_INTERFACE_SATA ? find_Attribute_At(index, 240) : nullptr;
    return a ? static_cast<uint32_t>(a->raw) : 0;
}

uint32_t CHealthLog::get_Emergency_Retracts_At(uint32_t index) const
{
    return m_interfaceType == SM2_INTERFACE_SATA
               ? static_cast<uint32_t>(counter_Field_At(index, COUNTER_EMERGENCY_RETRACTS))
               : 0;
}

// Part 1 and part 2 select the two time-limit counters, and any other part gives the whole raw
// value. All parts need attribute 188 in the frame, a SATA log and at least two frames in it;
// otherwise the result is 0.
uint64_t CHealthLog::get_Command_Timeouts_At(uint32_t index, int part) const
{
    if (m_frames.size() < 2 || m_interfaceType != SM2_INTERFACE_SATA)
    {
        return 0;
    }
    const smartAttributeRecord* a = find_Attribute_At(index, 188);
    if (a == nullptr)
    {
        return 0;
    }
    switch (part)
    {
    case 1: return counter_Field_At(index, COUNTER_TIMEOUTS_OVER_5S);
    case 2: return counter_Field_At(index, COUNTER_TIMEOUTS_OVER_7S);
    default: return a->raw;
    }
}
} // namespace tessaly_parser
