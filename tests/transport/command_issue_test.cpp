// send_IO, send_NVMe_IO and the resets against a scripted kernel: each test
// says what the ioctl answers and looks at what the device layer asked for
// and made of the answer.
#include "command_route.h"
#include "linux_command_issue.h"
#include "os_device_seam.h"

#include "host_seams.h"

#include <gtest/gtest.h>

#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Runs the Linux issue code against a kernel and clock made of plain functions, so no device is
// touched and no time really passes. Those functions have no context argument and therefore share
// one tScript through a global pointer, which the fixture sets before it installs them and clears
// last. A test puts the kernel's reply in answer, calls the device layer, then compares the
// recorded requests with the status and fields that came back. Time moves only by 2500 ns for each
// ioctl and by the length of each sleep.
struct tScript
{
    std::vector<unsigned long> requests;
    std::vector<int> resetValues;
    std::vector<std::string> openedNodes;
    // The request copies are taken before the answer runs, so they show what was asked and not
    // what was filled in. Pointers inside them are copied as they are: what they point at must
    // still exist when a test follows them.
    sg_io_hdr_t lastSg{};
    nvme_admin_cmd lastAdmin{};
    nvme_passthru_cmd lastPassthru{};
    nvme_user_io lastUserIo{};
    // Left empty, every ioctl succeeds with 0 and its argument is not changed.
    std::function<int(unsigned long, void*)> answer;
    uint64_t clockNs = 0;
    uint64_t slept = 0;
};
// Null outside a CommandIssue test; the scripted functions below use it without a check.
tScript* script = nullptr;

int scripted_Open(const char* path, int)
{
    script->openedNodes.emplace_back(path);
    // Differs from descriptor 7, which the fixture gives the device as its own.
    return 40;
}

int scripted_Close(int)
{
    return 0;
}

// Records the request first, then moves the clock, then lets the test answer. The argument is cast
// by request number alone, so a request not listed here is logged only by its number.
int scripted_Ioctl(int, unsigned long request, void* argument)
{
    script->requests.push_back(request);
    if (request == SG_IO)
    {
        script->lastSg = *static_cast<sg_io_hdr_t*>(argument);
    }
    else if (request == NVME_IOCTL_ADMIN_CMD)
    {
        script->lastAdmin = *static_cast<nvme_admin_cmd*>(argument);
    }
    else if (request == NVME_IOCTL_IO_CMD)
    {
        script->lastPassthru = *static_cast<nvme_passthru_cmd*>(argument);
    }
    else if (request == NVME_IOCTL_SUBMIT_IO)
    {
        script->lastUserIo = *static_cast<nvme_user_io*>(argument);
    }
    else if (request == SG_SCSI_RESET)
    {
        script->resetValues.push_back(*static_cast<int*>(argument));
    }
    // Moved before the answer is made, so a command timed around one ioctl lasts exactly 2500 ns.
    script->clockNs += 2500;
    // The result is handed on as the ioctl's own: -1 with errno set for a refusal, or a positive
    // NVMe status.
    return script->answer ? script->answer(request, argument) : 0;
}

uint64_t scripted_Clock()
{
    return script->clockNs;
}

// Moving the clock along lets a wait loop reach its limit at once, whether it counts tries or
// measures time.
void scripted_Sleep(uint64_t nanoseconds)
{
    script->slept += nanoseconds;
    script->clockNs += nanoseconds;
}

// Holds the script and both seam tables for one test. gtest builds a new fixture for each test, so
// no recorded request or clock value carries over.
class CommandIssue : public testing::Test
{
protected:
    void SetUp() override
    {
        script = &state;
        // Starts from the real table and replaces three entries, so the remaining ones stay filled
        // in. The host services below are treated the same way.
        seam = real_Os_Device_Seam();
        seam.openNode = scripted_Open;
        seam.closeNode = scripted_Close;
        seam.ioctlNode = scripted_Ioctl;
        set_Os_Device_Seam(&seam);
        services = real_Host_Services();
        services.monotonicNanoseconds = scripted_Clock;
        services.sleepNanoseconds = scripted_Sleep;
        set_Host_Services(&services);
        device = std::make_unique<tDevice>();
        device->os_info.fileDescriptor = 7;
        device->drive_info.interfaceType = SCSI_INTERFACE;
    }

