// The frame header report and the regular-frame reports of the health log.
#include <cstdlib>

#include "health_log.h"
#include "health_log_report_items.h"
#include "type_conversion.h"

namespace tessaly_parser
{
namespace
{
constexpr uint16_t NO_RESISTANCE_READING = 0xDEAD;
constexpr int LOG_VERSION_DETAIL = 1;   // above: frame version and environment
constexpr int LOG_VERSION_EXTENDED = 2; // above: configuration, errors and idle block

// The position in this table is the save flag value, so entries must not be moved or removed:
// "Reserved" is there to hold place 15. A flag of 12 gives "Power Down".
constexpr const char* TRIGGER_REASONS[] = {"MSI PERIOD",
                                           "Cold Start",
                                           "SCSI Rezero Command",
                                           "03 XX Error",
                                           "04 XX Error",
                                           "5D Error for Predictive Failure",
                                           "Factory Command",
                                           "Diag Command with Selftest bit set",
                                           "SCSI 0B 08 Error",
                                           "SCSI 09 XX Error",
                                           "SCSI Rezero Command with hard reset",
                                           "0B 01 Warning",
                                           "Power Down",
                                           "SCSI Format Operation",
                                           "Reset Flash Led Error",
                                           "Reserved",
                                           "SCSI Download Command",
                                           "SCSI Trip Algorithm",
                                           "NHT Health Trip",
                                           "ISSRA Warning",
                                           "Factory Command Save",
                                           "Exit Remanufacturing",
                                           "Hitachi ORM or HD test",
                                           "Unit Frame",
                                           "10 minute IDLE Time",
                                           "Write Protect Invocation",
                                           "Invocate a frame that can be interruptable",
                                           "SCT Command",
                                           "Head Unloading",
                                           "Start of Sanitize Command",
                                           "End of Sanitize Command",
                                           "Format Completion",
                                           "Unrecovered write NVC Reset Frame",
                                           "Quick Format Finish (SAS)",
                                           "Sata Device Fault",
                                           "Uncorrectable Error",
                                           "ERC Uncorrectable Error",
                                           "DST Test Completed with Failure",
                                           "Defect List Command",
                                           "F7 CDB Trigger"};

// The table has 40 entries, so flags 40 to 255 take the fallback text instead of reading past its
// end.
const char* trigger_Reason(uint8_t value)
{
    return value < std::size(TRIGGER_REASONS) ? TRIGGER_REASONS[value] : "Did not match any value";
}

// Returns the bits from msb down to lsb, both included, moved to the low end. The header report
// splits the stamp this way: 0x0012000000ABCDEF gives the time 0xABCDEF from bits 47 to 0 and 18
// power cycles from bits 63 to 48.
uint64_t time_Stamp_Bits(uint64_t stamp, uint8_t msb, uint8_t lsb)
{
    genericint_t value{};
    value.sizeInBytes = sizeof(uint64_t);
    value.u64 = stamp;
    return generic_Get_Bit_Range(value, sizeof(uint64_t), msb, lsb).u64;
}

uint16_t resistance_Or_Zero(uint16_t word) { return word == NO_RESISTANCE_READING ? 0 : word; }

// True for a serial number of nothing but spaces and NUL characters, which covers the fillings the
// CHealthLog constructors start with, and for an empty one. The explicit length of 2 is needed
// because a plain C string would end before the NUL and leave only the space in the set.
bool is_Placeholder_Serial(const std::string& serial)
{
    return serial.find_first_not_of(std::string(" \0", 2)) == std::string::npos;
}
} // namespace

// MSConfig to the SATA-device-fault byte: the configuration and error items
// of the header, the workload report and the summary data report.
void print_Drive_Error_Items(const reportItems& items, const smartBaseFrameRecord& b, uint8_t iface)
{
    items.decimal("MSConfig", b.msConfiguration);
    items.decimal("Customer ID", b.customerID);
    items.integer("BGMS Status", b.bgmsStatus);
    // The order must match ONE_BIT_ERROR_LABELS, because value and label are paired by index
    // alone; the IOECC count takes the fifth place.
    const uint8_t oneBitErrors[5] = {b.controller1BitErrors, b.alternateController1BitErrors, b.servo1BitErrors,
                                     b.controllerDRAM1BitErrors, b.ioeccCount};
    for (size_t i = 0; i < 5; ++i)
    {
        items.integer(ONE_BIT_ERROR_LABELS[i], oneBitErrors[i]);
    }
    items.integer("STIR Counts", b.stirCount);
    items.integer("Media and Firmware Errors", b.mediaFirmwareErrors);
    // The interface changes only the label; the value comes from the same field in both cases.
    items.decimal(iface == SM2_INTERFACE_SATA ? "SATA Device Faults" : "SAS Hardware Error", b.sasHardwareErrors);
}

// "Idle Time" (when given) to "12V Ripple Recovery Count".
void print_Idle_Items(const reportItems& items, const smartBaseFrameRecord& b, bool withIdleTime)
{
    // The header report passes false because it prints its own "Idle Time" item, taken from the
    // frame's getter, further up; a second one here would repeat the key in the same node.
    if (withIdleTime)
    {
        items.integer("Idle Time", b.idleTime);
    }
    items.integer("Idle State", b.idleState);
    items.integer("Idle Exit Recovery State", b.idleExitRecoveryState);
    items.integer("Idle Exit Recovery Time", b.idleExitRecoveryTime);
    for (size_t i = 0; i < 8; ++i)
    {
        items.integer(IDLE_BIN_LABELS[i], b.idleBins[i]);
    }
    items.integer("12V Ripple Recovery", b.ripple12VRecoveries);
    items.integer("12V Ripple Recovery Count", b.ripple12VRecoveryCount);
}

// The four fly-height clearances of a head, in thousandths.
void print_Fly_Height_Items(const reportItems& items, const smartFrameHeadRecord& hr)
{
    // The stored integers are scaled down before they are formatted, so 250 becomes 0.25.
    items.text("Fly Height Clearance at ID", fixed_Text(hr.flyHeightClearanceID * 0.001, 5));
    items.text("Fly Height Clearance at OD", fixed_Text(hr.flyHeightClearanceOD * 0.001, 5));
    items.text("Fly Height Low Clearance at ID", fixed_Text(hr.flyHeightLowClearanceID * 0.001, 5));
    items.text("Fly Height Low Clearance at OD", fixed_Text(hr.flyHeightLowClearanceOD * 0.001, 5));
}

// Prints in three depths set by m_logVersion: up to 1 it stops after the time stamp, at 2 it adds
// frame version, environment and counters, and above 2 also the configuration, error, humidity
// range and idle items. Values that a summary frame keeps in a place of its own are chosen by the
// summary flag. The items appear in the order of the calls, so moving a call moves the item in the
// report.
int CHealthLog::print_Frame_Header_JSON(jsonTreeNode* node, uint32_t index)
{
    const reportItems items(node);
    // This has to come before ordered, which needs a frame to return. An empty log gives a node
    // with a single "Empty" item and still returns 0.
    if (m_frames.empty())
    {
        json_Node_Set_Name(node, "Frame");
        items.text("Frame Header", "Empty");
        return 0;
    }
    CSMARTFrame& f = ordered(index);
    const smartFrameRecord& r = f.frame_Data();
    const smartBaseFrameRecord& b = r.baseFrame;
    const smartSummaryValues& sv = r.summary;
    const bool summary = r.summaryFlag != 0;
    // The log's serial number is changed here, not just printed: the first frame reported while it
    // is still blank settles it for the reports that follow. Once it is "UNKNOWN" it no longer
    // counts as blank, so later frames do not replace it.
    if (is_Placeholder_Serial(m_serialNumber))
    {
        m_serialNumber = f.get_Serial_Number();
        if (is_Placeholder_Serial(m_serialNumber) || m_serialNumber == "12345678")
        {
            m_serialNumber = "UNKNOWN";
        }
    }
    const uint8_t iface = get_Interface_Type_At(index);
    // Two interface types are in play: the frame's own picks the printed name and the hardware
    // error label, while the log's decides which groups of counters are printed.
    const uint8_t logIface = m_interfaceType;

    items.text("Serial Number", m_serialNumber.c_str());
    items.text("SMART Save Flag", trigger_Reason(b.header.smartSaveFlag));
    items.text("Firmware Rev", f.get_Firmware_Revision().c_str());
    if (m_logVersion > LOG_VERSION_EXTENDED)
    {
        items.integer("Firmware Config", b.firmwareConfiguration);
    }
    items.text("Interface Type", interface_Type_Name(iface));
    items.text("Power On Hours", fixed_Text(f.get_Power_On_Hours(), 2));
    items.decimal("Time Stamp", time_Stamp_Bits(b.header.timeStamp, 47, 0));
    if (m_logVersion <= LOG_VERSION_DETAIL)
    {
        return 0;
    }
    items.text("Frame Version", hex_Text(get_Frame_Version_At(index), 4));
    items.integer("Head Number", m_headCount);
    items.decimal("Sector Size", get_Sector_Size_At(index));
    if (m_logVersion > LOG_VERSION_EXTENDED)
    {
        print_Drive_Error_Items(items, b, iface);
    }
    // For summary frames the queue depth, like the port counters and hard resets below, comes from
    // the summary values; the base frame's fields serve regular frames only.
    items.integer("Max Queue Depth", summary ? sv.maxQueueDepth : b.maxQueueDepth);
    if (has_Port_Counters(logIface))
    {
        for (size_t i = 0; i < 8; ++i)
        {
            items.integer(PORT_COUNTER_LABELS[i], summary ? sv.portCounters[i] : b.portCounters[i]);
        }
    }
    const smartFrameImage& image = r.image;
    items.integer("Idle Time", f.get_Idle_Time());
    items.text("12 volts", volts_Text(f.get_12_Volts()));
    items.text("5 volts", volts_Text(f.get_5_Volts()));
    // The power words are stored in thousandths, so 5230 is reported as 5.23. The same factor
    // applies to all six.
    items.number("Avg 12V Power Telemetry", image.avg12VPowerTelemetry * 0.001F);
    items.number("Min 12V Power Telemetry", image.min12VPowerTelemetry * 0.001F);
    items.number("Max 12V Power Telemetry", image.max12VPowerTelemetry * 0.001F);
    items.number("Avg 5V Power Telemetry", image.avg5VPowerTelemetry * 0.001F);
    items.number("Min 5V Power Telemetry", image.min5VPowerTelemetry * 0.001F);
    items.number("Max 5V Power Telemetry", image.max5VPowerTelemetry * 0.001F);
    items.number("RV Absolute Mean", f.get_RV_Absolute_Mean());
    items.text("RV Absolute Mean Unscaled", hex_Text(image.rvAbsoluteMeanUnscaled, 4));
    // Of the pair that is returned only the second part is reported, narrowed to float like the
    // mean above it.
    items.number("RV MAX Absolute Mean", static_cast<float>(get_RV_Max_Absolute_Mean_At(index).second));
    items.text("RV Max Absolute Mean Unscaled", hex_Text(image.rvMaxAbsoluteMeanUnscaled, 4));
    items.number("Relative Humidity Mixed Ratio", f.get_Relative_Humidity_Mixed_Ratio() * 0.125F);
    // Stored in tenths, so 455 is reported as 45.5; the mixed ratio above counts in eighths, so 20
    // there is 2.5.
    items.number("Relative Humidity", f.get_Relative_Humidity() * 0.1F);
    // The maximum temperature is the third temperature word (a summary
    // frame's own); both are signed tenths.
    int16_t maximum = 0;
    int16_t primary = 0;
    f.get_Frame_Field_19(&maximum);
    f.get_Primary_Temperature(&primary);
    // Dividing by 10.0 rather than 10 keeps the tenths: 385 gives 38.5 and -55 gives -5.5. Both
    // variables start at 0, which is what is shown if a getter leaves its argument alone.
    items.text("Maximum Temperature", fixed_Text(maximum / 10.0, 3));
    items.text("Primary Temperature", fixed_Text(primary / 10.0, 3));
    if (m_logVersion > LOG_VERSION_EXTENDED)
    {
        items.integer("Humidity Max", f.get_Humidity_Max());
        items.integer("Humidity Min", f.get_Humidity_Min());
    }
    // At most one reset item is printed: hard resets for logs with port counters, COM resets for
    // SATA, and neither for any other type.
    if (has_Port_Counters(logIface))
    {
        items.integer("Hard Resets", summary ? sv.hardResets : b.byte56);
    }
    else if (logIface == SM2_INTERFACE_SATA)
    {
        items.integer("COM Resets", get_COM_Resets_At(index));
    }
    items.integer("Micro Actuator Lockout Status", f.get_Micro_Actuator_Lockout_Status());
    items.integer("Resident DST Entries", f.get_Resident_DST_Entries());
    items.integer("ISP Corrected", f.get_ISP_Corrected());
    items.integer("Number of Valid Parity Sectors", f.get_Number_Of_Valid_Parity_Sectors());
    items.integer("Reallocated Candidate Sectors(DAR)", counter_Field_At(index, COUNTER_REALLOCATED_CANDIDATES));
    // Both times count steps of 0.025 seconds, so 400 is reported as 10 seconds.
    items.number("Time to Ready Last Power Cycle (sec)", image.timeToReadyLastPowerCycle * 0.025F);
    items.number("Staggered SpinUp Time (sec)", image.staggeredSpinUpTime * 0.025F);
    // Interface type 0 is treated here like the types with port counters, so such a log still gets
    // power cycles, spin-ups and the SCSI timeouts, although it got neither the port counters nor
    // a reset item above.
    const bool scsiOrNone = logIface == 0 || has_Port_Counters(logIface);
    if (scsiOrNone || logIface == SM2_INTERFACE_SATA)
    {
        items.integer("Power Cycle Counts", static_cast<int64_t>(time_Stamp_Bits(b.header.timeStamp, 63, 48)));
    }
    if (scsiOrNone)
    {
        items.integer("Spin Ups", f.get_Spin_Ups());
        items.integer("Command Timeout 9", counter_Field_At(index, COUNTER_SCSI_COMMAND_TIMEOUTS));
    }
    else if (logIface == SM2_INTERFACE_SATA)
    {
        items.integer("Head Flight Hours", get_Head_Flight_Hours_At(index));
        items.integer("Spin Ups", static_cast<uint16_t>(get_Spin_Up_Count_At(index)));
        items.integer("G List entries", get_G_List_Count_At(index));
        items.integer("Emergency Retracts Count", get_Emergency_Retracts_At(index));
        // Part 0 is the whole raw value of the attribute, cut here to its low 16 bits:
        // 0x000200010005 is reported as 5. Parts 1 and 2 are counters of their own and are printed
        // uncut.
        items.integer("Command Timeout", static_cast<uint16_t>(get_Command_Timeouts_At(index, 0)));
        items.integer("Command Timeout 5", static_cast<int64_t>(get_Command_Timeouts_At(index, 1)));
        items.integer("Command Timeout 7.5", static_cast<int64_t>(get_Command_Timeouts_At(index, 2)));
    }
    if (m_logVersion > LOG_VERSION_EXTENDED)
    {
        print_Idle_Items(items, b, false);
    }
    return 0;
}

// Goes straight to the frame, so the log must hold one at this index; the empty case is handled by
// the header report alone. The log version affects only the first two blocks, and the read, write
// and queue depth counters follow at every version.
int CHealthLog::print_Frame_Workload_JSON(jsonTreeNode* node, uint32_t index)
{
    const reportItems items(node);
    const CSMARTFrame& f = ordered(index);
    const smartFrameRecord& r = f.frame_Data();
    const smartBaseFrameRecord& b = r.baseFrame;
    if (m_logVersion > LOG_VERSION_EXTENDED)
    {
        print_Drive_Error_Items(items, b, get_Interface_Type_At(index));
        // Here the idle time is asked for, as this report has no other item for it.
        print_Idle_Items(items, b, true);
    }
    items.counter("Read Commands 0-3.125%", f.get_Read_Commands_0_3_125());
    items.counter("Read Commands 3.125%-25%", f.get_Read_Commands_3_125_25());
    items.counter("Read Commands 25-50%", f.get_Read_Commands_25_50());
    items.counter("Read Commands 50-100%", f.get_Read_Commands_50_100());
    items.counter("Read Transfer Length Bin KB", f.get_Read_Transfer_Length_Bin_KB());
    items.counter("Read Transfer Length Bin 4KB", f.get_Read_Transfer_Length_Bin_4KB());
    items.counter("Read Transfer Length Bin 16KB", f.get_Read_Transfer_Length_Bin_16KB());
    items.counter("Read Transfer Length Bin 128KB", f.get_Read_Transfer_Length_Bin_128KB());
    items.counter("Sectors Read from Disc", f.get_Sectors_Read_From_Disc());
    items.counter("Read Seeks", f.get_Read_Seeks());
    items.counter("Total Number of LBA's Read", f.get_Total_LBAs_Read());
    items.counter("Total Number of Read Commands", f.get_Total_Read_Commands());
    items.counter("Un Corrected Reads", f.get_Uncorrected_Reads());
    items.counter("Read Recovered Errors", r.values.readRecoveredErrors);
    items.counter("Un-Recovered Read Errors", r.values.unrecoveredReadErrors);
    // These two totals belong to the log and not to the frame: parse_Frames summed them over all
    // accepted frames. With 3 and 5 unrecovered reads in two frames, the report of either one
    // shows 8 here and its own count in the line above.
    items.counter("total Un-Recovered Reads", m_unrecoveredReadTotal);
    items.counter("total Un-Recovered Writes", m_unrecoveredWriteTotal);
    items.counter("Write Commands 0-3.125%", f.get_Write_Commands_0_3_125());
    items.counter("Write Commands 3.125%-25%", f.get_Write_Commands_3_125_25());
    items.counter("Write Commands 25-50%", f.get_Write_Commands_25_50());
    items.counter("Write Commands 50-100%", f.get_Write_Commands_50_100());
    items.counter("Write Transfer Length Bin KB", f.get_Write_Transfer_Length_Bin_KB());
    items.counter("Write Transfer Length Bin 4KB", f.get_Write_Transfer_Length_Bin_4KB());
    items.counter("Write Transfer Length Bin 16KB", f.get_Write_Transfer_Length_Bin_16KB());
    items.counter("Write Transfer Length Bin 128KB", f.get_Write_Transfer_Length_Bin_128KB());
    // The numbers in the labels are not the array index: the count in queueDepthBins[3] is printed
    // as "Queue Depth Bin 5". The order must stay that of the bins.
    static constexpr const char* QUEUE_DEPTH_LABELS[8] = {
        "Queue Depth Bin 1",  "Queue Depth Bin 2",  "Queue Depth Bin 3",  "Queue Depth Bin 5",
        "Queue Depth Bin 9",  "Queue Depth Bin 17", "Queue Depth Bin 33", "Queue Depth Bin 65"};
    for (size_t i = 0; i < 8; ++i)
    {
        items.integer(QUEUE_DEPTH_LABELS[i], r.image.queueDepthBins[i]);
    }
    items.counter("Sectors Written to Disc", f.get_Sectors_Written_To_Disc());
    items.counter("Write Seeks", r.values.writeSeeks);
    items.counter("Total Number of Write Commands", f.get_Total_Write_Commands());
    items.counter("Total Number of LBA's Written", f.get_Total_LBAs_Written());
    items.counter("Un Recovered Writes", f.get_Unrecovered_Writes());
    items.counter("Anticipatory Seeks", r.values.anticipatorySeeks);
    items.counter("Number of DOS Scans Performed", f.get_Number_Of_DOS_Scans_Performed());
    items.counter("NVC Status", f.get_NVC_Status());
    items.counter("NVC Save time", f.get_NVC_Save_Time());
    return 0;
}

// Adds one child object per head to the node. Below the detail level it adds none and still
// returns 0, and a frame with a head count of 0 likewise leaves the node as it was. The frame must
// exist, since it is fetched before the version is tested.
int CHealthLog::print_Head_Information_JSON(jsonTreeNode* node, uint32_t index)
{
    CSMARTFrame& f = ordered(index);
    if (m_logVersion <= LOG_VERSION_DETAIL)
    {
        return 0;
    }
    double rvDivisor = 0.0;
    double pztNumerator = 0.0;
    // The PZT numerator belongs to the area's serial number and not to a head, so it is fetched
    // once and divided by each head's own calibration in the loop.
    f.get_Serial_Number_Info(&rvDivisor, &pztNumerator);
    const smartFrameRecord& r = f.frame_Data();
    // The frame's own head count, never past its head table.
    const size_t heads = std::min<size_t>(r.baseFrame.header.headCount, SMART_FRAME_MAX_HEADS);
    for (size_t h = 0; h < heads; ++h)
    {
        const smartFrameHeadRecord& hr = r.heads[h];
        // The new object is not part of the report until the push at the end of this pass. A way
        // out of the loop body added in between would have to push or free it.
        jsonTreeNode* head = json_Node_New(JSON_TYPE_OBJECT);
        const std::string name = "Head " + std::to_string(h) + " Information";
        json_Node_Set_Name(head, name.c_str());
        const reportItems items(head);
        // The four ACFF values are stored in units of 16, so 5 is reported as 80.
        items.integer("ACFF Sine 1X", hr.acffSine1X * 16);
        items.integer("ACFF Cosine 1X", hr.acffCosine1X * 16);
        items.integer("ACFF Sine 2X", hr.acffSine2X * 16);
        items.integer("ACFF Cosine 2X", hr.acffCosine2X * 16);
        // The sign is dropped once here, so both the calibration item and the PZT quotient use the
        // magnitude.
        const int calibration = std::abs(static_cast<int>(hr.pztCalibration));
        items.integer("PZT Calibration", calibration);
        if (m_healthLogFlag)
        {
            // A calibration of 0 gives 0.0 in place of a division by zero. With a numerator of
            // 50000 and a stored calibration of -250 the result is 200.
            items.number("PZT", calibration != 0 ? pztNumerator / calibration : 0.0);
        }
        // A NO_RESISTANCE_READING word is printed as 0, the same rule the class getters follow, so
        // a reader of the report cannot tell it from a stored zero.
        items.integer("MR Head Resistance", resistance_Or_Zero(hr.mrHeadResistance));
        items.integer("Second MR Head Resistance", resistance_Or_Zero(hr.secondMrHeadResistance));
        items.integer("TMD Counts", hr.tmdCounts);
        items.decimal("Velocity Observer", hr.velocityObserver);
        items.decimal("Number of Velocity Observer", hr.velocityObserverCount);
        if (m_logVersion > LOG_VERSION_EXTENDED)
        {
            print_Fly_Height_Items(items, hr);
        }
        items.decimal("DOS Ought to Scan", hr.dosOughtToScan);
        items.decimal("DOS Need to Scan", hr.dosNeedToScan);
        items.decimal("DOS Write Fault Scans Count", hr.dosWriteFaultScansCount);
        items.decimal("Write Power On in Seconds", hr.writePowerOnSeconds);
        items.decimal("Current H2SAT Trimmed Mean Bit In Error Zone 0", hr.h2satTrimmedMeanZone0);
        items.decimal("Current H2SAT Trimmed Mean Bit In Error Zone 1", hr.h2satTrimmedMeanZone1);
        items.decimal("Current H2SAT Trimmed Mean Bit In Error Zone 2", hr.h2satTrimmedMeanZone2);
        // The flag adds the applied and passive clearances as text. The applied deltas are printed
        // again further down as numbers, whatever the flag says, so a stored -15 shows as -1.5
        // there in every report.
        if (m_healthLogFlag)
        {
            items.text("FAFH applied Clearance Delta at ID", fixed_Text(hr.fafhAppliedClearanceDeltaID * 0.1, 5));
            items.text("FAFH applied Clearance Delta at OD", fixed_Text(hr.fafhAppliedClearanceDeltaOD * 0.1, 5));
            items.text("FAFH applied Clearance Delta at MD", fixed_Text(hr.fafhAppliedClearanceDeltaMD * 0.1, 5));
            items.text("FAFH Passive Clearance ID", fixed_Text(hr.fafhPassiveClearanceID * 0.1, 5));
            items.text("FAFH Passive Clearance OD", fixed_Text(hr.fafhPassiveClearanceOD * 0.1, 5));
            items.text("FAFH Passive Clearance MD", fixed_Text(hr.fafhPassiveClearanceMD * 0.1, 5));
        }
        // The iteration values are stored in tenths and scaled, while the amplitudes that follow
        // are printed as stored.
        items.text("H2SAT Iteration Radii Location 0 at OD", fixed_Text(hr.h2satIterationRadii0OD * 0.1, 5));
        items.text("H2SAT Iteration Radii Location 1 at MD", fixed_Text(hr.h2satIterationRadii1MD * 0.1, 5));
        items.text("H2SAT Iteration Radii Location 2 at ID", fixed_Text(hr.h2satIterationRadii2ID * 0.1, 5));
        items.decimal("H2SAT Amplitude Radii Location 0 at OD", hr.h2satAmplitudeRadii0OD);
        items.decimal("H2SAT Amplitude Radii Location 1 at MD", hr.h2satAmplitudeRadii1MD);
        items.decimal("H2SAT Amplitude Radii Location 2 at ID", hr.h2satAmplitudeRadii2ID);
        // The log's interface type decides here, not the frame's, and type 0 counts with the port
        // counter types as in the header report. All other logs have no "Glist Count" item, but
        // the retired sector count below is printed for every type.
        if (m_interfaceType == 0 || has_Port_Counters(m_interfaceType))
        {
            items.integer("Glist Count", hr.gListCount);
        }
        items.integer("Retired Sector Count", hr.retiredSectorCount);
        items.integer("Sector Writes Converted from RAW", hr.sectorWritesConvertedFromRaw);
        items.integer("Write Seeks", hr.writeSeeks);
        items.integer("Read Seeks", hr.readSeeks);
        items.integer("Sectors Written to Disc", hr.sectorsWrittenToDisc);
        items.integer("Sectors Read From Disc", hr.sectorsReadFromDisc);
        items.integer("Anticipatory Seek Retries", hr.anticipatorySeekRetries);
        items.integer("Unrecovered Read Errors", hr.unrecoveredReadErrors);
        items.integer("Reallocated Candidate Sectors (DAR)", hr.reallocatedCandidateSectors);
        items.number("FAFH_Clearance Delta OD", hr.fafhAppliedClearanceDeltaOD * 0.1);
        items.number("FAFH_Clearance Delta MD", hr.fafhAppliedClearanceDeltaMD * 0.1);
        items.number("FAFH_Clearance Delta ID", hr.fafhAppliedClearanceDeltaID * 0.1);
        items.integer("Cumulative Lifetime Unrecoverable Read Repeating", hr.cumulativeUnrecoverableReadRepeating);
        items.integer("Cumulative Lifetime Unrecoverable Read Unique", hr.cumulativeUnrecoverableReadUnique);
        items.integer("Anticipatory Seeks", hr.anticipatorySeeks);
        // Pushing in loop order keeps the heads in ascending order in the report.
        json_Node_Push_Back(node, head);
    }
    return 0;
}
} // namespace tessaly_parser
