// SAT ATA PASS-THROUGH: CDB layouts, returned registers, status judgement and
// the quirks learned on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ata_cmds.h"
#include "sata_fis.h"
#include "sat_passthrough.h"
#include "scripted_sg.h"

namespace
{
class SatPassthrough : public ScriptedSg
{
  protected:
    std::vector<uint8_t> build(ataPassthroughCommand c, opStatus expected = STATUS_SUCCESS)
    {
        uint8_t cdb[SAT_CDB_MAX_LEN];
        uint8_t length = 0;
        EXPECT_EQ(build_SAT_CDB(device.get(), cdb, &length, &c), expected);
        return std::vector<uint8_t>(cdb, cdb + length);
    }

    ataPassthroughCommand non_Data(uint8_t command, bool needRTFRs)
    {
        return init_ATA_28bit_Non_Data_Command(device.get(), command, needRTFRs);
    }
};

std::vector<uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list)
    {
        v.push_back(static_cast<uint8_t>(b));
    }
    return v;
}
} // namespace

TEST_F(SatPassthrough, CdbLayouts)
{
    uint8_t buffer[1024] = {};

    // 28-bit PIO data in of 512 bytes with count 0 goes out with count 1.
    ataPassthroughCommand identify = init_ATA_28bit_PIO_Command(device.get(), 0xEC, XFER_DATA_IN, 0, buffer, 512);
    identify.needRTFRs = 1;  // never CK_COND for PIO data in
    EXPECT_EQ(build(identify), bytes({0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}));
    // 1024 bytes keep count 0.
    ataPassthroughCommand two = init_ATA_28bit_PIO_Command(device.get(), 0xEC, XFER_DATA_IN, 0, buffer, 1024);
    EXPECT_EQ(build(two)[4], 0);

    // Non-data with returned registers: CK_COND.
    EXPECT_EQ(build(non_Data(0xB0, true)), bytes({0xA1, 0x06, 0x20, 0, 0, 0, 0, 0, 0xA0, 0xB0, 0, 0}));

    // 48-bit on an A1EXT adapter: 12 bytes without EXTEND while the extended
    // registers are zero, 16 bytes with EXTEND otherwise.
    device->drive_info.passThroughHackSet.A1EXT = true;
    ataPassthroughCommand ext = init_ATA_48bit_Non_Data_Command(device.get(), 0x0B, false);
    EXPECT_EQ(build(ext), bytes({0xA1, 0x06, 0x00, 0, 0, 0, 0, 0, 0xA0, 0x0B, 0, 0}));
    ext.tfr.lbaMidExt = 0x01;
    ext.tfr.lbaMid = 0x02;
    EXPECT_EQ(build(ext), bytes({0x85, 0x07, 0x00, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0xA0, 0x0B, 0}));
    device->drive_info.passThroughHackSet.A1EXT = false;

    // Soft reset with a 6 s time: only the protocol and OFF_LINE 2.
    ataPassthroughCommand reset{};
    reset.commandType = ATA_CMD_TYPE_TASKFILE;
    reset.protocol = ATA_PROTOCOL_SOFT_RESET;
    reset.timeout = 6;
    reset.needRTFRs = 1;
    reset.tfr.command = 0x55;
    EXPECT_EQ(build(reset), bytes({0xA1, 0x02, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // UDMA data out of 48-bit, logical-sector units, through NA1's 16-byte CDB.
    device->drive_info.passThroughHackSet.NA1 = true;
    device->drive_info.ata_Options.dmaMode = ATA_DMA_MODE_UDMA;
    ataPassthroughCommand write = init_ATA_DMA_Command(device.get(), 0x35, true, XFER_DATA_OUT, 0x0102, buffer, 1024);
    write.transferUnits = ATA_PT_LOGICAL_SECTOR_SIZE;
    EXPECT_EQ(build(write), bytes({0x85, 0x17, 0x16, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0xA0, 0x35, 0}));
    // A 28-bit command takes the 16-byte CDB under NA1.
    EXPECT_EQ(build(non_Data(0xE5, false))[0], 0x85);
    device->drive_info.passThroughHackSet.NA1 = false;

    // TSPIU: the length travels in the transport, no BYTE_BLOCK.
    device->drive_info.passThroughHackSet.TSPIU = true;
    ataPassthroughCommand tspiu = init_ATA_28bit_PIO_Command(device.get(), 0xEC, XFER_DATA_IN, 1, buffer, 512);
    EXPECT_EQ(build(tspiu)[2], 0x0B);
    device->drive_info.passThroughHackSet.TSPIU = false;

    // The complete task file needs the 32-byte CDB.
    ataPassthroughCommand full = non_Data(0x61, false);
    full.commandType = ATA_CMD_TYPE_COMPLETE_TASKFILE;
    full.tfr.icc = 0x11;
    full.tfr.aux1 = 0x21;
    full.tfr.aux4 = 0x24;
    full.tfr.lbaHiExt = 0x31;
    full.tfr.count = 0x41;
    const std::vector<uint8_t> cdb32 = build(full);
    ASSERT_EQ(cdb32.size(), 32u);
    EXPECT_EQ(cdb32[0], 0x7F);
    EXPECT_EQ(cdb32[7], 0x18);
    EXPECT_EQ(cdb32[8], 0x1F);
    EXPECT_EQ(cdb32[9], 0xF0);
    EXPECT_EQ(cdb32[10], 0x07);  // non-data, EXTEND
    EXPECT_EQ(cdb32[14], 0x31);
    EXPECT_EQ(cdb32[23], 0x41);
    EXPECT_EQ(cdb32[25], 0x61);
    EXPECT_EQ(cdb32[27], 0x11);
    EXPECT_EQ(cdb32[28], 0x24);
    EXPECT_EQ(cdb32[31], 0x21);
    // Forced sizes.
    full.forceCDBSize = 16;
    build(full, STATUS_BAD_PARAMETER);
    ataPassthroughCommand plain = non_Data(0x61, false);
    plain.commandType = ATA_CMD_TYPE_COMPLETE_TASKFILE;
    plain.forceCDBSize = 12;
    EXPECT_EQ(build(plain).size(), 12u);
}

TEST_F(SatPassthrough, RecordsNoCdbCanCarryAreRefusedUnsent)
{
    uint8_t buffer[512] = {};
    ataPassthroughCommand pioNoDirection =
        init_ATA_28bit_PIO_Command(device.get(), 0x20, XFER_NO_DATA, 1, buffer, 512);
    ataPassthroughCommand packet = init_ATA_28bit_Non_Data_Command(device.get(), 0xA0, false);
    packet.protocol = ATA_PROTOCOL_PACKET;
    ataPassthroughCommand unknownType = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, false);
    unknownType.commandType = ATA_CMD_TYPE_UNKNOWN;
    ataPassthroughCommand forced12 = init_ATA_48bit_Non_Data_Command(device.get(), 0x27, false);
    forced12.tfr.countExt = 1;
    forced12.forceCDBSize = 12;
    for (ataPassthroughCommand* c : {&pioNoDirection, &packet, &unknownType, &forced12})
    {
        EXPECT_EQ(ata_Passthrough_Command(device.get(), c), STATUS_BAD_PARAMETER);
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(SatPassthrough, StatusRegisterJudgement)
{
    struct Case
    {
        uint8_t status;
        uint8_t error;
        opStatus expected;
    };
    const Case cases[] = {
        {0x50, 0x00, STATUS_SUCCESS},   {0x51, 0x04, STATUS_ABORTED},  {0x51, 0x40, STATUS_FAILURE},
        {0xD0, 0x00, STATUS_IN_PROGRESS}, {0x71, 0x04, STATUS_FAILURE}, {0x51, 0x00, STATUS_FAILURE},
    };
    for (const Case& c : cases)
    {
        respond = [&](const sgRequest&) { return sgAnswer{ata_Return_Sense(c.status, c.error)}; };
        ataPassthroughCommand cmd = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
        EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), c.expected) << std::hex << int(c.status);
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, c.status);
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.error, c.error);
    }
}

