// The erase-method list and its printer.
#include "erase_methods.h"

#include "ata_Security.h"
#include "device_helpers.h"
#include "drive_family.h"
#include "dst_operations.h"
#include "format_unit.h"
#include "generic_command_layer.h"
#include "nvme_format.h"
#include "sanitize.h"
#include "time_utils.h"
#include "write_same.h"

#include <cstdio>
#include <cstring>

namespace
{
// A normal security erase time equal to this value is not taken as minutes. Read literally, 65535
// would become an overwrite estimate of more than 45 days.
constexpr uint16_t TIME_NOT_REPORTABLE = 0xFFFF;
// Bytes per second, not MiB. The two rates serve only when neither the security time nor the
// self-test time gave an estimate.
constexpr double SOLID_STATE_BYTES_PER_SECOND = 472050000.0;
constexpr double HARD_DRIVE_BYTES_PER_SECOND = 157350000.0;
constexpr const char* PASSWORD_WARNING = "Requires setting device password. Password cleared upon success.";
constexpr const char* BIOS_PASSWORD_WARNING = "Use the password set in the BIOS/UEFI or disable it from BIOS/UEFI.";
constexpr const char* UNSTOPPABLE = "Cannot be stopped, even with a power cycle.";

// Appends entries from the front; every member of a written entry is set.
class eraseList
{
public:
    // Clears all MAX_SUPPORTED_ERASE_METHODS slots, so the caller's array must have at least that
    // many. The id is set apart from the zeroing because the printer recognises an empty slot by
    // ERASE_NOT_SUPPORTED alone.
    explicit eraseList(eraseMethod* list) : list_(list)
    {
        for (size_t i = 0; i < MAX_SUPPORTED_ERASE_METHODS; ++i)
        {
            list_[i] = eraseMethod {};
            list_[i].methodId = ERASE_NOT_SUPPORTED;
        }
    }
    // The texts are copied into the entry, so the pointers need to live only for the call. A null
    // warning means no warning. A non-null unavailableNote keeps the method in the list but marks
    // it as not usable. Nothing here sorts by speedOrder, so list order is the order of the calls.
    void add(eEraseMethods id, const char* name, const char* warning, uint8_t speedOrder,
             eSanitizationClass sanitization, const char* unavailableNote = nullptr)
    {
        // A full list drops further entries silently instead of writing past the caller's array.
        if (next_ >= MAX_SUPPORTED_ERASE_METHODS)
        {
            return;
        }
        eraseMethod& entry = list_[next_++];
        entry.methodId = id;
        copy(entry.eraseName, name);
        entry.hasWarning = warning != nullptr;
        copy(entry.eraseWarning, warning != nullptr ? warning : "");
        copy(entry.unavailableNote, unavailableNote != nullptr ? unavailableNote : "");
        entry.speedOrder = speedOrder;
        entry.sanitizationClass = sanitization;
        entry.usable = unavailableNote == nullptr;
    }

private:
    // N is deduced from the destination array, so each field is bounded by its own size: a longer
    // text is cut and still terminated. The "%s" format keeps a percent sign in the text from
    // being read as a conversion.
    template <size_t N> static void copy(char (&field)[N], const char* text)
    {
        std::snprintf(field, N, "%s", text);
    }
    // Borrowed from the caller, who keeps ownership; this class does not free it.
    eraseMethod* list_;
    // Index of the next free slot, which is also the number of entries written so far.
    size_t next_ = 0;
};

// Picks the warning from the drive's write-after-erase requirement. A zeroed record, as left by a
// failed query, gives 0 and so the plain power-cycle warning. Values other than 0, 1 and 4 fall to
// the strictest text, which demands a write. The results are string literals, so they stay valid
// after the return.
const char* write_After_Erase_Warning(int32_t requirement, bool crypto)
{
    switch (requirement)
    {
    case 0:
    case 1:
        return UNSTOPPABLE;
    case 4:
        return crypto ? "PI formatting may require write after crypto erase."
                      : "PI formatting may require write after block erase.";
    default:
        return crypto ? "Cannot be stopped, even with a power cycle. Write after crypto erase required."
                      : "Cannot be stopped, even with a power cycle. Write after block erase required.";
    }
}

// An NVMe drive behind the maker's USB-to-NVMe bridge, where Format NVM
// cannot be issued.
bool behind_Maker_Bridge(const tDevice* device)
{
    const adapterInfo& adapter = device->drive_info.adapter_info;
    return device->drive_info.interfaceType == USB_INTERFACE && is_Maker_USB_Vendor_ID(adapter) &&
           device->drive_info.passThroughHackSet.passthroughType == NVME_PASSTHROUGH_JMICRON;
}

// The capacity of a drive whose capacity is unknown gives no estimate: the
// value stays what the self-test and security times gave.
void overwrite_Estimate(tDevice* device, uint32_t* overwriteMinutes)
{
    // Both parts start at zero because the call's result is ignored: if the query fills in
    // nothing, the self-test counts as 0 minutes and changes nothing below.
    uint8_t hours = 0;
    uint8_t minutes = 0;
    (void)get_Long_DST_Time(device, &hours, &minutes);
    const uint32_t selfTest = static_cast<uint32_t>(hours) * 60 + minutes;
    // The longer time wins. With 120 minutes from the security data and a self-test of 2 h 30 min,
    // selfTest is 150 and the estimate rises to 150.
    if (selfTest > *overwriteMinutes)
    {
        *overwriteMinutes = selfTest;
    }
    // Capacity is the last resort, used when both drive-reported times are zero. One reported
    // minute is enough to skip it.
    if (*overwriteMinutes == 0 && !capacity_Unknown(device))
    {
        const uint64_t maxLBA = device->drive_info.deviceMaxLBA;
        const uint64_t blockSize = device->drive_info.deviceBlockSize;
        // The byte count in double precision: no 64-bit product to overflow.
        const double bytes = static_cast<double>(blockSize) * static_cast<double>(maxLBA);
        const double rate = is_Solid_State_Media(device) ? SOLID_STATE_BYTES_PER_SECOND : HARD_DRIVE_BYTES_PER_SECOND;
        // For 512-byte blocks and a maxLBA of 1953525167, bytes is about 1.0002e12. A hard drive
        // gives 105.9, stored as 105 minutes; solid state gives 35.3, stored as 35. The clamp that
        // follows is needed because converting a double too large for uint32_t is undefined
        // behaviour.
        const double estimate = bytes / rate / 60.0;
        *overwriteMinutes = estimate >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(estimate);
    }
}
} // namespace

