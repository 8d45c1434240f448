// The summary-frame reports of the health log.
#include <cstdlib>

#include "health_log.h"
#include "health_log_report_items.h"

namespace tessaly_parser
{
namespace
{
// Logs up to this version get no head objects in the summary report.
constexpr int LOG_VERSION_DETAIL = 1;
// Compared with "greater than", so version 2 itself still gets the shorter report and the extended
// items start at version 3.
constexpr int LOG_VERSION_EXTENDED = 2;
// Shared by the last, minimum and maximum RV values so that the three stay on one scale. The mean
// taken from the frame's getter is printed without it.
constexpr double RV_SCALE = 2.631579;
} // namespace

// Writes one flat run of items in a fixed order, with the extended blocks set in between at their
// places instead of at the end. The values come from three sources: the summary record, the
// frame's base record and getters, and totals kept by the log. The result is 0 in every case and
// tells nothing about what was printed.
int CHealthLog::print_Summary_Frame_Data_JSON(jsonTreeNode* node, uint32_t index)
{
    const reportItems items(node);
    CSMARTFrame& f = ordered(index);
    const smartFrameRecord& r = f.frame_Data();
    const smartBaseFrameRecord& b = r.baseFrame;
    const smartSummaryValues& sv = r.summary;
    const bool extended = m_logVersion > LOG_VERSION_EXTENDED;
    if (extended)
    {
        // Uses the interface type at this index, while the port counters further down go by the
        // type of the log as a whole.
        print_Drive_Error_Items(items, b, get_Interface_Type_At(index));
    }
    items.counter("Cumulative Spinups Last", sv.cumulativeSpinupsLast);
    items.counter("Cumulative Spinups Min", sv.cumulativeSpinupsMin);
    // The word the summary keeps between the spin-up counts and the UDS time stamp.
    items.counter("UDS Power Cylcles", sv.word88);
    items.counter("UDS Time Stamp Min", sv.udsTimeStampMin);
    items.counter("Number of Frames in 168 hrs", sv.framesIn168Hours);
    items.counter("Summary Frame Number", sv.summaryFrameNumber);
    items.counter("flag 1", sv.flag1);
    items.counter("Flash code oldest", sv.flashCodeOldest);
    items.counter("UDS Time stamp for Flag 5", sv.udsTimeStampFlag5);
    items.counter("UDS Time stamp for last Flash LED", sv.udsTimeStampLastFlashLED);
    items.counter("Frames saved due to Flash LED", sv.framesSavedFlashLED);
    items.counter("Frames saved due to Download", sv.framesSavedDownload);
    items.counter("Frames saved", sv.framesSaved);
    items.counter("Active State last", sv.activeStateLast);
    // The cast to a signed 16-bit value lets temperatures below zero through: a stored 0xFFF6 is
    // -10 and prints as -1.000. Dividing by 10.0 rather than 10 keeps the tenths, so 253 prints as
    // 25.300.
    items.text("Minimum Temperature", fixed_Text(static_cast<int16_t>(sv.minimumTemperature) / 10.0, 3));
    items.text("Maximum Temperature", fixed_Text(static_cast<int16_t>(sv.maximumTemperature) / 10.0, 3));
    items.text("Primary Temperature", fixed_Text(static_cast<int16_t>(sv.primaryTemperature) / 10.0, 3));
    if (extended)
    {
        items.counter("Last Motor Power", sv.motorPowerLast);
        items.counter("Motor Power Minimum", sv.motorPowerMin);
        items.counter("Motor Power Maximum", sv.motorPowerMax);
    }
    items.counter("Servo Spinup Time Min", sv.servoSpinupTimeMin);
    items.counter("Servo Spinup Time Max", sv.servoSpinupTimeMax);
    // The power items are stored in thousandths and written as text with three digits after the
    // point: 12050 becomes 12.050 and 4987 becomes 4.987.
    items.text("12V Power Last", volts_Text(sv.power12VLast));
    items.text("12V Power Minimum", volts_Text(sv.power12VMin));
    items.text("12V Power Maximum", volts_Text(sv.power12VMax));
    items.text("5V Power Last", volts_Text(sv.power5VLast));
    items.text("5V Power Minimum", volts_Text(sv.power5VMin));
    items.text("5V Power Maximum", volts_Text(sv.power5VMax));
    items.counter("TTR Last Powercycle", sv.ttrLastPowerCycle);
    items.counter("TTR Last Powercycle Max", sv.ttrLastPowerCycleMax);
    items.counter("Stag Spin up hold of Last", sv.stagSpinUpHoldLast);
    items.counter("Stag Spin Up hold of Max", sv.stagSpinUpHoldMax);
    items.text("12V Power Average", volts_Text(sv.power12VAverage));
    items.text("5V Power Average", volts_Text(sv.power5VAverage));
    if (extended)
    {
        items.number("RV Absolute Mean", f.get_RV_Absolute_Mean());
        // One unit is an eighth, so 80 prints as 10. An eighth is exact in binary, so this factor
        // adds no rounding of its own.
        items.number("Relative Humidity Mixed Ratio", f.get_Relative_Humidity_Mixed_Ratio() * 0.125F);
        // Keep the F suffix: 0.1 has no exact binary form, and the single-precision product,
        // widened afterwards, can differ in its last digits from one taken with a double 0.1.
        items.number("Relative Humidity", f.get_Relative_Humidity() * 0.1F);
        // The last, minimum and maximum humidity are text items, unlike the current humidity
        // above, which is a number. A reader has to handle both types.
        items.text("Last Relative Humidity", tenths_Text(sv.humidityLast));
        items.text("Relative Humidity Minimum", tenths_Text(sv.humidityMin));
        items.text("Relative Humidity Maximum", tenths_Text(sv.humidityMax));
        // Scaled in double and cut to five decimals as text: a stored 100 prints as 263.15790.
        items.text("Last RV Absolute Mean Value", fixed_Text(sv.rvAbsoluteMeanLast * RV_SCALE, 5));
        items.text("RV Absolute Mean Value Minumum", fixed_Text(sv.rvAbsoluteMeanMin * RV_SCALE, 5));
        items.text("RV Absolute Mean Value Maximum", fixed_Text(sv.rvAbsoluteMeanMax * RV_SCALE, 5));
    }
    items.counter("ISP Protection Last", sv.ispProtectionLast);
    items.counter("ISP Protection Min", sv.ispProtectionMin);
    items.counter("ISP Protection Max", sv.ispProtectionMax);
    items.counter("DOS SCans Pending Max", sv.dosScansPendingMax);
    items.counter("SAS or ATA fault", sv.sasOrAtaFault);
    items.counter("Cumulative Unrec Read ERC", sv.cumulativeUnrecReadERC);
    if (extended)
    {
        // The last argument asks for the "Idle Time" item at the head of the block.
        print_Idle_Items(items, b, true);
    }
    items.counter("Cum Lifetime Sector Read", sv.cumulativeSectorsRead);
    items.counter("Cum Lifetime Sector Written", sv.cumulativeSectorsWritten);
    // These bins come from the frame's getters, not from the summary record. integer() takes a
    // signed 64-bit value, so a negative result would keep its sign, where counter() would turn it
    // into a huge unsigned number.
    items.integer("Read Commands 0-3.125%", f.get_Read_Commands_0_3_125());
    items.integer("Read Commands 3.125%-25%", f.get_Read_Commands_3_125_25());
    items.integer("Read Commands 25-50%", f.get_Read_Commands_25_50());
    items.integer("Read Commands 50-100%", f.get_Read_Commands_50_100());
    items.integer("Read Transfer Length Bin KB", f.get_Read_Transfer_Length_Bin_KB());
    items.integer("Read Transfer Length Bin 4KB", f.get_Read_Transfer_Length_Bin_4KB());
    items.integer("Read Transfer Length Bin 16KB", f.get_Read_Transfer_Length_Bin_16KB());
    items.integer("Read Transfer Length Bin 128KB", f.get_Read_Transfer_Length_Bin_128KB());
    items.integer("Write Commands 0-3.125%", f.get_Write_Commands_0_3_125());
    items.integer("Write Commands 3.125%-25%", f.get_Write_Commands_3_125_25());
    items.integer("Write Commands 25-50%", f.get_Write_Commands_25_50());
    items.integer("Write Commands 50-100%", f.get_Write_Commands_50_100());
    items.integer("Write Transfer Length Bin KB", f.get_Write_Transfer_Length_Bin_KB());
    items.integer("Write Transfer Length Bin 4KB", f.get_Write_Transfer_Length_Bin_4KB());
    items.integer("Write Transfer Length Bin 16KB", f.get_Write_Transfer_Length_Bin_16KB());
    items.integer("Write Transfer Length Bin 128KB", f.get_Write_Transfer_Length_Bin_128KB());
    if (extended)
    {
        items.counter("Total Un Corrected Reads", sv.totalUncorrectedReads);
        items.counter("Total Read Recovered Errors", r.values.readRecoveredErrors);
        // The frame's own unrecovered read errors, and the whole log's.
        items.counter("Total Un-Recovered Read Errors", r.values.unrecoveredReadErrors);
        // This total belongs to the log, not to the frame, and is written again for every summary
        // frame. Adding it up over the frames would count the same reads several times.
        items.counter("Total Un-Recovered Reads", m_unrecoveredReadTotal);
        items.integer("ISP Corrected", f.get_ISP_Corrected());
        items.integer("Number of Valid Parity Sectors", f.get_Number_Of_Valid_Parity_Sectors());
        items.integer("Reallocated Candidate Sectors(DAR)", counter_Field_At(index, COUNTER_REALLOCATED_CANDIDATES));
    }
    // For interface types other than 1, 2 and 4 the eight items are left out, not written as zero.
    // The log version plays no part here.
    if (has_Port_Counters(m_interfaceType))
    {
        for (size_t i = 0; i < 8; ++i)
        {
            // Label and counter are paired by index alone: 0 and 1 are Disparity for ports A and
            // B, 2 and 3 Invalid Dword, 4 and 5 LossSync, 6 and 7 Data Layer. A change in the
            // order of one array must be made in the other.
            items.integer(PORT_COUNTER_LABELS[i], sv.portCounters[i]);
        }
    }
    items.integer("Emergency Retracts Count", get_Emergency_Retracts_At(index));
    items.counter("Anticipatory Seeks", r.values.anticipatorySeeks);
    items.counter("Number of DOS Scans Performed", f.get_Number_Of_DOS_Scans_Performed());
    return 0;
}

// Adds one object per head to the frame's node, in head order. The depth follows the log version:
// 1 adds nothing, 2 gives the basic items, and 3 or more also gives the fly height, Slist, BMS and
// thermal annealing items. Having nothing to print is no failure, so the result is 0 here as well.
int CHealthLog::print_Summary_Head_Information_JSON(jsonTreeNode* node, uint32_t index)
{
    const smartFrameRecord& r = ordered(index).frame_Data();
    if (m_logVersion <= LOG_VERSION_DETAIL)
    {
        return 0;
    }
    const bool extended = m_logVersion > LOG_VERSION_EXTENDED;
    // The head count comes from the log's own data, so it is capped before it is used as an index.
    // Both summaryHeads and heads are read up to this limit and must have room for it. The
    // explicit size_t is needed because std::min takes two values of one type. A count of 0 adds
    // no objects.
    const size_t heads = std::min<size_t>(r.baseFrame.header.headCount, SMART_SUMMARY_MAX_HEADS);
    for (size_t h = 0; h < heads; ++h)
    {
        // Two records describe the same head: the summary one supplies nearly all items, the
        // ordinary one just the fly height block of the extended report.
        const smartSummaryHeadRecord& s = r.summaryHeads[h];
        const smartFrameHeadRecord& hr = r.heads[h];
        jsonTreeNode* head = json_Node_New(JSON_TYPE_OBJECT);
        const std::string name = "Head " + std::to_string(h) + " Information";
        json_Node_Set_Name(head, name.c_str());
        const reportItems items(head);
        if (extended)
        {
            print_Fly_Height_Items(items, hr);
        }
        items.integer("MRE Head Resistance Last", s.mreHeadResistanceLast);
        items.integer("MRE Head Resistance Min", s.mreHeadResistanceMin);
        items.integer("MRE Head Resistance Max", s.mreHeadResistanceMax);
        items.integer("Writer Heater Resistance Last", s.writerHeaterResistanceLast);
        items.integer("Writer Heater Resistance Min", s.writerHeaterResistanceMin);
        items.integer("Writer Heater Resistance Max", s.writerHeaterResistanceMax);
        items.integer("Read Heater Resistance Last", s.readHeaterResistanceLast);
        items.integer("Read Heater Resistance Min", s.readHeaterResistanceMin);
        items.integer("Read Heater Resistance Max", s.readHeaterResistanceMax);
        items.integer("Second MRE Head Resistance Last", s.secondMreHeadResistanceLast);
        items.integer("Second MRE Head Resistance Min", s.secondMreHeadResistanceMin);
        items.integer("Second MRE Head Resistance Max", s.secondMreHeadResistanceMax);
        // The sign is dropped from each of the three separately, so the printed minimum can exceed
        // the printed maximum: -50 and 20 come out as 50 and 20. Widening to int first gives even
        // the lowest 16-bit value, -32768, a positive counterpart.
        items.integer("PZT Calibration Last", std::abs(static_cast<int>(s.pztCalibrationLast)));
        items.integer("PZT Calibration Min", std::abs(static_cast<int>(s.pztCalibrationMin)));
        items.integer("PZT Calibration Max", std::abs(static_cast<int>(s.pztCalibrationMax)));
        // The four ACFF items are printed at sixteen times their stored value, so a stored 5
        // appears as 80.
        items.integer("ACFF Sine 1X", s.acffSine1X * 16);
        items.integer("ACFF Cosine 1X", s.acffCosine1X * 16);
        items.integer("ACFF Sine 2X", s.acffSine2X * 16);
        items.integer("ACFF Cosine 2X", s.acffCosine2X * 16);
        items.integer("Asymmetry Last", s.asymmetryLast);
        items.integer("Asymmetry Min", s.asymmetryMin);
        items.integer("Asymmetry Max", s.asymmetryMax);
        items.integer("Second Asymmetry Last", s.secondAsymmetryLast);
        items.integer("Second Asymmetry Min", s.secondAsymmetryMin);
        items.integer("Second Asymmetry Max", s.secondAsymmetryMax);
        items.integer("Cumulative Glist Entries", s.cumulativeGlistEntries);
        // A version 2 log goes straight from the Glist count to the sector counts, without a
        // placeholder for the missing item.
        if (extended)
        {
            items.integer("Cumulative Slist Entries", s.cumulativeSlistEntries);
        }
        items.counter("Sectors Read Foreground Host", s.sectorsReadForegroundHost);
        // The two spaces at the end are part of the item's name. Trimming them would rename the
        // item for a reader that looks it up by label.
        items.counter("Sectors Written Foreground Host  ", s.sectorsWrittenForegroundHost);
        items.integer("Unrecovered Read Foreground Host", s.unrecoveredReadForegroundHost);
        items.integer("No TMD Counts", s.noTmdCounts);
        items.integer("Velocity Observer", s.velocityObserver);
        items.integer("Number of Velocity Observer", s.numberOfVelocityObserver);
        items.integer("Reassign Commands", s.reassignCommands);
        items.integer("DAR Entries", s.darEntries);
        items.integer("Slow Seek Count", s.slowSeekCount);
        items.integer("DOS Ought to Scan", s.dosOughtToScan);
        items.integer("DOS Need to Scan", s.dosNeedToScan);
        items.integer("DOS Scrubs", s.dosScrubs);
        if (extended)
        {
            items.integer("BMS Scrubs", s.bmsScrubs);
            items.integer("Thermal Annealing Attempted", s.thermalAnnealingAttempted);
            items.integer("Thermal Annealing Successful", s.thermalAnnealingSuccessful);
        }
        items.integer("Write Fault Scans Count", s.writeFaultScansCount);
        items.integer("Read After Write High Fly Writes", s.readAfterWriteHighFlyWrites);
        // The clearance items are stored in tenths, so 25 is written as 2.5. Here the factor is a
        // double and picks the double form of number(), and the product is not rounded: 3 gives
        // the double 0.30000000000000004. The order is ID, OD, MD, each with its minimum before
        // its maximum.
        items.number("FAFH applied Clearance Delta at ID Min", s.fafhAppliedClearanceDeltaMinID * 0.1);
        items.number("FAFH applied Clearance Delta at ID Max", s.fafhAppliedClearanceDeltaMaxID * 0.1);
        items.number("FAFH applied Clearance Delta at OD Min", s.fafhAppliedClearanceDeltaMinOD * 0.1);
        items.number("FAFH applied Clearance Delta at OD Max", s.fafhAppliedClearanceDeltaMaxOD * 0.1);
        items.number("FAFH applied Clearance Delta at MD Min", s.fafhAppliedClearanceDeltaMinMD * 0.1);
        items.number("FAFH applied Clearance Delta at MD Max", s.fafhAppliedClearanceDeltaMaxMD * 0.1);
        items.number("FAFH Passive Clearance ID Min", s.fafhPassiveClearanceMinID * 0.1);
        items.number("FAFH Passive Clearance ID Max", s.fafhPassiveClearanceMaxID * 0.1);
        items.number("FAFH Passive Clearance OD Min", s.fafhPassiveClearanceMinOD * 0.1);
        items.number("FAFH Passive Clearance OD Max", s.fafhPassiveClearanceMaxOD * 0.1);
        items.number("FAFH Passive Clearance MD Min", s.fafhPassiveClearanceMinMD * 0.1);
        items.number("FAFH Passive Clearance MD Max", s.fafhPassiveClearanceMaxMD * 0.1);
        items.integer("SVO ACG Saturation", s.svoAcgSaturation);
        // The three minimum labels come first and the three maximum labels after them, which the
        // two loops below rely on. The space at the end of each is part of the item's name.
        static constexpr const char* ITERATION_LABELS[6] = {"Iteration Rad0 Min ", "Iteration Rad1 Min ",
                                                            "Iteration Rad2 Min ", "Iteration Rad0 Max ",
                                                            "Iteration Rad1 Max ", "Iteration Rad2 Max "};
        for (size_t i = 0; i < 3; ++i)
        {
            items.integer(ITERATION_LABELS[i], s.iterationRadiusMin[i]);
        }
        for (size_t i = 0; i < 3; ++i)
        {
            // The offset of 3 skips the minimum labels: i = 1 picks entry 4, "Iteration Rad1 Max
            // ", for the maximum of radius 1.
            items.integer(ITERATION_LABELS[3 + i], s.iterationRadiusMax[i]);
        }
        items.integer("Write Power on Time Seconds", s.writePowerOnTimeSeconds);
        // The head is attached once it is complete, so the objects stand under the frame in rising
        // head number.
        json_Node_Push_Back(node, head);
    }
    return 0;
}
} // namespace tessaly_parser
