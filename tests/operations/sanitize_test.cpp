// Sanitize against simulated drives: capabilities, the command sequence of
// each erase, refusals, failures that must never read as success, and the
// end of the wait for a drive that stays busy.
#include "sanitize.h"

#include "ata_opcodes.h"
#include "nvme_opcodes.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace
{

class Sanitize : public testing::Test, public sim::DeviceBench
{
protected:
    Sanitize() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    // Each case adds a drive of its own: the nodes count up.
    unsigned scsiSideDrives = 0;
    unsigned nvmeDrives = 0;

    tDevice& open_Ata(uint16_t word59)
    {
        tDevice& dev = open(sim::nas_Sata_Hdd(), "/dev/sg" + std::to_string(scsiSideDrives++));
        uint8_t* id = dev.drive_info.IdentifyData.ata.rawData;
        id[59 * 2] = static_cast<uint8_t>(word59 & 0xFF);
        id[59 * 2 + 1] = static_cast<uint8_t>(word59 >> 8);
        drive->log.clear();
        return dev;
    }

    // Sanitize status log: SPROG, SSTAT.
    tDevice& open_Nvme(uint32_t sanicap, uint16_t progress, uint8_t sstat)
    {
        sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01");
        sim::Bytes log(512, 0);
        log[0] = static_cast<uint8_t>(progress & 0xFF);
        log[1] = static_cast<uint8_t>(progress >> 8);
        log[2] = sstat;
        spec.nvmeLogPages[0x81] = log;
        tDevice& dev = open(spec, "/dev/nvme" + std::to_string(nvmeDrives++) + "n1");
        dev.drive_info.IdentifyData.nvme.ctrl.sanicap = sanicap;
        drive->log.clear();
        return dev;
    }

    // The SANITIZE DEVICE features the ATA drive received, in order.
    std::vector<int> ata_Sanitize_Features() const
    {
        std::vector<int> features;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_SANITIZE_DEVICE && r.bytes.size() > 1)
            {
                features.push_back(r.bytes[1]);
            }
        }
        return features;
    }

    // A SAS drive that takes these SANITIZE service actions.
    tDevice& open_Sas(std::set<uint8_t> actions)
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiSanitizeActions = std::move(actions);
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(scsiSideDrives++));
        drive->log.clear();
        return dev;
    }

    size_t nvme_Admin_Count(uint8_t opcode) const
    {
        size_t n = 0;
        for (const sim::CommandRecord& r : drive->log)
        {
            n += r.protocol == sim::Protocol::NvmeAdmin && r.opcode == opcode ? 1 : 0;
        }
        return n;
    }
};

// Lines of the ATA and NVMe commands the runs below send.
const std::string ATA_STATUS = "ata B4h 0000h 0h";
const std::string ATA_BLOCK_ERASE = "ata B4h 0012h 426B4572h";
const std::string ATA_OVERWRITE = "ata B4h 0014h 4F5700000000h";   // "OW", pattern 0
const std::string NVME_STATUS_LOG = "admin 02h 007F0081h";                   // 128 dwords of log 81h
const std::string NVME_BLOCK_ERASE = "admin 84h 00000002h";

// A drive of 1,228,800 blocks of 512 bytes (600 MiB): written once at the
// slowest rate a working drive writes (10 MiB/s) in 60 s, and ten minutes
// more: a sanitize pass may take 660 s.
constexpr uint64_t SMALL_DRIVE_MAX_LBA = 1228799;
constexpr unsigned SECONDS_PER_PASS = 660;

std::vector<std::string> repeated(std::vector<std::string> lines, const std::string& line, size_t times)
{
    lines.insert(lines.end(), times, line);
    return lines;
}

sanitizeOperationOptions overwrite_Options(uint8_t passes)
{
    sanitizeOperationOptions options {};
    options.structSize = sizeof(options);
    options.structVersion = 1;
    options.eraseKind = SANITIZE_OVERWRITE_ERASE;
    options.waitForCompletion = true;
    options.overwriteOptions.passCount = passes;
    return options;
}
} // namespace

TEST_F(Sanitize, AtaCapabilitiesFollowWord59)
{
    struct capabilityCase
    {
        uint16_t word59;
        bool supported, crypto, overwrite, block, antiFreeze;
        uint8_t passes;
    };
    const std::vector<capabilityCase> cases {
        {0x1000, true, false, false, false, false, 0},
        {0xF400, true, true, true, true, true, 16},
        {0x2000, false, false, false, false, false, 0},   // no sanitize feature set bit
        {0xFFFF, false, false, false, false, false, 0},   // not a valid word
    };
    for (const capabilityCase& c : cases)
    {
        SCOPED_TRACE(c.word59);
        tDevice& dev = open_Ata(c.word59);
        sanitizeFeaturesSupported features {};
        ASSERT_EQ(read_Sanitize_Capabilities(&dev, &features), STATUS_SUCCESS);
        EXPECT_EQ(features.sanitizeSupported, c.supported);
        EXPECT_EQ(features.exitFailureMode, c.supported);
        EXPECT_EQ(features.freezeLock, c.supported);
        EXPECT_EQ(features.cryptoErase, c.crypto);
        EXPECT_EQ(features.overwrite, c.overwrite);
        EXPECT_EQ(features.blockErase, c.block);
        EXPECT_EQ(features.antiFreezeLock, c.antiFreeze);
        EXPECT_EQ(features.maximumOverwritePasses, c.passes);
        EXPECT_FALSE(features.overwriteNonAta);
    }
}

