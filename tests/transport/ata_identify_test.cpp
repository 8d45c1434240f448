// ATA identification: the quirk ladder of adapters that refuse IDENTIFY, the
// decode of IDENTIFY data into the device record, and the capability flags
// read from the general-purpose logs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ata_cmds.h"
#include "ata_identify.h"
#include "scripted_sg.h"

namespace
{
class AtaIdentify : public ScriptedSg
{
  protected:
    std::vector<uint8_t> identify = std::vector<uint8_t>(512, 0);
    std::map<std::pair<uint8_t, uint16_t>, std::vector<uint8_t>> logs;  // (log, page) -> 512 bytes

    void SetUp() override
    {
        ScriptedSg::SetUp();
        respond = [this](const sgRequest& r) { return answer(r); };
        word(0, 0x0040);
        string(27, "ZQ4000VN006-3CW101", 40);
        string(10, "ZA1TEST01", 20);
        string(23, "SC60", 8);
    }

    void word(size_t index, uint16_t value)
    {
        identify[2 * index] = static_cast<uint8_t>(value);
        identify[2 * index + 1] = static_cast<uint8_t>(value >> 8);
    }

    void string(size_t firstWord, const std::string& text, size_t characters)
    {
        std::string padded = text;
        padded.resize(characters, ' ');
        for (size_t i = 0; i < characters; i += 2)
        {
            identify[2 * firstWord + i] = static_cast<uint8_t>(padded[i + 1]);
            identify[2 * firstWord + i + 1] = static_cast<uint8_t>(padded[i]);
        }
    }

    void qword_Lba(size_t firstWord, uint64_t value, size_t words)
    {
        for (size_t i = 0; i < words; ++i)
        {
            word(firstWord + i, static_cast<uint16_t>(value >> (16 * i)));
        }
    }

    std::vector<uint8_t>& log_Page(uint8_t log, uint16_t page)
    {
        auto& p = logs[{log, page}];
        p.resize(512, 0);
        return p;
    }

    sgAnswer answer(const sgRequest& r)
    {
        sgAnswer a;
        if (!r.isAtaPassThrough)
        {
            return a;  // TEST UNIT READY and the like
        }
        switch (r.tfr.command)
        {
        case ATA_IDENTIFY:
            a.data = identify;
            return a;
        case ATA_READ_LOG_EXT:
        case ATA_READ_LOG_EXT_DMA:
        {
            const auto found = logs.find({r.tfr.lbaLo, static_cast<uint16_t>(r.tfr.lbaMid | r.tfr.lbaMidExt << 8)});
            if (found != logs.end())
            {
                a.data = found->second;
                return a;
            }
            break;
        }
        default:
            break;
        }
        a.sense = ata_Return_Sense(0x51, 0x04);
        return a;
    }

    // A SATA hard drive: LBA, 48-bit, general-purpose logging, UDMA.
    void sata_Hard_Drive()
    {
        word(49, 0x0300);
        word(53, 0x0006);
        word(76, 0x0106);
        word(83, 0x4400);
        word(84, 0x4020);
        word(86, 0x8400);
        word(87, 0x4120);  // general-purpose logging, world wide name
        word(88, 0x007F);
        word(119, 0x4008);  // READ/WRITE LOG DMA EXT
        word(120, 0x4008);
        word(222, 0x101F);
        qword_Lba(60, 0x0FFFFFFF, 2);
        qword_Lba(100, UINT64_C(0x1D1C0BEB0), 4);
        word(108, 0x5000);
        word(109, 0xC500);
        word(110, 0xA1B2);
        word(111, 0xC3D4);
        word(209, 0x4000);  // LBA 0 starts a physical sector
    }
};
} // namespace

