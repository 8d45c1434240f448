// The log-page step of the SCSI drive-information gather: which log pages the
// device keeps (or a list built from its SCSI version when it will not say),
// and what the understood pages tell about usage, temperature, humidity,
// self-tests, the manufacture date and the drive's health.
#include "scsi_drive_info.h"

#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "drive_family.h"
#include "dst_operations.h"
#include "korvane_vendor_codes.h"
#include "raw_readings.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

using drive_data::bit;
using drive_data::bits;
using drive_data::tBytes;

namespace
{
constexpr uint32_t LOG_LIST_LENGTH = 512;
constexpr uint64_t FARM_SIGNATURE = UINT64_C(0x4641524D4552);

using tLogPage = std::pair<uint8_t, uint8_t>;   // page, subpage

bool is_Disk_Or_Zoned(uint8_t peripheralDeviceType)
{
    return peripheralDeviceType == 0x00 || peripheralDeviceType == 0x14;
}

// The list to walk when the device will not give one.
std::vector<tLogPage> built_Log_List(const scsiIdentifyInfo& scsi, bool pairForm)
{
    const uint8_t version = scsi.version;
    const bool disk = is_Disk_Or_Zoned(scsi.peripheralDeviceType);
    std::vector<tLogPage> pages = {{SCSI_LOG_PAGE_SUPPORTED_PAGES, SCSI_LOG_SUBPAGE_NONE}};
    if (pairForm)
    {
        pages.push_back({SCSI_LOG_PAGE_SUPPORTED_PAGES, SCSI_LOG_SUBPAGE_ALL});
    }
    pages.push_back({SCSI_LOG_PAGE_WRITE_ERROR_COUNTERS, SCSI_LOG_SUBPAGE_NONE});
    pages.push_back({SCSI_LOG_PAGE_READ_ERROR_COUNTERS, SCSI_LOG_SUBPAGE_NONE});
    if (disk && version >= 6)
    {
        pages.push_back({SCSI_LOG_PAGE_LOGICAL_BLOCK_PROVISIONING, SCSI_LOG_SUBPAGE_NONE});
    }
    if (version >= 4)
    {
        pages.push_back({SCSI_LOG_PAGE_TEMPERATURE, SCSI_LOG_SUBPAGE_NONE});
    }
    if (pairForm && version >= 7)
    {
        pages.push_back({SCSI_LOG_PAGE_TEMPERATURE, SCSI_LOG_SUBPAGE_ENVIRONMENTAL_REPORTING});
    }
    if (version >= 4)
    {
        pages.push_back({SCSI_LOG_PAGE_START_STOP_CYCLE_COUNTER, SCSI_LOG_SUBPAGE_NONE});
    }
    if (pairForm && version >= 7)
    {
        pages.push_back({SCSI_LOG_PAGE_START_STOP_CYCLE_COUNTER, SCSI_LOG_SUBPAGE_UTILIZATION});
    }
    if (version >= 4)
    {
        pages.push_back({SCSI_LOG_PAGE_APPLICATION_CLIENT, SCSI_LOG_SUBPAGE_NONE});
        pages.push_back({SCSI_LOG_PAGE_SELF_TEST_RESULTS, SCSI_LOG_SUBPAGE_NONE});
    }
    if (disk && version >= 6)
    {
        pages.push_back({SCSI_LOG_PAGE_SOLID_STATE_MEDIA, SCSI_LOG_SUBPAGE_NONE});
        pages.push_back({SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_NONE});
    }
    if (version >= 6)
    {
        pages.push_back({SCSI_LOG_PAGE_GENERAL_STATISTICS_AND_PERFORMANCE, SCSI_LOG_SUBPAGE_NONE});
    }
    if (disk && version >= 5)
    {
        pages.push_back({SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS, SCSI_LOG_SUBPAGE_NONE});
    }
    return pages;
}

class tLogStep
{
public:
    tLogStep(tDevice* dev, driveInformationSAS_SATA& record, const scsiIdentifyInfo& identity)
        : device(dev), info(record), scsi(identity)
    {
    }

    void run();

private:
    const passthroughHacks& quirks() const { return device->drive_info.passThroughHackSet; }

