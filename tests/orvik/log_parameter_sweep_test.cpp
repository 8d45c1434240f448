// Every reader of a SCSI log page takes each parameter by its code and each
// field only where that parameter's own length holds it. Swept over every
// page the programs read (-i's pages, the self-test, background scan and
// pending pages the clean and the repair read, the SMART check's page, the
// self-test progress, the format status, the maker's device statistics and
// workload log): each field read from a page whole, from its parameter cut to
// length 0 and one byte short of the field, with the parameter missing, and
// with it placed after another parameter. Every value comes from its own
// parameter, or is "Not Reported" (or the other source stands: the
// temperature of page 2Fh, the byte counters of pages 02h and 03h, the older
// self-test), and no list the clean or the repair reads loses an entry that
// a whole parameter after a short one names. Again with the page's
// parameters reversed, a vendor's parameter first, on a drive that honours
// the parameter pointer and on one that sends the page from its start: the
// expected values are the fixture's own, wherever their parameters stand.
// Then, through orvik, drives whose pages once misled a reader.
#include "orvik_exit_codes.h"
#include "orvik_in_process.h"
#include "orvik_settings.h"

#include "background_scan.h"
#include "byte_order.h"
#include "defect_repair.h"
#include "drive_info.h"
#include "dst_operations.h"
#include "format_unit.h"
#include "korvane_device_statistics.h"
#include "korvane_event_logs.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_event_logs.h"
#include "sim_host.h"
#include "checked_allocation.h"
#include "smart_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
using sim::Bytes;

struct tParameter
{
    uint16_t code;
    Bytes data;
};

using sim::be_Bytes;
using sim::joined_Bytes;

// A log page of the page (and subpage, SPF set when not 0) key names: its
// header, then each parameter with control byte 03h and its own length.
Bytes page_Of(uint16_t key, const std::vector<tParameter>& parameters)
{
    const auto subpage = static_cast<uint8_t>(key & 0xFF);
    Bytes page = {static_cast<uint8_t>((key >> 8) | (subpage != 0 ? 0x40 : 0)), subpage, 0, 0};
    for (const tParameter& parameter : parameters)
    {
        page.insert(page.end(), {static_cast<uint8_t>(parameter.code >> 8), static_cast<uint8_t>(parameter.code),
                                 0x03, static_cast<uint8_t>(parameter.data.size())});
        page.insert(page.end(), parameter.data.begin(), parameter.data.end());
    }
    sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
    return page;
}

enum class eShape
{
    Whole,
    LengthZero,
    OneByteShort,   // of the field read
    Missing,
    AfterAnother,
};

const char* shape_Name(eShape shape)
{
    switch (shape)
    {
    case eShape::Whole: return "whole";
    case eShape::LengthZero: return "length 0";
    case eShape::OneByteShort: return "one byte short of the field";
    case eShape::Missing: return "missing";
    case eShape::AfterAnother: return "placed after another parameter";
    }
    return "";
}

constexpr eShape SHAPES[] = {eShape::Whole, eShape::LengthZero, eShape::OneByteShort, eShape::Missing,
                             eShape::AfterAnother};

// One field a reader takes from a parameter: where it lies (offset and width
// counted from the parameter's first header byte), and the page as the
// reader asks for it (parameter pointer and allocation length).
struct tField
{
    uint16_t target;
    size_t offset;
    size_t width;
};

struct tAsked
{
    uint16_t pointer;
    uint32_t allocation;
};

// From the first parameter, at the whole-page allocation (FFFCh).
constexpr tAsked WHOLE_PAGE = {0x0000, 0xFFFC};

// The parameters of the page in the shape asked. Placed after another: the
// other parameter where the target stood, the target right after it (an
// other parameter the page holds already moves there).
std::vector<tParameter> shaped(const std::vector<tParameter>& whole, const tField& field, const tParameter& other,
                               eShape shape)
{
    std::vector<tParameter> parameters;
    size_t at = whole.size();
    for (const tParameter& parameter : whole)
    {
        if (parameter.code == field.target)
        {
            at = parameters.size();
            tParameter changed = parameter;
            switch (shape)
            {
            case eShape::LengthZero: changed.data.clear(); break;
            case eShape::OneByteShort: changed.data.resize(field.offset - 4 + field.width - 1); break;
            default: break;
            }
            if (shape != eShape::Missing && shape != eShape::AfterAnother)
            {
                parameters.push_back(changed);
            }
            continue;
        }
        if (shape == eShape::AfterAnother && parameter.code == other.code)
        {
            continue;
        }
        parameters.push_back(parameter);
    }
    if (shape == eShape::AfterAnother)
    {
        const auto target = std::find_if(whole.begin(), whole.end(),
                                         [&](const tParameter& p) { return p.code == field.target; });
        parameters.insert(parameters.begin() + static_cast<std::ptrdiff_t>(std::min(at, parameters.size())),
                          {other, *target});
    }
    return parameters;
}

// Whether the field comes back to a reader that asks as given: a drive that
// honours the parameter pointer answers the parameters whose code is at
// least the pointer, in the page's order, one that ignores it the page from
// its start; either up to the allocation length.
bool field_Comes_Back(const std::vector<tParameter>& parameters, const tField& field, const tAsked& asked,
                      bool honoursPointer)
{
    size_t at = 4;
    for (const tParameter& parameter : parameters)
    {
        if (honoursPointer && parameter.code < asked.pointer)
        {
            continue;
        }
        if (parameter.code == field.target)
        {
            return field.offset - 4 + field.width <= parameter.data.size() &&
                   at + field.offset + field.width <= asked.allocation;
        }
        at += 4 + parameter.data.size();
    }
    return false;
}

// The value a row reads, as text: a line of -i, a list, a record's field.
using tRead = std::function<std::optional<std::string>(tDevice*)>;

struct tSweepRow
{
    const char* name;
    uint16_t key;             // page << 8 | subpage
    tAsked asked;             // as the reader asks for the page
    std::vector<tParameter> parameters;   // the page whole
    tParameter other;         // the parameter the target is placed after
    tField field;
    tRead read;
    std::string own;          // the value read from the target's own field
    std::optional<std::string> fallback;   // without it: empty, nothing is shown
    bool fallbackMayVanish = false;         // the whole block may go with the parameter
    std::function<void(sim::SimDriveSpec&)> edit = nullptr;   // the rest of the drive
    std::function<void(sim::SimDriveSpec&, const Bytes&)> install = nullptr;   // null: into scsiLogPages
    // A counter as wide as its parameter: one byte short it is still a value,
    // this one (the target's bytes but its last, most significant first).
    std::optional<std::string> oneByteShort = std::nullopt;
    // Where the value without the target depends on the page's order (the
    // first defect a page without its count holds): worked out from the
    // parameters as the page holds them.
    std::function<std::optional<std::string>(const std::vector<tParameter>&)> fallbackOf = nullptr;
    bool anyOrder = true;   // the page may be laid out in any order, with a vendor's parameter first
};