    void TearDown() override
    {
        // The installed pointers lead into this fixture, so they must be withdrawn before its
        // members are destroyed.
        set_Os_Device_Seam(nullptr);
        set_Host_Services(nullptr);
        script = nullptr;
    }

    // Every SG_IO request completes with these status words.
    void answer_Status(unsigned char masked, unsigned short host, unsigned short driver, unsigned info)
    {
        // Captures by value, because the arguments are gone by the time send_IO calls this. It
        // leaves sb_len_wr alone, so the status words arrive without any sense data. The argument
        // is cast unseen, so it fits SG_IO requests only.
        state.answer = [=](unsigned long, void* argument) {
            auto* io = static_cast<sg_io_hdr_t*>(argument);
            io->masked_status = masked;
            io->host_status = host;
            io->driver_status = driver;
            io->info = info;
            return 0;
        };
    }

    // A 6-byte INQUIRY that reads data. The CDB holds only the low byte of the length: 512 gives 0
    // there, while dataLength stays 512, which is enough for a kernel that does not interpret the
    // CDB.
    ScsiIoCtx inquiry_Context(uint8_t* data, uint32_t length)
    {
        ScsiIoCtx ctx{};
        ctx.device = device.get();
        ctx.cdb[0] = 0x12;
        ctx.cdb[4] = static_cast<uint8_t>(length);
        ctx.cdbLength = 6;
        ctx.direction = XFER_DATA_IN;
        ctx.pdata = data;
        ctx.dataLength = length;
        return ctx;
    }

    tScript state;
    tOsDeviceSeam seam{};
    tHostServices services{};
    std::unique_ptr<tDevice> device;
};

// Needs no fixture, since the function only calculates.
TEST(SgTimeout, CommandAndDeviceSecondsBecomeMilliseconds)
{
    struct Case
    {
        uint32_t command;
        uint32_t deviceDefault;
        uint32_t milliseconds;
    };
    // The larger of the two values counts: 5 and 30 give 30 seconds, 60 and 30 give 60. With both
    // 0 it is 15 seconds. 4294966 seconds is still multiplied out; from 4294967 on the cases
    // expect UINT32_MAX.
    const Case cases[] = {
        {0, 0, 15000},        {5, 30, 30000},       {60, 30, 60000},          {15, 0, 15000},
        {4294966, 0, 4294966000U}, {4294967, 0, UINT32_MAX}, {UINT32_MAX, 0, UINT32_MAX},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(sg_Timeout_Milliseconds(c.command, c.deviceDefault), c.milliseconds)
            << c.command << "/" << c.deviceDefault;
    }
}

