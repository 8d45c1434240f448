// FORMAT UNIT against a simulated SAS drive: the CDB and parameter list of
// each request, the block descriptor change before it, refusals before
// anything is sent, the poll to the end and a format that ends failed.
#include "format_unit.h"

#include "scratch_dir.h"
#include "scsi_opcodes.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class FormatUnit : public testing::Test, public sim::DeviceBench
{
protected:
    FormatUnit() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned drives = 0;

    tDevice& open_Drive(bool formatUnit = true, uint8_t fastModes = 0x03, uint32_t logical = 512,
                        uint32_t physical = 4096)
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.logicalBlockSize = logical;
        spec.physicalBlockSize = physical;
        spec.formatUnit = formatUnit;
        spec.fastFormatModes = fastModes;
        const std::string node = "/dev/sg" + std::to_string(drives++);
        tDevice& dev = open(spec, node);
        drive->log.clear();
        return dev;
    }

    std::vector<sim::Bytes> cdbs(uint8_t opcode) const
    {
        std::vector<sim::Bytes> found;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Scsi && r.opcode == opcode)
            {
                found.push_back(r.bytes);
            }
        }
        return found;
    }
};

runFormatUnitParameters default_Format()
{
    runFormatUnitParameters p {};
    p.defaultFormat = true;
    p.currentBlockSize = true;
    return p;
}
} // namespace

TEST_F(FormatUnit, CdbAndParameterListOfEachRequest)
{
    struct formatCase
    {
        const char* what;
        runFormatUnitParameters parameters;
        uint8_t cdbByte1;   // FMTPINFO, LONGLIST, FMTDATA, CMPLST, defect list format
        uint8_t ffmt;
        sim::Bytes list;    // the parameter list the drive got
    };
    runFormatUnitParameters waited = default_Format();
    waited.disableImmediate = true;
    runFormatUnitParameters type3 = default_Format();
    type3.changeProtectionType = true;
    type3.protectionType = 3;
    runFormatUnitParameters type2Exponent = type3;
    type2Exponent.protectionType = 2;
    type2Exponent.protectionIntervalExponent = 2;
    runFormatUnitParameters options {};
    options.currentBlockSize = true;
    options.disablePrimaryList = true;
    options.disableCertification = true;
    options.stopOnListError = true;
    options.securityInitialize = true;
    options.completeList = true;
    options.formatType = 1;
    const uint8_t pattern[2] = {0xAB, 0xCD};
    runFormatUnitParameters withPattern {};
    withPattern.currentBlockSize = true;
    withPattern.pattern = pattern;
    withPattern.patternLength = 2;
    const std::vector<formatCase> cases {
        {"default format: only IMMED in a short header", default_Format(), 0x10, 0, {0x00, 0x02, 0x00, 0x00}},
        {"default format waited for: no parameter list", waited, 0x00, 0, {}},
        {"protection type 3", type3, 0xD0, 0, {0x01, 0x02, 0x00, 0x00}},
        {"type 2 with an interval exponent: long header", type2Exponent, 0xF0, 0,
         {0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}},
        {"format options with security initialize", options, 0x18, 1,
         {0x00, 0xFA, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00}},
        {"initialization pattern", withPattern, 0x10, 0,
         {0x00, 0x8A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0xAB, 0xCD}},
    };
    for (const formatCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive();
        EXPECT_EQ(run_Format_Unit(&dev, false, c.parameters), STATUS_SUCCESS);
        const std::vector<sim::Bytes> sent = cdbs(SCSI_FORMAT_UNIT);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][1], c.cdbByte1);
        EXPECT_EQ(sent[0][4], c.ffmt);
        ASSERT_EQ(drive->formatParameterLists.size(), 1u);
        EXPECT_EQ(drive->formatParameterLists[0], c.list);
        EXPECT_TRUE(cdbs(SCSI_REQUEST_SENSE).empty());   // no polling asked
    }
}

