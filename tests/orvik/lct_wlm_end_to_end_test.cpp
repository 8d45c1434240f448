// The lct and wlm commands end to end: the test build of orvik (orvik_sim) on
// simulated hosts whose drives keep small LCT and workload logs. The CSV files
// are compared whole with golden files worked out from the log layouts; the
// messages and exit codes of each failure come from the program run.
#include "orvik_exit_codes.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "sim_bytes.h"
#include "sim_event_logs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using sim::Bytes;
using sim::put_Field;

namespace
{
// TESSALY_BINARY_DIR has to expand to a string literal, because it is joined to the path by
// literal concatenation.
const std::string ORVIK_SIM = TESSALY_BINARY_DIR "/tests/support/orvik_sim";

// A file that cannot be opened gives an empty string and no error, so a missing report shows up as
// a difference from the golden text it is compared with.
std::string read_Text(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string golden(const std::string& name)
{
    return read_Text(std::string(TESSALY_SOURCE_DIR) + "/tests/orvik/golden/" + name);
}

// One simulated drive. The settings text goes into host.txt as it stands, so it must end in a
// newline: the image lines and the next [drive] header are written straight after it. Each image
// pairs a host.txt key with the bytes of the file that key will name.
struct fixtureDrive
{
    std::string settings;
    std::vector<std::pair<std::string, Bytes>> images;
};

// Writes host.txt and one binary file per image into the folder. host.txt is truncated on each
// call, so a later run in the same test sees only its own drives; image files left by an earlier
// run may remain, but host.txt no longer names them. The streams close as they go out of scope,
// before the program is started.
std::string write_Fixture(const std::string& folder, const std::vector<fixtureDrive>& drives)
{
    std::ofstream host(folder + "/host.txt");
    for (size_t d = 0; d < drives.size(); ++d)
    {
        host << "[drive]\n" << drives[d].settings;
        for (const auto& [key, bytes] : drives[d].images)
        {
            // The drive's index keeps equal keys of different drives apart: ata_log.AD of the
            // first drive becomes drive0_ata_log.AD.bin. host.txt gets this bare name, without the
            // folder.
            const std::string file = "drive" + std::to_string(d) + "_" + key + ".bin";
            std::ofstream image(folder + "/" + file, std::ios::binary);
            image.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            host << key << " = " << file << "\n";
        }
    }
    return folder;
}

// The closing newline lets a test append further settings, as the fault lines below do with SATA +
// "fault = ...".
const std::string SATA = "kind = sata\nmodel = ZQ4000VN006-3CW101\nserial = ZA1TEST01\nfirmware = SC60\n";
const std::string SAS = "kind = sas\nvendor = KORVANE\nmodel = ZQ4000NE0001\nserial = SASTEST01\nfirmware = K001\n";

// Two events: 12 in slot 2 (the newest), 11 in slot 1.
sim::lctLogValues lct_Values()
{
    // Both the ATA and the SCSI test build their log from these values, so a change here has to be
    // carried into lct_ata.csv and lct_scsi.csv.
    sim::lctLogValues values;
    values.statusFlags = 1;
    values.latestIndex = 2;
    values.threshold = 500;
    sim::lctEventValues& newest = values.events[2];
    newest.eventNumber = 12;
    newest.threshold = 600;
    newest.driveActivity = 1;
    newest.powerOnHours = 1000;
    // Half of the 3600000 ms in an hour, which puts this event at 1000.5 power-on hours.
    newest.millisecondsIntoHour = 1800000;
    newest.hostLBA = 4096;
    newest.causeMask = 0x21;
    newest.completionTime = 750;
    newest.opcode = 0x60;
    newest.feature = 0x10;
    newest.sectorCount = 8;
    // The block agrees with the fields above it: bytes 2 to 5 are 0x00001000, the 4096 of hostLBA,
    // and bytes 7 and 8 give 8, the sectorCount.
    newest.cdb = {0x28, 0, 0, 0, 0x10, 0, 0, 0, 8, 0};
    newest.temperature = 40;
    newest.repeatCount = 2;
    sim::lctEventValues& older = values.events[1];
    older.eventNumber = 11;
    older.threshold = 500;
    older.powerOnHours = 999;
    older.millisecondsIntoHour = 100;
    older.completionTime = 600;
    older.opcode = 0xEA;
    older.cdb = {0x35};
    older.temperature = 39;
    older.repeatCount = 1;
    return values;
}

// The ATA workload log: its header page (version "03", three records in
// all) and two data records.
Bytes wlm_Header_Page(const std::string& version = "03")
{
    Bytes header = sim::wlm_Header_Parameter(version);
    // The arguments are offset, value and width in bytes. 258 is 0x0102, two different bytes, so a
    // reader with the wrong byte order would get 513 and miss the golden file.
    put_Field(header, 14, 258, 2);
    put_Field(header, 28, 3, 2);   // the record count, where the drive keeps it
    put_Field(header, 32, 1000, 8);
    put_Field(header, 40, 2000, 8);
    put_Field(header, 48, 5, 4);
    put_Field(header, 52, 6, 4);
    put_Field(header, 56, 9, 4);
    put_Field(header, 64, 40, 8);
    put_Field(header, 72, 30, 8);
    put_Field(header, 80, 7, 8);
    put_Field(header, 88, 8, 8);
    // Pads with zeros to a full 512-byte page after the last field, which ends at byte 95.
    header.resize(512, 0);
    return header;
}

Bytes wlm_Records()
{
    Bytes first = sim::wlm_Parameter(1, 0x3C);
    // Each entry is an offset, then the value and its width in bytes. 515 at offset 6 is 0x0203,
    // which would read as 770 with its bytes swapped.
    const std::vector<std::pair<size_t, std::pair<uint64_t, size_t>>> firstFields = {
        {5, {45, 1}},     {6, {515, 2}},    {8, {100, 2}},  {10, {0x35, 1}}, {11, {0x23, 1}},
        {12, {65536, 4}}, {16, {70000, 4}}, {28, {1, 2}},   {30, {2, 2}},    {32, {10, 4}},
        {36, {20, 4}},    {40, {25, 2}},    {42, {26, 2}},
    };
    for (const auto& [offset, field] : firstFields)
    {
        put_Field(first, offset, field.first, field.second);
    }
    // Offsets 20 and 24 stay out of the table because they need put_Field's extra last argument,
    // for which the table has no column.
    put_Field(first, 20, 300, 4, true);
    put_Field(first, 24, 200, 4, true);
    Bytes second = sim::wlm_Parameter(2, 0x3C);
    // Fewer fields than in the first record: offsets 8, 10, 11, 28 and 30 keep what wlm_Parameter
    // put there, so the golden file also covers a record without them.
    const std::vector<std::pair<size_t, std::pair<uint64_t, size_t>>> secondFields = {
        {5, {44, 1}}, {6, {516, 2}}, {12, {1, 4}}, {16, {2, 4}}, {32, {5, 4}},
        {36, {6, 4}}, {40, {7, 2}},  {42, {8, 2}},
    };
    for (const auto& [offset, field] : secondFields)
    {
        put_Field(second, offset, field.first, field.second);
    }
    put_Field(second, 20, 3, 4, true);
    put_Field(second, 24, 4, 4, true);
    // The records lie back to back in one image; the header page is a separate image under its own
    // key.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// What one run of the program left behind. The files are everything found in the output folder
// afterwards, including reports from earlier runs of the same test.
struct commandRun
{
    eUtilityExitCode status{-1};
    std::string out;
    std::vector<fs::path> files;
};

class LctWlmEndToEnd : public testing::Test
{
protected:
    LctWlmEndToEnd() : folder(make_Test_Scratch_Dir()), out(folder + "/out")
    {
        fs::create_directory(out);
        // create_directory leaves the mode to the umask, and a umask of 0002 would make the folder
        // group-writable. A fixed 0755 keeps the folder check from depending on who runs the
        // tests; a 0777 folder is refused in the last test.
        fs::permissions(out, fs::perms(0755));
    }

    // Writes the drives as the simulated host, starts orvik_sim with the environment pointing at
    // them, and collects its exit code, its standard output and the files in the output folder. It
    // can be called several times in a test: the host is replaced each time, the output folder is
    // not emptied.
    commandRun run(const std::vector<fixtureDrive>& drives, std::vector<std::string> arguments)
    {
        write_Fixture(folder, drives);
        const programEnvironment host{{"ORVIK_SIM_FIXTURE=" + folder, "ORVIK_SIM_ROOT=" + folder + "/root"},
                                      {"POSIXLY_CORRECT"}};
        const programResult result = run_Program(ORVIK_SIM, arguments, host);
        // Holds for failing runs too: their messages are looked for in standard output, and
        // nothing may appear on standard error.
        EXPECT_EQ(result.err, "");
        commandRun outcome{eUtilityExitCode{result.exitStatus}, result.out, {}};
        for (const fs::directory_entry& entry : fs::directory_iterator(out))
        {
            outcome.files.push_back(entry.path());
        }
        return outcome;
    }

    // The one CSV of a run, checked for its name.
    std::string only_Csv(const commandRun& result, const std::string& logName)
    {
        EXPECT_EQ(result.files.size(), 1U) << result.out;
        // EXPECT_EQ does not end the function, so this return keeps files[0] from being read when
        // the list is empty.
        if (result.files.size() != 1)
        {
            return "";
        }
        const std::string name = result.files[0].filename().string();
        // Just the start and the extension are compared, since the part between them changes from
        // run to run.
        EXPECT_TRUE(name.starts_with(logName) && name.ends_with(".csv")) << name;
        EXPECT_NE(result.out.find("\nLog saved to: " + result.files[0].string() + "\n"), std::string::npos)
            << result.out;
        return read_Text(result.files[0]);
    }

    // Must stay declared before out: members are initialised in declaration order, and out is
    // built from folder.
    std::string folder;
    std::string out;
};
} // namespace

TEST_F(LctWlmEndToEnd, LctOfAnAtaDrive)
{
    const commandRun result =
        run({{SATA, {{"ata_log.AD", sim::lct_Ata_Log(lct_Values())}}}}, {"-d", "/dev/sg0", "--lct", "--outputPath", out});
    EXPECT_EQ(result.status, UTIL_EXIT_NO_ERROR) << result.out;
    EXPECT_EQ(only_Csv(result, "ZA1TEST01_LCT_"), golden("lct_ata.csv"));
}

TEST_F(LctWlmEndToEnd, LctOfAScsiDriveBehindItsLogPageHeader)
{
    const commandRun result = run({{SAS, {{"scsi_log.3D.02", sim::lct_Scsi_Log(lct_Values())}}}},
                                  {"-d", "/dev/sg0", "--lct", "--outputPath", out});
    EXPECT_EQ(result.status, UTIL_EXIT_NO_ERROR) << result.out;
    // The serial SASTEST01 has nine characters, and the report name carries its first eight.
    EXPECT_EQ(only_Csv(result, "SASTEST0_LCT_"), golden("lct_scsi.csv"));
}

TEST_F(LctWlmEndToEnd, WlmOfAnAtaDrive)
{
    const fixtureDrive drive{SATA, {{"workload_header", wlm_Header_Page()}, {"workload_records", wlm_Records()}}};
    const commandRun result = run({drive}, {"-d", "/dev/sg0", "--wlm", "--outputPath", out});
    EXPECT_EQ(result.status, UTIL_EXIT_NO_ERROR) << result.out;
    EXPECT_EQ(only_Csv(result, "ZA1TEST01_WLM_"), golden("wlm_ata.csv"));

    // Both commands in one run, into a name of the user's choice for the
    // first: the second then finds that name taken.
    const fixtureDrive both{SATA,
                            {{"ata_log.AD", sim::lct_Ata_Log(lct_Values())},
                             {"workload_header", wlm_Header_Page()},
                             {"workload_records", wlm_Records()}}};
    const commandRun chosen = run({both}, {"-d", "/dev/sg0", "--lct", "--wlm", "--outputPath", out, "--outputLog",
                                           "mylog"});
    EXPECT_EQ(chosen.status, UTIL_EXIT_CANNOT_OPEN_FILE) << chosen.out;
    EXPECT_NE(chosen.out.find("Error in opening the file!\n"), std::string::npos) << chosen.out;
    // The first command's report survives the second one's failure. The file is read by name
    // because the folder also still holds the WLM report of the run before, so only_Csv would find
    // two files.
    EXPECT_EQ(read_Text(out + "/mylog.csv"), golden("lct_ata.csv"));
}

TEST_F(LctWlmEndToEnd, LogsThatCannotBeDecoded)
{
    // A workload log of a version the parser does not take.
    const fixtureDrive oldVersion{SATA,
                                  {{"workload_header", wlm_Header_Page("02")}, {"workload_records", wlm_Records()}}};
    const commandRun version = run({oldVersion}, {"-d", "/dev/sg0", "--wlm", "--outputPath", out});
    EXPECT_EQ(version.status, UTIL_EXIT_LOG_PARSING_NOT_AVAILABLE);
    EXPECT_NE(version.out.find("\nParsing of WLM log not avilable.\n"), std::string::npos) << version.out;
    EXPECT_TRUE(version.files.empty());

    // An LCT log whose header is no LCT header: a message, or at -v 0 none.
    const fixtureDrive badHeader{SATA, {{"ata_log.AD", Bytes(8192, 0)}}};
    const commandRun bad = run({badHeader}, {"-d", "/dev/sg0", "--lct", "--outputPath", out});
    EXPECT_EQ(bad.status, UTIL_EXIT_LOG_VALIDATION_FAILURE);
    EXPECT_NE(bad.out.find("\nFailed to parse LCT log.\n"), std::string::npos) << bad.out;
    const commandRun quiet = run({badHeader}, {"-d", "/dev/sg0", "--lct", "-v", "0", "--outputPath", out});
    // Verbosity 0 silences the message but leaves the exit code as it was.
    EXPECT_EQ(quiet.status, UTIL_EXIT_LOG_VALIDATION_FAILURE);
    EXPECT_EQ(quiet.out.find("Failed to parse"), std::string::npos) << quiet.out;
    // Files add up over the runs of a test, so this one check covers the run before it as well.
    EXPECT_TRUE(quiet.files.empty());
}

TEST_F(LctWlmEndToEnd, DrivesWithoutTheLogsAndInsecureFolders)
{
    // Without images host.txt holds just the settings, and none of the log keys used by the other
    // tests.
    const fixtureDrive bare{SATA, {}};
    const commandRun lct = run({bare}, {"-d", "/dev/sg0", "--lct"});
    EXPECT_EQ(lct.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_NE(lct.out.find("\nLCT log not supported on this device.\n"), std::string::npos) << lct.out;
    const commandRun wlm = run({bare}, {"-d", "/dev/sg0", "--wlm"});
    EXPECT_EQ(wlm.status, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    EXPECT_NE(wlm.out.find("\nWLM log not supported on this device.\n"), std::string::npos) << wlm.out;

    // A log directory that cannot be read: both pulls fail, neither says
    // the drive lacks the log.
    const fixtureDrive noDirectory{SATA + "fault = ata_error 51 04 on log 00\n",
                                   {{"ata_log.AD", sim::lct_Ata_Log(lct_Values())},
                                    {"workload_header", wlm_Header_Page()},
                                    {"workload_records", wlm_Records()}}};
    // The drive has the same images as in the runs that succeed, so the fault line alone accounts
    // for the different exit code.
    const commandRun lctFailed = run({noDirectory}, {"-d", "/dev/sg0", "--lct", "--outputPath", out});
    EXPECT_EQ(lctFailed.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_NE(lctFailed.out.find("\nFailed to pull LCT log.\n"), std::string::npos) << lctFailed.out;
    EXPECT_TRUE(lctFailed.files.empty());
    const commandRun wlmFailed = run({noDirectory}, {"-d", "/dev/sg0", "--wlm", "--outputPath", out});
    EXPECT_EQ(wlmFailed.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_NE(wlmFailed.out.find("\nFailed to pull WLM log.\n"), std::string::npos) << wlmFailed.out;
    EXPECT_TRUE(wlmFailed.files.empty());

    // A workload log whose record read fails part-way: the pull fails.
    fixtureDrive failing{SATA + "fault = ata_error 51 04 on ata 2F after 2 times 1\n",
                         {{"workload_header", wlm_Header_Page()}, {"workload_records", wlm_Records()}}};
    const commandRun failed = run({failing}, {"-d", "/dev/sg0", "--wlm", "--outputPath", out});
    EXPECT_EQ(failed.status, UTIL_EXIT_OPERATION_FAILURE);
    EXPECT_NE(failed.out.find("\nFailed to pull WLM log.\n"), std::string::npos) << failed.out;
    EXPECT_TRUE(failed.files.empty());

    const std::string open = folder + "/open";
    fs::create_directory(open);
    // The mode is set separately because the umask would normally take the write bits for others
    // away from a new folder.
    chmod(open.c_str(), 0777);
    const commandRun insecure =
        run({{SATA, {{"ata_log.AD", sim::lct_Ata_Log(lct_Values())}}}}, {"-d", "/dev/sg0", "--lct", "--outputPath", open});
    EXPECT_EQ(insecure.status, UTIL_EXIT_INSECURE_PATH);
    EXPECT_NE(insecure.out.find("The path for output file is not secure.\n"), std::string::npos) << insecure.out;
    // Looks into this folder directly, since the file list of a run covers only the fixture's own
    // output folder.
    EXPECT_TRUE(fs::is_empty(open));
}
