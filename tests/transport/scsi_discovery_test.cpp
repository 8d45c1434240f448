// SCSI device discovery: each kind of simulated drive is classified as what it
// is and records its quirks; the decision tree's details against scripted
// targets; and the serial number, inquiry and capacity helpers.
#include "scsi_discovery.h"
#include "device_helpers.h"

#include "linux_device_open.h"
#include "nvme_cmds.h"
#include "scsi_cmds.h"
#include "scratch_dir.h"
#include "scripted_sg.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// Simulated drives on a simulated host
// ---------------------------------------------------------------------------
class Discovery : public testing::Test
{
protected:
    Discovery() : host(make_Test_Scratch_Dir()) {}

    std::unique_ptr<tDevice> open(const std::string& handle, uint64_t flags = 0)
    {
        auto device = sim::new_Device_Record(0, flags);
        testing::internal::CaptureStdout();
        lastStatus = get_Lin_Device(handle.c_str(), device.get());
        testing::internal::GetCapturedStdout();
        return device;
    }

    static bool sent(const sim::SimDrive& drive, uint8_t opcode)
    {
        return std::any_of(drive.log.begin(), drive.log.end(), [opcode](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Scsi && r.opcode == opcode;
        });
    }

    static std::vector<uint8_t> vpd_Pages_Asked(const sim::SimDrive& drive)
    {
        std::vector<uint8_t> pages;
        for (const sim::CommandRecord& r : drive.log)
        {
            if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x12 && (r.bytes[1] & 0x01) != 0)
            {
                pages.push_back(r.bytes[2]);
            }
        }
        return pages;
    }

    sim::SimHost host;
    opStatus lastStatus = STATUS_UNKNOWN;
};

TEST_F(Discovery, SataDriveBehindAScsiHostAdapterBecomesAnAtaDrive)
{
    sim::SimDrive& disk = host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    auto device = open("/dev/sg0", OPEN_HANDLE_ONLY);
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    // As on a SAS host adapter: a SCSI handle, nothing known yet.
    device->drive_info.interfaceType = SCSI_INTERFACE;
    device->drive_info.driveType = SCSI_DRIVE;
    device->drive_info.passThroughHackSet = {};
    device->deviceFlags = 0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(fill_In_Device_Info(device.get()), STATUS_SUCCESS);
    testing::internal::GetCapturedStdout();

    const tDriveInfo& info = device->drive_info;
    EXPECT_EQ(info.driveType, ATA_DRIVE);
    EXPECT_EQ(info.mediaType, MEDIA_HDD);
    EXPECT_STREQ(info.product_identification, "ZQ4000VN006-3CW101");
    EXPECT_STREQ(info.serialNumber, "ZA1TEST01");
    EXPECT_EQ(info.deviceMaxLBA, disk.spec.maxLba);
    // The translator named itself in the ATA Information page.
    EXPECT_STREQ(info.bridge_info.t10SATvendorID, "linux   ");
    const passthroughHacks& hacks = info.passThroughHackSet;
    EXPECT_EQ(hacks.passthroughType, ATA_PASSTHROUGH_SAT);
    EXPECT_TRUE(hacks.hacksSetByAdapterID);
    EXPECT_TRUE(hacks.RW10 && hacks.RW16 && hacks.NLP && hacks.REPALLOP && hacks.SECPROT && hacks.CHK);
    EXPECT_FALSE(hacks.RW12);
    EXPECT_EQ(hacks.MXFER, 2097152U);
    EXPECT_EQ(hacks.MPTXFER, 2097152U);
    const std::vector<uint8_t> pages = vpd_Pages_Asked(disk);
    EXPECT_NE(std::find(pages.begin(), pages.end(), 0x89), pages.end());
}

// The record keeps where LBA 0 sits inside its physical sector in one form
// for every command set: a SCSI drive's lowest aligned LBA 7 (on 8 logical
// blocks per physical sector) and an ATA drive's word 209 offset 1 both read 1.
TEST_F(Discovery, SectorAlignmentIsTheOffsetOfLbaZeroForBothCommandSets)
{
    sim::SimDriveSpec sas = sim::sas_Drive("KORVANE", "KV4000SAS", "ZA1SAS0123456789", "K001");
    sas.lowestAlignedLba = 7;
    host.add_Drive(sas);
    sim::SimDriveSpec sata = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    sata.lowestAlignedLba = 7;
    host.add_Drive(sata);
    for (const char* node : {"/dev/sg0", "/dev/sg1"})
    {
        auto device = open(node);
        ASSERT_EQ(lastStatus, STATUS_SUCCESS) << node;
        EXPECT_EQ(device->drive_info.devicePhysicalBlockSize, 4096U) << node;
        EXPECT_EQ(device->drive_info.sectorAlignment, 1U) << node;
        EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), 15), 15U) << node;
        EXPECT_EQ(align_LBA_To_Physical_Sector(device.get(), 14), 7U) << node;
    }
}

TEST_F(Discovery, MakersSasDriveStaysScsiWithItsSerialCut)
{
    sim::SimDrive& disk = host.add_Drive(sim::sas_Drive("KORVANE", "KV4000SAS", "ZA1SAS0123456789", "K001"));
    auto device = open("/dev/sg0");
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    const tDriveInfo& info = device->drive_info;
    EXPECT_EQ(info.interfaceType, SCSI_INTERFACE);
    EXPECT_EQ(info.driveType, SCSI_DRIVE);
    EXPECT_EQ(info.mediaType, MEDIA_HDD);
    EXPECT_EQ(info.scsiVersion, 6);
    EXPECT_STREQ(info.T10_vendor_ident, "KORVANE");
    EXPECT_STREQ(info.product_identification, "KV4000SAS");
    EXPECT_STREQ(info.serialNumber, "ZA1SAS01");
    EXPECT_EQ(info.worldWideName, UINT64_C(0x5000C500B1B2C3D4));
    EXPECT_EQ(info.numberOfLUs, 1U);
    EXPECT_EQ(info.deviceMaxLBA, disk.spec.maxLba);
    EXPECT_EQ(info.deviceBlockSize, 512U);
    EXPECT_EQ(info.devicePhysicalBlockSize, 4096U);
    // Its own page list has no ATA Information page: never asked again.
    EXPECT_TRUE(info.passThroughHackSet.NSATVPD);
    EXPECT_FALSE(sent(disk, 0x85));
    EXPECT_FALSE(sent(disk, 0xA1));
}

TEST_F(Discovery, NvmeDriveIsFilledFromItsIdentifyData)
{
    sim::SimDrive& disk = host.add_Drive(sim::nvme_Drive("KRV NVMe 2TB", "NV0000000001", "NV01"));
    auto device = open("/dev/nvme0n1");
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    const tDriveInfo& info = device->drive_info;
    EXPECT_EQ(info.driveType, NVME_DRIVE);
    EXPECT_EQ(info.mediaType, MEDIA_NVM);
    EXPECT_STREQ(info.T10_vendor_ident, "NVMe");
    EXPECT_STREQ(info.product_identification, "KRV NVMe 2TB");
    EXPECT_STREQ(info.serialNumber, "NV0000000001");
    EXPECT_STREQ(info.product_revision, "NV01");
    EXPECT_EQ(info.scsiVersion, 6);
    EXPECT_EQ(info.deviceBlockSize, 512U);
    EXPECT_EQ(info.deviceMaxLBA, disk.spec.maxLba);
    EXPECT_EQ(info.worldWideName, UINT64_C(0x5525400000000000));   // NAA 5 and the OUI of bytes 73-75
    EXPECT_FALSE(info.bridge_info.isValid);
}

// A namespace whose Identify gives no size (NSZE 0), or a block size no drive
// uses (an LBA data size exponent below 9), names no capacity: the drive's
// own, or behind a USB bridge the bridged drive's, is unknown. A size of one
// block (last LBA 0) and 512-byte blocks (exponent 9) are a capacity. Its
// physical sector is one block at LBA 0 wherever the block has a size: a
// namespace without a size still names the size of its blocks.
TEST(DiscoveryOfNvmeCapacity, NamespaceWithoutASizeOrBlockSizeIsUnknown)
{
    struct Row
    {
        const char* name;
        uint64_t nsze;
        uint8_t dataSizeExponent;
        bool known;
    };
    const Row rows[] = {
        {"its size in 512-byte blocks", 1953525168, 9, true},
        {"a size of 0", 0, 9, false},
        {"a size of one block", 1, 9, true},
        {"a block size exponent of 8", 1953525168, 8, false},
    };
    for (const bool bridged : {false, true})
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(testing::Message() << row.name << (bridged ? " behind a USB bridge" : ""));
            sim::SimHost rowHost(make_Test_Scratch_Dir());
            sim::SimDriveSpec spec =
                bridged ? sim::usb_Nvme_Drive("KRV NVMe 1TB", "NVUSB0001", "NV02", sim::NvmeBridge::ASMedia, 0x1234, 1)
                        : sim::nvme_Drive("KRV NVMe 2TB", "NV0000000001", "NV01");
            sim::complete_Images(spec);
            for (size_t byte = 0; byte < 8; ++byte)
            {
                spec.nvmeIdentifyNamespace[byte] = static_cast<uint8_t>(row.nsze >> (8 * byte));
            }
            spec.nvmeIdentifyNamespace[128 + 2] = row.dataSizeExponent;
            rowHost.add_Drive(spec);
            auto device = sim::new_Device_Record();
            testing::internal::CaptureStdout();
            const opStatus status = get_Lin_Device(bridged ? "/dev/sg0" : "/dev/nvme0n1", device.get());
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(status, STATUS_SUCCESS);
            const tDriveInfo& info = device->drive_info;
            ASSERT_EQ(info.bridge_info.isValid, bridged);
            const uint64_t maxLBA = bridged ? info.bridge_info.childDeviceMaxLBA : info.deviceMaxLBA;
            const bool maxUnknown = bridged ? info.bridge_info.childDeviceMaxLBAUnknown : info.deviceMaxLBAUnknown;
            const bool physicalUnknown =
                bridged ? info.bridge_info.childPhysicalBlockSizeUnknown : info.physicalBlockSizeUnknown;
            const bool alignmentUnknown =
                bridged ? info.bridge_info.childSectorAlignmentUnknown : info.sectorAlignmentUnknown;
            const bool blockSized = row.dataSizeExponent == 9;
            EXPECT_EQ(maxLBA, row.known ? row.nsze - 1 : 0U);
            EXPECT_EQ(maxUnknown, !row.known);
            EXPECT_EQ(physicalUnknown, !blockSized);
            EXPECT_EQ(alignmentUnknown, !blockSized);
            (void)close_Device_Handle(device.get());
        }
    }
}

