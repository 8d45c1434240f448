// The legacy USB-to-ATA bridges: each family's command CDB byte for byte,
// what a family cannot carry, and a command round trip against a simulated
// bridge of each family, including a read-back that fails and one that comes
// back without a status. Then drives behind bridges whose capacity or block
// size is not the drive's: which capacity bounds the device, and ATA commands
// counted in the drive's own sectors.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ata_cmds.h"
#include "ata_identify.h"
#include "ata_lba_access.h"
#include "ata_max_address_cmds.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "ata_rw_cmds.h"
#include "ata_passthrough.h"
#include "legacy_ata_bridges.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

namespace
{
using sim::Bytes;

std::vector<int> bytes_Of(const uint8_t* cdb, size_t length)
{
    return std::vector<int>(cdb, cdb + length);
}

// A 48-bit record with distinct bytes in every register: LBA 665544332211h, count 0102h.
ataPassthroughCommand distinct_48(uint8_t command, ataProtocol protocol, eDataTransferDirection direction,
                                  uint32_t size)
{
    ataPassthroughCommand c{};
    c.commandType = ATA_CMD_TYPE_EXTENDED_TASKFILE;
    c.commandDirection = direction;
    c.protocol = protocol;
    c.dataSize = size;
    c.tfr = ataTaskFileRegisters{command, 0x0F, 0x11, 0x22, 0x33, 0x40, 0x44, 0x55, 0x66, 0x0E, 0x02, 0x01,
                                 0, 0, 0, 0, 0, 0};
    return c;
}

TEST(LegacyBridgeCdb, CypressCarriesA28BitTaskFile)
{
    ataPassthroughCommand identify{};
    identify.commandType = ATA_CMD_TYPE_TASKFILE;
    identify.commandDirection = XFER_DATA_IN;
    identify.protocol = ATA_PROTOCOL_PIO;
    identify.tfr.command = 0xEC;
    identify.tfr.count = 1;
    identify.tfr.deviceHead = 0xA0;
    identify.tfr.deviceControl = 0x08;
    uint8_t cdb[16];
    ASSERT_EQ(build_Cypress_Legacy_CDB(cdb, &identify), STATUS_SUCCESS);
    EXPECT_EQ(bytes_Of(cdb, 16),
              std::vector<int>({0x24, 0x24, 0x80, 0xFF, 0x00, 0x08, 0x00, 0x01, 0, 0, 0, 0xA0, 0xEC, 0, 0, 0}));

    ataPassthroughCommand readDma{};
    readDma.commandType = ATA_CMD_TYPE_TASKFILE;
    readDma.protocol = ATA_PROTOCOL_UDMA;
    readDma.multipleCount = 3;
    readDma.tfr = ataTaskFileRegisters{0xC8, 0x07, 0x11, 0x22, 0x33, 0xE4, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(build_Cypress_Legacy_CDB(cdb, &readDma), STATUS_SUCCESS);
    EXPECT_EQ(bytes_Of(cdb, 16),
              std::vector<int>({0x24, 0x24, 0x40, 0xFF, 0x03, 0x00, 0x07, 0x10, 0x11, 0x22, 0x33, 0xE4, 0xC8, 0, 0, 0}));

    const ataPassthroughCommand ext = distinct_48(0x25, ATA_PROTOCOL_DMA, XFER_DATA_IN, 512);
    EXPECT_EQ(build_Cypress_Legacy_CDB(cdb, &ext), STATUS_NOT_SUPPORTED);
}

TEST(LegacyBridgeCdb, NecPlacesExtendedRegistersAndFlags)
{
    uint8_t cdb[16];
    ataPassthroughCommand read = distinct_48(0x25, ATA_PROTOCOL_DMA, XFER_DATA_IN, 512);
    ASSERT_EQ(build_NEC_Legacy_CDB(cdb, &read), STATUS_SUCCESS);
    EXPECT_EQ(bytes_Of(cdb, 16), std::vector<int>({0xF0, 0x41, 0x25, 0x40, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x01,
                                                   0x02, 0x0F, 0x09, 0x00, 0}));
    // PIO out with a multiple count: 20h | 00h | 02h, and the count's low four bits.
    ataPassthroughCommand write = distinct_48(0x39, ATA_PROTOCOL_PIO, XFER_DATA_OUT, 512);
    write.commandType = ATA_CMD_TYPE_TASKFILE;
    write.multipleCount = 0x14;
    ASSERT_EQ(build_NEC_Legacy_CDB(cdb, &write), STATUS_SUCCESS);
    EXPECT_EQ(cdb[4], 0);   // no extended registers in a 28-bit command
    EXPECT_EQ(cdb[10], 0);
    EXPECT_EQ(cdb[13], 0x22);
    EXPECT_EQ(cdb[14], 0x04);
    // What NEC has no bits for.
    ataPassthroughCommand nonData = distinct_48(0xE5, ATA_PROTOCOL_NO_DATA, XFER_NO_DATA, 0);
    EXPECT_EQ(build_NEC_Legacy_CDB(cdb, &nonData), STATUS_NOT_SUPPORTED);
    ataPassthroughCommand twoWay = distinct_48(0x25, ATA_PROTOCOL_DMA, XFER_DATA_IN_OUT, 512);
    EXPECT_EQ(build_NEC_Legacy_CDB(cdb, &twoWay), STATUS_NOT_SUPPORTED);
}

TEST(LegacyBridgeCdb, ProlificSendsTheExtendedRegistersInASecondCdb)
{
    uint8_t command[16];
    uint8_t extended[16];
    bool two = false;
    ataPassthroughCommand read = distinct_48(0x25, ATA_PROTOCOL_DMA, XFER_DATA_IN, 8192);
    ASSERT_EQ(build_Prolific_Legacy_CDB(command, extended, &two, &read), STATUS_SUCCESS);
    EXPECT_TRUE(two);
    EXPECT_EQ(bytes_Of(command, 16), std::vector<int>({0xD8, 0x15, 0, 0x0F, 0x06, 0x7B, 0x00, 0x00, 0x20, 0x00, 0x02,
                                                       0x11, 0x22, 0x33, 0x40, 0x25}));
    EXPECT_EQ(bytes_Of(extended, 16), std::vector<int>({0xD8, 0x10, 0, 0x0E, 0x06, 0x7B, 0x00, 0x00, 0x20, 0x00, 0x01,
                                                        0x44, 0x55, 0x66, 0x40, 0x25}));
    ataPassthroughCommand write = distinct_48(0xCA, ATA_PROTOCOL_DMA, XFER_DATA_OUT, 512);
    write.commandType = ATA_CMD_TYPE_TASKFILE;
    ASSERT_EQ(build_Prolific_Legacy_CDB(command, extended, &two, &write), STATUS_SUCCESS);
    EXPECT_FALSE(two);
    EXPECT_EQ(command[1], 0x05);
    EXPECT_EQ(bytes_Of(command + 6, 4), std::vector<int>({0, 0, 0x02, 0x00}));
}

TEST(LegacyBridgeCdb, PspHasA12And18ByteForm)
{
    uint8_t cdb[18];
    uint8_t length = 0;
    ataPassthroughCommand write = distinct_48(0x35, ATA_PROTOCOL_DMA, XFER_DATA_OUT, 4096);
    ASSERT_EQ(build_PSP_Legacy_CDB(cdb, &length, &write), STATUS_SUCCESS);
    ASSERT_EQ(length, 18);
    EXPECT_EQ(bytes_Of(cdb, 18), std::vector<int>({0xF0, 0x09, 0x00, 0x01, 0x44, 0x55, 0x66, 0x00, 0x02, 0x11, 0x22,
                                                   0x33, 0x40, 0x35, 0x08, 0x00, 0, 0}));
    ataPassthroughCommand read = distinct_48(0x20, ATA_PROTOCOL_PIO, XFER_DATA_IN, 1024);
    read.commandType = ATA_CMD_TYPE_TASKFILE;
    ASSERT_EQ(build_PSP_Legacy_CDB(cdb, &length, &read), STATUS_SUCCESS);
    ASSERT_EQ(length, 12);
    EXPECT_EQ(bytes_Of(cdb, 12),
              std::vector<int>({0xF0, 0x03, 0x0F, 0x02, 0x11, 0x22, 0x33, 0x40, 0x20, 0x02, 0, 0}));
    ataPassthroughCommand twoWay = read;
    twoWay.commandDirection = XFER_DATA_IN_OUT;
    EXPECT_EQ(build_PSP_Legacy_CDB(cdb, &length, &twoWay), STATUS_NOT_SUPPORTED);
}

TEST(LegacyBridgeCdb, TiCarriesA28BitTaskFile)
{
    uint8_t cdb[16];
    ataPassthroughCommand read = distinct_48(0x20, ATA_PROTOCOL_PIO, XFER_DATA_IN, 1024);
    read.commandType = ATA_CMD_TYPE_TASKFILE;
    read.tfr.deviceHead = 0xE1;
    ASSERT_EQ(build_TI_Legacy_CDB(cdb, &read, false, false, 0), STATUS_SUCCESS);
    EXPECT_EQ(bytes_Of(cdb, 16),
              std::vector<int>({0x3C, 0x88, 0, 0xE1, 0x33, 0x22, 0x0F, 0x02, 0x11, 0x20, 0, 0, 0, 0, 0, 0}));
    read.protocol = ATA_PROTOCOL_DMA;
    ASSERT_EQ(build_TI_Legacy_CDB(cdb, &read, true, true, 0x0D), STATUS_SUCCESS);
    EXPECT_EQ(cdb[0], 0xF0);
    EXPECT_EQ(cdb[1], 0x05);
}

// ---- Round trips -------------------------------------------------------------

class LegacyBridge : public testing::Test
{
  protected:
    // A drive whose native maximum fits 28 bits, behind a bridge of the family.
    std::unique_ptr<tDevice> open(sim::AtaBridge chip, ePassthroughType type, bool losesRegisters = false)
    {
        host.reset();
        host = std::make_unique<sim::SimHost>(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::usb_Legacy_Ata_Drive("ZQ250DM000-1BD1", "ZB1", "CC45", chip, 0x04B4, 0x6830);
        spec.maxLba = 0x0ABCDEF;
        spec.bridgeLosesRegisters = losesRegisters;
        drive = &host->add_Drive(spec);
        auto device = sim::new_Device_Record(0, OPEN_HANDLE_ONLY);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        device->drive_info.passThroughHackSet.passthroughType = type;
        device->drive_info.deviceBlockSize = 512;
        drive->log.clear();
        return device;
    }

    std::vector<uint8_t> opcodes() const
    {
        std::vector<uint8_t> sent;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Scsi)
            {
                sent.push_back(r.opcode);
            }
        }
        return sent;
    }

    std::unique_ptr<sim::SimHost> host;
    sim::SimDrive* drive = nullptr;
};

struct tFamily
{
    const char* name;
    sim::AtaBridge chip;
    ePassthroughType type;
    std::vector<uint8_t> opcodes;   // the command CDB, then the read-back
    uint8_t readBackOpcode;
    unsigned readBackSkip;          // commands of the read-back's opcode before it
};

const tFamily readBackFamilies[] = {
    {"Cypress", sim::AtaBridge::Cypress, ATA_PASSTHROUGH_CYPRESS, {0x24, 0x24}, 0x24, 1},
    {"NEC", sim::AtaBridge::NEC, ATA_PASSTHROUGH_NEC, {0xF0, 0xF1}, 0xF1, 0},
    {"Prolific", sim::AtaBridge::Prolific, ATA_PASSTHROUGH_PROLIFIC, {0xD8, 0xD7}, 0xD7, 0},
    {"PSP", sim::AtaBridge::PSP, ATA_PASSTHROUGH_PSP, {0xF0, 0xF0}, 0xF0, 1},
};

TEST_F(LegacyBridge, RegistersComeBackThroughTheReadBack)
{
    for (const tFamily& family : readBackFamilies)
    {
        auto device = open(family.chip, family.type);
        // A data command moves its data through the bridge; the status comes back after it.
        uint8_t identify[512] = {};
        EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), STATUS_SUCCESS) << family.name;
        EXPECT_EQ(Bytes(identify, identify + 512), drive->spec.identify) << family.name;
        EXPECT_EQ(opcodes(), family.opcodes) << family.name;
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x50) << family.name;
        if (family.chip == sim::AtaBridge::NEC)
        {
            // NEC has no bits for a non-data command: refused, nothing sent.
            drive->log.clear();
            uint64_t native = 0;
            EXPECT_EQ(ata_Read_Native_Max_Address(device.get(), &native, false), STATUS_NOT_SUPPORTED);
            EXPECT_TRUE(opcodes().empty());
            continue;
        }
        // The LBA registers of a non-data command come back whole.
        uint64_t native = 0;
        EXPECT_EQ(ata_Read_Native_Max_Address(device.get(), &native, false), STATUS_SUCCESS) << family.name;
        EXPECT_EQ(native, 0x0ABCDEFu) << family.name;
    }
}