TEST_F(FormatUnit, RefusedBeforeAnythingIsSent)
{
    struct refusalCase
    {
        const char* what;
        bool driveFormats;
        runFormatUnitParameters parameters;
        opStatus status;
    };
    runFormatUnitParameters noSize = default_Format();
    noSize.currentBlockSize = false;
    const uint8_t list[4] = {0, 0, 0, 0};
    runFormatUnitParameters emptyList = default_Format();
    emptyList.gList = list;
    runFormatUnitParameters type4 = default_Format();
    type4.protectionType = 4;
    const std::vector<refusalCase> cases {
        {"new block size 0", true, noSize, STATUS_BAD_PARAMETER},
        {"defect list of 0 bytes", true, emptyList, STATUS_BAD_PARAMETER},
        {"protection type 4", true, type4, STATUS_NOT_SUPPORTED},
        {"drive without FORMAT UNIT", false, default_Format(), STATUS_NOT_SUPPORTED},
    };
    for (const refusalCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(c.driveFormats);
        host.add_Mount(std::string("/dev/") + drive->spec.blockNode + "1", "/srv/refused");
        host.unmounted.clear();
        EXPECT_EQ(run_Format_Unit(&dev, true, c.parameters), c.status);
        EXPECT_TRUE(cdbs(SCSI_FORMAT_UNIT).empty());
        EXPECT_TRUE(cdbs(SCSI_MODE_SELECT_10).empty());
        EXPECT_TRUE(host.unmounted.empty());
    }
}

TEST_F(FormatUnit, NewBlockSizeGoesThroughTheBlockDescriptorFirst)
{
    tDevice& dev = open_Drive();
    host.add_Mount(std::string("/dev/") + drive->spec.blockNode + "1", "/srv/data");
    host.add_Mount(std::string("/dev/") + drive->spec.blockNode + "a1", "/srv/other");
    runFormatUnitParameters p = default_Format();
    p.currentBlockSize = false;
    p.newBlockSize = 4096;
    p.formatType = 1;
    ASSERT_EQ(run_Format_Unit(&dev, true, p), STATUS_SUCCESS);
    EXPECT_EQ(host.unmounted, std::vector<std::string>{"/srv/data"});
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    const sim::Bytes& select = drive->modeSelects[0];
    ASSERT_EQ(select.size(), 24u);   // header and a long-LBA descriptor
    EXPECT_EQ(sim::Bytes(select.begin() + 8, select.begin() + 16), sim::Bytes(8, 0xFF));   // all blocks
    EXPECT_EQ(sim::Bytes(select.begin() + 20, select.end()), (sim::Bytes{0x00, 0x00, 0x10, 0x00}));
    EXPECT_EQ(cdbs(SCSI_MODE_SELECT_10)[0][1], 0x01);   // SP, PF clear
    EXPECT_EQ(drive->spec.logicalBlockSize, 4096u);
    EXPECT_EQ(drive->spec.maxLba, 7814037167u);
}

TEST_F(FormatUnit, PollingEndsWithTheDrivesFinalState)
{
    struct pollCase
    {
        const char* what;
        bool endsCorrupt;
        std::vector<sim::FaultRule> faults;
        opStatus status;
    };
    const std::vector<pollCase> cases {
        {"format completes", false, {}, STATUS_SUCCESS},
        {"format ends corrupt: a failure after the wait", true, {}, STATUS_FAILURE},
        {"the drive refuses the format", false, {sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(SCSI_FORMAT_UNIT)},
         STATUS_NOT_SUPPORTED},
        {"progress unreadable at the end", false, {sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(SCSI_REQUEST_SENSE)},
         STATUS_FAILURE},
    };
    for (const pollCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive();
        drive->formatProgressReads = 2;
        drive->formatEndsCorrupt = c.endsCorrupt;
        drive->faults = c.faults;
        const unsigned rereads = host.partitionRereads;
        EXPECT_EQ(run_Format_Unit(&dev, true, default_Format()), c.status);
        EXPECT_GT(host.partitionRereads, rereads);
    }
}