TEST_F(SatPassthrough, EmptyStatusRegisterIsNotReadAsSuccess)
{
    respond = [](const sgRequest&) { return sgAnswer{ata_Return_Sense(0x00, 0x00)}; };
    ataPassthroughCommand cmd = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), STATUS_WARNING_INCOMPLETE_RTFRS);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x00);  // as it came back, not made up
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    EXPECT_TRUE(hacks.CHKE);
    EXPECT_TRUE(hacks.RS);
    EXPECT_TRUE(hacks.RSTD);

    // The next command asking for registers goes without CK_COND, and the
    // adapter is asked for the registers instead.
    respond = [](const sgRequest& r) {
        sgAnswer a;
        if (r.protocol == 15)  // RETURN RESPONSE INFORMATION
        {
            ataReturnTFRs regs{};
            regs.lbaMid = 0x4F;
            regs.lbaHi = 0xC2;
            a.data = ata_Status_Return(0x50, 0x00, false, regs);
        }
        return a;
    };
    requests.clear();
    EXPECT_EQ(ata_SMART_Return_Status(device.get()), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].ckCond);
    EXPECT_EQ(requests[1].protocol, 15);
    EXPECT_EQ(requests[1].tLength, 3);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.lbaMid, 0x4F);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.lbaHi, 0xC2);

    // An adapter set up by its identity keeps RS and RSTD as they were.
    device->drive_info.passThroughHackSet = passthroughHacks{};
    device->drive_info.passThroughHackSet.hacksSetByAdapterID = true;
    respond = [](const sgRequest&) { return sgAnswer{ata_Return_Sense(0x00, 0x00)}; };
    ataPassthroughCommand again = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
    (void)ata_Passthrough_Command(device.get(), &again);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.CHKE);
    EXPECT_FALSE(device->drive_info.passThroughHackSet.RS);
}

TEST_F(SatPassthrough, RegistersAskedForButNotReturnedAreReported)
{
    // No sense at all, no way to ask: the caller learns the registers are missing.
    ataPassthroughCommand needs = init_ATA_28bit_Non_Data_Command(device.get(), 0xB0, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &needs), STATUS_WARNING_INCOMPLETE_RTFRS);
    // A command that does not need them succeeds.
    ataPassthroughCommand plain = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, false);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &plain), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x00);

    // With RS learned, a failed request clears it; with CHKE too, NORTFR.
    device->drive_info.passThroughHackSet.RS = true;
    device->drive_info.passThroughHackSet.CHKE = true;
    respond = [](const sgRequest& r) {
        return r.protocol == 15 ? sgAnswer{fixed_Sense(0x05, 0x24, 0x00)} : sgAnswer{};
    };
    ataPassthroughCommand again = init_ATA_28bit_Non_Data_Command(device.get(), 0xB0, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &again), STATUS_WARNING_INCOMPLETE_RTFRS);
    EXPECT_FALSE(device->drive_info.passThroughHackSet.RS);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.NORTFR);
}

