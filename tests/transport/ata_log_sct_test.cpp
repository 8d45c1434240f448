// The DMA-to-PIO fallback of the log, microcode and trusted commands, and the
// SCT transport with its actions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ata_cmds.h"
#include "ata_log_sct.h"
#include "scripted_sg.h"

namespace
{
// Each test sets `respond` where it needs a particular answer, calls a wrapper on `device`, then
// reads `requests` to see which ATA command went out in which form. `requests` keeps growing
// through a test, so a count or an index means something only after a `clear()` or at the start.
class AtaLogSct : public ScriptedSg
{
  protected:
    void SetUp() override
    {
        ScriptedSg::SetUp();
        // What trusted commands learn about DMA is kept outside the device record, as this call
        // without a device shows. It is reset here and again in `TearDown`, so that a refusal
        // provoked in one test can't change the first command another test sends.
        reset_ATA_Trusted_DMA_Flags();
        // No IDENTIFY runs in these tests, so the capabilities are set by hand. This is the
        // starting point for the fallbacks: UDMA is chosen, and logs can be reached through
        // general-purpose logging in DMA form.
        ataOptions& o = device->drive_info.ata_Options;
        o.dmaMode = ATA_DMA_MODE_UDMA;
        o.dmaSupported = true;
        o.generalPurposeLoggingSupported = true;
        o.readLogWriteLogDMASupported = true;
    }

    void TearDown() override
    {
        reset_ATA_Trusted_DMA_Flags();
        ScriptedSg::TearDown();
    }

    // The adapter refuses every DMA form with ILLEGAL REQUEST / INVALID FIELD IN CDB.
    static sgAnswer refuse_DMA(const sgRequest& r)
    {
        sgAnswer a;
        // In the SAT pass-through CDB, 06h is DMA, 0Ah UDMA data-in and 0Bh UDMA data-out. Other
        // protocols get the default answer, so a PIO retry succeeds.
        if (r.protocol == 0x06 || r.protocol == 0x0A || r.protocol == 0x0B)
        {
            a.sense = descriptor_Sense(0x05, 0x24, 0x00);
        }
        return a;
    }

    // One 512-byte sector that starts as zeros, so a nonzero byte after a read came from the
    // scripted answer.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(512, 0);
};
} // namespace

TEST_F(AtaLogSct, ReadLogFormChoice)
{
    // Logs 10h and 11h go out in PIO unless DMA and PIO behave alike.
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0x10, 0, buffer.data(), 512, 0), STATUS_SUCCESS);
    EXPECT_EQ(requests.back().tfr.command, ATA_READ_LOG_EXT);
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0x30, 0, buffer.data(), 512, 0), STATUS_SUCCESS);
    EXPECT_EQ(requests.back().tfr.command, ATA_READ_LOG_EXT_DMA);
    EXPECT_EQ(requests.back().protocol, 0x0A);  // UDMA in
    // The same log 10h that went out in PIO above now takes the DMA form, so this flag alone lifts
    // the exception.
    device->drive_info.ata_Options.readLogDMASameAsPIO = true;
    (void)send_ATA_Read_Log_Ext_Cmd(device.get(), 0x10, 0, buffer.data(), 512, 0);
    EXPECT_EQ(requests.back().tfr.command, ATA_READ_LOG_EXT_DMA);

    // No general-purpose logging: nothing is sent.
    requests.clear();
    device->drive_info.ata_Options.generalPurposeLoggingSupported = false;
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0x30, 0, buffer.data(), 512, 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(send_ATA_Write_Log_Ext_Cmd(device.get(), 0x80, 0, buffer.data(), 512, false), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(requests.empty());
}

