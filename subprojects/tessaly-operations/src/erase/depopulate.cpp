// Storage-element depopulation and repopulation for ATA and SCSI drives.
#include "depopulate.h"

#include "ata_cmds.h"
#include "ata_log_addresses.h"
#include "ata_log_sct.h"
#include "ata_sanitize_zone_cmds.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "destructive_command_scope.h"
#include "scsi_returned_data.h"
#include "scsi_cmds.h"
#include "scsi_opcodes.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "scsi_service_actions.h"
#include "scsi_vpd_pages.h"
#include "time_utils.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

namespace
{
// Lists the physical elements of a drive, takes one out of use or restores them, and follows the
// drive while it works. The perform functions check support, announce the expected time, send the
// command through change_Elements, then either explain a failure or poll until the run ends. ATA
// and SCSI take separate roads with opposite byte orders but fill the same structures and states.
// The functions share the device, including the sense data of its last command, which the SCSI
// failure texts depend on, so nothing else may be sent before it is read.
constexpr uint32_t DESCRIPTOR_LENGTH = 32;
constexpr uint32_t HEADER_LENGTH = 32;
constexpr uint32_t BLOCK = 512;
constexpr uint32_t POLL_SECONDS = 15;
// Lies above any real percentage, so readers recognise it by testing for more than 100.
constexpr uint8_t PROGRESS_NOT_AVAILABLE = 255;
// A qword of the IDENTIFY DEVICE data log counts only when its top bit is set; test this before
// using the other bits.
constexpr uint64_t QWORD_VALID = UINT64_C(1) << 63;

bool is_Ata(const tDevice* device)
{
    return device->drive_info.driveType == ATA_DRIVE;
}
bool is_Scsi(const tDevice* device)
{
    return device->drive_info.driveType == SCSI_DRIVE;
}

// The element status data: header and descriptors, filter 0, report type 0,
// starting element 0. returned: the bytes of it that came back (an ATA
// answer shorter than asked already fails on its own road).
opStatus read_Element_Status(tDevice* device, uint8_t* buffer, uint32_t length, std::span<const uint8_t>* returned)
{
    *returned = {};
    if (is_Ata(device))
    {
        // The span covers the whole buffer even when the command failed, so callers must look at
        // the status before the bytes.
        const opStatus status = ata_Get_Physical_Element_Status(device, 0, 0, 0, buffer, length);
        *returned = std::span<const uint8_t>(buffer, length);
        return status;
    }
    if (is_Scsi(device))
    {
        const opStatus status = scsi_Get_Physical_Element_Status(device, 0, length, 0, 0, buffer);
        *returned = scsi_Returned_Data(device, buffer, length);
        return status;
    }
    return STATUS_NOT_SUPPORTED;
}

tAlignedBuffer zeroed_Buffer(const tDevice* device, size_t length)
{
    return make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
}

// One page of the IDENTIFY DEVICE data log whose header names it; empty
// when it cannot be read or does not name itself.
std::vector<uint8_t> identify_Data_Page(tDevice* device, uint8_t page)
{
    tAlignedBuffer buffer = zeroed_Buffer(device, BLOCK);
    if (!buffer || send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_IDENTIFY_DEVICE_DATA, page, buffer.get(), BLOCK, 0) !=
                       STATUS_SUCCESS)
    {
        return {};
    }
    const uint64_t header = get_Le(std::span<const uint8_t>(buffer.get(), BLOCK), 0, 8);
    // Bits 16 to 23 of the header hold the page number. For page 8 a header of 0x8000000000080001
    // passes, while the same header is refused when page 3 was asked for.
    if ((header & QWORD_VALID) == 0 || ((header >> 16) & 0xFF) != page)
    {
        return {};
    }
    return std::vector<uint8_t>(buffer.get(), buffer.get() + BLOCK);
}

uint64_t qword_At(const std::vector<uint8_t>& page, size_t offset)
{
    // The offset is in bytes and the value is little-endian. Callers make sure that the page is
    // not empty first.
    return get_Le(page, offset, 8);
}

// ATA: the depopulation time of the Supported Capabilities page.
uint64_t ata_Depopulation_Time(const std::vector<uint8_t>& capabilities)
{
    const uint64_t time = qword_At(capabilities, 160);
    // The valid bit is no part of the number: 0x8000000000000E10 gives 3600. UINT64_MAX stands for
    // a time that was not reported.
    return (time & QWORD_VALID) != 0 ? time & ~QWORD_VALID : UINT64_MAX;
}

// Gives UINT64_MAX on each failure, the same mark as the ATA reader, so that time_Reported can
// judge both.
uint64_t scsi_Depopulation_Time(tDevice* device)
{
    tAlignedBuffer page = zeroed_Buffer(device, 64);
    // The depopulation time, bytes 12-15: not reported unless it came back
    // in the page asked for.
    scsiPageView view {};
    if (!page ||
        scsi_Inquiry(device, page.get(), 64, VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS, true, false) != STATUS_SUCCESS ||
        scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), 64), VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS,
                           &view) != STATUS_SUCCESS ||
        !scsi_Field_Returned(view.page, 12, 4))
    {
        return UINT64_MAX;
    }
    return decode_Block_Device_Characteristics(view.page).depopulationTime;
}