// A command that took longer than its timeout in whole seconds timed out.
TEST_F(LegacyBridge, CommandOverItsTimeIsATimeout)
{
    for (const auto& [nanoseconds, status] : {std::pair<uint64_t, opStatus>{UINT64_C(15999999999), STATUS_SUCCESS},
                                              {UINT64_C(16000000000), STATUS_COMMAND_TIMEOUT}})
    {
        auto device = open(sim::AtaBridge::Cypress, ATA_PASSTHROUGH_CYPRESS);
        host->commandTimeNs = nanoseconds;
        uint8_t identify[512] = {};
        EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), status) << nanoseconds;
    }
}

TEST_F(LegacyBridge, ExtendedCommandsThroughTheFamiliesThatCarryThem)
{
    for (const tFamily& family : readBackFamilies)
    {
        if (family.chip == sim::AtaBridge::Cypress)
        {
            continue;
        }
        auto device = open(family.chip, family.type);
        drive->spec.maxLba = UINT64_C(0x1D1C0BEAF);
        drive->spec.nativeMaxLba = UINT64_C(0x1D1C0BEAF);
        // READ SECTORS EXT is PIO: every family with 48-bit commands carries it.
        std::vector<uint8_t> data(4096, 0xAA);
        EXPECT_EQ(ata_Read_Sectors(device.get(), UINT64_C(0x100000000), data.data(), 4096, true), STATUS_SUCCESS)
            << family.name;
        const sim::CommandRecord* ata = nullptr;
        for (const sim::CommandRecord& r : drive->log)
        {
            ata = r.protocol == sim::Protocol::Ata ? &r : ata;
        }
        ASSERT_NE(ata, nullptr) << family.name;
        EXPECT_EQ(ata->opcode, ATA_CMD_READ_SECTORS_EXT) << family.name;
        EXPECT_EQ(ata->bytes[9], 0x00) << family.name;   // LBA 31:24
        EXPECT_EQ(ata->bytes[10], 0x01) << family.name;  // LBA 39:32
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 4), std::vector<uint8_t>(4, 0)) << family.name;
    }
}

