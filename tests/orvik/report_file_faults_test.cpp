// The report files of --plba and --korvaneClean when the drive or the file
// system fails: a pending list that could not be read gives a failure and no
// file; a file that could not be written or closed whole is removed, no
// "Output" line names it, and the status is 10 (error writing file). A full
// file system is a file size limit on the process.
#include "orvik_exit_codes.h"
#include "orvik_main.h"
#include "orvik_report_files.h"
#include "orvik_settings.h"

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_error_logs.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "time_utils.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr uint64_t DRIVE_BYTES = UINT64_C(4000787030016);

// Standard output of this process into a pipe: unlike a capture file, a pipe
// is not held to the file size limit that stands for a full file system.
class tStdoutPipe
{
public:
    tStdoutPipe()
    {
        std::fflush(stdout);
        int ends[2] = {-1, -1};
        if (pipe(ends) != 0)
        {
            return;
        }
        saved = dup(STDOUT_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        readEnd = ends[0];
        reader = std::thread([this] {
            char chunk[4096];
            for (ssize_t got = 0; (got = read(readEnd, chunk, sizeof(chunk))) > 0;)
            {
                text.append(chunk, static_cast<size_t>(got));
            }
        });
    }
    tStdoutPipe(const tStdoutPipe&) = delete;
    tStdoutPipe& operator=(const tStdoutPipe&) = delete;
    ~tStdoutPipe() { (void)finish(); }

    // Everything written so far; standard output is the process's own again.
    std::string finish()
    {
        if (saved >= 0)
        {
            std::fflush(stdout);
            dup2(saved, STDOUT_FILENO);
            close(saved);
            saved = -1;
            reader.join();
            close(readEnd);
        }
        return std::move(text);
    }

private:
    int saved = -1;
    int readEnd = -1;
    std::thread reader;
    std::string text;
};

// No file of the process may grow past this many bytes while it stands: the
// file system is full there.
class tFileSizeLimit
{
public:
    explicit tFileSizeLimit(std::optional<rlim_t> bytes) : active(bytes.has_value())
    {
        if (!active)
        {
            return;
        }
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = *bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    tFileSizeLimit(const tFileSizeLimit&) = delete;
    tFileSizeLimit& operator=(const tFileSizeLimit&) = delete;
    ~tFileSizeLimit()
    {
        if (active)
        {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        }
    }

private:
    bool active;
    rlimit saved{};
    void (*previous)(int) = SIG_DFL;
};

struct tRun
{
    eUtilityExitCode status{-1};
    std::string out;
};

tRun run_Orvik(const std::vector<std::string>& given, std::optional<rlim_t> fileSizeLimit = std::nullopt)
{
    std::vector<std::string> arguments(1, std::string("orvik"));
    arguments.insert(arguments.end(), given.begin(), given.end());
    std::vector<char*> argv;
    for (std::string& text : arguments)
    {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    tRun run;
    tStdoutPipe out;
    {
        const tFileSizeLimit limit(fileSizeLimit);
        run.status = eUtilityExitCode{orvik_Main(static_cast<int>(arguments.size()), argv.data())};
    }
    run.out = out.finish();
    return run;
}

// What the run printed after the line that names the drive (the run ends
// with an empty line).
std::string after_Device_Line(const std::string& out)
{
    const std::string line = "/dev/sg0 - ZQ4000VN006-3CW101 - ZA1TEST01 - ATA\n";
    const size_t at = out.find(line);
    return at == std::string::npos ? "(no device line) " + out : out.substr(at + line.size());
}

std::vector<fs::path> files_In(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        files.push_back(entry.path());
    }
    return files;
}

std::vector<uint8_t> bytes_Of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A drive of the NAS line with the given logical sector size whose pending
// defects log lists these entries and whose attribute 197 counts them.
sim::SimDriveSpec pending_Drive(uint32_t logicalBytes, const std::vector<sim::pendingDefectEntry>& pending)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.logicalBlockSize = logicalBytes;
    spec.physicalBlockSize = 4096;
    spec.maxLba = DRIVE_BYTES / logicalBytes - 1;
    spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90, .raw = 1000},
                                             {.id = 197, .flags = 0x12, .current = 100, .worst = 100,
                                              .raw = pending.size()}});
    spec.smartThresholds = sim::smart_Threshold_Sector({});
    spec.ataLogs[0x0C] = sim::pending_Defects_Log(pending);
    return spec;
}

// Pending LBAs 100, 101 and 200: two runs, an 80-byte file.
const std::vector<sim::pendingDefectEntry> THREE_PENDING = {{5, 100}, {5, 101}, {6, 200}};