TEST_F(CommandIssue, SgRequestCarriesTheContext)
{
    uint8_t data[96] = {};
    // Larger than the one-byte mx_sb_len can express; cut to a byte, 300 would become 44.
    uint8_t sense[300] = {};
    ScsiIoCtx ctx = inquiry_Context(data, sizeof(data));
    ctx.psense = sense;
    ctx.senseDataSize = sizeof(sense);
    // Less than the device default of 30 seconds set below, so the request must carry 30000 ms.
    ctx.timeout = 5;
    device->drive_info.defaultTimeoutSeconds = 30;
    ASSERT_EQ(send_IO(&ctx), STATUS_SUCCESS);
    const sg_io_hdr_t& io = state.lastSg;
    EXPECT_EQ(io.interface_id, 'S');
    EXPECT_EQ(io.cmd_len, 6);
    EXPECT_EQ(io.cmdp[0], 0x12);
    EXPECT_EQ(io.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(io.dxfer_len, 96U);
    EXPECT_EQ(io.dxferp, data);
    EXPECT_EQ(io.sbp, sense);
    EXPECT_EQ(io.mx_sb_len, 255);   // a 300-byte sense buffer is offered as 255
    EXPECT_EQ(io.timeout, 30000U);
    EXPECT_EQ(ctx.returnStatus.format, 0xFF);   // no sense came back
    EXPECT_EQ(device->drive_info.lastCommandTimeNanoSeconds, 2500U);
}

TEST_F(CommandIssue, DirectionsMapToSgAndBadOnesSendNothing)
{
    struct Case
    {
        int32_t direction;
        int sgDirection;
    };
    // -5 is SG_DXFER_UNKNOWN in sg.h; both two-way directions are passed on as that and are still
    // sent.
    const Case cases[] = {{XFER_NO_DATA, SG_DXFER_NONE},
                          {XFER_DATA_OUT, SG_DXFER_TO_DEV},
                          {XFER_DATA_IN_OUT, -5},
                          {XFER_DATA_OUT_IN, -5}};
    for (const Case& c : cases)
    {
        ScsiIoCtx ctx = inquiry_Context(nullptr, 0);
        ctx.direction = static_cast<eDataTransferDirection>(c.direction);
        ASSERT_EQ(send_IO(&ctx), STATUS_SUCCESS);
        EXPECT_EQ(state.lastSg.dxfer_direction, c.sgDirection);
    }
    const size_t sent = state.requests.size();
    ScsiIoCtx bad = inquiry_Context(nullptr, 0);
    bad.direction = static_cast<eDataTransferDirection>(5);
    EXPECT_EQ(send_IO(&bad), STATUS_BAD_PARAMETER);
    // The direction is made valid again so that the second refusal can only come from the CDB
    // length.
    bad.direction = XFER_NO_DATA;
    bad.cdbLength = 65;   // longer than the CDB array
    EXPECT_EQ(send_IO(&bad), STATUS_BAD_PARAMETER);
    EXPECT_EQ(state.requests.size(), sent);
}

TEST_F(CommandIssue, SenseDataIsDecodedAndLeftToTheCaller)
{
    struct Case
    {
        std::vector<uint8_t> sense;
        scsiStatus expected;
    };
    // The two formats keep the fields in different places. Fixed has the key in byte 2, ASC and
    // ASCQ in 12 and 13, and FRU in 14; descriptor has key, ASC and ASCQ in bytes 1 to 3 and no
    // FRU there, so 0 is expected.
    const Case cases[] = {
        // Fixed format: MEDIUM ERROR, unrecovered read error, FRU 5.
        {{0x70, 0, 0x03, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x11, 0x00, 0x05}, {0x70, 0x03, 0x11, 0x00, 0x05}},
        // Descriptor format with an ATA Status Return descriptor: RECOVERED ERROR 00h/1Dh.
        {{0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x50},
         {0x72, 0x01, 0x00, 0x1D, 0x00}},
    };
    for (const Case& c : cases)
    {
        // Holding c by reference is fine because send_IO runs within the same pass of the loop.
        state.answer = [&c](unsigned long request, void* argument) {
            if (request == SG_IO)
            {
                auto* io = static_cast<sg_io_hdr_t*>(argument);
                memcpy(io->sbp, c.sense.data(), c.sense.size());
                io->sb_len_wr = static_cast<unsigned char>(c.sense.size());
                io->masked_status = 0x01;   // CHECK CONDITION
                io->status = 0x02;
                io->driver_status = 0x08;
                io->info = SG_INFO_CHECK;
            }
            return 0;
        };
        ScsiIoCtx ctx = inquiry_Context(nullptr, 0);
        // A check condition with readable sense is a success of the transport. What the sense
        // means for the command is for the caller to judge from returnStatus.
        EXPECT_EQ(send_IO(&ctx), STATUS_SUCCESS);
        EXPECT_EQ(ctx.returnStatus.format, c.expected.format);
        EXPECT_EQ(ctx.returnStatus.senseKey, c.expected.senseKey);
        EXPECT_EQ(ctx.returnStatus.asc, c.expected.asc);
        EXPECT_EQ(ctx.returnStatus.ascq, c.expected.ascq);
        EXPECT_EQ(ctx.returnStatus.fru, c.expected.fru);
    }
}

// A context without a sense buffer of its own is lent one for the command
// only: the kernel writes the sense there, the decoded fields stay, and the
// context comes back as it was given (no pointer to a buffer that is gone).
TEST_F(CommandIssue, LentSenseBufferIsNotLeftInTheContext)
{
    const std::vector<uint8_t> sense = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0x00};
    state.answer = [&sense](unsigned long request, void* argument) {
        if (request == SG_IO)
        {
            auto* io = static_cast<sg_io_hdr_t*>(argument);
            EXPECT_NE(io->sbp, nullptr);
            // The size offered is that of the lent buffer, even where the context names 18 bytes
            // without a buffer.
            EXPECT_EQ(io->mx_sb_len, SPC3_SENSE_LEN);
            memcpy(io->sbp, sense.data(), sense.size());
            io->sb_len_wr = static_cast<unsigned char>(sense.size());
            io->masked_status = 0x01;
            io->status = 0x02;
            io->info = SG_INFO_CHECK;
        }
        return 0;
    };
    uint8_t unused[4] = {};
    const struct
    {
        uint8_t* psense;
        uint32_t senseDataSize;
    } given[] = {{nullptr, 0}, {nullptr, 18}, {unused, 0}};
    // Covers no buffer and no size, a size without a buffer, and a buffer without a size. Each
    // counts as having none.
    for (const auto& g : given)
    {
        ScsiIoCtx ctx = inquiry_Context(nullptr, 0);
        ctx.psense = g.psense;
        ctx.senseDataSize = g.senseDataSize;
        EXPECT_EQ(send_IO(&ctx), STATUS_SUCCESS);
        EXPECT_EQ(ctx.psense, g.psense);
        EXPECT_EQ(ctx.senseDataSize, g.senseDataSize);
        EXPECT_EQ(ctx.returnStatus.format, 0x70);
        EXPECT_EQ(ctx.returnStatus.senseKey, 0x05);
        EXPECT_EQ(ctx.returnStatus.asc, 0x24);
        // A buffer given with size 0 must not be written, although sense did arrive.
        EXPECT_EQ(unused[0], 0);
    }
}