TEST_F(FormatUnit, SupportAndProgress)
{
    tDevice& dev = open_Drive(true, 0x01);
    bool fast = false;
    EXPECT_TRUE(is_Format_Unit_Supported(&dev, &fast));
    EXPECT_TRUE(fast);
    tDevice& slow = open_Drive(true, 0x00);
    EXPECT_TRUE(is_Format_Unit_Supported(&slow, &fast));
    EXPECT_FALSE(fast);
    tDevice& none = open_Drive(false);
    EXPECT_FALSE(is_Format_Unit_Supported(&none, &fast));

    tDevice& running = open_Drive();
    drive->formatProgressReads = 65536;   // progress steps of one unit
    drive->formatProgressReadsLeft = 1;   // 65535 of 65536
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_Format_Unit_Progress(&running), STATUS_IN_PROGRESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\tFormat Unit Progress = 100.00% \n"
              "\tWARNING: Even though progress reports 100%, the sense data indicates\n"
              "\t         that a format is still in progress! Please wait an additional\n"
              "\t         30 seconds and check again to see when the sense data no longer\n"
              "\t         indicates that a format is in progress!\n");
    double percent = 1.0;
    EXPECT_EQ(get_Format_Unit_Progress(&running, &percent), STATUS_SUCCESS);
    EXPECT_EQ(percent, 0.0);
}

TEST_F(FormatUnit, FormatStatusPage)
{
    // FORMAT DATA OUT of 8 bytes (long header), then the four counters.
    sim::Bytes page = {0x88, 0x00, 0x00, 0x00};
    const sim::Bytes dataOut = {0x00, 0x00, 0x00, 0x08, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x10};
    page.insert(page.end(), dataOut.begin(), dataOut.end());
    for (uint8_t code = 1; code <= 3; ++code)
    {
        const sim::Bytes counter = {0x00, code, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, code};
        page.insert(page.end(), counter.begin(), counter.end());
    }
    const sim::Bytes minutes = {0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x05, 0xA0};   // 1440 minutes
    page.insert(page.end(), minutes.begin(), minutes.end());
    page[3] = static_cast<uint8_t>(page.size() - 4);
    const auto printed = [](const formatStatus& status) {
        testing::internal::CaptureStdout();
        show_Format_Status(&status);
        return testing::internal::GetCapturedStdout();
    };
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.scsiLogPages[0x0800] = page;
    tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
    formatStatus status {};
    ASSERT_EQ(get_Format_Status(&dev, &status), STATUS_SUCCESS);
    EXPECT_FALSE(status.lastFormatUnsuccessful);
    EXPECT_TRUE(status.lastFormatParametersValid);
    EXPECT_TRUE(status.longParameterHeader);
    EXPECT_EQ(status.defectListLength, 0x10u);
    EXPECT_EQ(status.pInformation, 0);
    EXPECT_EQ(status.protectionIntervalExponent, 0x0C);
    EXPECT_TRUE(status.stopFormat);
    EXPECT_EQ(status.totalNewBlocksReassigned, 3u);
    EXPECT_EQ(status.powerOnMinutesSinceFormat, 1440u);
    EXPECT_EQ(printed(status),
              "Format Status:\nThe last format unit was performed with the following parameters:\n"
              "\tProtection Field Usage: 0h\n\tDefault format\n\tP_I_Information: 0h"
              "\tProtection Interval Exponent: 12\n\tDefect List Length: 16\n"
              "Grown Defects During Certification: 1\nTotal Block Reassigns During Format: 2\n"
              "Total New Blocks Reassigned: 3\nPower On Minutes Since Last Format: 1440\n"
              "Power On Time Since Last Format:  1 day \n");

    // FORMAT DATA OUT all zeros and every counter all FFh: the last format failed.
    sim::Bytes failed = {0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0, 0, 0, 0};
    for (uint8_t code = 1; code <= 4; ++code)
    {
        const uint8_t length = code == 4 ? 4 : 8;
        failed.insert(failed.end(), {0x00, code, 0x00, length});
        failed.insert(failed.end(), length, 0xFF);
    }
    failed[3] = static_cast<uint8_t>(failed.size() - 4);
    spec.scsiLogPages[0x0800] = failed;
    tDevice& second = open(spec, "/dev/sg" + std::to_string(drives++));
    formatStatus bad {};
    ASSERT_EQ(get_Format_Status(&second, &bad), STATUS_SUCCESS);
    EXPECT_TRUE(bad.lastFormatUnsuccessful);
    EXPECT_EQ(printed(bad),
              "Format Status:\nFormat unit currently in progress or the last format command failed!\n");

    // FORMAT DATA OUT of 4 bytes (short header): protection field usage 5,
    // options FOV, STOP, IP and bit 2, the defect list length in bytes 2-3.
    // The power-on minutes are a 4-byte value even in a longer parameter.
    spec.scsiLogPages[0x0800] = {0x88, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x04, 0x05, 0x9C, 0x01, 0x23,
                                 0x00, 0x04, 0x00, 0x08, 0x00, 0x00, 0x05, 0xA0, 0x11, 0x22, 0x33, 0x44};
    tDevice& third = open(spec, "/dev/sg" + std::to_string(drives++));
    formatStatus shortHeader {};
    ASSERT_EQ(get_Format_Status(&third, &shortHeader), STATUS_SUCCESS);
    EXPECT_FALSE(shortHeader.longParameterHeader);
    EXPECT_EQ(shortHeader.defectListLength, 0x123u);
    EXPECT_EQ(shortHeader.powerOnMinutesSinceFormat, 1440u);
    EXPECT_EQ(printed(shortHeader),
              "Format Status:\nThe last format unit was performed with the following parameters:\n"
              "\tProtection Field Usage: 5h\n\tFormat Options Valid\n\tStop format on list error\n"
              "\tInitialization Pattern provided\n\tObsolete disable save parameters bit set\n"
              "\tDefect List Length: 291\n"
              "Power On Minutes Since Last Format: 1440\n"
              "Power On Time Since Last Format:  1 day \n");
}

