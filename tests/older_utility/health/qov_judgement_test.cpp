// The older utility's judgement of SM2 log files (the `--inputLog` road):
// logs from the SM2 builder, each changed in one rule of the threshold table
// or in two neighbouring rules, judged from the file; the result code, the
// result line and the frame CSV.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qov_health.h"
#include "qov_test_logs.h"
#include "scratch_dir.h"
#include "tessaly_json.h"

namespace fs = std::filesystem;
using sm2_builder::logValues;
using qov_test::frame_Attribute;

namespace
{
std::string result_Line(const char* text, int code)
{
    return "\n\t!!!\t" + std::string(text) + " " + std::to_string(code) + "\t!!!\n\n";
}

struct judged
{
    int32_t status;
    int32_t code;
    std::string printed;
};

judged judge(const std::string& path, qovHealthOptions options = {})
{
    int32_t code = 0;
    testing::internal::CaptureStdout();
    const int32_t status = evaluate_SM2_Log(options, path.c_str(), &code);
    std::fflush(stdout);
    return {status, code, testing::internal::GetCapturedStdout()};
}

// Sets an attribute's raw value in frames 1, 2 and the last frame (d of the
// rate rule: min(60, frames - 1)).
void counter(logValues& log, uint8_t id, uint64_t frame1, uint64_t frame2, uint64_t last)
{
    frame_Attribute(log, 1, id).raw = frame1;
    frame_Attribute(log, 2, id).raw = frame2;
    frame_Attribute(log, log.frames.size() - 1, id).raw = last;
}

void max_Temperatures(logValues& log, int16_t frame1, int16_t others)
{
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        log.frames[k].thirdTemperature = k == 1 ? frame1 : others;
    }
}

void write_Faults(logValues& log, uint16_t perHead)
{
    for (auto& frame : log.frames)
    {
        for (auto& head : frame.heads)
        {
            head.writeFaults = perHead;
        }
    }
}

void host_Resets(logValues& log, uint16_t perFrame)
{
    for (auto& frame : log.frames)
    {
        frame.comResets = perFrame;
    }
}

struct scenario
{
    const char* what;
    std::function<void(logValues&)> change;
    int32_t code;
};