TEST_F(CommandIssue, TransportErrorsWithoutSenseMapToStatuses)
{
    struct Case
    {
        uint8_t opcode;
        unsigned char masked;
        unsigned short host;
        unsigned short driver;
        opStatus expected;
    };
    const Case cases[] = {
        {0x12, 0x01, 0, 0, STATUS_OS_PASSTHROUGH_FAILURE},      // check condition, nothing to read
        {0x12, 0, 3, 0, STATUS_OS_PASSTHROUGH_FAILURE},         // timed out
        {0xA2, 0, 7, 0, STATUS_OS_COMMAND_BLOCKED},             // SECURITY PROTOCOL IN blocked
        {0xB5, 0, 7, 0, STATUS_OS_COMMAND_BLOCKED},             // SECURITY PROTOCOL OUT blocked
        {0x12, 0, 7, 0, STATUS_OS_PASSTHROUGH_FAILURE},         // adapter error on anything else
        {0x12, 0, 0, 0x06, STATUS_OS_PASSTHROUGH_FAILURE},      // driver timeout
    };
    for (const Case& c : cases)
    {
        // SG_INFO_CHECK is set with every case and no sense is delivered, so the status words
        // alone decide. Host status 7 means blocked only for the two security opcodes; INQUIRY
        // with the same word is a plain pass-through failure.
        answer_Status(c.masked, c.host, c.driver, SG_INFO_CHECK);
        ScsiIoCtx ctx = inquiry_Context(nullptr, 0);
        ctx.cdb[0] = c.opcode;
        EXPECT_EQ(send_IO(&ctx), c.expected) << int(c.opcode) << " host " << c.host;
    }
}