    // A zeroed page buffer and the LOG SENSE of cumulative values into it,
    // from the page's first parameter (parameter pointer 0000h): a drive
    // may ignore the pointer or send its parameters in any order, so the
    // page is read whole in one command and every parameter is found by its
    // code. ok: the command succeeded and the page's header came back naming
    // the page and subpage asked; view: the page as far as it came back, cut
    // at its page length. headerUnread, when asked, tells the first two apart
    // from a header that names another page: the command failed or the
    // header did not come back.
    tAlignedBuffer read_Page(uint8_t page, uint8_t subpage, bool* ok, scsiPageView* view, bool* headerUnread = nullptr,
                             uint16_t length = SCSI_WHOLE_LOG_PAGE_LENGTH)
    {
        tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
        const bool sent = buffer && scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, page, subpage, 0,
                                                       buffer.get(), length) == STATUS_SUCCESS;
        *view = scsiPageView{};
        const std::span<const uint8_t> returned =
            sent ? scsi_Returned_Data(device, buffer.get(), length) : std::span<const uint8_t>{};
        *ok = sent && scsi_Log_Page_View(returned, page, subpage, view) == STATUS_SUCCESS;
        if (headerUnread != nullptr)
        {
            *headerUnread = !scsi_Field_Returned(returned, 0, 4);
        }
        return buffer;
    }
    // A page read whole, and its parameters found by their codes wherever
    // they stand. A parameter's fields answer as scsi_Parameter_Field
    // answers: absent where the page holds no such parameter or its own
    // length ends before them (a short parameter never lends the next one's
    // bytes), not returned where the page was not read or the answer stopped
    // first.
    struct tLogPageRead
    {
        tAlignedBuffer buffer;
        bool ok = false;
        scsiPageView view{};

        // The parameter's bytes lie in this read's buffer: only a named read
        // hands one out.
        scsiLogParameter parameter(uint16_t code) const&
        {
            scsiLogParameter found{};
            if (ok)
            {
                (void)scsi_Find_Log_Parameter(view, code, &found);
            }
            return found;
        }
        scsiLogParameter parameter(uint16_t code) const&& = delete;
        // The field of width bytes at offset (counted as
        // scsi_Parameter_Field counts) of the parameter of this code; empty
        // where the parameter does not hold it.
        std::optional<uint64_t> value(uint16_t code, size_t offset, size_t width) const
        {
            return scsi_Parameter_Value(parameter(code), offset, width);
        }
    };
    tLogPageRead read_Whole_Page(uint8_t page, uint8_t subpage)
    {
        tLogPageRead read{};
        read.buffer = read_Page(page, subpage, &read.ok, &read.view);
        return read;
    }
    void feature(const char* name)
    {
        add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, name);
    }
    bool read_Supported_List(std::vector<tLogPage>* pages);
    void visit(tLogPage entry);
    void byte_Counter(uint8_t page, uint64_t* bytes, uint64_t* logicalBlocks);
    void temperature();
    void environment();
    void manufacture_Date();
    void utilization();
    void self_Test_Results();
    void informational_Exceptions();
    void solid_State_Media();
    void power_On_Minutes();
    void general_Statistics();
    void endurance();
    void farm_Signature();

    tDevice* device;
    driveInformationSAS_SATA& info;
    const scsiIdentifyInfo& scsi;
    bool exceptionsPageRead = false;
};

// The device's own list; false when it gives none (the caller builds one).
bool tLogStep::read_Supported_List(std::vector<tLogPage>* pages)
{
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(LOG_LIST_LENGTH, device->os_info.minimumAlignment);
    if (!list)
    {
        return false;
    }
    scsiPageView view{};
    // The list asked for, its header come back naming it.
    const auto listed_As = [&](uint8_t subpage) {
        memset(list.get(), 0, LOG_LIST_LENGTH);
        return scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, SCSI_LOG_PAGE_SUPPORTED_PAGES, subpage, 0,
                                  list.get(), LOG_LIST_LENGTH) == STATUS_SUCCESS &&
               scsi_Log_Page_View(scsi_Returned_Data(device, list.get(), LOG_LIST_LENGTH),
                                  SCSI_LOG_PAGE_SUPPORTED_PAGES, subpage, &view) == STATUS_SUCCESS;
    };
    bool pairForm = false;
    bool listed = false;
    if (!quirks().NLPS && listed_As(SCSI_LOG_SUBPAGE_ALL) && !quirks().NLPS)
    {
        pairForm = true;
        listed = true;
    }
    if (!listed)
    {
        listed = listed_As(SCSI_LOG_SUBPAGE_NONE);
    }
    const tBytes data = view.page;
    if (!listed || std::all_of(data.begin(), data.end(), [](uint8_t value) { return value == 0; }))
    {
        return false;
    }
    const size_t step = pairForm ? 2 : 1;
    for (size_t offset = 4; offset + step <= data.size(); offset += step)
    {
        pages->push_back({static_cast<uint8_t>(bits(data[offset], 5, 0)),
                          pairForm ? data[offset + 1] : static_cast<uint8_t>(0)});
    }
    return true;
}

