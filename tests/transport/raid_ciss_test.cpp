// CISS against the fake CISS controller: the handle form and the tokens it
// refuses, the open of a drive by its place in REPORT PHYSICAL LUNS, the
// pass-through's limits and status mapping, the close, and the count and list
// that the device scan runs.
#include "ciss_helper.h"
#include "device_enumeration.h"
#include "device_scan.h"
#include "linux_device_open.h"
#include "raid_devices.h"
#include "scratch_dir.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_send_path.h"
#include "sim_raid_controllers.h"
#include "stdout_capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using sim::Bytes;

// One controller at sg3 with a SAS drive at place 0 and a SATA drive at place 1; the last number
// of a handle is that place. open() fills the record, send() passes one CDB to it, and
// controller.requests keeps what arrived. Comparing that log before and after a call tells a
// refusal made before sending from an answer given by the controller.
class Ciss : public testing::Test
{
protected:
    Ciss() : host(make_Test_Scratch_Dir())
    {
        sim::SimDriveSpec spec = sim::ciss_Controller_Spec();
        // The node name is fixed because attach_Controller and the handles in the tests refer to
        // it.
        spec.genericNode = "sg3";
        host.add_Drive(spec);
        host.attach_Controller("/dev/sg3", &controller);
        // The order of these two calls decides the places: the SAS drive becomes 0 and the SATA
        // drive 1.
        controller.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"));
        controller.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    }
    // The close has to happen in this body, while the host and the controller still exist. A null
    // cissDeviceData means that the open failed or that the test has closed the drive already, so
    // there is nothing left to do.
    ~Ciss() override
    {
        if (device && device->os_info.cissDeviceData != nullptr)
        {
            (void)close_Device_Handle(device.get());
        }
    }

    opStatus open(const char* handle, uint32_t verbosity = 0)
    {
        // The earlier record is dropped without being closed, so a test that has opened a drive
        // closes it before it calls this again.
        device = sim::new_Device_Record(verbosity);
        return get_Lin_Device(handle, device.get());
    }

    // One CDB through the device's issue routine.
    opStatus send(std::initializer_list<uint8_t> cdb, uint32_t dataLength, uint32_t timeout = 15)
    {
        // Both buffers are refilled for every command, so nothing left from an earlier one can
        // pass for an answer. The 0xEE bytes show which part of the sense buffer was not written.
        data.assign(dataLength, 0);
        sense.assign(SPC3_SENSE_LEN, 0xEE);
        ScsiIoCtx ctx{};
        ctx.device = device.get();
        std::copy(cdb.begin(), cdb.end(), ctx.cdb);
        // The length follows the list given by the test, so a list of 17 bytes really arrives as a
        // 17-byte CDB and can try the limit.
        ctx.cdbLength = static_cast<uint8_t>(cdb.size());
        // The length alone decides the direction: zero sends no data and a null pointer, anything
        // else is a read.
        ctx.direction = dataLength != 0 ? XFER_DATA_IN : XFER_NO_DATA;
        ctx.pdata = data.empty() ? nullptr : data.data();
        ctx.dataLength = dataLength;
        ctx.psense = sense.data();
        ctx.senseDataSize = SPC3_SENSE_LEN;
        ctx.timeout = timeout;
        return send_CISS_IO(&ctx);
    }

    sim::SimHost host;
    sim::FakeCissController controller;
    std::unique_ptr<tDevice> device;
    Bytes data;
    Bytes sense;
};

