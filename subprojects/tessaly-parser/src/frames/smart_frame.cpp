/*
 * Reads values back out of a decoded frame record. Many getters first look at summaryFlag, because
 * summary frames keep their values in a section of their own, and the histogram getters also undo
 * a scaled counter format on the way out. The serial number is decoded on first request, and that
 * same lookup supplies the divisor for the two RV getters. Those getters are const and do not
 * start the lookup, so a serial number call or set_Serial_Number_Info has to come first for scaled
 * results.
 */
#include "smart_frame.h"

#include <memory>

#include "serial_code_table.h"

namespace tessaly_parser
{
namespace
{
// Marks a serial number that has not been looked up yet. The parsing constructor writes the same
// text as a literal of its own, so the two must change together or look_Up_Serial_Code would take
// the placeholder for a real number.
const char* const SERIAL_PLACEHOLDER = "12345678";

// A 32-bit scaled counter of summary frames: the value itself when bit 15 is
// clear, else (value - 8000h) shifted left by 6, kept to 32 bits.
uint32_t decode_Scaled_Dword(uint32_t value)
{
    // Only bit 15 selects the scaled form, and bits above it stay in the mantissa: 00018001h
    // becomes 10001h and, shifted, 400040h.
    return (value & 0x8000U) ? static_cast<uint32_t>((value - 0x8000U) << 6) : value;
}
} // namespace

CSMARTFrame::CSMARTFrame() : m_serialNumber(SERIAL_PLACEHOLDER), m_serialCode("oo")
{
    reset_Frame_Record(m_frameData);
}

uint16_t CSMARTFrame::get_Frame_Sort_Word() const
{
    return m_frameData.summaryFlag ? m_frameData.summary.summarySortWord : m_frameData.values.frameSortWord;
}

// Picks the same word as get_Frame_Sort_Word, so a stored value reads back as long as summaryFlag
// does not change in between.
void CSMARTFrame::set_Frame_Sort_Word(uint16_t sortWord)
{
    (m_frameData.summaryFlag ? m_frameData.summary.summarySortWord : m_frameData.values.frameSortWord) = sortWord;
}

int CSMARTFrame::get_Interface_Type(uint8_t* interfaceType) const
{
    // A null pointer is skipped and the result is still 1, so the return value does not tell
    // whether anything was written.
    if (interfaceType != nullptr)
    {
        *interfaceType = m_frameData.baseFrame.interfaceType;
    }
    return 1;
}

void CSMARTFrame::look_Up_Serial_Code()
{
    // A number found earlier, or given through set_Serial_Number_Info, ends the lookup here and
    // keeps its scales. An empty number counts as not looked up.
    if (!m_serialNumber.empty() && m_serialNumber != SERIAL_PLACEHOLDER)
    {
        return;
    }
    auto table = std::make_unique<CSerialCodeTable>();
    table->fill_Table();
    // Copies exactly eight characters, zero bytes included, so the substr below has its two
    // characters: "1AB45678" gives the code "AB".
    m_serialNumber.assign(m_frameData.baseFrame.header.serialNumber, 8);
    m_serialCode = m_serialNumber.substr(1, 2);
    table->get_Code_Values(m_serialCode, m_rvDivisor, m_pztNumerator);
}

std::string CSMARTFrame::get_Serial_Number()
{
    look_Up_Serial_Code();
    return m_serialNumber;
}

std::string CSMARTFrame::get_Serial_Number_Info(double* rvDivisor, double* pztNumerator)
{
    look_Up_Serial_Code();
    if (rvDivisor != nullptr)
    {
        *rvDivisor = m_rvDivisor;
    }
    if (pztNumerator != nullptr)
    {
        *pztNumerator = m_pztNumerator;
    }
    return m_serialNumber;
}

void CSMARTFrame::set_Serial_Number_Info(const std::string& serialNumber, double rvDivisor, double pztNumerator)
{
    // Passing an empty string or the placeholder makes the next serial number call look the number
    // up in the frame header and replace the scales stored here.
    m_serialNumber = serialNumber;
    // The size test guards substr, which throws when its start lies past the end of an empty
    // string.
    m_serialCode = serialNumber.size() >= 3 ? serialNumber.substr(1, 2) : std::string();
    m_rvDivisor = rvDivisor;
    m_pztNumerator = pztNumerator;
}

// Four characters, most significant byte first. Summary frames keep theirs
// the other way round unless the frame is a SATA frame.
std::string CSMARTFrame::get_Firmware_Revision() const
{
    bool summary = m_frameData.summaryFlag != 0;
    uint32_t value = summary ? m_frameData.summary.firmwareRevision : m_frameData.baseFrame.firmwareRevision;
    if (summary && m_interfaceType != SM2_INTERFACE_SATA)
    {
        value = swap_Bytes_32(value);
    }
    std::string text(4, '\0');
    for (size_t i = 0; i < 4; ++i)
    {
        // Shifts of 24, 16, 8 and 0 take the bytes from the top down, so 41424344h gives "ABCD".
        // Zero bytes stay in the text, whose length is four regardless.
        text[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFFU);
    }
    return text;
}

double CSMARTFrame::get_Power_On_Hours() const
{
    // Summary frames use this header too, since copy_Summary_Shared fills it. Dividing as double
    // keeps part hours: 5,400,000,000 microseconds give 1.5.
    const uint64_t microseconds = frame_Time_Stamp_Microseconds(m_frameData.baseFrame.header.timeStamp);
    return static_cast<double>(microseconds) / 1000.0 / 1000.0 / 60.0 / 60.0;
}

// Summary frames keep their temperatures (signed tenths) at places of their
// own, which the 1380h layout fills and the 1280h layout leaves 0.
int CSMARTFrame::get_Primary_Temperature(int16_t* temperature) const
{
    // The cast reads the summary word as signed, so FFF6h becomes -10, one degree below zero.
    if (temperature != nullptr)
    {
        *temperature = m_frameData.summaryFlag ? static_cast<int16_t>(m_frameData.summary.primaryTemperature)
                                               : m_frameData.baseFrame.primaryTemperature;
    }
    return 1;
}

int CSMARTFrame::get_Frame_Field_19(int16_t* temperature) const
{
    if (temperature != nullptr)
    {
        *temperature = m_frameData.summaryFlag ? static_cast<int16_t>(m_frameData.summary.maximumTemperature)
                                               : m_frameData.baseFrame.thirdTemperature;
    }
    return 1;
}

uint16_t CSMARTFrame::get_12_Volts() const
{
    return m_frameData.summaryFlag ? m_frameData.summary.power12VLast : m_frameData.baseFrame.volts12;
}

uint16_t CSMARTFrame::get_5_Volts() const
{
    return m_frameData.summaryFlag ? m_frameData.summary.power5VLast : m_frameData.baseFrame.volts5;
}

uint32_t CSMARTFrame::get_Number_Of_Valid_Parity_Sectors() const
{
    return m_frameData.summaryFlag ? m_frameData.summary.validParitySectors : m_frameData.device.validParitySectors;
}

smartAttributeRecord CSMARTFrame::get_SMART_Attribute_Record(size_t index) const
{
    // An index past the table gives an empty record instead of reading out of bounds.
    return index < SMART_ATTRIBUTE_COUNT ? m_frameData.attributes[index] : smartAttributeRecord{};
}

uint64_t CSMARTFrame::get_Attribute_5_Raw_Value() const
{
    for (const smartAttributeRecord& a : m_frameData.attributes)
    {
        if (a.id == 5)
        {
            return a.raw;
        }
    }
    // Zero stands both for a raw value of zero and for no entry with id 5. The parse copies the
    // attribute table for SATA frames only.
    return 0;
}

// Every bin of a summary frame follows the same 32-bit scaled rule, the
// 25-50 % read bin included: handed on as stored, a bin with bit 15 set would
// read as 8000h plus its mantissa instead of the count (8010h is 1024
// commands, not 32784).
uint32_t CSMARTFrame::command_Bin(bool read, size_t bin) const
{
    if (m_frameData.summaryFlag)
    {
        const uint32_t* bins = read ? m_frameData.summary.readCommandBins : m_frameData.summary.writeCommandBins;
        return decode_Scaled_Dword(bins[bin]);
    }
    const uint16_t* bins = read ? m_frameData.baseFrame.readCommandBins : m_frameData.baseFrame.writeCommandBins;
    return decode_Scaled_Word_16(bins[bin]);
}

uint32_t CSMARTFrame::transfer_Bin(bool read, size_t bin) const
{
    if (m_frameData.summaryFlag)
    {
        // Summary frames store 4 KB, 16 KB, 128 KB, then up to 1 KB.
        constexpr size_t STORED_AT[4] = {3, 0, 1, 2};
        const uint32_t* bins = read ? m_frameData.summary.readTransferBins : m_frameData.summary.writeTransferBins;
        // Bin 0, up to 1 KB, comes from stored slot 3, and bins 1 to 3 come from slots 0 to 2. An
        // index above 3 would run past STORED_AT.
        return decode_Scaled_Dword(bins[STORED_AT[bin]]);
    }
    const uint16_t* bins = read ? m_frameData.baseFrame.readTransferBins : m_frameData.baseFrame.writeTransferBins;
    return decode_Scaled_Word_16(bins[bin]);
}

uint64_t CSMARTFrame::get_Total_Read_Commands() const
{
    // The cast on the first term makes the whole chain of additions 64 bits wide, so large bins do
    // not wrap at 32 bits.
    return static_cast<uint64_t>(get_Read_Commands_0_3_125()) + get_Read_Commands_3_125_25() +
           get_Read_Commands_25_50() + get_Read_Commands_50_100();
}

uint64_t CSMARTFrame::get_Total_Write_Commands() const
{
    return static_cast<uint64_t>(get_Write_Commands_0_3_125()) + get_Write_Commands_3_125_25() +
           get_Write_Commands_25_50() + get_Write_Commands_50_100();
}

// Adds one value per entry of heads. The 1380h parse fills summaryHeads instead, so its per-head
// counts do not enter these sums.
template <typename Field> uint64_t CSMARTFrame::sum_Heads(Field field) const
{
    uint64_t total = 0;
    for (const smartFrameHeadRecord& head : m_frameData.heads)
    {
        total += field(head);
    }
    return total;
}

uint64_t CSMARTFrame::get_Sectors_Written_To_Disc() const
{
    return sum_Heads([](const smartFrameHeadRecord& h) { return h.sectorsWrittenToDisc; });
}

uint64_t CSMARTFrame::get_Sectors_Read_From_Disc() const
{
    return sum_Heads([](const smartFrameHeadRecord& h) { return h.sectorsReadFromDisc; });
}

uint32_t CSMARTFrame::get_Number_Of_DOS_Scans_Performed() const
{
    return static_cast<uint32_t>(
        sum_Heads([](const smartFrameHeadRecord& h) { return h.dosNeedToScan + h.dosOughtToScan; }));
}

uint32_t CSMARTFrame::get_DOS_Counters_Sum() const
{
    return static_cast<uint32_t>(sum_Heads(
        [](const smartFrameHeadRecord& h) { return h.dosCounter108 + h.dosNeedToScan + h.dosOughtToScan; }));
}

uint32_t CSMARTFrame::get_Head_Counter_62_Sum() const
{
    return static_cast<uint32_t>(sum_Heads([](const smartFrameHeadRecord& h) { return h.counter124; }));
}

uint32_t CSMARTFrame::get_Read_Seeks() const
{
    return static_cast<uint32_t>(sum_Heads([](const smartFrameHeadRecord& h) { return h.readSeeks; }));
}

double CSMARTFrame::get_RV_Absolute_Mean() const
{
    double word = m_frameData.image.rvAbsoluteMeanUnscaled;
    // With a divisor of 0 the unscaled word is returned; a word of 300 with a divisor of 4 gives
    // 75.
    return m_rvDivisor != 0.0 ? word / m_rvDivisor : word;
}

double CSMARTFrame::get_RV_Max_Absolute_Mean() const
{
    // These are the interfaces for which convert_Copied_RV_Words puts the maximum into host order.
    // For others the word may still be in frame order, so 0 is returned instead.
    if (!is_SCSI_Family_Interface(m_interfaceType) && m_interfaceType != SM2_INTERFACE_SATA)
    {
        return 0.0;
    }
    double word = m_frameData.image.rvMaxAbsoluteMeanUnscaled;
    return m_rvDivisor != 0.0 ? word / m_rvDivisor : word;
}
} // namespace tessaly_parser
