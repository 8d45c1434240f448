// The drives of guest_sim_target's modes; sim_target.cpp says what each one
// shows and which check uses it.
#include "sim_target_drives.h"

#include "scsi_opcodes.h"
#include "sim_drive_info_fixtures.h"
#include "sim_korvane_logs.h"
#include "sm2_health_scenarios.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace sim_target
{
namespace
{
using sim::Bytes;

constexpr char SIM_TARGET_MODEL[] = "ZQ4000VN006-3CW101";
constexpr char SIM_TARGET_SERIAL[] = "ZA1SIMTGT";
constexpr char SIM_TARGET_FIRMWARE[] = "SC60";
constexpr char SIM_SHORT_SERIAL[] = "SASSHRT01";
constexpr char SIM_CAP_CUT_SERIAL[] = "SASCAPC01";
constexpr char SIM_CAP_REFUSED_SERIAL[] = "SASCAPR01";
constexpr char SIM_LOG_LAYOUT_SERIAL[] = "SASLOGS01";
constexpr char SIM_SELF_TEST_SERIAL[] = "SASDST01";
constexpr char SIM_ALIGNED_SERIAL[] = "SASALN01";
constexpr uint64_t SIM_CAP_BAD_LBA = UINT64_C(5000000000);
constexpr uint64_t SIM_SELF_TEST_BAD_LBA = 2003;
constexpr uint64_t SIM_ALIGNED_BAD_LBA = 3;
constexpr uint64_t SIM_ALIGNED_LAST_LBA = 7814037167;   // the one LBA of the last physical sector
constexpr uint16_t SIM_ALIGNED_LOWEST_LBA = 7;
constexpr uint8_t IDD_FAILED_READ_ELEMENT = 7;
constexpr size_t A2_FRAMES = 70;   // 8 KiB frames: 1,120 pages
constexpr size_t A1_PAGES = 20;
constexpr uint32_t PAGE = 512;

// The short-idd drive's clock: it stands well past the end of the last diagnostic.
uint64_t g_driveClockNs = UINT64_C(1000000000000);

using sim::be_Bytes;
using sim::joined_Bytes;

// A log parameter: its code, control byte 03h, its own length, its data.
Bytes parameter(uint16_t code, const Bytes& data)
{
    return joined_Bytes({be_Bytes(code, 2), {0x03, static_cast<uint8_t>(data.size())}, data});
}

// A log page of subpage 0 holding these parameters in this order.
Bytes log_Page(uint8_t page, std::initializer_list<Bytes> parameters)
{
    return sim::scsi_Log_Page(page, 0x00, parameters);
}

sim::SimDriveSpec sm2_Drive()
{
    sim::SimDriveSpec spec = sim::sata_Drive(SIM_TARGET_MODEL, SIM_TARGET_SERIAL, SIM_TARGET_FIRMWARE);
    sm2_builder::logValues log = sm2_builder::healthy_SATA_Log(A2_FRAMES, 1000);
    std::reverse(log.frames.begin(), log.frames.end());
    sm2_builder::frameValues summary;
    summary.version = 0x1280;
    summary.powerOnMicroseconds = 1000ULL * 3600000000ULL;
    sim::add_Korvane_Logs(spec, {.attributes = log.attributes, .a2Frames = log.frames, .a1Frames = {summary}});
    spec.ataLogs[0xA1].resize(A1_PAGES * PAGE, 0);
    sim::complete_Images(spec);
    return spec;
}

sim::SimDriveSpec nas_Sas_Drive(const char* serial)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.serial = serial;
    return spec;
}

// The SAS drive of the capacity checks, its background scan naming one
// medium error (sense key 3, 11h/00h) at SIM_CAP_BAD_LBA.
sim::SimDriveSpec capacity_Drive(const char* serial)
{
    sim::SimDriveSpec spec = nas_Sas_Drive(serial);
    spec.maxLba = 7814037167;
    Bytes page = {0x15, 0x00, 0x00, 0x28, 0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0x00, 0x01, 0x03, 0x14, 0, 0, 0, 120, 0x13, 0x11, 0x00, 0, 0, 0, 0, 0};
    for (int shift = 56; shift >= 0; shift -= 8)
    {
        page.push_back(static_cast<uint8_t>(SIM_CAP_BAD_LBA >> shift));
    }
    spec.scsiLogPages[0x1500] = page;
    return spec;
}

// A self-test result parameter (16 data bytes): the test code and result
// byte, the test's number, the power-on hour it ran at, the first LBA that
// failed (all ones: none) and its sense key, ASC and ASCQ.
Bytes self_Test(uint16_t code, uint8_t testAndResult, uint8_t number, uint16_t hour, uint64_t lba,
                uint8_t senseKey = 0, uint8_t asc = 0, uint8_t ascq = 0)
{
    return sim::scsi_Self_Test_Result(code, {testAndResult, number, hour, lba, senseKey, asc, ascq, 0});
}

constexpr uint8_t SHORT_BACKGROUND_PASSED = 0x20;      // self-test code 1, result 0
constexpr uint8_t SHORT_BACKGROUND_READ_FAILED = 0x27; // self-test code 1, result 7: read element failed
constexpr uint8_t EXTENDED_BACKGROUND_PASSED = 0x40;   // self-test code 2, result 0

// The self-test results page of a drive whose newest test, a short one at
// hour 20990, failed reading `lba` (MEDIUM ERROR, 11h/00h); before it the
// extended test of hour 20000 passed.
Bytes failed_Self_Test_Page(uint64_t lba)
{
    return log_Page(0x10, {self_Test(0x0001, SHORT_BACKGROUND_READ_FAILED, 2, 20990, lba, 0x03, 0x11, 0x00),
                           self_Test(0x0002, EXTENDED_BACKGROUND_PASSED, 1, 20000, UINT64_MAX)});
}

// The same page once the short test the clean ends with has passed, at hour 21000.
Bytes passed_Self_Test_Page(uint64_t lba)
{
    return log_Page(0x10, {self_Test(0x0001, SHORT_BACKGROUND_PASSED, 3, 21000, UINT64_MAX),
                           self_Test(0x0002, SHORT_BACKGROUND_READ_FAILED, 2, 20990, lba, 0x03, 0x11, 0x00),
                           self_Test(0x0003, EXTENDED_BACKGROUND_PASSED, 1, 20000, UINT64_MAX)});
}

// The SAS drive whose log pages are laid out as drives lay them out, each
// sent from its start whatever the parameter pointer (the simulated drive's
// way unless told otherwise):
//   02h, 03h  the error counters 0000h-0004h and 0006h (4 bytes each), then
//             0005h, the total bytes processed (8 bytes): 2750000000000
//             written, 6100000000000 read;
//   0Dh       a vendor's parameter 8000h (99), then the temperature 0000h
//             (41) and the reference temperature 0001h (60);
//   0Eh       the accounting date 0002h ("202405") before the date of
//             manufacture 0001h ("2019", "33");
//   10h       a short test that passed at hour 4300;
//   15h       a result 0001h (a recovered error at LBA 7003, reallocated,
//             found at hour 4000) before the status 0000h, whose accumulated power-on
//             minutes are 259260 (4321 h);
//   2Fh       a vendor's parameter 0001h (5Dh 10h 40h, a failure
//             prediction's look) before 0000h: ASC 00h, ASCQ 00h, 38 C.
sim::SimDriveSpec log_Layout_Drive()
{
    sim::SimDriveSpec spec = nas_Sas_Drive(SIM_LOG_LAYOUT_SERIAL);
    spec.logSenseFromParameterPointer = false;
    const auto error_Counters = [](uint8_t page, uint64_t bytes) {
        return log_Page(page, {parameter(0x0000, be_Bytes(11, 4)), parameter(0x0001, be_Bytes(12, 4)),
                               parameter(0x0002, be_Bytes(13, 4)), parameter(0x0003, be_Bytes(14, 4)),
                               parameter(0x0004, be_Bytes(15, 4)), parameter(0x0006, be_Bytes(16, 4)),
                               parameter(0x0005, be_Bytes(bytes, 8))});
    };
    spec.scsiLogPages[0x0200] = error_Counters(0x02, 2750000000000);
    spec.scsiLogPages[0x0300] = error_Counters(0x03, 6100000000000);
    spec.scsiLogPages[0x0D00] = log_Page(
        0x0D, {parameter(0x8000, {0x00, 99}), parameter(0x0000, {0x00, 41}), parameter(0x0001, {0x00, 60})});
    spec.scsiLogPages[0x0E00] =
        log_Page(0x0E, {parameter(0x0002, {'2', '0', '2', '4', '0', '5'}), parameter(0x0001, {'2', '0', '1', '9', '3', '3'})});
    spec.scsiLogPages[0x1000] = log_Page(0x10, {self_Test(0x0001, SHORT_BACKGROUND_PASSED, 1, 4300, UINT64_MAX)});
    // Result: power-on minutes, reassign status 2 (reallocated by the drive)
    // with sense key 1 (recovered), ASC 17h, ASCQ 00h, five vendor bytes, the
    // LBA. Status: power-on minutes, a reserved byte, status 00h (no scan
    // active), two scans performed, progress 0, one medium scan performed.
    const Bytes result = joined_Bytes({be_Bytes(4000 * 60, 4), {0x21, 0x17, 0x00}, Bytes(5, 0), be_Bytes(7003, 8)});
    const Bytes status = joined_Bytes({be_Bytes(4321 * 60, 4), {0x00, 0x00}, be_Bytes(2, 2), be_Bytes(0, 2), be_Bytes(1, 2)});
    spec.scsiLogPages[0x1500] = log_Page(0x15, {parameter(0x0001, result), parameter(0x0000, status)});
    spec.scsiLogPages[0x2F00] =
        log_Page(0x2F, {parameter(0x0001, {0x5D, 0x10, 0x40}), parameter(0x0000, {0x00, 0x00, 38})});
    return spec;
}

// The SAS drive whose newest self-test failed reading LBA 2003.
sim::SimDriveSpec self_Test_Drive()
{
    sim::SimDriveSpec spec = nas_Sas_Drive(SIM_SELF_TEST_SERIAL);
    spec.scsiLogPages[0x1000] = failed_Self_Test_Page(SIM_SELF_TEST_BAD_LBA);
    return spec;
}

// The SAS drive whose LBA 0 lies at offset 1 of its first physical sector
// (lowest aligned LBA 7 of 8 logical blocks to a physical sector: that
// sector holds LBAs 0-6), and whose last physical sector holds its last LBA,
// 7814037167 = 7 + 8 x 976754645, alone; its newest self-test failed reading
// `lba`.
sim::SimDriveSpec aligned_Drive(uint64_t lba)
{
    sim::SimDriveSpec spec = nas_Sas_Drive(SIM_ALIGNED_SERIAL);
    spec.maxLba = SIM_ALIGNED_LAST_LBA;
    spec.logicalBlockSize = 512;
    spec.physicalBlockSize = 4096;
    spec.lowestAlignedLba = SIM_ALIGNED_LOWEST_LBA;
    spec.scsiLogPages[0x1000] = failed_Self_Test_Page(lba);
    return spec;
}

// A drive of a failed self-test: its LBA reads bad until written, the short
// test the clean starts passes at once, and the drive has no in-drive
// diagnostic (RECEIVE DIAGNOSTIC RESULTS refused), so the clean reads around.
void arm_Self_Test_Drive(sim::SimDrive& drive, uint64_t lba)
{
    drive.unreadableLbas = {lba};
    drive.nextSelfTestScripts = {{0x00}};
    drive.nextSelfTestResultsPages = {passed_Self_Test_Page(lba)};
    drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(SCSI_RECEIVE_DIAGNOSTIC_RESULTS));
}
} // namespace