// A handle is ciss:, a node named sg, smartpqi or ciss with its number, and a drive number, parted
// by colons. A further field after the drive number is accepted, but stray characters within the
// number are not.
TEST(CissHandles, TheHandleForm)
{
    struct row
    {
        const char* handle;
        bool valid;
    };
    // The two long names bracket the size of the node name: 5 characters of "/dev/", 14 of the
    // name and the terminator make 20 bytes. The drive number is bracketed in the same way by
    // 65535 and 65536.
    const row rows[] = {
        {"ciss:sg3:2", true},
        {"ciss:sg3:2:9", true},
        {"ciss:smartpqi0:1", true},
        {"ciss:ciss0:0", true},
        {"ciss:cciss0:0", false},
        {"ciss:c0d0:1", false},
        {"ciss:sg3", false},
        {"ciss:smartpqi0:x", false},
        {"ciss:sda:1", false},
        {"ciss:sg3:1x", false},
        {"ciss:sg3:65535", true},
        {"ciss:sg3:9", true},
        {"ciss:sg3:65536", false},           // would wrap to drive 0
        {"ciss:sg3/../sda:1", false},        // leaves /dev
        {"ciss:sg..:1", false},
        {"ciss:sg345678901234:1", true},     // "/dev/" and 14 characters fill the node name
        {"ciss:sg3456789012345:1", false},   // one more would be cut
        {"sg3:1", false},
        {nullptr, false},
    };
    for (const row& r : rows)
    {
        EXPECT_EQ(parse_CISS_Handle(r.handle), r.valid) << (r.handle != nullptr ? r.handle : "null");
    }
}

TEST_F(Ciss, RefusedTokensGiveAClearErrorAndOpenNothing)
{
    // Forgets what was opened before, so that the check after the loop covers the refused handles
    // alone. A bad token has to be turned down before any node is touched.
    host.openedNodes.clear();
    for (const char* handle : {"ciss:sg3/../sda:1", "ciss:sg3456789012345:1", "ciss:sg3:65536", "ciss:sg3"})
    {
        std::string printed;
        printed = captured([&] { EXPECT_EQ(open(handle), STATUS_FAILURE) << handle; });
        // rfind with start position 0 works as a prefix test: it gives 0 only if the text begins
        // with the phrase. The reason that follows the colon is left open here because it depends
        // on the handle.
        EXPECT_EQ(printed.rfind(std::string("The handle ") + handle + " is not a CISS handle: ", 0), 0U) << printed;
        EXPECT_EQ(device->os_info.cissDeviceData, nullptr);
    }
    EXPECT_TRUE(host.openedNodes.empty());
    // The verbosity is 0 in this call, so the message reaches even a quiet caller.
    EXPECT_EQ(captured([&] { (void)open("ciss:sg3/../sda:1"); }),
              "The handle ciss:sg3/../sda:1 is not a CISS handle: the device name may not hold \"/\" or \"..\".\n");
}

TEST_F(Ciss, OpensTheDriveOfItsPlaceInTheLunList)
{
    ASSERT_EQ(open("ciss:sg3:1"), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.interfaceType, RAID_INTERFACE);
    // Both names carry the full handle rather than the node, since sg3 alone would not tell the
    // two drives apart.
    EXPECT_STREQ(device->os_info.name, "ciss:sg3:1");
    EXPECT_STREQ(device->os_info.friendlyName, "ciss:sg3:1");
    EXPECT_STREQ(device->drive_info.product_identification, "ZQ4000VN006-3CW101");
    EXPECT_STREQ(device->drive_info.serialNumber, "ZA1TEST01");
    EXPECT_TRUE(device->drive_info.passThroughHackSet.FDMA);
    ASSERT_GE(controller.requests.size(), 2U);
    // The open starts by asking the controller itself for its list, which is why the address is
    // eight zero bytes.
    const auto& report = controller.requests[0];
    EXPECT_EQ(report.lun, Bytes(8, 0));
    // Bytes 6 to 9 hold the allocation length, high byte first: 0x2008 is 8200, an 8-byte header
    // and room for 1024 entries of 8 bytes.
    EXPECT_EQ(report.cdb, Bytes({0xC3, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x08, 0, 0}));
    EXPECT_EQ(report.type, CISS_TYPE_READ);
    EXPECT_EQ(report.bufferSize, 8200U);
    // After the list, each request carries the address found at place 1, so the identification
    // goes to the drive and not to the controller.
    for (size_t index = 1; index < controller.requests.size(); ++index)
    {
        EXPECT_EQ(controller.requests[index].lun, controller.lunAddresses[1]);
    }
    // Opening place 1 must send nothing to the drive at place 0.
    EXPECT_TRUE(controller.drives[0]->log.empty());
    EXPECT_FALSE(controller.drives[1]->log.empty());
    EXPECT_EQ(close_Device_Handle(device.get()), STATUS_SUCCESS);
    // The null pointer also tells the fixture's destructor that there is nothing left to close.
    EXPECT_EQ(device->os_info.cissDeviceData, nullptr);
    EXPECT_EQ(device->os_info.fileDescriptor, -1);
    EXPECT_EQ(host.open_Descriptors(), 0U);
}

