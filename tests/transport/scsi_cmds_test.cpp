// The SCSI builders against a scripted SG_IO kernel: one table per builder
// family, each row a call and the CDB, data direction, data length and
// timeout that must reach the kernel.
#include "scsi_cmds.h"

#include "scripted_sg.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// A CDB of `length` bytes that starts with the given bytes and is zero after.
std::vector<uint8_t> cdb(size_t length, std::initializer_list<uint8_t> leading)
{
    // Bytes past the listed ones come out as zero, so a row may leave out its tail: cdb(6, {0x03,
    // 0x01, 0, 0, 252}) yields six bytes with byte 5 zero. The resize would also cut off a list
    // longer than `length` without a word, so the length given must be the real size of the CDB.
    std::vector<uint8_t> bytes(leading);
    bytes.resize(length, 0);
    return bytes;
}

// The same with single bytes placed at offsets.
std::vector<uint8_t> cdb_At(size_t length, std::initializer_list<std::pair<size_t, uint8_t>> placed)
{
    // This form suits a CDB whose few nonzero bytes lie far apart, since the offsets can be read
    // straight from the row. The vector has its final size before anything is placed in it.
    std::vector<uint8_t> bytes(length, 0);
    for (const auto& [offset, value] : placed)
    {
        // The index is not checked, so an offset must stay below `length`. If a row names the same
        // offset twice, the later value wins.
        bytes[offset] = value;
    }
    return bytes;
}

// These three are the values of the SG_IO header's direction field, so a row can be compared with
// the recorded request directly. They are seen from the host: IN means data coming from the
// device.
constexpr int NONE = SG_DXFER_NONE;
constexpr int IN = SG_DXFER_FROM_DEV;
constexpr int OUT = SG_DXFER_TO_DEV;
// This is the largest value the 32-bit millisecond timeout can hold, which the sg driver takes as
// no timeout. The rows for WRITE SAME, for removing an element and for restoring elements expect
// it, whatever the default timeout of the device is.
constexpr uint32_t NO_LIMIT_MS = UINT32_MAX;

// One row of a table: a builder call together with what it must hand to the kernel. The fields are
// filled by position, so their order here is the order in each row, and the timeout stands last
// because it may be left out.
struct BuilderCase
{
    std::string name;
    // Takes the fixture's device and its shared buffer. A row for a command without data ignores
    // the second argument or passes nullptr to the builder itself.
    std::function<opStatus(tDevice*, uint8_t*)> send;
    std::vector<uint8_t> cdb;
    int direction;
    // The byte count announced to the kernel, which need not equal the length field inside the
    // CDB. REQUEST SENSE with a 300-byte buffer has 252 in its CDB but announces 300, and SECURITY
    // PROTOCOL IN with two blocks of 512 has 2 in its CDB but announces 1024.
    uint32_t length;
    // A row that leaves this out still checks the timeout: it expects 15 seconds, the value
    // general builders use unless the call or a larger device default says otherwise.
    uint32_t timeoutMs = 15000;
};

// The tests share two checkers: one for calls that must produce exactly one request, one for calls
// that must produce none. Both read `requests`, the list of what reached the scripted kernel, and
// both empty it before a call so that a result belongs to that call alone. A test sets device
// fields such as the block size or default timeout before it runs a table, because the builders
// read them while the call runs.
class ScsiBuilders : public ScriptedSg
{
protected:
    // Runs each row on a fresh request list and checks what reached the kernel.
    void check_Table(const std::vector<BuilderCase>& cases)
    {
        // The rows run in order on the same device and buffer. An ASSERT that fails here returns
        // from this function only: the remaining rows of the table are skipped, but the test goes
        // on with whatever follows the call.
        for (const BuilderCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            requests.clear();
            ASSERT_EQ(c.send(device.get(), buffer.data()), STATUS_SUCCESS);
            // Exactly one request is expected, so a builder that sent its command twice would fail
            // as well. This has to be an ASSERT, because the checks below index the first element
            // and the list could be empty.
            ASSERT_EQ(requests.size(), 1U);
            // The expected vector has its full length, so a command sent in the wrong CDB size
            // fails here too, as does a stray bit in a byte that the row left at zero.
            EXPECT_EQ(requests[0].cdb, c.cdb);
            EXPECT_EQ(requests[0].direction, c.direction);
            EXPECT_EQ(requests[0].length, c.length);
            EXPECT_EQ(requests[0].timeoutMs, c.timeoutMs);
        }
    }

    // Calls that must be refused with 6 before anything reaches the kernel.
    void check_Refused(const std::vector<std::pair<std::string, std::function<opStatus(tDevice*)>>>& calls)
    {
        // These calls get no buffer from the fixture, so a row that needs a valid pointer has to
        // supply its own. Both checks below are EXPECTs, which lets the later calls run after one
        // has failed.
        for (const auto& [name, call] : calls)
        {
            SCOPED_TRACE(name);
            requests.clear();
            EXPECT_EQ(call(device.get()), STATUS_BAD_PARAMETER);
            // The status alone would not tell a refusal made in the builder from an error that
            // came back after sending. The empty list shows that the arguments were turned down
            // first.
            EXPECT_TRUE(requests.empty());
        }
    }

    // The one data buffer handed to the rows of a table. It is not cleared between rows, so no row
    // should depend on its contents.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(4096, 0);
};

