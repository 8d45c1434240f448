// The NVMe status table, the dispatcher and the NVMe builders against a
// scripted Linux NVMe driver.
#include "nvme_cmds.h"
#include "nvme_discovery.h"
#include "nvme_status_text.h"

#include "scripted_nvme.h"

#include <linux/nvme_ioctl.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Packs the fields where the driver reports them in completion dword 3: Do Not Retry in bit 31,
// More in bit 30, the code type from bit 25 and the code from bit 17. For example dword3(2, 0x85,
// true) is 80000000h + 04000000h + 010A0000h = 850A0000h. The bits below 17 stay zero, so a
// comparison with a recorded status also requires them to be zero.
uint32_t dword3(uint8_t statusCodeType, uint8_t statusCode, bool doNotRetry = false, bool more = false)
{
    return (doNotRetry ? UINT32_C(1) << 31 : 0) | (more ? UINT32_C(1) << 30 : 0) |
           (static_cast<uint32_t>(statusCodeType) << 25) | (static_cast<uint32_t>(statusCode) << 17);
}

TEST(NvmeStatus, CompletionsMapToTheirTextAndStatus)
{
    // One completion and the two answers expected for it. The status and the row come from
    // separate calls, so a pair without a row is still expected to give STATUS_UNKNOWN.
    struct Case
    {
        uint8_t sct;
        uint8_t sc;
        opStatus status;
        const char* text;   // null: no row
    };
    // A nonzero code need not be an error: 1/0Bh and 1/12h report that a firmware activation still
    // needs something, and both count as STATUS_SUCCESS. 0/17h and 7/00h have no row.
    const Case cases[] = {
        {0, 0x00, STATUS_SUCCESS, "Success"},
        {0, 0x02, STATUS_NOT_SUPPORTED, "Invalid Field in Command"},
        {0, 0x15, STATUS_DEVICE_ACCESS_DENIED, "Operation Denied"},
        {0, 0x1D, STATUS_IN_PROGRESS, "Sanitize In Progress"},
        {0, 0x21, STATUS_ABORTED, "Command Interrupted"},
        {0, 0x80, STATUS_FAILURE, "LBA Out Of Range"},
        {0, 0x17, STATUS_UNKNOWN, nullptr},
        {1, 0x0B, STATUS_SUCCESS, "Firmware Activation Requires Conventional Reset"},
        {1, 0x12, STATUS_SUCCESS, "Firmware Activation Requires Max Time Violation"},
        {1, 0x1D, STATUS_IN_PROGRESS, "Device Self Test In Progress"},
        {1, 0x23, STATUS_NOT_SUPPORTED, "Sanitize Prohibited While Persistent Memory Region is Enabled"},
        {1, 0xBF, STATUS_FAILURE, "Invalid Zone State Transition"},
        {2, 0x86, STATUS_DEVICE_ACCESS_DENIED, "Access Denied"},
        {2, 0x81, STATUS_FAILURE, "Unrecovered Read Error"},
        {3, 0x71, STATUS_ABORTED, "Command Aborted By Host"},
        {7, 0x00, STATUS_UNKNOWN, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.sct) << "/" << std::hex << int(c.sc));
        // DNR and More do not change the lookup.
        const uint32_t dw3 = dword3(c.sct, c.sc, true, true);
        EXPECT_EQ(get_NVMe_Status_Result(dw3), c.status);
        const nvmeStatus* row = get_NVMe_Status(dw3);
        if (c.text == nullptr)
        {
            EXPECT_EQ(row, nullptr);
        }
        else
        {
            // An ASSERT, because the next line dereferences the row; an EXPECT would go on and
            // read through null.
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->description, c.text);
        }
    }

    // Every row is found by the binary search, so the table is in order.
    int found = 0;
    // Walks the whole key space, 8 code types (3 bits) by 256 codes (8 bits), so 2048 lookups. A
    // row out of order can be missed by the search and lowers the count.
    for (uint32_t sct = 0; sct < 8; ++sct)
    {
        for (uint32_t sc = 0; sc < 256; ++sc)
        {
            found += get_NVMe_Status(dword3(static_cast<uint8_t>(sct), static_cast<uint8_t>(sc))) != nullptr ? 1 : 0;
        }
    }
    // The count is of type and code pairs that resolve, so it has to be changed together with the
    // table whenever a row with a new pair is added or one is removed.
    EXPECT_EQ(found, 118);
}

TEST(NvmeStatus, FieldsAndOpcodeNames)
{
    // Both flags start as the opposite of what is expected, so a call that writes nothing cannot
    // pass.
    bool dnr = false;
    bool more = true;
    uint8_t sct = 0;
    uint8_t sc = 0;
    get_NVMe_Status_Fields(dword3(2, 0x85, true, false), &dnr, &more, &sct, &sc);
    EXPECT_TRUE(dnr);
    EXPECT_FALSE(more);
    EXPECT_EQ(sct, 2);
    EXPECT_EQ(sc, 0x85);
    // Dword 0 has Do Not Retry clear, so the true left over from the call above shows that one
    // null pointer stops the other outputs from being written too.
    get_NVMe_Status_Fields(0, &dnr, nullptr, &sct, &sc);   // a null output: nothing written
    EXPECT_TRUE(dnr);

    EXPECT_STREQ(get_NVMe_Opcode_Name(true, 0x06), "Identify");
    EXPECT_STREQ(get_NVMe_Opcode_Name(true, 0x84), "Sanitize");
    EXPECT_STREQ(get_NVMe_Opcode_Name(false, 0x02), "Read");
    EXPECT_STREQ(get_NVMe_Opcode_Name(false, 0x15), "Reservation Release");
    // 06h is Identify in the admin set but has no name in the NVM set, so the first argument must
    // pick the table before the opcode is looked up.
    EXPECT_STREQ(get_NVMe_Opcode_Name(false, 0x06), "Unknown");
}