TEST_F(Discovery, NvmeControllerRegistersComeFromThePciWindow)
{
    host.add_Drive(sim::nvme_Drive("KRV NVMe 2TB", "NV0000000001", "NV01"));
    auto device = open("/dev/nvme0n1");
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    std::string window(16384, '\0');
    window[0] = 0x7F;         // CAP: 128 entries
    window[8] = 0x00;
    window[9] = 0x04;         // VS 1.4
    window[10] = 0x01;
    window[0x1C] = 0x01;      // CSTS.RDY
    window[0x30] = 0x42;      // ACQ
    host.write_File("/sys/block/nvme0n1/device/resource0", window);
    nvmeBarCtrlRegisters registers{};
    ASSERT_EQ(nvme_Read_Ctrl_Reg(device.get(), &registers), STATUS_SUCCESS);
    EXPECT_EQ(registers.cap, 0x7FU);
    EXPECT_EQ(registers.vs, 0x00010400U);
    EXPECT_EQ(registers.csts, 1U);
    EXPECT_EQ(registers.acq, 0x42U);
}

TEST_F(Discovery, UsbSatBridgeDriveBecomesAnAtaDrive)
{
    host.add_Drive(sim::usb_Sata_Drive("ZQ2000LM015-2E8174", "WDZUSB01", "SDM1", 0x1234, 0x5678));
    auto device = open("/dev/sg0");
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.interfaceType, USB_INTERFACE);
    EXPECT_EQ(device->drive_info.driveType, ATA_DRIVE);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_HDD);
}

// One host per bridge, so this test keeps none of its own.
TEST(DiscoveryOfBridges, UsbNvmeBridgesAreFoundAndTheirDriveRead)
{
    struct Case
    {
        const char* name;
        sim::NvmeBridge chip;
        uint32_t usbVendor;
        uint32_t usbProduct;
        ePassthroughType passthrough;
    };
    const Case cases[] = {
        {"ASMedia chip by its inquiry", sim::NvmeBridge::ASMedia, 0x1234, 0x0001, NVME_PASSTHROUGH_ASMEDIA},
        {"JMicron chip as a SAT-claiming candidate", sim::NvmeBridge::JMicron, 0x1234, 0x0002,
         NVME_PASSTHROUGH_JMICRON},
        {"JMicron chip known by its USB IDs", sim::NvmeBridge::JMicron, 0x152D, 0x0583, NVME_PASSTHROUGH_JMICRON},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::SimHost bridgeHost(make_Scratch_Dir(std::string("UsbNvme") + std::to_string(c.usbProduct)));
        bridgeHost.add_Drive(sim::usb_Nvme_Drive("KRV NVMe 1TB", "NVUSB0001", "NV02", c.chip, c.usbVendor, c.usbProduct));
        auto device = sim::new_Device_Record();
        testing::internal::CaptureStdout();
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        testing::internal::GetCapturedStdout();
        const tDriveInfo& info = device->drive_info;
        EXPECT_EQ(info.interfaceType, USB_INTERFACE);
        EXPECT_EQ(info.driveType, NVME_DRIVE);
        EXPECT_EQ(info.mediaType, MEDIA_NVM);
        EXPECT_EQ(info.passThroughHackSet.passthroughType, c.passthrough);
        EXPECT_STREQ(info.T10_vendor_ident, "NVMe");
        EXPECT_TRUE(info.bridge_info.isValid);
        EXPECT_STREQ(info.bridge_info.childDriveMN, "KRV NVMe 1TB");
        EXPECT_STREQ(info.bridge_info.childDriveSN, "NVUSB0001");
        EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, UINT64_C(1953525167));
    }
}

TEST_F(Discovery, BridgeQuirkSetsAreRecorded)
{
    host.add_Drive(sim::usb_Nvme_Drive("KRV NVMe 1TB", "NVUSB0001", "NV02", sim::NvmeBridge::ASMedia, 0x1234, 1));
    auto device = open("/dev/sg0");
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    const passthroughHacks& asmedia = device->drive_info.passThroughHackSet;
    EXPECT_TRUE(asmedia.TURAF);
    EXPECT_EQ(asmedia.TURAFLEVEL, 33);
    EXPECT_TRUE(asmedia.NA1 && asmedia.RWVALID && asmedia.RW10 && asmedia.RW16 && asmedia.NLP && asmedia.NMP &&
                asmedia.NRSUPOP);
    EXPECT_FALSE(asmedia.RW6);
    EXPECT_EQ(asmedia.MXFER, 524288U);
}

TEST_F(Discovery, JMicronCandidateGetsTheJMicronQuirks)
{
    host.add_Drive(sim::usb_Nvme_Drive("KRV NVMe 1TB", "NVUSB0001", "NV02", sim::NvmeBridge::JMicron, 0x1234, 2));
    auto device = open("/dev/sg0");
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    EXPECT_EQ(hacks.TURAFLEVEL, 13);
    EXPECT_TRUE(hacks.NA1 && hacks.SECPROT && hacks.RW6 && hacks.RW12 && hacks.NLPS && hacks.NRSUPOP);
    EXPECT_FALSE(hacks.SECPROTI512);
    EXPECT_EQ(hacks.MPTLENGTH, 65535U);
}

TEST_F(Discovery, BridgeThatRejectsCdbFormsIsAskedInTheOtherForm)
{
    sim::SimDrive& disk =
        host.add_Drive(sim::usb_Sata_Drive("ZQ2000LM015-2E8174", "WDZUSB01", "SDM1", 0x1234, 0x5678));
    // This bridge knows neither READ CAPACITY (10) nor the supported-pages page.
    disk.add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x25));
    disk.spec.vpdPages.erase(0x00);
    auto device = open("/dev/sg0", OPEN_HANDLE_ONLY);
    device->deviceFlags = 0;
    device->drive_info.driveType = SCSI_DRIVE;
    testing::internal::CaptureStdout();
    ASSERT_EQ(fill_In_Device_Info(device.get()), STATUS_SUCCESS);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sent(disk, 0x25));
    EXPECT_TRUE(sent(disk, 0x9E));   // READ CAPACITY (16) instead
    // Refusing the supported-pages page marks a bridge without VPD pages: none
    // is asked for again, and the SAT check goes straight to the ATA identify.
    EXPECT_EQ(vpd_Pages_Asked(disk), (std::vector<uint8_t>{0x00}));
    EXPECT_TRUE(device->drive_info.passThroughHackSet.NVPD);
    EXPECT_EQ(device->drive_info.driveType, ATA_DRIVE);

    // A bridge without REPORT SUPPORTED OPERATION CODES: learned, then asked with INQUIRY CmdDt.
    scsiOperationCodeInfoRequest request{};
    request.operationCode = 0x28;
    device->drive_info.scsiVersion = 5;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), -1);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.NRSUPOP);
}

TEST_F(Discovery, ScsiTargetAnswersTheSupportedOperationCodeQuestion)
{
    host.add_Drive(sim::sas_Drive("KORVANE", "KV4000SAS", "ZA1SAS0123456789", "K001"));
    auto device = open("/dev/sg0");
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    scsiOperationCodeInfoRequest request{};
    request.operationCode = 0x9E;
    request.serviceActionValid = 1;
    request.serviceAction = 0x10;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    EXPECT_EQ(request.cdbUsageDataLength, 16);
    request = {};
    request.operationCode = 0x28;
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 3);
    request = {};
    request.operationCode = 0x42;   // UNMAP: not in this drive's table
    EXPECT_EQ(is_SCSI_Operation_Code_Supported(device.get(), &request), 1);
}

TEST_F(Discovery, FastAtaPathSkipsThePageWalk)
{
    sim::SimDrive& disk =
        host.add_Drive(sim::usb_Sata_Drive("ZQ2000LM015-2E8174", "WDZUSB01", "SDM1", 0x1234, 0x5678));
    auto device = open("/dev/sg0", 2);
    ASSERT_EQ(lastStatus, STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.driveType, ATA_DRIVE);
    EXPECT_TRUE(vpd_Pages_Asked(disk).empty());
}

// ---------------------------------------------------------------------------
// The decision tree against scripted targets
// ---------------------------------------------------------------------------
struct ScriptedTarget
{
    std::vector<uint8_t> inquiry = std::vector<uint8_t>(96, 0);
    std::map<uint8_t, std::vector<uint8_t>> pages;
    std::optional<std::vector<uint8_t>> capacity10;
    std::optional<std::vector<uint8_t>> capacity16;
    std::optional<std::vector<uint8_t>> reportLuns;
    bool mediumPresent = true;
    uint8_t notReadyAsc = 0x3A;   // TEST UNIT READY's ASC while the medium is not present

    ScriptedTarget(uint8_t deviceType, uint8_t version, const char* vendor, const char* product)
    {
        inquiry[0] = deviceType;
        inquiry[2] = version;
        inquiry[3] = 0x02;
        inquiry[4] = 91;
        put(8, vendor, 8);
        put(16, product, 16);
        put(32, "0001", 4);
    }

    void put(size_t offset, const std::string& text, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
        {
            inquiry[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
        }
    }

    // An answer shorter than the allocation reports the rest as residual.
    static sgAnswer moved_Only(sgAnswer a, const sgRequest& r)
    {
        a.residual = a.data.size() < r.length ? static_cast<int64_t>(r.length - a.data.size()) : 0;
        return a;
    }

    sgAnswer answer(const sgRequest& r) const
    {
        sgAnswer a;
        const uint8_t opcode = r.cdb[0];
        if (opcode == 0x00)
        {
            if (!mediumPresent)
            {
                a.sense = fixed_Sense(0x02, notReadyAsc, 0x00);
            }
            return a;
        }
        if (opcode == 0x12 && (r.cdb[1] & 0x01) == 0)
        {
            a.data = inquiry;
            return a;
        }
        if (opcode == 0x12 && pages.contains(r.cdb[2]))
        {
            a.data = pages.at(r.cdb[2]);
            return a;
        }
        if (opcode == 0x25 && capacity10)
        {
            a.data = *capacity10;
            return a;
        }
        if (opcode == 0x9E && capacity16)
        {
            a.data = *capacity16;
            return moved_Only(a, r);
        }
        if (opcode == 0xA0 && reportLuns)
        {
            a.data = *reportLuns;
            return moved_Only(a, r);
        }
        a.sense = fixed_Sense(0x05, opcode == 0x12 ? 0x24 : 0x20, 0x00);
        return a;
    }
};

class DiscoveryDecisions : public ScriptedSg
{
protected:
    opStatus discover(const ScriptedTarget& target, uint64_t level = 0)
    {
        device->drive_info.driveType = SCSI_DRIVE;
        device->deviceFlags = level;
        respond = [&target](const sgRequest& r) { return target.answer(r); };
        testing::internal::CaptureStdout();
        const opStatus status = fill_In_Device_Info(device.get());
        testing::internal::GetCapturedStdout();
        return status;
    }

    bool sent(uint8_t opcode) const
    {
        return std::any_of(requests.begin(), requests.end(), [opcode](const sgRequest& r) { return r.cdb[0] == opcode; });
    }

    // IDENTIFY DEVICE data holding these words, the others 0.
    static std::vector<uint8_t> identify_Words(std::initializer_list<std::pair<size_t, uint16_t>> words)
    {
        std::vector<uint8_t> identify(512, 0);
        for (const auto& [word, value] : words)
        {
            sim::set_Identify_Word(identify, word, value);
        }
        return identify;
    }

