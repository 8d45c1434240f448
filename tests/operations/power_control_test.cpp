// Power conditions against simulated drives: the EPC commands and mode page
// writes each request becomes, the settings read back, the power mode
// reports, the transitions and the NVMe power-state texts.
#include "power_control.h"

#include "ata_opcodes.h"
#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using sim::Bytes;

// The LBAs from 0 to last that the 64-bit generator gives, seeded with this
// second of the wall clock, worked by its own rules: seeding sets s0 to the
// seed and s1 to the seed shifted right by two (arithmetically), then takes
// two steps, keeping each result in s0; a step is the xorshift of 27, 13 and
// 32 returning s1 + y; a value is a step divided by the range's bucket,
// all-ones / (last + 1) + 1.
std::vector<uint64_t> lbas_Drawn(time_t second, uint64_t last, size_t count)
{
    uint64_t s0 = static_cast<uint64_t>(second);
    uint64_t s1 = static_cast<uint64_t>(static_cast<int64_t>(s0) >> 2);
    const auto step = [&s0, &s1] {
        uint64_t x = s0;
        const uint64_t y = s1;
        s0 = y;
        x ^= x << 27;
        s1 = x ^ y ^ (x >> 13) ^ (y >> 32);
        return s1 + y;
    };
    s0 = step();
    s0 = step();
    const uint64_t bucket = UINT64_MAX / (last + 1) + 1;
    std::vector<uint64_t> lbas;
    for (size_t n = 0; n < count; ++n)
    {
        lbas.push_back(step() / bucket);
    }
    return lbas;
}

class PowerControl : public testing::Test, public sim::DeviceBench
{
protected:
    PowerControl() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    // The registers (command, feature, count, LBA 7:0, 15:8, 23:16) of each
    // ATA command with this opcode, in order.
    std::vector<Bytes> ata_Commands(uint8_t opcode) const
    {
        std::vector<Bytes> found;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && r.opcode == opcode)
            {
                found.emplace_back(r.bytes.begin(), r.bytes.begin() + std::min<size_t>(r.bytes.size(), 6));
            }
        }
        return found;
    }

    // The READ VERIFY SECTORS (EXT) the drive received, in order; each is
    // the 48-bit command.
    std::vector<sim::CommandRecord> waking_Verifies() const
    {
        std::vector<sim::CommandRecord> found;
        for (const sim::CommandRecord& r : drive->log)
        {
            if (r.protocol == sim::Protocol::Ata && (r.opcode == 0x40 || r.opcode == 0x42))
            {
                EXPECT_EQ(r.opcode, 0x42);
                found.push_back(r);
            }
        }
        return found;
    }

    // The LBAs of the five waking verifies "active" sends an ATA drive with
    // the host's wall clock at this second; each verify is of one sector.
    std::vector<uint64_t> woken_Lbas(time_t second)
    {
        host.wallClock = second;
        drive->log.clear();
        EXPECT_EQ(transition_Power_State(device.get(), PWR_CND_ACTIVE), STATUS_SUCCESS);
        std::vector<uint64_t> lbas;
        for (const sim::CommandRecord& r : waking_Verifies())
        {
            EXPECT_EQ(sim::ata_Count_48(r.bytes), 1u);
            lbas.push_back(sim::ata_Lba_48(r.bytes));
        }
        EXPECT_EQ(lbas.size(), 5u);
        return lbas;
    }

    size_t scsi_Count(uint8_t opcode) const
    {
        return static_cast<size_t>(std::count_if(drive->log.begin(), drive->log.end(), [&](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Scsi && r.opcode == opcode;
        }));
    }

    // A SAS drive whose power condition page holds these current and default values.
    void open_Power_Page_Drive(const Bytes& current, const Bytes& defaults, const std::string& node)
    {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.modePages[0x1A00] = current;
        spec.defaultModePages[0x1A00] = defaults;
        open(std::move(spec), node);
    }

    std::string printed(opStatus expected, opStatus (*operation)(tDevice*))
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(operation(device.get()), expected);
        return testing::internal::GetCapturedStdout();
    }
};

sim::SimDriveSpec epc_Sata_Drive(bool epcEnabled)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::complete_Images(spec);
    const uint16_t word86 = static_cast<uint16_t>(spec.identify[172] | spec.identify[173] << 8);
    sim::set_Identify_Word(spec.identify, 86, static_cast<uint16_t>(0x8000 | word86));
    sim::set_Identify_Word(spec.identify, 119, 0x4080);
    sim::set_Identify_Word(spec.identify, 120, epcEnabled ? 0x4080 : 0x4000);
    sim::seal_Identify(spec.identify);
    return spec;
}

// The EPC drive of two sectors (last LBA 1).
sim::SimDriveSpec two_Sector_Drive()
{
    sim::SimDriveSpec spec = epc_Sata_Drive(true);
    spec.maxLba = 1;
    spec.identify.clear();
    sim::complete_Images(spec);
    return spec;
}

// A long power condition page: Idle_a enabled with 20, Standby_z with 9000.
Bytes power_Page(uint32_t idleA, uint32_t standbyZ)
{
    Bytes page(40, 0);
    page[0] = 0x9A;   // PS, page 1Ah
    page[1] = 0x26;
    page[3] = 0x03;
    sim::put_Be_Bytes(page, 4, idleA, 4);
    sim::put_Be_Bytes(page, 8, standbyZ, 4);
    return page;
}
} // namespace

// The IDENTIFY words that gate EPC (86 bit 15, 119 bit 7 with its
// signature), idle with unload (84 or 87 bit 13 with their signature) and the
// standby timer (49 bit 13, valid): each gate at its bit and one step off it;
// a closed gate sends nothing.
TEST_F(PowerControl, AtaIdentifyWordsGateTheCommands)
{
    enum class Operation
    {
        Epc,
        Unload,
        StandbyTimer
    };
    struct gateCase
    {
        const char* name;
        Operation operation;
        std::vector<std::pair<size_t, uint16_t>> words;
        opStatus status;
    };
    const gateCase cases[] = {
        {"EPC: 86 bit 15, 119 bit 7", Operation::Epc, {{86, 0x8000}, {119, 0x4080}}, STATUS_SUCCESS},
        {"EPC: 86 bit 14 only", Operation::Epc, {{86, 0x4000}, {119, 0x4080}}, STATUS_NOT_SUPPORTED},
        {"EPC: 119 bit 6 only", Operation::Epc, {{86, 0x8000}, {119, 0x4040}}, STATUS_NOT_SUPPORTED},
        {"EPC: 119 bits 15:14 = 11b", Operation::Epc, {{86, 0x8000}, {119, 0xC080}}, STATUS_NOT_SUPPORTED},
        {"unload: 84 bit 13", Operation::Unload, {{84, 0x6000}, {87, 0x4000}}, STATUS_SUCCESS},
        {"unload: 87 bit 13", Operation::Unload, {{84, 0x4000}, {87, 0x6000}}, STATUS_SUCCESS},
        {"unload: bit 12 in both", Operation::Unload, {{84, 0x5000}, {87, 0x5000}}, STATUS_NOT_SUPPORTED},
        {"unload: 84 bit 13, bits 15:14 = 11b", Operation::Unload, {{84, 0xE000}, {87, 0x4000}}, STATUS_NOT_SUPPORTED},
        {"standby timer: 49 bit 13", Operation::StandbyTimer, {{49, 0x2F00}}, STATUS_SUCCESS},
        {"standby timer: 49 bit 12 only", Operation::StandbyTimer, {{49, 0x1F00}}, STATUS_NOT_SUPPORTED},
        {"standby timer: 49 FFFFh", Operation::StandbyTimer, {{49, 0xFFFF}}, STATUS_NOT_SUPPORTED},
    };
    for (const gateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        open(epc_Sata_Drive(true), "/dev/sg0");
        uint8_t* identify = device->drive_info.IdentifyData.ata.rawData;
        for (const auto& [word, value] : c.words)
        {
            identify[2 * word] = static_cast<uint8_t>(value);
            identify[2 * word + 1] = static_cast<uint8_t>(value >> 8);
        }
        drive->log.clear();
        uint8_t opcode = 0;
        switch (c.operation)
        {
        case Operation::Epc:
        {
            powerConditionTimers timers{};
            timers.idle = {true, false, true, true, false, 0};
            EXPECT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, false), c.status);
            opcode = ATA_CMD_SET_FEATURES;
            break;
        }
        case Operation::Unload:
            EXPECT_EQ(enter_Idle_Power_State(device.get(), true), c.status);
            opcode = ATA_CMD_IDLE_IMMEDIATE;
            break;
        case Operation::StandbyTimer:
            EXPECT_EQ(set_Standby_Timer(device.get(), 0, false), c.status);
            opcode = ATA_CMD_STANDBY_IMMEDIATE;
            break;
        }
        EXPECT_EQ(ata_Commands(opcode).size(), c.status == STATUS_SUCCESS ? 1u : 0u);
        if (c.status != STATUS_SUCCESS)
        {
            EXPECT_TRUE(drive->log.empty());
        }
    }
}

