// Firmware download against simulated drives: the pieces each command set
// receives (bytes and offsets), activation, the refusals, and the printed
// download-support report.
#include "firmware_download.h"

#include "nvme_opcodes.h"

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

namespace
{
// The NAS line's SATA drive whose IDENTIFY DEVICE data log offers segmented
// download and no deferred one.
sim::SimDriveSpec sata_Segmented_Only()
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::Bytes& identifyLog = spec.ataLogs[0x30];
    for (size_t byte = 0; byte < 8; ++byte)   // qword 16 of page 3: valid, segmented (bit 32)
    {
        identifyLog[3 * 512 + 16 + byte] = static_cast<uint8_t>(UINT64_C(0x8000000100000000) >> (8 * byte));
    }
    return spec;
}

// The download modes a drive reports, asked for as every caller asks.
opStatus read_Modes(tDevice* device, supportedDLModes* modes)
{
    *modes = {};
    modes->size = sizeof(*modes);
    modes->version = SUPPORTED_FWDL_MODES_VERSION;
    return get_Supported_FWDL_Modes(device, modes);
}

std::vector<uint8_t> modes_Taken(const sim::SimDrive& drive)
{
    std::vector<uint8_t> modes;
    for (const sim::FirmwareSegment& piece : drive.firmwareSegments)
    {
        modes.push_back(piece.mode);
    }
    return modes;
}
} // namespace

// A command the drive refuses ends the download with the drive's status in
// every mode: nothing after it is sent, above all no activation of an image
// that did not arrive whole.
TEST(FirmwareDownloadRefusals, NothingFollowsARefusedCommand)
{
    enum class kind
    {
        ata,
        sas,
        nvme
    };
    struct refusalCase
    {
        const char* what;
        kind drive;
        uint32_t mode;
        uint16_t segmentSize;
        size_t imageLength;
        int refusedCode;   // ATA subcommand refused; -1: the WRITE BUFFER or NVMe command of the case
        unsigned taken;    // commands of that kind the drive takes before the refusal
        opStatus status;
        std::vector<uint8_t> modes;   // the pieces the drive took
    };
    const std::vector<refusalCase> cases {
        {"ata full", kind::ata, FWDL_MODE_FULL, 0, 4096, 0x07, 0, STATUS_ABORTED, {}},
        {"ata temporary", kind::ata, FWDL_MODE_TEMPORARY, 0, 4096, 0x01, 0, STATUS_ABORTED, {}},
        {"ata segmented, second segment", kind::ata, FWDL_MODE_SEGMENTED, 4, 6144, 0x03, 1, STATUS_ABORTED, {0x03}},
        {"ata segmented, first segment: the remainder is not sent", kind::ata, FWDL_MODE_SEGMENTED, 4, 5000, 0x03, 0,
         STATUS_ABORTED, {}},
        {"ata deferred as asked, first segment: no segmented retry", kind::ata, FWDL_MODE_DEFERRED, 4, 6144, 0x0E, 0,
         STATUS_ABORTED, {}},
        {"ata deferred, last segment", kind::ata, FWDL_MODE_DEFERRED, 4, 6144, 0x0E, 2, STATUS_ABORTED,
         {0x0E, 0x0E}},
        {"ata deferred and activate, second segment", kind::ata, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, 4, 6144, 0x0E, 1,
         STATUS_ABORTED, {0x0E}},
        {"ata deferred and activate, last segment", kind::ata, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, 4, 6144, 0x0E, 2,
         STATUS_ABORTED, {0x0E, 0x0E}},
        {"ata deferred and activate, the remainder", kind::ata, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, 4, 5000, 0x0E, 2,
         STATUS_ABORTED, {0x0E, 0x0E}},
        {"ata automatic (deferred and activate), second segment", kind::ata, FWDL_MODE_AUTOMATIC, 4, 6144, 0x0E, 1,
         STATUS_ABORTED, {0x0E}},
        {"ata activate", kind::ata, FWDL_MODE_ACTIVATE, 0, 4096, 0x0F, 0, STATUS_ABORTED, {}},
        {"sas full", kind::sas, FWDL_MODE_FULL, 0, 4096, -1, 0, STATUS_FAILURE, {}},
        {"sas segmented, second segment", kind::sas, FWDL_MODE_SEGMENTED, 4, 6144, -1, 1, STATUS_FAILURE, {0x07}},
        {"sas deferred and activate, second segment", kind::sas, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, 4, 6144, -1, 1,
         STATUS_FAILURE, {0x0E}},
        {"sas deferred select, second segment", kind::sas, FWDL_MODE_DEFERRED_SELECT_ACTIVATION, 4, 6144, -1, 1,
         STATUS_FAILURE, {0x0D}},
        {"sas activate", kind::sas, FWDL_MODE_ACTIVATE, 0, 4096, -1, 0, STATUS_FAILURE, {}},
        // NVMe takes segmented as image downloads and a commit.
        {"nvme segmented, second download", kind::nvme, FWDL_MODE_SEGMENTED, 8, 8192, -1, 1, STATUS_FAILURE, {0x00}},
        {"nvme deferred, second download", kind::nvme, FWDL_MODE_DEFERRED, 8, 8192, -1, 1, STATUS_FAILURE, {0x00}},
        {"nvme activate", kind::nvme, FWDL_MODE_ACTIVATE, 0, 4096, -1, 0, STATUS_FAILURE, {}},
    };
    for (const refusalCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        const bool activation = c.mode == FWDL_MODE_ACTIVATE;
        switch (c.drive)
        {
        case kind::ata:
            bench.open(sim::nas_Sata_Hdd(), "/dev/sg0");
            for (const int command : {0x92, 0x93})
            {
                bench.drive->add_Fault(
                    sim::ata_Error_Fault(0x51, 0x04).on_Ata(command, c.refusedCode).after(c.taken).times(1));
            }
            break;
        case kind::sas:
            bench.open(sas_With_Download(), "/dev/sg0");
            bench.drive->add_Fault(sim::sense_Fault(0x05, 0x26, 0x00).on_Scsi(0x3B).after(c.taken).times(1));
            break;
        case kind::nvme:
            bench.open(nvme_With_Slots(), "/dev/nvme0n1");
            bench.drive->add_Fault(sim::nvme_Status_Fault(1, 0x07)
                                       .on_Nvme_Admin(activation ? NVME_ADMIN_FIRMWARE_COMMIT
                                                                 : NVME_ADMIN_FIRMWARE_DOWNLOAD)
                                       .after(c.taken)
                                       .times(1));
            break;
        }
        Bytes image = patterned_Image(c.imageLength);
        fwdlRequest request = request_For(image, c.mode, c.segmentSize);
        EXPECT_EQ(firmware_Download(bench.device.get(), &request), c.status);
        EXPECT_EQ(modes_Taken(*bench.drive), c.modes);
    }
}