// The Format Status page read only inside what came back (the page of the
// first case: header, FORMAT DATA OUT of 12 bytes, three counters of 12, the
// minutes of 8, 60 bytes): a parameter cut short is absent, never 0; a page
// cut inside its header or of another code is no page.
TEST_F(FormatUnit, FormatStatusOnlyFromWhatCameBack)
{
    sim::Bytes page = {0x88, 0x00, 0x00, 56, 0x00, 0x00, 0x00, 0x08, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x10};
    for (uint8_t code = 1; code <= 3; ++code)
    {
        page.insert(page.end(), {0x00, code, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, code});
    }
    page.insert(page.end(), {0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x05, 0xA0});
    sim::Bytes foreign = page;
    foreign[0] = 0x89;
    struct cutCase
    {
        const char* what;
        sim::Bytes page;
        int32_t returned;   // -1: all
        opStatus status;
        bool parameters, grown, reassigns, newBlocks, minutes;
    };
    const std::vector<cutCase> cases {
        {"whole", page, -1, STATUS_SUCCESS, true, true, true, true, true},
        {"one byte short of the minutes", page, 59, STATUS_SUCCESS, true, true, true, true, false},
        {"one byte short of the first counter", page, 27, STATUS_SUCCESS, true, false, false, false, false},
        {"one byte short of FORMAT DATA OUT", page, 15, STATUS_SUCCESS, false, false, false, false, false},
        {"one byte short of the page header", page, 3, STATUS_NOT_SUPPORTED, false, false, false, false, false},
        {"another page's code", foreign, -1, STATUS_NOT_SUPPORTED, false, false, false, false, false},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x0800] = c.page;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        if (c.returned >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Log_Sense(0x08, 0));
        }
        formatStatus status {};
        EXPECT_EQ(get_Format_Status(&dev, &status), c.status);
        EXPECT_EQ(status.lastFormatParametersValid, c.parameters);
        EXPECT_EQ(status.grownDefectsDuringCertificationValid, c.grown);
        EXPECT_EQ(status.totalBlockReassignsDuringFormatValid, c.reassigns);
        EXPECT_EQ(status.totalNewBlocksReassignedValid, c.newBlocks);
        EXPECT_EQ(status.powerOnMinutesSinceFormatValid, c.minutes);
        EXPECT_FALSE(status.lastFormatUnsuccessful);
    }
}