TEST_F(AtaIdentify, SataDriveBehindTheTranslator)
{
    sata_Hard_Drive();
    word(106, 0x6003);
    ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
    const tDriveInfo& info = device->drive_info;
    EXPECT_EQ(info.driveType, ATA_DRIVE);
    EXPECT_TRUE(info.bridge_info.isValid);
    EXPECT_STREQ(info.bridge_info.childDriveMN, "ZQ4000VN006-3CW101");
    EXPECT_STREQ(info.bridge_info.childDriveSN, "ZA1TEST01");
    EXPECT_STREQ(info.bridge_info.childDriveFW, "SC60");
    EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, UINT64_C(0x1D1C0BEAF));
    EXPECT_EQ(info.bridge_info.childDeviceBlockSize, 512u);
    EXPECT_EQ(info.bridge_info.childDevicePhysicalBlockSize, 4096u);
    EXPECT_FALSE(info.bridge_info.childDeviceMaxLBAUnknown);
    EXPECT_FALSE(info.bridge_info.childPhysicalBlockSizeUnknown);
    EXPECT_FALSE(info.bridge_info.childSectorAlignmentUnknown);
    EXPECT_EQ(info.bridge_info.childWWN, UINT64_C(0x5000C500A1B2C3D4));
    // On the SCSI interface the device's own identity strings follow the child's.
    EXPECT_STREQ(info.product_identification, "ZQ4000VN006-3CW101");
    EXPECT_STREQ(info.serialNumber, "ZA1TEST01");
    EXPECT_STREQ(info.product_revision, "SC60");
    EXPECT_EQ(info.worldWideName, UINT64_C(0x5000C500A1B2C3D4));
    EXPECT_EQ(info.numberOfLUs, 1u);

    const ataOptions& o = info.ata_Options;
    EXPECT_FALSE(o.isParallelTransport);
    EXPECT_TRUE(o.noLegacyDeviceHeadBits);
    EXPECT_EQ(get_Default_Device_Head(device.get()), 0x00);
    EXPECT_EQ(o.dmaMode, ATA_DMA_MODE_UDMA);
    EXPECT_TRUE(o.dmaSupported);
    EXPECT_TRUE(o.fortyEightBitAddressSupported);
    EXPECT_TRUE(o.generalPurposeLoggingSupported);
    EXPECT_TRUE(o.nativeCommandQueuingSupported);
    EXPECT_EQ(info.mediaType, MEDIA_HDD);
    EXPECT_EQ(std::memcmp(info.IdentifyData.ata.rawData, identify.data(), 512), 0);
}

TEST_F(AtaIdentify, IdeInterfaceFillsTheDevicesOwnFields)
{
    device->drive_info.interfaceType = IDE_INTERFACE;
    word(49, 0x0200);
    qword_Lba(60, 1000000, 2);
    word(217, 0x0001);
    ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
    const tDriveInfo& info = device->drive_info;
    EXPECT_EQ(info.deviceMaxLBA, 999999u);
    EXPECT_EQ(info.deviceBlockSize, 512u);
    EXPECT_STREQ(info.product_identification, "ZQ4000VN006-3CW101");
    EXPECT_STREQ(info.T10_vendor_ident, "ATA");
    EXPECT_EQ(info.scsiVersion, 7);
    EXPECT_FALSE(info.bridge_info.isValid);
    EXPECT_EQ(info.mediaType, MEDIA_SSD);
    // IDE/ATA handles are not settled with TEST UNIT READY.
    for (const sgRequest& r : requests)
    {
        EXPECT_TRUE(r.isAtaPassThrough);
    }
}

