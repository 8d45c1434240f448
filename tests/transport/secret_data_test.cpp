// A password on its way to a drive, at the highest verbosity, through every
// send path: its bytes appear nowhere in the output, and each data dump on
// the way says the data was held back.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ata_cmds.h"
#include "ata_security_cmds.h"
#include "csmi_helper.h"
#include "csmi_passthrough.h"
#include "linux_device_open.h"
#include "nvme_cmds.h"
#include "os_device_seam.h"
#include "scratch_dir.h"
#include "scsi_cmds.h"
#include "secret_data.h"
#include "sim_host.h"
#include "sim_raid_controllers.h"

namespace
{
// 25 characters. The tests look for its first 12 letters as text and its first 6 bytes as hex, so
// a change here must be followed in the string literals they search for.
constexpr const char* PASSWORD = "CORRECTHORSEBATTERYSTAPLE";
// Starts after the byte count, so the same text is found whatever the size of the block held back.
constexpr const char* HELD_BACK = " bytes not shown: they hold a secret\n";

// A password block (the ATA security layout: the password from byte 2).
std::vector<uint8_t> password_Block(size_t size)
{
    // The size must be at least 27, for the 2 leading bytes and the 25 of the password; the
    // smallest block used here is 36.
    std::vector<uint8_t> block(size, 0);
    std::memcpy(block.data() + 2, PASSWORD, std::strlen(PASSWORD));
    return block;
}

// The password's first bytes as a hex dump shows them.
std::string password_Hex()
{
    // Builds "43 4F 52 52 45 43 " for CORREC: upper-case digits with a space after each byte,
    // which has to match the dump's own layout for the search to mean anything.
    std::string hex;
    for (size_t i = 0; i < 6; ++i)
    {
        // Two digits, a space and the terminating null fill the four bytes exactly.
        char two[4];
        std::snprintf(two, sizeof(two), "%02X ", static_cast<unsigned char>(PASSWORD[i]));
        hex += two;
    }
    return hex;
}

// One way to a drive: the simulated host and controller it needs, and the record opened on it.
struct Path
{
    std::unique_ptr<sim::SimHost> host = std::make_unique<sim::SimHost>(make_Test_Scratch_Dir());
    std::unique_ptr<sim::FakeCsmiDriver> csmi;
    sim::FakeCissController ciss;
    std::unique_ptr<tDevice> device = sim::new_Device_Record(4);
    // Stays -1 unless open_Csmi() was used, and so tells the destructor which way to tear down.
    int csmiNode = -1;
    bool opened = false;

    Path() = default;
    // The destructor closes what was opened and the host is handed the address of ciss, so a Path
    // is neither copied nor moved.
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    ~Path()
    {
        // The two ways of opening are undone differently. A CSMI record never went through
        // get_Lin_Device(), so its CSMI data is deleted and its node closed by hand; the other
        // records are closed through the device layer, and only if the opening succeeded.
        if (csmiNode >= 0)
        {
            delete device->os_info.csmiDeviceData;
            device->os_info.csmiDeviceData = nullptr;
            os_Close_Node(csmiNode);
        }
        else if (opened)
        {
            (void)close_Device_Handle(device.get());
        }
    }

    // Adds the drive to the simulated host first, so that the handle has something to open. The
    // opening runs at verbosity 0 and only later commands at 4, the level whose dumps are tested.
    // A failed opening fails the test but does not stop it, and the record is returned all the
    // same.
    tDevice& open(sim::SimDriveSpec spec, const char* handle)
    {
        host->add_Drive(std::move(spec));
        device->verbosityLevel = 0;
        opened = get_Lin_Device(handle, device.get()) == STATUS_SUCCESS;
        EXPECT_TRUE(opened) << handle;
        device->verbosityLevel = 4;
        return *device;
    }

    // Builds the record without get_Lin_Device(): the fake driver is attached to its node, the
    // node is opened, and the record is then filled in for the drive at sasAddress. The fake must
    // be attached before the node is opened, and it is kept in csmi so that a case can change its
    // behaviour afterwards.
    tDevice& open_Csmi(const sim::Bytes& sasAddress, uint8_t protocols, eDriveType type)
    {
        csmi = sim::fixture_Csmi_Controller();
        host->attach_Controller("/dev/csmi0", csmi.get());
        csmiNode = os_Open_Node("/dev/csmi0", O_RDWR | O_NONBLOCK);
        sim::attach_Csmi_Drive(*device, csmiNode, sasAddress, protocols, type);
        return *device;
    }

