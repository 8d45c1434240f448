// The log-page step of the SCSI drive-information gather: which log pages the
// device keeps (or a list built from its SCSI version when it will not say),
// and what the understood pages tell about usage, temperature, humidity,
// self-tests, the manufacture date and the drive's health.
#include "scsi_drive_info.h"

#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "drive_family.h"
#include "korvane_vendor_codes.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

#include <algorithm>
#include <cstring>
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

    // A zeroed page buffer and the LOG SENSE of cumulative values into it.
    // ok: the page's header came back naming the page and subpage asked;
    // view: the page as far as it came back, cut at its page length.
    // The page asked for; ok false when the command failed or the header
    // did not come back naming it. headerUnread, when asked, tells the first
    // two apart from a header that names another page: the command failed or
    // the header did not come back.
    tAlignedBuffer read_Page(uint8_t page, uint8_t subpage, uint16_t parameterPointer, uint16_t length, bool* ok,
                             scsiPageView* view, bool* headerUnread = nullptr)
    {
        tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
        const bool sent = buffer && scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, page, subpage,
                                                       parameterPointer, buffer.get(), length) == STATUS_SUCCESS;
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
    tAlignedBuffer read_Page(uint8_t page, uint8_t subpage, uint16_t parameterPointer, uint16_t length, bool* ok,
                             tBytes* data)
    {
        scsiPageView view{};
        tAlignedBuffer buffer = read_Page(page, subpage, parameterPointer, length, ok, &view);
        *data = view.page;
        return buffer;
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

void tLogStep::byte_Counter(uint8_t page, uint64_t* bytes, uint64_t* logicalBlocks)
{
    constexpr uint16_t TOTAL_BYTES_PROCESSED = 0x0005;
    bool ok = false;
    tBytes data;
    tAlignedBuffer buffer = read_Page(page, 0, TOTAL_BYTES_PROCESSED, 16, &ok, &data);
    if (!ok || !scsi_Field_Returned(data, 4, 4))
    {
        return;
    }
    const uint8_t length = data[7];
    if (drive_data::be16(data, 4) != TOTAL_BYTES_PROCESSED ||
        (length != 1 && length != 2 && length != 4 && length != 8) || !scsi_Field_Returned(data, 8, length))
    {
        return;
    }
    *bytes = drive_data::be(data, 8, length);
    if (info.logicalSectorSize != 0)
    {
        *logicalBlocks = *bytes / info.logicalSectorSize;
    }
}

void tLogStep::temperature()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer buffer = read_Page(SCSI_LOG_PAGE_TEMPERATURE, SCSI_LOG_SUBPAGE_NONE, 0, 10, &ok, &data);
    // FFh is no reading: a reading another page gave stands.
    if (ok && scsi_Field_Returned(data, 9, 1) && scsi_Temperature_Is_Reading(data[9]))
    {
        info.temperatureData.temperatureDataValid = true;
        info.temperatureData.currentTemperature = data[9];
    }
}

void tLogStep::environment()
{
    // Current, highest and lowest: bytes 9-11 of the first parameter.
    constexpr size_t READINGS_OFFSET = 9;
    constexpr size_t READINGS_WIDTH = 3;
    bool ok = false;
    tBytes data;
    tAlignedBuffer buffer =
        read_Page(SCSI_LOG_PAGE_TEMPERATURE, SCSI_LOG_SUBPAGE_ENVIRONMENTAL_REPORTING, 0x0000, 16, &ok, &data);
    if (!ok || !scsi_Field_Returned(data, READINGS_OFFSET, READINGS_WIDTH))
    {
        return;
    }
    // Each reading on its own, signed: 80h is none (a current reading another
    // page gave then stands).
    driveTemperatureData& temperatures = info.temperatureData;
    const auto take = [](uint8_t value, bool* valid, int16_t* temperature) {
        if (scsi_Signed_Temperature_Is_Reading(value))
        {
            *valid = true;
            *temperature = static_cast<int8_t>(value);
        }
    };
    take(data[9], &temperatures.temperatureDataValid, &temperatures.currentTemperature);
    take(data[10], &temperatures.highestValid, &temperatures.highestTemperature);
    take(data[11], &temperatures.lowestValid, &temperatures.lowestTemperature);
    tAlignedBuffer humidityBuffer =
        read_Page(SCSI_LOG_PAGE_TEMPERATURE, SCSI_LOG_SUBPAGE_ENVIRONMENTAL_REPORTING, 0x0100, 16, &ok, &data);
    if (ok && scsi_Field_Returned(data, READINGS_OFFSET, READINGS_WIDTH))
    {
        driveHumidityData& humidity = info.humidityData;
        humidity.humidityDataValid = true;
        humidity.highestValid = true;
        humidity.lowestValid = true;
        humidity.currentHumidity = data[9];
        humidity.highestHumidity = data[10];
        humidity.lowestHumidity = data[11];
    }
}

