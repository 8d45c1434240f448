// The registers each ATA builder of the legacy CHS, security, maximum-address,
// overlay, read/write, power and EPC, sanitize, zone, element, NV cache and
// queued families sends, worked from the command layouts; what each refuses
// before sending; and that no password block is ever dumped.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ata_legacy_cmds.h"
#include "ata_max_address_cmds.h"
#include "ata_ncq_cmds.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "ata_rw_cmds.h"
#include "ata_sanitize_zone_cmds.h"
#include "ata_security_cmds.h"
#include "scripted_sg.h"
#include "stdout_capture.h"

namespace
{
// SAT protocol codes.
constexpr int SAT_NON_DATA = 3;
// Cases tell reads from writes by protocol for PIO (4 in, 5 out), but DMA and FPDMA each use one
// code for both directions. A table row for a DMA read and one for a DMA write therefore differ
// only in the command and other registers, not in the protocol field.
constexpr int SAT_PIO_IN = 4;
constexpr int SAT_PIO_OUT = 5;
constexpr int SAT_DMA = 6;
constexpr int SAT_DMA_QUEUED = 7;
// The code used for the NCQ commands. Combined with LEN_NONE it marks an NCQ command that moves no
// data, and run() expects a different status for that pair.
constexpr int SAT_FPDMA = 12;
// SAT T_LENGTH values.
constexpr int LEN_NONE = 0;
// The sector count is read from the feature register. The queued commands need this because their
// count register carries the tag: 4096 bytes give feature 08h, while tag 5 gives count 28h.
constexpr int LEN_FEATURE = 1;
// The sector count is read from the count register, which works while the count fits there as a
// non-zero value: 1024 bytes are 2 sectors, so count 2.
constexpr int LEN_COUNT = 2;
// The length comes from the byte count of the transfer itself. It is expected where the count
// register cannot describe the data: 256 sectors in the 28-bit form leave count 0, READ LONG moves
// 520 bytes with count 1, and WRITE SAME with 22h moves one sector while its count holds the
// number of sectors to fill.
constexpr int LEN_TPSIU = 3;

// command, feature, feature 15:8, count, count 15:8, LBA 7:0 ... 47:40, device
using Registers = std::vector<int>;

// One row of a command table: the call to make and what the captured request must contain. It is
// filled by position as an aggregate, so the field order is part of every table, and cdbOpcode
// comes last because rows may leave it out.
struct Case
{
    const char* name;
    // Holds the builder call with its arguments already bound, so run() can clear the captured
    // requests before making it. The lambdas capture by reference and must run while the test's
    // buffers are alive.
    std::function<opStatus()> call;
    Registers registers;
    int protocol;
    int tLength;
    // Zero skips the check. A row names 0x85 for the 16-byte ATA PASS-THROUGH or 0x7F for the
    // variable length form when the choice between the two matters.
    int cdbOpcode = 0;   // 0: any
};

// Flattens a captured task file into the order of the Registers alias, so one comparison covers
// twelve registers and a failure prints both lists whole. ICC and the AUX bytes are left out, so
// tests that depend on them check those fields separately.
Registers registers_Of(const ataTaskFileRegisters& t)
{
    return {t.command, t.feature, t.featureExt, t.count, t.countExt, t.lbaLo, t.lbaMid,
            t.lbaHi,   t.lbaLoExt, t.lbaMidExt, t.lbaHiExt, t.deviceHead};
}

// Shared setup and the two checks the tests are built from: run() for commands that must be sent
// exactly as listed, refused() for calls that must fail before anything is sent. Googletest builds
// a new fixture object for each test, so a replaced respond handler or a changed buffer does not
// reach the next one.
class AtaFeatureCommands : public ScriptedSg
{
  protected:
    void SetUp() override
    {
        ScriptedSg::SetUp();
        // The tables work out their counts from this size: 1024 bytes become 2 sectors, 131072
        // become 256, and 700 is not a whole number of sectors. Changing it would invalidate most
        // expected count and feature values.
        device->drive_info.deviceBlockSize = 512;
        // A drive that completes every command and returns its registers when asked.
        respond = [](const sgRequest& r) {
            sgAnswer a;
            // Sense data is attached only when the request asked for registers. Status 50h has the
            // error bit (bit 0) and the device fault bit (bit 5) clear and the error register is
            // 0, so it reads as success. Passing r.extend makes the answer match the 28-bit or
            // 48-bit form of the request.
            if (r.ckCond)
            {
                a.sense = ata_Return_Sense(0x50, 0, r.extend);
            }
            return a;
        };
    }

    // Makes each call in turn and compares the one request it produced with the row. The row's
    // name is attached to each check, since the line number of a failure would be the same for the
    // whole table.
    void run(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
        {
            // Drops what the previous row or earlier code sent, so that the size check below
            // counts this call alone. The last row's request is still in the list when run()
            // returns, so tests clear it themselves or look at requests.back().
            requests.clear();
            // NCQ NON-DATA asks for its registers, but SAT returns none for
            // the FPDMA protocol (no CK_COND): the answer says they are missing.
            const bool ncqNonData = c.protocol == SAT_FPDMA && c.tLength == LEN_NONE;
            EXPECT_EQ(c.call(), ncqNonData ? STATUS_WARNING_INCOMPLETE_RTFRS : STATUS_SUCCESS) << c.name;
            // This has to be an ASSERT because the next line indexes requests[0]. A failure leaves
            // run() and skips the remaining rows, but the test body that called it carries on, as
            // an ASSERT returns only from the function it stands in.
            ASSERT_EQ(requests.size(), 1u) << c.name;
            const sgRequest& r = requests[0];
            EXPECT_TRUE(r.isAtaPassThrough) << c.name;
            EXPECT_EQ(registers_Of(r.tfr), c.registers) << c.name;
            EXPECT_EQ(r.protocol, c.protocol) << c.name;
            EXPECT_EQ(r.tLength, c.tLength) << c.name;
            if (c.cdbOpcode != 0)
            {
                EXPECT_EQ(r.cdb[0], c.cdbOpcode) << c.name;
            }
        }
    }

    // Proves that a bad argument is caught before the device is touched: the status must be
    // STATUS_BAD_PARAMETER and the request list, cleared first, must still be empty. Checking the
    // status alone would also pass for a command that was sent and then rejected.
    void refused(const char* name, const std::function<opStatus()>& call)
    {
        requests.clear();
        EXPECT_EQ(call(), STATUS_BAD_PARAMETER) << name;
        EXPECT_TRUE(requests.empty()) << name;
    }