// The maker's SAS drive, answering LOG SENSE from the parameter pointer on.
sim::SimDriveSpec sweep_Drive()
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.logSenseFromParameterPointer = true;
    return spec;
}

void make_Solid_State(sim::SimDriveSpec& spec)
{
    spec.rotationRate = 1;   // the block device characteristics page is built again for it
    spec.vpdPages.erase(0xB1);
}

// The -i report of the drive, and the value of the line that starts with the
// label (the rest of the line), empty when no such line is printed.
tRead info_Line(std::string label)
{
    return [label](tDevice* device) -> std::optional<std::string> {
        driveInformationSAS_SATA info{};
        EXPECT_EQ(get_SCSI_Drive_Information(device, &info), STATUS_SUCCESS);
        testing::internal::CaptureStdout();
        print_SAS_SATA_Device_Information(&info);
        const std::string report = testing::internal::GetCapturedStdout();
        const size_t at = report.find(label);
        if (at == std::string::npos)
        {
            return std::nullopt;
        }
        const size_t from = at + label.size();
        return report.substr(from, report.find('\n', from) - from);
    };
}

std::string status_Text(opStatus status)
{
    switch (status)
    {
    case STATUS_SUCCESS: return "success";
    case STATUS_FAILURE: return "failure";
    case STATUS_NOT_SUPPORTED: return "not supported";
    default: return "status " + std::to_string(static_cast<int>(status));
    }
}

std::string lbas_Text(std::vector<uint64_t> lbas)
{
    std::sort(lbas.begin(), lbas.end());
    std::string text;
    for (const uint64_t lba : lbas)
    {
        text += (text.empty() ? "" : ",") + std::to_string(lba);
    }
    return text;
}

using tListReader = opStatus (*)(tDevice*, pendingDefect*, uint32_t*, uint32_t);

tRead list_Of(tListReader reader)
{
    return [reader](tDevice* device) -> std::optional<std::string> {
        std::vector<pendingDefect> list(64);
        uint32_t count = 0;
        const opStatus status = reader(device, list.data(), &count, static_cast<uint32_t>(list.size()));
        std::vector<uint64_t> lbas;
        for (uint32_t index = 0; index < count; ++index)
        {
            lbas.push_back(list[index].lba);
        }
        return status_Text(status) + " " + lbas_Text(lbas);
    };
}

opStatus dst_List(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity)
{
    return get_LBAs_From_DST_Log(device, list, count, capacity);
}
opStatus scan_List(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity)
{
    return get_LBAs_From_SCSI_Background_Scan_Log(device, list, count, capacity);
}
opStatus pending_List(tDevice* device, pendingDefect* list, uint32_t* count, uint32_t capacity)
{
    return get_LBAs_From_Pending_List(device, list, count, capacity);
}

// A format status counter: its value, or none when not valid.
tRead format_Counter(bool formatStatus::*valid, uint64_t (*value)(const formatStatus&))
{
    return [valid, value](tDevice* device) -> std::optional<std::string> {
        formatStatus status{};
        EXPECT_EQ(get_Format_Status(device, &status), STATUS_SUCCESS);
        return status.*valid ? std::optional<std::string>(std::to_string(value(status))) : std::nullopt;
    };
}

// A statistic of the maker's SCSI device statistics: its value, or none.
tRead device_Statistic(size_t index)
{
    return [index](tDevice* device) -> std::optional<std::string> {
        korvaneScsiDeviceStatistics statistics{};
        EXPECT_EQ(get_Korvane_SCSI_DeviceStatistics(device, &statistics), STATUS_SUCCESS);
        const korvaneStatistic& statistic = statistics.statistic[index];
        return statistic.valid ? std::optional<std::string>(std::to_string(statistic.value)) : std::nullopt;
    };
}

// A self-test result parameter: test code and result, number, stamp, first
// failure, sense key, ASC, ASCQ, vendor byte.
Bytes result(uint8_t testAndResult, uint8_t number, uint16_t stamp, uint64_t lba, uint8_t key, uint8_t asc,
             uint8_t ascq)
{
    const auto vendor = static_cast<uint8_t>(0xA0 + number);
    return joined_Bytes({{testAndResult, number}, be_Bytes(stamp, 2), be_Bytes(lba, 8), {key, asc, ascq, vendor}});
}

// A background scan result: power-on minutes, reassign status and sense key,
// ASC, ASCQ, vendor bytes, the LBA.
Bytes scan_Result(uint32_t minutes, uint64_t lba)
{
    return joined_Bytes({be_Bytes(minutes, 4), {0x13, 0x11, 0x00}, Bytes(5, 0), be_Bytes(lba, 8)});
}

// A defect of the pending defects page: power-on hours, the LBA.
Bytes defect(uint32_t hours, uint64_t lba)
{
    return joined_Bytes({be_Bytes(hours, 4), be_Bytes(lba, 8)});
}

// The background scan status: power-on minutes (21000 h), reserved, status,
// scans, progress, scans performed, medium scan parameter count.
Bytes scan_Status()
{
    return joined_Bytes({be_Bytes(21000 * 60, 4), {0x00, 0x01}, be_Bytes(3, 2), be_Bytes(0, 2), be_Bytes(7, 2), Bytes(2, 0)});
}

// The pending list of a page without its count: the first defect the page
// holds (codes 0001h-F000h, hours in bytes 0-3 and the LBA in bytes 4-11 of
// a 12-byte defect), in the page's order.
std::optional<std::string> first_Defect_Only(const std::vector<tParameter>& parameters)
{
    for (const tParameter& parameter : parameters)
    {
        if (parameter.code >= 0x0001 && parameter.code <= 0xF000 && parameter.data.size() >= 12)
        {
            return "success " + std::to_string(get_Be(parameter.data, 4, 8));
        }
    }
    return std::string("success ");
}

