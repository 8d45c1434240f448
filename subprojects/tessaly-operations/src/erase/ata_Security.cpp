// ATA security: state, passwords, freeze and the security erase, natively or
// through a translator's ATA device server password security protocol.
#include "ata_Security.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_addresses.h"
#include "ata_log_directory.h"
#include "ata_log_sct.h"
#include "ata_security_cmds.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "destructive_command_scope.h"
#include "scsi_returned_data.h"
#include "device_helpers.h"
#include "host_seams.h"
#include "memory_safety.h"
#include "os_device_services.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "security_protocols.h"
#include "time_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string>

namespace
{
// Byte 35 is the last one set_ATA_Security_Password_In_Buffer fills, so the translator's form
// sends 36 bytes, although the buffer behind it is a whole LEGACY_DRIVE_SEC_SIZE.
constexpr uint32_t SAT_PASSWORD_DATA_LENGTH = 36;
constexpr uint32_t SAT_INFO_LENGTH = 16;
// Covers the translator's commands that are expected to end quickly. The erase itself goes through
// the same sat_Out but with the timeout its caller chose.
constexpr uint32_t SAT_COMMAND_TIMEOUT_SECONDS = 15;
constexpr uint32_t LONGEST_TIMEOUT_SECONDS = 4294967;
constexpr uint32_t SENSE_LENGTH = 252;
// Both limits stand in for the 0xFFFF marker when a time is shown. They are twice the largest
// count below all ones: 32766 * 2 = 65532 minutes and 254 * 2 = 508 minutes.
constexpr uint32_t ERASE_TIME_LIMIT_EXTENDED_SECONDS = 3931920;   // 65532 minutes
constexpr uint32_t ERASE_TIME_LIMIT_SECONDS = 30480;              // 508 minutes

uint16_t identify_Word(const tDevice* device, size_t word)
{
    return identify_View(device).word(word);
}

bool verbose(const tDevice* device)
{
    return device->verbosityLevel > 0;
}

// A caller may pass a passwordLength above the maximum. The cap bounds both the copy into the
// command buffer and the row of asterisks that is printed.
uint8_t used_Length(const ataSecurityPassword& password)
{
    return std::min(password.passwordLength, ATA_SECURITY_MAX_PW_LENGTH);
}

// The zeroed command buffer of a password command: wiped and freed on every
// way out, so no password outlives the command.
class PasswordBuffer
{
public:
    // The size is the same for both command forms, so one class serves the native sector and the
    // shorter translator list. The allocation can fail, so test the object before using get().
    explicit PasswordBuffer(const tDevice* device)
        : buffer_(make_Zeroed_Aligned_Buffer(LEGACY_DRIVE_SEC_SIZE, device->os_info.minimumAlignment))
    {
    }
    ~PasswordBuffer()
    {
        if (buffer_)
        {
            // The destructor body runs before buffer_ is destroyed, so the bytes are wiped while
            // the memory is still owned. A plain memset here could be dropped by the compiler as a
            // store nobody reads.
            explicit_zeroes(buffer_.get(), LEGACY_DRIVE_SEC_SIZE);
        }
    }
    // With copying deleted, one object owns the password bytes and is the one that wipes them.
    PasswordBuffer(const PasswordBuffer&) = delete;
    PasswordBuffer& operator=(const PasswordBuffer&) = delete;
    uint8_t* get() const { return buffer_.get(); }
    explicit operator bool() const { return static_cast<bool>(buffer_); }

private:
    tAlignedBuffer buffer_;
};

opStatus sat_Out(tDevice* device, uint16_t specific, uint8_t* data, uint32_t timeoutSeconds)
{
    // Null data means a command without a parameter list, so the length must be 0 as well. Erase
    // prepare and freeze lock are sent this way.
    return scsi_Security_Protocol_Out(device, SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD, specific, false,
                                      data != nullptr ? SAT_PASSWORD_DATA_LENGTH : 0, data, timeoutSeconds);
}

// One password command in either form.
opStatus password_Command(tDevice* device, bool useSAT, const ataSecurityPassword& password, bool setPassword,
                          opStatus (*ataCommand)(tDevice*, uint8_t*), uint16_t satSpecific)
{
    // The buffer has to outlive the command. It is destroyed after the return expression has been
    // evaluated, so the wipe comes once the command is back, whether it worked or not.
    PasswordBuffer buffer(device);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The last flag decides the byte order of the identifier, so it has to match the form chosen
    // in the next statement. With useSAT the ataCommand pointer is not called; without it
    // satSpecific is not used.
    set_ATA_Security_Password_In_Buffer(buffer.get(), &password, setPassword, false, useSAT);
    return useSAT ? sat_Out(device, satSpecific, buffer.get(), SAT_COMMAND_TIMEOUT_SECONDS)
                  : ataCommand(device, buffer.get());
}

// Derives the state number from three flags: neither enabled nor locked gives 1, or 2 when frozen;
// enabled and locked gives 4; enabled and unlocked gives 5, or 6 when frozen. Other mixes, such as
// enabled, locked and frozen together, leave securityState as it came in.
void compute_Security_State(ataSecurityStatus* status)
{
    const bool e = status->securityEnabled;
    const bool l = status->securityLocked;
    const bool f = status->securityFrozen;
    if (!e && !l)
    {
        status->securityState = f ? 2 : 1;
    }
    else if (e && l && !f)
    {
        status->securityState = 4;
    }
    else if (e && !l)
    {
        status->securityState = f ? 6 : 5;
    }
}

// Minutes from an IDENTIFY erase-time word.
uint16_t erase_Minutes(uint16_t word, bool* extended)
{
    // Bit 15 selects the extended format, where the other 15 bits count units of two minutes. It
    // needs no mask, because doubling pushes it out of the 16-bit result: 0x801E * 2 = 0x1003C,
    // cut to 0x003C, which is 60 minutes.
    if (word & 0x8000)
    {
        *extended = true;
        const uint16_t minutes = static_cast<uint16_t>(word * 2);
        // 0xFFFE comes from a count of all ones, which means longer than the format can express.
        // It becomes 0xFFFF, the marker the printing functions test for.
        return minutes == 0xFFFE ? 0xFFFF : minutes;
    }
    // In the short format the low byte counts units of two minutes: 0x1E gives 60, 0xFE gives 508,
    // and 0xFF gives 0x1FE and so the marker. The extended flag is not cleared here, so a true set
    // by the other erase-time word stays.
    const uint16_t minutes = static_cast<uint16_t>((word & 0xFF) * 2);
    return minutes == 0x1FE ? 0xFFFF : minutes;
}

// Fills the status from the translator's security information. On a failed allocation, a failed
// command or a short answer it returns without touching the status, so the caller sees the values
// it passed in.
void read_Sat_Security_Info(tDevice* device, ataSecurityStatus* status)
{
    tAlignedBuffer info = make_Zeroed_Aligned_Buffer(SAT_INFO_LENGTH, device->os_info.minimumAlignment);
    if (!info || scsi_Security_Protocol_In(device, SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD, ATA_PASSWORD_SECURITY_INFORMATION, false,
                                           SAT_INFO_LENGTH, info.get()) != STATUS_SUCCESS)
    {
        return;
    }
    // The fields run through byte 9: an answer cut before it tells nothing.
    if (!scsi_Field_Returned(scsi_Returned_Data(device, info.get(), SAT_INFO_LENGTH), 0, 10))
    {
        return;
    }
    // Times arrive high byte first, in units of two minutes: bytes 0x00 0x1E give 30 * 2 = 60. An
    // all-ones count doubles to 0xFFFE after the cut to 16 bits and is turned into the 0xFFFF
    // marker, as in erase_Minutes.
    auto time = [&](size_t at) {
        const uint16_t minutes = static_cast<uint16_t>(((info[at] << 8) | info[at + 1]) * 2);
        return minutes == 0xFFFE ? uint16_t {0xFFFF} : minutes;
    };
    status->securityEraseUnitTimeMinutes = time(2);
    status->enhancedSecurityEraseUnitTimeMinutes = time(4);
    status->masterPasswordIdentifier = static_cast<uint16_t>((info[6] << 8) | info[7]);
    status->masterPasswordCapability = (info[8] & 0x01) != 0;
    status->securitySupported = (info[9] & 0x01) != 0;
    status->securityEnabled = (info[9] & 0x02) != 0;
    status->securityLocked = (info[9] & 0x04) != 0;
    status->securityFrozen = (info[9] & 0x08) != 0;
    status->securityCountExpired = (info[9] & 0x10) != 0;
    status->enhancedEraseSupported = (info[9] & 0x20) != 0;
}

// Fills the status from the IDENTIFY data already held in the device structure and sends no
// command. After an operation that changes the security state, that data must be read again first,
// as reread_Security_State does.
void read_Identify_Security_Info(const tDevice* device, ataSecurityStatus* status)
{
    const uint16_t word128 = identify_Word(device, 128);
    // Bit 0 is the supported flag and gates the rest of the security fields. Without it
    // securitySupported is not set, and the run functions end on that.
    if (is_ATA_Identify_Word_Valid(word128) && (word128 & 0x0001))
    {
        status->securitySupported = true;
        status->securityEnabled = (word128 & 0x0002) != 0;
        status->securityLocked = (word128 & 0x0004) != 0;
        status->securityFrozen = (word128 & 0x0008) != 0;
        status->securityCountExpired = (word128 & 0x0010) != 0;
        status->enhancedEraseSupported = (word128 & 0x0020) != 0;
        status->masterPasswordCapability = (word128 & 0x0100) != 0;
        const uint16_t word89 = identify_Word(device, 89);
        // An invalid word leaves the time as it was. In a cleared status that is 0, which the
        // printing functions show as not reported.
        if (is_ATA_Identify_Word_Valid(word89))
        {
            status->securityEraseUnitTimeMinutes = erase_Minutes(word89, &status->extendedTimeFormat);
        }
        const uint16_t word90 = identify_Word(device, 90);
        if (is_ATA_Identify_Word_Valid(word90))
        {
            status->enhancedSecurityEraseUnitTimeMinutes = erase_Minutes(word90, &status->extendedTimeFormat);
        }
        const uint16_t word92 = identify_Word(device, 92);
        if (is_ATA_Identify_Word_Valid(word92))
        {
            status->masterPasswordIdentifier = word92;
        }
    }
    const uint16_t word53 = identify_Word(device, 53);
    const uint16_t word69 = identify_Word(device, 69);
    // Word 53 bit 1 says that words 64 to 70 hold valid data, so word 69 is not trusted without
    // it. This check stands outside the word 128 block, because encryption can be reported without
    // the security feature.
    if (is_ATA_Identify_Word_Valid(word53) && (word53 & 0x0002) && is_ATA_Identify_Word_Valid(word69) &&
        (word69 & 0x1000))
    {
        status->encryptAll = (word69 & 0x0010) != 0;
    }
}

// The Security page (06h) of the IDENTIFY DEVICE data log, when the log
// directory and the log's page list name it: the encryption of all user data
// and whether a restricted sanitize overrides security. Any failure on the
// way leaves the values from IDENTIFY.
void read_Security_Log_Page(tDevice* device, ataSecurityStatus* status)
{
    constexpr uint32_t PAGE_SIZE = 512;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(PAGE_SIZE, device->os_info.minimumAlignment);
    if (!page)
    {
        return;
    }
    // Both data and bytes look into the one buffer that all three reads below refill, so what they
    // show changes with each read. Take values out before the next command.
    const uint8_t* data = page.get();
    const std::span<const uint8_t> bytes(data, PAGE_SIZE);
    // The log directory is asked first, so a drive without the IDENTIFY DEVICE data log is not
    // sent a read for it.
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_DIRECTORY, 0, page.get(), PAGE_SIZE, 0) != STATUS_SUCCESS ||
        ata_Log_Directory_Pages({data, PAGE_SIZE}, ATA_LOG_IDENTIFY_DEVICE_DATA) == 0)
    {
        return;
    }
    // Clearing between reads keeps bytes of the previous page from being taken for the new one if
    // a transfer delivers less than a full page.
    std::memset(page.get(), 0, PAGE_SIZE);
    // Page 0 of this log lists the supported pages. Its own page number in byte 2 must be 0 and
    // its leading revision word must not be, otherwise the content is not treated as that list.
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_IDENTIFY_DEVICE_DATA, 0, page.get(), PAGE_SIZE, 0) != STATUS_SUCCESS ||
        data[2] != 0 || le16_At(bytes, 0) == 0)
    {
        return;
    }
    // Byte 8 counts the entries, which start at byte 9. A count of 3 searches bytes 9 to 11. The
    // limit keeps the search inside the 512-byte buffer.
    const size_t listed = std::min<size_t>(data[8], PAGE_SIZE - 9);
    if (std::find(data + 9, data + 9 + listed, ATA_ID_DATA_LOG_SECURITY) == data + 9 + listed)
    {
        return;
    }
    std::memset(page.get(), 0, PAGE_SIZE);
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_IDENTIFY_DEVICE_DATA, ATA_ID_DATA_LOG_SECURITY, page.get(), PAGE_SIZE, 0) !=
        STATUS_SUCCESS)
    {
        return;
    }
    const uint64_t header = le64_At(bytes, 0);
    const uint64_t settings = le64_At(bytes, 48);
    // Bit 63 marks each of the two quadwords as valid. The header also carries the revision in its
    // low 16 bits and the page number in bits 16 to 23, so an empty page or a different one is
    // turned down here.
    if ((header >> 63) == 0 || (header & 0xFFFF) == 0 || ((header >> 16) & 0xFF) != ATA_ID_DATA_LOG_SECURITY ||
        (settings >> 63) == 0)
    {
        return;
    }
    // From here the log page wins over IDENTIFY: encryptAll is replaced even when the new value is
    // false.
    status->encryptAll = (settings & 0x01) != 0;
    status->restrictedSanitizeOverridesSecurity = (settings & 0x80) != 0;
}