TEST_F(LegacyBridge, AFailedReadBackIsNoSuccess)
{
    for (const tFamily& family : readBackFamilies)
    {
        auto device = open(family.chip, family.type);
        drive->add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(family.readBackOpcode).after(family.readBackSkip).times(1));
        uint8_t identify[512] = {};
        EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), STATUS_FAILURE) << family.name;
        EXPECT_NE(device->drive_info.lastCommandRTFRs.status, 0x50) << family.name;
    }
}

// A bridge that moves fewer bytes of the wrapped command's data than it asked
// gives a short answer: the ATA command fails, whatever the registers say.
TEST_F(LegacyBridge, AShortDataPhaseFailsTheCommand)
{
    std::vector<std::pair<sim::AtaBridge, std::pair<ePassthroughType, uint8_t>>> families;
    for (const tFamily& family : readBackFamilies)
    {
        families.push_back({family.chip, {family.type, family.opcodes[0]}});
    }
    families.push_back({sim::AtaBridge::TI, {ATA_PASSTHROUGH_TI, 0x3C}});
    for (const auto& [chip, route] : families)
    {
        SCOPED_TRACE(static_cast<int>(chip));
        for (const auto& [moved, status] :
             {std::pair<uint32_t, opStatus>{511, STATUS_COMMAND_FAILURE}, {0, STATUS_COMMAND_FAILURE},
              {512, STATUS_SUCCESS}})
        {
            SCOPED_TRACE(moved);
            auto device = open(chip, route.first);
            drive->add_Fault(sim::short_Transfer_Fault(moved).on_Scsi(route.second).times(1));
            uint8_t identify[512] = {};
            EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), status);
        }
    }
}

