// The SM2 log reader, the frame validation, the health log and its frame
// ordering, on logs from the SM2 builder and on hand-laid bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "health_log.h"
#include "parser_globals.h"
#include "sm2_builder.h"
#include "sm2_health_scenarios.h"
#include "sm2_log.h"
#include "sm2_log_classes.h"
#include "sm2_log_validation.h"
#include "tessaly_json.h"

using namespace tessaly_parser;
using sm2_builder::logValues;

namespace
{
std::vector<uint8_t> bytes_Of(const logValues& log) { return sm2_builder::build_Log(log); }

// A log of the given size whose first frame header says version word (as
// laid, little-endian at 1040) with the interface byte at `interfaceAt`.
std::vector<uint8_t> header_Only(size_t size, uint8_t lo, uint8_t hi, size_t interfaceAt, uint8_t interfaceType)
{
    std::vector<uint8_t> log(size, 0);
    auto put = [&log](size_t at, uint8_t value) {
        if (at < log.size())
        {
            log[at] = value;
        }
    };
    for (size_t i = 0; i < 8; ++i)
    {
        put(1024 + i, static_cast<uint8_t>("ZA1B2C3D"[i]));
    }
    put(1040, lo);
    put(1041, hi);
    put(interfaceAt, interfaceType);
    return log;
}
} // namespace

TEST(SM2LogReader, FindsTheFirstFrameHeaderInEachLayout)
{
    struct row
    {
        const char* what;
        std::vector<uint8_t> log;
        opStatus status;
        uint16_t version;
        uint8_t interfaceType;
        int32_t offset;
    };
    std::vector<row> rows;
    rows.push_back({"1041 bytes are too few", header_Only(1041, 0x00, 0x12, 1045, 8), STATUS_BAD_PARAMETER, 0, 0, 0});
    // 1042 bytes reach the version word (the interface byte at 1045 is not
    // there, so validation refuses the log).
    rows.push_back({"1042 bytes reach the version word", header_Only(1042, 0x00, 0x12, 1045, 8), STATUS_BAD_PARAMETER,
                    0x1200, 0, 0});
    rows.push_back({"an unknown word keeps the value as read", header_Only(8192, 0x34, 0x12, 1045, 8),
                    STATUS_BAD_PARAMETER, 0x1234, 0, 0});
    rows.push_back({"big-endian word is swapped", header_Only(8192, 0x13, 0x00, 1045, 8), STATUS_SUCCESS, 0x1300, 8,
                    1024});
    rows.push_back({"little-endian word as read", header_Only(8192, 0x00, 0x12, 1045, 4), STATUS_SUCCESS, 0x1200, 4,
                    1024});
    rows.push_back({"0F00h keeps its interface at 1082", header_Only(2048, 0x00, 0x0F, 1082, 8), STATUS_SUCCESS,
                    0x0F00, 8, 1024});
    rows.push_back({"4100h keeps its interface at 1534", header_Only(2048, 0x41, 0x00, 1534, 1), STATUS_SUCCESS,
                    0x4100, 1, 1024});
    rows.push_back({"1380h is not known at log level", header_Only(9000, 0x13, 0x80, 1045, 8), STATUS_BAD_PARAMETER,
                    0x8013, 8, 1024});
    std::vector<uint8_t> at5120 = header_Only(12000, 0xFF, 0xFF, 1045, 8);
    at5120[5136] = 0x12;
    at5120[5137] = 0x00;
    at5120[5141] = 8;
    rows.push_back({"FFFFh: the frames start at 5120", at5120, STATUS_SUCCESS, 0x1200, 8, 5120});
    std::vector<uint8_t> at9216 = header_Only(12000, 0xFF, 0xFF, 1045, 8);
    at9216[5136] = 0xFF;
    at9216[5137] = 0xFF;
    at9216[9232] = 0x11;
    at9216[9233] = 0x00;
    at9216[9237] = 4;
    rows.push_back({"FFFFh twice: the frames start at 9216", at9216, STATUS_SUCCESS, 0x1100, 4, 9216});
    // The marker in a log that ends before the larger layouts: nothing past
    // the log is read and the log is refused.
    rows.push_back({"FFFFh in a short log", header_Only(1042, 0xFF, 0xFF, 1045, 8), STATUS_BAD_PARAMETER, 0xFFFF, 0,
                    0});
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        // An exact-size copy, so that a read past the end shows under the sanitizer.
        std::vector<uint8_t> exact(r.log);
        CSm2Log reader(2, exact.data(), exact.size(), false);
        EXPECT_EQ(reader.get_Status(), r.status);
        EXPECT_EQ(reader.get_Frame_Version(), r.version);
        if (r.status == STATUS_SUCCESS)
        {
            EXPECT_EQ(reader.get_Interface_Type(), r.interfaceType);
            EXPECT_EQ(reader.get_Frame_Offset(), r.offset);
        }
    }
}