std::vector<tSweepRow> sweep_Rows()
{
    // Page 0Dh: the temperature (41) and the reference temperature (60);
    // page 2Fh beside it holds 38.
    const std::vector<tParameter> temperature = {{0x0000, {0x00, 41}}, {0x0001, {0x00, 60}}};
    // Page 0Dh/01h: temperature now 30, highest 55, lowest 12; relative
    // humidity now 45, highest 70, lowest 20.
    const std::vector<tParameter> environment = {{0x0000, {0x00, 30, 55, 12}}, {0x0100, {0x00, 45, 70, 20}}};
    const auto with_Temperature_41 = [temperature](sim::SimDriveSpec& spec) {
        spec.scsiLogPages[0x0D00] = page_Of(0x0D00, temperature);
    };
    // The newest self-test (0001h) failed on a read at 20500 h, first failure
    // 5003; the one before (0002h) was an extended test the host aborted at
    // 20000 h. The drive is at 21000 h.
    const std::vector<tParameter> selfTests = {{0x0001, result(0x27, 1, 20500, 5003, 0x03, 0x11, 0x00)},
                                               {0x0002, result(0x41, 2, 20000, UINT64_MAX, 0, 0, 0)}};
    // Two failed self-tests, each naming its first failure.
    const std::vector<tParameter> failedTests = {{0x0001, result(0x27, 1, 20500, 5003, 0x03, 0x11, 0x00)},
                                                 {0x0002, result(0x47, 2, 20000, 6003, 0x03, 0x11, 0x01)}};
    const std::vector<tParameter> scans = {{0x0000, scan_Status()},
                                           {0x0001, scan_Result(100 * 60, 7003)},
                                           {0x0002, scan_Result(200 * 60, 8003)}};
    const std::vector<tParameter> pending = {{0x0000, be_Bytes(2, 4)}, {0x0001, defect(9, 2003)}, {0x0002, defect(9, 3003)}};
    // The general access statistics: read and write commands, logical blocks
    // received (8e9, written) and transmitted (12e9, read), then the
    // processing intervals.
    const std::vector<tParameter> statistics = {
        {0x0001, joined_Bytes({be_Bytes(111, 8), be_Bytes(222, 8), be_Bytes(8000000000, 8), be_Bytes(12000000000, 8), Bytes(32, 0)})}};
    const std::vector<tParameter> exceptions = {{0x0000, {0x5D, 0x10, 38}}};
    const std::vector<tParameter> formatPage = {
        {0x0000, {0x00, 0x10, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x10}},   // long header, defect list length 16
        {0x0001, be_Bytes(11, 8)}, {0x0002, be_Bytes(22, 8)}, {0x0003, be_Bytes(33, 8)}, {0x0004, be_Bytes(44, 4)}};
    const std::vector<tParameter> deviceStatistics = {
        {0x0000, {0x00, 0x00, 38}}, {0x0040, joined_Bytes({be_Bytes(5, 4), be_Bytes(600, 4)})}, {0x0041, joined_Bytes({be_Bytes(7, 4), be_Bytes(800, 4)})}};
    const tParameter unread16 = {0x7FF0, {0xEE, 0xEE}};
    // The workload log's header parameter: the record total (2) in its bytes 22-25.
    Bytes workloadHeader(0x7C, 0);
    sim::put_Be_Bytes(workloadHeader, 18, 2, 4);
    // The format status page's parameters are not saved: DS set in byte 0.
    const auto format_Page = [](sim::SimDriveSpec& spec, const Bytes& page) {
        spec.scsiLogPages[0x0800] = page;
        spec.scsiLogPages[0x0800][0] |= 0x80;
    };

    std::vector<tSweepRow> rows = {
        // -i: every page read whole from its first parameter.
        // The total bytes processed is a counter as wide as its parameter:
        // one byte short, 3.5e12 / 256 = 13671875000 and 5e12 / 256 =
        // 19531250000 bytes.
        {"-i total bytes written (02h)", 0x0200, WHOLE_PAGE, {{0x0005, be_Bytes(3500000000000, 8)}},
         {0x0006, be_Bytes(1, 8)}, {0x0005, 4, 8}, info_Line("\tTotal Bytes Written "), "(TB): 3.50",
         "(B): Not Reported", false, nullptr, nullptr, "(GB): 13.67"},
        {"-i total bytes read (03h)", 0x0300, WHOLE_PAGE, {{0x0005, be_Bytes(5000000000000, 8)}},
         {0x0006, be_Bytes(1, 8)}, {0x0005, 4, 8}, info_Line("\tTotal Bytes Read "), "(TB): 5.00", "(B): Not Reported",
         false, nullptr, nullptr, "(GB): 19.53"},
        {"-i temperature (0Dh)", 0x0D00, WHOLE_PAGE, temperature, {0x0001, {0x00, 60}}, {0x0000, 5, 1},
         info_Line("\t\tCurrent Temperature (C): "), "41", "38"},
        {"-i environmental temperature now (0Dh/01h)", 0x0D01, WHOLE_PAGE, environment,
         {0x0001, {0x00, 0x11, 0x22, 0x33}}, {0x0000, 5, 1}, info_Line("\t\tCurrent Temperature (C): "), "30", "41",
         false, with_Temperature_41},
        {"-i environmental temperature highest (0Dh/01h)", 0x0D01, WHOLE_PAGE, environment,
         {0x0001, {0x00, 0x11, 0x22, 0x33}}, {0x0000, 6, 1}, info_Line("\t\tHighest Temperature (C): "), "55",
         "Not Reported", false, with_Temperature_41},
        {"-i environmental temperature lowest (0Dh/01h)", 0x0D01, WHOLE_PAGE, environment,
         {0x0001, {0x00, 0x11, 0x22, 0x33}}, {0x0000, 7, 1}, info_Line("\t\tLowest Temperature (C): "), "12",
         "Not Reported", false, with_Temperature_41},
        {"-i humidity now (0Dh/01h)", 0x0D01, WHOLE_PAGE, environment, {0x0101, {0x00, 0x11, 0x22, 0x33}},
         {0x0100, 5, 1}, info_Line("\t\tCurrent Humidity (%): "), "45", std::nullopt},
        {"-i humidity highest (0Dh/01h)", 0x0D01, WHOLE_PAGE, environment, {0x0101, {0x00, 0x11, 0x22, 0x33}},
         {0x0100, 6, 1}, info_Line("\t\tHighest Humidity (%): "), "70", "Not Reported", true},
        {"-i humidity lowest (0Dh/01h)", 0x0D01, WHOLE_PAGE, environment, {0x0101, {0x00, 0x11, 0x22, 0x33}},
         {0x0100, 7, 1}, info_Line("\t\tLowest Humidity (%): "), "20", "Not Reported", true},
        {"-i date of manufacture (0Eh)", 0x0E00, WHOLE_PAGE, {{0x0001, {'2', '0', '2', '1', '0', '7'}}},
         {0x0002, {'2', '0', '2', '2', '0', '5'}}, {0x0001, 4, 6}, info_Line("\tDate Of Manufacture: "),
         "Week 7, 2021", std::nullopt},
        {"-i utilization (0Eh/01h)", 0x0E01, WHOLE_PAGE, {{0x0000, be_Bytes(0x1234, 2)}}, {0x0001, be_Bytes(0x0999, 2)},
         {0x0000, 4, 2}, info_Line("\tDrive Reported Utilization (%): "), "4.6600", std::nullopt},
        {"-i percentage used (11h)", 0x1100, WHOLE_PAGE, {{0x0001, {0, 0, 0, 7}}}, {0x0002, {0, 0, 0, 9}},
         {0x0001, 7, 1}, info_Line("\tPercentage Used Endurance Indicator (%): "), "7.00000", "Not Reported", false,
         make_Solid_State},
        {"-i power-on hours (15h)", 0x1500, WHOLE_PAGE, scans, {0x0001, scan_Result(100 * 60, 7003)},
         {0x0000, 4, 4}, info_Line("\tPower On Hours: "), "21000.00", "Not Reported"},
        {"-i logical blocks written (19h)", 0x1900, WHOLE_PAGE, statistics, {0x0002, be_Bytes(1, 8)}, {0x0001, 20, 8},
         info_Line("\tTotal Bytes Written "), "(TB): 4.10", "(TB): 3.50"},
        {"-i logical blocks read (19h)", 0x1900, WHOLE_PAGE, statistics, {0x0002, be_Bytes(1, 8)}, {0x0001, 28, 8},
         info_Line("\tTotal Bytes Read "), "(TB): 6.14", "(TB): 5.00"},
        {"-i informational exception (2Fh)", 0x2F00, WHOLE_PAGE, exceptions, {0x0001, {0, 0, 0}}, {0x0000, 4, 1},
         info_Line("\tSMART Status: "), "Tripped", "Unknown or Not Supported"},
        {"-i most recent temperature (2Fh)", 0x2F00, WHOLE_PAGE, exceptions, {0x0001, {0, 0, 0}}, {0x0000, 6, 1},
         info_Line("\t\tCurrent Temperature (C): "), "38", "Not Reported", false,
         [](sim::SimDriveSpec& spec) { spec.scsiLogPages.erase(0x0D00); }},
        {"-i the maker's endurance (3Ch)", 0x3C00, WHOLE_PAGE, {{0x8004, be_Bytes(123456, 4)}}, {0x8005, be_Bytes(999, 4)},
         {0x8004, 4, 4}, info_Line("\tPercentage Used Endurance Indicator (%): "), "12.34560", "Not Reported", false,
         make_Solid_State},
        {"-i FARM signature (3Dh/03h)", 0x3D03, WHOLE_PAGE, {{0x0000, be_Bytes(UINT64_C(0xC0004641524D4552), 8)}},
         {0x0001, be_Bytes(UINT64_C(0xC0004641524D4552), 8)}, {0x0000, 4, 8},
         info_Line("\t\tField Accessible Reliability Metrics (FARM)"), "", std::nullopt},
        // The newest self-test entry of -i: without 0001h's entry the one
        // before (0002h) is the newest.
        {"-i newest self-test result (10h)", 0x1000, WHOLE_PAGE, selfTests, selfTests[1], {0x0001, 4, 4},
         info_Line("\t\tDST Status/Result: "), "0x7", "0x1"},
        {"-i newest self-test code (10h)", 0x1000, WHOLE_PAGE, selfTests, selfTests[1], {0x0001, 4, 4},
         info_Line("\t\tDST Test run: "), "0x1", "0x2"},
        {"-i newest self-test stamp (10h)", 0x1000, WHOLE_PAGE, selfTests, selfTests[1], {0x0001, 4, 4},
         info_Line("\t\tTime since last DST (hours): "), "500.00", "1000.00"},
        {"-i newest self-test first failure (10h)", 0x1000, WHOLE_PAGE, selfTests, selfTests[1], {0x0001, 8, 8},
         info_Line("\t\tError occurred at LBA: "), "5003", std::nullopt},

        // The lists the clean and the repair read: a whole entry after a
        // short one stays in the list.
        {"self-test list, the newest failure", 0x1000, WHOLE_PAGE, failedTests, failedTests[1], {0x0001, 8, 8},
         list_Of(dst_List), "success 5003,6003", "success 6003"},
        {"self-test list, the newest entry's stamp", 0x1000, WHOLE_PAGE, failedTests, failedTests[1],
         {0x0001, 4, 4}, list_Of(dst_List), "success 5003,6003", "success 6003"},
        {"self-test list, the older failure", 0x1000, WHOLE_PAGE, failedTests, failedTests[0], {0x0002, 8, 8},
         list_Of(dst_List), "success 5003,6003", "success 5003"},
        {"background scan list, the first result", 0x1500, WHOLE_PAGE, scans, scans[2], {0x0001, 4, 20},
         list_Of(scan_List), "success 7003,8003", "success 8003"},
        {"background scan list, the second result", 0x1500, WHOLE_PAGE, scans, scans[1], {0x0002, 4, 20},
         list_Of(scan_List), "success 7003,8003", "success 7003"},
        {"background scan list, the scan status", 0x1500, WHOLE_PAGE, scans, scans[1], {0x0000, 4, 4},
         list_Of(scan_List), "success 7003,8003", "success 7003,8003"},
        {"pending list, the first defect", 0x1501, WHOLE_PAGE, pending, pending[2], {0x0001, 4, 12},
         list_Of(pending_List), "success 2003,3003", "success 3003"},
        {"pending list, the second defect", 0x1501, WHOLE_PAGE, pending, pending[1], {0x0002, 4, 12},
         list_Of(pending_List), "success 2003,3003", "success 2003"},
        // Without its count (a count parameter too short, missing, or after a
        // defect) a read takes one defect; the clean reads the list again
        // after each pass and takes the next one then.
        {"pending list, the count", 0x1501, WHOLE_PAGE, pending, pending[1], {0x0000, 4, 4},
         list_Of(pending_List), "success 2003,3003", "success 2003", false, nullptr, nullptr, std::nullopt,
         first_Defect_Only},

        // The SMART check: without the informational exception the drive's
        // own answer (REQUEST SENSE, no sense) stands.
        {"SMART check (2Fh)", 0x2F00, WHOLE_PAGE, exceptions, {0x0001, {0, 0, 0}}, {0x0000, 4, 2},
         [](tDevice* device) -> std::optional<std::string> {
             smartTripInfo trip{};
             return status_Text(scsi_SMART_Check(device, &trip));
         },
         "failure", "success"},
        // The self-test progress: the newest result the page holds.
        {"self-test progress (10h)", 0x1000, WHOLE_PAGE, selfTests, selfTests[1], {0x0001, 4, 1},
         [](tDevice* device) -> std::optional<std::string> {
             uint32_t percent = 0;
             uint8_t status = 0xFF;
             const opStatus read = get_DST_Progress(device, &percent, &status);
             return status_Text(read) + " " + std::to_string(status);
         },
         "success 7", "success 1"},
        // The format status page: each counter from its own parameter.
        {"format status, the last format's parameters (08h)", 0x0800, WHOLE_PAGE, formatPage, unread16,
         {0x0000, 4, 4},
         [](tDevice* device) -> std::optional<std::string> {
             ::formatStatus status{};
             EXPECT_EQ(get_Format_Status(device, &status), STATUS_SUCCESS);
             if (!status.lastFormatParametersValid)
             {
                 return std::nullopt;
             }
             return "defect list " + std::to_string(status.defectListLength) + " exponent " +
                    std::to_string(status.protectionIntervalExponent);
         },
         "defect list 16 exponent 12", std::nullopt, false, nullptr, format_Page},
        {"format status, grown defects (08h)", 0x0800, WHOLE_PAGE, formatPage, unread16, {0x0001, 4, 8},
         format_Counter(&formatStatus::grownDefectsDuringCertificationValid,
                        [](const ::formatStatus& s) { return s.grownDefectsDuringCertification; }),
         "11", std::nullopt, false, nullptr, format_Page},
        {"format status, block reassigns (08h)", 0x0800, WHOLE_PAGE, formatPage, unread16, {0x0002, 4, 8},
         format_Counter(&formatStatus::totalBlockReassignsDuringFormatValid,
                        [](const ::formatStatus& s) { return s.totalBlockReassignsDuringFormat; }),
         "22", std::nullopt, false, nullptr, format_Page},
        {"format status, new blocks reassigned (08h)", 0x0800, WHOLE_PAGE, formatPage, unread16, {0x0003, 4, 8},
         format_Counter(&formatStatus::totalNewBlocksReassignedValid,
                        [](const ::formatStatus& s) { return s.totalNewBlocksReassigned; }),
         "33", std::nullopt, false, nullptr, format_Page},
        {"format status, power-on minutes (08h)", 0x0800, WHOLE_PAGE, formatPage, unread16, {0x0004, 4, 4},
         format_Counter(&formatStatus::powerOnMinutesSinceFormatValid,
                        [](const ::formatStatus& s) { return uint64_t{s.powerOnMinutesSinceFormat}; }),
         "44", std::nullopt, false, nullptr, format_Page},
        // The maker's device statistics in page 2Fh: a count, and its time.
        {"device statistics, a count (2Fh)", 0x2F00, WHOLE_PAGE, deviceStatistics, {0x0050, be_Bytes(1, 8)},
         {0x0040, 4, 4}, device_Statistic(0), "5", std::nullopt},
        {"device statistics, a count's time (2Fh)", 0x2F00, WHOLE_PAGE, deviceStatistics, {0x0050, be_Bytes(1, 8)},
         {0x0040, 8, 4}, device_Statistic(1), "600", std::nullopt},
        // The maker's workload log: the record total of its header parameter.
        {"workload log total (36h)", 0x3600, {0x0000, 4096}, {{0x0000, workloadHeader}},
         {0x0001, Bytes(8, 0x55)}, {0x0000, 22, 4},
         [](tDevice* device) -> std::optional<std::string> {
             uint8_t* buffer = nullptr;
             uint32_t size = 0;
             const opStatus status = pull_EPL_Log(device, EPL_FORM_EPL, nullptr, 0, nullptr, true, &buffer, &size);
             free_Aligned_Buffer(buffer);
             return status_Text(status);
         },
         "success", "not supported", false, nullptr,
         [](sim::SimDriveSpec& spec, const Bytes& page) {
             sim::add_Workload_Log(spec, page, {sim::wlm_Parameter(1, 0x3C), sim::wlm_Parameter(2, 0x3C)});
         },
         std::nullopt, nullptr, false},   // its parameter pointer indexes records: no page of any order
    };
    return rows;
}
} // namespace