// What each EPC timer request becomes on an ATA drive: SET FEATURES 4Ah with
// the condition in the count register and subcommand, flags and timer in LBA.
TEST_F(PowerControl, AtaEpcTimersAndStates)
{
    open(epc_Sata_Drive(true), "/dev/sg0");
    struct Case
    {
        const char* name;
        powerConditionSettings powerConditionTimers::*member;
        powerConditionSettings settings;
        Bytes registers;   // feature, count, LBA 7:0, 15:8, 23:16
    };
    const Case cases[] = {
        // 600 (one minute) with Enable and Save.
        {"standby_z 600", &powerConditionTimers::standby, {true, false, true, true, true, 600},
         {0x4A, 0x00, 0x32, 0x58, 0x02}},
        // 70000 does not fit 16 bits: 116 minutes with the minutes bit.
        {"idle_a 70000", &powerConditionTimers::idle, {true, false, true, true, true, 70000},
         {0x4A, 0x81, 0xB2, 116, 0x00}},
        {"idle_b disable", &powerConditionTimers::idleB, {true, false, true, false, false, 0},
         {0x4A, 0x82, 0x13, 0x00, 0x00}},
        {"standby_y default", &powerConditionTimers::standbyY, {true, true, false, false, false, 0},
         {0x4A, 0x01, 0x50, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        drive->log.clear();
        powerConditionTimers timers{};
        timers.*c.member = c.settings;
        ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true), STATUS_SUCCESS);
        const std::vector<Bytes> sent = ata_Commands(ATA_CMD_SET_FEATURES);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Bytes(sent[0].begin() + 1, sent[0].end()), c.registers);
    }
    powerConditionTimers none{};
    EXPECT_EQ(set_EPC_Power_Conditions(device.get(), false, &none, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(set_EPC_Power_Conditions(device.get(), false, nullptr, true), STATUS_BAD_PARAMETER);
    // The sequence stops at the first condition the drive refuses.
    drive->log.clear();
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(ATA_CMD_SET_FEATURES).times(1));
    powerConditionTimers two{};
    two.idle = {true, false, true, true, false, 0};
    two.standby = {true, false, true, true, false, 0};
    EXPECT_NE(set_EPC_Power_Conditions(device.get(), false, &two, true), STATUS_SUCCESS);
    EXPECT_EQ(ata_Commands(ATA_CMD_SET_FEATURES).size(), 1u);
}

TEST_F(PowerControl, AtaEpcFeatureAndAbsentEpc)
{
    open(epc_Sata_Drive(false), "/dev/sg0");
    ASSERT_EQ(enable_Disable_EPC_Feature(device.get(), ATA_EPC_ENABLE_EPC_FEATURE_SET), STATUS_SUCCESS);
    ASSERT_EQ(enable_Disable_EPC_Feature(device.get(), ATA_EPC_DISABLE_EPC_FEATURE_SET), STATUS_SUCCESS);
    EXPECT_EQ(enable_Disable_EPC_Feature(device.get(), -1), STATUS_BAD_PARAMETER);
    const std::vector<Bytes> sent = ata_Commands(ATA_CMD_SET_FEATURES);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][3], 0x04);
    EXPECT_EQ(sent[1][3], 0x05);

    open(sim::nas_Sata_Hdd(), "/dev/sg1");
    powerConditionTimers timers{};
    timers.idle = {true, false, true, true, false, 0};
    EXPECT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(ata_Commands(ATA_CMD_SET_FEATURES).empty());
}

// The SCSI power condition page: a timer written, a condition restored to
// its default, and what reading the settings gives back.
TEST_F(PowerControl, ScsiEpcSettingsRoundTrip)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x1A00] = power_Page(20, 9000);
    spec.defaultModePages[0x1A00] = power_Page(10, 12000);
    Bytes changeable = power_Page(0xFFFFFFFF, 0xFFFFFFFF);
    spec.changeableModePages[0x1A00] = changeable;
    open(std::move(spec), "/dev/sg0");

    powerConditionTimers timers{};
    timers.idle = {true, false, true, true, true, 50};
    timers.standby = {true, true, false, false, false, 0};
    ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true), STATUS_SUCCESS);
    // The default was written back into the request.
    EXPECT_FALSE(timers.standby.restoreToDefault);
    EXPECT_TRUE(timers.standby.timerValid);
    EXPECT_EQ(timers.standby.timerInHundredMilliseconds, 12000u);
    ASSERT_EQ(drive->modeSelects.size(), 1u);

    epcSettings settings{};
    ASSERT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_SUCCESS);
    EXPECT_TRUE(settings.idle_a.powerConditionSupported);
    EXPECT_TRUE(settings.standby_z.powerConditionSupported);
    EXPECT_EQ(settings.idle_a.currentTimerSetting, 50u);
    EXPECT_TRUE(settings.idle_a.currentTimerEnabled);
    EXPECT_EQ(settings.standby_z.currentTimerSetting, 12000u);
    EXPECT_EQ(settings.idle_a.defaultTimerSetting, 10u);
    EXPECT_EQ(settings.idle_a.savedTimerSetting, 50u);   // saved with SP
    EXPECT_TRUE(settings.idle_a.powerConditionChangeable);
    EXPECT_TRUE(settings.idle_a.powerConditionSaveable);
}

// Block descriptors are disabled in the request; a drive that sends them
// anyway pushes the page past the buffer, and the reply is not read.
TEST_F(PowerControl, ScsiPagePushedPastTheBufferIsRefused)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x1A00] = power_Page(20, 9000);
    spec.ignoreDbd = true;
    open(std::move(spec), "/dev/sg0");
    epcSettings settings{};
    EXPECT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(settings.idle_a.currentTimerEnabled);
    EXPECT_EQ(settings.idle_a.currentTimerSetting, 0u);
    powerConditionTimers timers{};
    timers.idle = {true, false, true, true, true, 50};
    EXPECT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true), STATUS_FAILURE);
    EXPECT_TRUE(drive->modeSelects.empty());
}

TEST_F(PowerControl, AtaEpcSettingsReport)
{
    sim::SimDriveSpec spec = epc_Sata_Drive(true);
    Bytes log(1024, 0);
    log[1] = 0xFC;   // Idle_a: supported, saveable, changeable, default, saved and current enabled
    sim::put_Le_Bytes(log, 4, 20, 4);
    sim::put_Le_Bytes(log, 8, 30, 4);
    sim::put_Le_Bytes(log, 12, 40, 4);
    sim::put_Le_Bytes(log, 16, 5, 4);
    log[960 + 1] = 0xA0;   // Standby_z: supported, changeable
    sim::put_Le_Bytes(log, 960 + 4, 9000, 4);
    sim::put_Le_Bytes(log, 960 + 8, 9001, 4);
    sim::put_Le_Bytes(log, 960 + 12, 6000, 4);
    sim::put_Le_Bytes(log, 960 + 16, 150, 4);
    spec.ataLogs[0x08] = log;
    open(std::move(spec), "/dev/sg0");
    epcSettings settings{};
    ASSERT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    print_EPC_Settings(device.get(), &settings);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n===EPC Settings===\n"
              "\t* = timer is enabled\n"
              "\tC column = Changeable\n"
              "\tS column = Savable\n"
              "\tAll times are in 100 milliseconds\n\n"
              "Name       Current Timer Default Timer Saved Timer   Recovery Time C S\n"
              "Idle A     *40           *20           *30           5             Y Y\n"
              "Standby Z   6000          9000          9001         150           Y N\n");
}

TEST_F(PowerControl, AtaPowerModeReports)
{
    struct Case
    {
        bool epcEnabled;
        uint8_t mode;
        const char* line;
    };
    const Case cases[] = {
        {true, 0x80, "Device is in the PM1: Idle state. EPC feature disabled\n"},
        {false, 0x00, "Device is in the PM2: Standby state.\n"},
        {true, 0x00, "Device is in the PM2: Standby state and device is in the Standby_z power condition\n"},
        {true, 0x82, "Device is in the PM1: Idle state and the device is in the Idle_b power condition\n"},
        {true, 0xFF, "Device is in the PM0: Active state or PM1: Idle State\n"},
        {true, 0x42, "Device is in the Unknown/Reserved Power State\n"},
    };
    const Case& first = cases[0];
    open(epc_Sata_Drive(first.epcEnabled), "/dev/sg0");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        drive->ata.powerMode = c.mode;
        drive->spec.identify = epc_Sata_Drive(c.epcEnabled).identify;
        EXPECT_EQ(printed(STATUS_SUCCESS, print_Current_Power_Mode), c.line);
    }
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xE5));
    device->verbosityLevel = 1;
    EXPECT_EQ(printed(STATUS_FAILURE, print_Current_Power_Mode), "Unable to retrive current power mode!\n");
}