TEST_F(Sanitize, AtaEraseCommandSequences)
{
    struct runCase
    {
        const char* what;
        uint32_t operation;
        bool frozen;
        std::vector<sim::FaultRule> faults;
        opStatus status;
        std::vector<int> features;   // SANITIZE DEVICE features sent
    };
    const std::vector<runCase> cases {
        {"block erase, waited", SANITIZE_OPERATION_BLOCK_ERASE, false, {}, STATUS_SUCCESS,
         {ATA_SANITIZE_STATUS, ATA_SANITIZE_BLOCK_ERASE, ATA_SANITIZE_STATUS}},
        {"crypto erase, waited", SANITIZE_OPERATION_CRYPTO_ERASE, false, {}, STATUS_SUCCESS,
         {ATA_SANITIZE_STATUS, ATA_SANITIZE_CRYPTO_SCRAMBLE, ATA_SANITIZE_STATUS}},
        {"frozen drive: nothing erased", SANITIZE_OPERATION_BLOCK_ERASE, true, {}, STATUS_FROZEN,
         {ATA_SANITIZE_STATUS}},
        {"erase refused by the drive", SANITIZE_OPERATION_BLOCK_ERASE, false,
         {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SANITIZE_DEVICE, ATA_SANITIZE_BLOCK_ERASE)}, STATUS_ABORTED,
         {ATA_SANITIZE_STATUS, ATA_SANITIZE_BLOCK_ERASE}},
        // The progress after the start can't be read: no success.
        {"progress unreadable after the start", SANITIZE_OPERATION_BLOCK_ERASE, false,
         {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SANITIZE_DEVICE, ATA_SANITIZE_STATUS).after(1)},
         STATUS_ABORTED, {ATA_SANITIZE_STATUS, ATA_SANITIZE_BLOCK_ERASE, ATA_SANITIZE_STATUS}},
        {"freeze lock", SANITIZE_OPERATION_FREEZE_LOCK, false, {}, STATUS_SUCCESS, {ATA_SANITIZE_FREEZE_LOCK}},
        {"anti-freeze lock", SANITIZE_OPERATION_ANTI_FREEZE_LOCK, false, {}, STATUS_SUCCESS,
         {ATA_SANITIZE_ANTI_FREEZE_LOCK}},
        {"unknown operation", 5, false, {}, STATUS_NOT_SUPPORTED, {}},
    };
    for (const runCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Ata(0xF400);
        drive->ata.sanitizeFrozen = c.frozen;
        drive->faults = c.faults;
        const opStatus status = run_Sanitize_Operation(&dev, c.operation, true, nullptr, 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ata_Sanitize_Features(), c.features);
    }
}

TEST_F(Sanitize, OverwritePassCountsByCommandSet)
{
    struct passCase
    {
        bool nvme;
        uint8_t passes;
        opStatus status;
        int sentPasses;   // -1: nothing sent
    };
    const std::vector<passCase> cases {
        {false, 16, STATUS_SUCCESS, 0}, {false, 17, STATUS_BAD_PARAMETER, -1},
        {false, 0, STATUS_BAD_PARAMETER, -1}, {false, 15, STATUS_SUCCESS, 15},
        {true, 16, STATUS_SUCCESS, 0},  {true, 17, STATUS_BAD_PARAMETER, -1},
    };
    for (const passCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.nvme ? "nvme " : "ata ") + std::to_string(c.passes));
        tDevice& dev = c.nvme ? open_Nvme(0x7, 0xFFFF, 1) : open_Ata(0xF400);
        EXPECT_EQ(run_Sanitize_With_Options(&dev, overwrite_Options(c.passes)), c.status);
        int sent = -1;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (!c.nvme && r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_SANITIZE_DEVICE &&
                r.bytes[1] == ATA_SANITIZE_OVERWRITE_ERASE)
            {
                sent = r.bytes[2] & 0x0F;   // count bits 3:0
            }
            if (c.nvme && r.protocol == sim::Protocol::NvmeAdmin && r.opcode == NVME_ADMIN_SANITIZE)
            {
                const uint32_t cdw10 = static_cast<uint32_t>(r.bytes[40] | (r.bytes[41] << 8));
                sent = static_cast<int>((cdw10 >> 4) & 0x0F);   // OWPASS
            }
        }
        EXPECT_EQ(sent, c.sentPasses);
    }
}

TEST_F(Sanitize, NvmeFinalStateDecidesTheOutcome)
{
    struct nvmeCase
    {
        const char* what;
        uint8_t sstatBefore;
        bool sanitizeFails;
        std::vector<sim::FaultRule> faults;
        opStatus status;
        size_t sanitizeCommands;
    };
    const std::vector<nvmeCase> cases {
        {"completes", 1, false, {}, STATUS_SUCCESS, 1},
        // The drive's sanitize ends failed: reported after the wait.
        {"ends failed", 1, true, {}, STATUS_FAILURE, 1},
        // The progress after the start can't be read: no success.
        {"progress unreadable", 1, false,
         {sim::nvme_Status_Fault(0, 0x02).on_Nvme_Admin(NVME_ADMIN_GET_LOG_PAGE, 0x81).after(1)},
         STATUS_NOT_SUPPORTED, 1},
    };
    for (const nvmeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Nvme(0x3, 0xFFFF, c.sstatBefore);
        drive->spec.nvmeSanitizeFails = c.sanitizeFails;
        drive->faults = c.faults;
        EXPECT_EQ(run_Sanitize_Operation(&dev, SANITIZE_OPERATION_BLOCK_ERASE, true, nullptr, 0), c.status);
        EXPECT_EQ(nvme_Admin_Count(NVME_ADMIN_SANITIZE), c.sanitizeCommands);
    }
}

TEST_F(Sanitize, NvmeStatusLogStates)
{
    // SSTAT 4 (completed without deallocation) is no state of the list: 9.
    const std::vector<std::pair<uint8_t, sanitizeStatus>> cases {
        {0, SANITIZE_STATUS_NEVER_SANITIZED}, {1, SANITIZE_STATUS_SUCCESS}, {2, SANITIZE_STATUS_IN_PROGRESS},
        {3, SANITIZE_STATUS_FAILED},          {4, SANITIZE_STATUS_UNKNOWN},
    };
    for (const auto& [sstat, expected] : cases)
    {
        SCOPED_TRACE(sstat);
        tDevice& dev = open_Nvme(0x3, 0x4000, sstat);
        double percent = 0;
        sanitizeStatus state = SANITIZE_STATUS_SUCCESS;
        EXPECT_EQ(get_NVMe_Sanitize_Progress(&dev, &percent, &state), STATUS_SUCCESS);
        EXPECT_EQ(state, expected);
        EXPECT_DOUBLE_EQ(percent, 25.0);
    }
}