    // The target answers, and IDENTIFY DEVICE through ATA PASS-THROUGH gives `identify`.
    void answer_With_Identify(const ScriptedTarget& target, const std::vector<uint8_t>& identify)
    {
        respond = [&target, &identify](const sgRequest& r) {
            if (r.isAtaPassThrough && r.tfr.command == 0xEC)
            {
                sgAnswer a;
                a.data = identify;
                return a;
            }
            return target.answer(r);
        };
    }

    std::vector<uint8_t> pages_Asked() const
    {
        std::vector<uint8_t> pages;
        for (const sgRequest& r : requests)
        {
            if (r.cdb[0] == 0x12 && (r.cdb[1] & 0x01) != 0)
            {
                pages.push_back(r.cdb[2]);
            }
        }
        return pages;
    }
};

TEST_F(DiscoveryDecisions, VersionByteIsNormalised)
{
    const std::pair<uint8_t, uint8_t> cases[] = {{0x80, 2}, {0x83, 3}, {0x8A, 0x0A}, {0x06, 6}, {0x00, 0}};
    for (const auto& [versionByte, stored] : cases)
    {
        ScriptedTarget target(0x00, versionByte, "VENDOR", "DISK");
        requests.clear();
        ASSERT_EQ(discover(target), STATUS_SUCCESS);
        EXPECT_EQ(device->drive_info.scsiVersion, stored) << std::hex << int(versionByte);
    }
}

TEST_F(DiscoveryDecisions, KnownBridgesGetTheirQuirksFromTheInquiryStrings)
{
    struct Case
    {
        const char* vendor;
        const char* product;
        const char* revision;
        std::function<void(const tDriveInfo&)> check;
    };
    const Case cases[] = {
        {"Realtek", "RTL9210B", "0001",
         [](const tDriveInfo& info) {
             const passthroughHacks& h = info.passThroughHackSet;
             EXPECT_EQ(h.TURAFLEVEL, 34);
             EXPECT_TRUE(h.TURAF && h.PEMUNV && h.TSPIU && h.SPIO && h.NOMMPIO && h.NSATVPD && h.RW12);
             EXPECT_EQ(h.MXFER, 524288U);
             EXPECT_EQ(h.MPTXFER, 4096U);
         }},
        {"Korvane", "KRV Desk Drive", "0001",
         [](const tDriveInfo& info) {
             const passthroughHacks& h = info.passThroughHackSet;
             EXPECT_EQ(info.interfaceType, USB_INTERFACE);
             EXPECT_EQ(h.TURAFLEVEL, 11);
             EXPECT_TRUE(h.UNA && h.NLPS && h.NSATVPD && h.SECPROT && h.RW10 && h.RW16);
             EXPECT_FALSE(h.RW6);
             EXPECT_EQ(h.MPTXFER, 130560U);
         }},
        {"Korvane", "KRV Desk Drive", "KB01",
         [](const tDriveInfo& info) {
             const passthroughHacks& h = info.passThroughHackSet;
             EXPECT_TRUE(h.ATA28 && h.NCHK && h.NDMA && h.NMP && h.NLP && h.RW6);
             EXPECT_FALSE(h.CHK || h.RS || h.RSTD);
         }},
        {"KORVANE", "KRV Portable N1", "0001",
         [](const tDriveInfo& info) {
             EXPECT_EQ(info.passThroughHackSet.passthroughType, ATA_PASSTHROUGH_NEC);
             EXPECT_TRUE(info.passThroughHackSet.NSATVPD);
             EXPECT_EQ(info.interfaceType, USB_INTERFACE);
         }},
        {"SMI", "USB DISK", "0001",
         [](const tDriveInfo& info) {
             EXPECT_EQ(info.passThroughHackSet.passthroughType, ATA_PASSTHROUGH_UNKNOWN);
             EXPECT_EQ(info.mediaType, MEDIA_SSM_FLASH);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.vendor) + " " + c.product + " " + c.revision);
        device->drive_info.passThroughHackSet = {};
        device->drive_info.interfaceType = SCSI_INTERFACE;
        ScriptedTarget target(0x00, 0x06, c.vendor, c.product);
        target.put(32, c.revision, 4);
        requests.clear();
        ASSERT_EQ(discover(target), STATUS_SUCCESS);
        c.check(device->drive_info);
    }
}

// A version descriptor claims by its standard (descriptor >> 5): USB, UAS and
// UAS-2 make the interface USB; SAT to SAT-4, ATA/ATAPI-6 to ATA8-ACS and ACS
// let the fast path identify an ATA drive behind a vendor that is not "ATA"
// on a SCSI interface.
// Seven descriptors from byte 58 count, each only below byte 4 + 4.
TEST_F(DiscoveryDecisions, VersionDescriptorsClaimByTheirStandard)
{
    struct Case
    {
        uint16_t standard;
        size_t offset;
        uint8_t additionalLength;   // byte 4
        bool usb;
        bool ataOrSat;
    };
    const Case cases[] = {
        {174, 58, 91, false, false}, {175, 58, 91, false, true},  {177, 58, 91, false, true},
        {178, 58, 91, false, false}, {184, 58, 91, false, false}, {185, 58, 91, true, false},
        {186, 58, 91, true, false},  {187, 58, 91, false, true},  {188, 58, 91, true, false},
        {189, 58, 91, false, false}, {244, 58, 91, false, false}, {245, 58, 91, false, true},
        {248, 58, 91, false, true},  {249, 58, 91, false, false},
        // The seventh descriptor counts, an eighth does not.
        {185, 70, 91, true, false},  {185, 72, 91, false, false},
        // Bytes past the reported length (byte 4 + 4) do not count.
        {185, 68, 66, true, false},  {185, 70, 66, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "standard " << c.standard << " at byte " << c.offset << ", byte 4 "
                                        << int(c.additionalLength));
        ScriptedTarget target(0x00, 0x06, "VENDOR", "DISK");
        target.inquiry[4] = c.additionalLength;
        const uint16_t descriptor = static_cast<uint16_t>(c.standard << 5);
        target.inquiry[c.offset] = static_cast<uint8_t>(descriptor >> 8);
        target.inquiry[c.offset + 1] = static_cast<uint8_t>(descriptor);
        device->drive_info.interfaceType = SCSI_INTERFACE;
        requests.clear();
        (void)discover(target, 2);
        EXPECT_EQ(device->drive_info.interfaceType == USB_INTERFACE, c.usb);
        // A USB interface, too, lets the fast path identify.
        EXPECT_EQ(sent(0x85) || sent(0xA1), c.ataOrSat || c.usb);
    }
}

// The block device characteristics page: a product type of 1 to 7 is flash
// media; a rotation rate of 0401h to FFFEh is a rotating drive, and a
// bridge candidate that rotates is no ATA drive behind a translator.
TEST_F(DiscoveryDecisions, BlockDeviceCharacteristicsAtTheirRanges)
{
    const auto characteristics = [](uint16_t rotationRate, uint8_t productType) {
        std::vector<uint8_t> page(64, 0);
        page[1] = 0xB1;
        page[3] = 0x3C;
        page[4] = static_cast<uint8_t>(rotationRate >> 8);
        page[5] = static_cast<uint8_t>(rotationRate);
        page[6] = productType;
        return page;
    };
    for (const auto& [productType, media] : {std::pair<uint8_t, eMediaType>{0, MEDIA_HDD}, {1, MEDIA_SSM_FLASH},
                                             {7, MEDIA_SSM_FLASH}, {8, MEDIA_HDD}})
    {
        ScriptedTarget target(0x00, 0x06, "VENDOR", "DISK");
        target.pages[0x00] = {0x00, 0x00, 0x00, 0x01, 0xB1};
        target.pages[0xB1] = characteristics(0, productType);
        device->drive_info.mediaType = MEDIA_UNKNOWN;   // a flash medium found before stays flash
        requests.clear();
        ASSERT_EQ(discover(target), STATUS_SUCCESS);
        EXPECT_EQ(device->drive_info.mediaType, media) << int(productType);
    }
    for (const auto& [rotationRate, rotating] : {std::pair<uint16_t, bool>{0x0400, false}, {0x0401, true},
                                                 {0xFFFE, true}, {0xFFFF, false}})
    {
        // A SAT-claiming JMicron candidate: HISUP, response format 2, CMDQUE.
        ScriptedTarget target(0x00, 0x06, "JMicron", "Disk");
        target.inquiry[3] = 0x12;
        target.inquiry[7] = 0x02;
        target.inquiry[58] = 0x1E;   // SAT (245 << 5)
        target.inquiry[59] = 0xA0;
        target.pages[0x00] = {0x00, 0x00, 0x00, 0x01, 0xB1};
        target.pages[0xB1] = characteristics(rotationRate, 0);
        device->drive_info.passThroughHackSet = {};   // the last row's bridge guess stays otherwise
        requests.clear();
        (void)discover(target);
        EXPECT_EQ(sent(0x85), !rotating) << std::hex << rotationRate;   // the translator's IDENTIFY
    }
}

// The bridge candidate and the ASMedia test need a response data format of 2
// or more; below 2 the SCSI interface rules SAT out anyway and only the old
// bridges' names count. Pass-through types 100 to 103 are USB-to-NVMe
// bridges: NVM media, no SAT.
TEST_F(DiscoveryDecisions, BridgeCandidateAndNvmeBridgeTypesAtTheirEdges)
{
    for (const auto& [responseFormat, oldBridge] : {std::pair<uint8_t, bool>{0, true}, {1, true}, {2, false}})
    {
        ScriptedTarget target(0x00, 0x06, "Korvane", "External Drive");
        target.inquiry[3] = responseFormat;
        target.put(54, "KRV INTERNAL DISK", 40);
        device->drive_info.passThroughHackSet = {};
        device->drive_info.interfaceType = SCSI_INTERFACE;
        requests.clear();
        (void)discover(target);
        EXPECT_EQ(device->drive_info.passThroughHackSet.passthroughType == ATA_PASSTHROUGH_CYPRESS, oldBridge)
            << int(responseFormat);
    }
    for (const auto& [responseFormat, asked] : {std::pair<uint8_t, bool>{1, false}, {2, true}})
    {
        ScriptedTarget target(0x00, 0x06, "ASMT", "2115");
        target.inquiry[3] = responseFormat;   // HISUP clear
        target.inquiry[4] = 0x47;
        target.inquiry[7] = 0x02;             // CMDQUE
        device->drive_info.passThroughHackSet = {};
        device->drive_info.interfaceType = SCSI_INTERFACE;
        requests.clear();
        (void)discover(target);
        const bool shortInquiry = std::any_of(requests.begin(), requests.end(), [](const sgRequest& r) {
            return r.cdb[0] == 0x12 && (r.cdb[1] & 0x01) == 0 && r.cdb[4] == 38;
        });
        EXPECT_EQ(shortInquiry, asked) << int(responseFormat);
    }
    for (const auto& [responseFormat, candidate] : {std::pair<uint8_t, bool>{1, false}, {2, true}})
    {
        ScriptedTarget target(0x00, 0x06, "JMicron", "Disk");
        target.inquiry[3] = static_cast<uint8_t>(0x10 | responseFormat);   // HISUP
        target.inquiry[7] = 0x02;                                           // CMDQUE
        target.inquiry[58] = 0x1E;   // SAT (245 << 5)
        target.inquiry[59] = 0xA0;
        device->drive_info.passThroughHackSet = {};
        requests.clear();
        (void)discover(target);
        EXPECT_EQ(sent(0x85), candidate) << int(responseFormat);   // the translator's IDENTIFY
    }
    for (const auto& [type, nvm] : {std::pair<ePassthroughType, bool>{ATA_PASSTHROUGH_UNKNOWN, false},
                                    {NVME_PASSTHROUGH_JMICRON, true}, {NVME_PASSTHROUGH_REALTEK, true},
                                    {NVME_PASSTHROUGH_UNKNOWN, false}})
    {
        ScriptedTarget target(0x00, 0x06, "VENDOR", "DISK");
        device->drive_info.passThroughHackSet = {};
        device->drive_info.passThroughHackSet.passthroughType = type;
        device->drive_info.mediaType = MEDIA_UNKNOWN;
        requests.clear();
        (void)discover(target);
        EXPECT_EQ(device->drive_info.mediaType == MEDIA_NVM, nvm) << int(type);
        EXPECT_EQ(device->drive_info.mediaType == MEDIA_HDD, !nvm) << int(type);
    }
}

// Pass-through types up to 99 are ATA bridges: the SAT check runs for them
// from the page walk and the fast path tries to identify. Past 99 (an NVMe
// bridge of unknown kind here) no ATA question is asked.
TEST_F(DiscoveryDecisions, SatIsCheckedForAtaPassThroughTypesOnly)
{
    struct Case
    {
        const char* name;
        bool pageInList;   // page 89h in the supported pages list
        uint64_t level;
    };
    const Case cases[] = {{"page walk", true, 0}, {"fast path", false, 2}};
    for (const Case& c : cases)
    {
        for (const auto& [type, ata] : {std::pair<ePassthroughType, bool>{ATA_PASSTHROUGH_UNKNOWN, true},
                                        {NVME_PASSTHROUGH_UNKNOWN, false}})
        {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(type));
            ScriptedTarget target(0x00, 0x06, "ATA", "DISK");
            if (c.pageInList)
            {
                target.pages[0x00] = {0x00, 0x00, 0x00, 0x02, 0x80, 0x89};
            }
            device->drive_info.passThroughHackSet = {};
            device->drive_info.passThroughHackSet.passthroughType = type;
            device->drive_info.passThroughHackSet.hacksSetByAdapterID = true;   // the type stands
            device->drive_info.interfaceType = SCSI_INTERFACE;
            requests.clear();
            const opStatus status = discover(target, c.level);
            if (c.level == 2)
            {
                // Only an ATA bridge tries to identify the drive, and its
                // refused IDENTIFY is the answer.
                EXPECT_EQ(status != STATUS_SUCCESS, ata);
            }
            else
            {
                const std::vector<uint8_t> pages = pages_Asked();
                EXPECT_EQ(std::find(pages.begin(), pages.end(), 0x89) != pages.end(), ata);
            }
        }
    }
}