// Transitions move the simulated drives into the state they name, and the
// power mode report says so.
TEST_F(PowerControl, TransitionsAndTheReportedState)
{
    open(epc_Sata_Drive(true), "/dev/sg0");
    drive->ata.epcEnabled = true;
    ASSERT_EQ(transition_Power_State(device.get(), PWR_CND_IDLE_A), STATUS_SUCCESS);
    EXPECT_EQ(printed(STATUS_SUCCESS, print_Current_Power_Mode),
              "Device is in the PM1: Idle state and the device is in the Idle_a power condition\n");
    ASSERT_EQ(transition_Power_State(device.get(), PWR_CND_STANDBY), STATUS_SUCCESS);
    EXPECT_EQ(drive->ata.powerMode, 0x00);
    // "active" verifies five sectors; a verify the drive fails is reported.
    drive->log.clear();
    EXPECT_EQ(transition_Power_State(device.get(), PWR_CND_ACTIVE), STATUS_SUCCESS);
    EXPECT_EQ(ata_Commands(0x40).size() + ata_Commands(0x42).size(), 5u);
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x40).on_Ata(0x40).times(1));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x40).on_Ata(0x42).times(1));
    EXPECT_NE(transition_Power_State(device.get(), PWR_CND_ACTIVE), STATUS_SUCCESS);
    EXPECT_EQ(transition_Power_State(device.get(), 7), STATUS_NOT_SUPPORTED);

    open(sim::nas_Sas_Hdd(), "/dev/sg1");
    EXPECT_EQ(printed(STATUS_SUCCESS, print_Current_Power_Mode),
              "Device is in active state or an unknown power state.\n");
    ASSERT_EQ(transition_Power_State(device.get(), PWR_CND_STANDBY_Z), STATUS_SUCCESS);
    EXPECT_EQ(printed(STATUS_SUCCESS, print_Current_Power_Mode),
              "Device is in the Standby_Z state activated by host command\n");
    ASSERT_EQ(transition_Power_State(device.get(), PWR_CND_IDLE_B), STATUS_SUCCESS);
    EXPECT_EQ(printed(STATUS_SUCCESS, print_Current_Power_Mode),
              "Device is in the Idle_B state activated by host command\n");
    // A drive of SCSI version 2 has no sleep condition: nothing is sent.
    device->drive_info.scsiVersion = 2;
    drive->log.clear();
    EXPECT_EQ(transition_Power_State(device.get(), PWR_CND_SLEEP), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(scsi_Count(0x1B), 0u);
}

// Behind a bridge whose face could not tell its capacity (a SAT layer that
// knows no READ CAPACITY (16) leaves the face's last LBA unknown) the drive's
// own last LBA from its IDENTIFY still stands: the waking verifies are drawn
// from all of it, never all five from LBA 0.
TEST_F(PowerControl, ActiveVerifiesInTheDrivesOwnCapacityWhereTheFaceKnowsNone)
{
    open(sim::usb_Sata_Hdd(), "/dev/sg0");
    ASSERT_TRUE(device->drive_info.bridge_info.isValid);
    ASSERT_EQ(device->drive_info.bridge_info.childDeviceBlockSize, device->drive_info.deviceBlockSize);
    ASSERT_EQ(device->drive_info.bridge_info.childDeviceMaxLBA, drive->spec.maxLba);
    device->drive_info.deviceMaxLBA = 0;
    device->drive_info.deviceMaxLBAUnknown = true;
    EXPECT_EQ(woken_Lbas(sim::SIM_WALL_CLOCK), lbas_Drawn(sim::SIM_WALL_CLOCK, drive->spec.maxLba, 5));
    // The drive's own capacity not told either: nothing to draw from.
    device->drive_info.bridge_info.childDeviceMaxLBA = 0;
    drive->log.clear();
    EXPECT_EQ(transition_Power_State(device.get(), PWR_CND_ACTIVE), STATUS_FAILURE);
    EXPECT_TRUE(waking_Verifies().empty());
}

// Behind a bridge that shows 512-byte blocks for a drive of 4096-byte ones,
// opened whole (its READ CAPACITY read): the waking verifies are ATA
// commands of one sector in the drive's own sectors, at LBAs inside its own
// last LBA, not the bridge's eight times larger one; four seconds of the
// host's clock draw twenty LBAs.
TEST_F(PowerControl, ActiveVerifiesInTheDrivesOwnSectorsBehindABridge)
{
    constexpr uint64_t NATIVE_TOP = 976754645;
    sim::SimDriveSpec spec = sim::usb_Sata_Hdd();
    spec.logicalBlockSize = 4096;
    spec.physicalBlockSize = 4096;
    spec.maxLba = NATIVE_TOP;
    spec.identify.clear();
    sim::complete_Images(spec);
    sim::set_Identify_Word(spec.identify, 106, 0x5000);
    sim::set_Identify_Word(spec.identify, 117, 0x0800);
    sim::set_Identify_Word(spec.identify, 118, 0x0000);
    sim::seal_Identify(spec.identify);
    spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{(NATIVE_TOP + 1) * 8 - 1, 512, 512};
    open(std::move(spec), "/dev/sg0");
    ASSERT_EQ(device->drive_info.deviceBlockSize, 512U);
    ASSERT_EQ(device->drive_info.bridge_info.childDeviceBlockSize, 4096U);
    for (time_t run = 0; run < 4; ++run)
    {
        const std::vector<uint64_t> lbas = woken_Lbas(sim::SIM_WALL_CLOCK + run);
        for (const uint64_t lba : lbas)
        {
            EXPECT_LE(lba, NATIVE_TOP);
        }
        // Drawn from 0 to the drive's own last LBA, not from a smaller range.
        EXPECT_EQ(lbas, lbas_Drawn(sim::SIM_WALL_CLOCK + run, NATIVE_TOP, 5));
    }
}

// The waking verifies' LBAs are drawn from the host's wall clock, afresh on
// every run: the same second draws the same five, the next second others,
// and the five of one draw are not one LBA five times; each five are the
// generator's, seeded with that second, over the drive's whole range.
TEST_F(PowerControl, WakingVerifiesDrawTheirLbasFromTheHostClock)
{
    open(epc_Sata_Drive(true), "/dev/sg0");
    const std::vector<uint64_t> first = woken_Lbas(sim::SIM_WALL_CLOCK);
    ASSERT_EQ(first.size(), 5u);
    for (const uint64_t lba : first)
    {
        EXPECT_LE(lba, drive->spec.maxLba);
    }
    EXPECT_EQ(first, lbas_Drawn(sim::SIM_WALL_CLOCK, drive->spec.maxLba, 5));
    EXPECT_EQ(woken_Lbas(sim::SIM_WALL_CLOCK), first);
    const std::vector<uint64_t> next = woken_Lbas(sim::SIM_WALL_CLOCK + 1);
    EXPECT_NE(next, first);
    EXPECT_EQ(next, lbas_Drawn(sim::SIM_WALL_CLOCK + 1, drive->spec.maxLba, 5));
    EXPECT_GT(std::set<uint64_t>(first.begin(), first.end()).size(), 1u);
}

// The range the waking verifies draw from is the drive's whole capacity, its
// last LBA included and nothing past it: on a drive of two sectors (last LBA
// 1) the draws of a few seconds of the host's clock hit both LBAs and no
// third; every verify is one sector.
TEST_F(PowerControl, WakingVerifiesReachTheLastLbaAndNoFurther)
{
    open(two_Sector_Drive(), "/dev/sg0");
    ASSERT_EQ(device->drive_info.deviceMaxLBA, 1u);
    std::set<uint64_t> reached;
    for (time_t second = 0; second < 4; ++second)
    {
        const std::vector<uint64_t> lbas = woken_Lbas(sim::SIM_WALL_CLOCK + second);
        EXPECT_EQ(lbas, lbas_Drawn(sim::SIM_WALL_CLOCK + second, 1, 5));
        reached.insert(lbas.begin(), lbas.end());
    }
    EXPECT_EQ(reached, (std::set<uint64_t>{0, 1}));
}