TEST_F(Sanitize, NvmeProgressAndCapabilities)
{
    tDevice& dev = open_Nvme(0x7 | (1u << 29) | (2u << 30), 0x8000, 2);
    double percent = 0;
    sanitizeStatus state = SANITIZE_STATUS_SUCCESS;
    EXPECT_EQ(read_Sanitize_Progress(&dev, &percent, &state), STATUS_SUCCESS);
    EXPECT_EQ(state, SANITIZE_STATUS_IN_PROGRESS);
    EXPECT_DOUBLE_EQ(percent, 50.0);
    // Started while one runs: nothing new is sent.
    EXPECT_EQ(run_Sanitize_Operation(&dev, SANITIZE_OPERATION_CRYPTO_ERASE, false, nullptr, 0), STATUS_IN_PROGRESS);
    EXPECT_EQ(nvme_Admin_Count(NVME_ADMIN_SANITIZE), 0u);

    drive->spec.nvmeFeatures[0x17] = 0x1;
    sanitizeFeaturesSupported features {};
    ASSERT_EQ(read_Sanitize_Capabilities(&dev, &features), STATUS_SUCCESS);
    EXPECT_TRUE(features.cryptoErase && features.blockErase && features.overwrite && features.overwriteNonAta);
    EXPECT_TRUE(features.exitFailureMode);
    EXPECT_FALSE(features.freezeLock || features.antiFreezeLock);
    EXPECT_TRUE(features.noDeallocateInhibited);
    EXPECT_EQ(features.noDeallocateModifiesMedia, 2u);
    EXPECT_EQ(features.noDeallocateResponse, 1u);
    EXPECT_EQ(features.maximumOverwritePasses, 0);

    // Freeze locks exist on ATA only.
    EXPECT_EQ(apply_Sanitize_Freeze_Lock(&dev), STATUS_NOT_SUPPORTED);
}

TEST_F(Sanitize, AtaProgressStates)
{
    tDevice& dev = open_Ata(0xF400);
    double percent = 0;
    sanitizeStatus state = SANITIZE_STATUS_IN_PROGRESS;
    ASSERT_EQ(read_Sanitize_Progress(&dev, &percent, &state), STATUS_SUCCESS);
    EXPECT_EQ(state, SANITIZE_STATUS_NEVER_SANITIZED);
    drive->ata.sanitizeAntifreeze = true;
    ASSERT_EQ(read_Sanitize_Progress(&dev, &percent, &state), STATUS_SUCCESS);
    EXPECT_EQ(state, SANITIZE_STATUS_FREEZELOCK_FAILED_DUE_TO_ANTI_FREEZE_LOCK);
    drive->ata.sanitizeCompleted = true;
    ASSERT_EQ(read_Sanitize_Progress(&dev, &percent, &state), STATUS_SUCCESS);
    EXPECT_EQ(state, SANITIZE_STATUS_SUCCESS);
    // An aborted status read with sanitize device error reason 0 (LBA low).
    drive->faults = {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SANITIZE_DEVICE).times(1)};
    EXPECT_NE(read_Sanitize_Progress(&dev, &percent, &state), STATUS_SUCCESS);
    EXPECT_EQ(state, SANITIZE_STATUS_FAILED);
}

