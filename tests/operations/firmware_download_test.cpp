// Firmware download against simulated drives: the pieces each command set
// receives (bytes and offsets), activation, the refusals, and the printed
// download-support report.
#include "firmware_download.h"

#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using sim::Bytes;

Bytes patterned_Image(size_t length)
{
    Bytes image(length);
    for (size_t index = 0; index < length; ++index)
    {
        image[index] = static_cast<uint8_t>(index * 13 + 7 + index / 512);
    }
    return image;
}

fwdlRequest request_For(Bytes& image, uint32_t mode, uint16_t segmentSize = 0)
{
    fwdlRequest request{};
    request.size = sizeof(request);
    request.version = FWDL_REQUEST_VERSION;
    request.mode = mode;
    request.segmentSize = segmentSize;
    request.image = image.data();
    request.imageLength = static_cast<uint32_t>(image.size());
    return request;
}

class FirmwareDownload : public testing::Test, public sim::DeviceBench
{
protected:
    FirmwareDownload() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    tDevice& open_Drive(sim::SimDriveSpec spec) { return open(std::move(spec), "/dev/sg0"); }

    // The image as the drive saw it, piece by piece.
    void expect_Pieces(const Bytes& image, const std::vector<uint32_t>& offsets, uint32_t pieceBytes,
                       uint8_t mode) const
    {
        ASSERT_GE(drive->firmwareSegments.size(), offsets.size());
        for (size_t index = 0; index < offsets.size(); ++index)
        {
            const sim::FirmwareSegment& piece = drive->firmwareSegments[index];
            SCOPED_TRACE(index);
            EXPECT_EQ(piece.mode, mode);
            EXPECT_EQ(piece.offset, offsets[index]);
            const size_t have = std::min<size_t>(pieceBytes, image.size() - offsets[index]);
            ASSERT_GE(piece.bytes.size(), have);
            EXPECT_TRUE(std::equal(piece.bytes.begin(), piece.bytes.begin() + static_cast<long>(have),
                                   image.begin() + offsets[index]));
        }
    }
};

sim::SimDriveSpec nvme_With_Slots()
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KVN1000 NVMe", "NVFW0001", "NV01");
    sim::complete_Images(spec);
    spec.nvmeIdentifyController[256] |= 0x04;   // OACS: firmware commit and image download
    spec.nvmeIdentifyController[260] = 0x05;    // FRMW: two slots, slot 1 read-only
    spec.nvmeIdentifyController[319] = 0x00;    // FWUG: no granularity reported
    Bytes slots(512, 0);
    slots[0] = 0x01;   // slot 1 active, none next
    const std::string revision = "FW100001";
    std::copy(revision.begin(), revision.end(), slots.begin() + 8);
    spec.nvmeLogPages[0x03] = slots;
    return spec;
}

// The NAS line's SCSI drive reports no download mode; this one takes full,
// segmented and deferred WRITE BUFFER downloads.
sim::SimDriveSpec sas_With_Download()
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::offer_Scsi_Download(spec, sim::SCSI_DOWNLOAD_FULL | sim::SCSI_DOWNLOAD_SEGMENTED | sim::SCSI_DOWNLOAD_DEFERRED);
    return spec;
}

// The NAS line's SATA drive without DOWNLOAD MICROCODE, and with it in
// IDENTIFY word 83 alone; neither names a download in its data log.
sim::SimDriveSpec sata_Without_Download()
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::set_Ata_Download_Bits(spec, false, false);
    return spec;
}

sim::SimDriveSpec sata_With_Word_83_Download()
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::set_Ata_Download_Bits(spec, true, false);
    return spec;
}

sim::SimDriveSpec nvme_Without_Download()
{
    sim::SimDriveSpec spec = nvme_With_Slots();
    spec.nvmeIdentifyController[256] &= static_cast<uint8_t>(~0x04);   // OACS: no firmware commit or download
    return spec;
}

sim::SimDriveSpec nvme_With_Download()
{
    return nvme_With_Slots();
}
} // namespace