TEST_F(SatPassthrough, DescriptorExtendBitDecidesTheExtendedRegisters)
{
    ataReturnTFRs regs{};
    regs.countExt = 0x11;
    regs.lbaLoExt = 0x22;
    regs.lbaMidExt = 0x33;
    regs.lbaHiExt = 0x44;
    regs.lbaLo = 0x55;
    respond = [&](const sgRequest&) { return sgAnswer{ata_Return_Sense(0x50, 0x00, false, regs)}; };
    ataPassthroughCommand cmd = init_ATA_48bit_Non_Data_Command(device.get(), 0x27, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), STATUS_SUCCESS);
    EXPECT_EQ(cmd.rtfr.countExt, 0);
    EXPECT_EQ(cmd.rtfr.lbaLoExt, 0);
    EXPECT_EQ(cmd.rtfr.lbaHiExt, 0);
    EXPECT_EQ(cmd.rtfr.lbaLo, 0x55);

    device->drive_info.passThroughHackSet.RSIE = true;
    ataPassthroughCommand withRsie = init_ATA_48bit_Non_Data_Command(device.get(), 0x27, true);
    (void)ata_Passthrough_Command(device.get(), &withRsie);
    EXPECT_EQ(withRsie.rtfr.countExt, 0x11);
    EXPECT_EQ(withRsie.rtfr.lbaHiExt, 0x44);
}

TEST_F(SatPassthrough, FixedFormatRegisters)
{
    // F0h: VALID; information = error, status, device, count; byte 8 flags;
    // bytes 9-11 LBA low, mid, high.
    auto fixed = [](uint8_t flags) {
        std::vector<uint8_t> s = {0xF0, 0, 0x01, 0x04, 0x51, 0x40, 0x02, 0x0A, flags, 0x10, 0x20, 0x30,
                                  0x00, 0x1D, 0, 0, 0, 0};
        return s;
    };
    respond = [&](const sgRequest&) { return sgAnswer{fixed(0x00)}; };
    ataPassthroughCommand cmd = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), STATUS_ABORTED);
    EXPECT_EQ(cmd.rtfr.error, 0x04);
    EXPECT_EQ(cmd.rtfr.status, 0x51);
    EXPECT_EQ(cmd.rtfr.device, 0x40);
    EXPECT_EQ(cmd.rtfr.count, 0x02);
    EXPECT_EQ(cmd.rtfr.lbaLo, 0x10);
    EXPECT_EQ(cmd.rtfr.lbaMid, 0x20);
    EXPECT_EQ(cmd.rtfr.lbaHi, 0x30);

    // EXTEND with COUNT UPPER NONZERO and no way to learn the truth: 13.
    respond = [&](const sgRequest&) {
        auto s = fixed(0xC0);
        s[4] = 0x50;
        s[3] = 0x00;
        return sgAnswer{s};
    };
    ataPassthroughCommand ext = init_ATA_48bit_Non_Data_Command(device.get(), 0x27, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &ext), STATUS_WARNING_INCOMPLETE_RTFRS);
    EXPECT_EQ(ext.rtfr.countExt, 0xFF);
    EXPECT_EQ(ext.rtfr.lbaLoExt, 0x00);

    // EXTEND without a log index, on an adapter that answers RETURN RESPONSE
    // INFORMATION: the request gives the registers, and the command keeps its
    // own sense data in the record.
    device->drive_info.passThroughHackSet.RS = true;
    respond = [&](const sgRequest& r) {
        sgAnswer a;
        if (r.protocol == 15)
        {
            ataReturnTFRs regs{};
            regs.countExt = 0x02;
            a.data = ata_Status_Return(0x50, 0, true, regs);
            a.durationNs = 3;
            return a;
        }
        auto s = fixed(0xC0);
        s[4] = 0x50;
        s[3] = 0x00;
        a.sense = s;
        a.durationNs = 900;
        return a;
    };
    ataPassthroughCommand asked = init_ATA_48bit_Non_Data_Command(device.get(), 0x27, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &asked), STATUS_WARNING_INCOMPLETE_RTFRS);
    EXPECT_EQ(asked.rtfr.countExt, 0x02);
    EXPECT_EQ(device->drive_info.lastCommandSenseData[0], 0xF0);
    EXPECT_EQ(device->drive_info.lastCommandTimeNanoSeconds, 900u);
    device->drive_info.passThroughHackSet.RS = false;

    // EXTEND with a log index: the results log page holds the entry.
    respond = [&](const sgRequest& r) {
        sgAnswer a;
        if (r.cdb[0] == 0x4D)
        {
            EXPECT_EQ(r.cdb[2], 0x56);  // current cumulative, page 16h
            EXPECT_EQ(r.cdb[6], 0);     // from the first entry: entry 3 - 1 is found by its code
            EXPECT_EQ(r.cdb[7] << 8 | r.cdb[8], 0xFFFC);   // the page whole: the largest multiple of 4
            ataReturnTFRs regs{};
            regs.countExt = 0x01;
            regs.lbaHiExt = 0x09;
            a.data = {0x16, 0, 0, 18, 0, 2, 0, 14};
            const auto d = ata_Status_Return(0x50, 0, true, regs);
            a.data.insert(a.data.end(), d.begin(), d.end());
            return a;
        }
        auto s = fixed(0xE3);
        s[4] = 0x50;
        s[3] = 0x00;
        a.sense = s;
        return a;
    };
    ataPassthroughCommand logged = init_ATA_48bit_Non_Data_Command(device.get(), 0x27, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &logged), STATUS_SUCCESS);
    EXPECT_EQ(logged.rtfr.countExt, 0x01);
    EXPECT_EQ(logged.rtfr.lbaHiExt, 0x09);
    EXPECT_EQ(logged.rtfr.lbaLo, 0x10);  // the low LBA bytes still come from the sense
}