bool scsi_Service_Action_Supported(tDevice* device, uint16_t serviceAction)
{
    scsiOperationCodeInfoRequest request {};
    request.operationCode = SCSI_SERVICE_ACTION_IN_16;
    // The service actions asked about here share one operation code, so the request must also
    // carry the service action and mark it valid.
    request.serviceActionValid = 1;
    request.serviceAction = serviceAction;
    // Only the answer 3 counts as support; every other answer is taken as a no.
    return is_SCSI_Operation_Code_Supported(device, &request) == 3;
}

// Selects the support question for feature_Supported. The command to send is chosen separately, by
// ElementChange.
enum class Variant
{
    Depopulate,
    Repopulate,
    ModifyZones
};

// time may be null when the caller does not need it, which on SCSI also saves an inquiry. On ATA
// it is filled before the feature bits are tested, so it can hold a value even when the result is
// false; on SCSI it is written only when the feature is supported.
bool feature_Supported(tDevice* device, Variant variant, uint64_t* time)
{
    if (device == nullptr)
    {
        return false;
    }
    if (is_Ata(device))
    {
        const std::vector<uint8_t> capabilities = identify_Data_Page(device, ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES);
        if (capabilities.empty())
        {
            return false;
        }
        if (time != nullptr)
        {
            *time = ata_Depopulation_Time(capabilities);
        }
        const uint64_t features = qword_At(capabilities, 152);
        // Zone modification is let through without this valid bit because its answer comes from a
        // different page, tested below.
        if ((features & QWORD_VALID) == 0 && variant != Variant::ModifyZones)
        {
            return false;
        }
        switch (variant)
        {
        case Variant::Depopulate:
            // Both low bits are required: 0x1 or 0x2 alone gives false, 0x3 gives true.
            return (features & 0x3) == 0x3;
        case Variant::Repopulate:
            return (features & 0x4) != 0;
        case Variant::ModifyZones:
        {
            const std::vector<uint8_t> zoned = identify_Data_Page(device, ATA_ID_DATA_LOG_ZONED_DEVICE_INFORMATION);
            // A page that could not be read becomes 0, which then fails the valid bit test.
            const uint64_t zoneFeatures = zoned.empty() ? 0 : qword_At(zoned, 8);
            return (zoneFeatures & QWORD_VALID) != 0 && (zoneFeatures & 0x2) != 0;
        }
        }
        return false;
    }
    if (is_Scsi(device))
    {
        bool supported = false;
        switch (variant)
        {
        case Variant::Depopulate:
            // Both service actions are needed, one to list the elements and one to remove an
            // element. The second question is not sent when the first is answered with no.
            supported = scsi_Service_Action_Supported(device, SCSI_SA_GET_PHYSICAL_ELEMENT_STATUS) &&
                        scsi_Service_Action_Supported(device, SCSI_SA_REMOVE_ELEMENT_AND_TRUNCATE);
            break;
        case Variant::Repopulate:
            supported = scsi_Service_Action_Supported(device, SCSI_SA_GET_PHYSICAL_ELEMENT_STATUS) &&
                        scsi_Service_Action_Supported(device, SCSI_SA_RESTORE_ELEMENTS_AND_REBUILD);
            break;
        case Variant::ModifyZones:
            supported = scsi_Service_Action_Supported(device, SCSI_SA_GET_PHYSICAL_ELEMENT_STATUS) &&
                        scsi_Service_Action_Supported(device, SCSI_SA_REMOVE_ELEMENT_AND_MODIFY_ZONES);
            break;
        }
        if (supported && time != nullptr)
        {
            *time = scsi_Depopulation_Time(device);
        }
        return supported;
    }
    return false;
}

// The element list of the drive: the count, then the list; empty on any failure.
opStatus read_Element_List(tDevice* device, std::vector<physicalElement>& elements)
{
    uint32_t count = 0;
    const opStatus counted = get_Number_Of_Physical_Element_Descriptors(device, &count);
    // A drive that reports zero elements gives success with the list left as it was, so success
    // alone does not mean there is something to look at.
    if (counted != STATUS_SUCCESS || count == 0)
    {
        return counted;
    }
    // Zeroed first, because the drive may return fewer descriptors than it counted. The entries
    // left over then have health 0, which matches none of the health values looked for in this
    // code.
    elements.assign(count, physicalElement {});
    if (get_Physical_Element_Descriptors(device, count, elements.data()) != STATUS_SUCCESS)
    {
        elements.clear();
        return STATUS_FAILURE;
    }
    return STATUS_SUCCESS;
}

