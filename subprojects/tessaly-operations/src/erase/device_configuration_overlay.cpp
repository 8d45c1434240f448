// The device configuration overlay: reading, changing, restoring and freezing it.
#include "device_configuration_overlay.h"

#include "ata_identify_view.h"
#include "ata_security_cmds.h"
#include "checked_allocation.h"

#include <cstdio>
#include <iterator>

namespace
{
// Size in bytes of the overlay block that both identify and set transfer. Its last byte, 511,
// holds the checksum that dco_Set recomputes.
constexpr uint32_t DCO_BLOCK = 512;

// Ties one bit of the overlay block to one bool of dcoData. Decoding, clearing bits in dco_Set and
// printing all walk the same rows, so a new flag needs only a new row here, and a wrong word or
// bit affects both reading and writing.
struct dcoFlag
{
    // Index of a 16-bit word, not of a byte: word 7 occupies bytes 14 and 15 of the block.
    uint8_t word;
    uint8_t bit;
    bool dcoData::*member;
    const char* label;
};

// One row per flag, in the order the printer lists them.
constexpr dcoFlag MWDMA_FLAGS[] = {
    {1, 2, &dcoData::mwdma2, "\tMWDMA 2 (16.7 MB/s)"},
    {1, 1, &dcoData::mwdma1, "\tMWDMA 1 (13.3 MB/s)"},
    {1, 0, &dcoData::mwdma0, "\tMWDMA 0 (4.2 MB/s)"},
};
constexpr dcoFlag UDMA_FLAGS[] = {
    {2, 6, &dcoData::udma6, "\tUDMA 6 (133 MB/s)"},  {2, 5, &dcoData::udma5, "\tUDMA 5 (100 MB/s)"},
    {2, 4, &dcoData::udma4, "\tUDMA 4 (66.7 MB/s)"}, {2, 3, &dcoData::udma3, "\tUDMA 3 (44.4 MB/s)"},
    {2, 2, &dcoData::udma2, "\tUDMA 2 (33.3 MB/s)"}, {2, 1, &dcoData::udma1, "\tUDMA 1 (25 MB/s)"},
    {2, 0, &dcoData::udma0, "\tUDMA 0 (16.7 MB/s)"},
};
constexpr dcoFlag FEATURE_1_FLAGS[] = {
    {7, 14, &dcoData::writeReadVerify, "\tWrite-Read-Verify"},
    {7, 13, &dcoData::smartConveyanceSelfTest, "\tSMART Conveyance Self-test"},
    {7, 12, &dcoData::smartSelectiveSelfTest, "\tSMART Selective Self-test"},
    {7, 11, &dcoData::forcedUnitAccess, "\tForced Unit Access"},
    {7, 10, &dcoData::timeLimitedCommands, "\tTime Limited Commands (TLC)"},
    {7, 9, &dcoData::streaming, "\tStreaming"},
    {7, 8, &dcoData::fortyEightBitAddress, "\t48-bit Addressing"},
    {7, 7, &dcoData::hostProtectedArea, "\tHost Protected Area (HPA)"},
    {7, 6, &dcoData::automaticAcousticManagement, "\tAutomatic Acoustic Management (AAM)"},
    {7, 5, &dcoData::readWriteDMAQueued, "\tRead/Write DMA Queued (TCQ)"},
    {7, 4, &dcoData::powerUpInStandby, "\tPower Up In Standby (PUIS)"},
    {7, 3, &dcoData::ataSecurity, "\tATA Security"},
    {7, 2, &dcoData::smartErrorLog, "\tSMART Error Logging"},
    {7, 1, &dcoData::smartSelfTest, "\tSMART Self-test"},
    {7, 0, &dcoData::smartFeature, "\tSMART Feature"},
};
constexpr dcoFlag SATA_FLAGS[] = {
    {8, 4, &dcoData::softwareSettingsPreservation, "\tSoftware Settings Preservation (SSP)"},
    {8, 3, &dcoData::asynchronousNotification, "\tAsynchronous Notification"},
    {8, 2, &dcoData::interfacePowerManagement, "\tInterface Power Management"},
    {8, 1, &dcoData::nonZeroBufferOffsets, "\tNon-zero Buffer Offsets"},
    {8, 0, &dcoData::nativeCommandQueueing, "\tNative Command Queueing Feature (NCQ)"},
};
constexpr dcoFlag FEATURE_2_FLAGS[] = {
    {21, 15, &dcoData::nvCache, "\tNon-Volatile Cache (NV Cache)"},
    {21, 14, &dcoData::nvCachePowerManagement, "\tNV Cache Power Management"},
    {21, 13, &dcoData::writeUncorrectable, "\tWrite Uncorrectable"},
    {21, 12, &dcoData::trustedComputing, "\tTrusted Computing (TCG)"},
    {21, 11, &dcoData::freeFallControl, "\tFree-fall Control"},
    {21, 10, &dcoData::dataSetManagement, "\tData Set Management (TRIM)"},
    {21, 9, &dcoData::extendedPowerConditions, "\tExtended Power Conditions (EPC)"},
};

// A non-owning view of one flag table; the tables are constants of static storage, so the pointer
// stays good.
struct flagGroup
{
    const char* title;
    const dcoFlag* first;
    size_t count;
};
// Takes the array by reference so that N is deduced and the count follows the table when rows are
// added or removed.
template <size_t N> constexpr flagGroup group(const char* title, const dcoFlag (&flags)[N])
{
    return {title, flags, N};
}
// The groups in print order; the first two are the transfer modes, printed
// before the maximum LBA.
constexpr flagGroup GROUPS[] = {
    group("Multi-word DMA modes (MWDMA):", MWDMA_FLAGS),
    group("Ultra DMA modes (UDMA):", UDMA_FLAGS),
    group("Command set/Features 1:", FEATURE_1_FLAGS),
    group("SATA Command set/Features:", SATA_FLAGS),
    group("Command set/Features 2:", FEATURE_2_FLAGS),
};
// Must match the number of transfer mode groups at the head of GROUPS, because the printer puts
// the maximum LBA before the group with this index.
constexpr size_t MODE_GROUP_COUNT = 2;

// Joins the bytes low byte first, which gives the same value on hosts of either byte order and
// needs no 16-bit alignment.
uint16_t block_Word(const uint8_t* block, size_t word)
{
    return static_cast<uint16_t>(block[word * 2] | (block[word * 2 + 1] << 8));
}

template <typename Visit> void for_Each_Flag(Visit visit)
{
    for (const flagGroup& flags : GROUPS)
    {
        for (size_t i = 0; i < flags.count; ++i)
        {
            visit(flags.first[i]);
        }
    }
}

// Fills the revision, the maximum LBA and the flags listed in the tables. It leaves validChecksum
// alone; dco_Identify sets that from the command status.
void decode(const uint8_t* block, dcoData* data)
{
    data->revision = block_Word(block, 0);
    data->maxLBA = 0;
    // The maximum LBA fills bytes 6 to 13, least significant byte first, ending just before the
    // first feature word at byte 14.
    for (size_t byte = 0; byte < 8; ++byte)
    {
        data->maxLBA |= static_cast<uint64_t>(block[6 + byte]) << (8 * byte);
    }
    for_Each_Flag([&](const dcoFlag& flag) { data->*flag.member = (block_Word(block, flag.word) >> flag.bit) & 1; });
}

// The DMA commands are used only if the drive reports them and a DMA mode is set for the device.
// The local starts as false because is_DCO_Supported can return without writing it.
bool dma_Forms(tDevice* device)
{
    bool dmaUsable = false;
    (void)is_DCO_Supported(device, &dmaUsable);
    return dmaUsable && device->drive_info.ata_Options.dmaMode != 0;
}

opStatus frozen_If_Aborted(opStatus status)
{
    return status == STATUS_ABORTED ? STATUS_FROZEN : status;
}

void print_Group(const dcoData& data, const flagGroup& flags)
{
    printf("%s\n", flags.title);
    for (size_t i = 0; i < flags.count; ++i)
    {
        if (data.*flags.first[i].member)
        {
            printf("%s\n", flags.first[i].label);
        }
    }
}
} // namespace