// Versions 1 and 2 of the request number automatic as 6. On a drive that
// offers segmented download and no deferred one, automatic is segmented;
// version 3's 6 is the deferred download and activation asked for.
TEST(FirmwareDownloadVersions, OlderRequestsNumberAutomaticAsSix)
{
    struct versionCase
    {
        uint32_t version;
        uint32_t modeAfter;
        std::vector<uint8_t> modes;
    };
    const std::vector<versionCase> cases {
        {1, FWDL_MODE_SEGMENTED, {0x03, 0x03}},
        {2, FWDL_MODE_SEGMENTED, {0x03, 0x03}},
        {3, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, {0x0E, 0x0E, 0x0F}},
    };
    for (const versionCase& c : cases)
    {
        SCOPED_TRACE(c.version);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(sata_Segmented_Only(), "/dev/sg0");
        supportedDLModes modes {};
        ASSERT_EQ(read_Modes(bench.device.get(), &modes), STATUS_SUCCESS);
        ASSERT_TRUE(modes.segmentedSupported);
        ASSERT_FALSE(modes.deferredSupported);
        EXPECT_EQ(modes.recommendedMode, FWDL_MODE_SEGMENTED);
        bench.drive->log.clear();
        Bytes image = patterned_Image(4096);
        fwdlRequest request = request_For(image, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, 4);
        request.version = c.version;
        EXPECT_EQ(firmware_Download(bench.device.get(), &request), STATUS_SUCCESS);
        EXPECT_EQ(request.mode, c.modeAfter);
        EXPECT_EQ(modes_Taken(*bench.drive), c.modes);
    }
}

