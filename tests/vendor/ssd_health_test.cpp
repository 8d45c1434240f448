// The SSD health check: the four values from ATA attributes and the NVMe
// health log, the grade of the life left, and the CSV report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "linux_device_open.h"
#include "morvick_SMART_operations.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "time_utils.h"

namespace fs = std::filesystem;

namespace
{
using sm2_builder::attributeValues;

// Turns a list of attributes into the record the health functions read, by building a raw SMART
// data sector and sending it through the real sector parser. The tests below therefore cover the
// parser's handling of raw bytes as well as the arithmetic on them.
smartLogData ata_Record(const std::vector<attributeValues>& attributes)
{
    // Value-initialised, so slots of attributes that are not in the list do not start out with
    // stray flags or values.
    smartLogData data{};
    fill_SMART_Attributes_From_Data_Sector(sim::smart_Data_Sector(attributes), &data);
    return data;
}

// The percentage goes into the normalised current value and not into the raw bytes, since current
// is where the tests expect the life left to be read from.
attributeValues life_Left(uint8_t percent)
{
    return {.id = 231, .flags = 0x0032, .current = percent, .worst = percent};
}

// Reads the whole file as text. A file that cannot be opened gives an empty string, so a missing
// report shows up as a text mismatch and not as an exception.
std::string read_Text(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// Walks both sides of each grade boundary: 5 still grades 2 and 6 already 1, 10 still grades 1 and
// 11 already 3. A drive without attribute 231 must get the unknown grade and not the one for 0
// percent.
TEST(SsdHealthValues, GradesOfTheLifeLeft)
{
    struct row
    {
        int lifeLeft;   // -1: no attribute 231
        int32_t grade;
    } rows[] = {{0, 2}, {5, 2}, {6, 1}, {10, 1}, {11, 3}, {100, 3}, {-1, SSD_LIFE_GRADE_UNKNOWN}};
    for (const row& r : rows)
    {
        // Attribute 9 is present in each row, so the last row tests a record that lacks attribute
        // 231 and not a record with no attributes.
        std::vector<attributeValues> attributes = {{.id = 9, .current = 100, .raw = 10}};
        // The -1 marker must not reach the cast below, where it would become 255 and be stored as
        // a reported percentage.
        if (r.lifeLeft >= 0)
        {
            attributes.push_back(life_Left(static_cast<uint8_t>(r.lifeLeft)));
        }
        const smartLogData data = ata_Record(attributes);
        ssdHealthValues values{};
        ASSERT_EQ(get_SSD_Health_Values(ATA_DRIVE, &data, &values), STATUS_SUCCESS);
        EXPECT_EQ(values.lifeLeftKnown, r.lifeLeft >= 0);
        EXPECT_EQ(grade_SSD_Life_Left(values), r.grade) << r.lifeLeft;
    }
}

TEST(SsdHealthValues, AtaAttributes)
{
    // 1000 hours, plus two and a half hours of milliseconds in raw bytes 4-6.
    const uint64_t milliseconds = 9000000;
    // 9000000 ms is 2.5 hours, of which 2 count, so attribute 9 gives 1000 + 2 = 1002. In
    // attribute 194 bytes 0-1 are FFF6h, which is -10 as a signed 16-bit number; the FFFFh in
    // bytes 4-5 would spoil the result if more than two bytes were read.
    const smartLogData data = ata_Record({
        {.id = 9, .current = 100, .raw = 1000 | milliseconds << 32},
        {.id = 194, .current = 35, .raw = 0x00FFFF0000FFF6},   // -10 in raw bytes 0-1
        life_Left(97),
        {.id = 241, .current = 100, .raw = 1000},
    });
    ssdHealthValues values{};
    ASSERT_EQ(get_SSD_Health_Values(ATA_DRIVE, &data, &values), STATUS_SUCCESS);
    EXPECT_EQ(values.powerOnHours, 1002.0);
    EXPECT_EQ(values.temperature, -10);
    EXPECT_EQ(values.lifeLeft, 97);
    // 1000 counts times 1.074 plus 0.5 gives 1074.5. The 0.5 is part of the value itself, which is
    // why a reported count of 0 comes out as 0.5 in other tests.
    EXPECT_DOUBLE_EQ(values.cumulativeWrites, 1000 * 1.074 + 0.5);

    // A slot that is not valid counts as missing.
    smartLogData invalid = data;
    // The slots are indexed by attribute number. Clearing the flag leaves the numbers in the slot,
    // so the flag alone has to make the value unknown.
    invalid.attributes.ataSMARTAttr.attributes[231].valid = false;
    invalid.attributes.ataSMARTAttr.attributes[194].valid = false;
    // The result structure is passed in again still holding 97 and -10 from the first call. The
    // checks below hold only if the call resets a missing value instead of leaving the old one in
    // place.
    ASSERT_EQ(get_SSD_Health_Values(ATA_DRIVE, &invalid, &values), STATUS_SUCCESS);
    EXPECT_FALSE(values.lifeLeftKnown);
    EXPECT_EQ(values.lifeLeft, 0);
    EXPECT_FALSE(values.temperatureKnown);
    EXPECT_TRUE(values.powerOnHoursKnown);
    EXPECT_TRUE(values.cumulativeWritesKnown);

    // The record is the well-filled one from above, so the refusal depends on the drive type and
    // not on missing data.
    EXPECT_EQ(get_SSD_Health_Values(SCSI_DRIVE, &data, &values), STATUS_NOT_SUPPORTED);
}

// Power-on hours keep only whole hours of the milliseconds (truncated twice);
// the lifetime writes are raw bytes 0-5 alone, whatever byte 6 holds (up to
// the largest count short of their all ones, which is no count).
TEST(SsdHealthValues, AtaValuesAtTheirEdges)
{
    struct row
    {
        uint64_t hoursRaw;
        double hours;
        uint64_t writesRaw;
        double writes;
    };
    // 3599999 ms is one short of an hour and adds nothing; 3600000 ms adds exactly one. For the
    // writes, bit 48 is the lowest bit of byte 6, so the first count is 0 and the result 0.5. The
    // second has byte 6 at FFh and bytes 0-5 at FFFFFFFFFFFEh, which is 281474976710654.
    const row rows[] = {
        {1000 | 3599999ULL << 32, 1000.0, 1ULL << 48, 0 * 1.074 + 0.5},
        {1000 | 3600000ULL << 32, 1001.0, 0x00FFFFFFFFFFFFFEULL, 281474976710654.0 * 1.074 + 0.5},
    };
    for (const row& r : rows)
    {
        const smartLogData data = ata_Record({{.id = 9, .current = 100, .raw = r.hoursRaw},
                                              {.id = 241, .current = 100, .raw = r.writesRaw}});
        ssdHealthValues values{};
        ASSERT_EQ(get_SSD_Health_Values(ATA_DRIVE, &data, &values), STATUS_SUCCESS);
        EXPECT_EQ(values.powerOnHours, r.hours);
        EXPECT_DOUBLE_EQ(values.cumulativeWrites, r.writes);
    }
}

// Life left is 100 minus the percentage used and stops at 0: 3 used leaves 97, while 120 used
// leaves 0 and does not wrap around. Celsius is kelvin minus 273, so 273 K is a known 0 and 0 K an
// unknown one; just the flag tells the two apart.
TEST(SsdHealthValues, NvmeHealthLog)
{
    struct row
    {
        uint8_t percentageUsed;
        uint16_t kelvin;
        uint8_t lifeLeft;
        int16_t celsius;
        int32_t grade;
        bool temperatureKnown;
    } rows[] = {{3, 300, 97, 27, 3, true},
                {97, 0, 3, 0, 2, false},   // 0 K: the drive reports no temperature
                {97, 1, 3, -272, 2, true},
                {120, 273, 0, 0, 2, true},
                {92, 310, 8, 37, 1, true}};
    for (const row& r : rows)
    {
        smartLogData data{};
        nvmeSmartLog& log = data.attributes.nvmeSMARTAttr;
        log.percentageUsed = r.percentageUsed;
        // The log's multi-byte fields are little-endian: 300 is 012Ch, stored as 2Ch and then 01h.
        // The hours (2710h) and the units written (0F4240h) below follow the same order.
        log.compositeTemperature[0] = static_cast<uint8_t>(r.kelvin);
        log.compositeTemperature[1] = static_cast<uint8_t>(r.kelvin >> 8);
        log.powerOnHours[0] = 0x10;
        log.powerOnHours[1] = 0x27;   // 10000 hours
        log.dataUnitsWritten[0] = 0x40;
        log.dataUnitsWritten[1] = 0x42;
        log.dataUnitsWritten[2] = 0x0F;   // 1000000 units of 512000 bytes
        ssdHealthValues values{};
        ASSERT_EQ(get_SSD_Health_Values(NVME_DRIVE, &data, &values), STATUS_SUCCESS);
        EXPECT_EQ(values.lifeLeft, r.lifeLeft);
        EXPECT_EQ(values.temperature, r.celsius);
        EXPECT_EQ(values.temperatureKnown, r.temperatureKnown) << r.kelvin;
        EXPECT_TRUE(values.powerOnHoursKnown);
        EXPECT_TRUE(values.cumulativeWritesKnown);
        EXPECT_EQ(values.powerOnHours, 10000.0);
        // 1000000 units of 512000 bytes are 512 * 10^9 bytes, so the value is 512 plus the same
        // 0.5 that the ATA path adds.
        EXPECT_DOUBLE_EQ(values.cumulativeWrites, 512.5);
        // The cast to int makes a failure message show a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(grade_SSD_Life_Left(values), r.grade) << int(r.percentageUsed);
    }
}

namespace
{
// Runs the whole check against simulated drives: open() puts a drive on the simulated host and
// opens it, check() runs the check on it with an output folder private to the test. The device
// records are locals of the tests, so they are gone before the host that serves them is destroyed.
class SsdHealthCheck : public testing::Test
{
protected:
    SsdHealthCheck() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        fs::create_directory(folder);
        // Sets the mode explicitly, so it does not depend on the umask. The check refuses a folder
        // with mode 0777, as NoFileAndRefusals shows, and a loose mode here would make the report
        // tests fail for that reason.
        fs::permissions(folder, fs::perms(0755));
    }

    // Adds the drive to the host and opens it through the normal device-open call, by its block
    // node for NVMe and its generic node otherwise. A failed open is recorded with EXPECT because
    // ASSERT cannot be used in a function that returns a value; the record is returned either way.
    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        // The spec is moved from here, so the lines below read the node names from the drive's own
        // spec. The pointer is replaced by each call and refers to the drive opened last.
        drive = &host.add_Drive(std::move(spec));
        const std::string node = "/dev/" + (drive->is_Nvme() ? drive->spec.blockNode : drive->spec.genericNode);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        return device;
    }

    // Builds a SATA drive that reports the given attributes. Its serial number, ZS1TEST01, comes
    // back in the name of a report written without a file name.
    static sim::SimDriveSpec ata_Ssd(std::vector<attributeValues> attributes)
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ500VN001-2ZH1", "ZS1TEST01", "SU01");
        // In ATA identify data a rotation rate of 1 means a non-rotating medium, which makes this
        // drive an SSD.
        spec.rotationRate = 1;
        sim::add_Korvane_Logs(spec, {.attributes = std::move(attributes)});
        return spec;
    }