    // 131072 bytes are 256 sectors of 512, the most that a 28-bit command can move. Refusal cases
    // pass larger sizes such as 257 * 512 with this same buffer, which relies on the builder
    // returning before it uses the data.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(131072, 0);
    // Must stay declared after buffer, because members are initialised in declaration order. It
    // keeps pointing at the same storage only while buffer is not reallocated; assigning the same
    // number of elements, as one test does, is within that limit.
    uint8_t* b = buffer.data();
};

// Covers the CHS and other old commands in three stages: a table of register layouts, two results
// that the table cannot express (the CDB's multiple count and a value returned to the caller), and
// the refusals. The handler replaced in the middle stays in force for the rest of the test.
TEST_F(AtaFeatureCommands, LegacyChsFamily)
{
    // In the CHS rows the sector goes to LBA low, the cylinder to LBA mid and high, and the head
    // to the low nibble of the device register over A0h. Cylinder 1234h, head 5, sector 7 gives
    // 07h, 34h, 12h and A5h. LBA rows use E0h with LBA 27:24 in that nibble, so 5123456h gives
    // 56h, 34h, 12h and E5h. Seek and recalibrate fold the low nibble of their step argument into
    // the opcode: 13h turns seek into 73h.
    run({
        {"read sectors CHS", [&] { return ata_Legacy_Read_Sectors_CHS(device.get(), 0x1234, 5, 7, b, 0, 1024, false); },
         {0x20, 0, 0, 2, 0, 0x07, 0x34, 0x12, 0, 0, 0, 0xA5}, SAT_PIO_IN, LEN_COUNT},
        {"read sectors CHS, 256 sectors",
         [&] { return ata_Legacy_Read_Sectors_CHS(device.get(), 0x0001, 0, 1, b, 0, 131072, false); },
         {0x20, 0, 0, 0, 0, 0x01, 0x01, 0x00, 0, 0, 0, 0xA0}, SAT_PIO_IN, LEN_TPSIU},
        {"read sectors ext CHS, 256 sectors",
         [&] { return ata_Legacy_Read_Sectors_CHS(device.get(), 0x0001, 0, 1, b, 0, 131072, true); },
         {0x24, 0, 0, 0x00, 0x01, 0x01, 0x01, 0x00, 0, 0, 0, 0xA0}, SAT_PIO_IN, LEN_COUNT},
        {"read DMA CHS", [&] { return ata_Legacy_Read_DMA_CHS(device.get(), 0x0203, 0x0F, 0x3F, b, 99, 512, false); },
         {0xC8, 0, 0, 1, 0, 0x3F, 0x03, 0x02, 0, 0, 0, 0xAF}, SAT_DMA, LEN_COUNT},
        {"write DMA ext FUA CHS",
         [&] { return ata_Legacy_Write_DMA_CHS(device.get(), 0x0203, 1, 2, b, 1024, true, true); },
         {0x3D, 0, 0, 2, 0, 0x02, 0x03, 0x02, 0, 0, 0, 0xA1}, SAT_DMA, LEN_COUNT},
        {"write multiple CHS", [&] { return ata_Legacy_Write_Multiple_CHS(device.get(), 1, 1, 1, b, 512, false, true); },
         {0xC5, 0, 0, 1, 0, 0x01, 0x01, 0x00, 0, 0, 0, 0xA1}, SAT_PIO_OUT, LEN_COUNT},
        {"read long without retry", [&] { return ata_Legacy_Read_Long(device.get(), false, 0x5123456, b, 520); },
         {0x23, 0, 0, 1, 0, 0x56, 0x34, 0x12, 0, 0, 0, 0xE5}, SAT_PIO_IN, LEN_TPSIU},
        {"write long CHS with retry",
         [&] { return ata_Legacy_Write_Long_CHS(device.get(), true, 0x0100, 2, 3, b, 520); },
         {0x32, 0, 0, 1, 0, 0x03, 0x00, 0x01, 0, 0, 0, 0xA2}, SAT_PIO_OUT, LEN_TPSIU},
        {"write same CHS 22h",
         [&] { return ata_Legacy_Write_Same_CHS(device.get(), 0x22, 10, 0x0102, 3, 9, b, 512); },
         {0xE9, 0x22, 0, 0x0A, 0, 0x09, 0x02, 0x01, 0, 0, 0, 0xA3}, SAT_PIO_OUT, LEN_TPSIU},
        {"write same CHS DDh", [&] { return ata_Legacy_Write_Same_CHS(device.get(), 0xDD, 10, 0x0102, 3, 9, b, 512); },
         {0xE9, 0xDD, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_PIO_OUT, LEN_COUNT},
        {"write same LBA 22h", [&] { return ata_Legacy_Write_Same(device.get(), 0x22, 4, 0x0ABCDEF, b, 512); },
         {0xE9, 0x22, 0, 0x04, 0, 0xEF, 0xCD, 0xAB, 0, 0, 0, 0xE0}, SAT_PIO_OUT, LEN_TPSIU},
        {"write verify", [&] { return ata_Legacy_Write_Verify(device.get(), 0x1000, b, 1024); },
         {0x3C, 0, 0, 2, 0, 0x00, 0x10, 0x00, 0, 0, 0, 0xE0}, SAT_PIO_OUT, LEN_COUNT},
        {"read verify ext CHS", [&] { return ata_Legacy_Read_Verify_Sectors_CHS(device.get(), true, 0x0102, 7, 1, 2); },
         {0x42, 0, 0, 0x02, 0x01, 0x02, 0x07, 0x00, 0, 0, 0, 0xA1}, SAT_NON_DATA, LEN_NONE},
        {"read verify no retry", [&] { return ata_Legacy_Read_Verify_Sectors_No_Retry(device.get(), 8, 0x7654321); },
         {0x41, 0, 0, 8, 0, 0x21, 0x43, 0x65, 0, 0, 0, 0xE7}, SAT_NON_DATA, LEN_NONE},
        {"seek with step 3", [&] { return ata_Legacy_Seek(device.get(), 0x0000ABC, 0x13); },
         {0x73, 0, 0, 0, 0, 0xBC, 0x0A, 0x00, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"recalibrate CHS", [&] { return ata_Legacy_Recalibrate(device.get(), 0x02, true); },
         {0x12, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"recalibrate LBA", [&] { return ata_Legacy_Recalibrate(device.get(), 0x00, false); },
         {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"set max CHS volatile", [&] { return ata_Legacy_Set_Max_CHS(device.get(), 0x3FFF, 15, 63, true); },
         {0xF9, 0, 0, 1, 0, 0x3F, 0xFF, 0x3F, 0, 0, 0, 0xAF}, SAT_NON_DATA, LEN_NONE},
        {"set native max ext CHS",
         [&] { return ata_Legacy_Set_Native_Max_Address_Ext_CHS(device.get(), 0x3FFF, 15, 63, false); },
         {0x37, 0, 0, 0, 0, 0x3F, 0xFF, 0x3F, 0, 0, 0, 0xAF}, SAT_NON_DATA, LEN_NONE, 0x85},
        {"identify DMA", [&] { return ata_Legacy_Identify_DMA(device.get(), b, 512); },
         {0xEE, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_DMA, LEN_COUNT},
        {"format track LBA mode",
         [&] { return ata_Legacy_Format_Track(device.get(), 0, 0x3F, 1, 2, 3, nullptr, 0, ATA_PROTOCOL_NO_DATA, true); },
         {0x50, 0, 0, 0x3F, 0, 1, 2, 3, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
    });
    // The DRQ block setting goes in the CDB's multiple count.
    device->drive_info.ata_Options.logicalSectorsPerDRQBlock = 16;
    // The table's last request is still stored, and requests[0] below must be the READ MULTIPLE.
    requests.clear();
    ASSERT_EQ(ata_Legacy_Read_Multiple_CHS(device.get(), 1, 0, 1, b, 0, 8192, false), STATUS_SUCCESS);
    // Bits 7:5 of CDB byte 1 hold the multiple count as a power of two. Sixteen sectors per DRQ
    // block are 2 to the 4th, so the field must be 4 and not 16, which would not fit in three
    // bits.
    EXPECT_EQ(requests[0].cdb[1] >> 5, 4);
    // The power mode comes back in the count register.
    respond = [](const sgRequest&) {
        sgAnswer a;
        ataReturnTFRs r{};
        // FFh differs from the 0 that mode starts with, so the check below cannot pass unless the
        // value was really copied from the returned count register.
        r.count = 0xFF;
        a.sense = ata_Return_Sense(0x50, 0, false, r);
        return a;
    };
    uint8_t mode = 0;
    EXPECT_EQ(ata_Legacy_Check_Power_Mode(device.get(), &mode), STATUS_SUCCESS);
    EXPECT_EQ(mode, 0xFF);
    // The list was not cleared after the READ MULTIPLE, so back() is needed to reach the power
    // mode command. It must also ask for CK_COND, as its result exists only in the returned
    // registers.
    EXPECT_EQ(requests.back().tfr.command, 0x98);
    EXPECT_TRUE(requests.back().ckCond);

    // The table sends the two accepted values, 22h and DDh; any other subcommand has to stop here.
    refused("write same 00h", [&] { return ata_Legacy_Write_Same_CHS(device.get(), 0x00, 1, 0, 0, 1, b, 512); });
    refused("read sectors CHS null buffer",
            [&] { return ata_Legacy_Read_Sectors_CHS(device.get(), 0, 0, 1, nullptr, 0, 512, false); });
    // A count register of eight bits would keep only the low byte of 257, which is 1, and the
    // command would silently move a single sector. The limit for this form is 256, sent as 0.
    refused("read sectors CHS, 257 sectors",
            [&] { return ata_Legacy_Read_Sectors_CHS(device.get(), 0, 0, 1, b, 0, 257 * 512, false); });
    // 700 bytes are one sector and 188 bytes over. The 48-bit form is used, so the size is refused
    // for being uneven and not for being too large.
    refused("write sectors CHS, part of a sector",
            [&] { return ata_Legacy_Write_Sectors_CHS(device.get(), 0, 0, 1, b, 700, true); });
    refused("check power mode without a byte", [&] { return ata_Legacy_Check_Power_Mode(device.get(), nullptr); });
}

// Groups the commands that lock, erase or resize a drive. After the table come the erase timeout,
// the refusals, and two answers whose contents matter: a native maximum put together from
// registers and an overlay block with a bad checksum.
TEST_F(AtaFeatureCommands, SecurityMaximumAddressAndOverlayFamily)
{
    // Password commands send one 512-byte block as PIO out with count 1; the prepare, freeze and
    // restore rows carry no data. A 48-bit address is spread low byte first, so 665544332211h
    // becomes 11h to 66h across the six LBA registers, while the 28-bit 0FFFFFFFh ends in the
    // device register as EFh. DCO identify and set switch to a separate feature value for DMA: C2h
    // becomes C4h and C3h becomes C5h.
    run({
        {"security set password", [&] { return ata_Security_Set_Password(device.get(), b); },
         {0xF1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_PIO_OUT, LEN_COUNT},
        {"security unlock", [&] { return ata_Security_Unlock(device.get(), b); },
         {0xF2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_PIO_OUT, LEN_COUNT},
        {"security erase prepare", [&] { return ata_Security_Erase_Prepare(device.get()); },
         {0xF3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"security erase unit", [&] { return ata_Security_Erase_Unit(device.get(), b, 7200); },
         {0xF4, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_PIO_OUT, LEN_COUNT},
        {"security freeze lock", [&] { return ata_Security_Freeze_Lock(device.get()); },
         {0xF5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"security disable password", [&] { return ata_Security_Disable_Password(device.get(), b); },
         {0xF6, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_PIO_OUT, LEN_COUNT},
        {"set max 0FFFFFFFh", [&] { return ata_Set_Max(device.get(), 0x0FFFFFFF, false); },
         {0xF9, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xEF}, SAT_NON_DATA, LEN_NONE},
        {"set max lock, volatile", [&] { return ata_Set_Max_Feature(device.get(), 0x02, 0, true, nullptr, 0); },
         {0xF9, 0x02, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"set max password", [&] { return ata_Set_Max_Password(device.get(), b, 512); },
         {0xF9, 0x01, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_PIO_OUT, LEN_COUNT},
        {"set max unlock", [&] { return ata_Set_Max_Unlock(device.get(), b, 512); },
         {0xF9, 0x03, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_PIO_OUT, LEN_COUNT},
        {"set max freeze lock", [&] { return ata_Set_Max_Freeze_Lock(device.get()); },
         {0xF9, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"set native max ext, volatile",
         [&] { return ata_Set_Native_Max_Address_Ext(device.get(), UINT64_C(0x665544332211), true); },
         {0x37, 0, 0, 1, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"set accessible max",
         [&] { return ata_Set_Accessible_Max_Address_Ext(device.get(), UINT64_C(0x665544332211), 0x12); },
         {0x78, 0x01, 0, 0x12, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"freeze accessible max", [&] { return ata_Freeze_Accessible_Max_Address_Ext(device.get()); },
         {0x78, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"DCO restore", [&] { return ata_DCO_Restore(device.get()); },
         {0xB1, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"DCO freeze lock", [&] { return ata_DCO_Freeze_Lock(device.get()); },
         {0xB1, 0xC1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"DCO identify", [&] { return ata_DCO_Identify(device.get(), false, b, 512); },
         {0xB1, 0xC2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_PIO_IN, LEN_COUNT},
        {"DCO set", [&] { return ata_DCO_Set(device.get(), false, b, 512); },
         {0xB1, 0xC3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_PIO_OUT, LEN_COUNT},
        {"DCO identify DMA", [&] { return ata_DCO_Identify(device.get(), true, b, 512); },
         {0xB1, 0xC4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_DMA, LEN_COUNT},
        {"DCO set DMA", [&] { return ata_DCO_Set(device.get(), true, b, 512); },
         {0xB1, 0xC5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_DMA, LEN_COUNT},
    });
    // Sent again because the table compares registers, not timeouts. The argument is in seconds
    // and the request holds milliseconds, so 7200 must become 7200000; a lost conversion would cut
    // a two-hour erase off after about seven seconds.
    EXPECT_EQ(ata_Security_Erase_Unit(device.get(), b, 7200), STATUS_SUCCESS);
    EXPECT_EQ(requests.back().timeoutMs, 7200000u);

    // The table sends subcommands 01h to 04h, so 5 is the first value past them.
    refused("set max subcommand 5", [&] { return ata_Set_Max_Feature(device.get(), 5, 0, false, nullptr, 0); });
    refused("set max password without a block", [&] { return ata_Set_Max_Password(device.get(), nullptr, 512); });
    refused("security unlock without a block", [&] { return ata_Security_Unlock(device.get(), nullptr); });
    refused("DCO feature C6h", [&] { return ata_DCO_Feature(device.get(), 0xC6, b, 512); });

    // The 28-bit native maximum takes LBA 27:24 from the returned device
    // register's low nibble only.
    respond = [](const sgRequest&) {
        sgAnswer a;
        ataReturnTFRs r{};
        r.lbaLo = 0x11;
        r.lbaMid = 0x22;
        r.lbaHi = 0x33;
        // The high nibble is set on purpose. Using the whole byte would give E5332211h, while
        // masking it to 5 gives the expected 05332211h.
        r.device = 0xE5;
        a.sense = ata_Return_Sense(0x50, 0, false, r);
        return a;
    };
    uint64_t native = 0;
    EXPECT_EQ(ata_Read_Native_Max_Address(device.get(), &native, false), STATUS_SUCCESS);
    EXPECT_EQ(native, 0x05332211u);
    // An overlay block with its signature and a wrong checksum is a warning.
    buffer.assign(buffer.size(), 0);
    buffer[510] = 0xA5;
    respond = [](const sgRequest&) {
        sgAnswer a;
        a.data.assign(512, 0);
        a.data[510] = 0xA5;
        // A valid block sums to zero modulo 256 over its 512 bytes. Here the other bytes are zero,
        // so A5h + 01h leaves A6h; a checksum byte of 5Bh would have made the sum 100h and passed.
        a.data[511] = 0x01;
        return a;
    };
    EXPECT_EQ(ata_DCO_Identify(device.get(), false, b, 512), STATUS_WARN_INVALID_CHECKSUM);
}

// Runs the six commands that carry a password with output turned up, searches the text for the
// password, and then sends the same bytes with an ordinary write to show that the search would
// have found them.
TEST_F(AtaFeatureCommands, PasswordsAreNeverDumped)
{
    std::vector<uint8_t> password(512, 0);
    const std::string secret = "CORRECTHORSEBATTERY";
    // The text starts at byte 2, after the first word of the block. The twelve characters searched
    // for later sit in bytes 2 to 13, so a dump row of 16 bytes would hold them unbroken.
    std::copy(secret.begin(), secret.end(), password.begin() + 2);
    // High enough for data buffers to be dumped, as the write at the end of the test proves. At a
    // lower level the password would be missing for the wrong reason.
    device->verbosityLevel = 4;
    const std::string out = captured([&] {
        (void)ata_Security_Set_Password(device.get(), password.data());
        (void)ata_Security_Unlock(device.get(), password.data());
        (void)ata_Security_Erase_Unit(device.get(), password.data(), 60);
        (void)ata_Security_Disable_Password(device.get(), password.data());
        (void)ata_Set_Max_Password(device.get(), password.data(), 512);
        (void)ata_Set_Max_Unlock(device.get(), password.data(), 512);
    });
    EXPECT_EQ(out.find("CORRECTHORSE"), std::string::npos);
    // The notice replaces the dump, so a reader of the log can still see that 512 bytes were sent.
    // The search needs it once in the combined output of the six calls and does not count how
    // often it appears.
    EXPECT_NE(out.find("\t  Data Buffer being sent:\n\t  512 bytes not shown: they hold a secret\n\n"),
              std::string::npos);
    EXPECT_NE(out.find("Sending ATA Security Set Password Command"), std::string::npos);
    // Hiding a block must not leave the device's verbosity changed, or later commands would lose
    // their output too.
    EXPECT_EQ(device->verbosityLevel, 4u);
    // Other data still dumps at this level.
    const std::string write = captured([&] { (void)ata_Write_Sectors(device.get(), 0, password.data(), 512, false); });
    // The control for the absence check above: the same buffer does appear when it is ordinary
    // data. If dumping were off or its text format changed, this would fail instead of letting the
    // password check pass unnoticed.
    EXPECT_NE(write.find("CORRECTHORSE"), std::string::npos);
}

// Works the transfer limits of the 28-bit and 48-bit forms from both sides: the largest counts
// that must be sent, then the sizes just past them or uneven ones that must be refused. It ends
// with the flush timeout and the exact text printed for a command.
TEST_F(AtaFeatureCommands, ReadWriteFamily)
{
    // 65536 sectors of 512 bytes, 32 MiB, is the largest transfer of the 48-bit form and far more
    // than the fixture's buffer holds. Two refusal cases name sizes beyond even this, so they
    // depend on the builder rejecting them before using the memory.
    std::vector<uint8_t> large(65536 * 512, 0);
    uint8_t* l = large.data();
    // The full count is written as 0 and switches the length source: 255 sectors send FFh with
    // LEN_COUNT, 256 send 00h with LEN_TPSIU, and the 48-bit form does the same at 65535 and
    // 65536. Asking for FUA without 48 bits sends the plain CAh, with it 3Dh. Stream identifiers
    // keep three bits: 0Fh becomes 7 and, with the 40h flag, feature 47h. CONFIGURE STREAM splits
    // 1234h into count 34h and 12h.
    run({
        {"read DMA 255 sectors", [&] { return ata_Read_DMA(device.get(), 0x0123456, l, 255 * 512, false); },
         {0xC8, 0, 0, 0xFF, 0, 0x56, 0x34, 0x12, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        {"read DMA 256 sectors", [&] { return ata_Read_DMA(device.get(), 0x0123456, l, 256 * 512, false); },
         {0xC8, 0, 0, 0x00, 0, 0x56, 0x34, 0x12, 0, 0, 0, 0xE0}, SAT_DMA, LEN_TPSIU},
        {"read DMA ext 65535 sectors", [&] { return ata_Read_DMA(device.get(), UINT64_C(0x665544332211), l, 65535 * 512, true); },
         {0x25, 0, 0, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xE0}, SAT_DMA, LEN_COUNT},
        {"read DMA ext 65536 sectors", [&] { return ata_Read_DMA(device.get(), 1, l, 65536 * 512, true); },
         {0x25, 0, 0, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_TPSIU},
        {"write DMA FUA without 48 bits", [&] { return ata_Write_DMA(device.get(), 8, l, 512, false, true); },
         {0xCA, 0, 0, 1, 0, 0x08, 0, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        {"write DMA FUA ext", [&] { return ata_Write_DMA(device.get(), 8, l, 512, true, true); },
         {0x3D, 0, 0, 1, 0, 0x08, 0, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        {"read sectors no retry, count 0", [&] { return ata_Read_Sectors_No_Retry(device.get(), 3, l, 0, 256 * 512); },
         {0x21, 0, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0xE0}, SAT_PIO_IN, LEN_TPSIU},
        {"write sectors no retry", [&] { return ata_Write_Sectors_No_Retry(device.get(), 3, l, 2048); },
         {0x31, 0, 0, 4, 0, 0x03, 0, 0, 0, 0, 0, 0xE0}, SAT_PIO_OUT, LEN_COUNT},
        {"read stream PIO",
         [&] { return ata_Read_Stream_Ext(device.get(), false, 5, true, false, 0x22, 0x10, l, 1024); },
         {0x2B, 0x25, 0x22, 2, 0, 0x10, 0, 0, 0, 0, 0, 0xE0}, SAT_PIO_IN, LEN_COUNT},
        {"write stream DMA",
         [&] { return ata_Write_Stream_Ext(device.get(), true, 0x0F, false, true, 0x01, 0x10, l, 512); },
         {0x3A, 0x47, 0x01, 1, 0, 0x10, 0, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        {"configure stream 5", [&] { return ata_Configure_Stream(device.get(), 5, true, true, 0x22, 0x1234); },
         {0x51, 0xC5, 0x22, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"zeros ext with TRIM", [&] { return ata_Zeros_Ext(device.get(), 8, 16, true); },
         {0x44, 0x01, 0, 8, 0, 16, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"data set management TRIM", [&] { return ata_Data_Set_Management(device.get(), true, l, 1024, false); },
         {0x06, 0x01, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_DMA, LEN_COUNT},
        {"data set management XL", [&] { return ata_Data_Set_Management(device.get(), false, l, 512, true); },
         {0x07, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_DMA, LEN_COUNT},
        {"set multiple mode 16", [&] { return ata_Set_Multiple_Mode(device.get(), 16); },
         {0xC6, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
    });
    // Too large for the form, or not whole sectors: refused, never cut short.
    refused("read DMA 257 sectors", [&] { return ata_Read_DMA(device.get(), 0, l, 257 * 512, false); });
    // Cut to 16 bits, 70000 would become 4464 sectors, a valid looking command that moves far less
    // than was asked.
    refused("read DMA ext 70000 sectors", [&] { return ata_Read_DMA(device.get(), 0, l, 70000u * 512, true); });
    refused("write sectors 1000 bytes", [&] { return ata_Write_Sectors(device.get(), 0, l, 1000, true); });
    // Zero cannot be passed through as a count, because a count register of 0 means the maximum,
    // 65536 sectors in the 48-bit form.
    refused("read multiple 0 bytes", [&] { return ata_Read_Multiple(device.get(), 0, l, 0, true); });
    // One past the limit is the worst case for a wrapped count: 65537 would turn into 1.
    refused("read stream 65537 sectors", [&] { return ata_Read_Stream_Ext(device.get(), true, 0, false, false, 0, 0, l, 65537u * 512); });
    // This builder takes both a count and a byte size, and they must agree: 2 sectors need 1024
    // bytes, not 512. A count of 0 stands for 256 sectors, as the table's row with 256 * 512 bytes
    // shows.
    refused("read sectors no retry, count and size differ",
            [&] { return ata_Read_Sectors_No_Retry(device.get(), 0, l, 2, 512); });
    refused("data set management part of a block",
            [&] { return ata_Data_Set_Management(device.get(), true, l, 100, false); });
    refused("write uncorrectable 5Bh", [&] { return ata_Write_Uncorrectable_Ext(device.get(), 0x5B, 1, 0); });

    // FLUSH CACHE has no time limit of its own.
    requests.clear();
    (void)ata_Flush_Cache_Command(device.get(), true);
    EXPECT_EQ(requests[0].timeoutMs, UINT32_MAX);   // beyond the largest millisecond timeout
    device->verbosityLevel = 2;
    // The whole output is compared, so an extra register line, a dump or a changed blank line at
    // level 2 fails as well. The level is raised this late to keep the earlier commands quiet.
    EXPECT_EQ(captured([&] { (void)ata_Zeros_Ext(device.get(), 8, 16, false); }),
              "Sending ATA Zeros Ext - LBA 16, count 8 \nZeros Ext returning: SUCCESS\n\n");
}

// Checks how SET FEATURES arguments and the EPC subcommands share the LBA and device registers.
// The rows vary one flag at a time where they can, so that two swapped flags show up.
TEST_F(AtaFeatureCommands, PowerAndEpcFamily)
{
    // For EPC the low nibble of LBA low is the subcommand, with 10h for save, 20h for enable, 40h
    // for default and 80h for minutes. The timer row is 2h with minutes, enable and save, so B2h,
    // and its 0258h goes to LBA mid 58h and high 02h. Going to a condition puts hold in device bit
    // 0 (A1h) and delay in bit 1 (A2h). Plain SET FEATURES also reaches the device register: of
    // 0305h, 05h goes to LBA high and the 3 gives A3h.
    run({
        {"set features, LBA high word 0305h", [&] { return ata_Set_Features(device.get(), 0x02, 0x11, 0x22, 0x33, 0x0305); },
         {0xEF, 0x02, 0, 0x11, 0, 0x22, 0x33, 0x05, 0, 0, 0, 0xA3}, SAT_NON_DATA, LEN_NONE},
        {"EPC timer 0258h, minutes, enable, save",
         [&] { return ata_EPC_Set_Power_Condition_Timer(device.get(), ATA_POWER_CONDITION_IDLE_A, 0x0258, true, true, true); },
         {0xEF, 0x4A, 0, 0x81, 0, 0xB2, 0x58, 0x02, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"EPC state, enable only",
         [&] { return ata_EPC_Set_Power_Condition_State(device.get(), ATA_POWER_CONDITION_STANDBY_Z, true, false); },
         {0xEF, 0x4A, 0, 0x00, 0, 0x23, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"EPC state, save only",
         [&] { return ata_EPC_Set_Power_Condition_State(device.get(), ATA_POWER_CONDITION_STANDBY_Y, false, true); },
         {0xEF, 0x4A, 0, 0x01, 0, 0x13, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"EPC restore, default and save",
         [&] { return ata_EPC_Restore_Power_Condition_Settings(device.get(), ATA_POWER_CONDITION_ALL, true, true); },
         {0xEF, 0x4A, 0, 0xFF, 0, 0x50, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"EPC go to idle_b, hold",
         [&] { return ata_EPC_Go_To_Power_Condition(device.get(), ATA_POWER_CONDITION_IDLE_B, false, true); },
         {0xEF, 0x4A, 0, 0x82, 0, 0x01, 0, 0, 0, 0, 0, 0xA1}, SAT_NON_DATA, LEN_NONE},
        {"EPC go to idle_c, delayed",
         [&] { return ata_EPC_Go_To_Power_Condition(device.get(), ATA_POWER_CONDITION_IDLE_C, true, false); },
         {0xEF, 0x4A, 0, 0x83, 0, 0x01, 0, 0, 0, 0, 0, 0xA2}, SAT_NON_DATA, LEN_NONE},
        {"EPC enable", [&] { return ata_EPC_Enable_EPC_Feature_Set(device.get()); },
         {0xEF, 0x4A, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"EPC disable", [&] { return ata_EPC_Disable_EPC_Feature_Set(device.get()); },
         {0xEF, 0x4A, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"EPC power source battery", [&] { return ata_EPC_Set_EPC_Power_Source(device.get(), 0x01); },
         {0xEF, 0x4A, 0, 0x01, 0, 0x06, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"EPC power source not battery", [&] { return ata_EPC_Set_EPC_Power_Source(device.get(), 0x02); },
         {0xEF, 0x4A, 0, 0x02, 0, 0x06, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"standby timer 0", [&] { return ata_Standby(device.get(), 0); },
         {0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"idle timer 20h", [&] { return ata_Idle(device.get(), 0x20); },
         {0xE3, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"idle immediate unload", [&] { return ata_Idle_Immediate(device.get(), true); },
         {0xE1, 0x44, 0, 0, 0, 0x4C, 0x4E, 0x55, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"standby immediate", [&] { return ata_Standby_Immediate(device.get()); },
         {0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"set date and time",
         [&] { return ata_Set_Date_And_Time_Ext(device.get(), UINT64_C(0x018C5F0A1B2C)); },
         {0x77, 0, 0, 0, 0, 0x2C, 0x1B, 0x0A, 0x5F, 0x8C, 0x01, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"media eject", [&] { return ata_Media_Eject(device.get()); },
         {0xED, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"get media status", [&] { return ata_Get_Media_Status(device.get()); },
         {0xDA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"media lock", [&] { return ata_Media_Lock(device.get()); },
         {0xDE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"media unlock", [&] { return ata_Media_Unlock(device.get()); },
         {0xDF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
    });
    refused("check power mode without a byte", [&] { return ata_Check_Power_Mode(device.get(), nullptr); });
    device->verbosityLevel = 2;
    EXPECT_EQ(captured([&] { (void)ata_Idle_Immediate(device.get(), false); }),
              "Sending ATA Idle Immediate \nIdle Immediate returning: SUCCESS\n\n");
}

// Covers commands that erase, rearrange or retire parts of a drive, where a wrong bit is costly.
// The table is followed by checks on which sanitize calls ask for registers, the limits of the
// zone actions, the long form of zone activate and the unlimited wait.
TEST_F(AtaFeatureCommands, SanitizeZoneElementAndNvCacheFamily)
{
    // The overwrite pass count keeps four bits: 13h becomes 3, so the count is 43h and not 53h,
    // which would turn on the 10h flag seen in the first row. Zone actions for all zones set
    // feature 15:8 to 01h and drop the LBA, while one zone at 80000h sends 00h, 00h, 08h. Element
    // 04030201h is split with its low word in count (01h, 02h) and its high word in feature (03h,
    // 04h). Sector configuration index 9 keeps three bits and sends 1.
    run({
        {"sanitize overwrite", [&] { return ata_Sanitize_Overwrite_Erase(device.get(), true, true, 3, 0x12345678, false, false); },
         {0xB4, 0x14, 0, 0x93, 0x00, 0x78, 0x56, 0x34, 0x12, 0x57, 0x4F, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"sanitize overwrite, zoned no reset, count 13h",
         [&] { return ata_Sanitize_Overwrite_Erase(device.get(), false, false, 0x13, 0, true, true); },
         {0xB4, 0x14, 0, 0x43, 0x80, 0, 0, 0, 0, 0x57, 0x4F, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"sanitize crypto scramble", [&] { return ata_Sanitize_Crypto_Scramble(device.get(), true, true); },
         {0xB4, 0x11, 0, 0x10, 0x80, 0x70, 0x79, 0x72, 0x43, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"sanitize block erase", [&] { return ata_Sanitize_Block_Erase(device.get(), false, false); },
         {0xB4, 0x12, 0, 0, 0, 0x72, 0x45, 0x6B, 0x42, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"sanitize freeze lock", [&] { return ata_Sanitize_Freeze_Lock(device.get()); },
         {0xB4, 0x20, 0, 0, 0, 0x6B, 0x4C, 0x72, 0x46, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"sanitize anti freeze lock", [&] { return ata_Sanitize_Anti_Freeze_Lock(device.get()); },
         {0xB4, 0x40, 0, 0, 0, 0x69, 0x74, 0x6E, 0x41, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"close all zones", [&] { return ata_Close_Zone_Ext(device.get(), true, 0x80000, 3); },
         {0x9F, 0x01, 0x01, 3, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"open one zone", [&] { return ata_Open_Zone_Ext(device.get(), false, 0x80000, 1); },
         {0x9F, 0x03, 0x00, 1, 0, 0x00, 0x00, 0x08, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"sequentialize zone", [&] { return ata_Sequentialize_Zone_Ext(device.get(), false, 0x10, 1); },
         {0x9F, 0x05, 0, 1, 0, 0x10, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"reset write pointers", [&] { return ata_Reset_Write_Pointers_Ext(device.get(), false, 0x10, 1); },
         {0x9F, 0x04, 0, 1, 0, 0x10, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"zone management out 06h with data",
         [&] { return ata_ZAC_Management_Out(device.get(), 0x06, 0x00, 1, 0, 0, b, 512); },
         {0x9F, 0x06, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        {"zone management out 03h with a buffer",
         [&] { return ata_ZAC_Management_Out(device.get(), 0x03, 0x00, 1, 0, 0, b, 512); },
         {0x9F, 0x03, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        // Actions 01h-05h never move data; 00h and 06h do with a buffer.
        {"zone management out 01h with a buffer",
         [&] { return ata_ZAC_Management_Out(device.get(), 0x01, 0x00, 1, 0, 0, b, 512); },
         {0x9F, 0x01, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"zone management out 05h with a buffer",
         [&] { return ata_ZAC_Management_Out(device.get(), 0x05, 0x00, 1, 0, 0, b, 512); },
         {0x9F, 0x05, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"zone management out 00h with data",
         [&] { return ata_ZAC_Management_Out(device.get(), 0x00, 0x00, 1, 0, 0, b, 512); },
         {0x9F, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        // The IN actions are 00h and 06h-09h.
        {"zone management in 06h", [&] { return ata_ZAC_Management_In(device.get(), 0x06, 0x00, 0, 1, 0, 0, b, 512); },
         {0x4A, 0x06, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        {"zone management in 09h", [&] { return ata_ZAC_Management_In(device.get(), 0x09, 0x00, 0, 1, 0, 0, b, 512); },
         {0x4A, 0x09, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        {"report zones, partial",
         [&] { return ata_Report_Zones_Ext(device.get(), 0x3F, true, 2, 0x80000, b, 1024); },
         {0x4A, 0x00, 0xBF, 2, 0, 0x00, 0x00, 0x08, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT},
        {"zone activate, default zones",
         [&] { return ata_Zone_Activate_Ext(device.get(), false, 1, 0x1000, true, 8, 2, b, 512); },
         {0x4A, 0x08, 0x02, 1, 0, 0x00, 0x10, 0, 0, 0, 0, 0xE0}, SAT_DMA, LEN_COUNT, 0x85},
        {"get physical element status",
         [&] { return ata_Get_Physical_Element_Status(device.get(), 1, 2, 0x100, b, 1024); },
         {0x12, 0, 0x42, 2, 0, 0x00, 0x01, 0, 0, 0, 0, 0xA0}, SAT_DMA, LEN_COUNT},
        {"remove element and truncate",
         [&] { return ata_Remove_Element_And_Truncate(device.get(), 0x00010002, 0x1000); },
         {0x7C, 0x01, 0x00, 0x02, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0xE0}, SAT_NON_DATA, LEN_NONE},
        {"remove element and modify zones",
         [&] { return ata_Remove_Element_And_Modify_Zones(device.get(), 0x04030201); },
         {0x7E, 0x03, 0x04, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"mutate", [&] { return ata_Mutate_Ext(device.get(), true, 0x11223344); },
         {0x96, 0x01, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"set sector configuration, index 9",
         [&] { return ata_Set_Sector_Configuration_Ext(device.get(), 0x1234, 9); },
         {0xB2, 0x34, 0x12, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"NV cache unpin all", [&] { return ata_NV_Cache_Remove_LBAs(device.get(), true, nullptr, 0); },
         {0xB6, 0x11, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
        {"NV cache add LBAs, populate", [&] { return ata_NV_Cache_Add_LBAs(device.get(), true, b, 1024); },
         {0xB6, 0x10, 0, 2, 0, 0x01, 0, 0, 0, 0, 0, 0xA0}, SAT_DMA, LEN_COUNT},
        {"NV cache query misses", [&] { return ata_NV_Cache_Query_Misses(device.get(), b); },
         {0xB6, 0x13, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA0}, SAT_DMA, LEN_COUNT},
        {"NV cache flush", [&] { return ata_NV_Cache_Flush(device.get(), 0x400); },
         {0xB6, 0x14, 0, 0, 0, 0x00, 0x04, 0, 0, 0, 0, 0xA0}, SAT_NON_DATA, LEN_NONE},
    });
    requests.clear();
    (void)ata_Sanitize_Status(device.get(), 1);
    (void)ata_Sanitize_Command(device.get(), ATA_SANITIZE_BLOCK_ERASE, 0, 0);
    ASSERT_EQ(requests.size(), 2u);
    // The status call reads its result from the returned registers and must ask for them. The
    // plain sanitize command sent after it does not.
    EXPECT_TRUE(requests[0].ckCond);
    EXPECT_FALSE(requests[1].ckCond);

    // No IN action between the report and the realms, nor past zone query.
    requests.clear();
    // 05h is just below the accepted run 06h to 09h and 0Ah just above it, so an off-by-one at
    // either end is caught.
    EXPECT_EQ(ata_ZAC_Management_In(device.get(), 0x05, 0, 0, 1, 0, 0, b, 512), STATUS_BAD_PARAMETER);
    EXPECT_EQ(ata_ZAC_Management_In(device.get(), 0x0A, 0, 0, 1, 0, 0, b, 512), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(requests.empty());

    // Zone activate over eight zones that are not the default: 20h and AUX 31:16 in the complete form.
    requests.clear();
    ASSERT_EQ(ata_Zone_Activate_Ext(device.get(), true, 1, 0x1000, false, 8, 2, b, 512), STATUS_SUCCESS);
    EXPECT_EQ(requests[0].cdb[0], 0x7F);
    // A8h is the action 08h with 20h for a zone count that is not the default and 80h for all
    // zones. The table's row with neither flag sends plain 08h and fits the 0x85 CDB.
    EXPECT_EQ(requests[0].tfr.feature, 0xA8);
    // The count of 8 sits in AUX 31:16 low byte first, so aux3 holds it and aux4 stays 0. AUX
    // exists only in the long CDB, which is why the opcode must be 0x7F here.
    EXPECT_EQ(requests[0].tfr.aux3, 0x08);
    EXPECT_EQ(requests[0].tfr.aux4, 0x00);
    EXPECT_EQ(requests[0].tfr.aux1, 0x00);
    // The depopulation commands wait without limit.
    requests.clear();
    (void)ata_Restore_Elements_And_Rebuild(device.get());
    EXPECT_EQ(requests[0].timeoutMs, UINT32_MAX);

    refused("zone management in 05h", [&] { return ata_ZAC_Management_In(device.get(), 0x05, 0, 0, 1, 0, 0, b, 512); });
    refused("NV cache feature 17h", [&] { return ata_NV_Cache_Feature(device.get(), 0x17, 0, 0, nullptr, 0); });
    refused("NV cache add LBAs, part of a block", [&] { return ata_NV_Cache_Add_LBAs(device.get(), false, b, 100); });
    device->verbosityLevel = 2;
    // The printed name is chosen from the raw feature value 12h, the one the block erase row
    // sends, so callers that pass a number get the same text as a named action.
    EXPECT_EQ(captured([&] { (void)ata_Sanitize_Command(device.get(), 0x0012, 0, 0); }),
              "Sending ATA Sanitize command - Block Erase\nSanitize - Block Erase returning: SUCCESS\n\n");
}

// Tests NCQ commands first and the older DMA QUEUED pair second, because the two need different
// device register settings on the same fixture.
TEST_F(AtaFeatureCommands, QueuedFamily)
{
    // Leaves out the old fixed bits, so the NCQ rows expect device 40h instead of E0h, and C0h
    // once FUA adds bit 7.
    device->drive_info.ata_Options.noLegacyDeviceHeadBits = true;
    // The tag is shifted left three bits in the count register (5 gives 28h, 31 gives F8h) and the
    // priority takes the top two bits of count 15:8 (2 gives 80h). Read log puts priority 1 and
    // its subcommand together there as 41h, and splits page 0102h between LBA mid 02h and LBA
    // 39:32 01h. Abort names a second tag, 9, which is shifted the same way into LBA low as 48h.
    // The LEN_NONE rows make run() expect the incomplete registers warning.
    run({
        {"read FPDMA tag 5 prio 2", [&] { return ata_NCQ_Read_FPDMA_Queued(device.get(), false, 0x10, b, 512, 2, 5, 0); },
         {0x60, 0x01, 0x00, 0x28, 0x80, 0x10, 0, 0, 0, 0, 0, 0x40}, SAT_FPDMA, LEN_FEATURE, 0x85},
        {"read FPDMA 8 sectors FUA", [&] { return ata_NCQ_Read_FPDMA_Queued(device.get(), true, 0, b, 4096, 0, 0, 0); },
         {0x60, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}, SAT_FPDMA, LEN_FEATURE},
        {"write FPDMA", [&] { return ata_NCQ_Write_FPDMA_Queued(device.get(), false, UINT64_C(0x665544332211), b, 1024, 0, 31, 0); },
         {0x61, 0x02, 0x00, 0xF8, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x40}, SAT_FPDMA, LEN_FEATURE},
        {"NCQ read log, no log feature", [&] { return ata_NCQ_Read_Log_DMA_Ext(device.get(), 0x10, 0x0102, b, 512, 0, 1, 2); },
         {0x65, 0x01, 0x00, 0x10, 0x41, 0x10, 0x02, 0x00, 0x00, 0x01, 0x00, 0x40}, SAT_FPDMA, LEN_FEATURE, 0x85},
        {"NCQ data set management", [&] { return ata_NCQ_Data_Set_Management(device.get(), 0x01, b, 512, 0, 4); },
         {0x64, 0x01, 0x00, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0x40}, SAT_FPDMA, LEN_FEATURE, 0x7F},
        {"NCQ write log", [&] { return ata_NCQ_Write_Log_DMA_Ext(device.get(), 0x90, 3, b, 1024, 0, 1); },
         {0x64, 0x02, 0x00, 0x08, 0x02, 0x90, 0x03, 0, 0, 0, 0, 0x40}, SAT_FPDMA, LEN_FEATURE},
        {"NCQ ZAC management out, reset all",
         [&] { return ata_NCQ_ZAC_Management_Out(device.get(), 0x0104, 0x5000, false, 7); },
         {0x63, 0x06, 0x04, 0x38, 0x01, 0x00, 0x50, 0, 0, 0, 0, 0x40}, SAT_FPDMA, LEN_NONE},
        {"NCQ abort", [&] { return ata_NCQ_Abort_NCQ_Queue(device.get(), 2, 0, 3, 9); },
         {0x63, 0x20, 0x00, 0x18, 0x00, 0x48, 0, 0, 0, 0, 0, 0x40}, SAT_FPDMA, LEN_NONE},
        {"NCQ deadline handling", [&] { return ata_NCQ_Deadline_Handling(device.get(), true, true, 1); },
         {0x63, 0x31, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0x40}, SAT_FPDMA, LEN_NONE},
        {"NCQ set features", [&] { return ata_NCQ_Set_Features(device.get(), 0x02, 0x11, 0x22, 0x33, 0x0305, 1); },
         {0x63, 0x05, 0x02, 0x08, 0x11, 0x22, 0x33, 0x05, 0x03, 0, 0, 0x40}, SAT_FPDMA, LEN_NONE},
    });
    // A non-zero ICC or AUX makes the complete form.
    requests.clear();
    // The same builder with ICC 0 used the 0x85 CDB in the table. The 16-byte form has no room for
    // ICC, so a value of 1 must change the opcode or it would be lost.
    ASSERT_EQ(ata_NCQ_Read_FPDMA_Queued(device.get(), false, 0, b, 512, 0, 0, 1), STATUS_SUCCESS);
    EXPECT_EQ(requests[0].cdb[0], 0x7F);
    EXPECT_EQ(requests[0].tfr.icc, 0x01);
    requests.clear();
    ASSERT_EQ(ata_NCQ_Read_Log_DMA_Ext(device.get(), 0x10, 0, b, 512, 0x0001, 0, 0), STATUS_SUCCESS);
    EXPECT_EQ(requests[0].cdb[0], 0x7F);
    // The log feature 0001h goes to AUX low byte first. The table's read log row passes 0 here and
    // stays in the short form.
    EXPECT_EQ(requests[0].tfr.aux1, 0x01);
    EXPECT_EQ(requests[0].tfr.aux2, 0x00);

    // DMA QUEUED: the read drops the DEV bit, the write keeps it.
    device->drive_info.ata_Options.noLegacyDeviceHeadBits = false;
    // Sets the DEV bit (10h) that the next two rows treat differently. The read expects E1h, which
    // is E0h with LBA 27:24 equal to 1; the 48-bit write expects F0h, with that 1 moved to LBA
    // 31:24.
    device->drive_info.ata_Options.isDevice1 = true;
    run({
        {"read DMA queued", [&] { return ata_Read_DMA_Queued(device.get(), false, 0x1234567, b, 1024, 4); },
         {0xC7, 0x02, 0, 0x20, 0, 0x67, 0x45, 0x23, 0, 0, 0, 0xE1}, SAT_DMA_QUEUED, LEN_FEATURE},
        {"write DMA queued ext", [&] { return ata_Write_DMA_Queued(device.get(), true, 0x1234567, b, 1024, 4); },
         {0x36, 0x02, 0, 0x20, 0, 0x67, 0x45, 0x23, 0x01, 0, 0, 0xF0}, SAT_DMA_QUEUED, LEN_FEATURE},
    });
    // The sector count of a queued command sits in the feature register, where 0 would mean the
    // maximum and not an empty transfer.
    refused("receive FPDMA of 0 bytes", [&] { return ata_NCQ_Receive_FPDMA_Queued(device.get(), 1, 0, 0, 0, 0, b, 0); });
    refused("read FPDMA, part of a sector", [&] { return ata_NCQ_Read_FPDMA_Queued(device.get(), false, 0, b, 100, 0, 0, 0); });
    // The 28-bit queued form has eight bits for the count, so 257 would shrink to 1 in the feature
    // register.
    refused("read DMA queued, 257 sectors", [&] { return ata_Read_DMA_Queued(device.get(), false, 0, b, 257 * 512, 0); });
}
} // namespace