// Prints a time in minutes and ends the line itself. 0 stands for no report and 0xFFFF for longer
// than the format's limit; other values are shown as they are, so 90 comes out as 1 hour and 30
// minutes.
void print_Erase_Time(uint16_t minutes, bool extended)
{
    if (minutes == 0)
    {
        printf("Not reported\n");
        return;
    }
    uint64_t seconds = static_cast<uint64_t>(minutes) * 60;
    if (minutes == 0xFFFF)
    {
        printf(">");
        // The marker is not a real duration, since 0xFFFF * 60 would show 65535 minutes. The
        // format's limit is shown behind the ">" instead.
        seconds = extended ? ERASE_TIME_LIMIT_EXTENDED_SECONDS : ERASE_TIME_LIMIT_SECONDS;
    }
    uint16_t days = 0;
    uint8_t hours = 0;
    uint8_t mins = 0;
    split_Seconds_Into_Time_Parts(seconds, nullptr, &days, &hours, &mins, nullptr);
    print_Time_Parts(nullptr, &days, &hours, &mins, nullptr);
    printf("\n");
}

const char* true_False(bool value)
{
    return value ? "True" : "False";
}

// Which form the password, unlock, disable and freeze operations use.
bool choose_Sat(tDevice* device, bool forceSATValid, bool forceSAT)
{
    // The probe runs before the override is looked at, so its commands reach the device even when
    // forceSATValid makes the answer come from forceSAT.
    const bool probe = is_SAT_ATA_Security_Protocol_Supported(device);
    return forceSATValid ? forceSAT : probe;
}