// The numbers a drive reports about its download: the NVMe update
// granularity (4 KiB units; 0 none, FFh no restriction), the slot count and
// the revision of each slot; the ATA segment sizes (IDENTIFY words 234-235,
// where 0000h and FFFFh say nothing, or the IDENTIFY DEVICE data log, where a
// maximum of 0 or FFFFh is none and a minimum of FFFFh is 0); the SCSI buffer
// offset boundary of READ BUFFER mode 03h.
TEST(FirmwareDownloadSupport, NvmeUpdateGranularityAndSlots)
{
    struct granularityCase
    {
        uint8_t fwug;
        uint32_t alignment;
        uint8_t exponent;
        uint32_t minimum;
    };
    const std::vector<granularityCase> cases {
        {0x00, 0, 0, 0},       {0x01, 4096, 0, 8},       {0x03, 12288, 1, 24},
        {0xFE, 1040384, 7, 2032}, {0xFF, 1, 0xFF, 0},
    };
    for (const granularityCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.fwug));
        sim::SimDriveSpec spec = nvme_With_Slots();
        spec.nvmeIdentifyController[319] = c.fwug;
        spec.nvmeIdentifyController[260] = 0x0E;   // seven slots
        const std::string last = "FW700007";
        std::copy(last.begin(), last.end(), spec.nvmeLogPages[0x03].begin() + 8 * 7);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/nvme0n1");
        supportedDLModes modes {};
        ASSERT_EQ(read_Modes(bench.device.get(), &modes), STATUS_SUCCESS);
        EXPECT_EQ(modes.bufferOffsetAlignment, c.alignment);
        EXPECT_EQ(modes.bufferOffsetExponent, c.exponent);
        EXPECT_EQ(modes.minSegmentSize, c.minimum);
        EXPECT_EQ(modes.maxSegmentSize, FWDL_NO_MAXIMUM_SEGMENT);
        ASSERT_TRUE(modes.firmwareSlotInfo.slotInfoValid);
        EXPECT_EQ(modes.firmwareSlotInfo.numberOfSlots, 7);
        EXPECT_STREQ(modes.firmwareSlotInfo.slotRevisionInfo[0].revision, "FW100001");
        EXPECT_STREQ(modes.firmwareSlotInfo.slotRevisionInfo[6].revision, "FW700007");
    }
}

TEST(FirmwareDownloadSupport, AtaSegmentSizes)
{
    struct sizeCase
    {
        const char* what;
        bool fromLog;
        uint16_t minimumField;   // word 234, or bits 15:0 of the log's qword
        uint16_t maximumField;   // word 235, or bits 31:16
        uint32_t minimum;
        uint32_t maximum;
    };
    const std::vector<sizeCase> cases {
        {"words 0000h", false, 0x0000, 0x0000, 0, FWDL_NO_MAXIMUM_SEGMENT},
        {"words 0001h and FFFEh", false, 0x0001, 0xFFFE, 1, 0xFFFE},
        {"words FFFFh", false, 0xFFFF, 0xFFFF, 0, FWDL_NO_MAXIMUM_SEGMENT},
        {"log 0 and 0", true, 0x0000, 0x0000, 0, FWDL_NO_MAXIMUM_SEGMENT},
        {"log 1 and FFFEh", true, 0x0001, 0xFFFE, 1, 0xFFFE},
        {"log FFFEh and 1", true, 0xFFFE, 0x0001, 0xFFFE, 1},
        {"log FFFFh and FFFFh", true, 0xFFFF, 0xFFFF, 0, FWDL_NO_MAXIMUM_SEGMENT},
    };
    for (const sizeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        if (c.fromLog)
        {
            // Deferred download (bit 34) and the sizes, valid (bit 63).
            sim::put_Le_Bytes(spec.ataLogs[0x30], 3 * 512 + 16,
                              UINT64_C(0x8000000400000000) | static_cast<uint64_t>(c.maximumField) << 16 |
                                  c.minimumField,
                              8);
        }
        else
        {
            spec.ataLogs.erase(0x30);
            sim::set_Identify_Word(spec.identify, 234, c.minimumField);
            sim::set_Identify_Word(spec.identify, 235, c.maximumField);
            sim::seal_Identify(spec.identify);
        }
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        supportedDLModes modes {};
        ASSERT_EQ(read_Modes(bench.device.get(), &modes), STATUS_SUCCESS);
        EXPECT_EQ(modes.minSegmentSize, c.minimum);
        EXPECT_EQ(modes.maxSegmentSize, c.maximum);
    }
}

