// CSMI against the fake CSMI driver: the control-code requests and their
// status mapping, the verbose reports, SSP and STP pass-through to simulated
// drives (with the fall-back of drivers that emulate SCSI), the legacy CDB and
// the "csmi:" handle form.
#include "ata_cmds.h"
#include "csmi_handles.h"
#include "csmi_helper.h"
#include "csmi_passthrough.h"
#include "linux_device_open.h"
#include "raid_devices.h"
#include "scratch_dir.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_send_path.h"
#include "sim_raid_controllers.h"
#include "stdout_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using sim::Bytes;

// The fixture attaches the fake driver to the simulated host under this path and then opens the
// same path, so the two uses must agree. CsmiList also passes it as the handle to scan, which
// leads the count and list routines to the same driver.
constexpr const char* NODE = "/dev/csmi0";

// Each test gets its own host, fake driver and open descriptor. A drive record exists only after
// attach(), and its CSMI attachment is a plain pointer that the fixture frees by hand, both when a
// record is replaced and at the end of the test.
class Csmi : public testing::Test
{
protected:
    // The order matters: the driver must exist before it is attached to the host, and the node
    // must be attached before os_Open_Node names it. The initialiser list runs in the order of the
    // member declarations, host first and driver second.
    Csmi() : host(make_Test_Scratch_Dir()), driver(sim::fixture_Csmi_Controller())
    {
        host.attach_Controller(NODE, driver.get());
        fd = os_Open_Node(NODE, O_RDWR | O_NONBLOCK);
    }
    ~Csmi() override
    {
        // Tests that never call attach() leave the record empty, hence the check. A record whose
        // handle was closed successfully has a null attachment, and deleting a null pointer does
        // nothing, so such tests need no special case.
        if (device)
        {
            delete device->os_info.csmiDeviceData;
        }
        // The descriptor is closed in the destructor's body, while the driver and the host are
        // still alive. The members are destroyed after the body ends, in reverse order of their
        // declaration.
        os_Close_Node(fd);
    }

    // Needs at least one request in the log. The reference points into the driver's log, so the
    // tests read what they need from it before they send the next command.
    const sim::FakeCsmiDriver::Request& last() const { return driver->requests.back(); }

    // A drive behind the controller as discovery leaves it: the RAID
    // interface, the CSMI issue routine and the attachment of its PHY.
    tDevice& attach(const Bytes& sasAddress, uint8_t protocols, eDriveType type, uint32_t verbosity = 0)
    {
        // A second call replaces the record. Assigning the new unique_ptr destroys the old
        // tDevice, so a reference returned by an earlier attach() must not be used afterwards;
        // tests that use two drives finish with the first before they attach the second.
        if (device)
        {
            delete device->os_info.csmiDeviceData;
        }
        device = sim::new_Device_Record(verbosity);
        sim::attach_Csmi_Drive(*device, fd, sasAddress, protocols, type);
        return *device;
    }

    // The ScsiIoCtx that carries an ATA command to STP, with a sense buffer.
    static ScsiIoCtx stp_Context(tDevice& sata, ataPassthroughCommand& command, uint8_t* sense, uint32_t senseSize)
    {
        // Value initialisation leaves every field not set here at zero or null, pdata and the CDB
        // among them: the data buffer of an STP command travels in the ATA command. The context
        // holds plain pointers to the caller's command and sense buffer, so both must outlive it.
        ScsiIoCtx ctx{};
        ctx.device = &sata;
        ctx.pAtaCmdOpts = &command;
        ctx.psense = sense;
        ctx.senseDataSize = senseSize;
        return ctx;
    }

    // The indices follow the order of the fixture controller's targets: 0 is the SAS drive and 1
    // the SATA drive. They are also the PHYs on which the verbose PHY report shows the two.
    sim::SimDrive& sas_Drive() { return *driver->targets[0].drive; }
    sim::SimDrive& sata_Drive() { return *driver->targets[1].drive; }

    sim::SimHost host;
    // The host is given only the raw pointer; ownership stays here. Tests change the driver's
    // public fields between commands to choose the next answer, and those settings last until the
    // test changes them again.
    std::unique_ptr<sim::FakeCsmiDriver> driver;
    int fd = -1;
    std::unique_ptr<tDevice> device;
};