// A 100 000-byte image in 32 KiB segments: three full segments and a final
// piece of 1696 bytes, which an ATA drive gets as four whole blocks padded
// with zeros rather than read from past the image.
TEST_F(FirmwareDownload, AtaSegmentedSendsThePaddedLastPiece)
{
    open_Drive(sim::nas_Sata_Hdd());
    Bytes image = patterned_Image(100000);
    fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED);
    ASSERT_EQ(firmware_Download(device.get(), &request), STATUS_SUCCESS);
    EXPECT_EQ(request.segmentSize, 64);
    ASSERT_EQ(drive->firmwareSegments.size(), 4u);
    expect_Pieces(image, {0, 32768, 65536, 98304}, 32768, 0x03);
    const Bytes& last = drive->firmwareSegments[3].bytes;
    ASSERT_EQ(last.size(), 2048u);
    EXPECT_TRUE(std::all_of(last.begin() + 1696, last.end(), [](uint8_t b) { return b == 0; }));
}

// Download modes and the commands they become, on each command set.
struct ModeCase
{
    const char* name;
    sim::SimDriveSpec (*spec)();
    uint32_t mode;
    uint16_t segmentSize;
    size_t imageLength;
    std::vector<uint32_t> offsets;
    uint32_t pieceBytes;
    uint8_t pieceMode;
    int activationMode;   // -1: none follows
};

const ModeCase MODE_CASES[] = {
    // An exact multiple: no remainder command.
    {"ata full", sim::nas_Sata_Hdd, FWDL_MODE_FULL, 0, 4096, {0}, 4096, 0x07, -1},
    {"ata deferred", sim::nas_Sata_Hdd, FWDL_MODE_DEFERRED, 4, 4096, {0, 2048}, 2048, 0x0E, -1},
    {"ata deferred and activate", sim::nas_Sata_Hdd, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, 4, 4096, {0, 2048}, 2048,
     0x0E, 0x0F},
    {"sas full", sas_With_Download, FWDL_MODE_FULL, 0, 5000, {0}, 5000, 0x05, -1},
    {"sas segmented", sas_With_Download, FWDL_MODE_SEGMENTED, 2, 2500, {0, 1024, 2048}, 1024, 0x07, -1},
    {"sas deferred", sas_With_Download, FWDL_MODE_DEFERRED, 8, 4096, {0}, 4096, 0x0E, -1},
    // NVMe takes segmented as image downloads followed by a commit (replace and activate: action 1).
    {"nvme segmented", nvme_With_Slots, FWDL_MODE_SEGMENTED, 8, 8192, {0, 4096}, 4096, 0x00, 2},
    {"nvme deferred", nvme_With_Slots, FWDL_MODE_DEFERRED, 8, 4096, {0}, 4096, 0x00, -1},
};

class FirmwareDownloadModes : public FirmwareDownload, public testing::WithParamInterface<size_t>
{
};

