// Format NVM against a simulated NVMe drive: the LBA format chosen by number
// or size, the namespace and secure erase sent, refusals before anything is
// sent, the drive's failures, the poll of the progress indicator and the
// unmount of the namespace's file systems first.
#include "nvme_format.h"

#include "nvme_opcodes.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Formats simulated NVMe drives and checks the Format NVM commands sent, the status, the printed
// text and the effect on mounts and on the device record. open_Drive builds the table of LBA
// formats and two mounts, opens the drive and empties its log; by_Number and by_Size build the
// request for run_NVMe_Format. formats_Sent then picks the namespace and CDW10 of each format
// command out of the drive's log. Tests that need other identify data or faults apply them after
// open_Drive, to the simulated drive, the record or both.
struct lbaFormat
{
    // Bytes of metadata per block.
    uint16_t metadata;
    // The block size as a power of two: 9 is 512 bytes, 12 is 4096.
    uint8_t lbads;
};

// Keeps the host and its drives for one test, so mounts and unmounts of every drive opened in a
// test end up in the same lists.
class NvmeFormat : public testing::Test, public sim::DeviceBench
{
protected:
    NvmeFormat() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    // Drives opened so far; it makes the node names and mount points differ between drives.
    unsigned drives = 0;

    // Formats: 0 512 B, 1 4096 B, 2 4096 B with 8 bytes of metadata; FLBAS
    // names format 0.
    tDevice& open_Drive(uint8_t fna = 0x00, std::vector<lbaFormat> formats = {{0, 9}, {0, 12}, {8, 12}})
    {
        sim::SimDriveSpec spec = sim::nvme_Ssd();
        // A reference into the spec: the bytes set below are part of it when the drive is opened.
        sim::Bytes& ns = spec.nvmeIdentifyNamespace;
        // The number of formats counts from zero, so three formats are stored as 2. The list must
        // have at least one entry.
        ns[25] = static_cast<uint8_t>(formats.size() - 1);
        // Format 0 in use, with metadata in a separate buffer because bit 4 is clear.
        ns[26] = 0;
        for (size_t index = 0; index < formats.size(); ++index)
        {
            // Descriptors take 4 bytes each from byte 128: metadata size, low byte first, then the
            // block size exponent. Format 2 of the default list starts at byte 136 with 8, 0, 12.
            ns[128 + 4 * index] = static_cast<uint8_t>(formats[index].metadata & 0xFF);
            ns[128 + 4 * index + 1] = static_cast<uint8_t>(formats[index].metadata >> 8);
            ns[128 + 4 * index + 2] = formats[index].lbads;
        }
        // FNA: bit 0 format and bit 1 secure erase reach all namespaces, bit 2 crypto erase is
        // supported.
        spec.nvmeIdentifyController[524] = fna;
        // The counter goes up here, before the mounts are named: the first drive is /dev/nvme0n1
        // but its mount points are /srv/data1 and /srv/other1.
        const std::string node = "/dev/nvme" + std::to_string(drives++) + "n1";
        host.add_Mount(node + "p1", "/srv/data" + std::to_string(drives));
        // /dev/nvme0n11 begins with the same text as /dev/nvme0n1, so a comparison by prefix alone
        // would unmount it too.
        host.add_Mount(node + "1", "/srv/other" + std::to_string(drives));   // another namespace's name
        tDevice& dev = open(spec, node);
        // Drops what was recorded while opening, so a test sees only the commands of its own
        // calls.
        drive->log.clear();
        return dev;
    }

    struct formatSent
    {
        uint32_t nsid;
        uint32_t cdw10;
    };
    // Returns the format commands in the order sent. A command the drive refused is also in the
    // log and is counted.
    std::vector<formatSent> formats_Sent() const
    {
        std::vector<formatSent> sent;
        for (const sim::CommandRecord& r : drive->log)
        {
            // The protocol is compared as well, because an opcode number can mean another command
            // outside the admin set.
            if (r.protocol == sim::Protocol::NvmeAdmin && r.opcode == NVME_ADMIN_FORMAT_NVM)
            {
                // Joins four bytes, lowest first. The namespace ID starts at byte 4 of the command
                // and CDW10 at byte 40.
                const auto dword = [&r](size_t at) {
                    return static_cast<uint32_t>(r.bytes[at] | r.bytes[at + 1] << 8 | r.bytes[at + 2] << 16 |
                                                 r.bytes[at + 3] << 24);
                };
                sent.push_back({dword(4), dword(40)});
            }
        }
        return sent;
    }
};