TEST_F(AtaLogSct, RefusedDmaFallsBackToPioAndIsRemembered)
{
    // DMA reads are refused by command code, while other commands return a sector of 33h. Finding
    // 33h in `buffer` therefore proves that the PIO answer reached the caller.
    respond = [](const sgRequest& r) {
        sgAnswer a;
        if (r.tfr.command == ATA_READ_LOG_EXT_DMA)
        {
            a.sense = descriptor_Sense(0x05, 0x24, 0x00);
        }
        else
        {
            a.data = std::vector<uint8_t>(512, 0x33);
        }
        return a;
    };
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0xA2, 0, buffer.data(), 512, 0), STATUS_SUCCESS);
    EXPECT_EQ(buffer[0], 0x33);
    // The UDMA form was tried, the SAT layer tried DMA, then PIO did it.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].tfr.command, ATA_READ_LOG_EXT_DMA);
    EXPECT_EQ(requests[2].tfr.command, ATA_READ_LOG_EXT);
    // The flag is dropped once PIO has succeeded where DMA was refused. The two reads and writes
    // share it, which is why a refused read also moves later log writes to PIO.
    EXPECT_FALSE(device->drive_info.ata_Options.readLogWriteLogDMASupported);

    // Every later log access is PIO, writes included.
    requests.clear();
    (void)send_ATA_Read_Log_Ext_Cmd(device.get(), 0xA1, 0, buffer.data(), 512, 0);
    (void)send_ATA_Write_Log_Ext_Cmd(device.get(), 0x80, 0, buffer.data(), 512, false);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].tfr.command, ATA_READ_LOG_EXT);
    EXPECT_EQ(requests[1].tfr.command, ATA_WRITE_LOG_EXT);
}

TEST_F(AtaLogSct, OtherFailuresDoNotTeachAnything)
{
    // An aborted DMA read is the drive's answer, not the adapter's refusal.
    respond = [](const sgRequest&) { return sgAnswer{ata_Return_Sense(0x51, 0x04)}; };
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0xA2, 0, buffer.data(), 512, 0), STATUS_ABORTED);
    // A single request: an abort (status 51h, error 04h) sets off neither the DMA retry nor the
    // PIO fallback.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(device->drive_info.ata_Options.readLogWriteLogDMASupported);

    // Refused in DMA and failing in PIO too: DMA was not the cause.
    respond = [](const sgRequest& r) {
        return r.tfr.command == ATA_READ_LOG_EXT_DMA ? sgAnswer{descriptor_Sense(0x05, 0x24, 0x00)}
                                                     : sgAnswer{ata_Return_Sense(0x51, 0x04)};
    };
    // The caller gets the status of the PIO attempt, the abort, and not the illegal request that
    // DMA met first.
    EXPECT_EQ(send_ATA_Read_Log_Ext_Cmd(device.get(), 0xA2, 0, buffer.data(), 512, 0), STATUS_ABORTED);
    EXPECT_TRUE(device->drive_info.ata_Options.readLogWriteLogDMASupported);
}

TEST_F(AtaLogSct, TrustedDmaRefusalHoldsForEveryDeviceOfTheRun)
{
    respond = refuse_DMA;
    EXPECT_EQ(send_ATA_Trusted_Send_Cmd(device.get(), 0x01, 0, buffer.data(), 512), STATUS_SUCCESS);
    ASSERT_EQ(ata_Requests(ATA_TRUSTED_SEND_DMA).size(), 2u);  // UDMA, then the DMA retry
    EXPECT_EQ(ata_Requests(ATA_TRUSTED_SEND).size(), 1u);

    auto second = std::make_unique<tDevice>(*device);
    requests.clear();
    // Here one request is the proof: a device that hadn't profited from the first refusal would
    // send two DMA attempts before PIO, as the call above did.
    EXPECT_EQ(send_ATA_Trusted_Send_Cmd(second.get(), 0x01, 0, buffer.data(), 512), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].tfr.command, ATA_TRUSTED_SEND);
    // Receive learns on its own.
    requests.clear();
    (void)send_ATA_Trusted_Receive_Cmd(second.get(), 0x01, 0, buffer.data(), 512);
    // The first request is the one that counts. It is still DMA although sending has already given
    // DMA up, so the two directions are remembered separately.
    EXPECT_EQ(requests[0].tfr.command, ATA_TRUSTED_RECEIVE_DMA);
}