TEST_F(CommandIssue, VerboseStatusWordsAreNamed)
{
    struct Case
    {
        unsigned char masked;
        unsigned short host;
        unsigned short driver;
        unsigned info;
        const char* printed;
    };
    // Each non-zero status word prints its own lines, in the order masked, host, driver. The
    // driver word is read in halves: 26h is error 6 (timeout) with suggestion 2 (abort), and 50h
    // is error 0 (OK) with a suggestion that has no name. The masked status is the SCSI status
    // shifted right by one, so reservation conflict, 18h, appears as 0Ch.
    const Case cases[] = {
        {0, 3, 0, SG_INFO_CHECK,
         "SG IO Issued as Indirect IO\nSG Host Status = 03h - Timed Out\n"
         "\t(Host Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n"},
        {0, 0, 0x26, SG_INFO_CHECK | SG_INFO_DIRECT_IO,
         "SG IO Issued as Direct IO\nSG Driver Status = 26h - Driver Timeout - Suggest Abort\n"
         "\t(Driver Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n"},
        {0x0C, 12, 0x0F, SG_INFO_CHECK | SG_INFO_MIXED_IO,
         "SG IO Issued as Mixed IO\nSG Masked Status = 0Ch - Reservation Conflict\n"
         "\t(Masked Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n"
         "SG Host Status = 0Ch - Unknown Host Status\n"
         "\t(Host Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n"
         "SG Driver Status = 0Fh - Unknown Driver Error\n"
         "\t(Driver Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n"},
        {0x03, 0, 0x50, SG_INFO_CHECK | 0x06,
         "SG IO Issued as Unknown IO type\nSG Masked Status = 03h - Unknown Masked Status\n"
         "\t(Masked Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n"
         "SG Driver Status = 50h - Driver OK - Unknown suggestion\n"
         "\t(Driver Status) Sense data not available, assuming OS_PASSTHROUGH_FAILURE\n"},
    };
    // The texts are expected at this verbosity, and the whole output is compared, so an extra line
    // would fail too.
    device->verbosityLevel = 3;
    for (const Case& c : cases)
    {
        answer_Status(c.masked, c.host, c.driver, c.info);
        ScsiIoCtx ctx = inquiry_Context(nullptr, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(send_IO(&ctx), STATUS_OS_PASSTHROUGH_FAILURE);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST_F(CommandIssue, RefusedIoctlKeepsErrnoAndCallerSense)
{
    state.answer = [](unsigned long, void*) {
        errno = ENODEV;
        return -1;
    };
    uint8_t sense[32];
    // A pattern that neither clearing the buffer nor storing sense would leave in place, so an
    // untouched buffer can be recognised.
    memset(sense, 0xAB, sizeof(sense));
    ScsiIoCtx ctx = inquiry_Context(nullptr, 0);
    ctx.psense = sense;
    ctx.senseDataSize = sizeof(sense);
    device->verbosityLevel = 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_IO(&ctx), STATUS_OS_PASSTHROUGH_FAILURE);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(device->os_info.lastRecordedError, ENODEV);
    EXPECT_EQ(sense[0], 0xAB);
    // Only the number is compared, as the text after it comes from the C library; 19 is ENODEV on
    // Linux.
    EXPECT_NE(printed.find("Error: 19 - "), std::string::npos) << printed;
}

TEST_F(CommandIssue, ResidualIsKeptWithinTheBufferAndIsNoFailureHere)
{
    struct Case
    {
        int reported;   // the driver's resid
        uint32_t kept;
    };
    // The driver's value is held between 0 and the buffer length: -20 becomes 0 and 9999 becomes
    // 512. Without that, a caller subtracting it from the length could get more than the buffer or
    // wrap below zero.
    const Case cases[] = {{0, 0}, {412, 412}, {512, 512}, {-20, 0}, {9999, 512}};
    uint8_t data[512];
    for (const Case& c : cases)
    {
        state.answer = [&c](unsigned long, void* argument) {
            static_cast<sg_io_hdr_t*>(argument)->resid = c.reported;
            return 0;
        };
        ScsiIoCtx ctx = inquiry_Context(data, sizeof(data));
        EXPECT_EQ(send_IO(&ctx), STATUS_SUCCESS) << c.reported;   // the caller judges the length
        EXPECT_EQ(ctx.residual, c.kept) << c.reported;
        EXPECT_EQ(device->drive_info.lastCommandResidual, c.kept) << c.reported;
    }

    // A request the kernel refused moved nothing.
    state.answer = [](unsigned long, void*) {
        errno = EIO;
        return -1;
    };
    ScsiIoCtx refused = inquiry_Context(data, sizeof(data));
    EXPECT_EQ(send_IO(&refused), STATUS_OS_PASSTHROUGH_FAILURE);
    // The residual is the full 512 bytes, so a caller working out the length received gets 0.
    EXPECT_EQ(refused.residual, sizeof(data));
    EXPECT_EQ(device->drive_info.lastCommandResidual, sizeof(data));
}

TEST_F(CommandIssue, DelayFollowsEverySgCommandButNotTheNVMeInterface)
{
    device->commandDelayMs = 100;
    ScsiIoCtx ctx = inquiry_Context(nullptr, 0);
    ASSERT_EQ(send_IO(&ctx), STATUS_SUCCESS);
    // 100 ms in nanoseconds. The sum runs on through the test, so the same value further down
    // means that the second call added no sleep.
    EXPECT_EQ(state.slept, UINT64_C(100000000));
    // INQUIRY of an NVMe drive is answered from its identify data, in this
    // process: no command, no delay.
    device->drive_info.interfaceType = NVME_INTERFACE;
    device->drive_info.IdentifyData.nvme.ctrl.vid = 0x1B36;
    EXPECT_EQ(send_IO(&ctx), STATUS_SUCCESS);
    EXPECT_EQ(state.slept, UINT64_C(100000000));
}

TEST_F(CommandIssue, RaidAndUnknownInterfaces)
{
    ScsiIoCtx ctx = inquiry_Context(nullptr, 0);
    device->drive_info.interfaceType = RAID_INTERFACE;
    device->verbosityLevel = 1;
    testing::internal::CaptureStdout();
    // Without an issue_io callback a RAID device cannot send anything. Once one is set below, its
    // result is returned as it is.
    EXPECT_EQ(send_IO(&ctx), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No Raid PassThrough IO Routine present for this device\n");
    device->issue_io = [](ScsiIoCtx*) -> opStatus { return STATUS_ABORTED; };
    EXPECT_EQ(send_IO(&ctx), STATUS_ABORTED);
    device->drive_info.interfaceType = MMC_INTERFACE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_IO(&ctx), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Target Device does not have a valid interface 6\n");
    // None of the three calls reached the kernel, not even the one that returned the callback's
    // status.
    EXPECT_TRUE(state.requests.empty());
}

TEST_F(CommandIssue, NVMeRoutesByCommandKind)
{
    device->drive_info.interfaceType = NVME_INTERFACE;
    device->drive_info.deviceBlockSize = 512;
    alignas(8) uint8_t buffer[4096] = {};

    nvmeCmdCtx logPage{};
    logPage.device = device.get();
    logPage.commandType = NVM_ADMIN_CMD;
    logPage.cmd.adminCmd.opcode = 0x02;
    logPage.cmd.adminCmd.nsid = 0xFFFFFFFF;
    logPage.cmd.adminCmd.addr = reinterpret_cast<uintptr_t>(buffer);
    // The upper half, 7Fh, is the dword count less one: 128 dwords of 4 bytes are the 512 bytes
    // given as dataSize. The low byte is the log page, 02h.
    logPage.cmd.adminCmd.cdw10 = 0x007F0002;
    logPage.ptrData = buffer;
    logPage.dataSize = 512;
    state.answer = [](unsigned long, void* argument) {
        static_cast<nvme_admin_cmd*>(argument)->result = 0xCAFE;
        return 0;
    };
    ASSERT_EQ(send_NVMe_IO(&logPage), STATUS_SUCCESS);
    EXPECT_EQ(state.requests.back(), static_cast<unsigned long>(NVME_IOCTL_ADMIN_CMD));
    EXPECT_EQ(state.lastAdmin.opcode, 0x02);
    EXPECT_EQ(state.lastAdmin.cdw10, 0x007F0002U);
    EXPECT_EQ(state.lastAdmin.data_len, 512U);
    // Neither the command nor the device sets a timeout, so the default of 15 seconds applies, as
    // it does for SCSI.
    EXPECT_EQ(state.lastAdmin.timeout_ms, 15000U);
    EXPECT_TRUE(logPage.commandCompletionData.dw0Valid);
    EXPECT_EQ(logPage.commandCompletionData.dw0, 0xCAFEU);
    // Completion dword 3 is made from the ioctl's return value, so a 0 from the kernel is a valid
    // status and not a missing one.
    EXPECT_TRUE(logPage.commandCompletionData.dw3Valid);
    EXPECT_EQ(logPage.commandCompletionData.dw3, 0U);

    nvmeCmdCtx read{};
    read.device = device.get();
    read.commandType = NVM_CMD;
    read.cmd.nvmCmd.opcode = 0x02;
    read.cmd.nvmCmd.cdw10 = 0x89ABCDEF;
    read.cmd.nvmCmd.cdw11 = 0x01;
    // The low 16 bits are the block count less one, so 7 means 8 blocks of 512 bytes, just the
    // 4096 of the buffer. The upper 16 bits become the control field, 4000h.
    read.cmd.nvmCmd.cdw12 = 0x40000007;   // FUA, 8 blocks
    read.cmd.nvmCmd.cdw15 = 0xFFFF1234;
    read.ptrData = buffer;
    read.dataSize = 4096;
    state.answer = nullptr;
    ASSERT_EQ(send_NVMe_IO(&read), STATUS_SUCCESS);
    EXPECT_EQ(state.requests.back(), static_cast<unsigned long>(NVME_IOCTL_SUBMIT_IO));
    // cdw11 supplies the upper 32 bits of the start block and cdw10 the lower.
    EXPECT_EQ(state.lastUserIo.slba, UINT64_C(0x189ABCDEF));
    EXPECT_EQ(state.lastUserIo.nblocks, 7);
    EXPECT_EQ(state.lastUserIo.control, 0x4000);
    EXPECT_EQ(state.lastUserIo.apptag, 0x1234);
    EXPECT_EQ(state.lastUserIo.appmask, 0xFFFF);
    // The kernel's nvme_user_io has no result field, so dword 0 cannot be known after this ioctl
    // and must not be marked valid.
    EXPECT_FALSE(read.commandCompletionData.dw0Valid);

    nvmeCmdCtx flush{};
    flush.device = device.get();
    flush.commandType = NVM_CMD;
    // Opcode 00h moves no data and goes through the general I/O ioctl, whereas the read above used
    // the submit ioctl with its block fields.
    flush.cmd.nvmCmd.opcode = 0x00;
    flush.cmd.nvmCmd.nsid = 1;
    flush.timeout = 4294967295U;   // "no limit" stays the largest timeout
    ASSERT_EQ(send_NVMe_IO(&flush), STATUS_SUCCESS);
    EXPECT_EQ(state.requests.back(), static_cast<unsigned long>(NVME_IOCTL_IO_CMD));
    EXPECT_EQ(state.lastPassthru.nsid, 1U);
    EXPECT_EQ(state.lastPassthru.timeout_ms, UINT32_MAX);
    // Seconds become milliseconds up to the largest value 32 bits hold.
    for (const auto& [seconds, milliseconds] :
         {std::pair<uint32_t, uint32_t>{4294966, 4294966000U}, {4294967, UINT32_MAX}, {0, 15000}})
    {
        flush.timeout = seconds;
        ASSERT_EQ(send_NVMe_IO(&flush), STATUS_SUCCESS);
        EXPECT_EQ(state.lastPassthru.timeout_ms, milliseconds) << seconds;
    }

    // Copied from a command that has just succeeded, so only the command type can be the cause of
    // the refusal.
    nvmeCmdCtx unknown = flush;
    unknown.commandType = NVM_UNKNOWN_CMD_SET;
    EXPECT_EQ(send_NVMe_IO(&unknown), STATUS_BAD_PARAMETER);
    EXPECT_EQ(send_NVMe_IO(nullptr), STATUS_BAD_PARAMETER);
}

TEST_F(CommandIssue, NVMeReadLargerThanItsBufferIsRefused)
{
    device->drive_info.deviceBlockSize = 4096;
    alignas(8) uint8_t buffer[4096] = {};
    nvmeCmdCtx read{};
    read.device = device.get();
    read.commandType = NVM_CMD;
    read.cmd.nvmCmd.opcode = 0x02;
    read.cmd.nvmCmd.cdw12 = 1;   // two blocks: 8192 bytes
    read.ptrData = buffer;
    read.dataSize = sizeof(buffer);
    // nvme_user_io carries a block count but no byte length, so the kernel would write all 8192
    // bytes through the pointer. The size must therefore be checked before sending.
    EXPECT_EQ(send_NVMe_IO(&read), STATUS_BAD_PARAMETER);
    // With an unknown block size the length of one block works out as 0 bytes, which would fit any
    // buffer, so this case needs a refusal of its own.
    device->drive_info.deviceBlockSize = 0;   // namespace not identified
    read.cmd.nvmCmd.cdw12 = 0;
    EXPECT_EQ(send_NVMe_IO(&read), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(state.requests.empty());
}

TEST_F(CommandIssue, NVMeReturnsWhatTheDriveAnswered)
{
    nvmeCmdCtx identify{};
    identify.device = device.get();
    identify.commandType = NVM_ADMIN_CMD;
    identify.cmd.adminCmd.opcode = 0x06;
    state.answer = [](unsigned long, void*) { return 0x4002; };   // DNR, invalid field
    EXPECT_EQ(send_NVMe_IO(&identify), STATUS_COMMAND_FAILURE);
    // The status field sits in bits 31:17 of dword 3, so 4002h is stored as 80040000h.
    EXPECT_EQ(identify.commandCompletionData.dw3, 0x4002U << 17);

    state.answer = [](unsigned long, void*) {
        errno = EINTR;
        return -1;
    };
    device->commandDelayMs = 7;
    nvmeCmdCtx refused = identify;
    // The copy brings along the completion data of the first command. It is cleared so that a
    // dw3Valid left over from there cannot hide or fake the result.
    refused.commandCompletionData = {};
    EXPECT_EQ(send_NVMe_IO(&refused), STATUS_OS_PASSTHROUGH_FAILURE);
    EXPECT_FALSE(refused.commandCompletionData.dw3Valid);
    EXPECT_EQ(device->os_info.lastRecordedError, EINTR);
    // The command delay of 7 ms is kept even when the ioctl was refused.
    EXPECT_EQ(state.slept, UINT64_C(7000000));
}

TEST_F(CommandIssue, ResetsWaitWhileBusyButNotForever)
{
    int busyAnswers = 3;
    state.answer = [&busyAnswers](unsigned long, void* argument) {
        // The counter is only reached for SG_SCSI_RESET_NOTHING, so the reset itself uses up none
        // of the busy answers. Three busy polls and one that succeeds give the four zeros expected
        // below.
        if (*static_cast<int*>(argument) == SG_SCSI_RESET_NOTHING && busyAnswers-- > 0)
        {
            errno = EBUSY;
            return -1;
        }
        return 0;
    };
    EXPECT_EQ(os_Reset_Device(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(state.resetValues, (std::vector<int>{SG_SCSI_RESET_DEVICE, 0, 0, 0, 0}));

    state.resetValues.clear();
    state.answer = [](unsigned long, void* argument) {
        if (*static_cast<int*>(argument) == SG_SCSI_RESET_NOTHING)
        {
            errno = EBUSY;
            return -1;
        }
        return 0;
    };
    EXPECT_EQ(os_Reset_Bus(device.get()), STATUS_OS_COMMAND_BLOCKED);
    EXPECT_EQ(state.resetValues.front(), SG_SCSI_RESET_BUS);
    // One reset and at most 600 polls. The scripted sleep lets this wait run out without any real
    // delay.
    EXPECT_LE(state.resetValues.size(), 601U);

    struct Case
    {
        int error;
        opStatus expected;
    };
    for (const Case& c : {Case{97, STATUS_OS_COMMAND_NOT_AVAILABLE}, Case{EACCES, STATUS_OS_COMMAND_BLOCKED}})
    {
        // Here the reset itself is refused, not a later poll, and errno picks the status.
        state.answer = [&c](unsigned long, void*) {
            errno = c.error;
            return -1;
        };
        EXPECT_EQ(os_Reset_Host(device.get()), c.expected);
    }
}

TEST_F(CommandIssue, NVMeResetUsesTheControllerNode)
{
    snprintf(device->os_info.name, sizeof(device->os_info.name), "/dev/nvme12n1");
    EXPECT_EQ(linux_NVMe_Reset(device.get(), false), STATUS_SUCCESS);
    // The namespace part n1 is dropped and the controller's node is opened, once; the reset goes
    // to that and not to the namespace.
    EXPECT_EQ(state.openedNodes, std::vector<std::string>{"/dev/nvme12"});
    EXPECT_EQ(state.requests.back(), static_cast<unsigned long>(NVME_IOCTL_RESET));
    EXPECT_EQ(linux_NVMe_Reset(device.get(), true), STATUS_SUCCESS);
    EXPECT_EQ(state.requests.back(), static_cast<unsigned long>(NVME_IOCTL_SUBSYS_RESET));

    // Each name breaks the pattern in one place: no namespace part, no digits after the n, another
    // kind of device, and no controller number. None of them may lead to a reset.
    for (const char* name : {"/dev/nvme0", "/dev/nvme0n", "/dev/sg1", "/dev/nvmeXn1"})
    {
        snprintf(device->os_info.name, sizeof(device->os_info.name), "%s", name);
        EXPECT_EQ(linux_NVMe_Reset(device.get(), false), STATUS_FAILURE) << name;
    }
}
} // namespace