TEST(FirmwareDownloadSupport, ScsiBufferOffsetBoundary)
{
    struct boundaryCase
    {
        int boundary;   // -1: READ BUFFER mode 03h refused
        uint8_t exponent;
        uint32_t alignment;
    };
    const std::vector<boundaryCase> cases {
        {-1, 9, 512}, {0, 0, 1}, {1, 1, 2}, {9, 9, 512}, {31, 31, UINT32_C(0x80000000)},
        {32, 32, 0},  {254, 254, 0}, {255, 255, 1},
    };
    for (const boundaryCase& c : cases)
    {
        SCOPED_TRACE(c.boundary);
        sim::SimDriveSpec spec = sas_With_Download();
        if (c.boundary >= 0)
        {
            spec.bufferOffsetBoundary = static_cast<uint8_t>(c.boundary);
        }
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        supportedDLModes modes {};
        ASSERT_EQ(read_Modes(bench.device.get(), &modes), STATUS_SUCCESS);
        EXPECT_EQ(modes.bufferOffsetExponent, c.exponent);
        EXPECT_EQ(modes.bufferOffsetAlignment, c.alignment);
    }
}

// Segments of the default 64 blocks when none is given, and the progress
// dot of every twentieth segment (0, 20, 40 ...) and of the remainder.
TEST(FirmwareDownloadSegments, DefaultSizeAndProgressDots)
{
    struct dotCase
    {
        uint16_t segmentSize;
        size_t imageLength;
        size_t pieces;
        uint16_t segmentSizeAfter;
        const char* printed;
    };
    const std::vector<dotCase> cases {
        {0, 65536, 2, 64, ".\n"},
        {0, 65537, 3, 64, "..\n"},
        {1, 20 * 512, 20, 1, ".\n"},
        {1, 21 * 512, 21, 1, "..\n"},
        {1, 40 * 512, 40, 1, "..\n"},
        {1, 41 * 512, 41, 1, "...\n"},
    };
    for (const dotCase& c : cases)
    {
        SCOPED_TRACE(c.imageLength);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(sim::nas_Sata_Hdd(), "/dev/sg0");
        bench.device->verbosityLevel = 1;
        Bytes image = patterned_Image(c.imageLength);
        fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED, c.segmentSize);
        testing::internal::CaptureStdout();
        EXPECT_EQ(firmware_Download(bench.device.get(), &request), STATUS_SUCCESS);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(bench.drive->firmwareSegments.size(), c.pieces);
        EXPECT_EQ(request.segmentSize, c.segmentSizeAfter);
    }
}

// DOWNLOAD MICROCODE names the buffer offset in 512-byte blocks in 16 bits:
// an image that ends past block FFFFh cannot be placed and is refused.
TEST(FirmwareDownloadSegments, AtaImageWithinTheSixteenBitOffset)
{
    for (const auto& [length, status] : std::vector<std::pair<size_t, opStatus>> {
             {size_t{0xFFFF} * 512, STATUS_SUCCESS}, {size_t{0xFFFF} * 512 + 1, STATUS_BAD_PARAMETER}})
    {
        SCOPED_TRACE(length);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(sim::nas_Sata_Hdd(), "/dev/sg0");
        Bytes image = patterned_Image(length);
        fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED, 0xFFFF);
        EXPECT_EQ(firmware_Download(bench.device.get(), &request), status);
        EXPECT_EQ(bench.drive->firmwareSegments.size(), status == STATUS_SUCCESS ? 1u : 0u);
    }
}

