// SCSI commands to a simulated NVMe drive: the checks every CDB shares, the
// sense the translation builds, the identify data of each device, INQUIRY
// with its VPD pages, and the mode pages.
#include "nvme_discovery.h"
#include "sntl_test_bench.h"
#include "sntl_translation.h"

#include <string>

namespace
{
using sntl_test::Bytes;
using sntl_test::expect_Sense;
using sntl_test::field;
using sntl_test::ListCase;
using sntl_test::Reply;

// The fixture adds nothing to SntlBench and serves to give these tests a suite of their own. The
// tests take run, open_Nvme, nvme_Sent and the current drive and device from the base.
class SntlDispatch : public sntl_test::SntlBench
{
};

// The bytes carry no terminating null and no padding, so an expected string must spell out the
// spaces of a padded field.
Bytes text(const std::string& value)
{
    return Bytes(value.begin(), value.end());
}

// There is no bounds check: offset plus length must lie within the bytes, or the iterators run
// past the end. Replies here are as long as the buffer handed to run, so a caller stays below that
// size.
Bytes slice(const Bytes& bytes, size_t offset, size_t length)
{
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.begin() + static_cast<ptrdiff_t>(offset + length));
}

// The translation answers the bytes it builds and no more: the residual is the
// host's buffer less the answer (a reader above takes the rest for nothing
// the drive said), and a refused command answers nothing.
TEST_F(SntlDispatch, TheResidualIsTheBufferTheAnswerDidNotFill)
{
    struct Case
    {
        const char* name;
        // An initializer_list does not own its bytes. The braces of the table keep them alive as
        // long as cases itself, so a Case must not outlive the table.
        std::initializer_list<uint8_t> cdb;
        uint32_t buffer;
        // Bytes the translation is expected to fill, which can be below both the buffer and the
        // allocation length in the CDB.
        uint32_t answered;
    };
    // The INQUIRY rows step around the 96-byte answer: 36 cuts it, while 97 leaves a residual of
    // 1. READ CAPACITY (16) asks for 40h = 64 bytes in its CDB and still answers 32, which leaves
    // 32.
    const Case cases[] = {
        {"standard INQUIRY of 96 bytes asked with 255", {0x12, 0, 0, 0, 0xFF, 0}, 255, 96},
        {"standard INQUIRY into 36 bytes", {0x12, 0, 0, 0, 36, 0}, 36, 36},
        {"standard INQUIRY into 97 bytes", {0x12, 0, 0, 0, 97, 0}, 97, 96},
        {"supported VPD pages, 11 bytes", {0x12, 0x01, 0x00, 0, 0xFF, 0}, 255, 11},
        {"extended inquiry data, 64 bytes", {0x12, 0x01, 0x86, 0, 0xFF, 0}, 255, 64},
        {"logical block provisioning, 8 bytes", {0x12, 0x01, 0xB2, 0, 0xFF, 0}, 255, 8},
        {"READ CAPACITY (10), 8 bytes", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 8},
        {"READ CAPACITY (16), 32 bytes", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0}, 64, 32},
        {"READ (10) of one 512-byte block into two", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 1024, 512},
        {"INQUIRY of an unknown page answers nothing", {0x12, 0x01, 0x89, 0, 0xFF, 0}, 255, 0},
        {"an unknown operation code answers nothing", {0x04, 0, 0, 0, 0, 0}, 64, 0},
    };
    open_Nvme();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, c.buffer);
        // For the first row this is 255 - 96 = 159. A refused command answers 0, so its residual
        // is the whole buffer.
        EXPECT_EQ(reply.residual, c.buffer - c.answered);
        // The device record keeps the length offered, not the length answered, and is brought up
        // to date for refused commands too. A reader subtracts the residual to get what arrived.
        EXPECT_EQ(device->drive_info.lastCommandDataLength, c.buffer);
        EXPECT_EQ(device->drive_info.lastCommandResidual, c.buffer - c.answered);
    }
}