// The healthy log has 10 frames; frame 1 holds 100 hours, frame 2 99 hours,
// frame 9 92 hours. Rates run over frames 1..9 and are divided by frame 1's
// 100 hours (the frame counts 60 and 12 reach past the log); "latest" is
// frame 1's value less frame 2's.
std::vector<scenario> threshold_Scenarios()
{
    return {
        {"healthy", [](logValues&) {}, 0},
        // IOEDC pair (184): both above 5.
        {"IOEDC 6 and latest 6", [](logValues& l) { counter(l, 184, 600, 594, 0); }, 200},
        {"IOEDC 5 and latest 6", [](logValues& l) { counter(l, 184, 599, 593, 0); }, 0},
        {"IOEDC 6 and latest 5", [](logValues& l) { counter(l, 184, 600, 595, 0); }, 0},
        // Retired sectors pair (5): both above 65000.
        {"retired 65001 and latest 65001", [](logValues& l) { counter(l, 5, 6500100, 6435099, 0); }, 201},
        {"retired 65000 and latest 65000", [](logValues& l) { counter(l, 5, 6500000, 6435000, 0); }, 0},
        // Pending spare pair (197): both above 5.
        {"pending spare 6 and latest 6", [](logValues& l) { counter(l, 197, 600, 594, 0); }, 202},
        {"pending spare 5 and latest 6", [](logValues& l) { counter(l, 197, 599, 593, 0); }, 0},
        // Pending spare raw of the SMART block decides alone.
        {"pending spare raw 65001", [](logValues& l) { sm2_builder::attribute(l.attributes, 197).raw = 65001; }, 192},
        {"pending spare raw 65000", [](logValues& l) { sm2_builder::attribute(l.attributes, 197).raw = 65000; }, 0},
        // Its count is raw bytes 0-3, whatever byte 4 holds; bytes 0-3 of all
        // ones, or the whole 48-bit field of them, is no count.
        {"pending spare raw 65001 beside 01h in byte 4",
         [](logValues& l) { sm2_builder::attribute(l.attributes, 197).raw = 0x010000FDE9; }, 192},
        {"pending spare raw 65000 beside 01h in byte 4",
         [](logValues& l) { sm2_builder::attribute(l.attributes, 197).raw = 0x010000FDE8; }, 0},
        {"pending spare raw bytes 0-3 all ones beside 01h in byte 4",
         [](logValues& l) { sm2_builder::attribute(l.attributes, 197).raw = 0x01FFFFFFFF; }, 0},
        {"pending spare raw field all ones",
         [](logValues& l) { sm2_builder::attribute(l.attributes, 197).raw = 0xFFFFFFFFFFFF; }, 0},
        // MRR change decides alone: head 0 of frame 1 against frame 9 (700).
        {"MRR change 25.14 %", [](logValues& l) { l.frames[1].heads[0].mrResistance = 876; }, 192},
        {"MRR change 25.00 %", [](logValues& l) { l.frames[1].heads[0].mrResistance = 875; }, 0},
        // Temperatures: the average and the latest maximum both above 60.
        {"max temperatures 61 and 61", [](logValues& l) { max_Temperatures(l, 610, 610); }, 100},
        {"max temperatures 61 and latest 60", [](logValues& l) { max_Temperatures(l, 600, 620); }, 0},
        {"max temperatures 60 and latest 61", [](logValues& l) { max_Temperatures(l, 610, 600); }, 0},
        // Write faults: 9 frames x 2 heads over 100 hours, and frame 1's sum.
        {"write faults 4014 and latest 44600", [](logValues& l) { write_Faults(l, 22300); }, 105},
        {"write faults 3996 and latest 44400", [](logValues& l) { write_Faults(l, 22200); }, 0},
        // Shock pair (191) over 12 frames.
        {"shock 51 and latest 21", [](logValues& l) { counter(l, 191, 5100, 5079, 0); }, 102},
        {"shock 50 and latest 21", [](logValues& l) { counter(l, 191, 5000, 4979, 0); }, 0},
        {"shock 51 and latest 20", [](logValues& l) { counter(l, 191, 5100, 5080, 0); }, 0},
        // CRC pair (199): above 5 and above 1.
        {"CRC 6 and latest 2", [](logValues& l) { counter(l, 199, 600, 598, 0); }, 101},
        {"CRC 6 and latest 1", [](logValues& l) { counter(l, 199, 600, 599, 0); }, 0},
        {"CRC 5 and latest 10", [](logValues& l) { counter(l, 199, 500, 490, 0); }, 0},
        // Host resets: 9 frames over 100 hours, and frame 1's counter.
        {"host resets 45 and latest 500", [](logValues& l) { host_Resets(l, 500); }, 106},
        {"host resets 40 and latest 445", [](logValues& l) { host_Resets(l, 445); }, 0},
        // The retired-sector nominal rule of the SMART block: threshold + 9 >= nominal.
        {"retired nominal 100, threshold 91", [](logValues& l) { sm2_builder::attribute(l.attributes, 5).threshold = 91; }, 201},
        {"retired nominal 100, threshold 90", [](logValues& l) { sm2_builder::attribute(l.attributes, 5).threshold = 90; }, 0},
        // Neighbours of different codes do not make a pair.
        {"latest IOEDC next to retired sectors",
         [](logValues& l) {
             counter(l, 184, 6, 0, 6);
             counter(l, 5, 6500100, 6500100, 0);
         },
         0},
        // The latest pending spare over its threshold, then the MRR change: MRR decides.
        {"latest pending spare and MRR",
         [](logValues& l) {
             counter(l, 197, 6, 0, 6);
             l.frames[1].heads[0].mrResistance = 910;
         },
         192},
        // The first rule that completes decides.
        {"IOEDC pair before the temperature pair",
         [](logValues& l) {
             counter(l, 184, 600, 594, 0);
             max_Temperatures(l, 610, 610);
         },
         200},
    };
}
} // namespace

TEST(QovJudgement, ThresholdTableRulesAloneAndInPairs)
{
    const std::string folder = make_Test_Scratch_Dir();
    size_t n = 0;
    for (const scenario& s : threshold_Scenarios())
    {
        logValues log = qov_test::healthy_Log();
        s.change(log);
        const std::string path = qov_test::write_Log(log, folder, "log" + std::to_string(n++) + ".SM2");
        const judged j = judge(path);
        EXPECT_EQ(j.status, 0) << s.what;
        EXPECT_EQ(j.code, s.code) << s.what;
        EXPECT_TRUE(j.printed.ends_with(result_Line(qov_test::result_Text(s.code), s.code))) << s.what << "\n" << j.printed;
        // The frame CSV of the second-newest frame, whatever the result; its
        // maximum temperature in whole degrees.
        const int16_t tenths = log.frames[1].thirdTemperature;
        EXPECT_EQ(qov_test::read_File(folder + "/log" + std::to_string(n - 1) + "_prm.csv"),
                  "POH,Temperature,CumSectorRead,CumSectorWritten\n100," + std::to_string(tenths / 10) +
                      ",987654321,123456789\n")
            << s.what;
    }
}

