// The answers one run remembers: a question asked twice reaches the drive
// once, a refusal is remembered as such, a command that may change the drive
// makes it ask again, SMART READ DATA is asked again after five seconds, an
// ATA answer that came back short is asked again, and nothing is remembered
// unless the opener asked for it. A question another one already answered is
// not sent either: an operation the target does not know, a mode page it
// refused by its code, INQUIRY data it gave whole.
#include "ata_cmds.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "scsi_answer_memo.h"
#include "scsi_cmds.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"
#include "time_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace
{
class AnswerMemo : public testing::Test, public sim::DeviceBench
{
protected:
    AnswerMemo() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    // Adds the drive and opens it: the host's first drive is /dev/sg0, the
    // next /dev/sg1 and so on.
    tDevice& open_Remembering(sim::SimDriveSpec spec, size_t node = 0)
    {
        tDevice& opened = open(std::move(spec), "/dev/sg" + std::to_string(node));
        opened.deviceFlags |= REMEMBER_ANSWERS;
        return opened;
    }

    // How many commands with this CDB byte 0 the drive received.
    size_t sent(uint8_t opcode, sim::Protocol protocol = sim::Protocol::Scsi) const
    {
        return sim::commands_Sent(drive->log, protocol, {opcode});
    }
};

TEST_F(AnswerMemo, AQuestionAskedTwiceReachesTheDriveOnce)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    std::array<uint8_t, 96> first{};
    std::array<uint8_t, 96> second{};
    ASSERT_EQ(scsi_Inquiry(&opened, first.data(), 96, 0, false, false), STATUS_SUCCESS);
    ASSERT_EQ(scsi_Inquiry(&opened, second.data(), 96, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x12), 1U);
    EXPECT_EQ(first, second);
    // Another length is another question.
    ASSERT_EQ(scsi_Inquiry(&opened, second.data(), 36, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x12), 2U);
}

TEST_F(AnswerMemo, ARefusalIsRememberedAsARefusal)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    std::array<uint8_t, 64> page{};
    const opStatus refused = scsi_Inquiry(&opened, page.data(), 64, 0xC7, true, false);   // a page it lacks
    ASSERT_NE(refused, STATUS_SUCCESS);
    const uint8_t senseKey = opened.drive_info.lastCommandSenseData[2] & 0x0F;
    std::fill(std::begin(opened.drive_info.lastCommandSenseData), std::end(opened.drive_info.lastCommandSenseData), 0);
    EXPECT_EQ(scsi_Inquiry(&opened, page.data(), 64, 0xC7, true, false), refused);
    EXPECT_EQ(opened.drive_info.lastCommandSenseData[2] & 0x0F, senseKey);
    EXPECT_EQ(sent(0x12), 1U);
}

TEST_F(AnswerMemo, ACommandThatMayChangeTheDriveMakesItAskAgain)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    std::array<uint8_t, 32> capacity{};
    ASSERT_EQ(scsi_Read_Capacity_16(&opened, capacity.data(), 32), STATUS_SUCCESS);
    std::array<uint8_t, 96> inquiry{};
    ASSERT_EQ(scsi_Inquiry(&opened, inquiry.data(), 96, 0, false, false), STATUS_SUCCESS);   // only reads
    ASSERT_EQ(scsi_Read_Capacity_16(&opened, capacity.data(), 32), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x9E), 1U);
    (void)scsi_Synchronize_Cache_10(&opened, false, 0, 0, 0);   // any status: it was sent
    ASSERT_EQ(scsi_Read_Capacity_16(&opened, capacity.data(), 32), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x9E), 2U);
}