const std::vector<uint8_t> THREE_PENDING_FILE = {
    'Q', 'D', 'M', '_', 'D', 'E', 'F', 'E', 'C', 'T', '_', 'L', 'I', 'S', 'T', ' ',
    0, 0, 1, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0,                 // version words, two entries
    0x64, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // 100, 101
    0xC8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // 200
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// 400 LBAs with gaps between them: 400 runs, 32 + 400 x 16 + 16 = 6448 bytes,
// more than one buffer of the stream, so a full file system cuts the write.
std::vector<sim::pendingDefectEntry> scattered_Pending()
{
    std::vector<sim::pendingDefectEntry> pending;
    for (uint64_t index = 0; index < 400; ++index)
    {
        pending.push_back({7, 1000 + 2 * index});
    }
    return pending;
}
constexpr rlim_t SCATTERED_FILE_BYTES = 6448;

// A simulated host with one drive and an output folder.
class tPlbaHost
{
public:
    explicit tPlbaHost(const sim::SimDriveSpec& spec)
        : host(make_Test_Scratch_Dir()), output(host.root() + "/out"), drive(host.add_Drive(spec))
    {
        fs::create_directories(output);
        fs::permissions(output, fs::perms(0755));
    }

    tRun plba(std::optional<rlim_t> fileSizeLimit = std::nullopt)
    {
        return run_Orvik({"-d", "/dev/sg0", "--plba", "--outputPath", output, "-v", "1"}, fileSizeLimit);
    }

    sim::SimHost host;
    std::string output;
    sim::SimDrive& drive;
};
} // namespace

// Each failed command on the road of the pending list, on drives with 512-
// and 4096-byte logical sectors. SMART READ DATA only counts the list: the
// listed log is read whatever the count. The log directory and the log itself
// must read, or no list is known.
TEST(ReportFileFaults, APendingListThatDoesNotReadGivesAFailureAndNoFile)
{
    const struct
    {
        const char* what;
        sim::FaultRule fault;
    } failures[] = {
        {"time-out", sim::timeout_Fault()},
        {"abort", sim::ata_Error_Fault(0x51, 0x04)},
        {"uncorrectable", sim::ata_Error_Fault(0x51, 0x40)},
        {"ioctl failure", sim::ioctl_Error_Fault(EIO)},
        {"short transfer", sim::short_Transfer_Fault(100)},
    };
    const struct
    {
        const char* what;
        sim::FaultRule (*at)(sim::FaultRule);
        bool listRead;
    } points[] = {
        {"SMART READ DATA", [](sim::FaultRule rule) { return rule.on_Ata(0xB0, 0xD0); }, true},
        {"log directory", [](sim::FaultRule rule) { return rule.on_Log(0x00); }, false},
        {"pending defects log", [](sim::FaultRule rule) { return rule.on_Log(0x0C); }, false},
    };
    for (const uint32_t logicalBytes : {512U, 4096U})
    {
        {
            // The drive is opened as one with sectors of that size.
            tPlbaHost host(pending_Drive(logicalBytes, THREE_PENDING));
            const auto device = sim::new_Device_Record();
            ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
            EXPECT_EQ(device->drive_info.deviceBlockSize, logicalBytes);
            (void)close_Device_Handle(device.get());
        }
        for (const auto& point : points)
        {
            for (const auto& failure : failures)
            {
                SCOPED_TRACE(std::to_string(logicalBytes) + "-byte sectors, " + point.what + ": " + failure.what);
                tPlbaHost host(pending_Drive(logicalBytes, THREE_PENDING));
                host.drive.add_Fault(point.at(failure.fault));
                const tRun run = host.plba();
                const std::vector<fs::path> files = files_In(host.output);
                if (point.listRead)
                {
                    EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
                    ASSERT_EQ(files.size(), 1U);
                    EXPECT_EQ(bytes_Of(files[0]), THREE_PENDING_FILE);
                    EXPECT_EQ(after_Device_Line(run.out),
                              "Output : " + files[0].string() + "\nDefect list file created successfully.\n\n");
                }
                else
                {
                    EXPECT_EQ(run.status, UTIL_EXIT_OPERATION_FAILURE) << run.out;
                    EXPECT_EQ(files, std::vector<fs::path>{});
                    EXPECT_EQ(after_Device_Line(run.out), "Failed to read pending list\n\n");
                }
                EXPECT_TRUE(host.drive.writes.empty());
            }
        }
    }
}