TEST_F(Sanitize, RefusesBadOptions)
{
    tDevice& dev = open_Ata(0xF400);
    sanitizeOperationOptions options = overwrite_Options(1);
    options.structVersion = 0;
    EXPECT_EQ(run_Sanitize_With_Options(&dev, options), STATUS_BAD_PARAMETER);
    options.structVersion = 1;
    options.structSize = 31;
    EXPECT_EQ(run_Sanitize_With_Options(&dev, options), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(ata_Sanitize_Features().empty());
}

TEST_F(Sanitize, EraseKindOutsideTheTableIsRefusedBeforeAnything)
{
    struct kindCase
    {
        int32_t kind;
        opStatus status;
        std::vector<std::string> commands;
        std::vector<std::string> unmounted;
    };
    const std::vector<kindCase> cases {
        {-1, STATUS_BAD_PARAMETER, {}, {}},
        {SANITIZE_BLOCK_ERASE, STATUS_SUCCESS, {ATA_STATUS, ATA_BLOCK_ERASE}, {"/data"}},
        {SANITIZE_OVERWRITE_ERASE, STATUS_SUCCESS, {ATA_STATUS, ATA_OVERWRITE}, {"/data"}},
        {3, STATUS_BAD_PARAMETER, {}, {}},
        {1000, STATUS_BAD_PARAMETER, {}, {}},
    };
    for (const kindCase& c : cases)
    {
        SCOPED_TRACE(c.kind);
        tDevice& dev = open_Ata(0xF400);
        dev.verbosityLevel = 1;
        host.unmounted.clear();
        host.add_Mount("/dev/" + drive->spec.blockNode + "1", "/data");
        sanitizeOperationOptions options = overwrite_Options(1);
        options.eraseKind = c.kind;
        options.waitForCompletion = false;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_Sanitize_With_Options(&dev, options), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(sim::sent_Commands(*drive), c.commands);
        EXPECT_EQ(host.unmounted, c.unmounted);
    }
}

// A drive that stays "in progress" is waited for as long as the longest
// erase it may take, then the wait ends with IN PROGRESS: still busy.
TEST_F(Sanitize, WaitEndsOnceTheLongestEraseTheDriveMayTakeHasPassed)
{
    struct waitCase
    {
        const char* what;
        int32_t kind;
        uint8_t passes;
        unsigned busyReads;   // status reads after the start that still show it running
        opStatus status;
        unsigned pollReads;
        const char* waited;   // the time in the "still busy" line; null: none
    };
    // Block erase: one pass, polled every second. Overwrite: polled every
    // 600 s, the limit grows with the passes asked for.
    const std::vector<waitCase> cases {
        {"done at the last second of the limit", SANITIZE_BLOCK_ERASE, 1, SECONDS_PER_PASS - 1, STATUS_SUCCESS,
         SECONDS_PER_PASS, nullptr},
        {"still running at the limit", SANITIZE_BLOCK_ERASE, 1, SECONDS_PER_PASS, STATUS_IN_PROGRESS,
         SECONDS_PER_PASS, " 11 minutes "},
        {"one pass still running at 1200 s", SANITIZE_OVERWRITE_ERASE, 1, 2, STATUS_IN_PROGRESS, 2, " 20 minutes "},
        {"two passes may take 1320 s: done at 1800 s", SANITIZE_OVERWRITE_ERASE, 2, 2, STATUS_SUCCESS, 3, nullptr},
        {"two passes still running at 1800 s", SANITIZE_OVERWRITE_ERASE, 2, 3, STATUS_IN_PROGRESS, 3,
         " 30 minutes "},
    };
    for (const waitCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Ata(0xF400);
        dev.drive_info.deviceMaxLBA = SMALL_DRIVE_MAX_LBA;
        dev.verbosityLevel = 1;
        host.commandTimeNs = 0;
        host.partitionRereads = 0;
        drive->ata.sanitizeRunsFor = c.busyReads;
        sanitizeOperationOptions options = overwrite_Options(c.passes);
        options.eraseKind = c.kind;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_Sanitize_With_Options(&dev, options), c.status);
        const std::string printed = testing::internal::GetCapturedStdout();

        const bool overwrite = c.kind == SANITIZE_OVERWRITE_ERASE;
        std::vector<std::string> expected {ATA_STATUS};
        expected.push_back(overwrite ? ATA_OVERWRITE : ATA_BLOCK_ERASE);
        EXPECT_EQ(sim::sent_Commands(*drive), repeated(expected, ATA_STATUS, c.pollReads));
        // Half done while it runs; the read that finds it done shows 100.
        std::string lines = overwrite ? "Sanitize progress will be updated every 10 minutes \n"
                                      : "Sanitize progress will be updated every 1 second \n";
        const unsigned running = std::min(c.busyReads, c.pollReads);
        for (unsigned read = 0; read < running; ++read)
        {
            lines += "\r\tSanitize Progress = 50.00%";
        }
        if (c.waited == nullptr)
        {
            lines += "\r\tSanitize Progress = 100.00%";
        }
        else
        {
            lines += std::string("\n\tThe drive is still busy: the sanitize is still in progress after") + c.waited +
                     "of waiting.";
        }
        EXPECT_EQ(printed, lines + "\n");
        EXPECT_EQ(host.partitionRereads, 1u);
    }
}

TEST_F(Sanitize, AlreadyRunningSanitizeIsWaitedForAsTheLongestOverwrite)
{
    // Its kind unknown, a running sanitize may be a 16-pass overwrite: 16 x
    // 660 s, polled every second.
    constexpr unsigned LIMIT = 16 * SECONDS_PER_PASS;
    const std::vector<std::pair<unsigned, opStatus>> cases {
        {LIMIT, STATUS_SUCCESS},           // the poll's read at the limit finds it done
        {LIMIT + 1, STATUS_IN_PROGRESS},   // still running then
    };
    for (const auto& [busyReads, status] : cases)
    {
        SCOPED_TRACE(busyReads);
        tDevice& dev = open_Ata(0xF400);
        dev.drive_info.deviceMaxLBA = SMALL_DRIVE_MAX_LBA;
        host.commandTimeNs = 0;
        drive->ata.sanitizeReadsLeft = busyReads;   // the first read is the run's own
        sanitizeOperationOptions options = overwrite_Options(1);
        options.eraseKind = SANITIZE_BLOCK_ERASE;
        EXPECT_EQ(run_Sanitize_With_Options(&dev, options), status);
        EXPECT_EQ(sim::sent_Commands(*drive), repeated({}, ATA_STATUS, 1 + LIMIT));
    }
}

TEST_F(Sanitize, NvmeWaitTakesTheDrivesOwnLongerEstimate)
{
    struct estimateCase
    {
        const char* what;
        uint32_t blockEraseEstimate;   // log 81h bytes 12-15, seconds
        unsigned busyReads;
        opStatus status;
    };
    const std::vector<estimateCase> cases {
        {"no estimate (FFFFFFFFh): 660 s", UINT32_MAX, SECONDS_PER_PASS, STATUS_IN_PROGRESS},
        {"a shorter estimate never shortens the wait", 100, SECONDS_PER_PASS - 1, STATUS_SUCCESS},
        {"done at the last second of its 5000 s", 5000, 4999, STATUS_SUCCESS},
        {"still running at its 5000 s", 5000, 5000, STATUS_IN_PROGRESS},
    };
    for (const estimateCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Nvme(0x3, 0xFFFF, 1);
        dev.drive_info.deviceMaxLBA = SMALL_DRIVE_MAX_LBA;
        host.commandTimeNs = 0;
        sim::Bytes& log = drive->spec.nvmeLogPages[0x81];
        for (size_t offset = 8; offset < 32; offset += 4)
        {
            sim::put_Le_Bytes(log, offset, UINT32_MAX, 4);   // no estimates
        }
        sim::put_Le_Bytes(log, 12, c.blockEraseEstimate, 4);
        drive->spec.nvmeSanitizeStatusReads = c.busyReads;
        EXPECT_EQ(run_Sanitize_Operation(&dev, SANITIZE_OPERATION_BLOCK_ERASE, true, nullptr, 0), c.status);
        const size_t pollReads = c.status == STATUS_SUCCESS ? c.busyReads + 1 : c.busyReads;
        EXPECT_EQ(sim::sent_Commands(*drive),
                  repeated({NVME_STATUS_LOG, NVME_BLOCK_ERASE}, NVME_STATUS_LOG, pollReads));
    }
}

