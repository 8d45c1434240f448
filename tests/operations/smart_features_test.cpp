// SMART feature settings against simulated drives: SMART on and off, the MRIE
// setting, autosave, the capability summary, and the SCT feature-control and
// error-recovery settings with their limits.
#include <gtest/gtest.h>

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "smart_features.h"

#include <string>

namespace
{
// Builds the key under which the simulated drive files an SCT setting: action in the upper 16
// bits, selection in the lower. Action 3 with selection 1 gives 00030001h. The cast comes before
// the shift so that it is done in unsigned 32-bit arithmetic.
uint32_t sct_Key(uint16_t action, uint16_t selection)
{
    return static_cast<uint32_t>(action) << 16 | selection;
}

// Sets the last byte so that all 512 add up to zero modulo 256. A sum of 34h gives CCh; a sum of 0
// gives 100h, which the cast turns back into 0. The sector must have at least 512 bytes, and any
// later change to it needs another call.
void fix_Checksum(sim::Bytes& sector)
{
    uint8_t sum = 0;
    for (size_t index = 0; index < 511; ++index)
    {
        sum = static_cast<uint8_t>(sum + sector[index]);
    }
    sector[511] = static_cast<uint8_t>(0x100 - sum);
}

// Counts the commands the drive received with this opcode. A negative feature matches any;
// otherwise the second recorded byte must equal it, and a record too short to have one does not
// count.
size_t ata_Commands(const sim::SimDrive& drive, uint8_t command, int feature = -1)
{
    size_t count = 0;
    for (const sim::CommandRecord& record : drive.log)
    {
        count += record.protocol == sim::Protocol::Ata && record.opcode == command &&
                 (feature < 0 || (record.bytes.size() > 1 && record.bytes[1] == feature));
    }
    return count;
}

// Unlike a helper that returns the handle, open() is void and can use ASSERT, but a failure there
// ends open() alone and the test carries on. The default node fits the first SCSI or SATA drive on
// a fresh host, so a test opens one drive.
class SmartFeatures : public testing::Test
{
protected:
    SmartFeatures() : host(make_Test_Scratch_Dir()) {}

    void open(sim::SimDriveSpec spec, const char* node = "/dev/sg0")
    {
        drive = &host.add_Drive(std::move(spec));
        device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
    }

    void open_Sata(uint16_t word206 = 0x001F)
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        // The sector is built first and its capability bytes are then overwritten, which is why
        // the checksum has to be redone before the drive gets it.
        spec.smartData = sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}});
        sim::Bytes& data = spec.smartData;
        data[362] = 0x82;
        // The upper digit 2 is the result, interrupted by a host reset, and the lower digit 5 is
        // the part remaining in tens of percent, printed as 50.
        data[363] = 0x25;
        data[364] = 0x58;   // 600 s
        data[365] = 0x02;
        // Low byte first: 58h and 02h make 0258h = 600 seconds, which the summary prints as 10.00
        // minutes.
        data[367] = 0x5B;
        // Bits 0, 1, 3, 4 and 6 of 5Bh, in the next byte set, become the five capability lines.
        // Bit 5, for the conveyance test, is clear, so the 5 in byte 374 is not printed.
        data[368] = 0x03;
        data[370] = 0x01;
        data[372] = 2;
        // FFh means that the time does not fit one byte and is held in the word at bytes 375 and
        // 376.
        data[373] = 0xFF;
        data[374] = 5;
        data[375] = 0x58;   // 600 minutes
        data[376] = 0x02;
        fix_Checksum(data);
        open(spec);
        // The word is changed in the opened record and not in the drive. In it, bit 0 stands for
        // SCT, bit 3 for error recovery control and bit 4 for feature control.
        device->drive_info.IdentifyData.ata.Word[206] = word206;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};

// The informational-exceptions page with MRIE 3 and the DEXCPT bit.
sim::Bytes ie_Page(uint8_t mrie)
{
    // The second byte gives the length after the first two: 0Ah, so 12 bytes in all. The tests
    // compare the whole page, so a change to anything but the MRIE byte shows.
    return {0x1C, 0x0A, 0x08, mrie, 0, 0, 0, 20, 0, 0, 0, 0};
}
} // namespace

