// NVMe commands through USB-to-NVMe bridges: the vendor CDBs each bridge
// receives, the data each phase moves and the completion read back.
#include "asmedia_nvme_bridge.h"
#include "jmicron_nvme_bridge.h"
#include "nvme_cmds.h"
#include "realtek_nvme_bridge.h"

#include "scripted_sg.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
// Compares only the leading CDB bytes a test cares about. The count must not exceed the CDB's
// length, as nothing here checks it.
std::vector<uint8_t> first_Bytes(const sgRequest& r, size_t count)
{
    return std::vector<uint8_t>(r.cdb.begin(), r.cdb.begin() + static_cast<std::ptrdiff_t>(count));
}

// A 16-byte completion entry with dword 0 and the status field in dword 3.
std::vector<uint8_t> completion_Entry(uint32_t dword0, uint8_t statusCodeType, uint8_t statusCode)
{
    // Dwords 1 and 2 stay zero.
    std::vector<uint8_t> entry(16, 0);
    // The status code sits in bits 17-24 and its type from bit 25 up; bit 16, the phase tag, stays
    // clear. Type 1 with code 0Bh gives 0x02160000.
    const uint32_t dword3 = (static_cast<uint32_t>(statusCodeType) << 25) | (static_cast<uint32_t>(statusCode) << 17);
    for (int i = 0; i < 4; ++i)
    {
        // Written low byte first, as NVMe lays out its dwords, whatever the byte order of the
        // machine running the test. The status 0x02160000 becomes 00 00 16 02 in bytes 12-15.
        entry[i] = static_cast<uint8_t>(dword0 >> (8 * i));
        entry[12 + i] = static_cast<uint8_t>(dword3 >> (8 * i));
    }
    return entry;
}

// Tests pick a bridge with bridge(), script its replies through respond, issue an ordinary NVMe
// call and then inspect requests, the sg requests that call produced. The completion is checked in
// the device record's lastNVMeResult.
class NvmeBridges : public ScriptedSg
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the values below are applied on top of what it prepares.
        ScriptedSg::SetUp();
        device->drive_info.interfaceType = USB_INTERFACE;
        device->drive_info.driveType = NVME_DRIVE;
        device->drive_info.namespaceID = 1;
    }

    // Selects which bridge's CDBs the nvme_ calls produce. It may be changed in mid-test, as the
    // loops over several bridges do.
    void bridge(ePassthroughType type) { device->drive_info.passThroughHackSet.passthroughType = type; }

    // Answers the data phase of a read with `data` and the completion phase
    // with `completion`; `isCompletion` tells the phases apart.
    void answer(std::function<bool(const sgRequest&)> isData, std::function<bool(const sgRequest&)> isCompletion,
                std::vector<uint8_t> data, std::vector<uint8_t> completion)
    {
        // Everything is captured by copy, so the script stays valid after answer() returns and its
        // arguments are gone. The completion test comes first, and a request matching neither
        // phase, such as the command phase, gets a default answer without data.
        respond = [=](const sgRequest& r) {
            sgAnswer a;
            if (isCompletion(r))
            {
                a.data = completion;
            }
            else if (isData(r))
            {
                a.data = data;
            }
            return a;
        };
    }

    nvmeGetLogPageCmdOpts log_Page(uint8_t* buffer, uint32_t length)
    {
        // Value-initialised, so offset, rae and the other fields not set here are zero until a
        // test changes them.
        nvmeGetLogPageCmdOpts options{};
        options.addr = buffer;
        options.dataLen = length;
        options.lid = 0x02;
        options.nsid = 0xFFFFFFFF;
        return options;
    }
};

// The size is checked first so that bytes 1 and 2 may be read. Byte 0 is left out because it
// differs between phases: EAh when the command is sent (80h), EBh for data (81h) and completion
// (82h).
bool asm_Phase(const sgRequest& r, uint8_t phase)
{
    return r.cdb.size() == 16 && r.cdb[1] == 0x5A && r.cdb[2] == phase;
}