// A drive whose last sanitize failed must leave that state before a new one
// starts; that exit too waits until every file system of the drive is off
// line.
TEST_F(Sanitize, FailedSanitizeIsLeftOnlyOnceTheDriveIsOffLine)
{
    struct failedCase
    {
        const char* what;
        bool stayMounted;
        std::vector<sim::FaultRule> faults;
        opStatus status;
        std::vector<int> counts;   // count register of each SANITIZE DEVICE command
        std::vector<std::string> commands;
        std::string printed;
    };
    // SANITIZE STATUS EXT with count bit 0 set is the exit from the failure mode.
    const std::vector<failedCase> cases {
        {"left, then erased", false, {}, STATUS_SUCCESS, {0, 1, 0}, {ATA_STATUS, ATA_STATUS, ATA_BLOCK_ERASE}, ""},
        {"/data stays mounted: not even left", true, {}, STATUS_FAILURE, {0}, {ATA_STATUS},
         "ERROR: Unable to unmount /data; the operation was stopped.\n"},
        {"the drive refuses to leave it", false,
         {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SANITIZE_DEVICE, ATA_SANITIZE_STATUS).after(1).times(1)},
         STATUS_DEVICE_ACCESS_DENIED, {0, 1, 0}, {ATA_STATUS, ATA_STATUS, ATA_STATUS}, ""},
    };
    for (const failedCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Ata(0xF400);
        dev.verbosityLevel = 1;
        drive->ata.sanitizeFailed = true;
        drive->faults = c.faults;
        host.unmountErrors.clear();
        host.add_Mount("/dev/" + drive->spec.blockNode + "1", "/data");
        if (c.stayMounted)
        {
            host.unmountErrors["/data"] = EBUSY;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_Sanitize_Operation(&dev, SANITIZE_OPERATION_BLOCK_ERASE, false, nullptr, 0), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(sim::sent_Commands(*drive), c.commands);
        std::vector<int> counts;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_SANITIZE_DEVICE)
            {
                counts.push_back(r.bytes[2]);
            }
        }
        EXPECT_EQ(counts, c.counts);
    }
}

// What a SCSI drive reports it takes: each SANITIZE service action asked
// for in turn (from SPC-3 on), 16 passes at most behind an ATA or NVMe
// translator, and the write-after-erase requirements of page B1h.
TEST_F(Sanitize, ScsiCapabilitiesFromTheServiceActions)
{
    struct capabilityCase
    {
        const char* what;
        uint8_t scsiVersion;
        const char* vendor;
        std::set<uint8_t> actions;
        opStatus status;
        bool supported, overwrite, block, crypto, exitFailure;
        uint8_t passes;
    };
    const std::vector<capabilityCase> cases {
        {"every action", 6, "KORVANE", {0x01, 0x02, 0x03, 0x1F}, STATUS_SUCCESS, true, true, true, true, true, 31},
        {"behind an ATA translator", 6, "ATA", {0x01}, STATUS_SUCCESS, true, true, false, false, false, 16},
        {"behind an NVMe translator", 6, "NVMe", {0x01}, STATUS_SUCCESS, true, true, false, false, false, 16},
        {"SPC-3 is asked", 5, "KORVANE", {0x02}, STATUS_SUCCESS, true, false, true, false, false, 0},
        {"exit from the failure mode alone", 6, "KORVANE", {0x1F}, STATUS_SUCCESS, true, false, false, false, true,
         0},
        {"none", 6, "KORVANE", {}, STATUS_SUCCESS, false, false, false, false, false, 0},
        {"SPC-2 is not asked", 4, "KORVANE", {0x01, 0x02, 0x03, 0x1F}, STATUS_NOT_SUPPORTED, false, false, false,
         false, false, 0},
    };
    for (const capabilityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Sas(c.actions);
        dev.drive_info.scsiVersion = c.scsiVersion;
        std::snprintf(dev.drive_info.T10_vendor_ident, sizeof(dev.drive_info.T10_vendor_ident), "%s", c.vendor);
        sanitizeFeaturesSupported features {};
        features.freezeLock = true;   // cleared by a drive that supports sanitize
        EXPECT_EQ(read_Sanitize_Capabilities(&dev, &features), c.status);
        EXPECT_EQ(features.sanitizeSupported, c.supported);
        EXPECT_EQ(features.overwrite, c.overwrite);
        EXPECT_EQ(features.overwriteNonAta, c.overwrite);
        EXPECT_EQ(features.blockErase, c.block);
        EXPECT_EQ(features.cryptoErase, c.crypto);
        EXPECT_EQ(features.exitFailureMode, c.exitFailure);
        EXPECT_EQ(features.maximumOverwritePasses, c.passes);
        EXPECT_EQ(features.freezeLock, !c.supported);
        EXPECT_FALSE(features.antiFreezeLock);
        const bool asked = std::any_of(drive->log.begin(), drive->log.end(),
                                       [](const sim::CommandRecord& r) { return r.opcode == 0xA3; });
        EXPECT_EQ(asked, c.scsiVersion > 4);
    }
}