TEST_F(Ciss, DrivesThatAreNotThereAndNodesThatAreNoController)
{
    EXPECT_EQ(open("ciss:sg3:2"), STATUS_NOT_SUPPORTED);   // two drives: 0 and 1
    EXPECT_EQ(device->os_info.cissDeviceData, nullptr);
    // The node was opened before the place turned out to be empty, so the failing open has to
    // close it again and reset the descriptor.
    EXPECT_EQ(device->os_info.fileDescriptor, -1);
    // Place 0 does exist, so it is only the format reported with the list that makes this open
    // fail.
    controller.listFormat = 1;
    EXPECT_EQ(open("ciss:sg3:0"), STATUS_NOT_SUPPORTED);
    controller.listFormat = 0;
    // The node still opens, but without an answer to the PCI query it is not accepted as a CISS
    // controller.
    controller.answersPciInfo = false;
    EXPECT_EQ(open("ciss:sg3:0"), STATUS_NOT_SUPPORTED);
    // sg9 was never added to the host, so here the open of the node itself fails, which has a
    // status of its own.
    EXPECT_EQ(open("ciss:sg9:0"), STATUS_FILE_OPEN_ERROR);
    EXPECT_EQ(device->os_info.cissDeviceData, nullptr);
    EXPECT_EQ(host.open_Descriptors(), 0U);
}