// Covers the builders outside the read, write, zone and sanitize families. Several rows pass a
// value wider than its field and expect the extra bits to be dropped: PERSISTENT RESERVE IN turns
// service action 0x21 into 0x01, START STOP UNIT turns modifier 0x12 into 0x02, and PREVENT ALLOW
// turns 0x07 into 0x03. Other rows pass a length of zero or no buffer and expect a request with no
// data phase.
TEST_F(ScsiBuilders, GeneralBuildersSendTheirCdbs)
{
    // Flag bytes are easiest to check by adding up their parts. SEND DIAGNOSTIC with self-test
    // code 6 and its four flags set gives 6 << 5 = 0xC0 plus 0x10, 0x04, 0x02 and 0x01, which is
    // 0xD7. START STOP UNIT with power condition 3 and three flags gives 0x30 + 0x07 = 0x37.
    // Timeouts are passed in seconds and expected in milliseconds, so 90 becomes 90000.
    check_Table({
        {"request sense asks at most 252 but announces the buffer",
         [](tDevice* d, uint8_t* b) { return scsi_Request_Sense_Cmd(d, true, b, 300); }, cdb(6, {0x03, 0x01, 0, 0, 252}),
         IN, 300},
        {"read capacity 10", [](tDevice* d, uint8_t* b) { return scsi_Read_Capacity_10(d, b, 8); }, cdb(10, {0x25}), IN,
         8},
        {"read capacity 10 without buffer has no data phase",
         [](tDevice* d, uint8_t*) { return scsi_Read_Capacity_10(d, nullptr, 8); }, cdb(10, {0x25}), NONE, 0},
        {"read capacity 16", [](tDevice* d, uint8_t* b) { return scsi_Read_Capacity_16(d, b, 32); },
         cdb_At(16, {{0, 0x9E}, {1, 0x10}, {13, 32}}), IN, 32},
        {"send diagnostic", [](tDevice* d, uint8_t* b) { return scsi_Send_Diagnostic(d, 6, true, true, true, true, 16, b, 16, 90); },
         cdb(6, {0x1D, 0xD7, 0, 0, 16}), OUT, 16, 90000},
        {"send diagnostic without data",
         [](tDevice* d, uint8_t*) { return scsi_Send_Diagnostic(d, 1, false, false, false, false, 0, nullptr, 0, 0); },
         cdb(6, {0x1D, 0x20}), NONE, 0},
        {"receive diagnostic results",
         [](tDevice* d, uint8_t* b) { return scsi_Receive_Diagnostic_Results(d, true, 0x98, 12, b, 20); },
         cdb(6, {0x1C, 0x01, 0x98, 0, 12}), IN, 12, 20000},
        {"read buffer", [](tDevice* d, uint8_t* b) { return scsi_Read_Buffer(d, 0x1C, 2, 0x123456, 0x000200, b); },
         cdb(10, {0x3C, 0x1C, 2, 0x12, 0x34, 0x56, 0x00, 0x02, 0x00}), IN, 512},
        {"read buffer 16",
         [](tDevice* d, uint8_t* b) { return scsi_Read_Buffer_16(d, 0x02, 0x07, 9, 0x0102030405060708ULL, 64, b); },
         cdb(16, {0x9B, 0xE2, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 64, 9}), IN, 64},
        {"write buffer with timeout 0 waits 30 s",
         [](tDevice* d, uint8_t* b) { return scsi_Write_Buffer(d, 0x0E, 0x01, 0, 0x1000, 512, b, true, false, 0); },
         cdb(10, {0x3B, 0x2E, 0, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00}), OUT, 512, 30000},
        {"security protocol in with INC_512 announces blocks of 512",
         [](tDevice* d, uint8_t* b) { return scsi_Security_Protocol_In(d, 0xEF, 0x1234, true, 2, b); },
         cdb(12, {0xA2, 0xEF, 0x12, 0x34, 0x80, 0, 0, 0, 0, 2}), IN, 1024},
        {"security protocol out",
         [](tDevice* d, uint8_t* b) { return scsi_Security_Protocol_Out(d, 0x01, 0x0001, false, 48, b, 0); },
         cdb(12, {0xB5, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 48}), OUT, 48},
        {"start stop unit waits at least 30 s",
         [](tDevice* d, uint8_t*) { return scsi_Start_Stop_Unit(d, true, 0x12, 0x3, true, true, true); },
         cdb(6, {0x1B, 0x01, 0, 0x02, 0x37}), NONE, 0, 30000},
        {"prevent allow medium removal", [](tDevice* d, uint8_t*) { return scsi_Prevent_Allow_Medium_Removal(d, 0x07); },
         cdb(6, {0x1E, 0, 0, 0, 0x03}), NONE, 0},
        {"rezero unit", [](tDevice* d, uint8_t*) { return scsi_Rezero_Unit(d); }, cdb(6, {0x01}), NONE, 0},
        {"read defect data 10",
         [](tDevice* d, uint8_t* b) { return scsi_Read_Defect_Data_10(d, true, true, 0x0D, 0x1000, b); },
         cdb(10, {0x37, 0, 0x1D, 0, 0, 0, 0, 0x10, 0x00}), IN, 4096},
        {"read defect data 10 with length 0 has no data phase",
         [](tDevice* d, uint8_t* b) { return scsi_Read_Defect_Data_10(d, true, false, 4, 0, b); },
         cdb(10, {0x37, 0, 0x14}), NONE, 0},
        {"read defect data 12",
         [](tDevice* d, uint8_t* b) { return scsi_Read_Defect_Data_12(d, false, true, 5, 0x01020304, 8, b); },
         cdb(12, {0xB7, 0x0D, 1, 2, 3, 4, 0, 0, 0, 8}), IN, 8},
        {"reassign blocks", [](tDevice* d, uint8_t* b) { return scsi_Reassign_Blocks(d, true, true, 12, b); },
         cdb(6, {0x07, 0x03}), OUT, 12},
        {"persistent reserve in keeps bits 4-0 of the service action",
         [](tDevice* d, uint8_t* b) { return scsi_Persistent_Reserve_In(d, 0x21, 24, b); },
         cdb(10, {0x5E, 0x01, 0, 0, 0, 0, 0, 0, 24}), IN, 24},
        {"persistent reserve out",
         [](tDevice* d, uint8_t* b) { return scsi_Persistent_Reserve_Out(d, 0x01, 0x2, 0x5, 24, b); },
         cdb(10, {0x5F, 0x01, 0x25, 0, 0, 0, 0, 0, 24}), OUT, 24},
        {"mode select 6 with length 0 sends no data",
         [](tDevice* d, uint8_t* b) { return scsi_Mode_Select_6(d, 0, true, true, false, b, 24); },
         cdb(6, {0x15, 0x11}), NONE, 0},
        {"mode select 10",
         [](tDevice* d, uint8_t* b) { return scsi_Mode_Select_10(d, 0x0120, true, false, true, b, 0x120); },
         cdb(10, {0x55, 0x12, 0, 0, 0, 0, 0, 0x01, 0x20}), OUT, 0x120},
        {"log select",
         [](tDevice* d, uint8_t* b) { return scsi_Log_Select_Cmd(d, true, true, 1, 0x7F, 0x02, 16, b, 16); },
         cdb(10, {0x4C, 0x03, 0x7F, 0x02, 0, 0, 0, 0, 16}), OUT, 16},
    });
}