bool reachable(const tDevice* device, bool useSAT)
{
    // The native form needs an ATA drive. With the security protocol chosen, by probe or by force,
    // the drive type no longer matters.
    return device->drive_info.driveType == ATA_DRIVE || useSAT;
}

// Prints the text and the masked password in verbose mode. The text must not end in a newline,
// because print_ATA_Security_Password finishes the line.
void print_Password_Message(const tDevice* device, const char* text, const ataSecurityPassword& password)
{
    if (verbose(device))
    {
        printf("%s", text);
        print_ATA_Security_Password(&password);
    }
}

void say(const tDevice* device, const char* text)
{
    if (verbose(device))
    {
        printf("%s\n", text);
    }
}

// A unit attention for a power-on or reset in sense data.
bool shows_Host_Reset(uint8_t key, uint8_t asc, uint8_t ascq, bool hostReset)
{
    // The result is either true or the hostReset passed in, so a later call cannot take back a
    // reset an earlier one found. Key 6 with 29h/00h gives true; 29h with another qualifier keeps
    // the earlier answer.
    if ((key & 0x0F) == 0x06 && asc == 0x29)
    {
        return ascq == 0x00 ? true : hostReset;
    }
    return hostReset;
}

// Decodes raw sense data and hands the codes to the overload above, so both sources of sense
// follow one rule.
bool shows_Host_Reset(const uint8_t* sense, uint32_t length, bool hostReset)
{
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
    get_Sense_Key_ASC_ASCQ_FRU(sense, length, &key, &asc, &ascq, &fru);
    return shows_Host_Reset(key, asc, ascq, hostReset);
}

