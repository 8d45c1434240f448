#include <gtest/gtest.h>

#include <vector>

#include "parser_log.h"
#include "sm2_builder.h"
#include "smart_frame.h"

using namespace tessaly_parser;

TEST(ParserLog, BufferLoadKeepsAPrivateCopy)
{
    EXPECT_EQ(CLog().get_Log_Status(), STATUS_UNKNOWN);
    EXPECT_EQ(CLog().get_Name(), "CLog");
    EXPECT_EQ(CLog(nullptr, 10).get_Log_Status(), STATUS_FILE_OPEN_ERROR);
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CLog log(bytes.data(), bytes.size());
    EXPECT_EQ(log.get_Log_Status(), STATUS_SUCCESS); // a finished load is not "in progress"
    EXPECT_EQ(log.get_Log_Size(), 10U);
    bytes[0] = 99;
    ASSERT_NE(log.get_Log_Data(), nullptr);
    EXPECT_EQ(log.get_Log_Data()[0], 1);
    EXPECT_EQ(log.get_Log_Data()[9], 10);
}

// A whole log as the SM2 pull lays it out: the SMART block, the tester block,
// then frames of the first frame's size.
TEST(SM2LogBuilder, LaysOutAWholeLogThatParsesFrameByFrame)
{
    sm2_builder::logValues log;
    log.attributes = {{5, 0x0033, 100, 100, 3, 36}, {9, 0x0032, 90, 90, 1200, 0}};
    log.testerVersion[0] = 2;
    for (uint64_t hours : {100u, 200u, 300u})
    {
        sm2_builder::frameValues frame;
        frame.version = 0x1200;
        frame.interfaceType = 8;
        frame.powerOnMicroseconds = hours * 3600000000ULL;
        frame.attributes = log.attributes;
        log.frames.push_back(frame);
    }
    std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    ASSERT_EQ(bytes.size(), 1024U + 3 * 8192U);
    EXPECT_EQ(bytes[2], 5);    // threshold entry 0: id
    EXPECT_EQ(bytes[3], 36);   // and threshold
    EXPECT_EQ(bytes[370], 5);  // data sector entry 0 at log byte 370
    EXPECT_EQ(bytes[976], 2);  // tester version
    EXPECT_EQ(bytes[1040], 0x12); // first frame's version word
    for (size_t f = 0; f < 3; ++f)
    {
        const uint8_t* frame = bytes.data() + 1024 + f * 8192;
        CSMARTFrame parsed(frame, bytes.size() - 1024 - f * 8192, 8, 0x1200);
        ASSERT_EQ(parsed.get_Parse_Status(), STATUS_SUCCESS);
        EXPECT_DOUBLE_EQ(parsed.get_Power_On_Hours(), 100.0 * static_cast<double>(f + 1));
        EXPECT_EQ(parsed.get_Attribute_5_Raw_Value(), 3U);
    }
}