TEST(SM2LogReader, RefusesPlaceholderSerialsAndUnknownInterfaces)
{
    struct row
    {
        const char* serial;
        uint8_t interfaceType;
        opStatus status;
    };
    const row rows[] = {
        {"ZA1B2C3D", 8, STATUS_SUCCESS},  {"00000000", 8, STATUS_BAD_PARAMETER}, {"FFFFFFFF", 8, STATUS_BAD_PARAMETER},
        {"ZA1B2C3D", 3, STATUS_BAD_PARAMETER}, {"ZA1B2C3D", 9, STATUS_BAD_PARAMETER},
        {"ZA1B2C3D", 255, STATUS_SUCCESS}, {"ZA1B2C3D", 1, STATUS_SUCCESS},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::string(r.serial) + " interface " + std::to_string(r.interfaceType));
        std::vector<uint8_t> log = header_Only(8192, 0x00, 0x12, 1045, r.interfaceType);
        std::memcpy(log.data() + 1024, r.serial, 8);
        EXPECT_EQ(CSm2Log(2, log.data(), log.size(), false).get_Status(), r.status);
    }
}

TEST(SM2LogReader, KeepsACopyAndCanSkipValidation)
{
    std::vector<uint8_t> log = header_Only(1500, 0x00, 0x00, 1045, 0);
    CSm2Log skipped(2, log.data(), log.size(), true);
    EXPECT_EQ(skipped.get_Status(), STATUS_IN_PROGRESS);
    EXPECT_EQ(skipped.get_Frame_Offset(), 0);
    log[1024] = 'X';
    const uint8_t* copy = skipped.get_Log_Data();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy + 1024, "ZA1B", 4), 0);
    EXPECT_EQ(skipped.get_Log_Size(), 1500U);

    CSm2Log none(2, nullptr, 100, false);
    EXPECT_EQ(none.get_Status(), STATUS_IN_PROGRESS);
    EXPECT_EQ(none.get_Log_Data(), nullptr);
}

// The borrowing reader validates as the copying one does and reads the
// caller's bytes where they are.
TEST(SM2LogReader, ReadsABorrowedLogInPlace)
{
    struct row
    {
        const char* serial;
        opStatus status;
    };
    const row rows[] = {{"ZA1B2C3D", STATUS_SUCCESS}, {"00000000", STATUS_BAD_PARAMETER}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.serial);
        std::vector<uint8_t> log = header_Only(8192, 0x00, 0x12, 1045, 8);
        std::memcpy(log.data() + 1024, r.serial, 8);
        testing::internal::CaptureStdout();
        const CSm2Log copied(2, log.data(), log.size(), false);
        const std::string copiedOut = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        const CSm2Log borrowed(2, CSm2Log::borrowedLog{log.data(), log.size()});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), copiedOut);
        EXPECT_EQ(borrowed.get_Status(), r.status);
        EXPECT_EQ(copied.get_Status(), r.status);
        EXPECT_EQ(borrowed.get_Frame_Version(), 0x1200);
        EXPECT_EQ(borrowed.get_Frame_Offset(), 1024);
        EXPECT_EQ(borrowed.get_Log_Data(), log.data());
        EXPECT_EQ(borrowed.get_Log_Size(), 8192U);
    }
    const CSm2Log none(2, CSm2Log::borrowedLog{nullptr, 100});
    EXPECT_EQ(none.get_Status(), STATUS_IN_PROGRESS);
    EXPECT_EQ(none.get_Log_Data(), nullptr);
}

TEST(SM2FrameValidation, SerialNumbersAndInterfaces)
{
    struct row
    {
        const char serial[9];
        bool valid;
    };
    const row serials[] = {{"ZA1B2C3D", true}, {"00000000", false}, {"ZA1B-C3D", false}, {"ZA1B C3D", false},
                           {"\0\0\0\0\0\0\0", false}};
    for (const row& r : serials)
    {
        std::vector<uint8_t> frame(8192, 0);
        std::memcpy(frame.data(), r.serial, 8);
        EXPECT_EQ(CValidateSM2Log::check_Serial_Number(frameBytes(frame.data(), frame.size())), r.valid) << r.serial;
    }
    for (int type : {1, 2, 3, 4, 5, 8, 9, 255})
    {
        std::vector<uint8_t> frame(8192, 0);
        std::memcpy(frame.data(), "ZA1B2C3D", 8);
        frame[16] = 0x12;
        frame[21] = static_cast<uint8_t>(type);
        frameBytes view(frame.data(), frame.size());
        CValidateSM2Log validator(view);
        const bool expected = type == 1 || type == 2 || type == 4 || type == 8 || type == 255;
        EXPECT_EQ(validator.validate_Frame(view), expected) << type;
        EXPECT_EQ(validator.get_Frame_Size(), 8192);
    }
}