// Brings the status up to date after a command that may have changed it. The refresh has to come
// before get_ATA_Security_Info, which takes the native values from the IDENTIFY copy in the device
// structure and would otherwise see the state from before the command.
void reread_Security_State(tDevice* device, bool useSAT, ataSecurityStatus* status)
{
    if (useSAT)
    {
        constexpr uint32_t ATA_INFORMATION_LENGTH = 572;
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(ATA_INFORMATION_LENGTH, device->os_info.minimumAlignment);
        // The page content is not looked at, and neither a failed allocation nor a failed inquiry
        // stops the re-read.
        if (page)
        {
            (void)scsi_Inquiry(device, page.get(), ATA_INFORMATION_LENGTH, VPD_PAGE_ATA_INFORMATION, true, false);
        }
    }
    (void)ata_Identify(device, device->drive_info.IdentifyData.ata.rawData,
                       sizeof(device->drive_info.IdentifyData.ata.rawData));
    *status = {};
    // The status was cleared just before because the readers leave fields alone when they fail.
    // Old flags would otherwise survive and be taken for the new state.
    get_ATA_Security_Info(device, status, useSAT);
}

void print_Elapsed(const krvtimer_t& timer)
{
    // Whole seconds are shown from one second up, so 61.9 seconds prints as 61. Shorter times go
    // to print_Command_Time in nanoseconds, as they would be shown as zero here.
    const uint64_t seconds = timer_Elapsed_Ns(timer) / 1000000000ULL;
    if (seconds == 0)
    {
        print_Command_Time(timer_Elapsed_Ns(timer));
    }
    else
    {
        print_Seconds_As_Time_Parts(seconds);
    }
    printf("\n\n");
}

void print_Erase_Estimate(const ataSecurityStatus& status, int32_t eraseType)
{
    // The estimate follows the requested erase type, since the drive reports separate times for
    // the normal and the enhanced erase.
    const uint16_t minutes = eraseType == ATA_SECURITY_ERASE_ENHANCED_ERASE
                                 ? status.enhancedSecurityEraseUnitTimeMinutes
                                 : status.securityEraseUnitTimeMinutes;
    if (minutes == 0)
    {
        printf("\n\tThe drive did not report an erase time estimate.\n");
        printf("\tA completion estimate is not available for this drive.\n");
    }
    else
    {
        uint64_t seconds = static_cast<uint64_t>(minutes) * 60;
        // With the marker, the completion time computed below is the earliest one possible, not an
        // estimate. That is why the duration is printed behind a ">".
        const bool lowerBound = minutes == 0xFFFF;
        if (lowerBound)
        {
            printf("\n\tThe drive reported an estimated erase time longer than\n");
            printf(status.extendedTimeFormat ? "\t65532 minutes (max per ATA specification).\n"
                                             : "\t508 minutes (max per ATA specification).\n");
            seconds = status.extendedTimeFormat ? ERASE_TIME_LIMIT_EXTENDED_SECONDS : ERASE_TIME_LIMIT_SECONDS;
        }
        const time_t now = host_Services().wallClock();
        const time_t done = get_Future_Date_And_Time(now, seconds);
        char nowText[CURRENT_TIME_STRING_LENGTH] = {};
        char doneText[CURRENT_TIME_STRING_LENGTH] = {};
        const char* nowShown = get_Current_Time_String(&now, nowText, sizeof(nowText));
        const char* doneShown = get_Current_Time_String(&done, doneText, sizeof(doneText));
        // Either time string may come back null, and passing null to %s is undefined, so an empty
        // text takes its place.
        printf("\n\tCurrent Time: %s\tDrive reported completion time: ", nowShown != nullptr ? nowShown : "");
        if (lowerBound)
        {
            printf(">");
        }
        uint16_t days = 0;
        uint8_t hours = 0;
        uint8_t mins = 0;
        uint8_t secs = 0;
        split_Seconds_Into_Time_Parts(seconds, nullptr, &days, &hours, &mins, &secs);
        print_Time_Parts(nullptr, &days, &hours, &mins, &secs);
        printf("from now.\n");
        printf("\tEstimated completion Time : %s", doneShown != nullptr ? doneShown : "");
    }
    printf("\n\tPlease DO NOT remove power to the drive during the erase\n");
    printf("\tas this will leave it in an uninitialized state with the password set.\n");
    printf("\tIf the power is removed, rerun this test with your utility.\n");
    printf("\tUpon erase completion, the password is automatically cleared.\n\n");
}

// Takes off the drive the password this erase set, whatever the drive's state allows.
void remove_Erase_Password(tDevice* device, bool useSAT, const ataSecurityPassword& password,
                           ataSecurityStatus* status)
{
    // A locked drive has to be unlocked before the password can be disabled. The result of the
    // unlock is ignored, because the state read back afterwards decides which branch below is
    // taken.
    if (status->securityLocked)
    {
        (void)unlock_ATA_Security(device, useSAT, password);
        reread_Security_State(device, useSAT, status);
    }
    if (status->securityEnabled && !status->securityLocked)
    {
        // Disabling takes the same password and the same command form the erase used. A failure is
        // printed regardless of verbosity, since the user is left with a drive that still carries
        // a password.
        if (disable_ATA_Security_Password(device, useSAT, password) == STATUS_SUCCESS)
        {
            printf("\tThe ATA Security password used during erase has been cleared.\n\n");
        }
        else
        {
            printf("\tWARNING!!! Unable to remove the ATA security password used during erase!!\n");
            printf("\tErase password that was used was: ");
            print_ATA_Security_Password(&password);
            // Reached when the drive is still locked after the unlock attempt. A drive that is
            // neither enabled nor locked matches no branch and prints nothing.
            printf("\n");
        }
    }
    else if (status->securityEnabled || status->securityLocked)
    {
        printf("\tWARNING!!! The drive is in a security state where clearing the password is not possible!\n");
        printf("\tPlease power cycle the drive and try clearing the password upon powerup.\n");
        printf("\tErase password that was used was: ");
        print_ATA_Security_Password(&password);
        printf("\n");
    }
}
} // namespace