    // Runs the check on the fixture's folder and keeps what it wrote to standard output in
    // printed, replacing the text of the call before. A null fileName asks for a name built from
    // the drive's serial number.
    opStatus check(tDevice* device, const char* fileName, int32_t* grade, bool noFile = false)
    {
        testing::internal::CaptureStdout();
        const opStatus status = check_Drive_Health_From_SMART(device, folder.c_str(), fileName, grade, noFile);
        printed = testing::internal::GetCapturedStdout();
        return status;
    }

    std::string folder;
    sim::SimHost host;
    // Null until open() is called. Tests use it to inject faults into a drive that is already
    // open.
    sim::SimDrive* drive = nullptr;
    std::string printed;
};
} // namespace

// With no file name given, the report is named from the serial number and the time stamp. A life
// left of 8 lies in the 6 to 10 band, hence the warning grade.
TEST_F(SsdHealthCheck, AtaSsdReportNamedAfterTheDrive)
{
    auto device = open(ata_Ssd({{.id = 9, .current = 100, .raw = 1000},
                                {.id = 194, .current = 35, .raw = 35},
                                life_Left(8),
                                {.id = 241, .current = 100, .raw = 1000}}));
    device->verbosityLevel = 1;
    int32_t grade = -1;
    ASSERT_EQ(check(device.get(), nullptr, &grade), STATUS_SUCCESS);
    EXPECT_EQ(grade, SSD_LIFE_GRADE_WARNING);
    // The printed path is the resolved one, so the expected path goes through canonical too;
    // otherwise a symbolic link in the scratch path would make the comparison fail.
    const fs::path report = fs::canonical(folder) / (std::string("ZS1TEST01_SMART_") + CURRENT_TIME_STRING + ".csv");
    EXPECT_EQ(read_Text(report), "POH,Temperature,SSDLifeLeft,CumWrites\n1000,35,8,1074.50\n");
    EXPECT_EQ(printed, "Output - " + report.string() + ".\n");
    // A second check in the same run (one time stamp) is no failure: its
    // report takes the next free name, the first stays as it was.
    ASSERT_EQ(check(device.get(), nullptr, &grade), STATUS_SUCCESS);
    // The time stamp is unchanged, so the generated name is already taken and _2 is added. A name
    // chosen by the caller gets no such suffix; see NamedReportIsNeverOverwritten.
    const fs::path second = fs::canonical(folder) / (std::string("ZS1TEST01_SMART_") + CURRENT_TIME_STRING + "_2.csv");
    EXPECT_EQ(read_Text(second), "POH,Temperature,SSDLifeLeft,CumWrites\n1000,35,8,1074.50\n");
    EXPECT_EQ(read_Text(report), "POH,Temperature,SSDLifeLeft,CumWrites\n1000,35,8,1074.50\n");
}

