/*
 * Checks how log bytes get into memory, from a caller's buffer or from a file, and which status
 * each load ends in. The loader is tested first by itself, then through the attribute and page 30h
 * classes that read their input from a path. File tests write small files into a scratch folder
 * and load them back, including empty, missing and shortened ones. One test also builds a whole
 * log in memory and parses it frame by frame, to tie the builder's layout to the parser's.
 */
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
    // A null buffer ends in the same status as a file that cannot be opened, whatever size is
    // given with it.
    EXPECT_EQ(CLog(nullptr, 10).get_Log_Status(), STATUS_FILE_OPEN_ERROR);
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CLog log(bytes.data(), bytes.size());
    EXPECT_EQ(log.get_Log_Status(), STATUS_SUCCESS); // a finished load is not "in progress"
    EXPECT_EQ(log.get_Log_Size(), 10U);
    // Changing the source after the load shows whether the log still points at it: its first byte
    // must stay 1.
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
    // The last value of each row is the threshold, which the builder stores apart from the other
    // values.
    log.attributes = {{5, 0x0033, 100, 100, 3, 36}, {9, 0x0032, 90, 90, 1200, 0}};
    log.testerVersion[0] = 2;
    for (uint64_t hours : {100u, 200u, 300u})
    {
        sm2_builder::frameValues frame;
        frame.version = 0x1200;
        frame.interfaceType = 8;
        // An hour is 3,600,000,000 microseconds, so even 100 hours goes far beyond 32 bits; the
        // product is formed in 64 bits.
        frame.powerOnMicroseconds = hours * 3600000000ULL;
        frame.attributes = log.attributes;
        log.frames.push_back(frame);
    }
    std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    // Frames start at byte 1024 and are 8192 bytes each, 25600 bytes in all. This must hold before
    // the fixed indexes below are read.
    ASSERT_EQ(bytes.size(), 1024U + 3 * 8192U);
    EXPECT_EQ(bytes[2], 5);    // threshold entry 0: id
    EXPECT_EQ(bytes[3], 36);   // and threshold
    EXPECT_EQ(bytes[370], 5);  // data sector entry 0 at log byte 370
    EXPECT_EQ(bytes[976], 2);  // tester version
    EXPECT_EQ(bytes[1040], 0x12); // first frame's version word
    for (size_t f = 0; f < 3; ++f)
    {
        const uint8_t* frame = bytes.data() + 1024 + f * 8192;
        // The size passed is all that is left of the log, not one frame: 16384 bytes for the
        // second. The parser must therefore take its frame from the front of a longer buffer.
        CSMARTFrame parsed(frame, bytes.size() - 1024 - f * 8192, 8, 0x1200);
        ASSERT_EQ(parsed.get_Parse_Status(), STATUS_SUCCESS);
        EXPECT_DOUBLE_EQ(parsed.get_Power_On_Hours(), 100.0 * static_cast<double>(f + 1));
        EXPECT_EQ(parsed.get_Attribute_5_Raw_Value(), 3U);
    }
}

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "parser_globals.h"
#include "scratch_dir.h"
#include "scsi_log_page_30.h"
#include "smart_attribute_data.h"