// The ATA Information page's command code (byte 56): A1h (IDENTIFY PACKET
// DEVICE) makes an ATAPI device at once, without an IDENTIFY; the code counts
// only when the drive returned it. Byte 55 holds another code so a read from
// the neighbouring byte shows.
TEST_F(DiscoveryDecisions, AtaInformationCommandCodeFromItsOwnReturnedByte)
{
    struct Case
    {
        const char* name;
        uint32_t moved;   // bytes of page 89h that came back
        bool atapi;
    };
    const Case cases[] = {{"whole page", 572, true}, {"up to the command code", 57, true},
                          {"one byte short of the command code", 56, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> page(572, 0);
        page[1] = 0x89;
        page[2] = 0x02;
        page[3] = 0x38;
        page[55] = 0xEC;
        page[56] = 0xA1;
        device->drive_info.driveType = SCSI_DRIVE;
        device->drive_info.mediaType = MEDIA_UNKNOWN;
        device->drive_info.passThroughHackSet = {};
        requests.clear();
        respond = [&page, &c](const sgRequest& r) {
            sgAnswer a;
            if (r.cdb[0] == 0x12 && (r.cdb[1] & 0x01) != 0 && r.cdb[2] == 0x89)
            {
                a.data = page;
                a.residual = r.length > c.moved ? r.length - c.moved : 0;
                return a;
            }
            a.sense = fixed_Sense(0x05, 0x20, 0x00);
            return a;
        };
        testing::internal::CaptureStdout();
        const int result = check_SAT_Compliance_And_Set_Drive_Type(device.get());
        testing::internal::GetCapturedStdout();
        if (c.atapi)
        {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(device->drive_info.driveType, ATAPI_DRIVE);
            EXPECT_EQ(device->drive_info.mediaType, MEDIA_OPTICAL);
            EXPECT_EQ(requests.size(), 1U);   // the page only: no IDENTIFY
        }
        else
        {
            EXPECT_NE(device->drive_info.driveType, ATAPI_DRIVE);
            EXPECT_GT(requests.size(), 1U);   // the drive is identified
        }
    }
}

// What the SCSI version lets discovery ask: VPD pages from version 2, the
// device identification and block device characteristics pages and REPORT
// LUNS from version 3, READ CAPACITY (16) after (10) from version 4; the
// parallel-SCSI bits of bytes 6 and 7 rule SAT out up to version 5.
TEST_F(DiscoveryDecisions, ScsiVersionDecidesWhatIsAsked)
{
    struct Case
    {
        uint8_t version;
        bool supportedPages;
        bool identificationAndCharacteristics;
        bool reportLuns;
        bool capacity16;
    };
    const Case cases[] = {
        {1, false, false, false, false},
        {2, true, false, false, false},
        {3, true, true, true, false},
        {4, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version));
        ScriptedTarget target(0x00, c.version, "VENDOR", "DISK");
        target.capacity10 = std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0, 0, 0x02, 0};
        // An all-zero answer to the supported pages: the list is built from the version.
        target.pages[0x00] = std::vector<uint8_t>(4, 0);
        target.pages[0x80] = {0x00, 0x80, 0x00, 0x04, 'S', 'N', '0', '1'};
        device->drive_info.passThroughHackSet = {};
        requests.clear();
        ASSERT_EQ(discover(target), STATUS_SUCCESS);
        const std::vector<uint8_t> pages = pages_Asked();
        const auto asked = [&pages](uint8_t page) { return std::find(pages.begin(), pages.end(), page) != pages.end(); };
        EXPECT_EQ(asked(0x00), c.supportedPages);
        EXPECT_EQ(asked(0x83), c.identificationAndCharacteristics);
        EXPECT_EQ(asked(0xB1), c.identificationAndCharacteristics);
        EXPECT_EQ(sent(0xA0), c.reportLuns);
        EXPECT_EQ(sent(0x9E), c.capacity16);
    }
    for (const auto& [version, satTried] : {std::pair<uint8_t, bool>{5, false}, {6, true}})
    {
        SCOPED_TRACE(testing::Message() << "version " << int(version) << " with byte 6 bit 1");
        ScriptedTarget target(0x00, version, "VENDOR", "DISK");
        target.inquiry[6] = 0x02;
        device->drive_info.passThroughHackSet = {};
        requests.clear();
        (void)discover(target);
        EXPECT_EQ(sent(0x85) || sent(0xA1), satTried);
    }
    // The serial path: the serial number page from version 2 (below it the
    // inquiry's bytes 36-55), the device identification page from version 3.
    for (const auto& [version, serialPage, identification] :
         {std::tuple<uint8_t, bool, bool>{1, false, false}, {2, true, false}, {3, true, true}})
    {
        SCOPED_TRACE(testing::Message() << "serial path, version " << int(version));
        ScriptedTarget target(0x00, version, "VENDOR", "DISK");
        target.put(36, "INQSERIAL", 20);
        target.pages[0x80] = {0x00, 0x80, 0x00, 0x04, 'S', 'N', '0', '1'};
        device->drive_info.passThroughHackSet = {};
        requests.clear();
        ASSERT_EQ(discover(target, 1), STATUS_SUCCESS);
        const std::vector<uint8_t> pages = pages_Asked();
        const auto asked = [&pages](uint8_t page) { return std::find(pages.begin(), pages.end(), page) != pages.end(); };
        EXPECT_EQ(asked(0x80), serialPage);
        EXPECT_EQ(asked(0x83), identification);
        EXPECT_STREQ(device->drive_info.serialNumber, serialPage ? "SN01" : "INQSERIAL           ");
    }
}

TEST_F(DiscoveryDecisions, UnknownDeviceTypeGetsNoCapacityAndNoSat)
{
    ScriptedTarget target(0x1F, 0x05, "VENDOR", "THING");
    ASSERT_EQ(discover(target), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_UNKNOWN);
    EXPECT_FALSE(sent(0x25));
    EXPECT_FALSE(sent(0x85));
    EXPECT_FALSE(sent(0xA1));
}

// A drive too large for READ CAPACITY (10) names FFFFFFFFh there. Its
// READ CAPACITY (16) answer of 7814037167 blocks of 512 bytes, protection
// on with P_TYPE 1 (byte 12 = 03h), exponents 2 and 3 (byte 13 = 23h), lowest
// aligned LBA 7 under two set reserved bits (bytes 14-15 = C0h 07h), cut at
// each field: the capacity from 12 bytes, the protection fields only when
// their own bytes came back, the physical geometry only with both the
// exponent and the lowest aligned LBA (else unknown, the logical block and
// offset 0 its placeholders), and no capacity at all from fewer than 12.
TEST_F(DiscoveryDecisions, ReadCapacity16TakenAsFarAsItCameBack)
{
    const std::vector<uint8_t> whole = {0x00, 0x00, 0x00, 0x01, 0xD1, 0xC0, 0xBE, 0xAF, 0x00, 0x00, 0x02, 0x00,
                                        0x03, 0x23, 0xC0, 0x07, 0,    0,    0,    0,    0,    0,    0,    0,
                                        0,    0,    0,    0,    0,    0,    0,    0};
    struct Row
    {
        int moved;   // -1: READ CAPACITY (16) refused
        bool known;
        bool geometry;
        uint32_t physical;
        uint16_t alignment;   // the offset of LBA 0 in its physical sector
        uint8_t protectionType;
        uint8_t piExponent;
    };
    const Row rows[] = {
        {32, true, true, 4096, 1, 2, 2},   {16, true, true, 4096, 1, 2, 2},  {15, true, false, 512, 0, 2, 2},
        {14, true, false, 512, 0, 2, 2},   {13, true, false, 512, 0, 2, 0},  {12, true, false, 512, 0, 0, 0},
        {11, false, false, 512, 0, 0, 0},  {4, false, false, 512, 0, 0, 0},  {-1, false, false, 512, 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "READ CAPACITY (16) moving " << row.moved);
        ScriptedTarget target(0x00, 0x06, "VENDOR", "DISK");
        target.capacity10 = std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
        if (row.moved >= 0)
        {
            target.capacity16 = std::vector<uint8_t>(whole.begin(), whole.begin() + row.moved);
        }
        *device = tDevice{};
        device->os_info.fileDescriptor = 5;
        device->os_info.minimumAlignment = 8;
        device->drive_info.interfaceType = SCSI_INTERFACE;
        ASSERT_EQ(discover(target), STATUS_SUCCESS);
        const tDriveInfo& info = device->drive_info;
        EXPECT_EQ(info.deviceMaxLBA, row.known ? UINT64_C(7814037167) : 0U);
        EXPECT_EQ(info.deviceMaxLBAUnknown, !row.known);
        EXPECT_EQ(info.deviceBlockSize, 512U);   // the 10-byte form's, or the same from the 16-byte form
        EXPECT_EQ(info.physicalBlockSizeUnknown, !row.geometry);
        EXPECT_EQ(info.sectorAlignmentUnknown, !row.geometry);
        EXPECT_EQ(info.devicePhysicalBlockSize, row.physical);
        EXPECT_EQ(info.sectorAlignment, row.alignment);
        EXPECT_EQ(info.currentProtectionType, row.protectionType);
        EXPECT_EQ(info.piExponent, row.piExponent);
    }
}