// Waking an ATA drive on its own interface takes one verify of one sector at
// an LBA inside the drive, drawn from the host's clock: the same second the
// same LBA. A SCSI drive is started with START STOP UNIT instead.
TEST_F(PowerControl, EnterActiveVerifiesOneSectorOfAnAtaDrive)
{
    open(epc_Sata_Drive(true), "/dev/sg0");
    ASSERT_EQ(device->drive_info.driveType, ATA_DRIVE);
    ASSERT_NE(device->drive_info.interfaceType, SCSI_INTERFACE);
    const auto drawn = [&](time_t clock) {
        host.wallClock = clock;
        drive->log.clear();
        EXPECT_EQ(enter_Active_Power_State(device.get()), STATUS_SUCCESS);
        const std::vector<sim::CommandRecord> verifies = waking_Verifies();
        EXPECT_EQ(verifies.size(), 1u);
        EXPECT_EQ(std::count_if(drive->log.begin(), drive->log.end(),
                                [](const sim::CommandRecord& r) { return r.protocol == sim::Protocol::Ata; }),
                  1);   // nothing but the verify
        if (verifies.empty())
        {
            return ~uint64_t{0};
        }
        EXPECT_EQ(sim::ata_Count_48(verifies[0].bytes), 1u);
        EXPECT_LE(sim::ata_Lba_48(verifies[0].bytes), drive->spec.maxLba);
        return sim::ata_Lba_48(verifies[0].bytes);
    };
    const uint64_t first = drawn(sim::SIM_WALL_CLOCK);
    EXPECT_EQ(first, lbas_Drawn(sim::SIM_WALL_CLOCK, drive->spec.maxLba, 1).front());
    EXPECT_EQ(drawn(sim::SIM_WALL_CLOCK), first);
    const uint64_t next = drawn(sim::SIM_WALL_CLOCK + 1);
    EXPECT_NE(next, first);
    EXPECT_EQ(next, lbas_Drawn(sim::SIM_WALL_CLOCK + 1, drive->spec.maxLba, 1).front());
    // On a drive of two sectors the draws at four hours of the host's clock
    // (the first of the seconds just after one another are alike) reach
    // both LBAs, the last one included, and no third.
    open(two_Sector_Drive(), "/dev/sg1");
    ASSERT_EQ(device->drive_info.deviceMaxLBA, 1u);
    std::set<uint64_t> reached;
    for (time_t hour = 0; hour < 4; ++hour)
    {
        const time_t second = sim::SIM_WALL_CLOCK + hour * 3600;
        const uint64_t lba = drawn(second);
        EXPECT_EQ(lba, lbas_Drawn(second, 1, 1).front());
        reached.insert(lba);
    }
    EXPECT_EQ(reached, (std::set<uint64_t>{0, 1}));

    open(sim::nas_Sas_Hdd(), "/dev/sg2");
    drive->log.clear();
    EXPECT_EQ(enter_Active_Power_State(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(scsi_Count(0x1B), 1u);
    EXPECT_EQ(drive->log.size(), 1u);

    // A capacity the drive did not tell (last LBA 0, or marked unknown) is
    // no range to draw from: a failure, and nothing sent.
    for (const bool markedUnknown : {false, true})
    {
        // Each a drive of its own, at the node it is added as.
        open(epc_Sata_Drive(true), markedUnknown ? "/dev/sg4" : "/dev/sg3");
        device->drive_info.deviceMaxLBA = markedUnknown ? drive->spec.maxLba : 0;
        device->drive_info.deviceMaxLBAUnknown = markedUnknown;
        drive->log.clear();
        EXPECT_EQ(enter_Active_Power_State(device.get()), STATUS_FAILURE);
        EXPECT_TRUE(drive->log.empty());
    }
}

TEST(PowerTexts, StandbyTimerCountsAndLatencies)
{
    const std::pair<uint32_t, uint8_t> counts[] = {
        {1, 1}, {50, 1}, {51, 2}, {12000, 240}, {12001, 0xFC}, {12600, 0xFC}, {12601, 0xFF}, {12750, 0xFF},
        {12751, 0xF1}, {17999, 0xF1}, {18000, 0xF1}, {35999, 0xF1}, {36000, 0xF2}, {198000, 0xFB}, {198001, 0xFD}};
    for (const auto& [timer, count] : counts)
    {
        EXPECT_EQ(ata_Standby_Timer_Count(timer), count) << timer;
    }
    const std::pair<uint64_t, const char*> latencies[] = {
        {1, "1.00 ns"}, {999, "999.00 ns"}, {1000, "1.00 us"}, {1500000, "1.50 ms"},
        {UINT64_C(90000000000), "1.50 m"}, {UINT64_C(7200000000000), "2.00 h"}, {UINT64_C(172800000000000), "2.00 d"}};
    for (const auto& [nanoseconds, text] : latencies)
    {
        char buffer[16] = {};
        convert_NVM_Latency_To_HR_Time_Str(nanoseconds, buffer, 10);
        EXPECT_STREQ(buffer, text) << nanoseconds;
    }
}

// Two power states: state 0 reports its maximum power in 0.0001 W (MXPS),
// state 1 in 0.01 W and is non-operational.
TEST_F(PowerControl, NvmePowerStates)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KVN1000 NVMe", "NVPS0001", "NV01");
    sim::complete_Images(spec);
    Bytes& controller = spec.nvmeIdentifyController;
    controller[263] = 1;   // NPSS: states 0 and 1
    sim::put_Le_Bytes(controller, 2048, 250, 2);
    controller[2048 + 3] = 0x01;   // MXPS
    sim::put_Le_Bytes(controller, 2048 + 4, 5, 4);
    sim::put_Le_Bytes(controller, 2048 + 8, 1500, 4);
    sim::put_Le_Bytes(controller, 2080, 900, 2);
    controller[2080 + 3] = 0x02;   // non-operational
    controller[2080 + 12] = 1;     // RRT
    sim::put_Le_Bytes(controller, 2080 + 16, 35, 2);   // idle power 0.35 W (scale 2)
    controller[2080 + 18] = 0x80;
    spec.nvmeFeatures[0x02] = 0x00000001;
    open(std::move(spec), "/dev/nvme0n1");

    nvmeSupportedPowerStates states{};
    ASSERT_EQ(get_NVMe_Power_States(device.get(), &states), STATUS_SUCCESS);
    ASSERT_EQ(states.numberOfPowerStates, 2);
    EXPECT_EQ(states.activePowerState, 1u);
    EXPECT_EQ(states.powerState[0].maxPower, 250u);
    EXPECT_EQ(states.powerState[1].maxPower, 90000u);
    EXPECT_TRUE(states.powerState[1].nonOperational);
    EXPECT_TRUE(states.powerState[1].idlePowerValid);
    EXPECT_EQ(states.powerState[1].idlePower, 3500u);
    EXPECT_FALSE(states.powerState[0].activePowerValid);

    testing::internal::CaptureStdout();
    print_NVM_Power_States(&states);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n   0   0.0250 W          NR            NR  100  100  100  100     5.00 us    1.50 ms\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n*! 1   9.0000 W    0.3500 W            NR    0  100  100  100          NR         NR\n"),
              std::string::npos)
        << out;

    uint32_t state = 7;
    ASSERT_EQ(get_Power_State(device.get(), &state, 0), STATUS_SUCCESS);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(get_Power_State(device.get(), &state, 1), STATUS_NOT_SUPPORTED);
    ASSERT_EQ(transition_NVM_Power_State(device.get(), 0), STATUS_SUCCESS);
    EXPECT_EQ(printed(STATUS_SUCCESS, print_Current_Power_Mode), "Device is in Power State 0\n");
}

// The power condition page answered short or with another page's code: no
// timer is read from it and no MODE SELECT is built from it, whether the
// answer cut is the defaults' (restored into the request) or the current
// values' (written over). Answers after the 8-byte header (DBD).
TEST_F(PowerControl, ScsiPowerPageShortOrForeignSendsNothing)
{
    struct cutCase
    {
        const char* what;
        int moved;          // -1: whole
        uint8_t pageCode;
        unsigned after;     // MODE SENSE commands let through: 0 the defaults', 1 the current values'
    };
    const std::vector<cutCase> cases {
        {"defaults: header only", 8, 0x1A, 0},
        {"defaults: one byte short of the standby timer", 8 + 11, 0x1A, 0},
        {"defaults: one byte short of the long page", 8 + 39, 0x1A, 0},
        {"current: header only", 8, 0x1A, 1},
        {"current: one byte short of the idle timer", 8 + 7, 0x1A, 1},
        {"current: one byte short of the long page", 8 + 39, 0x1A, 1},
        {"another page's code", -1, 0x1C, 0},
    };
    unsigned node = 0;
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        Bytes page = power_Page(20, 9000);
        page[0] = static_cast<uint8_t>(0x80 | c.pageCode);
        spec.modePages[0x1A00] = page;
        spec.defaultModePages[0x1A00] = page;
        open(std::move(spec), "/dev/sg" + std::to_string(node++));
        if (c.moved >= 0)
        {
            drive->add_Fault(
                sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x5A).after(c.after).times(1));
        }
        powerConditionTimers timers{};
        timers.idle = {true, false, true, true, true, 50};
        timers.standby = {true, true, false, false, false, 0};   // restore the default
        EXPECT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true), STATUS_FAILURE);
        EXPECT_TRUE(drive->modeSelects.empty());
        EXPECT_EQ(scsi_Count(0x55), 0u);
    }
}