// An early return for a null or non-ATA device leaves *dmaUsable unwritten. Otherwise it is
// written even when the answer is false.
bool is_DCO_Supported(tDevice* device, bool* dmaUsable)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return false;
    }
    const uint8_t* identify = device->drive_info.IdentifyData.ata.rawData;
    // A word that fails the validity check counts as having the bit clear, so filler content can't
    // pass for a supported feature.
    const auto validBit = [identify](size_t word, unsigned bit) {
        const uint16_t value = get_ATA_Identify_Word(identify, word);
        return is_ATA_Identify_Word_Valid(value) && ((value >> bit) & 1) != 0;
    };
    if (dmaUsable != nullptr)
    {
        *dmaUsable = validBit(53, 1) && validBit(69, 12);
    }
    return validBit(83, 11) || validBit(86, 11);
}

// A bad checksum doesn't fail the call: the data is still decoded, success is returned and
// validChecksum becomes false. Callers should use the data only after success; on STATUS_FROZEN it
// isn't touched.
opStatus dco_Identify(tDevice* device, dcoData* data)
{
    if (data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_DCO_Supported(device, nullptr))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer block = make_Zeroed_Aligned_Buffer(DCO_BLOCK, device->os_info.minimumAlignment);
    if (!block)
    {
        return STATUS_MEMORY_FAILURE;
    }
    opStatus status = ata_DCO_Identify(device, dma_Forms(device), block.get(), DCO_BLOCK);
    if (status == STATUS_ABORTED)
    {
        return STATUS_FROZEN;
    }
    // Must be recorded before the warning is replaced by success below, or the bad checksum would
    // be lost.
    data->validChecksum = status != STATUS_WARN_INVALID_CHECKSUM;
    if (status == STATUS_WARN_INVALID_CHECKSUM)
    {
        status = STATUS_SUCCESS;
    }
    decode(block.get(), data);
    return status;
}