// The results log entry and the RETURN RESPONSE INFORMATION answer are read
// only from the bytes that came back. The answers below hold every byte in
// the buffer; the residual says how many the drive moved, and a descriptor
// whose bytes did not all come back leaves the registers incomplete (13),
// never read from the rest of the buffer.
TEST_F(SatPassthrough, RegistersAskedForAreReadOnlyFromTheBytesThatCameBack)
{
    ataReturnTFRs logged{};
    logged.countExt = 0x01;
    logged.lbaHiExt = 0x09;
    logged.device = 0xE0;
    std::vector<uint8_t> page = {0x16, 0, 0, 18, 0, 2, 0, 14};
    const std::vector<uint8_t> descriptor = ata_Status_Return(0x50, 0, true, logged);
    page.insert(page.end(), descriptor.begin(), descriptor.end());
    ASSERT_EQ(page.size(), 22U);

    struct row
    {
        const char* name;
        std::vector<uint8_t> data;
        int64_t moved;
        opStatus expected;
        bool refused = false;   // the command ends with ILLEGAL REQUEST sense
    };
    const auto answer_With = [](const row& r, const sgRequest& request) {
        sgAnswer a;
        a.data = r.data;
        a.residual = static_cast<int64_t>(request.length) - r.moved;
        if (r.refused)
        {
            a.sense = fixed_Sense(0x05, 0x24, 0x00);
        }
        return a;
    };
    std::vector<uint8_t> otherPage = page;
    otherPage[0] = 0x17;
    std::vector<uint8_t> shortParameter = page;   // a whole page whose entry is shorter than a descriptor
    shortParameter[3] = 17;
    shortParameter[7] = 13;
    std::vector<uint8_t> noEntry = {0x16, 0, 0, 0};
    std::vector<uint8_t> notADescriptor = page;
    notADescriptor[8] = 0x0A;
    // The entry asked (index 2) is the parameter of code 2, wherever it
    // stands: a whole page of another code holds none; an earlier entry
    // before it is no answer, and the one asked is read after it.
    std::vector<uint8_t> laterEntry = page;
    laterEntry[5] = 3;
    std::vector<uint8_t> earlierFirst = {0x16, 0, 0, 24, 0, 1, 0, 2, 0xEE, 0xEE};
    earlierFirst.insert(earlierFirst.end(), page.begin() + 4, page.end());
    // Entries 3 and 4, the answer cut after entry 3: entry 2 may stand past
    // the cut (a page's entries come in any order), so it could not be read.
    std::vector<uint8_t> laterEntries = laterEntry;
    laterEntries[3] = 36;
    laterEntries.insert(laterEntries.end(), laterEntry.begin() + 4, laterEntry.end());
    laterEntries[23] = 4;
    // Entry 3 first, then entry 2: out of order, entry 2 is still the answer.
    std::vector<uint8_t> laterFirst = laterEntry;
    laterFirst[3] = 36;
    laterFirst[18] = 0x77;   // entry 3's LBA high (47:40): not the entry asked
    laterFirst.insert(laterFirst.end(), page.begin() + 4, page.end());
    // A vendor parameter of 250 bytes before the entry: the page (272 bytes
    // past its header) is longer than fifteen entries would make it, and is
    // still read whole.
    std::vector<uint8_t> vendorFirst = {0x16, 0, 0x01, 0x10, 0x80, 0x00, 0, 250};
    vendorFirst.insert(vendorFirst.end(), 250, 0xEE);
    vendorFirst.insert(vendorFirst.end(), page.begin() + 4, page.end());
    ASSERT_EQ(vendorFirst.size(), 276U);
    const row logRows[] = {
        {"the entry after a long vendor parameter", vendorFirst, 276, STATUS_SUCCESS},
        {"the entry after a long vendor parameter, cut one byte short", vendorFirst, 275,
         STATUS_WARNING_INCOMPLETE_RTFRS},
        {"the entry after an earlier one", earlierFirst, 28, STATUS_SUCCESS},
        {"the entry after an earlier one, cut one byte short", earlierFirst, 27, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"a later entry in its place", laterEntry, 22, STATUS_NOT_SUPPORTED},
        {"later entries in its place, cut after the first", laterEntries, 22, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"later entries in its place, whole", laterEntries, 40, STATUS_NOT_SUPPORTED},
        {"a later entry before it", laterFirst, 40, STATUS_SUCCESS},
        {"whole", page, 22, STATUS_SUCCESS},
        {"one byte short of the descriptor", page, 21, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"page and parameter headers only", page, 8, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"page header only", page, 4, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"one byte short of the page header", page, 3, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"nothing", page, 0, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"another page", otherPage, 22, STATUS_NOT_SUPPORTED},
        {"another page's header only", otherPage, 4, STATUS_NOT_SUPPORTED},
        {"an entry shorter than a descriptor", shortParameter, 21, STATUS_NOT_SUPPORTED},
        {"a page without entries", noEntry, 4, STATUS_NOT_SUPPORTED},
        {"an entry that is no descriptor", notADescriptor, 22, STATUS_NOT_SUPPORTED},
        {"refused", page, 0, STATUS_NOT_SUPPORTED, true},
    };
    for (const row& r : logRows)
    {
        SCOPED_TRACE(r.name);
        respond = [&](const sgRequest& request) { return answer_With(r, request); };
        ataReturnTFRs registers{};
        EXPECT_EQ(get_Return_TFRs_From_Passthrough_Results_Log(device.get(), &registers, 2), r.expected);
        EXPECT_EQ(registers.lbaHiExt, r.expected == STATUS_SUCCESS ? 0x09 : 0x00);
        EXPECT_EQ(registers.status, r.expected == STATUS_SUCCESS ? 0x50 : 0x00);
    }

    // Through the send path: fixed-format sense naming entry 3, the entry cut
    // one byte short. The command's registers stay incomplete.
    for (const auto& [moved, expected] : {std::pair<int64_t, opStatus>{21, STATUS_WARNING_INCOMPLETE_RTFRS},
                                          {22, STATUS_SUCCESS}})
    {
        SCOPED_TRACE(moved);
        respond = [&page, moved](const sgRequest& request) {
            sgAnswer a;
            if (request.cdb[0] == 0x4D)
            {
                a.data = page;
                a.residual = static_cast<int64_t>(request.length) - moved;
                return a;
            }
            a.sense = {0xF0, 0, 0x01, 0x00, 0x50, 0x40, 0x02, 0x0A, 0xE3, 0x10, 0x20, 0x30, 0x00, 0x1D, 0, 0, 0, 0};
            return a;
        };
        ataPassthroughCommand cmd = init_ATA_48bit_Non_Data_Command(device.get(), 0x27, true);
        EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), expected);
        EXPECT_EQ(cmd.rtfr.lbaHiExt, expected == STATUS_SUCCESS ? 0x09 : 0xFF);
    }

    // RETURN RESPONSE INFORMATION: the 14 descriptor bytes.
    ataReturnTFRs requested{};
    requested.lbaHiExt = 0x07;
    const std::vector<uint8_t> answer = ata_Status_Return(0x50, 0, true, requested);
    std::vector<uint8_t> otherStructure = answer;
    otherStructure[1] = 0x0B;
    const row responseRows[] = {
        {"whole", answer, 14, STATUS_SUCCESS},
        {"one byte short", answer, 13, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"descriptor header only", answer, 2, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"nothing", answer, 0, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"not a descriptor", otherStructure, 14, STATUS_NOT_SUPPORTED},
        {"not a descriptor, cut", otherStructure, 13, STATUS_NOT_SUPPORTED},
        {"first byte only", otherStructure, 1, STATUS_WARNING_INCOMPLETE_RTFRS},
        {"refused", answer, 0, STATUS_NOT_SUPPORTED, true},
    };
    for (const row& r : responseRows)
    {
        SCOPED_TRACE(r.name);
        respond = [&](const sgRequest& request) { return answer_With(r, request); };
        ataReturnTFRs registers{};
        EXPECT_EQ(request_Return_TFRs_From_Device(device.get(), &registers), r.expected);
        EXPECT_EQ(registers.lbaHiExt, r.expected == STATUS_SUCCESS ? 0x07 : 0x00);
        EXPECT_EQ(registers.status, r.expected == STATUS_SUCCESS ? 0x50 : 0x00);
    }
}