    // Puts a SAS and a SATA drive behind one controller and opens the one chosen by its position:
    // 0 is the SAS drive, and 1 gives the handle ciss:sg3:1 and the SATA drive. The controller's
    // generic node must be sg3, the name that the attachment and the handle both use.
    tDevice& open_Ciss(unsigned drive)
    {
        sim::SimDriveSpec controller = sim::ciss_Controller_Spec();
        controller.genericNode = "sg3";
        host->add_Drive(controller);
        host->attach_Controller("/dev/sg3", &ciss);
        ciss.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"));
        ciss.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
        const std::string handle = "ciss:sg3:" + std::to_string(drive);
        device->verbosityLevel = 0;
        opened = get_Lin_Device(handle.c_str(), device.get()) == STATUS_SUCCESS;
        EXPECT_TRUE(opened) << handle;
        device->verbosityLevel = 4;
        return *device;
    }
};

sim::SimDriveSpec sata()
{
    return sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
}

// The three forms a password takes on its way out.
opStatus ata_Password(tDevice& device)
{
    // The ATA commands and the NVMe one carry a whole 512-byte block, while the SCSI form below
    // sends 36 bytes.
    std::vector<uint8_t> block = password_Block(512);
    return ata_Security_Set_Password(&device, block.data());
}

opStatus sat_Password(tDevice& device)
{
    // The block has the same 36 bytes as the transfer length passed below; the password ends at
    // byte 26 and so is sent whole.
    std::vector<uint8_t> block = password_Block(36);
    return scsi_Security_Protocol_Out(&device, SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD, 0x0001, false, 36,
                                      block.data(), 15);
}

opStatus nvme_Password(tDevice& device)
{
    std::vector<uint8_t> block = password_Block(512);
    return nvme_Security_Send(&device, SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD, 0x0001, 0, block.data(), 512);
}

tDevice& legacy_Bridge(Path& path, sim::AtaBridge chip, ePassthroughType type)
{
    tDevice& device = path.open(sim::usb_Legacy_Ata_Drive("ZQ250DM000-1BD1", "ZB1", "CC45", chip, 0x04B4, 0x6830),
                                "/dev/sg0");
    // Set after the opening, so that the case decides which vendor's passthrough is used, whatever
    // the opening put in the record.
    device.drive_info.passThroughHackSet.passthroughType = type;
    return device;
}

tDevice& nvme_Bridge(Path& path, sim::NvmeBridge chip, ePassthroughType type)
{
    tDevice& device = path.open(sim::usb_Nvme_Drive("SSDD0000001", "NV01", "1.0", chip, 0x152D, 0x0583), "/dev/sg0");
    // The record must say NVMe behind USB as well as name the passthrough, and these values too
    // are set once the opening is done.
    device.drive_info.driveType = NVME_DRIVE;
    device.drive_info.interfaceType = USB_INTERFACE;
    device.drive_info.passThroughHackSet.passthroughType = type;
    return device;
}
} // namespace

