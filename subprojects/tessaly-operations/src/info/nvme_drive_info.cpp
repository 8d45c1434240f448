// Everything an NVMe drive reports about itself: Identify Controller and
// Identify Namespace, the host identifier and volatile write cache features,
// the self-test log, the supported security protocols and the SMART / Health
// Information log.
#include "nvme_drive_info.h"

#include "checked_allocation.h"
#include "device_geometry.h"
#include "drive_data_bytes.h"
#include "nvme_cmds.h"
#include "nvme_discovery.h"
#include "nvme_status_text.h"
#include "security_family_names.h"
#include "smart_attributes.h"
#include "type_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using drive_data::bit;
using drive_data::bits;
using drive_data::tBytes;

namespace
{
// In a log request this namespace id stands for the controller as a whole rather than one
// namespace.
constexpr uint32_t ALL_NAMESPACES = 0xFFFFFFFF;
constexpr uint32_t SELF_TEST_LOG_LENGTH = 564;
constexpr uint32_t HEALTH_LOG_LENGTH = 512;
constexpr uint32_t SECURITY_PROTOCOL_LIST_LENGTH = 512;
constexpr uint32_t HOST_IDENTIFIER_LENGTH = 16;

// A 16-byte little-endian counter, raw and as a double; false when the bytes
// did not come back whole.
bool copy_Counter(tBytes data, size_t offset, uint8_t (&raw)[16], double* asDouble)
{
    // The range is checked before the copy, so on false neither output is written. A counter at
    // offset 280 needs at least 296 bytes.
    if (offset + 16 > data.size())
    {
        return false;
    }
    memcpy(raw, &data[offset], 16);
    *asDouble = le128_To_Double(raw);
    return true;
}

// A health counter: its double only when it is a count (all ones is none).
void health_Counter(tBytes data, size_t offset, uint8_t (&raw)[16], double* asDouble, bool* unknown)
{
    *unknown = !copy_Counter(data, offset, raw, asDouble) || !nvme_Counter_Is_Reading(raw);
    // The raw bytes stay as the drive sent them and only the double is cleared. Since 0 is also a
    // real count, readers must test the flag before using the number.
    if (*unknown)
    {
        *asDouble = 0;
    }
}

// The buffer must hold at least length bytes and stay alive for the whole call. The command's
// status comes back unchanged.
[[nodiscard]] opStatus get_Log(tDevice* device, uint8_t logIdentifier, uint8_t* buffer, uint32_t length)
{
    nvmeGetLogPageCmdOpts options{};
    options.nsid = ALL_NAMESPACES;
    options.lid = logIdentifier;
    options.addr = buffer;
    options.dataLen = length;
    return nvme_Get_Log_Page(device, &options);
}

// A feature whose value fits in the completion dword is read with a null buffer and length 0, as
// the write cache is. The dword is copied out even when the command fails, so look at the status
// first.
[[nodiscard]]
opStatus get_Feature(tDevice* device, uint8_t featureIdentifier, uint8_t* buffer, uint32_t length, uint32_t* dword0)
{
    nvmeFeaturesCmdOpt options{};
    options.fid = featureIdentifier;
    // Select 0 asks for the current value, not the default or the saved one.
    options.sel = 0;
    options.dataPtr = buffer;
    options.dataLength = length;
    const opStatus status = nvme_Get_Features(device, &options);
    *dword0 = options.featSetGetValue;
    return status;
}

void controller_Feature(driveInformationNVMe* info, const char* name)
{
    add_Feature_To_Supported_List(info->controllerData.controllerFeaturesSupported,
                                  &info->controllerData.numberOfControllerFeatures, name);
}

void namespace_Feature(driveInformationNVMe* info, const char* name)
{
    add_Feature_To_Supported_List(info->namespaceData.namespaceFeaturesSupported,
                                  &info->namespaceData.numberOfNamespaceFeatures, name);
}

// Takes only the newest result out of the log. Any failure leaves dstInfo untouched.
void self_Test_Log(tDevice* device, driveInformationNVMe* info)
{
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(SELF_TEST_LOG_LENGTH, device->os_info.minimumAlignment);
    if (!log || get_Log(device, NVME_LOG_DEVICE_SELF_TEST, log.get(), SELF_TEST_LOG_LENGTH) != STATUS_SUCCESS)
    {
        return;
    }
    const tBytes data(log.get(), SELF_TEST_LOG_LENGTH);
    // Set as soon as the log has been read, before it is known to hold a result. A drive that has
    // never run a test thus ends with dstInfoValid true and entryFound false.
    info->dstInfo.dstInfoValid = true;
    info->dstInfo.stampWidth = DST_STAMP_FULL;
    // A 4-byte header comes first, then the 28-byte result descriptors, newest first: 4 + 20 * 28
    // = 564, the length requested.
    constexpr size_t NEWEST_RESULT = 4;
    constexpr size_t RESULT_LENGTH = 28;
    const tBytes newest = data.subspan(NEWEST_RESULT, RESULT_LENGTH);
    // One byte carries two values: 0x21 gives status 1 from the low half and test code 2 from the
    // high half.
    const uint8_t status = static_cast<uint8_t>(bits(data[4], 3, 0));
    // The all-zero test is needed besides 0xF because a blank descriptor has status 0, which would
    // otherwise read as a test that passed.
    if (status == 0xF || std::all_of(newest.begin(), newest.end(), [](uint8_t value) { return value == 0; }))
    {
        return;   // the newest result descriptor is not in use: the log holds no result
    }
    info->dstInfo.entryFound = true;
    info->dstInfo.testStatus = status;
    info->dstInfo.testCode = static_cast<uint8_t>(bits(data[4], 7, 4));
    // Offsets here count from the start of the log, not of the descriptor: 8 is byte 4 of the
    // newest result, and 20 is its byte 16.
    info->dstInfo.testPowerOnHours = drive_data::le64(data, 8);
    // The LBA counts only when its valid bit is set. UINT64_MAX marks its absence, since LBA 0
    // could really have failed.
    info->dstInfo.failingLBA = bit(data[6], 1) ? drive_data::le64(data, 20) : UINT64_MAX;
}

void security_Protocols(tDevice* device, driveInformationNVMe* info)
{
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(SECURITY_PROTOCOL_LIST_LENGTH, device->os_info.minimumAlignment);
    // Security protocol 0 with specific field 0 asks for the list of supported protocols. The
    // chain stops at the first failure, and then no encryption support or family name is recorded.
    if (!list || nvme_Security_Receive(device, 0, 0, 0, list.get(), SECURITY_PROTOCOL_LIST_LENGTH) != STATUS_SUCCESS ||
        fill_Security_Protocol_Info(device, &info->securityInfo, list.get()) != STATUS_SUCCESS)
    {
        return;
    }
    const securityProtocolInfo& security = info->securityInfo;
    if (security.tcg)
    {
        info->controllerData.encryptionSupport = ENCRYPTION_SELF_ENCRYPTING;
    }
    for (const char* name : reported_Security_Families(security))
    {
        controller_Feature(info, name);
    }
}

void decode_Namespace(tBytes data, driveInformationNVMe* info)
{
    nvmeNamespaceInformation& ns = info->namespaceData;
    ns.valid = true;
    // Capacity and utilization are counts of logical blocks, so they need logicalBlockSize to
    // become bytes.
    ns.namespaceCapacity = drive_data::le64(data, 8);
    ns.namespaceUtilization = drive_data::le64(data, 16);
    const uint8_t numberOfFormats = data[25];
    const uint8_t formattedSize = data[26];
    unsigned index = static_cast<unsigned>(bits(formattedSize, 3, 0));
    // The format index has four low bits, and two upper bits that count only when more formats are
    // declared than the low bits cover. With numberOfFormats 20 and formattedSize 0x21, the low
    // part is 1, bits 6:5 are 1, and the index is 1 | 1 << 4 = 17.
    if (numberOfFormats > 16)
    {
        index |= static_cast<unsigned>(bits(formattedSize, 6, 5)) << 4;
    }
    // Format descriptors are 4 bytes each from byte 128, so index 17 is read at 196 and the
    // largest index, 63, at 380.
    const uint32_t format = drive_data::le32(data, 128 + 4 * static_cast<size_t>(index));
    // The block size is stored as a power of two: 9 means 512 bytes and 12 means 4096.
    const unsigned dataSizeExponent = static_cast<unsigned>(bits(format, 23, 16));
    // The size by the one rule of a namespace's capacity, the record's: no
    // last LBA where NSZE is 0 or the format names no block size a drive has.
    const tGeometryAnswer capacity =
        namespace_Geometry(drive_data::le64(data, 0), nvme_Block_Size_From_Exponent(dataSizeExponent));
    // namespaceSize takes the last LBA from the answer and means something only while this flag is
    // false.
    ns.namespaceSizeUnknown = !capacity.lastLBAKnown;
    ns.namespaceSize = capacity.lastLBA;
    ns.logicalBlockSize = capacity.logicalBlockSize;
    // Two bits, so 0 to 3, with 0 the best. The report uses the value as an index into its table
    // of names.
    ns.relativePerformance = static_cast<uint8_t>(bits(format, 25, 24));
    copy_Counter(data, 48, ns.nvmCapacity, &ns.nvmCapacityAsDouble);
    memcpy(ns.namespaceGloballyUniqueIdentifier, &data[104], 16);
    // Read big-endian, unlike the numeric fields around it, so that the number prints in the
    // identifier's usual byte order.
    ns.ieeeExtendedUniqueIdentifier = drive_data::be64(data, 120);
    const uint8_t protectionCapabilities = data[28];
    // The type in use, 1 to 3, or 0 when protection is off and no type gets the enabled mark.
    const uint8_t protectionSettings = static_cast<uint8_t>(bits(data[29], 2, 0));
    for (uint8_t type = 1; type <= 3; ++type)
    {
        // Type n is announced by bit n - 1. Capabilities 0x05 with setting 1 give "Protection Type
        // 1 [Enabled]" and "Protection Type 3".
        if (bit(protectionCapabilities, type - 1u))
        {
            char text[MAX_FEATURE_LENGTH] = {};
            snprintf(text, sizeof(text), "Protection Type %u%s", type,
                     protectionSettings == type ? " [Enabled]" : "");
            namespace_Feature(info, text);
        }
    }
    if (bit(data[30], 0))
    {
        namespace_Feature(info, "Namespace Sharing");
    }
}
} // namespace