// The total bytes processed: a counter as wide as its parameter (a value
// that does not fit 64 bits is none).
void tLogStep::byte_Counter(uint8_t page, uint64_t* bytes, uint64_t* logicalBlocks)
{
    constexpr uint16_t TOTAL_BYTES_PROCESSED = 0x0005;
    const tLogPageRead counters = read_Whole_Page(page, SCSI_LOG_SUBPAGE_NONE);
    const std::optional<uint64_t> counted = scsi_Parameter_Counter(counters.parameter(TOTAL_BYTES_PROCESSED));
    if (!counted)
    {
        return;
    }
    *bytes = *counted;
    if (info.logicalSectorSize != 0)
    {
        *logicalBlocks = *bytes / info.logicalSectorSize;
    }
}

// The temperature parameter's byte 5. FFh is no reading, and a parameter too
// short to hold the byte (or none) gives none: a reading another page gave
// then stands.
void tLogStep::temperature()
{
    constexpr uint16_t TEMPERATURE = 0x0000;
    constexpr size_t TEMPERATURE_OFFSET = 5;
    const std::optional<uint64_t> value = read_Whole_Page(SCSI_LOG_PAGE_TEMPERATURE, SCSI_LOG_SUBPAGE_NONE)
                                              .value(TEMPERATURE, TEMPERATURE_OFFSET, 1);
    if (value && scsi_Temperature_Is_Reading(static_cast<uint8_t>(*value)))
    {
        info.temperatureData.temperatureDataValid = true;
        info.temperatureData.currentTemperature = static_cast<int16_t>(*value);
    }
}

void tLogStep::environment()
{
    // The temperature (0000h) and relative humidity (0100h) parameters hold
    // the current, the highest and the lowest reading in bytes 5-7, each
    // taken where its own parameter's length holds it.
    constexpr uint16_t TEMPERATURE = 0x0000;
    constexpr uint16_t RELATIVE_HUMIDITY = 0x0100;
    constexpr size_t CURRENT_OFFSET = 5;
    constexpr size_t HIGHEST_OFFSET = 6;
    constexpr size_t LOWEST_OFFSET = 7;
    const tLogPageRead environmental =
        read_Whole_Page(SCSI_LOG_PAGE_TEMPERATURE, SCSI_LOG_SUBPAGE_ENVIRONMENTAL_REPORTING);
    const scsiLogParameter temperature = environmental.parameter(TEMPERATURE);
    // Each reading on its own, signed: 80h is none (a current reading another
    // page gave then stands).
    driveTemperatureData& temperatures = info.temperatureData;
    const auto take = [&temperature](size_t offset, bool* valid, int16_t* degrees) {
        const std::optional<uint64_t> value = scsi_Parameter_Value(temperature, offset, 1);
        if (value && scsi_Signed_Temperature_Is_Reading(static_cast<uint8_t>(*value)))
        {
            *valid = true;
            *degrees = static_cast<int8_t>(*value);
        }
    };
    take(CURRENT_OFFSET, &temperatures.temperatureDataValid, &temperatures.currentTemperature);
    take(HIGHEST_OFFSET, &temperatures.highestValid, &temperatures.highestTemperature);
    take(LOWEST_OFFSET, &temperatures.lowestValid, &temperatures.lowestTemperature);
    const scsiLogParameter relativeHumidity = environmental.parameter(RELATIVE_HUMIDITY);
    driveHumidityData& humidity = info.humidityData;
    const auto reading = [&relativeHumidity](size_t offset, bool* valid, uint8_t* percent) {
        if (const std::optional<uint64_t> value = scsi_Parameter_Value(relativeHumidity, offset, 1))
        {
            *valid = true;
            *percent = static_cast<uint8_t>(*value);
        }
    };
    reading(CURRENT_OFFSET, &humidity.humidityDataValid, &humidity.currentHumidity);
    reading(HIGHEST_OFFSET, &humidity.highestValid, &humidity.highestHumidity);
    reading(LOWEST_OFFSET, &humidity.lowestValid, &humidity.lowestHumidity);
}