TEST_F(SmartFeatures, ErrorRecoveryTimerLimitsAndUnits)
{
    open_Sata();
    const uint32_t readTimer = sct_Key(3, 1);
    // The drive stores the time in units of 100 ms as a 16-bit number. 6553599 / 100 is 65535, the
    // largest that fits; one millisecond more would need 65536 and is refused before any command
    // is sent.
    EXPECT_EQ(set_SCT_Error_Recovery_Timer(device.get(), SCT_READ_TIMER, 6553599, true), STATUS_SUCCESS);
    EXPECT_EQ(drive->sctSettings[readTimer], 65535);
    const size_t sent = drive->log.size();
    EXPECT_EQ(set_SCT_Error_Recovery_Timer(device.get(), SCT_READ_TIMER, 6553600, true), STATUS_BAD_PARAMETER);
    EXPECT_EQ(drive->log.size(), sent);
    EXPECT_EQ(set_SCT_Error_Recovery_Timer(device.get(), SCT_READ_TIMER, 150, true), STATUS_SUCCESS);
    // The division drops the remainder: 150 ms becomes one unit.
    EXPECT_EQ(drive->sctSettings[readTimer], 1);

    // Kept across power cycles, read back as the power-on value, restored.
    EXPECT_EQ(set_SCT_Error_Recovery_Timer(device.get(), SCT_WRITE_TIMER, 7000, false), STATUS_SUCCESS);
    // The last argument selects the value: true the current one, false the one used at power-on.
    // Setting 2000 as current must leave the 7000 alone, and the restore then makes 7000 current
    // again.
    EXPECT_EQ(set_SCT_Error_Recovery_Timer(device.get(), SCT_WRITE_TIMER, 2000, true), STATUS_SUCCESS);
    uint32_t milliseconds = 0;
    EXPECT_EQ(get_SCT_Error_Recovery_Timer(device.get(), SCT_WRITE_TIMER, &milliseconds, true), STATUS_SUCCESS);
    EXPECT_EQ(milliseconds, 2000u);
    EXPECT_EQ(get_SCT_Error_Recovery_Timer(device.get(), SCT_WRITE_TIMER, &milliseconds, false), STATUS_SUCCESS);
    EXPECT_EQ(milliseconds, 7000u);
    EXPECT_EQ(restore_SCT_Error_Recovery_Timer(device.get(), SCT_WRITE_TIMER), STATUS_SUCCESS);
    EXPECT_EQ(get_SCT_Error_Recovery_Timer(device.get(), SCT_WRITE_TIMER, &milliseconds, true), STATUS_SUCCESS);
    EXPECT_EQ(milliseconds, 7000u);

    // 100 ms is within range, so it is the timer number that is refused: 2 is neither of the two
    // timers used above.
    EXPECT_EQ(set_SCT_Error_Recovery_Timer(device.get(), 2, 100, true), STATUS_NOT_SUPPORTED);
}

TEST_F(SmartFeatures, SctSettingsNeedTheirIdentifyBits)
{
    open_Sata(0x0011);   // feature control, no error recovery control
    EXPECT_EQ(set_SCT_Error_Recovery_Timer(device.get(), SCT_READ_TIMER, 100, true), STATUS_NOT_SUPPORTED);
    device->drive_info.IdentifyData.ata.Word[206] = 0x0009;   // error recovery control, no feature control
    EXPECT_EQ(set_SCT_Feature_State(device.get(), SCT_FEATURE_WRITE_CACHE, true, false, false, 0), STATUS_NOT_SUPPORTED);
    // These are the three ways of writing a log: 3Fh, 57h for DMA, and SMART WRITE LOG (B0h with
    // D6h). The sum of zero covers both calls above, so both refusals came before anything was
    // sent.
    EXPECT_EQ(ata_Commands(*drive, 0x3F) + ata_Commands(*drive, 0x57) + ata_Commands(*drive, 0xB0, 0xD6), 0u);
}

