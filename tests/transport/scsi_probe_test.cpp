// What INQUIRY, MODE SENSE, LOG SENSE and REPORT SUPPORTED OPERATION CODES
// learn about a target from its answers, and the operation-code question.
#include "scsi_cmds.h"

#include "scripted_sg.h"

#include <string>
#include <vector>

namespace
{
// ILLEGAL REQUEST in fixed format, optionally with a field pointer into the CDB.
std::vector<uint8_t> illegal_Request(uint8_t asc, int cdbByte = -1, int bitPointer = -1, bool inCdb = true)
{
    std::vector<uint8_t> sense = fixed_Sense(0x05, asc, 0x00);
    if (cdbByte >= 0)
    {
        sense[15] = static_cast<uint8_t>(0x80 | (inCdb ? 0x40 : 0) | (bitPointer >= 0 ? 0x08 | bitPointer : 0));
        sense[16] = 0;
        sense[17] = static_cast<uint8_t>(cdbByte);
    }
    return sense;
}
const std::vector<uint8_t> INVALID_OPCODE = illegal_Request(0x20);
const std::vector<uint8_t> INVALID_FIELD = illegal_Request(0x24);

sgAnswer rejected(const std::vector<uint8_t>& sense)
{
    sgAnswer answer;
    answer.sense = sense;
    return answer;
}

class ScsiProbing : public ScriptedSg
{
protected:
    passthroughHacks& hacks() { return device->drive_info.passThroughHackSet; }

    // Every command is answered with this sense (empty: success).
    void answer_With(const std::vector<uint8_t>& sense)
    {
        respond = [sense](const sgRequest&) { return rejected(sense); };
    }

    opStatus mode_Sense_6(uint8_t subpage = 0)
    {
        return scsi_Mode_Sense_6(device.get(), 0x08, 64, subpage, false, MPC_CURRENT_VALUES, buffer);
    }
    opStatus mode_Sense_10(uint8_t subpage = 0)
    {
        return scsi_Mode_Sense_10(device.get(), 0x08, 64, subpage, false, false, MPC_CURRENT_VALUES, buffer);
    }
    opStatus log_Sense(uint8_t page, uint8_t subpage)
    {
        return scsi_Log_Sense_Cmd(device.get(), false, LPC_CUMULATIVE_VALUES, page, subpage, 0, buffer, 64);
    }
    opStatus vpd(uint8_t page) { return scsi_Inquiry(device.get(), buffer, 64, page, true, false); }