TEST(SM2FrameValidation, FrameSizeOfEveryVersion)
{
    struct row
    {
        uint16_t version;
        uint16_t size;
        bool supported;
    };
    const row rows[] = {
        {0x0F00, 1024, true}, {0x0F04, 1024, true}, {0x4100, 1024, true}, {0x4102, 1024, true},
        {0x1000, 2048, true}, {0x8100, 2048, true}, {0x8200, 2048, true}, {0x8201, 2048, true},
        {0x8202, 2048, true}, {0x1100, 4096, true}, {0x1180, 4096, true}, {0xFFFF, 4096, false},
        {0x1200, 8192, true}, {0x1280, 8192, true}, {0x1300, 8192, true}, {0x1380, 8192, true},
        {0x8300, 8192, true}, {0x1400, 0, false},   {0x0013, 0, false},   {0x8203, 0, false},
    };
    for (const row& r : rows)
    {
        EXPECT_EQ(sm2_Frame_Size(r.version), r.size) << std::hex << r.version;
        EXPECT_EQ(is_Supported_SM2_Frame_Version(r.version), r.supported) << std::hex << r.version;
    }
}

// Where the first frame keeps its interface byte and head count, and which
// frames count as empty.
TEST(SM2FrameValidation, InterfaceByteHeadCountAndEmptyFrames)
{
    struct row
    {
        uint8_t versionHigh;
        uint8_t versionLow;
        size_t interfaceAt;
    };
    for (const row& r : {row{0x0F, 0x00, 58}, row{0x0F, 0x04, 58}, row{0x41, 0x00, 510}, row{0x12, 0x00, 21}})
    {
        std::vector<uint8_t> frame(8192, 0);
        std::memcpy(frame.data(), "ZA1B2C3D", 8);
        frame[16] = r.versionHigh;
        frame[17] = r.versionLow;
        frame[r.interfaceAt] = 8;
        frameBytes view(frame.data(), frame.size());
        CValidateSM2Log validator(view);
        EXPECT_EQ(validator.get_Interface_Type(view), 8) << r.interfaceAt;
        EXPECT_TRUE(validator.validate_Frame(view)) << r.interfaceAt;
    }
    std::vector<uint8_t> frame(8192, 0);
    frameBytes view(frame.data(), frame.size());
    CValidateSM2Log validator(view);
    EXPECT_FALSE(validator.get_Head_Count(view));
    frame[19] = 1;
    EXPECT_TRUE(validator.get_Head_Count(view));
    EXPECT_EQ(validator.get_Head_Count(), 1);
    // Interface byte 0 with version 0: an empty frame, counted.
    EXPECT_FALSE(validator.validate_Frame(view));
    EXPECT_FALSE(validator.validate_Frame(view));
    EXPECT_EQ(validator.get_Empty_Frame_Count(), 2);
    frame[16] = 0x12;
    CValidateSM2Log versioned(view);
    EXPECT_FALSE(versioned.validate_Frame(view));
    EXPECT_EQ(versioned.get_Empty_Frame_Count(), 0);
}