TEST_F(SatPassthrough, RegistersFromTheSenseDataOfARecord)
{
    // Fixed format, ASC/ASCQ 00h/1Dh: error, status, device, count in bytes
    // 3-6, flags in byte 8, LBA low, mid and high in bytes 9-11.
    const auto fixed = [](uint8_t flags, uint8_t additionalLength = 0x0A) {
        std::vector<uint8_t> s(8 + additionalLength, 0);
        const uint8_t head[] = {0xF0, 0, 0x01, 0x04, 0x51, 0x40, 0x02, additionalLength, flags, 0x10, 0x20, 0x30,
                                0x00, 0x1D};
        std::copy(std::begin(head), std::end(head), s.begin());
        return s;
    };
    std::vector<uint8_t> sense;
    ataPassthroughCommand cmd{};
    const auto with = [&](std::vector<uint8_t> bytes) {
        sense = std::move(bytes);
        cmd = ataPassthroughCommand{};
        cmd.ptrSenseData = sense.data();
        cmd.senseDataSize = static_cast<uint8_t>(sense.size());
    };
    respond = [](const sgRequest&) { return sgAnswer{}; };

    // No sense data.
    EXPECT_FALSE(get_RTFRs_From_Sense_Data(device.get(), &cmd));

    // Descriptor format: the ATA Status Return descriptor.
    ataReturnTFRs regs{};
    regs.count = 0x07;
    regs.lbaLo = 0x11;
    with(ata_Return_Sense(0x51, 0x04, false, regs));
    EXPECT_TRUE(get_RTFRs_From_Sense_Data(device.get(), &cmd));
    EXPECT_EQ(cmd.rtfr.status, 0x51);
    EXPECT_EQ(cmd.rtfr.error, 0x04);
    EXPECT_EQ(cmd.rtfr.count, 0x07);
    EXPECT_EQ(cmd.rtfr.lbaLo, 0x11);
    ataReturnTFRs out{};
    EXPECT_EQ(get_RTFRs_From_Descriptor_Format_Sense_Data(sense.data(), static_cast<uint32_t>(sense.size()), &out),
              STATUS_SUCCESS);
    EXPECT_EQ(out.status, 0x51);
    with(descriptor_Sense(0x0B, 0x00, 0x00));
    EXPECT_EQ(get_RTFRs_From_Descriptor_Format_Sense_Data(sense.data(), static_cast<uint32_t>(sense.size()), &out),
              STATUS_FAILURE);
    EXPECT_FALSE(get_RTFRs_From_Sense_Data(device.get(), &cmd));

    // Fixed format without EXTEND.
    with(fixed(0x00));
    EXPECT_EQ(get_RTFRs_From_Descriptor_Format_Sense_Data(sense.data(), static_cast<uint32_t>(sense.size()), &out),
              STATUS_BAD_PARAMETER);
    EXPECT_TRUE(get_RTFRs_From_Sense_Data(device.get(), &cmd));
    EXPECT_EQ(cmd.rtfr.error, 0x04);
    EXPECT_EQ(cmd.rtfr.status, 0x51);
    EXPECT_EQ(cmd.rtfr.device, 0x40);
    EXPECT_EQ(cmd.rtfr.count, 0x02);
    EXPECT_EQ(cmd.rtfr.lbaLo, 0x10);
    EXPECT_EQ(cmd.rtfr.lbaMid, 0x20);
    EXPECT_EQ(cmd.rtfr.lbaHi, 0x30);
    EXPECT_TRUE(requests.empty());

    // Empty registers say nothing: no status 50h is made up for them.
    std::vector<uint8_t> empty = fixed(0x00);
    std::fill(empty.begin() + 3, empty.begin() + 7, 0);
    std::fill(empty.begin() + 9, empty.begin() + 12, 0);
    with(empty);
    EXPECT_EQ(get_RTFRs_From_Fixed_Format_Sense_Data(device.get(), sense.data(),
                                                     static_cast<uint32_t>(sense.size()), &cmd),
              STATUS_FAILURE);
    EXPECT_EQ(cmd.rtfr.status, 0);
    EXPECT_FALSE(get_RTFRs_From_Sense_Data(device.get(), &cmd));

    // EXTEND with COUNT UPPER NONZERO and a descriptor after the fixed part.
    std::vector<uint8_t> withDescriptor = fixed(0xC0, 0x18);
    ataReturnTFRs upper{};
    upper.countExt = 0x03;
    upper.count = 0x02;
    const std::vector<uint8_t> descriptor = ata_Status_Return(0x50, 0x00, true, upper);
    std::copy(descriptor.begin(), descriptor.end(), withDescriptor.begin() + 18);
    with(withDescriptor);
    EXPECT_EQ(get_RTFRs_From_Fixed_Format_Sense_Data(device.get(), sense.data(),
                                                     static_cast<uint32_t>(sense.size()), &cmd),
              STATUS_SUCCESS);
    EXPECT_EQ(cmd.rtfr.countExt, 0x03);
    EXPECT_EQ(cmd.rtfr.status, 0x50);
    EXPECT_TRUE(requests.empty());

    // Without it: descriptor-format sense asked anew.
    respond = [&](const sgRequest& r) {
        sgAnswer a;
        if (r.cdb[0] == 0x03)
        {
            a.data = ata_Return_Sense(0x50, 0x00, true, upper);
        }
        return a;
    };
    with(fixed(0xC0));
    EXPECT_EQ(get_RTFRs_From_Fixed_Format_Sense_Data(device.get(), sense.data(),
                                                     static_cast<uint32_t>(sense.size()), &cmd),
              STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].cdb[0], 0x03);
    EXPECT_EQ(requests[0].cdb[1] & 0x01, 0x01);  // DESC
    EXPECT_EQ(cmd.rtfr.countExt, 0x03);
    // The same answer with only its 8-byte header moved: the descriptor that
    // did not come back is never read, the registers stay incomplete.
    respond = [&](const sgRequest& r) {
        sgAnswer a;
        if (r.cdb[0] == 0x03)
        {
            a.data = ata_Return_Sense(0x50, 0x00, true, upper);
            a.residual = static_cast<int64_t>(r.length) - 8;
        }
        return a;
    };
    with(fixed(0xC0));
    EXPECT_EQ(get_RTFRs_From_Fixed_Format_Sense_Data(device.get(), sense.data(),
                                                     static_cast<uint32_t>(sense.size()), &cmd),
              STATUS_WARNING_INCOMPLETE_RTFRS);
    // An answer in fixed format: 6; the registers stay incomplete.
    respond = [&](const sgRequest&) { return sgAnswer{{}, 0, 1000, fixed_Sense(0, 0, 0)}; };
    with(fixed(0xC0));
    EXPECT_EQ(get_RTFRs_From_Fixed_Format_Sense_Data(device.get(), sense.data(),
                                                     static_cast<uint32_t>(sense.size()), &cmd),
              STATUS_BAD_PARAMETER);
    EXPECT_EQ(cmd.rtfr.countExt, 0xFF);
    EXPECT_FALSE(get_RTFRs_From_Sense_Data(device.get(), &cmd));

    // Other sense data: only a RETURN RESPONSE INFORMATION request can help.
    with(fixed_Sense(0x05, 0x24, 0x00));
    EXPECT_FALSE(get_RTFRs_From_Sense_Data(device.get(), &cmd));
    device->drive_info.passThroughHackSet.RS = true;
    respond = [&](const sgRequest& r) {
        sgAnswer a;
        if (r.isAtaPassThrough && r.protocol == 15)
        {
            a.data = ata_Status_Return(0x41, 0x04);
        }
        return a;
    };
    EXPECT_TRUE(get_RTFRs_From_Sense_Data(device.get(), &cmd));
    EXPECT_EQ(cmd.rtfr.status, 0x41);
    // Empty fixed-format registers on such an adapter: the request decides.
    with(empty);
    EXPECT_TRUE(get_RTFRs_From_Sense_Data(device.get(), &cmd));
    EXPECT_EQ(cmd.rtfr.status, 0x41);
}