TEST_F(AnswerMemo, SmartDataIsAskedAgainAfterFiveSeconds)
{
    tDevice& opened = open_Remembering(sim::nas_Sata_Hdd());
    std::array<uint8_t, 512> data{};
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_SMART_CMD, sim::Protocol::Ata), 1U);
    sleep_Milliseconds(4900);
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_SMART_CMD, sim::Protocol::Ata), 1U);
    sleep_Milliseconds(100);   // five seconds to the nanosecond: still the same answer
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_SMART_CMD, sim::Protocol::Ata), 1U);
    sleep_Nanoseconds(1);
    ASSERT_EQ(ata_SMART_Read_Data(&opened, data.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_SMART_CMD, sim::Protocol::Ata), 2U);
}

TEST_F(AnswerMemo, NothingIsRememberedUnlessTheOpenerAsks)
{
    tDevice& opened = open(sim::nas_Sas_Hdd(), "/dev/sg0");
    std::array<uint8_t, 96> inquiry{};
    ASSERT_EQ(scsi_Inquiry(&opened, inquiry.data(), 96, 0, false, false), STATUS_SUCCESS);
    ASSERT_EQ(scsi_Inquiry(&opened, inquiry.data(), 96, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x12), 2U);
}
} // namespace

namespace
{
TEST_F(AnswerMemo, TheObsoleteDeviceBitsMakeNoOtherQuestion)
{
    tDevice& opened = open_Remembering(sim::nas_Sata_Hdd());
    std::array<uint8_t, 512> identify{};
    opened.drive_info.ata_Options.noLegacyDeviceHeadBits = false;   // device register A0h
    ASSERT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    opened.drive_info.ata_Options.noLegacyDeviceHeadBits = true;    // 00h
    ASSERT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_IDENTIFY, sim::Protocol::Ata), 1U);
    opened.drive_info.ata_Options.isDevice1 = true;                 // 10h: another device
    ASSERT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(sent(ATA_IDENTIFY, sim::Protocol::Ata), 2U);
}
} // namespace