TEST_F(NvmeBridges, ASMediaIdentifyUsesTheCallersBuffer)
{
    bridge(NVME_PASSTHROUGH_ASMEDIA);
    // A pattern other than the zeros in the receiving buffer, so the final comparison fails if
    // nothing was moved.
    std::vector<uint8_t> identify(4096, 0x41);
    answer([](const sgRequest& r) { return asm_Phase(r, 0x81); }, [](const sgRequest& r) { return asm_Phase(r, 0x82); },
           identify, completion_Entry(0x99, 1, 0x0B));
    std::vector<uint8_t> data(4096, 0);
    std::vector<uint8_t> entry;
    // Wraps the script installed by answer(). The init-capture copies the old respond before the
    // assignment replaces it, so inner is the earlier script and not this lambda. The submission
    // entry is copied while the request is being answered, when the sender's buffer still exists.
    respond = [&, inner = respond](const sgRequest& r) {
        if (asm_Phase(r, 0x80))
        {
            entry.assign(r.data, r.data + r.length);
        }
        return inner(r);
    };
    ASSERT_EQ(nvme_Identify(device.get(), data.data(), 0, 1), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 3U);
    // Bytes 10-13 hold the transfer length, high byte first: 40h in byte 13 is the 64-byte
    // submission entry, 10h in byte 12 is 4096 bytes of data, and 10h in byte 13 is the 16-byte
    // completion.
    EXPECT_EQ(requests[0].cdb, (std::vector<uint8_t>{0xEA, 0x5A, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0}));
    EXPECT_EQ(requests[0].direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(requests[1].cdb, (std::vector<uint8_t>{0xEB, 0x5A, 0x81, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}));
    // Pointer equality, not just equal content: this transfer lands directly in the caller's
    // memory, without a copy.
    EXPECT_EQ(requests[1].data, data.data());
    EXPECT_EQ(requests[2].cdb, (std::vector<uint8_t>{0xEB, 0x5A, 0x82, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}));
    EXPECT_EQ(data, identify);
    // The submission entry: opcode, namespace and CNS, nothing else.
    ASSERT_EQ(entry.size(), 64U);
    // Byte 40 is the low byte of CDW10, as dword 10 starts at 10 * 4, and holds the CNS value 1
    // passed above. Bytes 4-7 are the namespace ID, which an Identify with namespace 0 leaves
    // zero.
    EXPECT_EQ(entry[0], 0x06);
    EXPECT_EQ(entry[40], 0x01);
    EXPECT_EQ(entry[4] | entry[5] | entry[6] | entry[7], 0);
    // The completion reached the device record: firmware activation answers count as success.
    EXPECT_EQ(device->drive_info.lastNVMeResult.commandSpecific, 0x99U);
    // The record keeps the status bits where dword 3 had them, not shifted down.
    EXPECT_EQ(device->drive_info.lastNVMeResult.status, (1U << 25) | (0x0BU << 17));
}

TEST_F(NvmeBridges, ASMediaOddLengthsGoThroughABounceBuffer)
{
    bridge(NVME_PASSTHROUGH_ASMEDIA);
    std::vector<uint8_t> page(512, 0);
    for (size_t i = 0; i < page.size(); ++i)
    {
        // Counting bytes make a shifted copy visible; the value wraps every 256 bytes.
        page[i] = static_cast<uint8_t>(i);
    }
    answer([](const sgRequest& r) { return asm_Phase(r, 0x81); }, [](const sgRequest& r) { return asm_Phase(r, 0x82); },
           page, completion_Entry(0, 0, 0));
    // Four guard bytes follow the 100 that the command may fill.
    std::vector<uint8_t> buffer(104, 0xCC);
    nvmeGetLogPageCmdOpts options = log_Page(buffer.data(), 100);
    ASSERT_EQ(nvme_Get_Log_Page(device.get(), &options), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 3U);
    // The 100 bytes asked for are rounded up to one 512-byte block. That would overrun the
    // caller's buffer, so the transfer uses separate memory and only the first 100 bytes are
    // copied back.
    EXPECT_EQ(requests[1].length, 512U);
    EXPECT_NE(requests[1].data, buffer.data());
    EXPECT_EQ(requests[1].cdb[12], 0x02);   // 512 in bytes 10-13
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, page.begin()));
    EXPECT_EQ(buffer[100], 0xCC);   // nothing past the caller's 100 bytes
}