// The parameters CSV gives the maximum temperature in whole degrees of the
// signed tenths the frame holds, cut toward zero: FFCEh is -5 and FFFFh 0
// (not 6548 and 6553).
TEST(QovJudgement, FrameCsvTemperatureInSignedTenths)
{
    const std::string folder = make_Test_Scratch_Dir();
    const struct
    {
        int16_t tenths;
        const char* temperature;
    } rows[] = {{-50, "-5"}, {-51, "-5"}, {-1, "0"}, {0, "0"}, {9, "0"}, {10, "1"}, {457, "45"}};
    for (const auto& r : rows)
    {
        logValues log = qov_test::healthy_Log();
        log.frames[1].thirdTemperature = r.tenths;
        const std::string name = "temperature" + std::to_string(&r - rows);
        const judged j = judge(qov_test::write_Log(log, folder, name + ".SM2"));
        EXPECT_EQ(j.code, 0) << r.tenths;
        EXPECT_EQ(qov_test::read_File(folder + "/" + name + "_prm.csv"),
                  std::string("POH,Temperature,CumSectorRead,CumSectorWritten\n100,") + r.temperature +
                      ",987654321,123456789\n")
            << r.tenths;
    }
}

// The frame CSV reads each frame node by position: an attribute count of
// all ones is an empty text in its place, so the items after it are read
// from theirs. An unknown increase of 191 leaves the sectors where they
// are; sectors of all ones leave their field empty; hours of all ones place
// the first frame node nowhere, and the next frame (99 hours, no sectors
// counted) is the CSV's - no insufficient data.
TEST(QovJudgement, FrameCsvReadsItsPlacesPastCountsOfAllOnes)
{
    const std::string folder = make_Test_Scratch_Dir();
    const struct
    {
        const char* what;
        size_t frame;
        uint8_t id;
        uint64_t raw;
        const char* line;
    } rows[] = {
        {"191 of frame 1", 1, 191, 0xFFFFFFFF, "100,40,987654321,123456789\n"},
        {"191 of frame 2", 2, 191, 0xFFFFFFFF, "100,40,987654321,123456789\n"},
        {"241 of frame 1", 1, 241, 0x00FFFFFFFFFFFFFF, "100,40,987654321,\n"},
        {"242 of frame 1", 1, 242, 0x00FFFFFFFFFFFFFF, "100,40,,123456789\n"},
        // The count is the entry's six raw bytes: the seventh (FFh here) is
        // no part of it, and FEh FFh FFh FFh FFh FFh is one short of all ones.
        {"242 of frame 1 one short of all ones", 1, 242, 0x00FFFFFFFFFFFFFE, "100,40,281474976710654,123456789\n"},
        {"241 of frame 1, six raw bytes of all ones", 1, 241, 0x0000FFFFFFFFFFFF, "100,40,987654321,\n"},
        {"241 of frame 1 with 01h in the seventh byte", 1, 241, 0x0001000012345678, "100,40,987654321,305419896\n"},
        {"9 of frame 1", 1, 9, 0xFFFFFFFF, "99,40,0,0\n"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        logValues log = qov_test::healthy_Log();
        frame_Attribute(log, r.frame, r.id).raw = r.raw;
        const std::string name = "ones" + std::to_string(&r - rows);
        const judged j = judge(qov_test::write_Log(log, folder, name + ".SM2"));
        EXPECT_EQ(j.code, 0);
        EXPECT_EQ(qov_test::read_File(folder + "/" + name + "_prm.csv"),
                  std::string("POH,Temperature,CumSectorRead,CumSectorWritten\n") + r.line);
    }
}

namespace
{
// Metrics changed the same way in every frame they are read from, so that
// one frame that does not hold the metric changes no verdict. Frame k of the
// 10-frame log holds 101 - k hours.
std::vector<scenario> steady_Scenarios()
{
    const auto mrr = [](uint16_t newer) {
        return [newer](logValues& l) {
            for (size_t k = 1; k <= 5; ++k)
            {
                l.frames[k].heads[0].mrResistance = newer; // against 700 in frames 6-9
            }
        };
    };
    return {
        {"healthy", [](logValues&) {}, 0},
        {"maximum temperature 61.0", [](logValues& l) { max_Temperatures(l, 610, 610); }, 100},
        {"maximum temperature 60.0", [](logValues& l) { max_Temperatures(l, 600, 600); }, 0},
        {"MRR 876 against 700", mrr(876), 192},
        {"MRR 875 against 700", mrr(875), 0},
        // 184 falls by 100 a frame: rate 800 / 100 hours, latest 100.
        {"IOEDC 8 an hour",
         [](logValues& l) {
             for (size_t k = 1; k < l.frames.size(); ++k)
             {
                 frame_Attribute(l, k, 184).raw = 100 * (10 - k);
             }
         },
         200},
        // 9 frames x 2 heads x 22300 over 100 hours: 4014, latest 44600. A
        // 1180h frame 1 holds no hours either: frame 2's 99 stand for them,
        // and the 8 frames that hold write faults give 8 x 44000 / 99 = 3555.
        {"write faults 4014", [](logValues& l) { write_Faults(l, 22300); }, 105},
        {"write faults 3960", [](logValues& l) { write_Faults(l, 22000); }, 0},
        {"host resets 45", [](logValues& l) { host_Resets(l, 500); }, 106},
        {"host resets 40", [](logValues& l) { host_Resets(l, 445); }, 0},
    };
}
} // namespace

// A frame of any version at the newest place the judgement reads (frame 1),
// the next (frame 2) or the window's far end (frame 9) gives the verdict of
// the same log with a regular frame there holding the same values, where
// the summary frame holds what the metric reads (1280h: no temperatures;
// 1380h: no MRR and no head write faults; 1180h: nothing, its hours neither).
// Where it does not, its count is none: a running total is read between the
// frames that hold it (a latest increase carried from the nearest older
// count), a count the frame keeps for itself adds nothing and its hours to
// the next frame are unread - no mean of the other frames stands in for it -
// and the verdict is the one the counts the drive reported give. A 1180h
// frame places no time either: the log reads as it would without it.
TEST(QovJudgement, SummaryFramesGiveTheVerdictOfRegularFrames)
{
    struct reported
    {
        const char* what;
        size_t position;
        uint16_t version;
        int32_t code;
    };
    const reported fromReportedCounts[] = {
        // 184 at 800 in frame 2 carried to frame 1: latest 0, rate (800 -
        // 100) / 99 hours (frame 2's, the hours of the first frame that has
        // them) = 7. (A 1180h frame 9 leaves frame 8 the oldest: (900 - 200)
        // / 100 = 7 and 100 since frame 2, the backup of regular frames.)
        {"IOEDC 8 an hour", 1, 0x1180, 0},
        // The 8 frames that hold write faults: 8 x 44600. A 1380h frame 1 or
        // 2 leaves one of the 8 hours from frame 1 (100) to frame 9 (92)
        // unread: over 100 x 7 / 8 hours, 4077 (and 4022 of 8 x 44000, past
        // 4000 where the 9 frames holding 44000 give 3960); frame 1 without
        // a count: latest 0. The oldest frame's hours reach no further
        // frame, and a 1180h frame places none: over 100 hours (99 from a
        // 1180h frame 1), 3568 or 3604, not above 4000.
        {"write faults 4014", 1, 0x1380, 0},
        {"write faults 4014", 9, 0x1380, 0},
        {"write faults 3960", 2, 0x1380, 105},
        {"write faults 4014", 1, 0x1180, 0},
        {"write faults 4014", 2, 0x1180, 0},
        {"write faults 4014", 9, 0x1180, 0},
        // 8 frames x 500 over 100 hours (99): 40, not above 40.
        {"host resets 45", 1, 0x1180, 0},
        {"host resets 45", 2, 0x1180, 0},
        {"host resets 45", 9, 0x1180, 0},
    };
    const std::string folder = make_Test_Scratch_Dir();
    size_t n = 0;
    for (const scenario& s : steady_Scenarios())
    {
        for (const size_t position : {1, 2, 9})
        {
            for (const uint16_t version : {0x1200, 0x1280, 0x1380, 0x1180})
            {
                SCOPED_TRACE(std::string(s.what) + ", frame " + std::to_string(position) + " of version " +
                             std::to_string(version));
                int32_t code = s.code;
                for (const reported& r : fromReportedCounts)
                {
                    if (std::string_view(r.what) == s.what && r.position == position && r.version == version)
                    {
                        code = r.code;
                    }
                }
                logValues log = qov_test::healthy_Log();
                s.change(log);
                sm2_builder::set_Frame_Version(log.frames[position], version);
                const judged j = judge(qov_test::write_Log(log, folder, "steady" + std::to_string(n++) + ".SM2"));
                EXPECT_EQ(j.status, 0);
                EXPECT_EQ(j.code, code);
                EXPECT_TRUE(j.printed.ends_with(result_Line(qov_test::result_Text(code), code))) << j.printed;
            }
        }
    }
}

// The judgement's rates run over 60 frames: in a 62-frame log whose frames 1
// to 59 hold 590 IOEDC errors and frames 60 and 61 none, frame 1 against
// frame 60 gives 590 / 59 hours = 10 (frame 2 holds none: latest 590).
TEST(QovJudgement, RatesRunOverSixtyFrames)
{
    logValues log = qov_test::healthy_Log(62, 101);
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        frame_Attribute(log, k, 184).raw = k <= 59 && k != 2 ? 590 : 0;
    }
    const std::string path = qov_test::write_Log(log, make_Test_Scratch_Dir(), "sixty.SM2");
    EXPECT_EQ(judge(path).code, 200);
}