TEST(NvmeStatus, CompletionPrinterNamesTypeAndCode)
{
    // Zeroing leaves the valid flags of DW1 and DW2 false, and it is the flag, not the value, that
    // makes the printer write "Unavailable from OS".
    nvmeCmdCtx cmd{};
    cmd.commandCompletionData.dw0Valid = true;
    cmd.commandCompletionData.dw0 = 0x1234;
    cmd.commandCompletionData.dw3Valid = true;
    // 80000000h for Do Not Retry plus 7 << 25 = 0E000000h gives the 8E000000h expected below. For
    // type 7 the code is also printed as vendor specific, although the table has no row for it.
    cmd.commandCompletionData.dw3 = dword3(7, 0x00, true, false);
    testing::internal::CaptureStdout();
    print_NVMe_Cmd_Result_Verbose(&cmd);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "NVM Command Completion:\n"
              "\tCommand Specific (DW0): 1234h\n"
              "\tReserved (DW1): Unavailable from OS\n"
              "\tSQ ID & SQ Head Ptr (DW2): Unavailable from OS\n"
              "\tStatus & CID (DW3): 8E000000h\n"
              "\t\tDo Not Retry: True\n"
              "\t\tMore: False\n"
              "\t\tStatus Code Type: Vendor Specific (7h)\n"
              "\t\tStatus Code: Vendor Specific (0h)\n"
              "\n");

    // A generic code without a row is printed as Unknown with its number, unlike the vendor
    // specific type above.
    cmd.commandCompletionData.dw3 = dword3(0, 0x17);
    testing::internal::CaptureStdout();
    print_NVMe_Cmd_Result_Verbose(&cmd);
    const std::string unknown = testing::internal::GetCapturedStdout();
    EXPECT_NE(unknown.find("\t\tStatus Code Type: Generic Command Status (0h)\n\t\tStatus Code: Unknown (17h)\n"),
              std::string::npos);
}

TEST(NvmeStatus, CommandPrinterShowsTheSubmissionEntry)
{
    // Zeroed first, so every field not set below has a known value in the exact text compared; the
    // two pointers print as 0h.
    nvmeCmdCtx cmd{};
    cmd.commandType = NVM_ADMIN_CMD;
    cmd.commandDirection = XFER_DATA_IN;
    cmd.dataSize = 4096;
    cmd.cmd.adminCmd.opcode = 0x06;
    cmd.cmd.adminCmd.nsid = 0x1F;
    cmd.cmd.adminCmd.cdw10 = 1;
    cmd.cmd.adminCmd.cdw15 = 0xA5;
    testing::internal::CaptureStdout();
    print_NVMe_Cmd_Verbose(&cmd);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Sending NVM Command:\n"
              "\tType: Admin\n"
              "\tData Direction: Data In\n"
              "Data Length: 4096\n"
              "Command Bytes:\n"
              "\tOpcode (CDW0) = 6\n"
              "\tFlags (CDW0) = 0\n"
              "\tReserved (CDW0) = 0\n"
              "\tNSID = 1Fh\n"
              "\tCDW2 = 00000000h\n"
              "\tCDW3 = 00000000h\n"
              "\tMetadata Ptr = 0h\n"
              "\tMetadata Length = 0\n"
              "\tData Ptr = 0h\n"
              "\tCDW10 = 00000001h\n"
              "\tCDW11 = 00000000h\n"
              "\tCDW12 = 00000000h\n"
              "\tCDW13 = 00000000h\n"
              "\tCDW14 = 00000000h\n"
              "\tCDW15 = 000000A5h\n"
              "\n");

    // A command set the printer does not know: the first ten dwords raw.
    cmd.commandType = NVM_UNKNOWN_CMD_SET;
    // Nothing but the command type has changed, so the raw dwords are those of the admin command:
    // its NSID 1Fh shows up as CDW1 and its cdw10 as CDW10.
    testing::internal::CaptureStdout();
    print_NVMe_Cmd_Verbose(&cmd);
    const std::string raw = testing::internal::GetCapturedStdout();
    EXPECT_NE(raw.find("\tType: Unknown\n"), std::string::npos);
    EXPECT_NE(raw.find("\tCDW1  = 0000001Fh\n"), std::string::npos);
    EXPECT_NE(raw.find("\tCDW9  = 00000000h\n\tCDW10 = 00000001h\n"), std::string::npos);
}

using NvmeDispatch = ScriptedNvme;

