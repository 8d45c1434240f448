// The device configuration overlay against a simulated ATA drive: reading,
// writing back with features switched off, restoring and freezing, and the
// frozen and refused answers.
#include "device_configuration_overlay.h"

#include "ata_opcodes.h"
#include "ata_security_cmds.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t FACTORY_MAX = 0x1D1C0BEAF;

class Overlay : public testing::Test, public sim::DeviceBench
{
protected:
    Overlay() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned drives = 0;

    tDevice& open_Drive(bool dcoSupported = true)
    {
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.maxLba = FACTORY_MAX;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        uint8_t* id = dev.drive_info.IdentifyData.ata.rawData;
        for (size_t word : {83, 86})
        {
            const uint16_t value = static_cast<uint16_t>(id[word * 2] | (id[word * 2 + 1] << 8));
            const uint16_t changed = static_cast<uint16_t>(dcoSupported ? (value | 0x0800) : (value & ~0x0800));
            id[word * 2] = static_cast<uint8_t>(changed & 0xFF);
            id[word * 2 + 1] = static_cast<uint8_t>(changed >> 8);
        }
        drive->log.clear();
        return dev;
    }

    // The DCO features the drive received, in order.
    std::vector<int> dco_Features() const
    {
        std::vector<int> features;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == ATA_CMD_DEVICE_CONFIGURATION_OVERLAY)
            {
                features.push_back(r.bytes[1]);
            }
        }
        return features;
    }

    static uint16_t word_Of(const sim::Bytes& block, size_t word)
    {
        return static_cast<uint16_t>(block[word * 2] | (block[word * 2 + 1] << 8));
    }
};
} // namespace

TEST_F(Overlay, IdentifyDecodesTheDriveOverlay)
{
    tDevice& dev = open_Drive();
    dcoData data {};
    ASSERT_EQ(dco_Identify(&dev, &data), STATUS_SUCCESS);
    EXPECT_EQ(dco_Features(), std::vector<int>{ATA_DCO_IDENTIFY});
    // The simulated overlay: revision 2, MWDMA 2-0, UDMA 6-0, word 7 bits 8-0.
    EXPECT_EQ(data.revision, 2);
    EXPECT_EQ(data.maxLBA, FACTORY_MAX);
    EXPECT_TRUE(data.mwdma2 && data.mwdma1 && data.mwdma0);
    EXPECT_TRUE(data.udma6 && data.udma0);
    EXPECT_TRUE(data.fortyEightBitAddress && data.hostProtectedArea && data.smartFeature);
    EXPECT_FALSE(data.streaming || data.writeReadVerify || data.nativeCommandQueueing || data.nvCache);
    EXPECT_TRUE(data.validChecksum);
}