void tLogStep::manufacture_Date()
{
    constexpr uint16_t DATE_OF_MANUFACTURE = 0x0001;
    constexpr size_t YEAR_OFFSET = 4;   // four ASCII digits, then the week's two (parameter bytes 8-9)
    constexpr size_t WEEK_OFFSET = 8;
    bool ok = false;
    bool headerUnread = false;
    scsiPageView view{};
    tAlignedBuffer buffer =
        read_Page(SCSI_LOG_PAGE_START_STOP_CYCLE_COUNTER, SCSI_LOG_SUBPAGE_NONE, &ok, &view, &headerUnread);
    if (!ok)
    {
        // The drive lists the page that holds the date: a failed command or a
        // header that did not come back leaves it unread; a header naming
        // another page (a subpage of it) holds no date.
        info.dateOfManufactureUnreadable = headerUnread;
        return;
    }
    // A page without the date parameter, or with one too short for the
    // date (by its own length, or by the page's that ends inside it),
    // reports none; an answer cut before the date's last byte leaves it
    // unread. The date's fields answer as the search did when the parameter
    // was not found: absent, or not returned.
    scsiLogParameter date{};
    (void)scsi_Find_Log_Parameter(view, DATE_OF_MANUFACTURE, &date);
    const eFieldAnswer field = scsi_Parameter_Field(date, YEAR_OFFSET, 6);
    if (field != eFieldAnswer::PRESENT)
    {
        info.dateOfManufactureUnreadable = field == eFieldAnswer::NOT_RETURNED;
        return;
    }
    uint16_t year = 0;
    uint16_t week = 0;
    if (parse_Manufacture_Date_Digits(&date.data[YEAR_OFFSET - 4], 4, &year) &&
        parse_Manufacture_Week(&date.data[WEEK_OFFSET - 4], &week))
    {
        info.dateOfManufactureValid = true;
        info.manufactureYear = year;
        info.manufactureWeek = static_cast<uint8_t>(week);
    }
}

// The workload utilization parameter: bytes 4-5, in thousandths.
void tLogStep::utilization()
{
    constexpr uint16_t WORKLOAD_UTILIZATION = 0x0000;
    constexpr size_t UTILIZATION_OFFSET = 4;
    if (const std::optional<uint64_t> rate =
            read_Whole_Page(SCSI_LOG_PAGE_START_STOP_CYCLE_COUNTER, SCSI_LOG_SUBPAGE_UTILIZATION)
                .value(WORKLOAD_UTILIZATION, UTILIZATION_OFFSET, 2))
    {
        info.utilizationRate = static_cast<double>(*rate) / 1000.0;
    }
}

// The newest self-test entry, as the self-test log reader finds it: every
// result from its own parameter. A page that came back without a whole
// result could not be read; a page whose results are all unused (or too
// short to name a test) holds no entry.
void tLogStep::self_Test_Results()
{
    bool ok = false;
    scsiPageView view{};
    tAlignedBuffer buffer = read_Page(SCSI_LOG_PAGE_SELF_TEST_RESULTS, SCSI_LOG_SUBPAGE_NONE, &ok, &view);
    if (!ok)
    {
        return;
    }
    feature("Self Test");
    dstLogEntries entries{};
    if (scsi_Self_Test_Results_Entries(view, &entries) != STATUS_SUCCESS)
    {
        return;   // no result came back: none is shown
    }
    set_Last_DST(entries, DST_STAMP_SATURATES_16, &info.dstInfo);
}

void tLogStep::informational_Exceptions()
{
    constexpr uint16_t GENERAL_PARAMETER = 0x0000;
    constexpr size_t ASC_OFFSET = 4;
    constexpr size_t TEMPERATURE_OFFSET = 6;   // past the ASCQ: only in a parameter long enough
    const tLogPageRead exceptions = read_Whole_Page(SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS, SCSI_LOG_SUBPAGE_NONE);
    const scsiLogParameter general = exceptions.parameter(GENERAL_PARAMETER);
    const std::optional<uint64_t> asc = scsi_Parameter_Value(general, ASC_OFFSET, 1);
    if (!asc)
    {
        info.smartStatus = 2;   // no ASC came back: the health is unknown
        return;
    }
    exceptionsPageRead = true;
    info.smartStatus = *asc != 0 ? 1 : 0;   // the ASC of the informational exception
    // The most recent temperature, when no page before gave a reading: 0 and
    // FFh are none.
    const std::optional<uint64_t> temperature = scsi_Parameter_Value(general, TEMPERATURE_OFFSET, 1);
    if (info.temperatureData.temperatureDataValid || !temperature)
    {
        return;
    }
    if (*temperature != 0 && scsi_Temperature_Is_Reading(static_cast<uint8_t>(*temperature)))
    {
        info.temperatureData.temperatureDataValid = true;
        info.temperatureData.currentTemperature = static_cast<int16_t>(*temperature);
    }
}