    uint8_t buffer[512] = {};
};

TEST_F(ScsiProbing, StandardInquiryIsKeptWithItsScsiVersion)
{
    struct Case
    {
        uint8_t versionByte;
        uint8_t scsiVersion;
    };
    const Case cases[] = {{0x83, 3}, {0x0A, 10}, {0x07, 7}, {0x80, 2}, {0x81, 1}, {0x82, 2}, {0x84, 4},
                          {0x41, 1}, {0x4C, 12}, {0x8A, 10}, {0x06, 6}, {0x0D, 0x0D}, {0x45, 0x45}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.versionByte));
        respond = [&c](const sgRequest&) {
            sgAnswer a;
            a.data = std::vector<uint8_t>(96, 0x20);
            a.data[0] = 0x00;
            a.data[2] = c.versionByte;
            return a;
        };
        ASSERT_EQ(scsi_Inquiry(device.get(), buffer, 96, 0, false, false), STATUS_SUCCESS);
        EXPECT_EQ(device->drive_info.scsiVersion, c.scsiVersion);
        EXPECT_EQ(device->drive_info.scsiVpdData.inquiryData[2], c.versionByte);
    }
    EXPECT_EQ(requests.back().cdb, (std::vector<uint8_t>{0x12, 0x00, 0x00, 0x00, 0x60, 0x00}));

    // An INQUIRY straight into the record's own copy is not copied onto itself.
    uint8_t* own = device->drive_info.scsiVpdData.inquiryData;
    ASSERT_EQ(scsi_Inquiry(device.get(), own, INQ_RETURN_DATA_LENGTH, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(own[2], 0x45);

    // A short standard INQUIRY only replaces the bytes it returned.
    respond = [](const sgRequest&) {
        sgAnswer a;
        a.data = {0x00, 0x00, 0x06, 0x02, 0x1F, 0x00, 0x00, 0x00};
        return a;
    };
    ASSERT_EQ(scsi_Inquiry(device.get(), buffer, 8, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.scsiVersion, 6);
    EXPECT_EQ(own[8], 0x20);
}

// A standard INQUIRY of 96 bytes that moves fewer: the record keeps the bytes
// that came back and none of the rest (neither the caller's buffer nor an
// older answer); without byte 2 the SCSI version stays as it was.
TEST_F(ScsiProbing, AShortStandardInquiryKeepsOnlyTheBytesReturned)
{
    uint8_t* own = device->drive_info.scsiVpdData.inquiryData;
    std::fill(own, own + INQ_RETURN_DATA_LENGTH, 0x20);
    device->drive_info.scsiVersion = 4;
    std::vector<uint8_t> answer(96, 0x41);
    answer[2] = 0x06;
    uint32_t moved = 8;
    respond = [&answer, &moved](const sgRequest& r) {
        sgAnswer a;
        a.data = answer;
        a.residual = r.length - moved;
        return a;
    };
    ASSERT_EQ(scsi_Inquiry(device.get(), buffer, 96, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.scsiVersion, 6);
    EXPECT_EQ(std::vector<uint8_t>(own, own + 8), std::vector<uint8_t>(answer.begin(), answer.begin() + 8));
    EXPECT_EQ(std::vector<uint8_t>(own + 8, own + INQ_RETURN_DATA_LENGTH), std::vector<uint8_t>(88, 0));

    device->drive_info.scsiVersion = 4;
    answer[2] = 0x07;
    moved = 2;
    ASSERT_EQ(scsi_Inquiry(device.get(), buffer, 96, 0, false, false), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.scsiVersion, 4);
}

TEST_F(ScsiProbing, VpdFailuresSetNoVpdUnlessAPageWasEverRead)
{
    // The supported-pages page refused, no unit serial number known: no VPD at all.
    answer_With(INVALID_FIELD);
    EXPECT_EQ(vpd(0x00), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(hacks().NVPD);

    // With the serial number page known to work, five failures are needed.
    device = std::make_unique<tDevice>();
    device->drive_info.interfaceType = SCSI_INTERFACE;
    device->os_info.fileDescriptor = 5;
    hacks().UNA = true;
    for (int i = 1; i <= 4; ++i)
    {
        vpd(0x00);
        EXPECT_FALSE(hacks().NVPD) << i;
    }
    vpd(0x83);
    EXPECT_TRUE(hacks().NVPD);
    EXPECT_EQ(hacks().vpdInquiryFailures, 5);

    // One success makes every later failure harmless.
    device = std::make_unique<tDevice>();
    device->drive_info.interfaceType = SCSI_INTERFACE;
    device->os_info.fileDescriptor = 5;
    answer_With({});
    ASSERT_EQ(vpd(0x80), STATUS_SUCCESS);
    answer_With(INVALID_FIELD);
    for (int i = 0; i < 8; ++i)
    {
        vpd(0x00);
    }
    EXPECT_FALSE(hacks().NVPD);
    EXPECT_EQ(hacks().vpdInquirySuccesses, 1);
}

TEST_F(ScsiProbing, VpdFieldPointerAtEvpdByteSetsNoVpd)
{
    answer_With(illegal_Request(0x24, 1, 0));
    vpd(0x80);
    EXPECT_TRUE(hacks().NVPD);
    EXPECT_EQ(hacks().vpdInquiryFailures, 0);

    // A field pointer elsewhere teaches nothing; another sense key neither.
    device->drive_info.passThroughHackSet = {};
    answer_With(illegal_Request(0x24, 2));
    vpd(0x80);
    answer_With(fixed_Sense(0x04, 0x44, 0x00));
    vpd(0x00);
    EXPECT_FALSE(hacks().NVPD);
    EXPECT_EQ(hacks().vpdInquiryFailures, 0);
}

TEST_F(ScsiProbing, ModeSense6RejectionsSetNoModePagesOnTheEighth)
{
    answer_With(INVALID_FIELD);
    for (int i = 1; i <= 7; ++i)
    {
        EXPECT_EQ(mode_Sense_6(), STATUS_NOT_SUPPORTED);
    }
    EXPECT_FALSE(hacks().NMP);
    mode_Sense_6();
    EXPECT_TRUE(hacks().NMP);
    EXPECT_EQ(hacks().modeSense6InvalidFieldCount, 8);

    // Seven rejections are not enough, whatever follows them: an unknown
    // operation code, or eight rejections of MODE SENSE(10).
    device->drive_info.passThroughHackSet = {};
    for (int i = 1; i <= 7; ++i)
    {
        mode_Sense_6();
    }
    answer_With(INVALID_OPCODE);
    mode_Sense_6();
    EXPECT_FALSE(hacks().NMP);
    answer_With(INVALID_FIELD);
    for (int i = 1; i <= 8; ++i)
    {
        mode_Sense_10();
    }
    EXPECT_FALSE(hacks().NMP);
    // An eighth rejection of MODE SENSE(6) with them is.
    mode_Sense_6();
    EXPECT_TRUE(hacks().NMP);

    // A field pointer at the subpage byte means no subpages, not no pages.
    device->drive_info.passThroughHackSet = {};
    answer_With(illegal_Request(0x24, 3));
    mode_Sense_6(0x01);
    EXPECT_TRUE(hacks().NMSP);
    EXPECT_FALSE(hacks().NMP);
    EXPECT_EQ(hacks().modeSense6InvalidFieldCount, 0);
}

TEST_F(ScsiProbing, ModeSense10RejectionLearnsToUseModeSense6)
{
    answer_With({});
    ASSERT_EQ(mode_Sense_6(), STATUS_SUCCESS);
    EXPECT_EQ(hacks().modeSense6Successes, 1);
    EXPECT_EQ(hacks().modeSense6NoSubpageSuccesses, 1);
    answer_With(INVALID_FIELD);
    mode_Sense_10(0);
    EXPECT_TRUE(hacks().useModeSense6ForPages);
    EXPECT_FALSE(hacks().MP6);

    // Asked with a subpage, eight rejections make it a 6-byte-only target.
    device->drive_info.passThroughHackSet = {};
    answer_With({});
    mode_Sense_6(0x01);
    answer_With(INVALID_FIELD);
    for (int i = 0; i < 7; ++i)
    {
        mode_Sense_10(0x01);
    }
    EXPECT_FALSE(hacks().MP6);
    mode_Sense_10(0x01);
    EXPECT_TRUE(hacks().MP6);

    // An unknown MODE SENSE(10) on a target that never answered it.
    device->drive_info.passThroughHackSet = {};
    answer_With(INVALID_OPCODE);
    mode_Sense_10();
    EXPECT_TRUE(hacks().MP6);
}

TEST_F(ScsiProbing, LogSenseRejectionsSetNoLogPagesOrSubpages)
{
    struct Case
    {
        std::string name;
        std::vector<uint8_t> sense;
        uint8_t page;
        uint8_t subpage;
        int times;
        bool NLP;
        bool NLPS;
    };
    const Case cases[] = {
        {"supported subpages refused", INVALID_FIELD, 0x00, 0xFF, 1, false, true},
        {"supported pages refused", INVALID_FIELD, 0x00, 0x00, 1, true, false},
        {"four refusals of a page", INVALID_FIELD, 0x2F, 0x00, 4, false, false},
        {"five refusals of a page", INVALID_FIELD, 0x2F, 0x00, 5, true, false},
        {"unknown command", INVALID_OPCODE, 0x2F, 0x00, 1, true, false},
        {"field pointer at the subpage byte", illegal_Request(0x24, 3), 0x0D, 0x01, 1, false, true},
        {"field pointer at the page byte", illegal_Request(0x24, 2), 0x0D, 0x01, 1, false, false},
        {"field pointer in the data", illegal_Request(0x24, 3, -1, false), 0x0D, 0x01, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->drive_info.passThroughHackSet = {};
        answer_With(c.sense);
        for (int i = 0; i < c.times; ++i)
        {
            log_Sense(c.page, c.subpage);
        }
        EXPECT_EQ(hacks().NLP, c.NLP);
        EXPECT_EQ(hacks().NLPS, c.NLPS);
    }

    // A target that answered LOG SENSE once is never marked by refusals.
    device->drive_info.passThroughHackSet = {};
    answer_With({});
    ASSERT_EQ(log_Sense(0x00, 0x00), STATUS_SUCCESS);
    answer_With(INVALID_FIELD);
    log_Sense(0x00, 0xFF);
    log_Sense(0x00, 0x00);
    EXPECT_FALSE(hacks().NLP);
    EXPECT_FALSE(hacks().NLPS);
}

TEST_F(ScsiProbing, SupportedOperationCodesRejectionsClearTheRefusedForm)
{
    struct Case
    {
        std::string name;
        std::vector<uint8_t> sense;
        bool returnTimeouts;
        uint8_t reportingOptions;
        bool NRSUPOP;
        bool SUPSOP;
        bool REPALLOP;
    };
    const Case cases[] = {
        {"unknown command", INVALID_OPCODE, false, 1, true, true, true},
        {"one-command form refused", INVALID_FIELD, false, 1, false, false, true},
        {"all-commands form refused", INVALID_FIELD, false, 0, false, true, false},
        {"pointer at the options bits", illegal_Request(0x24, 2, 2), true, 2, false, false, true},
        {"pointer at RCTD with timeouts asked", illegal_Request(0x24, 2, 7), true, 2, false, true, true},
        {"pointer at byte 2 without timeouts asked", illegal_Request(0x24, 2), false, 0, false, true, false},
        {"pointer elsewhere", illegal_Request(0x24, 3), false, 1, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->drive_info.passThroughHackSet = {};
        hacks().SUPSOP = true;
        hacks().REPALLOP = true;
        answer_With(c.sense);
        (void)scsi_Report_Supported_Operation_Codes(device.get(), c.returnTimeouts, c.reportingOptions, 0x28, 0, 64,
                                                    buffer);
        EXPECT_EQ(hacks().NRSUPOP, c.NRSUPOP);
        EXPECT_EQ(hacks().SUPSOP, c.SUPSOP);
        EXPECT_EQ(hacks().REPALLOP, c.REPALLOP);
    }
    EXPECT_EQ(requests.back().cdb, (std::vector<uint8_t>{0xA3, 0x0C, 0x01, 0x28, 0, 0, 0, 0, 0, 64, 0, 0}));
}

class OperationCodeSupport : public ScsiProbing
{
protected:
    // A target that answers INQUIRY CmdDt (or not) and REPORT SUPPORTED
    // OPERATION CODES (or not); CmdDt replies carry `usageLength` in byte 5.
    void target(bool cmdDtWorks, bool reportWorks, uint8_t usageLength = 4)
    {
        respond = [=](const sgRequest& r) {
            sgAnswer a;
            const bool cmdDt = r.cdb[0] == 0x12 && (r.cdb[1] & 0x02) != 0;
            if ((cmdDt && !cmdDtWorks) || (r.cdb[0] == 0xA3 && !reportWorks))
            {
                a.sense = INVALID_FIELD;
                return a;
            }
            a.data.assign(264, 0xEE);
            if (cmdDt)
            {
                a.data[1] = 0x03;
                a.data[5] = usageLength;
            }
            else
            {
                a.data[1] = 0x65;   // bits 6-5 = 11b, SUPPORT = 5
                a.data[2] = 0x01;   // usage length 0110h: more than the record holds
                a.data[3] = 0x10;
            }
            return a;
        };
    }

    std::vector<uint8_t> first_Bytes(size_t index) const
    {
        return {requests[index].cdb[0], requests[index].cdb[1], requests[index].cdb[2]};
    }

    scsiOperationCodeInfoRequest request{};
};

TEST_F(OperationCodeSupport, OlderTargetsAreAskedWithInquiryCmdDt)
{
    device->drive_info.scsiVersion = 4;
    target(true, true);
    request.operationCode = 0x28;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].cdb, (std::vector<uint8_t>{0x12, 0x02, 0x12, 0x00, 18, 0x00}));
    EXPECT_EQ(requests[1].cdb, (std::vector<uint8_t>{0x12, 0x02, 0x28, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(request.cdbUsageDataLength, 4);
    EXPECT_TRUE(hacks().cmdDtChecked);
    EXPECT_TRUE(hacks().cmdDtWorks);

    // A service action cannot be asked this way (except for WRITE BUFFER).
    requests.clear();
    request = {};
    request.operationCode = 0x9E;
    request.serviceActionValid = 1;
    request.serviceAction = 0x10;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), -1);
    EXPECT_TRUE(requests.empty());
}

TEST_F(OperationCodeSupport, UsageDataIsBoundedByTheReply)
{
    device->drive_info.scsiVersion = 4;
    target(true, true, 0xFF);
    request.operationCode = 0x28;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    EXPECT_EQ(request.cdbUsageDataLength, 255 - 6);

    device->drive_info.scsiVersion = 6;
    request = {};
    request.operationCode = 0x28;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 5);
    EXPECT_EQ(request.replyBits6To5, 3);
    EXPECT_EQ(request.cdbUsageDataLength, 0x110);
    EXPECT_EQ(request.cdbUsageData[CDB_LEN_MAX - 1], 0xEE);
}

TEST_F(OperationCodeSupport, TargetWithoutWorkingCmdDtIsNotAskedThatWay)
{
    // INQUIRY CmdDt refused by the probe: the question cannot be answered this
    // way, on this call and on later ones, and no CmdDt question is sent.
    device->drive_info.scsiVersion = 6;
    hacks().NRSUPOP = true;
    target(false, false);
    request.operationCode = 0x28;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), -1);
    EXPECT_EQ(requests.size(), 1U);
    EXPECT_FALSE(hacks().cmdDtWorks);
    requests.clear();
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), -1);
    EXPECT_TRUE(requests.empty());

    // A target whose CmdDt works keeps being asked with it.
    device->drive_info.passThroughHackSet = {};
    hacks().NRSUPOP = true;
    target(true, false);
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    requests.clear();
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(first_Bytes(0), (std::vector<uint8_t>{0x12, 0x02, 0x28}));
}

