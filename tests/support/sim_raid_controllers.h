// Simulated RAID controllers behind the OS-access seam of a SimHost:
//
//   FakeCsmiDriver      a CSMI driver: answers the control codes from byte
//                       images (driver info, controller configuration, RAID
//                       info and configurations, PHY table, ...) and carries
//                       SSP and STP pass-through to simulated drives by SAS
//                       address; it can emulate SCSI (STP answered with SCSI
//                       EMULATION, the SAT CDB refused, the legacy E0h CDB taken).
//   FakeCissController  a Smart Array style controller: CCISS_GETPCIINFO,
//                       REPORT PHYSICAL LUNS, and CCISS_PASSTHRU to the drive
//                       of each LUN address.
//
// The drives behind a controller are SimDrives that no node shows; the
// controller keeps them.
//
//   FakeCsmiDriver csmi = fixture_Csmi_Controller();
//   host.attach_Controller("/dev/csmi0", &csmi);
#pragma once

#include "sim_host.h"

#include "csmi_helper.h"

#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sim
{
class FakeCsmiDriver : public SimIoctlAnswerer
{
public:
    // Answers: the bytes from offset 20 on, by control code; RAID configurations by set index.
    std::map<uint32_t, Bytes> answers;
    std::map<uint32_t, Bytes> raidConfigs;
    std::map<uint32_t, uint32_t> returnCodes;   // control code -> ReturnCode (0 when not given)
    std::map<uint32_t, int> ioctlErrors;        // control code -> errno of a refused ioctl

    // A drive on a PHY: pass-through reaches it by its SAS address.
    struct Target
    {
        Bytes sasAddress;   // 8 bytes
        std::unique_ptr<SimDrive> drive;
    };
    std::vector<Target> targets;
    SimDrive& add_Target(SimDriveSpec spec, const Bytes& sasAddress);

    // Controller numbers 0 to controllerCount - 1 answer; others get INVALID PARAMETER.
    uint32_t controllerCount = 1;
    bool emulatesScsi = false;     // STP answered with SCSI EMULATION (2011)
    bool refusesSatCdb = false;    // SSP refuses ATA PASS-THROUGH (12)/(16) as an unknown opcode
    // The FIS an STP command ends with: 34h register (status in byte 2), 5Fh
    // PIO setup (ending status in byte 15), or another type (no registers).
    uint8_t statusFisType = 0x34;
    // The data-byte count the driver reports for SSP and STP, whatever moved
    // (a driver whose buffer holds more than it says it returned); unset: the
    // bytes the drive moved.
    std::optional<uint32_t> reportedDataBytes;
    // The status FIS an STP command ends with, whatever the drive did; unset:
    // built from the drive's registers, the bytes that hold no register
    // distinct from each other and from the registers' places.
    std::optional<std::array<uint8_t, 20>> statusFis;
    // The SSP response (bResponse, up to 256 bytes) and the big-endian length
    // (bResponseLength) the driver hands back, whatever the drive answered;
    // unset: the drive's sense and its length.
    std::optional<Bytes> response;
    std::optional<uint16_t> responseLength;

    // Every request as it arrived: its code and the buffer (header and body).
    struct Request
    {
        uint32_t code;
        IOCTL_HEADER header;
        Bytes buffer;
    };
    std::vector<Request> requests;

    bool answer_Ioctl(unsigned long request, void* argument, int* result) override;

private:
    SimDrive* target_At(const uint8_t* sasAddress);
    void ssp(uint8_t* buffer, uint32_t length);
    void stp(uint8_t* buffer, uint32_t length);
};

// The fixture controller: an "rcraid"-named driver (known type 3), CSMI 0.89,
// a SAS and SATA RAID controller with one RAID 1 set of two drives, four PHYs
// (a SAS drive, a SATA drive, an expander and an empty one) and two connectors.
// SAS addresses of the two drives.
inline const Bytes FIXTURE_SAS_DRIVE_ADDRESS = {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x01};
inline const Bytes FIXTURE_SATA_DRIVE_ADDRESS = {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x02};
std::unique_ptr<FakeCsmiDriver> fixture_Csmi_Controller();

// Makes the record a drive behind the controller open on controllerNode, as
// discovery leaves it: the RAID interface, the CSMI issue routine and the
// attachment of its PHY (released by the caller: delete
// os_info.csmiDeviceData); the translator has the ATA identification
// discovery hands down.
void attach_Csmi_Drive(tDevice& device, int controllerNode, const Bytes& sasAddress, uint8_t protocols,
                       eDriveType type);

class FakeCissController : public SimIoctlAnswerer
{
public:
    // Adds a drive at the end of the physical LUN list.
    SimDrive& add_Drive(SimDriveSpec spec);
    std::vector<std::unique_ptr<SimDrive>> drives;
    std::vector<Bytes> lunAddresses;   // one 8-byte address per drive

    bool answersPciInfo = true;
    uint8_t listFormat = 0;
    // A list length REPORT PHYSICAL LUNS claims whatever its list holds; unset: the true length.
    std::optional<uint32_t> claimedListLength;
    // A command status (and SCSI status) every pass-through ends with instead of the drive's answer.
    int forcedCommandStatus = -1;
    uint8_t forcedScsiStatus = 0;

    struct Request
    {
        Bytes lun;
        Bytes cdb;
        uint8_t type;
        uint16_t timeout;
        uint32_t bufferSize;
        bool big;
    };
    std::vector<Request> requests;

    bool answer_Ioctl(unsigned long request, void* argument, int* result) override;
};

// The SCSI side of a Smart Array controller as the host shows it: an sg node
// of device type 12 (storage array controller) on the hpsa driver.
SimDriveSpec ciss_Controller_Spec();
} // namespace sim