namespace
{
// How a page is laid out around the shape of its target: the parameters in
// their order or the reverse, with or without a vendor's parameter first,
// on a drive that honours the parameter pointer or one that sends the page
// from its start.
struct tLayout
{
    bool reversed = false;
    bool vendorFirst = false;
    bool honoursPointer = true;
};

std::string layout_Name(const tLayout& layout)
{
    return std::string(layout.reversed ? "reversed" : "in order") + (layout.vendorFirst ? ", a vendor's first" : "") +
           (layout.honoursPointer ? ", pointer honoured" : ", from the page's start");
}

// A vendor's parameter of the page: a code no reader takes (the pending
// defects page's defects run to F000h, so its vendor's code lies past them),
// eight bytes that are no value of any field read.
tParameter vendor_Parameter(uint16_t key)
{
    return {static_cast<uint16_t>(key == 0x1501 ? 0xF800 : 0x8000), Bytes(8, 0xEE)};
}

// The row's value read from its page in this shape and layout, checked
// against the value SPC's layout of the page gives: the target's own value
// when it comes back whole, the other source (or none) when not.
void check_Row(const tSweepRow& row, eShape shape, const tLayout& layout)
{
    const std::vector<tParameter> inOrder = shaped(row.parameters, row.field, row.other, shape);
    std::vector<tParameter> parameters;
    if (layout.vendorFirst)
    {
        parameters.push_back(vendor_Parameter(row.key));
    }
    if (layout.reversed)
    {
        parameters.insert(parameters.end(), inOrder.rbegin(), inOrder.rend());
    }
    else
    {
        parameters.insert(parameters.end(), inOrder.begin(), inOrder.end());
    }
    sim::SimDriveSpec spec = sweep_Drive();
    spec.logSenseFromParameterPointer = layout.honoursPointer;
    if (row.edit)
    {
        row.edit(spec);
    }
    const Bytes page = page_Of(row.key, parameters);
    if (row.install)
    {
        row.install(spec, page);
    }
    else
    {
        spec.scsiLogPages[row.key] = page;
    }
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(spec);
    auto device = sim::new_Device_Record();
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    const std::optional<std::string> value = row.read(device.get());
    (void)close_Device_Handle(device.get());
    if (field_Comes_Back(parameters, row.field, row.asked, layout.honoursPointer))
    {
        EXPECT_EQ(value, std::optional<std::string>(row.own));
    }
    else if (shape == eShape::OneByteShort && row.oneByteShort)
    {
        EXPECT_EQ(value, row.oneByteShort);
    }
    else if (!(row.fallbackMayVanish && !value))
    {
        EXPECT_EQ(value, row.fallbackOf ? row.fallbackOf(parameters) : row.fallback);
    }
}
} // namespace