// Each parameter of the Format Status page by its code, each value where
// its own length holds it; an empty or short parameter leaves its value not
// reported and the walk goes on. A first parameter of length 0 tells of no
// format at all. FORMAT DATA OUT is a long header only at length 8.
TEST_F(FormatUnit, FormatStatusParametersEachByTheirLength)
{
    const auto page_Of = [](std::initializer_list<sim::Bytes> parameters) {
        return sim::scsi_Log_Page(0x88, 0x00, parameters);   // DS set: the parameters are not saved
    };
    const sim::Bytes dataOut = {0x00, 0x00, 0x00, 0x08, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x10};
    const sim::Bytes grown = {0x00, 0x01, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 11};
    const sim::Bytes reassigns = {0x00, 0x02, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 22};
    const sim::Bytes newBlocks = {0x00, 0x03, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 33};
    const sim::Bytes minutes = {0x00, 0x04, 0x00, 0x04, 0, 0, 0, 44};
    struct tCase
    {
        const char* what;
        sim::Bytes page;
        bool parameters, longHeader, grown, reassigns, newBlocks, minutes;
    };
    const std::vector<tCase> cases{
        {"every parameter whole", page_Of({dataOut, grown, reassigns, newBlocks, minutes}), true, true, true, true,
         true, true},
        {"FORMAT DATA OUT of length 0 first", page_Of({{0x00, 0x00, 0x00, 0x00}, grown, reassigns, newBlocks, minutes}),
         false, false, false, false, false, false},
        {"grown defects of length 0", page_Of({dataOut, {0x00, 0x01, 0x00, 0x00}, reassigns, newBlocks, minutes}),
         true, true, false, true, true, true},
        {"grown defects one byte short",
         page_Of({dataOut, {0x00, 0x01, 0x00, 0x07, 0, 0, 0, 0, 0, 0, 0}, reassigns, newBlocks, minutes}), true,
         true, false, true, true, true},
        {"power-on minutes one byte short", page_Of({dataOut, grown, reassigns, newBlocks, {0x00, 0x04, 0x00, 0x03, 0, 0, 0}}),
         true, true, true, true, true, false},
        {"FORMAT DATA OUT of 12 bytes",
         page_Of({{0x00, 0x00, 0x00, 0x0C, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0}, grown,
                  reassigns, newBlocks, minutes}),
         true, false, true, true, true, true},
        {"the counters before FORMAT DATA OUT", page_Of({minutes, newBlocks, reassigns, grown, dataOut}), true, true,
         true, true, true, true},
        {"FORMAT DATA OUT one byte short of its header, then the counters",
         page_Of({{0x00, 0x00, 0x00, 0x03, 0x00, 0x10, 0x00}, grown, reassigns, newBlocks, minutes}), false, false,
         true, true, true, true},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x0800] = c.page;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        formatStatus status {};
        ASSERT_EQ(get_Format_Status(&dev, &status), STATUS_SUCCESS);
        EXPECT_EQ(status.lastFormatParametersValid, c.parameters);
        EXPECT_EQ(status.longParameterHeader, c.longHeader);
        EXPECT_EQ(status.protectionIntervalExponent, c.longHeader ? 12 : 0);
        EXPECT_EQ(status.grownDefectsDuringCertificationValid, c.grown);
        EXPECT_EQ(status.grownDefectsDuringCertification, c.grown ? 11u : 0u);
        EXPECT_EQ(status.totalBlockReassignsDuringFormatValid, c.reassigns);
        EXPECT_EQ(status.totalBlockReassignsDuringFormat, c.reassigns ? 22u : 0u);
        EXPECT_EQ(status.totalNewBlocksReassignedValid, c.newBlocks);
        EXPECT_EQ(status.totalNewBlocksReassigned, c.newBlocks ? 33u : 0u);
        EXPECT_EQ(status.powerOnMinutesSinceFormatValid, c.minutes);
        EXPECT_EQ(status.powerOnMinutesSinceFormat, c.minutes ? 44u : 0u);
    }
}