TEST_F(OperationCodeSupport, OneCommandQuestionIsRetriedInTheOtherForm)
{
    device->drive_info.scsiVersion = 6;
    target(true, false);
    request.operationCode = 0x28;
    request.serviceAction = 0x0007;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), -1);
    ASSERT_EQ(requests.size(), 2U);   // two attempts (no CmdDt probe: see the next test)
    EXPECT_EQ(requests[0].cdb, (std::vector<uint8_t>{0xA3, 0x0C, 0x01, 0x28, 0x00, 0x00, 0, 0, 0x01, 0x08, 0, 0}));
    EXPECT_EQ(requests[1].cdb, (std::vector<uint8_t>{0xA3, 0x0C, 0x02, 0x28, 0x00, 0x07, 0, 0, 0x01, 0x08, 0, 0}));
    EXPECT_EQ(request.serviceActionValid, 1);

    // A WRITE BUFFER question with a mode falls back to the opcode alone.
    target(true, true);
    requests.clear();
    int attempt = 0;
    respond = [&attempt](const sgRequest&) {
        sgAnswer a;
        if (attempt++ == 0)
        {
            a.sense = INVALID_FIELD;
            return a;
        }
        a.data.assign(264, 0);
        a.data[1] = 0x03;
        return a;
    };
    request = {};
    request.operationCode = 0x3B;
    request.serviceActionValid = 1;
    request.serviceAction = 0x0E;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    EXPECT_EQ(request.serviceActionValid, 0);
    EXPECT_EQ(request.opCodeOnly, 1);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].cdb[2], 0x01);
}