TEST_P(FirmwareDownloadModes, PiecesAsTheDriveReceivedThem)
{
    const ModeCase& c = MODE_CASES[GetParam()];
    SCOPED_TRACE(c.name);
    sim::SimDriveSpec spec = c.spec();
    const bool nvme = spec.kind == sim::DriveKind::Nvme;
    open(std::move(spec), nvme ? "/dev/nvme0n1" : "/dev/sg0");
    Bytes image = patterned_Image(c.imageLength);
    fwdlRequest request = request_For(image, c.mode, c.segmentSize);
    ASSERT_EQ(firmware_Download(device.get(), &request), STATUS_SUCCESS);
    expect_Pieces(image, c.offsets, c.pieceBytes, c.pieceMode);
    ASSERT_EQ(drive->firmwareSegments.size(), c.offsets.size() + (c.activationMode >= 0 ? 1 : 0));
    if (c.activationMode >= 0)
    {
        EXPECT_EQ(drive->firmwareSegments.back().mode, c.activationMode);
        EXPECT_TRUE(drive->firmwareSegments.back().bytes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EachCommandSet, FirmwareDownloadModes, testing::Range<size_t>(0, std::size(MODE_CASES)));

TEST_F(FirmwareDownload, ActivationAndRefusals)
{
    open_Drive(sas_With_Download());
    Bytes image = patterned_Image(1024);
    fwdlRequest activate = request_For(image, FWDL_MODE_ACTIVATE);
    activate.slotOrBufferId = 2;
    ASSERT_EQ(firmware_Download(device.get(), &activate), STATUS_SUCCESS);
    ASSERT_EQ(drive->firmwareSegments.size(), 1u);
    EXPECT_EQ(drive->firmwareSegments[0].mode, 0x0F);
    EXPECT_EQ(drive->firmwareSegments[0].slot, 2);

    fwdlRequest bad = request_For(image, FWDL_MODE_FULL);
    bad.size = FWDL_REQUEST_MINIMUM_SIZE - 1;
    EXPECT_EQ(firmware_Download(device.get(), &bad), STATUS_BAD_PARAMETER);
    bad.size = sizeof(bad);
    bad.version = 0;
    EXPECT_EQ(firmware_Download(device.get(), &bad), STATUS_BAD_PARAMETER);
    EXPECT_EQ(firmware_Download(device.get(), nullptr), STATUS_BAD_PARAMETER);
    fwdlRequest empty = request_For(image, FWDL_MODE_SEGMENTED);
    empty.imageLength = 0;
    EXPECT_EQ(firmware_Download(device.get(), &empty), STATUS_FAILURE);
    EXPECT_EQ(drive->firmwareSegments.size(), 1u);
}

// A segment the drive refuses ends the download with the drive's status and
// nothing after it is sent.
TEST_F(FirmwareDownload, RefusedSegmentEndsTheDownload)
{
    open_Drive(sim::nas_Sata_Hdd());
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x92).after(1));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x93).after(1));
    Bytes image = patterned_Image(3 * 1024);
    fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED, 2);
    EXPECT_NE(firmware_Download(device.get(), &request), STATUS_SUCCESS);
    EXPECT_EQ(drive->firmwareSegments.size(), 1u);
}

// Version 2 numbers automatic as 6: on a drive that takes deferred download it
// becomes deferred followed by an activation.
TEST_F(FirmwareDownload, OlderRequestAutomaticMode)
{
    open_Drive(sim::nas_Sata_Hdd());
    Bytes image = patterned_Image(2048);
    fwdlRequest request = request_For(image, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, 4);
    request.version = 2;
    ASSERT_EQ(firmware_Download(device.get(), &request), STATUS_SUCCESS);
    EXPECT_EQ(request.mode, FWDL_MODE_DEFERRED_PLUS_ACTIVATE);
    ASSERT_EQ(drive->firmwareSegments.size(), 2u);
    EXPECT_EQ(drive->firmwareSegments[0].mode, 0x0E);
    EXPECT_EQ(drive->firmwareSegments[1].mode, 0x0F);
}

TEST_F(FirmwareDownload, SupportReportOfAnNvmeDrive)
{
    open(nvme_With_Slots(), "/dev/nvme0n1");
    supportedDLModes modes{};
    modes.size = sizeof(modes);
    modes.version = SUPPORTED_FWDL_MODES_VERSION;
    ASSERT_EQ(get_Supported_FWDL_Modes(device.get(), &modes), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    show_Supported_FWDL_Modes(device.get(), &modes);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "===Download Support information===\n"
              "Model Number: KVN1000 NVMe\n"
              "Firmware Revision: NV01\n"
              "Modes Supported:\n"
              "\tDeferred (Requires activation command to activate)\n"
              "Maximum Segment Size (512B Blocks): No maximum\n"
              "Minimum Segment Size (512B Blocks): No minimum\n"
              "Recommended Segment Size (512B Blocks): 0\n"
              "Buffer Offset required (Bytes): 0\n"
              "Firmware Slot Info:\n"
              "\tSlot 1 (Read Only) (Active): FW100001\n"
              "\tSlot 2: Not Available\n"
              "\n");
}

// Automatic mode picks deferred download on this drive; a drive that refuses
// the first deferred segment gets the image again in segmented mode.
TEST_F(FirmwareDownload, AutomaticDeferredFallsBackToSegmented)
{
    open_Drive(sim::nas_Sata_Hdd());
    for (const int command : {0x92, 0x93})
    {
        drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(command, 0x0E).times(1));
    }
    Bytes image = patterned_Image(4096);
    fwdlRequest request = request_For(image, FWDL_MODE_AUTOMATIC, 4);
    ASSERT_EQ(firmware_Download(device.get(), &request), STATUS_SUCCESS);
    EXPECT_EQ(request.mode, FWDL_MODE_SEGMENTED);
    expect_Pieces(image, {0, 2048}, 2048, 0x03);
    EXPECT_EQ(drive->firmwareSegments.size(), 2u);   // the refused segment was not taken; no activation
}