TEST_F(Overlay, SetClearsOnlyTheFlagsThatAreFalse)
{
    tDevice& dev = open_Drive();
    dcoData data {};
    ASSERT_EQ(dco_Identify(&dev, &data), STATUS_SUCCESS);
    // Every flag true (also for features the drive lacks) and the maximum
    // unchanged: the drive gets its own overlay back.
    dcoData all = data;
    for (bool* flag : {&all.streaming, &all.writeReadVerify, &all.nvCache, &all.nativeCommandQueueing})
    {
        *flag = true;
    }
    ASSERT_EQ(dco_Set(&dev, &all), STATUS_SUCCESS);
    const sim::Bytes unchanged = drive->ata.lastDcoSet;
    ASSERT_EQ(unchanged.size(), 512u);
    EXPECT_EQ(word_Of(unchanged, 1), 0x0007);
    EXPECT_EQ(word_Of(unchanged, 2), 0x007F);
    EXPECT_EQ(word_Of(unchanged, 7), 0x01FF);

    dcoData no48 = data;
    no48.fortyEightBitAddress = false;
    no48.maxLBA = 1000000;
    drive->log.clear();
    ASSERT_EQ(dco_Set(&dev, &no48), STATUS_SUCCESS);
    EXPECT_EQ(dco_Features(), (std::vector<int>{ATA_DCO_IDENTIFY, ATA_DCO_SET}));
    const sim::Bytes& sent = drive->ata.lastDcoSet;
    EXPECT_EQ(word_Of(sent, 7), 0x00FF);
    EXPECT_EQ(word_Of(sent, 2), 0x007F);
    EXPECT_EQ(word_Of(sent, 3), 1000000 & 0xFFFF);
    EXPECT_EQ(word_Of(sent, 4), 1000000 >> 16);
    uint8_t sum = 0;
    for (uint8_t byte : sent)
    {
        sum = static_cast<uint8_t>(sum + byte);
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(drive->ata.dcoMaxLba, 1000000u);
}

// The integrity word closing the overlay (signature A5h in byte 510, the
// checksum in 511) is judged only when the signature is there: without it the
// data are taken as they came and a SET is built from them; with it, a sum
// that is not 0 marks the data and nothing is written back from them.
TEST_F(Overlay, ChecksumIsJudgedOnlyUnderTheSignature)
{
    using Integrity = sim::AtaDriveState::DcoIntegrity;
    // The simulated overlay, bytes 0-15: revision 2, MWDMA 07h, UDMA 7Fh, the
    // maximum 1D1C0BEAFh, word 7 01FFh; they sum to 87h.
    const sim::Bytes head = {0x02, 0x00, 0x07, 0x00, 0x7F, 0x00, 0xAF, 0xBE,
                             0xC0, 0xD1, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x01};
    // Written back without 48-bit Addressing and with the maximum 1000000
    // (F4240h): bytes 0-15 sum to 18h.
    const sim::Bytes setHead = {0x02, 0x00, 0x07, 0x00, 0x7F, 0x00, 0x40, 0x42,
                                0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00};
    const auto block = [](const sim::Bytes& first, uint8_t signature, uint8_t checksum) {
        sim::Bytes whole(512, 0);
        std::copy(first.begin(), first.end(), whole.begin());
        whole[510] = signature;
        whole[511] = checksum;
        return whole;
    };
    struct integrityCase
    {
        const char* what;
        Integrity integrity;
        uint8_t signature;        // byte 510 as the drive sent it
        uint8_t checksum;         // byte 511 as the drive sent it
        opStatus rawStatus;       // ata_DCO_Identify
        bool validChecksum;       // dco_Identify (which itself succeeds)
        opStatus setStatus;       // dco_Set
        std::vector<int> setFeatures;
        sim::Bytes written;       // the SET block the drive took; empty: none
    };
    const std::vector<integrityCase> cases {
        // 87h + A5h = 2Ch: the checksum is D4h; the SET block's 18h + A5h = BDh wants 43h.
        {"signed, right checksum", Integrity::Sealed, 0xA5, 0xD4, STATUS_SUCCESS, true, STATUS_SUCCESS,
         {ATA_DCO_IDENTIFY, ATA_DCO_SET}, block(setHead, 0xA5, 0x43)},
        {"signed, checksum one off", Integrity::BadChecksum, 0xA5, 0xD5, STATUS_WARN_INVALID_CHECKSUM, false,
         STATUS_WARN_INVALID_CHECKSUM, {ATA_DCO_IDENTIFY}, {}},
        // 79h would be the checksum of an unsigned block; 7Ah is not. The SET
        // keeps the drive's byte 510 and closes 18h with E8h.
        {"no signature, checksum byte one off", Integrity::Unsigned, 0x00, 0x7A, STATUS_SUCCESS, true,
         STATUS_SUCCESS, {ATA_DCO_IDENTIFY, ATA_DCO_SET}, block(setHead, 0x00, 0xE8)},
    };
    for (const integrityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive();
        drive->ata.dcoIntegrity = c.integrity;

        sim::Bytes raw(512, 0);
        EXPECT_EQ(ata_DCO_Identify(&dev, false, raw.data(), 512), c.rawStatus);
        EXPECT_EQ(raw, block(head, c.signature, c.checksum));   // left in the buffer whatever the status

        dcoData data {};
        data.validChecksum = !c.validChecksum;
        EXPECT_EQ(dco_Identify(&dev, &data), STATUS_SUCCESS);
        EXPECT_EQ(data.validChecksum, c.validChecksum);
        EXPECT_EQ(data.maxLBA, FACTORY_MAX);
        EXPECT_TRUE(data.fortyEightBitAddress && data.udma6 && data.mwdma0);

        drive->log.clear();
        dcoData change = data;
        change.fortyEightBitAddress = false;
        change.maxLBA = 1000000;
        EXPECT_EQ(dco_Set(&dev, &change), c.setStatus);
        EXPECT_EQ(dco_Features(), c.setFeatures);
        EXPECT_EQ(drive->ata.lastDcoSet, c.written);
        EXPECT_EQ(drive->ata.dcoMaxLba, c.written.empty() ? 0u : 1000000u);
    }
}

TEST_F(Overlay, RefusalsAndFrozenOverlays)
{
    struct overlayCase
    {
        const char* what;
        bool supported;
        bool frozen;
        std::vector<sim::FaultRule> faults;
        opStatus (*operation)(tDevice*);
        opStatus status;
        std::vector<int> features;
    };
    const auto identify = [](tDevice* dev) {
        dcoData data {};
        return dco_Identify(dev, &data);
    };
    const auto set = [](tDevice* dev) {
        dcoData data {};
        data.maxLBA = 5000;
        return dco_Set(dev, &data);
    };
    const std::vector<overlayCase> cases {
        {"no overlay: nothing sent", false, false, {}, dco_Restore, STATUS_NOT_SUPPORTED, {}},
        {"restore", true, false, {}, dco_Restore, STATUS_SUCCESS, {ATA_DCO_RESTORE}},
        {"restore of a frozen overlay", true, true, {}, dco_Restore, STATUS_FROZEN,
         {ATA_DCO_RESTORE, ATA_DCO_IDENTIFY}},
        {"restore refused while the overlay reads", true, false,
         {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_DEVICE_CONFIGURATION_OVERLAY, ATA_DCO_RESTORE)}, dco_Restore, STATUS_ABORTED,
         {ATA_DCO_RESTORE, ATA_DCO_IDENTIFY}},
        {"freeze lock", true, false, {}, dco_Freeze_Lock, STATUS_SUCCESS, {ATA_DCO_FREEZE_LOCK}},
        {"freeze lock refused", true, false, {sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_DEVICE_CONFIGURATION_OVERLAY)}, dco_Freeze_Lock,
         STATUS_FROZEN, {ATA_DCO_FREEZE_LOCK}},
        {"identify of a frozen overlay", true, true, {}, identify, STATUS_FROZEN, {ATA_DCO_IDENTIFY}},
        {"set of a frozen overlay: nothing written", true, true, {}, set, STATUS_FROZEN, {ATA_DCO_IDENTIFY}},
    };
    for (const overlayCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(c.supported);
        drive->ata.dcoFrozen = c.frozen;
        drive->faults = c.faults;
        EXPECT_EQ(c.operation(&dev), c.status);
        EXPECT_EQ(dco_Features(), c.features);
    }
}