namespace
{
// An ATA command names its length exactly: a short answer is a failed
// command, and the next ask must reach the drive and may get it whole.
TEST_F(AnswerMemo, AShortAtaAnswerIsAskedAgain)
{
    tDevice& opened = open_Remembering(sim::nas_Sata_Hdd());
    for (const uint32_t came : {100U, 511U})   // far short, and one byte short
    {
        SCOPED_TRACE(came);
        opened.answerMemo = tAnswerMemo{};
        drive->log.clear();
        drive->add_Fault(sim::short_Transfer_Fault(came).on_Ata(ATA_IDENTIFY).times(1));
        std::array<uint8_t, 512> identify{};
        EXPECT_NE(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
        EXPECT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
        EXPECT_EQ(ata_Identify(&opened, identify.data(), 512), STATUS_SUCCESS);
        EXPECT_EQ(sent(ATA_IDENTIFY, sim::Protocol::Ata), 2U);   // the whole answer is remembered
    }
}
} // namespace

namespace
{
// Answers the target already gave to another question: an operation it does
// not know refuses every question of that operation (and service action),
// whatever its other fields; no other refusal is taken that far.
TEST_F(AnswerMemo, AnOperationTheTargetDoesNotKnowIsNotAskedAgain)
{
    using tQuestion = opStatus (*)(tDevice&);
    static uint8_t buffer[512];
    const tQuestion logPageList = [](tDevice& d) {
        return scsi_Log_Sense_Cmd(&d, false, 1, 0x00, 0xFF, 0, buffer, 512);
    };
    const tQuestion logPages = [](tDevice& d) { return scsi_Log_Sense_Cmd(&d, false, 1, 0x00, 0x00, 0, buffer, 512); };
    const tQuestion diagnosticPages = [](tDevice& d) {
        return scsi_Receive_Diagnostic_Results(&d, true, 0x00, 512, buffer, 15);
    };
    const tQuestion oneCommand = [](tDevice& d) {
        return scsi_Report_Supported_Operation_Codes(&d, false, 1, 0x04, 0, 264, buffer);
    };
    const tQuestion withServiceAction = [](tDevice& d) {
        return scsi_Report_Supported_Operation_Codes(&d, false, 2, 0x48, 1, 264, buffer);
    };
    const tQuestion identifyingInformation = [](tDevice& d) {
        return scsi_Report_Identifying_Information(&d, 0, 256, 0, buffer);
    };
    struct Case
    {
        const char* what;
        uint8_t senseKey;
        uint8_t asc;
        uint8_t ascq;
        uint8_t refusedOperation;
        tQuestion first;
        tQuestion second;
        uint8_t secondOperation;
        size_t secondReachesTheDrive;
    };
    const Case cases[] = {
        {"the other list of log pages", 0x05, 0x20, 0x00, 0x4D, logPageList, logPages, 0x4D, 0},
        {"the same refused as an invalid field", 0x05, 0x24, 0x00, 0x4D, logPageList, logPages, 0x4D, 1},
        {"the same refused with ASCQ 01h", 0x05, 0x20, 0x01, 0x4D, logPageList, logPages, 0x4D, 1},
        {"another operation", 0x05, 0x20, 0x00, 0x4D, logPageList, diagnosticPages, 0x1C, 1},
        {"the same service action in its other form", 0x05, 0x20, 0x00, 0xA3, oneCommand, withServiceAction, 0xA3, 0},
        {"another service action of the operation code", 0x05, 0x20, 0x00, 0xA3, oneCommand,
         identifyingInformation, 0xA3, 1},
    };
    size_t node = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& opened = open_Remembering(sim::nas_Sas_Hdd(), node++);
        drive->add_Fault(sim::sense_Fault(c.senseKey, c.asc, c.ascq).on_Scsi(c.refusedOperation));
        const opStatus refused = c.first(opened);
        ASSERT_NE(refused, STATUS_SUCCESS);
        const size_t before = sent(c.secondOperation);
        const opStatus second = c.second(opened);
        EXPECT_EQ(sent(c.secondOperation) - before, c.secondReachesTheDrive);
        if (c.secondReachesTheDrive == 0)
        {
            EXPECT_EQ(second, refused);
            EXPECT_EQ(opened.drive_info.lastCommandSenseData[12], c.asc);   // the refusal, as the drive gave it
        }
    }

    // A command that may change the drive forgets the refusal too.
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd(), node);
    drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x4D));
    ASSERT_NE(logPageList(opened), STATUS_SUCCESS);
    (void)scsi_Synchronize_Cache_10(&opened, false, 0, 0, 0);   // any status: it was sent
    ASSERT_NE(logPages(opened), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x4D), 2U);
}

// A mode page the target refused by its page or subpage code is not asked
// again with other page controls or the other MODE SENSE; a refusal that may
// concern the page control, or names no field, is.
TEST_F(AnswerMemo, AModePageRefusedByItsCodeIsNotAskedInAnotherForm)
{
    static uint8_t buffer[64];
    struct Question
    {
        uint8_t page;
        uint8_t subpage;
        uint8_t pageControl;
        bool sixByte;
    };
    const auto ask = [](tDevice& d, const Question& q) {
        return q.sixByte ? scsi_Mode_Sense_6(&d, q.page, 64, q.subpage, false, q.pageControl, buffer)
                         : scsi_Mode_Sense_10(&d, q.page, 64, q.subpage, false, false, q.pageControl, buffer);
    };
    constexpr uint8_t CURRENT = MPC_CURRENT_VALUES;
    constexpr uint8_t DEFAULTS = MPC_DEFAULT_VALUES;
    struct Case
    {
        const char* what;
        bool namesTheField;
        Question first;   // a page or subpage the drive lacks
        Question second;
        size_t secondReachesTheDrive;
    };
    const Case cases[] = {
        {"subpage named, its current values", true, {0x0A, 0x01, DEFAULTS, false}, {0x0A, 0x01, CURRENT, false}, 0},
        {"subpage named, MODE SENSE (6)", true, {0x0A, 0x01, DEFAULTS, false}, {0x0A, 0x01, CURRENT, true}, 0},
        {"page named for its current values, its default values", true, {0x04, 0x00, CURRENT, false},
         {0x04, 0x00, DEFAULTS, false}, 0},
        {"page byte named for its default values, its current values", true, {0x04, 0x00, DEFAULTS, false},
         {0x04, 0x00, CURRENT, false}, 1},
        {"no field named", false, {0x0A, 0x01, DEFAULTS, false}, {0x0A, 0x01, CURRENT, false}, 1},
        {"another subpage of the page", true, {0x0A, 0x01, DEFAULTS, false}, {0x0A, 0x02, CURRENT, false}, 1},
    };
    size_t node = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.namesRefusedModePage = c.namesTheField;
        tDevice& opened = open_Remembering(std::move(spec), node++);
        const opStatus refused = ask(opened, c.first);
        ASSERT_NE(refused, STATUS_SUCCESS);
        const size_t before = sent(0x5A) + sent(0x1A);
        const opStatus second = ask(opened, c.second);
        EXPECT_EQ(sent(0x5A) + sent(0x1A) - before, c.secondReachesTheDrive);
        EXPECT_EQ(second, refused);
    }
}

