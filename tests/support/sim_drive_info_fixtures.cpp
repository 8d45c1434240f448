// The drives of sim_drive_info_fixtures.h. Values worth knowing:
//
// nas_Sata_Hdd  ZQ4000VN006-3CW101 / ZA1TEST01 / SC60, 4 TB, 512/4096, 7200 rpm,
//               3.5"; device statistics: 12345 power-on hours, 9.5e9 sectors
//               read, 7e9 written, 36/47/18 C; extended self-test log: an
//               extended test at hour 12000 without error; FARM: week 7 of
//               2023; SCT status version 3 reporting good health; 256 MiB
//               cache; deferred download in the IDENTIFY DEVICE data log.
// nas_Sata_Ssd  ZQ500VN001-2ZH1 / SSDTEST01 / SN01, 500 GB, 512/512, solid
//               state, 2.5", TRIM; 800 power-on hours; temperatures from
//               attribute 194 (31 now, 25 lowest, 55 highest); life left 96;
//               host writes 1.5e9 and reads 2e9 blocks, 3000 GiB to flash; SMART
//               self-test log: a short test at hour 700.
// nas_Sas_Hdd   KORVANE ZQ4000NE0001 / SASTEST01 / E004, SPC-4, 4 TB, 512/4096;
//               log pages: 3.5e12 bytes written, 5e12 read, 38 C, made week 7
//               of 2021, an extended test at hour 20000, 21000 power-on hours,
//               no informational exception; mode pages: write cache and read
//               look-ahead on, two 12 Gb/s phys, EPC, MRIE 4.
// nvme_Ssd      Korvane NVMe 1TB / NVTEST0001 / NV01; health: 310 K, 2% used,
//               1e6 units read, 2e6 written, 4000 hours; a short self-test at
//               hour 3900; volatile write cache on; 30-minute extended test.
// usb_Sata_Hdd  ZQ2000VN004-2E4166 / USBTEST01 / SC61 behind a USB-to-SATA
//               bridge that speaks SAT.
#include "sim_drive_info_fixtures.h"
#include "sim_bytes.h"
#include "sim_defect_logs.h"
#include "sim_korvane_logs.h"

#include <algorithm>
#include <string>
#include <utility>

namespace sim
{
void put_Le_Bytes(Bytes& data, size_t offset, uint64_t value, size_t width)
{
    data.resize(std::max(data.size(), offset + width), 0);
    put_Le(data, offset, value, width);
}

void put_Be_Bytes(Bytes& data, size_t offset, uint64_t value, size_t width)
{
    data.resize(std::max(data.size(), offset + width), 0);
    put_Be(data, offset, value, width);
}

void seal_Epc_Sata_With_Pending(SimDriveSpec& spec, uint64_t pending)
{
    set_Identify_Word(spec.identify, 119, 0x4080);   // EPC supported
    set_Identify_Word(spec.identify, 120, 0x4080);   // EPC enabled
    seal_Identify(spec.identify);
    spec.smartData = smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90},
                                        {.id = 197, .flags = 0x12, .current = 100, .worst = 100, .raw = 1}});
    spec.smartThresholds = smart_Threshold_Sector({});
    spec.ataLogs[0x0C] = ata_Pending_Defects_Log({{9, pending}});
}

Bytes be_Bytes(uint64_t value, size_t width)
{
    Bytes bytes;
    put_Be_Bytes(bytes, 0, value, width);
    return bytes;
}