// READ CAPACITY (10) says FFFFFFFFh to ask the other form, whatever the
// version: a version 3 drive is asked READ CAPACITY (16) for it, and not for
// FFFFFFFEh, a capacity of its own. A last LBA of 0, a block length of 0 and
// the 16-byte form's all ones are placeholders too: no capacity (the other
// form is asked beside them), each at its threshold and one step past it. A
// block length named beside a placeholder stays. The physical geometry is
// the 10-byte form's reading (one block per physical sector from LBA 0) when
// that form alone answered, the 16-byte form's when its exponent and lowest
// aligned LBA came back, else unknown; a 16-byte answer that named no
// capacity beside a 10-byte one leaves it unknown.
TEST_F(DiscoveryDecisions, ReadCapacityPlaceholdersNameNoCapacity)
{
    using Answer = std::vector<uint8_t>;
    const Answer sixteen = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x10, 0x00};
    Answer sixteenWhole(32, 0);
    std::copy(sixteen.begin(), sixteen.end(), sixteenWhole.begin());
    sixteenWhole[13] = 0x03;   // eight logical blocks per physical block
    sixteenWhole[15] = 0x07;   // lowest aligned LBA 7
    const Answer zero = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00};
    Answer zeroWhole(32, 0);
    zeroWhole[10] = 0x02;
    zeroWhole[13] = 0x03;
    const Answer allOnes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
    const Answer belowAllOnes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x02, 0x00};
    const Answer noBlock16 = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00};
    const Answer tooLarge = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x02, 0};
    // Blocks of 2^31 bytes: a physical sector of twice that has no size a
    // record can hold (2^32), one of the block itself has.
    Answer hugeBlocks(16, 0);
    hugeBlocks[3] = 0x01;
    hugeBlocks[7] = 0x05;
    hugeBlocks[8] = 0x80;
    Answer hugeSectors = hugeBlocks;
    hugeSectors[13] = 0x01;
    struct Row
    {
        const char* name;
        uint8_t version;
        Answer ten;                          // empty: refused
        std::optional<Answer> sixteenByte;   // none: refused
        bool asked;
        bool known;
        uint64_t maxLBA;
        uint32_t block;
        bool geometry;
        uint32_t physical;
        uint16_t alignment;   // the offset of LBA 0 in its physical sector
    };
    const Row rows[] = {
        {"FFFFFFFEh: a capacity", 3, {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0x02, 0}, sixteen, false, true, 0xFFFFFFFE, 512,
         true, 512, 0},
        {"FFFFFFFFh, the other form answers 12 bytes", 3, tooLarge, sixteen, true, true, UINT64_C(0x100000005), 4096,
         false, 4096, 0},
        {"FFFFFFFFh, the other form answers whole", 3, tooLarge, sixteenWhole, true, true, UINT64_C(0x100000005),
         4096, true, 32768, 1},
        {"FFFFFFFFh, the other form refused", 3, tooLarge, std::nullopt, true, false, 0, 512, false, 512, 0},
        {"FFFFFFFFh, the other form names LBA 0", 3, tooLarge, zero, true, false, 0, 512, false, 512, 0},
        {"READ CAPACITY (10) refused, the other form names LBA 0", 3, {}, zero, true, false, 0, 512, false, 512, 0},
        {"READ CAPACITY (10) names LBA 0, the other form refused", 3, {0, 0, 0, 0, 0, 0, 0x02, 0}, std::nullopt,
         true, false, 0, 512, false, 512, 0},
        {"READ CAPACITY (10) names LBA 0, the other form a capacity", 3, {0, 0, 0, 0, 0, 0, 0x02, 0}, sixteen, true,
         true, UINT64_C(0x100000005), 4096, false, 4096, 0},
        {"READ CAPACITY (10) names LBA 1", 3, {0, 0, 0, 1, 0, 0, 0x02, 0}, sixteen, false, true, 1, 512, true, 512,
         0},
        {"READ CAPACITY (10) names a block length of 0", 3, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, std::nullopt, true,
         false, 0, 0, false, 0, 0},
        {"READ CAPACITY (10) names a block length of 1", 3, {0, 0, 0xFF, 0xFF, 0, 0, 0, 1}, std::nullopt, false, true,
         0xFFFF, 1, true, 1, 0},
        {"the other form names all ones", 3, tooLarge, allOnes, true, false, 0, 512, false, 512, 0},
        {"the other form names one below all ones", 3, tooLarge, belowAllOnes, true, true,
         UINT64_C(0xFFFFFFFFFFFFFFFE), 512, false, 512, 0},
        {"the other form names a block length of 0", 3, tooLarge, noBlock16, true, false, 0, 512, false, 512, 0},
        {"no block length, the other form names LBA 0", 3, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, zero, true, false, 0, 512,
         false, 512, 0},
        {"physical sectors of 2^32 bytes", 3, tooLarge, hugeSectors, true, true, UINT64_C(0x100000005), 0x80000000,
         false, 0x80000000, 0},
        {"physical sectors of 2^31 bytes", 3, tooLarge, hugeBlocks, true, true, UINT64_C(0x100000005), 0x80000000,
         true, 0x80000000, 0},
        // Version 4 asks both: a whole 16-byte answer of LBA 0 keeps the
        // 10-byte capacity, but brings no physical sector of its own.
        {"version 4, the other form names LBA 0 beside a capacity", 4, {0, 0, 0xFF, 0xFF, 0, 0, 0x02, 0}, zeroWhole,
         true, true, 0xFFFF, 512, false, 512, 0},
        {"version 4, the other form refused beside a capacity", 4, {0, 0, 0xFF, 0xFF, 0, 0, 0x02, 0}, std::nullopt,
         true, true, 0xFFFF, 512, true, 512, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScriptedTarget target(0x00, row.version, "VENDOR", "DISK");
        if (!row.ten.empty())
        {
            target.capacity10 = row.ten;
        }
        target.capacity16 = row.sixteenByte;
        *device = tDevice{};
        device->os_info.fileDescriptor = 5;
        device->os_info.minimumAlignment = 8;
        device->drive_info.interfaceType = SCSI_INTERFACE;
        requests.clear();
        ASSERT_EQ(discover(target), STATUS_SUCCESS);
        const tDriveInfo& info = device->drive_info;
        EXPECT_EQ(sent(0x9E), row.asked);
        EXPECT_EQ(info.deviceMaxLBA, row.maxLBA);
        EXPECT_EQ(info.deviceMaxLBAUnknown, !row.known);
        EXPECT_EQ(info.deviceBlockSize, row.block);
        EXPECT_EQ(info.physicalBlockSizeUnknown, !row.geometry);
        EXPECT_EQ(info.sectorAlignmentUnknown, !row.geometry);
        EXPECT_EQ(info.devicePhysicalBlockSize, row.physical);
        EXPECT_EQ(info.sectorAlignment, row.alignment);
    }
}