// Sense key, additional code and qualifier compared as one value. All three must agree: 02/04/24
// and 02/04/25 differ only in the qualifier but are different runs.
struct SenseTriple
{
    uint8_t key;
    uint8_t asc;
    uint8_t ascq;
    bool operator==(const SenseTriple&) const = default;
};
// In SCSI, sense key 2 is NOT READY, 3 is MEDIUM ERROR and 5 is ILLEGAL REQUEST. The ATA road uses
// the same triples, so one set of constants serves both.
constexpr SenseTriple DEPOPULATING {0x02, 0x04, 0x24};
constexpr SenseTriple REPOPULATING {0x02, 0x04, 0x25};
constexpr SenseTriple MICROCODE_ACTIVATION {0x02, 0x04, 0x1E};
constexpr SenseTriple INVALID_FIELD {0x05, 0x24, 0x00};
constexpr SenseTriple SEQUENCE_ERROR {0x05, 0x2C, 0x00};
constexpr SenseTriple DEPOPULATION_FAILED {0x03, 0x31, 0x04};
constexpr SenseTriple REPOPULATION_FAILED {0x03, 0x31, 0x05};

// REQUEST SENSE DATA EXT; false when it fails.
bool ata_Sense(tDevice* device, SenseTriple& sense)
{
    return ata_Request_Sense_Data(device, &sense.key, &sense.asc, &sense.ascq) == STATUS_SUCCESS;
}

// Decodes the sense data already stored in the device and sends nothing, unlike ata_Sense. It must
// run before another command replaces that data.
SenseTriple last_Scsi_Sense(tDevice* device)
{
    senseDataFields fields {};
    get_Sense_Data_Fields(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &fields);
    return {fields.senseKey, fields.asc, fields.ascq};
}