void tLogStep::manufacture_Date()
{
    constexpr uint16_t DATE_OF_MANUFACTURE = 0x0001;
    constexpr size_t YEAR_OFFSET = 4;   // four ASCII digits, then the week's two (parameter bytes 8-9)
    constexpr size_t WEEK_OFFSET = 8;
    bool ok = false;
    bool headerUnread = false;
    scsiPageView view{};
    tAlignedBuffer buffer = read_Page(SCSI_LOG_PAGE_START_STOP_CYCLE_COUNTER, SCSI_LOG_SUBPAGE_NONE,
                                      DATE_OF_MANUFACTURE, 14, &ok, &view, &headerUnread);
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
    (void)scsi_Find_Ascending_Log_Parameter(view, DATE_OF_MANUFACTURE, &date);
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

void tLogStep::utilization()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer buffer =
        read_Page(SCSI_LOG_PAGE_START_STOP_CYCLE_COUNTER, SCSI_LOG_SUBPAGE_UTILIZATION, 0, 10, &ok, &data);
    if (ok && scsi_Field_Returned(data, 8, 2))
    {
        info.utilizationRate = drive_data::be16(data, 8) / 1000.0;
    }
}

void tLogStep::self_Test_Results()
{
    constexpr uint16_t SELF_TEST_RESULTS_LENGTH = 404;
    constexpr size_t FIRST_RESULT_END = 20;   // status 8, hours 10-11, failing LBA 12-19
    bool ok = false;
    tBytes data;
    tAlignedBuffer buffer =
        read_Page(SCSI_LOG_PAGE_SELF_TEST_RESULTS, SCSI_LOG_SUBPAGE_NONE, 0, SELF_TEST_RESULTS_LENGTH, &ok, &data);
    if (!ok)
    {
        return;
    }
    feature("Self Test");
    if (!scsi_Field_Returned(data, 0, FIRST_RESULT_END))
    {
        return;   // no result came back: none is shown
    }
    info.dstInfo.dstInfoValid = true;
    info.dstInfo.stampWidth = DST_STAMP_SATURATES_16;
    // An unused result parameter is all zeros.
    const tBytes result = data.subspan(8, FIRST_RESULT_END - 8);
    info.dstInfo.entryFound = std::any_of(result.begin(), result.end(), [](uint8_t value) { return value != 0; });
    info.dstInfo.testStatus = static_cast<uint8_t>(bits(data[8], 3, 0));
    info.dstInfo.testCode = static_cast<uint8_t>(bits(data[8], 7, 5));
    info.dstInfo.testPowerOnHours = drive_data::be16(data, 10);
    info.dstInfo.failingLBA = drive_data::be64(data, 12);
}