// The translation's sense builders by their own names.
TEST(SntlSenseBuilders, TheNamedBuildersMakeTheirDescriptorsAndSense)
{
    // The invalid-field descriptor: SKSV, C/D, BPV and the bit pointer masked
    // to bits 2:0, the field pointer big-endian; a null descriptor is ignored.
    Bytes descriptor(8, 0xEE);
    // The flag byte is 80h (SKSV) + 40h (C/D) + 08h (BPV) + bit 6 = CEh. The EEh fill shows up any
    // of the eight bytes the builder fails to write.
    sntl_Set_Sense_Key_Specific_Descriptor_Invalid_Field(descriptor.data(), true, 0x0E, 0x1234);
    EXPECT_EQ(descriptor, Bytes({0x02, 0x06, 0x00, 0x00, 0xCE, 0x12, 0x34, 0x00}));
    sntl_Set_Sense_Key_Specific_Descriptor_Invalid_Field(nullptr, true, 0, 0);
    // With C/D false the 40h drops out: 80h + 08h + 3 = 8Bh. This descriptor is also the input of
    // the two sense images below, so changing it here changes their expected bytes.
    sntl_Set_Sense_Key_Specific_Descriptor_Invalid_Field(descriptor.data(), false, 3, 0x0002);
    EXPECT_EQ(descriptor, Bytes({0x02, 0x06, 0x00, 0x00, 0x8B, 0x00, 0x02, 0x00}));

    // Fixed format folds the descriptor into bytes 15-17; descriptor format
    // appends it from byte 8; the copy is cut at the caller's length.
    Bytes fixed(20, 0xEE);
    // Bytes 4-6 of the descriptor, 8Bh 00h 02h, land in bytes 15-17. Additional length 0Ah counts
    // from byte 8 and so covers 18 bytes; the two bytes after them are cleared because the caller
    // gave 20.
    sntl_Set_Sense_Data_For_Translation(fixed.data(), 20, 0x05, 0x26, 0x01, false, descriptor.data());
    EXPECT_EQ(fixed, Bytes({0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x26, 0x01, 0, 0x8B, 0x00, 0x02, 0, 0}));
    Bytes appended(18, 0xEE);
    // Here the key, ASC and ASCQ sit in bytes 1-3 and byte 7 holds the 8 bytes that follow the
    // header. The image is 8 + 8 = 16 bytes long and the last two of the 18 are zeroed.
    sntl_Set_Sense_Data_For_Translation(appended.data(), 18, 0x05, 0x24, 0x00, true, descriptor.data());
    EXPECT_EQ(appended, Bytes({0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0x08, 0x02, 0x06, 0x00, 0x00, 0x8B, 0x00, 0x02, 0x00,
                               0, 0}));
    Bytes cut(4, 0xEE);
    // The buffer has four bytes but the builder is told three. The ASCQ 1Bh belongs in byte 3, so
    // an EEh left there proves that nothing is written past the given length.
    sntl_Set_Sense_Data_For_Translation(cut.data(), 3, 0x02, 0x04, 0x1B, true, nullptr);
    EXPECT_EQ(cut, Bytes({0x72, 0x02, 0x04, 0xEE}));

    // The command timeouts descriptor: length 000Ah, ten zero bytes, the
    // offset advanced by 12; nothing when the buffer does not hold it.
    Bytes buffer(16, 0xEE);
    // 4 + 12 = 16 is the exact fit, the last offset at which the descriptor still goes in.
    uint32_t offset = 4;
    sntl_Set_Command_Timeouts_Descriptor(buffer.data(), 16, &offset);
    EXPECT_EQ(offset, 16U);
    EXPECT_EQ(buffer, Bytes({0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 5 + 12 = 17 is one byte too many for 16. The offset must stay, and byte 5 must still hold
    // the 0Ah of the first call, since a partly written descriptor would have overwritten it.
    offset = 5;
    sntl_Set_Command_Timeouts_Descriptor(buffer.data(), 16, &offset);
    EXPECT_EQ(offset, 5U);
    EXPECT_EQ(buffer[5], 0x0A);
}

// The refusal reaches the caller in two ways. The sense names the offending field, while the
// returned status differs: a bad control byte comes back as STATUS_SUCCESS with sense, an
// unsupported command as STATUS_NOT_SUPPORTED. A caller that looks at the status alone misses the
// first kind.
TEST_F(SntlDispatch, RefusedCommandsAnswerIllegalRequestWithTheFieldPointer)
{
    struct Case
    {
        const char* name;
        std::initializer_list<uint8_t> cdb;
        opStatus status;
        uint8_t asc;
        Bytes specific;
    };
    // The field pointer gives the byte and the highest bit of the refused field: an operation code
    // is byte 0 bit 7, a five-bit service action is byte 1 bit 4. ASC 20h goes with a refused
    // operation code, 24h with a refused field inside a known one. For 7Fh the control byte 04h
    // has bit 2 set, hence field(1, 2), and the 18h in byte 7 draws no complaint.
    const Case cases[] = {
        {"control byte of a 6-byte CDB", {0x00, 0, 0, 0, 0, 0x01}, STATUS_SUCCESS, 0x24, field(5, 0)},
        {"control byte of 7Fh is byte 1", {0x7F, 0x04, 0, 0, 0, 0, 0, 0x18, 0, 0}, STATUS_SUCCESS, 0x24, field(1, 2)},
        {"control byte of 7Eh is byte 1", {0x7E, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, STATUS_SUCCESS, 0x24, field(1, 0)},
        {"FORMAT UNIT", {0x04, 0, 0, 0, 0, 0}, STATUS_NOT_SUPPORTED, 0x20, field(0, 7)},
        {"PREVENT ALLOW MEDIUM REMOVAL", {0x1E, 0, 0, 0, 0, 0}, STATUS_NOT_SUPPORTED, 0x20, field(0, 7)},
        {"MAINTENANCE IN, service action 0Dh", {0xA3, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, STATUS_NOT_SUPPORTED,
         0x24, field(1, 4)},
        {"SERVICE ACTION IN (16), 11h", {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, STATUS_NOT_SUPPORTED,
         0x24, field(1, 4)},
        {"SANITIZE without sanitize support", {0x48, 0x82, 0, 0, 0, 0, 0, 0, 0, 0}, STATUS_NOT_SUPPORTED, 0x20,
         field(0, 7)},
        {"PERSISTENT RESERVE IN without reservations", {0x5E, 0, 0, 0, 0, 0, 0, 0, 8, 0}, STATUS_NOT_SUPPORTED, 0x20,
         field(0, 7)},
        {"WRITE LONG without write uncorrectable", {0x3F, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0}, STATUS_NOT_SUPPORTED, 0x20,
         field(0, 7)},
        {"WRITE LONG (16) without write uncorrectable", {0x9F, 0xD1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         STATUS_NOT_SUPPORTED, 0x20, field(0, 7)},
    };
    open_Nvme();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
    }
    // Refusal has to come before any translation work that talks to the drive, so no admin or I/O
    // command may show up.
    EXPECT_TRUE(nvme_Sent().empty());
}

TEST_F(SntlDispatch, GatedCommandsFollowTheControllerBits)
{
    // WRITE BUFFER needs OACS bit 2, which the drive has until it is cleared.
    const Bytes image(4096, 0xA5);
    // 10h sets bit 4 of the low OACS byte and leaves bit 2 (04h) clear. The change is made to the
    // image before the drive is opened, so the identify data already lacks the bit.
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyController[256] = 0x10; });
    // The parameter list length in bytes 6-8 is 001000h = 4096, the size of the image. The request
    // is consistent in itself, which leaves the missing controller bit as the reason for the
    // refusal.
    const Reply refused = run({0x3B, 0x05, 0, 0, 0, 0, 0, 0x10, 0x00, 0}, 0, image);
    EXPECT_EQ(refused.status, STATUS_NOT_SUPPORTED);
    expect_Sense(refused, 0x05, 0x20, 0x00, field(0, 7));
    EXPECT_TRUE(nvme_Sent().empty());
}

// This test builds the context by hand because run supplies a sense buffer of its own, and the
// case of interest is a caller without one.
TEST_F(SntlDispatch, NoSenseBufferFillsTheDevicesLastSense)
{
    tDevice& record = open_Nvme();
    // Value initialisation leaves the sense pointer null and the CDB zero. The zero bytes matter
    // further down, where the CDB length grows and more of the array counts as the command.
    ScsiIoCtx ctx{};
    ctx.device = &record;
    ctx.cdb[0] = 0x1E;
    ctx.cdbLength = 6;
    EXPECT_EQ(send_IO(&ctx), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(record.drive_info.lastCommandSenseData[0], 0x70);
    EXPECT_EQ(record.drive_info.lastCommandSenseData[12], 0x20);
    // A CDB that fills the context is a command; one longer than it holds is none.
    ctx.cdbLength = SCSI_IO_CTX_MAX_CDB_LEN;
    // With the full array in use the bytes after 1Eh are zero, so the operation code is still what
    // is refused and the sense is the same as before.
    EXPECT_EQ(send_IO(&ctx), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(record.drive_info.lastCommandSenseData[12], 0x20);
    // One past the array must be turned away on its length before the CDB is looked at, since
    // reading the last byte would leave the context. A length of zero has no operation code to
    // read and gets the same status.
    ctx.cdbLength = SCSI_IO_CTX_MAX_CDB_LEN + 1;
    EXPECT_EQ(send_IO(&ctx), STATUS_BAD_PARAMETER);
    ctx.cdbLength = 0;
    EXPECT_EQ(send_IO(&ctx), STATUS_BAD_PARAMETER);
}

TEST_F(SntlDispatch, DescriptorSenseWhenTheRecordAsksForIt)
{
    open_Nvme();
    // The flag is consulted when the sense is built, so setting it on an open device changes the
    // format from the next command on.
    device->drive_info.useDescriptorSense = true;
    const Reply reply = run({0x1E, 0, 0, 0, 0, 0});
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    // CFh is 80h + 40h + 08h + bit 7, the pointer to the top bit of the operation code. The slice
    // takes one byte beyond the 8-byte header and 8-byte descriptor to show that zeros follow.
    EXPECT_EQ(slice(reply.sense, 0, 17),
              (Bytes{0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0x08, 0x02, 0x06, 0, 0, 0xCF, 0x00, 0x00, 0x00, 0x00}));
}

// Two drives with different models expose identify data that is shared between devices or kept
// from the wrong one: the product identification must match the handle that was opened.
TEST_F(SntlDispatch, EachDeviceWithoutIdentifyDataReadsItsOwn)
{
    sim::SimDriveSpec second = nvme_Spec();
    second.model = "SECOND DRIVE MODEL";
    // The controller image is emptied so that complete_Images builds one holding the new model.
    second.nvmeIdentifyController.clear();
    sim::complete_Images(second);
    host.add_Drive(nvme_Spec());
    host.add_Drive(second);
    // The second drive is opened first. An identification that always asked the first drive, or
    // kept the first answer it got, would fail on one of the two passes.
    for (const char* handle : {"/dev/nvme1n1", "/dev/nvme0n1"})
    {
        SCOPED_TRACE(handle);
        tDevice& record = open(handle);
        // A record whose identify data was never read (or was lost).
        record.drive_info.IdentifyData = {};
        const Reply reply = run({0x12, 0, 0, 0, 96, 0}, 96);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        // Index 9 is the digit right after "/dev/nvme". The product field holds 16 characters, so
        // "SECOND DRIVE MODEL" loses its last two.
        const std::string expected = handle[9] == '0' ? "KRV NVMe 2TB SSD" : "SECOND DRIVE MOD";
        EXPECT_EQ(slice(reply.data, 16, 16), text(expected));
        ASSERT_FALSE(nvme_Sent().empty());
        // An empty record makes the translation send Identify before it can answer INQUIRY. The
        // log is then cleared so that the repeat below is judged by itself.
        EXPECT_EQ(nvme_Sent()[0].opcode, NVME_ADMIN_IDENTIFY);
        // The next command finds the data and asks nothing.
        drive->log.clear();
        EXPECT_EQ(run({0x12, 0, 0, 0, 96, 0}, 96).status, STATUS_SUCCESS);
        EXPECT_TRUE(nvme_Sent().empty());
    }
}

TEST_F(SntlDispatch, UnreadableIdentifyDataFailsTheCommand)
{
    open_Nvme();
    // Wiping the record forces a fresh Identify, which the fault then fails. With the data still
    // in place INQUIRY would answer without asking the drive.
    device->drive_info.IdentifyData = {};
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x06).on_Nvme_Admin(NVME_ADMIN_IDENTIFY));
    const Reply reply = run({0x12, 0, 0, 0, 96, 0}, 96);
    EXPECT_EQ(reply.status, STATUS_FAILURE);
    // The sense stays all zero: the failed Identify is not turned into the 04h/44h that the same
    // NVMe status gives in the table of NVMeStatusBecomesSense. The returned status alone tells
    // the caller of the failure.
    expect_Sense(reply, 0x00, 0x00, 0x00, sntl_test::no_Specific());
}

// Until discovery hands its identification down, a drive without identify
// data cannot be identified: the command fails as an unreadable one does, and
// nothing is sent.
TEST_F(SntlDispatch, NoIdentificationHandedDownFailsTheCommand)
{
    open_Nvme();
    device->drive_info.IdentifyData = {};
    drive->log.clear();
    // The identification function is set without naming a device, so it holds for the devices of
    // later tests as well. It is put back right after the command and before the checks.
    set_SNTL_Drive_Identification(nullptr);
    const Reply reply = run({0x12, 0, 0, 0, 96, 0}, 96);
    set_SNTL_Drive_Identification(fill_In_NVMe_Device_Info);
    EXPECT_EQ(reply.status, STATUS_FAILURE);
    expect_Sense(reply, 0x00, 0x00, 0x00, sntl_test::no_Specific());
    EXPECT_TRUE(nvme_Sent().empty());
}

// Feeds completion statuses straight to the sense builder, with no drive involved, and reads key,
// ASC and ASCQ back from a fixed-format image.
TEST(SntlSense, NVMeStatusBecomesSense)
{
    struct Case
    {
        uint8_t sct;
        uint8_t sc;
        // Do Not Retry matters for 0/82h in this table: without it the namespace is becoming ready
        // (ASCQ 01h), with it the cause is not reportable (ASCQ 00h).
        bool dnr;
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
    };
    // Besides the codes with a mapping of their own, the table pins the fallbacks. Unmapped codes
    // get a key by type, such as 0Bh for 0/BFh, 05h for 1/10h and 03h for 2/87h. The vendor codes
    // C0h and up give key 09h, as does type 7, and types 3 and 6 give 0Ch.
    const Case cases[] = {
        {0, 0x00, false, 0x00, 0x00, 0x00}, {0, 0x01, false, 0x05, 0x20, 0x00}, {0, 0x02, false, 0x05, 0x24, 0x00},
        {0, 0x04, false, 0x03, 0x00, 0x00}, {0, 0x05, false, 0x0B, 0x0B, 0x08}, {0, 0x06, false, 0x04, 0x44, 0x00},
        {0, 0x07, false, 0x0B, 0x00, 0x00}, {0, 0x0A, false, 0x0B, 0x00, 0x00}, {0, 0x0B, false, 0x05, 0x00, 0x00},
        {0, 0x0C, false, 0x05, 0x2C, 0x00}, {0, 0x1C, false, 0x03, 0x31, 0x03}, {0, 0x1D, false, 0x02, 0x04, 0x1B},
        {0, 0x80, false, 0x05, 0x21, 0x00}, {0, 0x81, false, 0x03, 0x00, 0x00}, {0, 0x82, false, 0x02, 0x04, 0x01},
        {0, 0x82, true, 0x02, 0x04, 0x00},  {0, 0x84, false, 0x02, 0x04, 0x04}, {0, 0xBF, false, 0x0B, 0x00, 0x00},
        {0, 0xC0, false, 0x09, 0x00, 0x00}, {1, 0x00, false, 0x05, 0x00, 0x00}, {1, 0x03, false, 0x05, 0x00, 0x00},
        {1, 0x0A, false, 0x03, 0x31, 0x01}, {1, 0x1D, false, 0x02, 0x04, 0x09}, {1, 0x80, false, 0x05, 0x24, 0x00},
        {1, 0x82, false, 0x07, 0x27, 0x00}, {1, 0x10, false, 0x05, 0x00, 0x00}, {1, 0xFF, false, 0x09, 0x00, 0x00},
        {2, 0x80, false, 0x03, 0x03, 0x00}, {2, 0x81, false, 0x03, 0x11, 0x00}, {2, 0x82, false, 0x03, 0x10, 0x01},
        {2, 0x83, false, 0x03, 0x10, 0x02}, {2, 0x84, false, 0x03, 0x10, 0x03}, {2, 0x85, false, 0x0E, 0x1D, 0x00},
        {2, 0x86, false, 0x07, 0x20, 0x02}, {2, 0x87, false, 0x03, 0x00, 0x00}, {2, 0xC0, false, 0x09, 0x00, 0x00},
        {3, 0x00, false, 0x0C, 0x00, 0x00}, {6, 0x10, false, 0x0C, 0x00, 0x00}, {7, 0x00, false, 0x09, 0x00, 0x00},
    };
    // A zeroed record leaves useDescriptorSense false, which is why the checks below can rely on
    // fixed-format offsets.
    tDevice device{};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.sct) << "/" << std::hex << int(c.sc) << (c.dnr ? " DNR" : ""));
        // The status is laid out as the last dword of a completion entry: the code from bit 17,
        // the type from bit 25, DNR at bit 31, and the phase tag in bit 16 left zero. Type 1 with
        // code 82h gives 02000000h + 01040000h = 03040000h.
        const uint32_t status = (c.dnr ? UINT32_C(1) << 31 : 0) | static_cast<uint32_t>(c.sct) << 25 |
                                static_cast<uint32_t>(c.sc) << 17;
        Bytes sense(SPC3_SENSE_LEN, 0xEE);
        set_Sense_Data_By_NVMe_Status(&device, status, sense.data(), static_cast<uint32_t>(sense.size()));
        EXPECT_EQ(sense[0], 0x70);
        EXPECT_EQ(sense[2], c.key);
        EXPECT_EQ(sense[7], 0x0A);
        EXPECT_EQ(sense[12], c.asc);
        EXPECT_EQ(sense[13], c.ascq);
        EXPECT_EQ(sense[18], 0x00);   // the rest of the image is zero
    }
}

// ---- INQUIRY ----------------------------------------------------------------

TEST_F(SntlDispatch, StandardInquiryData)
{
    // Byte 29 of the namespace data (DPS) turns on protection type 1, which is where the 01h in
    // byte 5 of the expected answer comes from.
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyNamespace[29] = 0x01; });
    const Reply reply = run({0x12, 0, 0, 0, 96, 0}, 96);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, sntl_test::no_Specific());
    // The answer is compared whole against a zero-filled image, so a stray byte outside the three
    // filled ranges fails the test as well.
    Bytes expected(96, 0);
    const Bytes head = {0x00, 0x00, 0x07, 0x12, 0x5C, 0x01, 0x00, 0x02};
    std::copy(head.begin(), head.end(), expected.begin());
    // One string covers four adjoining fields from byte 8: vendor (8 characters), product (16),
    // revision (4) and the serial number (12), up to byte 47.
    const std::string identity = "NVMe    KRV NVMe 2TB SSDNV01NV0000000001";
    std::copy(identity.begin(), identity.end(), expected.begin() + 8);
    // Three big-endian version descriptors, 00A0h, 0460h and 04C0h, in bytes 58-63.
    const Bytes descriptors = {0x00, 0xA0, 0x04, 0x60, 0x04, 0xC0};
    std::copy(descriptors.begin(), descriptors.end(), expected.begin() + 58);
    EXPECT_EQ(reply.data, expected);

    // A 36-byte buffer receives the first 36 bytes.
    const Reply shortReply = run({0x12, 0, 0, 0, 36, 0}, 36);
    EXPECT_EQ(shortReply.data, slice(expected, 0, 36));
}