bool probe_SAT_ATA_Security_Protocol(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(LEGACY_DRIVE_SEC_SIZE, device->os_info.minimumAlignment);
    if (!list || scsi_Security_Protocol_In(device, SECURITY_PROTOCOL_INFORMATION, 0, false, LEGACY_DRIVE_SEC_SIZE,
                                           list.get()) != STATUS_SUCCESS)
    {
        return false;
    }
    // The list of protocols is read only where it came back.
    const std::span<const uint8_t> listed = scsi_Returned_Data(device, list.get(), LEGACY_DRIVE_SEC_SIZE);
    // The length of the list sits in bytes 6 and 7. Without them there is no way to tell how many
    // of the following bytes are protocol numbers.
    if (!scsi_Field_Returned(listed, 6, 2))
    {
        return false;
    }
    const uint32_t length = static_cast<uint32_t>((listed[6] << 8) | listed[7]);
    // The walk ends at the reported length or at the bytes returned, whichever comes first. A
    // length of 3 with a full answer checks bytes 8 to 10; with only 9 bytes returned it checks
    // byte 8 alone.
    const auto end = static_cast<uint32_t>(std::min<size_t>(8 + length, listed.size()));
    for (uint32_t at = 8; at < end; ++at)
    {
        if (listed[at] != SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD)
        {
            continue;
        }
        tAlignedBuffer info = make_Zeroed_Aligned_Buffer(SAT_INFO_LENGTH, device->os_info.minimumAlignment);
        // Being listed is not enough: the protocol must also answer its information request with
        // 0x0E in byte 1, and that byte must have been returned. If not, the walk goes on to the
        // rest of the list.
        if (info && scsi_Security_Protocol_In(device, SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD, ATA_PASSWORD_SECURITY_INFORMATION, false,
                                              SAT_INFO_LENGTH, info.get()) == STATUS_SUCCESS &&
            scsi_Field_Returned(scsi_Returned_Data(device, info.get(), SAT_INFO_LENGTH), 1, 1) && info[1] == 0x0E)
        {
            return true;
        }
    }
    return false;
}

bool is_SAT_ATA_Security_Protocol_Supported(tDevice* device)
{
    // The native IDE interface is answered without sending a command. Code that wants the probe
    // regardless of the interface calls probe_SAT_ATA_Security_Protocol directly.
    if (device == nullptr || device->drive_info.interfaceType == IDE_INTERFACE)
    {
        return false;
    }
    return probe_SAT_ATA_Security_Protocol(device);
}

// Fills the status from one source, adds the log page and then derives the state number. It does
// not clear the status first and reports no error, so pass in a cleared one: after a failed read
// securitySupported then stays unset.
void get_ATA_Security_Info(tDevice* device, ataSecurityStatus* securityStatus, bool useSAT)
{
    if (device == nullptr || securityStatus == nullptr)
    {
        return;
    }
    if (useSAT)
    {
        read_Sat_Security_Info(device, securityStatus);
    }
    else if (device->drive_info.driveType == ATA_DRIVE)
    {
        read_Identify_Security_Info(device, securityStatus);
    }
    // This depends on the drive type and not on useSAT, so an ATA drive behind a translator gets
    // its log page read too. It comes after the first source because it may replace encryptAll.
    if (device->drive_info.driveType == ATA_DRIVE && device->drive_info.ata_Options.generalPurposeLoggingSupported)
    {
        read_Security_Log_Page(device, securityStatus);
    }
    // Must stay last, as it reads the enabled, locked and frozen flags filled in above.
    compute_Security_State(securityStatus);
}

void print_ATA_Security_Info(const ataSecurityStatus* securityStatus, bool satSecurityProtocolSupported)
{
    if (securityStatus == nullptr)
    {
        return;
    }
    printf("\n====ATA Security Information====\n");
    // An unsupported feature ends the report here, so none of the fields below is shown for such a
    // device.
    if (!securityStatus->securitySupported)
    {
        printf("ATA Security is not supported on this device.\n");
        return;
    }
    printf("Security State: %d\n", securityStatus->securityState);
    printf("\tEnabled: %s\n", true_False(securityStatus->securityEnabled));
    printf("\tLocked: %s\n", true_False(securityStatus->securityLocked));
    printf("\tFrozen: %s\n", true_False(securityStatus->securityFrozen));
    printf("\tPassword Attempts Exceeded: %s\n", true_False(securityStatus->securityCountExpired));
    printf("Master Password Capability: %s\n", securityStatus->masterPasswordCapability ? "Maximum" : "High");
    printf("Master Password Identifier: ");
    if (is_ATA_Identify_Word_Valid(securityStatus->masterPasswordIdentifier))
    {
        printf("%u", securityStatus->masterPasswordIdentifier);
        if (securityStatus->masterPasswordIdentifier == 0xFFFE)
        {
            printf(" (may be set to manufacture master password)");
        }
        printf("\n");
    }
    else
    {
        printf("Not supported\n");
    }
    printf("Enhanced Erase Time Estimate: ");
    if (securityStatus->enhancedEraseSupported)
    {
        print_Erase_Time(securityStatus->enhancedSecurityEraseUnitTimeMinutes, securityStatus->extendedTimeFormat);
    }
    else
    {
        printf("Not Supported\n");
    }
    printf("Security Erase Time Estimate: ");
    print_Erase_Time(securityStatus->securityEraseUnitTimeMinutes, securityStatus->extendedTimeFormat);
    printf("All user data is encrypted: %s\n", true_False(securityStatus->encryptAll));
    printf("Restricted Sanitize Overrides ATA Security: %s\n",
           true_False(securityStatus->restrictedSanitizeOverridesSecurity));
    printf("SAT security protocol supported: %s\n", true_False(satSecurityProtocolSupported));
}