// The NVMe commit fields of a request: version 1 carries none (the action is
// computed: replace at reset, 1, on this drive without FRMW bit 4), version 2
// and 3 force the action when nvmeForceCommitAction is set and leave out the
// controller reset the commit asks for when nvmeNoReset is set (a reset the
// action would need then becomes a power cycle: 30). Rows set the three
// fields to values that differ, so a field read from its neighbour shows.
TEST(FirmwareDownloadVersions, NvmeCommitFieldsOfEachVersion)
{
    struct commitCase
    {
        const char* what;
        uint32_t version;
        bool force;
        uint8_t action;
        bool noReset;
        uint8_t actionSent;
        bool resetSent;
        opStatus status;
    };
    const std::vector<commitCase> cases {
        {"version 1: the fields are not read", 1, true, 3, true, 1, true, STATUS_SUCCESS},
        {"version 2: forced replace and activate now", 2, true, 3, false, 3, false, STATUS_SUCCESS},
        {"version 2: not forced, no reset", 2, false, 3, true, 1, false, STATUS_POWER_CYCLE_REQUIRED},
        {"version 2: forced activate at reset, with reset", 2, true, 2, false, 2, true, STATUS_SUCCESS},
        {"version 3: forced replace at reset, no reset", 3, true, 1, true, 1, false, STATUS_POWER_CYCLE_REQUIRED},
        {"version 3: forced activate at reset, no reset", 3, true, 2, true, 2, false, STATUS_POWER_CYCLE_REQUIRED},
        {"version 3: nothing forced", 3, false, 2, false, 1, true, STATUS_SUCCESS},
    };
    for (const commitCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(nvme_With_Slots(), "/dev/nvme0n1");
        Bytes image = patterned_Image(4096);
        fwdlRequest request = request_For(image, FWDL_MODE_ACTIVATE);
        request.version = c.version;
        request.slotOrBufferId = 2;
        request.nvmeForceCommitAction = c.force;
        request.nvmeCommitAction = c.action;
        request.nvmeNoReset = c.noReset;
        bench.host.resetRequests.clear();
        EXPECT_EQ(firmware_Download(bench.device.get(), &request), c.status);
        ASSERT_EQ(bench.drive->firmwareSegments.size(), 1u);
        EXPECT_EQ(bench.drive->firmwareSegments[0].mode, c.actionSent + 1);   // a commit: its action + 1
        EXPECT_EQ(bench.drive->firmwareSegments[0].slot, 2);
        EXPECT_EQ(!bench.host.resetRequests.empty(), c.resetSent);
        // The caller's fields stay as given.
        EXPECT_EQ(request.nvmeCommitAction, c.action);
        EXPECT_EQ(request.nvmeForceCommitAction, c.force);
    }
}

// Deferred download and activate (version 3's 6) carries the same commit
// fields to its closing commit; the image downloads are untouched by them.
TEST(FirmwareDownloadVersions, DeferredPlusActivateCommitsWithTheRequestsFields)
{
    sim::DeviceBench bench(make_Test_Scratch_Dir());
    bench.open(nvme_With_Slots(), "/dev/nvme0n1");
    Bytes image = patterned_Image(8192);
    fwdlRequest request = request_For(image, FWDL_MODE_DEFERRED_PLUS_ACTIVATE, 8);
    request.slotOrBufferId = 2;
    request.nvmeForceCommitAction = true;
    request.nvmeCommitAction = 3;
    request.nvmeNoReset = true;
    bench.host.resetRequests.clear();
    ASSERT_EQ(firmware_Download(bench.device.get(), &request), STATUS_SUCCESS);
    ASSERT_EQ(bench.drive->firmwareSegments.size(), 3u);
    EXPECT_EQ(bench.drive->firmwareSegments[0].mode, 0);
    EXPECT_EQ(bench.drive->firmwareSegments[1].mode, 0);
    EXPECT_EQ(bench.drive->firmwareSegments[1].offset, 4096u);
    EXPECT_EQ(bench.drive->firmwareSegments[2].mode, 3 + 1);
    EXPECT_TRUE(bench.host.resetRequests.empty());
}

// Each download command's time-out: 30 s for a segment, 60 s for the final
// command (the last full segment when no remainder follows, else the
// remainder).
TEST(FirmwareDownloadSegments, SegmentTimeoutsAndTheFinalCommand)
{
    struct timeoutCase
    {
        const char* what;
        size_t length;
        std::vector<uint32_t> timeouts;
    };
    for (const timeoutCase& c : {timeoutCase{"a remainder follows", 2500, {30000, 30000, 60000}},
                                 timeoutCase{"no remainder", 2048, {30000, 60000}}})
    {
        SCOPED_TRACE(c.what);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(sas_With_Download(), "/dev/sg0");
        Bytes image = patterned_Image(c.length);
        fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED, 2);
        bench.drive->log.clear();
        ASSERT_EQ(firmware_Download(bench.device.get(), &request), STATUS_SUCCESS);
        std::vector<uint32_t> timeouts;
        for (const sim::CommandRecord& r : bench.drive->log)
        {
            if (r.protocol == sim::Protocol::Scsi && r.opcode == 0x3B)
            {
                timeouts.push_back(r.timeoutMs);
            }
        }
        EXPECT_EQ(timeouts, c.timeouts);
    }
}