// The revision field has four bytes for a firmware revision of eight. Spaces around the text are
// dropped; up to four characters are used whole, and from a longer text the first four are
// skipped. So "12345" gives "5", not its last four characters, and what is left of the field is
// null bytes, not spaces.
TEST_F(SntlDispatch, ProductRevisionFromTheFirmwareRevision)
{
    struct Case
    {
        const char* firmware;   // the 8 bytes of FR
        Bytes revision;
    };
    const Case cases[] = {
        {"ABC     ", {'A', 'B', 'C', 0}},
        {"  V1    ", {'V', '1', 0, 0}},
        {"AB12CD34", {'C', 'D', '3', '4'}},
        {"12345   ", {'5', 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firmware);
        // FR starts at byte 64 of the controller data. Exactly eight characters are copied without
        // a null, so a firmware string in the table must be padded to eight.
        open_Nvme([&](sim::SimDriveSpec& spec) { std::copy_n(c.firmware, 8, spec.nvmeIdentifyController.begin() + 64); });
        const Reply reply = run({0x12, 0, 0, 0, 96, 0}, 96);
        EXPECT_EQ(slice(reply.data, 32, 4), c.revision);
    }
}

// The page picks its serial by what the namespace offers: NGUID first, then EUI64, and the
// controller serial with the namespace number when both are zero.
TEST_F(SntlDispatch, UnitSerialNumberPage)
{
    struct Case
    {
        const char* name;
        Bytes eui64;
        Bytes nguid;
        std::string serial;
    };
    Bytes nguid(16);
    for (size_t index = 0; index < nguid.size(); ++index)
    {
        nguid[index] = static_cast<uint8_t>(index);
    }
    // The fallback is the 20-character padded serial, an underscore, eight digits of namespace 1
    // and a period, 30 characters in all. An identifier is written in groups of four hex digits:
    // 16 + 3 + 1 = 20 characters for the EUI64, 32 + 7 + 1 = 40 for the NGUID. The last row sets
    // both identifiers to show which one wins.
    const Case cases[] = {
        {"neither", Bytes(8, 0), Bytes(16, 0), "NV0000000001        _00000001."},
        {"EUI64", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, Bytes(16, 0), "0011_2233_4455_6677."},
        {"NGUID", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, nguid,
         "0001_0203_0405_0607_0809_0A0B_0C0D_0E0F."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Nvme([&](sim::SimDriveSpec& spec) {
            // The EUI64 lies at bytes 120-127 of the namespace data and the NGUID right before it,
            // at 104-119.
            std::copy(c.eui64.begin(), c.eui64.end(), spec.nvmeIdentifyNamespace.begin() + 120);
            std::copy(c.nguid.begin(), c.nguid.end(), spec.nvmeIdentifyNamespace.begin() + 104);
        });
        const Reply reply = run({0x12, 0x01, 0x80, 0, 255, 0}, 255);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        Bytes expected = {0x00, 0x80, 0x00, static_cast<uint8_t>(c.serial.size())};
        const Bytes serial = text(c.serial);
        expected.insert(expected.end(), serial.begin(), serial.end());
        expected.resize(255, 0);
        EXPECT_EQ(reply.data, expected);
    }
}

TEST_F(SntlDispatch, DeviceIdentificationPageOfAnEui64Namespace)
{
    open_Nvme([](sim::SimDriveSpec& spec) {
        const Bytes eui = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        std::copy(eui.begin(), eui.end(), spec.nvmeIdentifyNamespace.begin() + 120);
    });
    const Reply reply = run({0x12, 0x01, 0x83, 0, 255, 0}, 255);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    // The page length 104 leaves out the 4-byte header and counts five designators with their own
    // headers: 20 + 12 + 36 + 24 + 12. Changing the size of one means changing this number too.
    Bytes expected = {0x00, 0x83, 0x00, 104,
                      // NAA 6: 6h, the OUI 005452h, the EUI64, zeros
                      0x01, 0x03, 0x00, 0x10, 0x60, 0x05, 0x45, 0x20, 0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x70,
                      0x00, 0x00, 0x00, 0x00,
                      // NAA 3: the EUI64 under nibble 3
                      0x01, 0x03, 0x00, 0x08, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                      // T10 vendor ID, 32 bytes
                      0x02, 0x01, 0x00, 0x20};
    // After the vendor and the product come the first eight hex digits of the EUI64, which makes 8
    // + 16 + 8 = 32 characters.
    const Bytes t10 = text("NVMe    KRV NVMe 2TB SSD00112233");
    expected.insert(expected.end(), t10.begin(), t10.end());
    const Bytes name = {0x03, 0x08, 0x00, 0x14};
    expected.insert(expected.end(), name.begin(), name.end());
    const Bytes nameText = text("eui.0011223344556677");
    expected.insert(expected.end(), nameText.begin(), nameText.end());
    const Bytes eui = {0x01, 0x02, 0x00, 0x08, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    expected.insert(expected.end(), eui.begin(), eui.end());
    expected.resize(255, 0);
    EXPECT_EQ(reply.data, expected);
}

TEST_F(SntlDispatch, DeviceIdentificationPageWithBothIdentifiers)
{
    open_Nvme([](sim::SimDriveSpec& spec) {
        for (size_t index = 0; index < 16; ++index)
        {
            spec.nvmeIdentifyNamespace[104 + index] = static_cast<uint8_t>(0xA0 + index);
        }
        // One nonzero byte is enough for the EUI64 to count as present; the seven zeros after it
        // are reported as they are.
        spec.nvmeIdentifyNamespace[120] = 0x01;
    });
    const Reply reply = run({0x12, 0x01, 0x83, 0, 255, 0}, 255);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    // Designator headers in order: NAA 6, NAA 3, T10 (48), SCSI names of the
    // NGUID (36) and EUI64 (20), EUI-64 designators of the NGUID and EUI64.
    const Bytes headers[] = {{0x01, 0x03, 0x00, 16}, {0x01, 0x03, 0x00, 8}, {0x02, 0x01, 0x00, 48},
                             {0x03, 0x08, 0x00, 36}, {0x03, 0x08, 0x00, 20}, {0x01, 0x02, 0x00, 16},
                             {0x01, 0x02, 0x00, 8}};
    // The walk starts behind the page header and steps by the length in byte 3 of each designator
    // header, as a host would. A wrong length therefore also breaks the headers after it.
    size_t at = 4;
    for (const Bytes& header : headers)
    {
        EXPECT_EQ(slice(reply.data, at, 4), header) << at;
        at += 4 + header[3];
    }
    // The walk ends at 184, so the page must state 180.
    EXPECT_EQ(be16_At(reply.data, 2), at - 4);
    // The T10 designator begins at 4 + 20 + 12 = 36 and its text at 40. Behind the 24 characters
    // of vendor and product the field carries 24 hex digits, the first 12 of the 16 NGUID bytes.
    EXPECT_EQ(slice(reply.data, 40 + 24, 24), text("A0A1A2A3A4A5A6A7A8A9AAAB"));
    EXPECT_EQ(slice(reply.data, 92, 36), text("eui.A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"));
    EXPECT_EQ(slice(reply.data, 132, 20), text("eui.0100000000000000"));
}

TEST_F(SntlDispatch, DeviceIdentificationPageWithoutIdentifiers)
{
    open_Nvme();
    const Reply reply = run({0x12, 0x01, 0x83, 0, 255, 0}, 255);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    // NAA 6, NAA 3, T10 vendor ID (43), SCSI name string (68); no EUI-64.
    EXPECT_EQ(be16_At(reply.data, 2), 20 + 12 + 47 + 72);
    // NAA 6: nibble 6, VID 1B36h, 76 bits of the serial, namespace 1.
    EXPECT_EQ(slice(reply.data, 4, 20), (Bytes{0x01, 0x03, 0x00, 0x10, 0x61, 0xB3, 0x64, 0xE5, 0x63, 0x03, 0x03, 0x03,
                                              0x03, 0x03, 0x03, 0x03, 0x00, 0x00, 0x00, 0x01}));
    // The shorter form has 16 nibbles: 3, the four of the vendor ID, nine of the serial
    // (4E5630303h, "NV00" and half a character) and two for the namespace.
    EXPECT_EQ(slice(reply.data, 24, 12), (Bytes{0x01, 0x03, 0x00, 0x08, 0x31, 0xB3, 0x64, 0xE5, 0x63, 0x03, 0x03, 0x01}));
    EXPECT_EQ(slice(reply.data, 36, 4), (Bytes{0x02, 0x01, 0x00, 43}));
    EXPECT_EQ(slice(reply.data, 40, 43), text("NVMe    KRV NVMe 2TB SSD1B36NV0000000000001"));
    EXPECT_EQ(slice(reply.data, 83, 4), (Bytes{0x03, 0x08, 0x00, 68}));
    // The SCSI name is 4 characters of vendor ID, the model padded to 40, 4 of namespace and the
    // serial padded to 20, which gives 68. The padding is kept, unlike the 16-character product
    // field that cuts the model short.
    Bytes name = text("1B36KRV NVMe 2TB SSD ZP2000NM               ");
    const Bytes tail = {'0', '0', '0', '1'};
    name.insert(name.end(), tail.begin(), tail.end());
    const Bytes serial = text("NV0000000001        ");
    name.insert(name.end(), serial.begin(), serial.end());
    EXPECT_EQ(slice(reply.data, 87, 68), name);
    // 4 + 151 = 155 is the first byte behind the page, where a further designator would begin.
    EXPECT_EQ(reply.data[155], 0x00);
}

TEST_F(SntlDispatch, VpdPagesFromTheControllerBits)
{
    struct Case
    {
        const char* name;
        // Edits the drive's data before it is opened; an empty function leaves the standard drive
        // as it is.
        std::function<void(sim::SimDriveSpec&)> change;
        uint8_t page;
        size_t offset;
        Bytes bytes;
    };
    // The supported-pages row counts 7 codes behind a 4-byte header. The limit in page B0h is 2 to
    // the power MDTS: 5 gives 32 and 31 gives 80000000h, the largest power that fits 32 bits,
    // while MDTS 0 means no limit and gives FFFFFFFFh. In page B2h, 80h says UNMAP is supported
    // and 04h that unmapped blocks read as zeros; the type in the next byte is 2 for thin, 1 for
    // resource provisioning and 0 without dataset management.
    const Case cases[] = {
        {"supported pages", {}, 0x00, 0, {0x00, 0x00, 0x00, 0x07, 0x00, 0x80, 0x83, 0x86, 0xB0, 0xB1, 0xB2, 0x00}},
        {"MDTS 5", [](sim::SimDriveSpec& s) { s.nvmeIdentifyController[77] = 5; }, 0xB0, 8, {0, 0, 0, 32, 0, 0, 0, 128}},
        {"MDTS 0", [](sim::SimDriveSpec& s) { s.nvmeIdentifyController[77] = 0; }, 0xB0, 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"MDTS 31", [](sim::SimDriveSpec& s) { s.nvmeIdentifyController[77] = 31; }, 0xB0, 8, {0x80, 0, 0, 0}},
        // 2 to the power 32 does not fit the field: no limit stated.
        {"MDTS 32", [](sim::SimDriveSpec& s) { s.nvmeIdentifyController[77] = 32; }, 0xB0, 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"unmap limits with dataset management", {}, 0xB0, 20, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
        {"extended inquiry, protection type 1 and write cache",
         [](sim::SimDriveSpec& s) {
             // Types 1 and 2 are offered (bits 0 and 1) and the next line puts type 1 in use.
             s.nvmeIdentifyNamespace[28] = 3;
             s.nvmeIdentifyNamespace[29] = 1;
             s.nvmeIdentifyController[520] = 0x16;
             // The volatile write cache shows up as bit 0 of byte 6 in the page, part of the 0Dh.
             s.nvmeIdentifyController[525] = 1;
         },
         0x86, 0, {0x00, 0x86, 0x00, 0x3C, 0x8F, 0x20, 0x0D, 0x01}},
        {"solid state", {}, 0xB1, 0, {0x00, 0xB1, 0x00, 0x3C, 0x00, 0x01}},
        {"thin provisioning", [](sim::SimDriveSpec& s) { s.nvmeIdentifyNamespace[24] = 1; s.nvmeIdentifyNamespace[33] = 1; },
         0xB2, 0, {0x00, 0xB2, 0x00, 0x04, 0x00, 0x84, 0x02, 0x00}},
        {"resource provisioning", {}, 0xB2, 4, {0x00, 0x80, 0x01, 0x00}},
        {"no dataset management", [](sim::SimDriveSpec& s) { s.nvmeIdentifyController[520] = 0; }, 0xB2, 4,
         {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The drive is opened anew for each row, so an edit does not carry over into the next one.
        open_Nvme(c.change);
        const Reply reply = run({0x12, 0x01, c.page, 0, 255, 0}, 255);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(slice(reply.data, c.offset, c.bytes.size()), c.bytes);
    }
}

TEST_F(SntlDispatch, RotationRateOfARotationalNamespace)
{
    open_Nvme([](sim::SimDriveSpec& spec) {
        spec.nvmeIdentifyController[261] = 0x20;   // LPA: supported logs listed
        spec.nvmeIdentifyController[96] = 0x10;    // CTRATT: endurance groups
        spec.nvmeIdentifyNamespace[102] = 1;       // ENDGID
        Bytes logs(1024, 0);
        // The list of supported logs has four bytes per log identifier, so log 16h has its entry
        // at byte 58h; bit 0 marks it as supported.
        logs[0x16 * 4] = 0x01;
        spec.nvmeLogPages[0x00] = logs;
        Bytes media(512, 0);
        // The log holds the speed little-endian in bytes 4-5 (20h 1Ch), while the VPD page gives
        // it big-endian (1Ch 20h). The check below reads the page in its own order.
        put_Le(media, 4, 7200, 2);
        spec.nvmeLogPages[0x16] = media;
    });
    const Reply reply = run({0x12, 0x01, 0xB1, 0, 64, 0}, 64);
    EXPECT_EQ(be16_At(reply.data, 4), 7200);
    // A failing log read falls back to "non-rotating" and sets no sense.
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x06).on_Nvme_Admin(NVME_ADMIN_GET_LOG_PAGE));
    const Reply fallback = run({0x12, 0x01, 0xB1, 0, 64, 0}, 64);
    EXPECT_EQ(fallback.status, STATUS_SUCCESS);
    EXPECT_EQ(be16_At(fallback.data, 4), 1);
    expect_Sense(fallback, 0, 0, 0, sntl_test::no_Specific());
}

TEST_F(SntlDispatch, InquiryFieldChecks)
{
    open_Nvme();
    const Reply page89 = run({0x12, 0x01, 0x89, 0, 255, 0}, 255);
    EXPECT_EQ(page89.status, STATUS_NOT_SUPPORTED);
    expect_Sense(page89, 0x05, 0x24, 0x00, field(2, 7));
    // Page 80h exists, but without EVPD the page code has to be zero, so the pointer goes to the
    // page code in byte 2 and not to the clear EVPD bit.
    const Reply pageWithoutEvpd = run({0x12, 0x00, 0x80, 0, 255, 0}, 255);
    expect_Sense(pageWithoutEvpd, 0x05, 0x24, 0x00, field(2, 7));
    // The pointer names bit 1 of byte 1, the CMDDT bit itself, since the page code is zero and
    // gives no cause for refusal.
    const Reply cmdDt = run({0x12, 0x02, 0x00, 0, 255, 0}, 255);
    expect_Sense(cmdDt, 0x05, 0x24, 0x00, field(1, 1));
}

// ---- MODE SENSE and MODE SELECT ------------------------------------------------

TEST_F(SntlDispatch, ModeSenseHeadersDescriptorsAndPages)
{
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeFeatures[NVME_FEATURE_ERROR_RECOVERY] = 700; });
    // The mode data length leaves out its own byte: 3 header bytes + 8 of block descriptor + 20 of
    // page = 31. The descriptor gives 74706DAFh and a block length of 200h = 512.
    const Reply caching = run({0x1A, 0x00, 0x08, 0x00, 255, 0}, 255);
    ASSERT_EQ(caching.status, STATUS_SUCCESS);
    Bytes expected = {31, 0x00, 0x10, 0x08, 0x74, 0x70, 0x6D, 0xAF, 0x00, 0x00, 0x02, 0x00, 0x08, 0x12};
    expected.resize(255, 0);
    EXPECT_EQ(caching.data, expected);

    // Byte 1 of the CDB is 10h, which accepts long block descriptors. The header answers with
    // LONGLBA (01h in byte 4) and a 16-byte descriptor. The ten-byte form leaves out two length
    // bytes: 6 + 16 + 40 = 62.
    const Reply power = run({0x5A, 0x10, 0x1A, 0x00, 0, 0, 0, 0x00, 0xFF, 0}, 255);
    ASSERT_EQ(power.status, STATUS_SUCCESS);
    expected = {0x00, 62, 0x00, 0x10, 0x01, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0x74, 0x70, 0x6D, 0xAF,
                0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x1A, 0x26};
    expected.resize(255, 0);
    EXPECT_EQ(power.data, expected);

    // A recovery time of 700 x 100 ms does not fit: FFFFh.
    const Reply recovery = run({0x1A, 0x08, 0x01, 0x00, 255, 0}, 255);
    expected = {15, 0x00, 0x10, 0x00, 0x01, 0x0A, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    expected.resize(255, 0);
    EXPECT_EQ(recovery.data, expected);
    // The allocation length limits the copy.
    const Reply shortCopy = run({0x1A, 0x08, 0x01, 0x00, 4, 0}, 255);
    EXPECT_EQ(slice(shortCopy.data, 0, 5), (Bytes{15, 0x00, 0x10, 0x00, 0x00}));

    // A request for all pages is refused. Bit 5 is the top of the six-bit page code; bits 7-6 of
    // the byte are the page control.
    const Reply all = run({0x1A, 0x00, 0x3F, 0x00, 255, 0}, 255);
    EXPECT_EQ(all.status, STATUS_NOT_SUPPORTED);
    expect_Sense(all, 0x05, 0x24, 0x00, field(2, 5));
    const Reply reserved = run({0x5A, 0x00, 0x08, 0x00, 0, 1, 0, 0x00, 0xFF, 0}, 255);
    expect_Sense(reserved, 0x05, 0x24, 0x00, field(5, 0));
    // 40h is bit 6 of byte 6, the last reserved byte before the allocation length, which shows the
    // check covers the whole reserved range.
    const Reply lastReserved = run({0x5A, 0x00, 0x08, 0x00, 0, 0, 0x40, 0x00, 0xFF, 0}, 255);
    expect_Sense(lastReserved, 0x05, 0x24, 0x00, field(6, 6));
}

TEST_F(SntlDispatch, ModeSenseOfTheCachingPageAsksForTheWriteCache)
{
    open_Nvme([](sim::SimDriveSpec& spec) {
        spec.nvmeIdentifyController[525] = 0x01;
        spec.nvmeFeatures[NVME_FEATURE_VOLATILE_WRITE_CACHE] = 1;
    });
    const Reply current = run({0x1A, 0x08, 0x08, 0x00, 255, 0}, 255);
    // Byte 6 is the 4-byte header plus byte 2 of the page, as block descriptors are disabled; 04h
    // there is the WCE bit.
    EXPECT_EQ(current.data[6], 0x04);
    // The feature is switched off in the drive behind the translation's back. The next answer
    // follows it, so the setting is asked for on each such command and not cached.
    drive->spec.nvmeFeatures[NVME_FEATURE_VOLATILE_WRITE_CACHE] = 0;
    EXPECT_EQ(run({0x1A, 0x08, 0x08, 0x00, 255, 0}, 255).data[6], 0x00);
    // 48h is page 08h with page control 01b. The answer is a mask of what may be changed, so WCE
    // is set although the cache is off at this point.
    EXPECT_EQ(run({0x1A, 0x08, 0x48, 0x00, 255, 0}, 255).data[6], 0x04);   // changeable
    // A failing Get Features leaves the data alone: sense, status SUCCESS.
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x02).on_Nvme_Admin(NVME_ADMIN_GET_FEATURES));
    // The status does not show this failure: the host sees SUCCESS, an empty buffer and the sense
    // made from NVMe status 0/02h. There is no field pointer, because the error came from the
    // drive and not from a field of the CDB.
    const Reply failed = run({0x1A, 0x08, 0x08, 0x00, 255, 0}, 255);
    EXPECT_EQ(failed.status, STATUS_SUCCESS);
    EXPECT_EQ(failed.data, Bytes(255, 0));
    expect_Sense(failed, 0x05, 0x24, 0x00, sntl_test::no_Specific());
}

// Builds a MODE SELECT list without block descriptors: the header, then the 20-byte caching page.
// The device-specific byte is byte 3 of the long header and byte 2 of the short one. The list is
// 28 or 24 bytes long, and the CDBs that send it must state that length.
Bytes caching_Select_List(bool tenByte, uint8_t deviceSpecific, uint8_t wce)
{
    Bytes list = tenByte ? Bytes{0, 0, 0, deviceSpecific, 0, 0, 0, 0} : Bytes{0, 0, deviceSpecific, 0};
    Bytes page(20, 0);
    page[0] = 0x08;
    page[1] = 0x12;
    page[2] = wce;
    list.insert(list.end(), page.begin(), page.end());
    return list;
}

TEST_F(SntlDispatch, ModeSelectOfTheCachingPageSetsTheWriteCache)
{
    open_Nvme([](sim::SimDriveSpec& spec) { spec.nvmeIdentifyController[525] = 0x01; });
    const Reply reply = run({0x55, 0x10, 0, 0, 0, 0, 0, 0x00, 28, 0}, 0, caching_Select_List(true, 0, 0x04));
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    const auto sent = nvme_Sent();
    // Setting WCE costs one command and no more; the assertion also guards the index into the list
    // below.
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].opcode, NVME_ADMIN_SET_FEATURES);
    // The low byte of CDW10 is the feature identifier and bit 0 of CDW11 the enable bit. The last
    // check then reads the simulated drive, to see that the command took effect.
    EXPECT_EQ(cdw(sent[0], 10) & 0xFF, NVME_FEATURE_VOLATILE_WRITE_CACHE);
    EXPECT_EQ(cdw(sent[0], 11), 1U);
    EXPECT_EQ(drive->spec.nvmeFeatures[NVME_FEATURE_VOLATILE_WRITE_CACHE], 1U);
}