namespace
{
// The stream closes when the function returns, so the bytes are on file before the caller opens
// the path. An empty vector still creates the file, with length zero.
std::string write_File(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct verbosityScope
{
    int saved = g_verbosity;
    explicit verbosityScope(int level) { g_verbosity = level; }
    ~verbosityScope() { g_verbosity = saved; }
};
} // namespace

TEST(ParserLog, FileLoads)
{
    std::string folder = make_Test_Scratch_Dir();
    ASSERT_FALSE(folder.empty());
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The cast keeps the low eight bits: byte 37 is 259 - 256 = 3.
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    std::string path = write_File(folder, "log.bin", bytes);
    {
        verbosityScope verbose(2);
        // Loading happens in the constructor, so the capture has to start before the object is
        // made. It is ended before the first ASSERT, which could otherwise leave the test with
        // output still captured.
        testing::internal::CaptureStdout();
        CLog log(path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nLoadbinbuf read 300 bytes into buffer.\n");
        ASSERT_EQ(log.get_Log_Status(), STATUS_SUCCESS);
        ASSERT_EQ(log.get_Log_Size(), 300U);
        EXPECT_EQ(std::vector<uint8_t>(log.get_Log_Data(), log.get_Log_Data() + 300), bytes);
    }
    // With the second argument true the bytes go to the read-in vector, and the plain data pointer
    // stays null.
    CLog readIn(path, true);
    EXPECT_EQ(readIn.get_Log_Status(), STATUS_SUCCESS);
    EXPECT_EQ(readIn.get_Read_In_Log(), bytes);
    EXPECT_EQ(readIn.get_Log_Data(), nullptr);

    std::string empty = write_File(folder, "empty.bin", {});
    // An empty file opens but never completes its load, so it stays in progress, unlike a missing
    // one.
    EXPECT_EQ(CLog(empty).get_Log_Status(), STATUS_IN_PROGRESS);
    EXPECT_EQ(CLog(empty, true).get_Log_Status(), STATUS_IN_PROGRESS);
    EXPECT_EQ(CLog(folder + "/missing.bin").get_Log_Status(), STATUS_FILE_OPEN_ERROR);
}

TEST(ParserLog, FileInAFolderOthersCanWriteIsRefused)
{
    std::string folder = make_Test_Scratch_Dir();
    ASSERT_FALSE(folder.empty());
    std::string open = folder + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    std::string path = write_File(open, "log.bin", {1, 2, 3});
    // mkdir's mode is narrowed by the process umask, so the write bits for group and others are
    // set with chmod, after the file is in place.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    CLog log(path);
    EXPECT_EQ(log.get_Log_Status(), STATUS_FILE_OPEN_ERROR);
    EXPECT_EQ(log.get_Log_Data(), nullptr);
    chmod(open.c_str(), 0755);
}

TEST(ParserLog, AttributeAndPageFiles)
{
    std::string folder = make_Test_Scratch_Dir();
    ASSERT_FALSE(folder.empty());
    sm2_builder::byteWriter sector(512);
    sm2_builder::write_Attribute_Entry(sector, 2, {9, 0x0032, 90, 90, 4242});
    CAttributeData attributes(write_File(folder, "smart.bin", sector.data()));
    EXPECT_EQ(attributes.get_Status(), STATUS_SUCCESS);
    smartAttributeRecord r{};
    // Starts at a value other than 0, so the check below proves that the lookup wrote it.
    uint8_t threshold = 7;
    ASSERT_TRUE(attributes.find_Attribute(r, threshold, 9));
    EXPECT_EQ(r.raw, 4242U);
    EXPECT_EQ(threshold, 0); // a data sector alone has no thresholds
    std::vector<uint8_t> shortSector(sector.data().begin(), sector.data().begin() + 100);
    EXPECT_EQ(CAttributeData(write_File(folder, "short.bin", shortSector)).get_Status(), STATUS_TRUNCATED_FILE);
    // The 30 entries end at byte 362: a file of 362 bytes holds them all (the
    // last one read whole), one byte less is cut short.
    sm2_builder::byteWriter entriesOnly(362);
    // The 30th entry starts at byte 2 + 29 * 12 = 350. Its raw value has 0x29 in the seventh byte
    // too, so losing the top byte would show.
    sm2_builder::write_Attribute_Entry(entriesOnly, 2 + 29 * 12, {194, 0x0022, 36, 40, 0x0029000000000029ULL});
    CAttributeData whole(write_File(folder, "whole.bin", entriesOnly.data()));
    EXPECT_EQ(whole.get_Status(), STATUS_SUCCESS);
    ASSERT_TRUE(whole.find_Attribute(r, threshold, 194));
    EXPECT_EQ(r.raw, 0x0029000000000029ULL);
    std::vector<uint8_t> oneShort(entriesOnly.data().begin(), entriesOnly.data().end() - 1);
    EXPECT_EQ(CAttributeData(write_File(folder, "one_short.bin", oneShort)).get_Status(), STATUS_TRUNCATED_FILE);
    EXPECT_EQ(CAttributeData(folder + "/missing.bin").get_Status(), STATUS_FILE_OPEN_ERROR);

    std::vector<uint8_t> page = {0x30, 0, 0, 12, 0x00, 0x05, 0x03, 0x08, 100, 100, 5, 0, 0, 0, 0x01, 0x00};
    CScsiLogPage30 fromFile(write_File(folder, "page.bin", page), 3);
    // Offset 8 counts from the parameter's code; the page bytes 00 00 01 00 read as 256 after
    // conversion.
    EXPECT_EQ(fromFile.parameter(0x0005).le32(8), 256U); // parsed at once
    // Here a missing file leaves the status in progress, and the failure shows when parsing is
    // asked for.
    CScsiLogPage30 missing(folder + "/missing.bin", 3);
    EXPECT_EQ(missing.get_Page_Status(), STATUS_IN_PROGRESS);
    EXPECT_EQ(missing.parse_Log_Page_30(), STATUS_FAILURE);
}