TEST_F(Ciss, PassthroughLimitsTimeoutsAndStatuses)
{
    ASSERT_EQ(open("ciss:sg3:0"), STATUS_SUCCESS);
    // Taken after the open, because the open sends requests too.
    const size_t before = controller.requests.size();
    EXPECT_EQ(send({0x28, 0, 0, 0, 0, 0, 0, 0, 0x89, 0}, 70000), STATUS_OS_COMMAND_NOT_AVAILABLE);
    // 128 blocks of 512 bytes are 65536, one more than a 16-bit buffer size can hold; cut to 16
    // bits it would become 0. The command is refused instead, and the controller never sees it.
    EXPECT_EQ(send({0x28, 0, 0, 0, 0, 0, 0, 0, 0x80, 0}, 65536), STATUS_OS_COMMAND_NOT_AVAILABLE);
    EXPECT_EQ(controller.requests.size(), before);
    // A CDB of up to 16 bytes goes; 17 do not.
    const std::initializer_list<uint8_t> sixteen = {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(send(sixteen, 512), STATUS_SUCCESS);
    EXPECT_EQ(controller.requests.back().cdb.size(), 16U);
    const size_t sent = controller.requests.size();
    EXPECT_EQ(send({0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 512), STATUS_OS_COMMAND_NOT_AVAILABLE);
    EXPECT_EQ(controller.requests.size(), sent);
    (void)send({0x28, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0}, 65535);
    // The largest length that still goes. It is the caller's buffer length that is sent, not one
    // worked out from the CDB, whose 127 blocks come to 65024.
    EXPECT_EQ(controller.requests.back().bufferSize, 65535U);
    (void)send({0x00, 0, 0, 0, 0, 0}, 0, 0);
    // A timeout of 0 is replaced by 15.
    EXPECT_EQ(controller.requests.back().timeout, 15);
    EXPECT_EQ(controller.requests.back().type, CISS_TYPE_NO_DATA);
    (void)send({0x00, 0, 0, 0, 0, 0}, 0, 70000);
    // 70000 is held at the largest 16-bit value. Plain truncation would have turned it into 4464.
    EXPECT_EQ(controller.requests.back().timeout, 65535);

    // The big pass-through carries up to 128000 bytes and 16 CDB bytes.
    struct Big
    {
        uint8_t cdbLength;
        uint32_t dataLength;
        bool sent;
    };
    // The first case sits on both limits, and each of the others breaks just one, so a refusal can
    // be put down to the data length or to the CDB length.
    for (const Big& b : {Big{16, 128000, true}, Big{16, 128001, false}, Big{17, 512, false}})
    {
        std::vector<uint8_t> buffer(b.dataLength, 0);
        ScsiIoCtx ctx{};
        ctx.device = device.get();
        ctx.cdb[0] = 0x88;
        ctx.cdb[13] = 1;
        ctx.cdbLength = b.cdbLength;
        ctx.direction = XFER_DATA_IN;
        ctx.pdata = buffer.data();
        ctx.dataLength = b.dataLength;
        ctx.timeout = 15;
        const size_t asked = controller.requests.size();
        // Called directly, because send_CISS_IO refuses transfers of this size.
        const opStatus status = ciss_Big_Passthrough(&ctx);
        EXPECT_EQ(controller.requests.size(), asked + (b.sent ? 1 : 0)) << b.dataLength;
        if (b.sent)
        {
            EXPECT_TRUE(controller.requests.back().big);
            EXPECT_EQ(controller.requests.back().bufferSize, b.dataLength);
        }
        else
        {
            EXPECT_EQ(status, STATUS_OS_COMMAND_NOT_AVAILABLE);
        }
    }

    // The drive's CHECK CONDITION comes back as sense with success; BUSY is a failure.
    controller.drives[0]->add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x00).times(1));
    EXPECT_EQ(send({0x00, 0, 0, 0, 0, 0}, 0), STATUS_SUCCESS);
    // In fixed-format sense the key is the low half of byte 2 and the additional code is byte 12,
    // so 5 and 0x24 are the values given to the fault above.
    EXPECT_EQ(sense[2] & 0x0F, 0x05);
    EXPECT_EQ(sense[12], 0x24);
    // Forced statuses stay until they are overwritten, so each of the sends below gets the one set
    // last. The SCSI status of 0x08 counts only together with the target status: the later cases
    // leave it in place and still map to results of their own.
    controller.forcedCommandStatus = CISS_CMD_TARGET_STATUS;
    controller.forcedScsiStatus = 0x08;
    EXPECT_EQ(send({0x00, 0, 0, 0, 0, 0}, 0), STATUS_OS_PASSTHROUGH_FAILURE);
    controller.forcedCommandStatus = CISS_CMD_TIMEOUT;
    EXPECT_EQ(send({0x00, 0, 0, 0, 0, 0}, 0), STATUS_COMMAND_TIMEOUT);
    controller.forcedCommandStatus = CISS_CMD_INVALID;
    // Raised only for this last command, because its whole trace is compared word for word.
    device->verbosityLevel = 3;
    EXPECT_EQ(captured([&] { EXPECT_EQ(send({0x00, 0, 0, 0, 0, 0}, 0), STATUS_OS_COMMAND_BLOCKED); }),
              "Sending CISS Passthrough command\n"
              "CISS Invalid\n"
              "\toffense_size  = 0\n"
              "\toffense_num   = 0\n"
              "\toffense_value = 0\n"
              "Ciss Passthrough returning: OS COMMAND BLOCKED\n\n");
}