// Looks in two places: first the sense data, which names the run directly, then the health byte of
// each element. It writes state only on a match and relies on get_Depopulate_Progress to have set
// the starting values.
opStatus ata_Progress(tDevice* device, depopulationState* state, double* progress)
{
    SenseTriple sense {};
    if (ata_Sense(device, sense))
    {
        struct Row
        {
            SenseTriple sense;
            depopulationState state;
            double progress;
            opStatus status;
        };
        // The two failed rows set the state and also return a status other than success. A failure
        // found through the element health further down returns success, so callers must look at
        // the state as well as the status.
        static constexpr Row ROWS[] = {
            {DEPOPULATING, DEPOP_IN_PROGRESS, PROGRESS_NOT_AVAILABLE, STATUS_SUCCESS},
            {REPOPULATING, DEPOP_REPOP_IN_PROGRESS, PROGRESS_NOT_AVAILABLE, STATUS_SUCCESS},
            {MICROCODE_ACTIVATION, DEPOP_MICROCODE_NEEDS_ACTIVATION, 0, STATUS_SUCCESS},
            {INVALID_FIELD, DEPOP_INVALID_FIELD, 0, STATUS_SUCCESS},
            {DEPOPULATION_FAILED, DEPOP_FAILED, 0, STATUS_NOT_SUPPORTED},
            {REPOPULATION_FAILED, DEPOP_REPOP_FAILED, 0, STATUS_NOT_SUPPORTED},
        };
        for (const Row& row : ROWS)
        {
            if (row.sense == sense)
            {
                *state = row.state;
                if (progress != nullptr)
                {
                    *progress = row.progress;
                }
                return row.status;
            }
        }
    }
    // Reached when the sense data could not be read or matches no row. With no elements the state
    // stays at not in progress and the result is success.
    uint32_t count = 0;
    const opStatus counted = get_Number_Of_Physical_Element_Descriptors(device, &count);
    if (counted != STATUS_SUCCESS || count == 0)
    {
        return counted;
    }
    std::vector<physicalElement> elements(count);
    if (get_Physical_Element_Descriptors(device, count, elements.data()) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    struct HealthRow
    {
        uint8_t health;
        depopulationState state;
        double progress;
    };
    // The order of the elements decides, not the order of these rows. If the first element has
    // 0xFD and the second 0xFE, the answer is DEPOP_FAILED, since the search ends at the first
    // element that matches.
    static constexpr HealthRow HEALTH[] = {
        {0xFE, DEPOP_IN_PROGRESS, PROGRESS_NOT_AVAILABLE},
        {0xFC, DEPOP_REPOP_IN_PROGRESS, PROGRESS_NOT_AVAILABLE},
        {0xFD, DEPOP_FAILED, 0},
        {0xFB, DEPOP_REPOP_FAILED, 0},
    };
    for (const physicalElement& element : elements)
    {
        for (const HealthRow& row : HEALTH)
        {
            if (element.elementHealth == row.health)
            {
                *state = row.state;
                if (progress != nullptr)
                {
                    *progress = row.progress;
                }
                return STATUS_SUCCESS;
            }
        }
    }
    // No element shows a run or a failed one, so the state keeps its starting value of not in
    // progress.
    return STATUS_SUCCESS;
}

// Relies on the sense data alone and never reads the element list. Once that data has been read
// the result is success, even for a failed run, so the outcome is in the state.
opStatus scsi_Progress(tDevice* device, depopulationState* state, double* progress)
{
    scsiReturnedSense answer;
    if (scsi_Request_Returned_Sense(device, true, SPC3_SENSE_LEN, &answer) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    const senseDataFields& fields = answer.fields;
    const SenseTriple triple {fields.senseKey, fields.asc, fields.ascq};
    double percent = 0;
    if (triple == DEPOPULATING || triple == REPOPULATING)
    {
        *state = triple == DEPOPULATING ? DEPOP_IN_PROGRESS : DEPOP_REPOP_IN_PROGRESS;
        const senseKeySpecific& specific = fields.senseKeySpecificInformation;
        // The indication is a fraction of 65536, so 32768 gives 50 percent. The largest 16-bit
        // value, 65535, stays just below 100 and cannot be mistaken for the mark of a missing
        // progress, which is used when the drive sent no valid indication.
        percent = specific.senseKeySpecificValid != 0 && specific.type == SENSE_KEY_SPECIFIC_PROGRESS_INDICATION
                      ? specific.progressIndication * 100.0 / 65536.0
                      : PROGRESS_NOT_AVAILABLE;
    }
    else if (triple == MICROCODE_ACTIVATION)
    {
        *state = DEPOP_MICROCODE_NEEDS_ACTIVATION;
    }
    else if (triple == INVALID_FIELD)
    {
        *state = DEPOP_INVALID_FIELD;
    }
    else if (triple == DEPOPULATION_FAILED)
    {
        *state = DEPOP_FAILED;
    }
    else if (triple == REPOPULATION_FAILED)
    {
        *state = DEPOP_REPOP_FAILED;
    }
    if (progress != nullptr)
    {
        *progress = percent;
    }
    return STATUS_SUCCESS;
}

void print_Time(uint64_t seconds)
{
    uint16_t days = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t secs = 0;
    split_Seconds_Into_Time_Parts(seconds, nullptr, &days, &hours, &minutes, &secs);
    print_Time_Parts(nullptr, &days, &hours, &minutes, &secs);
}

bool time_Reported(uint64_t time)
{
    // Zero is treated as no time at all, like the UINT64_MAX of the readers, so that a wait of
    // nothing is never announced.
    return time != 0 && time != UINT64_MAX;
}

void announce_Start(const tDevice* device, const char* what, uint64_t time)
{
    if (device->verbosityLevel == 0)
    {
        return;
    }
    if (time_Reported(time))
    {
        std::printf("Starting %s. Approximate time until completion: ", what);
        print_Time(time);
        std::printf("\n");
    }
    else
    {
        std::printf("Starting %s. Approximate time until completion is not available.\n", what);
    }
    std::printf("Do not remove power or attempt other access as interrupting it may make\n");
    std::printf("the drive unusable or require performing this command again!!\n");
}

// Polls every 15 seconds while the run is in its own in-progress state. A
// run that ends failed, and a progress that cannot be read, are failures.
opStatus poll_Run(tDevice* device, depopulationState running, const char* name, opStatus commandStatus)
{
    if (device->verbosityLevel != 0)
    {
        // The progress line below returns to the start of its line each round; this line break
        // keeps it from writing over earlier text.
        std::printf("\n");
    }
    // The wait comes before the first reading, so even a run that ends at once takes one full
    // interval. There is no limit on the number of rounds: the loop ends when the state changes or
    // a reading fails.
    while (true)
    {
        (void)sleep_Seconds(POLL_SECONDS);
        depopulationState state = DEPOP_NOT_IN_PROGRESS;
        double progress = 0;
        const opStatus read = get_Depopulate_Progress(device, &state, &progress);
        // ATA may pair a failed run with a bad status while SCSI pairs it with success. Testing
        // state and status separately gives the same result for both.
        if (state == DEPOP_FAILED || state == DEPOP_REPOP_FAILED)
        {
            return STATUS_FAILURE;
        }
        if (read != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        if (state == running)
        {
            if (device->verbosityLevel != 0)
            {
                if (progress <= 100)
                {
                    std::printf("\r%s progress: %0.02f%%", name, progress);
                }
                else
                {
                    std::printf("\r%s is progress, but progress indication is not available.", name);
                }
                // The text has no line break, so without the flush it could stay in the buffer
                // until the next round or later.
                std::fflush(stdout);
            }
            continue;
        }
        if (state == DEPOP_NOT_IN_PROGRESS)
        {
            // The run is over. Callers poll only after the command succeeded, so this hands back
            // success.
            return commandStatus;
        }
        // Some other state took over, such as the opposite kind of run or a need for microcode
        // activation, so the outcome of this run is not known.
        return STATUS_UNKNOWN;
    }
}

// ATA: the Current Settings page says microcode must be activated first.
bool ata_Microcode_Activation_Pending(tDevice* device)
{
    const std::vector<uint8_t> settings = identify_Data_Page(device, ATA_ID_DATA_LOG_CURRENT_SETTINGS);
    // identify_Data_Page has checked the valid bit and the page number, but not the low word of
    // the header, which must not be zero here.
    if (settings.empty() || (qword_At(settings, 0) & 0xFFFF) == 0)
    {
        return false;
    }
    const uint64_t current = qword_At(settings, 8);
    // Bit 19 is 0x80000, so 0x8000000000080000 means that activation is pending, while 0x80000
    // without the top bit is ignored.
    return (current & QWORD_VALID) != 0 && (current & (UINT64_C(1) << 19)) != 0;
}

void say(const tDevice* device, const char* line)
{
    if (device->verbosityLevel != 0)
    {
        std::printf("%s\n", line);
    }
}

constexpr const char* DEPOPULATION_UNKNOWN = "An unknown error was encountered when attempting to depopulate elements.";
constexpr const char* DEPOPULATION_MICROCODE = "Depopulation cannot be started. Microcode must be activated first.";
constexpr const char* REPOPULATION_MICROCODE = "Repopulation cannot be started. Microcode must be activated first.";

// Works out which argument the drive refused by reading the element list again and looking for the
// element. Each path returns STATUS_FAILURE; only the message differs.
opStatus explain_Invalid_Element(tDevice* device, uint32_t element, uint64_t requestedMaxLba)
{
    std::vector<physicalElement> elements;
    if (read_Element_List(device, elements) != STATUS_SUCCESS || elements.empty())
    {
        say(device, "Depopulation failed with invalid field. Invalid element specified, or invalid new max LBA or "
                    "some other error");
        return STATUS_FAILURE;
    }
    for (const physicalElement& e : elements)
    {
        if (e.elementIdentifier == element)
        {
            // A requested value of 0 is never blamed. With an associated capacity of 1000, a
            // request for 2000 is named as the cause, while a request for 500 leaves only the
            // general message.
            say(device, requestedMaxLba != 0 && requestedMaxLba > e.associatedCapacity
                            ? "Depopulation failed due to invalid new max LBA specified"
                            : "Depopulation failed with invalid field. Invalid element specified, or invalid new "
                              "max LBA or some other error");
            return STATUS_FAILURE;
        }
    }
    // The list was read and the element is not in it, so the identifier itself is the cause.
    say(device, "Depopulation failed due to invalid element specified");
    return STATUS_FAILURE;
}

// Turns a refused command into a message. It runs after the command has returned, so it first
// needs the sense data and then, on ATA only, looks in further places.
opStatus explain_Depopulation_Failure(tDevice* device, uint32_t element, uint64_t requestedMaxLba)
{
    SenseTriple sense {};
    bool haveSense = true;
    if (is_Scsi(device))
    {
        sense = last_Scsi_Sense(device);
    }
    else
    {
        // ATA has to ask for its sense data with a command of its own. That can fail, and then
        // haveSense keeps the zeroed triple from being compared.
        haveSense = ata_Sense(device, sense);
    }
    if (haveSense && sense == MICROCODE_ACTIVATION)
    {
        say(device, DEPOPULATION_MICROCODE);
        say(device, DEPOPULATION_UNKNOWN);
        return STATUS_FAILURE;
    }
    if (haveSense && sense == INVALID_FIELD)
    {
        return explain_Invalid_Element(device, element, requestedMaxLba);
    }
    // For SCSI the sense data is the only source, so any other triple ends with the general
    // message.
    if (is_Scsi(device))
    {
        say(device, DEPOPULATION_UNKNOWN);
        return STATUS_FAILURE;
    }
    if (ata_Microcode_Activation_Pending(device))
    {
        say(device, DEPOPULATION_MICROCODE);
        say(device, DEPOPULATION_UNKNOWN);
        return STATUS_FAILURE;
    }
    // An ATA drive that gave no usable reason is treated like one that reported an invalid field,
    // since the element list may still show what was wrong.
    return explain_Invalid_Element(device, element, requestedMaxLba);
}

// On SCSI a reason that is not recognised hands the status of the command back unchanged, which is
// why it is passed in. On ATA every path ends in STATUS_FAILURE.
opStatus explain_Repopulation_Failure(tDevice* device, opStatus commandStatus)
{
    SenseTriple sense {};
    if (is_Scsi(device))
    {
        sense = last_Scsi_Sense(device);
        if (sense == MICROCODE_ACTIVATION)
        {
            say(device, REPOPULATION_MICROCODE);
            return STATUS_FAILURE;
        }
        return sense == SEQUENCE_ERROR ? STATUS_FAILURE : commandStatus;
    }
    const bool haveSense = ata_Sense(device, sense);
    if (haveSense && sense == MICROCODE_ACTIVATION)
    {
        say(device, REPOPULATION_MICROCODE);
        return STATUS_FAILURE;
    }
    // A sequence error fails without a message on both roads.
    if (haveSense && sense == SEQUENCE_ERROR)
    {
        return STATUS_FAILURE;
    }
    if (ata_Microcode_Activation_Pending(device))
    {
        say(device, REPOPULATION_MICROCODE);
        return STATUS_FAILURE;
    }
    // The result of the read is not needed: a list that could not be read is empty, both flags
    // stay false and the general message is printed.
    std::vector<physicalElement> elements;
    (void)read_Element_List(device, elements);
    bool anyDepopulated = false;
    bool anyRestorable = false;
    for (const physicalElement& e : elements)
    {
        // Only elements already depopulated matter here. One of them that may be restored is
        // enough to rule out the explanation below.
        if (e.elementHealth == 0xFF)
        {
            anyDepopulated = true;
            anyRestorable = anyRestorable || e.restorationAllowed;
        }
    }
    // Requires at least one depopulated element. Without that test, a drive with none would be
    // told that its elements cannot be restored.
    if (anyDepopulated && !anyRestorable)
    {
        say(device, "Repopulation of elements is not supported as currently depopulated elements do not");
        say(device, "support being repopulated.");
        return STATUS_FAILURE;
    }
    say(device, "Unknown error when trying to repopulate elements.");
    return STATUS_FAILURE;
}

// The tests run from low to high, so each needs only its upper bound: 0x63 is in limit, 0x64 at
// limit, 0x65 to 0xCF over limit.
const char* health_Text(uint8_t health)
{
    if (health == 0)
    {
        return "Not reported";
    }
    if (health <= 0x63)
    {
        return "In Limit";
    }
    if (health == 0x64)
    {
        return "At Limit";
    }
    if (health <= 0xCF)
    {
        return "Over Limit";
    }
    if (health <= 0xFA)
    {
        return "Reserved";
    }
    static constexpr const char* TOP[] = {"Repopulate Error", "Repopulate in progress", "Depopulate Error",
                                          "Depopulate in progress", "Depopulated"};
    // Only 0xFB to 0xFF get this far, which gives index 0 to 4: 0xFE picks entry 3, "Depopulate in
    // progress". The table must keep five entries in this order.
    return TOP[health - 0xFB];
}

enum class ElementChange
{
    Depopulate,
    DepopulateModifyZones,
    Repopulate,
};

// The command of a change by drive type, inside the destructive frame. A
// file system that stays mounted stops it before it is sent (*stopped set).
opStatus change_Elements(tDevice* device, ElementChange change, uint32_t element, uint64_t requestedMaxLBA,
                         bool* stopped)
{
    // Tested before the scope is created, so a drive of another type never enters the destructive
    // frame.
    if (!is_Ata(device) && !is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Lives until the function returns, so the command below is sent while the scope is still
    // held.
    DestructiveCommandScope scope(device);
    if (!scope.off_Line())
    {
        if (stopped != nullptr)
        {
            *stopped = true;
        }
        // This status comes from the scope and not from the drive. The stopped flag lets the
        // perform functions tell the two apart; callers that do not care pass null.
        return scope.status();
    }
    const bool ata = is_Ata(device);
    switch (change)
    {
    case ElementChange::Depopulate:
        // The ATA call takes the element before the maximum LBA and the SCSI call takes them the
        // other way round. Both are plain integers, so a swap would compile and send the wrong
        // values.
        return ata ? ata_Remove_Element_And_Truncate(device, element, requestedMaxLBA)
                   : scsi_Remove_And_Truncate(device, requestedMaxLBA, element);
    case ElementChange::DepopulateModifyZones:
        return ata ? ata_Remove_Element_And_Modify_Zones(device, element)
                   : scsi_Remove_Element_And_Modify_Zones(device, element);
    case ElementChange::Repopulate:
        break;
    }
    // Restoring names no element and no maximum LBA; the arguments for them are ignored.
    return ata ? ata_Restore_Elements_And_Rebuild(device) : scsi_Restore_Elements_And_Rebuild(device);
}
} // namespace

// One block is enough, as the total stands in the header and the descriptors that come with it are
// ignored. The output is written only on success.
opStatus get_Number_Of_Physical_Element_Descriptors(tDevice* device, uint32_t* numberOfElements)
{
    if (device == nullptr || numberOfElements == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Ata(device) && !is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer data = zeroed_Buffer(device, BLOCK);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    std::span<const uint8_t> bytes;
    if (read_Element_Status(device, data.get(), BLOCK, &bytes) != STATUS_SUCCESS)
    {
        // The exact reason is dropped here: every failed read is reported as not supported.
        return STATUS_NOT_SUPPORTED;
    }
    // The total is in the first four bytes, little-endian on ATA and big-endian on SCSI: 02 00 00
    // 00 is 2 on the one and 33554432 on the other.
    if (!scsi_Field_Returned(bytes, 0, 4))
    {
        return STATUS_FAILURE;   // the count did not come back
    }
    *numberOfElements = static_cast<uint32_t>(is_Ata(device) ? get_Le(bytes, 0, 4) : get_Be(bytes, 0, 4));
    return STATUS_SUCCESS;
}

// elementList must have room for numberOfElementsExpected entries, since that number is the only
// bound on the caller's side.
opStatus get_Physical_Element_Descriptors(tDevice* device, uint32_t numberOfElementsExpected,
                                          physicalElement* elementList)
{
    if (device == nullptr || elementList == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Ata(device) && !is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Computed in 64 bits so that a huge count cannot wrap, then rounded up to whole blocks: 20
    // elements need 672 bytes and get 1024, while 15 need exactly 512.
    const uint64_t wanted = static_cast<uint64_t>(numberOfElementsExpected) * DESCRIPTOR_LENGTH + HEADER_LENGTH;
    const uint64_t rounded = (wanted + BLOCK - 1) / BLOCK * BLOCK;
    // The read takes a 32-bit length, so a larger need is refused before the cast would cut it.
    if (rounded > UINT32_MAX)
    {
        return STATUS_BAD_PARAMETER;
    }
    const auto length = static_cast<uint32_t>(rounded);
    tAlignedBuffer data = zeroed_Buffer(device, length);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    std::span<const uint8_t> bytes;
    if (read_Element_Status(device, data.get(), length, &bytes) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Every descriptor the header says came back, up to the number asked,
    // must have come back whole: an element is never made of bytes the
    // drive did not send.
    if (!scsi_Field_Returned(bytes, 4, 4))
    {
        return STATUS_FAILURE;
    }
    const bool ata = is_Ata(device);
    // The descriptor fields lie at the same offsets on both drive types; only the byte order
    // differs.
    const auto field = [&](size_t offset, size_t width) {
        return ata ? get_Le(bytes, offset, width) : get_Be(bytes, offset, width);
    };
    const uint64_t returned = field(4, 4);
    // The least of what the drive says it returned, what was asked and what fits. If 20 are
    // returned, 10 asked and 512 bytes read, room is for 15 and 10 are taken, so 320 bytes must
    // follow the header.
    const uint64_t taken = std::min<uint64_t>({returned, numberOfElementsExpected, (length - HEADER_LENGTH) / DESCRIPTOR_LENGTH});
    if (!scsi_Field_Returned(bytes, HEADER_LENGTH, taken * DESCRIPTOR_LENGTH))
    {
        return STATUS_FAILURE;
    }
    uint32_t index = 0;
    // Fewer descriptors than asked is still a success, and the caller is not told the number.
    // Entries past the last one returned keep what the caller put there, which is why both
    // internal callers pass zeroed lists.
    for (size_t offset = HEADER_LENGTH; offset + DESCRIPTOR_LENGTH <= bytes.size() && index < returned &&
                                        index < numberOfElementsExpected;
         offset += DESCRIPTOR_LENGTH, ++index)
    {
        physicalElement& element = elementList[index];
        element.elementIdentifier = static_cast<uint32_t>(field(offset + 4, 4));
        // Only bit 0 of this byte is used; the others are masked off.
        element.restorationAllowed = (bytes[offset + 13] & 0x01) != 0;
        element.elementType = bytes[offset + 14];
        element.elementHealth = bytes[offset + 15];
        element.associatedCapacity = field(offset + 16, 8);
    }
    return STATUS_SUCCESS;
}

opStatus show_Physical_Element_Descriptors(uint32_t numberOfElements, const physicalElement* elementList,
                                           uint64_t depopulateTime)
{
    std::printf("\nElement Types:\n");
    std::printf("\t P - physical element\n");
    std::printf("\t S - storage element\n");
    std::printf("\nApproximate time to depopulate: ");
    if (time_Reported(depopulateTime))
    {
        print_Time(depopulateTime);
        std::printf("\n");
    }
    else
    {
        std::printf("Not reported.\n");
    }
    std::printf("\nElement #\tType\tHealth\tStatus\t\tAssociated MaxLBA\tRebuild Allowed\n");
    std::printf("%s\n", std::string(82, '-').c_str());
    // A null list prints the headings and the note but no rows.
    for (uint32_t i = 0; elementList != nullptr && i < numberOfElements; ++i)
    {
        const physicalElement& element = elementList[i];
        char status[PHYSICAL_ELEMENT_STATUS_STRING_MAX_LENGTH] = {};
        std::snprintf(status, sizeof status, "%s", health_Text(element.elementHealth));
        char capacity[PHYSICAL_ELEMENT_CAPACITY_STRING_MAX_LENGTH] = {};
        // All bits set means that there is no capacity to show, so it is not printed as a number.
        if (element.associatedCapacity == UINT64_MAX)
        {
            std::snprintf(capacity, sizeof capacity, "N/A");
        }
        else
        {
            std::snprintf(capacity, sizeof capacity, "%" PRIu64, element.associatedCapacity);
        }
        char rebuild[PHYSICAL_ELEMENT_REBUILD_ALLOWED_STRING_MAX_LENGTH] = {};
        std::snprintf(rebuild, sizeof rebuild, "%s", element.restorationAllowed ? "Yes" : "No");
        std::printf("%9" PRIu32 "\t%c  \t%3u \t%-23s\t%s\t%s\n", element.elementIdentifier,
                    element.elementType == 1 ? 'S' : 'P', element.elementHealth, status, capacity, rebuild);
    }
    std::printf("\nNOTE: At least one element must be able to be rebuilt to repopulate and rebuild.\n");
    return STATUS_SUCCESS;
}

bool is_Depopulation_Feature_Supported(tDevice* device, uint64_t* depopulationTime)
{
    return feature_Supported(device, Variant::Depopulate, depopulationTime);
}

bool is_Repopulate_Feature_Supported(tDevice* device, uint64_t* depopulationTime)
{
    return feature_Supported(device, Variant::Repopulate, depopulationTime);
}

bool is_Depopulate_And_Modify_Zones_Supported(tDevice* device, uint64_t* depopulationTime)
{
    return feature_Supported(device, Variant::ModifyZones, depopulationTime);
}

// Sends the command with no support check, message or polling, and returns the status as it is.
// Use perform_Depopulate_Physical_Element for the guided run.
opStatus depopulate_Physical_Element(tDevice* device, uint32_t elementDescriptorID, uint64_t requestedMaxLBA)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    return change_Elements(device, ElementChange::Depopulate, elementDescriptorID, requestedMaxLBA, nullptr);
}

opStatus depopulate_Physical_Element_And_Modify_Zones(tDevice* device, uint32_t elementDescriptorID)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The zone command has no maximum LBA argument, so the 0 is only a filler.
    return change_Elements(device, ElementChange::DepopulateModifyZones, elementDescriptorID, 0, nullptr);
}

opStatus repopulate_Physical_Elements(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    return change_Elements(device, ElementChange::Repopulate, 0, 0, nullptr);
}

opStatus perform_Depopulate_Physical_Element(tDevice* device, uint32_t elementDescriptorID, uint64_t requestedMaxLBA,
                                             bool pollForProgress)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Starts as not reported, so the announcement stays right if no time is filled in.
    uint64_t time = UINT64_MAX;
    if (!is_Depopulation_Feature_Supported(device, &time))
    {
        return STATUS_NOT_SUPPORTED;
    }
    announce_Start(device, "depopulation", time);
    bool stopped = false;
    const opStatus status =
        change_Elements(device, ElementChange::Depopulate, elementDescriptorID, requestedMaxLBA, &stopped);
    // The scope refused and no command was sent, so any sense data would belong to something else
    // and must not be explained.
    if (stopped)
    {
        return status;
    }
    if (status != STATUS_SUCCESS)
    {
        // The status returned is the one from the explanation; the original one is not passed on.
        return explain_Depopulation_Failure(device, elementDescriptorID, requestedMaxLBA);
    }
    // Without polling, success means only that the drive accepted the command; the depopulation
    // may still be running.
    return pollForProgress ? poll_Run(device, DEPOP_IN_PROGRESS, "Depopulation", status) : status;
}

opStatus perform_Repopulate_Physical_Element(tDevice* device, bool pollForProgress)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint64_t time = UINT64_MAX;
    if (!is_Repopulate_Feature_Supported(device, &time))
    {
        return STATUS_NOT_SUPPORTED;
    }
    announce_Start(device, "repopulation", time);
    bool stopped = false;
    const opStatus status = change_Elements(device, ElementChange::Repopulate, 0, 0, &stopped);
    if (stopped)
    {
        return status;
    }
    if (status != STATUS_SUCCESS)
    {
        // The status goes along because the SCSI road may return it unchanged.
        return explain_Repopulation_Failure(device, status);
    }
    // The poll waits for the repopulation state, so a depopulation seen in its place ends it as
    // unknown.
    return pollForProgress ? poll_Run(device, DEPOP_REPOP_IN_PROGRESS, "Repopulation", status) : status;
}

// Sets state and progress to their idle values before asking the drive. The readers for each drive
// type count on this, as they leave the state alone when nothing matches. progress may be null;
// state may not.
opStatus get_Depopulate_Progress(tDevice* device, depopulationState* state, double* progress)
{
    if (device == nullptr || state == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *state = DEPOP_NOT_IN_PROGRESS;
    if (progress != nullptr)
    {
        *progress = 0;
    }
    if (is_Ata(device))
    {
        return ata_Progress(device, state, progress);
    }
    if (is_Scsi(device))
    {
        return scsi_Progress(device, state, progress);
    }
    return STATUS_NOT_SUPPORTED;
}

opStatus show_Depopulate_Progress(tDevice* device)
{
    depopulationState state = DEPOP_NOT_IN_PROGRESS;
    double progress = 0;
    // A null device ends here too, since the call refuses it before touching the drive.
    if (get_Depopulate_Progress(device, &state, &progress) != STATUS_SUCCESS)
    {
        std::printf("A failure was encountered when checking for progress on depopulation/repopulation.\n");
        return STATUS_FAILURE;
    }
    switch (state)
    {
    case DEPOP_NOT_IN_PROGRESS:
        std::printf("Depopulation/repopulation is not in progress.\n");
        return STATUS_SUCCESS;
    case DEPOP_IN_PROGRESS:
    case DEPOP_REPOP_IN_PROGRESS:
        std::printf(state == DEPOP_IN_PROGRESS ? "Depopulation in progress: " : "Repopulation in progress: ");
        // Catches the 255 that stands for a missing indication, which would otherwise be printed
        // as 255.00%.
        if (progress > 100)
        {
            std::printf("Progress indication not available.\n");
        }
        else
        {
            std::printf("%0.02f%%\n", progress);
        }
        // The only result that tells a caller to ask again later. The other states return success
        // because the question itself was answered, even when the run failed.
        return STATUS_IN_PROGRESS;
    case DEPOP_FAILED:
        std::printf("Depopulation failed.\n");
        return STATUS_SUCCESS;
    case DEPOP_REPOP_FAILED:
        std::printf("Repopulation failed.\n");
        return STATUS_SUCCESS;
    case DEPOP_MICROCODE_NEEDS_ACTIVATION:
        std::printf("Depopulation/repopulation requires microcode activation before it can be run.\n");
        return STATUS_SUCCESS;
    // Of the states set in this code, DEPOP_INVALID_FIELD is the one that ends up here.
    default:
        std::printf("Unknown depopulation/repopulation status. The feature may not be supported, or is not running.\n");
        return STATUS_SUCCESS;
    }
}
