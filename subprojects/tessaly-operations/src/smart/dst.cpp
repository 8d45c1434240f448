// The self-test log of ATA, SCSI and NVMe drives, read into one record with
// the newest entry first.
#include "dst_operations.h"

#include "ata_cmds.h"
#include "ata_log_addresses.h"
#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "smart_operations.h"

#include <algorithm>
#include <cstring>
#include <optional>

using drive_data::tBytes;

namespace
{
constexpr uint32_t LOG_PAGE_SIZE = 512;
constexpr size_t EXTENDED_DESCRIPTOR_LENGTH = 26;
constexpr size_t EXTENDED_DESCRIPTORS_PER_PAGE = 19;
constexpr size_t EXTENDED_LAST_DESCRIPTOR = 4 + 18 * EXTENDED_DESCRIPTOR_LENGTH;   // 472
constexpr size_t SMART_DESCRIPTOR_LENGTH = 24;
constexpr size_t SMART_DESCRIPTORS = 21;
constexpr size_t SMART_LAST_DESCRIPTOR = 2 + 20 * SMART_DESCRIPTOR_LENGTH;   // 482
// The self-test results page read whole, from its first parameter: its 20
// results, and any other parameter a drive places among them.
constexpr uint32_t SCSI_SELF_TEST_RESULTS_LENGTH = SCSI_WHOLE_LOG_PAGE_LENGTH;
// The results of the SCSI self-test results page, newest first.
constexpr uint16_t FIRST_RESULT_PARAMETER = 0x0001;
constexpr uint16_t LAST_RESULT_PARAMETER = 0x0014;
constexpr uint32_t NVME_SELF_TEST_LOG_LENGTH = 564;

bool all_Zero(tBytes bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t value) { return value == 0; });
}

// The sense triple a SCSI-to-ATA translator gives an ATA self-test result.
void ata_Result_Sense(dstLogEntry& entry)
{
    struct tSense
    {
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
    };
    constexpr tSense SENSE[] = {{0, 0, 0},          {0x0B, 0x40, 0x81}, {0x0B, 0x40, 0x82}, {0x0B, 0x40, 0x83},
                                {0x04, 0x40, 0x84}, {0x04, 0x40, 0x85}, {0x04, 0x40, 0x86}, {0x03, 0x40, 0x87},
                                {0x04, 0x40, 0x88}};
    const uint8_t result = entry.selfTestExecutionStatus >> 4;
    if (result < std::size(SENSE))
    {
        entry.senseKey = SENSE[result].key;
        entry.asc = SENSE[result].asc;
        entry.ascq = SENSE[result].ascq;
    }
    if (result == 0 || result == 0xF)
    {
        entry.lba = UINT64_MAX;
    }
}

void add_ATA_Entry(dstLogEntries* entries, tBytes descriptor, bool extended)
{
    dstLogEntry& entry = entries->dstEntry[entries->numberOfEntries++];
    entry.descriptorValid = true;
    entry.selfTestRun = descriptor[0];
    entry.selfTestExecutionStatus = descriptor[1];
    entry.powerOnHours = drive_data::le16(descriptor, 2);
    entry.checkPointByte = descriptor[4];
    if (extended)
    {
        const uint64_t lba = drive_data::le(descriptor, 5, 6);
        entry.lba = lba == UINT64_C(0xFFFFFFFFFFFF) ? UINT64_MAX : lba;
        memcpy(entry.ataVendorSpecificData, &descriptor[11], sizeof(entry.ataVendorSpecificData));
    }
    else
    {
        const uint64_t lba = drive_data::le32(descriptor, 5);
        entry.lba = lba == 0xFFFFFFFF || lba == 0x0FFFFFFF ? UINT64_MAX : lba;
        memcpy(entry.ataVendorSpecificData, &descriptor[9], sizeof(entry.ataVendorSpecificData));
    }
    ata_Result_Sense(entry);
}

