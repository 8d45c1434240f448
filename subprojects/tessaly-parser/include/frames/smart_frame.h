// CSMARTFrame: one decoded frame of the SM2 log, whatever its size, version
// and interface, read through the getters below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "op_status.h"
#include "sm2_frame_bytes.h"
#include "sm2_summary.h"
#include "smart_frame_record.h"

namespace tessaly_parser
{
// The frame version of a frame layout or summary layout: smallest number of
// bytes the parse needs from the frame start (0 for a version no layout
// decodes).
size_t smart_Frame_Required_Length(uint16_t frameVersion);
// True for versions whose frames are summary frames (1180h, 1280h, 1380h).
bool is_Summary_Frame_Version(uint16_t frameVersion);

class CSMARTFrame : public CSM2SUMMARY
{
  public:
    // An empty frame: all zero, serial "12345678", serial code "oo".
    CSMARTFrame();
    // Decodes one raw frame. frameLength is what the caller's buffer holds
    // from the frame start on; the parse reads nothing past it. A frame too
    // short for its layout, a per-LUN frame claiming more heads than its table
    // holds, or a summary frame claiming more heads than its blocks, gives
    // get_Parse_Status() PARSE FAILURE and a record that holds at most its base
    // frame. Other layouts fill the heads their table holds.
    CSMARTFrame(const uint8_t* frame, size_t frameLength, int interfaceType, int frameVersion);
    // The same decoding of a frame decoded before: the frame is not announced
    // again at high verbosity.
    struct decodedAgain
    {
    };
    CSMARTFrame(decodedAgain, const uint8_t* frame, size_t frameLength, int interfaceType, int frameVersion);
    ~CSMARTFrame() override = default;
    CSMARTFrame(const CSMARTFrame&) = default;
    CSMARTFrame& operator=(const CSMARTFrame&) = default;

    // 0 when the frame was decoded by its layout (or is a 1180h summary
    // frame); NOT SUPPORTED for a version no layout decodes; PARSE FAILURE for
    // a short or inconsistent frame.
    [[nodiscard]] opStatus get_Parse_Status() const { return m_parseStatus; }

    virtual uint16_t get_Frame_Sort_Word() const;
    virtual int get_Interface_Type(uint8_t* interfaceType) const;
    virtual uint8_t is_Summary_Frame() const { return m_frameData.summaryFlag; }
    virtual std::string get_Serial_Number_Info(double* rvDivisor, double* pztNumerator);
    virtual std::string get_Serial_Number();
    virtual std::string get_Firmware_Revision() const;
    virtual uint16_t get_Frame_Field_10() const { return m_frameData.values.frameField10; }
    virtual double get_Power_On_Hours() const;
    virtual uint16_t get_Relative_Humidity_Mixed_Ratio() const { return m_frameData.image.humidityMixedRatio; }
    virtual uint16_t get_Relative_Humidity() const { return m_frameData.image.relativeHumidity; }
    virtual uint16_t get_Humidity_Min() const { return m_frameData.image.humidityMin; }
    virtual uint16_t get_Humidity_Max() const { return m_frameData.image.humidityMax; }
    virtual uint16_t get_NVC_Status() const { return m_frameData.image.nvcStatus; }
    virtual uint8_t get_NVC_Save_Time() const { return m_frameData.image.nvcSaveTime; }
    // Tenths of a degree, signed: the base frame's first (third) temperature
    // word, or a summary frame's "Primary Temperature" ("Maximum Temperature").
    virtual int get_Primary_Temperature(int16_t* temperature) const;
    virtual int get_Frame_Field_19(int16_t* temperature) const;
    virtual uint16_t get_Idle_Time() const { return m_frameData.values.idleTime; }
    virtual uint8_t get_Frame_Field_21() const { return m_frameData.values.frameField21; }
    virtual uint16_t get_12_Volts() const;
    virtual uint16_t get_5_Volts() const;
    virtual uint8_t get_Frame_Field_24() const { return m_frameData.image.byte167; }
    virtual uint8_t get_Command_Timeout_9() const { return m_frameData.device.commandTimeout9; }
    virtual uint16_t get_Spin_Ups() const { return m_frameData.device.spinUps; }
    virtual uint32_t get_Frame_Field_27() const { return m_frameData.device.frameField27; }
    virtual uint8_t get_Frame_Field_28() const { return m_frameData.device.frameField28; }
    virtual uint32_t get_Frame_Field_29() const { return m_frameData.device.frameField29; }
    virtual uint32_t get_Micro_Actuator_Lockout_Status() const { return m_frameData.image.microActuatorLockoutStatus; }
    virtual uint16_t get_ISP_Corrected() const { return m_frameData.image.ispCorrected; }
    virtual uint32_t get_Number_Of_Valid_Parity_Sectors() const;
    // Entry index 0-29; any other index gives an empty record.
    virtual smartAttributeRecord get_SMART_Attribute_Record(size_t index) const;
    virtual void get_Frame_Data(smartFrameRecord& destination) const { destination = m_frameData; }
    virtual uint64_t get_Total_Read_Commands() const;
    virtual uint64_t get_Total_Write_Commands() const;
    virtual uint16_t get_Uncorrected_Reads() const { return m_frameData.image.uncorrectedReads; }
    virtual uint16_t get_Unrecovered_Writes() const { return m_frameData.image.unrecoveredWrites; }
    virtual uint64_t get_Total_LBAs_Read() const { return m_frameData.values.totalLBAsRead; }
    virtual uint64_t get_Total_LBAs_Written() const { return m_frameData.values.totalLBAsWritten; }
    virtual uint64_t get_Attribute_5_Raw_Value() const;
    virtual uint32_t get_Resident_DST_Entries() const { return m_frameData.image.residentDSTEntries; }
    virtual uint32_t get_G_List_Entries() const { return m_frameData.values.gListEntries; }
    virtual uint32_t get_Read_Commands_0_3_125() const { return command_Bin(true, 0); }
    virtual uint32_t get_Read_Commands_3_125_25() const { return command_Bin(true, 1); }
    virtual uint32_t get_Read_Commands_25_50() const { return command_Bin(true, 2); }
    virtual uint32_t get_Read_Commands_50_100() const { return command_Bin(true, 3); }
    virtual uint32_t get_Write_Commands_0_3_125() const { return command_Bin(false, 0); }
    virtual uint32_t get_Write_Commands_3_125_25() const { return command_Bin(false, 1); }
    virtual uint32_t get_Write_Commands_25_50() const { return command_Bin(false, 2); }
    virtual uint32_t get_Write_Commands_50_100() const { return command_Bin(false, 3); }
    virtual uint32_t get_Read_Transfer_Length_Bin_KB() const { return transfer_Bin(true, 0); }
    virtual uint32_t get_Read_Transfer_Length_Bin_4KB() const { return transfer_Bin(true, 1); }
    virtual uint32_t get_Read_Transfer_Length_Bin_16KB() const { return transfer_Bin(true, 2); }
    virtual uint32_t get_Read_Transfer_Length_Bin_128KB() const { return transfer_Bin(true, 3); }
    virtual uint32_t get_Write_Transfer_Length_Bin_KB() const { return transfer_Bin(false, 0); }
    virtual uint32_t get_Write_Transfer_Length_Bin_4KB() const { return transfer_Bin(false, 1); }
    virtual uint32_t get_Write_Transfer_Length_Bin_16KB() const { return transfer_Bin(false, 2); }
    virtual uint32_t get_Write_Transfer_Length_Bin_128KB() const { return transfer_Bin(false, 3); }
    virtual uint64_t get_Sectors_Written_To_Disc() const;
    virtual uint64_t get_Sectors_Read_From_Disc() const;