TEST(QovJudgement, HealthyLogPrintsSerialCsvAndResult)
{
    const std::string folder = make_Test_Scratch_Dir();
    const std::string path = qov_test::write_Log(qov_test::healthy_Log(), folder, "ZA1B2C3D.SM2");
    const judged j = judge(path);
    EXPECT_EQ(j.printed, "Drive Serial Number :\tZA1B2C3D\nOutput - " + folder + "/ZA1B2C3D_prm.csv.\n" +
                             result_Line("HEALTHY DRIVE", 0));
}

TEST(QovJudgement, ProductThresholdsComeFromTheHook)
{
    // 9 frames x 2 heads x 19445 over 100 hours: 3500; frame 1's sum 38890.
    const std::string folder = make_Test_Scratch_Dir();
    logValues log = qov_test::healthy_Log();
    write_Faults(log, 19445);
    const std::string path = qov_test::write_Log(log, folder, "faults.SM2");
    EXPECT_EQ(judge(path).code, 0);
    fs::remove(folder + "/faults_prm.csv");
    qovHealthOptions options;
    options.productIndex = 0;
    options.setThresholds = [](const char* serial, int16_t product, qovHealthThresholds* t) {
        EXPECT_STREQ(serial, "ZA1B2C3D");
        if (product == 0)
        {
            t->writeFaults = 3000;
            t->latestWriteFaults = 1000;
        }
    };
    EXPECT_EQ(judge(path, options).code, 105);
}

