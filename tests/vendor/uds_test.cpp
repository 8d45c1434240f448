// UDS and IBT dumps against simulated SCSI drives: the answer checks, the
// SDBP request layout, a dump over UDS control saved and validated, the IBT
// dump, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "byte_order.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "uds.h"
#include "uds_validation.h"

namespace fs = std::filesystem;
using sim::Bytes;

namespace
{
// One answer of a trace retrieval that is also one trace segment: header
// (byte 8 the descriptor sense of a good answer), data, trailer.
Bytes trace_Answer(uint16_t number, uint32_t total, uint32_t dataLength)
{
    Bytes answer(64, 0);
    // Bytes 0 and 1 are the little-endian 0x0006 that the dump validator reads back as a segment
    // type, so the same bytes serve as the drive's answer and as a segment of the saved file.
    answer[0] = 6;
    answer[2] = 6;
    // The length field leaves out the first 8 bytes, those before and including the field itself.
    // For 4096 bytes of data it holds 64 + 4096 + 16 - 8 = 4168, and a reader adds the 8 again to
    // get the 4176 bytes of the whole answer.
    put_Le(answer, 4, 64 + dataLength + 16 - 8, 4);
    answer[8] = 0x72;
    const uint8_t marker[4] = {0x6C, 0x59, 0x1D, 0x7C};
    std::copy(std::begin(marker), std::end(marker), answer.begin() + 44);
    put_Le(answer, 48, 1, 2);
    put_Le(answer, 50, number, 2);
    put_Le(answer, 56, total, 4);
    put_Le(answer, 60, dataLength, 4);
    // The fill byte follows the segment number (0x30, 0x31, 0x32), so a dump with segments swapped
    // or repeated differs from the expected bytes.
    answer.resize(64 + dataLength, static_cast<uint8_t>(0x30 + number));
    // The trailer repeats the trace id, number, total and length of the header. Both places have
    // to change together if a segment is to stay consistent.
    Bytes trailer(16, 0);
    put_Le(trailer, 0, UDS_TRAILER_MAGIC, 4);
    put_Le(trailer, 4, 1, 2);
    put_Le(trailer, 6, number, 2);
    put_Le(trailer, 8, total, 4);
    put_Le(trailer, 12, dataLength, 4);
    answer.insert(answer.end(), trailer.begin(), trailer.end());
    return answer;
}

// Gives each test an empty output folder and a simulated host. A test adds a drive with open(),
// runs a pull against it, then looks at files() for what was saved and at the drive's log for what
// was sent.
class Uds : public testing::Test
{
protected:
    Uds() : folder(make_Test_Scratch_Dir() + "/out"), host(make_Test_Scratch_Dir())
    {
        // create_directory makes only the last level, so the scratch directory has to exist
        // already. The mode is set separately because the one given at creation depends on the
        // umask.
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
    }

    // Adds a drive to the host and opens it by its device node, the block node for NVMe and the
    // generic node for the rest. Each call points the drive member at the newest drive, so faults
    // and log checks apply to the last one opened.
    std::unique_ptr<tDevice> open(const sim::SimDriveSpec& spec)
    {
        drive = &host.add_Drive(spec);
        const std::string node = "/dev/" + (drive->is_Nvme() ? drive->spec.blockNode : drive->spec.genericNode);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        // Opening the device may itself send commands. Clearing the log here lets a test read an
        // empty log as "the call under test sent nothing".
        drive->log.clear();
        return device;
    }

    std::vector<fs::path> files() const
    {
        // Directory iteration has no defined order, so only the count, or the entry of a folder
        // with a single file, can be relied on.
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            found.push_back(entry.path());
        }
        return found;
    }

    std::string folder;
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};

sim::SimDriveSpec sas()
{
    return sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
}