TEST(LogParameterSweep, EveryFieldFromItsOwnParameterOrNotReported)
{
    for (const tSweepRow& row : sweep_Rows())
    {
        for (const eShape shape : SHAPES)
        {
            SCOPED_TRACE(std::string(row.name) + ", " + shape_Name(shape));
            check_Row(row, shape, tLayout{});
        }
    }
}

// Every page of the sweep with its parameters in the reverse order, with a
// vendor's parameter first, on a drive that sends the page from its start
// whatever the parameter pointer and on one that honours it (every layout
// but the one above): each value is still its own parameter's, wherever
// that stands, with its parameter whole, one byte short of the field, or
// missing.
TEST(LogParameterSweep, EveryPageInAnyOrderOnEitherDrive)
{
    constexpr eShape LAYOUT_SHAPES[] = {eShape::Whole, eShape::OneByteShort, eShape::Missing};
    for (const tSweepRow& row : sweep_Rows())
    {
        if (!row.anyOrder)
        {
            continue;
        }
        for (const bool reversed : {false, true})
        {
            for (const bool vendorFirst : {false, true})
            {
                for (const bool honoursPointer : {false, true})
                {
                    const tLayout layout{reversed, vendorFirst, honoursPointer};
                    if (!reversed && !vendorFirst && honoursPointer)
                    {
                        continue;   // the sweep above
                    }
                    for (const eShape shape : LAYOUT_SHAPES)
                    {
                        SCOPED_TRACE(std::string(row.name) + ", " + shape_Name(shape) + ", " + layout_Name(layout));
                        check_Row(row, shape, layout);
                    }
                }
            }
        }
    }
}