// A length without a buffer must never reach the kernel, which would be told to move data through
// a null pointer.
TEST_F(ScsiBuilders, GeneralBuildersRefuseMissingData)
{
    // The last row ignores the device it is offered and passes nullptr instead, so it tests the
    // check on the device rather than one on the data.
    check_Refused({
        {"request sense without buffer", [](tDevice* d) { return scsi_Request_Sense_Cmd(d, false, nullptr, 18); }},
        {"reassign blocks without data", [](tDevice* d) { return scsi_Reassign_Blocks(d, false, false, 8, nullptr); }},
        {"receive diagnostic without buffer",
         [](tDevice* d) { return scsi_Receive_Diagnostic_Results(d, true, 0, 8, nullptr, 0); }},
        {"security protocol in whose byte count overflows",
         [](tDevice* d) {
             // A real address is passed, so a missing buffer cannot be the reason for the refusal.
             // Only one byte stands behind it, which is enough because the call has to fail before
             // any data moves.
             static uint8_t one;
             // With INC_512 set the byte count is 0x00800000 * 512 = 2^32, one more than a 32-bit
             // length can hold. Cut to 32 bits it would be 0, and the command would go out with a
             // CDB asking for data and a transfer of none.
             return scsi_Security_Protocol_In(d, 0, 0, true, 0x00800000, &one);
         }},
        {"no device", [](tDevice*) { return scsi_Rezero_Unit(nullptr); }},
    });
}

// Shows how the device default and a builder's own minimum combine: the larger one is used. The
// minimum is 15 seconds for a general builder and 30 seconds for WRITE BUFFER and START STOP UNIT.
TEST_F(ScsiBuilders, TimeoutsFollowTheDeviceDefault)
{
    // Ten seconds lies below both minimums, so the default has no effect and the rows expect 30000
    // and 15000.
    device->drive_info.defaultTimeoutSeconds = 10;
    check_Table({
        {"write buffer default below 30 s", [](tDevice* d, uint8_t* b) { return scsi_Write_Buffer(d, 5, 0, 0, 0, 8, b, false, false, 0); },
         cdb(10, {0x3B, 0x05, 0, 0, 0, 0, 0, 0, 8}), OUT, 8, 30000},
        {"start stop unit", [](tDevice* d, uint8_t*) { return scsi_Start_Stop_Unit(d, false, 0, 0, false, false, true); },
         cdb(6, {0x1B, 0, 0, 0, 0x01}), NONE, 0, 30000},
        {"general builder", [](tDevice* d, uint8_t*) { return scsi_Rezero_Unit(d); }, cdb(6, {0x01}), NONE, 0, 15000},
    });
    // Sixty seconds lies above both minimums, so WRITE BUFFER and the general builder both expect
    // 60000. Restoring elements keeps its unlimited timeout, which a finite default must not
    // shorten.
    device->drive_info.defaultTimeoutSeconds = 60;
    check_Table({
        {"write buffer default above 30 s", [](tDevice* d, uint8_t* b) { return scsi_Write_Buffer(d, 5, 0, 0, 0, 8, b, false, false, 0); },
         cdb(10, {0x3B, 0x05, 0, 0, 0, 0, 0, 0, 8}), OUT, 8, 60000},
        {"general builder", [](tDevice* d, uint8_t*) { return scsi_Rezero_Unit(d); }, cdb(6, {0x01}), NONE, 0, 60000},
        {"restore elements still asks for no limit",
         [](tDevice* d, uint8_t*) { return scsi_Restore_Elements_And_Rebuild(d); }, cdb(16, {0x9E, 0x19}), NONE, 0,
         NO_LIMIT_MS},
    });
}