// Words 60-61 hold a count; past 0FFFFFFEh the 48-bit count of words 100-103
// replaces it when any of those words is valid, and on a 48-bit drive it also
// stands where words 60-61 hold 0. A 28-bit ceiling beside 48-bit words that
// are zero or all ones is a placeholder, and no count at all is none either:
// the capacity is unknown, never the ceiling or a last LBA of 0. The record
// keeps the last LBA: the device's own on an IDE/ATA handle, the bridged
// drive's elsewhere, with its own verdict.
TEST_F(AtaIdentify, CapacityFromItsWordsOrUnknown)
{
    device->verbosityLevel = 2;  // the warning about an empty identity is not this test's
    word(49, 0x0200);
    struct Case
    {
        const char* name;
        uint32_t words60To61;
        uint64_t words100To103;
        bool fortyEightBit;
        uint64_t lastLba;
        bool unknown;
    };
    const Case cases[] = {
        {"at the limit: the 28-bit count stands", 0x0FFFFFFE, UINT64_C(0x1D1C0BEB0), true, 0x0FFFFFFD, false},
        {"one past: the 48-bit count", 0x0FFFFFFF, UINT64_C(0x1D1C0BEB0), false, UINT64_C(0x1D1C0BEAF), false},
        {"ceiling, 48-bit words zero", 0x0FFFFFFF, 0, true, 0, true},
        {"ceiling, 48-bit words all ones", 0x0FFFFFFF, UINT64_MAX, true, 0, true},
        {"28-bit words zero on a 48-bit drive", 0, UINT64_C(0x1D1C0BEB0), true, UINT64_C(0x1D1C0BEAF), false},
        {"28-bit words zero, no 48-bit addressing", 0, UINT64_C(0x1D1C0BEB0), false, 0, true},
        {"one sector: LBA 0", 1, 0, false, 0, false},
        {"no count", 0, 0, true, 0, true},
    };
    for (const bool ide : {true, false})
    {
        device->drive_info.interfaceType = ide ? IDE_INTERFACE : SCSI_INTERFACE;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(ide ? "own fields, " : "bridged drive, ") + c.name);
            qword_Lba(60, c.words60To61, 2);
            qword_Lba(100, c.words100To103, 4);
            word(83, c.fortyEightBit ? 0x4400 : 0x4000);
            word(86, c.fortyEightBit ? 0x0400 : 0x0001);
            // What an earlier open left must not stand for this one's verdict.
            device->drive_info.deviceMaxLBAUnknown = !c.unknown;
            device->drive_info.bridge_info.childDeviceMaxLBAUnknown = !c.unknown;
            ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
            const tDriveInfo& info = device->drive_info;
            EXPECT_EQ(ide ? info.deviceMaxLBA : info.bridge_info.childDeviceMaxLBA, c.lastLba);
            EXPECT_EQ(ide ? info.deviceMaxLBAUnknown : info.bridge_info.childDeviceMaxLBAUnknown, c.unknown);
        }
    }
    // Addressed by CHS alone (word 49 without LBA, words 60-61 zero): the
    // capacity is cylinders x heads x sectors of words 1, 3 and 6, 1000 x 16
    // x 63 = 1008000, kept as it is, with no LBA count to take one from.
    word(49, 0x0000);
    qword_Lba(60, 0, 2);
    qword_Lba(100, 0, 4);
    word(1, 1000);
    word(3, 16);
    word(6, 63);
    for (const bool ide : {true, false})
    {
        SCOPED_TRACE(ide ? "CHS alone, own fields" : "CHS alone, bridged drive");
        device->drive_info.interfaceType = ide ? IDE_INTERFACE : SCSI_INTERFACE;
        ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
        const tDriveInfo& info = device->drive_info;
        EXPECT_TRUE(info.ata_Options.chsModeOnly);
        EXPECT_EQ(ide ? info.deviceMaxLBA : info.bridge_info.childDeviceMaxLBA, 1008000U);
        EXPECT_FALSE(ide ? info.deviceMaxLBAUnknown : info.bridge_info.childDeviceMaxLBAUnknown);
    }
}