// The controller's residual count is what the drive did not send: a decoder
// reads the bytes that came back and no more, and a page cut before its
// header is no page.
TEST_F(Ciss, TheControllersResidualBoundsTheReturnedBytes)
{
    ASSERT_EQ(open("ciss:sg3:0"), STATUS_SUCCESS);
    // Each pair gives the bytes the drive sends and the bytes a decoder may then see. -1 adds no
    // fault, so the full 96-byte answer comes back; 0 is a real case in which the command succeeds
    // and returns nothing.
    const std::pair<int, size_t> inquiries[] = {{-1, 96}, {36, 36}, {95, 95}, {0, 0}};
    for (const auto& [cut, returned] : inquiries)
    {
        SCOPED_TRACE(cut);
        if (cut >= 0)
        {
            // The fault is used up by this one INQUIRY, opcode 0x12, so the next round starts with
            // a drive that answers in full.
            controller.drives[0]->add_Fault(
                sim::short_Transfer_Fault(static_cast<uint32_t>(cut)).on_Scsi(0x12).times(1));
        }
        Bytes inquiry(255, 0);
        EXPECT_EQ(scsi_Inquiry(device.get(), inquiry.data(), 255, 0, false, false), STATUS_SUCCESS);
        // The record keeps the length that was asked for, so this field does not say how much
        // arrived. That takes the residual: with 36 bytes sent it is 219, and 255 - 219 = 36.
        EXPECT_EQ(device->drive_info.lastCommandDataLength, 255U);
        EXPECT_EQ(scsi_Returned_Data(device.get(), inquiry.data(), 255).size(), returned);
    }
    // The unit serial number page: its header whole, then one byte short of it.
    for (const auto& [cut, status] : {std::pair<uint32_t, opStatus>{4, STATUS_SUCCESS}, {3, STATUS_FAILURE}})
    {
        SCOPED_TRACE(cut);
        controller.drives[0]->add_Fault(sim::short_Transfer_Fault(cut).on_Scsi(0x12).times(1));
        Bytes page(255, 0);
        EXPECT_EQ(scsi_Inquiry(device.get(), page.data(), 255, 0x80, true, false), STATUS_SUCCESS);
        scsiPageView view{};
        // Four bytes are exactly the page header, so the page is recognised, but the serial number
        // it announces is missing and the view is not whole. With three bytes the page length
        // cannot be read in full, and the view is refused.
        EXPECT_EQ(scsi_Vpd_Page_View(scsi_Returned_Data(device.get(), page.data(), 255), 0x80, &view), status);
        EXPECT_FALSE(view.whole);
    }
}

TEST_F(Ciss, AFailedCloseKeepsTheDescriptorAndItsAttachment)
{
    ASSERT_EQ(open("ciss:sg3:0"), STATUS_SUCCESS);
    // Copied before the close so that the record can be compared with it afterwards.
    const int fd = device->os_info.cissDeviceData->cissHandle;
    ASSERT_EQ(os_Close_Node(fd), 0);   // gone behind the record's back: its close fails
    EXPECT_EQ(close_Device_Handle(device.get()), STATUS_FAILURE);
    // After a failed close the attachment and both copies of the descriptor stay as they were, so
    // the record still says what it was holding.
    ASSERT_NE(device->os_info.cissDeviceData, nullptr);
    EXPECT_EQ(device->os_info.cissDeviceData->cissHandle, fd);
    EXPECT_EQ(device->os_info.fileDescriptor, fd);
    // The descriptor is gone already, so only the memory is left to free. Clearing the pointer
    // keeps the fixture's destructor from trying the close again.
    delete device->os_info.cissDeviceData;
    device->os_info.cissDeviceData = nullptr;
}