// Decodes the identify bytes and also sends further commands to the drive where those bytes
// announce support. Failures of these commands are not returned; they only leave fields unset.
// identifyData must hold NVME_IDENTIFY_DATA_LEN bytes, and driveInfo should arrive zeroed, because
// unset fields keep what they held and feature names are added to the existing lists.
[[nodiscard]]
opStatus get_NVMe_Controller_Identify_Data(tDevice* device, driveInformationNVMe* driveInfo,
                                           const uint8_t* identifyData)
{
    if (device == nullptr || driveInfo == nullptr || identifyData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const tBytes data(identifyData, NVME_IDENTIFY_DATA_LEN);
    nvmeControllerInformation& controller = driveInfo->controllerData;
    fill_NVMe_Strings_From_Ctrl_Data(identifyData, controller.modelNumber, controller.serialNumber,
                                     controller.firmwareRevision);
    controller.pciVendorID = drive_data::le16(data, 0);
    controller.pciSubsystemVendorID = drive_data::le16(data, 2);
    // The three bytes are stored lowest first: 0x56, 0x34, 0x12 at 73 to 75 become 0x123456.
    controller.ieeeOUI = static_cast<uint32_t>(data[75]) << 16 | static_cast<uint32_t>(data[74]) << 8 | data[73];
    controller.controllerID = drive_data::le16(data, 78);
    // The version is one little-endian dword at byte 80, so its parts lie in reverse: version
    // 1.4.0 has 0 at 80, 4 at 81 and 1 at 82.
    controller.majorVersion = drive_data::le16(data, 82);
    controller.minorVersion = data[81];
    controller.tertiaryVersion = data[80];
    // The field is zero-based: a stored 0 means one power state.
    controller.numberOfPowerStatesSupported = static_cast<uint8_t>(data[263] + 1);

    if (bit(data[96], 0))
    {
        // Support is recorded before the identifier is read, so it stays true even if the read
        // fails and the identifier remains unset.
        controller.hostIdentifierSupported = true;
        tAlignedBuffer hostIdentifier = make_Zeroed_Aligned_Buffer(HOST_IDENTIFIER_LENGTH, device->os_info.minimumAlignment);
        uint32_t dword0 = 0;
        if (hostIdentifier && get_Feature(device, NVME_FEATURE_HOST_IDENTIFIER, hostIdentifier.get(),
                                          HOST_IDENTIFIER_LENGTH, &dword0) == STATUS_SUCCESS)
        {
            memcpy(controller.hostIdentifier, hostIdentifier.get(), HOST_IDENTIFIER_LENGTH);
            controller.hostIdentifierIs128Bits = bit(dword0, 0);
        }
    }
    memcpy(controller.fguid, &data[112], sizeof(controller.fguid));
    controller.warningCompositeTemperatureThreshold = drive_data::le16(data, 266);
    controller.criticalCompositeTemperatureThreshold = drive_data::le16(data, 268);
    copy_Counter(data, 280, controller.totalNVMCapacity, &controller.totalNVMCapacityAsDouble);
    copy_Counter(data, 296, controller.unallocatedNVMCapacity, &controller.unallocatedNVMCapacityAsDouble);

    const uint16_t adminCommands = drive_data::le16(data, 256);
    // Without the self-test command neither the time nor the log is read, and longDSTTimeMinutes
    // keeps its 0, which the report shows as not supported.
    if (bit(adminCommands, 4))
    {
        controller.longDSTTimeMinutes = drive_data::le16(data, 316);
        self_Test_Log(device, driveInfo);
    }
    if (bit(drive_data::le32(data, 328), 0))
    {
        controller_Feature(driveInfo, "Sanitize");
    }
    controller.maxNumberOfNamespaces = drive_data::le32(data, 516);
    if (bit(data[525], 0))
    {
        controller.volatileWriteCacheSupported = true;
        uint32_t dword0 = 0;
        // This feature has no data buffer: bit 0 of the completion dword is the whole answer.
        if (get_Feature(device, NVME_FEATURE_VOLATILE_WRITE_CACHE, nullptr, 0, &dword0) == STATUS_SUCCESS)
        {
            controller.volatileWriteCacheEnabled = bit(dword0, 0);
        }
        else
        {
            // With the state unreadable, support is withdrawn so that the report does not print
            // "Disabled" for a cache whose state is unknown.
            controller.volatileWriteCacheSupported = false;
        }
    }
    memcpy(controller.nvmSubsystemNVMeQualifiedName, &data[768], 256);
    // The name may fill all 256 bytes without a terminator, so the array needs a 257th element for
    // this one.
    controller.nvmSubsystemNVMeQualifiedName[256] = '\0';
    // Bits 3:1 hold the count, so 0x06 means three slots; bit 0 is a separate flag.
    controller.numberOfFirmwareSlots = static_cast<uint8_t>(bits(data[260], 3, 1));
    if (bit(adminCommands, 0))
    {
        security_Protocols(device, driveInfo);
    }
    // Pairs of bit number and name. A command word of 0x0006 adds "Format NVM" and "Firmware
    // Update".
    constexpr std::pair<unsigned, const char*> ADMIN_FEATURES[] = {
        {1, "Format NVM"},         {2, "Firmware Update"},           {3, "Namespace Management"},
        {4, "Device Self Test"},   {7, "Virtualization Management"}, {9, "Doorbell Buffer Config"}};
    for (const auto& [bitNumber, name] : ADMIN_FEATURES)
    {
        if (bit(adminCommands, bitNumber))
        {
            controller_Feature(driveInfo, name);
        }
    }
    const uint16_t nvmCommands = drive_data::le16(data, 520);
    // These bits come from the controller's data, but their names go to the namespace list.
    constexpr std::pair<unsigned, const char*> NVM_FEATURES[] = {
        {1, "Write Uncorrectable"}, {2, "Dataset Management"}, {3, "Write Zeros"}, {5, "Persistent Reservations"}};
    for (const auto& [bitNumber, name] : NVM_FEATURES)
    {
        if (bit(nvmCommands, bitNumber))
        {
            namespace_Feature(driveInfo, name);
        }
    }
    return STATUS_SUCCESS;
}

// An unreadable log is not an error here: the call still returns success, with smartStatus 2 and
// valid left as it was. Only null arguments fail.
[[nodiscard]] opStatus get_NVMe_Log_Data(tDevice* device, driveInformationNVMe* driveInfo)
{
    if (device == nullptr || driveInfo == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeHealthInformation& health = driveInfo->smartData;
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(HEALTH_LOG_LENGTH, device->os_info.minimumAlignment);
    if (!log || get_Log(device, NVME_LOG_SMART_HEALTH, log.get(), HEALTH_LOG_LENGTH) != STATUS_SUCCESS)
    {
        health.smartStatus = 2;
        return STATUS_SUCCESS;
    }
    const tBytes data(log.get(), HEALTH_LOG_LENGTH);
    health.valid = true;
    // Any critical warning bit makes the status bad. A first byte of 0x08 gives status 1 and also
    // marks the medium read-only.
    health.smartStatus = data[0] != 0 ? 1 : 0;
    health.mediumIsReadOnly = bit(data[0], 3);
    health.compositeTemperatureKelvin = drive_data::le16(data, 1);
    health.compositeTemperatureUnknown = !nvme_Temperature_Is_Reading(health.compositeTemperatureKelvin);
    health.availableSpare = data[3];
    health.availableSpareThreshold = data[4];
    health.percentageUsed = data[5];
    health_Counter(data, 32, health.dataUnitsRead, &health.dataUnitsReadAsDouble, &health.dataUnitsReadUnknown);
    health_Counter(data, 48, health.dataUnitsWritten, &health.dataUnitsWrittenAsDouble,
                   &health.dataUnitsWrittenUnknown);
    health_Counter(data, 128, health.powerOnHours, &health.powerOnHoursAsDouble, &health.powerOnHoursUnknown);
    return STATUS_SUCCESS;
}

// Fills the whole record in a fixed order: controller, namespace, then health log. Success means
// only that the arguments and the identify buffer were good, so callers must check the valid flag
// of each part.
[[nodiscard]] opStatus get_NVMe_Drive_Information(tDevice* device, driveInformationNVMe* driveInfo)
{
    if (device == nullptr || driveInfo == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Every valid flag, feature count and optional value relies on starting from zero, so this
    // must come before any decoding.
    memset(driveInfo, 0, sizeof(*driveInfo));
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(NVME_IDENTIFY_DATA_LEN, device->os_info.minimumAlignment);
    if (!identify)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The last argument selects the structure: 1 is the controller's, which needs no namespace id,
    // and 0 below is the namespace's.
    if (nvme_Identify(device, identify.get(), 0, 1) == STATUS_SUCCESS)
    {
        (void)get_NVMe_Controller_Identify_Data(device, driveInfo, identify.get());  // fails only for null arguments
    }
    // The buffer is used again, so the controller's bytes are cleared before the namespace data
    // arrives.
    memset(identify.get(), 0, NVME_IDENTIFY_DATA_LEN);
    if (nvme_Identify(device, identify.get(), device->drive_info.namespaceID, 0) == STATUS_SUCCESS)
    {
        decode_Namespace(tBytes(identify.get(), NVME_IDENTIFY_DATA_LEN), driveInfo);
    }
    identify.reset();
    // Logs the drive does not give leave their parts of the record unset.
    (void)get_NVMe_Log_Data(device, driveInfo);
    return STATUS_SUCCESS;
}