std::optional<sim::SimDriveSpec> drive_Spec(const std::string& mode)
{
    if (mode.empty())
    {
        return sm2_Drive();
    }
    if (mode == "short-idd")
    {
        return nas_Sas_Drive(SIM_SHORT_SERIAL);
    }
    if (mode == "cap16-cut")
    {
        return capacity_Drive(SIM_CAP_CUT_SERIAL);
    }
    if (mode == "cap16-refused")
    {
        return capacity_Drive(SIM_CAP_REFUSED_SERIAL);
    }
    if (mode == "log-layouts")
    {
        return log_Layout_Drive();
    }
    if (mode == "selftest-2003")
    {
        return self_Test_Drive();
    }
    if (mode == "aligned-7")
    {
        return aligned_Drive(SIM_ALIGNED_BAD_LBA);
    }
    if (mode == "aligned-7-last")
    {
        return aligned_Drive(SIM_ALIGNED_LAST_LBA);
    }
    return std::nullopt;
}

void arm_Drive(const std::string& mode, sim::SimDrive& drive)
{
    if (mode == "cap16-cut" || mode == "cap16-refused")
    {
        drive.unreadableLbas = {SIM_CAP_BAD_LBA};
        drive.nextSelfTestScripts = {{0x00}};
        drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(SCSI_RECEIVE_DIAGNOSTIC_RESULTS));
        drive.add_Fault(mode == "cap16-cut" ? sim::short_Transfer_Fault(12).on_Scsi(0x9E)
                                            : sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
    }
    else if (mode == "short-idd")
    {
        drive.clockNs = &g_driveClockNs;
        drive.iddEndsNs = 1;
        drive.iddResult = IDD_FAILED_READ_ELEMENT;
        drive.add_Fault(sim::header_Only_Fault().on_Scsi(SCSI_RECEIVE_DIAGNOSTIC_RESULTS).after(1));
    }
    else if (mode == "selftest-2003")
    {
        arm_Self_Test_Drive(drive, SIM_SELF_TEST_BAD_LBA);
    }
    else if (mode == "aligned-7")
    {
        arm_Self_Test_Drive(drive, SIM_ALIGNED_BAD_LBA);
    }
    else if (mode == "aligned-7-last")
    {
        arm_Self_Test_Drive(drive, SIM_ALIGNED_LAST_LBA);
    }
}
} // namespace sim_target