void print_ATA_Security_Password(const ataSecurityPassword* password)
{
    if (password == nullptr)
    {
        return;
    }
    const uint8_t length = used_Length(*password);
    if (length == 0)
    {
        printf(" (password is empty)");
    }
    else
    {
        // The password itself is not printed. One asterisk per used byte shows its length, so a
        // password of 8 bytes appears as 8 asterisks.
        printf(" %s", std::string(length, '*').c_str());
    }
    printf(password->passwordType == ATA_PASSWORD_MASTER ? " (Master)\n" : " (User)\n");
}

// Lays out the data block shared by the set, unlock, disable and erase commands. Flags are ORed in
// and unused bytes are left as they are, so the buffer must arrive zeroed and hold at least 36
// bytes.
void set_ATA_Security_Password_In_Buffer(uint8_t* buffer, const ataSecurityPassword* password, bool setPassword,
                                         bool eraseUnit, bool useSAT)
{
    if (buffer == nullptr || password == nullptr)
    {
        return;
    }
    std::memcpy(buffer + 2, password->password, used_Length(*password));
    // The capability bit in byte 1 belongs to setting a password. The erase option in byte 0
    // applies to the native erase alone, because the translator's list keeps other meanings in
    // that byte.
    if (setPassword && password->masterCapability == 1)
    {
        buffer[1] |= 0x01;
    }
    else if (eraseUnit && !useSAT && password->eraseOption == 1)
    {
        buffer[0] |= 0x04;
    }
    if (password->passwordType == ATA_PASSWORD_MASTER)
    {
        buffer[0] |= 0x01;
        if (setPassword)
        {
            // The native form stores the identifier low byte first, the translator's form high
            // byte first. For 0x1234, bytes 34 and 35 become 34h 12h natively and 12h 34h through
            // the translator.
            const uint16_t id = password->masterPasswordIdentifier;
            buffer[34] = static_cast<uint8_t>(useSAT ? id >> 8 : id & 0xFF);
            buffer[35] = static_cast<uint8_t>(useSAT ? id & 0xFF : id >> 8);
        }
    }
}

void set_ATA_Security_Erase_Type_In_Buffer(uint8_t* buffer, int32_t eraseType, bool /*useSAT*/)
{
    // Both forms carry the enhanced request in byte 0 bit 1 (the translator's
    // ERASE UNIT parameter list keeps the identifier in bit 0).
    if (buffer != nullptr && eraseType == ATA_SECURITY_ERASE_ENHANCED_ERASE)
    {
        // ORed in because byte 0 may already hold the master flag: 0x01 becomes 0x03.
        buffer[0] |= 0x02;
    }
}

opStatus set_ATA_Security_Password(tDevice* device, bool useSAT, ataSecurityPassword password)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Passing true for setPassword is what writes the master capability and the identifier. The
    // state of the drive is not checked here; run_Set_ATA_Security_Password does that.
    return password_Command(device, useSAT, password, true, ata_Security_Set_Password, ATA_PASSWORD_SET_PASSWORD);
}

opStatus disable_ATA_Security_Password(tDevice* device, bool useSAT, ataSecurityPassword password)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // With setPassword false, the block carries just the password and whether it is the user or
    // the master one. Capability and identifier stay zero.
    return password_Command(device, useSAT, password, false, ata_Security_Disable_Password, ATA_PASSWORD_DISABLE_PASSWORD);
}

opStatus unlock_ATA_Security(tDevice* device, bool useSAT, ataSecurityPassword password)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    return password_Command(device, useSAT, password, false, ata_Security_Unlock, ATA_PASSWORD_UNLOCK);
}

opStatus start_ATA_Security_Erase(tDevice* device, int32_t eraseType, uint32_t timeoutSeconds, bool useSAT,
                                  ataSecurityPassword password)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The erase data is built before the prepare command goes out. ATA expects the erase unit
    // command directly after erase prepare, so nothing that can fail or send another command
    // belongs between the two.
    PasswordBuffer buffer(device);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    set_ATA_Security_Password_In_Buffer(buffer.get(), &password, false, true, useSAT);
    set_ATA_Security_Erase_Type_In_Buffer(buffer.get(), eraseType, useSAT);
    const opStatus prepare = useSAT ? sat_Out(device, ATA_PASSWORD_ERASE_PREPARE, nullptr, SAT_COMMAND_TIMEOUT_SECONDS)
                                    : ata_Security_Erase_Prepare(device);
    if (prepare != STATUS_SUCCESS)
    {
        // Without an accepted prepare the erase unit command is not sent, and the caller gets the
        // status of the prepare command unchanged.
        return prepare;
    }
    return useSAT ? sat_Out(device, ATA_PASSWORD_ERASE_UNIT, buffer.get(), timeoutSeconds)
                  : ata_Security_Erase_Unit(device, buffer.get(), timeoutSeconds);
}

namespace
{
// What every run of a security operation starts with: the road to the drive
// (ATA commands or the security protocol) and the drive's security state.
// Anything but SUCCESS ends the run with that status.
opStatus begin_Security_Run(tDevice* device, bool forceSATValid, bool forceSAT, const char* unreachableText,
                            bool& useSAT, ataSecurityStatus& status)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Writes the chosen form to the caller, who must use the same one for the command that
    // follows. The status it passes in must be cleared, as get_ATA_Security_Info does not do that.
    useSAT = choose_Sat(device, forceSATValid, forceSAT);
    if (!reachable(device, useSAT))
    {
        // This text is printed at any verbosity. Callers that want silence pass null.
        if (unreachableText != nullptr)
        {
            printf("%s", unreachableText);
        }
        return STATUS_NOT_SUPPORTED;
    }
    get_ATA_Security_Info(device, &status, useSAT);
    if (!status.securitySupported)
    {
        say(device, "Security Feature Not Supported by device.");
        return STATUS_NOT_SUPPORTED;
    }
    return STATUS_SUCCESS;
}
} // namespace