// A full file system: the file is whole at its exact size; one byte less and
// the close fails, a smaller room cuts the write itself. Either way the file
// is gone and nothing claims it.
TEST(ReportFileFaults, APendingListFileThatCannotBeWrittenWholeIsGone)
{
    const std::string closeFailed = "Error closing file!\nFailed to write defect list file.\n\n";
    const std::string writeFailed = "Error in writing header data to a file!\nFailed to write defect list file.\n\n";
    const struct
    {
        const char* what;
        bool scattered;
        rlim_t room;
        const std::string* failure;   // null: the file is written
    } rows[] = {
        {"room for the whole file", false, THREE_PENDING_FILE.size(), nullptr},
        {"one byte short", false, THREE_PENDING_FILE.size() - 1, &closeFailed},
        {"no room at all", false, 0, &closeFailed},
        {"room for a long file", true, SCATTERED_FILE_BYTES, nullptr},
        {"a long file one byte short", true, SCATTERED_FILE_BYTES - 1, &closeFailed},
        {"a long file cut within its first buffer", true, 1000, &writeFailed},
    };
    for (const uint32_t logicalBytes : {512U, 4096U})
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::to_string(logicalBytes) + "-byte sectors, " + row.what);
            tPlbaHost host(pending_Drive(logicalBytes, row.scattered ? scattered_Pending() : THREE_PENDING));
            const tRun run = host.plba(row.room);
            const std::vector<fs::path> files = files_In(host.output);
            if (row.failure == nullptr)
            {
                EXPECT_EQ(run.status, UTIL_EXIT_NO_ERROR) << run.out;
                ASSERT_EQ(files.size(), 1U);
                EXPECT_EQ(fs::file_size(files[0]), row.room);
                EXPECT_EQ(after_Device_Line(run.out),
                          "Output : " + files[0].string() + "\nDefect list file created successfully.\n\n");
            }
            else
            {
                EXPECT_EQ(run.status, UTIL_EXIT_ERROR_WRITING_FILE) << run.out;
                EXPECT_EQ(files, std::vector<fs::path>{});
                EXPECT_EQ(after_Device_Line(run.out), *row.failure);
            }
            EXPECT_TRUE(host.drive.writes.empty());
        }
    }
}

// The repair log on a full file system, written from a repair list: whole at
// its exact size; one byte less and the flush fails; a long log whose room
// ends within the stream's first buffer fails at a line. A log that is not
// whole is gone and nothing claims it. The log of a failed clean says nothing
// of a completed clean.
TEST(ReportFileFaults, ARepairLogThatCannotBeWrittenWholeIsGone)
{
    const std::string shortText = "Error Address,Repair Status\n2000,Repaired\n2004,Repair Not Required\n";
    std::vector<errorLBA> shortList = {{2000, SUCCESSFULLY_REPAIRED}, {2004, REPAIR_NOT_REQUIRED}};
    // 300 lines of 17 or 22 bytes: more than the stream's 4096-byte buffer.
    std::string longText = "Error Address,Repair Status\n";
    std::vector<errorLBA> longList;
    for (uint64_t index = 0; index < 300; ++index)
    {
        const uint64_t lba = 1000000 + 8 * index;
        const bool failed = index % 2 == 1;
        longList.push_back({lba, failed ? REPAIR_FAILED : SUCCESSFULLY_REPAIRED});
        longText += std::to_string(lba) + (failed ? ",Repair Failed\n" : ",Repaired\n");
    }
    const std::string flushFailed = "Error flushing data!\n";
    const std::string lineFailed = "Error in writing data to a file!\n";
    const struct
    {
        const char* what;
        const std::vector<errorLBA>* list;
        const std::string* text;
        std::optional<rlim_t> room;
        const std::string* failure;   // null: the log is written
        bool cleanCompleted = true;
    } rows[] = {
        {"room for the whole log", &shortList, &shortText, shortText.size(), nullptr},
        {"one byte short", &shortList, &shortText, shortText.size() - 1, &flushFailed},
        {"no room at all", &shortList, &shortText, 0, &flushFailed},
        {"room for a long log", &longList, &longText, longText.size(), nullptr},
        {"a long log one byte short", &longList, &longText, longText.size() - 1, &flushFailed},
        {"a long log cut within its first buffer", &longList, &longText, 1000, &lineFailed},
        // The log of a clean that failed: written, but never called a completed clean.
        {"a failed clean", &shortList, &shortText, std::nullopt, nullptr, false},
        {"a failed clean, no room", &shortList, &shortText, 0, &flushFailed, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        tPlbaHost host(pending_Drive(512, {}));
        const auto device = sim::new_Device_Record();
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        // Room for 16 entries per LBA of the limit; the first unused entry ends the log.
        std::vector<errorLBA> list = *row.list;
        list.resize(list.size() + 16, errorLBA{UINT64_MAX, NOT_REPAIRED});
        eUtilityExitCode status{-1};
        tStdoutPipe out;
        {
            const tFileSizeLimit limit(row.room);
            status =
                write_Korvane_Repair_Log(device.get(), list.data(), list.size(), host.output, true, row.cleanCompleted);
        }
        const std::string printed = out.finish();
        (void)close_Device_Handle(device.get());
        const std::vector<fs::path> files = files_In(host.output);
        if (row.failure == nullptr)
        {
            EXPECT_EQ(status, UTIL_EXIT_NO_ERROR) << printed;
            ASSERT_EQ(files.size(), 1U);
            const std::vector<uint8_t> bytes = bytes_Of(files[0]);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *row.text);
            EXPECT_EQ(printed, (row.cleanCompleted ? "Korvane Clean completed successfully.\n" : "") +
                                   std::string("Output - ") + files[0].string() + ".\n");
        }
        else
        {
            EXPECT_EQ(status, UTIL_EXIT_ERROR_WRITING_FILE) << printed;
            EXPECT_EQ(files, std::vector<fs::path>{});
            EXPECT_EQ(printed, *row.failure);
        }
    }
}