TEST_F(NvmeDispatch, DirectionMustMatchTheOpcode)
{
    nvmeCmdCtx cmd{};
    cmd.commandType = NVM_CMD;
    // The low two bits of an NVMe opcode give the transfer direction: 10b, as in 02h, is
    // controller to host, which contradicts the XFER_DATA_OUT set next.
    cmd.cmd.nvmCmd.opcode = 0x02;   // Read moves data in
    cmd.commandDirection = XFER_DATA_OUT;
    // A marker value: a refused command must leave the result of the last command that was really
    // sent untouched.
    device->drive_info.lastNVMeResult.status = 0xABCD;
    EXPECT_EQ(nvme_Send_Command(device.get(), &cmd), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(device->drive_info.lastNVMeResult.status, 0xABCDU);

    // A pass-through type without an NVMe sender is refused the same way.
    cmd.commandDirection = XFER_DATA_IN;
    // The direction has been put right first, so the pass-through type is the one remaining reason
    // for the refusal.
    device->drive_info.passThroughHackSet.passthroughType = ATA_PASSTHROUGH_CYPRESS;
    EXPECT_EQ(nvme_Send_Command(device.get(), &cmd), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
}

TEST_F(NvmeDispatch, CompletionDecidesTheStatusAndIsRecorded)
{
    uint8_t data[4096] = {};
    // The scripted driver calls respond for a request and returns its answer, so replacing it
    // between sends changes the outcome of the same Identify call.
    respond = [](const nvmeRequest&) {
        nvmeAnswer a;
        a.statusField = nvme_Status_Field(1, 0x0B);
        a.result = 0x55;
        return a;
    };
    EXPECT_EQ(nvme_Identify(device.get(), data, 0, 1), STATUS_SUCCESS);
    // The record keeps the driver's status in its dword 3 position: type 1, code 0Bh is 02000000h
    // + 00160000h = 02160000h. It is kept although the call itself returns success.
    EXPECT_EQ(device->drive_info.lastNVMeResult.status, dword3(1, 0x0B));
    EXPECT_EQ(device->drive_info.lastNVMeResult.commandSpecific, 0x55U);

    respond = [](const nvmeRequest&) {
        nvmeAnswer a;
        a.statusField = nvme_Status_Field(0, 0x17);
        return a;
    };
    EXPECT_EQ(nvme_Identify(device.get(), data, 0, 1), STATUS_UNKNOWN);

    // The driver failing below the NVMe level keeps its own status.
    respond = [](const nvmeRequest&) {
        nvmeAnswer a;
        a.ioctlError = EIO;
        return a;
    };
    EXPECT_EQ(nvme_Identify(device.get(), data, 0, 1), STATUS_OS_PASSTHROUGH_FAILURE);
    // With no completion there is nothing to record, so both fields are expected to be zero and
    // not the values of the previous command.
    EXPECT_EQ(device->drive_info.lastNVMeResult.status, 0U);
    EXPECT_EQ(device->drive_info.lastNVMeResult.commandSpecific, 0U);
}

// One builder call and the single request it must produce. The send function gets the fixture's
// device and its shared buffer, so a row needs no storage of its own.
struct NvmeBuilderCase
{
    std::string name;
    std::function<opStatus(tDevice*, uint8_t*)> send;
    // Names the driver entry the request must arrive through, and also decides whether nsid and
    // timeoutMs are compared.
    unsigned long ioctl;
    uint8_t opcode;
    uint32_t nsid;
    // May hold fewer than six values. Just the dwords listed are compared, starting at CDW10, so a
    // dword left out of a row is not checked.
    std::vector<uint32_t> cdw10To15;
    uint32_t dataLength;
    // The expected default of 15 seconds; a row whose builder uses another timeout gives it as the
    // last value.
    uint32_t timeoutMs = 15000;
};

class NvmeBuilders : public ScriptedNvme
{
protected:
    // Runs each row against the same device and buffer. The ASSERTs return from this function, so
    // the first row that fails to send, or sends a different number of requests than one, ends the
    // table.
    void check_Table(const std::vector<NvmeBuilderCase>& cases)
    {
        for (const NvmeBuilderCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Drops the previous row's request, so that the size check below counts this row alone
            // and index 0 is its request.
            requests.clear();
            ASSERT_EQ(c.send(device.get(), buffer.data()), STATUS_SUCCESS);
            ASSERT_EQ(requests.size(), 1U);
            const nvmeRequest& r = requests[0];
            EXPECT_EQ(r.ioctl, c.ioctl);
            EXPECT_EQ(r.opcode, c.opcode);
            // The block route's struct nvme_user_io has neither a namespace nor a timeout field,
            // so there is nothing to compare for those rows and the nsid they give is a filler.
            if (c.ioctl != NVME_IOCTL_SUBMIT_IO)
            {
                EXPECT_EQ(r.nsid, c.nsid);
                EXPECT_EQ(r.timeoutMs, c.timeoutMs);
            }
            // Sized from the row, so the copy starting at CDW10 takes exactly as many dwords as
            // the row lists.
            std::vector<uint32_t> dwords(c.cdw10To15.size());
            std::copy(r.cdw + 10, r.cdw + 10 + dwords.size(), dwords.begin());
            EXPECT_EQ(dwords, c.cdw10To15);
            EXPECT_EQ(r.dataLength, c.dataLength);
        }
    }

    // 1 MiB, the largest transfer in the tables, so that every row can pass the start of this
    // buffer with its own length.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20, 0);
};

constexpr unsigned long ADMIN = NVME_IOCTL_ADMIN_CMD;
constexpr unsigned long IO = NVME_IOCTL_IO_CMD;

// Lengths go out as a dword count less one: 256 bytes of error log are 256 / 4 - 1 = 3Fh and 564
// bytes of self-test log are 8Ch, each shifted to bit 16 above the log identifier. The SMART row
// offers 4096 bytes but must request just the 512 of the page, 7Fh.
TEST_F(NvmeBuilders, AdminBuildersSendTheirDwords)
{
    // How some values arise: abort puts the queue above the command, 0002h << 16 | 1234h. Security
    // send packs EFh, 1234h and 56h into EF123456h. The download of 1000h bytes at 2000h gives
    // 1000h / 4 - 1 = 3FFh and the offset 2000h / 4 = 800h. Commit is 3 << 3 | 2 = 1Ah, its 120
    // seconds sent as 120000 ms. Sanitize is action 3, bit 3, pass count Fh from bit 4, bits 8 and
    // 9, together 3FBh; of the 1Fh passed, four bits fit.
    check_Table({
        {"abort", [](tDevice* d, uint8_t*) { return nvme_Abort_Command(d, 0x1234, 0x0002); }, ADMIN, 0x08, 0,
         {0x00021234}, 0},
        {"device self-test", [](tDevice* d, uint8_t*) { return nvme_Device_Self_Test(d, 0xFFFFFFFF, 0x02); }, ADMIN,
         0x14, 0xFFFFFFFF, {0x02}, 0},
        {"security send", [](tDevice* d, uint8_t* b) { return nvme_Security_Send(d, 0xEF, 0x1234, 0x56, b, 512); },
         ADMIN, 0x81, 0, {0xEF123456, 512}, 512},
        {"security receive", [](tDevice* d, uint8_t* b) { return nvme_Security_Receive(d, 0x01, 0x0001, 0, b, 2048); },
         ADMIN, 0x82, 0, {0x01000100, 2048}, 2048},
        {"firmware image download, timeout 0 means 30 s",
         [](tDevice* d, uint8_t* b) { return nvme_Firmware_Image_Dl(d, 0x2000, 0x1000, b, true, false, 0); }, ADMIN,
         0x11, 0, {0x3FF, 0x800}, 0x1000, 30000},
        {"firmware commit", [](tDevice* d, uint8_t*) { return nvme_Firmware_Commit(d, 3, 2, 120); }, ADMIN, 0x10, 0,
         {0x1A}, 0, 120000},
        {"identify controller", [](tDevice* d, uint8_t* b) { return nvme_Identify(d, b, 0, 1); }, ADMIN, 0x06, 0, {1},
         4096},
        {"get features",
         [](tDevice* d, uint8_t*) {
             nvmeFeaturesCmdOpt o{};
             // The selector goes above the feature identifier, 3 << 8 | 07h = 0307h, and the value
             // travels in CDW11 even for a get.
             o.sel = 3;
             o.fid = 0x07;
             o.featSetGetValue = 0xAA;
             o.nsid = 1;
             return nvme_Get_Features(d, &o);
         },
         ADMIN, 0x0A, 1, {0x0307, 0xAA}, 0},
        {"set features saves without a namespace",
         [](tDevice* d, uint8_t*) {
             nvmeFeaturesCmdOpt o{};
             // The save flag is bit 31, which with feature 06h makes 80000006h. The options name
             // namespace 1, yet the request is expected to carry 0.
             o.sv = 1;
             o.fid = 0x06;
             o.featSetGetValue = 1;
             o.nsid = 1;
             return nvme_Set_Features(d, &o);
         },
         ADMIN, 0x09, 0, {0x80000006, 1}, 0},
        {"sanitize overwrite",
         [](tDevice* d, uint8_t*) { return nvme_Sanitize(d, true, true, 0x1F, true, NVME_SANITIZE_OVERWRITE, 0xA5A5A5A5); },
         ADMIN, 0x84, 0, {0x3FB, 0xA5A5A5A5}, 0},
        {"get log page of 512 bytes",
         [](tDevice* d, uint8_t* b) {
             nvmeGetLogPageCmdOpts o{};
             o.addr = b;
             // 512 / 4 - 1 = 7Fh goes to bit 16 and rae to bit 15, so with log 02h CDW10 is
             // 007F8002h.
             o.dataLen = 512;
             o.lid = 0x02;
             o.rae = 1;
             o.nsid = 0xFFFFFFFF;
             return nvme_Get_Log_Page(d, &o);
         },
         ADMIN, 0x02, 0xFFFFFFFF, {0x007F8002, 0, 0, 0}, 512},
        {"get log page of 1 MiB at an offset",
         [](tDevice* d, uint8_t* b) {
             nvmeGetLogPageCmdOpts o{};
             o.addr = b;
             // 1 MiB is 40000h dwords, less one 3FFFFh, which does not fit the 16 bits in CDW10:
             // FFFFh goes there and the remaining 3 into CDW11.
             o.dataLen = 1 << 20;
             o.lid = 0x07;
             // The field is four bits wide, so of 1Fh just Fh arrives, seen as 0F00h in CDW10, and
             // bit 4 does not spill into its neighbour.
             o.lsp = 0x1F;
             // The 64-bit offset is split low dword first: 1000h in CDW12 and 5 in CDW13.
             o.offset = 0x0000000500001000ULL;
             return nvme_Get_Log_Page(d, &o);
         },
         ADMIN, 0x02, 0, {0xFFFF0F07, 3, 0x1000, 5}, 1 << 20},
        {"format", [](tDevice* d, uint8_t*) {
             nvmeFormatCmdOpts o{};
             o.nsid = 1;
             o.lbaf = 1;
             // ses starts at bit 9, so 1 << 9 with format 1 gives 201h.
             o.ses = 1;
             return nvme_Format(d, &o);
         },
         ADMIN, 0x80, 1, {0x201}, 0, 30000},
        {"SMART log of the namespace",
         [](tDevice* d, uint8_t* b) { return nvme_Get_SMART_Log_Page(d, 1, b, 4096); }, ADMIN, 0x02, 1, {0x007F0002},
         512},
        {"error log of the caller's length", [](tDevice* d, uint8_t* b) { return nvme_Get_ERROR_Log_Page(d, b, 256); },
         ADMIN, 0x02, 0, {0x003F0001}, 256},
        {"self-test log", [](tDevice* d, uint8_t* b) { return nvme_Get_DevSelfTest_Log_Page(d, b, 564); }, ADMIN, 0x02,
         0, {0x008C0006}, 564},
        {"extended SMART log", [](tDevice* d, uint8_t* b) { return nvme_Read_Ext_Smt_Log(d, b); }, ADMIN, 0x02, 1,
         {0x007F00C4}, 512},
    });
}

TEST_F(NvmeBuilders, NvmBuildersUseTheDeviceNamespace)
{
    // A namespace other than 1, so a builder that fixed the number instead of reading it from the
    // device would fail.
    device->drive_info.namespaceID = 3;
    // Verify splits its LBA into 23456789h and 1; its two flags are bits 31 and 30 and 0Fh << 26
    // fills 3C000000h, so with count 7 CDW12 is FC000007h. Counts are zero-based and passed
    // through: the read's 1 means two blocks, 1024 bytes. Register is 3 << 30 | 1 << 3 | 2 =
    // C000000Ah, acquire 05h << 8 | 1 = 0501h. The write's directive type starts at bit 20, so 02h
    // adds 00200000h to the flag in bit 30.
    check_Table({
        {"flush", [](tDevice* d, uint8_t*) { return nvme_Flush(d); }, IO, 0x00, 3, {0, 0, 0}, 0},
        {"verify", [](tDevice* d, uint8_t*) { return nvme_Verify(d, 0x0000000123456789ULL, true, true, 0x0F, 7); }, IO,
         0x0C, 3, {0x23456789, 0x01, 0xFC000007}, 0},
        {"write uncorrectable", [](tDevice* d, uint8_t*) { return nvme_Write_Uncorrectable(d, 10, 3); }, IO, 0x04, 3,
         {10, 0, 3}, 0},
        {"dataset management", [](tDevice* d, uint8_t* b) { return nvme_Dataset_Management(d, 0, true, true, true, b, 16); },
         IO, 0x09, 3, {0, 7}, 16},
        {"compare", [](tDevice* d, uint8_t* b) { return nvme_Compare(d, 5, 0, false, true, 0, b, 512); }, IO, 0x05, 3,
         {5, 0, 0x40000000}, 512},
        {"reservation report", [](tDevice* d, uint8_t* b) { return nvme_Reservation_Report(d, true, b, 4096); }, IO,
         0x0E, 3, {0x3FF, 1}, 4096},
        {"reservation register",
         [](tDevice* d, uint8_t* b) { return nvme_Reservation_Register(d, 3, true, 2, b, 16); }, IO, 0x0D, 3,
         {0xC000000A}, 16},
        {"reservation acquire",
         [](tDevice* d, uint8_t* b) { return nvme_Reservation_Acquire(d, 0x05, false, 1, b, 16); }, IO, 0x11, 3,
         {0x0501}, 16},
        {"reservation release",
         [](tDevice* d, uint8_t* b) { return nvme_Reservation_Release(d, 0x02, true, 0x0F, b, 8); }, IO, 0x15, 3,
         {0x020F}, 8},
        {"read goes through the block route",
         [](tDevice* d, uint8_t* b) { return nvme_Read(d, 0x100000000ULL, 1, true, false, 1, b, 1024); },
         NVME_IOCTL_SUBMIT_IO, 0x02, 0, {0, 1, 0x84000001}, 1024},
        {"write with a directive type",
         [](tDevice* d, uint8_t* b) { return nvme_Write(d, 8, 0, false, true, 0, 0x02, b, 512); },
         NVME_IOCTL_SUBMIT_IO, 0x01, 0, {8, 0, 0x40200000}, 512},
    });
}

// Refused calls must neither print nor send. The statuses differ by layer: the builders answer
// STATUS_BAD_PARAMETER, while the SMART and error log helpers answer STATUS_UNKNOWN.
TEST_F(NvmeBuilders, ArgumentChecksComeBeforeAnything)
{
    struct Case
    {
        std::string name;
        std::function<opStatus(tDevice*)> call;
        opStatus status;
    };
    const Case cases[] = {
        {"firmware slot 8", [](tDevice* d) { return nvme_Firmware_Commit(d, 1, 8, 0); }, STATUS_BAD_PARAMETER},
        {"LBA format 16", [](tDevice* d) {
             nvmeFormatCmdOpts o{};
             // The options are zeroed and one field is set, so it alone can cause the refusal. The
             // format index has four bits, and 16 is the first value that does not fit.
             o.lbaf = 16;
             return nvme_Format(d, &o);
         },
         STATUS_BAD_PARAMETER},
        {"protection type 8", [](tDevice* d) {
             nvmeFormatCmdOpts o{};
             // The field is three bits wide, so 8 would run into the bit next to it.
             o.pi = 8;
             return nvme_Format(d, &o);
         },
         STATUS_BAD_PARAMETER},
        {"log page shorter than a dword", [](tDevice* d) {
             static uint8_t two[2];
             nvmeGetLogPageCmdOpts o{};
             o.addr = two;
             // The command counts dwords less one, and 2 / 4 - 1 would fall below zero, so such a
             // length cannot be expressed.
             o.dataLen = 2;
             return nvme_Get_Log_Page(d, &o);
         },
         STATUS_BAD_PARAMETER},
        {"firmware download of no bytes", [](tDevice* d) { return nvme_Firmware_Image_Dl(d, 0, 0, nullptr, true, true, 0); },
         STATUS_BAD_PARAMETER},
        {"error log of 63 bytes", [](tDevice* d) {
             // One byte less than a single 64-byte error log entry.
             static uint8_t log[63];
             return nvme_Get_ERROR_Log_Page(d, log, sizeof(log));
         },
         STATUS_UNKNOWN},
        {"SMART log without buffer", [](tDevice* d) { return nvme_Get_SMART_Log_Page(d, 1, nullptr, 512); }, STATUS_UNKNOWN},
    };
    // At this level a builder announces the command it sends, so the empty output below shows that
    // the check comes before the announcement as well as before the driver call.
    device->verbosityLevel = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.call(device.get()), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The list is not cleared between rows, so a request sent by one row would also fail the
        // rows after it.
        EXPECT_TRUE(requests.empty());
    }
}

// Each limit at its edge goes out; one step past it sends nothing.
TEST_F(NvmeBuilders, ArgumentLimitsAtTheirEdges)
{
    uint8_t* data = buffer.data();
    // Returns a call with the three values copied into it, because the parameters are gone by the
    // time the table loop runs it.
    const auto format = [](uint8_t lbaf, uint8_t pi, uint8_t ses) {
        return [=](tDevice* d) {
            nvmeFormatCmdOpts o{};
            o.lbaf = lbaf;
            o.pi = pi;
            o.ses = ses;
            return nvme_Format(d, &o);
        };
    };
    // Copies the buffer's address and not its contents; the fixture owns the buffer, so it
    // outlives the calls.
    const auto logPage = [data](uint32_t length) {
        return [=](tDevice* d) {
            nvmeGetLogPageCmdOpts o{};
            o.addr = data;
            o.dataLen = length;
            return nvme_Get_Log_Page(d, &o);
        };
    };
    struct Case
    {
        std::string name;
        std::function<opStatus(tDevice*)> call;
        // Whether a request must reach the driver. A refused row must also return
        // STATUS_BAD_PARAMETER; for a sent row the returned status is not compared.
        bool sent;
    };
    const Case cases[] = {
        {"firmware slot 7", [](tDevice* d) { return nvme_Firmware_Commit(d, 1, 7, 0); }, true},
        {"LBA format 15, protection 7, secure erase 7", format(15, 7, 7), true},
        {"secure erase 8", format(0, 0, 8), false},
        {"log page of one dword", logPage(4), true},
        {"log page of three bytes", logPage(3), false},
        {"firmware download of one dword", [=](tDevice* d) { return nvme_Firmware_Image_Dl(d, 0, 4, data, true, true, 0); },
         true},
        {"firmware download of three bytes",
         [=](tDevice* d) { return nvme_Firmware_Image_Dl(d, 0, 3, data, true, true, 0); }, false},
        {"reservation report of one dword", [=](tDevice* d) { return nvme_Reservation_Report(d, false, data, 4); },
         true},
        {"reservation report of three bytes",
         [=](tDevice* d) { return nvme_Reservation_Report(d, false, data, 3); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Needed here because rows that do send leave a request behind, which would make the next
        // refused row look sent.
        requests.clear();
        const opStatus status = c.call(device.get());
        EXPECT_EQ(requests.empty(), !c.sent);
        if (!c.sent)
        {
            EXPECT_EQ(status, STATUS_BAD_PARAMETER);
        }
    }
}

TEST_F(NvmeBuilders, FeatureValueAndEventFieldsComeFromDwordZero)
{
    nvmeFeaturesCmdOpt options{};
    options.fid = 0x02;
    // A known value that the failed command below must leave in place.
    options.featSetGetValue = 0x77;
    respond = [](const nvmeRequest&) {
        nvmeAnswer a;
        a.statusField = nvme_Status_Field(0, 0x02);
        // The failing completion carries a value as well, so the test can tell that it is ignored
        // because of the status and not because it was zero.
        a.result = 0x1234;
        return a;
    };
    EXPECT_EQ(nvme_Get_Features(device.get(), &options), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(options.featSetGetValue, 0x77U);
    respond = [](const nvmeRequest&) {
        nvmeAnswer a;
        // Serves two calls: Get Features takes the dword whole, and the event request takes it
        // apart as log page ABh in bits 23-16, information CDh in bits 15-8 and type 5 in the
        // lowest bits.
        a.result = 0x00ABCD05;
        return a;
    };
    EXPECT_EQ(nvme_Get_Features(device.get(), &options), STATUS_SUCCESS);
    EXPECT_EQ(options.featSetGetValue, 0x00ABCD05U);

    uint8_t logPage = 0;
    uint8_t information = 0;
    uint8_t type = 0;
    EXPECT_EQ(nvme_Asynchronous_Event_Request(device.get(), &logPage, &information, &type), STATUS_SUCCESS);
    EXPECT_EQ(logPage, 0xAB);
    EXPECT_EQ(information, 0xCD);
    EXPECT_EQ(type, 0x05);

    // A self-test already running answers IN PROGRESS.
    respond = [](const nvmeRequest&) {
        nvmeAnswer a;
        a.statusField = nvme_Status_Field(1, 0x1D);
        return a;
    };
    // Goes through the same status table as the rest: type 1, code 1Dh maps to STATUS_IN_PROGRESS,
    // so a caller can tell a running test from a failure.
    EXPECT_EQ(nvme_Device_Self_Test(device.get(), 1, 1), STATUS_IN_PROGRESS);
}

TEST_F(NvmeBuilders, SendingLinesAndReturnLines)
{
    device->verbosityLevel = 2;
    testing::internal::CaptureStdout();
    ASSERT_EQ(nvme_Flush(device.get()), STATUS_SUCCESS);
    // Compares the whole output, so an additional line or a missing blank line at the end fails
    // too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sending NVMe Flush Command\nFlush returning: SUCCESS\n\n");
}

TEST_F(NvmeBuilders, ResetsByPassthroughType)
{
    // Two outcomes are kept apart: these bridge types answer that the reset is not available,
    // while PASSTHROUGH_NONE on this device makes it a bad parameter. No request may be sent in
    // either case.
    device->drive_info.passThroughHackSet.passthroughType = NVME_PASSTHROUGH_REALTEK;
    EXPECT_EQ(nvme_Reset(device.get()), STATUS_OS_COMMAND_NOT_AVAILABLE);
    device->drive_info.passThroughHackSet.passthroughType = NVME_PASSTHROUGH_ASMEDIA_BASIC;
    EXPECT_EQ(nvme_Subsystem_Reset(device.get()), STATUS_OS_COMMAND_NOT_AVAILABLE);
    device->drive_info.passThroughHackSet.passthroughType = PASSTHROUGH_NONE;
    EXPECT_EQ(nvme_Reset(device.get()), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());
}
} // namespace

namespace
{
// Plays an NVMe drive from three byte arrays. Tests patch single bytes of them and run the fill
// again; the answers are built from the arrays when a request arrives, so no new respond is
// needed.
class NvmeDiscovery : public ScriptedNvme
{
protected:
    void SetUp() override
    {
        ScriptedNvme::SetUp();
        controller.assign(4096, 0);
        // Padded with blanks to the 20 bytes of its field, which has no terminator. The leading
        // blanks are there to show that both ends are trimmed. The model fills the 40 bytes after
        // it.
        const std::string serial = "  SN0001            ";
        const std::string model = "KRV NVMe Rotational                     ";
        std::copy(serial.begin(), serial.end(), controller.begin() + 4);
        std::copy(model.begin(), model.end(), controller.begin() + 24);
        std::copy_n("FW01    ", 8, controller.begin() + 64);
        // The PCI vendor ID is little-endian, so 34h, 12h reads as 1234h.
        controller[0] = 0x34;
        controller[1] = 0x12;
        // Bytes 73-75 hold the IEEE identifier, lowest byte first, so 11h, 22h, 33h is 332211h.
        // The world wide name puts a 5 in front of it and zeros behind: 5332211000000000h.
        controller[73] = 0x11;
        controller[74] = 0x22;
        controller[75] = 0x33;
        nameSpace.assign(4096, 0);
        // The namespace size is a little-endian block count from byte 0: 00h, 10h is 1000h. The
        // highest LBA is one less, 4095.
        nameSpace[0] = 0x00;
        nameSpace[1] = 0x10;   // 4096 blocks
        // Captures the fixture and not copies of the arrays, so bytes changed after SetUp are seen
        // by the next request.
        respond = [this](const nvmeRequest& r) {
            nvmeAnswer a;
            if (r.opcode == NVME_ADMIN_IDENTIFY)
            {
                // Both Identify forms share one opcode; the CNS value in CDW10 tells which
                // structure is wanted.
                a.data = r.cdw[10] == NVME_CNS_CONTROLLER ? controller : nameSpace;
            }
            else if (r.opcode == NVME_ADMIN_GET_LOG_PAGE)
            {
                a.data = supportedLogs;
            }
            return a;
        };
    }

    std::vector<uint8_t> controller;
    std::vector<uint8_t> nameSpace;
    // One 4-byte entry for each of the 256 log identifiers, so the entry of a log starts at its
    // number times 4.
    std::vector<uint8_t> supportedLogs = std::vector<uint8_t>(1024, 0);
};

TEST_F(NvmeDiscovery, IdentifyDataFillsTheRecord)
{
    // 64 formats: bits 6-5 of the formatted size extend the index (25h -> 15h).
    nameSpace[25] = 63;
    // 25h is 0100101b: the low four bits give 5 and bits 6-5 give 01b, so the index is 1 << 4 | 5
    // = 15h.
    nameSpace[26] = 0x25;
    // Format entries are 4 bytes each from byte 128, with the block size exponent in the third
    // byte. Format 15h has it at 128 + 84 + 2 = 214, and 2^12 is 4096.
    nameSpace[128 + 4 * 0x15 + 2] = 12;
    // A different size in format 5, the entry reached when the high bits are ignored, so a wrong
    // index shows up as 512.
    nameSpace[128 + 4 * 0x05 + 2] = 9;
    ASSERT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_SUCCESS);
    const tDriveInfo& info = device->drive_info;
    EXPECT_STREQ(info.serialNumber, "SN0001");
    EXPECT_STREQ(info.product_identification, "KRV NVMe Rotational");
    EXPECT_STREQ(info.product_revision, "FW01");
    EXPECT_STREQ(info.T10_vendor_ident, "NVMe");
    EXPECT_EQ(info.worldWideName, UINT64_C(0x5332211000000000));
    EXPECT_EQ(info.deviceBlockSize, 4096U);
    EXPECT_EQ(info.devicePhysicalBlockSize, 4096U);
    EXPECT_EQ(info.deviceMaxLBA, 4095U);
    EXPECT_EQ(info.mediaType, MEDIA_NVM);
    EXPECT_EQ(info.scsiVersion, 6);
    EXPECT_EQ(info.adapter_info.vendorID, 0x1234U);
    // The fill asks for the controller first and the namespace second, so index 1 is Identify
    // Namespace.
    EXPECT_EQ(requests[1].nsid, 1U);   // the namespace of the handle

    // With 16 formats the same byte selects format 5.
    nameSpace[25] = 15;
    ASSERT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.deviceBlockSize, 512U);
}

TEST_F(NvmeDiscovery, BlockSizeOnlyForDataSizeExponentsNineToThirtyOne)
{
    // 2^31 is the largest power of two a 32-bit size can hold, so 32 and above must give 0 and not
    // a shifted-out value. The zero rows after valid ones also show that the size left by the
    // previous fill is replaced.
    const struct
    {
        uint8_t exponent;
        uint32_t blockSize;
    } rows[] = {{0, 0}, {8, 0}, {9, 512}, {12, 4096}, {31, UINT32_C(1) << 31}, {32, 0}, {255, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(int{row.exponent});
        // The count and selector bytes are still zero here, so format 0 is the one in use.
        nameSpace[128 + 2] = row.exponent;
        // An exponent out of range is no error of the fill: it succeeds and reports a block size
        // of 0.
        ASSERT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_SUCCESS);
        EXPECT_EQ(device->drive_info.deviceBlockSize, row.blockSize);
        EXPECT_EQ(device->drive_info.devicePhysicalBlockSize, row.blockSize);
    }
}

// FLBAS bits 6:5 are the format index's bits 5:4 only when more than 17
// formats exist (NLBAF above 16).
TEST_F(NvmeDiscovery, FormatIndexTakesItsHighBitsPastSeventeenFormats)
{
    nameSpace[26] = 0x20;            // FLBAS: index 0, high bits 01b
    nameSpace[128 + 2] = 9;          // format 0: 512 bytes
    // The entry starts at 128 + 16 * 4 = 192, so its exponent is byte 194.
    nameSpace[128 + 16 * 4 + 2] = 12;   // format 16: 4096 bytes
    // The byte holds the number of formats less one: 16 means 17 formats and the high bits are
    // ignored, giving format 0; 17 means 18 formats and the index becomes 1 << 4 | 0 = 16.
    for (const auto& [formats, blockSize] : {std::pair<uint8_t, uint32_t>{16, 512}, {17, 4096}})
    {
        SCOPED_TRACE(int{formats});
        nameSpace[25] = formats;
        ASSERT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_SUCCESS);
        EXPECT_EQ(device->drive_info.deviceBlockSize, blockSize);
    }
}

TEST_F(NvmeDiscovery, RotationalDriveListsItsMediaLog)
{
    nameSpace[128 + 2] = 9;
    // The log is read once the controller offers the supported-log-pages log and endurance groups,
    // and the namespace belongs to a group. Bit 0 of the log's own entry then says that it is
    // supported, and that makes the drive MEDIA_HDD.
    controller[261] = 0x20;    // supported-log-pages log
    controller[96] = 0x10;     // endurance groups
    nameSpace[102] = 0x01;     // endurance group 1
    supportedLogs[NVME_LOG_ROTATIONAL_MEDIA_INFORMATION * 4] = 0x01;
    ASSERT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_HDD);
    // Identify Controller, Identify Namespace, then the log. An ASSERT, since index 2 is read
    // next.
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2].opcode, 0x02);
    EXPECT_EQ(requests[2].dataLength, 1024U);

    // Without endurance groups the log is not read.
    requests.clear();
    // The other conditions stay met, so this bit alone turns the drive back to MEDIA_NVM and saves
    // the third request.
    controller[96] = 0;
    ASSERT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_NVM);
    EXPECT_EQ(requests.size(), 2U);
}