// Covers the commands that address logical blocks. Most of these builders take the data length as
// an argument of its own and announce that, not block count times block size: READ (6) of 8 blocks
// announces the 4096 bytes it was given. The rows also fix when there is no data phase, such as
// READ (10) of zero blocks, which drops the 512 bytes it was offered.
TEST_F(ScsiBuilders, ReadWriteVerifyBuildersSendTheirCdbs)
{
    // The XPWRITE builders take no data length and work it out from this field: 8 blocks * 4096 =
    // 32768 bytes, and 1 block gives 4096. It must be set before the table runs.
    device->drive_info.deviceBlockSize = 4096;
    // Expected 32-byte CDB: service action, flags, LBA 0102030405060708h, tags and length.
    const auto cdb32 = [](uint16_t serviceAction, uint8_t flags, uint8_t group, uint32_t length) {
        // The LBA and the three protection tags are fixed in here, so a row using this helper must
        // pass LBA64, 0xA1A2A3A4, 0xB1B2 and 0xC1C2 to its builder. ORWRITE (32) and XPWRITE (32)
        // carry other fields or another LBA and spell out their bytes themselves.
        std::vector<uint8_t> bytes(32, 0);
        bytes[0] = 0x7F;
        bytes[6] = group;
        // The additional length of a variable-length CDB counts the bytes after byte 7: 32 - 8 =
        // 24 = 0x18.
        bytes[7] = 0x18;
        bytes[8] = static_cast<uint8_t>(serviceAction >> 8);
        bytes[9] = static_cast<uint8_t>(serviceAction);
        bytes[10] = flags;
        for (int i = 0; i < 8; ++i)
        {
            // Writes 1 to 8 into bytes 12 to 19, which is LBA64 with its most significant byte
            // first.
            bytes[12 + i] = static_cast<uint8_t>(i + 1);
        }
        // The tag bytes all differ, so swapped tags or a reversed byte order show up as a
        // mismatch. Bytes 20-23 hold the reference tag, 24-25 the application tag and 26-27 its
        // mask.
        bytes[20] = 0xA1, bytes[21] = 0xA2, bytes[22] = 0xA3, bytes[23] = 0xA4;
        bytes[24] = 0xB1, bytes[25] = 0xB2, bytes[26] = 0xC1, bytes[27] = 0xC2;
        bytes[28] = static_cast<uint8_t>(length >> 24);
        bytes[29] = static_cast<uint8_t>(length >> 16);
        bytes[30] = static_cast<uint8_t>(length >> 8);
        bytes[31] = static_cast<uint8_t>(length);
        return bytes;
    };
    // Eight different bytes, so an LBA written in the wrong order, shifted or cut short cannot
    // match by chance.
    constexpr uint64_t LBA64 = 0x0102030405060708ULL;
    // READ (10) with protection 7 and three flags gives 7 << 5 = 0xE0 plus 0x10, 0x08 and 0x04,
    // which is 0xFC, and its group 0x3F is cut to five bits, 0x1F. READ (6) has room for 21
    // address bits, so 0x3ABCDE goes out as 0x1ABCDE. For VERIFY the BYTCHK value picks the
    // direction: 1 sends data, while 2 sets 0x04 in the CDB and announces 512 bytes with no
    // direction.
    check_Table({
        {"read 6", [](tDevice* d, uint8_t* b) { return scsi_Read_6(d, 0x3ABCDE, 8, b, 4096); },
         cdb(6, {0x08, 0x1A, 0xBC, 0xDE, 8}), IN, 4096},
        {"read 6 of 256 blocks with a buffer", [](tDevice* d, uint8_t* b) { return scsi_Read_6(d, 1, 0, b, 4096); },
         cdb(6, {0x08, 0, 0, 1, 0}), IN, 4096},
        {"read 10", [](tDevice* d, uint8_t* b) { return scsi_Read_10(d, 7, true, true, true, 0x01020304, 0x3F, 8, b, 4096); },
         cdb(10, {0x28, 0xFC, 1, 2, 3, 4, 0x1F, 0, 8}), IN, 4096},
        {"read 10 of no blocks has no data phase",
         [](tDevice* d, uint8_t* b) { return scsi_Read_10(d, 0, false, false, false, 5, 0, 0, b, 512); },
         cdb(10, {0x28, 0, 0, 0, 0, 5}), NONE, 0},
        {"read 12", [](tDevice* d, uint8_t* b) { return scsi_Read_12(d, 1, false, true, false, 0x01020304, 2, 0x10, b, 512); },
         cdb(12, {0xA8, 0x28, 1, 2, 3, 4, 0, 0, 0, 0x10, 2}), IN, 512},
        {"read 16", [](tDevice* d, uint8_t* b) { return scsi_Read_16(d, 0, true, false, false, LBA64, 3, 1, b, 512); },
         cdb(16, {0x88, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1, 3}), IN, 512},
        {"read 32",
         [](tDevice* d, uint8_t* b) {
             // Protection 2 gives 0x40, DPO is off, and the other two flags add 0x08 and 0x04,
             // hence flags 0x4C. The 1024 bytes are the last argument, not 2 blocks times the
             // device's 4096.
             return scsi_Read_32(d, 2, false, true, true, LBA64, 4, 2, b, 0xA1A2A3A4, 0xB1B2, 0xC1C2, 1024);
         },
         cdb32(0x0009, 0x4C, 4, 2), IN, 1024},
        {"write 6", [](tDevice* d, uint8_t* b) { return scsi_Write_6(d, 0x10, 1, b, 512); }, cdb(6, {0x0A, 0, 0, 0x10, 1}),
         OUT, 512},
        {"write 10", [](tDevice* d, uint8_t* b) { return scsi_Write_10(d, 1, true, true, 0x0A0B0C0D, 1, 2, b, 1024); },
         cdb(10, {0x2A, 0x38, 0x0A, 0x0B, 0x0C, 0x0D, 1, 0, 2}), OUT, 1024},
        {"write 12", [](tDevice* d, uint8_t* b) { return scsi_Write_12(d, 0, false, true, 9, 0, 1, b, 512); },
         cdb(12, {0xAA, 0x08, 0, 0, 0, 9, 0, 0, 0, 1}), OUT, 512},
        {"write 16", [](tDevice* d, uint8_t* b) { return scsi_Write_16(d, 0, false, false, LBA64, 0, 1, b, 512); },
         cdb(16, {0x8A, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1}), OUT, 512},
        {"write 32",
         [](tDevice* d, uint8_t* b) {
             // Protection 1 gives 0x20 and DPO adds 0x10, hence flags 0x30.
             return scsi_Write_32(d, 1, true, false, LBA64, 0, 1, b, 0xA1A2A3A4, 0xB1B2, 0xC1C2, 512);
         },
         cdb32(0x000B, 0x30, 0, 1), OUT, 512},
        {"verify 10 without byte check", [](tDevice* d, uint8_t*) { return scsi_Verify_10(d, 0, true, 0, 100, 0, 8, nullptr, 0); },
         cdb(10, {0x2F, 0x10, 0, 0, 0, 100, 0, 0, 8}), NONE, 0},
        {"verify 12 compares data with BYTCHK 1",
         [](tDevice* d, uint8_t* b) { return scsi_Verify_12(d, 0, false, 1, 7, 0, 1, b, 512); },
         cdb(12, {0xAF, 0x02, 0, 0, 0, 7, 0, 0, 0, 1}), OUT, 512},
        {"verify 16 with BYTCHK 2 sends no direction but keeps the buffer",
         [](tDevice* d, uint8_t* b) { return scsi_Verify_16(d, 0, false, 2, 7, 0, 1, b, 512); },
         cdb(16, {0x8F, 0x04, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1}), NONE, 512},
        {"verify 16 with BYTCHK 1", [](tDevice* d, uint8_t* b) { return scsi_Verify_16(d, 0, false, 1, 7, 0, 1, b, 512); },
         cdb(16, {0x8F, 0x02, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1}), OUT, 512},
        {"verify 32",
         [](tDevice* d, uint8_t*) {
             // The data length comes before the tags here, while the read and write builders take
             // it last. Protection 3 gives 0x60 and DPO adds 0x10, hence 0x70. With BYTCHK 0
             // nothing is compared, so a null buffer of length 0 is accepted.
             return scsi_Verify_32(d, 3, true, 0, LBA64, 0, 8, nullptr, 0, 0xA1A2A3A4, 0xB1B2, 0xC1C2);
         },
         cdb32(0x000A, 0x70, 0, 8), NONE, 0},
        {"write and verify 10 follows the data length, not the blocks",
         [](tDevice* d, uint8_t* b) { return scsi_Write_And_Verify_10(d, 0, false, 0, 1, 0, 8, b, 0); },
         cdb(10, {0x2E, 0, 0, 0, 0, 1, 0, 0, 8}), NONE, 0},
        {"write and verify 12 sends data without blocks",
         [](tDevice* d, uint8_t* b) { return scsi_Write_And_Verify_12(d, 0, false, 0, 1, 0, 0, b, 512); },
         cdb(12, {0xAE, 0, 0, 0, 0, 1}), OUT, 512},
        {"write and verify 16",
         [](tDevice* d, uint8_t* b) { return scsi_Write_And_Verify_16(d, 0, true, 1, LBA64, 5, 1, b, 512); },
         cdb(16, {0x8E, 0x12, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1, 5}), OUT, 512},
        {"write and verify 32",
         [](tDevice* d, uint8_t* b) {
             // BYTCHK 1 sits one bit up in the flag byte and appears as 0x02.
             return scsi_Write_And_Verify_32(d, 0, false, 1, LBA64, 0, 1, b, 0xA1A2A3A4, 0xB1B2, 0xC1C2, 512);
         },
         cdb32(0x000C, 0x02, 0, 1), OUT, 512},
        {"orwrite 16", [](tDevice* d, uint8_t* b) { return scsi_ORWrite_16(d, 1, false, true, LBA64, 1, 2, b, 512); },
         cdb(16, {0x8B, 0x28, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1, 2}), OUT, 512},
        {"orwrite 32",
         [](tDevice* d, uint8_t* b) {
             // The arguments 0x0F and 0x1F arrive as 0x07 in byte 2 and 0x0F in byte 3, because
             // bits that do not fit those fields are cut off. The two 32-bit values follow the LBA
             // in bytes 20-27, where other 32-byte commands carry their tags.
             return scsi_ORWrite_32(d, 0x0F, 0x1F, 1, 0, true, false, LBA64, 0x11223344, 0x55667788, 1, b, 512);
         },
         [] {
             // The lambda is called on the spot, since a row needs a finished vector. The array
             // below lists all 32 bytes, and the copy relies on the vector being at least that
             // long.
             std::vector<uint8_t> bytes(32, 0);
             const uint8_t leading[] = {0x7F, 0, 0x07, 0x0F, 0, 0, 1, 0x18, 0x00, 0x0E, 0x10, 0, 1, 2, 3, 4, 5, 6,
                                        7,    8, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 1};
             std::copy(std::begin(leading), std::end(leading), bytes.begin());
             return bytes;
         }(),
         OUT, 512},
        {"compare and write", [](tDevice* d, uint8_t* b) { return scsi_Compare_And_Write(d, 0, true, true, LBA64, 1, 0, b, 1024); },
         cdb(16, {0x89, 0x18, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1}), OUT, 1024},
        {"read long 10", [](tDevice* d, uint8_t* b) { return scsi_Read_Long_10(d, true, true, 0x10, 520, b); },
         cdb(10, {0x3E, 0x06, 0, 0, 0, 0x10, 0, 0x02, 0x08}), IN, 520},
        {"read long 16", [](tDevice* d, uint8_t* b) { return scsi_Read_Long_16(d, true, false, 0x10, 520, b); },
         cdb(16, {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0x02, 0x08, 0x02}), IN, 520},
        {"write long 10 without data is the uncorrectable form",
         [](tDevice* d, uint8_t*) { return scsi_Write_Long_10(d, true, true, false, 0x10, 0, nullptr); },
         cdb(10, {0x3F, 0xC0, 0, 0, 0, 0x10}), NONE, 0},
        {"write long 16", [](tDevice* d, uint8_t* b) { return scsi_Write_Long_16(d, false, false, true, 0x10, 520, b); },
         cdb(16, {0x9F, 0x31, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0x02, 0x08}), OUT, 520},
        {"write same 10 without limit",
         [](tDevice* d, uint8_t* b) { return scsi_Write_Same_10(d, 0, true, true, 0x20, 0, 16, b, 4096); },
         cdb(10, {0x41, 0x18, 0, 0, 0, 0x20, 0, 0, 16}), OUT, 4096, NO_LIMIT_MS},
        {"write same 16 with NDOB ignores the data",
         [](tDevice* d, uint8_t* b) { return scsi_Write_Same_16(d, 0, false, true, true, 0x20, 0, 16, b, 4096); },
         cdb(16, {0x93, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 16}), NONE, 0, NO_LIMIT_MS},
        {"write same 32",
         [](tDevice* d, uint8_t* b) {
             // WRITE SAME sends a single block that the drive repeats, so 4096 bytes go out
             // although the CDB asks for 16 blocks.
             return scsi_Write_Same_32(d, 0, false, false, false, LBA64, 0, 16, b, 0xA1A2A3A4, 0xB1B2, 0xC1C2, 4096);
         },
         cdb32(0x000D, 0, 0, 16), OUT, 4096, NO_LIMIT_MS},
        {"xpwrite 10 counts 4096-byte blocks",
         [](tDevice* d, uint8_t* b) { return scsi_XPWrite_10(d, true, false, true, 0x20, 0, 8, b); },
         cdb(10, {0x51, 0x11, 0, 0, 0, 0x20, 0, 0, 8}), OUT, 32768},
        {"xpwrite 32", [](tDevice* d, uint8_t* b) { return scsi_XPWrite_32(d, false, true, false, 0x20, 2, 1, b); },
         [] {
             // The list ends at byte 10, where 0x08 is the FUA flag. The LBA 0x20 fits in the last
             // byte of its field, byte 19, and the block count in byte 31, so these two are placed
             // one by one.
             std::vector<uint8_t> bytes = cdb(32, {0x7F, 0, 0, 0, 0, 0, 2, 0x18, 0x00, 0x06, 0x08});
             bytes[19] = 0x20;
             bytes[31] = 1;
             return bytes;
         }(),
         OUT, 4096},
        {"pre-fetch 10", [](tDevice* d, uint8_t*) { return scsi_Pre_Fetch_10(d, true, 0x20, 1, 8); },
         cdb(10, {0x34, 0x02, 0, 0, 0, 0x20, 1, 0, 8}), NONE, 0},
        {"pre-fetch 16", [](tDevice* d, uint8_t*) { return scsi_Pre_Fetch_16(d, false, 0x20, 1, 8); },
         cdb(16, {0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 8, 1}), NONE, 0},
        {"synchronize cache 10", [](tDevice* d, uint8_t*) { return scsi_Synchronize_Cache_10(d, true, 0, 0, 0); },
         cdb(10, {0x35, 0x02}), NONE, 0},
        {"synchronize cache 16", [](tDevice* d, uint8_t*) { return scsi_Synchronize_Cache_16(d, false, LBA64, 0, 0x10000); },
         cdb(16, {0x91, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 0, 0}), NONE, 0},
        {"unmap", [](tDevice* d, uint8_t* b) { return scsi_Unmap(d, true, 3, 24, b); },
         cdb(10, {0x42, 0x01, 0, 0, 0, 0, 3, 0, 24}), OUT, 24},
        {"get lba status", [](tDevice* d, uint8_t* b) { return scsi_Get_LBA_Status(d, LBA64, 24, b); },
         cdb(16, {0x9E, 0x12, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 24}), IN, 24},
        {"report referrals", [](tDevice* d, uint8_t* b) { return scsi_Report_Referrals(d, LBA64, 24, true, b); },
         cdb(16, {0x9E, 0x13, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 24, 1}), IN, 24},
    });
    // In a 6-byte read or write a count of 0 means 256 blocks, so a missing buffer is refused
    // there, while READ (10) with a count of 0 is sent without data. WRITE SAME (10) needs its one
    // block, and a VERIFY that states 512 bytes needs a buffer for them.
    check_Refused({
        {"read 6 of 256 blocks without buffer", [](tDevice* d) { return scsi_Read_6(d, 0, 0, nullptr, 0); }},
        {"write 6 of 256 blocks without data", [](tDevice* d) { return scsi_Write_6(d, 0, 0, nullptr, 0); }},
        {"write same 10 without data",
         [](tDevice* d) { return scsi_Write_Same_10(d, 0, false, false, 0, 0, 1, nullptr, 512); }},
        {"xpwrite without data", [](tDevice* d) { return scsi_XPWrite_10(d, false, false, false, 0, 0, 1, nullptr); }},
        {"verify data length without buffer",
         [](tDevice* d) { return scsi_Verify_10(d, 0, false, 1, 0, 0, 1, nullptr, 512); }},
    });
}