runNVMFormatParameters by_Number(uint8_t number)
{
    // The braces set everything else to zero or false: no secure erase and no change of protection
    // or metadata settings.
    runNVMFormatParameters p {};
    p.currentNamespace = true;
    p.formatNumberProvided = true;
    p.formatNumber = number;
    return p;
}

runNVMFormatParameters by_Size(uint32_t blockSize, uint16_t metadata)
{
    runNVMFormatParameters p {};
    p.currentNamespace = true;
    // Both "current" flags must be false, or the new sizes would not be what the request asks for.
    p.size.currentBlockSize = false;
    p.size.newBlockSize = blockSize;
    p.size.currentMetadataSize = false;
    p.size.newMetadataSize = metadata;
    return p;
}
} // namespace

TEST_F(NvmeFormat, CommandsSentAndRefused)
{
    struct formatCase
    {
        const char* what;
        uint8_t fna;
        runNVMFormatParameters parameters;
        std::vector<sim::FaultRule> faults;
        opStatus status;
        std::vector<uint32_t> cdw10;   // empty: nothing sent
        // Compared only when a command is expected; the rows that send nothing leave it at 0.
        uint32_t nsid;
    };
    runNVMFormatParameters allNamespaces = by_Number(1);
    // Without this flag the command goes to namespace FFFFFFFFh, which addresses all of them.
    allNamespaces.currentNamespace = false;
    runNVMFormatParameters userErase = by_Number(0);
    // The erase setting belongs in CDW10 bits 11:9, so 1 becomes 200h and the 2 of the crypto
    // erase becomes 400h.
    userErase.secureEraseSettings = 1;
    runNVMFormatParameters cryptoErase = by_Number(0);
    cryptoErase.secureEraseSettings = 2;
    // Three settings at once: the type goes to bits 7:5 (20h), the location to bit 8 (100h) and
    // the metadata setting to bit 4 (10h). Together with format 0 the command carries 130h.
    runNVMFormatParameters protection = by_Number(0);
    protection.changeProtectionType = true;
    protection.protectionType = 1;
    protection.changeProtectionLocation = true;
    protection.protectionLocation = 1;
    protection.changeMetadataSettings = true;
    protection.metadataSettings = 1;
    // The drive has formats 0 to 2, so 2 is the last valid number and 3 the first refused. Crypto
    // erase appears twice, with FNA bit 2 clear and set. In the last row the drive itself refuses,
    // so the command is still expected in the log.
    const std::vector<formatCase> cases {
        {"format 1 of this namespace", 0, by_Number(1), {}, STATUS_SUCCESS, {0x1}, 1},
        {"the last format (NLBAF) is accepted", 0, by_Number(2), {}, STATUS_SUCCESS, {0x2}, 1},
        {"one past NLBAF: nothing sent", 0, by_Number(3), {}, STATUS_NOT_SUPPORTED, {}, 0},
        {"4096 bytes with 8 of metadata: format 2", 0, by_Size(4096, 8), {}, STATUS_SUCCESS, {0x2}, 1},
        {"no format of 1024 bytes: nothing sent", 0, by_Size(1024, 0), {}, STATUS_NOT_SUPPORTED, {}, 0},
        {"all namespaces", 0, allNamespaces, {}, STATUS_SUCCESS, {0x1}, 0xFFFFFFFF},
        {"user data erase", 0, userErase, {}, STATUS_SUCCESS, {0x200}, 1},
        {"crypto erase without support: nothing sent", 0x00, cryptoErase, {}, STATUS_NOT_SUPPORTED, {}, 0},
        {"crypto erase", 0x04, cryptoErase, {}, STATUS_SUCCESS, {0x400}, 1},
        {"protection type, location and metadata setting", 0, protection, {}, STATUS_SUCCESS,
         {0x100 | 0x20 | 0x10}, 1},
        {"the drive refuses the format", 0, by_Number(1),
         {sim::nvme_Status_Fault(1, 0x0A).on_Nvme_Admin(NVME_ADMIN_FORMAT_NVM)}, STATUS_NOT_SUPPORTED, {0x1}, 1},
    };
    for (const formatCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tDevice& dev = open_Drive(c.fna);
        // Set after opening, so the faults cannot disturb the commands of the open itself.
        drive->faults = c.faults;
        testing::internal::CaptureStdout();
        const opStatus status = run_NVMe_Format(&dev, false, c.parameters);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        const std::vector<formatSent> sent = formats_Sent();
        // Fatal, because entry 0 of both lists is read next.
        ASSERT_EQ(sent.size(), c.cdw10.size());
        if (!sent.empty())
        {
            EXPECT_EQ(sent[0].cdw10, c.cdw10[0]);
            EXPECT_EQ(sent[0].nsid, c.nsid);
        }
        else
        {
            // A refusal before sending must tell the user why: either the format or the crypto
            // erase is not available.
            EXPECT_TRUE(printed == "ERROR: Invalid format requested\n" ||
                        printed == "ERROR: Crypto Erase not supported by the device\n")
                << printed;
        }
    }
}