// A logical sector size word 106 announces but words 117-118 do not give (0,
// or out of 512 bytes .. 16 MiB) is no size: never 512 (a 4096-byte drive
// read as one of 512-byte sectors would be an eighth of its size), and no
// capacity can be put in bytes. The physical sector comes from word 106 and
// the alignment from word 209, each alone: a physical sector of several
// logical ones without word 209 has a size and no alignment; one logical per
// physical needs none. A drive without word 106 (its standard has no larger
// physical sector) has one logical per physical, aligned at 0.
TEST_F(AtaIdentify, SectorGeometryOnlyFromTheWordsThatGiveIt)
{
    word(49, 0x0200);
    qword_Lba(60, 1000000, 2);
    struct Case
    {
        const char* name;
        uint16_t word106, word117, word118, word209;
        uint32_t logical, physical;
        uint16_t alignment;
        bool capacityUnknown, physicalUnknown, alignmentUnknown;
    };
    const Case cases[] = {
        {"long sector announced, no length", 0x5000, 0x0000, 0x0000, 0x4000, 0, 0, 0, true, true, true},
        {"length far past 32 bits", 0x5000, 0xFFFF, 0xFFFF, 0x4000, 0, 0, 0, true, true, true},
        {"4K native", 0x5000, 0x0800, 0x0000, 0x4000, 4096, 4096, 0, false, false, false},
        {"4K native without word 209", 0x5000, 0x0800, 0x0000, 0x0000, 4096, 4096, 0, false, false, false},
        {"512e, LBA 0 one into its sector", 0x6003, 0x0000, 0x0000, 0x4001, 512, 4096, 1, false, false, false},
        {"512e, LBA 0 three into its sector", 0x6003, 0x0000, 0x0000, 0x4003, 512, 4096, 3, false, false, false},
        {"512e without word 209", 0x6003, 0x0000, 0x0000, 0x0000, 512, 4096, 0, false, false, true},
        {"512e, word 209 without its signature", 0x6003, 0x0000, 0x0000, 0x0001, 512, 4096, 0, false, false, true},
        {"no word 106", 0x0000, 0x0000, 0x0000, 0x4001, 512, 512, 0, false, false, false},
        {"word 106 without its signature", 0x2003, 0x0000, 0x0000, 0x4001, 512, 512, 0, false, false, false},
        {"a physical size past 32 bits", 0x700F, 0x0000, 0x0080, 0x4002, 16777216, 16777216, 2, false, true, false},
        {"a physical size past 32 bits, no word 209", 0x700F, 0x0000, 0x0080, 0x0000, 16777216, 16777216, 0, false,
         true, true},
    };
    for (const bool ide : {true, false})
    {
        device->drive_info.interfaceType = ide ? IDE_INTERFACE : SCSI_INTERFACE;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(ide ? "own fields, " : "bridged drive, ") + c.name);
            word(106, c.word106);
            word(117, c.word117);
            word(118, c.word118);
            word(209, c.word209);
            device->drive_info.sectorAlignment = 7;
            device->drive_info.bridge_info.childSectorAlignment = 7;
            ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
            const tDriveInfo& info = device->drive_info;
            const bridgeInfo& child = info.bridge_info;
            EXPECT_EQ(ide ? info.deviceBlockSize : child.childDeviceBlockSize, c.logical);
            EXPECT_EQ(ide ? info.devicePhysicalBlockSize : child.childDevicePhysicalBlockSize, c.physical);
            EXPECT_EQ(ide ? info.sectorAlignment : child.childSectorAlignment, c.alignment);
            EXPECT_EQ(ide ? info.deviceMaxLBAUnknown : child.childDeviceMaxLBAUnknown, c.capacityUnknown);
            EXPECT_EQ(ide ? info.deviceMaxLBA : child.childDeviceMaxLBA, c.capacityUnknown ? 0u : 999999u);
            EXPECT_EQ(ide ? info.physicalBlockSizeUnknown : child.childPhysicalBlockSizeUnknown, c.physicalUnknown);
            EXPECT_EQ(ide ? info.sectorAlignmentUnknown : child.childSectorAlignmentUnknown, c.alignmentUnknown);
        }
    }
}

TEST_F(AtaIdentify, ParallelDriveWithoutADmaModeIsPioOnly)
{
    device->drive_info.interfaceType = IDE_INTERFACE;
    word(49, 0x0300);
    qword_Lba(60, 5000, 2);
    word(69, 0x1F00);  // words 64-70 not flagged valid: ignored
    ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.NDMA);
    const ataOptions& o = device->drive_info.ata_Options;
    EXPECT_FALSE(o.dmaSupported);
    EXPECT_EQ(o.dmaMode, ATA_DMA_MODE_NO_DMA);
    EXPECT_TRUE(o.isParallelTransport);
    EXPECT_FALSE(o.noLegacyDeviceHeadBits);
}