TEST_F(AtaLogSct, MicrocodeAndBufferWrappers)
{
    // The fixture leaves this capability alone; it has to be on for the download to start in DMA
    // and have something to fall back from.
    device->drive_info.ata_Options.downloadMicrocodeDMASupported = true;
    respond = refuse_DMA;
    std::vector<uint8_t> image(1024, 0x5A);
    EXPECT_EQ(send_ATA_Download_Microcode_Cmd(device.get(), 0x0E, 2, 0, image.data(), 1024, true, true, 0),
              STATUS_SUCCESS);
    EXPECT_FALSE(device->drive_info.ata_Options.downloadMicrocodeDMASupported);
    EXPECT_EQ(requests.back().tfr.command, ATA_DOWNLOAD_MICROCODE);

    requests.clear();
    (void)send_ATA_Read_Buffer_Cmd(device.get(), buffer.data());  // no DMA support flag: PIO at once
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].tfr.command, ATA_READ_BUFFER);
}

TEST_F(AtaLogSct, SctTransportChoice)
{
    std::vector<uint8_t> status(512, 0);
    EXPECT_EQ(send_ATA_SCT_Status(device.get(), status.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(requests.back().tfr.command, ATA_READ_LOG_EXT_DMA);
    EXPECT_EQ(requests.back().tfr.lbaLo, 0xE0);

    // No general-purpose logging, or an adapter that needs it: SMART READ LOG.
    device->drive_info.ata_Options.generalPurposeLoggingSupported = false;
    EXPECT_EQ(send_ATA_SCT_Status(device.get(), status.data(), 512), STATUS_SUCCESS);
    EXPECT_EQ(requests.back().tfr.command, ATA_SMART_CMD);
    EXPECT_EQ(requests.back().tfr.feature, ATA_SMART_READ_LOG);
    EXPECT_EQ(requests.back().tfr.lbaLo, 0xE0);
    device->drive_info.ata_Options.generalPurposeLoggingSupported = true;
    // General-purpose logging is back on, so the SMART form seen next is due to this quirk alone.
    device->drive_info.passThroughHackSet.SCTSM = true;
    (void)send_ATA_SCT_Command(device.get(), status.data(), 512, true);
    EXPECT_EQ(requests.back().tfr.feature, ATA_SMART_WRITE_LOG);
    // CK_COND asks the translator to return the ATA registers even on success; SCT commands hand
    // back values in them.
    EXPECT_TRUE(requests.back().ckCond);

    requests.clear();
    // Buffers under 512 bytes give STATUS_FAILURE; a wrong direction or a log other than E0h and
    // E1h gives STATUS_BAD_PARAMETER. Both are caught before a request is sent.
    EXPECT_EQ(send_ATA_SCT_Status(device.get(), status.data(), 511), STATUS_FAILURE);
    EXPECT_EQ(send_ATA_SCT_Command(device.get(), status.data(), 100, false), STATUS_FAILURE);
    EXPECT_EQ(send_ATA_SCT_Data_Transfer(device.get(), 3, status.data(), 512), STATUS_BAD_PARAMETER);
    EXPECT_EQ(send_ATA_SCT_Log_Access(device.get(), 1, 0xE2, status.data(), 512, false), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
}

TEST_F(AtaLogSct, SctActionsBuildTheirCommandSector)
{
    // Holds a copy of the last command sector written to log E0h, so its bytes can be checked
    // after the call has returned.
    std::vector<uint8_t> sector;
    ataReturnTFRs regs{};
    // Returned values are paired low byte first: count 08h and LBA low 01h make 0108h, LBA mid 40h
    // and LBA high 02h make 0240h. Every command sector gets these same registers, so 0108h turns
    // up again in the later actions.
    regs.count = 0x08;
    regs.lbaLo = 0x01;
    regs.lbaMid = 0x40;
    regs.lbaHi = 0x02;
    respond = [&](const sgRequest& r) {
        sgAnswer a;
        // Status reads use log E0h too, and pattern or long data go to E1h; direction and log
        // number together pick out the command sector.
        if (r.direction == SG_DXFER_TO_DEV && r.tfr.lbaLo == 0xE0)
        {
            sector.assign(r.data, r.data + r.length);
            a.sense = ata_Return_Sense(0x50, 0x00, true, regs);
        }
        return a;
    };

    // READ LONG: returned values, then the data from E1h.
    uint16_t blocks = 0, second = 0;
    std::vector<uint8_t> longSector(1024, 0);
    EXPECT_EQ(send_ATA_SCT_Read_Write_Long(device.get(), 1, UINT64_C(0x0000123456789A), longSector.data(), 1024,
                                           &blocks, &second),
              STATUS_SUCCESS);
    // The fields are little-endian: action 0001h, function 0001h, then the LBA 123456789Ah as 9A
    // 78 56 34 12 00.
    EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 10),
              std::vector<uint8_t>({0x01, 0, 0x01, 0, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x00}));
    EXPECT_EQ(blocks, 0x0108);
    EXPECT_EQ(second, 0x0240);
    EXPECT_EQ(requests.back().tfr.lbaLo, 0xE1);
    EXPECT_EQ(requests.back().length, 1024u);
    EXPECT_EQ(send_ATA_SCT_Read_Write_Long(device.get(), 3, 0, longSector.data(), 1024, &blocks, &second),
              STATUS_NOT_SUPPORTED);

    // WRITE SAME with a 32-bit pattern.
    const uint8_t pattern[4] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(send_ATA_SCT_Write_Same(device.get(), 0x0101, 0x10, 0x20, const_cast<uint8_t*>(pattern), 4),
              STATUS_SUCCESS);
    // Action 0002h, function 0101h in bytes 2-3, start LBA from byte 4, sector count from byte 12
    // and the pattern from byte 20. The caller's pattern has its high byte first, so 01 02 03 04
    // is stored as 04 03 02 01.
    EXPECT_EQ(sector[0], 0x02);
    EXPECT_EQ(sector[2], 0x01);
    EXPECT_EQ(sector[3], 0x01);
    EXPECT_EQ(sector[4], 0x10);
    EXPECT_EQ(sector[12], 0x20);
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 20, sector.begin() + 24),
              std::vector<uint8_t>({0x04, 0x03, 0x02, 0x01}));
    // A shorter pattern repeats.
    const uint8_t one[1] = {0xAB};
    (void)send_ATA_SCT_Write_Same(device.get(), 1, 0, 1, const_cast<uint8_t*>(one), 1);
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 20, sector.begin() + 24),
              std::vector<uint8_t>({0xAB, 0xAB, 0xAB, 0xAB}));

    // Pattern sectors that are not there: the drive is never told to wait for them.
    requests.clear();
    // Functions 2 and 3 need pattern sectors after the command. A null pointer, or a block size of
    // 0 that gives them no length, must be refused before the command goes out.
    EXPECT_EQ(send_ATA_SCT_Write_Same(device.get(), 2, 0, 8, nullptr, 1), STATUS_BAD_PARAMETER);
    device->drive_info.deviceBlockSize = 0;
    EXPECT_EQ(send_ATA_SCT_Write_Same(device.get(), 3, 0, 8, longSector.data(), 1), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
    device->drive_info.deviceBlockSize = 512;
    EXPECT_EQ(send_ATA_SCT_Write_Same(device.get(), 2, 0, 8, longSector.data(), 2), STATUS_SUCCESS);
    EXPECT_EQ(requests.back().tfr.lbaLo, 0xE1);
    // Two pattern sectors of 512 bytes each.
    EXPECT_EQ(requests.back().length, 1024u);

    // ERROR RECOVERY CONTROL reads the value back.
    uint16_t value = 0;
    EXPECT_EQ(send_ATA_SCT_Error_Recovery_Control(device.get(), 2, 1, &value, 0), STATUS_SUCCESS);
    EXPECT_EQ(value, 0x0108);
    EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 6),
              std::vector<uint8_t>({0x03, 0, 0x02, 0, 0x01, 0}));
    requests.clear();
    // Reading the value back needs somewhere to put it, so a null pointer is refused before
    // sending.
    EXPECT_EQ(send_ATA_SCT_Error_Recovery_Control(device.get(), 2, 1, nullptr, 0), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());

    // FEATURE CONTROL: set sends the caller's values, the others return one.
    uint16_t state = 0x0002, options = 0x0001;
    EXPECT_EQ(send_ATA_SCT_Feature_Control(device.get(), 1, 3, &state, &options), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 10),
              std::vector<uint8_t>({0x04, 0, 0x01, 0, 0x03, 0, 0x02, 0, 0x01, 0}));
    EXPECT_EQ(send_ATA_SCT_Feature_Control(device.get(), 3, 3, &state, &options), STATUS_SUCCESS);
    // `state` came in as 2 from the set call. Function 3 clears it and puts the returned 0108h in
    // `options`; without the clearing, byte 6 of the sector would still be 2.
    EXPECT_EQ(state, 0);
    EXPECT_EQ(options, 0x0108);
    EXPECT_EQ(sector[6], 0);  // zeroed before sending
    EXPECT_EQ(send_ATA_SCT_Feature_Control(device.get(), 2, 3, nullptr, &options), STATUS_BAD_PARAMETER);
}