// The frame list of the CSV leaves out a frame whose hours jump against the
// last frame kept: 0 hours after more than 10, or more than 1000 above.
TEST(QovJudgement, FramesWhoseHoursJumpAreLeftOut)
{
    const struct
    {
        const char* hours; // of each frame, in order
        std::vector<double> kept;
    } rows[] = {
        {"10, 0", {10, 0}},
        {"10.5, 0", {10.5}},
        {"0, 0", {0, 0}}, // the first frame has none before it
        {"100, 1100", {100, 1100}},
        {"100, 1100.5", {100}},
        {"100, 0, 50", {100, 50}}, // the next frame is compared with the last kept
        {"5, 1000, 0", {5, 1000}},  // the last kept, not the first
    };
    for (const auto& row : rows)
    {
        std::string text = "{";
        std::string rest = row.hours;
        for (int frame = 1; !rest.empty(); ++frame)
        {
            const size_t comma = rest.find(',');
            const std::string hours = rest.substr(0, comma);
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
            // The hours are the fifth member of a frame.
            text += (frame > 1 ? ", \"Frame " : "\"Frame ") + std::to_string(frame) +
                    "\": {\"a\": 0, \"b\": 1, \"c\": 2, \"d\": 3, \"e\": " + hours + ", \"f\": 4, \"g\": 5, \"h\": 6}";
        }
        text += "}";
        jsonTreeNode* log = json_Text_Parse(text.c_str());
        ASSERT_NE(log, nullptr) << text;
        std::vector<double> kept;
        for (const qovFrameParameters& frame : collect_Frame_Parameters(log))
        {
            kept.push_back(frame.powerOnHours);
        }
        json_Node_Delete(log);
        EXPECT_EQ(kept, row.kept) << row.hours;
    }
}

TEST(QovJudgement, TooLittleHistoryIsInsufficientUnlessARuleFired)
{
    const std::string folder = make_Test_Scratch_Dir();
    // One frame.
    const judged one = judge(qov_test::write_Log(qov_test::healthy_Log(1), folder, "one.SM2"));
    EXPECT_EQ(one.status, 5);
    EXPECT_EQ(one.code, 81);
    EXPECT_TRUE(one.printed.ends_with(result_Line("Insufficient data for csv output", 81)));
    EXPECT_FALSE(fs::exists(folder + "/one_prm.csv"));

    // The second-newest frame holds 11 hours: too young for the CSV.
    const judged young = judge(qov_test::write_Log(qov_test::healthy_Log(10, 12), folder, "young.SM2"));
    EXPECT_EQ(young.status, 0);
    EXPECT_EQ(young.code, 81);
    EXPECT_TRUE(young.printed.ends_with("-" + result_Line("Insufficient data for csv output", 81)));
    EXPECT_FALSE(fs::exists(folder + "/young_prm.csv"));

    // 12.00 hours is old enough.
    const judged grown = judge(qov_test::write_Log(qov_test::healthy_Log(10, 13), folder, "grown.SM2"));
    EXPECT_EQ(grown.code, 0);
    EXPECT_TRUE(fs::exists(folder + "/grown_prm.csv"));

    // Two frames: judged, though the one frame in the day window gives no CSV.
    logValues two = qov_test::healthy_Log(2, 101);
    sm2_builder::attribute(two.attributes, 197).raw = 65001;
    const judged pair = judge(qov_test::write_Log(two, folder, "two.SM2"));
    EXPECT_EQ(pair.status, 0);
    EXPECT_EQ(pair.code, 192);
    EXPECT_FALSE(fs::exists(folder + "/two_prm.csv"));
    // Three frames: two in the window, the CSV is written.
    const judged three = judge(qov_test::write_Log(qov_test::healthy_Log(3, 101), folder, "three.SM2"));
    EXPECT_EQ(three.code, 0);
    EXPECT_TRUE(fs::exists(folder + "/three_prm.csv"));
    // A frame whose hours lie more than 1000 above the one read before it is
    // left out of the CSV's frames: one frame remains, no CSV.
    for (const auto& [hours, written] : {std::pair<uint32_t, bool>{100 + 1000, true}, {100 + 1001, false}})
    {
        logValues jump = qov_test::healthy_Log(3, 101);
        frame_Attribute(jump, 2, 9).raw = hours;
        const std::string name = "jump" + std::to_string(hours);
        EXPECT_EQ(judge(qov_test::write_Log(jump, folder, name + ".SM2")).code, 0) << hours;
        EXPECT_EQ(fs::exists(folder + "/" + name + "_prm.csv"), written) << hours;
    }

    // A young drive whose pending spare count is critical keeps its result.
    logValues critical = qov_test::healthy_Log(10, 12);
    sm2_builder::attribute(critical.attributes, 197).raw = 70000;
    const judged kept = judge(qov_test::write_Log(critical, folder, "critical.SM2"));
    EXPECT_EQ(kept.code, 192);
    EXPECT_TRUE(kept.printed.ends_with(result_Line("CAUTION: PERFORM REBUILD!!!", 192)));
}