TEST_F(NvmeFormat, KeepsTheMetadataSettingInUse)
{
    // MC bit 0 offers extended LBAs, FLBAS bit 4 clear uses a separate
    // buffer: a format that does not ask for a change keeps MSET 0.
    struct msetCase
    {
        uint8_t mc;
        uint8_t flbas;
        uint32_t mset;
    };
    // The bit in FLBAS decides, not the capability: 10h keeps the setting at 10h even in the last
    // row, where MC offers nothing.
    for (const msetCase& c : {msetCase {0x03, 0x00, 0}, msetCase {0x03, 0x10, 0x10}, msetCase {0x00, 0x10, 0x10}})
    {
        SCOPED_TRACE(std::to_string(c.mc) + " " + std::to_string(c.flbas));
        tDevice& dev = open_Drive();
        // Only the device record is changed, so this pins down that the current setting is taken
        // from there.
        dev.drive_info.IdentifyData.nvme.ns.mc = c.mc;
        dev.drive_info.IdentifyData.nvme.ns.flbas = c.flbas;
        ASSERT_EQ(run_NVMe_Format(&dev, false, by_Number(0)), STATUS_SUCCESS);
        ASSERT_EQ(formats_Sent().size(), 1u);
        // Bit 4 of CDW10 alone is compared; the format number in the low bits is not the subject
        // here.
        EXPECT_EQ(formats_Sent()[0].cdw10 & 0x10, c.mset);
    }
}

TEST_F(NvmeFormat, UnmountsOnlyThisNamespaceFirst)
{
    tDevice& dev = open_Drive();
    ASSERT_EQ(run_NVMe_Format(&dev, false, by_Number(1)), STATUS_SUCCESS);
    // The partition of namespace 1 is unmounted, while /srv/other1, on namespace 11 of the same
    // controller, stays mounted.
    EXPECT_EQ(host.unmounted, std::vector<std::string>{"/srv/data1"});
    // After the format the kernel has to look at the partitions again; how often is left open.
    EXPECT_GE(host.partitionRereads, 1u);
    // Refused before anything is sent: nothing unmounted either.
    tDevice& second = open_Drive();
    // The list belongs to the host and still holds the unmount of the first drive.
    host.unmounted.clear();
    testing::internal::CaptureStdout();
    // Format 7 does not exist in the default list of three, so the request has to fail before the
    // unmount step.
    EXPECT_EQ(run_NVMe_Format(&second, false, by_Number(7)), STATUS_NOT_SUPPORTED);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_TRUE(host.unmounted.empty());
}