// The percentage used endurance indicator: byte 7 of parameter 0001h.
void tLogStep::solid_State_Media()
{
    constexpr uint16_t PERCENTAGE_USED = 0x0001;
    constexpr size_t INDICATOR_OFFSET = 7;
    if (const std::optional<uint64_t> used = read_Whole_Page(SCSI_LOG_PAGE_SOLID_STATE_MEDIA, SCSI_LOG_SUBPAGE_NONE)
                                                 .value(PERCENTAGE_USED, INDICATOR_OFFSET, 1))
    {
        info.percentEnduranceUsed = static_cast<double>(*used);
    }
}

// The accumulated power-on minutes of the background scan status parameter
// (0000h), bytes 4-7.
void tLogStep::power_On_Minutes()
{
    constexpr uint16_t SCAN_STATUS = 0x0000;
    constexpr size_t MINUTES_OFFSET = 4;
    if (const std::optional<uint64_t> minutes = read_Whole_Page(SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_NONE)
                                                    .value(SCAN_STATUS, MINUTES_OFFSET, 4))
    {
        info.powerOnMinutesValid = true;
        info.powerOnMinutes = *minutes;
    }
}

// The logical blocks received (written, bytes 20-27) and transmitted (read,
// bytes 28-35) of the general access statistics parameter (0001h), each
// where that parameter holds it; the byte totals follow from them.
void tLogStep::general_Statistics()
{
    constexpr uint16_t GENERAL_ACCESS = 0x0001;
    constexpr size_t WRITTEN_OFFSET = 20;
    constexpr size_t READ_OFFSET = 28;
    const tLogPageRead statistics =
        read_Whole_Page(SCSI_LOG_PAGE_GENERAL_STATISTICS_AND_PERFORMANCE, SCSI_LOG_SUBPAGE_NONE);
    const scsiLogParameter access = statistics.parameter(GENERAL_ACCESS);
    if (const std::optional<uint64_t> written = scsi_Parameter_Value(access, WRITTEN_OFFSET, 8))
    {
        info.totalLBAsWritten = *written;
        // Bytes past 64 bits are not reported, never the wrapped remainder.
        (void)smart_Scaled_Value(info.totalLBAsWritten, info.logicalSectorSize, 1, &info.totalBytesWritten);
    }
    if (const std::optional<uint64_t> read = scsi_Parameter_Value(access, READ_OFFSET, 8))
    {
        info.totalLBAsRead = *read;
        (void)smart_Scaled_Value(info.totalLBAsRead, info.logicalSectorSize, 1, &info.totalBytesRead);
    }
}

// The maker's endurance page: parameter 8004h, bytes 4-7 in millionths.
void tLogStep::endurance()
{
    constexpr uint16_t ENDURANCE_USED = 0x8004;
    constexpr size_t USED_OFFSET = 4;
    const uint32_t family = get_Korvane_Family(device);
    if (family != KORVANE && family != KORVANE_OEM_SSD)
    {
        return;
    }
    if (const std::optional<uint64_t> used = read_Whole_Page(KORVANE_SCSI_LOG_PAGE_ENDURANCE, SCSI_LOG_SUBPAGE_NONE)
                                                 .value(ENDURANCE_USED, USED_OFFSET, 4))
    {
        info.percentEnduranceUsed = static_cast<double>(*used) / 1000000.0 * 100.0;
    }
}

// The FARM page names itself by its signature qword: bits 63 and 62 set,
// bits 47-0 the letters FARMER. Drives place it at the page's bytes 4-11 or
// as the data of the header parameter (0000h), wherever that stands: either
// one names the page.
void tLogStep::farm_Signature()
{
    constexpr uint16_t FARM_HEADER = 0x0000;
    constexpr size_t SIGNATURE_OFFSET = 4;   // of the page, and of the header parameter
    constexpr size_t SIGNATURE_WIDTH = 8;
    const auto is_Signature = [](std::optional<uint64_t> qword) {
        return qword && bit(*qword, 63) && bit(*qword, 62) && bits(*qword, 47, 0) == FARM_SIGNATURE;
    };
    const tLogPageRead farm = read_Whole_Page(KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_FARM);
    if (!farm.ok)
    {
        return;
    }
    const std::optional<uint64_t> inPage =
        scsi_Page_Field(farm.view, SIGNATURE_OFFSET, SIGNATURE_WIDTH) == eFieldAnswer::PRESENT
            ? std::optional<uint64_t>(get_Be(farm.view.page, SIGNATURE_OFFSET, SIGNATURE_WIDTH))
            : std::nullopt;
    if (is_Signature(inPage) || is_Signature(farm.value(FARM_HEADER, SIGNATURE_OFFSET, SIGNATURE_WIDTH)))
    {
        feature("Field Accessible Reliability Metrics (FARM)");
    }
}