TEST(SM2FrameValidation, ExtendedLayoutVersionWord)
{
    std::vector<uint8_t> frame(8192, 0);
    frame[16] = 0xFF;
    frame[17] = 0xFF;
    frame[4112] = 0x00;
    frame[4113] = 0x13;
    frame[4117] = 1; // little-endian for interface bytes up to 2
    frameBytes view(frame.data(), frame.size());
    CValidateSM2Log little(view);
    EXPECT_EQ(little.get_Frame_Version(), 0x1300);
    frame[4117] = 2;
    EXPECT_EQ(CValidateSM2Log(view).get_Frame_Version(), 0x1300);
    frame[4117] = 3;
    EXPECT_EQ(CValidateSM2Log(view).get_Frame_Version(), 0x0013);
    frame[4117] = 8; // big-endian above 2: 0013h, unsupported
    CValidateSM2Log big(view);
    EXPECT_EQ(big.get_Frame_Version(), 0x0013);
    EXPECT_FALSE(big.is_Supported_Frame_Version(view, 0));
    frame[4112] = 0x12;
    frame[4113] = 0x00;
    EXPECT_TRUE(big.is_Supported_Frame_Version(view, 4));
    EXPECT_FALSE(big.is_Supported_Frame_Version(view, 5)); // frames after the fifth are unsupported
    // Per frame too: interface bytes up to 2 read the word little-endian at
    // any position, above 2 big-endian.
    frame[4112] = 0x00;
    frame[4113] = 0x13;
    frame[4117] = 2;
    EXPECT_TRUE(big.is_Supported_Frame_Version(view, 7));
    frame[4117] = 3;
    EXPECT_FALSE(big.is_Supported_Frame_Version(view, 0));
    // A frame too short for the extended words reads zeros, never past its end.
    std::vector<uint8_t> shortFrame(frame.begin(), frame.begin() + 20);
    EXPECT_FALSE(big.is_Supported_Frame_Version(frameBytes(shortFrame.data(), shortFrame.size()), 0));
}

TEST(HealthLog, StoresValidFramesByPositionAndSkipsTheRest)
{
    logValues values = sm2_builder::healthy_SATA_Log(5, 100);
    values.frames[1].serial = "QQ999999"; // later frames take the first frame's serial
    std::vector<uint8_t> log = bytes_Of(values);
    log[1024 + 2 * 8192 + 16] = 0x77; // the third frame's version: unknown
    log.resize(log.size() + 3000);    // a trailing partial frame

    CHealthLog health(2, 0, logBufferView{log.data(), log.size(), log.size()});
    EXPECT_EQ(health.get_Status(), STATUS_IN_PROGRESS);
    ASSERT_EQ(health.parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
    ASSERT_EQ(health.get_Frame_Count(), 4U);
    EXPECT_EQ(health.get_Frame_Size(), 8192);
    EXPECT_EQ(health.get_Log_Interface_Type(), 8);
    EXPECT_EQ(health.get_Log_Head_Count(), 2);
    EXPECT_EQ(health.get_Log_Serial_Number(), "ZA1B2C3D");
    const uint16_t positions[] = {0, 1, 3, 4};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(health.frame_At(i).get_Frame_Sort_Word(), positions[i]);
        std::string serial = const_cast<CSMARTFrame&>(health.frame_At(i)).get_Serial_Number();
        EXPECT_EQ(serial, "ZA1B2C3D");
    }
    EXPECT_DOUBLE_EQ(health.get_Power_On_Hours_At(3), 100.0);
    EXPECT_EQ(health.get_Minimum_Temperature_At(0), 250);
}

TEST(HealthLog, RefusesALogByItsFirstFrame)
{
    struct row
    {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        opStatus status;
    };
    const row rows[] = {
        {"head count 0", [](std::vector<uint8_t>& a) { a[19] = 0; }, STATUS_VALIDATION_FAILURE},
        {"bad serial", [](std::vector<uint8_t>& a) { a[3] = '-'; }, STATUS_VALIDATION_FAILURE},
        {"unknown version", [](std::vector<uint8_t>& a) { a[17] = 0x34; }, STATUS_VALIDATION_FAILURE},
        {"only the first frame valid",
         [](std::vector<uint8_t>& a) {
             a[8192 + 16] = 0;
             a[2 * 8192 + 16] = 0;
         },
         STATUS_SUCCESS},
        {"empty area", [](std::vector<uint8_t>& a) { a.clear(); }, STATUS_VALIDATION_FAILURE},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> log = bytes_Of(sm2_builder::healthy_SATA_Log(3, 100));
        std::vector<uint8_t> area(log.begin() + 1024, log.end());
        r.spoil(area);
        CHealthLog health(2, 0, logBufferView{});
        EXPECT_EQ(health.parse_Frames(area.data(), area.size()), r.status);
    }
}