// Covers the zone commands, which exist both as named builders and as generic ones taking the
// action as an argument, and the commands on physical elements. Where both forms are tried, they
// must lead to the same bytes.
TEST_F(ScsiBuilders, ZoneAndElementBuildersSendTheirCdbs)
{
    constexpr uint64_t ZONE = 0x1122334455667788ULL;
    // The expected CDB of two rows. With the ALL bit in byte 14 set, the zone address and count
    // have no meaning: the first row passes ZONE and 5, and both must be left out, so bytes 2-9
    // and 12-13 stay zero.
    const std::vector<uint8_t> resetAll = cdb_At(16, {{0, 0x94}, {1, 0x04}, {14, 0x01}});
    // In the row with every field, 0xFF is cut to the bits beside its neighbours: 0xE0 | action 2
    // = 0xE2 in byte 1, and 0xFE in byte 14, leaving bit 0 clear because ALL is false. REPORT
    // ZONES joins options 0x3F with PARTIAL 0x80 to 0xBF, and REPORT REALMS cuts 0x41 to 0x01. The
    // element status row combines 1 << 6 with the low four bits of 0x12 to 0x42.
    check_Table({
        {"reset write pointers of all zones", [](tDevice* d, uint8_t*) { return scsi_Reset_Write_Pointers(d, true, ZONE, 5); },
         resetAll, NONE, 0},
        {"the generic form builds the same CDB",
         [](tDevice* d, uint8_t*) { return scsi_Zone_Management_Out(d, 4, 0, 0, true, 0, 0, 0); }, resetAll, NONE, 0},
        {"generic form with every field",
         [](tDevice* d, uint8_t*) { return scsi_Zone_Management_Out(d, 2, ZONE, 0x0102, false, 0xABCD, 0xFF, 0xFF); },
         cdb(16, {0x94, 0xE2, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xAB, 0xCD, 0x01, 0x02, 0xFE}), NONE, 0},
        {"zone management out action 1", [](tDevice* d, uint8_t*) { return scsi_Zone_Management_Out(d, 1, 0, 0, true, 0, 0, 0); },
         cdb_At(16, {{0, 0x94}, {1, 0x01}, {14, 0x01}}), NONE, 0},
        {"zone management out action 5", [](tDevice* d, uint8_t*) { return scsi_Zone_Management_Out(d, 5, 0, 0, true, 0, 0, 0); },
         cdb_At(16, {{0, 0x94}, {1, 0x05}, {14, 0x01}}), NONE, 0},
        {"close zone", [](tDevice* d, uint8_t*) { return scsi_Close_Zone(d, false, ZONE, 2); },
         cdb(16, {0x94, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 2}), NONE, 0},
        {"finish zone", [](tDevice* d, uint8_t*) { return scsi_Finish_Zone(d, true, 0, 0); },
         cdb_At(16, {{0, 0x94}, {1, 0x02}, {14, 0x01}}), NONE, 0},
        {"open zone", [](tDevice* d, uint8_t*) { return scsi_Open_Zone(d, false, 7, 1); },
         cdb_At(16, {{0, 0x94}, {1, 0x03}, {9, 7}, {13, 1}}), NONE, 0},
        {"sequentialize zone", [](tDevice* d, uint8_t*) { return scsi_Sequentialize_Zone(d, true, 0, 0); },
         cdb_At(16, {{0, 0x94}, {1, 0x05}, {14, 0x01}}), NONE, 0},
        {"report zones with PARTIAL", [](tDevice* d, uint8_t* b) { return scsi_Report_Zones(d, 0x3F, true, 512, ZONE, b); },
         cdb(16, {0x95, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0x02, 0x00, 0xBF}), IN, 512},
        {"report realms", [](tDevice* d, uint8_t* b) { return scsi_Report_Realms(d, 0x41, 64, 9, b); },
         cdb_At(16, {{0, 0x95}, {1, 0x06}, {9, 9}, {13, 64}, {14, 0x01}}), IN, 64},
        {"report zone domains", [](tDevice* d, uint8_t* b) { return scsi_Report_Zone_Domains(d, 2, 64, 0, b); },
         cdb_At(16, {{0, 0x95}, {1, 0x07}, {13, 64}, {14, 2}}), IN, 64},
        {"zone management in report", [](tDevice* d, uint8_t* b) { return scsi_Zone_Management_In_Report(d, 0, 0xA0, 1, false, 0, 64, b); },
         cdb_At(16, {{0, 0x95}, {1, 0xA0}, {9, 1}, {13, 64}}), IN, 64},
        {"zone activate", [](tDevice* d, uint8_t* b) { return scsi_Zone_Activate(d, true, 0, 0, 3, 32, b); },
         cdb_At(16, {{0, 0x95}, {1, 0x88}, {13, 32}, {14, 3}}), IN, 32},
        {"zone query", [](tDevice* d, uint8_t* b) { return scsi_Zone_Query(d, false, ZONE, 0x0203, 0, 0, b); },
         cdb(16, {0x95, 0x09, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x02, 0x03}), NONE, 0},
        {"get physical element status",
         [](tDevice* d, uint8_t* b) { return scsi_Get_Physical_Element_Status(d, 0x01020304, 64, 1, 0x12, b); },
         cdb(16, {0x9E, 0x17, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 64, 0x42}), IN, 64},
        {"remove and truncate", [](tDevice* d, uint8_t*) { return scsi_Remove_And_Truncate(d, ZONE, 0x0A0B0C0D); },
         cdb(16, {0x9E, 0x18, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x0A, 0x0B, 0x0C, 0x0D}), NONE, 0,
         NO_LIMIT_MS},
        {"remove element and modify zones",
         [](tDevice* d, uint8_t*) { return scsi_Remove_Element_And_Modify_Zones(d, 0x0A0B0C0D); },
         cdb(16, {0x9E, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D}), NONE, 0, NO_LIMIT_MS},
    });
    // Actions 0 and 6 lie just outside the range whose ends, 1 and 5, were accepted above. The two
    // generic IN forms lay out their CDBs differently, so each one refuses an action that belongs
    // to the other.
    check_Refused({
        {"zone management out action 0", [](tDevice* d) { return scsi_Zone_Management_Out(d, 0, 0, 0, false, 0, 0, 0); }},
        {"zone management out action 6", [](tDevice* d) { return scsi_Zone_Management_Out(d, 6, 0, 0, false, 0, 0, 0); }},
        {"report form with action 08h",
         [](tDevice* d) { return scsi_Zone_Management_In_Report(d, 8, 0, 0, false, 0, 0, nullptr); }},
        {"activate form with action 00h",
         [](tDevice* d) { return scsi_Zone_Management_In(d, 0, false, 0, 0, 0, 0, nullptr); }},
        {"zone query length without buffer", [](tDevice* d) { return scsi_Zone_Query(d, false, 0, 0, 0, 16, nullptr); }},
    });
}