// ---------------------------------------------------------------------------
// Report file names taken already: two drives that report one serial number
// (bridges that give a fixed serial do) worked in the same second under
// "-d all", or a file left by an earlier run. An existing file is never
// written over: the new one takes the first free of "_2", "_3" ... before
// its extension, up to "_100"; past that the open fails as before.
// ---------------------------------------------------------------------------
namespace
{
// The name a report file of the NAS drive gets in this run, with the
// counter before its extension ("" for the first).
std::string report_Name(const std::string& folder, const std::string& log, const std::string& extension,
                        const std::string& counter = "")
{
    EXPECT_TRUE(get_current_timestamp());   // the run's stamp, taken once
    return folder + "/ZA1TEST01_" + log + "_" + CURRENT_TIME_STRING + counter + "." + extension;
}

std::string text_Of(const fs::path& file)
{
    const std::vector<uint8_t> bytes = bytes_Of(file);
    return {bytes.begin(), bytes.end()};
}

// Files standing in the folder before the run: the first name and the
// counted ones up to "_<last>", each holding its own name.
std::vector<std::string> take_Names(const std::string& folder, const std::string& log, const std::string& extension,
                                    int last)
{
    std::vector<std::string> taken = {report_Name(folder, log, extension)};
    for (int counter = 2; counter <= last; ++counter)
    {
        taken.push_back(report_Name(folder, log, extension, "_" + std::to_string(counter)));
    }
    for (const std::string& name : taken)
    {
        std::ofstream(name) << name;
    }
    return taken;
}

void expect_Untouched(const std::vector<std::string>& taken)
{
    for (const std::string& name : taken)
    {
        EXPECT_EQ(text_Of(name), name);
    }
}

// The defect list file of one pending LBA with its hours.
std::vector<uint8_t> one_Pending_File(uint64_t lba)
{
    std::vector<uint8_t> file = {'Q', 'D', 'M', '_', 'D', 'E', 'F', 'E', 'C', 'T', '_', 'L', 'I', 'S', 'T', ' ',
                                 0,   0,   1,   0,   0,   0,   3,   0,   1,   0,   0,   0,   0,   0,   0,   0};
    const std::vector<uint8_t> entry = {static_cast<uint8_t>(lba), static_cast<uint8_t>(lba >> 8), 0, 0, 0, 0, 0, 0,
                                        1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    file.insert(file.end(), entry.begin(), entry.end());
    file.insert(file.end(), 16, 0xFF);
    return file;
}

std::string confirm_Phrase()
{
    return std::string(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
}
} // namespace

// Two drives of one serial number in one run under -d all: each keeps its
// pending list file and its repair log, the second under the "_2" name; the
// first is whole and untouched by the second.
TEST(ReportFileNames, TwoDrivesOfOneSerialInOneRunKeepBothFiles)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    const std::string output = host.root() + "/out";
    fs::create_directories(output);
    fs::permissions(output, fs::perms(0755));
    sim::SimDrive& first = host.add_Drive(pending_Drive(512, {{5, 2003}}));
    sim::SimDrive& second = host.add_Drive(pending_Drive(512, {{6, 3003}}));
    const tRun listed = run_Orvik({"-d", "all", "--plba", "--outputPath", output, "-v", "1"});
    EXPECT_EQ(listed.status, UTIL_EXIT_NO_ERROR) << listed.out;
    const std::string firstList = report_Name(output, "DEFECT_LIST", "bin");
    const std::string secondList = report_Name(output, "DEFECT_LIST", "bin", "_2");
    EXPECT_EQ(bytes_Of(firstList), one_Pending_File(2003));
    EXPECT_EQ(bytes_Of(secondList), one_Pending_File(3003));
    EXPECT_NE(listed.out.find("Output : " + firstList + "\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Output : " + secondList + "\n"), std::string::npos) << listed.out;

    first.unreadableLbas = {2003};
    second.unreadableLbas = {3003};
    for (sim::SimDrive* drive : {&first, &second})
    {
        drive->nextSelfTestScripts = {{0x00}};
    }
    const tRun cleaned = run_Orvik(
        {"-d", "all", "--korvaneClean", "--confirm", confirm_Phrase(), "--outputPath", output, "-v", "1"});
    EXPECT_EQ(cleaned.status, UTIL_EXIT_NO_ERROR) << cleaned.out;
    const std::string firstLog = report_Name(output, "KORVANE_REPAIR_LOG", "csv");
    const std::string secondLog = report_Name(output, "KORVANE_REPAIR_LOG", "csv", "_2");
    EXPECT_EQ(text_Of(firstLog), "Error Address,Repair Status\n2000,Repaired\n");
    EXPECT_EQ(text_Of(secondLog), "Error Address,Repair Status\n3000,Repaired\n");
    EXPECT_NE(cleaned.out.find("Output - " + firstLog + ".\n"), std::string::npos) << cleaned.out;
    EXPECT_NE(cleaned.out.find("Output - " + secondLog + ".\n"), std::string::npos) << cleaned.out;
    EXPECT_EQ(files_In(output).size(), 4U);
}

// Names taken before the run: with the first name and "_2" to "_99" taken
// the file is written as "_100"; with "_100" taken too the open fails (the
// pending list: exit 5 "Failed to open defect list file."; the repair log
// of a clean whose sector was rewritten: exit 5 "Error in opening the
// file"). No taken file is written over.
TEST(ReportFileNames, AnExistingFileIsNeverWrittenOver)
{
    struct row
    {
        const char* name;
        int lastTaken;
        bool written;
    } rows[] = {
        {"the first name taken", 1, true},
        {"names up to _99 taken", 99, true},
        {"names up to _100 taken", 100, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        tPlbaHost host(pending_Drive(512, {{5, 2003}}));
        const std::vector<std::string> takenLists = take_Names(host.output, "DEFECT_LIST", "bin", r.lastTaken);
        const std::vector<std::string> takenLogs = take_Names(host.output, "KORVANE_REPAIR_LOG", "csv", r.lastTaken);
        const std::string counter = "_" + std::to_string(r.lastTaken + 1);
        const std::string list = report_Name(host.output, "DEFECT_LIST", "bin", counter);
        const std::string log = report_Name(host.output, "KORVANE_REPAIR_LOG", "csv", counter);

        const tRun listed = host.plba();
        host.drive.unreadableLbas = {2003};
        host.drive.nextSelfTestScripts = {{0x00}};
        const tRun cleaned = run_Orvik({"-d", "/dev/sg0", "--korvaneClean", "--confirm", confirm_Phrase(),
                                        "--outputPath", host.output, "-v", "1"});
        expect_Untouched(takenLists);
        expect_Untouched(takenLogs);
        EXPECT_EQ(host.drive.writes.size(), 1U);
        if (r.written)
        {
            EXPECT_EQ(listed.status, UTIL_EXIT_NO_ERROR) << listed.out;
            EXPECT_EQ(bytes_Of(list), one_Pending_File(2003));
            EXPECT_EQ(cleaned.status, UTIL_EXIT_NO_ERROR) << cleaned.out;
            EXPECT_EQ(text_Of(log), "Error Address,Repair Status\n2000,Repaired\n");
            EXPECT_EQ(files_In(host.output).size(), 2U * r.lastTaken + 2U);
        }
        else
        {
            EXPECT_EQ(listed.status, UTIL_EXIT_CANNOT_OPEN_FILE) << listed.out;
            EXPECT_EQ(after_Device_Line(listed.out), "Error in opening the file!\nFailed to open defect list file.\n\n");
            EXPECT_EQ(cleaned.status, UTIL_EXIT_CANNOT_OPEN_FILE) << cleaned.out;
            EXPECT_NE(cleaned.out.find("Korvane Clean completed. Now writing the results in log file.\n"
                                       "Error in opening the file\n"),
                      std::string::npos)
                << cleaned.out;
            EXPECT_EQ(files_In(host.output).size(), 2U * r.lastTaken);
        }
    }
}