// 10000 bytes of trace in segments of 4096: three answers, 16 sectors apart.
sim::SimDriveSpec sas_With_Trace()
{
    sim::SimDriveSpec spec = sas();
    // The key holds the request flags in its upper 32 bits and the sector offset in its lower
    // ones. The tests read 8192 bytes at a time, which is 16 sectors of 512, hence the offsets 0,
    // 16 and 32. A different transfer size would ask for offsets that have no answer here.
    spec.udsControlAnswers[0x18ULL << 32 | 0] = trace_Answer(0, 10000, 4096);
    spec.udsControlAnswers[0x18ULL << 32 | 16] = trace_Answer(1, 10000, 4096);
    // The last segment carries what two full ones leave over: 10000 - 2 * 4096 = 1808.
    spec.udsControlAnswers[0x18ULL << 32 | 32] = trace_Answer(2, 10000, 1808);
    return spec;
}
} // namespace

TEST(UdsAnswers, ChecksAndCounts)
{
    const Bytes answer = trace_Answer(0, 10000, 4096);
    EXPECT_TRUE(check_UDS_Header_Valid(answer.data()));
    // The count rounds up: 10000 / 4096 is 2 with 1808 left over, which needs a third segment.
    EXPECT_EQ(get_UDS_Segment_Count(answer.data()), 3U);
    Bytes bad = answer;
    // Byte 45 lies inside the marker at bytes 44 to 47, so one wrong marker byte is enough for the
    // header to be refused.
    bad[45] = 0;
    EXPECT_FALSE(check_UDS_Header_Valid(bad.data()));
    Bytes zero = answer;
    // A segment length of 0 cannot be divided by; the count has to come back as 0 instead.
    put_Le(zero, 60, 0, 4);
    EXPECT_EQ(get_UDS_Segment_Count(zero.data()), 0U);

    Bytes ibt(512, 0);
    // 1024 bytes are 2 sectors of data, and the header sector makes 3.
    put_Le(ibt, 32, 1024, 4);
    EXPECT_EQ(get_IBT_Sector_Count(ibt.data()), 3U);
    // The largest length a drive could report has to end at the cap, not wrap round to a small
    // count.
    put_Le(ibt, 32, 0xFFFFFFFF, 4);
    EXPECT_EQ(get_IBT_Sector_Count(ibt.data()), IBT_MAX_SECTORS);
    EXPECT_TRUE(is_SLTF_Signature_Valid(reinterpret_cast<const uint8_t*>("NLMT")));
    EXPECT_FALSE(is_SLTF_Signature_Valid(reinterpret_cast<const uint8_t*>("SLTX")));
}

TEST(UdsAnswers, RetrieveRequestLayout)
{
    // The entries set below fit one rule: entry n goes to byte 24 + (n - 1) / 8, highest bit
    // first. Entry 40 gives 39 / 8 = 4 with remainder 7, so byte 28, bit 0.
    bool selection[UDS_SELECTION_FLAGS] = {};
    selection[0] = true;
    selection[1] = true;    // byte 24 bit 7
    selection[16] = true;   // byte 25 bit 0
    selection[40] = true;   // byte 28 bit 0
    selection[48] = true;   // byte 29
    uint8_t request[UDS_SDBP_REQUEST_LENGTH] = {};
    build_UDS_Retrieve_Request(request, UDS_RETRIEVE_KIND_40, 7, 4096, UDS_SESSION_RESTART, selection);
    const uint8_t expected[30] = {6, 0, 6, 0, 0x18, 0, 0, 0, 2, 0, 1, 0, 0x40, 0, 7, 0, 0x00, 0x10, 0, 0,
                                  0x00, 0x00, 0x40, 0x01, 0x80, 0x01, 0x00, 0x00, 0x01, 0x01};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), request));
    // Entry 0 switches the whole selection on. With it off the other entries are still set, yet
    // the selection bytes must be 0, and as the request buffer is reused, the bits of the first
    // call must be gone too.
    selection[0] = false;
    build_UDS_Retrieve_Request(request, UDS_RETRIEVE_KIND_50, 0, 512, UDS_SESSION_FIRST, selection);
    EXPECT_EQ(request[24] | request[25] | request[28] | request[29], 0);
}