// Page B1h: WABEREQ (byte 7 bits 7:6) and WACEREQ (bits 5:4). A drive
// formatted with protection information whose page B2h shows none of LBPU,
// LBPWS and LBPWS10 may need a write after the erase (4), unless both
// requirements already ask for more than 1.
TEST_F(Sanitize, WriteAfterEraseRequirements)
{
    struct requirementCase
    {
        const char* what;
        int byte7;            // -1: no page B1h
        uint8_t protectionType;
        int provisioning;     // byte 5 of page B2h; -1: no page B2h
        int32_t crypto, block;
    };
    const std::vector<requirementCase> cases {
        {"both above 1: kept", 0xE0, 1, 0x00, 2, 3},
        {"crypto 1, block 0, protected", 0x10, 1, 0x00, 4, 0},
        {"crypto 2, block 1, protected", 0x60, 1, 0x00, 4, 4},
        {"crypto 1, block 2, protected", 0x90, 1, 0x00, 4, 4},
        {"not formatted with protection", 0x10, 0, 0x00, 1, 0},
        {"LBPWS10 set", 0x10, 1, 0x20, 1, 0},
        {"LBPU set", 0x10, 1, 0x80, 1, 0},
        {"no page B2h", 0x10, 1, -1, 1, 0},
        {"no page B1h: left as it was", -1, 1, 0x00, 7, 7},
    };
    for (const requirementCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Sas({});
        std::map<uint8_t, sim::Bytes>& pages = drive->spec.vpdPages;
        pages.erase(0xB1);
        pages.erase(0xB2);
        if (c.byte7 >= 0)
        {
            sim::Bytes characteristics(64, 0);
            characteristics[1] = 0xB1;
            characteristics[3] = 0x3C;
            characteristics[7] = static_cast<uint8_t>(c.byte7);
            pages[0xB1] = characteristics;
        }
        if (c.provisioning >= 0)
        {
            pages[0xB2] = {0x00, 0xB2, 0x00, 0x04, 0x00, static_cast<uint8_t>(c.provisioning), 0x00, 0x00};
        }
        dev.drive_info.currentProtectionType = c.protectionType;
        writeAfterErase requirements {7, 7};
        EXPECT_EQ(read_Erase_Write_Requirements(&dev, &requirements), STATUS_SUCCESS);
        EXPECT_EQ(requirements.cryptoEraseRequirement, c.crypto);
        EXPECT_EQ(requirements.blockEraseRequirement, c.block);
    }
    // Drives that have no such page: not supported, and both requirements 0.
    tDevice& ata = open_Ata(0xF400);
    writeAfterErase requirements {7, 7};
    EXPECT_EQ(read_Erase_Write_Requirements(&ata, &requirements), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(requirements.cryptoEraseRequirement, 0);
    EXPECT_EQ(requirements.blockEraseRequirement, 0);
    tDevice& noVpd = open_Sas({});
    noVpd.drive_info.passThroughHackSet.NVPD = true;
    requirements = {7, 7};
    EXPECT_EQ(read_Erase_Write_Requirements(&noVpd, &requirements), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(requirements.cryptoEraseRequirement, 0);
    EXPECT_EQ(read_Erase_Write_Requirements(&noVpd, nullptr), STATUS_NOT_SUPPORTED);
    tDevice& sas = open_Sas({});
    EXPECT_EQ(read_Erase_Write_Requirements(&sas, nullptr), STATUS_BAD_PARAMETER);
}

// A SCSI overwrite takes 1 to 31 passes, sent as they are: sixteen is not
// the ATA form's 0.
TEST_F(Sanitize, ScsiOverwritePassCounts)
{
    struct passCase
    {
        uint8_t passes;
        opStatus status;
        int sent;   // OVERWRITE COUNT of the parameter list; -1: nothing sent
    };
    const std::vector<passCase> cases {
        {1, STATUS_SUCCESS, 1},   {15, STATUS_SUCCESS, 15},       {16, STATUS_SUCCESS, 16},
        {31, STATUS_SUCCESS, 31}, {32, STATUS_BAD_PARAMETER, -1}, {0, STATUS_BAD_PARAMETER, -1},
    };
    for (const passCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.passes));
        tDevice& dev = open_Sas({0x01, 0x02, 0x03, 0x1F});
        sanitizeOperationOptions options = overwrite_Options(c.passes);
        options.overwriteOptions.invertEachPass = true;
        const uint8_t pattern[4] = {0xAA, 0x55, 0x00, 0x00};
        std::memcpy(&options.overwriteOptions.pattern, pattern, 4);
        EXPECT_EQ(run_Sanitize_With_Options(&dev, options), c.status);
        if (c.sent < 0)
        {
            EXPECT_TRUE(drive->scsiSanitizes.empty());
            EXPECT_EQ(sim::sent_Commands(*drive), std::vector<std::string>{"scsi 03h"});
            continue;
        }
        ASSERT_EQ(drive->scsiSanitizes.size(), 1u);
        const auto& sent = drive->scsiSanitizes[0];
        EXPECT_EQ(sent.serviceAction, 0x01);
        EXPECT_TRUE(sent.immediate);
        EXPECT_EQ(sent.parameters, (sim::Bytes {static_cast<uint8_t>(0x80 | c.sent), 0x00, 0x00, 0x04, 0xAA, 0x55,
                                               0x00, 0x00}));
        EXPECT_EQ(sim::sent_Commands(*drive), (std::vector<std::string> {"scsi 03h", "scsi 48h/01h", "scsi 03h"}));
    }
}

