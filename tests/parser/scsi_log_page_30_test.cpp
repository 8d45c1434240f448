#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "parser_globals.h"
#include "scsi_log_page_30.h"

using namespace tessaly_parser;

namespace
{
// A page 30h built from parameters: each is its code, length byte and the
// bytes from byte 4 on.
struct pageBuilder
{
    std::vector<uint8_t> bytes = {0x30, 0x00, 0x00, 0x00};

    pageBuilder& parameter(uint16_t code, std::initializer_list<uint8_t> body)
    {
        bytes.push_back(static_cast<uint8_t>(code >> 8));
        bytes.push_back(static_cast<uint8_t>(code));
        bytes.push_back(0x03);
        bytes.push_back(static_cast<uint8_t>(body.size()));
        bytes.insert(bytes.end(), body);
        size_t length = bytes.size() - 4;
        bytes[2] = static_cast<uint8_t>(length >> 8);
        bytes[3] = static_cast<uint8_t>(length);
        return *this;
    }
    // A per-head parameter: interval counters, then failure, then history counters.
    pageBuilder& heads(uint16_t code, const std::vector<uint32_t>& intervals)
    {
        std::vector<uint8_t> body = {100, 90, 10, 0};
        for (uint32_t v : intervals)
        {
            for (int s = 24; s >= 0; s -= 8)
            {
                body.push_back(static_cast<uint8_t>(v >> s));
            }
        }
        for (size_t i = 0; i < 2 * intervals.size(); ++i)
        {
            body.push_back(0);
            body.push_back(static_cast<uint8_t>(i + 1));
        }
        bytes.push_back(static_cast<uint8_t>(code >> 8));
        bytes.push_back(static_cast<uint8_t>(code));
        bytes.push_back(0x03);
        bytes.push_back(static_cast<uint8_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    CScsiLogPage30 page(int level = 3) const
    {
        return CScsiLogPage30(level, logBufferInfo{bytes.data(), bytes.size(), bytes.size()});
    }
};
} // namespace

TEST(ScsiLogPage30, RecordsKnownParametersInHostOrder)
{
    pageBuilder b;
    b.parameter(0x0005, {100, 100, 5, 0, 0x00, 0x00, 0x12, 0x34});
    b.parameter(0x00A0, {1, 2, 3, 4, 5, 6}); // unknown: skipped by its length
    b.parameter(0x0010, {100, 90, 10, 0, 0x00, 0x00, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04});
    CScsiLogPage30 page = b.page();
    ASSERT_EQ(page.parse_Log_Page_30(), 0);
    frameBytes p5 = page.parameter(0x0005);
    EXPECT_EQ(p5.le16(0), 0x0005); // code converted in place
    EXPECT_EQ(p5.le32(8), 0x1234U);
    frameBytes p10 = page.parameter(0x0010);
    EXPECT_EQ(p10.le32(8), 258U);
    EXPECT_EQ(p10.le16(12), 3);
    EXPECT_EQ(p10.le16(14), 4);
    // The pressure sensor's long form starts at a length of 16.
    pageBuilder pressure;
    pressure.parameter(0x0310, {100, 90, 10, 0, 50, 40, 30, 0, 0x00, 0x00, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04});
    CScsiLogPage30 longForm = pressure.page();
    ASSERT_EQ(longForm.parse_Log_Page_30(), 0);
    EXPECT_EQ(longForm.parameter(0x0310).le32(12), 258U);
    EXPECT_EQ(longForm.parameter(0x0310).le16(16), 3);
    EXPECT_EQ(longForm.parameter(0x0310).le16(18), 4);
    EXPECT_TRUE(page.parameter(0x0004).empty());
    // A second parse does not turn the fields back.
    EXPECT_EQ(page.parse_Log_Page_30(), 0);
    EXPECT_EQ(page.parameter(0x0010).le32(8), 258U);
}

TEST(ScsiLogPage30, RefusesOtherPagesAndShortCopies)
{
    pageBuilder b;
    b.parameter(0x0005, {100, 100, 5, 0, 0, 0, 0, 1});
    b.bytes[0] = 0x70; // flag bits are not tested
    EXPECT_EQ(b.page().parse_Log_Page_30(), 0);
    b.bytes[0] = 0x31;
    CScsiLogPage30 other = b.page();
    EXPECT_EQ(other.parse_Log_Page_30(), STATUS_FAILURE);
    EXPECT_TRUE(other.parameter(0x0005).empty());
    std::vector<uint8_t> ten = {0x30, 0, 0, 6, 0, 5, 0, 2, 1, 1};
    EXPECT_EQ(CScsiLogPage30(ten.data(), ten.size(), 3).parse_Log_Page_30(), STATUS_FAILURE);
    std::vector<uint8_t> eleven = {0x30, 0, 0, 7, 0, 5, 0, 3, 1, 1, 5};
    EXPECT_EQ(CScsiLogPage30(eleven.data(), eleven.size(), 3).parse_Log_Page_30(), 0);
    EXPECT_EQ(CScsiLogPage30().parse_Log_Page_30(), STATUS_FAILURE);
}

// Byte 0 holds the page code in bits 5-0 beside the DS and SPF flags, byte 1
// the subpage: every flag setting of page 30h with subpage 0 is parsed;
// another code, flags or not, or another subpage in either form, is refused.
TEST(ScsiLogPage30, ThePageCodeIsReadWithoutTheFlagBits)
{
    const struct
    {
        uint8_t pageByte;
        uint8_t subpage;
        int result;
    } rows[] = {
        {0x30, 0, 0}, {0x70, 0, 0}, {0xB0, 0, 0}, {0xF0, 0, 0},
        {0x31, 0, STATUS_FAILURE}, {0x2F, 0, STATUS_FAILURE}, {0xF1, 0, STATUS_FAILURE}, {0xB2, 0, STATUS_FAILURE},
        {0x70, 1, STATUS_FAILURE}, {0x30, 1, STATUS_FAILURE},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int{r.pageByte} << "/" << int{r.subpage});
        pageBuilder b;
        b.parameter(0x0005, {100, 100, 5, 0, 0x01, 0x02, 0x03, 0x04});
        b.bytes[0] = r.pageByte;
        b.bytes[1] = r.subpage;
        CScsiLogPage30 page = b.page();
        ASSERT_EQ(page.parse_Log_Page_30(), r.result);
        if (r.result == 0)
        {
            EXPECT_EQ(page.parameter(0x0005).le32(8), 0x01020304U);
        }
        else
        {
            EXPECT_TRUE(page.parameter(0x0005).empty());
        }
    }
}

TEST(ScsiLogPage30, PerHeadTables)
{
    pageBuilder b;
    b.heads(0x0043, {5, 9});
    b.heads(0x004A, {5, 9});
    b.heads(0x0132, {7, 8, 11});
    CScsiLogPage30 page = b.page();
    ASSERT_EQ(page.parse_Log_Page_30(), 0);
    EXPECT_EQ(page.seek_Heads()[0].intervalCount, 9U); // filled from the last entry
    EXPECT_EQ(page.seek_Heads()[1].intervalCount, 5U);
    EXPECT_EQ(page.seek_Heads()[1].failureCount, 1);
    EXPECT_EQ(page.seek_Heads()[1].failureHistoryCount, 3);
    EXPECT_EQ(page.slow_Seek_Heads()[0].intervalCount, 5U);
    EXPECT_EQ(page.slow_Seek_Heads()[1].intervalCount, 9U);
    EXPECT_EQ(page.get_Head_Count(), 3); // the last per-head parameter's count
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(page.read_Heads()[i].parameterHeader[0], 0x32) << i; // code 0132h in host order
        EXPECT_EQ(page.read_Heads()[i].parameterHeader[1], 0x01) << i;
    }
    EXPECT_EQ(page.read_Heads()[2].intervalCount, 11U);