TEST_F(NvmeFormat, PollsTheProgressIndicatorToTheEnd)
{
    tDevice& dev = open_Drive();
    // Three progress reads until the format is finished. With one of three left, 33 percent remain
    // and 67 % is shown.
    drive->formatProgressReads = 3;
    dev.verbosityLevel = 1;
    testing::internal::CaptureStdout();
    // The second argument is true here, which makes the call wait and poll; the other tests pass
    // false.
    EXPECT_EQ(run_NVMe_Format(&dev, true, by_Number(1)), STATUS_SUCCESS);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The carriage return puts each new percentage over the one before, so all of them are in the
    // captured text.
    EXPECT_NE(printed.find("\r\tPercent Complete: 0%"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\r\tPercent Complete: 67%"), std::string::npos) << printed;
    // The namespace now uses format 1: FLBAS in the record, 4096-byte blocks.
    EXPECT_EQ(dev.drive_info.IdentifyData.nvme.ns.flbas & 0x0F, 1);
    EXPECT_EQ(drive->spec.logicalBlockSize, 4096u);

    // A progress read that fails ends the poll with that failure.
    tDevice& failing = open_Drive();
    drive->formatProgressReads = 3;
    // Progress is read with Identify Namespace, which is Identify with selector 0. The fault
    // covers just that command and is added after opening, so the format command itself is still
    // accepted.
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x06).on_Nvme_Admin(NVME_ADMIN_IDENTIFY, 0));
    EXPECT_NE(run_NVMe_Format(&failing, true, by_Number(1)), STATUS_SUCCESS);
}