TEST_F(AtaIdentify, AdapterRefusingIdentifyLearnsItsQuirks)
{
    device->drive_info.passThroughHackSet.CHK = true;
    respond = [](const sgRequest& r) {
        sgAnswer a;
        if (r.isAtaPassThrough)
        {
            a.sense = fixed_Sense(0x05, 0x24, 0x00);
        }
        return a;
    };
    EXPECT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_FAILURE);
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    EXPECT_FALSE(hacks.CHK);
    EXPECT_TRUE(hacks.NA1);
    EXPECT_TRUE(hacks.TSPIU);
    const std::vector<sgRequest> identifies = ata_Requests(ATA_IDENTIFY);
    ASSERT_EQ(identifies.size(), 4u);
    EXPECT_EQ(identifies[0].cdb[0], 0xA1);
    EXPECT_EQ(identifies[1].cdb[0], 0xA1);  // CHK cleared
    EXPECT_EQ(identifies[2].cdb[0], 0x85);  // NA1
    EXPECT_EQ(identifies[3].tLength, 3);    // TSPIU
    // one TEST UNIT READY before each retry and before giving up
    EXPECT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests.back().cdb[0], 0x00);
}

TEST_F(AtaIdentify, InvalidOperationCodeAndAdapterIdentity)
{
    respond = [](const sgRequest& r) {
        sgAnswer a;
        if (r.isAtaPassThrough)
        {
            a.sense = fixed_Sense(0x05, 0x20, 0x00);
        }
        return a;
    };
    EXPECT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_FAILURE);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.NA1);
    EXPECT_EQ(ata_Requests(ATA_IDENTIFY).size(), 2u);

    // Quirks set from the adapter's identity are not second-guessed.
    requests.clear();
    device->drive_info.passThroughHackSet = passthroughHacks{};
    device->drive_info.passThroughHackSet.hacksSetByAdapterID = true;
    EXPECT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_FAILURE);
    EXPECT_FALSE(device->drive_info.passThroughHackSet.NA1);
    EXPECT_EQ(ata_Requests(ATA_IDENTIFY).size(), 1u);
}

TEST_F(AtaIdentify, PacketDeviceSignatureAndAllZeroAnswers)
{
    std::vector<uint8_t> packetIdentify(512, 0);
    packetIdentify[1] = 0x85;  // word 0 bit 15: ATAPI
    respond = [&](const sgRequest& r) {
        sgAnswer a;
        if (r.tfr.command == ATA_IDENTIFY)
        {
            ataReturnTFRs regs{};
            regs.count = 0x01;
            regs.lbaLo = 0x01;
            regs.lbaMid = 0x14;
            regs.lbaHi = 0xEB;
            a.sense = ata_Return_Sense(0x51, 0x04, false, regs);
        }
        else if (r.tfr.command == ATA_IDENTIFY_PACKET_DEVICE)
        {
            a.data = packetIdentify;
        }
        return a;
    };
    ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.driveType, ATAPI_DRIVE);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_OPTICAL);

    // An all-zero answer is no answer.
    device = std::make_unique<tDevice>();
    device->drive_info.interfaceType = SCSI_INTERFACE;
    respond = [](const sgRequest&) { return sgAnswer{}; };
    EXPECT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_FAILURE);
}