namespace
{
// orvik on the maker's SAS drive with these log pages in place of its own.
struct tDriveRun
{
    tRun run;
    std::vector<sim::SimDrive::BlockWrite> writes;
    std::set<uint64_t> unreadable;
};

tDriveRun run_On(const std::map<uint16_t, Bytes>& pages, std::vector<std::string> arguments,
                 const std::set<uint64_t>& unreadable = {}, const std::vector<Bytes>& laterSelfTests = {},
                 bool honoursPointer = false, const std::function<void(sim::SimDriveSpec&)>& edit = nullptr)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string folder = host.root() + "/out";
    std::filesystem::create_directories(folder);
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.logSenseFromParameterPointer = honoursPointer;
    if (edit)
    {
        edit(spec);
    }
    for (const auto& [key, page] : pages)
    {
        spec.scsiLogPages[key] = page;
    }
    sim::SimDrive& drive = host.add_Drive(spec);
    drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
    drive.unreadableLbas = unreadable;
    drive.nextSelfTestResultsPages.assign(laterSelfTests.begin(), laterSelfTests.end());
    arguments.insert(arguments.begin(), {"-d", "/dev/sg0"});
    arguments.insert(arguments.end(), {"--outputPath", folder, "-v", "1"});
    tDriveRun outcome;
    outcome.run = run_Orvik(arguments);
    outcome.writes = drive.writes;
    outcome.unreadable = drive.unreadableLbas;
    return outcome;
}

// A clean that found LBA 5003, which did not read: it rewrote that physical
// sector (LBAs 5000-5007) and nothing else, the LBA reads again, and the
// clean ends in success with the LBA in its report.
void expect_Sector_Of_5003_Rewritten(const tDriveRun& cleaned)
{
    EXPECT_EQ(cleaned.run.status, UTIL_EXIT_NO_ERROR) << cleaned.run.out;
    ASSERT_EQ(cleaned.writes.size(), 1u) << cleaned.run.out;
    EXPECT_EQ(cleaned.writes[0].lba, 5000u);
    EXPECT_EQ(cleaned.writes[0].blocks, 8u);
    EXPECT_TRUE(cleaned.unreadable.empty());
    EXPECT_FALSE(contains(cleaned.run.out, "No bad LBAs detected during Korvane Clean.")) << cleaned.run.out;
    EXPECT_TRUE(contains(cleaned.run.out, "Korvane Clean completed successfully.")) << cleaned.run.out;
}
} // namespace

// The self-test results page of a SAS drive whose first parameter (0001h)
// has a length of 0, followed by 0002h: a short test whose read element
// failed (result 7) at 20000 h, first failure at LBA 5003, sense 03h/11h/00h.
// LBA 5003 does not read. The clean finds that failure and rewrites the
// physical sector of LBA 5003 (LBAs 5000-5007); the closing self-test then
// passes.
TEST(LogParameterWhyRows, TheCleanFindsTheFailedSelfTestAfterAnEmptyResult)
{
    const Bytes failed = page_Of(0x1000, {{0x0001, {}}, {0x0002, result(0x27, 1, 20000, 5003, 0x03, 0x11, 0x00)}});
    const Bytes passed = page_Of(0x1000, {{0x0001, result(0x10, 2, 21000, UINT64_MAX, 0, 0, 0)},
                                          {0x0002, result(0x27, 1, 20000, 5003, 0x03, 0x11, 0x00)}});
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    expect_Sector_Of_5003_Rewritten(
        run_On({{0x1000, failed}}, {"--korvaneClean", "--confirm", confirm}, {5003}, {passed}));
}