    uint32_t get_Number_Of_DOS_Scans_Performed() const;
    uint32_t get_DOS_Counters_Sum() const;
    uint32_t get_Head_Counter_62_Sum() const;
    uint32_t get_Read_Seeks() const;
    uint16_t get_CIVE_Low_Freq_Score() const { return cive(0); }
    uint16_t get_CIVE_Mid_Freq_Score() const { return cive(1); }
    uint16_t get_CIVE_High_Freq_Score() const { return cive(2); }
    uint16_t get_CIVE_Worst_Low_Freq_Score() const { return cive(3); }
    uint16_t get_CIVE_Worst_Mid_Freq_Score() const { return cive(4); }
    uint16_t get_CIVE_Worst_High_Freq_Score() const { return cive(5); }
    double get_RV_Absolute_Mean() const;
    double get_RV_Max_Absolute_Mean() const;

    // What the health log writes into a stored frame: its sort word (the
    // summary sort word of summary frames), and the serial number with the
    // two serial-code values that the log's first frame looked up.
    void set_Frame_Sort_Word(uint16_t sortWord);
    void set_Serial_Number_Info(const std::string& serialNumber, double rvDivisor, double pztNumerator);

    // Whether the frame's layout placed the field (a value it did not place
    // reads as 0 and is no reading).
    bool holds_Field(smartFrameField field) const { return record_Holds(m_frameData, field); }
    heldFieldSet get_Held_Fields() const { return m_frameData.heldFields; }

    uint8_t get_Frame_Interface_Type() const { return m_interfaceType; }
    uint16_t get_Parsed_Frame_Version() const { return m_frameVersion; }
    const std::string& get_Serial_Code() const { return m_serialCode; }
    // The record, for the fields the getters do not cover.
    const smartFrameRecord& frame_Data() const { return m_frameData; }

  private:
    CSMARTFrame(bool announce, const uint8_t* frame, size_t frameLength, int interfaceType, int frameVersion);
    uint32_t command_Bin(bool read, size_t bin) const;
    uint32_t transfer_Bin(bool read, size_t bin) const;
    uint16_t cive(size_t i) const { return swap_Bytes_16(m_frameData.summary.civeScores[i]); }
    void look_Up_Serial_Code();
    template <typename Field> uint64_t sum_Heads(Field field) const;

    void parse_1K(frameBytes frame);
    void parse_2K(frameBytes frame);
    void parse_4K(frameBytes frame);
    void parse_8K(frameBytes frame);
    void parse_8K_LUN(frameBytes frame);
    void parse_Summary_1280(frameBytes frame);
    void parse_Summary_1380(frameBytes frame);
    bool head_Count_Fits(size_t tableHeads);
    template <typename Layout, typename VersionTest>
    bool begin_Layout(const Layout& layout, VersionTest accepts, size_t refusedAbove);

    uint8_t m_interfaceType = 0;
    uint16_t m_frameVersion = 0;
    std::string m_serialNumber;
    std::string m_serialCode;
    double m_rvDivisor = 0.0;
    double m_pztNumerator = 0.0;
    smartFrameRecord m_frameData{};
    opStatus m_parseStatus = STATUS_SUCCESS;
};
} // namespace tessaly_parser