// A block descriptor in MODE SELECT may repeat the current format but not change it. Each refusal
// starts from an accepted list with one byte altered, so the sense can be traced to that byte.
TEST_F(SntlDispatch, ModeSelectBlockDescriptorRepeatsWhatModeSenseReports)
{
    open_Nvme();
    // 6-byte header, short descriptor of the namespace, caching page.
    Bytes list = {0, 0, 0, 8, 0x74, 0x70, 0x6D, 0xAF, 0x00, 0x00, 0x02, 0x00};
    Bytes page(20, 0);
    page[0] = 0x08;
    page[1] = 0x12;
    list.insert(list.end(), page.begin(), page.end());
    // 32 is 4 for the header, 8 for the descriptor and 20 for the page. WCE is clear and this
    // drive has no volatile cache, so even the accepted list sends nothing to the drive.
    EXPECT_EQ(run({0x15, 0x10, 0, 0, 32, 0}, 0, list).status, STATUS_SUCCESS);
    Bytes otherSize = list;
    otherSize[10] = 0x10;   // 4096-byte blocks
    // The altered byte is 10, but the pointer goes to byte 9, where the three-byte block length
    // starts. The false argument marks an error in the parameter list and not in the CDB.
    expect_Sense(run({0x15, 0x10, 0, 0, 32, 0}, 0, otherSize), 0x05, 0x26, 0x00, field(9, 7, false));
    Bytes otherCount = list;
    // AEh is one below the reported value, so a smaller count is refused like any other mismatch;
    // the pointer names the start of the field in byte 4.
    otherCount[7] = 0xAE;
    expect_Sense(run({0x15, 0x10, 0, 0, 32, 0}, 0, otherCount), 0x05, 0x26, 0x00, field(4, 7, false));
    Bytes density = list;
    density[8] = 0x01;
    expect_Sense(run({0x15, 0x10, 0, 0, 32, 0}, 0, density), 0x05, 0x26, 0x00, field(8, 0, false));
    // 10-byte header with LONGLBA and the long descriptor: the maximum LBA in
    // bytes 8-15, bytes 16-19 zero, the block length in bytes 20-23.
    Bytes longList = {0, 0, 0, 0, 0x01, 0, 0, 16, 0, 0, 0, 0, 0x74, 0x70, 0x6D, 0xAF, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00};
    longList.insert(longList.end(), page.begin(), page.end());
    // 44 is 8 for the header, 16 for the long descriptor and 20 for the page. The three lists
    // below differ in content but not in length, so they share this CDB.
    const std::initializer_list<uint8_t> select10 = {0x55, 0x10, 0, 0, 0, 0, 0, 0, 44, 0};
    EXPECT_EQ(run(select10, 0, longList).status, STATUS_SUCCESS);
    Bytes longCount = longList;
    longCount[15] = 0xB0;
    expect_Sense(run(select10, 0, longCount), 0x05, 0x26, 0x00, field(8, 7, false));
    Bytes longReserved = longList;
    // For a reserved byte the pointer is exact: 20h in byte 18 is reported as byte 18, bit 5, and
    // not as the start of the range at 16.
    longReserved[18] = 0x20;
    expect_Sense(run(select10, 0, longReserved), 0x05, 0x26, 0x00, field(18, 5, false));
    EXPECT_TRUE(nvme_Sent().empty());
}