// The progress of a SCSI sanitize is read from REQUEST SENSE: 04h/1Bh with
// a progress indication while it runs, 31h/03h once it failed.
TEST_F(Sanitize, ScsiProgressUntilTheEnd)
{
    struct runCase
    {
        const char* what;
        unsigned runsFor;
        bool fails;
        opStatus status;
        std::string printed;
    };
    const std::vector<runCase> cases {
        {"completes after two reads", 2, false, STATUS_SUCCESS,
         "Sanitize progress will be updated every 1 second \n\r\tSanitize Progress = 0.00%"
         "\r\tSanitize Progress = 50.00%\r\tSanitize Progress = 100.00%\n"},
        {"ends failed", 1, true, STATUS_FAILURE,
         "Sanitize progress will be updated every 1 second \n\r\tSanitize Progress = 0.00%"
         "\n\tError occurred while retrieving sanitize progress!\n"},
    };
    for (const runCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Sas({0x02});
        dev.verbosityLevel = 1;
        drive->scsiSanitizeRunsFor = c.runsFor;
        drive->scsiSanitizeFails = c.fails;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_Sanitize_Operation(&dev, SANITIZE_OPERATION_BLOCK_ERASE, true, nullptr, 0), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        std::vector<std::string> expected {"scsi 03h", "scsi 48h/02h"};
        expected.insert(expected.end(), c.runsFor + 1, "scsi 03h");
        EXPECT_EQ(sim::sent_Commands(*drive), expected);
    }

    // Read on its own while it runs: half done.
    tDevice& dev = open_Sas({0x02});
    drive->scsiSanitizeRunsFor = 2;
    drive->scsiSanitizeReadsLeft = 1;
    double percent = 0;
    sanitizeStatus state = SANITIZE_STATUS_SUCCESS;
    EXPECT_EQ(read_Sanitize_Progress(&dev, &percent, &state), STATUS_IN_PROGRESS);
    EXPECT_EQ(state, SANITIZE_STATUS_IN_PROGRESS);
    EXPECT_DOUBLE_EQ(percent, 50.0);
    EXPECT_EQ(read_Sanitize_Progress(&dev, &percent, &state), STATUS_SUCCESS);
    EXPECT_EQ(state, SANITIZE_STATUS_NOT_IN_PROGRESS);
    EXPECT_DOUBLE_EQ(percent, 0.0);
}

// A drive whose last sanitize failed leaves that state with the exit from
// the failure mode first; when it refuses and still reports the failure,
// no erase is sent at all (DEVICE ACCESS DENIED).
TEST_F(Sanitize, ExitFromAFailedSanitizeOnScsiAndNvme)
{
    struct exitCase
    {
        const char* what;
        bool nvme;
        bool refused;
        opStatus status;
        std::vector<std::string> commands;
    };
    const std::vector<exitCase> cases {
        {"SCSI: left, then erased", false, false, STATUS_SUCCESS, {"scsi 03h", "scsi 48h/1Fh", "scsi 48h/02h"}},
        {"SCSI: refused", false, true, STATUS_DEVICE_ACCESS_DENIED, {"scsi 03h", "scsi 48h/1Fh", "scsi 03h"}},
        {"NVMe: left, then erased", true, false, STATUS_SUCCESS,
         {NVME_STATUS_LOG, "admin 84h 00000001h", NVME_BLOCK_ERASE}},
        {"NVMe: refused", true, true, STATUS_DEVICE_ACCESS_DENIED,
         {NVME_STATUS_LOG, "admin 84h 00000001h", NVME_STATUS_LOG}},
    };
    for (const exitCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = c.nvme ? open_Nvme(0x3, 0xFFFF, 3) : open_Sas({0x02, 0x1F});
        if (c.nvme)
        {
            if (c.refused)
            {
                drive->add_Fault(sim::nvme_Status_Fault(0, 0x02).on_Nvme_Admin(NVME_ADMIN_SANITIZE).times(1));
            }
        }
        else
        {
            drive->scsiSanitizeFailed = true;
            if (c.refused)
            {
                drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x48).times(1));
            }
        }
        EXPECT_EQ(run_Sanitize_Operation(&dev, SANITIZE_OPERATION_BLOCK_ERASE, false, nullptr, 0), c.status);
        EXPECT_EQ(sim::sent_Commands(*drive), c.commands);
    }
}