// Every page control's read cut (both command sizes): no setting is read, and
// nothing is reported as read.
TEST_F(PowerControl, ScsiEpcSettingsNotFromBytesThatDidNotComeBack)
{
    struct cutCase
    {
        const char* what;
        uint32_t moved;   // after the header
    };
    unsigned node = 0;
    for (const cutCase& c : {cutCase{"header only", 0}, cutCase{"one byte short of the idle timer", 7},
                             cutCase{"one byte short of the standby timer", 11},
                             cutCase{"one byte short of the long page", 39}})
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.modePages[0x1A00] = power_Page(20, 9000);
        open(std::move(spec), "/dev/sg" + std::to_string(node++));
        drive->add_Fault(sim::short_Transfer_Fault(8 + c.moved).on_Scsi(0x5A));
        drive->add_Fault(sim::short_Transfer_Fault(4 + c.moved).on_Scsi(0x1A));
        epcSettings settings{};
        EXPECT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_NOT_SUPPORTED);
        EXPECT_FALSE(settings.idle_a.currentTimerEnabled);
        EXPECT_EQ(settings.idle_a.currentTimerSetting, 0u);
        EXPECT_EQ(settings.standby_z.currentTimerSetting, 0u);
        EXPECT_FALSE(settings.standby_z.powerConditionSupported);
    }
}

// The power condition VPD page (8Ah) counts only when every field read of it
// came back: support bits (bytes 4-5) and recovery times (bytes 8-17).
TEST_F(PowerControl, ScsiPowerConditionVpdOnlyWhenItCameBack)
{
    Bytes vpd(18, 0);
    vpd[1] = 0x8A;
    vpd[3] = 14;
    vpd[4] = 0x03;   // standby_z, standby_y
    vpd[5] = 0x07;   // idle_a, b, c
    sim::put_Be_Bytes(vpd, 8, 1000, 2);
    sim::put_Be_Bytes(vpd, 10, 2000, 2);
    sim::put_Be_Bytes(vpd, 12, 300, 2);
    sim::put_Be_Bytes(vpd, 14, 400, 2);
    sim::put_Be_Bytes(vpd, 16, 500, 2);
    struct vpdCase
    {
        const char* what;
        int moved;
        uint8_t pageCode;
        bool read;
    };
    unsigned node = 0;
    for (const vpdCase& c : {vpdCase{"whole", -1, 0x8A, true}, vpdCase{"header only", 4, 0x8A, false},
                             vpdCase{"one byte short of the last recovery time", 17, 0x8A, false},
                             vpdCase{"another page's code", -1, 0x8B, false}})
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        Bytes page = vpd;
        page[1] = c.pageCode;
        spec.vpdPages[0x8A] = page;
        Bytes shortPage = power_Page(20, 9000);
        shortPage[3] = 0x00;   // the mode page names no condition: only the VPD page can
        spec.modePages[0x1A00] = shortPage;
        open(std::move(spec), "/dev/sg" + std::to_string(node++));
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x12));
        }
        epcSettings settings{};
        ASSERT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_SUCCESS);
        EXPECT_EQ(settings.idle_c.powerConditionSupported, c.read);
        EXPECT_EQ(settings.standby_y.powerConditionSupported, c.read);
        EXPECT_EQ(settings.idle_c.nominalRecoveryTimeToActive, c.read ? 5u : 0u);
        EXPECT_EQ(settings.standby_z.nominalRecoveryTimeToActive, c.read ? 10u : 0u);
    }
}

// The short power condition page (page length 0Ah: idle and standby Z only)
// is read and written back as 12 bytes; a page longer than the buffer holds
// (page length 28h) is read for its fields but never sent back, as it did not
// come back whole.
TEST_F(PowerControl, ScsiPowerPageShortFormAndLongerThanTheBuffer)
{
    struct formCase
    {
        const char* what;
        uint8_t pageLength;
        size_t sent;   // bytes of the MODE SELECT; 0: none
    };
    unsigned node = 0;
    for (const formCase& c : {formCase{"short form", 0x0A, 8 + 12}, formCase{"long form", 0x26, 8 + 40},
                              formCase{"longer than the buffer", 0x28, 0}})
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        Bytes page = power_Page(20, 9000);
        page.resize(c.pageLength + 2u, 0);
        page[1] = c.pageLength;
        spec.modePages[0x1A00] = page;
        open(std::move(spec), "/dev/sg" + std::to_string(node++));
        epcSettings settings{};
        ASSERT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_SUCCESS);
        EXPECT_EQ(settings.idle_a.currentTimerSetting, 20u);
        EXPECT_EQ(settings.standby_z.currentTimerSetting, 9000u);
        powerConditionTimers timers{};
        timers.idle = {true, false, true, true, true, 50};
        EXPECT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true),
                  c.sent != 0 ? STATUS_SUCCESS : STATUS_FAILURE);
        ASSERT_EQ(drive->modeSelects.size(), c.sent != 0 ? 1u : 0u);
        if (c.sent != 0)
        {
            EXPECT_EQ(drive->modeSelects[0].size(), c.sent);
            EXPECT_EQ(drive->modeSelects[0][8 + 1], c.pageLength);
            EXPECT_EQ(drive->spec.modePages[0x1A00][7], 50);   // the idle timer's low byte
        }
    }
}

// The ATA EPC timer field is 16 bits: up to FFFFh it is sent in 100 ms
// units, above that in whole minutes (timer / 600, rounded down) with the
// minutes bit. Each side of the switch, each side of a whole minute, the
// longest timer the minutes can hold (FFFFh minutes and 599 more hundreds of
// milliseconds), and the Enable and Save bits apart.
TEST_F(PowerControl, AtaEpcTimerUnitsAtTheSwitch)
{
    open(epc_Sata_Drive(true), "/dev/sg0");
    struct unitRow
    {
        uint32_t timer;
        bool enable;
        bool save;
        Bytes registers;   // feature, count (Idle_a), LBA 7:0, 15:8, 23:16
    };
    const unitRow rows[] = {
        {65534, true, true, {0x4A, 0x81, 0x32, 0xFE, 0xFF}},
        {65535, true, true, {0x4A, 0x81, 0x32, 0xFF, 0xFF}},
        {65536, true, true, {0x4A, 0x81, 0xB2, 109, 0x00}},   // 109.2 minutes
        {65999, true, true, {0x4A, 0x81, 0xB2, 109, 0x00}},
        {66000, true, true, {0x4A, 0x81, 0xB2, 110, 0x00}},
        {65535, false, false, {0x4A, 0x81, 0x02, 0xFF, 0xFF}},
        {65536, false, false, {0x4A, 0x81, 0x82, 109, 0x00}},
        {65535, true, false, {0x4A, 0x81, 0x22, 0xFF, 0xFF}},
        {65536, false, true, {0x4A, 0x81, 0x92, 109, 0x00}},
        {39321599, true, true, {0x4A, 0x81, 0xB2, 0xFF, 0xFF}},
    };
    for (const unitRow& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.timer) + (row.enable ? " enable" : "") + (row.save ? " save" : ""));
        drive->log.clear();
        powerConditionTimers timers{};
        timers.idle = {true, false, row.enable, row.enable, true, row.timer};
        ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, row.save), STATUS_SUCCESS);
        const std::vector<Bytes> sent = ata_Commands(ATA_CMD_SET_FEATURES);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Bytes(sent[0].begin() + 1, sent[0].end()), row.registers);
    }
    // Enable without its valid flag is no Enable bit.
    drive->log.clear();
    powerConditionTimers unflagged{};
    unflagged.idle = {true, false, false, true, true, 65535};
    ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &unflagged, true), STATUS_SUCCESS);
    const std::vector<Bytes> unflaggedSent = ata_Commands(ATA_CMD_SET_FEATURES);
    ASSERT_EQ(unflaggedSent.size(), 1u);
    EXPECT_EQ(Bytes(unflaggedSent[0].begin() + 1, unflaggedSent[0].end()), (Bytes{0x4A, 0x81, 0x12, 0xFF, 0xFF}));
    // All five go in the order Idle_a, Standby_z, Idle_b, Idle_c, Standby_y,
    // each with its own timer.
    drive->log.clear();
    powerConditionTimers five{};
    five.idle = {true, false, true, true, true, 65535};
    five.standby = {true, false, true, true, true, 65536};
    five.idleB = {true, false, true, true, true, 1};
    five.idleC = {true, false, true, true, true, 600};
    five.standbyY = {true, false, true, true, true, 39321599};
    ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &five, true), STATUS_SUCCESS);
    const std::vector<Bytes> fiveSent = ata_Commands(ATA_CMD_SET_FEATURES);
    ASSERT_EQ(fiveSent.size(), 5u);
    const Bytes fiveRegisters[] = {{0x4A, 0x81, 0x32, 0xFF, 0xFF}, {0x4A, 0x00, 0xB2, 109, 0x00},
                                   {0x4A, 0x82, 0x32, 0x01, 0x00}, {0x4A, 0x83, 0x32, 0x58, 0x02},
                                   {0x4A, 0x01, 0xB2, 0xFF, 0xFF}};
    for (size_t index = 0; index < 5; ++index)
    {
        EXPECT_EQ(Bytes(fiveSent[index].begin() + 1, fiveSent[index].end()), fiveRegisters[index]) << index;
    }
    // FFFFh minutes and one more: the field cannot hold it. Nothing is sent,
    // not even the conditions before it in the order.
    for (const uint32_t timer : {39321600u, UINT32_MAX})
    {
        SCOPED_TRACE(timer);
        drive->log.clear();
        powerConditionTimers timers{};
        timers.idle = {true, false, true, true, true, 600};
        timers.standbyY = {true, false, true, true, true, timer};
        EXPECT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true), STATUS_BAD_PARAMETER);
        EXPECT_TRUE(ata_Commands(ATA_CMD_SET_FEATURES).empty());
    }
    // A restore to default carries no timer: the one it has is not looked at.
    drive->log.clear();
    powerConditionTimers restore{};
    restore.idle = {true, true, false, false, true, UINT32_MAX};
    ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &restore, true), STATUS_SUCCESS);
    const std::vector<Bytes> restored = ata_Commands(ATA_CMD_SET_FEATURES);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(Bytes(restored[0].begin() + 1, restored[0].end()), (Bytes{0x4A, 0x81, 0x50, 0x00, 0x00}));
    // Nor is the timer of a condition without its timer flag, or of one that
    // is not to be changed: Idle_a's state alone goes (subcommand 3 with
    // Enable and Save), Standby_z not at all.
    drive->log.clear();
    powerConditionTimers untimed{};
    untimed.idle = {true, false, true, true, false, UINT32_MAX};
    untimed.standby = {false, false, true, true, true, UINT32_MAX};
    ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &untimed, true), STATUS_SUCCESS);
    const std::vector<Bytes> stateOnly = ata_Commands(ATA_CMD_SET_FEATURES);
    ASSERT_EQ(stateOnly.size(), 1u);
    EXPECT_EQ(Bytes(stateOnly[0].begin() + 1, stateOnly[0].end()), (Bytes{0x4A, 0x81, 0x33, 0x00, 0x00}));
}