TEST_F(SntlDispatch, ModeSelectChecks)
{
    // Pointers with false count from the start of the list: WCE is byte 2 of the page behind a
    // 4-byte header, so byte 6, bit 2. A list length that does not fit points into the CDB. With
    // 200 stated for 24 bytes of data the caller's parameters are wrong, while with 10 the list
    // ends after 6 of the 20 page bytes, so the two statuses differ.
    const ListCase cases[] = {
        {"PF clear", {0x15, 0x00, 0, 0, 24, 0}, caching_Select_List(false, 0, 0), STATUS_NOT_SUPPORTED, 0x24,
         field(1, 4)},
        {"write protect is accepted", {0x15, 0x10, 0, 0, 24, 0}, caching_Select_List(false, 0x80, 0), STATUS_SUCCESS,
         0x00, sntl_test::no_Specific()},
        {"device-specific 40h (6)", {0x15, 0x10, 0, 0, 24, 0}, caching_Select_List(false, 0x40, 0),
         STATUS_NOT_SUPPORTED, 0x26, field(2, 6, false)},
        {"device-specific 40h (10)", {0x55, 0x10, 0, 0, 0, 0, 0, 0, 28, 0}, caching_Select_List(true, 0x40, 0),
         STATUS_NOT_SUPPORTED, 0x26, field(3, 6, false)},
        {"WCE without a volatile cache", {0x15, 0x10, 0, 0, 24, 0}, caching_Select_List(false, 0, 0x04),
         STATUS_NOT_SUPPORTED, 0x26, field(6, 2, false)},
        {"list longer than the data buffer", {0x15, 0x10, 0, 0, 200, 0}, caching_Select_List(false, 0, 0),
         STATUS_BAD_PARAMETER, 0x1A, field(4, 7)},
        {"list shorter than its page", {0x15, 0x10, 0, 0, 10, 0}, caching_Select_List(false, 0, 0),
         STATUS_NOT_SUPPORTED, 0x1A, field(4, 7)},
    };
    open_Nvme();
    for (const ListCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 0, c.list);
        EXPECT_EQ(reply.status, c.status);
        // An ASC of zero stands for the accepted list, which must leave a zero key as well; the
        // other rows expect ILLEGAL REQUEST.
        expect_Sense(reply, c.asc == 0 ? 0x00 : 0x05, c.asc, 0x00, c.specific);
    }
    // The accepted row has WCE clear on a drive without a volatile cache, so it too must send
    // nothing.
    EXPECT_TRUE(nvme_Sent().empty());
}
} // namespace