TEST_F(NvmeBridges, ASMediaCompletionOfAllOnesIsNoCompletion)
{
    bridge(NVME_PASSTHROUGH_ASMEDIA);
    // Only bytes 14 and 15, the status half of dword 3, are all ones; that alone marks the entry
    // as no completion.
    std::vector<uint8_t> none(16, 0);
    none[14] = 0xFF;
    none[15] = 0xFF;
    answer([](const sgRequest&) { return false; }, [](const sgRequest& r) { return asm_Phase(r, 0x82); }, {}, none);
    // A stale value, so the zero checked below shows the field was cleared and not merely left
    // alone.
    device->drive_info.lastNVMeResult.status = 0x1234;
    EXPECT_EQ(nvme_Flush(device.get()), STATUS_SUCCESS);   // the data phase's status stands
    EXPECT_EQ(device->drive_info.lastNVMeResult.status, 0U);
    // The data phase of a command without data moves nothing.
    ASSERT_EQ(requests.size(), 3U);
    // The data phase is still sent when there is nothing to transfer, so the sequence remains
    // command, data, completion.
    EXPECT_EQ(requests[1].direction, SG_DXFER_NONE);
    EXPECT_EQ(requests[1].cdb[0], 0xEB);
    EXPECT_EQ(requests[1].cdb[3], 1);   // an NVM command
}