// Queries the drive first, then adds entries from the fast methods to the slow ones, since the
// printer shows them in array order. Several methods have two possible places, chosen by media
// type or reported time, and the conditions are paired so that each is added once at most.
// overwriteMinutes may be null when no estimate is wanted. Past the argument check the result is
// success, even if the list stays empty.
opStatus get_Supported_Erase_Methods(tDevice* device, eraseMethod* list, uint32_t* overwriteMinutes)
{
    if (device == nullptr || list == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Write same and overwrite run over the LBAs up to the last one: a drive
    // whose capacity could not be read is offered neither.
    const bool capacityKnown = !capacity_Unknown(device);
    uint64_t largestWriteSame = 0;
    // The && order matters: with an unknown capacity the query is not made, so deviceMaxLBA is not
    // used as the end of its range.
    const bool writeSame =
        capacityKnown && is_Write_Same_Supported(device, 0, device->drive_info.deviceMaxLBA, &largestWriteSame);
    const bool formatUnit = is_Format_Unit_Supported(device, nullptr);
    if (overwriteMinutes != nullptr)
    {
        *overwriteMinutes = 0;
    }
    sanitizeFeaturesSupported sanitize {};
    ataSecurityStatus security {};
    nvmeFormatSupport nvmeFormat {};
    writeAfterErase requirements {};
    // Constructing this clears the caller's list, so entries from an earlier call do not survive
    // even when the queries below find nothing.
    eraseList entries(list);

    // A query that fails leaves its record zeroed and adds nothing.
    (void)read_Sanitize_Capabilities(device, &sanitize);
    get_ATA_Security_Info(device, &security, is_SAT_ATA_Security_Protocol_Supported(device));
    (void)get_NVMe_Format_Support(device, &nvmeFormat);
    (void)read_Erase_Write_Requirements(device, &requirements);

    const bool scsi = device->drive_info.driveType == SCSI_DRIVE;
    const bool nvme = device->drive_info.driveType == NVME_DRIVE;
    const bool solidState = is_Solid_State_Media(device);
    const bool makerBridge = behind_Maker_Bridge(device);
    if (sanitize.cryptoErase)
    {
        entries.add(ERASE_SANITIZE_CRYPTO, "Sanitize Crypto Erase",
                    write_After_Erase_Warning(requirements.cryptoEraseRequirement, true), 0, SANITIZATION_PURGE);
    }
    if (sanitize.blockErase)
    {
        entries.add(ERASE_SANITIZE_BLOCK, "Sanitize Block Erase",
                    write_After_Erase_Warning(requirements.blockEraseRequirement, false), 1, SANITIZATION_PURGE);
    }
    // Format Unit goes here for solid-state media and after the sanitize overwrite for other
    // media. The later test uses the negation of this flag, which prevents a second entry.
    const bool fastFormatUnit = formatUnit && scsi && solidState;
    if (fastFormatUnit)
    {
        entries.add(ERASE_FORMAT_UNIT, "Format Unit", "If interrupted, must be restarted from the beginning.", 2,
                    SANITIZATION_CLEAR);
    }
    const bool nvmFormat = nvme && nvmeFormat.formatCommandSupported;
    if (nvmFormat && nvmeFormat.cryptoEraseSupported)
    {
        entries.add(ERASE_NVM_FORMAT_CRYPTO_SECURE_ERASE, "NVM Format: Crypto Erase", nullptr, 0,
                    SANITIZATION_CLEAR_POSSIBLE_PURGE,
                    makerBridge ? "NVM Format: Crypto Erase is not supported on this OS" : nullptr);
    }
    // Shared by both places where User Data Erase can be added, so the note does not depend on the
    // media type.
    const char* userEraseNote = makerBridge ? "NVM Format: User Data Erase is not supported on this OS" : nullptr;
    const bool fastNvmFormat = nvmFormat && solidState;
    if (fastNvmFormat)
    {
        entries.add(ERASE_NVM_FORMAT_USER_SECURE_ERASE, "NVM Format: User Data Erase", nullptr, 1, SANITIZATION_CLEAR,
                    userEraseNote);
    }
    const char* enhancedWarning = security.securityEnabled ? BIOS_PASSWORD_WARNING : PASSWORD_WARNING;
    // An enhanced erase reported as exactly 2 minutes is listed ahead of the overwriting methods.
    // The flag is tested again in the security block so that the enhanced erase is not listed
    // twice.
    const bool fastEnhanced = security.enhancedEraseSupported && security.enhancedSecurityEraseUnitTimeMinutes == 2;
    if (fastEnhanced)
    {
        entries.add(ERASE_ATA_SECURITY_ENHANCED, "ATA Enhanced Security Erase", enhancedWarning, 5,
                    SANITIZATION_PURGE);
    }
    if (sanitize.overwrite)
    {
        entries.add(ERASE_SANITIZE_OVERWRITE, "Sanitize Overwrite Erase", UNSTOPPABLE, 7, SANITIZATION_PURGE);
    }
    if (formatUnit && scsi && !fastFormatUnit)
    {
        entries.add(ERASE_FORMAT_UNIT, "Format Unit", "If interupted, must be restarted from the beginning.", 8,
                    SANITIZATION_CLEAR);
    }
    if (nvmFormat && !fastNvmFormat)
    {
        entries.add(ERASE_NVM_FORMAT_USER_SECURE_ERASE, "NVM Format: User Data Erase", nullptr, 8, SANITIZATION_CLEAR,
                    userEraseNote);
    }
    if (writeSame)
    {
        entries.add(ERASE_WRITE_SAME, "Write Same Erase", "Host may abort erase with disc access.", 9,
                    SANITIZATION_CLEAR);
    }
    // Orders the two security erases by reported time. Enhanced 2 and normal 120: enhanced is
    // already listed, so only normal is added. Enhanced 100 and normal 120: enhanced comes first.
    // Enhanced 200 and normal 120: normal comes first. Equal times put enhanced first.
    if (security.securitySupported)
    {
        const uint16_t normalTime = security.securityEraseUnitTimeMinutes;
        const uint16_t enhancedTime = security.enhancedSecurityEraseUnitTimeMinutes;
        if (fastEnhanced)
        {
            entries.add(ERASE_ATA_SECURITY_NORMAL, "ATA Security Erase", PASSWORD_WARNING, 11, SANITIZATION_CLEAR);
        }
        else if (security.enhancedEraseSupported && enhancedTime <= normalTime)
        {
            entries.add(ERASE_ATA_SECURITY_ENHANCED, "ATA Enhanced Security Erase", enhancedWarning, 10,
                        SANITIZATION_PURGE);
            entries.add(ERASE_ATA_SECURITY_NORMAL, "ATA Security Erase", PASSWORD_WARNING, 11, SANITIZATION_CLEAR);
        }
        else
        {
            entries.add(ERASE_ATA_SECURITY_NORMAL, "ATA Security Erase", PASSWORD_WARNING, 11, SANITIZATION_CLEAR);
            if (security.enhancedEraseSupported)
            {
                entries.add(ERASE_ATA_SECURITY_ENHANCED, "ATA Enhanced Security Erase", PASSWORD_WARNING, 12,
                            SANITIZATION_PURGE);
            }
        }
        if (overwriteMinutes != nullptr && *overwriteMinutes == 0 && normalTime != TIME_NOT_REPORTABLE)
        {
            *overwriteMinutes = normalTime;
        }
    }
    if (capacityKnown)
    {
        entries.add(ERASE_OVERWRITE, "Overwrite Erase", nullptr, 13, SANITIZATION_CLEAR);
    }
    // Has to follow the security block: the estimate starts from the time stored there, may raise
    // it to the self-test time, and turns to capacity only if it is still zero.
    if (overwriteMinutes != nullptr)
    {
        overwrite_Estimate(device, overwriteMinutes);
    }
    return STATUS_SUCCESS;
}

// Prints the legend, then the list if there is one, then the time if there is one; either pointer
// may be null. The list must have MAX_SUPPORTED_ERASE_METHODS entries, because all of them are
// visited.
opStatus print_Supported_Erase_Methods(tDevice*, const eraseMethod* list, const uint32_t* overwriteMinutes)
{
    static const char* const LEGEND[] = {
        "Data sanitization capabilities:",
        "\tRecommendation - Restore the MaxLBA of the device prior to any erase in",
        "\t                 order to allow the drive to erase all user addressable",
        "\t                 sectors. For ATA devices this means restoring ",
        "\t                 HPA + DCO / AMAC to restore the maxLBA.",
        "\t                 Restoring the MaxLBA also allows full verification of",
        "\t                 all user addressable space on the device without a",
        "\t                 limitation from a lower maxLBA.",
        "\tClear - Logical techniques are applied to all addressable storage",
        "\t        locations, protecting against simple, non-invasive data",
        "\t        recovery techniques.",
        "\tClear, Possible Purge - Cryptographic erase is a purge if the vendor",
        "\t        implementation meets the requirements in IEEE 2883-2022.",
        "\tPurge - Logical techniques that target user data, overprovisioning,",
        "\t        unused space, and bad blocks rendering data recovery infeasible",
        "\t        even with state-of-the-art laboratory techniques.",
        "\nErase Methods supported by this drive (listed fastest to slowest):",
    };
    // Indexed by sanitizationClass, so the order of the texts must match the numeric values 0 to 3
    // of that enumeration.
    static const char* const CLASS_TEXT[] = {"Unknown", "Clear", "Clear, Possible Purge", "Purge"};
    for (const char* line : LEGEND)
    {
        printf("%s\n", line);
    }
    bool cryptoListed = false;
    bool blockListed = false;
    if (list != nullptr)
    {
        for (uint32_t number = 1; number <= MAX_SUPPORTED_ERASE_METHODS; ++number)
        {
            const eraseMethod& entry = list[number - 1];
            // Skips instead of stopping, so a gap does not hide later entries. The printed number
            // stays the array index plus one, even after a gap.
            if (entry.methodId == ERASE_NOT_SUPPORTED)
            {
                continue;
            }
            char classText[ERASE_SANITIZATION_CAPABILITIES_STR_LEN] = {};
            // Guards the table index. A class outside 0 to 3 leaves classText empty and prints as
            // "()".
            if (entry.sanitizationClass >= 0 && entry.sanitizationClass <= 3)
            {
                std::snprintf(classText, sizeof(classText), "%s", CLASS_TEXT[entry.sanitizationClass]);
            }
            if (entry.hasWarning)
            {
                // The casts are required: a "*" field width takes an int argument.
                printf("%2u %-*s (%s)\n\tNOTE: %-*s\n", number, static_cast<int>(MAX_ERASE_NAME_LENGTH),
                       entry.eraseName, classText, static_cast<int>(MAX_ERASE_WARNING_LENGTH), entry.eraseWarning);
            }
            else
            {
                printf("%2u %-*s (%s)\n\n", number, static_cast<int>(MAX_ERASE_NAME_LENGTH), entry.eraseName,
                       classText);
            }
            if (!entry.usable)
            {
                printf("        %s\n\n", entry.unavailableNote);
            }
            // Remembers which quick kinds were listed, because their remarks are printed after the
            // time estimate, once for the whole list.
            switch (entry.methodId)
            {
            case ERASE_SANITIZE_CRYPTO:
            case ERASE_TCG_REVERT:
            case ERASE_TCG_SANITIZE_CRYPTO:
            case ERASE_NVM_FORMAT_CRYPTO_SECURE_ERASE:
                cryptoListed = true;
                break;
            case ERASE_SANITIZE_BLOCK:
                blockListed = true;
                break;
            default:
                break;
            }
        }
    }
    if (overwriteMinutes != nullptr)
    {
        uint16_t days = 0;
        uint8_t hours = 0;
        uint8_t minutes = 0;
        uint8_t seconds = 0;
        // Widened to 64 bits before multiplying, since minutes times 60 can exceed 32 bits. An
        // estimate of 105 minutes becomes 6300 seconds, or 1 hour 45 minutes.
        split_Seconds_Into_Time_Parts(static_cast<uint64_t>(*overwriteMinutes) * 60, nullptr, &days, &hours,
                                      &minutes, &seconds);
        printf("The minimum time to overwrite erase this drive is approximately:\n\t");
        print_Time_Parts(nullptr, &days, &hours, &minutes, &seconds);
        printf("\n");
        printf("The actual time to erase may take longer.\n");
        if (cryptoListed)
        {
            printf("Cryptographic erase completes in seconds.\n");
        }
        if (blockListed)
        {
            printf("Blockerase should also complete in under a minute.\n");
        }
        printf("\n");
    }
    return STATUS_SUCCESS;
}