TEST_F(NvmeFormat, ProgressAndSupport)
{
    // FNA 05h sets bits 0 and 2: a format reaches all namespaces and crypto erase is supported.
    // Bit 1 is clear, so secure erase does not, and bit 3 is clear, so the all-namespaces ID is
    // allowed.
    tDevice& dev = open_Drive(0x05);
    // 99 would be visible if the call succeeded without writing the percentage.
    uint8_t percent = 99;
    EXPECT_EQ(get_NVMe_Format_Progress(&dev, &percent), STATUS_SUCCESS);
    EXPECT_EQ(percent, 0);
    // One of four reads left is 25 percent to do, reported as 100 - 25 = 75 percent done.
    drive->formatProgressReads = 4;
    drive->formatProgressReadsLeft = 1;   // 25 % left
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_NVMe_Format_Progress(&dev), STATUS_IN_PROGRESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tFormat Progress = 75% \n");

    nvmeFormatSupport support {};
    ASSERT_EQ(get_NVMe_Format_Support(&dev, &support), STATUS_SUCCESS);
    EXPECT_TRUE(support.formatCommandSupported);
    EXPECT_TRUE(support.formatAppliesToAllNamespaces);
    EXPECT_FALSE(support.secureEraseAppliesToAllNamespaces);
    EXPECT_TRUE(support.cryptoEraseSupported);
    EXPECT_TRUE(support.formatAllNamespacesAllowed);

    // A SAS drive: support, progress and format each have to refuse a device that is not NVMe.
    tDevice& sas = open(sim::nas_Sas_Hdd(), "/dev/sg0");
    EXPECT_EQ(get_NVMe_Format_Support(&sas, &support), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(get_NVMe_Format_Progress(&sas, &percent), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(run_NVMe_Format(&sas, false, by_Number(0)), STATUS_NOT_SUPPORTED);
}

// With more than 16 LBA formats, FLBAS bits 6:5 are bits 5:4 of the current
// format's index; with 16 or fewer they are not part of it. A request for
// the current block and metadata size finds the format the index names;
// the Format NVM command carries a format index of 4 bits, so a format
// from 16 on is refused before it is sent.
TEST_F(NvmeFormat, CurrentFormatBeyondSixteen)
{
    struct indexCase
    {
        const char* what;
        uint8_t nlbaf;
        uint8_t flbas;
        opStatus status;
        int sentIndex;   // CDW10 bits 3:0; -1: nothing sent
    };
    // The index is bits 6:5 times 16 plus bits 3:0: 21h gives 16 + 1 = 17 and 25h gives 16 + 5 =
    // 21. Neither fits the 4-bit field of the command, and both answer bad parameter instead of
    // sending a shortened number.
    const std::vector<indexCase> cases {
        {"17 formats (NLBAF 16), FLBAS 21h: format 1", 16, 0x21, STATUS_SUCCESS, 1},
        {"18 formats (NLBAF 17), FLBAS 01h: format 1", 17, 0x01, STATUS_SUCCESS, 1},
        {"18 formats (NLBAF 17), FLBAS 21h: format 17", 17, 0x21, STATUS_BAD_PARAMETER, -1},
        {"22 formats (NLBAF 21), FLBAS 25h: format 21", 21, 0x25, STATUS_BAD_PARAMETER, -1},
    };
    for (const indexCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every format differs: 512 bytes with 0, 1, 2 ... bytes of metadata.
        std::vector<lbaFormat> formats;
        for (uint16_t index = 0; index <= c.nlbaf; ++index)
        {
            // The metadata size equals the index, so a search by size can match one format only
            // and the number sent tells which one was found.
            formats.push_back({index, 9});
        }
        tDevice& dev = open_Drive(0x00, formats);
        // The simulated drive and the record get the same value, so the result does not depend on
        // which of the two is read.
        drive->spec.nvmeIdentifyNamespace[26] = c.flbas;
        dev.drive_info.IdentifyData.nvme.ns.flbas = c.flbas;
        // The zeros are only placeholders: the two flags set next ask for the current sizes, so
        // the new ones do not count.
        runNVMFormatParameters p = by_Size(0, 0);
        p.size.currentBlockSize = true;
        p.size.currentMetadataSize = true;
        EXPECT_EQ(run_NVMe_Format(&dev, false, p), c.status);
        std::vector<int> sent;
        for (const auto& format : formats_Sent())
        {
            sent.push_back(static_cast<int>(format.cdw10 & 0x0F));
        }
        // Comparing lists checks the number of commands and the index together; an empty list
        // stands for nothing sent.
        EXPECT_EQ(sent, c.sentIndex < 0 ? std::vector<int>{} : std::vector<int>{c.sentIndex});
    }
}

// The format progress indicator: bit 7 says a format runs, bits 6:0 the
// percent still to do; a running format with nothing left to do is done.
TEST_F(NvmeFormat, ProgressIndicatorEdges)
{
    struct progressCase
    {
        uint8_t fpi;
        opStatus status;
        uint8_t percent;
        const char* printed;
    };
    // 81h runs with 1 percent left, so 99 are done. E4h runs with 64h = 100 left, so 0 are done
    // but it is still in progress. 64h has the same remainder with bit 7 clear, so no format is
    // running.
    const std::vector<progressCase> cases {
        {0x80, STATUS_SUCCESS, 0,
         "\tA format is not detected as running. Either it is complete or the device does not report its progress\n"},
        {0x81, STATUS_IN_PROGRESS, 99, "\tFormat Progress = 99% \n"},
        {0xE4, STATUS_IN_PROGRESS, 0, "\tFormat Progress = 0% \n"},
        {0x64, STATUS_SUCCESS, 0,
         "\tA format is not detected as running. Either it is complete or the device does not report its progress\n"},
    };
    for (const progressCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.fpi));
        tDevice& dev = open_Drive();
        // Written to the open drive only, so the answer must come from a new read of Identify
        // Namespace byte 32.
        drive->spec.nvmeIdentifyNamespace[32] = c.fpi;
        // None of the rows expects 77, so a percentage that was not written would be noticed.
        uint8_t percent = 77;
        EXPECT_EQ(get_NVMe_Format_Progress(&dev, &percent), c.status);
        EXPECT_EQ(percent, c.percent);
        testing::internal::CaptureStdout();
        // The display call answers with the same status as the plain query, so a caller can use it
        // to decide whether to go on waiting.
        EXPECT_EQ(show_NVMe_Format_Progress(&dev), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}