// -i on drives whose pages once misled it. Page 0Dh whose temperature parameter
// (0000h) has a length of 0 or 1, or is missing, beside the reference
// temperature (0001h, 60): the current temperature is page 2Fh's 38, never
// the next parameter's header nor the reference. Page 15h whose status
// parameter (0000h) has a length of 0, then a result: no power-on time and no
// workload rate (the drive is at 21000 h; the result's header would read as
// 1105.40 h). Page 10h whose first result has a length of 0, then 0002h's
// failed test (result 7 at 20000 h, LBA 5003): that test is the newest.
TEST(LogParameterWhyRows, InfoShowsEachValueFromItsOwnParameter)
{
    const Bytes reference = page_Of(0x0D00, {{0x0001, {0x00, 60}}});
    const Bytes scanResult = joined_Bytes({be_Bytes(21000 * 60, 4), {0x13, 0x11, 0x00}, Bytes(5, 0), be_Bytes(7003, 8)});
    const struct
    {
        const char* name;
        std::map<uint16_t, Bytes> pages;
        std::vector<std::string> lines;
    } rows[] = {
        {"temperature parameter of length 0", {{0x0D00, page_Of(0x0D00, {{0x0000, {}}, {0x0001, {0x00, 60}}})}},
         {"\t\tCurrent Temperature (C): 38\n"}},
        {"temperature parameter of length 1", {{0x0D00, page_Of(0x0D00, {{0x0000, {0x00}}, {0x0001, {0x00, 60}}})}},
         {"\t\tCurrent Temperature (C): 38\n"}},
        {"only the reference temperature", {{0x0D00, reference}}, {"\t\tCurrent Temperature (C): 38\n"}},
        {"background scan status of length 0, then a result",
         {{0x1500, page_Of(0x1500, {{0x0000, {}}, {0x0001, scanResult}})}},
         {"\tPower On Time: Not Reported\n", "\tPower On Hours: Not Reported\n",
          "\tAnnualized Workload Rate (TB/yr): Not Reported\n"}},
        {"first self-test result of length 0, then a failed one",
         {{0x1000, page_Of(0x1000, {{0x0001, {}}, {0x0002, result(0x27, 1, 20000, 5003, 0x03, 0x11, 0x00)}})}},
         {"\t\tTime since last DST (hours): 1000.00\n\t\tDST Status/Result: 0x7\n\t\tDST Test run: 0x1\n"
          "\t\tError occurred at LBA: 5003\n"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const tDriveRun shown = run_On(row.pages, {"-i"});
        EXPECT_EQ(shown.run.status, UTIL_EXIT_NO_ERROR);
        for (const std::string& line : row.lines)
        {
            EXPECT_TRUE(contains(shown.run.out, line)) << line << "\n" << shown.run.out;
        }
    }
}

namespace
{
const char* drive_Name(bool honoursPointer)
{
    return honoursPointer ? "a drive that honours the parameter pointer" : "a drive that sends the page from its start";
}

// Parameters of 4-byte counters with these codes and values.
std::vector<tParameter> counters(std::initializer_list<std::pair<uint16_t, uint64_t>> values)
{
    std::vector<tParameter> parameters;
    for (const auto& [code, value] : values)
    {
        parameters.push_back({code, be_Bytes(value, 4)});
    }
    return parameters;
}
} // namespace

// -i on pages laid out as drives lay them out: out of order, a vendor's
// parameter first, a counter wider than 8 bytes; each on a drive that
// honours the parameter pointer and on one that sends the page from its
// start. The maker's SAS drive has written 3.5e12 and read 5e12 bytes in
// 21000 power-on hours: 8.5 TB in 1260000 minutes, 8.5 x 525600 / 1260000 =
// 3.5457 TB a year; its page 2Fh holds 38 degrees.
TEST(LogParameterWhyRows, PagesInAnyOrderShowEveryValueTheySent)
{
    // The error counters 0000h-0006h, the total bytes processed (0005h) after the others.
    const auto error_Counters = [](uint16_t key, uint64_t bytes) {
        std::vector<tParameter> parameters =
            counters({{0x0000, 11}, {0x0001, 12}, {0x0002, 13}, {0x0003, 14}, {0x0004, 15}, {0x0006, 16}});
        parameters.push_back({0x0005, be_Bytes(bytes, 8)});
        return page_Of(key, parameters);
    };
    // The background scan: a result (100 h) before the status (5000 h).
    const Bytes scanStatus = joined_Bytes({be_Bytes(5000 * 60, 4), {0x00, 0x01}, be_Bytes(3, 2), be_Bytes(0, 2), be_Bytes(7, 2), Bytes(2, 0)});
    const struct
    {
        const char* name;
        std::map<uint16_t, Bytes> pages;
        std::vector<std::string> lines;
        bool solidState = false;
    } rows[] = {
        {"02h and 03h with counters 0000h-0006h, 0005h last",
         {{0x0200, error_Counters(0x0200, 3500000000000)}, {0x0300, error_Counters(0x0300, 5000000000000)}},
         {"\tTotal Bytes Written (TB): 3.50\n", "\tTotal Bytes Read (TB): 5.00\n",
          "\tAnnualized Workload Rate (TB/yr): 3.55\n"}},
        {"2Fh with a vendor's parameter 0001h first, 0000h good",
         {{0x2F00, page_Of(0x2F00, {{0x0001, {0x5D, 0x10, 0x40}}, {0x0000, {0x00, 0x00, 38}}})}},
         {"\tSMART Status: Good\n"}},
        {"2Fh with a vendor's parameter 0001h first, 0000h naming a failure prediction",
         {{0x2F00, page_Of(0x2F00, {{0x0001, {0x00, 0x00, 0x40}}, {0x0000, {0x5D, 0x10, 38}}})}},
         {"\tSMART Status: Tripped\n"}},
        {"0Dh with a vendor's parameter 8000h first",
         {{0x0D00, page_Of(0x0D00, {{0x8000, {0x00, 99}}, {0x0000, {0x00, 41}}, {0x0001, {0x00, 60}}})}},
         {"\t\tCurrent Temperature (C): 41\n"}},
        {"15h with a result before the status",
         {{0x1500, page_Of(0x1500, {{0x0001, scan_Result(100 * 60, 7003)}, {0x0000, scanStatus}})}},
         {"\tPower On Hours: 5000.00\n"}},
        {"11h with a vendor's parameter first",
         {{0x1100, page_Of(0x1100, {{0x8000, {0, 0, 0, 50}}, {0x0001, {0, 0, 0, 7}}})}},
         {"\tPercentage Used Endurance Indicator (%): 7.00000\n"}, true},
        {"0Eh with the accounting date (0002h) before the date of manufacture (0001h)",
         {{0x0E00, page_Of(0x0E00, {{0x0002, {'2', '0', '2', '4', '0', '5'}}, {0x0001, {'2', '0', '2', '1', '0', '7'}}})}},
         {"\tDate Of Manufacture: Week 7, 2021\n"}},
        {"a 10-byte total bytes processed, its high bytes zero",
         {{0x0200, page_Of(0x0200, {{0x0005, joined_Bytes({Bytes(2, 0), be_Bytes(3500000000000, 8)})}})}},
         {"\tTotal Bytes Written (TB): 3.50\n"}},
        {"a 10-byte total bytes processed past 64 bits",
         {{0x0200, page_Of(0x0200, {{0x0005, joined_Bytes({{0x00, 0x01}, be_Bytes(3500000000000, 8)})}})}},
         {"\tTotal Bytes Written (B): Not Reported\n"}},
    };
    for (const auto& row : rows)
    {
        for (const bool honoursPointer : {false, true})
        {
            SCOPED_TRACE(std::string(row.name) + ", " + drive_Name(honoursPointer));
            const tDriveRun shown = run_On(row.pages, {"-i"}, {}, {}, honoursPointer,
                                           row.solidState ? make_Solid_State : std::function<void(sim::SimDriveSpec&)>{});
            EXPECT_EQ(shown.run.status, UTIL_EXIT_NO_ERROR);
            for (const std::string& line : row.lines)
            {
                EXPECT_TRUE(contains(shown.run.out, line)) << line << "\n" << shown.run.out;
            }
        }
    }
}

namespace
{
// A device on the maker's SAS drive with these pages in place of its own.
struct tPagedDevice
{
    tPagedDevice(const std::map<uint16_t, Bytes>& pages, bool honoursPointer) : host(make_Test_Scratch_Dir())
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.logSenseFromParameterPointer = honoursPointer;
        for (const auto& [key, page] : pages)
        {
            spec.scsiLogPages[key] = page;
        }
        host.add_Drive(spec);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    }
    ~tPagedDevice() { (void)close_Device_Handle(device.get()); }
    tPagedDevice(const tPagedDevice&) = delete;
    tPagedDevice& operator=(const tPagedDevice&) = delete;

    sim::SimHost host;
    std::unique_ptr<tDevice> device = sim::new_Device_Record();
};
} // namespace

// The SMART check of a page 2Fh whose vendor's parameter (0001h) comes first:
// the failure prediction 0000h names (ASC 5Dh, ASCQ 10h) is the trip.
TEST(LogParameterWhyRows, TheSmartCheckFindsTheFailurePredictionAfterAVendorsParameter)
{
    for (const bool honoursPointer : {false, true})
    {
        SCOPED_TRACE(drive_Name(honoursPointer));
        tPagedDevice paged({{0x2F00, page_Of(0x2F00, {{0x0001, {0x00, 0x00, 0x40}}, {0x0000, {0x5D, 0x10, 38}}})}},
                           honoursPointer);
        smartTripInfo trip{};
        EXPECT_EQ(run_SMART_Check(paged.device.get(), &trip), STATUS_FAILURE);
        EXPECT_TRUE(trip.tripDataValid);
        EXPECT_EQ(trip.additionalInformation.scsiSenseCode.asc, 0x5D);
        EXPECT_EQ(trip.additionalInformation.scsiSenseCode.ascq, 0x10);
    }
}

// The pending defects page with a defect before its count: [0001h LBA 2003]
// [0000h count 1]. The count and the list read it by one rule: one pending
// defect, LBA 2003.
TEST(LogParameterWhyRows, ThePendingCountAfterADefectIsOneAnswer)
{
    for (const bool honoursPointer : {false, true})
    {
        SCOPED_TRACE(drive_Name(honoursPointer));
        tPagedDevice paged({{0x1501, page_Of(0x1501, {{0x0001, defect(9, 2003)}, {0x0000, be_Bytes(1, 4)}})}},
                           honoursPointer);
        uint32_t count = 0;
        EXPECT_EQ(get_Pending_List_Count(paged.device.get(), &count), STATUS_SUCCESS);
        EXPECT_EQ(count, 1u);
        std::vector<pendingDefect> list(8);
        uint32_t listed = 0;
        EXPECT_EQ(get_LBAs_From_SCSI_Pending_List(paged.device.get(), list.data(), &listed,
                                                  static_cast<uint32_t>(list.size())),
                  STATUS_SUCCESS);
        ASSERT_EQ(listed, 1u);
        EXPECT_EQ(list[0].lba, 2003u);
        EXPECT_EQ(list[0].powerOnHours, 9u);
    }
}

// The background scan page with the scan status, a vendor's parameter
// (8000h), then a result naming LBA 5003, which does not read. The clean
// takes that result and rewrites the physical sector of LBA 5003 (LBAs
// 5000-5007); the closing self-test passes.
TEST(LogParameterWhyRows, TheCleanTakesTheScanResultAfterAVendorsParameter)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    const Bytes page = page_Of(
        0x1500, {{0x0000, scan_Status()}, {0x8000, Bytes(24, 0xEE)}, {0x0001, scan_Result(20500 * 60, 5003)}});
    for (const bool honoursPointer : {false, true})
    {
        SCOPED_TRACE(drive_Name(honoursPointer));
        expect_Sector_Of_5003_Rewritten(
            run_On({{0x1500, page}}, {"--korvaneClean", "--confirm", confirm}, {5003}, {}, honoursPointer));
    }
}