opStatus run_Set_ATA_Security_Password(tDevice* device, bool forceSATValid, bool forceSAT,
                                       ataSecurityPassword password)
{
    bool useSAT = false;
    ataSecurityStatus status {};
    if (const opStatus start = begin_Security_Run(device, forceSATValid, forceSAT, nullptr, useSAT, status);
        start != STATUS_SUCCESS)
    {
        return start;
    }
    // Frozen is tested before locked, so a drive that is both reports STATUS_FROZEN. A drive with
    // security enabled but unlocked passes both tests and is sent the new password.
    if (status.securityFrozen)
    {
        say(device, "Security is Frozen. Cannot set the password.");
        return STATUS_FROZEN;
    }
    if (status.securityLocked)
    {
        say(device, "Security is Locked. Cannot set a password without unlocking or erasing the device (with the "
                    "master password).");
        return STATUS_FAILURE;
    }
    return set_ATA_Security_Password(device, useSAT, password);
}

opStatus run_Unlock_ATA_Security(tDevice* device, bool forceSATValid, bool forceSAT, ataSecurityPassword password)
{
    bool useSAT = false;
    ataSecurityStatus status {};
    if (const opStatus start = begin_Security_Run(device, forceSATValid, forceSAT, "Not an ATA drive or ATA security protocol is not supported\n", useSAT, status);
        start != STATUS_SUCCESS)
    {
        return start;
    }
    // Tested before frozen, so a frozen drive without a password still counts as success: there is
    // nothing to unlock.
    if (!status.securityEnabled)
    {
        say(device, "Security Feature is not enabled. Nothing to do.");
        return STATUS_SUCCESS;
    }
    if (status.securityFrozen)
    {
        say(device, "Security is Frozen. Cannot Unlock the device.");
        return STATUS_FROZEN;
    }
    if (!status.securityLocked)
    {
        printf("ATA security is not locked. Nothing to do.\n");
        return STATUS_SUCCESS;
    }
    // Once the attempt counter has run out the drive refuses further passwords until a power
    // cycle, so no command is sent.
    if (status.securityCountExpired)
    {
        say(device, "Password attempts exceeded. You must power cycle the drive to clear the attempt counter and "
                    "retry the operation.");
        return STATUS_FAILURE;
    }
    print_Password_Message(device, "Attempting to unlock security with password = ", password);
    if (unlock_ATA_Security(device, useSAT, password) != STATUS_SUCCESS)
    {
        print_Password_Message(device, "Unable to unlock drive with password = ", password);
        // The status of the unlock command is replaced by STATUS_UNKNOWN. The disable run reports
        // a failed unlock as STATUS_FAILURE instead, so callers have to treat the two differently.
        return STATUS_UNKNOWN;
    }
    return STATUS_SUCCESS;
}

opStatus run_Disable_ATA_Security_Password(tDevice* device, bool forceSATValid, bool forceSAT,
                                           ataSecurityPassword password)
{
    bool useSAT = false;
    ataSecurityStatus status {};
    if (const opStatus start = begin_Security_Run(device, forceSATValid, forceSAT, nullptr, useSAT, status);
        start != STATUS_SUCCESS)
    {
        return start;
    }
    if (!status.securityEnabled)
    {
        say(device, "Security Feature is not enabled. Nothing to do.");
        return STATUS_SUCCESS;
    }
    if (status.securityFrozen)
    {
        say(device, "Security is Frozen. Cannot disable password.");
        return STATUS_FROZEN;
    }
    // Disabling needs an unlocked drive, so the password given for disabling is tried for the
    // unlock first. The attempt counter matters on this path alone and is checked inside it.
    if (status.securityLocked)
    {
        if (status.securityCountExpired)
        {
            say(device, "Password attempts exceeded. You must power cycle the drive to clear the attempt counter "
                        "and retry the operation.");
            return STATUS_FAILURE;
        }
        print_Password_Message(device, "Attempting to unlock security with password = ", password);
        if (unlock_ATA_Security(device, useSAT, password) != STATUS_SUCCESS)
        {
            print_Password_Message(device, "Unable to unlock drive with password = ", password);
            say(device, "Security is Locked. Cannot disable password.");
            return STATUS_FAILURE;
        }
    }
    return disable_ATA_Security_Password(device, useSAT, password);
}

opStatus run_Freeze_ATA_Security(tDevice* device, bool forceSATValid, bool forceSAT)
{
    bool useSAT = false;
    ataSecurityStatus status {};
    if (const opStatus start = begin_Security_Run(device, forceSATValid, forceSAT, nullptr, useSAT, status);
        start != STATUS_SUCCESS)
    {
        return start;
    }
    // No test for an already frozen drive comes first; the command is sent and its own status is
    // returned.
    return useSAT ? sat_Out(device, ATA_PASSWORD_FREEZE_LOCK, nullptr, SAT_COMMAND_TIMEOUT_SECONDS)
                  : ata_Security_Freeze_Lock(device);
}