// A data-in command as the send path hands it to the memory of answers.
ScsiIoCtx data_In(tDevice& device, std::initializer_list<uint8_t> cdb, std::span<uint8_t> data,
                  std::span<uint8_t> sense)
{
    ScsiIoCtx ctx{};
    ctx.device = &device;
    std::copy(cdb.begin(), cdb.end(), ctx.cdb);
    ctx.cdbLength = static_cast<uint8_t>(cdb.size());
    ctx.direction = XFER_DATA_IN;
    ctx.pdata = data.data();
    ctx.dataLength = static_cast<uint32_t>(data.size());
    ctx.psense = sense.data();
    ctx.senseDataSize = static_cast<uint32_t>(sense.size());
    return ctx;
}

// The sense-key specific field pointer decides: the page code (byte 2, bits
// 5-0 by the bit pointer, or the whole byte when the current values were
// asked) or the subpage code (byte 3) of the CDB.
TEST_F(AnswerMemo, TheFieldPointerOfAModePageRefusal)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    struct Case
    {
        const char* what;
        uint8_t specific;   // SKSV, C/D, BPV and the bit pointer (sense byte 15)
        uint8_t fieldPointer;
        uint8_t pageControl;   // of the refused question
        bool refusesTheOtherForm;
    };
    const Case cases[] = {
        {"bit 5 of the page byte", 0xC8 | 5, 2, MPC_DEFAULT_VALUES, true},
        {"bit 6 of the page byte (page control)", 0xC8 | 6, 2, MPC_DEFAULT_VALUES, false},
        {"the page byte, current values asked", 0xC0, 2, MPC_CURRENT_VALUES, true},
        {"the page byte, default values asked", 0xC0, 2, MPC_DEFAULT_VALUES, false},
        {"the subpage byte", 0xC0, 3, MPC_DEFAULT_VALUES, true},
        {"the allocation length", 0xC0, 4, MPC_CURRENT_VALUES, false},
        {"a parameter byte (C/D clear)", 0x80, 2, MPC_CURRENT_VALUES, false},
        {"no sense-key specific field (SKSV clear)", 0x40, 2, MPC_CURRENT_VALUES, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        opened.answerMemo = tAnswerMemo{};
        std::array<uint8_t, 64> data{};
        std::array<uint8_t, SPC3_SENSE_LEN> sense{};
        sense[0] = 0x70;
        sense[2] = 0x05;
        sense[7] = 0x0A;
        sense[12] = 0x24;
        sense[15] = c.specific;
        sense[17] = c.fieldPointer;
        note_Answer(data_In(opened, {0x5A, 0x00, static_cast<uint8_t>(c.pageControl << 6 | 0x0A), 0x01, 0, 0, 0, 0,
                                     64, 0},
                            data, sense),
                    STATUS_SUCCESS);

        // The same page in the other MODE SENSE, with the other page control.
        std::array<uint8_t, SPC3_SENSE_LEN> replayedSense{};
        const uint8_t otherControl = c.pageControl == MPC_CURRENT_VALUES ? MPC_DEFAULT_VALUES : MPC_CURRENT_VALUES;
        ScsiIoCtx other =
            data_In(opened, {0x1A, 0x00, static_cast<uint8_t>(otherControl << 6 | 0x0A), 0x01, 64, 0}, data,
                    replayedSense);
        EXPECT_EQ(replay_Remembered_Answer(other), c.refusesTheOtherForm);
        if (c.refusesTheOtherForm)
        {
            EXPECT_EQ(replayedSense, sense);
        }
    }
}

