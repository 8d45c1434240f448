// Inputs of the Drive Health Check: product limits, the drive's age and the
// simulated errors; the folder and name of the health CSV.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "device_record.h"
#include "drive_family.h"
#include "drive_info.h"
#include "host_seams.h"
#include "number_input.h"
#include "orvik_health_metrics.h"
#include "orvik_health_result.h"
#include "orvik_sm2_health_check.h"
#include "secure_file.h"
#include "time_utils.h"
#include "vandrelisk_ident_cmd.h"

namespace
{
constexpr healthLimits STANDARD_CLASS{180.0, 198.0, 156.0, 182.0};
constexpr healthLimits PRO_CLASS{550.0, 605.0, 260.0, 286.0};
constexpr uint8_t STANDARD_WARRANTY_YEARS = 3;
constexpr uint8_t PRO_WARRANTY_YEARS = 5;

// A whole decimal number that fits the type, or nothing.
template <typename T> bool read_Decimal(std::string_view digits, T& value)
{
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    {
        return false;
    }
    const std::string text(digits);
    long number = 0;
    if (safe_atol(&number, text.c_str()) != 0 || number < 0 || number > static_cast<long>(std::numeric_limits<T>::max()))
    {
        return false;
    }
    value = static_cast<T>(number);
    return true;
}

// "%Y%W" of a calendar time: the year and the week of the year counted from
// the first Monday (00-53). Week 00 (the days before the first Monday) is no
// manufacture week and stays unknown.
manufactureWeek week_Of(const std::tm& time)
{
    char text[16] = {};
    if (std::strftime(text, sizeof(text), "%Y%W", &time) != 6)
    {
        return {0, 0};
    }
    const std::string_view view(text, 6);
    manufactureWeek result{0, 0};
    if (!read_Decimal(view.substr(0, 4), result.year) || !read_Decimal(view.substr(4, 2), result.week))
    {
        return {0, 0};
    }
    return result;
}

std::string_view trimmed(std::string_view text)
{
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\0'; };
    while (!text.empty() && blank(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

using tessaly_parser::healthMetric;
using enum tessaly_parser::healthMetric;

struct simulatedCode
{
    uint32_t code;
    healthMetric metric;
    int32_t level;
    bool warrantyReached; // also the service-time warning metric at 2
};

// Every simulated code and the levels it stands for; 201 sets two metrics.
constexpr simulatedCode SIMULATED_CODES[] = {
    {100, METRIC_MAX_TEMP, 1, false},               {101, METRIC_CRC, 1, false},
    {102, METRIC_SHOCK_CNT, 1, false},              {105, METRIC_WRT_FLT, 1, false},
    {106, METRIC_RESET, 1, false},                  {111, METRIC_MIN_TEMP, 1, false},
    {115, METRIC_G_LIST, 1, false},                 {116, METRIC_WORKLOAD, 1, false},
    {117, METRIC_V5, 1, false},                     {118, METRIC_V12, 1, false},
    {121, METRIC_CMD_TO, 1, false},                 {122, METRIC_CMD_TO7, 2, false},
    {123, METRIC_HI_PRIORITY_UNLOAD, 2, false},     {124, METRIC_CMD_TO5, 2, false},
    {125, METRIC_UNCORRECTABLE_ERR, 2, false},      {126, METRIC_RETIRED_SECT_NOM, 2, false},
    {127, METRIC_WORKLOAD, 2, false},               {128, METRIC_IOEDC, 2, false},
    {129, METRIC_RESET, 2, false},                  {130, METRIC_MIN_TEMP, 2, false},
    {131, METRIC_MAX_TEMP, 2, false},               {132, METRIC_WRT_FLT, 2, false},
    {139, METRIC_CMD_TO7, 2, true},                 {140, METRIC_HI_PRIORITY_UNLOAD, 2, true},
    {141, METRIC_CMD_TO5, 2, true},                 {142, METRIC_UNCORRECTABLE_ERR, 2, true},
    {143, METRIC_RETIRED_SECT_NOM, 2, true},        {144, METRIC_WORKLOAD, 2, true},
    {145, METRIC_SERVICE_TIME_WARNING, 2, false},   {192, METRIC_PENDING_SPARE_RAW, 1, false},
    {200, METRIC_IOEDC, 1, false},                  {201, METRIC_RETIRED_SECT_NOM, 1, false},
    {201, METRIC_RETIRED_SECT, 1, false},           {202, METRIC_PENDING_SPARE, 1, false},
    {222, METRIC_CMD_TO7, 3, false},                {223, METRIC_HI_PRIORITY_UNLOAD, 3, false},
    {224, METRIC_CMD_TO5, 3, false},                {225, METRIC_UNCORRECTABLE_ERR, 3, false},
    {226, METRIC_RETIRED_SECT_NOM, 3, false},       {227, METRIC_WORKLOAD, 3, false},
    {228, METRIC_IOEDC, 3, false},                  {229, METRIC_RESET, 3, false},
    {230, METRIC_MIN_TEMP, 3, false},               {231, METRIC_MAX_TEMP, 3, false},
    {232, METRIC_WRT_FLT, 3, false},                {239, METRIC_CMD_TO7, 3, true},
    {240, METRIC_HI_PRIORITY_UNLOAD, 3, true},      {241, METRIC_CMD_TO5, 3, true},
    {242, METRIC_UNCORRECTABLE_ERR, 3, true},       {243, METRIC_RETIRED_SECT_NOM, 3, true},
    {244, METRIC_WORKLOAD, 3, true},                {245, METRIC_SERVICE_TIME_CRITICAL, 3, false},
};
} // namespace

void get_Health_Limits(const tDevice* device, healthLimits& limits)
{
    int line = is_Halvekor_Drive(device, false);
    if (line == 0)
    {
        line = is_Zentrup_Drive(device, false);
    }
    if (line == 0)
    {
        line = is_Vorn_Drive(device, false) != 0 ? 2 : 1;
    }
    const bool pro = line == 2;
    limits = pro ? PRO_CLASS : STANDARD_CLASS;
    set_Health_Warranty_Years(pro ? PRO_WARRANTY_YEARS : STANDARD_WARRANTY_YEARS);
}

manufactureWeek manufacture_Week_From_Vendor_Text(std::string_view text)
{
    text = trimmed(text.substr(0, std::min<size_t>(text.size(), 8)));
    manufactureWeek made{0, 0};
    if (text.size() == 4)
    {
        uint16_t year = 0;
        uint8_t week = 0;
        if (read_Decimal(text.substr(0, 2), year) && read_Decimal(text.substr(2, 2), week))
        {
            made = {week, static_cast<uint16_t>(2000 + year)};
        }
    }
    else if (text.size() == 8)
    {
        int32_t month = 0;
        int32_t day = 0;
        int32_t year = 0;
        if (read_Decimal(text.substr(0, 2), month) && read_Decimal(text.substr(2, 2), day) &&
            read_Decimal(text.substr(4, 4), year))
        {
            std::tm date{};
            date.tm_year = year - 1900;
            date.tm_mon = month - 1;
            date.tm_mday = day;
            date.tm_hour = 12;
            date.tm_isdst = -1;
            if (std::mktime(&date) != static_cast<std::time_t>(-1))
            {
                made = week_Of(date);
            }
        }
    }
    // Week 00 and week 54 on name no manufacture week.
    if (made.week == 0 || made.week > 53 || made.year == 0)
    {
        return {0, 0};
    }
    return made;
}

manufactureWeek current_Week()
{
    const std::time_t now = host_Services().wallClock();
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || safe_localtime(&now, &local) == nullptr)
    {
        return {0, 0};
    }
    return week_Of(local);
}

int32_t drive_Age_Weeks(manufactureWeek made, manufactureWeek today)
{
    if (made.week == 0 || made.year == 0 || today.year == 0)
    {
        return 0;
    }
    return 52 * (static_cast<int32_t>(today.year) - made.year) + (static_cast<int32_t>(today.week) - made.week);
}

namespace
{
// What one source tells of the manufacture date: the week (unknown when the
// source has none), or that the drive may hold one that did not read.
struct dateFound
{
    manufactureWeek made{0, 0};
    bool unreadable = false;
};

// The manufacture week that a drive-information gather reports; unknown when
// the gather fails or the record cannot be had.
dateFound gathered_Week(tDevice* device, opStatus (*gather)(tDevice*, driveInformationSAS_SATA*))
{
    const auto info = std::make_unique<driveInformationSAS_SATA>();
    if (gather(device, info.get()) != STATUS_SUCCESS)
    {
        return {};
    }
    return {{info->manufactureWeek, info->manufactureYear}, info->dateOfManufactureUnreadable};
}

// The date text of the vendor identify page. A drive outside the maker's
// family is not asked (nothing is sent) and has no date there; every drive of
// the family keeps the page, so any failure of the command, an abort
// included, leaves a date the drive keeps unread.
dateFound vendor_Identify_Week(tDevice* device)
{
    std::array<uint8_t, KORVANE_IDENTIFY_PAGE_LENGTH> page{};
    const opStatus read = korvane_ATA_Identify(device, KORVANE_IDENTIFY_DATE_PAGE, page.data());
    if (read != STATUS_SUCCESS)
    {
        return {{0, 0}, read != STATUS_NOT_SUPPORTED};
    }
    const std::string_view text(reinterpret_cast<const char*>(page.data()) + KORVANE_IDENTIFY_DATE_OFFSET,
                                KORVANE_IDENTIFY_DATE_LENGTH);
    return {manufacture_Week_From_Vendor_Text(text), false};
}

// A source the drive offers is read a second time before its failure counts:
// one lost command must not fail the check.
template <typename Read> dateFound read_Retried(Read read)
{
    const dateFound first = read();
    return first.unreadable ? read() : first;
}

bool is_Unknown(manufactureWeek made)
{
    return made.week == 0 && made.year == 0;
}
} // namespace

[[nodiscard]] opStatus read_Drive_LifeTime(tDevice* device, int32_t& weeks)
{
    weeks = 0;
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const eDriveType type = device->drive_info.driveType;
    // An adapter that may be a USB-to-NVMe bridge answers the ATA identify
    // with model, serial and firmware only: its ATA information is still tried.
    const bool ataAnswers =
        type == ATA_DRIVE || (device->drive_info.passThroughHackSet.PEMUNV && type != NVME_DRIVE);
    dateFound found;
    bool unreadable = false;
    if (ataAnswers)
    {
        found = read_Retried([device] { return gathered_Week(device, get_ATA_Drive_Information); });
        unreadable = found.unreadable;
    }
    if (is_Unknown(found.made))
    {
        found = read_Retried([device] { return gathered_Week(device, get_SCSI_Drive_Information); });
        unreadable = unreadable || found.unreadable;
    }
    if (is_Unknown(found.made) && type == ATA_DRIVE)
    {
        found = read_Retried([device] { return vendor_Identify_Week(device); });
        unreadable = unreadable || found.unreadable;
    }
    // A date the drive keeps but that could not be read makes no new drive.
    if (is_Unknown(found.made) && unreadable)
    {
        return STATUS_FAILURE;
    }
    weeks = drive_Age_Weeks(found.made, current_Week());
    return STATUS_SUCCESS;
}

int32_t get_Drive_LifeTime(tDevice* device)
{
    int32_t weeks = 0;
    (void)read_Drive_LifeTime(device, weeks);  // an unreadable age is 0 weeks, as the caller expects
    return weeks;
}

bool set_Simulated_Health_Levels(uint32_t code, healthLevels& levels)
{
    bool found = false;
    for (const simulatedCode& row : SIMULATED_CODES)
    {
        if (row.code != code)
        {
            continue;
        }
        level_Of(levels, row.metric) = row.level;
        if (row.warrantyReached)
        {
            level_Of(levels, METRIC_SERVICE_TIME_WARNING) = 2;
        }
        found = true;
    }
    return found;
}

namespace
{
// The part of a path after its last "/" (the whole text without one).
std::string_view last_Part(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
} // namespace

std::string output_Log_Name(std::string_view outputLog)
{
    return std::string(last_Part(cut_File_Extension(outputLog)));
}

void get_Output_Folder_And_Name(const std::optional<std::string>& outputPath,
                                const std::optional<std::string>& outputLog, std::string& folder, std::string& name)
{
    folder = outputPath.value_or("");
    name.clear();
    if (!outputLog)
    {
        return;
    }
    const std::string_view cut = cut_File_Extension(*outputLog);
    const size_t slash = cut.rfind('/');
    if (slash != std::string_view::npos && !outputPath)
    {
        folder = std::string(cut.substr(0, slash));
    }
    name = output_Log_Name(*outputLog);
}

void print_Firmware_Version_Info(const tDevice* device)
{
    if (device == nullptr)
    {
        return;
    }
    const tDriveInfo& drive = device->drive_info;
    const bool bridged = drive.interfaceType == USB_INTERFACE || drive.interfaceType == IEEE_1394_INTERFACE;
    std::printf("===Firmware Version information===\n");
    std::printf("Model Number: %s\n", bridged ? drive.bridge_info.childDriveMN : drive.product_identification);
    std::printf("Serial Number: %s\n", bridged ? drive.bridge_info.childDriveSN : drive.serialNumber);
    std::printf("Firmware Revision: %s\n", bridged ? drive.bridge_info.childDriveFW : drive.product_revision);
}