// Activating the image a slot already holds needs the slot named: slot 0 is
// refused with nothing sent, slot 1 is committed (activate at reset).
TEST(FirmwareDownloadVersions, NvmeExistingImageNeedsASlot)
{
    for (const uint8_t slot : {uint8_t{0}, uint8_t{1}})
    {
        SCOPED_TRACE(static_cast<int>(slot));
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(nvme_With_Slots(), "/dev/nvme0n1");
        Bytes image = patterned_Image(4096);
        fwdlRequest request = request_For(image, FWDL_MODE_ACTIVATE);
        request.existingImage = true;
        request.slotOrBufferId = slot;
        EXPECT_EQ(firmware_Download(bench.device.get(), &request), slot == 0 ? STATUS_NOT_SUPPORTED : STATUS_SUCCESS);
        ASSERT_EQ(bench.drive->firmwareSegments.size(), slot == 0 ? 0u : 1u);
        if (slot != 0)
        {
            EXPECT_EQ(bench.drive->firmwareSegments[0].mode, 2 + 1);
            EXPECT_EQ(bench.drive->firmwareSegments[0].slot, 1);
        }
    }
}

// A SCSI drive that refuses the automatically chosen deferred download with
// ILLEGAL REQUEST / INVALID FIELD IN CDB (5/24h/00h) gets the image again in
// segments; another refusal (5/24h/01h) ends the download.
TEST(FirmwareDownloadSegments, ScsiAutomaticDeferredRefusedFallsBackToSegmented)
{
    struct refusalCase
    {
        uint8_t ascq;
        bool retried;
    };
    for (const refusalCase& c : {refusalCase{0x00, true}, refusalCase{0x01, false}})
    {
        SCOPED_TRACE(static_cast<int>(c.ascq));
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(sas_With_Download(), "/dev/sg0");
        bench.drive->add_Fault(sim::sense_Fault(0x05, 0x24, c.ascq).on_Scsi(0x3B).times(1));
        Bytes image = patterned_Image(4096);
        fwdlRequest request = request_For(image, FWDL_MODE_AUTOMATIC, 4);
        EXPECT_EQ(firmware_Download(bench.device.get(), &request) == STATUS_SUCCESS, c.retried);
        if (c.retried)
        {
            EXPECT_EQ(request.mode, FWDL_MODE_SEGMENTED);
            ASSERT_EQ(bench.drive->firmwareSegments.size(), 2u);
            EXPECT_EQ(bench.drive->firmwareSegments[0].mode, 0x07);
            EXPECT_EQ(bench.drive->firmwareSegments[1].offset, 2048u);
        }
        else
        {
            EXPECT_TRUE(bench.drive->firmwareSegments.empty());
        }
    }
}

// The final-segment allowance holds only when the drive's error register is
// clear: the same sense with an error register of 04h (ABRT) or 01h is a
// refused final segment.
TEST_F(FirmwareDownload, FinalSegmentAllowanceNeedsAClearErrorRegister)
{
    struct row
    {
        uint8_t error;
        bool accepted;
    };
    const row rows[] = {{0x00, true}, {0x01, false}, {0x04, false}};
    open(sim::nas_Sata_Hdd(), "/dev/sg0");
    for (const row& r : rows)
    {
        SCOPED_TRACE(static_cast<int>(r.error));
        drive->faults.clear();
        for (const int command : {0x92, 0x93})
        {
            sim::FaultRule fault = sim::sense_Fault(0x05, 0x21, 0x04).on_Ata(command).after(1);
            fault.ataError = r.error;
            drive->add_Fault(fault);
        }
        Bytes image = patterned_Image(4096);
        fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED, 4);
        request.ignoreFinalSegmentStatus = true;
        EXPECT_EQ(firmware_Download(device.get(), &request) == STATUS_SUCCESS, r.accepted);
    }
}

// The average segment time is the time of the download's commands divided by
// their number: three segments of 3 ms each average 3 ms, one segment of
// 3 ms is 3 ms.
TEST_F(FirmwareDownload, AverageSegmentTimeOfTheCommandsSent)
{
    host.commandTimeNs = 3000000;
    open(sim::nas_Sata_Hdd(), "/dev/sg0");
    for (const size_t imageBytes : {size_t{2048}, size_t{6144}})
    {
        SCOPED_TRACE(imageBytes);
        Bytes image = patterned_Image(imageBytes);
        fwdlRequest request = request_For(image, FWDL_MODE_SEGMENTED, 4);
        const size_t before = drive->firmwareSegments.size();
        ASSERT_EQ(firmware_Download(device.get(), &request), STATUS_SUCCESS);
        EXPECT_EQ(drive->firmwareSegments.size() - before, imageBytes / 2048);
        EXPECT_EQ(request.avgSegmentTime, 3000000u);
    }
}