TEST_F(SmartFeatures, SctFeatureStates)
{
    open_Sata();
    EXPECT_EQ(set_SCT_Feature_State(device.get(), SCT_FEATURE_WRITE_CACHE, true, false, false, 0), STATUS_SUCCESS);
    EXPECT_EQ(drive->sctSettings[sct_Key(4, SCT_FEATURE_WRITE_CACHE)], 2);
    // Both flags start as the opposite of what is expected, so an output left unwritten fails the
    // check.
    bool enabled = false;
    bool isDefault = true;
    uint16_t state = 0;
    uint16_t options = 0;
    EXPECT_EQ(get_SCT_Feature_State(device.get(), SCT_FEATURE_WRITE_CACHE, &enabled, &isDefault, &state, &options),
              STATUS_SUCCESS);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(isDefault);
    EXPECT_EQ(state, 2);
    // Bit 0 of the options marks a setting that is kept over a power cycle, as the false in the
    // fifth argument asked for.
    EXPECT_EQ(options, 0x0001);

    // The fourth argument asks for the default and wins over the false before it: the feature
    // reads back as enabled. The state and options pointers may be null when they are not wanted.
    EXPECT_EQ(set_SCT_Feature_State(device.get(), SCT_FEATURE_WRITE_CACHE_REORDERING, false, true, true, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(get_SCT_Feature_State(device.get(), SCT_FEATURE_WRITE_CACHE_REORDERING, &enabled, &isDefault, nullptr,
                                    nullptr),
              STATUS_SUCCESS);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(isDefault);

    const size_t sent = drive->log.size();
    // The temperature interval has no default to go back to here, so the request is refused
    // without a command. Otherwise the last argument is stored as the state, 10 in this case.
    EXPECT_EQ(set_SCT_Feature_State(device.get(), SCT_FEATURE_TEMPERATURE_LOGGING_INTERVAL, false, true, false, 0),
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(drive->log.size(), sent);
    EXPECT_EQ(set_SCT_Feature_State(device.get(), SCT_FEATURE_TEMPERATURE_LOGGING_INTERVAL, false, false, false, 10),
              STATUS_SUCCESS);
    EXPECT_EQ(drive->sctSettings[sct_Key(4, SCT_FEATURE_TEMPERATURE_LOGGING_INTERVAL)], 10);
}

TEST_F(SmartFeatures, CapabilitySummaryPrinted)
{
    open_Sata();
    smartCapabilitySummary summary{};
    EXPECT_EQ(get_SMART_Capability_Summary(device.get(), nullptr), STATUS_BAD_PARAMETER);
    ASSERT_EQ(get_SMART_Capability_Summary(device.get(), &summary), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_SMART_Capability_Summary(device.get(), &summary), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n===SMART Info===\n"
              "SMART Version: 16\n"
              "Off-line Data Collection Status: \n"
              "\t82h - Off-line data collection activity was completed without error (Auto-Off-Line Enabled)\n"
              "Self Test Execution Status: 25h\n"
              "\tPercent Remaining: 50\n"
              "\tStatus: The self-test routine was interrupted by the host with a hardware or software reset\n"
              "Off-Line Data Collection Capabilities:\n"
              "\tSelective Self Test\n"
              "\tShort & Extended Self Test\n"
              "\tOff-Line Read Scanning\n"
              "\tAuto-Off-Line\n"
              "\tExecute Off-Line Immediate\n"
              "SMART Capabilities:\n"
              "\tAttribute Auto-Save\n"
              "\tSMART Data Saved before entering power save mode\n"
              "Error Logging: Supported\n"
              "Time To Complete Off-Line Data Collection: 10.00 minutes\n"
              "Short Self Test Polling Time: 2 minutes\n"
              "Extended Self Test Polling Time: 600 minutes\n");
}

TEST_F(SmartFeatures, AtaSwitches)
{
    open_Sata();
    // The two settings come before the switch-off, because a drive with SMART disabled refuses
    // such subcommands.
    EXPECT_EQ(set_SMART_Attribute_Autosave_State(device.get(), true), STATUS_SUCCESS);
    EXPECT_EQ(ata_Commands(*drive, 0xB0, 0xD2), 1u);
    EXPECT_EQ(set_SMART_Auto_Offline_State(device.get(), false), STATUS_SUCCESS);
    EXPECT_EQ(ata_Commands(*drive, 0xB0, 0xDB), 1u);
    EXPECT_EQ(enable_Disable_SMART_Feature(device.get(), false), STATUS_SUCCESS);
    EXPECT_FALSE(drive->smartEnabled);
    EXPECT_EQ(enable_Disable_SMART_Feature(device.get(), true), STATUS_SUCCESS);
    EXPECT_TRUE(drive->smartEnabled);
    EXPECT_EQ(set_MRIE_Mode(device.get(), 6, false), STATUS_NOT_SUPPORTED);
}

TEST_F(SmartFeatures, ScsiSmartSwitchWritesOnlyMrie)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001");
    // The key 1C00h is page 1Ch with subpage 00h. Current and default MRIE differ, so the write
    // shows which page it was built from.
    spec.modePages[0x1C00] = ie_Page(3);
    spec.defaultModePages[0x1C00] = ie_Page(4);
    open(spec);
    EXPECT_EQ(enable_Disable_SMART_Feature(device.get(), false), STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    const sim::Bytes& list = drive->modeSelects.back();
    ASSERT_GE(list.size(), 20u);
    // The parameter list starts with an 8-byte header, and the 12-byte page follows at bytes 8 to
    // 19. Switching SMART off writes MRIE 0 and keeps the rest of the page.
    EXPECT_EQ(sim::Bytes(list.begin() + 8, list.begin() + 20), ie_Page(0));
    EXPECT_EQ(set_MRIE_Mode(device.get(), 0, true), STATUS_SUCCESS);
    // With true as last argument the mode 0 is ignored and the default 4 is written. The list is
    // fetched anew, since the reference above belongs to the earlier write.
    EXPECT_EQ(sim::Bytes(drive->modeSelects.back().begin() + 8, drive->modeSelects.back().begin() + 20), ie_Page(4));
}

TEST_F(SmartFeatures, MrieRestoreWithoutDefaultsWritesNothing)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001");
    spec.modePages[0x1C00] = ie_Page(3);
    open(spec);
    // Both forms of MODE SENSE, 5Ah with ten bytes and 1Ah with six, are refused once, so neither
    // can deliver the defaults. The faults are added after open() so that opening the drive does
    // not use them up.
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x5A).times(1));
    drive->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1A).times(1));
    EXPECT_EQ(set_MRIE_Mode(device.get(), 0, true), STATUS_FAILURE);
    EXPECT_TRUE(drive->modeSelects.empty());
}