// The last format failed (or is running) only when FORMAT DATA OUT is all
// zeros and each of the four counters is all ones: one counter that counts,
// or a FORMAT DATA OUT that names a format, tells of a format that ended.
TEST_F(FormatUnit, LastFormatFailedOnlyWhenEveryCounterIsAllOnes)
{
    const auto counter = [](uint8_t code, uint16_t counting) {
        const uint8_t length = code == 4 ? 4 : 8;
        sim::Bytes parameter = {0x00, code, 0x00, length};
        parameter.insert(parameter.end(), length, code == counting ? 0x00 : 0xFF);
        return parameter;
    };
    const struct
    {
        const char* what;
        uint8_t dataOutFlags;   // byte 1 of FORMAT DATA OUT
        uint16_t counting;      // the counter that counts (0 none)
        bool unsuccessful;
    } rows[] = {
        {"every counter all ones", 0x00, 0, true},
        {"the grown defects count", 0x00, 1, false},
        {"the block reassigns count", 0x00, 2, false},
        {"the new blocks count", 0x00, 3, false},
        {"the power-on minutes count", 0x00, 4, false},
        {"FORMAT DATA OUT names a format", 0x10, 0, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x0800] =
            sim::scsi_Log_Page(0x88, 0x00,
                               {{0x00, 0x00, 0x00, 0x04, 0x00, row.dataOutFlags, 0x00, 0x00}, counter(1, row.counting),
                                counter(2, row.counting), counter(3, row.counting), counter(4, row.counting)});
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        formatStatus status {};
        ASSERT_EQ(get_Format_Status(&dev, &status), STATUS_SUCCESS);
        EXPECT_EQ(status.lastFormatUnsuccessful, row.unsuccessful);
    }
}

// The defect list length goes in a 16-bit field of the short header: a list
// of 65536 bytes or more takes the long header (LONGLIST). The pattern
// length has 16 bits too: a longer pattern is refused before anything is sent.
TEST_F(FormatUnit, SixteenBitLengthsOfTheParameterList)
{
    struct lengthCase
    {
        const char* what;
        uint32_t defectBytes;
        uint32_t patternBytes;
        opStatus status;
        uint8_t cdbByte1;
        sim::Bytes head;    // the first bytes of the parameter list
        size_t listSize;
    };
    const std::vector<lengthCase> cases {
        {"defect list of 65535 bytes: short header", 65535, 0, STATUS_SUCCESS, 0x10, {0x00, 0x02, 0xFF, 0xFF},
         4 + 65535},
        {"defect list of 65536 bytes: long header", 65536, 0, STATUS_SUCCESS, 0x30,
         {0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 8 + 65536},
        {"pattern of 65535 bytes", 0, 65535, STATUS_SUCCESS, 0x10, {0x00, 0x8A, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF},
         4 + 4 + 65535},
        {"pattern of 65536 bytes: refused", 0, 65536, STATUS_BAD_PARAMETER, 0, {}, 0},
    };
    for (const lengthCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive();
        std::vector<uint8_t> defects(c.defectBytes, 0);
        std::vector<uint8_t> pattern(c.patternBytes, 0x5A);
        if (!defects.empty())
        {
            defects.back() = 0xEE;
        }
        runFormatUnitParameters p = default_Format();
        if (!defects.empty())
        {
            p.gList = defects.data();
            p.glistSize = c.defectBytes;
        }
        if (!pattern.empty())
        {
            p.defaultFormat = false;
            p.pattern = pattern.data();
            p.patternLength = c.patternBytes;
        }
        EXPECT_EQ(run_Format_Unit(&dev, false, p), c.status);
        const std::vector<sim::Bytes> sent = cdbs(SCSI_FORMAT_UNIT);
        if (c.status != STATUS_SUCCESS)
        {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][1], c.cdbByte1);
        ASSERT_EQ(drive->formatParameterLists.size(), 1u);
        const sim::Bytes& list = drive->formatParameterLists[0];
        ASSERT_EQ(list.size(), c.listSize);
        EXPECT_EQ(sim::Bytes(list.begin(), list.begin() + static_cast<long>(c.head.size())), c.head);
        EXPECT_EQ(list.back(), defects.empty() ? 0x5A : 0xEE);
    }
}