void tLogStep::informational_Exceptions()
{
    constexpr size_t ASC_OFFSET = 4;           // of the first parameter
    constexpr size_t TEMPERATURE_OFFSET = 6;   // past the ASCQ: only in a parameter long enough
    bool ok = false;
    scsiPageView view{};
    tAlignedBuffer buffer =
        read_Page(SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS, SCSI_LOG_SUBPAGE_NONE, 0, 11, &ok, &view);
    size_t offset = 4;
    scsiLogParameter general{};
    if (!ok || !scsi_Next_Log_Parameter(view, &offset, &general) ||
        scsi_Parameter_Field(general, ASC_OFFSET, 1) != eFieldAnswer::PRESENT)
    {
        info.smartStatus = 2;   // no ASC came back: the health is unknown
        return;
    }
    exceptionsPageRead = true;
    info.smartStatus = general.data[ASC_OFFSET - 4] != 0 ? 1 : 0;   // the ASC of the informational exception
    // The most recent temperature, when no page before gave a reading: 0 and
    // FFh are none.
    if (info.temperatureData.temperatureDataValid ||
        scsi_Parameter_Field(general, TEMPERATURE_OFFSET, 1) != eFieldAnswer::PRESENT)
    {
        return;
    }
    const uint8_t temperature = general.data[TEMPERATURE_OFFSET - 4];
    if (temperature != 0 && scsi_Temperature_Is_Reading(temperature))
    {
        info.temperatureData.temperatureDataValid = true;
        info.temperatureData.currentTemperature = temperature;
    }
}

void tLogStep::visit(tLogPage entry)
{
    const auto [page, subpage] = entry;
    bool ok = false;
    tBytes data;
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
            read_Page(SCSI_LOG_PAGE_APPLICATION_CLIENT, SCSI_LOG_SUBPAGE_NONE, 0, 4, &ok, &data);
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
            tAlignedBuffer buffer =
                read_Page(SCSI_LOG_PAGE_SOLID_STATE_MEDIA, SCSI_LOG_SUBPAGE_NONE, 0x0001, 12, &ok, &data);
            if (ok && scsi_Field_Returned(data, 11, 1))
            {
                info.percentEnduranceUsed = data[11];
            }
        }
        break;
    case SCSI_LOG_PAGE_BACKGROUND_SCAN:
        if (subpage == 0)
        {
            tAlignedBuffer buffer = read_Page(SCSI_LOG_PAGE_BACKGROUND_SCAN, SCSI_LOG_SUBPAGE_NONE, 0, 19, &ok, &data);
            if (ok && scsi_Field_Returned(data, 8, 4))
            {
                info.powerOnMinutesValid = true;
                info.powerOnMinutes = drive_data::be32(data, 8);
            }
        }
        break;
    case SCSI_LOG_PAGE_GENERAL_STATISTICS_AND_PERFORMANCE:
        if (subpage == 0)
        {
            tAlignedBuffer buffer = read_Page(SCSI_LOG_PAGE_GENERAL_STATISTICS_AND_PERFORMANCE,
                                              SCSI_LOG_SUBPAGE_NONE, 0x0001, 72, &ok, &data);
            if (ok && scsi_Field_Returned(data, 24, 16))   // LBAs written 24-31, read 32-39
            {
                info.totalLBAsWritten = drive_data::be64(data, 24);
                info.totalLBAsRead = drive_data::be64(data, 32);
                info.totalBytesWritten = info.totalLBAsWritten * info.logicalSectorSize;
                info.totalBytesRead = info.totalLBAsRead * info.logicalSectorSize;
            }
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
            const uint32_t family = get_Korvane_Family(device);
            if (family == KORVANE || family == KORVANE_OEM_SSD)
            {
                tAlignedBuffer buffer =
                    read_Page(KORVANE_SCSI_LOG_PAGE_ENDURANCE, SCSI_LOG_SUBPAGE_NONE, 0x8004, 12, &ok, &data);
                if (ok && scsi_Field_Returned(data, 8, 4))
                {
                    info.percentEnduranceUsed = drive_data::be32(data, 8) / 1000000.0 * 100.0;
                }
            }
        }
        break;
    case KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS:
        if (subpage == KORVANE_SCSI_LOG_SUBPAGE_FARM)
        {
            tAlignedBuffer buffer =
                read_Page(KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_FARM, 0, 76, &ok, &data);
            if (ok && scsi_Field_Returned(data, 4, 8))
            {
                const uint64_t header = drive_data::be64(data, 4);
                if (bit(header, 63) && bit(header, 62) && bits(header, 47, 0) == FARM_SIGNATURE)
                {
                    feature("Field Accessible Reliability Metrics (FARM)");
                }
            }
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