// Older drives fail the final segment with ILLEGAL REQUEST 21h/04h although
// the code was taken; the request may say to accept that.
TEST_F(FirmwareDownload, FinalSegmentAllowance)
{
    for (const bool allow : {false, true})
    {
        SCOPED_TRACE(allow);
        open(sim::nas_Sata_Hdd(), allow ? "/dev/sg1" : "/dev/sg0");
        for (const int command : {0x92, 0x93})
        {
            drive->add_Fault(sim::sense_Fault(0x05, 0x21, 0x04).on_Ata(command).after(1));
        }
        Bytes image = patterned_Image(4096);
        fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED, 4);
        request.ignoreFinalSegmentStatus = allow;
        EXPECT_EQ(firmware_Download(device.get(), &request) == STATUS_SUCCESS, allow);
        // Not the first segment: a failure there is never excused.
        drive->faults.clear();
        for (const int command : {0x92, 0x93})
        {
            drive->add_Fault(sim::sense_Fault(0x05, 0x21, 0x04).on_Ata(command));
        }
        EXPECT_NE(firmware_Download(device.get(), &request), STATUS_SUCCESS);
    }
}

// A drive that offers no firmware download at all is refused before the
// download starts: it sees only the commands that read what it offers, the
// same as a support report sends, and takes no piece. The ATA rule is
// IDENTIFY word 83 bit 0 (word 86 bit 0 when word 83 is not valid); SCSI the
// download modes of the extended INQUIRY page; NVMe OACS bit 2.
TEST_F(FirmwareDownload, ADriveWithoutDownloadSupportIsSentNothing)
{
    const struct
    {
        const char* name;
        sim::SimDriveSpec (*spec)();
        bool supported;
    } rows[] = {
        {"ata without", sata_Without_Download, false},
        {"ata word 83 bit 0", sata_With_Word_83_Download, true},
        {"sas without", sim::nas_Sas_Hdd, false},
        {"sas full", sas_With_Download, true},
        {"nvme without", nvme_Without_Download, false},
        {"nvme with", nvme_With_Download, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const sim::SimDrive& added = host.add_Drive(row.spec());
        open("/dev/" + (added.is_Nvme() ? added.spec.blockNode : added.spec.genericNode));
        // The second support read: what the drive answered once is not asked again.
        for (int read = 0; read < 2; ++read)
        {
            supportedDLModes modes{};
            modes.size = sizeof(modes);
            modes.version = SUPPORTED_FWDL_MODES_VERSION;
            drive->log.clear();
            EXPECT_EQ(get_Supported_FWDL_Modes(device.get(), &modes),
                      row.supported ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED);
        }
        std::vector<Bytes> supportReads;
        for (const sim::CommandRecord& command : drive->log)
        {
            supportReads.push_back(command.bytes);
        }

        Bytes image = patterned_Image(4096);
        if (row.supported)
        {
            fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED, 4);
            EXPECT_EQ(firmware_Download(device.get(), &request), STATUS_SUCCESS);
            EXPECT_FALSE(drive->firmwareSegments.empty());
            continue;
        }
        for (const uint32_t mode : {FWDL_MODE_SEGMENTED, FWDL_MODE_FULL, FWDL_MODE_ACTIVATE, FWDL_MODE_AUTOMATIC})
        {
            fwdlRequest request = request_For(image, mode, 4);
            drive->log.clear();
            EXPECT_EQ(firmware_Download(device.get(), &request), STATUS_NOT_SUPPORTED) << mode;
            std::vector<Bytes> sent;
            for (const sim::CommandRecord& command : drive->log)
            {
                sent.push_back(command.bytes);
            }
            EXPECT_EQ(sent, supportReads) << mode;
            EXPECT_TRUE(drive->firmwareSegments.empty()) << mode;
        }
    }
}