TEST_F(SmartFeatures, NvmeDrivesHaveNoSwitch)
{
    open(sim::nvme_Drive("NVME DRIVE", "NV01", "1.0"), "/dev/nvme0n1");
    EXPECT_EQ(enable_Disable_SMART_Feature(device.get(), true), STATUS_NOT_SUPPORTED);
    smartCapabilitySummary summary{};
    EXPECT_EQ(get_SMART_Capability_Summary(device.get(), &summary), STATUS_NOT_SUPPORTED);
}

// The drive's minimum error recovery time: SCT status bytes 216-217 in
// units of 100 ms, in format version 3 only (version 2 lacks the field; any
// other version has no defined layout).
TEST(SctMinimumErrorRecoveryTime, EachFormatVersion)
{
    // 7 is the value put in beforehand and must survive a refusal. 0103h has 3 in its low byte, so
    // it catches a check that looks at one byte of the version.
    const struct
    {
        uint16_t version;
        opStatus status;
        uint32_t milliseconds;
    } rows[] = {{2, STATUS_NOT_SUPPORTED, 7},      {3, STATUS_SUCCESS, 25800},      {4, STATUS_NOT_SUPPORTED, 7},
                {0xFFFF, STATUS_NOT_SUPPORTED, 7}, {0x0103, STATUS_NOT_SUPPORTED, 7}, {1, STATUS_NOT_SUPPORTED, 7}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.version);
        // A new host for each row makes its drive the first one again, found at /dev/sg0.
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::Bytes status(512, 0);
        status[0] = static_cast<uint8_t>(r.version);
        status[1] = static_cast<uint8_t>(r.version >> 8);
        // The bytes before the field are not zero, so a read two bytes early would give C24Fh
        // instead of 0102h.
        status[214] = 0x4F;
        status[215] = 0xC2;
        status[216] = 0x02;   // 0102h: 258 x 100 ms
        status[217] = 0x01;
        spec.ataLogs[0xE0] = status;
        host.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        uint32_t milliseconds = 7;
        EXPECT_EQ(get_SCT_Minimum_Error_Recovery_Time(device.get(), &milliseconds), r.status);
        EXPECT_EQ(milliseconds, r.milliseconds);
    }
}