// The state line of each drive type's answer, and the status of the read.
TEST_F(Sanitize, StatusPrintout)
{
    enum class kind
    {
        ata,
        sas,
        nvme
    };
    struct printCase
    {
        const char* what;
        kind type;
        void (*prepare)(sim::SimDrive&);
        opStatus status;
        const char* printed;
    };
    const std::vector<printCase> cases {
        {"SAS idle", kind::sas, [](sim::SimDrive&) {}, STATUS_SUCCESS,
         "\tSanitize command is not currently in progress. It is either complete or has not been run.\n"},
        {"SAS running", kind::sas,
         [](sim::SimDrive& d) {
             d.scsiSanitizeRunsFor = 4;
             d.scsiSanitizeReadsLeft = 3;
         },
         STATUS_IN_PROGRESS, "\tSanitize Progress = 25.00% \n"},
        {"SAS failed", kind::sas, [](sim::SimDrive& d) { d.scsiSanitizeFailed = true; }, STATUS_FAILURE,
         "\tSanitize command failed!\n"},
        {"ATA never sanitized", kind::ata, [](sim::SimDrive&) {}, STATUS_SUCCESS,
         "\tThis device has never been sanitized.\n"},
        {"ATA completed", kind::ata, [](sim::SimDrive& d) { d.ata.sanitizeCompleted = true; }, STATUS_SUCCESS,
         "\tThe last sanitize operation completed successfully\n"},
        {"ATA frozen", kind::ata, [](sim::SimDrive& d) { d.ata.sanitizeFrozen = true; }, STATUS_SUCCESS,
         "\tSanitize is frozen on this device. It must be power cycled to clear the freeze lock.\n"},
        {"ATA anti-freeze lock", kind::ata, [](sim::SimDrive& d) { d.ata.sanitizeAntifreeze = true; },
         STATUS_SUCCESS, "\tSanitize freezelock command failed due to anti-freezelock.\n"},
        {"ATA failed", kind::ata, [](sim::SimDrive& d) { d.ata.sanitizeFailed = true; }, STATUS_ABORTED,
         "\tSanitize command failed!\n"},
        {"ATA failed, sectors remain", kind::ata,
         [](sim::SimDrive& d) {
             d.ata.sanitizeFailed = true;
             d.ata.sanitizeFailureReason = 1;
         },
         STATUS_ABORTED,
         "\tSanitize command failed: completed with physical sectors that are available for user data and were not "
         "successfully sanitized!\n"},
        {"ATA failed, unsupported mode", kind::ata,
         [](sim::SimDrive& d) {
             d.ata.sanitizeFailed = true;
             d.ata.sanitizeFailureReason = 2;
         },
         STATUS_ABORTED, "\tThe last sanitize command specified an unsupported sanitize mode.\n"},
        {"ATA refused, anti-freeze lock (reason 4)", kind::ata,
         [](sim::SimDrive& d) {
             d.ata.sanitizeFailed = true;
             d.ata.sanitizeFailureReason = 4;
         },
         STATUS_ABORTED, "\tSanitize freezelock command failed due to anti-freezelock.\n"},
        {"ATA refused, reason 5", kind::ata,
         [](sim::SimDrive& d) {
             d.ata.sanitizeFailed = true;
             d.ata.sanitizeFailureReason = 5;
         },
         STATUS_ABORTED, "\tError occurred while retrieving sanitize progress!\n"},
        {"NVMe running", kind::nvme, [](sim::SimDrive&) {}, STATUS_SUCCESS, "\tSanitize Progress = 25.00% \n"},
    };
    for (const printCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = c.type == kind::ata ? open_Ata(0xF400) : c.type == kind::sas ? open_Sas({0x02})
                                                                                    : open_Nvme(0x3, 0x4000, 2);
        c.prepare(*drive);
        testing::internal::CaptureStdout();
        EXPECT_EQ(print_Sanitize_Status(&dev), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

// A running sanitize's progress is read only from a REQUEST SENSE that came
// back: codes cut (fixed sense through byte 13) or the progress bytes 16-17
// cut is a failure, never 0% or "not in progress". Half done.
TEST_F(Sanitize, ScsiProgressOnlyFromTheSenseThatCameBack)
{
    struct cutCase
    {
        const char* what;
        int32_t returned;   // bytes REQUEST SENSE moves; -1: all
        opStatus status;
        sanitizeStatus state;
        double percent;
    };
    const std::vector<cutCase> cases {
        {"whole", -1, STATUS_IN_PROGRESS, SANITIZE_STATUS_IN_PROGRESS, 50.0},
        {"the progress the last bytes back", 18, STATUS_IN_PROGRESS, SANITIZE_STATUS_IN_PROGRESS, 50.0},
        {"one byte short of the progress", 17, STATUS_FAILURE, SANITIZE_STATUS_IN_PROGRESS, 0.0},
        {"one byte short of the ASCQ", 13, STATUS_FAILURE, SANITIZE_STATUS_UNKNOWN, 0.0},
        {"nothing", 0, STATUS_FAILURE, SANITIZE_STATUS_UNKNOWN, 0.0},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Sas({0x02});
        drive->scsiSanitizeRunsFor = 2;
        drive->scsiSanitizeReadsLeft = 1;
        if (c.returned >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Scsi(0x03).times(1));
        }
        double percent = 0;
        sanitizeStatus state = SANITIZE_STATUS_SUCCESS;
        EXPECT_EQ(read_Sanitize_Progress(&dev, &percent, &state), c.status);
        EXPECT_EQ(state, c.state);
        EXPECT_DOUBLE_EQ(percent, c.percent);
    }
}

// The write-after-erase requirements read only from pages that came back:
// byte 7 of page B1h (crypto 1, block 0 here) and byte 5 of page B2h (no
// provisioning bits; the drive is formatted with protection). A page cut
// before its byte, or of another code, could not be read: a failure, never
// "no write needed".
TEST_F(Sanitize, WriteAfterEraseRequirementsOnlyFromWhatCameBack)
{
    struct cutCase
    {
        const char* what;
        uint8_t characteristicsCode;
        int32_t characteristics;   // bytes the INQUIRY of page B1h moves; -1: all
        int32_t provisioning;      // the same for page B2h
        opStatus status;
        int32_t crypto, block;
    };
    const std::vector<cutCase> cases {
        {"whole", 0xB1, -1, -1, STATUS_SUCCESS, 4, 0},
        {"B1h: byte 7 the last back", 0xB1, 8, -1, STATUS_SUCCESS, 4, 0},
        {"B1h: one byte short of byte 7", 0xB1, 7, -1, STATUS_FAILURE, 7, 7},
        {"B1h: header only", 0xB1, 4, -1, STATUS_FAILURE, 7, 7},
        {"B1h: another page's code", 0xB3, -1, -1, STATUS_FAILURE, 7, 7},
        {"B2h: byte 5 the last back", 0xB1, -1, 6, STATUS_SUCCESS, 4, 0},
        {"B2h: one byte short of byte 5", 0xB1, -1, 5, STATUS_FAILURE, 1, 0},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Sas({});
        std::map<uint8_t, sim::Bytes>& pages = drive->spec.vpdPages;
        sim::Bytes characteristics(64, 0);
        characteristics[1] = c.characteristicsCode;
        characteristics[3] = 0x3C;
        characteristics[7] = 0x10;
        pages[0xB1] = characteristics;
        pages[0xB2] = {0x00, 0xB2, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
        dev.drive_info.currentProtectionType = 1;
        if (c.characteristics >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.characteristics)).on_Scsi(0x12).times(1));
        }
        if (c.provisioning >= 0)
        {
            drive->add_Fault(
                sim::short_Transfer_Fault(static_cast<uint32_t>(c.provisioning)).on_Scsi(0x12).after(1).times(1));
        }
        writeAfterErase requirements {7, 7};
        EXPECT_EQ(read_Erase_Write_Requirements(&dev, &requirements), c.status);
        EXPECT_EQ(requirements.cryptoEraseRequirement, c.crypto);
        EXPECT_EQ(requirements.blockEraseRequirement, c.block);
    }
}