uint32_t u32_At(const Bytes& bytes, size_t offset)
{
    // Copying the bytes avoids an unaligned or type-punned read, since the offset can be any byte.
    // The value is taken in the byte order of the machine running the test, and the caller must
    // make sure that four bytes follow the offset.
    uint32_t value = 0;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// ---- Control codes ------------------------------------------------------------

TEST_F(Csmi, EveryRequestSendsItsCodeSignatureLengthDirectionAndTimeout)
{
    // One row per request: the call, then what the driver must have seen in the header. The
    // signature is not taken from the sent request but looked up through csmi_Control_Code.
    struct row
    {
        const char* name;
        std::function<opStatus(uint8_t*)> send;
        uint32_t code;
        const char* signature;
        // This is the buffer without its 20-byte header. The 168-byte download buffer gives 148,
        // the 1280-byte RAID configuration buffer gives 1260, and driver info has a 196-byte
        // buffer and gives 176.
        uint32_t length;   // header Length
        // 1 for the two requests that send data to the controller, the firmware download and the
        // PHY settings, and 0 for those that read from it.
        uint16_t direction;
        uint32_t timeout;
    };
    // The sixteen bytes are all different, so a swap of address and LUN, or a shift by one byte,
    // shows up in the comparison of the request's bytes 20 to 35 below.
    const uint8_t address[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t lun[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    const row rows[] = {
        {"driver info", [&](uint8_t* b) { return csmi_Get_Driver_Info(fd, 2, b, 0); }, 0xCC770001, "CSMIALL", 176, 0, 60},
        {"configuration", [&](uint8_t* b) { return csmi_Get_Controller_Configuration(fd, 2, b, 0); }, 0xCC770002,
         "CSMIALL", 180, 0, 60},
        {"status", [&](uint8_t* b) { return csmi_Get_Controller_Status(fd, 2, b, 0); }, 0xCC770003, "CSMIALL", 36, 0,
         60},
        {"download", [&](uint8_t* b) { return csmi_Controller_Firmware_Download(fd, 2, b, 168, 0x5, 0, 300); },
         0xCC770004, "CSMIALL", 148, 1, 300},
        {"raid info", [&](uint8_t* b) { return csmi_Get_RAID_Info(fd, 2, b, 0); }, 0xCC77000A, "CSMIARY", 100, 0, 60},
        {"raid config", [&](uint8_t* b) { return csmi_Get_RAID_Config(fd, 2, b, 1280, 0, 0, 0); }, 0xCC77000B,
         "CSMIARY", 1260, 0, 60},
        {"raid features", [&](uint8_t* b) { return csmi_Get_RAID_Features(fd, 2, b, 0); }, 0xCC77000C, "CSMIARY",
         1188, 0, 60},
        {"phy info", [&](uint8_t* b) { return csmi_Get_Phy_Info(fd, 2, b, 0); }, 0xCC770014, "CSMISAS", 2536, 0, 60},
        {"set phy", [&](uint8_t* b) { return csmi_Set_Phy_Info(fd, 2, b, 0); }, 0xCC770015, "CSMISAS", 8, 1, 60},
        {"link errors", [&](uint8_t* b) { return csmi_Get_Link_Errors(fd, 2, b, 3, true, 0); }, 0xCC770016, "CSMISAS",
         20, 0, 60},
        {"signature", [&](uint8_t* b) { return csmi_Get_SATA_Signature(fd, 2, b, 1, 0); }, 0xCC770020, "CSMISAS", 24,
         0, 60},
        {"scsi address", [&](uint8_t* b) { return csmi_Get_SCSI_Address(fd, 2, b, address, lun, 0); }, 0xCC770021,
         "CSMISAS", 20, 0, 60},
        {"device address", [&](uint8_t* b) { return csmi_Get_Device_Address(fd, 2, b, 1, 2, 3, 4, 0); }, 0xCC770022,
         "CSMISAS", 20, 0, 60},
        {"connector", [&](uint8_t* b) { return csmi_Get_Connector_Info(fd, 2, b, 0); }, 0xCC770024, "CSMISAS", 1152,
         0, 60},
    };
    // The requests in the table name controller 2 while the other tests use 0. With three
    // controllers, numbered from 0, number 2 is the last one that exists, and finding it in the
    // header proves that the argument was passed on.
    driver->controllerCount = 3;
    for (const row& r : rows)
    {
        // The fill is neither zero nor a value expected below, so a header field or body byte that
        // the request did not set itself would show as A5h. The 4096 bytes also hold the largest
        // answer in the table, the PHY info with 20 + 2536 bytes.
        Bytes buffer(4096, 0xA5);
        EXPECT_EQ(r.send(buffer.data()), STATUS_SUCCESS) << r.name;
        const auto& sent = last();
        EXPECT_EQ(sent.code, r.code) << r.name;
        EXPECT_EQ(sent.header.IOControllerNumber, 2U) << r.name;
        EXPECT_EQ(sent.header.Length, r.length) << r.name;
        EXPECT_EQ(sent.header.Direction, r.direction) << r.name;
        EXPECT_EQ(sent.header.Timeout, r.timeout) << r.name;
        EXPECT_EQ(sent.header.ReturnCode, 0U) << r.name;
        // This has to be an ASSERT: the next line dereferences the pointer, and a code unknown to
        // the lookup must end the test instead of crashing it.
        ASSERT_NE(csmi_Control_Code(r.code), nullptr) << r.name;
        EXPECT_STREQ(csmi_Control_Code(r.code)->signature, r.signature) << r.name;
    }
    // The request fields of each code, at their offsets; the rest of the body zeroed.
    const Bytes& links = driver->requests[9].buffer;
    // The indices 9, 11 and 12 are row numbers of the table, which works because each row sends
    // exactly one request. A row inserted higher up moves them. Row 9 passed 3 and true, which
    // land in bytes 20 and 21, the first two after the header.
    EXPECT_EQ(links[20], 3);
    EXPECT_EQ(links[21], 1);
    EXPECT_EQ(links[22], 0);
    const Bytes& scsiAddress = driver->requests[11].buffer;
    EXPECT_EQ(Bytes(scsiAddress.begin() + 20, scsiAddress.begin() + 36),
              Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    const Bytes& deviceAddress = driver->requests[12].buffer;
    EXPECT_EQ(Bytes(deviceAddress.begin() + 20, deviceAddress.begin() + 24), Bytes({1, 2, 3, 4}));
    // 196 bytes are the 20-byte header plus the 176 of the Length field. The comparison that
    // follows covers the whole body, so none of the caller's A5h fill may reach the driver.
    EXPECT_EQ(driver->requests[0].buffer.size(), 196U);
    EXPECT_EQ(Bytes(driver->requests[0].buffer.begin() + 20, driver->requests[0].buffer.end()), Bytes(176, 0));
}

TEST_F(Csmi, RequestFieldsOfRaidConfigAndFirmwareDownload)
{
    // The EEh fill makes leftovers visible: a field read back as 7 or 2 can only come from the
    // arguments. Byte 20 takes the set index and byte 36 the data type, the same byte whose value
    // decides later whether members are counted.
    Bytes config(1280, 0xEE);
    EXPECT_EQ(csmi_Get_RAID_Config(fd, 0, config.data(), 1280, 7, 2, 0), STATUS_SUCCESS);
    EXPECT_EQ(u32_At(last().buffer, 20), 7U);
    EXPECT_EQ(last().buffer[36], 2);

    // A 100-byte image in a 168-byte buffer: image length 100, the image unchanged.
    Bytes download(168, 0xEE);
    // The fixed part of the request is 68 bytes, but the image starts at offset 64. A 168-byte
    // buffer therefore carries 168 - 68 = 100 image bytes, at offsets 64 to 163. Each holds its
    // own offset, so a moved image would not compare equal.
    for (size_t index = 64; index < 164; ++index)
    {
        download[index] = static_cast<uint8_t>(index);
    }
    EXPECT_EQ(csmi_Controller_Firmware_Download(fd, 0, download.data(), 168, 0x5, 0, 300), STATUS_SUCCESS);
    const Bytes& sent = last().buffer;
    EXPECT_EQ(u32_At(sent, 20), 100U);
    EXPECT_EQ(u32_At(sent, 24), 5U);
    // The 36 bytes between the request fields and the image came in as EEh and must go out as
    // zero. The routine clears them in the caller's buffer without touching the image behind them.
    EXPECT_EQ(Bytes(sent.begin() + 28, sent.begin() + 64), Bytes(36, 0));
    for (size_t index = 64; index < 164; ++index)
    {
        EXPECT_EQ(sent[index], static_cast<uint8_t>(index)) << index;
    }

    // The fixed part alone is the smallest request; one byte less sends nothing.
    const size_t before = driver->requests.size();
    // The limits are 68 bytes for the download and 56 for the RAID configuration. At 67 and 55 the
    // length check refuses before any ioctl, so the request count stays the same.
    EXPECT_EQ(csmi_Controller_Firmware_Download(fd, 0, download.data(), 67, 0, 0, 300), STATUS_BAD_PARAMETER);
    EXPECT_EQ(csmi_Get_RAID_Config(fd, 0, config.data(), 55, 0, 0, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(driver->requests.size(), before);
    EXPECT_EQ(csmi_Controller_Firmware_Download(fd, 0, download.data(), 68, 0, 0, 300), STATUS_SUCCESS);
    // A buffer of exactly the fixed part leaves no room for an image: 68 - 68 = 0. The request is
    // still sent, with an image length of 0.
    EXPECT_EQ(u32_At(last().buffer, 20), 0U);
    (void)csmi_Get_RAID_Config(fd, 0, config.data(), 56, 0, 0, 0);
    // One more request for the 68-byte download and one for the 56-byte configuration. The status
    // of the second is ignored on purpose, since the count alone shows that the length check let
    // it through.
    EXPECT_EQ(driver->requests.size(), before + 2);
}

TEST_F(Csmi, ReturnCodesMapToStatuses)
{
    struct row
    {
        uint32_t code;
        opStatus status;
    };
    // The value is the driver's return code from the header, checked with a successful ioctl. Zero
    // is not the only success: 1002 counts as one too. Refusals that mean the request is not
    // available become NOT_SUPPORTED, 4 becomes PERMISSION_DENIED, and a code without a meaning of
    // its own, such as 5, becomes a plain failure.
    const row rows[] = {
        {0, STATUS_SUCCESS},          {1, STATUS_FAILURE},          {2, STATUS_NOT_SUPPORTED},
        {3, STATUS_NOT_SUPPORTED},    {4, STATUS_PERMISSION_DENIED}, {5, STATUS_FAILURE},
        {1000, STATUS_FAILURE},       {1001, STATUS_FAILURE},       {1002, STATUS_SUCCESS},
        {2000, STATUS_NOT_SUPPORTED}, {2001, STATUS_FAILURE},       {2002, STATUS_FAILURE},
        {2003, STATUS_FAILURE},       {2004, STATUS_FAILURE},       {2005, STATUS_FAILURE},
        {2006, STATUS_FAILURE},       {2007, STATUS_NOT_SUPPORTED}, {2008, STATUS_FAILURE},
        {2009, STATUS_FAILURE},       {2010, STATUS_NOT_SUPPORTED}, {2011, STATUS_NOT_SUPPORTED},
        {2012, STATUS_FAILURE},       {2013, STATUS_NOT_SUPPORTED}, {2014, STATUS_NOT_SUPPORTED},
        {2015, STATUS_FAILURE},
    };
    for (const row& r : rows)
    {
        // The driver keeps one return code per control code, so each row overwrites the one
        // before. After the loop the last row's 2015 is still set.
        driver->returnCodes[CC_CSMI_SAS_GET_DRIVER_INFO] = r.code;
        uint8_t buffer[CSMI_DRIVER_INFO_BUFFER_LENGTH];
        EXPECT_EQ(csmi_Get_Driver_Info(fd, 0, buffer, 0), r.status) << r.code;
    }
    // A refused ioctl is 8 whatever the return code says.
    driver->ioctlErrors[CC_CSMI_SAS_GET_DRIVER_INFO] = ENOTTY;
    uint8_t buffer[CSMI_DRIVER_INFO_BUFFER_LENGTH];
    // The driver still holds return code 2015, which alone would give STATUS_FAILURE. The ioctl's
    // own error is looked at first, because a header that the driver never answered says nothing.
    EXPECT_EQ(csmi_Get_Driver_Info(fd, 0, buffer, 0), STATUS_OS_PASSTHROUGH_FAILURE);
}

TEST_F(Csmi, IssueRefusesMissingRecordsAndPrintsItsBlockFromVerbosity2)
{
    // Only the descriptor and the verbosity are filled in; the buffers stay null. The request has
    // to be refused before anything is printed, even at verbosity 4, and before anything reaches
    // the driver.
    csmiIOin in{};
    in.fd = fd;
    in.verbosity = 4;
    csmiIOout out{};
    EXPECT_EQ(captured([&] { EXPECT_EQ(issue_CSMI_IO(&in, &out), STATUS_BAD_PARAMETER); }), "");
    EXPECT_EQ(csmi_Get_Driver_Info(fd, 0, nullptr, 0), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(driver->requests.empty());

    driver->returnCodes[CC_CSMI_SAS_GET_DRIVER_INFO] = 5;
    uint8_t buffer[CSMI_DRIVER_INFO_BUFFER_LENGTH];
    // The status is checked inside the lambda because captured() hands back only the text.
    // Verbosity 1 prints nothing; verbosity 2 prints the request block and the status line, but
    // not the decoded answer, which starts at 3.
    EXPECT_EQ(captured([&] { EXPECT_EQ(csmi_Get_Driver_Info(fd, 0, buffer, 1), STATUS_FAILURE); }), "");
    // Return code 5 has no name, so the block prints its number. The completion time can be part
    // of a fixed text because command times come from the simulated host's setting and not from a
    // real clock.
    EXPECT_EQ(captured([&] { EXPECT_EQ(csmi_Get_Driver_Info(fd, 0, buffer, 2), STATUS_FAILURE); }),
              "Sending CSMI Get Driver Info\n"
              "\n---Sending CSMI IO---\n"
              "\tCSMI IO results:\n"
              "\t\tIO returned: 0\n"
              "\t\tLast error meaning: 0 - Success\n"
              "\t\tCSMI Error Code: IOCTL Status: Unknown error code 5\n"
              "\t\tCompletion time: Command Time (ms): 1.00\n\n"
              "\n"
              "CSMI Get Driver Info\n returning: FAILURE\n\n");

    // A refused ioctl: 8, no answer printed even at verbosity 4, the status line still.
    driver->ioctlErrors[CC_CSMI_SAS_GET_DRIVER_INFO] = ENOTTY;
    const std::string printed = captured([&] { (void)csmi_Get_Driver_Info(fd, 0, buffer, 4); });
    EXPECT_NE(printed.find("\t\tIO returned: -1\n"), std::string::npos);
    EXPECT_EQ(printed.find("====CSMI Driver Info===="), std::string::npos);
    EXPECT_NE(printed.find("CSMI Get Driver Info\n returning: OS PASSTHROUGH FAILURE\n"), std::string::npos);
}

TEST_F(Csmi, PhyInfoThatFailsLeavesTheCallersBuffer)
{
    driver->ioctlErrors[CC_CSMI_SAS_GET_PHY_INFO] = EIO;
    // The fill shows any write to the caller's buffer. The request has to be built and answered
    // somewhere else and copied over only after success, so that a caller keeps its earlier
    // contents when the ioctl fails.
    Bytes buffer(CSMI_PHY_INFO_BUFFER_LENGTH, 0x5A);
    EXPECT_EQ(csmi_Get_Phy_Info(fd, 0, buffer.data(), 0), STATUS_OS_PASSTHROUGH_FAILURE);
    EXPECT_EQ(buffer, Bytes(CSMI_PHY_INFO_BUFFER_LENGTH, 0x5A));
    driver->ioctlErrors.clear();
    EXPECT_EQ(csmi_Get_Phy_Info(fd, 0, buffer.data(), 0), STATUS_SUCCESS);
    // Byte 20 is the first after the header and holds the number of PHYs, 4 for the fixture
    // controller. It proves that the same buffer does get filled once the ioctl works.
    EXPECT_EQ(buffer[20], 4);
}

TEST(CsmiDrivers, KnownDriverTypesByName)
{
    struct row
    {
        const char* name;
        int type;
    };
    // A name is found anywhere in the string, as the type of xiaStorEy shows, and case counts:
    // HpCISSS3 and HpCISSs3 are known, hpcisss3 is not. Because iaStorAC contains iaStorA but has
    // a type of its own, the longer name must be tried before the shorter one.
    const row rows[] = {{"iaStorAC", 1}, {"xiaStorEy", 2}, {"iaStorVD", 6}, {"iaStorA", 7}, {"rcraid", 3},
                        {"HpCISSS3", 4}, {"HpCISSs3", 4}, {"hpcisss3", 0}, {"arcsas", 5},  {"HpSAMD", 8},
                        {"zqsas", 0},  {nullptr, 0}};
    for (const row& r : rows)
    {
        EXPECT_EQ(get_CSMI_Known_Driver_Type(r.name), r.type) << (r.name != nullptr ? r.name : "null");
    }
}

// ---- Reports ------------------------------------------------------------------

std::string sent_Block(const char* name)
{
    // The text that every successful request prints before its decoded answer. Together with
    // status_Line() it frames each expected report, so a change to the frame needs editing only
    // here.
    return std::string("Sending CSMI ") + name + "\n" +
           "\n---Sending CSMI IO---\n"
           "\tCSMI IO results:\n"
           "\t\tIO returned: 0\n"
           "\t\tLast error meaning: 0 - Success\n"
           "\t\tCSMI Error Code: IOCTL Status: CSMI SAS STATUS SUCCESS\n"
           "\t\tCompletion time: Command Time (ms): 1.00\n\n"
           "\n";
}

std::string status_Line(const char* name)
{
    // The line break between the name and "returning" is part of the real output and has to stay.
    return std::string("CSMI ") + name + "\n returning: SUCCESS\n\n";
}

TEST_F(Csmi, VerboseReportsOfTheFixtureController)
{
    // One buffer serves all the requests of this test in turn. Each answer stays in it until the
    // next request, and the one-drive check further down depends on that.
    Bytes buffer(4096, 0);
    EXPECT_EQ(captured([&] { EXPECT_EQ(csmi_Get_Driver_Info(fd, 0, buffer.data(), 3), STATUS_SUCCESS); }),
              sent_Block("Get Driver Info") +
                  "\n====CSMI Driver Info====\n"
                  "\tDriver Name: rcraid\n"
                  "\tDescription: Fixture RAID driver\n"
                  "\tDriver Version: 8.1.0.1042\n"
                  "\tCSMI Version: 0.89\n"
                  "\n" +
                  status_Line("Get Driver Info"));
    // The board ID is printed whole and then split: 12341022h has the vendor 1022h in its low half
    // and the subsystem 1234h in its high half. The flags 0000000Ah have two bits set, so two
    // names follow.
    EXPECT_EQ(captured([&] { (void)csmi_Get_Controller_Configuration(fd, 0, buffer.data(), 3); }),
              sent_Block("Get Controller Configuration") +
                  "\n====CSMI Controller Configuration====\n"
                  "\tBase IO Address: 0000E000h\n"
                  "\tBase Memory Address: 00000001F7D00000h\n"
                  "\tBoard ID: 12341022h\n"
                  "\t\tVendor ID: 1022h\n"
                  "\t\tSubsystem ID: 1234h\n"
                  "\tSlot Number: 3\n"
                  "\tController Class: HBA\n"
                  "\tIO Bus Type: PCI\n"
                  "\tBus Address\n"
                  "\t\tBus Number: 2\n"
                  "\t\tDevice Number: 0\n"
                  "\t\tFunction Number: 1\n"
                  "\tSerial Number: CTRLSER0001\n"
                  "\tController Version: 1.2.3.4\n"
                  "\tBIOS Version: 5.6.7.8\n"
                  "\tController Flags (0000000Ah):\n"
                  "\t\tSAS RAID\n"
                  "\t\tSATA RAID\n"
                  "\tRedundant Controller Version: 0.0.0.0\n"
                  "\tRedundant BIOS Version: 0.0.0.0\n"
                  "\n" +
                  status_Line("Get Controller Configuration"));
    EXPECT_EQ(captured([&] { (void)csmi_Get_Controller_Status(fd, 0, buffer.data(), 3); }),
              sent_Block("Get Controller Status") +
                  "\n====CSMI Controller Status====\n"
                  "\tStatus: Good\n" +
                  status_Line("Get Controller Status"));
    // The maximum of 4294967296 blocks is 2 to the power of 32, one more than a 32-bit number can
    // hold. The report prints it right only if both halves of the field are joined.
    EXPECT_EQ(captured([&] { (void)csmi_Get_RAID_Info(fd, 0, buffer.data(), 3); }),
              sent_Block("Get RAID Info") +
                  "\n====CSMI RAID Info====\n"
                  "\tNumber of RAID Sets: 1\n"
                  "\tMaximum # of drives per set: 8\n"
                  "\tMaximum # of RAID Sets: 4\n"
                  "\tMaximum # of RAID Types: 3\n"
                  "\tMinimum RAID Set Blocks: 2048\n"
                  "\tMaximum RAID Set Blocks: 4294967296\n"
                  "\tMaximum Physical Drives: 8\n"
                  "\tMaximum Extents: 1\n"
                  "\tMaximum Modules: 0\n"
                  "\tMaximum Transformational Memory: 0\n"
                  "\tChange Count: 5\n" +
                  status_Line("Get RAID Info"));
    const std::string drive0 = "\t----RAID Drive 0----\n"
                               "\t\tModel #: KORVANE ZQ4000NE0001\n"
                               "\t\tFirmware: K001\n"
                               "\t\tSerial #: SASTEST01\n"
                               "\t\tSAS Address: 5000C50012345601h\n"
                               "\t\tSAS LUN: 0000000000000000h\n"
                               "\t\tDrive Status: OK\n"
                               "\t\tDrive Usage: Member\n"
                               "\t\tBlock Size: 512\n"
                               "\t\tDrive Type: Single Port SAS\n"
                               "\t\tDrive Index: 0\n"
                               "\t\tTotal User Blocks: 7814037168\n";
    const std::string drive1 = "\t----RAID Drive 1----\n"
                               "\t\tModel #: ZQ4000VN006-3CW101\n"
                               "\t\tFirmware: SC60\n"
                               "\t\tSerial #: ZA1TEST01\n"
                               "\t\tSAS Address: 5000C50012345602h\n"
                               "\t\tSAS LUN: 0000000000000000h\n"
                               "\t\tDrive Status: OK\n"
                               "\t\tDrive Usage: Member\n"
                               "\t\tBlock Size: 512\n"
                               "\t\tDrive Type: SATA\n"
                               "\t\tDrive Index: 1\n"
                               "\t\tTotal User Blocks: 7814037168\n";
    // Room for eight drive entries, the controller's maximum per set. The set has two members, so
    // here the drive count ends the list and not the size of the buffer.
    const uint32_t configSize = CSMI_RAID_CONFIG_FIXED_LENGTH + 8 * CSMI_RAID_DRIVE_ENTRY_LENGTH;
    EXPECT_EQ(captured([&] { (void)csmi_Get_RAID_Config(fd, 0, buffer.data(), configSize, 0, 0, 3); }),
              sent_Block("Get RAID Config") +
                  "\n====CSMI RAID Configuration====\n"
                  "\tRAID Set Index: 0\n"
                  "\tCapacity (MB): 953869\n"
                  "\tStripe Size (KB): 64\n"
                  "\tRAID Type: 1\n"
                  "\tStatus: OK\n"
                  "\tDrive Count: 2\n"
                  "\tFailure Code: No Error\n"
                  "\tChange Count: 5\n"
                  "RAID Drive Data\n" +
                  drive0 + drive1 + status_Line("Get RAID Config"));
    // A buffer with room for one drive entry lists one drive.
    EXPECT_EQ(captured([&] {
                  // The buffer still holds the answer of the request above, with two drives. The
                  // printer takes the body without the 20-byte header, hence the pointer moved on
                  // by 20 and the length reduced by 20. 36 + 136 bytes hold exactly one entry, so
                  // the second drive must not be read.
                  print_CSMI_RAID_Config(buffer.data() + 20, CSMI_RAID_CONFIG_FIXED_LENGTH - 20 + 136);
              }).find("RAID Drive 1"),
              std::string::npos);

    // The controller's side of a PHY is the same for all four except for the PHY identifier, so
    // this text stops just before that line and the helper below adds it.
    const std::string controllerIdentify = "\t\t\tDevice Type: End Device\n"
                                           "\t\t\tRestricted: 00h\n"
                                           "\t\t\tInitiator Port Protocol: SATA, STP, SSP\n"
                                           "\t\t\tTarget Port Protocol: \n"
                                           "\t\t\tRestricted 2: 0000000000000000h\n"
                                           "\t\t\tSAS Address: 5000C50012345600h\n";
    // The fixture gives each PHY its own index as PHY identifier, port identifier and change
    // count. The link rate argument brings its own line break, because PHY 1 needs a second line
    // there for the virtual link rate.
    const auto phy = [&](unsigned index, const char* negotiated, const std::string& attached,
                         const char* features) {
        return "\t----Phy " + std::to_string(index) + "----\n\t\tIdentify:\n" + controllerIdentify +
               "\t\t\tPhy Identifier: " + std::to_string(index) + "\n\t\t\tSignal Class: Direct\n" +
               "\t\tPort Identifier: " + std::to_string(index) + "\n\t\tNegotiated Link Rate: " + negotiated +
               "\t\tMinimum Link Rate: 1.5 Gb/s\n\t\tMaximum Link Rate: 12.0 Gb/s\n" +
               "\t\tPhy Change Count: " + std::to_string(index) + "\n\t\tAuto Discover: Complete\n" +
               "\t\tPhy Features: " + features + "\n\t\tAttached:\n" + attached + "\n";
    };
    const auto attached = [](const char* type, const char* target, const char* address, unsigned phyId,
                             const char* signal) {
        return std::string("\t\t\tDevice Type: ") + type + "\n\t\t\tRestricted: 00h\n" +
               "\t\t\tInitiator Port Protocol: \n\t\t\tTarget Port Protocol: " + target + "\n" +
               "\t\t\tRestricted 2: 0000000000000000h\n\t\t\tSAS Address: " + address + "\n" +
               "\t\t\tPhy Identifier: " + std::to_string(phyId) + "\n\t\t\tSignal Class: " + signal + "\n";
    };
    // A PHY with nothing attached still prints the whole identify block, with zeros decoded like
    // any other value. Nothing is left out.
    const std::string nothing = "\t\t\tDevice Type: Unused or No Device Attached\n"
                                "\t\t\tRestricted: 00h\n"
                                "\t\t\tInitiator Port Protocol: \n"
                                "\t\t\tTarget Port Protocol: \n"
                                "\t\t\tRestricted 2: 0000000000000000h\n"
                                "\t\t\tSAS Address: 0000000000000000h\n"
                                "\t\t\tPhy Identifier: 0\n"
                                "\t\t\tSignal Class: Unknown\n";
    // The four PHYs cover different cases: an SSP drive, a SATA drive with a virtual link rate, an
    // expander with several fields unlike the others, and a disabled PHY without a device.
    EXPECT_EQ(captured([&] { (void)csmi_Get_Phy_Info(fd, 0, buffer.data(), 3); }),
              sent_Block("Get Phy Info") + "\n====CSMI Phy Info====\n\tNumber Of Phys: 4\n" +
                  phy(0, "12.0 Gb/s\n", attached("End Device", "SSP", "5000C50012345601h", 0, "Direct"), "None") +
                  phy(1, "3.0 Gb/s\n\tVirtual link rate\n",
                      attached("End Device", "SATA, STP", "5000C50012345602h", 0, "Direct"), "None") +
                  phy(2, "6.0 Gb/s\n", attached("Edge Expander Device", "SMP", "5000C50012345603h", 4, "Enclosure"),
                      "None") +
                  phy(3, "Phy Disabled\n", nothing, "Virtual SMP") + status_Line("Get Phy Info"));
    EXPECT_EQ(captured([&] { (void)csmi_Get_Connector_Info(fd, 0, buffer.data(), 3); }),
              sent_Block("Get Connector Info") +
                  "\n====CSMI Connector Info====\n"
                  "\t----Connector 0----\n"
                  "\t\tConnector: Port 0-3\n"
                  "\t\tPinout: \n"
                  "\t\t\tSFF-8484 - Lane 1\n"
                  "\t\t\tSFF-8484 - Lane 2\n"
                  "\t\t\tSFF-8484 - Lane 3\n"
                  "\t\t\tSFF-8484 - Lane 4\n"
                  "\t\tLocation: \n"
                  "\t\t\tInternal\n"
                  "\t----Connector 1----\n"
                  "\t\tConnector: Ext 0\n"
                  "\t\tPinout: \n"
                  "\t\t\tSFF-8482\n"
                  "\t\tLocation: \n"
                  "\t\t\tExternal\n"
                  "\n" +
                  status_Line("Get Connector Info"));
}

TEST(CsmiReports, DecodersAtTheirEdges)
{
    // A code without a name is printed with its value in hex, the failure code below in decimal,
    // while RAID types beyond the last known one, 9, print just "Unknown".
    EXPECT_EQ(captured([] { print_CSMI_Link_Rate(0x0D); }), "Unknown - 0Dh\n");
    EXPECT_EQ(captured([] { print_CSMI_RAID_Failure_Code(3001); }), "Unknown Failure Code: 3001\n");
    EXPECT_EQ(captured([] { print_CSMI_RAID_Type(9); }), "1E\n");
    EXPECT_EQ(captured([] { print_CSMI_RAID_Type(10); }), "Unknown\n");
    Bytes status(CSMI_CNTLR_STATUS_BUFFER_LENGTH, 0);
    // Offsets in the whole buffer: 20 is the first byte after the header and holds the status, 24
    // the offline reason. This printer takes the buffer with its header, unlike the one for the
    // RAID configuration, which gets the body.
    status[20] = 3;
    status[24] = 9;
    EXPECT_EQ(captured([&] { print_CSMI_Controller_Status(status.data()); }),
              "\n====CSMI Controller Status====\n\tStatus: Offline\n\tOffline Reason: Unknown\n");
    // Drive count 241 and data type 1 print no drive list.
    Bytes config(CSMI_RAID_CONFIG_FIXED_LENGTH + 136, 0);
    // Offset 35 of the buffer is the drive count, which is byte 15 of the body handed to the
    // printer. 240 is the largest real count; 241 stands for "too big" and must not be used as the
    // length of a list.
    config[35] = 241;
    const std::string tooBig = captured([&] { print_CSMI_RAID_Config(config.data() + 20, 36 + 136); });
    EXPECT_NE(tooBig.find("\tDrive Count: Too Big\n"), std::string::npos);
    EXPECT_EQ(tooBig.find("RAID Drive 0"), std::string::npos);
    // 240 drives is a count: the list follows, as far as the buffer holds it.
    config[35] = 240;
    const std::string most = captured([&] { print_CSMI_RAID_Config(config.data() + 20, 36 + 136); });
    EXPECT_NE(most.find("\tDrive Count: 240\n"), std::string::npos);
    EXPECT_NE(most.find("RAID Drive 0"), std::string::npos);
    EXPECT_EQ(most.find("RAID Drive 2"), std::string::npos);
}

// ---- Pass-through --------------------------------------------------------------

TEST_F(Csmi, StpIdentifyReachesTheSataDrive)
{
    tDevice& sata = attach(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
    uint8_t identify[512] = {};
    EXPECT_EQ(ata_Identify(&sata, identify, sizeof(identify)), STATUS_SUCCESS);
    EXPECT_EQ(Bytes(identify, identify + 512), sata_Drive().spec.identify);
    const auto& sent = last();
    EXPECT_EQ(sent.code, CC_CSMI_SAS_STP_PASSTHRU);
    // The flags follow the SATA header fields at byte 56. The FIS itself starts at byte 36 with
    // its type 27h, host to device, and has the ATA command in its third byte, 38, where ECh is
    // IDENTIFY DEVICE.
    EXPECT_EQ(u32_At(sent.buffer, 56), 0x11U);   // PIO, data in
    EXPECT_EQ(sent.buffer[36], 0x27);
    EXPECT_EQ(sent.buffer[38], 0xEC);
    // The data buffer follows the fixed part of the STP request within the same allocation, so the
    // Length field has to count the 512 data bytes on top of the 140 fixed ones.
    EXPECT_EQ(sent.header.Length, 140U + 512U);
    EXPECT_EQ(sata.drive_info.lastCommandTimeNanoSeconds, host.commandTimeNs);
    ASSERT_FALSE(sata_Drive().log.empty());
    EXPECT_EQ(sata_Drive().log.back().opcode, 0xEC);
    // The target is chosen by the SAS address in the request. An empty log on the other drive
    // proves that the command did not go there.
    EXPECT_TRUE(sas_Drive().log.empty());
}

TEST_F(Csmi, StpRegistersComeFromTheStatusFis)
{
    tDevice& sata = attach(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
    uint8_t data[512] = {};
    ataPassthroughCommand command = init_ATA_28bit_PIO_Command(&sata, 0xEC, XFER_DATA_IN, 1, data, sizeof(data));
    uint8_t sense[32] = {};
    ScsiIoCtx ctx = stp_Context(sata, command, sense, sizeof(sense));
    // A PIO setup FIS: the ending status in byte 15 becomes the status of the ATA Status Return descriptor.
    driver->statusFisType = 0x5F;
    EXPECT_EQ(send_STP_Passthrough_Command(&ctx), STATUS_SUCCESS);
    // 22 bytes are the 8-byte descriptor sense header plus the 14-byte ATA Status Return
    // descriptor, 09h with length 0Ch. 72h is descriptor format, and sense key 1 with 00h/1Dh
    // tells that ATA registers are attached. The last byte is the ATA status 50h.
    EXPECT_EQ(Bytes(sense, sense + 22), Bytes({0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x00, 0,
                                               0x00, 0, 0x00, 0, 0x00, 0, 0x00, 0x00, 0x50}));
    // A Set Device Bits FIS carries no registers.
    driver->statusFisType = 0xA1;
    // The command went through, but without registers nobody can tell how it ended, so the result
    // is unknown and neither a success nor a failure.
    EXPECT_EQ(send_STP_Passthrough_Command(&ctx), STATUS_UNKNOWN);
    // A sense buffer under 22 bytes gets nothing; the command still succeeds.
    driver->statusFisType = 0x34;
    // The earlier calls left a descriptor in the buffer. Refilling it with EEh makes sure that the
    // checks see what the next two calls write.
    memset(sense, 0xEE, sizeof(sense));
    ctx.senseDataSize = 21;
    EXPECT_EQ(send_STP_Passthrough_Command(&ctx), STATUS_SUCCESS);
    EXPECT_EQ(sense[0], 0xEE);
    // 22 bytes hold the descriptor whole; nothing past them is written.
    ctx.senseDataSize = 22;
    EXPECT_EQ(send_STP_Passthrough_Command(&ctx), STATUS_SUCCESS);
    EXPECT_EQ(sense[0], 0x72);
    EXPECT_EQ(sense[21], 0x50);
    EXPECT_EQ(sense[22], 0xEE);
}

// Every byte of the status FIS distinct: each register comes from its own
// byte (34h: status in byte 2; 5Fh: the ending status in byte 15; error byte
// 3, LBA 4-6, device 7, LBA (exp) 8-10, count 12, count (exp) 13) into the
// ATA Status Return descriptor.
TEST_F(Csmi, StpRegistersComeEachFromItsOwnFisByte)
{
    struct Case
    {
        const char* name;
        uint8_t type;
        bool extended;
        Bytes descriptor;   // sense bytes 10-21: extend, error, count (exp), count, LBA pairs, device, status
    };
    // The 28-bit rows expect zeros for the extended registers although the FIS holds A8h to AAh
    // and ADh in those bytes. The two FIS types differ only in the status: A2h from byte 2, or AFh
    // from byte 15.
    const Case cases[] = {
        {"register FIS, 28-bit", 0x34, false,
         {0x00, 0xA3, 0x00, 0xAC, 0x00, 0xA4, 0x00, 0xA5, 0x00, 0xA6, 0xA7, 0xA2}},
        {"register FIS, 48-bit", 0x34, true,
         {0x01, 0xA3, 0xAD, 0xAC, 0xA8, 0xA4, 0xA9, 0xA5, 0xAA, 0xA6, 0xA7, 0xA2}},
        {"PIO setup FIS, 28-bit", 0x5F, false,
         {0x00, 0xA3, 0x00, 0xAC, 0x00, 0xA4, 0x00, 0xA5, 0x00, 0xA6, 0xA7, 0xAF}},
        {"PIO setup FIS, 48-bit", 0x5F, true,
         {0x01, 0xA3, 0xAD, 0xAC, 0xA8, 0xA4, 0xA9, 0xA5, 0xAA, 0xA6, 0xA7, 0xAF}},
    };
    tDevice& sata = attach(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 20> fis{};
        for (size_t i = 1; i < fis.size(); ++i)
        {
            // Each byte names its own position: an A8h in the descriptor can only come from FIS
            // byte 8. The loop starts at 1 because byte 0 is the FIS type, set right after it.
            fis[i] = static_cast<uint8_t>(0xA0 + i);
        }
        fis[0] = c.type;
        driver->statusFis = fis;
        uint8_t data[512] = {};
        ataPassthroughCommand command = init_ATA_28bit_PIO_Command(&sata, 0xEC, XFER_DATA_IN, 1, data, sizeof(data));
        if (c.extended)
        {
            // Only the command type changes; the command stays the same IDENTIFY. That is enough
            // to set the extend bit and report the extended registers, so the choice depends on
            // the type and not on the opcode.
            command.commandType = ATA_CMD_TYPE_EXTENDED_TASKFILE;
        }
        uint8_t sense[32] = {};
        ScsiIoCtx ctx = stp_Context(sata, command, sense, sizeof(sense));
        EXPECT_EQ(send_STP_Passthrough_Command(&ctx), STATUS_SUCCESS);
        EXPECT_EQ(Bytes(sense, sense + 10), Bytes({0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C}));
        EXPECT_EQ(Bytes(sense + 10, sense + 22), c.descriptor);
    }
}

// The SSP response length is big-endian (bytes 98-99) and bounds the sense
// copied with the caller's sense size and the 256 bytes of bResponse.
TEST_F(Csmi, SspSenseIsBoundedByTheBigEndianResponseLength)
{
    struct Case
    {
        const char* name;
        uint16_t responseLength;
        uint32_t senseSize;
        uint32_t copied;
    };
    // The number copied is the smallest of the response length, the sense size and 256. For 0021h
    // with a 32-byte buffer that is 32, and for 0101h, which is 257, with 300 bytes of room it is
    // 256. Read in the wrong byte order, 0100h would be 1 and copy a single byte.
    const Case cases[] = {
        {"12 bytes", 0x000C, 64, 12},
        {"the high byte alone: 256", 0x0100, 300, 256},
        {"the sense buffer's size exactly", 0x0020, 32, 32},
        {"one past the sense buffer", 0x0021, 32, 32},
        {"past bResponse", 0x0101, 300, 256},
        {"none", 0x0000, 64, 0},
    };
    tDevice& sas = attach(sim::FIXTURE_SAS_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, SCSI_DRIVE);
    Bytes response(256);
    for (size_t i = 0; i < response.size(); ++i)
    {
        response[i] = static_cast<uint8_t>(i + 1);
    }
    // 70h marks fixed format sense data, so the response looks like real sense to whatever reads
    // it. The bytes after it count upward, which shows a copy that starts at the wrong place.
    response[0] = 0x70;
    driver->response = response;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        driver->responseLength = c.responseLength;
        // The buffer starts as EEh but zeros are expected behind the copied part, so the routine
        // must clear the whole sense buffer and not just write the bytes it received.
        Bytes sense(c.senseSize, 0xEE);
        Bytes data(16, 0);
        ScsiIoCtx ctx{};
        ctx.device = &sas;
        ctx.cdbLength = 6;
        // INQUIRY: the data-byte count after bResponse is not zero.
        ctx.cdb[0] = 0x12;
        ctx.cdb[4] = 16;
        ctx.direction = XFER_DATA_IN;
        ctx.pdata = data.data();
        ctx.dataLength = 16;
        ctx.psense = sense.data();
        ctx.senseDataSize = c.senseSize;
        EXPECT_EQ(send_SSP_Passthrough_Command(&ctx), STATUS_SUCCESS);
        Bytes expected(c.senseSize, 0);
        std::copy_n(response.begin(), c.copied, expected.begin());
        EXPECT_EQ(sense, expected);
    }
}

TEST_F(Csmi, SspInquiryReachesTheSasDrive)
{
    tDevice& sas = attach(sim::FIXTURE_SAS_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, SCSI_DRIVE);
    uint8_t inquiry[96] = {};
    EXPECT_EQ(scsi_Inquiry(&sas, inquiry, sizeof(inquiry), 0, false, false), STATUS_SUCCESS);
    // Standard INQUIRY data has the vendor in bytes 8 to 15, padded with a blank here, and the
    // product from byte 16 on.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 8), 8), "KORVANE ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 16), 12), "ZQ4000NE0001");
    const auto& sent = last();
    EXPECT_EQ(sent.code, CC_CSMI_SAS_SSP_PASSTHRU);
    EXPECT_EQ(sent.buffer[40], 6);   // CDB length
    // The CDB starts at byte 44 of the request, so its first byte, the INQUIRY opcode, is found
    // there. Its length is in byte 40 and the transfer flags begin at byte 60.
    EXPECT_EQ(sent.buffer[44], 0x12);
    EXPECT_EQ(sent.buffer[60], 0x01);   // read
    // An ATA command for an SSP-only target never takes STP.
    uint8_t identify[512] = {};
    (void)ata_Identify(&sas, identify, sizeof(identify));
    // The status of the ATA command is not checked, because what counts is the path. The loop
    // looks at the whole log, so a brief attempt over STP before or after another request would be
    // found too.
    for (const auto& request : driver->requests)
    {
        EXPECT_NE(request.code, CC_CSMI_SAS_STP_PASSTHRU);
    }
}

TEST_F(Csmi, ScsiCommandsForASataDriveGoThroughTheTranslator)
{
    tDevice& sata = attach(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
    // READ CAPACITY (10) of a drive beyond 32-bit LBAs: FFFFFFFFh and 512-byte blocks.
    const uint8_t readCapacity[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The caller gives no sense buffer: the answer's sense is the record's, which the
    // translator's own ATA commands use too.
    uint8_t capacity[8] = {};
    EXPECT_EQ(scsi_Send_Cdb_Int(&sata, readCapacity, sizeof(readCapacity), capacity, sizeof(capacity), XFER_DATA_IN,
                                nullptr, 0, 15),
              STATUS_SUCCESS);
    // The first four bytes are the last LBA. FFFFFFFFh tells the caller that the capacity does not
    // fit into 32 bits and that the 16-byte command is needed. 00000200h is the block size of 512.
    EXPECT_EQ(Bytes(capacity, capacity + 8), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}));
    ASSERT_FALSE(driver->requests.empty());
    for (const auto& request : driver->requests)
    {
        EXPECT_EQ(request.code, CC_CSMI_SAS_STP_PASSTHRU);
    }
    // The capacity comes from the drive's IDENTIFY data, so that is the first command the
    // translator sends. Finding it at the front of the drive's log shows that the SCSI command was
    // translated and not passed on.
    EXPECT_EQ(sata_Drive().log.front().opcode, 0xEC);
    // Not an ATA drive, no SSP: nothing can carry the CDB.
    sata.drive_info.driveType = SCSI_DRIVE;
    // The attachment still offers SATA and STP only. Once the record no longer counts as an ATA
    // drive the translator is ruled out, and without SSP the CDB cannot be sent as it is.
    EXPECT_EQ(scsi_Send_Cdb_Int(&sata, readCapacity, sizeof(readCapacity), capacity, sizeof(capacity), XFER_DATA_IN,
                                nullptr, 0, 15),
              STATUS_BAD_PARAMETER);
}

TEST_F(Csmi, ScsiEmulationFallsBackToSspThenToTheLegacyCdb)
{
    driver->emulatesScsi = true;
    tDevice& sata = attach(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
    uint8_t identify[512] = {};
    // The driver takes the SAT CDB through SSP.
    EXPECT_EQ(ata_Identify(&sata, identify, sizeof(identify)), STATUS_SUCCESS);
    EXPECT_EQ(Bytes(identify, identify + 512), sata_Drive().spec.identify);
    EXPECT_EQ(last().code, CC_CSMI_SAS_SSP_PASSTHRU);
    EXPECT_EQ(sata.drive_info.passThroughHackSet.passthroughType, ATA_PASSTHROUGH_SAT);

    // The driver refuses the SAT CDB: the device moves to the legacy CDB for good.
    driver->refusesSatCdb = true;
    // Without clearing, the IDENTIFY data of the first call would still be there and the
    // comparison would pass even if the second call returned nothing.
    memset(identify, 0, sizeof(identify));
    EXPECT_EQ(ata_Identify(&sata, identify, sizeof(identify)), STATUS_SUCCESS);
    EXPECT_EQ(Bytes(identify, identify + 512), sata_Drive().spec.identify);
    EXPECT_EQ(sata.drive_info.passThroughHackSet.passthroughType, ATA_PASSTHROUGH_CSMI);
    const Bytes& legacy = last().buffer;
    EXPECT_EQ(last().code, CC_CSMI_SAS_SSP_PASSTHRU);
    // The CDB starts at byte 44 of the SSP request. 81h combines 80h, length in blocks, with 01h
    // for data in; ECh is the command, the 1 in byte 6 the sector count, A0h the device register,
    // and the last two bytes the length.
    EXPECT_EQ(Bytes(legacy.begin() + 44, legacy.begin() + 60),
              Bytes({0xE0, 0x81, 0xEC, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x01}));   // one 512-byte block
    const size_t before = driver->requests.size();
    memset(identify, 0, sizeof(identify));
    EXPECT_EQ(ata_Identify(&sata, identify, sizeof(identify)), STATUS_SUCCESS);
    // Exactly one more request: the switch is kept in the device record, so the SAT CDB, which the
    // driver would refuse again, is not tried first any more.
    EXPECT_EQ(driver->requests.size(), before + 1);   // straight to the legacy CDB
    EXPECT_EQ(last().buffer[44], 0xE0);
}

// The data bytes the driver reports are what came back: a SCSI decoder above
// reads no more of them, and an ATA command carried through SSP (the driver
// emulating SCSI) or through the legacy CDB whose data came back short fails.
TEST_F(Csmi, ShortAnswersThroughTheDriver)
{
    tDevice& sas = attach(sim::FIXTURE_SAS_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, SCSI_DRIVE);
    // A short INQUIRY is still a success, because SCSI allows a device to return less than was
    // asked for. The caller learns the usable length from scsi_Returned_Data, which must be 95 and
    // not 96 when one byte is missing, and 0 when nothing came.
    for (const auto& [reported, returned] : {std::pair<uint32_t, size_t>{36, 36}, {95, 95}, {96, 96}, {0, 0}})
    {
        SCOPED_TRACE(reported);
        driver->reportedDataBytes = reported;
        Bytes inquiry(96, 0);
        EXPECT_EQ(scsi_Inquiry(&sas, inquiry.data(), 96, 0, false, false), STATUS_SUCCESS);
        EXPECT_EQ(scsi_Returned_Data(&sas, inquiry.data(), 96).size(), returned);
    }
    // With no value set the driver goes back to reporting the number of bytes it really returned.
    driver->reportedDataBytes.reset();

    driver->emulatesScsi = true;
    tDevice& sata = attach(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
    // The order is fixed: once the driver refuses the SAT CDB, the record moves to the legacy CDB
    // and stays there, so the SAT cases must come first.
    for (const bool legacy : {false, true})
    {
        driver->refusesSatCdb = legacy;
        for (const auto& [reported, status] : {std::pair<uint32_t, opStatus>{511, STATUS_COMMAND_FAILURE},
                                               {0, STATUS_COMMAND_FAILURE}, {512, STATUS_SUCCESS}})
        {
            SCOPED_TRACE(testing::Message() << (legacy ? "legacy CDB, " : "SAT CDB through SSP, ") << reported);
            driver->reportedDataBytes = reported;
            uint8_t identify[512] = {};
            EXPECT_EQ(ata_Identify(&sata, identify, sizeof(identify)), status);
        }
    }
}

TEST_F(Csmi, SspCdbPlacementAndLimits)
{
    tDevice& sas = attach(sim::FIXTURE_SAS_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, SCSI_DRIVE);
    ScsiIoCtx ctx{};
    ctx.device = &sas;
    // A 32-byte CDB is split: 16 bytes go to the CDB field at 44 and 16 to the additional field at
    // 64, whose length is counted in units of four bytes, 16 / 4 = 4. Each byte holds its index,
    // so byte 64 must read 16.
    ctx.cdbLength = 32;
    ctx.cdb[0] = 0x7F;
    for (uint8_t index = 1; index < 32; ++index)
    {
        ctx.cdb[index] = index;
    }
    ctx.direction = XFER_NO_DATA;
    (void)send_SSP_Passthrough_Command(&ctx);
    const Bytes& sent = last().buffer;
    EXPECT_EQ(sent[40], 16);
    EXPECT_EQ(sent[41], 4);
    EXPECT_EQ(sent[64], 16);
    EXPECT_EQ(sent[60], 0x04);
    // 16 bytes fit the CDB field; from 17 to 40 the rest goes to the additional CDB.
    struct Placement
    {
        uint8_t length;
        uint8_t cdbLength;
        uint8_t additional;
    };
    // The two fields together hold 16 + 24 = 40 bytes. At 40 the additional part is full, 24 / 4 =
    // 6 units. Unused bytes of the additional field have to be zero, which the comparison with the
    // zeroed 24-byte copy checks.
    for (const Placement& p : {Placement{16, 16, 0}, Placement{17, 16, 0}, Placement{40, 16, 6}})
    {
        ctx.cdbLength = p.length;
        (void)send_SSP_Passthrough_Command(&ctx);
        EXPECT_EQ(last().buffer[40], p.cdbLength) << int(p.length);
        EXPECT_EQ(last().buffer[41], p.additional) << int(p.length);
        EXPECT_EQ(Bytes(last().buffer.begin() + 44, last().buffer.begin() + 60), Bytes(ctx.cdb, ctx.cdb + 16));
        Bytes additional(24, 0);
        std::copy(ctx.cdb + 16, ctx.cdb + p.length, additional.begin());
        EXPECT_EQ(Bytes(last().buffer.begin() + 64, last().buffer.begin() + 88), additional) << int(p.length);
    }
    const size_t before = driver->requests.size();
    // One byte more than both fields can hold. The command has to be refused before the ioctl,
    // because a cut CDB would be a different command.
    ctx.cdbLength = 41;
    EXPECT_EQ(send_SSP_Passthrough_Command(&ctx), STATUS_OS_COMMAND_NOT_AVAILABLE);
    EXPECT_EQ(driver->requests.size(), before);
}

// The caller gets the bytes the driver says it returned and no more: its
// buffer is zeroed, the returned bytes (at most its length) copied, and the
// rest counted as residual. A driver that reports no count leaves zeros.
TEST_F(Csmi, DataIsBoundedByTheBytesTheDriverReports)
{
    struct Case
    {
        uint32_t reported;
        uint32_t copied;
        uint32_t residual;
    };
    // A driver that reports no data bytes copied none: nothing came back.
    const Case sspCases[] = {{0, 0, 16}, {4, 4, 12}, {15, 15, 1}, {16, 16, 0}, {17, 16, 0}};
    tDevice& sas = attach(sim::FIXTURE_SAS_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, SCSI_DRIVE);
    const Bytes inquiry(sas_Drive().spec.inquiry.begin(), sas_Drive().spec.inquiry.begin() + 16);
    for (const Case& c : sspCases)
    {
        SCOPED_TRACE(testing::Message() << "SSP, driver reports " << c.reported << " of 16 bytes");
        driver->reportedDataBytes = c.reported;
        // The fill proves the clearing: bytes behind the returned ones must read zero, not EEh.
        Bytes data(16, 0xEE);
        ScsiIoCtx ctx{};
        ctx.device = &sas;
        ctx.cdbLength = 6;
        ctx.cdb[0] = 0x12;
        ctx.cdb[4] = 16;
        ctx.direction = XFER_DATA_IN;
        ctx.pdata = data.data();
        ctx.dataLength = 16;
        EXPECT_EQ(send_SSP_Passthrough_Command(&ctx), STATUS_SUCCESS);
        Bytes expected(16, 0);
        std::copy_n(inquiry.begin(), c.copied, expected.begin());
        EXPECT_EQ(data, expected);
        EXPECT_EQ(ctx.residual, c.residual);
    }

    // An ATA data-in command whose data came back short has failed.
    const Case stpCases[] = {{0, 0, 512}, {4, 4, 508}, {511, 511, 1}, {512, 512, 0}, {513, 512, 0}};
    tDevice& sata = attach(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP, ATA_DRIVE);
    for (const Case& c : stpCases)
    {
        SCOPED_TRACE(testing::Message() << "STP, driver reports " << c.reported << " of 512 bytes");
        driver->reportedDataBytes = c.reported;
        Bytes data(512, 0xEE);
        ataPassthroughCommand command =
            init_ATA_28bit_PIO_Command(&sata, 0xEC, XFER_DATA_IN, 1, data.data(), static_cast<uint32_t>(data.size()));
        uint8_t sense[32] = {};
        ScsiIoCtx ctx = stp_Context(sata, command, sense, sizeof(sense));
        // Here the status depends on the residual, unlike SSP above, where a short answer was a
        // success. A sector transfer has a fixed size, so 511 of 512 bytes is already an error.
        // The bytes that did arrive are still handed over.
        EXPECT_EQ(send_STP_Passthrough_Command(&ctx), c.residual == 0 ? STATUS_SUCCESS : STATUS_COMMAND_FAILURE);
        Bytes expected(512, 0);
        std::copy_n(sata_Drive().spec.identify.begin(), c.copied, expected.begin());
        EXPECT_EQ(data, expected);
        EXPECT_EQ(ctx.residual, c.residual);
    }
    // Through the device layer the residual reaches the record, and an ATA
    // command whose data came back short has failed.
    driver->reportedDataBytes = 4;
    uint8_t identify[512] = {};
    EXPECT_EQ(ata_Identify(&sata, identify, sizeof(identify)), STATUS_COMMAND_FAILURE);
    // 512 requested minus 4 reported leaves 508. The full command afterwards must bring the value
    // back to 0, so the record describes the latest command and does not add up.
    EXPECT_EQ(sata.drive_info.lastCommandResidual, 508U);
    driver->reportedDataBytes.reset();
    EXPECT_EQ(ata_Identify(&sata, identify, sizeof(identify)), STATUS_SUCCESS);
    EXPECT_EQ(sata.drive_info.lastCommandResidual, 0U);
}

TEST(CsmiLegacyCdb, BuildsTheCdbOrRefuses)
{
    ataPassthroughCommand readDmaExt{};
    readDmaExt.commandType = ATA_CMD_TYPE_EXTENDED_TASKFILE;
    readDmaExt.commandDirection = XFER_DATA_IN;
    readDmaExt.protocol = ATA_PROTOCOL_UDMA;
    readDmaExt.transferUnits = ATA_PT_512B_BLOCKS;
    readDmaExt.dataSize = 4096;
    readDmaExt.tfr.command = 0x25;
    readDmaExt.tfr.count = 8;
    readDmaExt.tfr.lbaLo = 1;
    readDmaExt.tfr.lbaLoExt = 4;
    readDmaExt.tfr.deviceHead = 0x40;
    uint8_t cdb[16];
    ASSERT_EQ(build_CSMI_Passthrough_CDB(cdb, &readDmaExt), STATUS_SUCCESS);
    // Byte 1 is 83h: 80h for a length in blocks, 02h for a 48-bit command, 01h for data in. The
    // extended registers come before the current ones, so lbaLoExt 4 is in byte 9 and lbaLo 1 in
    // byte 12. The last two bytes are the length, 4096 / 512 = 8.
    EXPECT_EQ(Bytes(cdb, cdb + 16), Bytes({0xE0, 0x83, 0x25, 0, 0, 0, 8, 0, 0, 4, 0, 0, 1, 0x40, 0x00, 0x08}));

    ataPassthroughCommand identify{};
    identify.commandType = ATA_CMD_TYPE_TASKFILE;
    identify.commandDirection = XFER_DATA_IN;
    identify.protocol = ATA_PROTOCOL_PIO;
    identify.transferUnits = ATA_PT_NUMBER_OF_BYTES;
    identify.dataSize = 512;
    identify.tfr.command = 0xEC;
    ASSERT_EQ(build_CSMI_Passthrough_CDB(cdb, &identify), STATUS_SUCCESS);
    // Without the block unit and the 48-bit flag only the data-in bit is left.
    EXPECT_EQ(cdb[1], 0x01);
    // With a transfer counted in bytes the length field holds 16-bit words: 512 / 2 = 256, which
    // is 0100h, high byte first.
    EXPECT_EQ(cdb[14], 0x01);
    EXPECT_EQ(cdb[15], 0x00);
    // The largest length that fits: 131070 / 2 = 65535, or FFFFh. Two bytes more give 65536 words,
    // which 16 bits cannot hold, so the builder refuses instead of wrapping to 0.
    identify.dataSize = 131070;
    ASSERT_EQ(build_CSMI_Passthrough_CDB(cdb, &identify), STATUS_SUCCESS);
    EXPECT_EQ(cdb[14], 0xFF);
    EXPECT_EQ(cdb[15], 0xFF);
    identify.dataSize = 131072;
    EXPECT_EQ(build_CSMI_Passthrough_CDB(cdb, &identify), STATUS_OS_COMMAND_NOT_AVAILABLE);

    // Aux bytes: refused on a 48-bit command, ignored on a 28-bit one.
    readDmaExt.tfr.aux1 = 1;
    EXPECT_EQ(build_CSMI_Passthrough_CDB(cdb, &readDmaExt), STATUS_OS_COMMAND_NOT_AVAILABLE);
    readDmaExt.commandType = ATA_CMD_TYPE_TASKFILE;
    EXPECT_EQ(build_CSMI_Passthrough_CDB(cdb, &readDmaExt), STATUS_SUCCESS);
    // The command is still the 28-bit one that was accepted a moment ago, aux byte included, so
    // the protocol alone causes each refusal.
    for (ataProtocol refused : {ATA_PROTOCOL_PACKET_DMA, ATA_PROTOCOL_DEV_RESET, ATA_PROTOCOL_UNKNOWN})
    {
        readDmaExt.protocol = refused;
        EXPECT_EQ(build_CSMI_Passthrough_CDB(cdb, &readDmaExt), STATUS_OS_COMMAND_NOT_AVAILABLE) << refused;
    }
}

TEST_F(Csmi, LegacyCdbTimeoutRule)
{
    tDevice& sata = attach(sim::FIXTURE_SATA_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, ATA_DRIVE);
    sata.drive_info.passThroughHackSet.passthroughType = ATA_PASSTHROUGH_CSMI;
    uint8_t data[512] = {};
    ataPassthroughCommand command = init_ATA_28bit_PIO_Command(&sata, 0xEC, XFER_DATA_IN, 1, data, sizeof(data));
    command.transferUnits = ATA_PT_NUMBER_OF_BYTES;
    // The caller gives no sense buffer. The routine may use one of its own while the command runs,
    // but the command must come back with the null pointer it had, since a pointer to a local
    // buffer would dangle.
    command.ptrSenseData = nullptr;
    command.senseDataSize = 0;
    // A command with no time limit of its own that took 2 s completed in time.
    host.commandTimeNs = UINT64_C(2000000000);
    command.timeout = 0;
    EXPECT_EQ(send_CSMI_Legacy_ATA_Passthrough(&sata, &command), STATUS_SUCCESS);
    EXPECT_EQ(command.ptrSenseData, nullptr);
    // 15 s allowed, 16 s taken: a time-out; 15 s taken: in time.
    command.timeout = 15;
    // The time taken is set on the simulated host, so nothing really waits. The limit itself still
    // counts as in time: 15 s against 15 s passes, and only a longer time is reported as a
    // time-out.
    host.commandTimeNs = UINT64_C(16000000000);
    EXPECT_EQ(send_CSMI_Legacy_ATA_Passthrough(&sata, &command), STATUS_COMMAND_TIMEOUT);
    host.commandTimeNs = UINT64_C(15000000000);
    EXPECT_EQ(send_CSMI_Legacy_ATA_Passthrough(&sata, &command), STATUS_SUCCESS);
}

// ---- Handles ---------------------------------------------------------------------

TEST_F(Csmi, CsmiHandlesAreReadButNeverOpened)
{
    struct row
    {
        const char* handle;
        opStatus status;
    };
    // The two statuses tell how far a handle got. FAILURE means that it was read correctly but is
    // not opened this way; BAD_PARAMETER means that its form was refused, for example for a
    // missing name, a letter in place of a number, or a path in the name.
    const row rows[] = {{"csmi:0:1:2:3:sg4", STATUS_FAILURE},
                        {"csmi:0:N:1:2:3:sg4", STATUS_BAD_PARAMETER},
                        {"csmi:0:1:2:3", STATUS_BAD_PARAMETER},
                        {"csmi", STATUS_BAD_PARAMETER},
                        {"csmi:x:1:2:3:sg4", STATUS_BAD_PARAMETER},
                        {"csmi:0:1:2:3:sg4/../../etc/passwd", STATUS_BAD_PARAMETER},
                        // Each number is decimal and holds 32 bits; the name fits 23 characters.
                        {"csmi:19:1:2:3:sg4", STATUS_FAILURE},
                        {"csmi:4294967295:1:2:3:a", STATUS_FAILURE},
                        {"csmi:4294967296:1:2:3:a", STATUS_BAD_PARAMETER},
                        {"csmi:4294967295:1:2:3:ab", STATUS_BAD_PARAMETER}};
    // The fixture's constructor has already opened the controller node, so the record of opened
    // nodes is cleared first. The check at the end would otherwise find that one.
    host.openedNodes.clear();
    for (const row& r : rows)
    {
        auto record = sim::new_Device_Record();
        EXPECT_EQ(get_Lin_Device(r.handle, record.get()), r.status) << r.handle;
        // The name is stored even for a refused handle, and in full, so messages can show what the
        // caller passed. The descriptor stays at -1.
        EXPECT_STREQ(record->os_info.name, r.handle);
        EXPECT_EQ(record->os_info.fileDescriptor, -1) << r.handle;
    }
    auto record = sim::new_Device_Record();
    (void)get_CSMI_RAID_Device("csmi:0:1:2:3:sg4", record.get());
    EXPECT_STREQ(record->os_info.friendlyName, "csmi:0:1:2:3:sg4");
    EXPECT_TRUE(host.openedNodes.empty());
    EXPECT_TRUE(is_CSMI_Handle("csmi"));
    EXPECT_FALSE(is_CSMI_Handle("/dev/sg0"));
}

TEST_F(Csmi, SupportTestAndDeviceInfoBlock)
{
    EXPECT_TRUE(handle_Supports_CSMI_IO(fd, 0));
    EXPECT_FALSE(handle_Supports_CSMI_IO(-1, 0));
    driver->returnCodes[CC_CSMI_SAS_GET_CNTLR_STATUS] = 1;
    EXPECT_FALSE(handle_Supports_CSMI_IO(fd, 0));
    // Two of the three calls had a valid descriptor, and each sent three requests, the second one
    // too although one of its answers was a failure. The call with -1 added nothing to the
    // driver's log.
    EXPECT_EQ(driver->requests.size(), 6U);   // all three asked every time

    EXPECT_EQ(captured([] { print_CSMI_Device_Info(nullptr); }), "No CSMI info, not a CSMI supporting device.\n");
    tDevice& sas = attach(sim::FIXTURE_SAS_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, SCSI_DRIVE);
    // The version, access, driver type and identifiers are set by hand; the protocol and the SAS
    // address come from attach(). The identifiers print in hex, 1Ah for 26, and no SCSI address
    // was set, so the report calls it not valid.
    csmiDeviceInfo& info = *sas.os_info.csmiDeviceData;
    info.csmiMajorRevision = 0;
    info.csmiMinorRevision = 89;
    info.securityAccess = 3;
    info.csmiKnownDriverType = 3;
    info.phyIdentifier = 0x1A;
    info.portIdentifier = 2;
    EXPECT_EQ(captured([&] { print_CSMI_Device_Info(&sas); }),
              "\n=====CSMI Info=====\n"
              "\tCSMI Version: 0.89\n"
              "\tSecurity Access: Full\n"
              "\tCSMI Known driver type: AMD RCRAID\n"
              "\tPHY ID: 1Ah\n"
              "\tPort ID: 2h\n"
              "\tSupported Port Protocols:\n"
              "\t\tSSP\n"
              "\tSAS Address: 5000C50012345601h\n"
              "\tSAS Lun: 0000000000000000h\n"
              "\tSCSI Address: Not Valid\n");
}

TEST_F(Csmi, CloseReleasesTheAttachmentOnlyWhenTheDescriptorClosed)
{
    tDevice& sas = attach(sim::FIXTURE_SAS_DRIVE_ADDRESS, CSMI_PROTOCOL_SSP, SCSI_DRIVE);
    sas.os_info.fileDescriptor = 4242;   // not open: the close fails
    EXPECT_EQ(close_Device_Handle(&sas), STATUS_FAILURE);
    EXPECT_NE(sas.os_info.csmiDeviceData, nullptr);
    // After a failed close both the descriptor and the attachment are kept, so the record is as
    // complete as before and the caller can try again.
    EXPECT_EQ(sas.os_info.fileDescriptor, 4242);
    // A second descriptor of its own, because the fixture's destructor closes the first one. The
    // count of open descriptors is taken after this open, so the close must lower it by exactly
    // one.
    sas.os_info.fileDescriptor = os_Open_Node(NODE, O_RDWR);
    const size_t open = host.open_Descriptors();
    EXPECT_EQ(close_Device_Handle(&sas), STATUS_SUCCESS);
    EXPECT_EQ(sas.os_info.csmiDeviceData, nullptr);
    EXPECT_EQ(sas.os_info.fileDescriptor, -1);
    EXPECT_EQ(host.open_Descriptors(), open - 1);
}
} // namespace

namespace
{
// ---- Count, list and attachment ---------------------------------------------------

class CsmiList : public Csmi
{
protected:
    // Head of the list of handles to scan. The count and list routines get its address and take
    // over the entries they handle, leaving null when nothing remains; the destructor frees
    // whatever is left after a test.
    raidHandleToScan* list = nullptr;
    ~CsmiList() override { delete_RAID_List(list); }

    uint32_t count(std::string* printed = nullptr)
    {
        list = add_RAID_Handle(nullptr, NODE, RAID_HINT_CSMI);
        uint32_t found = 0;
        // The output is always captured, so a warning does not end up in the test log. A test that
        // wants to check the text passes a string for it.
        const std::string text = captured([&] { EXPECT_EQ(get_CSMI_RAID_Device_Count(&found, 0, &list), STATUS_SUCCESS); });
        if (printed != nullptr)
        {
            *printed = text;
        }
        return found;
    }

    std::vector<std::string> listed(opStatus expected, uint32_t records = 4)
    {
        list = add_RAID_Handle(nullptr, NODE, RAID_HINT_CSMI);
        // The records start out zeroed, so an empty name marks one the routine did not fill. The
        // loop below skips those and returns the other names in the order of the records.
        std::vector<tDevice> devices(records);
        tVersionBlock version{};
        (void)set_Version_Block(&version);
        std::string ignored = captured([&] {
            // The size argument is in bytes, not records, and the version block must be filled in
            // beforehand because the records are passed together with it.
            EXPECT_EQ(get_CSMI_RAID_Device_List(devices.data(), static_cast<uint32_t>(records * sizeof(tDevice)),
                                                version, 0, &list),
                      expected);
        });
        std::vector<std::string> names;
        for (const tDevice& record : devices)
        {
            if (record.os_info.name[0] != '\0')
            {
                names.emplace_back(record.os_info.name);
            }
        }
        return names;
    }

    // The stored configurations are bodies without the 20-byte header, so the first entry is at 36
    // and not at 56. Within an entry of 136 bytes the tests use the model at 0 and the serial
    // number at 48, 40 bytes each, and the SAS address at 88, 8 bytes.
    uint8_t* member(uint32_t index) { return driver->raidConfigs[0].data() + 36 + index * 136; }
};

TEST_F(CsmiList, CountsTheMembersOfTheRaidSets)
{
    const size_t open = host.open_Descriptors();
    EXPECT_EQ(count(), 2U);
    EXPECT_EQ(list, nullptr);   // taken over
    // The count opens the controller node itself, so the number of open descriptors must be back
    // to what it was.
    EXPECT_EQ(host.open_Descriptors(), open);
}

// Members count when their configuration holds drive data (data type 0);
// drivers of CSMI 0.81 and older leave that byte undefined, so for them any
// configuration does.
TEST_F(CsmiList, MembersCountByDataTypeUnlessTheRevisionIsOld)
{
    // 0.81 is the last old revision and 0.82 the first that is trusted to fill in the byte. The
    // row 1.81 shows that the major number counts as well: a minor of 81 is old only under major
    // 0.
    const struct
    {
        uint16_t major, minor;
        uint8_t dataType;
        uint32_t members;
    } rows[] = {
        {0, 89, 0, 2}, {0, 89, 1, 0}, {0, 82, 1, 0}, {0, 81, 1, 2}, {1, 81, 1, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.major << "." << row.minor << " data type " << int(row.dataType));
        Bytes& info = driver->answers[CC_CSMI_SAS_GET_DRIVER_INFO];
        // The offsets 190 and 192 count from the start of the whole buffer. The driver's stored
        // answers begin after the header, so 20 is taken off, as it is for the data type at 36.
        memcpy(info.data() + 190 - 20, &row.major, 2);
        memcpy(info.data() + 192 - 20, &row.minor, 2);
        driver->raidConfigs[0][36 - 20] = row.dataType;
        EXPECT_EQ(count(), row.members);
    }
}

TEST_F(CsmiList, RoomForAtMost240DrivesPerSet)
{
    // The configuration buffer holds 136 bytes per drive of the set's maximum
    // and 192 more; a set lists at most 240 drives, so a driver's larger
    // maximum (here one whose 32-bit size would wrap to 208) gets room for 240.
    const struct
    {
        uint32_t maxPerSet;
        uint32_t bodyLength;   // the request header's Length: buffer bytes after its 20
    } rows[] = {
        {8, 136 * 8 + 192 - 20},
        {240, 136 * 240 + 192 - 20},
        {241, 136 * 240 + 192 - 20},
        {0x01E1E1E2, 136 * 240 + 192 - 20},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.maxPerSet);
        Bytes& info = driver->answers[CC_CSMI_SAS_GET_RAID_INFO];
        memcpy(info.data() + 4, &row.maxPerSet, 4);
        // The log is cleared for each row so that the two requests counted below, one from
        // counting and one from listing, belong to this maximum.
        driver->requests.clear();
        for (const bool listing : {false, true})
        {
            if (listing)
            {
                EXPECT_EQ(listed(STATUS_FAILURE).size(), 2U);
            }
            else
            {
                EXPECT_EQ(count(), 2U);
            }
        }
        size_t configs = 0;
        for (const auto& request : driver->requests)
        {
            if (request.code == CC_CSMI_SAS_GET_RAID_CONFIG)
            {
                ++configs;
                EXPECT_EQ(request.header.Length, row.bodyLength);
            }
        }
        EXPECT_EQ(configs, 2U);
    }
}

TEST_F(CsmiList, AFailingConfigurationRequestEndsTheWalkOfTheSets)
{
    // Five sets, none of whose configurations the driver gives: one request each.
    const uint32_t sets = 5;
    // The number of sets is the first field of the RAID info body. Without the early end of the
    // walk, five sets would cause five configuration requests.
    memcpy(driver->answers[CC_CSMI_SAS_GET_RAID_INFO].data(), &sets, 4);
    driver->returnCodes[CC_CSMI_SAS_GET_RAID_CONFIG] = 3;   // invalid parameter
    const auto configRequests = [&] {
        return std::count_if(driver->requests.begin(), driver->requests.end(),
                             [](const auto& request) { return request.code == CC_CSMI_SAS_GET_RAID_CONFIG; });
    };
    (void)count();
    EXPECT_EQ(configRequests(), 1);
    driver->requests.clear();
    // The list is freed before listed() puts a new one in its place, so entries the count may have
    // left are not lost. The log was cleared too, which makes the second check cover the listing
    // alone.
    delete_RAID_List(list);
    (void)listed(STATUS_FAILURE);
    EXPECT_EQ(configRequests(), 1);
}

TEST_F(CsmiList, AnIncompleteConfigurationFallsBackToThePhys)
{
    // One member whose serial number the driver left empty: the PHYs show two drives.
    driver->raidConfigs[0][35 - 20] = 1;
    // Offset 48 is the serial number in the drive entry. Without it the member cannot be
    // identified for certain, so the count no longer relies on the configuration, which now claims
    // one drive, and takes the two drives seen on the PHYs.
    memset(member(0) + 48, 0, 40);
    std::string printed;
    EXPECT_EQ(count(&printed), 2U);
    EXPECT_EQ(printed,
              "WARNING: Possible duplicate devices found due to incomplete RAID config response from CSMI driver\n");
    // Both drives were sent commands, since on this path their identities have to come from the
    // drives themselves.
    EXPECT_FALSE(sas_Drive().log.empty());
    EXPECT_FALSE(sata_Drive().log.empty());
}

TEST_F(CsmiList, ListsTheMembersByTheirSasAddressesAndClosesTheController)
{
    const size_t open = host.open_Descriptors();
    // The handles never open a drive: every record is a failure.
    EXPECT_EQ(listed(STATUS_FAILURE), (std::vector<std::string>{"csmi:0:0:0:0", "csmi:0:1:0:0"}));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(host.open_Descriptors(), open);
    EXPECT_TRUE(sas_Drive().log.empty());   // matched by address: nothing asked
    // With room for a single record the second member must be left out and not written past the
    // end of the array.
    EXPECT_EQ(listed(STATUS_FAILURE, 1), (std::vector<std::string>{"csmi:0:0:0:0"}));
}

TEST_F(CsmiList, WithoutAddressesDrivesMatchByExactModelAndSerial)
{
    // Zeroing the SAS addresses of both members, at offset 88, takes away the direct match. The
    // drives behind the PHYs must now be asked for model and serial number, which is why the SATA
    // drive's log is no longer empty.
    memset(member(0) + 88, 0, 8);
    memset(member(1) + 88, 0, 8);
    EXPECT_EQ(listed(STATUS_FAILURE), (std::vector<std::string>{"csmi:0:0:0:0", "csmi:0:1:0:0"}));
    EXPECT_FALSE(sata_Drive().log.empty());

    // A model that is only part of the drive's matches nothing, nor does a serial that is.
    memset(member(1), 0, 40);
    memcpy(member(1), "ZQ4000VN006", 11);
    memset(member(0) + 48, 0, 40);
    memcpy(member(0) + 48, "SASTEST0", 8);
    const std::vector<std::string> names = listed(STATUS_FAILURE);
    EXPECT_EQ(std::count(names.begin(), names.end(), "csmi:0:1:0:0"), 0) << names.size();
    EXPECT_EQ(std::count(names.begin(), names.end(), "csmi:0:0:0:0"), 0) << names.size();
}

// The identity of an SSP drive asked behind a PHY is read only from the bytes
// that came back: a model (INQUIRY bytes 8-31) or a serial number page that
// did not come back whole is empty and matches nothing, never the zeros or
// spaces of the buffer. The drive's serial page here carries trailing
// blanks, so a page one byte short would still read as the serial once
// trimmed.
TEST_F(CsmiList, AnSspIdentityIsReadOnlyFromTheBytesThatCameBack)
{
    memset(member(0) + 88, 0, 8);
    memset(member(1) + 88, 0, 8);
    // Nine characters and three blanks make 12, and with the 4-byte page header the page is 16
    // bytes long. That is why a limit of 31 or 32 bytes cuts the standard INQUIRY but leaves this
    // page whole.
    const std::string serial = "SASTEST01   ";
    Bytes serialPage = {0x00, 0x80, 0x00, static_cast<uint8_t>(serial.size())};
    serialPage.insert(serialPage.end(), serial.begin(), serial.end());
    sas_Drive().spec.vpdPages[0x80] = serialPage;
    const struct
    {
        const char* name;
        std::optional<sim::FaultRule> fault;
        bool matched;
    } rows[] = {
        {"whole answers", std::nullopt, true},
        // Standard INQUIRY cut inside its fields; the serial page (16 bytes) stays whole.
        {"INQUIRY one byte short of the vendor", sim::short_Transfer_Fault(15), false},
        {"INQUIRY one byte short of the product", sim::short_Transfer_Fault(31), false},
        {"INQUIRY through the product", sim::short_Transfer_Fault(32), true},
        // One byte short: the INQUIRY keeps bytes 8-31, the serial page loses its last byte.
        {"serial page one byte short", sim::one_Byte_Short_Fault(), false},
        {"headers only", sim::header_Only_Fault(), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Faults stay with the drive until they are removed, so each row starts by clearing those
        // of the row before.
        sas_Drive().faults.clear();
        if (row.fault.has_value())
        {
            // 12h is INQUIRY, the command used for the standard data and for the serial number
            // page alike, so one rule applies to both answers. The limits decide which of the two
            // comes back short.
            sas_Drive().add_Fault(sim::FaultRule(*row.fault).on_Scsi(0x12));
        }
        const std::vector<std::string> names = listed(STATUS_FAILURE);
        EXPECT_EQ(std::count(names.begin(), names.end(), "csmi:0:0:0:0"), row.matched ? 1 : 0);
        // The fault rule belongs to the SAS drive. The SATA drive must be found in every row,
        // which shows that one unreadable drive does not end the listing for the others.
        EXPECT_EQ(std::count(names.begin(), names.end(), "csmi:0:1:0:0"), 1);   // the SATA drive by its identify
        delete_RAID_List(list);
        // The pointer is reset after the list is freed, because the destructor frees it again and
        // must then find null.
        list = nullptr;
    }
}

// A drive opened through its own node and found in no RAID set is matched
// behind the PHYs by vendor, product and serial number: each only from the
// INQUIRY bytes that came back, and each whole (here the vendor fills its 8
// bytes, and one product its 16).
TEST_F(CsmiList, JbodPhyWalkReadsVendorAndProductOnlyFromTheBytesThatCameBack)
{
    // Code 2014 maps to NOT_SUPPORTED, so the driver cannot name the drive's address and the
    // search has to go on without it.
    driver->returnCodes[CC_CSMI_SAS_GET_DEVICE_ADDRESS] = 2014;
    const std::string vendor = "KORVANE1";
    std::copy(vendor.begin(), vendor.end(), sas_Drive().spec.inquiry.begin() + 8);
    // Commands of the walk go through the controller to the PHY being looked at.
    auto record = sim::new_Device_Record();
    // The record borrows the fixture's descriptor for the controller. Being a RAID interface with
    // send_CSMI_IO as its issue routine, it can have its commands sent to whichever PHY the walk
    // is looking at.
    record->os_info.fileDescriptor = fd;
    record->drive_info.interfaceType = RAID_INTERFACE;
    record->drive_info.driveType = SCSI_DRIVE;
    record->issue_io = send_CSMI_IO;
    strcpy(record->drive_info.T10_vendor_ident, vendor.c_str());
    strcpy(record->drive_info.serialNumber, "SASTEST01");
    const std::string padded = "ZQ4000NE0001";
    const std::string full = "ZQ4000NE0001ABCD";
    const struct
    {
        const char* name;
        // The rows hold references, so the two strings above must outlive the table. Vendor and
        // product end at byte 32 of the INQUIRY data: 31 bytes lose the last byte of the product
        // and 16 bytes have the vendor alone, and neither may match.
        const std::string& product;
        std::optional<sim::FaultRule> fault;
        bool matched;
    } rows[] = {
        {"whole answers", padded, std::nullopt, true},
        {"a product of 16 characters", full, std::nullopt, true},
        {"one byte short of the vendor", padded, sim::short_Transfer_Fault(15), false},
        {"through the vendor", padded, sim::short_Transfer_Fault(16), false},
        {"one byte short of the product", padded, sim::short_Transfer_Fault(31), false},
        {"through the product", padded, sim::short_Transfer_Fault(32), true},
        {"headers only", padded, sim::header_Only_Fault(), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::string field = row.product;
        // INQUIRY fields are padded with blanks to their full width while the record has the bare
        // name, so the comparison must ignore the padding. With 16 characters there is no padding
        // and no terminator either, and the product must be read no further than its field.
        field.resize(16, ' ');
        std::copy(field.begin(), field.end(), sas_Drive().spec.inquiry.begin() + 16);
        strcpy(record->drive_info.product_identification, row.product.c_str());
        sas_Drive().faults.clear();
        if (row.fault.has_value())
        {
            sas_Drive().add_Fault(sim::FaultRule(*row.fault).on_Scsi(0x12));
        }
        EXPECT_EQ(jbod_Setup_CSMI_Info(nullptr, record.get(), 0, 1, 0, 2, 0),
                  row.matched ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED);
        if (row.matched)
        {
            ASSERT_NE(record->os_info.csmiDeviceData, nullptr);
            EXPECT_EQ(record->os_info.csmiDeviceData->portProtocol, CSMI_PROTOCOL_SSP);
        }
        EXPECT_EQ(record->os_info.csmiDeviceData != nullptr, row.matched);
        // A successful search allocates the attachment and hands it to the record. It is freed and
        // set to null here so that the next row's check cannot be met by an old pointer.
        delete record->os_info.csmiDeviceData;
        record->os_info.csmiDeviceData = nullptr;
    }
}

// Without a device address the drive is looked for in the RAID sets; a set
// claiming more than 240 drives is skipped.
TEST_F(CsmiList, JbodSearchSkipsASetOfMoreThan240Drives)
{
    driver->returnCodes[CC_CSMI_SAS_GET_DEVICE_ADDRESS] = 2014;
    auto record = sim::new_Device_Record();
    record->os_info.fileDescriptor = fd;
    // Here the product field has vendor and product together, because that is the form of the
    // model in the RAID configuration, the thing it is compared with.
    strcpy(record->drive_info.product_identification, "KORVANE ZQ4000NE0001");
    strcpy(record->drive_info.serialNumber, "SASTEST01");
    // The stored set really holds two entries in both cases; only the count changes. With 240 the
    // drive is found among them, with 241 the number is not a count and the set is passed over
    // even though the drive is in it.
    for (const auto& [driveCount, found] : {std::pair<uint8_t, bool>{240, true}, {241, false}})
    {
        SCOPED_TRACE(int(driveCount));
        driver->raidConfigs[0][35 - 20] = driveCount;
        EXPECT_EQ(jbod_Setup_CSMI_Info(nullptr, record.get(), 0, 1, 0, 2, 0),
                  found ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED);
        EXPECT_EQ(record->os_info.csmiDeviceData != nullptr, found);
        delete record->os_info.csmiDeviceData;
        record->os_info.csmiDeviceData = nullptr;
    }
}

TEST_F(CsmiList, JbodAttachmentOfADriveOpenedThroughItsOwnNode)
{
    // The driver knows the device address: the PHY with that address.
    Bytes address(20, 0);
    // The answer is a 20-byte body with the SAS address at offset 4, behind the four bytes that
    // named the device in the request.
    memcpy(address.data() + 4, sim::FIXTURE_SATA_DRIVE_ADDRESS.data(), 8);
    driver->answers[CC_CSMI_SAS_GET_DEVICE_ADDRESS] = address;
    auto record = sim::new_Device_Record();
    record->os_info.fileDescriptor = fd;
    EXPECT_EQ(jbod_Setup_CSMI_Info(nullptr, record.get(), 0, 1, 0, 2, 0), STATUS_SUCCESS);
    ASSERT_NE(record->os_info.csmiDeviceData, nullptr);
    // The SATA drive's address is attached to PHY 1, so its port and protocols are the ones taken
    // over. Driver type 3 belongs to rcraid, the name the fixture driver reports.
    EXPECT_EQ(record->os_info.csmiDeviceData->portIdentifier, 1);
    EXPECT_EQ(record->os_info.csmiDeviceData->portProtocol, CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP);
    EXPECT_EQ(record->os_info.csmiDeviceData->csmiKnownDriverType, 3);
    // The device dump shows the attachment.
    EXPECT_NE(captured([&] { print_Low_Level_tDevice_Info(record.get()); })
                  .find("\n=====CSMI Info=====\n\tCSMI Version: 0.89\n"),
              std::string::npos);
    delete record->os_info.csmiDeviceData;
    record->os_info.csmiDeviceData = nullptr;

    // No device address: the RAID configuration by exact model and serial number.
    driver->returnCodes[CC_CSMI_SAS_GET_DEVICE_ADDRESS] = 2014;
    // The product alone is only part of the model in the configuration, KORVANE ZQ4000NE0001, so
    // this first try must fail and leave no attachment behind. The full text then matches.
    strcpy(record->drive_info.product_identification, "ZQ4000NE0001");
    strcpy(record->drive_info.serialNumber, "SASTEST01");
    EXPECT_EQ(jbod_Setup_CSMI_Info(nullptr, record.get(), 0, 1, 0, 2, 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(record->os_info.csmiDeviceData, nullptr);
    strcpy(record->drive_info.product_identification, "KORVANE ZQ4000NE0001");
    EXPECT_EQ(jbod_Setup_CSMI_Info(nullptr, record.get(), 0, 1, 0, 2, 0), STATUS_SUCCESS);
    ASSERT_NE(record->os_info.csmiDeviceData, nullptr);
    EXPECT_EQ(record->os_info.csmiDeviceData->portProtocol, CSMI_PROTOCOL_SSP);
    delete record->os_info.csmiDeviceData;
    record->os_info.csmiDeviceData = nullptr;

    // An empty model and serial number match nothing.
    record->drive_info.product_identification[0] = '\0';
    record->drive_info.serialNumber[0] = '\0';
    // The set's first member is emptied as well, so both sides hold empty strings that would
    // compare equal. The search has to reject an empty identity before it compares, or a drive
    // without data would be taken for any blank entry.
    memset(member(0), 0, 40);
    memset(member(0) + 48, 0, 40);
    EXPECT_EQ(jbod_Setup_CSMI_Info(nullptr, record.get(), 0, 1, 0, 2, 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(record->os_info.csmiDeviceData, nullptr);
}
} // namespace