TEST_F(SatPassthrough, DescriptorSenseWithoutAtaDescriptor)
{
    respond = [](const sgRequest&) { return sgAnswer{descriptor_Sense(0x0B, 0x00, 0x00)}; };
    ataPassthroughCommand cmd = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), STATUS_ABORTED);  // the send path's status
    EXPECT_EQ(cmd.rtfr.status, 0x11);
    EXPECT_EQ(cmd.rtfr.error, 0x04);

    respond = [](const sgRequest&) { return sgAnswer{descriptor_Sense(0x03, 0x11, 0x00)}; };
    ataPassthroughCommand read = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &read), STATUS_FAILURE);
    EXPECT_EQ(read.rtfr.error, 0x40);
}

TEST_F(SatPassthrough, RefusedUdmaIsRetriedAsDma)
{
    uint8_t buffer[512] = {};
    device->drive_info.ata_Options.dmaMode = ATA_DMA_MODE_UDMA;
    respond = [](const sgRequest& r) {
        return r.protocol == 0x0A ? sgAnswer{descriptor_Sense(0x05, 0x24, 0x00)} : sgAnswer{};
    };
    ataPassthroughCommand cmd = init_ATA_DMA_Command(device.get(), 0xC8, false, XFER_DATA_IN, 1, buffer, 512);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].protocol, 0x0A);  // UDMA data in
    EXPECT_EQ(requests[1].protocol, 0x06);  // DMA
    EXPECT_EQ(device->drive_info.ata_Options.dmaMode, ATA_DMA_MODE_DMA);
}