TEST_F(NvmeDiscovery, DriveBehindABridgeFillsTheChildFields)
{
    nameSpace[128 + 2] = 9;
    device->drive_info.interfaceType = USB_INTERFACE;
    // Nine characters, so that the terminator is copied with the eight visible ones.
    std::copy_n("BRIDGE01", 9, device->drive_info.serialNumber);
    ASSERT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_SUCCESS);
    const tDriveInfo& info = device->drive_info;
    // The bridge's own serial number must survive the fill; what the drive says about itself goes
    // into the child fields instead.
    EXPECT_STREQ(info.serialNumber, "BRIDGE01");
    EXPECT_TRUE(info.bridge_info.isValid);
    EXPECT_STREQ(info.bridge_info.childDriveSN, "SN0001");
    EXPECT_STREQ(info.bridge_info.childDriveMN, "KRV NVMe Rotational");
    EXPECT_EQ(info.bridge_info.childDeviceBlockSize, 512U);
    EXPECT_EQ(info.bridge_info.childDeviceMaxLBA, 4095U);
    EXPECT_STREQ(info.T10_vendor_ident, "NVMe");

    // A failed Identify Controller: the drive could not be identified.
    respond = [](const nvmeRequest&) {
        nvmeAnswer a;
        a.statusField = nvme_Status_Field(0, 0x02);
        return a;
    };
    EXPECT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_FAILURE);
}