// A head count beyond the layout's head table reads no head record past the
// frame record.
TEST(HealthLog, HeadCountBeyondTheHeadTableReadsNothingPastTheFrame)
{
    logValues values = sm2_builder::healthy_SATA_Log(3, 100);
    for (auto& frame : values.frames)
    {
        frame.heads.resize(40);
    }
    std::vector<uint8_t> log = bytes_Of(values);
    CHealthLog health(2, 0, logBufferView{});
    ASSERT_EQ(health.parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
    EXPECT_EQ(health.get_Log_Head_Count(), 40);
    EXPECT_EQ(health.get_Head_Write_Faults_At(0, 39), 0);
    EXPECT_EQ(health.get_MR_Head_Resistance_At(0, 30), 0);
}

TEST(HealthLog, SortsByEachModeAndRestoresLogOrder)
{
    logValues values = sm2_builder::healthy_SATA_Log(4, 100);
    std::swap(values.frames[0], values.frames[2]); // log order: 99, 98, 97, 100 hours
    std::vector<uint8_t> log = bytes_Of(values);
    CHealthLog health(2, 0, logBufferView{});
    ASSERT_EQ(health.parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
    auto hours = [&health] {
        std::vector<double> h;
        for (uint32_t i = 0; i < health.get_Frame_Count(); ++i)
        {
            h.push_back(health.get_Power_On_Hours_At(i));
        }
        return h;
    };
    const std::vector<double> logOrder = {99, 98, 97, 100};
    for (int mode : {0, 5, -1})
    {
        health.sort_Frames(mode);
        EXPECT_EQ(hours(), logOrder) << mode;
    }
    health.sort_Frames(SORT_BY_POWER_ON_HOURS_NEWEST_FIRST);
    EXPECT_EQ(hours(), (std::vector<double>{100, 99, 98, 97}));
    health.sort_Frames(SORT_BY_POWER_ON_HOURS);
    EXPECT_EQ(hours(), (std::vector<double>{97, 98, 99, 100}));
    health.sort_Frames(SORT_BY_LOG_POSITION);
    EXPECT_EQ(hours(), logOrder);
    health.sort_Frames(SORT_BY_TIME_STAMP);
    EXPECT_EQ(hours(), (std::vector<double>{97, 98, 99, 100}));

    CHealthLog empty;
    empty.sort_Frames(SORT_BY_TIME_STAMP);
    EXPECT_EQ(empty.get_Frame_Count(), 0U);
}

// The frames' places in the log after each sort.
std::vector<uint16_t> places_After(CHealthLog& health, int mode)
{
    health.sort_Frames(mode);
    std::vector<uint16_t> places;
    for (uint32_t i = 0; i < health.get_Frame_Count(); ++i)
    {
        places.push_back(health.frame_At(i).get_Frame_Sort_Word());
    }
    return places;
}

// Frames whose keys are equal keep their log order in every sort: SAS frames
// of one time stamp, and SATA frames of one stamp and one attribute 9.
TEST(HealthLog, FramesWithEqualKeysKeepTheirLogOrder)
{
    for (logValues values : {sm2_builder::healthy_SAS_Log(4, 100), sm2_builder::healthy_SATA_Log(4, 100)})
    {
        for (sm2_builder::frameValues& frame : values.frames)
        {
            frame.powerOnMicroseconds = values.frames[0].powerOnMicroseconds;
            if (!frame.attributes.empty())
            {
                sm2_builder::attribute(frame.attributes, 9).raw = 100;
            }
        }
        std::vector<uint8_t> log = bytes_Of(values);
        CHealthLog health(2, 0, logBufferView{});
        ASSERT_EQ(health.parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
        for (int mode : {SORT_BY_POWER_ON_HOURS_NEWEST_FIRST, SORT_BY_POWER_ON_HOURS, SORT_BY_TIME_STAMP})
        {
            EXPECT_EQ(places_After(health, mode), (std::vector<uint16_t>{0, 1, 2, 3})) << mode;
        }
    }
}

// SATA frames whose time stamps are equal (all 0) are ordered by the hours
// their records take, attribute 9 (97 to 100 in log order 99, 97, 100, 98):
// newest first, or oldest first; the order by time stamp keeps them as they
// stand.
TEST(HealthLog, SataFramesOfEqualStampsGoByAttributeNineHours)
{
    logValues values = sm2_builder::healthy_SATA_Log(4, 100);
    const uint64_t hours[] = {99, 97, 100, 98};
    for (size_t k = 0; k < values.frames.size(); ++k)
    {
        values.frames[k].powerOnMicroseconds = 0;
        sm2_builder::attribute(values.frames[k].attributes, 9).raw = hours[k];
    }
    std::vector<uint8_t> log = bytes_Of(values);
    CHealthLog health(2, 0, logBufferView{});
    ASSERT_EQ(health.parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
    EXPECT_EQ(places_After(health, SORT_BY_POWER_ON_HOURS_NEWEST_FIRST), (std::vector<uint16_t>{2, 0, 3, 1}));
    EXPECT_EQ(places_After(health, SORT_BY_POWER_ON_HOURS), (std::vector<uint16_t>{1, 3, 0, 2}));
    // Equal stamps keep the order they stand in.
    EXPECT_EQ(places_After(health, SORT_BY_TIME_STAMP), (std::vector<uint16_t>{1, 3, 0, 2}));
    EXPECT_EQ(places_After(health, SORT_BY_LOG_POSITION), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(places_After(health, SORT_BY_TIME_STAMP), (std::vector<uint16_t>{0, 1, 2, 3}));
}

// A time stamp of all ones (FFFFFFFFFFFFh, 78187.5 hours) is no time: the
// frame sorts after every frame that has one, in every order; a SATA frame
// with such a stamp is placed by its attribute 9 hours. One short of all
// ones is a time. Frames 97 to 100 hours in log order, the second (98 hours)
// spoilt.
TEST(HealthLog, ATimeStampOfAllOnesTakesNoPlaceInTime)
{
    constexpr uint64_t ALL_ONES = 0xFFFFFFFFFFFFULL;
    // The log's frames with the second one's stamp, parsed.
    const auto parsed = [](logValues values, uint64_t stamp) {
        values.frames[1].powerOnMicroseconds = stamp;
        const std::vector<uint8_t> log = bytes_Of(values);
        auto health = std::make_unique<CHealthLog>(2, 0, logBufferView{});
        EXPECT_EQ(health->parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
        return health;
    };
    for (const uint64_t stamp : {ALL_ONES, ALL_ONES - 1})
    {
        const bool time = stamp != ALL_ONES;
        SCOPED_TRACE(time ? "one short of all ones" : "all ones");
        const auto sas = parsed(sm2_builder::healthy_SAS_Log(4, 100), stamp);
        EXPECT_EQ(places_After(*sas, SORT_BY_POWER_ON_HOURS_NEWEST_FIRST),
                  time ? (std::vector<uint16_t>{1, 3, 2, 0}) : (std::vector<uint16_t>{3, 2, 0, 1}));
        EXPECT_EQ(places_After(*sas, SORT_BY_POWER_ON_HOURS), (std::vector<uint16_t>{0, 2, 3, 1}));
        EXPECT_EQ(places_After(*sas, SORT_BY_TIME_STAMP), (std::vector<uint16_t>{0, 2, 3, 1}));
        const auto sata = parsed(sm2_builder::healthy_SATA_Log(4, 100), stamp);
        EXPECT_EQ(places_After(*sata, SORT_BY_POWER_ON_HOURS_NEWEST_FIRST),
                  time ? (std::vector<uint16_t>{1, 3, 2, 0}) : (std::vector<uint16_t>{3, 2, 1, 0}));
    }
}

// A health log that decodes its frames when they are first read gives every
// report and value that one keeping them decoded gives: each frame with its
// place in the log as sort word and the serial-code values of the log's first
// frame (the later frames carry a serial whose code has other values). Only
// the parse announces the frames at high verbosity.
TEST(HealthLog, FramesDecodedWhenReadGiveWhatKeptFramesGive)
{
    logValues values = sm2_builder::healthy_SATA_Log(6, 300);
    std::swap(values.frames[1], values.frames[4]);
    for (size_t k = 0; k < values.frames.size(); ++k)
    {
        sm2_builder::frameValues& frame = values.frames[k];
        frame.serial = k == 0 ? "ZA1B2C3D" : "Z99B2C3D";
        frame.rvAbsoluteMean = static_cast<uint16_t>(1000 + 10 * k);
        frame.heads[1].writeFaults = static_cast<uint16_t>(7 * k);
    }
    values.frames[3].saveFlag = 6;
    const std::vector<uint8_t> log = bytes_Of(values);
    struct settingsScope
    {
        int verbosity = g_verbosity;
        ~settingsScope() { g_verbosity = verbosity; }
    } restore;
    g_verbosity = 3;

    auto reports = [&log](frameRetention retention, std::string& announced) {
        CHealthLog health(2, 1, logBufferView{log.data(), log.size(), log.size()});
        health.set_Frame_Retention(retention);
        testing::internal::CaptureStdout();
        EXPECT_EQ(health.parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
        announced = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        health.sort_Frames(SORT_BY_POWER_ON_HOURS_NEWEST_FIRST);
        std::string seen;
        for (uint32_t i = 0; i < health.get_Frame_Count(); ++i)
        {
            const CSMARTFrame& f = health.frame_At(i);
            seen += std::to_string(f.get_Frame_Sort_Word()) + " " + std::to_string(f.get_RV_Absolute_Mean()) + " " +
                      std::to_string(health.get_Head_Write_Faults_At(i, 1)) + " " +
                      std::to_string(health.get_SMART_Save_Flag_At(i)) + "\n";
        }
        jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
        EXPECT_EQ(health.print_Frames_JSON(root), STATUS_SUCCESS);
        health.print_RVW_SM2_Log(root);
        char* text = json_Node_Write(root);
        seen += text;
        json_Text_Free(text);
        json_Node_Delete(root);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing announced after the parse";
        return seen;
    };
    std::string keptAnnounced;
    std::string readAnnounced;
    const std::string kept = reports(frameRetention::keepDecoded, keptAnnounced);
    const std::string read = reports(frameRetention::decodeWhenRead, readAnnounced);
    EXPECT_EQ(read, kept);
    EXPECT_EQ(readAnnounced, keptAnnounced);
    // Newest first: 300 hours (log place 5), then 299 (place 1, swapped with
    // place 4); RV words 1050 and 1010 over the divisor 10 of code "A1".
    EXPECT_EQ(kept.substr(0, kept.find('\n', kept.find('\n') + 1)), "5 105.000000 35 0\n1 101.000000 7 0");
}

TEST(SM2LogClasses, AnalysisParseNeedsBytesAndReadsFramesFromTheOffset)
{
    EXPECT_EQ(CAtaSm2Log(2, 1024, logBufferView{}).parse_For_Analysis(), STATUS_FAILURE);
    EXPECT_EQ(CScsiSm2Log(2, 1024, 1, logBufferView{}).parse_For_Analysis(), STATUS_FAILURE);

    logValues values = sm2_builder::healthy_SATA_Log(2, 100);
    std::vector<uint8_t> log = bytes_Of(values);
    log.insert(log.begin() + 1024, 4096, 0); // frames from 5120
    CAtaSm2Log ata(2, 5120, logBufferView{log.data(), log.size(), log.size()});
    ASSERT_EQ(ata.parse_For_Analysis(), STATUS_SUCCESS);
    EXPECT_EQ(ata.get_Frame_Count(), 2U);
    std::string serial;
    ata.get_Serial_Number(serial);
    EXPECT_EQ(serial, "ZA1B2C3D");
    ASSERT_NE(ata.get_Attribute_Data(), nullptr);
    smartAttributeRecord record{};
    uint8_t threshold = 0;
    EXPECT_TRUE(ata.get_Attribute_Data()->find_Attribute(record, threshold, 197));

    // An offset past the end of the log: no frames, the log is refused.
    CScsiSm2Log beyond(2, 1 << 20, 1, logBufferView{log.data(), log.size(), log.size()});
    EXPECT_EQ(beyond.parse_For_Analysis(), STATUS_VALIDATION_FAILURE);
}

// The lookups of SMART attributes by id in the frames of a SATA log, and
// what a SAS log answers.
TEST(HealthLog, AttributeLookupsById)
{
    logValues values = sm2_builder::healthy_SATA_Log(2, 100);
    std::vector<sm2_builder::attributeValues>& first = values.frames[0].attributes;
    sm2_builder::attribute(first, 188).raw = (0x1234ULL << 32) | (0x5678ULL << 16) | 0x9ABC;
    sm2_builder::attribute(first, 5).raw = 0x0100000007ULL;
    sm2_builder::attribute(first, 240).raw = 0x0100000321ULL;
    sm2_builder::attribute(first, 192).raw = 0x0100000045ULL;
    sm2_builder::attribute(first, 4).raw = 12;
    values.frames[0].heads[0].gListEntries = 3;
    const std::vector<uint8_t> log = bytes_Of(values);
    CHealthLog health(2, 0, logBufferView{});
    ASSERT_EQ(health.parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
    EXPECT_EQ(health.get_Command_Timeouts_At(0, 1), 0x5678U);
    EXPECT_EQ(health.get_Command_Timeouts_At(0, 2), 0x1234U);
    EXPECT_EQ(health.get_Command_Timeouts_At(0, 0), (0x1234ULL << 32) | (0x5678ULL << 16) | 0x9ABC);
    EXPECT_EQ(health.get_G_List_Count_At(0), 7U);
    EXPECT_EQ(health.get_Head_Flight_Hours_At(0), 0x321U);
    EXPECT_EQ(health.get_Emergency_Retracts_At(0), 0x45U);
    EXPECT_EQ(health.get_Spin_Up_Count_At(0), 12);
    // Missing from the second frame.
    values.frames[1].attributes.clear();
    const std::vector<uint8_t> sparse = bytes_Of(values);
    CHealthLog missing(2, 0, logBufferView{});
    ASSERT_EQ(missing.parse_Frames(sparse.data() + 1024, sparse.size() - 1024), STATUS_SUCCESS);
    EXPECT_EQ(missing.get_G_List_Count_At(1), 0xFFFFFFFFU);
    EXPECT_EQ(missing.get_Spin_Up_Count_At(1), -1);
    EXPECT_EQ(missing.get_Head_Flight_Hours_At(1), 0U);

    logValues sasValues = sm2_builder::healthy_SAS_Log(2, 100);
    sasValues.frames[0].heads[0].gListEntries = 3;
    sasValues.frames[0].heads[1].gListEntries = 4;
    const std::vector<uint8_t> sasLog = bytes_Of(sasValues);
    CHealthLog sas(2, 0, logBufferView{});
    ASSERT_EQ(sas.parse_Frames(sasLog.data() + 1024, sasLog.size() - 1024), STATUS_SUCCESS);
    EXPECT_EQ(sas.get_G_List_Count_At(0), 7U);
    EXPECT_EQ(sas.get_Spin_Up_Count_At(0), -1);
    EXPECT_EQ(sas.get_Command_Timeouts_At(0, 1), 0U);
}

// Which graded fields each stored frame holds, after the frames are sorted,
// the first frame holding a field from an index on, and the heads' MR
// resistance in host order from a regular and from a 1280h frame alike.
TEST(HealthLog, WhatEachFrameHoldsAndTheFirstFrameThatHoldsAField)
{
    logValues values = sm2_builder::healthy_SAS_Log(5, 100); // 96 to 100 hours, oldest first
    values.frames[4].version = 0x1280; // 100 hours
    values.frames[3].version = 0x1380; // 99 hours
    values.frames[2].version = 0x1180; // 98 hours, not decoded: no hours
    values.frames[0].heads[1].mrResistance = 650;
    values.frames[4].heads[1].mrResistance = 640;
    const std::vector<uint8_t> log = bytes_Of(values);
    CHealthLog health(2, 0, logBufferView{log.data(), log.size(), log.size()});
    ASSERT_EQ(health.parse_Frames(log.data() + 1024, log.size() - 1024), STATUS_SUCCESS);
    ASSERT_EQ(health.get_Frame_Count(), 5U);
    health.sort_Frames(SORT_BY_POWER_ON_HOURS_NEWEST_FIRST);
    // Newest first: 1280h (100), 1380h (99), 1200h (97), 1200h (96), then the
    // 1180h frame, of which nothing is decoded (its version reads 0 too).
    const uint16_t versions[] = {0x1280, 0x1380, 0x1200, 0x1200, 0};
    const struct
    {
        smartFrameField field;
        bool held[5];
        int64_t firstFrom0;
        int64_t firstFrom3;
    } rows[] = {
        {FRAME_FIELD_POWER_ON_HOURS, {true, true, true, true, false}, 0, 3},
        {FRAME_FIELD_MAXIMUM_TEMPERATURE, {false, true, true, true, false}, 1, 3},
        {FRAME_FIELD_MINIMUM_TEMPERATURE, {false, true, true, true, false}, 1, 3},
        {FRAME_FIELD_12_VOLTS, {false, true, true, true, false}, 1, 3},
        {FRAME_FIELD_G_LIST_ENTRIES, {false, false, true, true, false}, 2, 3},
        {FRAME_FIELD_MR_HEAD_RESISTANCE, {true, false, true, true, false}, 0, 3},
        {FRAME_FIELD_SMART_ATTRIBUTES, {false, false, false, false, false}, -1, -1},
    };
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(health.get_Frame_Version_At(i), versions[i]) << i;
    }
    for (const auto& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.field));
        for (uint32_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(health.frame_Holds_At(i, row.field), row.held[i]) << i;
        }
        EXPECT_EQ(health.find_Frame_Holding(row.field, 0), row.firstFrom0);
        EXPECT_EQ(health.find_Frame_Holding(row.field, 3), row.firstFrom3);
        EXPECT_EQ(health.find_Frame_Holding(row.field, 5), -1);
    }
    EXPECT_EQ(frame_MR_Head_Resistance(health.frame_At(0).frame_Data(), 0), 700);
    EXPECT_EQ(frame_MR_Head_Resistance(health.frame_At(0).frame_Data(), 1), 640);
    EXPECT_EQ(frame_MR_Head_Resistance(health.frame_At(3).frame_Data(), 0), 700);
    EXPECT_EQ(frame_MR_Head_Resistance(health.frame_At(3).frame_Data(), 1), 650);
}