// The read-back's registers are read only where they came back: a reply cut
// one byte before the last register the family holds is no read-back (no
// register kept, no success); a reply that holds them all is one.
TEST_F(LegacyBridge, ACutReadBackIsNoSuccess)
{
    // The bytes of each family's reply that hold the registers of a 28-bit
    // command: Cypress offsets 1-7, NEC 0-10, Prolific 0-10, PSP 0-8.
    const std::pair<const tFamily*, uint32_t> cases[] = {
        {&readBackFamilies[0], 8}, {&readBackFamilies[1], 11}, {&readBackFamilies[2], 11}, {&readBackFamilies[3], 9}};
    for (const auto& [family, holding] : cases)
    {
        SCOPED_TRACE(family->name);
        for (const auto& [moved, status] : {std::pair<uint32_t, opStatus>{holding, STATUS_SUCCESS},
                                            {holding - 1, STATUS_FAILURE}, {0, STATUS_FAILURE}})
        {
            SCOPED_TRACE(moved);
            auto device = open(family->chip, family->type);
            drive->add_Fault(sim::short_Transfer_Fault(moved)
                                 .on_Scsi(family->readBackOpcode)
                                 .after(family->readBackSkip)
                                 .times(1));
            uint8_t identify[512] = {};
            EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), status);
            EXPECT_EQ(device->drive_info.lastCommandRTFRs.status == 0x50, status == STATUS_SUCCESS);
        }
    }
}