// The new capacity goes in the block descriptor the drive answers with: a
// short (8-byte) descriptor counts blocks in 32 bits, and FFFFFFFFh there
// stands for all blocks, so a count that does not fit below it is refused
// before anything is changed.
TEST_F(FormatUnit, NewCapacityInTheBlockDescriptor)
{
    struct capacityCase
    {
        const char* what;
        bool shortDescriptor;
        uint64_t newMaxLba;
        opStatus status;
        sim::Bytes count;   // the number of blocks the MODE SELECT carried; empty: none sent
        uint64_t maxLbaAfter;
    };
    const std::vector<capacityCase> cases {
        {"short descriptor, FFFFFFFEh blocks", true, 0xFFFFFFFD, STATUS_SUCCESS, {0xFF, 0xFF, 0xFF, 0xFE},
         0xFFFFFFFD},
        {"short descriptor, FFFFFFFFh blocks: refused", true, 0xFFFFFFFE, STATUS_NOT_SUPPORTED, {}, 7814037167},
        {"short descriptor, 100000001h blocks: refused", true, 0x100000000, STATUS_NOT_SUPPORTED, {}, 7814037167},
        {"long descriptor, FFFFFFFFh blocks", false, 0xFFFFFFFE, STATUS_SUCCESS,
         {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFE},
        {"long descriptor, 1001 blocks", false, 1000, STATUS_SUCCESS, {0, 0, 0, 0, 0x00, 0x00, 0x03, 0xE9}, 1000},
    };
    for (const capacityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive();
        if (c.shortDescriptor)
        {
            // The drive refuses LLBAA: the 16-byte MODE SENSE (10) answers with a short descriptor.
            drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x5A).times(1));
        }
        runFormatUnitParameters p = default_Format();
        p.newMaxLBA = c.newMaxLba;
        EXPECT_EQ(run_Format_Unit(&dev, false, p), c.status);
        EXPECT_EQ(drive->spec.maxLba, c.maxLbaAfter);
        if (c.count.empty())
        {
            EXPECT_TRUE(drive->modeSelects.empty());
            EXPECT_TRUE(cdbs(SCSI_FORMAT_UNIT).empty());
            continue;
        }
        ASSERT_EQ(drive->modeSelects.size(), 1u);
        const sim::Bytes& select = drive->modeSelects[0];
        ASSERT_EQ(select.size(), 8 + (c.shortDescriptor ? 8u : 16u));
        EXPECT_EQ(sim::Bytes(select.begin() + 8, select.begin() + 8 + static_cast<long>(c.count.size())), c.count);
        EXPECT_EQ(cdbs(SCSI_FORMAT_UNIT).size(), 1u);
    }
}

// A new logical block size on drives of 512-byte, 512-on-4096 and
// 4096-byte sectors: the block length of the descriptor, then the format.
TEST_F(FormatUnit, NewBlockSizeOnEachGeometry)
{
    struct sizeCase
    {
        const char* what;
        uint32_t logical;
        uint32_t physical;
        uint16_t newSize;
        bool shortDescriptor;
        // The block length ending the descriptor: bytes 12-15 of a long
        // one, bytes 5-7 of a short one.
        sim::Bytes blockLength;
    };
    const std::vector<sizeCase> cases {
        {"512 to 520", 512, 512, 520, false, {0x00, 0x00, 0x02, 0x08}},
        {"512 on 4096 to 4096", 512, 4096, 4096, false, {0x00, 0x00, 0x10, 0x00}},
        {"4096 to 512", 4096, 4096, 512, false, {0x00, 0x00, 0x02, 0x00}},
        {"4096 to 4160", 4096, 4096, 4160, false, {0x00, 0x00, 0x10, 0x40}},
        {"short descriptor, 512 to 4160", 512, 512, 4160, true, {0x00, 0x10, 0x40}},
    };
    for (const sizeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(true, 0x03, c.logical, c.physical);
        ASSERT_EQ(dev.drive_info.deviceBlockSize, c.logical);
        if (c.shortDescriptor)
        {
            // The drive refuses LLBAA: the 16-byte MODE SENSE (10) answers with a short descriptor.
            drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x5A).times(1));
        }
        runFormatUnitParameters p = default_Format();
        p.currentBlockSize = false;
        p.newBlockSize = c.newSize;
        ASSERT_EQ(run_Format_Unit(&dev, false, p), STATUS_SUCCESS);
        ASSERT_EQ(drive->modeSelects.size(), 1u);
        const sim::Bytes& select = drive->modeSelects[0];
        const size_t countWidth = c.shortDescriptor ? 4 : 8;
        ASSERT_EQ(select.size(), 8 + (c.shortDescriptor ? 8u : 16u));
        EXPECT_EQ(sim::Bytes(select.begin() + 8, select.begin() + 8 + static_cast<long>(countWidth)),
                  sim::Bytes(countWidth, 0xFF));
        EXPECT_EQ(sim::Bytes(select.end() - static_cast<long>(c.blockLength.size()), select.end()), c.blockLength);
        EXPECT_EQ(drive->spec.logicalBlockSize, c.newSize);
    }
}