TEST_F(SatPassthrough, ShortDataInFailsButAFailedCommandKeepsItsStatus)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> sense;
        int64_t residual;
        opStatus expected;
    };
    const Case cases[] = {
        {"whole sector", {}, 0, STATUS_SUCCESS},
        {"short, no registers", {}, 412, STATUS_COMMAND_FAILURE},
        {"short, good registers", ata_Return_Sense(0x50, 0x00), 412, STATUS_COMMAND_FAILURE},
        {"nothing moved", {}, 512, STATUS_COMMAND_FAILURE},
        // Failed commands report their whole length as residual; their own status stands.
        {"drive aborted", ata_Return_Sense(0x51, 0x04), 512, STATUS_ABORTED},
        {"medium error", descriptor_Sense(0x03, 0x11, 0x00), 512, STATUS_FAILURE},
        {"adapter refused", descriptor_Sense(0x05, 0x24, 0x00), 512, STATUS_NOT_SUPPORTED},
    };
    for (const Case& c : cases)
    {
        respond = [&c](const sgRequest& r) {
            sgAnswer a{c.sense};
            if (r.isAtaPassThrough)
            {
                a.data.assign(static_cast<size_t>(512 - c.residual), 0x5A);
                a.residual = c.residual;
            }
            return a;
        };
        uint8_t buffer[512] = {};
        ataPassthroughCommand cmd =
            init_ATA_28bit_PIO_Command(device.get(), ATA_IDENTIFY, XFER_DATA_IN, 1, buffer, sizeof(buffer));
        EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), c.expected) << c.name;
        EXPECT_EQ(device->drive_info.lastCommandResidual, static_cast<uint32_t>(c.residual)) << c.name;
    }
}