// Whether INQUIRY CmdDt works is asked only when a question is to be asked
// that way: never while REPORT SUPPORTED OPERATION CODES answers, once when
// the target turns out not to take it, and not again afterwards.
TEST_F(OperationCodeSupport, TheCmdDtProbeIsSentOnlyWhenAQuestionGoesThatWay)
{
    device->drive_info.scsiVersion = 6;
    target(true, true);
    request.operationCode = 0x28;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 5);
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 5);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(first_Bytes(0), (std::vector<uint8_t>{0xA3, 0x0C, 0x01}));
    EXPECT_EQ(first_Bytes(1), (std::vector<uint8_t>{0xA3, 0x0C, 0x01}));
    EXPECT_FALSE(hacks().cmdDtChecked);

    requests.clear();
    hacks().NRSUPOP = true;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].cdb, (std::vector<uint8_t>{0x12, 0x02, 0x12, 0x00, 18, 0x00}));
    EXPECT_EQ(first_Bytes(1), (std::vector<uint8_t>{0x12, 0x02, 0x28}));
    EXPECT_EQ(first_Bytes(2), (std::vector<uint8_t>{0x12, 0x02, 0x28}));
    EXPECT_TRUE(hacks().cmdDtChecked);
    EXPECT_TRUE(hacks().cmdDtWorks);
}
// An answer that stops short of the fields read gives no answer (-1), never
// a SUPPORT value or usage data read from the bytes past what came back.
// The REPORT form's reply: bytes 0-3 header (SUPPORT in byte 1, CDB size in
// 2-3), usage from 4; the CmdDt form's: a 6-byte header (CDB size in byte 5),
// usage from 6.
TEST_F(OperationCodeSupport, AnswersCutShortOfTheFieldsReadGiveNoAnswer)
{
    struct row
    {
        const char* name;
        uint8_t scsiVersion;   // above 4: the REPORT form; else CmdDt
        uint32_t moved;        // bytes of the question's reply that came back
        int expected;
    };
    const row rows[] = {
        {"report: one byte short of the header", 6, 3, -1},
        {"report: header only, usage stated", 6, 4, -1},
        {"report: one byte short of the usage", 6, 4 + 0x20 - 1, -1},
        {"report: the usage came back", 6, 4 + 0x20, 5},
        {"cmddt: one byte short of the header", 4, 5, -1},
        {"cmddt: one byte short of the usage", 4, 6 + 4 - 1, -1},
        {"cmddt: the usage came back", 4, 6 + 4, 3},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        hacks() = {};
        device->drive_info.scsiVersion = r.scsiVersion;
        requests.clear();
        respond = [&r](const sgRequest& q) {
            sgAnswer a;
            a.data.assign(264, 0xEE);
            const bool cmdDt = q.cdb[0] == 0x12 && (q.cdb[1] & 0x02) != 0;
            const bool question = q.cdb[0] == 0xA3 || (cmdDt && q.cdb[2] != 0x12);
            if (cmdDt)
            {
                a.data[1] = 0x03;
                a.data[5] = 4;
            }
            else
            {
                a.data[1] = 0x65;
                a.data[2] = 0x00;
                a.data[3] = 0x20;   // 32 bytes of usage stated
            }
            a.residual = question && q.length > r.moved ? q.length - r.moved : 0;
            return a;
        };
        request = {};
        request.operationCode = 0x28;
        EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), r.expected);
        if (r.expected >= 0)
        {
            EXPECT_EQ(request.cdbUsageDataLength, r.scsiVersion > 4 ? 0x20 : 4);
            EXPECT_EQ(request.cdbUsageData[0], 0xEE);
        }
    }
}
} // namespace