TEST_F(Ciss, CountAndListOfTheControllersOnAList)
{
    // The list goes in by address. The call removes the entries it has dealt with, so the caller's
    // pointer is null once none remain, and the caller frees only what is left.
    raidHandleToScan* list = add_RAID_Handle(nullptr, "sg3", RAID_HINT_CISS);
    uint32_t count = 0;
    EXPECT_EQ(get_CISS_RAID_Device_Count(&count, 0, &list), STATUS_SUCCESS);
    EXPECT_EQ(count, 2U);
    EXPECT_EQ(list, nullptr);   // taken over
    EXPECT_EQ(host.open_Descriptors(), 0U);

    // The count is what the list length names, as far as the 8200-byte
    // answer holds entries (1024).
    for (const auto& [claimed, counted] : {std::pair<uint32_t, uint32_t>{1023 * 8, 1023}, {1024 * 8, 1024},
                                           {1025 * 8, 1024}, {UINT32_MAX, 1024}})
    {
        // The fake still has two drives; only the length in the list header changes. 8200 bytes
        // less the 8-byte header leave 8192, or 1024 entries, so a claim of 1025 entries or of
        // UINT32_MAX must stop there instead of reading past the answer.
        controller.claimedListLength = claimed;
        list = add_RAID_Handle(nullptr, "sg3", RAID_HINT_CISS);
        EXPECT_EQ(get_CISS_RAID_Device_Count(&count, 0, &list), STATUS_SUCCESS);
        EXPECT_EQ(count, counted) << claimed;
    }
    // Back to the real length, so that the opens below work from a list of two drives.
    controller.claimedListLength.reset();

    // An array of one record opens only drive 0.
    list = add_RAID_Handle(nullptr, "/dev/sg3", RAID_HINT_CISS);
    tVersionBlock version{};
    (void)set_Version_Block(&version);
    auto record = sim::new_Device_Record();
    // The size in bytes sets how many records fit. Here that is one, so the second drive is left
    // out and the call still succeeds. The list entry may carry the /dev/ prefix, but the handle
    // built from it does not.
    EXPECT_EQ(get_CISS_RAID_Device_List(record.get(), sizeof(tDevice), version, 0, &list), STATUS_SUCCESS);
    EXPECT_STREQ(record->os_info.name, "ciss:sg3:0");
    EXPECT_STREQ(record->drive_info.product_identification, "ZQ4000NE0001");
    EXPECT_EQ(list, nullptr);
    // This record is not the fixture's device, so the destructor would not close it. Closing it
    // also frees it for the call further down.
    EXPECT_EQ(close_Device_Handle(record.get()), STATUS_SUCCESS);

    // A node that is no CISS controller stays on the list; nothing tried is no failure.
    controller.answersPciInfo = false;
    list = add_RAID_Handle(nullptr, "sg3", RAID_HINT_CISS);
    EXPECT_EQ(get_CISS_RAID_Device_Count(&count, 0, &list), STATUS_SUCCESS);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(get_CISS_RAID_Device_List(record.get(), sizeof(tDevice), version, 0, &list), STATUS_SUCCESS);
    // An entry that was not taken over still belongs to the caller, so the test has to free it.
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->handle, "sg3");
    delete_RAID_List(list);
    EXPECT_EQ(host.open_Descriptors(), 0U);
}

// Builds one expected line of the scan's table. The widths have to match those the scan prints
// with; a value longer than its column is not cut but pushes the following ones to the right.
std::string row(const char* vendor, const char* handle, const char* model, const char* serial, const char* revision)
{
    char text[256];
    snprintf(text, sizeof(text), "%-8s %-12s %-23s %-22s %-10s\n", vendor, handle, model, serial, revision);
    return text;
}

TEST(CissScan, TheScanListsTheDrivesBehindACissController)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    // Added first, this disk becomes sg0 and the controller sg1, which is where the handle
    // ciss:sg1:0 comes from.
    host.add_Drive(sim::sata_Drive("ZQ500VN001-2ZH1", "ZB2TEST02", "SU01"));
    host.add_Drive(sim::ciss_Controller_Spec());
    sim::FakeCissController controller;
    host.attach_Controller("/dev/sg1", &controller);
    controller.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));

    uint32_t count = 0;
    EXPECT_EQ(get_Device_Count(&count, 0), STATUS_SUCCESS);
    // The disk, the controller's own node and the drive behind it are each counted.
    EXPECT_EQ(count, 3U);
    const std::string printed = captured([] { scan_And_Print_Devs(0, 0); });
    // The drive behind the controller is listed after the host's own nodes, under the handle that
    // opens it.
    EXPECT_EQ(printed, row("Vendor", "Handle", "Model Number", "Serial Number", "FwRev") +
                           row("ATA", "/dev/sg0", "ZQ500VN001-2ZH1", "ZB2TEST02", "SU01") +
                           row("ZQRAID", "/dev/sg1", "RC4400", "CTRL0001", "7.00") +
                           row("ATA", "ciss:sg1:0", "ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    EXPECT_EQ(host.open_Descriptors(), 0U);
}
} // namespace