// The SCSI power condition page holds each timer in 32 bits, big-endian, in
// 100 ms units: no unit switch at FFFFh. Every condition of the long page at
// FFFFh, one above, and the largest value, through the EPC setter and the
// legacy standby (Standby_z) and idle (Idle_a) setter; each MODE SELECT is the
// current page with that timer field and the condition's enable bit written.
TEST_F(PowerControl, ScsiPowerPageTimersHaveNoUnitSwitch)
{
    struct conditionColumn
    {
        const char* name;
        powerConditionSettings powerConditionTimers::*member;
        size_t timerOffset;   // in the page
        size_t enableByte;
        uint8_t enableMask;
    };
    const conditionColumn conditions[] = {
        {"idle_a", &powerConditionTimers::idle, 4, 3, 0x02},
        {"standby_z", &powerConditionTimers::standby, 8, 3, 0x01},
        {"idle_b", &powerConditionTimers::idleB, 12, 3, 0x04},
        {"idle_c", &powerConditionTimers::idleC, 16, 3, 0x08},
        {"standby_y", &powerConditionTimers::standbyY, 20, 2, 0x01},
    };
    Bytes current = power_Page(20, 9000);
    current[3] = 0x00;   // every timer disabled
    unsigned node = 0;
    for (const conditionColumn& condition : conditions)
    {
        for (const uint32_t timer : {0x0000FFFFu, 0x00010000u, 0xFFFFFFFFu})
        {
            SCOPED_TRACE(std::string(condition.name) + " " + std::to_string(timer));
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            spec.modePages[0x1A00] = current;
            open(std::move(spec), "/dev/sg" + std::to_string(node++));
            powerConditionTimers timers{};
            timers.*condition.member = {true, false, true, true, true, timer};
            ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true), STATUS_SUCCESS);
            Bytes expected(8, 0);
            expected.insert(expected.end(), current.begin(), current.end());
            expected[8] = 0x1A;   // PS cleared
            expected[8 + condition.enableByte] |= condition.enableMask;
            sim::put_Be_Bytes(expected, 8 + condition.timerOffset, timer, 4);
            ASSERT_EQ(drive->modeSelects.size(), 1u);
            EXPECT_EQ(drive->modeSelects[0], expected);
        }
    }
    // The legacy setter: the standby timer goes to Standby_z, the idle timer
    // to Idle_a, on either side of FFFFh.
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x1A00] = current;
    open(std::move(spec), "/dev/sg" + std::to_string(node++));
    const powerConditionSettings standby = {true, false, true, true, true, 0x00010000};
    const powerConditionSettings idle = {true, false, true, false, true, 0x0000FFFF};
    ASSERT_EQ(scsi_Set_Legacy_Power_Conditions(device.get(), false, &standby, &idle, false), STATUS_SUCCESS);
    Bytes expected(8, 0);
    expected.insert(expected.end(), current.begin(), current.end());
    expected[8] = 0x1A;
    expected[8 + 3] = 0x01;   // Standby_z enabled, Idle_a disabled
    sim::put_Be_Bytes(expected, 8 + 4, 0x0000FFFF, 4);
    sim::put_Be_Bytes(expected, 8 + 8, 0x00010000, 4);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_EQ(drive->modeSelects[0], expected);
}

// The recovery times of the power condition VPD page are in milliseconds and
// are kept in 100 ms units: 0 stays 0, 1-99 become 1, from 100 on they are
// divided by 100 and rounded down.
TEST_F(PowerControl, ScsiRecoveryTimesInHundredsOfMilliseconds)
{
    struct recoveryRow
    {
        uint16_t milliseconds;
        uint32_t hundreds;
    };
    const recoveryRow rows[] = {{0, 0}, {1, 1}, {50, 1}, {99, 1}, {100, 1}, {199, 1}, {200, 2}, {250, 2}, {65535, 655}};
    unsigned node = 0;
    for (const recoveryRow& row : rows)
    {
        SCOPED_TRACE(row.milliseconds);
        Bytes vpd(18, 0);
        vpd[1] = 0x8A;
        vpd[3] = 14;
        vpd[4] = 0x03;
        vpd[5] = 0x07;
        // Standby_z, Standby_y, Idle_a, Idle_b, Idle_c: the time asked for in one, 1000 ms in the others.
        for (const size_t offset : {8, 10, 12, 14, 16})
        {
            sim::put_Be_Bytes(vpd, offset, 1000, 2);
        }
        sim::put_Be_Bytes(vpd, 8 + 2 * (node % 5), row.milliseconds, 2);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.vpdPages[0x8A] = vpd;
        spec.modePages[0x1A00] = power_Page(20, 9000);
        open(std::move(spec), "/dev/sg" + std::to_string(node));
        epcSettings settings{};
        ASSERT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_SUCCESS);
        const uint32_t times[] = {settings.standby_z.nominalRecoveryTimeToActive,
                                  settings.standby_y.nominalRecoveryTimeToActive,
                                  settings.idle_a.nominalRecoveryTimeToActive,
                                  settings.idle_b.nominalRecoveryTimeToActive,
                                  settings.idle_c.nominalRecoveryTimeToActive};
        for (unsigned index = 0; index < 5; ++index)
        {
            EXPECT_EQ(times[index], index == node % 5 ? row.hundreds : 10u) << index;
        }
        ++node;
    }
}

// The legacy standby timer: STANDBY IMMEDIATE for 0; otherwise the timer's
// count goes with STANDBY when the drive is in standby (CHECK POWER MODE
// count 00h) and with IDLE otherwise, so the setting keeps the drive's state.
TEST_F(PowerControl, AtaStandbyTimerSentInTheDrivesState)
{
    struct standbyRow
    {
        uint32_t timer;
        uint8_t mode;      // CHECK POWER MODE's answer
        uint8_t command;
        uint8_t count;
    };
    const standbyRow rows[] = {
        {0, 0xFF, ATA_CMD_STANDBY_IMMEDIATE, 0x00},
        {1, 0xFF, ATA_CMD_IDLE, 0x01},
        {12000, 0xFF, ATA_CMD_IDLE, 240},
        {12001, 0xFF, ATA_CMD_IDLE, 0xFC},
        {12000, 0x00, ATA_CMD_STANDBY, 240},
        {12001, 0x00, ATA_CMD_STANDBY, 0xFC},
        {12000, 0x01, ATA_CMD_IDLE, 240},
        {198001, 0x80, ATA_CMD_IDLE, 0xFD},
    };
    for (const standbyRow& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.timer) + " in mode " + std::to_string(row.mode));
        sim::SimDriveSpec spec = epc_Sata_Drive(true);
        sim::set_Identify_Word(spec.identify, 49, 0x2F00);
        sim::seal_Identify(spec.identify);
        open(std::move(spec), "/dev/sg0");
        drive->ata.powerMode = row.mode;
        drive->log.clear();
        ASSERT_EQ(set_Standby_Timer(device.get(), row.timer, false), STATUS_SUCCESS);
        const std::vector<Bytes> sent = ata_Commands(row.command);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][2], row.count);
        const uint8_t other = row.command == ATA_CMD_IDLE ? ATA_CMD_STANDBY : ATA_CMD_IDLE;
        EXPECT_TRUE(ata_Commands(other).empty());
    }
}