TEST_F(SatPassthrough, SenseDataReportingAsksTheDrive)
{
    device->drive_info.ata_Options.senseDataReportingEnabled = true;
    respond = [](const sgRequest& r) {
        sgAnswer a;
        if (r.tfr.command == ATA_REQUEST_SENSE_DATA)
        {
            ataReturnTFRs regs{};
            regs.lbaHi = 0x05;  // ILLEGAL REQUEST
            regs.lbaMid = 0x21;
            regs.lbaLo = 0x00;
            a.sense = ata_Return_Sense(0x50, 0x00, true, regs);
            a.durationNs = 7;
        }
        else
        {
            a.sense = ata_Return_Sense(0x53, 0x04);  // ERR + sense data available
            a.durationNs = 4000;
        }
        return a;
    };
    ataPassthroughCommand cmd = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), STATUS_FAILURE);  // 21h/00h
    EXPECT_EQ(ata_Requests(ATA_REQUEST_SENSE_DATA).size(), 1u);
    // the command's own registers, sense and time stay in the record
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x53);
    EXPECT_EQ(device->drive_info.lastCommandSenseData[0], 0x72);
    EXPECT_EQ(device->drive_info.lastCommandSenseData[8 + 13], 0x53);
    EXPECT_EQ(device->drive_info.lastCommandTimeNanoSeconds, 4000u);
}

TEST_F(SatPassthrough, CommandOverItsTimeIsATimeout)
{
    // The time in whole seconds must exceed the 15-second timeout.
    struct Case
    {
        uint64_t durationNs;
        opStatus status;
    };
    for (const Case& c : {Case{UINT64_C(15999999999), STATUS_SUCCESS}, Case{UINT64_C(16000000000), STATUS_COMMAND_TIMEOUT}})
    {
        respond = [&c](const sgRequest&) {
            sgAnswer a{ata_Return_Sense(0x50, 0x00)};
            a.durationNs = c.durationNs;
            return a;
        };
        ataPassthroughCommand cmd = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
        EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), c.status) << c.durationNs;
    }
}

TEST_F(SatPassthrough, DispatcherRefusesTypesWithoutAnAtaSender)
{
    for (uint32_t type : {30u, 99u, 100u, 104u, 0x7FFFFFFFu})
    {
        device->drive_info.passThroughHackSet.passthroughType = static_cast<ePassthroughType>(type);
        ataPassthroughCommand cmd = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, false);
        EXPECT_EQ(ata_Passthrough_Command(device.get(), &cmd), STATUS_BAD_PARAMETER) << type;
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(SatPassthrough, BitRangeOfOneByte)
{
    EXPECT_EQ(get_Bit_Range_uint8(0xA5, 7, 4), 0x0A);
    EXPECT_EQ(get_Bit_Range_uint8(0xA5, 2, 0), 0x05);
}

TEST(SataFis, HostToDeviceFromRegisters)
{
    ataTaskFileRegisters r{};
    r.command = 0xEC;
    r.feature = 0x01;
    r.lbaLo = 0x02;
    r.deviceHead = 0xA0;
    r.featureExt = 0x03;
    r.count = 0x04;
    r.icc = 0x05;
    r.deviceControl = 0x08;  // never enters the FIS
    r.aux1 = 0x06;
    r.aux4 = 0x07;
    uint8_t fis[H2D_FIS_LENGTH];
    std::memset(fis, 0xEE, sizeof(fis));
    ASSERT_EQ(build_H2D_FIS_From_TFRs(fis, &r, 0x12), STATUS_SUCCESS);
    const std::vector<uint8_t> expected = {0x27, 0x82, 0xEC, 0x01, 0x02, 0, 0, 0xA0, 0, 0,
                                           0,    0x03, 0x04, 0,    0x05, 0, 0x06, 0, 0, 0x07};
    EXPECT_EQ(std::vector<uint8_t>(fis, fis + H2D_FIS_LENGTH), expected);
    EXPECT_EQ(build_H2D_FIS_From_TFRs(nullptr, &r, 0), STATUS_BAD_PARAMETER);

    testing::internal::CaptureStdout();
    print_FIS(fis, 19);
    print_FIS(fis, H2D_FIS_LENGTH);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Invalid H2D length, cannot print.\n\tFisType:\t27 - H2D\n", 0), 0u);
    EXPECT_NE(out.find("\t\tPort Multiplier Port:\t2\n"), std::string::npos);
    EXPECT_NE(out.find("\tCommand:\t\tEC\n"), std::string::npos);
    EXPECT_NE(out.find("\tAux (31:24):\t07\n"), std::string::npos);
}

TEST(SataFis, DataAndUnknownTypes)
{
    std::vector<uint8_t> data = {0x46, 0x00, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE};
    testing::internal::CaptureStdout();
    print_FIS(data.data(), static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> vendor(20, 0);
    vendor[0] = 0xC7;
    vendor[19] = 0x99;
    print_FIS(vendor.data(), 20);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\tFisType:\t46 - Data\n"), std::string::npos);
    EXPECT_NE(out.find("\tDWORD 1:\t12345678\n\tDWORD 2:\tDEADBEEF\n"), std::string::npos);
    EXPECT_NE(out.find("\tFisType:\tC7 - Vendor Unique\n"), std::string::npos);
    EXPECT_NE(out.find("\tFIS[19]:\t99\n\n"), std::string::npos);
}