// Covers sanitize, format and the commands that share an operation code and differ by service
// action, such as 0xA3 and 0xA4. A length of zero again means no data phase, even when a pointer
// and a data size are given, as the I_T nexus row shows.
TEST_F(ScsiBuilders, SanitizeFormatAndMaintenanceBuildersSendTheirCdbs)
{
    // Sets the limit for an overwrite pattern, which may fill one block but not exceed it. The
    // table sends 512 bytes and the refusals below try 513.
    device->drive_info.deviceBlockSize = 512;
    // The overwrite list has a 4-byte header before the pattern, so 512 bytes make 516, or 0x0204
    // in the CDB, and no pattern still makes 4. FORMAT UNIT adds protection 2 << 6 = 0x80, the
    // flags 0x20, 0x10 and 0x08, and list format 6 to 0xBE. Priorities move up six bits, so 2
    // becomes 0x80, and an information type moves up one, so 2 becomes 0x04.
    check_Table({
        {"block erase", [](tDevice* d, uint8_t*) { return scsi_Sanitize_Block_Erase(d, true, true, false); },
         cdb(10, {0x48, 0xA2}), NONE, 0},
        {"crypto erase", [](tDevice* d, uint8_t*) { return scsi_Sanitize_Crypto_Erase(d, false, false, true); },
         cdb(10, {0x48, 0x43}), NONE, 0},
        {"exit failure mode", [](tDevice* d, uint8_t*) { return scsi_Sanitize_Exit_Failure_Mode(d); }, cdb(10, {0x48, 0x1F}),
         NONE, 0},
        {"overwrite with a whole-block pattern",
         [](tDevice* d, uint8_t* b) { return scsi_Sanitize_Overwrite(d, false, false, false, true, 3, 31, b, 512); },
         cdb(10, {0x48, 0x01, 0, 0, 0, 0, 0, 0x02, 0x04}), OUT, 516},
        {"overwrite without pattern sends the 4-byte header",
         [](tDevice* d, uint8_t*) { return scsi_Sanitize_Overwrite(d, false, false, true, false, 0, 1, nullptr, 0); },
         cdb(10, {0x48, 0x81, 0, 0, 0, 0, 0, 0, 4}), OUT, 4},
        {"format unit with data",
         [](tDevice* d, uint8_t* b) { return scsi_Format_Unit(d, 2, true, true, true, 6, 0xAB, b, 4, 3, 3600); },
         cdb(6, {0x04, 0xBE, 0xAB, 0, 0x03}), OUT, 4, 3600000},
        {"format unit without data", [](tDevice* d, uint8_t*) { return scsi_Format_Unit(d, 0, false, false, false, 0, 0, nullptr, 0, 0, 0); },
         cdb(6, {0x04}), NONE, 0},
        {"format with preset", [](tDevice* d, uint8_t*) { return scsi_Format_With_Preset(d, true, true, 0x01020304, 0); },
         cdb(10, {0x38, 0xC0, 1, 2, 3, 4}), NONE, 0},
        {"report luns", [](tDevice* d, uint8_t* b) { return scsi_Report_Luns(d, 2, 16, b); },
         cdb(12, {0xA0, 0, 2, 0, 0, 0, 0, 0, 0, 16}), IN, 16},
        {"report aliases", [](tDevice* d, uint8_t* b) { return scsi_Report_Aliases(d, 32, b); },
         cdb(12, {0xA3, 0x0B, 0, 0, 0, 0, 0, 0, 0, 32}), IN, 32},
        {"report priority", [](tDevice* d, uint8_t* b) { return scsi_Report_Priority(d, 2, 32, b); },
         cdb(12, {0xA3, 0x0E, 0x80, 0, 0, 0, 0, 0, 0, 32}), IN, 32},
        {"set priority", [](tDevice* d, uint8_t* b) { return scsi_Set_Priority(d, 1, 8, b, 8); },
         cdb(12, {0xA4, 0x0E, 0x40, 0, 0, 0, 0, 0, 0, 8}), OUT, 8},
        {"report identifying information of type 2",
         [](tDevice* d, uint8_t* b) { return scsi_Report_Identifying_Information(d, 0x0102, 64, 2, b); },
         cdb(12, {0xA3, 0x05, 0, 0, 0x01, 0x02, 0, 0, 0, 64, 0x04}), IN, 64},
        {"set identifying information of type 2",
         [](tDevice* d, uint8_t* b) { return scsi_Set_Identifying_Information(d, 0, 16, 2, b, 16); },
         cdb(12, {0xA4, 0x06, 0, 0, 0, 0, 0, 0, 0, 16, 0x04}), OUT, 16},
        {"report task management functions",
         [](tDevice* d, uint8_t* b) { return scsi_Report_Supported_Task_Management_Functions(d, true, 16, b); },
         cdb(12, {0xA3, 0x0D, 0x80, 0, 0, 0, 0, 0, 0, 16}), IN, 16},
        {"report timestamp", [](tDevice* d, uint8_t* b) { return scsi_Report_Timestamp(d, 12, b); },
         cdb(12, {0xA3, 0x0F, 0, 0, 0, 0, 0, 0, 0, 12}), IN, 12},
        {"set timestamp", [](tDevice* d, uint8_t* b) { return scsi_Set_Timestamp(d, 12, b); },
         cdb(12, {0xA4, 0x0F, 0, 0, 0, 0, 0, 0, 0, 12}), OUT, 12},
        {"remove I_T nexus", [](tDevice* d, uint8_t* b) { return scsi_Remove_I_T_Nexus(d, 0, b, 8); },
         cdb(12, {0xA4, 0x0C}), NONE, 0},
        {"set target port groups", [](tDevice* d, uint8_t* b) { return scsi_Set_Target_Port_Groups(d, 8, b, 8); },
         cdb(12, {0xA4, 0x0A, 0, 0, 0, 0, 0, 0, 0, 8}), OUT, 8},
        {"read media serial number", [](tDevice* d, uint8_t* b) { return scsi_Read_Media_Serial_Number(d, 8, b); },
         cdb(12, {0xAB, 0x01, 0, 0, 0, 0, 0, 0, 0, 8}), IN, 8},
        {"read attribute",
         [](tDevice* d, uint8_t* b) { return scsi_Read_Attribute(d, 0x21, 0x0A0B0C, 3, 4, 0x0102, 64, true, b); },
         cdb(16, {0x8C, 0x01, 0x0A, 0x0B, 0x0C, 3, 0, 4, 0x01, 0x02, 0, 0, 0, 64, 0x01}), IN, 64},
        {"write attribute", [](tDevice* d, uint8_t* b) { return scsi_Write_Attribute(d, true, 0, 1, 2, 16, b); },
         cdb(16, {0x8D, 0x01, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 16}), OUT, 16},
    });
    check_Refused({
        {"overwrite pattern longer than a block",
         [](tDevice* d) {
             // The array really holds 513 bytes, one more than the block size set above, so the
             // length limit is the only ground for refusing the call.
             static uint8_t pattern[513];
             return scsi_Sanitize_Overwrite(d, false, false, false, false, 0, 1, pattern, 513);
         }},
        {"overwrite pattern length without pattern",
         [](tDevice* d) { return scsi_Sanitize_Overwrite(d, false, false, false, false, 0, 1, nullptr, 4); }},
        {"format unit with FMTDATA and no data",
         [](tDevice* d) { return scsi_Format_Unit(d, 0, false, true, false, 0, 0, nullptr, 0, 0, 0); }},
    });
}