// The enable bits of the SCSI power condition page: disable clears only the
// condition's own bit, enable sets it; a condition restored to its default
// takes the default page's enable bit and timer; SP follows the save flag.
TEST_F(PowerControl, ScsiPowerPageEnableBitsRestoreAndSave)
{
    Bytes current = power_Page(20, 9000);
    current[2] = 0x01;   // Standby_y enabled
    current[3] = 0x0F;   // Idle_c, Idle_b, Idle_a, Standby_z enabled
    Bytes defaults = power_Page(10, 12000);
    defaults[3] = 0x01;   // by default Standby_z alone is enabled
    struct enableRow
    {
        const char* name;
        powerConditionSettings powerConditionTimers::*member;
        powerConditionSettings settings;
        bool save;
        uint8_t byte2, byte3;   // of the page sent
        uint32_t idleA, standbyZ;
        uint8_t cdbByte1;       // PF, and SP with save
    };
    const enableRow rows[] = {
        {"idle_b disable", &powerConditionTimers::idleB, {true, false, true, false, false, 0}, true, 0x01, 0x0B, 20,
         9000, 0x11},
        {"standby_y disable", &powerConditionTimers::standbyY, {true, false, true, false, false, 0}, true, 0x00, 0x0F,
         20, 9000, 0x11},
        {"idle_a disable, not saved", &powerConditionTimers::idle, {true, false, true, false, false, 0}, false, 0x01,
         0x0D, 20, 9000, 0x10},
        {"idle_a restored", &powerConditionTimers::idle, {true, true, false, false, false, 0}, true, 0x01, 0x0D, 10,
         9000, 0x11},
        {"standby_z restored", &powerConditionTimers::standby, {true, true, false, false, false, 0}, true, 0x01, 0x0F,
         20, 12000, 0x11},
    };
    unsigned node = 0;
    for (const enableRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        open_Power_Page_Drive(current, defaults, "/dev/sg" + std::to_string(node++));
        powerConditionTimers timers{};
        timers.*row.member = row.settings;
        ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, row.save), STATUS_SUCCESS);
        Bytes expected(8, 0);
        expected.insert(expected.end(), current.begin(), current.end());
        expected[8] = 0x1A;
        expected[8 + 2] = row.byte2;
        expected[8 + 3] = row.byte3;
        sim::put_Be_Bytes(expected, 8 + 4, row.idleA, 4);
        sim::put_Be_Bytes(expected, 8 + 8, row.standbyZ, 4);
        ASSERT_EQ(drive->modeSelects.size(), 1u);
        EXPECT_EQ(drive->modeSelects[0], expected);
        const auto select = std::find_if(drive->log.begin(), drive->log.end(), [](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Scsi && r.opcode == 0x55;
        });
        ASSERT_NE(select, drive->log.end());
        EXPECT_EQ(select->bytes[1], row.cdbByte1);
    }
}

namespace
{
// A long power condition page: enable bytes 2 and 3, then the timers of
// Idle_a, Standby_z, Idle_b, Idle_c and Standby_y.
Bytes long_Power_Page(uint8_t byte2, uint8_t byte3, std::array<uint32_t, 5> timers, uint8_t byte39 = 0)
{
    Bytes page(40, 0);
    page[0] = 0x9A;   // PS, page 1Ah
    page[1] = 0x26;
    page[2] = byte2;
    page[3] = byte3;
    for (size_t index = 0; index < timers.size(); ++index)
    {
        sim::put_Be_Bytes(page, 4 + 4 * index, timers[index], 4);
    }
    page[39] = byte39;
    return page;
}

Bytes power_Condition_Vpd(uint8_t standbyBits, uint8_t idleBits)
{
    Bytes vpd(18, 0);
    vpd[1] = 0x8A;
    vpd[3] = 14;
    vpd[4] = standbyBits;
    vpd[5] = idleBits;
    return vpd;
}
} // namespace

// Each page control of the power condition page fills its own fields: current
// (0) the current enable flag and timer, changeable (1) the changeable flag
// and the timer's mask, default (2) and saved (3) theirs; PS of the current
// page makes every condition saveable. Every enable bit and timer differs.
TEST_F(PowerControl, ScsiEpcSettingsFromEachPageControl)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x1A00] = long_Power_Page(0x01, 0x05, {11, 12, 13, 14, 15});
    spec.changeableModePages[0x1A00] = long_Power_Page(0x00, 0x0A, {21, 22, 23, 24, 25});
    spec.defaultModePages[0x1A00] = long_Power_Page(0x01, 0x0F, {31, 32, 33, 34, 35});
    spec.savedModePages[0x1A00] = long_Power_Page(0x00, 0x02, {41, 42, 43, 44, 45});
    spec.vpdPages[0x8A] = power_Condition_Vpd(0x03, 0x07);
    open(std::move(spec), "/dev/sg0");
    epcSettings settings{};
    ASSERT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_SUCCESS);
    struct expectedColumn
    {
        const char* name;
        const epcPowerCondition& condition;
        bool current, changeable, byDefault, saved;
        uint32_t base;   // the timers are base + 10 (current), 20, 30, 40
    };
    const expectedColumn columns[] = {
        {"idle_a", settings.idle_a, false, true, true, true, 1},
        {"standby_z", settings.standby_z, true, false, true, false, 2},
        {"idle_b", settings.idle_b, true, false, true, false, 3},
        {"idle_c", settings.idle_c, false, true, true, false, 4},
        {"standby_y", settings.standby_y, true, false, true, false, 5},
    };
    for (const expectedColumn& c : columns)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.condition.powerConditionSupported);
        EXPECT_TRUE(c.condition.powerConditionSaveable);
        EXPECT_EQ(c.condition.currentTimerEnabled, c.current);
        EXPECT_EQ(c.condition.powerConditionChangeable, c.changeable);
        EXPECT_EQ(c.condition.defaultTimerEnabled, c.byDefault);
        EXPECT_EQ(c.condition.savedTimerEnabled, c.saved);
        EXPECT_EQ(c.condition.currentTimerSetting, 10 + c.base);
        EXPECT_EQ(c.condition.maximumTimerSetting, 20 + c.base);
        EXPECT_EQ(c.condition.defaultTimerSetting, 30 + c.base);
        EXPECT_EQ(c.condition.savedTimerSetting, 40 + c.base);
    }
}

// Which conditions are supported: the VPD page's bits when it reads (Idle_b
// and Idle_c apart); the Idle_a bit of the current or changeable page only
// when it does not; the Standby_z bit of those pages in any case. A drive
// that refuses MODE SENSE (10) is read with MODE SENSE (6).
TEST_F(PowerControl, ScsiEpcSupportFromTheVpdAndThePage)
{
    struct supportRow
    {
        const char* name;
        bool vpd;
        uint8_t standbyBits, idleBits;   // VPD bytes 4 and 5
        bool sixByteOnly;
        bool idleA, idleB, idleC, standbyY, standbyZ;
    };
    const supportRow rows[] = {
        {"VPD: Idle_b only", true, 0x00, 0x02, false, false, true, false, false, true},
        {"VPD: Idle_c and Standby_y", true, 0x02, 0x04, false, false, false, true, true, true},
        {"no VPD", false, 0, 0, false, true, false, false, false, true},
        {"no VPD, MODE SENSE (6) only", false, 0, 0, true, true, false, false, false, true},
    };
    unsigned node = 0;
    for (const supportRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.modePages[0x1A00] = long_Power_Page(0x00, 0x03, {11, 12, 13, 14, 15});
        if (row.vpd)
        {
            spec.vpdPages[0x8A] = power_Condition_Vpd(row.standbyBits, row.idleBits);
        }
        open(std::move(spec), "/dev/sg" + std::to_string(node++));
        if (row.sixByteOnly)
        {
            drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x5A));
        }
        epcSettings settings{};
        ASSERT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_SUCCESS);
        EXPECT_EQ(settings.idle_a.powerConditionSupported, row.idleA);
        EXPECT_EQ(settings.idle_b.powerConditionSupported, row.idleB);
        EXPECT_EQ(settings.idle_c.powerConditionSupported, row.idleC);
        EXPECT_EQ(settings.standby_y.powerConditionSupported, row.standbyY);
        EXPECT_EQ(settings.standby_z.powerConditionSupported, row.standbyZ);
        EXPECT_EQ(settings.idle_a.currentTimerSetting, 11u);
        EXPECT_EQ(settings.standby_z.currentTimerSetting, 12u);
    }
}