TEST_F(AtaIdentify, CapabilityFlagsFromTheLogs)
{
    sata_Hard_Drive();
    auto& directory = log_Page(0x00, 0);
    directory[2 * 0x04] = 8;
    directory[2 * 0x24] = 1;
    directory[2 * 0x30] = 10;
    directory[2 * 0x90] = 1;
    auto& idData = log_Page(0x30, 0);
    idData[0] = 1;
    idData[8] = 4;
    idData[9] = 0x00;
    idData[10] = 0x01;
    idData[11] = 0x03;
    idData[12] = 0x09;
    log_Page(0x30, 1)[0] = 1;
    auto& capabilities = log_Page(0x30, 3);
    capabilities[0] = 1;
    capabilities[2] = 3;
    capabilities[7] = 0x80;
    capabilities[8 + 6] = 0x0D;   // bits 48, 50, 51
    capabilities[15] = 0x80;
    capabilities[16 + 4] = 0x04;  // bit 34
    capabilities[23] = 0x80;
    auto& zoned = log_Page(0x30, 9);
    zoned[0] = 1;
    zoned[2] = 9;
    zoned[7] = 0x80;
    auto& statistics = log_Page(0x04, 0);
    statistics[0] = 1;
    statistics[8] = 4;
    statistics[9] = 0x00;
    statistics[10] = 0x01;
    statistics[11] = 0x05;
    statistics[12] = 0x07;
    auto& general = log_Page(0x04, 1);
    general[0] = 1;
    general[2] = 1;
    general[63] = 0x80;

    ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
    const softwareSATFlags& f = device->drive_info.softSATFlags;
    EXPECT_TRUE(f.currentInternalStatusLogSupported);
    EXPECT_FALSE(f.savedInternalStatusLogSupported);
    EXPECT_TRUE(f.hostLogsSupported);
    EXPECT_TRUE(f.identifyDeviceDataLogSupported);
    EXPECT_TRUE(f.dataSetManagementXLSupported);
    EXPECT_TRUE(f.zeroExtSupported);
    EXPECT_TRUE(f.deferredMicrocodeSupported);
    EXPECT_TRUE(device->drive_info.ata_Options.definitiveEndingPatternSupported);
    EXPECT_EQ(device->drive_info.zonedDeviceType, ZONED_TYPE_HOST_MANAGED);
    EXPECT_TRUE(f.generalStatisticsSupported);
    EXPECT_FALSE(f.rotatingMediaStatisticsSupported);
    EXPECT_TRUE(f.temperatureStatisticsSupported);
    EXPECT_TRUE(f.solidStateStatisticsSupported);
    EXPECT_TRUE(f.dateAndTimeTimestampSupported);
    // The drive takes DMA: logs go out as READ LOG DMA EXT.
    EXPECT_FALSE(ata_Requests(ATA_READ_LOG_EXT_DMA).empty());
    EXPECT_TRUE(ata_Requests(ATA_READ_LOG_EXT).empty());
}

TEST_F(AtaIdentify, FailedLogReadEndsTheReadingQuietly)
{
    sata_Hard_Drive();
    auto& directory = log_Page(0x00, 0);
    directory[2 * 0x30] = 10;
    directory[2 * 0x04] = 8;
    // log 30h page 0 is missing: the drive aborts it
    EXPECT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
    EXPECT_FALSE(device->drive_info.softSATFlags.identifyDeviceDataLogSupported);
    // the device statistics are not asked for after the failure
    for (const sgRequest& r : ata_Requests(ATA_READ_LOG_EXT_DMA))
    {
        EXPECT_NE(r.tfr.lbaLo, 0x04);
    }
}

TEST_F(AtaIdentify, DiscoveryLevelAndForcedTransferModes)
{
    sata_Hard_Drive();
    log_Page(0x00, 0);
    device->deviceFlags = 1;  // shortened discovery: no log reads
    ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
    EXPECT_TRUE(ata_Requests(ATA_READ_LOG_EXT_DMA).empty());

    struct Case
    {
        uint64_t flags;
        uint32_t dmaMode;
    };
    for (const Case& c : {Case{FORCE_ATA_PIO_ONLY, ATA_DMA_MODE_NO_DMA}, Case{FORCE_ATA_DMA_SAT_MODE, ATA_DMA_MODE_DMA},
                          Case{FORCE_ATA_PIO_ONLY | FORCE_ATA_UDMA_SAT_MODE, ATA_DMA_MODE_UDMA}})
    {
        device->deviceFlags = c.flags;
        requests.clear();
        ASSERT_EQ(fill_In_ATA_Drive_Info(device.get()), STATUS_SUCCESS);
        EXPECT_EQ(device->drive_info.ata_Options.dmaMode, c.dmaMode) << std::hex << c.flags;
    }
    // Forced PIO also clears the DMA capabilities, so logs are read in PIO.
    device->deviceFlags = FORCE_ATA_PIO_ONLY;
    requests.clear();
    (void)fill_In_ATA_Drive_Info(device.get());
    EXPECT_FALSE(device->drive_info.ata_Options.readLogWriteLogDMASupported);
    EXPECT_FALSE(ata_Requests(ATA_READ_LOG_EXT).empty());
    EXPECT_TRUE(ata_Requests(ATA_READ_LOG_EXT_DMA).empty());
}