// The self-test results page whole: its twenty results sent oldest (0014h)
// first, after a vendor's parameter (8000h, 24 bytes), so the newest (0001h)
// stands at bytes 412-431, past the 404 bytes of twenty results alone. The
// newest is a short test whose read element failed (result 7) at 20500 h,
// first failure 5003; each older one (code n) a short test that completed at
// 20500 - 10 x (n - 1) h. Every result is an entry, newest first, and the
// progress is the newest result's.
TEST(LogParameterWhyRows, TwentySelfTestResultsAfterAVendorsParameter)
{
    std::vector<tParameter> parameters = {{0x8000, Bytes(24, 0xEE)}};
    for (uint16_t code = 0x0014; code >= 0x0001; --code)
    {
        const auto stamp = static_cast<uint16_t>(20500 - 10 * (code - 1));
        const auto number = static_cast<uint8_t>(code);
        parameters.push_back({code, code == 0x0001 ? result(0x27, number, stamp, 5003, 0x03, 0x11, 0x00)
                                                   : result(0x20, number, stamp, UINT64_MAX, 0, 0, 0)});
    }
    for (const bool honoursPointer : {false, true})
    {
        SCOPED_TRACE(drive_Name(honoursPointer));
        tPagedDevice paged({{0x1000, page_Of(0x1000, parameters)}}, honoursPointer);
        dstLogEntries entries{};
        ASSERT_EQ(get_DST_Log_Entries(paged.device.get(), &entries), STATUS_SUCCESS);
        ASSERT_EQ(entries.numberOfEntries, 20);
        EXPECT_EQ(entries.dstEntry[0].selfTestExecutionStatus, 0x70);
        EXPECT_EQ(entries.dstEntry[0].powerOnHours, 20500u);
        EXPECT_EQ(entries.dstEntry[0].lba, 5003u);
        EXPECT_EQ(entries.dstEntry[19].selfTestExecutionStatus, 0x00);
        EXPECT_EQ(entries.dstEntry[19].checkPointByte, 20);
        EXPECT_EQ(entries.dstEntry[19].powerOnHours, 20310u);
        uint32_t percent = 0;
        uint8_t status = 0xFF;
        EXPECT_EQ(get_DST_Progress(paged.device.get(), &percent, &status), STATUS_SUCCESS);
        EXPECT_EQ(status, 7);
    }
}

// The format status page (DS set) of a drive whose last format used a long
// parameter list header (defect list length 16) and counted 11 grown
// defects, 22 and 33 reassigned blocks, 44 minutes since. A vendor's
// parameter (8000h) before them, of length 0 or of 255 bytes (the page
// then runs to 319 bytes), tells nothing: every value is read. The format
// data parameter (0000h) of length 0, wherever it stands, tells of no
// format: nothing is reported. A page without it still gives its counters.
TEST(LogParameterWhyRows, TheFormatStatusByItsFormatDataParameter)
{
    const tParameter formatData = {0x0000, {0x00, 0x10, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x10}};
    const std::vector<tParameter> counted = {
        {0x0001, be_Bytes(11, 8)}, {0x0002, be_Bytes(22, 8)}, {0x0003, be_Bytes(33, 8)}, {0x0004, be_Bytes(44, 4)}};
    std::vector<tParameter> vendorFirst = {{0x8000, {}}, formatData};
    vendorFirst.insert(vendorFirst.end(), counted.begin(), counted.end());
    std::vector<tParameter> longVendorFirst = vendorFirst;
    longVendorFirst[0].data.assign(255, 0xEE);
    std::vector<tParameter> emptyFormatDataLast = counted;
    emptyFormatDataLast.push_back({0x0000, {}});
    const struct
    {
        const char* name;
        std::vector<tParameter> parameters;
        bool reported;
    } rows[] = {
        {"an empty vendor's parameter first", vendorFirst, true},
        {"a vendor's parameter of 255 bytes first", longVendorFirst, true},
        {"the format data parameter empty, after the counters", emptyFormatDataLast, false},
        {"the counters without a format data parameter", counted, true},
    };
    for (const auto& row : rows)
    {
        for (const bool honoursPointer : {false, true})
        {
            SCOPED_TRACE(std::string(row.name) + ", " + drive_Name(honoursPointer));
            Bytes page = page_Of(0x0800, row.parameters);
            page[0] |= 0x80;
            tPagedDevice paged({{0x0800, page}}, honoursPointer);
            ::formatStatus status{};
            ASSERT_EQ(get_Format_Status(paged.device.get(), &status), STATUS_SUCCESS);
            EXPECT_FALSE(status.lastFormatUnsuccessful);
            const bool hasFormatData = std::any_of(row.parameters.begin(), row.parameters.end(),
                                                [](const tParameter& p) { return p.code == 0x0000; });
            EXPECT_EQ(status.lastFormatParametersValid, row.reported && hasFormatData);
            EXPECT_EQ(status.grownDefectsDuringCertificationValid, row.reported);
            EXPECT_EQ(status.totalBlockReassignsDuringFormatValid, row.reported);
            EXPECT_EQ(status.totalNewBlocksReassignedValid, row.reported);
            EXPECT_EQ(status.powerOnMinutesSinceFormatValid, row.reported);
            if (row.reported && hasFormatData)
            {
                EXPECT_TRUE(status.longParameterHeader);
                EXPECT_EQ(status.defectListLength, 16u);
            }
            if (row.reported)
            {
                EXPECT_EQ(status.grownDefectsDuringCertification, 11u);
                EXPECT_EQ(status.totalBlockReassignsDuringFormat, 22u);
                EXPECT_EQ(status.totalNewBlocksReassigned, 33u);
                EXPECT_EQ(status.powerOnMinutesSinceFormat, 44u);
            }
        }
    }
}