opStatus run_ATA_Security_Erase(tDevice* device, int32_t eraseType, bool forceSATValid, bool forceSAT,
                                ataSecurityPassword password)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    bool useSAT = false;
    // Unlike choose_Sat, this keeps an ATA drive on the native commands unless the caller forces
    // the protocol. Another drive type must pass the probe even when the form is forced, as
    // forceSAT is not looked at until later.
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        if (!is_SAT_ATA_Security_Protocol_Supported(device))
        {
            say(device, "ATA Security Erase not supported on this drive");
            return STATUS_NOT_SUPPORTED;
        }
        useSAT = true;
    }
    if (forceSATValid)
    {
        useSAT = forceSAT;
    }
    ataSecurityStatus status {};
    get_ATA_Security_Info(device, &status, useSAT);
    if (!status.securitySupported)
    {
        say(device, "ATA security not supported.");
        return STATUS_NOT_SUPPORTED;
    }
    // These checks come before the file systems are unmounted, so a request that cannot succeed
    // leaves the system as it was. Locked is not among them: a locked drive can be erased with its
    // password.
    if (eraseType == ATA_SECURITY_ERASE_ENHANCED_ERASE && !status.enhancedEraseSupported)
    {
        say(device, "Enhanced ATA security erase is not supported on this drive.");
        return STATUS_NOT_SUPPORTED;
    }
    if (status.securityFrozen)
    {
        say(device, "ATA security is frozen.");
        return STATUS_FROZEN;
    }
    if (status.securityCountExpired)
    {
        say(device, "Password attempts exceeded. You must power cycle the drive to clear the attempt counter and "
                    "retry the operation.");
        return STATUS_FAILURE;
    }
    // The erase runs with every file system of the drive off line; one that
    // stays mounted stops it before a password is set or anything erased.
    DestructiveCommandScope scope(device);
    if (!scope.off_Line())
    {
        return scope.status();
    }
    // Remembers who owns the password. If security was already enabled, the password given must be
    // the existing one, and the cleanup further down leaves it in place.
    const bool passwordSetHere = !status.securityEnabled;
    if (passwordSetHere)
    {
        print_Password_Message(device, "Setting ATA Security password to ", password);
        if (set_ATA_Security_Password(device, useSAT, password) != STATUS_SUCCESS)
        {
            say(device, "Failed to set ATA Security Password. Cannot erase drive.");
            // A drive that took the password anyway must not keep it.
            ataSecurityStatus after {};
            // A failed command does not prove that the password was not stored, so the drive is
            // asked again before anything is removed.
            reread_Security_State(device, useSAT, &after);
            if (after.securityEnabled || after.securityLocked)
            {
                remove_Erase_Password(device, useSAT, password, &after);
            }
            return STATUS_FAILURE;
        }
    }
    if (verbose(device))
    {
        printf("Starting %s", eraseType == ATA_SECURITY_ERASE_ENHANCED_ERASE ? "Enhanced ATA Security Erase using "
                                                                              : "ATA Security Erase using ");
        printf(password.passwordType == ATA_PASSWORD_MASTER ? "Master password: " : "User password: ");
        print_ATA_Security_Password(&password);
        // Uses the status read before the erase, which holds the drive's estimates.
        print_Erase_Estimate(status, eraseType);
    }

    krvtimer_t timer {};
    start_Timer(&timer);
    // The timer spans both the prepare and the erase command and stops right after them, so the
    // checks that follow do not count as erase time.
    opStatus eraseResult = start_ATA_Security_Erase(device, eraseType, LONGEST_TIMEOUT_SECONDS, useSAT, password);
    stop_Timer(&timer);
    if (eraseResult != STATUS_SUCCESS)
    {
        eraseResult = STATUS_FAILURE;
    }

    bool hostReset = false;
    // A reference into the device structure, not a copy. Its registers belong to the erase until
    // the next command, so they are evaluated before the sense request below.
    const ataReturnTFRs& rtfr = device->drive_info.lastCommandRTFRs;
    // The registers are read for the native form only. Status 0x50 together with error 0x01 is
    // taken as a sign of a reset; the sense checks that follow can add to this finding but not
    // withdraw it.
    if (!useSAT && rtfr.status == 0x50)
    {
        hostReset = rtfr.error == 0x01;
    }
    hostReset = shows_Host_Reset(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, hostReset);
    // The sense read afterwards counts only when its codes came back.
    scsiReturnedSense answer;
    // A failed request leaves both the result and hostReset as they stand.
    if (scsi_Request_Returned_Sense(device, false, SENSE_LENGTH, &answer) == STATUS_SUCCESS)
    {
        const senseDataFields& fields = answer.fields;
        hostReset = shows_Host_Reset(fields.senseKey, fields.asc, fields.ascq, hostReset);
        const opStatus senseStatus =
            check_Sense_Key_ASC_ASCQ_And_FRU(device, fields.senseKey, fields.asc, fields.ascq, fields.fru);
        // Sense can turn a success into a failure but not the other way round. STATUS_IN_PROGRESS
        // is let through, and the state read back below then has the final say.
        if (eraseResult == STATUS_SUCCESS && senseStatus != STATUS_SUCCESS && senseStatus != STATUS_IN_PROGRESS)
        {
            eraseResult = STATUS_FAILURE;
        }
        // The stored sense is looked at once more, in case the request has replaced what the erase
        // left there.
        hostReset = shows_Host_Reset(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, hostReset);
    }

    ataSecurityStatus after {};
    reread_Security_State(device, useSAT, &after);
    // Success takes both a good command status and a drive that no longer reports a password. A
    // command that returned success while security is still enabled ends as a failure.
    if (eraseResult == STATUS_SUCCESS && !after.securityEnabled && !after.securityLocked)
    {
        printf("\tATA security erase has completed successfully.\n");
        printf("\tTime to erase was ");
    }
    else
    {
        eraseResult = STATUS_FAILURE;
        printf("\tATA Security erase failed to complete after ");
    }
    // Completes the line begun in either branch above, so nothing may be printed in between.
    print_Elapsed(timer);

    // Limited to a password set by this run. After a reset with a successful erase both flags in
    // after are clear, so the call finds nothing to remove and prints nothing.
    if ((eraseResult != STATUS_SUCCESS || hostReset) && passwordSetHere)
    {
        remove_Erase_Password(device, useSAT, password, &after);
    }
    if (hostReset)
    {
        printf("\tThe host reset the drive during the erase.\n\tEnsure no other applications are trying to "
               "access\n\tthe drive while it is erasing.\n");
    }
    (void)os_Update_Partition_Table(device);
    // The partition table is updated while the scope object still exists. The scope's destructor,
    // which brings back non-blocking mode, runs on this return.
    return eraseResult;
}