// Extended log: 19 descriptors of 26 bytes per page, walked back from the
// newest one and around the end of the log.
void walk_Extended_Log(dstLogEntries* entries, tBytes log)
{
    const size_t index = drive_data::le16(log, 2);
    const size_t pages = log.size() / LOG_PAGE_SIZE;
    if (index == 0 || index > EXTENDED_DESCRIPTORS_PER_PAGE * pages)
    {
        return;   // no test yet, or an index that names no descriptor of this log
    }
    size_t page = (index - 1) / EXTENDED_DESCRIPTORS_PER_PAGE;
    size_t offset = 4 + ((index - 1) % EXTENDED_DESCRIPTORS_PER_PAGE) * EXTENDED_DESCRIPTOR_LENGTH;
    const size_t start = page * LOG_PAGE_SIZE + offset;
    for (size_t steps = 0; steps <= EXTENDED_DESCRIPTORS_PER_PAGE * pages && entries->numberOfEntries < MAX_DST_ENTRIES;
         ++steps)
    {
        const tBytes descriptor = log.subspan(page * LOG_PAGE_SIZE + offset, EXTENDED_DESCRIPTOR_LENGTH);
        if (!all_Zero(descriptor))
        {
            add_ATA_Entry(entries, descriptor, true);
        }
        if (offset >= 4 + EXTENDED_DESCRIPTOR_LENGTH)
        {
            offset -= EXTENDED_DESCRIPTOR_LENGTH;
        }
        else
        {
            page = page == 0 ? pages - 1 : page - 1;
            offset = EXTENDED_LAST_DESCRIPTOR;
        }
        if (page * LOG_PAGE_SIZE + offset == start)
        {
            break;
        }
    }
}

void walk_SMART_Log(dstLogEntries* entries, tBytes log)
{
    const size_t index = log[508];
    if (index == 0 || index > SMART_DESCRIPTORS)
    {
        return;
    }
    size_t offset = 2 + (index - 1) * SMART_DESCRIPTOR_LENGTH;
    for (size_t step = 0; step < SMART_DESCRIPTORS && entries->numberOfEntries < MAX_DST_ENTRIES; ++step)
    {
        const tBytes descriptor = log.subspan(offset, SMART_DESCRIPTOR_LENGTH);
        if (!all_Zero(descriptor))
        {
            add_ATA_Entry(entries, descriptor, false);
        }
        offset = offset == 2 ? SMART_LAST_DESCRIPTOR : offset - SMART_DESCRIPTOR_LENGTH;
    }
}
} // namespace