// Any error status of Identify Controller is a failed fill (so a failed
// open), whatever status the NVMe table gives it; a failed Identify Namespace
// keeps its own status.
TEST_F(NvmeDiscovery, AControllerThatCannotBeIdentifiedFailsTheFill)
{
    nameSpace[128 + 2] = 9;
    const struct
    {
        uint8_t type;
        uint8_t code;
        // Chooses which of the two Identify commands gets the status; the other one succeeds.
        bool onController;
        opStatus fill;
    } rows[] = {
        {0, 0x00, true, STATUS_SUCCESS},        // control: success
        {0, 0x02, true, STATUS_FAILURE},        // invalid field in command
        {1, 0x09, true, STATUS_FAILURE},        // invalid log page
        {0, 0x0B, true, STATUS_FAILURE},        // invalid namespace or format
        {0, 0x04, true, STATUS_FAILURE},        // data transfer error
        {0, 0x08, true, STATUS_FAILURE},        // aborted, submission queue deleted
        {0, 0x1D, true, STATUS_FAILURE},        // sanitize in progress
        {0, 0x0B, false, STATUS_NOT_SUPPORTED},   // Identify Namespace: its own status
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << int{row.type} << "/" << std::hex << int{row.code}
                                        << (row.onController ? " controller" : " namespace"));
        // Copies the row, since respond is kept beyond the loop that declares it.
        respond = [this, row](const nvmeRequest& r) {
            nvmeAnswer a;
            const bool controllerAsked = r.cdw[10] == NVME_CNS_CONTROLLER;
            // The data is delivered along with an error status too, so empty strings afterwards
            // prove that the status was heeded and not that there was nothing to copy.
            a.data = controllerAsked ? controller : nameSpace;
            // True for the controller request in a controller row and for the namespace request in
            // a namespace row.
            if (controllerAsked == row.onController)
            {
                a.statusField = nvme_Status_Field(row.type, row.code);
            }
            return a;
        };
        // The device is reused, so the model filled in by an earlier row has to be removed before
        // the check below means anything. In the last row it is filled again, because there the
        // controller did answer.
        device->drive_info.product_identification[0] = '\0';
        EXPECT_EQ(fill_In_NVMe_Device_Info(device.get()), row.fill);
        // Strings are taken only from a controller that answered.
        EXPECT_STREQ(device->drive_info.product_identification,
                     row.onController && row.code != 0 ? "" : "KRV NVMe Rotational");
    }
    // The driver refusing the command identifies nothing either.
    respond = [](const nvmeRequest&) {
        nvmeAnswer a;
        a.ioctlError = EIO;
        return a;
    };
    EXPECT_EQ(fill_In_NVMe_Device_Info(device.get()), STATUS_FAILURE);
}
} // namespace