// Every field of a Power Conditions log descriptor, at each of the five
// descriptor places: one flag bit at a time after the supported bit, and six
// timers that all differ.
TEST_F(PowerControl, AtaEpcLogDescriptorEveryField)
{
    const size_t places[] = {0, 64, 128, 896, 960};   // Idle_a, Idle_b, Idle_c, Standby_y, Standby_z
    struct flagRow
    {
        uint8_t flags;
        bool saveable, changeable, byDefault, saved, current, hold;
    };
    const flagRow flagRows[] = {
        {0x80, false, false, false, false, false, false}, {0xC0, true, false, false, false, false, false},
        {0xA0, false, true, false, false, false, false},  {0x90, false, false, true, false, false, false},
        {0x88, false, false, false, true, false, false},  {0x84, false, false, false, false, true, false},
        {0x82, false, false, false, false, false, true},  {0x7E, false, false, false, false, false, false},
    };
    unsigned node = 0;
    for (const flagRow& row : flagRows)
    {
        SCOPED_TRACE(row.flags);
        sim::SimDriveSpec spec = epc_Sata_Drive(true);
        Bytes log(1024, 0);
        for (size_t place = 0; place < std::size(places); ++place)
        {
            const size_t at = places[place];
            log[at + 1] = row.flags;
            for (size_t field = 0; field < 6; ++field)
            {
                sim::put_Le_Bytes(log, at + 4 + 4 * field, 100000 * (place + 1) + field + 1, 4);
            }
        }
        spec.ataLogs[0x08] = log;
        open(std::move(spec), "/dev/sg" + std::to_string(node++));
        epcSettings settings{};
        ASSERT_EQ(get_EPC_Settings(device.get(), &settings), STATUS_SUCCESS);
        const epcPowerCondition* conditions[] = {&settings.idle_a, &settings.idle_b, &settings.idle_c,
                                                 &settings.standby_y, &settings.standby_z};
        for (size_t place = 0; place < std::size(places); ++place)
        {
            SCOPED_TRACE(place);
            const epcPowerCondition& c = *conditions[place];
            const bool supported = (row.flags & 0x80) != 0;
            EXPECT_EQ(c.powerConditionSupported, supported);
            EXPECT_EQ(c.powerConditionSaveable, row.saveable);
            EXPECT_EQ(c.powerConditionChangeable, row.changeable);
            EXPECT_EQ(c.defaultTimerEnabled, row.byDefault);
            EXPECT_EQ(c.savedTimerEnabled, row.saved);
            EXPECT_EQ(c.currentTimerEnabled, row.current);
            EXPECT_EQ(c.holdPowerConditionNotSupported, row.hold);
            const uint32_t base = supported ? static_cast<uint32_t>(100000 * (place + 1)) : 0;
            const uint32_t none = 0;
            EXPECT_EQ(c.defaultTimerSetting, supported ? base + 1 : none);
            EXPECT_EQ(c.savedTimerSetting, supported ? base + 2 : none);
            EXPECT_EQ(c.currentTimerSetting, supported ? base + 3 : none);
            EXPECT_EQ(c.nominalRecoveryTimeToActive, supported ? base + 4 : none);
            EXPECT_EQ(c.minimumTimerSetting, supported ? base + 5 : none);
            EXPECT_EQ(c.maximumTimerSetting, supported ? base + 6 : none);
        }
    }
}

// The EPC feature itself and restore-all. ATA: SET FEATURES 4Ah with count 0
// and code 4 or 5; restore-all goes for identifier FFh with Default and Save.
// SCSI: disable clears every enable bit of the page and keeps the timers;
// enable restores every default, with RTD when the drive can revert, else by
// sending the default page back (PS cleared); SP set throughout.
TEST_F(PowerControl, EpcFeatureAndRestoreAllOnBothCommandSets)
{
    open(epc_Sata_Drive(true), "/dev/sg0");
    ASSERT_EQ(enable_Disable_EPC_Feature(device.get(), ATA_EPC_ENABLE_EPC_FEATURE_SET), STATUS_SUCCESS);
    ASSERT_EQ(enable_Disable_EPC_Feature(device.get(), ATA_EPC_DISABLE_EPC_FEATURE_SET), STATUS_SUCCESS);
    ASSERT_EQ(set_EPC_Power_Conditions(device.get(), true, nullptr, true), STATUS_SUCCESS);
    const std::vector<Bytes> sent = ata_Commands(ATA_CMD_SET_FEATURES);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Bytes(sent[0].begin() + 1, sent[0].end()), (Bytes{0x4A, 0x00, 0x04, 0x00, 0x00}));
    EXPECT_EQ(Bytes(sent[1].begin() + 1, sent[1].end()), (Bytes{0x4A, 0x00, 0x05, 0x00, 0x00}));
    EXPECT_EQ(Bytes(sent[2].begin() + 1, sent[2].end()), (Bytes{0x4A, 0xFF, 0x50, 0x00, 0x00}));

    const Bytes current = long_Power_Page(0x81, 0x0F, {11, 12, 13, 14, 15}, 0x40);
    const Bytes defaults = long_Power_Page(0x01, 0x03, {31, 32, 33, 34, 35});
    const auto scsi_Drive = [&](bool rtd, const std::string& node) {
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.modePages[0x1A00] = current;
        spec.defaultModePages[0x1A00] = defaults;
        spec.vpdPages[0x86][8] = rtd ? 0x08 : 0x00;
        open(std::move(spec), node);
    };
    const auto mode_Select_Cdb = [&]() -> Bytes {
        const auto select = std::find_if(drive->log.begin(), drive->log.end(), [](const sim::CommandRecord& r) {
            return r.protocol == sim::Protocol::Scsi && r.opcode == 0x55;
        });
        return select == drive->log.end() ? Bytes{} : Bytes(select->bytes.begin(), select->bytes.begin() + 10);
    };
    scsi_Drive(false, "/dev/sg1");
    ASSERT_EQ(enable_Disable_EPC_Feature(device.get(), ATA_EPC_DISABLE_EPC_FEATURE_SET), STATUS_SUCCESS);
    Bytes disabled(8, 0);
    disabled.insert(disabled.end(), current.begin(), current.end());
    disabled[8] = 0x1A;
    disabled[8 + 2] = 0x80;   // PM_BG kept, Standby_y cleared
    disabled[8 + 3] = 0x00;
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_EQ(drive->modeSelects[0], disabled);
    EXPECT_EQ(mode_Select_Cdb(), (Bytes{0x55, 0x11, 0, 0, 0, 0, 0, 0x00, 0x30, 0}));

    scsi_Drive(true, "/dev/sg2");
    ASSERT_EQ(enable_Disable_EPC_Feature(device.get(), ATA_EPC_ENABLE_EPC_FEATURE_SET), STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_TRUE(drive->modeSelects[0].empty());
    EXPECT_EQ(mode_Select_Cdb(), (Bytes{0x55, 0x13, 0, 0, 0, 0, 0, 0, 0, 0}));

    scsi_Drive(false, "/dev/sg3");
    ASSERT_EQ(enable_Disable_EPC_Feature(device.get(), ATA_EPC_ENABLE_EPC_FEATURE_SET), STATUS_SUCCESS);
    Bytes restored(8, 0);
    restored.insert(restored.end(), defaults.begin(), defaults.end());
    restored[8] = 0x1A;
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_EQ(drive->modeSelects[0], restored);
    EXPECT_EQ(mode_Select_Cdb(), (Bytes{0x55, 0x11, 0, 0, 0, 0, 0, 0x00, 0x30, 0}));
}

// PM_BG_PRECEDENCE (page byte 2 bits 7:6) and the check-condition flags
// (byte 39: idle 7:6, standby 5:4, stopped 3:2) are written in their own bits
// and keep their neighbours; restored ones take the default page's values,
// which go back into the caller's record.
TEST_F(PowerControl, ScsiBackgroundPrecedenceAndCheckConditionFlags)
{
    const Bytes current = long_Power_Page(0x01, 0x03, {11, 12, 13, 14, 15}, 0x03);
    const Bytes defaults = long_Power_Page(0xC0, 0x03, {31, 32, 33, 34, 35}, 0x94);
    struct flagRow
    {
        const char* name;
        bool restore;
        uint8_t byte2, byte39;   // sent
    };
    unsigned node = 0;
    for (const flagRow& row : {flagRow{"written", false, 0x81, 0x6F}, flagRow{"restored", true, 0xC1, 0x97}})
    {
        SCOPED_TRACE(row.name);
        open_Power_Page_Drive(current, defaults, "/dev/sg" + std::to_string(node++));
        powerConditionTimers timers{};
        timers.powerModeBackground = {true, row.restore, 2};
        timers.checkConditionFlags = {true, true, true, row.restore, row.restore, row.restore, 1, 2, 3};
        ASSERT_EQ(set_EPC_Power_Conditions(device.get(), false, &timers, true), STATUS_SUCCESS);
        ASSERT_EQ(drive->modeSelects.size(), 1u);
        ASSERT_EQ(drive->modeSelects[0].size(), 48u);
        EXPECT_EQ(drive->modeSelects[0][8 + 2], row.byte2);
        EXPECT_EQ(drive->modeSelects[0][8 + 39], row.byte39);
        if (row.restore)
        {
            EXPECT_EQ(timers.powerModeBackground.value, 3);
            EXPECT_EQ(timers.checkConditionFlags.idleValue, 2);
            EXPECT_EQ(timers.checkConditionFlags.standbyValue, 1);
            EXPECT_EQ(timers.checkConditionFlags.stoppedValue, 1);
        }
    }
}