TEST_F(AtaLogSct, RefusedSctCommandMakesLongAccessUnknown)
{
    // Only log E0h is refused. A transfer to E1h would succeed, so the request count is what shows
    // that none was tried.
    respond = [](const sgRequest& r) {
        return r.tfr.lbaLo == 0xE0 ? sgAnswer{ata_Return_Sense(0x51, 0x04)} : sgAnswer{};
    };
    // A marker value: finding it unchanged shows that a refused command writes nothing to the
    // caller's result.
    uint16_t blocks = 0x7777;
    std::vector<uint8_t> longSector(1024, 0);
    EXPECT_EQ(send_ATA_SCT_Read_Write_Long(device.get(), 2, 5, longSector.data(), 1024, &blocks, nullptr),
              STATUS_UNKNOWN);
    EXPECT_EQ(blocks, 0x7777);
    EXPECT_EQ(requests.size(), 1u);  // no data moved
}

TEST_F(AtaLogSct, RefusedWriteSameSendsNoPatternAndFails)
{
    respond = [](const sgRequest& r) {
        return r.tfr.lbaLo == 0xE0 ? sgAnswer{ata_Return_Sense(0x51, 0x04)} : sgAnswer{};
    };
    // With a block size of 0 the call could end as a bad parameter, and the refusal by the drive
    // would never be reached.
    device->drive_info.deviceBlockSize = 512;
    std::vector<uint8_t> pattern(512, 0x5A);
    // Both functions take their pattern from sectors sent after the command, so both must stop
    // when the command is refused.
    for (const uint16_t function : {uint16_t{0x0002}, uint16_t{0x0103}})
    {
        requests.clear();
        EXPECT_NE(send_ATA_SCT_Write_Same(device.get(), function, 0, 8, pattern.data(), 1), STATUS_SUCCESS)
            << function;
        // ASSERT ends the test here if nothing was sent, since `front()` on an empty vector is
        // undefined.
        ASSERT_EQ(requests.size(), 1u) << function;
        EXPECT_EQ(requests.front().tfr.lbaLo, 0xE0) << function;
    }
}