// Attributes 231 and 241 are both absent, so the line ends in two commas: the empty life left and
// the empty writes. Reading a missing 231 as 0 would grade the drive critical.
TEST_F(SsdHealthCheck, UnknownLifeLeftIsNeitherZeroNorCritical)
{
    auto device = open(ata_Ssd({{.id = 9, .current = 100, .raw = 20}, {.id = 194, .current = 35, .raw = 30}}));
    int32_t grade = -1;
    ASSERT_EQ(check(device.get(), "report", &grade), STATUS_SUCCESS);
    EXPECT_EQ(grade, SSD_LIFE_GRADE_UNKNOWN);
    EXPECT_EQ(read_Text(fs::path(folder) / "report.csv"), "POH,Temperature,SSDLifeLeft,CumWrites\n20,30,,\n");
}

// A value the drive did not report is an empty field, never 0; a value of 0
// that the drive reported is written.
TEST_F(SsdHealthCheck, UnreportedValuesAreEmptyFields)
{
    const attributeValues hours = {.id = 9, .current = 100, .raw = 1000};
    const attributeValues temperature = {.id = 194, .current = 35, .raw = 35};
    const attributeValues writes = {.id = 241, .current = 100, .raw = 1000};
    // Each row drops or zeroes some attributes but keeps the life left at 8, so the grade is the
    // same throughout. The commas stay when a field is empty, which keeps four columns in the
    // line. A reported count of 0 is written as 0.50 because of the added half.
    const struct
    {
        const char* what;
        std::vector<attributeValues> attributes;
        const char* line;
    } rows[] = {
        {"all four", {hours, temperature, life_Left(8), writes}, "1000,35,8,1074.50\n"},
        {"no attribute 9", {temperature, life_Left(8), writes}, ",35,8,1074.50\n"},
        {"no attribute 194", {hours, life_Left(8), writes}, "1000,,8,1074.50\n"},
        {"no attribute 241", {hours, temperature, life_Left(8)}, "1000,35,8,\n"},
        {"only attribute 231", {life_Left(8)}, ",,8,\n"},
        {"zeros the drive reported",
         {{.id = 9, .current = 100, .raw = 0}, {.id = 194, .current = 100, .raw = 0}, life_Left(8),
          {.id = 241, .current = 100, .raw = 0}},
         "0,0,8,0.50\n"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        auto device = open(ata_Ssd(r.attributes));
        int32_t grade = -1;
        // The row index is found by pointer difference, which works because r is a reference into
        // the array; a copy would break it. Each row needs its own name, as a named report that
        // already exists is an error.
        const std::string name = "report" + std::to_string(&r - rows);
        ASSERT_EQ(check(device.get(), name.c_str(), &grade), STATUS_SUCCESS);
        EXPECT_EQ(grade, SSD_LIFE_GRADE_WARNING);
        EXPECT_EQ(read_Text(fs::path(folder) / (name + ".csv")),
                  std::string("POH,Temperature,SSDLifeLeft,CumWrites\n") + r.line);
    }
}

TEST_F(SsdHealthCheck, NamedReportIsNeverOverwritten)
{
    auto device = open(ata_Ssd({life_Left(3)}));
    int32_t grade = -1;
    ASSERT_EQ(check(device.get(), "report", &grade), STATUS_SUCCESS);
    EXPECT_EQ(grade, SSD_LIFE_GRADE_CRITICAL);
    const std::string first = read_Text(fs::path(folder) / "report.csv");
    // Reset so that the check after the second call proves that this call stored the grade, and
    // not the first one.
    grade = -1;
    EXPECT_EQ(check(device.get(), "report", &grade), STATUS_FILE_OPEN_ERROR);   // a file failure, not a read failure
    EXPECT_EQ(grade, SSD_LIFE_GRADE_CRITICAL);   // stored before the file is tried
    EXPECT_EQ(read_Text(fs::path(folder) / "report.csv"), first);
}

// Goes through the cases that must leave no report behind: a call that asks for no file, a folder
// open to everyone, a failed SMART read and a SAS drive. Only the first succeeds.
TEST_F(SsdHealthCheck, NoFileAndRefusals)
{
    auto device = open(ata_Ssd({life_Left(50)}));
    device->verbosityLevel = 1;
    int32_t grade = -1;
    ASSERT_EQ(check(device.get(), nullptr, &grade, true), STATUS_SUCCESS);
    EXPECT_EQ(grade, SSD_LIFE_GRADE_GOOD);
    // Nothing is printed even at verbosity 1, the level at which AtaSsdReportNamedAfterTheDrive
    // expects the output line.
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(fs::is_empty(folder));

    // Created after the emptiness check above, since this subfolder itself makes the outer folder
    // non-empty.
    const std::string openFolder = folder + "/open";
    fs::create_directory(openFolder);
    // The mode is set in a separate step because the umask would remove write bits from the mode
    // given at creation.
    fs::permissions(openFolder, fs::perms(0777));
    testing::internal::CaptureStdout();
    // Called directly, with its own capture, because check() passes the fixture's folder.
    EXPECT_EQ(check_Drive_Health_From_SMART(device.get(), openFolder.c_str(), nullptr, &grade, false),
              STATUS_INSECURE_PATH);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error in opening the file!\n"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(openFolder));

    // Command B0h with feature D0h is SMART READ DATA in the ATA command set, so from here on the
    // drive fails the read. This has to come before the SAS drive is opened, as open() then points
    // drive at that one.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD0));
    grade = -1;
    EXPECT_NE(check(device.get(), nullptr, &grade), STATUS_SUCCESS);
    // A failed read leaves the caller's grade untouched. That differs from a failed file, where
    // the grade has already been stored.
    EXPECT_EQ(grade, -1);

    auto sas = open(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"));
    EXPECT_EQ(check(sas.get(), nullptr, &grade), STATUS_NOT_SUPPORTED);
}

// The same path for an NVMe drive, with values from its health log: 300 K becomes 27, and 97
// percent used leaves 3, which is critical. The units written stay at zero bytes, a reported count
// of 0, so the last field is 0.50 and not empty.
TEST_F(SsdHealthCheck, NvmeDrive)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE ZP1000", "NV1TEST01", "NV01");
    sim::Bytes health(512, 0);
    health[1] = 0x2C;
    health[2] = 0x01;   // 300 K
    health[5] = 97;     // percentage used
    health[128] = 100;  // power-on hours
    // Log page 02h is the NVMe SMART / health information log. It is put into the spec before
    // open(), which hands the spec to the host.
    spec.nvmeLogPages[0x02] = health;
    auto device = open(spec);
    int32_t grade = -1;
    ASSERT_EQ(check(device.get(), "nvme", &grade), STATUS_SUCCESS);
    EXPECT_EQ(grade, SSD_LIFE_GRADE_CRITICAL);
    EXPECT_EQ(read_Text(fs::path(folder) / "nvme.csv"), "POH,Temperature,SSDLifeLeft,CumWrites\n100,27,3,0.50\n");
}

// A composite temperature of 0 K is no reading: an empty field, not -273.
// One kelvin is a reading.
TEST_F(SsdHealthCheck, NvmeTemperatureOfZeroKelvinIsAnEmptyField)
{
    // The two rows differ by a single kelvin: 0 gives an empty field and 1 gives 1 - 273 = -272.
    // The other three fields are the same in both, so an unknown temperature must not affect them.
    for (const auto& [kelvin, line] : {std::pair<uint16_t, const char*>{0, "100,,3,0.50\n"}, {1, "100,-272,3,0.50\n"}})
    {
        SCOPED_TRACE(kelvin);
        sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE ZP1000", "NV1TEST0" + std::to_string(kelvin), "NV01");
        sim::Bytes health(512, 0);
        health[1] = static_cast<uint8_t>(kelvin);
        health[2] = static_cast<uint8_t>(kelvin >> 8);
        health[5] = 97;
        health[128] = 100;
        spec.nvmeLogPages[0x02] = health;
        auto device = open(spec);
        int32_t grade = -1;
        const std::string name = "kelvin" + std::to_string(kelvin);
        ASSERT_EQ(check(device.get(), name.c_str(), &grade), STATUS_SUCCESS);
        EXPECT_EQ(grade, SSD_LIFE_GRADE_CRITICAL);
        EXPECT_EQ(read_Text(fs::path(folder) / (name + ".csv")), std::string("POH,Temperature,SSDLifeLeft,CumWrites\n") + line);
    }
}

// A raw field of all ones is no reading (an unknown value, never the number
// its bits make); one short of all ones is a reading. Attribute 9 takes its
// hours from raw bytes 0-3 and its milliseconds from bytes 4-6, each field by
// its own width; 194 its temperature from bytes 0-1; 241 its count from the
// six bytes of the raw value, 0-5, whatever byte 6 holds.
TEST(SsdHealthValues, AtaRawFieldsOfAllOnesAreNoReading)
{
    // Seven bytes of FFh: the raw value of an attribute fills bytes 0-6, and the top byte of the
    // 64-bit number stays clear.
    constexpr uint64_t ALL_ONES = UINT64_C(0x00FFFFFFFFFFFFFF);
    // Pairs each all-ones pattern with its neighbour one lower. Read as a number, FFFFFFh
    // milliseconds would add 4 hours and give 1004, but the row expects 1000 with the hours still
    // known. For 194, FFFFh would read as -1; with 2Ah in byte 4 it is still no reading, since
    // bytes 0-1 alone decide.
    const struct
    {
        const char* what;
        attributeValues attribute;
        bool known;
        double value;   // power-on hours, temperature or cumulative writes
    } rows[] = {
        {"9: every raw byte FFh", {.id = 9, .current = 100, .raw = ALL_ONES}, false, 0},
        {"9: hours FFFFFFFFh, no milliseconds", {.id = 9, .current = 100, .raw = 0xFFFFFFFF}, false, 0},
        {"9: hours FFFFFFFEh", {.id = 9, .current = 100, .raw = 0xFFFFFFFE}, true, 4294967294.0},
        {"9: milliseconds FFFFFFh add none", {.id = 9, .current = 100, .raw = 1000 | UINT64_C(0xFFFFFF) << 32},
         true, 1000.0},
        // 16777214 ms: 4.66 hours, 4 whole ones.
        {"9: milliseconds FFFFFEh", {.id = 9, .current = 100, .raw = 1000 | UINT64_C(0xFFFFFE) << 32}, true,
         1004.0},
        {"194: every raw byte FFh", {.id = 194, .current = 35, .raw = ALL_ONES}, false, 0},
        {"194: bytes 0-1 FFFFh", {.id = 194, .current = 35, .raw = 0x2A0000FFFF}, false, 0},
        {"194: bytes 0-1 FFFEh", {.id = 194, .current = 35, .raw = 0xFFFE}, true, -2},
        {"241: every raw byte FFh", {.id = 241, .current = 100, .raw = ALL_ONES}, false, 0},
        {"241: bytes 0-5 FFh, byte 6 0", {.id = 241, .current = 100, .raw = 0xFFFFFFFFFFFF}, false, 0},
        {"241: bytes 0-5 FFh beside byte 6 01h", {.id = 241, .current = 100, .raw = 0x01FFFFFFFFFFFF}, false, 0},
        {"241: bytes 0-5 FFFFFFFFFFFEh", {.id = 241, .current = 100, .raw = 0xFFFFFFFFFFFE}, true,
         281474976710654.0 * 1.074 + 0.5},
        {"241: byte 6 12h beside 1000", {.id = 241, .current = 100, .raw = UINT64_C(0x12) << 48 | 1000}, true,
         1000 * 1.074 + 0.5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Attribute 231 sits beside the one under test, so the grade check at the end of the loop
        // shows that an unreadable neighbour does not disturb the life left.
        const smartLogData data = ata_Record({row.attribute, life_Left(50)});
        ssdHealthValues values{};
        ASSERT_EQ(get_SSD_Health_Values(ATA_DRIVE, &data, &values), STATUS_SUCCESS);
        switch (row.attribute.id)
        {
        case 9:
            EXPECT_EQ(values.powerOnHoursKnown, row.known);
            EXPECT_EQ(values.powerOnHours, row.value);
            break;
        case 194:
            EXPECT_EQ(values.temperatureKnown, row.known);
            EXPECT_EQ(values.temperature, row.value);
            break;
        // Covers attribute 241, the one number in the table without a case of its own.
        default:
            EXPECT_EQ(values.cumulativeWritesKnown, row.known);
            EXPECT_DOUBLE_EQ(values.cumulativeWrites, row.value);
            break;
        }
        EXPECT_EQ(grade_SSD_Life_Left(values), SSD_LIFE_GRADE_GOOD);
    }
}

// The NVMe health log's temperature is unsigned kelvin (FFFFh and 0 K are no
// temperature, and none lies below 0 K); a 16-byte counter of all ones is no
// count, one short of it a count.
TEST(SsdHealthValues, NvmeFieldsOfAllOnesAreNoReading)
{
    // Each row overwrites one field of a valid log, at its byte offset. FFFEh must be taken as
    // unsigned: 65534 - 273 = 65261, which does not fit a signed 16-bit number, so celsius is 32
    // bits wide here.
    const struct
    {
        const char* what;
        size_t offset;
        sim::Bytes bytes;
        bool hoursKnown;
        bool temperatureKnown;
        int32_t celsius;
        bool writesKnown;
    } rows[] = {
        {"temperature FFFFh", 1, {0xFF, 0xFF}, true, false, 0, true},
        {"temperature FFFEh", 1, {0xFE, 0xFF}, true, true, 65534 - 273, true},
        {"hours all ones", 128, sim::Bytes(16, 0xFF), false, true, 27, true},
        {"units written all ones", 48, sim::Bytes(16, 0xFF), true, true, 27, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        smartLogData data{};
        // The log is addressed as bytes, so the offsets in the table count from the start of the
        // structure and rely on its fields lying where the log has them.
        uint8_t* log = reinterpret_cast<uint8_t*>(&data.attributes.nvmeSMARTAttr);
        log[1] = 0x2C;
        log[2] = 0x01;     // 300 K
        log[5] = 40;       // percentage used
        log[48] = 0x40;
        log[49] = 0x42;
        log[50] = 0x0F;    // 1000000 units written
        log[128] = 100;    // hours
        // Must follow the baseline values above, which would otherwise overwrite part of the row's
        // pattern.
        std::copy(row.bytes.begin(), row.bytes.end(), log + row.offset);
        ssdHealthValues values{};
        ASSERT_EQ(get_SSD_Health_Values(NVME_DRIVE, &data, &values), STATUS_SUCCESS);
        EXPECT_EQ(values.powerOnHoursKnown, row.hoursKnown);
        EXPECT_EQ(values.powerOnHours, row.hoursKnown ? 100.0 : 0.0);
        EXPECT_EQ(values.temperatureKnown, row.temperatureKnown);
        EXPECT_EQ(values.temperature, row.celsius);
        EXPECT_EQ(values.cumulativeWritesKnown, row.writesKnown);
        // An unknown count gives 0.0 and not 0.5: the added half belongs to reported counts.
        EXPECT_DOUBLE_EQ(values.cumulativeWrites, row.writesKnown ? 512.5 : 0.0);
        EXPECT_EQ(values.lifeLeft, 60);
    }
    // Every hour byte FFh but the lowest: a count.
    smartLogData data{};
    std::fill(std::begin(data.attributes.nvmeSMARTAttr.powerOnHours), std::end(data.attributes.nvmeSMARTAttr.powerOnHours),
              0xFF);
    data.attributes.nvmeSMARTAttr.powerOnHours[0] = 0xFE;
    ssdHealthValues values{};
    ASSERT_EQ(get_SSD_Health_Values(NVME_DRIVE, &data, &values), STATUS_SUCCESS);
    EXPECT_TRUE(values.powerOnHoursKnown);
    // The 16 bytes make 2^128 - 2. A double has 53 significant bits, so the nearest value it can
    // hold is 2^128.
    EXPECT_DOUBLE_EQ(values.powerOnHours, std::ldexp(1.0, 128));
}

// The report of drives whose SMART data holds fields of all ones: each one's
// field is empty, the others as the drive keeps them.
TEST_F(SsdHealthCheck, FieldsOfAllOnesAreEmptyFields)
{
    constexpr uint64_t ALL_ONES = UINT64_C(0x00FFFFFFFFFFFFFF);
    const attributeValues hours = {.id = 9, .current = 100, .raw = 1000};
    const attributeValues temperature = {.id = 194, .current = 35, .raw = 35};
    const attributeValues writes = {.id = 241, .current = 100, .raw = 1000};
    // Takes the all-ones cases through to the CSV file. The row with 12h in byte 6 is the
    // counterpart: bytes 0-5 still hold 1000, so the field reads 1074.50 and is not empty.
    const struct
    {
        const char* what;
        std::vector<attributeValues> attributes;
        const char* line;
    } ata[] = {
        {"attribute 9", {{.id = 9, .current = 100, .raw = ALL_ONES}, temperature, life_Left(8), writes},
         ",35,8,1074.50\n"},
        {"attribute 194", {hours, {.id = 194, .current = 35, .raw = ALL_ONES}, life_Left(8), writes},
         "1000,,8,1074.50\n"},
        {"attribute 241", {hours, temperature, life_Left(8), {.id = 241, .current = 100, .raw = ALL_ONES}},
         "1000,35,8,\n"},
        {"attribute 241's six raw bytes",
         {hours, temperature, life_Left(8), {.id = 241, .current = 100, .raw = 0xFFFFFFFFFFFF}},
         "1000,35,8,\n"},
        {"attribute 241's byte 6 beside a count",
         {hours, temperature, life_Left(8), {.id = 241, .current = 100, .raw = UINT64_C(0x12) << 48 | 1000}},
         "1000,35,8,1074.50\n"},
        {"attributes 9, 194 and 241",
         {{.id = 9, .current = 100, .raw = ALL_ONES},
          {.id = 194, .current = 35, .raw = ALL_ONES},
          life_Left(8),
          {.id = 241, .current = 100, .raw = ALL_ONES}},
         ",,8,\n"},
    };
    for (const auto& r : ata)
    {
        SCOPED_TRACE(r.what);
        auto device = open(ata_Ssd(r.attributes));
        int32_t grade = -1;
        const std::string name = "ata" + std::to_string(&r - ata);
        ASSERT_EQ(check(device.get(), name.c_str(), &grade), STATUS_SUCCESS);
        EXPECT_EQ(grade, SSD_LIFE_GRADE_WARNING);
        EXPECT_EQ(read_Text(fs::path(folder) / (name + ".csv")),
                  std::string("POH,Temperature,SSDLifeLeft,CumWrites\n") + r.line);
    }
    // NVMe: 300 K, 97 % used, 100 hours, 1000000 units written.
    const struct
    {
        const char* what;
        size_t offset;
        size_t width;
        const char* line;
    } nvme[] = {
        {"temperature", 1, 2, "100,,3,512.50\n"},
        {"power-on hours", 128, 16, ",27,3,512.50\n"},
        {"data units written", 48, 16, "100,27,3,\n"},
    };
    for (const auto& r : nvme)
    {
        SCOPED_TRACE(r.what);
        const std::string name = "nvme" + std::to_string(&r - nvme);
        sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE ZP1000", "NV2TEST0" + std::to_string(&r - nvme), "NV01");
        sim::Bytes health(512, 0);
        health[1] = 0x2C;
        health[2] = 0x01;
        health[5] = 97;
        health[48] = 0x40;
        health[49] = 0x42;
        health[50] = 0x0F;
        health[128] = 100;
        // Applied after the baseline bytes, so the whole field ends up as FFh. For the 16-byte
        // counters this matters in full, as a single lower byte would make them a count again.
        std::fill(health.begin() + static_cast<std::ptrdiff_t>(r.offset),
                  health.begin() + static_cast<std::ptrdiff_t>(r.offset + r.width), 0xFF);
        spec.nvmeLogPages[0x02] = health;
        auto device = open(spec);
        int32_t grade = -1;
        ASSERT_EQ(check(device.get(), name.c_str(), &grade), STATUS_SUCCESS);
        EXPECT_EQ(grade, SSD_LIFE_GRADE_CRITICAL);
        EXPECT_EQ(read_Text(fs::path(folder) / (name + ".csv")),
                  std::string("POH,Temperature,SSDLifeLeft,CumWrites\n") + r.line);
    }
}