// INQUIRY data a shorter question got whole, as its own length field says,
// answers a longer question of the same page: the same bytes, the rest zero,
// and the bytes that did not come counted as left over.
TEST_F(AnswerMemo, InquiryDataGivenWholeAnswersALongerQuestion)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    struct Case
    {
        const char* what;
        uint8_t evpdAndCmdDt;   // CDB byte 1 of both questions
        uint8_t page;
        uint16_t statedLength;   // VPD: page length (bytes 2-3); standard: additional length (byte 4)
        uint32_t residual;       // of the 96-byte answer
        uint8_t longerPage;      // the page the longer question asks
        bool answered;
    };
    const Case cases[] = {
        {"a VPD page filling the 96 bytes", 0x01, 0x00, 92, 0, 0x00, true},
        {"a VPD page one byte longer", 0x01, 0x00, 93, 0, 0x00, false},
        {"a VPD page as long as the bytes that came", 0x01, 0x83, 76, 16, 0x83, true},
        {"a VPD page one byte longer than what came", 0x01, 0x83, 77, 16, 0x83, false},
        {"standard data filling the 96 bytes", 0x00, 0x00, 91, 0, 0x00, true},
        {"standard data one byte longer", 0x00, 0x00, 92, 0, 0x00, false},
        {"another page", 0x01, 0x80, 8, 0, 0x83, false},
        {"an INQUIRY CmdDt", 0x02, 0x12, 8, 0, 0x12, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        opened.answerMemo = tAnswerMemo{};
        std::array<uint8_t, 96> shortAnswer{};
        for (size_t i = 0; i < shortAnswer.size(); ++i)
        {
            shortAnswer[i] = static_cast<uint8_t>(0xA0 + i);
        }
        if ((c.evpdAndCmdDt & 0x01) != 0)
        {
            shortAnswer[2] = static_cast<uint8_t>(c.statedLength >> 8);
            shortAnswer[3] = static_cast<uint8_t>(c.statedLength);
        }
        else
        {
            shortAnswer[4] = static_cast<uint8_t>(c.statedLength);
        }
        std::array<uint8_t, SPC3_SENSE_LEN> sense{};
        ScsiIoCtx shorter = data_In(opened, {0x12, c.evpdAndCmdDt, c.page, 0x00, 96, 0x00}, shortAnswer, sense);
        shorter.residual = c.residual;
        note_Answer(shorter, STATUS_SUCCESS);

        std::array<uint8_t, 255> longAnswer{};
        longAnswer.fill(0x55);
        ScsiIoCtx longer = data_In(opened, {0x12, c.evpdAndCmdDt, c.longerPage, 0x00, 255, 0x00}, longAnswer, sense);
        ASSERT_EQ(replay_Remembered_Answer(longer), c.answered);
        if (c.answered)
        {
            EXPECT_TRUE(std::equal(shortAnswer.begin(), shortAnswer.end(), longAnswer.begin()));
            EXPECT_TRUE(std::all_of(longAnswer.begin() + 96, longAnswer.end(), [](uint8_t b) { return b == 0; }));
            EXPECT_EQ(longer.residual, 255 - 96 + c.residual);
        }
    }

    // On a drive: the supported VPD pages read with 96 bytes, then with 255.
    std::array<uint8_t, 96> first{};
    std::array<uint8_t, 255> second{};
    second.fill(0x55);
    ASSERT_EQ(scsi_Inquiry(&opened, first.data(), 96, 0x00, true, false), STATUS_SUCCESS);
    ASSERT_EQ(scsi_Inquiry(&opened, second.data(), 255, 0x00, true, false), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x12), 1U);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
}
} // namespace