TEST_F(Overlay, SupportIsForAtaDrivesOnly)
{
    tDevice& sas = open(sim::nas_Sas_Hdd(), "/dev/sg" + std::to_string(drives++));
    bool dma = true;
    EXPECT_FALSE(is_DCO_Supported(&sas, &dma));
    EXPECT_TRUE(dma);   // left alone
    dcoData data {};
    EXPECT_EQ(dco_Identify(&sas, &data), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(dco_Identify(&sas, nullptr), STATUS_BAD_PARAMETER);
}

TEST_F(Overlay, PrintsTheGroupsAndTheChecksumWarning)
{
    dcoData data {};
    data.revision = 2;
    data.maxLBA = 999;
    data.validChecksum = true;
    testing::internal::CaptureStdout();
    print_DCO_Identify_Data(&data);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n===============================\n DCO Identify Changable Fields \n===============================\n"
              "Data Revision: 2\nMulti-word DMA modes (MWDMA):\nUltra DMA modes (UDMA):\nMaximum LBA: 999\n"
              "Command set/Features 1:\nSATA Command set/Features:\nCommand set/Features 2:\n");
    data.udma5 = true;
    data.nativeCommandQueueing = true;
    data.extendedPowerConditions = true;
    data.validChecksum = false;
    testing::internal::CaptureStdout();
    print_DCO_Identify_Data(&data);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n===============================\n DCO Identify Changable Fields \n===============================\n"
              "Data Revision: 2\nMulti-word DMA modes (MWDMA):\nUltra DMA modes (UDMA):\n\tUDMA 5 (100 MB/s)\n"
              "Maximum LBA: 999\nCommand set/Features 1:\nSATA Command set/Features:\n"
              "\tNative Command Queueing Feature (NCQ)\nCommand set/Features 2:\n\tExtended Power Conditions (EPC)\n"
              "WARNING: Drive returned invalid checksum on DCO Identify data!\n");
    testing::internal::CaptureStdout();
    print_DCO_Identify_Data(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