TEST(QovJudgement, UnreadableAndForeignLogs)
{
    const std::string folder = make_Test_Scratch_Dir();
    const judged missing = judge(folder + "/none.SM2");
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.code, 3);
    EXPECT_EQ(missing.printed, "Error: opening input file " + folder + "/none.SM2 failed\n");

    const judged empty = judge("");
    EXPECT_EQ(empty.status, 4);
    EXPECT_EQ(empty.code, 3);

    // A SAS drive's log is not judged: nothing in the tree.
    const judged sas = judge(qov_test::write_Log(sm2_builder::healthy_SAS_Log(10, 101), folder, "sas.SM2"));
    EXPECT_EQ(sas.status, 4);
    EXPECT_EQ(sas.code, 81);
}

// The frame CSV's name carries no time stamp: a second judgement of the same
// log replaces it whole. A CSV that cannot be written is told at once; a
// drive judged anything but healthy keeps its code and result line beside
// it, a healthy one ends the run with 11 and no result line (never a success
// whose file is missing); an earlier file of that name is left as it was.
TEST(QovJudgement, CsvReplacedWholeOrTheRunFails)
{
    const std::string logs = make_Test_Scratch_Dir();
    logValues critical = qov_test::healthy_Log();
    counter(critical, 184, 600, 594, 0);   // IOEDC pair: 200
    const std::string healthy = qov_test::write_Log(qov_test::healthy_Log(), logs, "healthy.SM2");
    const std::string backup = qov_test::write_Log(critical, logs, "backup.SM2");
    const std::string fresh = "POH,Temperature,CumSectorRead,CumSectorWritten\n100,40,987654321,123456789\n";
    enum class place
    {
        scratch,       // a scratch folder (secure, writable)
        insecure,      // a subfolder anyone may write to
        missing,       // a subfolder that does not exist
    };
    struct row
    {
        const char* what;
        const std::string& log;
        place where;
        bool earlierFile;     // a file of the CSV's name from an earlier run
        bool nameIsFolder;    // a folder holds the CSV's name
        bool fileSizeLimit;   // no byte may be written: a full disk
        const char* userName; // the output file name, used as the CSV's name as it stands
        int32_t code;
        const char* failure;  // the line in place of the result line, or none
    } const rows[] = {
        {"first run", healthy, place::scratch, false, false, false, nullptr, 0, nullptr},
        {"second run replaces", healthy, place::scratch, true, false, false, nullptr, 0, nullptr},
        // A warning keeps its code and its result line beside the failure.
        {"insecure folder", backup, place::insecure, false, false, false, nullptr, 200, "Couldn't open file "},
        {"missing folder", backup, place::missing, false, false, false, nullptr, 200, "Couldn't open file "},
        {"name held by a folder", backup, place::scratch, false, true, false, nullptr, 200, "Error writing in file "},
        {"full disk, earlier file kept", backup, place::scratch, true, false, true, nullptr, 200,
         "Error writing in file "},
        // A healthy verdict with no file is no success.
        {"healthy, insecure folder", healthy, place::insecure, false, false, false, nullptr, 11, "Couldn't open file "},
        {"healthy, missing folder", healthy, place::missing, false, false, false, nullptr, 11, "Couldn't open file "},
        {"healthy, full disk", healthy, place::scratch, true, false, true, nullptr, 11, "Error writing in file "},
        // A name the user chose is never overwritten.
        {"user's name taken", healthy, place::scratch, true, false, false, "report.txt", 11, "Couldn't open file "},
        {"user's name free", healthy, place::scratch, false, false, false, "report.txt", 0, nullptr},
        // Even when it ends like the names the program builds.
        {"user's name taken, the built names' ending", healthy, place::scratch, true, false, false, "mine_prm.csv", 11,
         "Couldn't open file "},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const std::string out = make_Scratch_Dir(std::string("QovJudgement.CsvReplaced.") + std::to_string(&r - rows));
        std::string csvFolder = out;
        if (r.where == place::insecure)
        {
            csvFolder = out + "/open";
            fs::create_directory(csvFolder);
            fs::permissions(csvFolder, fs::perms::all);
        }
        else if (r.where == place::missing)
        {
            csvFolder = out + "/gone";
        }
        const std::string csv = csvFolder + "/" +
                                (r.userName != nullptr ? r.userName : fs::path(r.log).stem().string() + "_prm.csv");
        if (r.earlierFile)
        {
            std::FILE* f = std::fopen(csv.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("kept\n", f);
            std::fclose(f);
        }
        if (r.nameIsFolder)
        {
            fs::create_directory(csv);
        }
        qovHealthOptions options;
        options.outputFolder = csvFolder.c_str();
        options.outputFile = r.userName;
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        int32_t code = 0;
        testing::internal::CaptureStdout();
        if (r.fileSizeLimit)
        {
            // Standard output stays in its buffer until the limit is lifted.
            rlimit none = saved;
            none.rlim_cur = 0;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        }
        evaluate_SM2_Log(options, r.log.c_str(), &code);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_EQ(code, r.code);
        const std::string head = "Drive Serial Number :\tZA1B2C3D\n";
        if (r.failure == nullptr)
        {
            EXPECT_EQ(printed, head + "Output - " + csv + ".\n" + result_Line(qov_test::result_Text(r.code), r.code));
            EXPECT_EQ(qov_test::read_File(csv), fresh);
        }
        else
        {
            // The failure is the last line; the secure-file layer tells why a
            // folder is insecure before it.
            const std::string last = r.failure + csv + "\n" +
                                     (r.code == 11 ? std::string() : "-" + result_Line(qov_test::result_Text(r.code), r.code));
            if (r.where == place::insecure)
            {
                EXPECT_TRUE(printed.starts_with(head + "Insecure path detected: ")) << printed;
                EXPECT_TRUE(printed.ends_with("\n" + last)) << printed;
            }
            else
            {
                EXPECT_EQ(printed, head + last);
            }
            EXPECT_EQ(fs::is_regular_file(csv) ? qov_test::read_File(csv) : std::string(),
                      r.earlierFile ? "kept\n" : "");
        }
        // Nothing but the CSV (or what stood there before) is left behind.
        std::vector<std::string> names;
        if (fs::is_directory(csvFolder))
        {
            for (const auto& entry : fs::directory_iterator(csvFolder))
            {
                names.push_back(entry.path().filename().string());
            }
        }
        const bool csvThere = r.failure == nullptr || r.earlierFile || r.nameIsFolder;
        EXPECT_EQ(names, csvThere ? std::vector<std::string>{fs::path(csv).filename().string()}
                                  : std::vector<std::string>{});
    }
}

TEST(QovJudgement, CsvNames)
{
    struct row
    {
        const char* path;
        const char* folder;
        const char* file;
        const char* expected;
    } rows[] = {
        {"dir/ZA1.SM2", nullptr, nullptr, "dir/ZA1_prm.csv"},
        {"dir\\ZA1.SM2", nullptr, nullptr, "dir/ZA1_prm.csv"},
        {"ZA1.SM2", nullptr, nullptr, "ZA1_prm.csv"},
        {"dir/a.b.SM2", "out", nullptr, "out/a.b_prm.csv"},
        {"dir/x.SM2", nullptr, "log.SM2", "dir/log_prm.csv"},
        {"dir/x.SM2", nullptr, "log.sm2", "dir/log_prm.csv"},
        {"dir/x.SM2", "out", "report.txt", "out/report.txt"},
        {"dir/x.SM2", nullptr, "x.SM2", "dir/x_prm.csv"},
        {"dir/x.SM2", nullptr, "dir/x.SM2", "dir/x_prm.csv"},
        {"dir/noext", nullptr, nullptr, "dir/noext_prm.csv"},
    };
    for (const row& r : rows)
    {
        EXPECT_EQ(frame_CSV_Name(r.path, r.folder, r.file), r.expected) << r.path;
    }
}

namespace
{
// A "Qov Parameters" node of the given children (string values).
struct qovNode
{
    explicit qovNode(const std::vector<std::pair<const char*, const char*>>& children)
        : node(json_Node_New(JSON_TYPE_OBJECT))
    {
        for (const auto& [name, value] : children)
        {
            json_Node_Push_Back(node, json_Node_New_String(name, value));
        }
    }
    ~qovNode() { json_Node_Delete(node); }
    qovNode(const qovNode&) = delete;
    qovNode& operator=(const qovNode&) = delete;
    jsonTreeNode* node;
};

int32_t judge_Node(const std::vector<std::pair<const char*, const char*>>& children,
                   const qovHealthThresholds& thresholds = {})
{
    const qovNode qov(children);
    int32_t result = 0;
    evaluate_Health_Parameters(qov.node, thresholds, &result);
    return result;
}
} // namespace

TEST(QovJudgement, HealthParameterWalk)
{
    EXPECT_EQ(judge_Node({{"Retired Sectors Nom", "100"}, {"Retired Sectors Thres", "91"}, {"Retired Sectors Raw", "0"},
                          {"IOEDC", "6"}, {"Latest IOEDC", "6"}}),
              201);
    // The raw child after the threshold is skipped, not judged.
    EXPECT_EQ(judge_Node({{"Retired Sectors Nom", "100"}, {"Retired Sectors Thres", "10"},
                          {"Retired Sectors Raw", "99999"}, {"Pending Spare", "6"}}),
              0);
    EXPECT_EQ(judge_Node({{"IOEDC", "6"}, {"Latest IOEDC", "2"}}), 0);
    EXPECT_EQ(judge_Node({{"IOEDC", "6"}, {"Latest IOEDC", "6"}}), 200);
    EXPECT_EQ(judge_Node({{"Latest Pending Spare", "6"}, {"MRR Change Percentage", "30.00"}}), 192);
    EXPECT_EQ(judge_Node({{"Pending Spare Raw", "65001"}}), 192);
    EXPECT_EQ(judge_Node({{"Avg MaxTemperature", "61"}, {"Latest MaxTemperature", "61"}}), 100);
    EXPECT_EQ(judge_Node({{"Avg MaxTemperature", "61"}, {"Latest MaxTemperature", "60"}}), 0);
    EXPECT_EQ(judge_Node({{"Latest CRC Error", "9"}}), 0);
    // A value at or under its threshold breaks a pair.
    EXPECT_EQ(judge_Node({{"Shock Count", "51"}, {"Host Reset", "0"}, {"Latest Shock Count", "21"}}), 0);
    // Product thresholds are read at judgement time.
    const qovHealthThresholds product0{3000, 1000, 50, 20};
    EXPECT_EQ(judge_Node({{"Write Faults", "3500"}, {"Latest Write Faults", "1500"}}, product0), 105);
    EXPECT_EQ(judge_Node({{"Write Faults", "3500"}, {"Latest Write Faults", "1500"}}), 0);
    // Host resets above 40 and the latest above 40.
    EXPECT_EQ(judge_Node({{"Host Reset", "41"}, {"Latest Host Reset", "41"}}), 106);
    EXPECT_EQ(judge_Node({{"Host Reset", "40"}, {"Latest Host Reset", "41"}}), 0);
    EXPECT_EQ(judge_Node({{"Host Reset", "41"}, {"Latest Host Reset", "40"}}), 0);
    // The nominal value is taken to 16 bits: 65636 reads 100, and 91 + 9 >= 100.
    EXPECT_EQ(judge_Node({{"Retired Sectors Nom", "65636"}, {"Retired Sectors Thres", "91"},
                          {"Retired Sectors Raw", "0"}}),
              201);
    // The threshold too: 65586 reads 50, and 50 + 9 < 100.
    EXPECT_EQ(judge_Node({{"Retired Sectors Nom", "100"}, {"Retired Sectors Thres", "65586"},
                          {"Retired Sectors Raw", "0"}}),
              0);
    // A key outside the table has threshold 0 and code 0.
    EXPECT_EQ(judge_Node({{"Other", "5"}, {"Other", "5"}}), 0);
    int32_t result = 0;
    evaluate_Health_Parameters(nullptr, {}, &result);
    EXPECT_EQ(result, 3);
}

TEST(QovJudgement, LogInTheWorkingFolder)
{
    const std::string folder = make_Test_Scratch_Dir();
    qov_test::write_Log(qov_test::healthy_Log(), folder, "here.SM2");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const judged j = judge("here.SM2");
    fs::current_path(before);
    EXPECT_EQ(j.code, 0);
    EXPECT_NE(j.printed.find("Output - here_prm.csv.\n"), std::string::npos) << j.printed;
    EXPECT_TRUE(fs::exists(folder + "/here_prm.csv"));
}