Bytes joined_Bytes(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

void set_Identify_Word(Bytes& identify, size_t word, uint16_t value)
{
    if (identify.size() < 512)
    {
        identify.resize(512, 0);
    }
    put_Le_Bytes(identify, word * 2, value, 2);
}

void seal_Page(Bytes& page)
{
    constexpr size_t LOG_PAGE = 512;
    page.resize(LOG_PAGE, 0);
    uint8_t sum = 0;
    for (size_t index = 0; index < LOG_PAGE - 1; ++index)
    {
        sum = static_cast<uint8_t>(sum + page[index]);
    }
    page[LOG_PAGE - 1] = static_cast<uint8_t>(0 - sum);
}

void seal_Identify(Bytes& identify)
{
    identify.resize(512, 0);
    identify[510] = 0xA5;
    seal_Page(identify);
}

uint64_t statistic(uint64_t value)
{
    return value | UINT64_C(0xC000000000000000);
}

void set_Ata_Download_Bits(SimDriveSpec& spec, bool word83, bool word86)
{
    constexpr size_t LOG_PAGE = 512;
    complete_Images(spec);
    for (const auto& [word, set] : {std::pair<size_t, bool>{83, word83}, {86, word86}})
    {
        const uint16_t value = static_cast<uint16_t>(spec.identify[2 * word] | spec.identify[2 * word + 1] << 8);
        set_Identify_Word(spec.identify, word, static_cast<uint16_t>(set ? value | 0x0001 : value & ~0x0001));
    }
    seal_Identify(spec.identify);
    if (const auto log = spec.ataLogs.find(0x30); log != spec.ataLogs.end() && log->second.size() >= 4 * LOG_PAGE)
    {
        // Page 3: the supported-capabilities and download-microcode qwords.
        std::fill(log->second.begin() + 3 * LOG_PAGE + 8, log->second.begin() + 3 * LOG_PAGE + 24, 0);
    }
}

void offer_Scsi_Download(SimDriveSpec& spec, uint8_t modes)
{
    constexpr size_t EXTENDED_INQUIRY_LENGTH = 64;
    Bytes& page = spec.vpdPages[0x86];
    if (page.size() < EXTENDED_INQUIRY_LENGTH)
    {
        page.resize(EXTENDED_INQUIRY_LENGTH, 0);
        page[1] = 0x86;
        page[3] = EXTENDED_INQUIRY_LENGTH - 4;
    }
    page[12] |= 0x10;   // the download-mode bits are valid
    page[19] = modes;
}

namespace
{
constexpr size_t PAGE = 512;

// A page of a paged ATA log: revision 1 and the page number in its header.
void page_Header(Bytes& log, size_t page)
{
    put_Le_Bytes(log, page * PAGE, UINT64_C(0x8000000000000000) | page << 16 | 0x0001, 8);
}

// Page 0 of a paged log: the header, then the list of pages from byte 9.
Bytes paged_Log(size_t pages, std::initializer_list<uint8_t> listed)
{
    Bytes log(pages * PAGE, 0);
    put_Le_Bytes(log, 0, 0x0001, 2);
    log[8] = static_cast<uint8_t>(listed.size());
    size_t at = 9;
    for (const uint8_t page : listed)
    {
        log[at++] = page;
    }
    return log;
}

// One 12-byte entry of the SMART attribute table.
void put_Attribute(Bytes& data, size_t row, uint8_t id, uint16_t flags, uint8_t value, uint8_t worst, uint64_t raw)
{
    const size_t at = 2 + row * 12;
    data[at] = id;
    put_Le_Bytes(data, at + 1, flags, 2);
    data[at + 3] = value;
    data[at + 4] = worst;
    put_Le_Bytes(data, at + 5, raw, 7);
}

Bytes smart_Sector()
{
    Bytes data(512, 0);
    put_Le_Bytes(data, 0, 0x000A, 2);
    data[362] = 0x82;
    data[367] = 0x5B;   // off-line, self-test, selective self-test
    put_Le_Bytes(data, 368, 0x0003, 2);
    data[370] = 0x01;
    data[372] = 0x01;   // short self-test: 1 minute
    return data;
}

void common_Sata_Words(Bytes& identify)
{
    set_Identify_Word(identify, 75, 0x001F);
    set_Identify_Word(identify, 76, 0x010E);   // 6.0 Gb/s, NCQ
    set_Identify_Word(identify, 77, 0x0006);   // negotiated 6.0 Gb/s
    set_Identify_Word(identify, 78, 0x0048);   // DIPM, software settings preservation
    set_Identify_Word(identify, 79, 0x0040);
    set_Identify_Word(identify, 81, 0x0110);
    set_Identify_Word(identify, 222, 0x10FF);
}

Bytes sct_Status(uint8_t current, uint8_t lowest, uint8_t highest, uint16_t smartState)
{
    Bytes status(PAGE, 0);
    put_Le_Bytes(status, 0, 3, 2);   // format version
    status[200] = current;
    status[203] = lowest;
    status[204] = highest;
    put_Le_Bytes(status, 214, smartState, 2);
    return status;
}

// A SCSI log page: page code, subpage, then the parameters.
Bytes log_Page(uint8_t page, const Bytes& parameters)
{
    Bytes bytes = {page, 0x00, 0, 0};
    put_Be_Bytes(bytes, 2, parameters.size(), 2);
    bytes.insert(bytes.end(), parameters.begin(), parameters.end());
    return bytes;
}

// One log parameter: code, control byte, then the value.
Bytes log_Parameter(uint16_t code, const Bytes& value)
{
    Bytes bytes(4, 0);
    put_Be_Bytes(bytes, 0, code, 2);
    bytes[2] = 0x03;
    bytes[3] = static_cast<uint8_t>(value.size());
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

Bytes be_Value(uint64_t value, size_t width)
{
    Bytes bytes;
    put_Be_Bytes(bytes, 0, value, width);
    return bytes;
}
} // namespace

Bytes scsi_Log_Page(uint8_t pageByte, uint8_t subpage, std::initializer_list<Bytes> parameters)
{
    Bytes page = {pageByte, subpage, 0, 0};
    for (const Bytes& parameter : parameters)
    {
        page.insert(page.end(), parameter.begin(), parameter.end());
    }
    put_Be_Bytes(page, 2, page.size() - 4, 2);
    return page;
}

Bytes scsi_Self_Test_Result(uint16_t code, const scsiSelfTestResult& result, size_t length)
{
    Bytes parameter = {0, 0, 0x03, static_cast<uint8_t>(length), result.testAndResult, result.number};
    put_Be_Bytes(parameter, 0, code, 2);
    put_Be_Bytes(parameter, 6, result.stamp, 2);
    put_Be_Bytes(parameter, 8, result.lba, 8);
    parameter.insert(parameter.end(), {result.senseKey, result.asc, result.ascq, result.vendor});
    parameter.resize(4 + length, 0);
    return parameter;
}

bool set_Attribute_Raw(Bytes& smartData, uint8_t id, uint64_t raw)
{
    for (size_t row = 0; row < 30 && 2 + row * 12 + 12 <= smartData.size(); ++row)
    {
        if (smartData[2 + row * 12] == id)
        {
            put_Le_Bytes(smartData, 2 + row * 12 + 5, raw, 7);
            seal_Page(smartData);   // the sector's checksum
            return true;
        }
    }
    return false;
}

Bytes device_Statistics_Log(const std::vector<statisticsPage>& pages)
{
    uint8_t last = 0;
    for (const statisticsPage& page : pages)
    {
        last = std::max(last, page.page);
    }
    Bytes log((last + size_t{1}) * PAGE, 0);
    put_Le_Bytes(log, 0, 0x0001, 2);
    log[8] = static_cast<uint8_t>(pages.size() + 1);
    log[9] = 0x00;
    size_t at = 10;
    for (const statisticsPage& page : pages)
    {
        log[at++] = page.page;
        page_Header(log, page.page);
        for (const auto& [offset, value] : page.statistics)
        {
            put_Le_Bytes(log, page.page * PAGE + offset, statistic(value), 8);
        }
    }
    return log;
}

Bytes farm_Log(const char* year, const char* week)
{
    Bytes farm(64 * PAGE, 0);
    put_Le_Bytes(farm, 0, statistic(UINT64_C(0x4641524D4552)), 8);
    const size_t information = 32 * PAGE;
    put_Le_Bytes(farm, information, statistic(1), 8);
    farm[information + 360] = static_cast<uint8_t>(year[0]);
    farm[information + 361] = static_cast<uint8_t>(year[1]);
    farm[information + 362] = static_cast<uint8_t>(week[0]);
    farm[information + 363] = static_cast<uint8_t>(week[1]);
    farm[information + 367] = 0xC0;
    return farm;
}

SimDriveSpec nas_Sata_Hdd()
{
    SimDriveSpec spec = sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    complete_Images(spec);
    Bytes& identify = spec.identify;
    common_Sata_Words(identify);
    set_Identify_Word(identify, 89, 0x0050);    // 160-minute security erase
    set_Identify_Word(identify, 90, 0x0050);
    set_Identify_Word(identify, 128, 0x0021);   // security supported, enhanced erase
    set_Identify_Word(identify, 168, 0x0002);   // 3.5"
    set_Identify_Word(identify, 206, 0x002D);   // SCT: write same, error recovery, data tables
    seal_Identify(identify);

    Bytes statistics = paged_Log(8, {0x00, 0x01, 0x05});
    page_Header(statistics, 1);
    put_Le_Bytes(statistics, PAGE + 0x10, statistic(12345), 8);
    put_Le_Bytes(statistics, PAGE + 0x18, statistic(7000000000), 8);
    put_Le_Bytes(statistics, PAGE + 0x28, statistic(9500000000), 8);
    page_Header(statistics, 5);
    put_Le_Bytes(statistics, 5 * PAGE + 0x08, statistic(36), 8);
    put_Le_Bytes(statistics, 5 * PAGE + 0x20, statistic(47), 8);
    put_Le_Bytes(statistics, 5 * PAGE + 0x28, statistic(18), 8);
    spec.ataLogs[0x04] = statistics;

    Bytes identifyLog = paged_Log(4, {0x00, 0x01, 0x02, 0x03});
    std::copy(identify.begin(), identify.end(), identifyLog.begin() + PAGE);
    page_Header(identifyLog, 2);
    put_Le_Bytes(identifyLog, 2 * PAGE + 0x20, UINT64_C(0x8000000000000000) | 256 * 1024 * 1024, 8);
    page_Header(identifyLog, 3);
    put_Le_Bytes(identifyLog, 3 * PAGE + 0x10, UINT64_C(0x8000000400000000), 8);   // deferred download
    spec.ataLogs[0x30] = identifyLog;

    Bytes selfTests(PAGE, 0);
    selfTests[0] = 0x01;
    put_Le_Bytes(selfTests, 2, 1, 2);   // the newest descriptor is the first
    selfTests[4] = 0x02;                // extended, off-line
    selfTests[5] = 0x00;                // completed without error
    put_Le_Bytes(selfTests, 6, 12000, 2);
    seal_Page(selfTests);
    spec.ataLogs[0x07] = selfTests;

    spec.ataLogs[0xA6] = farm_Log("23", "07");
    spec.ataLogs[0xE0] = sct_Status(36, 18, 47, 0xC24F);

    Bytes smart = smart_Sector();
    put_Attribute(smart, 0, 1, 0x000F, 100, 99, 0);
    put_Attribute(smart, 1, 5, 0x0033, 100, 100, 0);
    put_Attribute(smart, 2, 9, 0x0032, 86, 86, 12345);
    put_Attribute(smart, 3, 194, 0x0022, 36, 47, 36 | UINT64_C(20) << 32);
    put_Attribute(smart, 4, 197, 0x0012, 100, 100, 0);
    smart[373] = 0xFF;   // extended self-test time in bytes 375-376
    put_Le_Bytes(smart, 375, 600, 2);
    smart[494] = 0x01;   // in-drive diagnostics
    spec.smartData = smart;
    return spec;
}

SimDriveSpec nas_Sata_Ssd()
{
    SimDriveSpec spec = sata_Drive("ZQ500VN001-2ZH1", "SSDTEST01", "SN01");
    spec.maxLba = 976773167;
    spec.physicalBlockSize = 512;
    spec.rotationRate = 1;
    complete_Images(spec);
    Bytes& identify = spec.identify;
    common_Sata_Words(identify);
    set_Identify_Word(identify, 69, 0x4020);    // deterministic zeroes after TRIM
    set_Identify_Word(identify, 168, 0x0003);   // 2.5"
    set_Identify_Word(identify, 169, 0x0001);   // TRIM
    seal_Identify(identify);

    Bytes statistics = paged_Log(2, {0x00, 0x01});
    page_Header(statistics, 1);
    put_Le_Bytes(statistics, PAGE + 0x10, statistic(800), 8);
    spec.ataLogs[0x04] = statistics;

    Bytes selfTests(PAGE, 0);
    selfTests[0] = 0x01;
    selfTests[2] = 0x01;   // short, off-line
    put_Le_Bytes(selfTests, 4, 700, 2);
    selfTests[508] = 1;
    seal_Page(selfTests);
    spec.ataLogs[0x06] = selfTests;

    Bytes smart = smart_Sector();
    put_Attribute(smart, 0, 9, 0x0032, 100, 100, 800);
    put_Attribute(smart, 1, 194, 0x0022, 31, 55, 31 | UINT64_C(25) << 32);   // now 31, lowest 25
    put_Attribute(smart, 2, 231, 0x0033, 96, 96, 0);
    put_Attribute(smart, 3, 234, 0x0032, 100, 100, 3000);
    put_Attribute(smart, 4, 241, 0x0032, 100, 100, 1500000000);
    put_Attribute(smart, 5, 242, 0x0032, 100, 100, 2000000000);
    spec.smartData = smart;
    return spec;
}

SimDriveSpec nas_Sas_Hdd()
{
    SimDriveSpec spec = sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E004");
    // Device identification: the logical unit's name and the target port this
    // handle reaches (port 0, SAS).
    Bytes identification = {0x01, 0x03, 0x00, 0x08};
    put_Be_Bytes(identification, 4, spec.worldWideName, 8);
    const Bytes targetPort = {0x61, 0x93, 0x00, 0x08, 0x50, 0x00, 0xC5, 0x00, 0xB1, 0xB2, 0xC3, 0xD5};
    identification.insert(identification.end(), targetPort.begin(), targetPort.end());
    Bytes page83 = {0x00, 0x83, 0, 0};
    put_Be_Bytes(page83, 2, identification.size(), 2);
    page83.insert(page83.end(), identification.begin(), identification.end());
    spec.vpdPages[0x83] = page83;
    Bytes extended = {0x00, 0x86, 0x00, 0x3C};
    extended.resize(64, 0);
    put_Be_Bytes(extended, 10, 600, 2);   // extended self-test: 600 minutes
    spec.vpdPages[0x86] = extended;

    spec.scsiLogPages[0x0200] = log_Page(0x02, log_Parameter(0x0005, be_Value(3500000000000, 8)));
    spec.scsiLogPages[0x0300] = log_Page(0x03, log_Parameter(0x0005, be_Value(5000000000000, 8)));
    Bytes temperature = log_Parameter(0x0000, {0x00, 38});
    const Bytes reference = log_Parameter(0x0001, {0x00, 60});
    temperature.insert(temperature.end(), reference.begin(), reference.end());
    spec.scsiLogPages[0x0D00] = log_Page(0x0D, temperature);
    spec.scsiLogPages[0x0E00] = log_Page(0x0E, log_Parameter(0x0001, {'2', '0', '2', '1', '0', '7'}));
    Bytes selfTest(16, 0);
    selfTest[0] = 0x40;   // extended (background), completed without error
    selfTest[1] = 0x01;
    put_Be_Bytes(selfTest, 2, 20000, 2);
    put_Be_Bytes(selfTest, 4, UINT64_MAX, 8);
    spec.scsiLogPages[0x1000] = log_Page(0x10, log_Parameter(0x0001, selfTest));
    Bytes scan(12, 0);
    put_Be_Bytes(scan, 0, 21000 * 60, 4);
    spec.scsiLogPages[0x1500] = log_Page(0x15, log_Parameter(0x0000, scan));
    spec.scsiLogPages[0x2F00] = log_Page(0x2F, log_Parameter(0x0000, {0x00, 0x00, 38}));

    Bytes caching(20, 0);
    caching[0] = 0x08;
    caching[1] = 0x12;
    caching[2] = 0x04;   // WCE; DRA clear: read look-ahead on
    spec.modePages[0x0800] = caching;
    Bytes control(12, 0);
    control[0] = 0x0A;
    control[1] = 0x0A;
    put_Be_Bytes(control, 10, 36000, 2);
    spec.modePages[0x0A00] = control;
    Bytes phys(104, 0);
    phys[0] = 0x59;   // page 19h with subpages
    phys[1] = 0x01;
    put_Be_Bytes(phys, 2, 100, 2);
    phys[5] = 0x06;   // SAS
    phys[7] = 2;
    for (size_t phy = 0; phy < 2; ++phy)
    {
        const size_t at = 8 + phy * 48;
        phys[at + 1] = static_cast<uint8_t>(phy);
        phys[at + 5] = 0x0B;   // negotiated 12 Gb/s
        phys[at + 33] = 0xBB;  // programmed and hardware maximum 12 Gb/s
    }
    spec.modePages[0x1901] = phys;
    Bytes power(40, 0);
    power[0] = 0x1A;
    power[1] = 0x26;
    power[3] = 0x02;   // standby_z timer enabled
    spec.modePages[0x1A00] = power;
    Bytes exceptions(12, 0);
    exceptions[0] = 0x1C;
    exceptions[1] = 0x0A;
    exceptions[2] = 0x10;   // EWASC
    exceptions[3] = 0x04;   // MRIE 4
    spec.modePages[0x1C00] = exceptions;
    return spec;
}

SimDriveSpec nvme_Ssd()
{
    SimDriveSpec spec = nvme_Drive("Korvane NVMe 1TB", "NVTEST0001", "NV01");
    complete_Images(spec);
    Bytes& controller = spec.nvmeIdentifyController;
    put_Le_Bytes(controller, 316, 30, 2);   // extended self-test: 30 minutes
    controller[525] = 0x01;                 // volatile write cache
    spec.nvmeFeatures[0x06] = 0x00000001;   // enabled
    Bytes& health = spec.nvmeLogPages[0x02];
    put_Le_Bytes(health, 1, 310, 2);
    health[5] = 2;
    put_Le_Bytes(health, 32, 1000000, 8);
    put_Le_Bytes(health, 48, 2000000, 8);
    put_Le_Bytes(health, 128, 4000, 8);
    Bytes selfTests(564, 0);
    selfTests[4] = 0x10;   // short test, no error
    put_Le_Bytes(selfTests, 8, 3900, 8);
    spec.nvmeLogPages[0x06] = selfTests;
    return spec;
}

SimDriveSpec usb_Sata_Hdd()
{
    SimDriveSpec spec = usb_Sata_Drive("ZQ2000VN004-2E4166", "USBTEST01", "SC61", 0xABCD, 0x1234);
    spec.maxLba = 3907029167;
    spec.smartData = nas_Sata_Hdd().smartData;
    return spec;
}
} // namespace sim