    // A length of 12 holds one head.
    pageBuilder one;
    one.heads(0x004A, {6});
    CScsiLogPage30 single = one.page();
    ASSERT_EQ(single.parse_Log_Page_30(), 0);
    EXPECT_EQ(single.get_Head_Count(), 1);
    EXPECT_EQ(single.slow_Seek_Heads()[0].intervalCount, 6U);
}

// A length byte of 204 or more gives more heads than the tables hold: the
// tables keep 24 and the count never passes them.
TEST(ScsiLogPage30, HeadCountNeverPassesTheTables)
{
    std::vector<uint32_t> intervals(31);
    for (size_t i = 0; i < intervals.size(); ++i)
    {
        intervals[i] = static_cast<uint32_t>(i + 1);
    }
    pageBuilder b;
    b.heads(0x004A, intervals); // length 252
    CScsiLogPage30 page = b.page();
    ASSERT_EQ(page.parse_Log_Page_30(), 0);
    EXPECT_EQ(page.get_Head_Count(), 24);
    EXPECT_EQ(page.slow_Seek_Heads()[23].intervalCount, 24U);
    EXPECT_EQ(page.slow_Seek_Heads()[23].failureCount, 24); // read with the page's own head count
}

// A parameter that claims more bytes than the copy holds is recorded with
// what is there; nothing outside the copy is read or changed.
TEST(ScsiLogPage30, TruncatedParameterStaysInsideTheCopy)
{
    pageBuilder b;
    b.parameter(0x0117, {100, 100, 0, 0, 0x01, 0x59, 0x01, 0xF4, 0, 0, 0, 1, 0, 0x64, 0, 0, 0, 0, 0, 2});
    std::vector<uint8_t> cut(b.bytes.begin(), b.bytes.begin() + 18); // ends inside the parameter
    CScsiLogPage30 page(cut.data(), cut.size(), 3);
    ASSERT_EQ(page.parse_Log_Page_30(), 0);
    frameBytes p = page.parameter(0x0117);
    EXPECT_EQ(p.size(), 14U);
    EXPECT_EQ(p.le16(8), 345);
    EXPECT_EQ(p.le16(16), 0); // absent
}