TEST_F(NvmeBridges, ASMediaBasicTakesOnlyPlainIdentifyAndLogPages)
{
    bridge(NVME_PASSTHROUGH_ASMEDIA_BASIC);
    std::vector<uint8_t> buffer(4096, 0);
    ASSERT_EQ(nvme_Identify(device.get(), buffer.data(), 0, 1), STATUS_SUCCESS);
    // This bridge takes the command and its data in one CDB, with no separate completion phase.
    ASSERT_EQ(requests.size(), 1U);
    // Byte 1 is the NVMe opcode and byte 3 the low byte of CDW10, here CNS 1.
    EXPECT_EQ(requests[0].cdb, (std::vector<uint8_t>{0xE6, 0x06, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(requests[0].length, 4096U);

    requests.clear();
    nvmeGetLogPageCmdOpts options = log_Page(buffer.data(), 512);
    // Sets both halves of the 64-bit offset, upper dword 2 and lower dword 100h, so a dropped or
    // swapped half shows in the CDB.
    options.offset = 0x0000000200000100ULL;
    ASSERT_EQ(nvme_Get_Log_Page(device.get(), &options), STATUS_SUCCESS);
    // Byte 7 is the dword count less one: 512 / 4 - 1 = 7Fh. The offset follows high byte first,
    // its upper dword in bytes 8-11 and its lower dword in bytes 12-15.
    EXPECT_EQ(requests[0].cdb,
              (std::vector<uint8_t>{0xE6, 0x02, 0, 0x02, 0, 0, 0x00, 0x7F, 0, 0, 0, 2, 0, 0, 0x01, 0x00}));

    // CDW10 of an Identify holds the CNS alone: at most FFh.
    nvmeCmdCtx identify{};
    identify.device = device.get();
    identify.commandType = NVM_ADMIN_CMD;
    identify.cmd.adminCmd.opcode = NVME_ADMIN_IDENTIFY;
    identify.ptrData = buffer.data();
    identify.dataSize = 4096;
    identify.commandDirection = XFER_DATA_IN;
    // The CDB has one byte for this value. FFh still fits, while 100h would lose its upper bit and
    // ask for CNS 0, so it must be refused.
    identify.cmd.adminCmd.cdw10 = 0xFF;
    requests.clear();
    EXPECT_EQ(build_Basic_Passthrough_CDB(&identify), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].cdb[3], 0xFF);
    identify.cmd.adminCmd.cdw10 = 0x100;
    EXPECT_EQ(build_Basic_Passthrough_CDB(&identify), STATUS_OS_COMMAND_NOT_AVAILABLE);
    // The count is still the one from the accepted command: the refusal came before anything was
    // sent.
    EXPECT_EQ(requests.size(), 1U);

    // RAE, a features command, and an Identify of an odd size are refused unsent.
    requests.clear();
    // These options, offset included, were accepted above, so rae alone causes the refusal.
    options.rae = 1;
    EXPECT_EQ(nvme_Get_Log_Page(device.get(), &options), STATUS_OS_COMMAND_NOT_AVAILABLE);
    nvmeFeaturesCmdOpt features{};
    features.fid = 2;
    EXPECT_EQ(nvme_Get_Features(device.get(), &features), STATUS_OS_COMMAND_NOT_AVAILABLE);
    EXPECT_TRUE(requests.empty());
}

TEST_F(NvmeBridges, JMicronPhasesCarryTheCommandPacket)
{
    bridge(NVME_PASSTHROUGH_JMICRON);
    std::vector<uint8_t> completion(512, 0);
    completion[0] = 'N', completion[1] = 'V', completion[2] = 'M', completion[3] = 'E';
    completion[8] = 0x21;
    completion[22] = 0x02;   // status field: SC 02h
    std::vector<uint8_t> packet;
    // Captures completion by reference, so later edits to that packet change what the following
    // commands receive.
    respond = [&](const sgRequest& r) {
        sgAnswer a;
        // The low four bits of byte 1 are the phase: 0 sends the command packet, 1 is a data phase
        // without data, 2 reads data and Fh fetches the completion. Bit 7 marks an admin command.
        if ((r.cdb[1] & 0x0F) == 0x00)
        {
            packet.assign(r.data, r.data + r.length);
        }
        if ((r.cdb[1] & 0x0F) == 0x0F)
        {
            a.data = completion;
        }
        return a;
    };
    std::vector<uint8_t> buffer(4096, 0);
    // The transport itself reports no error here; the status comes from mapping code 02h in the
    // completion.
    EXPECT_EQ(nvme_Identify(device.get(), buffer.data(), 0, 1), STATUS_NOT_SUPPORTED);
    ASSERT_EQ(requests.size(), 3U);
    // Bytes 3-5 are the length, high byte first: 00 02 00 is the 512-byte packet and 00 10 00 is
    // 4096 bytes of data.
    EXPECT_EQ(requests[0].cdb, (std::vector<uint8_t>{0xA1, 0x80, 0, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(requests[1].cdb, (std::vector<uint8_t>{0xA1, 0x82, 0, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(requests[2].cdb, (std::vector<uint8_t>{0xA1, 0x8F, 0, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(packet.size(), 512U);
    EXPECT_EQ(std::string(packet.begin(), packet.begin() + 4), "NVME");
    // The submission entry starts at byte 8, behind the signature, so the opcode is at 8 and CDW10
    // at 8 + 40 = 48.
    EXPECT_EQ(packet[8], 0x06);
    EXPECT_EQ(packet[48], 0x01);
    EXPECT_EQ(device->drive_info.lastNVMeResult.commandSpecific, 0x21U);
    // The packet holds the status without a phase tag. The value 2 in byte 22 is therefore shifted
    // by 17 to 0x40000, the form the other bridges leave in the record.
    EXPECT_EQ(device->drive_info.lastNVMeResult.status, 0x02U << 17);

    // An NVM command: opcode in the CDB, admin bit clear.
    requests.clear();
    // The scripted completion still carries status code 02h, so the flush ends the same way as the
    // Identify.
    ASSERT_EQ(nvme_Flush(device.get()), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(first_Bytes(requests[0], 2), (std::vector<uint8_t>{0xA1, 0x00}));
    EXPECT_EQ(first_Bytes(requests[1], 2), (std::vector<uint8_t>{0xA1, 0x01}));

    // A transfer of 16 MiB or more does not fit the CDB's 24-bit length: it is
    // refused before the bridge is given anything; one byte less goes through.
    requests.clear();
    std::vector<uint8_t> huge(16 * 1024 * 1024, 0);
    // The block count is zero-based: 32767 means 32768 blocks of 512 bytes, which is 16 MiB or
    // 1000000h, one more than 24 bits can hold.
    EXPECT_EQ(nvme_Read(device.get(), 0, 32767, false, false, 0, huge.data(), 16 * 1024 * 1024),
              STATUS_OS_COMMAND_NOT_AVAILABLE);
    EXPECT_TRUE(requests.empty());
    nvmeCmdCtx read{};
    read.commandType = NVM_CMD;
    read.dataSize = 0xFFFFFF;
    uint8_t cdb[16] = {};
    eDataTransferDirection direction = XFER_NO_DATA;
    // The data phases need no command packet, so a null buffer of length 0 is accepted here.
    ASSERT_EQ(build_JM_NVMe_CDB_And_Payload(cdb, &direction, nullptr, 0, JM_PHASE_DATA_IN, &read), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(cdb + 3, cdb + 6), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    read.dataSize = 0x1000000;
    EXPECT_EQ(build_JM_NVMe_CDB_And_Payload(cdb, &direction, nullptr, 0, JM_PHASE_DATA_OUT, &read),
              STATUS_BAD_PARAMETER);
    (void)nvme_Read(device.get(), 0, 32767, false, false, 0, huge.data(), 0xFFFFFF);
    // The read's own status is ignored; what matters is that the second request, the data phase,
    // went out at full length.
    ASSERT_GE(requests.size(), 2U);
    EXPECT_EQ(requests[1].length, 0xFFFFFFU);

    // A completion packet without its signature leaves no completion.
    completion[0] = 'X';
    // Zeroed first, so the zeros checked below show that neither the 21h nor the status code still
    // in the packet was taken. With no completion to map, the success of the data phase becomes
    // the result.
    device->drive_info.lastNVMeResult = {};
    EXPECT_EQ(nvme_Identify(device.get(), buffer.data(), 0, 1), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.lastNVMeResult.status, 0U);
    EXPECT_EQ(device->drive_info.lastNVMeResult.commandSpecific, 0U);
}

TEST_F(NvmeBridges, RealtekLimitsTransfersAndReadsTheCompletion)
{
    bridge(NVME_PASSTHROUGH_REALTEK);
    std::vector<uint8_t> big(512 * 1024, 0);
    // 512 KiB is twice the limit, and the next call is a single byte over it. Both must be refused
    // before the command phase, or the bridge would be left waiting for data.
    EXPECT_EQ(nvme_Read(device.get(), 0, 1023, false, false, 0, big.data(), 512 * 1024),
              STATUS_OS_COMMAND_NOT_AVAILABLE);
    EXPECT_EQ(nvme_Read(device.get(), 0, 512, false, false, 0, big.data(), 262145), STATUS_OS_COMMAND_NOT_AVAILABLE);
    EXPECT_TRUE(requests.empty());
    // 256 KiB is the most one transfer carries.
    (void)nvme_Read(device.get(), 0, 511, false, false, 0, big.data(), 262144);
    ASSERT_GE(requests.size(), 2U);
    EXPECT_EQ(requests[1].length, 262144U);
    // Drops the large read's requests so that the indexes below count from the Identify.
    requests.clear();

    respond = [](const sgRequest& r) {
        sgAnswer a;
        // Byte 3 names the phase: F7h command, F8h data, F9h completion.
        if (r.cdb[3] == 0xF9)
        {
            a.data = completion_Entry(7, 0, 0);
        }
        return a;
    };
    std::vector<uint8_t> buffer(4096, 0);
    ASSERT_EQ(nvme_Identify(device.get(), buffer.data(), 0, 1), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 3U);
    // Unlike the other bridges, the length in bytes 1-2 has its low byte first: 40 00 is 64, 00 10
    // is 4096 and 10 00 is 16. Byte 0 is E5h when sending to the bridge and E4h when reading from
    // it.
    EXPECT_EQ(first_Bytes(requests[0], 7), (std::vector<uint8_t>{0xE5, 0x40, 0, 0xF7, 0, 0, 0}));
    EXPECT_EQ(requests[0].length, 64U);
    EXPECT_EQ(first_Bytes(requests[1], 7), (std::vector<uint8_t>{0xE4, 0x00, 0x10, 0xF8, 0, 0, 1}));
    EXPECT_EQ(requests[1].direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(first_Bytes(requests[2], 7), (std::vector<uint8_t>{0xE4, 0x10, 0, 0xF9, 0, 0, 0}));
    EXPECT_EQ(device->drive_info.lastNVMeResult.commandSpecific, 7U);
}

// Each bridge's data and completion phases, and a completion of success
// with dword 0 = 21h as that bridge hands it back.
struct BridgePhases
{
    const char* name;
    ePassthroughType type;
    // Plain function pointers are enough, because the lambdas in the table capture nothing and
    // convert to them.
    bool (*isData)(const sgRequest&);
    bool (*isCompletion)(const sgRequest&);
    std::vector<uint8_t> (*completion)();
    uint32_t completionLength;   // the reply's length as the bridge is asked for it
    uint32_t completionFields;   // the bytes of it that are read
};

std::vector<uint8_t> entry_Completion()
{
    return completion_Entry(0x21, 0, 0);
}

// Carries the same result as entry_Completion in this bridge's packet: signature first, dword 0 at
// byte 8 and a status of zero.
std::vector<uint8_t> jmicron_Completion()
{
    std::vector<uint8_t> packet(512, 0);
    packet[0] = 'N', packet[1] = 'V', packet[2] = 'M', packet[3] = 'E';
    packet[8] = 0x21;
    return packet;
}

// The last two numbers differ only for JMicron: of its 512-byte packet, the 8 bytes before the
// entry and the 16 of the entry itself are read, 24 in all.
const BridgePhases BRIDGE_PHASES[] = {
    {"ASMedia", NVME_PASSTHROUGH_ASMEDIA, [](const sgRequest& r) { return asm_Phase(r, 0x81); },
     [](const sgRequest& r) { return asm_Phase(r, 0x82); }, entry_Completion, 16, 16},
    {"JMicron", NVME_PASSTHROUGH_JMICRON, [](const sgRequest& r) { return (r.cdb[1] & 0x0F) == 0x02; },
     [](const sgRequest& r) { return (r.cdb[1] & 0x0F) == 0x0F; }, jmicron_Completion, 512, 24},
    {"Realtek", NVME_PASSTHROUGH_REALTEK, [](const sgRequest& r) { return r.cdb[3] == 0xF8; },
     [](const sgRequest& r) { return r.cdb[3] == 0xF9; }, entry_Completion, 16, 16},
};

// A bridge that moves fewer bytes of the data phase than the NVMe command
// asked answers a short command: it fails, and no success is mapped from
// the completion. A completion reply cut before the fields read is no
// completion: the data phase's status stands and nothing of it is taken.
TEST_F(NvmeBridges, AShortDataPhaseFailsTheCommandAndACutCompletionIsNone)
{
    struct Case
    {
        const char* name;
        // Bytes of the request that were not moved, as sg reports them in its residual.
        int64_t dataResidual;
        int64_t completionCut;   // bytes short of the fields read; -1 whole
        opStatus status;
        uint32_t commandSpecific;
    };
    // Short data fails the command even though a successful completion is on offer, and leaves
    // dword 0 at zero. With the data whole, a cut completion costs only the dword 0 value, and the
    // command still succeeds.
    const Case cases[] = {
        {"whole", 0, -1, STATUS_SUCCESS, 0x21},
        {"data one byte short", 1, -1, STATUS_COMMAND_FAILURE, 0},
        {"no data moved", 4096, -1, STATUS_COMMAND_FAILURE, 0},
        {"completion with exactly its fields", 0, 0, STATUS_SUCCESS, 0x21},
        {"completion one byte short of its fields", 0, 1, STATUS_SUCCESS, 0},
    };
    std::vector<uint8_t> identify(4096, 0);
    for (size_t i = 0; i < identify.size(); ++i)
    {
        identify[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    for (const BridgePhases& phases : BRIDGE_PHASES)
    {
        bridge(phases.type);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(phases.name) + ", " + c.name);
            // Captures the loop variables by reference, which holds because the script is used
            // only within this iteration and is replaced in the next.
            respond = [&](const sgRequest& r) {
                sgAnswer a;
                if (phases.isCompletion(r))
                {
                    a.data = phases.completion();
                    if (c.completionCut >= 0)
                    {
                        // The cut is counted from the last field read, not from the end of the
                        // reply. For JMicron a cut of 1 gives a residual of 512 - 24 + 1 = 489,
                        // leaving 23 bytes; a cut of 0 leaves exactly 24.
                        a.residual = phases.completionLength - phases.completionFields + c.completionCut;
                    }
                }
                else if (phases.isData(r))
                {
                    a.data = identify;
                    a.residual = c.dataResidual;
                }
                return a;
            };
            device->drive_info.lastNVMeResult = {};
            // A leftover value that no case expects, so a record that is not updated fails the
            // check.
            device->drive_info.lastNVMeResult.commandSpecific = 0x77;
            std::vector<uint8_t> buffer(4096, 0);
            EXPECT_EQ(nvme_Identify(device.get(), buffer.data(), 0, 1), c.status);
            EXPECT_EQ(device->drive_info.lastNVMeResult.commandSpecific, c.commandSpecific);
        }
    }
}

TEST_F(NvmeBridges, ASMediaBasicFailsAShortAnswer)
{
    bridge(NVME_PASSTHROUGH_ASMEDIA_BASIC);
    const std::pair<int64_t, opStatus> cases[] = {
        {0, STATUS_SUCCESS}, {1, STATUS_COMMAND_FAILURE}, {4096, STATUS_COMMAND_FAILURE}};
    for (const auto& [residual, status] : cases)
    {
        SCOPED_TRACE(residual);
        // The init-capture makes an ordinary copy, since before C++20 a lambda cannot capture a
        // structured binding directly.
        respond = [residual = residual](const sgRequest&) {
            sgAnswer a;
            a.data.assign(4096, 0x5A);
            // With one CDB and no completion phase, the residual is the only sign of a short
            // answer; a single missing byte is enough to fail.
            a.residual = residual;
            return a;
        };
        std::vector<uint8_t> buffer(4096, 0);
        EXPECT_EQ(nvme_Identify(device.get(), buffer.data(), 0, 1), status);
    }
}

TEST_F(NvmeBridges, DataPhaseTimeoutEndsWithoutCompletion)
{
    const ePassthroughType bridges[] = {NVME_PASSTHROUGH_ASMEDIA, NVME_PASSTHROUGH_JMICRON, NVME_PASSTHROUGH_REALTEK};
    for (ePassthroughType type : bridges)
    {
        SCOPED_TRACE(type);
        bridge(type);
        // The script below finds the data phase by counting requests, so the count has to start at
        // zero for each bridge.
        requests.clear();
        respond = [this](const sgRequest&) {
            sgAnswer a;
            // The second CDB (the data phase) outlives its 15 s.
            a.durationNs = requests.size() == 2 ? UINT64_C(17000000000) : 1000;
            return a;
        };
        std::vector<uint8_t> buffer(4096, 0);
        device->drive_info.lastNVMeResult.status = 0x77;
        EXPECT_EQ(nvme_Identify(device.get(), buffer.data(), 0, 1), STATUS_COMMAND_TIMEOUT);
        // The completion is not asked for after a timeout, and the old status is cleared rather
        // than passed off as this command's.
        EXPECT_EQ(requests.size(), 2U);
        EXPECT_EQ(device->drive_info.lastNVMeResult.status, 0U);
    }
}

TEST_F(NvmeBridges, BridgeResets)
{
    bridge(NVME_PASSTHROUGH_ASMEDIA);
    int sent = 0;
    respond = [&sent](const sgRequest&) {
        sgAnswer a;
        if (sent++ == 1)
        {
            // The second step is answered with illegal request, invalid operation code. The reset
            // must still send its third step and report success.
            a.sense = fixed_Sense(0x05, 0x20, 0x00);
        }
        return a;
    };
    EXPECT_EQ(nvme_Reset(device.get()), STATUS_SUCCESS);
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(first_Bytes(requests[0], 4), (std::vector<uint8_t>{0xEA, 0x5A, 0x00, 0x01}));
    EXPECT_EQ(first_Bytes(requests[1], 4), (std::vector<uint8_t>{0xEA, 0x5A, 0x01, 0x00}));
    EXPECT_EQ(first_Bytes(requests[2], 4), (std::vector<uint8_t>{0xEA, 0x5A, 0x04, 0x00}));

    bridge(NVME_PASSTHROUGH_JMICRON);
    // Removes the three ASMedia requests, so the first entry is again the first reset packet.
    requests.clear();
    std::vector<uint8_t> controlCodes;
    respond = [&controlCodes](const sgRequest& r) {
        // Byte 72 directly follows the 64-byte entry that starts at byte 8 of the packet. Each
        // request of this reset must carry a packet at least that long.
        controlCodes.push_back(r.data[72]);
        return sgAnswer{};
    };
    EXPECT_EQ(nvme_Subsystem_Reset(device.get()), STATUS_SUCCESS);
    // The order matters as well as the values: control code 6 goes out before 5.
    EXPECT_EQ(controlCodes, (std::vector<uint8_t>{6, 5}));
    EXPECT_EQ(first_Bytes(requests[0], 2), (std::vector<uint8_t>{0xA1, 0x00}));
}

// A plain TEST without the scripted sg layer: every call here must return on its argument check,
// before anything would be sent.
TEST(NvmeBridgeCdbs, BuildersRefuseWhatTheyCannotBuild)
{
    nvmeCmdCtx cmd{};
    uint8_t cdb[16] = {};
    uint8_t packet[512] = {};
    eDataTransferDirection direction = XFER_NO_DATA;
    // One byte less than the 512-byte command packet; the Realtek check below likewise offers 63
    // bytes for a 64-byte entry.
    EXPECT_EQ(build_JM_NVMe_CDB_And_Payload(cdb, &direction, packet, 511, JM_PHASE_COMMAND, &cmd),
              STATUS_BAD_PARAMETER);
    EXPECT_EQ(build_JM_NVMe_CDB_And_Payload(cdb, &direction, packet, 512, static_cast<eJMicronPhase>(4), &cmd),
              STATUS_BAD_PARAMETER);
    EXPECT_EQ(build_Realtek_NVMe_CDB_And_Payload(cdb, &direction, packet, 63, REALTEK_PHASE_COMMAND, &cmd),
              STATUS_BAD_PARAMETER);
    // The buffer is large enough this time, so the refusal is due to the phase value, which lies
    // just below the command phase F7h.
    EXPECT_EQ(build_Realtek_NVMe_CDB_And_Payload(cdb, &direction, packet, 64, static_cast<eRealtekPhase>(0xF6), &cmd),
              STATUS_BAD_PARAMETER);
    EXPECT_EQ(send_ASM_NVMe_Cmd(nullptr), STATUS_BAD_PARAMETER);
    EXPECT_EQ(send_JM_NVMe_Cmd(nullptr), STATUS_BAD_PARAMETER);
    EXPECT_EQ(send_Realtek_NVMe_Cmd(nullptr), STATUS_BAD_PARAMETER);
}
} // namespace