// REPORT LUNS asked with 16 bytes: the list length (bytes 0-3) over 8. An
// answer without its whole list length could not be read and counts one
// unit, as a refused command does; an answer cut before the end of its list
// and of the 16 bytes counts the entries that came back, one at least; a list
// longer than the 16 bytes asked is counted by its length.
TEST_F(DiscoveryDecisions, LogicalUnitsFromTheListLengthThatCameBack)
{
    const std::vector<uint8_t> fourUnits = {0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> twoUnits = {0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> oneUnit = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Row
    {
        const char* name;
        std::optional<std::vector<uint8_t>> answer;
        uint32_t units;
    };
    const Row rows[] = {
        {"refused", std::nullopt, 1},
        {"two bytes", std::vector<uint8_t>(fourUnits.begin(), fourUnits.begin() + 2), 1},
        {"three bytes", std::vector<uint8_t>(fourUnits.begin(), fourUnits.begin() + 3), 1},
        {"the list length alone", std::vector<uint8_t>(fourUnits.begin(), fourUnits.begin() + 4), 1},
        {"one byte short of the first entry", std::vector<uint8_t>(fourUnits.begin(), fourUnits.begin() + 15), 1},
        {"16 bytes of a list of four", fourUnits, 4},
        {"16 bytes of a list of two", twoUnits, 2},
        {"a list of one", oneUnit, 1},
        {"an empty list, whole", std::vector<uint8_t>(8, 0), 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScriptedTarget target(0x00, 0x06, "VENDOR", "DISK");
        target.reportLuns = row.answer;
        device->drive_info.numberOfLUs = 0;
        requests.clear();
        ASSERT_EQ(discover(target), STATUS_SUCCESS);
        ASSERT_TRUE(sent(0xA0));
        EXPECT_EQ(device->drive_info.numberOfLUs, row.units);
    }
}

// A SATA drive behind a translator that answers READ CAPACITY (10) with
// FFFFFFFFh and refuses the 16-byte form. On a SATA port the drive's own
// IDENTIFY data gives the device's capacity, which the unreadable READ
// CAPACITY does not take away. Behind a USB bridge the IDENTIFY data gives
// the bridged drive's capacity only: the bridge's own stays unknown.
TEST(DiscoveryCapacityOfAtaDrives, IdentifyCapacityStandsBesideAnUnreadableReadCapacity)
{
    for (const bool usb : {false, true})
    {
        SCOPED_TRACE(usb ? "behind a USB bridge" : "on a SATA port");
        sim::SimHost rowHost(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = usb ? sim::usb_Sata_Hdd() : sim::nas_Sata_Hdd();
        spec.maxLba = 7814037167;   // past what READ CAPACITY (10) can say
        sim::SimDrive& disk = rowHost.add_Drive(spec);
        disk.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
        auto device = sim::new_Device_Record(0, 0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        const tDriveInfo& info = device->drive_info;
        EXPECT_EQ(info.driveType, ATA_DRIVE);
        EXPECT_EQ(info.bridge_info.isValid, usb);
        EXPECT_EQ(info.deviceMaxLBA, usb ? 0U : disk.spec.maxLba);
        EXPECT_EQ(info.deviceMaxLBAUnknown, usb);
        if (usb)
        {
            EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, disk.spec.maxLba);
        }
        (void)close_Device_Handle(device.get());
    }
}

// The discovery levels of a SATA drive reached through SCSI commands: behind
// a SAS host adapter's SAT layer, behind a USB bridge that shows its blocks,
// behind one that gives only READ CAPACITY (10) (the 16-byte form refused as
// an unknown command; a 1 TB drive, within the 10-byte form's reach), and
// behind one that shows 4096-byte blocks. The bridged drive's own fields are
// its IDENTIFY's at every level, each field on its own (word 209 not valid:
// the alignment of its eight logical sectors unknown; word 106 not valid: one
// sector per physical sector at 0). The fast (2) and serial (1) levels ask no
// READ CAPACITY: the blocks the device's SCSI face counts are not known
// there, and its capacity and geometry stay unknown (the drive's own never
// stand in for them). The full level (0) reads the bridge's: its blocks,
// with the drive's own geometry where they are the drive's.
TEST(DiscoveryLevelsOfAtaDrives, FastAndSerialLevelsKeepTheDrivesOwnAndLeaveTheFaceUnknown)
{
    constexpr uint64_t FOUR_TB = 7814037167;
    constexpr uint64_t ONE_TB = 1953525167;
    constexpr uint64_t NATIVE_TOP = 976754645;
    enum class eBridge
    {
        satLayer,
        usb,
        usbTenByteOnly,
        usbShowing4096,
    };
    struct tPath
    {
        const char* name;
        eBridge bridge;
    };
    struct tWords
    {
        const char* name;
        std::vector<std::pair<size_t, uint16_t>> words;
        uint32_t physical;
        std::optional<uint16_t> alignment;   // nullopt: unknown
    };
    const tPath paths[] = {{"a SAS host adapter's SAT layer", eBridge::satLayer},
                           {"a USB bridge", eBridge::usb},
                           {"a USB bridge giving only READ CAPACITY (10)", eBridge::usbTenByteOnly},
                           {"a USB bridge showing 4096-byte blocks", eBridge::usbShowing4096}};
    const tWords wordSets[] = {
        {"words 106 and 209 valid, LBA 0 one into its sector", {{106, 0x6003}, {209, 0x4001}}, 4096, 1},
        {"word 209 not valid", {{106, 0x6003}, {209, 0x0000}}, 4096, std::nullopt},
        {"word 106 not valid", {{106, 0x0000}, {209, 0x0000}}, 512, 0},
    };
    for (const tPath& path : paths)
    {
        for (const tWords& words : wordSets)
        {
            for (const uint64_t level : {UINT64_C(0), UINT64_C(1), UINT64_C(2)})
            {
                SCOPED_TRACE(testing::Message() << path.name << ", " << words.name << ", level " << level);
                sim::SimHost rowHost(make_Test_Scratch_Dir());
                sim::SimDriveSpec spec = path.bridge == eBridge::satLayer ? sim::nas_Sata_Hdd() : sim::usb_Sata_Hdd();
                const uint64_t top = path.bridge == eBridge::usbTenByteOnly ? ONE_TB : FOUR_TB;
                spec.maxLba = top;
                spec.identify.clear();
                spec.onScsiHostAdapter = path.bridge == eBridge::satLayer;
                if (path.bridge == eBridge::usbShowing4096)
                {
                    spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{NATIVE_TOP, 4096, 4096};
                }
                sim::complete_Images(spec);
                for (const auto& [word, value] : words.words)
                {
                    sim::set_Identify_Word(spec.identify, word, value);
                }
                sim::seal_Identify(spec.identify);
                sim::SimDrive& disk = rowHost.add_Drive(spec);
                if (path.bridge == eBridge::usbTenByteOnly)
                {
                    disk.add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x9E));
                }
                auto device = sim::new_Device_Record(0, level);
                testing::internal::CaptureStdout();
                const opStatus status = get_Lin_Device("/dev/sg0", device.get());
                testing::internal::GetCapturedStdout();
                ASSERT_EQ(status, STATUS_SUCCESS);
                const tDriveInfo& info = device->drive_info;
                ASSERT_EQ(info.driveType, ATA_DRIVE);
                ASSERT_TRUE(info.bridge_info.isValid);
                const bool asked = level == 0;
                EXPECT_EQ(sim::commands_Sent(disk.log, sim::Protocol::Scsi, {0x25, 0x9E}) != 0, asked);
                const bridgeInfo& child = info.bridge_info;
                EXPECT_EQ(child.childDeviceMaxLBA, top);
                EXPECT_FALSE(child.childDeviceMaxLBAUnknown);
                EXPECT_EQ(child.childDeviceBlockSize, 512U);
                EXPECT_EQ(child.childDevicePhysicalBlockSize, words.physical);
                EXPECT_FALSE(child.childPhysicalBlockSizeUnknown);
                EXPECT_EQ(child.childSectorAlignmentUnknown, !words.alignment.has_value());
                EXPECT_EQ(child.childSectorAlignment, words.alignment.value_or(0));
                if (!asked)
                {
                    EXPECT_TRUE(info.deviceMaxLBAUnknown);
                    EXPECT_EQ(info.deviceMaxLBA, 0U);
                    EXPECT_EQ(info.deviceBlockSize, 0U);
                    EXPECT_TRUE(info.physicalBlockSizeUnknown);
                    EXPECT_TRUE(info.sectorAlignmentUnknown);
                    continue;
                }
                if (path.bridge == eBridge::usbShowing4096)
                {
                    // The bridge's own blocks and geometry.
                    EXPECT_EQ(info.deviceMaxLBA, NATIVE_TOP);
                    EXPECT_EQ(info.deviceBlockSize, 4096U);
                    EXPECT_EQ(info.devicePhysicalBlockSize, 4096U);
                    EXPECT_FALSE(info.physicalBlockSizeUnknown);
                    EXPECT_EQ(info.sectorAlignment, 0U);
                    EXPECT_FALSE(info.sectorAlignmentUnknown);
                    continue;
                }
                EXPECT_EQ(info.deviceMaxLBA, top);
                EXPECT_FALSE(info.deviceMaxLBAUnknown);
                EXPECT_EQ(info.deviceBlockSize, 512U);
                EXPECT_EQ(info.devicePhysicalBlockSize, words.physical);
                EXPECT_FALSE(info.physicalBlockSizeUnknown);
                EXPECT_EQ(info.sectorAlignmentUnknown, !words.alignment.has_value());
                EXPECT_EQ(info.sectorAlignment, words.alignment.value_or(0));
                (void)close_Device_Handle(device.get());
            }
        }
    }
}

// A SATA drive whose own ATA fill fell back to discovery (an IDE/ATA handle):
// its IDENTIFY data, asked through the translator, fills the device's own
// capacity (7814037168 sectors); READ CAPACITY (10) names FFFFFFFFh and the
// 16-byte form is refused. Whether the identify comes before READ CAPACITY
// (in the page walk, for the ATA Information page the drive lists) or after
// it (the last SAT decision, the page list refused), its capacity stands,
// known.
TEST_F(DiscoveryDecisions, OwnIdentifyCapacityStandsBesideAnUnreadableReadCapacity)
{
    const std::vector<uint8_t> identify = identify_Words({
        {0, 0x0040},
        {49, 0x0200},     // LBA
        {60, 0xFFFF},
        {61, 0x0FFF},
        {83, 0x4400},     // 48-bit addressing
        {86, 0x0400},
        {100, 0xBEB0},    // 7814037168 sectors
        {101, 0xD1C0},
        {102, 0x0001},
    });
    for (const bool listed : {true, false})
    {
        SCOPED_TRACE(listed ? "identify in the page walk" : "identify after READ CAPACITY");
        ScriptedTarget target(0x00, 0x06, "ATA", "ZQ4000VN006-3CW1");
        if (listed)
        {
            target.pages[0x00] = {0x00, 0x00, 0x00, 0x02, 0x00, 0x89};   // the ATA Information page, refused
        }
        target.capacity10 = std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
        answer_With_Identify(target, identify);
        *device = tDevice{};
        device->os_info.fileDescriptor = 5;
        device->os_info.minimumAlignment = 8;
        device->drive_info.driveType = SCSI_DRIVE;
        device->drive_info.interfaceType = IDE_INTERFACE;
        requests.clear();
        testing::internal::CaptureStdout();
        const opStatus status = fill_In_Device_Info(device.get());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, STATUS_SUCCESS);
        EXPECT_TRUE(sent(0x9E));
        EXPECT_EQ(device->drive_info.driveType, ATA_DRIVE);
        EXPECT_FALSE(device->drive_info.bridge_info.isValid);
        EXPECT_EQ(device->drive_info.deviceMaxLBA, UINT64_C(7814037167));
        EXPECT_FALSE(device->drive_info.deviceMaxLBAUnknown);
    }
}

// A SATA drive behind a translator (a SCSI handle): its IDENTIFY names 1000
// sectors of 512 bytes in 4096-byte ones, the translator's READ CAPACITY (10)
// 65536 blocks and the 16-byte form is refused. Each discovery decides from
// the answers it read itself: with the IDENTIFY, the drive's own 1000
// sectors bound the translator's blocks (last LBA 999) and its 4096-byte
// sectors stand; a second discovery of the same record whose IDENTIFY is
// refused keeps nothing of the first (the translator's 65535, its 10-byte
// reading of one block per sector). A translator that reports no medium is
// asked no capacity at the full level: its blocks are unknown beside the
// drive's IDENTIFY; the fast level asks none at any rate, and the
// translator's blocks stay as unknown.
TEST_F(DiscoveryDecisions, EachDiscoveryDecidesFromItsOwnAnswers)
{
    const std::vector<uint8_t> identify =
        identify_Words({{0, 0x0040}, {49, 0x0200}, {60, 1000}, {106, 0x6003}, {209, 0x4000}});
    ScriptedTarget target(0x00, 0x06, "ATA", "ZQ4000VN006-3CW1");
    target.capacity10 = std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
    const auto run = [&](uint64_t level) {
        device->drive_info.driveType = SCSI_DRIVE;
        device->deviceFlags = level;
        requests.clear();
        testing::internal::CaptureStdout();
        const opStatus status = fill_In_Device_Info(device.get());
        testing::internal::GetCapturedStdout();
        return status;
    };
    answer_With_Identify(target, identify);
    ASSERT_EQ(run(0), STATUS_SUCCESS);
    const tDriveInfo& info = device->drive_info;
    ASSERT_EQ(info.driveType, ATA_DRIVE);
    EXPECT_EQ(info.deviceMaxLBA, 999U);
    EXPECT_EQ(info.devicePhysicalBlockSize, 4096U);
    EXPECT_FALSE(info.physicalBlockSizeUnknown);

    respond = [&target](const sgRequest& r) { return target.answer(r); };
    ASSERT_EQ(run(0), STATUS_SUCCESS);
    EXPECT_EQ(info.driveType, SCSI_DRIVE);
    EXPECT_EQ(info.deviceMaxLBA, 0xFFFFU);
    EXPECT_FALSE(info.deviceMaxLBAUnknown);
    EXPECT_EQ(info.devicePhysicalBlockSize, 512U);
    EXPECT_EQ(info.sectorAlignment, 0U);

    *device = tDevice{};
    device->os_info.fileDescriptor = 5;
    device->os_info.minimumAlignment = 8;
    device->drive_info.interfaceType = SCSI_INTERFACE;
    target.mediumPresent = false;
    answer_With_Identify(target, identify);
    ASSERT_EQ(run(0), STATUS_SUCCESS);
    EXPECT_FALSE(sent(0x25));
    ASSERT_TRUE(info.bridge_info.isValid);
    EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, 999U);
    EXPECT_TRUE(info.deviceMaxLBAUnknown);
    EXPECT_EQ(info.deviceMaxLBA, 0U);
    ASSERT_EQ(run(2), STATUS_SUCCESS);
    EXPECT_FALSE(sent(0x25));
    EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, 999U);
    EXPECT_TRUE(info.deviceMaxLBAUnknown);
    EXPECT_EQ(info.deviceMaxLBA, 0U);
    EXPECT_TRUE(info.physicalBlockSizeUnknown);
}