// A short parameter's fields end at its length: the next parameter is not
// converted by it.
TEST(ScsiLogPage30, ShortParameterDoesNotChangeTheNextOne)
{
    pageBuilder b;
    b.parameter(0x0005, {100, 100, 5, 0});
    b.parameter(0x0004, {100, 100, 5, 0, 0x00, 0x07});
    CScsiLogPage30 page = b.page();
    ASSERT_EQ(page.parse_Log_Page_30(), 0);
    EXPECT_EQ(page.parameter(0x0004).le16(8), 7);
    EXPECT_EQ(page.parameter(0x0005).le32(8), 0U);
}

namespace
{
// Restores the parser verbosity when a test changes it.
struct verbosityScope
{
    int saved = g_verbosity;
    explicit verbosityScope(int level) { g_verbosity = level; }
    ~verbosityScope() { g_verbosity = saved; }
};
} // namespace

TEST(ScsiLogPage30, TextDumpListsEveryCodeInOrder)
{
    pageBuilder b;
    b.parameter(0x0010, {0x64, 0x5A, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04});
    b.heads(0x0043, {5, 9});
    CScsiLogPage30 page = b.page();
    ASSERT_EQ(page.parse_Log_Page_30(), 0);
    verbosityScope verbose(3);
    testing::internal::CaptureStdout();
    page.print_Log_Page_30_Text();
    std::string out = testing::internal::GetCapturedStdout();

    const char* titles[] = {"0004h Reallocated Sector Count", "0005h Reserved Block Count",
                            "0006h Defective Block Count", "0010h General Hardware Error Rate",
                            "0012h Self Test Error Rate", "0014h Excessive Reassign Rate", "0016h Spinup Time",
                            "0018h Power Loss Management Life Left", "0028h Flash Life Left",
                            "0030h General Medium Error Rate", "0032h Read Error Rate", "0038h Life Curve Status",
                            "0042h Write Error Rate", "0043h Seek Failure Summary", "0044h Erase Error Rate",
                            "004Ah Slow Seek Failure Summary", "005Bh Spinup Retries",
                            "0060h General Firmware Error Rate", "006Bh Flash Spinup Retries",
                            "0075h Seek and Recovered Data Error Combined Failure Summary", "0117h Temperature",
                            "0118h Power Loss Management Life Left", "0132h Read Failure Summary",
                            "0228h Flash Life Left for Non-Volatile Cache", "0310h Pressure Sensor"};
    auto line = [](const std::string& label, const std::string& value) {
        std::string padded = label;
        padded.resize(51, ' ');
        return "\t" + padded + "=  " + value + " \n";
    };
    std::string expected;
    for (const char* title : titles)
    {
        expected += "\n" + std::string(title) + " \n";
        std::string t(title);
        if (t.starts_with("0310h"))
        {
            continue;
        }
        if (t.starts_with("0010h"))
        {
            expected += line("Parameter Code", "0x0010");
            expected += "\t" + std::string("Parameter Length") + std::string(51 - 16, ' ') + "=  12  \n";
            expected += line("Normalized Count", "0x64") + line("Worst Ever Normalized Value", "0x5a") +
                        line("Normalized Threshold Value", "0x0a") + line("Reserved", "0x00");
            expected += line("Hardware Error Rate Interval Counter", "258") +
                        line("Hardware Error Rate Failure Counter", "3") +
                        line("Hardware Error Rate Failure History Counter", "4");
            continue;
        }
        if (t.starts_with("0043h"))
        {
            expected += line("Parameter Code", "0x0043");
            expected += "\t" + std::string("Parameter Length") + std::string(51 - 16, ' ') + "=  20  \n";
            expected += line("Normalized Count", "0x64") + line("Worst Ever Normalized Value", "0x5a") +
                        line("Normalized Threshold Value", "0x0a") + line("Reserved", "0x00");
            // Entry 0 holds the last head of the page.
            expected += line("Seek Interval Counter", "9") + line("Seek Failure Counter", "2") +
                        line("Seek Failure History Counter", "4");
            expected += line("Seek Interval Counter", "5") + line("Seek Failure Counter", "1") +
                        line("Seek Failure History Counter", "3");
            continue;
        }
        expected += "\tNo Data Found \n";
    }
    EXPECT_EQ(out, expected);
}