TEST(SecretData, NoSendPathShowsAPassword)
{
    struct Case
    {
        const char* path;
        // The lambdas below spell out their tDevice& return type because a deduced one would drop
        // the reference and could not be converted to this function type.
        std::function<tDevice&(Path&)> open;
        std::function<opStatus(tDevice&)> send;
    };
    const Case cases[] = {
        {"ATA through the kernel's SCSI-to-ATA translation", [](Path& p) -> tDevice& { return p.open(sata(), "/dev/sg0"); },
         ata_Password},
        {"SECURITY PROTOCOL OUT EFh to a SATA drive", [](Path& p) -> tDevice& { return p.open(sata(), "/dev/sg0"); },
         sat_Password},
        {"ATA TRUSTED SEND of the password protocol",
         [](Path& p) -> tDevice& { return p.open(sata(), "/dev/sg0"); },
         [](tDevice& d) {
             std::vector<uint8_t> block = password_Block(512);
             return ata_Trusted_Send(&d, false, SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD, 1, block.data(), 512);
         }},
        {"Cypress bridge", [](Path& p) -> tDevice& { return legacy_Bridge(p, sim::AtaBridge::Cypress, ATA_PASSTHROUGH_CYPRESS); },
         ata_Password},
        {"Prolific bridge",
         [](Path& p) -> tDevice& { return legacy_Bridge(p, sim::AtaBridge::Prolific, ATA_PASSTHROUGH_PROLIFIC); },
         ata_Password},
        {"TI bridge", [](Path& p) -> tDevice& { return legacy_Bridge(p, sim::AtaBridge::TI, ATA_PASSTHROUGH_TI); },
         ata_Password},
        {"NEC bridge", [](Path& p) -> tDevice& { return legacy_Bridge(p, sim::AtaBridge::NEC, ATA_PASSTHROUGH_NEC); },
         ata_Password},
        {"PSP bridge", [](Path& p) -> tDevice& { return legacy_Bridge(p, sim::AtaBridge::PSP, ATA_PASSTHROUGH_PSP); },
         ata_Password},
        {"NVMe through the kernel's NVMe driver",
         [](Path& p) -> tDevice& { return p.open(sim::nvme_Drive("SSDD0000001", "NV01", "1.0"), "/dev/nvme0n1"); },
         nvme_Password},
        {"SECURITY PROTOCOL OUT EFh through the SCSI-to-NVMe translation",
         [](Path& p) -> tDevice& { return p.open(sim::nvme_Drive("SSDD0000001", "NV01", "1.0"), "/dev/nvme0n1"); },
         sat_Password},
        {"JMicron USB-to-NVMe bridge",
         [](Path& p) -> tDevice& { return nvme_Bridge(p, sim::NvmeBridge::JMicron, NVME_PASSTHROUGH_JMICRON); },
         nvme_Password},
        {"ASMedia USB-to-NVMe bridge",
         [](Path& p) -> tDevice& { return nvme_Bridge(p, sim::NvmeBridge::ASMedia, NVME_PASSTHROUGH_ASMEDIA); },
         nvme_Password},
        {"Realtek USB-to-NVMe bridge",
         [](Path& p) -> tDevice& { return nvme_Bridge(p, sim::NvmeBridge::Realtek, NVME_PASSTHROUGH_REALTEK); },
         nvme_Password},
        {"CSMI SSP to a SAS drive",
         [](Path& p) -> tDevice& { return p.open_Csmi(sim::FIXTURE_SAS_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, SCSI_DRIVE); },
         sat_Password},
        {"CSMI STP to a SATA drive",
         [](Path& p) -> tDevice& {
             return p.open_Csmi(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
         },
         ata_Password},
        {"CSMI: SECURITY PROTOCOL OUT through the SCSI-to-ATA translation",
         [](Path& p) -> tDevice& {
             return p.open_Csmi(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
         },
         sat_Password},
        {"CSMI driver that emulates SCSI and refuses the SAT CDB: the legacy CDB",
         [](Path& p) -> tDevice& {
             tDevice& d =
                 p.open_Csmi(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
             // The fake driver exists only once open_Csmi() has made it, so its flags are set
             // afterwards. Refusing the SAT CDB makes the send go on to the legacy CDB, a second
             // command that carries the password.
             p.csmi->emulatesScsi = true;
             p.csmi->refusesSatCdb = true;
             return d;
         },
         ata_Password},
        {"CISS to a SAS drive", [](Path& p) -> tDevice& { return p.open_Ciss(0); }, sat_Password},
        {"CISS to a SATA drive", [](Path& p) -> tDevice& { return p.open_Ciss(1); }, ata_Password},
    };
    const std::string hex = password_Hex();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // A new Path for each case keeps hosts, records and nodes apart; the device reference
        // below is valid only as long as this object.
        Path path;
        tDevice& device = c.open(path);
        // The capture starts after the opening, so only the send's output is judged. The send's
        // status is ignored, because a refused command must not show the password either.
        testing::internal::CaptureStdout();
        (void)c.send(device);
        // Fetching the text also ends the capture, so messages from the checks below are printed
        // normally.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("CORRECTHORSE"), std::string::npos) << out;
        EXPECT_EQ(out.find(hex), std::string::npos) << out;
        EXPECT_NE(out.find(HELD_BACK), std::string::npos) << out;   // the dump was reached, and held back
        // A mark left set would also hold back the data of the next command on this record.
        EXPECT_FALSE(command_Data_Is_Secret(&device));               // the mark ends with the command
    }
}

// The counterpart of the test above: the same password block under another security protocol must
// appear in the dump. It shows that the text search can find the password, so its absence above is
// not just a dump that never prints text.
TEST(SecretData, OtherDataStillShowsAtVerbosityFour)
{
    // A security protocol other than the password's is dumped as before.
    Path path;
    tDevice& device = path.open(sata(), "/dev/sg0");
    std::vector<uint8_t> block = password_Block(512);
    testing::internal::CaptureStdout();
    (void)scsi_Security_Protocol_Out(&device, 0x01, 0x0001, false, 36, block.data(), 15);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CORRECTHORSE"), std::string::npos);
    EXPECT_EQ(out.find(HELD_BACK), std::string::npos);
}