TEST_F(Uds, ADumpOverUdsControlIsSavedAndValid)
{
    auto device = open(sas_With_Trace());
    char used[4096] = {};
    uint8_t validation = 0xFF;
    ASSERT_EQ(pull_UDS_Log(device.get(), folder.c_str(), used, &validation, 8192, 0, false, nullptr, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(validation, UDS_DUMP_VALID);
    // This has to stop the test on failure, because files()[0] would read past the end of an empty
    // list.
    ASSERT_EQ(files().size(), 1U);
    EXPECT_TRUE(files()[0].filename().string().ends_with(".UDS"));
    std::ifstream in(files()[0], std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The saved file is the three answers end to end, headers and trailers included, with none of
    // the padding up to the 8192 bytes requested.
    Bytes expected = trace_Answer(0, 10000, 4096);
    for (uint16_t n = 1; n < 3; ++n)
    {
        const Bytes next = trace_Answer(n, 10000, n == 2 ? 1808 : 4096);
        expected.insert(expected.end(), next.begin(), next.end());
    }
    EXPECT_EQ(file, expected);
}

TEST_F(Uds, RefusalsAndIncompleteDumps)
{
    auto nvme = open(sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001"));
    EXPECT_EQ(pull_UDS_Log(nvme.get(), folder.c_str(), nullptr, nullptr, 0, 0, false, nullptr, 0),
              STATUS_NOT_SUPPORTED);
    auto ata = open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    EXPECT_EQ(pull_UDS_Log(ata.get(), folder.c_str(), nullptr, nullptr, 0, UDS_METHOD_ERROR_HISTORY, false,
                           nullptr, 0),
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(pull_UDS_SDBP(ata.get(), false, nullptr, folder.c_str(), nullptr, 1000, 0), STATUS_BAD_PARAMETER);

    // The answer of the second segment is no trace answer: the dump is incomplete.
    sim::SimDriveSpec spec = sas_With_Trace();
    spec.udsControlAnswers[0x18ULL << 32 | 16][0] = 0;
    auto device = open(spec);
    EXPECT_EQ(pull_UDS_With_UDS_Control(device.get(), folder.c_str(), nullptr, 8192, 0), STATUS_FAILURE);
    // The first segment was good and the failure came only at the second, so this also checks that
    // no partial file stays behind.
    EXPECT_TRUE(files().empty());
    // A segment size of 0.
    sim::SimDriveSpec zero = sas();
    Bytes answer = trace_Answer(0, 10000, 4096);
    put_Le(answer, 60, 0, 4);
    zero.udsControlAnswers[0x18ULL << 32 | 0] = answer;
    auto zeroDevice = open(zero);
    EXPECT_EQ(pull_UDS_With_UDS_Control(zeroDevice.get(), folder.c_str(), nullptr, 8192, 0), STATUS_FAILURE);
    EXPECT_TRUE(files().empty());
}

// The second answer of the trace cut short: a dump is saved only when every
// answer came back up to the length its header names (64 + 4096 + 16 bytes).
TEST_F(Uds, ATraceAnswerCutShortIsAnIncompleteDump)
{
    struct row
    {
        const char* name;
        sim::FaultRule fault;
        opStatus status;
    };
    // The marker ends at byte 47, so 47 bytes cut into it and 48 just hold it. A transfer of 4176
    // is still shorter than the 8192 requested, but it is the full length the header names, so it
    // counts as complete.
    const row rows[] = {
        {"one byte short of the header", sim::short_Transfer_Fault(47), STATUS_FAILURE},
        {"header only", sim::short_Transfer_Fault(48), STATUS_FAILURE},
        {"one byte short of its length", sim::one_Byte_Short_Fault().poisoned(0xA5), STATUS_FAILURE},
        {"at its length", sim::short_Transfer_Fault(4176), STATUS_SUCCESS},
    };
    auto device = open(sas_With_Trace());
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // The rows share one folder, so a file from an earlier row would spoil the count. files()
        // returns a finished list, so removing entries does not disturb a running directory
        // iteration.
        for (const fs::path& file : files())
        {
            fs::remove(file);
        }
        // Lets the first F7h command through and cuts only the second. Assigning the list drops
        // the rule of the previous row.
        drive->faults = {sim::FaultRule(r.fault).on_Scsi(0xF7).after(1).times(1)};
        EXPECT_EQ(pull_UDS_With_UDS_Control(device.get(), folder.c_str(), nullptr, 8192, 0), r.status);
        EXPECT_EQ(files().size(), r.status == STATUS_SUCCESS ? 1U : 0U);
    }
}

TEST_F(Uds, ControlRequestsASataDriveCannotTake)
{
    // Requests 4 and 5 go to no SATA drive: refused with a line, nothing
    // sent. Their neighbours, and request 4 to a SCSI drive, are sent.
    struct Case
    {
        const char* what;
        bool sata;
        uint8_t code;
        bool refused;
    };
    // The neighbours 3 and 6 pin both ends of the refused range, and the SCSI row shows that the
    // refusal depends on the drive type as well as on the code.
    const Case cases[] = {
        {"SATA, request 4", true, 4, true},   {"SATA, request 5", true, 5, true},
        {"SATA, request 3", true, 3, false},  {"SATA, request 6", true, 6, false},
        {"SCSI, request 4", false, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto device = open(c.sata ? sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60") : sas());
        // The capture has to end before the checks, or their own failure messages would go into
        // the captured text.
        testing::internal::CaptureStdout();
        const opStatus status = pull_UDS_Control_Command(device.get(), c.code, folder.c_str(), nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.refused)
        {
            EXPECT_EQ(status, STATUS_NOT_SUPPORTED);
            EXPECT_EQ(printed, "Not Supported by SATA \n");
            EXPECT_TRUE(drive->log.empty());
            EXPECT_TRUE(files().empty());
        }
        else
        {
            // Only the sending matters for these cases; the status is not checked, since the drive
            // is given no answers for them.
            EXPECT_EQ(printed.find("Not Supported by SATA"), std::string::npos);
            EXPECT_FALSE(drive->log.empty());
        }
    }
}

TEST_F(Uds, IbtDump)
{
    sim::SimDriveSpec spec = sas();
    Bytes dump(3 * 512);
    for (size_t i = 0; i < dump.size(); ++i)
    {
        dump[i] = static_cast<uint8_t>(i * 7);
    }
    // The header fields are written after the fill loop, which would otherwise overwrite them.
    dump[0] = 0x3C;
    dump[1] = 0x48;
    dump[2] = 0x53;
    dump[30] = 1;
    dump[31] = 1;
    // 1024 bytes of data are 2 sectors, which with the header sector match the 3 * 512 bytes of
    // the dump.
    put_Le(dump, 32, 1024, 4);
    spec.ibtDump = dump;
    auto device = open(spec);
    ASSERT_EQ(pull_IBT_Command(device.get(), 2, folder.c_str(), nullptr), STATUS_SUCCESS);
    ASSERT_EQ(files().size(), 1U);
    std::ifstream in(files()[0], std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), dump);
    EXPECT_EQ(pull_IBT_Command(device.get(), 5, folder.c_str(), nullptr), STATUS_UNKNOWN);

    // The header sector or a data chunk one byte short: no dump, no file.
    fs::remove(files()[0]);
    struct row
    {
        const char* name;
        unsigned passes;   // the answers before the cut one
    };
    // The first command fetches the header sector and the next one data, so passing 0 answers cuts
    // the header and passing 1 cuts the data.
    for (const row& r : {row{"header one byte short", 0}, row{"data one byte short", 1}})
    {
        SCOPED_TRACE(r.name);
        drive->faults = {sim::one_Byte_Short_Fault().poisoned(0xA5).on_Scsi(0xF7).after(r.passes).times(1)};
        EXPECT_EQ(pull_IBT_Command(device.get(), 2, folder.c_str(), nullptr), STATUS_FAILURE);
        EXPECT_TRUE(files().empty());
    }
}