// The progress of a running format is read only from a REQUEST SENSE that
// came back: without the sense key, ASC and ASCQ (fixed sense through byte
// 13) there is no answer, and without the progress bytes 16-17 how far the
// format has gone could not be read; neither is a state or 0%. The format
// runs half way (two of four reads left).
TEST_F(FormatUnit, ProgressOnlyFromTheSenseThatCameBack)
{
    struct cutCase
    {
        const char* what;
        int32_t returned;   // bytes REQUEST SENSE moves; -1: all
        opStatus status;
        double percent;
    };
    const std::vector<cutCase> cases {
        {"whole", -1, STATUS_IN_PROGRESS, 50.0},
        {"the progress the last bytes back", 18, STATUS_IN_PROGRESS, 50.0},
        {"one byte short of the progress", 17, STATUS_FAILURE, 0.0},
        {"the codes without the progress", 14, STATUS_FAILURE, 0.0},
        {"one byte short of the ASCQ", 13, STATUS_FAILURE, 0.0},
        {"the response code only", 1, STATUS_FAILURE, 0.0},
        {"nothing", 0, STATUS_FAILURE, 0.0},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& running = open_Drive();
        drive->formatProgressReads = 4;
        drive->formatProgressReadsLeft = 2;
        if (c.returned >= 0)
        {
            drive->add_Fault(
                sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Scsi(SCSI_REQUEST_SENSE).times(1));
        }
        double percent = 1.0;
        EXPECT_EQ(get_Format_Unit_Progress(&running, &percent), c.status);
        EXPECT_EQ(percent, c.percent);
    }
}

// A new block size is written only over a header and block descriptor that
// came back whole: a MODE SENSE cut anywhere in them sends no MODE SELECT and
// no FORMAT UNIT (an unreadable descriptor: not supported).
TEST_F(FormatUnit, NoBlockDescriptorEditedFromACutAnswer)
{
    struct cutCase
    {
        const char* what;
        bool shortDescriptor;   // the drive refuses LLBAA: MODE SENSE (10) of 16 bytes
        uint32_t returned;
    };
    const std::vector<cutCase> cases {
        {"long descriptor: header only", false, 8},
        {"long descriptor: one byte short of the block length", false, 23},
        {"long descriptor: header cut before the descriptor length", false, 7},
        {"short descriptor: header only", true, 8},
        {"short descriptor: one byte short of the block length", true, 15},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive();
        if (c.shortDescriptor)
        {
            drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x5A).times(1));
        }
        drive->add_Fault(sim::short_Transfer_Fault(c.returned).on_Scsi(0x5A));
        runFormatUnitParameters p = default_Format();
        p.currentBlockSize = false;
        p.newBlockSize = 4096;
        EXPECT_EQ(run_Format_Unit(&dev, false, p), STATUS_NOT_SUPPORTED);
        EXPECT_TRUE(drive->modeSelects.empty());
        EXPECT_TRUE(cdbs(SCSI_FORMAT_UNIT).empty());
        EXPECT_EQ(drive->spec.logicalBlockSize, 512u);
    }
}