[[nodiscard]] opStatus get_ATA_DST_Log_Entries(tDevice* device, dstLogEntries* entries)
{
    if (device == nullptr || entries == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    entries->logType = DST_LOG_TYPE_ATA;
    uint32_t size = 0;
    if (device->drive_info.ata_Options.generalPurposeLoggingSupported &&
        get_ATA_Log_Size(device, ATA_LOG_EXTENDED_SMART_SELF_TEST, &size, true, false) == STATUS_SUCCESS && size > 0)
    {
        tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
        if (!log)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // A log the drive lists that cannot be read is no absent log.
        if (get_ATA_Log(device, ATA_LOG_EXTENDED_SMART_SELF_TEST, nullptr, nullptr, true, false, true, log.get(), size,
                        nullptr, 0, 0) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        walk_Extended_Log(entries, tBytes(log.get(), size));
        return STATUS_SUCCESS;
    }
    if (is_SMART_Enabled(device) && is_SMART_Error_Logging_Supported(device) &&
        get_ATA_Log_Size(device, ATA_LOG_SMART_SELF_TEST, &size, false, true) == STATUS_SUCCESS && size > 0)
    {
        tAlignedBuffer log = make_Zeroed_Aligned_Buffer(LOG_PAGE_SIZE, device->os_info.minimumAlignment);
        if (!log)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (ata_SMART_Read_Log(device, ATA_LOG_SMART_SELF_TEST, log.get(), LOG_PAGE_SIZE) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        walk_SMART_Log(entries, tBytes(log.get(), LOG_PAGE_SIZE));
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_SUPPORTED;
}

// Each result is read from its own parameter, found by its code (0001h the
// newest, to 0014h), each field only where that parameter's own length
// holds it: bytes 4-7 the test, its result, its number and its time stamp,
// bytes 8-15 the address of the first failure, bytes 16-18 the sense key, ASC
// and ASCQ, byte 19 the vendor byte. A result too short for its test and
// stamp, or all zero, names no entry and is passed over, as a missing one is;
// a failure address it does not hold is none, a sense byte it does not hold
// is not reported. A result the answer cut (or
// that lies past the cut) ends the log there: the newer results, whole, are
// the log. An answer cut before any result that names an entry gives none:
// the newest entry may lie past the cut.
opStatus scsi_Self_Test_Results_Entries(const scsiPageView& view, dstLogEntries* entries)
{
    if (entries == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    constexpr size_t TEST_OFFSET = 4;   // test and result, number, stamp: 4 bytes
    constexpr size_t ADDRESS_OFFSET = 8;
    constexpr size_t SENSE_KEY_OFFSET = 16;
    constexpr size_t ASC_OFFSET = 17;
    constexpr size_t ASCQ_OFFSET = 18;
    constexpr size_t VENDOR_OFFSET = 19;
    // The byte at offset, 0 where the parameter does not hold it (*held false).
    const auto byte_At = [](const scsiLogParameter& parameter, size_t offset, bool* held = nullptr) -> uint8_t {
        const std::optional<uint64_t> value = scsi_Parameter_Value(parameter, offset, 1);
        if (held != nullptr)
        {
            *held = value.has_value();
        }
        return value ? static_cast<uint8_t>(*value) : 0;
    };
    const uint8_t before = entries->numberOfEntries;
    bool cut = false;   // a result the log still needs did not come back
    for (uint16_t code = FIRST_RESULT_PARAMETER;
         code <= LAST_RESULT_PARAMETER && entries->numberOfEntries < MAX_DST_ENTRIES; ++code)
    {
        scsiLogParameter parameter{};
        const eFieldAnswer found = scsi_Find_Log_Parameter(view, code, &parameter);
        if (found == eFieldAnswer::NOT_RETURNED)
        {
            cut = true;
            break;
        }
        if (found == eFieldAnswer::ABSENT)
        {
            continue;
        }
        if (scsi_Parameter_Field(parameter, TEST_OFFSET, 4) != eFieldAnswer::PRESENT || all_Zero(parameter.data))
        {
            continue;
        }
        const tBytes data = parameter.data;
        dstLogEntry& entry = entries->dstEntry[entries->numberOfEntries++];
        entry = dstLogEntry{};
        entry.descriptorValid = true;
        entry.selfTestRun = static_cast<uint8_t>(drive_data::bits(data[0], 7, 5));
        entry.selfTestExecutionStatus = static_cast<uint8_t>((data[0] & 0x0F) << 4);
        entry.checkPointByte = data[1];
        entry.powerOnHours = drive_data::be16(data, 2);
        const std::optional<uint64_t> address = scsi_Parameter_Value(parameter, ADDRESS_OFFSET, 8);
        entry.lba = address ? *address : UINT64_MAX;
        bool held = false;
        entry.senseKey = byte_At(parameter, SENSE_KEY_OFFSET, &held) & 0x0F;
        entry.senseKeyNotReported = !held;
        entry.asc = byte_At(parameter, ASC_OFFSET, &held);
        entry.ascNotReported = !held;
        entry.ascq = byte_At(parameter, ASCQ_OFFSET, &held);
        entry.ascqNotReported = !held;
        entry.ataVendorSpecificData[0] = byte_At(parameter, VENDOR_OFFSET);
    }
    return cut && entries->numberOfEntries == before ? STATUS_FAILURE : STATUS_SUCCESS;
}

eFieldAnswer scsi_Newest_Self_Test_Result(const scsiPageView& view, uint8_t* result)
{
    constexpr size_t RESULT_OFFSET = 4;
    for (uint16_t code = FIRST_RESULT_PARAMETER; code <= LAST_RESULT_PARAMETER; ++code)
    {
        scsiLogParameter parameter{};
        (void)scsi_Find_Log_Parameter(view, code, &parameter);
        const eFieldAnswer field = scsi_Parameter_Field(parameter, RESULT_OFFSET, 1);
        if (field == eFieldAnswer::ABSENT)
        {
            continue;   // no such result, or one of length 0
        }
        if (field == eFieldAnswer::PRESENT && result != nullptr)
        {
            *result = parameter.data[0] & 0x0F;
        }
        return field;
    }
    return eFieldAnswer::ABSENT;
}

[[nodiscard]] opStatus get_SCSI_DST_Log_Entries(tDevice* device, dstLogEntries* entries)
{
    if (device == nullptr || entries == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(SCSI_SELF_TEST_RESULTS_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // A page the drive refuses is absent; one it fails to deliver is unreadable.
    const opStatus read = scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, SCSI_LOG_PAGE_SELF_TEST_RESULTS,
                                             SCSI_LOG_SUBPAGE_NONE, 0, page.get(), SCSI_SELF_TEST_RESULTS_LENGTH);
    if (read != STATUS_SUCCESS)
    {
        return read == STATUS_NOT_SUPPORTED ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
    }
    scsiPageView view{};
    if (scsi_Log_Page_View(scsi_Returned_Data(device, page.get(), SCSI_SELF_TEST_RESULTS_LENGTH),
                           SCSI_LOG_PAGE_SELF_TEST_RESULTS, SCSI_LOG_SUBPAGE_NONE, &view) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    if (const opStatus decoded = scsi_Self_Test_Results_Entries(view, entries); decoded != STATUS_SUCCESS)
    {
        return decoded;
    }
    entries->logType = DST_LOG_TYPE_SCSI;
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus get_NVMe_DST_Log_Entries(tDevice* device, dstLogEntries* entries)
{
    if (device == nullptr || entries == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Self_Test_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(NVME_SELF_TEST_LOG_LENGTH, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    nvmeGetLogPageCmdOpts options{};
    options.nsid = 0xFFFFFFFF;
    options.lid = NVME_LOG_DEVICE_SELF_TEST;
    options.addr = log.get();
    options.dataLen = NVME_SELF_TEST_LOG_LENGTH;
    if (nvme_Get_Log_Page(device, &options) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    entries->logType = DST_LOG_TYPE_NVME;
    const tBytes data(log.get(), NVME_SELF_TEST_LOG_LENGTH);
    constexpr size_t RESULT_LENGTH = 28;
    constexpr size_t RESULTS = 20;
    for (size_t index = 0; index < RESULTS && entries->numberOfEntries < RESULTS; ++index)
    {
        const tBytes result = data.subspan(4 + index * RESULT_LENGTH, RESULT_LENGTH);
        if (all_Zero(result) || (result[0] & 0x0F) == 0x0F)
        {
            continue;
        }
        dstLogEntry& entry = entries->dstEntry[entries->numberOfEntries++];
        const uint8_t valid = result[2];
        entry.descriptorValid = true;
        entry.selfTestRun = static_cast<uint8_t>(result[0] >> 4);
        entry.selfTestExecutionStatus = static_cast<uint8_t>((result[0] & 0x0F) << 4);
        entry.checkPointByte = result[1];
        entry.powerOnHours = drive_data::le64(result, 4);
        entry.nsidValid = (valid & 0x01) != 0;
        entry.namespaceID = drive_data::le32(result, 12);
        entry.lba = (valid & 0x02) != 0 ? drive_data::le64(result, 16) : UINT64_MAX;
        entry.statusCodeTypeValid = (valid & 0x04) != 0;
        entry.statusCodeValid = (valid & 0x08) != 0;
        entry.statusCodeType = result[24];
        entry.statusCode = result[25];
        entry.ataVendorSpecificData[0] = result[26];
        entry.ataVendorSpecificData[1] = result[27];
    }
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus get_DST_Log_Entries(tDevice* device, dstLogEntries* entries)
{
    if (device == nullptr || entries == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return get_ATA_DST_Log_Entries(device, entries);
    case SCSI_DRIVE:
        return get_SCSI_DST_Log_Entries(device, entries);
    case NVME_DRIVE:
        return get_NVMe_DST_Log_Entries(device, entries);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}