TEST_F(LegacyBridge, AnEmptyStatusRegisterIsNotSuccess)
{
    for (const tFamily& family : readBackFamilies)
    {
        auto device = open(family.chip, family.type, true);
        uint8_t identify[512] = {};
        EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), STATUS_FAILURE) << family.name;
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x00) << family.name;   // never made 50h
    }
}

TEST_F(LegacyBridge, AnAbortedCommandComesBackAsItsRegisters)
{
    for (const tFamily& family : readBackFamilies)
    {
        auto device = open(family.chip, family.type);
        drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
        uint8_t identify[512] = {};
        EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), STATUS_FAILURE) << family.name;
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x51) << family.name;
        EXPECT_EQ(device->drive_info.lastCommandRTFRs.error, 0x04) << family.name;
    }
}

TEST_F(LegacyBridge, TiAnswersFromTheSendResult)
{
    auto device = open(sim::AtaBridge::TI, ATA_PASSTHROUGH_TI);
    uint8_t identify[512] = {};
    EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), STATUS_SUCCESS);
    EXPECT_EQ(Bytes(identify, identify + 512), drive->spec.identify);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x50);
    EXPECT_EQ(opcodes(), std::vector<uint8_t>({0x3C}));   // no read-back

    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
    EXPECT_EQ(ata_Identify(device.get(), identify, sizeof(identify)), STATUS_ABORTED);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.status, 0x41);
    EXPECT_EQ(device->drive_info.lastCommandRTFRs.error, 0x04);

    // 48-bit commands are not carried, and nothing is sent.
    drive->log.clear();
    uint64_t native = 0;
    EXPECT_EQ(ata_Read_Native_Max_Address(device.get(), &native, true), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(opcodes().empty());
}

TEST_F(LegacyBridge, WhatAFamilyCannotCarryIsNotSent)
{
    auto device = open(sim::AtaBridge::Cypress, ATA_PASSTHROUGH_CYPRESS);
    uint64_t native = 0;
    EXPECT_EQ(ata_Read_Native_Max_Address(device.get(), &native, true), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(opcodes().empty());
    // A command with no sense buffer of its own keeps none.
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, true);
    command.ptrSenseData = nullptr;
    command.senseDataSize = 0;
    EXPECT_EQ(ata_Passthrough_Command(device.get(), &command), STATUS_SUCCESS);
    EXPECT_EQ(command.ptrSenseData, nullptr);
    EXPECT_EQ(command.rtfr.count, 0xFF);
}
} // namespace