// The tables check only how many bytes an overwrite announces. This test looks at the parameter
// list itself, which the builder puts together from its arguments.
TEST_F(ScsiBuilders, OverwriteParameterListCarriesFlagsAndPattern)
{
    device->drive_info.deviceBlockSize = 512;
    std::vector<uint8_t> sent;
    // The hook runs while the builder's call is still in progress and copies the list then,
    // because the builder may release it on return. It holds `sent` by reference, so `sent` must
    // exist for as long as commands are issued.
    respond = [&sent](const sgRequest& r) {
        // assign replaces the earlier contents, so after the second call only the bytes of that
        // call are left.
        sent.assign(r.data, r.data + r.length);
        return sgAnswer{};
    };
    const uint8_t pattern[] = {0xDE, 0xAD};
    ASSERT_EQ(scsi_Sanitize_Overwrite(device.get(), false, false, false, true, 3, 31, pattern, 2), STATUS_SUCCESS);
    // Byte 0 joins the invert flag 0x80, test 3 << 5 = 0x60 and count 31 = 0x1F to 0xFF. Bytes 2-3
    // hold the pattern length, 2, with the high byte first, and the pattern follows unchanged.
    EXPECT_EQ(sent, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0x02, 0xDE, 0xAD}));
    // TEST is two bits wide: 4 leaves byte 0 with only the count.
    ASSERT_EQ(scsi_Sanitize_Overwrite(device.get(), false, false, false, false, 4, 1, pattern, 2), STATUS_SUCCESS);
    // Without the cut to two bits, 4 << 5 = 0x80 would land on the invert flag and the drive would
    // be asked for inverted passes that the caller had turned off.
    EXPECT_EQ(sent[0], 0x01);
}
} // namespace