namespace
{
// An answer is kept whole or not at all: one that fills the memo's room is
// kept and given back byte for byte, one a byte longer is asked again.
TEST_F(AnswerMemo, AnAnswerIsKeptOnlyWhenItFitsWhole)
{
    tDevice& opened = open_Remembering(sim::nas_Sas_Hdd());
    for (const size_t length : {REMEMBERED_ANSWER_DATA_BYTES, REMEMBERED_ANSWER_DATA_BYTES + 1})
    {
        SCOPED_TRACE(length);
        opened.answerMemo = tAnswerMemo{};
        std::vector<uint8_t> answer(length);
        for (size_t i = 0; i < length; ++i)
        {
            answer[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        std::array<uint8_t, SPC3_SENSE_LEN> sense{};
        const auto hi = static_cast<uint8_t>(length >> 8);
        const auto lo = static_cast<uint8_t>(length);
        note_Answer(data_In(opened, {0x5A, 0x00, 0x3F, 0x00, 0, 0, 0, hi, lo, 0}, answer, sense), STATUS_SUCCESS);

        std::vector<uint8_t> again(length, 0x55);
        ScsiIoCtx asked = data_In(opened, {0x5A, 0x00, 0x3F, 0x00, 0, 0, 0, hi, lo, 0}, again, sense);
        const bool fits = length <= REMEMBERED_ANSWER_DATA_BYTES;
        ASSERT_EQ(replay_Remembered_Answer(asked), fits);
        if (fits)
        {
            EXPECT_EQ(again, answer);
            EXPECT_EQ(asked.residual, 0U);
        }
    }
}
} // namespace

namespace
{
// An NVMe drive's Identify data is asked once per open: again only after a
// command that may change it, or when the first ask failed.
TEST_F(AnswerMemo, AnNvmeIdentifyIsSentOnce)
{
    tDevice& opened = open(sim::nvme_Ssd(), "/dev/nvme0n1");
    opened.deviceFlags |= REMEMBER_ANSWERS;
    const auto identifies = [this] { return sent(NVME_ADMIN_IDENTIFY, sim::Protocol::NvmeAdmin); };
    std::array<uint8_t, NVME_IDENTIFY_DATA_LEN> first{};
    std::array<uint8_t, NVME_IDENTIFY_DATA_LEN> second{};
    ASSERT_EQ(nvme_Identify(&opened, first.data(), 0, NVME_CNS_CONTROLLER), STATUS_SUCCESS);
    second.fill(0x55);
    ASSERT_EQ(nvme_Identify(&opened, second.data(), 0, NVME_CNS_CONTROLLER), STATUS_SUCCESS);
    EXPECT_EQ(identifies(), 1U);
    EXPECT_EQ(first, second);
    // The namespace is another question; a log page read between keeps both.
    ASSERT_EQ(nvme_Identify(&opened, second.data(), 1, NVME_CNS_NAMESPACE), STATUS_SUCCESS);
    std::array<uint8_t, 512> health{};
    ASSERT_EQ(nvme_Get_SMART_Log_Page(&opened, UINT32_MAX, health.data(), 512), STATUS_SUCCESS);
    ASSERT_EQ(nvme_Identify(&opened, second.data(), 1, NVME_CNS_NAMESPACE), STATUS_SUCCESS);
    ASSERT_EQ(nvme_Identify(&opened, second.data(), 0, NVME_CNS_CONTROLLER), STATUS_SUCCESS);
    EXPECT_EQ(identifies(), 2U);
    EXPECT_EQ(first, second);
    // Another namespace (the drive has one) is asked.
    EXPECT_NE(nvme_Identify(&opened, second.data(), 2, NVME_CNS_NAMESPACE), STATUS_SUCCESS);
    EXPECT_EQ(identifies(), 3U);
    // Set Features may change the drive: the next Identify reaches it.
    nvmeFeaturesCmdOpt cache{};
    cache.fid = NVME_FEATURE_VOLATILE_WRITE_CACHE;
    cache.featSetGetValue = 1;
    (void)nvme_Set_Features(&opened, &cache);   // any status: it was sent
    ASSERT_EQ(nvme_Identify(&opened, second.data(), 0, NVME_CNS_CONTROLLER), STATUS_SUCCESS);
    EXPECT_EQ(identifies(), 4U);
    // A failed Identify is not remembered.
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x06).on_Nvme_Admin(NVME_ADMIN_IDENTIFY).times(1));
    EXPECT_NE(nvme_Identify(&opened, second.data(), 1, NVME_CNS_NAMESPACE), STATUS_SUCCESS);
    EXPECT_EQ(nvme_Identify(&opened, second.data(), 1, NVME_CNS_NAMESPACE), STATUS_SUCCESS);
    EXPECT_EQ(identifies(), 6U);
    // A read keeps the answers; a write may change them (the namespace's
    // utilisation), so the next Identify reaches the drive.
    std::vector<uint8_t> block(opened.drive_info.deviceBlockSize);
    const auto blockBytes = static_cast<uint32_t>(block.size());
    ASSERT_EQ(nvme_Read(&opened, 0, 0, false, false, 0, block.data(), blockBytes), STATUS_SUCCESS);
    ASSERT_EQ(nvme_Identify(&opened, second.data(), 0, NVME_CNS_CONTROLLER), STATUS_SUCCESS);
    EXPECT_EQ(identifies(), 6U);
    ASSERT_EQ(nvme_Write(&opened, 0, 0, false, false, 0, 0, block.data(), blockBytes), STATUS_SUCCESS);
    ASSERT_EQ(nvme_Identify(&opened, second.data(), 0, NVME_CNS_CONTROLLER), STATUS_SUCCESS);
    EXPECT_EQ(identifies(), 7U);
    // Only a whole Identify buffer takes a remembered answer (or leaves one):
    // a shorter one is sent, and nothing is written past it.
    std::vector<uint8_t> shorter(NVME_IDENTIFY_DATA_LEN, 0x55);
    nvmeCmdCtx partial{};
    partial.device = &opened;
    partial.commandType = NVM_ADMIN_CMD;
    partial.commandDirection = XFER_DATA_IN;
    partial.cmd.adminCmd.opcode = NVME_ADMIN_IDENTIFY;
    partial.cmd.adminCmd.cdw10 = NVME_CNS_CONTROLLER;
    partial.ptrData = shorter.data();
    partial.dataSize = NVME_IDENTIFY_DATA_LEN - 1;
    (void)nvme_Send_Command(&opened, &partial);   // any status: it was sent
    EXPECT_EQ(identifies(), 8U);
    EXPECT_EQ(shorter.back(), 0x55);

    // Nothing is remembered unless the opener asked for it.
    tDevice& plain = open("/dev/nvme0n1");
    ASSERT_EQ(nvme_Identify(&plain, first.data(), 0, NVME_CNS_CONTROLLER), STATUS_SUCCESS);
    ASSERT_EQ(nvme_Identify(&plain, first.data(), 0, NVME_CNS_CONTROLLER), STATUS_SUCCESS);
    EXPECT_EQ(identifies(), 2U);
}
} // namespace