// ---- Drives behind bridges that show other capacities or block sizes -------

namespace
{
constexpr uint64_t TOP = 7814037167;         // the last LBA of a 4 TB drive of 512-byte sectors
constexpr uint64_t NATIVE_TOP = 976754645;   // the same drive in 4096-byte sectors

struct tBridged
{
    uint32_t logical = 512;
    uint32_t physical = 4096;
    uint64_t maxLba = TOP;
    uint16_t lowestAligned = 0;
    std::optional<sim::SimDriveSpec::BridgeCapacity> bridge;
    bool word209 = true;   // false: IDENTIFY word 209 not valid (the drive gives no alignment)
};

// A SATA drive in a USB enclosure whose bridge speaks SAT, opened with the
// whole discovery; what the open printed is kept.
class BridgedDrive : public testing::Test
{
  protected:
    std::unique_ptr<tDevice> open(const tBridged& b, uint32_t verbosity = 1)
    {
        host.reset();
        host = std::make_unique<sim::SimHost>(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::usb_Sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60", 0xABCD, 0x1234);
        spec.logicalBlockSize = b.logical;
        spec.physicalBlockSize = b.physical;
        spec.maxLba = b.maxLba;
        spec.lowestAlignedLba = b.lowestAligned;
        spec.bridgeCapacity = b.bridge;
        if (!b.word209)
        {
            sim::complete_Images(spec);
            sim::set_Identify_Word(spec.identify, 209, 0x0000);
            sim::seal_Identify(spec.identify);
        }
        drive = &host->add_Drive(spec);
        auto device = sim::new_Device_Record(verbosity, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        opened = testing::internal::GetCapturedStdout();
        drive->log.clear();
        return device;
    }

    std::vector<std::pair<uint64_t, uint32_t>> writes() const
    {
        std::vector<std::pair<uint64_t, uint32_t>> taken;
        for (const auto& write : drive->writes)
        {
            taken.emplace_back(write.lba, write.blocks);
        }
        return taken;
    }

    std::unique_ptr<sim::SimHost> host;
    sim::SimDrive* drive = nullptr;
    std::string opened;
};

const std::string wrap_Line(uint64_t bridgeLast, uint32_t bridgeBlock, uint64_t driveLast, uint32_t driveSector)
{
    return "The bridge reports a last LBA of " + std::to_string(bridgeLast) + " in " + std::to_string(bridgeBlock) +
           "-byte blocks; the drive behind it reports " + std::to_string(driveLast) + " in " +
           std::to_string(driveSector) + "-byte sectors: the drive's own capacity bounds its LBAs.\n";
}
} // namespace

// The bridge's READ CAPACITY against the drive's own IDENTIFY: where they
// agree in bytes the bridge's figure stands (in its own blocks); where they
// differ the drive's bounds the device's LBAs, in the bridge's blocks, and one
// line says so at verbosity 1 (none at 0); a bridge answering a last LBA of 0
// or blocks of 0 bytes gives no capacity at all.
TEST_F(BridgedDrive, TheDrivesOwnCapacityBoundsABridgeThatDisagrees)
{
    using capacity = sim::SimDriveSpec::BridgeCapacity;
    struct row
    {
        const char* name;
        tBridged drive;
        uint64_t lastLba;
        bool unknown;
        std::string line;
    };
    const row rows[] = {
        {"the drive's own figure", {}, TOP, false, ""},
        {"a 4096-byte bridge over it, the same bytes", {.bridge = capacity{NATIVE_TOP, 4096, 4096}}, NATIVE_TOP,
         false, ""},
        {"wrapped at 32 bits", {.bridge = capacity{3519069871, 512, 4096}}, TOP, false,
         wrap_Line(3519069871, 512, TOP, 512)},
        {"one block short", {.bridge = capacity{TOP - 1, 512, 4096}}, TOP, false, wrap_Line(TOP - 1, 512, TOP, 512)},
        {"one block past", {.bridge = capacity{TOP + 1, 512, 4096}}, TOP, false, wrap_Line(TOP + 1, 512, TOP, 512)},
        {"a 4096-byte bridge showing fewer blocks", {.bridge = capacity{500000000, 4096, 4096}}, NATIVE_TOP, false,
         wrap_Line(500000000, 4096, TOP, 512)},
        {"last LBA 0 and blocks of 0 bytes", {.bridge = capacity{0, 0, 0}}, 0, true, ""},
        {"last LBA 0", {.bridge = capacity{0, 512, 4096}}, 0, true, ""},
        {"blocks of 0 bytes", {.bridge = capacity{TOP, 0, 0}}, 0, true, ""},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto device = open(r.drive);
        const tDriveInfo& info = device->drive_info;
        EXPECT_EQ(info.deviceMaxLBA, r.lastLba);
        EXPECT_EQ(info.deviceMaxLBAUnknown, r.unknown);
        EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, TOP);   // the drive's own stays as it said
        EXPECT_FALSE(info.bridge_info.childDeviceMaxLBAUnknown);
        EXPECT_EQ(opened, r.line);
        if (!r.line.empty())
        {
            (void)open(r.drive, 0);
            EXPECT_EQ(opened, "");
        }
    }
}

// Behind a bridge that translates block sizes every ATA command counts in the
// drive's own sectors: the count, the LBA and the data length. A write covers
// whole physical sectors of the drive (from its own alignment); one that
// would start or end inside one is refused before anything is sent. An
// alignment the drive did not give (word 209 not valid) places no boundary:
// offset 0 is no value to refuse by. Where the bridge translates nothing, the
// device's blocks are the drive's and a write of one logical block inside a
// physical sector goes out as it was asked.
TEST_F(BridgedDrive, AtaCommandsCountInTheDrivesOwnSectors)
{
    using capacity = sim::SimDriveSpec::BridgeCapacity;
    const tBridged over512e = {.bridge = capacity{NATIVE_TOP, 4096, 4096}};
    const tBridged over512eAt7 = {.lowestAligned = 7, .bridge = capacity{NATIVE_TOP, 4096, 4096}};
    const tBridged over4Kn = {.logical = 4096, .physical = 4096, .maxLba = NATIVE_TOP,
                              .bridge = capacity{TOP, 512, 512}};
    const tBridged over512eNo209 = {.bridge = capacity{NATIVE_TOP, 4096, 4096}, .word209 = false};
    const tBridged plain = {};
    struct row
    {
        const char* name;
        tBridged drive;
        uint64_t lba;
        uint32_t bytes;
        opStatus status;
        std::vector<std::pair<uint64_t, uint32_t>> written;
    };
    const row rows[] = {
        {"4096-byte bridge over 512e: one physical sector", over512e, 2000, 4096, STATUS_SUCCESS, {{2000, 8}}},
        {"4096-byte bridge over 512e: starting inside a sector", over512e, 2003, 4096, STATUS_BAD_PARAMETER, {}},
        {"4096-byte bridge over 512e: from inside a sector to a boundary", over512e, 2003, 2560, STATUS_BAD_PARAMETER,
         {}},
        {"4096-byte bridge over 512e: one logical sector", over512e, 2000, 512, STATUS_BAD_PARAMETER, {}},
        {"4096-byte bridge over 512e: two sectors", over512e, 2000, 8192, STATUS_SUCCESS, {{2000, 16}}},
        {"LBA 0 one into its sector: a boundary at 2007", over512eAt7, 2007, 4096, STATUS_SUCCESS, {{2007, 8}}},
        {"LBA 0 one into its sector: 2000 is inside", over512eAt7, 2000, 4096, STATUS_BAD_PARAMETER, {}},
        {"LBA 0 one into its sector: the partial first sector", over512eAt7, 0, 3584, STATUS_SUCCESS, {{0, 7}}},
        {"the last physical sector", over512e, TOP - 7, 4096, STATUS_SUCCESS, {{TOP - 7, 8}}},
        {"LBA 0 one into its sector: the partial last sector", over512eAt7, TOP, 512, STATUS_SUCCESS, {{TOP, 1}}},
        {"no word 209: no boundary, from inside a sector", over512eNo209, 2003, 4096, STATUS_SUCCESS, {{2003, 8}}},
        {"no word 209: no boundary, one logical sector", over512eNo209, 2001, 512, STATUS_SUCCESS, {{2001, 1}}},
        {"512-byte bridge over 4Kn: one sector", over4Kn, 2003, 4096, STATUS_SUCCESS, {{2003, 1}}},
        {"512-byte bridge over 4Kn: a bridge block", over4Kn, 2003, 512, STATUS_BAD_PARAMETER, {}},
        {"512-byte bridge over 4Kn: one and a half sectors", over4Kn, 2003, 6144, STATUS_BAD_PARAMETER, {}},
        {"no translation: one block inside a sector", plain, 2003, 512, STATUS_SUCCESS, {{2003, 1}}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto device = open(r.drive);
        std::vector<uint8_t> data(r.bytes, 0);
        EXPECT_EQ(ata_Write_LBAs(device.get(), r.lba, false, data.data(), r.bytes), r.status);
        EXPECT_EQ(writes(), r.written);
        const size_t sent = sim::commands_Sent(drive->log, sim::Protocol::Ata,
                                               {ATA_CMD_WRITE_DMA, ATA_CMD_WRITE_DMA_EXT, ATA_CMD_WRITE_DMA_FUA_EXT,
                                                ATA_CMD_WRITE_SECTORS, ATA_CMD_WRITE_SECTORS_EXT,
                                                ATA_CMD_WRITE_MULTIPLE, ATA_CMD_WRITE_MULTIPLE_EXT});
        EXPECT_EQ(sent, r.written.empty() ? 0u : 1u);
    }

    // Reads take the same sectors: 4096 bytes of the 4Kn drive are one sector,
    // and a bridge block of it is no request.
    auto device = open(over4Kn);
    drive->medium[2003] = std::vector<uint8_t>(4096, 0xA5);
    std::vector<uint8_t> data(4096, 0);
    EXPECT_EQ(ata_Read_LBAs(device.get(), 2003, false, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(data, std::vector<uint8_t>(4096, 0xA5));
    EXPECT_EQ(ata_Read_LBAs(device.get(), 2003, false, data.data(), 512), STATUS_BAD_PARAMETER);
    // With FUA the read verifies first: one sector at the drive's last LBA, not eight past it.
    EXPECT_EQ(ata_Read_LBAs(device.get(), NATIVE_TOP, true, data.data(), 4096), STATUS_SUCCESS);
    EXPECT_EQ(ata_Logical_Sector_Size(device.get()), 4096u);
}

// A write to a drive whose capacity is unknown is refused before anything is
// sent: the bridge's capacity (a bridge that answered 0), or the drive's own
// (its IDENTIFY words give no count). Reads still go out.
TEST_F(BridgedDrive, NoWriteWhereTheCapacityIsUnknown)
{
    using capacity = sim::SimDriveSpec::BridgeCapacity;
    for (const bool bridgeUnknown : {true, false})
    {
        SCOPED_TRACE(bridgeUnknown ? "the bridge answered 0" : "the drive's IDENTIFY gives no count");
        tBridged b;
        if (bridgeUnknown)
        {
            b.bridge = capacity{0, 0, 0};
        }
        auto device = open(b);
        if (!bridgeUnknown)
        {
            device->drive_info.bridge_info.childDeviceMaxLBAUnknown = true;
        }
        std::vector<uint8_t> data(4096, 0);
        std::string out;
        testing::internal::CaptureStdout();
        const opStatus status = ata_Write_LBAs(device.get(), 2000, false, data.data(), 4096);
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, STATUS_FAILURE);
        EXPECT_EQ(out, "The drive's capacity could not be read: its last LBA is unknown.\n");
        EXPECT_TRUE(drive->log.empty());
        EXPECT_EQ(ata_Read_LBAs(device.get(), 2000, false, data.data(), 4096), STATUS_SUCCESS);
    }
}