TEST_F(DiscoveryDecisions, CardReadersAreFlashWithoutSat)
{
    ScriptedTarget reader(0x00, 0x05, "Generic-", "SD/MMC");
    reader.capacity10 = std::vector<uint8_t>{0, 0, 0x0F, 0xFF, 0, 0, 0x02, 0};
    ASSERT_EQ(discover(reader), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_SSM_FLASH);
    EXPECT_FALSE(sent(0x85));
    EXPECT_TRUE(sent(0x25));

    // An empty Compact Flash slot: no SAT and no capacity.
    requests.clear();
    ScriptedTarget emptySlot(0x00, 0x05, "Generic-", "Compact Flash");
    emptySlot.mediumPresent = false;
    ASSERT_EQ(discover(emptySlot), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_SSM_FLASH);
    EXPECT_FALSE(sent(0x85));
    EXPECT_FALSE(sent(0x25));
    EXPECT_FALSE(sent(0x9E));
}

// A capacity discovery did not read is unknown, never a last LBA of 0 taken
// as known: a medium not present (NOT READY, 3Ah), a device type that is not
// asked, both forms refused, and the serial and fast paths, which read no
// capacity. A drive NOT READY for another reason (04h, becoming ready) is
// still asked, and its answer stands.
TEST_F(DiscoveryDecisions, CapacityNeverReadIsUnknown)
{
    const std::vector<uint8_t> capacity10 = {0, 0, 0xFF, 0xFF, 0, 0, 0x02, 0};
    struct Row
    {
        const char* name;
        uint8_t deviceType;
        bool mediumPresent;
        uint8_t notReadyAsc;
        bool answers;     // READ CAPACITY (10) answers 65535 blocks of 512 bytes
        uint64_t level;   // discovery level
        bool read;        // READ CAPACITY (10) sent
    };
    const Row rows[] = {
        {"medium not present", 0x00, false, 0x3A, true, 0, false},
        {"not ready, becoming ready", 0x00, false, 0x04, true, 0, true},
        {"device type 1Fh", 0x1F, true, 0x3A, true, 0, false},
        {"both forms refused", 0x00, true, 0x3A, false, 0, true},
        {"serial path", 0x00, true, 0x3A, true, 1, false},
        {"fast path", 0x00, true, 0x3A, true, 2, false},
        {"full path", 0x00, true, 0x3A, true, 0, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScriptedTarget target(row.deviceType, 0x05, "VENDOR", "DISK");
        target.mediumPresent = row.mediumPresent;
        target.notReadyAsc = row.notReadyAsc;
        if (row.answers)
        {
            target.capacity10 = capacity10;
        }
        *device = tDevice{};
        device->os_info.fileDescriptor = 5;
        device->os_info.minimumAlignment = 8;
        device->drive_info.interfaceType = SCSI_INTERFACE;
        requests.clear();
        ASSERT_EQ(discover(target, row.level), STATUS_SUCCESS);
        const tDriveInfo& info = device->drive_info;
        EXPECT_EQ(sent(0x25), row.read);
        const bool known = row.read && row.answers;
        EXPECT_EQ(info.deviceMaxLBAUnknown, !known);
        EXPECT_EQ(info.deviceMaxLBA, known ? 0xFFFFU : 0U);
        EXPECT_EQ(info.deviceBlockSize, known ? 512U : 0U);
        EXPECT_EQ(info.physicalBlockSizeUnknown, !known);
        EXPECT_EQ(info.sectorAlignmentUnknown, !known);
    }
}

TEST_F(DiscoveryDecisions, ProtectionInformationRulesOutSat)
{
    ScriptedTarget target(0x00, 0x06, "VENDOR", "DISK");
    target.pages[0x00] = {0x00, 0x00, 0x00, 0x01, 0x80};   // its own list, without the ATA Information page
    std::vector<uint8_t> capacity16(32, 0);
    capacity16[7] = 0xFF;          // maximum LBA FFh
    capacity16[10] = 0x02;         // 512-byte blocks
    capacity16[12] = 0x01;         // PROT_EN, P_TYPE 0 (type 1)
    capacity16[13] = 0x23;         // exponent 2, four logical blocks per physical block
    target.capacity16 = capacity16;
    ASSERT_EQ(discover(target), STATUS_SUCCESS);
    const tDriveInfo& info = device->drive_info;
    EXPECT_EQ(info.currentProtectionType, 1);
    EXPECT_EQ(info.piExponent, 2);
    EXPECT_EQ(info.deviceMaxLBA, 0xFFU);
    EXPECT_EQ(info.devicePhysicalBlockSize, 4096U);
    EXPECT_FALSE(sent(0x85));

    requests.clear();
    capacity16[12] = 0x03;   // P_TYPE 1 (type 2)
    target.capacity16 = capacity16;
    ASSERT_EQ(discover(target), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.currentProtectionType, 2);
}

TEST_F(DiscoveryDecisions, VirtualDiskAtLevelTwoStopsAfterTheInquiry)
{
    ScriptedTarget target(0x00, 0x06, "Msft", "Virtual Disk");
    ASSERT_EQ(discover(target, 2), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 2U);   // TEST UNIT READY and INQUIRY
    EXPECT_EQ(requests[1].cdb[0], 0x12);
}

TEST_F(DiscoveryDecisions, KnownSerialPageIsTheOnlyPageRead)
{
    ScriptedTarget target(0x00, 0x06, "VENDOR", "DISK");
    target.pages[0x80] = {0x00, 0x80, 0x00, 0x04, 'S', 'N', '4', '2'};
    device->drive_info.passThroughHackSet.UNA = true;
    device->drive_info.passThroughHackSet.NVPD = true;
    device->drive_info.passThroughHackSet.hacksSetByAdapterID = true;
    ASSERT_EQ(discover(target), STATUS_SUCCESS);
    EXPECT_EQ(pages_Asked(), (std::vector<uint8_t>{0x80}));
    EXPECT_STREQ(device->drive_info.serialNumber, "SN42");
}

TEST_F(DiscoveryDecisions, StandardInquiryFailureEndsTheDiscovery)
{
    respond = [](const sgRequest& r) {
        sgAnswer a;
        if (r.cdb[0] == 0x12)
        {
            a.sense = fixed_Sense(0x04, 0x44, 0x00);
        }
        return a;
    };
    device->drive_info.driveType = SCSI_DRIVE;
    EXPECT_EQ(fill_In_Device_Info(device.get()), STATUS_COMMAND_FAILURE);
}

TEST_F(DiscoveryDecisions, SupportedPagesListIsBoundedByTheReply)
{
    ScriptedTarget target(0x00, 0x06, "VENDOR", "DISK");
    // Claims 0xFFFF bytes of page codes, all of them 80h.
    std::vector<uint8_t> list(96, 0x80);
    list[0] = 0x00;
    list[1] = 0x00;
    list[2] = 0xFF;
    list[3] = 0xFF;
    target.pages[0x00] = list;
    target.pages[0x80] = {0x00, 0x80, 0x00, 0x02, 'A', 'B'};
    ASSERT_EQ(discover(target), STATUS_SUCCESS);
    const std::vector<uint8_t> pages = pages_Asked();
    EXPECT_EQ(std::count(pages.begin(), pages.end(), 0x80), 92);
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
TEST(ScsiHelpers, MakersSerialNumbersAreNormalised)
{
    struct Case
    {
        const char* vendor;
        const char* serial;
        const char* cleaned;
    };
    const Case cases[] = {
        {"Korvane", "00000000ABCD1234EF00", "ABCD1234"},
        {"Korvane", "0000ABCD1234EF5678XY", "ABCD1234"},
        {"Korvane", "ABCD1234000000000000", "00004321"},
        {"Varco", "00000000ZZ99", "ZZ99"},
        {"Korvane", "ABCD1234EF", "ABCD1234EF"},
        {"Korvane", "ABC", "ABC"},
        // Eight characters or fewer are read back to front when they end in zeros.
        {"Korvane", "ABCD0000", "DCBA"},
        {"Korvane", "0000", ""},
        {"Korvane", "0000000", "000"},
        {"Korvane", "ABCD123400000000", "4321DCBA"},
        {"KORVANE", "ZA1SAS0123456789", "ZA1SAS01"},
        {"KORVANE", "SHORT", "SHORT"},
        {"OTHER", "00000000ABCD1234EF00", "00000000ABCD1234EF00"},
    };
    for (const Case& c : cases)
    {
        char serial[SERIAL_NUM_LEN + 1] = {};
        std::copy_n(c.serial, std::strlen(c.serial), serial);
        char* pointer = serial;
        korvane_Serial_Number_Cleanup(c.vendor, &pointer, sizeof(serial));
        EXPECT_STREQ(serial, c.cleaned) << c.vendor << " " << c.serial;
    }
    korvane_Serial_Number_Cleanup(nullptr, nullptr, 0);   // nothing to do, nothing touched
}

TEST(ScsiHelpers, SerialNumberPageIsBoundedAndTerminated)
{
    // The page claims 40 bytes; the buffer holds 12, the string 8.
    const uint8_t page[12] = {0x00, 0x80, 0x00, 40, ' ', 'S', 'N', 0x01, '1', '2', '3', '4'};
    char serial[8];
    std::fill(std::begin(serial), std::end(serial), 'X');
    copy_Serial_Number(page, sizeof(page), serial, sizeof(serial));
    EXPECT_STREQ(serial, "SN 123");
    char untouched[4] = {'a', 'b', 'c', '\0'};
    copy_Serial_Number(page, 3, untouched, sizeof(untouched));
    EXPECT_STREQ(untouched, "abc");
}

TEST(ScsiHelpers, CapacityAndInquiryStrings)
{
    uint32_t logical = 0;
    uint32_t physical = 0;
    uint64_t maxLba = 0;
    uint16_t aligned = 0;
    const uint8_t capacity16[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0, 0x03, 0xC0, 0x07};
    copy_Read_Capacity_Info(&logical, &physical, &maxLba, &aligned, capacity16, true);
    EXPECT_EQ(maxLba, UINT64_C(0x100000000));
    EXPECT_EQ(logical, 512U);
    EXPECT_EQ(physical, 4096U);
    EXPECT_EQ(aligned, 7);
    // Byte 12: type field 2 (bits 3-1), protection on (bit 0), the bits
    // above set; byte 13: interval exponent 3 (bits 7-4) over the physical
    // block exponent.
    const uint8_t protected16[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0xF5, 0x3F, 0, 0};
    const readCapacityProtection protection = decode_Read_Capacity_16_Protection(protected16);
    EXPECT_TRUE(protection.enabled);
    EXPECT_EQ(protection.type, 2);
    EXPECT_EQ(protection.intervalExponent, 3);
    EXPECT_FALSE(decode_Read_Capacity_16_Protection(capacity16).enabled);
    const readCapacityProtection shortReply = decode_Read_Capacity_16_Protection(std::span(protected16).first(13));
    EXPECT_TRUE(shortReply.enabled);
    EXPECT_EQ(shortReply.intervalExponent, 0);
    EXPECT_FALSE(decode_Read_Capacity_16_Protection(std::span(protected16).first(12)).enabled);
    EXPECT_EQ(decode_Read_Capacity_16_Protection(std::span(protected16).first(14)).intervalExponent, 3);
    // All three bits of the type field: 101b (byte 12 = 0Bh) reads 5.
    const uint8_t typeFive[14] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x0B, 0x00};
    EXPECT_EQ(decode_Read_Capacity_16_Protection(typeFive).type, 5);
    // The decoder of returned bytes: the lowest aligned LBA is bits 13-0 of
    // bytes 14-15, the exponent bits 3-0 of byte 13.
    const uint8_t reserved16[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0, 0xF3, 0xFF, 0xFF};
    const readCapacityAnswer answer = decode_Read_Capacity(reserved16, true);
    EXPECT_TRUE(answer.alignmentReturned);
    EXPECT_EQ(answer.lowestAlignedLBA, 0x3FFF);
    EXPECT_EQ(answer.physicalBlockExponent, 3);
    EXPECT_EQ(answer.protection.intervalExponent, 15);
    const uint8_t capacity10[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x10, 0};
    copy_Read_Capacity_Info(&logical, &physical, &maxLba, &aligned, capacity10, false);
    EXPECT_EQ(maxLba, 0xFFFFFFFFU);
    EXPECT_EQ(physical, 4096U);
    EXPECT_EQ(aligned, 0);

    uint8_t inquiry[96] = {};
    const char fields[] = "VE\x01ND   "
                          " Product\tName   "
                          "12 4";
    std::copy_n(fields, sizeof(fields) - 1, inquiry + 8);
    tDriveInfo info{};
    copy_Inquiry_Data(inquiry, &info);
    EXPECT_STREQ(info.T10_vendor_ident, "VE ND");
    EXPECT_STREQ(info.product_identification, "Product Name");
    EXPECT_STREQ(info.product_revision, "12 4");

    EXPECT_TRUE(is_Korvane_Vendor_String("Korvane Inc"));
    EXPECT_FALSE(is_Korvane_Vendor_String("KORVANE"));
    EXPECT_TRUE(is_KORVANE_Vendor_String("KORVANE "));
    EXPECT_TRUE(is_Varco_Vendor_String("Varco"));
    EXPECT_FALSE(is_Varco_Vendor_String(nullptr));
    EXPECT_EQ(get_Bit_Range_Uint8(0xB4, 5, 2), 0x0D);
}
} // namespace
namespace
{
// A SAS drive whose answer to one discovery command stops short: each field
// that did not come back stays unknown (empty, 0, or what the record held),
// never read from the zeroed rest of the buffer. Discovery sends the
// INQUIRYs in this order: standard, then VPD pages 00h, 80h, 83h, B1h.
enum class Inquiry : unsigned
{
    Standard = 0,
    PageList = 1,
    Serial = 2,
    Identification = 3,
    Characteristics = 4,
};

struct shortAnswerRow
{
    const char* name;
    std::vector<sim::FaultRule> faults;
    opStatus status;
    const char* vendor;
    const char* product;
    const char* serial;
    uint64_t worldWideName;
    // 'L' from READ CAPACITY (16) with its physical geometry, 'P' without it
    // (its exponent or lowest aligned LBA did not come back); 'U' unknown
    // beside the 10-byte form's FFFFFFFFh and block length; '-' unknown, no
    // block length either.
    char capacity;
    eMediaType media;
};

sim::FaultRule short_Inquiry(Inquiry which, uint32_t bytes)
{
    return sim::short_Transfer_Fault(bytes).on_Scsi(0x12).after(static_cast<unsigned>(which)).times(1);
}

TEST(DiscoveryShortAnswers, FieldsTheAnswerDidNotBringStayUnknown)
{
    constexpr uint64_t WWN = UINT64_C(0x5000C500B1B2C3D4);
    const shortAnswerRow rows[] = {
        {"whole answers", {}, STATUS_SUCCESS, "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        {"standard inquiry one byte short of its header", {short_Inquiry(Inquiry::Standard, 4)},
         STATUS_COMMAND_FAILURE, "", "", "", 0, '-', MEDIA_HDD},
        // Without the vendor the maker's serial number rule does not apply.
        {"standard inquiry one byte short of the vendor", {short_Inquiry(Inquiry::Standard, 15)}, STATUS_SUCCESS, "",
         "", "ZA1SAS0123456789", WWN, 'L', MEDIA_SSD},
        {"standard inquiry one byte short of the product", {short_Inquiry(Inquiry::Standard, 31)}, STATUS_SUCCESS,
         "KORVANE", "", "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        // A page list cut before its own length is no list: the pages every
        // such drive has are asked for in its place.
        {"page list header only", {short_Inquiry(Inquiry::PageList, 4)}, STATUS_SUCCESS, "KORVANE", "KV4000SAS",
         "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        {"page list cut after its first two pages", {short_Inquiry(Inquiry::PageList, 6)}, STATUS_SUCCESS,
         "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        {"serial page one byte short of the serial number", {short_Inquiry(Inquiry::Serial, 19)}, STATUS_SUCCESS,
         "KORVANE", "KV4000SAS", "", WWN, 'L', MEDIA_SSD},
        {"serial page with the whole serial number", {short_Inquiry(Inquiry::Serial, 20)}, STATUS_SUCCESS, "KORVANE",
         "KV4000SAS", "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        {"identification page one byte short of the name", {short_Inquiry(Inquiry::Identification, 15)},
         STATUS_SUCCESS, "KORVANE", "KV4000SAS", "ZA1SAS01", 0, 'L', MEDIA_SSD},
        {"identification page with the whole name", {short_Inquiry(Inquiry::Identification, 16)}, STATUS_SUCCESS,
         "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        {"characteristics page one byte short of the rotation rate", {short_Inquiry(Inquiry::Characteristics, 5)},
         STATUS_SUCCESS, "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'L', MEDIA_HDD},
        {"characteristics page with the rotation rate", {short_Inquiry(Inquiry::Characteristics, 6)}, STATUS_SUCCESS,
         "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        // 15 bytes hold the last LBA, the block length and the exponent:
        // READ CAPACITY (10)'s FFFFFFFFh is no capacity to keep.
        {"capacity (16) one byte short of the lowest aligned LBA", {sim::short_Transfer_Fault(15).on_Scsi(0x9E)},
         STATUS_SUCCESS, "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'P', MEDIA_SSD},
        {"capacity (16) whole to the lowest aligned LBA", {sim::short_Transfer_Fault(16).on_Scsi(0x9E)},
         STATUS_SUCCESS, "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        {"capacity (16) one byte short of its block length", {sim::short_Transfer_Fault(11).on_Scsi(0x9E)},
         STATUS_SUCCESS, "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'U', MEDIA_SSD},
        {"capacity (10) one byte short, (16) whole", {sim::short_Transfer_Fault(7).on_Scsi(0x25)}, STATUS_SUCCESS,
         "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'L', MEDIA_SSD},
        {"capacity (10) one byte short, (16) one byte short of the lowest aligned LBA",
         {sim::short_Transfer_Fault(7).on_Scsi(0x25), sim::short_Transfer_Fault(15).on_Scsi(0x9E)}, STATUS_SUCCESS,
         "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, 'P', MEDIA_SSD},
        {"both capacity forms one byte short of their block length",
         {sim::short_Transfer_Fault(7).on_Scsi(0x25), sim::short_Transfer_Fault(11).on_Scsi(0x9E)}, STATUS_SUCCESS,
         "KORVANE", "KV4000SAS", "ZA1SAS01", WWN, '-', MEDIA_SSD},
    };
    for (const shortAnswerRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost rowHost(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "KV4000SAS", "ZA1SAS0123456789", "K001");
        spec.rotationRate = 1;
        sim::SimDrive& disk = rowHost.add_Drive(spec);
        for (const sim::FaultRule& fault : row.faults)
        {
            disk.add_Fault(fault);
        }
        auto device = sim::new_Device_Record(0, 0);
        testing::internal::CaptureStdout();
        const opStatus status = get_Lin_Device("/dev/sg0", device.get());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, row.status);
        if (status != STATUS_SUCCESS)
        {
            continue;
        }
        const tDriveInfo& info = device->drive_info;
        EXPECT_STREQ(info.T10_vendor_ident, row.vendor);
        EXPECT_STREQ(info.product_identification, row.product);
        EXPECT_STREQ(info.serialNumber, row.serial);
        EXPECT_EQ(info.worldWideName, row.worldWideName);
        // The drive is larger than the 10-byte form can say: FFFFFFFFh there.
        ASSERT_GT(disk.spec.maxLba, UINT32_MAX);
        const bool known = row.capacity == 'L' || row.capacity == 'P';
        const bool geometry = row.capacity == 'L';
        const bool blockLength = row.capacity != '-';
        EXPECT_EQ(info.deviceMaxLBA, known ? disk.spec.maxLba : 0U);
        EXPECT_EQ(info.deviceMaxLBAUnknown, !known);
        EXPECT_EQ(info.deviceBlockSize, blockLength ? 512U : 0U);
        EXPECT_EQ(info.physicalBlockSizeUnknown, !geometry);
        EXPECT_EQ(info.sectorAlignmentUnknown, !geometry);
        EXPECT_EQ(info.devicePhysicalBlockSize, geometry ? 4096U : blockLength ? 512U : 0U);
        EXPECT_EQ(info.mediaType, row.media);
    }
}
} // namespace