// Reads the drive's overlay, clears the bits that are off in data, replaces the maximum LBA,
// renews the checksum and sends the block back. A flag that is on in data but not offered by the
// drive stays off.
opStatus dco_Set(tDevice* device, const dcoData* data)
{
    if (data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_DCO_Supported(device, nullptr))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer block = make_Zeroed_Aligned_Buffer(DCO_BLOCK, device->os_info.minimumAlignment);
    if (!block)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const bool dma = dma_Forms(device);
    // The drive's own overlay is the base, so that only modes and features
    // it offers can stay on.
    const opStatus identify = ata_DCO_Identify(device, dma, block.get(), DCO_BLOCK);
    // Stricter than dco_Identify: a checksum warning also ends here, so a doubtful block is never
    // edited and sent back.
    if (identify != STATUS_SUCCESS)
    {
        return frozen_If_Aborted(identify);
    }
    uint8_t* bytes = block.get();
    for_Each_Flag([&](const dcoFlag& flag) {
        if (!(data->*flag.member))
        {
            // Turns the word and bit into a byte and a mask. Forced Unit Access, word 7 bit 11,
            // gives byte 7 * 2 + 1 = 15 and bit 3, so the mask is 0xF7.
            bytes[flag.word * 2 + flag.bit / 8] &= static_cast<uint8_t>(~(1u << (flag.bit % 8)));
        }
    });
    // Written as given, without comparison to the drive's value, so the caller must fill in maxLBA
    // even when only flags change.
    for (size_t byte = 0; byte < 8; ++byte)
    {
        bytes[6 + byte] = static_cast<uint8_t>(data->maxLBA >> (8 * byte));
    }
    // Has to follow all edits, since it covers bytes 0 to 510. The last byte brings the sum of the
    // whole block to 0 modulo 256: a sum of 0x3A gives 0xC6, and a sum of 0 gives 0x100, cut to 0.
    uint8_t sum = 0;
    for (size_t byte = 0; byte < DCO_BLOCK - 1; ++byte)
    {
        sum = static_cast<uint8_t>(sum + bytes[byte]);
    }
    bytes[DCO_BLOCK - 1] = static_cast<uint8_t>(0x100 - sum);
    return frozen_If_Aborted(ata_DCO_Set(device, dma, bytes, DCO_BLOCK));
}

// An abort alone doesn't tell a frozen overlay from a refused restore, so an identify is sent as a
// probe: if that fails too the result is STATUS_FROZEN, otherwise STATUS_ABORTED.
opStatus dco_Restore(tDevice* device)
{
    if (!is_DCO_Supported(device, nullptr))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const opStatus restore = ata_DCO_Restore(device);
    if (restore != STATUS_ABORTED)
    {
        return restore;
    }
    dcoData scratch {};
    return dco_Identify(device, &scratch) != STATUS_SUCCESS ? STATUS_FROZEN : STATUS_ABORTED;
}

// An abort is reported as STATUS_FROZEN, so a caller can tell it from success.
opStatus dco_Freeze_Lock(tDevice* device)
{
    if (!is_DCO_Supported(device, nullptr))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return frozen_If_Aborted(ata_DCO_Freeze_Lock(device));
}

void print_DCO_Identify_Data(const dcoData* data)
{
    if (data == nullptr)
    {
        return;
    }
    printf("\n===============================\n");
    printf(" DCO Identify Changable Fields \n");
    printf("===============================\n");
    printf("Data Revision: %u\n", data->revision);
    for (size_t g = 0; g < std::size(GROUPS); ++g)
    {
        // Reached once, after both transfer mode groups and before the first feature group.
        if (g == MODE_GROUP_COUNT)
        {
            printf("Maximum LBA: %llu\n", static_cast<unsigned long long>(data->maxLBA));
        }
        print_Group(*data, GROUPS[g]);
    }
    if (!data->validChecksum)
    {
        printf("WARNING: Drive returned invalid checksum on DCO Identify data!\n");
    }
}