void tLogStep::visit(tLogPage entry)
{
    const auto [page, subpage] = entry;
    switch (page)
    {
    case SCSI_LOG_PAGE_WRITE_ERROR_COUNTERS:
        if (subpage == 0)
        {
            byte_Counter(SCSI_LOG_PAGE_WRITE_ERROR_COUNTERS, &info.totalBytesWritten, &info.totalLBAsWritten);
        }
        break;
    case SCSI_LOG_PAGE_READ_ERROR_COUNTERS:
        if (subpage == 0)
        {
            byte_Counter(SCSI_LOG_PAGE_READ_ERROR_COUNTERS, &info.totalBytesRead, &info.totalLBAsRead);
        }
        break;
    case SCSI_LOG_PAGE_TEMPERATURE:
        if (subpage == 0)
        {
            temperature();
        }
        else if (subpage == 1)
        {
            environment();
        }
        break;
    case SCSI_LOG_PAGE_START_STOP_CYCLE_COUNTER:
        if (subpage == 0)
        {
            manufacture_Date();
        }
        else if (subpage == 1)
        {
            utilization();
        }
        break;
    case SCSI_LOG_PAGE_APPLICATION_CLIENT:
        if (subpage == 0)
        {
            bool ok = false;
            scsiPageView view{};
            read_Page(SCSI_LOG_PAGE_APPLICATION_CLIENT, SCSI_LOG_SUBPAGE_NONE, &ok, &view, nullptr, 4);
            if (ok)
            {
                feature("Application Client Logging");
            }
        }
        break;
    case SCSI_LOG_PAGE_SELF_TEST_RESULTS:
        if (subpage == 0)
        {
            self_Test_Results();
        }
        break;
    case SCSI_LOG_PAGE_SOLID_STATE_MEDIA:
        if (subpage == 0)
        {
            solid_State_Media();
        }
        break;
    case SCSI_LOG_PAGE_BACKGROUND_SCAN:
        if (subpage == 0)
        {
            power_On_Minutes();
        }
        break;
    case SCSI_LOG_PAGE_GENERAL_STATISTICS_AND_PERFORMANCE:
        if (subpage == 0)
        {
            general_Statistics();
        }
        break;
    case SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS:
        if (subpage == 0)
        {
            informational_Exceptions();
        }
        break;
    case KORVANE_SCSI_LOG_PAGE_ENDURANCE:
        if (subpage == 0)
        {
            endurance();
        }
        break;
    case KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS:
        if (subpage == KORVANE_SCSI_LOG_SUBPAGE_FARM)
        {
            farm_Signature();
        }
        break;
    default:
        break;
    }
}

void tLogStep::run()
{
    if (scsi.version <= 1 || scsi.peripheralDeviceType == 0x0E || quirks().NLP)
    {
        info.smartStatus = 2;
        return;
    }
    std::vector<tLogPage> pages;
    const bool subpageListAsked = !quirks().NLPS;
    if (!read_Supported_List(&pages))
    {
        pages = built_Log_List(scsi, subpageListAsked || scsi.version >= 6);
    }
    if (quirks().NLP || pages.empty())
    {
        info.smartStatus = 2;
        return;
    }
    for (const tLogPage& entry : pages)
    {
        if (quirks().NLP)
        {
            break;
        }
        visit(entry);
    }
    if (!exceptionsPageRead)
    {
        info.smartStatus = 2;
    }
}
} // namespace

void get_SCSI_Log_Data(tDevice* device, driveInformationSAS_SATA* driveInfo, const scsiIdentifyInfo* scsiInfo)
{
    if (device == nullptr || driveInfo == nullptr || scsiInfo == nullptr)
    {
        return;
    }
    tLogStep(device, *driveInfo, *scsiInfo).run();
}
