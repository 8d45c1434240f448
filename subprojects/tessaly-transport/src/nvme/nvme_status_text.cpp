// NVMe status table, opcode names, the command and completion printers.
#include "nvme_status_text.h"

#include "checked_allocation.h"
#include "memory_safety.h"
#include "nvme_cmds.h"
#include "string_utils.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>

namespace
{
// Short names that keep the table rows readable. They are the values get_NVMe_Status_Result hands
// back, so changing a row's name changes what callers of nvme_Send_Command see. OK is not limited
// to plain success: command-specific codes 0Bh and 10h to 12h also use it, so a firmware commit
// that still needs a reset does not count as failed.
constexpr int32_t OK = STATUS_SUCCESS;
constexpr int32_t FAIL = STATUS_FAILURE;
constexpr int32_t UNSUPPORTED = STATUS_NOT_SUPPORTED;
constexpr int32_t BUSY = STATUS_IN_PROGRESS;
constexpr int32_t ABORTED = STATUS_ABORTED;
constexpr int32_t DENIED = STATUS_DEVICE_ACCESS_DENIED;

// Sorted by status code type, then status code.
constexpr nvmeStatus nvmeStatusLookup[] = {
    {0, 0x00, OK, "Success"},
    {0, 0x01, UNSUPPORTED, "Invalid Command Opcode"},
    {0, 0x02, UNSUPPORTED, "Invalid Field in Command"},
    {0, 0x03, FAIL, "Command ID Conflict"},
    {0, 0x04, FAIL, "Data Transfer Error"},
    {0, 0x05, FAIL, "Commands Aborted due to Power Less Notification"},
    {0, 0x06, FAIL, "Internal Error"},
    {0, 0x07, FAIL, "Command Abort Requested"},
    {0, 0x08, ABORTED, "Command Aborted due to Submission Queue Deletion"},
    {0, 0x09, ABORTED, "Command Aborted due to Failed Fused Command"},
    {0, 0x0A, FAIL, "Command Aborted due to Missing Fused Command"},
    {0, 0x0B, UNSUPPORTED, "Invalid Namespace or Format"},
    {0, 0x0C, FAIL, "Command Sequence Error"},
    {0, 0x0D, UNSUPPORTED, "Invalid SGL Segment Descriptor"},
    {0, 0x0E, UNSUPPORTED, "Invalid Number of SGL Descriptors"},
    {0, 0x0F, UNSUPPORTED, "Data SGL Length Invalid"},
    {0, 0x10, UNSUPPORTED, "Metadata SGL Length Invalid"},
    {0, 0x11, UNSUPPORTED, "SGL Descriptor Type Invalid"},
    {0, 0x12, UNSUPPORTED, "Invalid Use of Controller Memory Buffer"},
    {0, 0x13, UNSUPPORTED, "PRP Offset Invalid"},
    {0, 0x14, FAIL, "Atomic Write Unit Exceeded"},
    {0, 0x15, DENIED, "Operation Denied"},
    {0, 0x16, UNSUPPORTED, "SGL Offset Invalid"},
    {0, 0x18, FAIL, "Host Identifier Inconsistent Format"},
    {0, 0x19, FAIL, "Keep Alive Timeout Expired"},
    {0, 0x1A, UNSUPPORTED, "Keep Alive Timeout Invalid"},
    {0, 0x1B, ABORTED, "Command Aborted Due To Preempt And Abort"},
    {0, 0x1C, FAIL, "Sanitize Failed"},
    {0, 0x1D, BUSY, "Sanitize In Progress"},
    {0, 0x1E, UNSUPPORTED, "SGL Data Block Granularity Invalid"},
    {0, 0x1F, UNSUPPORTED, "Command Not Supported for Queue in Controller Memory Buffer"},
    {0, 0x20, FAIL, "Namespace is Write Protected"},
    {0, 0x21, ABORTED, "Command Interrupted"},
    {0, 0x22, FAIL, "Transient Transport Error"},
    {0, 0x23, DENIED, "Command Prohibited by Command and Feature Lockdown"},
    {0, 0x24, FAIL, "Admin Command Media Not Ready"},
    {0, 0x80, FAIL, "LBA Out Of Range"},
    {0, 0x81, FAIL, "Capacity Exceeded"},
    {0, 0x82, FAIL, "Namespace Not Ready"},
    {0, 0x83, FAIL, "Reservation Conflict"},
    {0, 0x84, BUSY, "Format In Progress"},
    {0, 0x85, UNSUPPORTED, "Invalid Value Size"},
    {0, 0x86, UNSUPPORTED, "Invalid Key Size"},
    {0, 0x87, UNSUPPORTED, "KV Key Does Not Exist"},
    {0, 0x88, FAIL, "Unrecovered Error"},
    {0, 0x89, FAIL, "Key Exists"},
    {1, 0x00, FAIL, "Completion Queue Invalid"},
    {1, 0x01, FAIL, "Invalid Queue Identifier"},
    {1, 0x02, FAIL, "Invalid Queue Size"},
    {1, 0x03, FAIL, "Aborted Command Limit Exceeded"},
    {1, 0x05, FAIL, "Asynchronous Event Request Limit Exceeded"},
    {1, 0x06, FAIL, "Invalid Firmware Slot"},
    {1, 0x07, FAIL, "Invalid Firmware Image"},
    {1, 0x08, UNSUPPORTED, "Invalid Interrupt Vector"},
    {1, 0x09, UNSUPPORTED, "Invalid Log Page"},
    {1, 0x0A, UNSUPPORTED, "Invalid Format"},
    {1, 0x0B, OK, "Firmware Activation Requires Conventional Reset"},
    {1, 0x0C, FAIL, "Invalid Queue Deletion"},
    {1, 0x0D, FAIL, "Feature Identifier Not Savable"},
    {1, 0x0E, FAIL, "Feature Not Changeable"},
    {1, 0x0F, FAIL, "Feature Not Namespace Specific"},
    {1, 0x10, OK, "Firmware Activation Requires NVM Subsystem Reset"},
    {1, 0x11, OK, "Firmware Activation Requires Reset"},
    {1, 0x12, OK, "Firmware Activation Requires Max Time Violation"},
    {1, 0x13, FAIL, "Firmware Activation Prohibited"},
    {1, 0x14, FAIL, "Overlapping Range"},
    {1, 0x15, FAIL, "Namespace Insufficient Capacity"},
    {1, 0x16, FAIL, "Namespace Identifier Unavailable"},
    {1, 0x18, FAIL, "Namespace Already Attached"},
    {1, 0x19, FAIL, "Namespace Is Private"},
    {1, 0x1A, FAIL, "Namespace Not Attached"},
    {1, 0x1B, UNSUPPORTED, "Thin Provisioning Not Supported"},
    {1, 0x1C, UNSUPPORTED, "Controller List Invalid"},
    {1, 0x1D, BUSY, "Device Self Test In Progress"},
    {1, 0x1E, FAIL, "Boot Partition Write Prohibited"},
    {1, 0x1F, UNSUPPORTED, "Invalid Controller Identifier"},
    {1, 0x20, UNSUPPORTED, "Invalid Secondary Controller State"},
    {1, 0x21, UNSUPPORTED, "Invalid Number of Controller Resources"},
    {1, 0x22, UNSUPPORTED, "Invalid Resource Identifier"},
    {1, 0x23, UNSUPPORTED, "Sanitize Prohibited While Persistent Memory Region is Enabled"},
    {1, 0x24, UNSUPPORTED, "ANA Group Identifier Invalid"},
    {1, 0x25, FAIL, "ANA Attach Failed"},
    {1, 0x26, FAIL, "Insufficient Capacity"},
    {1, 0x27, FAIL, "Namespace Attachment Limit Exceeded"},
    {1, 0x28, UNSUPPORTED, "Prohibition of Command Execution Not Supported"},
    {1, 0x29, UNSUPPORTED, "I/O Command Set Not Supported"},
    {1, 0x2A, UNSUPPORTED, "I/O Command Set Not Enabled"},
    {1, 0x2B, FAIL, "I/O Command Set Combination Rejected"},
    {1, 0x2C, FAIL, "Invalid I/O Command Set"},
    {1, 0x2D, FAIL, "Identifier Unavailable"},
    {1, 0x80, FAIL, "Conflicting Attributes"},
    {1, 0x81, FAIL, "Invalid Protection Information"},
    {1, 0x82, FAIL, "Attempted Write to Read Only Range"},
    {1, 0x83, FAIL, "Command Size Limit Exceeded"},
    {1, 0xB8, FAIL, "Zoned Boundary Error"},
    {1, 0xB9, FAIL, "Zone is Full"},
    {1, 0xBA, FAIL, "Zone is Read-Only"},
    {1, 0xBB, FAIL, "Zone is Offline"},
    {1, 0xBC, FAIL, "Zone Invalid Write"},
    {1, 0xBD, FAIL, "Too Many Active Zones"},
    {1, 0xBE, FAIL, "Too Many Open Zones"},
    {1, 0xBF, FAIL, "Invalid Zone State Transition"},
    {2, 0x80, FAIL, "Write Fault"},
    {2, 0x81, FAIL, "Unrecovered Read Error"},
    {2, 0x82, FAIL, "End-to-end Guard Check Error"},
    {2, 0x83, FAIL, "End-to-end Application Tag Check Error"},
    {2, 0x84, FAIL, "End-to-end Reference Tag Check Error"},
    {2, 0x85, FAIL, "Compare Failure"},
    {2, 0x86, DENIED, "Access Denied"},
    {2, 0x87, FAIL, "Deallocated or Unwritten Logical Block Data"},
    {2, 0x88, FAIL, "End-To-End Storage Tag Check Error"},
    {3, 0x00, FAIL, "Internal Path Error"},
    {3, 0x01, FAIL, "Asymmetric Access Persistent Loss"},
    {3, 0x02, FAIL, "Asymmetric Access Inaccessible"},
    {3, 0x03, FAIL, "Asymmetric Access Transition"},
    {3, 0x60, FAIL, "Controller Pathing Error"},
    {3, 0x70, FAIL, "Host Pathing Error"},
    {3, 0x71, ABORTED, "Command Aborted By Host"},
};
// Catches a row dropped or added by accident; update the number with the table. It does not check
// the order, which get_NVMe_Status relies on: a row out of place could make the binary search miss
// it or its neighbours.
static_assert(std::size(nvmeStatusLookup) == 118);

// Orders by code type first and by code second, so (0, 89h) comes before (1, 00h). The result is
// negative, zero or positive, and get_NVMe_Status uses it both to search and to confirm the match.
// The table must follow this same order.
int cmp_NVMe_Status(const nvmeStatus& a, const nvmeStatus& b)
{
    if (a.statusCodeType != b.statusCodeType)
    {
        return a.statusCodeType < b.statusCodeType ? -1 : 1;
    }
    if (a.statusCode != b.statusCode)
    {
        return a.statusCode < b.statusCode ? -1 : 1;
    }
    return 0;
}

// Row of the two opcode tables below. Unlike the status table these are scanned from the start, so
// their rows may stand in any order, but the first row with a given opcode wins.
struct tOpcodeName
{
    uint8_t opcode;
    const char* name;
};

constexpr tOpcodeName adminOpcodeNames[] = {
    {NVME_ADMIN_DELETE_SQ, "Delete I/O Submission Queue"},
    {NVME_ADMIN_CREATE_SQ, "Create I/O Submission Queue"},
    {NVME_ADMIN_GET_LOG_PAGE, "Get Log Page"},
    {NVME_ADMIN_DELETE_CQ, "Delete I/O Completion Queue"},
    {NVME_ADMIN_CREATE_CQ, "Create I/O Completion Queue"},
    {NVME_ADMIN_IDENTIFY, "Identify"},
    {NVME_ADMIN_ABORT, "Abort"},
    {NVME_ADMIN_SET_FEATURES, "Set Features"},
    {NVME_ADMIN_GET_FEATURES, "Get Features"},
    {NVME_ADMIN_ASYNC_EVENT_REQUEST, "Asynchronous Event Request"},
    {NVME_ADMIN_NAMESPACE_MANAGEMENT, "Namespace Management"},
    {NVME_ADMIN_FIRMWARE_COMMIT, "Firmware Commit"},
    {NVME_ADMIN_FIRMWARE_DOWNLOAD, "Firmware Image Download"},
    {NVME_ADMIN_DEVICE_SELF_TEST, "Device Self-test"},
    {NVME_ADMIN_NAMESPACE_ATTACHMENT, "Namespace Attachment"},
    {NVME_ADMIN_KEEP_ALIVE, "Keep Alive"},
    {NVME_ADMIN_DIRECTIVE_SEND, "Directive Send"},
    {NVME_ADMIN_DIRECTIVE_RECEIVE, "Directive Receive"},
    {NVME_ADMIN_VIRTUALIZATION_MANAGEMENT, "Virtualization Management"},
    {NVME_ADMIN_MI_SEND, "NVMEe-MI Send"},
    {NVME_ADMIN_MI_RECEIVE, "NVMEe-MI Receive"},
    {NVME_ADMIN_DOORBELL_BUFFER_CONFIG, "Doorbell Buffer Config"},
    {NVME_ADMIN_FABRICS, "NVMe Over Fabric"},
    {NVME_ADMIN_FORMAT_NVM, "Format NVM"},
    {NVME_ADMIN_SECURITY_SEND, "Security Send"},
    {NVME_ADMIN_SECURITY_RECEIVE, "Security Receive"},
    {NVME_ADMIN_SANITIZE, "Sanitize"},
};

// Kept apart from the admin names because the two command sets reuse the same numbers: 02h is Get
// Log Page as an admin command and Read as an NVM command.
constexpr tOpcodeName nvmOpcodeNames[] = {
    {NVME_IO_FLUSH, "Flush"},
    {NVME_IO_WRITE, "Write"},
    {NVME_IO_READ, "Read"},
    {NVME_IO_WRITE_UNCORRECTABLE, "Write Uncorrectable"},
    {NVME_IO_COMPARE, "Compare"},
    {NVME_IO_WRITE_ZEROES, "Write Zeroes"},
    {NVME_IO_DATASET_MANAGEMENT, "Dataset Management"},
    {NVME_IO_RESERVATION_REGISTER, "Reservation Register"},
    {NVME_IO_RESERVATION_REPORT, "Reservation Report"},
    {NVME_IO_RESERVATION_ACQUIRE, "Reservation Acquire"},
    {NVME_IO_RESERVATION_RELEASE, "Reservation Release"},
};

// Names the three-bit code type alone, so a status missing from the table can still be printed
// with its category. Reserved types come out as "Unknown".
const char* status_Code_Type_Text(uint8_t statusCodeType)
{
    switch (statusCodeType)
    {
    case NVME_SCT_GENERIC_COMMAND_STATUS:
        return "Generic Command Status";
    case NVME_SCT_COMMAND_SPECIFIC_STATUS:
        return "Command Specific Status";
    case NVME_SCT_MEDIA_AND_DATA_INTEGRITY_ERRORS:
        return "Media And Data Integrity Errors";
    case NVME_SCT_PATH_RELATED_STATUS:
        return "Path Related Status";
    case NVME_SCT_VENDOR_SPECIFIC_STATUS:
        return "Vendor Specific";
    default:
        return "Unknown";
    }
}

// A dword the OS did not supply is reported in words, since printing 0 would look like a real
// value; a zero status dword, for one, decodes as success.
void print_Completion_Dword(const char* label, bool valid, uint32_t value)
{
    printf("%s", label);
    if (valid)
    {
        printf("%" PRIX32 "h\n", value);
    }
    else
    {
        printf("Unavailable from OS\n");
    }
}
} // namespace

// Finds the table row for completion dword 3, or null when the pair of type and code is not
// listed, such as (0, 17h). For 02160000h the fields are type 1 and code 0Bh, which leads to the
// "Firmware Activation Requires Conventional Reset" row. The row belongs to the constant table, so
// callers must not free it and may keep the pointer.
const nvmeStatus* get_NVMe_Status(uint32_t statusDword)
{
    uint8_t statusCodeType = 0;
    uint8_t statusCode = 0;
    bool doNotRetry = false;
    bool more = false;
    get_NVMe_Status_Fields(statusDword, &doNotRetry, &more, &statusCodeType, &statusCode);
    // The search key needs nothing but the type and code; the comparison ignores the result and
    // description.
    const nvmeStatus key{statusCodeType, statusCode, 0, nullptr};
    const auto* end = std::end(nvmeStatusLookup);
    const auto* row = std::lower_bound(std::begin(nvmeStatusLookup), end, key, [](const nvmeStatus& a,
                                                                                    const nvmeStatus& b) {
        return cmp_NVMe_Status(a, b) < 0;
    });
    // The search returns the first row not below the key, which may be a different status or the
    // end. Code 17h of type 0 lands on 18h and is rejected by the comparison. A type above 3 runs
    // past the last row, so the end must be tested before the row is read.
    return row != end && cmp_NVMe_Status(*row, key) == 0 ? row : nullptr;
}

[[nodiscard]] opStatus get_NVMe_Status_Result(uint32_t statusDword)
{
    const nvmeStatus* row = get_NVMe_Status(statusDword);
    // An unlisted status becomes STATUS_UNKNOWN instead of success or failure. This includes
    // vendor-specific codes, as the table holds types 0 to 3. The dispatcher returns this value as
    // the command's result, so a new code needs a table row to get a more exact one.
    return row != nullptr ? row->returnStatus : STATUS_UNKNOWN;
}

// Splits completion dword 3: bit 31 is do not retry, bit 30 is more, bits 27 to 25 the code type
// and 24 to 17 the code. 80020000h gives do not retry, type 0 and code 01h, "Invalid Command
// Opcode". The phase bit and the command identifier in the low 17 bits are ignored, so the dword
// must be passed whole and unshifted.
void get_NVMe_Status_Fields(uint32_t statusDword, bool* doNotRetry, bool* more, uint8_t* statusCodeType,
                            uint8_t* statusCode)
{
    // If one pointer is null, none of the outputs is written. Callers here set their variables
    // beforehand so that they have defined values in any case.
    if (doNotRetry == nullptr || more == nullptr || statusCodeType == nullptr || statusCode == nullptr)
    {
        return;
    }
    *doNotRetry = ((statusDword >> 31) & 0x01) != 0;
    *more = ((statusDword >> 30) & 0x01) != 0;
    *statusCodeType = static_cast<uint8_t>((statusDword >> 25) & 0x07);
    *statusCode = static_cast<uint8_t>((statusDword >> 17) & 0xFF);
}

const char* get_NVMe_Opcode_Name(bool isAdmin, uint8_t opcode)
{
    // The lambda is generic because the two tables have different lengths and are therefore
    // different array types. It returns a string literal, never null, so the result can be printed
    // directly.
    const auto lookup = [opcode](const auto& table) -> const char* {
        for (const tOpcodeName& row : table)
        {
            if (row.opcode == opcode)
            {
                return row.name;
            }
        }
        return "Unknown";
    };
    return isAdmin ? lookup(adminOpcodeNames) : lookup(nvmOpcodeNames);
}

// Prints a command before it is sent; nvme_Send_Command calls it at verbosity above 2. It shows
// buffer addresses and lengths but not the contents, which the dispatcher dumps separately. Dwords
// 0 to 9 depend on the command type, while 10 to 15 are printed the same way for each type.
void print_NVMe_Cmd_Verbose(const nvmeCmdCtx* cmd)
{
    if (cmd == nullptr)
    {
        return;
    }
    printf("Sending NVM Command:\n");
    printf("\tType: ");
    switch (cmd->commandType)
    {
    case NVM_ADMIN_CMD:
        printf("Admin\n");
        break;
    case NVM_CMD:
        printf("NVM\n");
        break;
    default:
        printf("Unknown\n");
        break;
    }
    printf("\tData Direction: ");
    switch (cmd->commandDirection)
    {
    case XFER_NO_DATA:
        printf("No Data\n");
        break;
    case XFER_DATA_IN:
        printf("Data In\n");
        break;
    case XFER_DATA_OUT:
        printf("Data Out\n");
        break;
    default:
        printf("Unknown\n");
        break;
    }
    printf("Data Length: %" PRIu32 "\n", cmd->dataSize);
    printf("Command Bytes:\n");
    if (cmd->commandType == NVM_ADMIN_CMD)
    {
        // Admin commands carry a data address and a metadata length where NVM commands have their
        // two data pointers, so each type is printed through its own view.
        const nvmeAdminCommand& admin = cmd->cmd.adminCmd;
        printf("\tOpcode (CDW0) = %u\n", admin.opcode);
        printf("\tFlags (CDW0) = %u\n", admin.flags);
        printf("\tReserved (CDW0) = %u\n", admin.rsvd1);
        printf("\tNSID = %" PRIX32 "h\n", admin.nsid);
        printf("\tCDW2 = %08" PRIX32 "h\n", admin.cdw2);
        printf("\tCDW3 = %08" PRIX32 "h\n", admin.cdw3);
        printf("\tMetadata Ptr = %" PRIX64 "h\n", admin.metadata);
        printf("\tMetadata Length = %" PRIu32 "\n", admin.metadataLen);
        printf("\tData Ptr = %" PRIX64 "h\n", admin.addr);
    }
    else if (cmd->commandType == NVM_CMD)
    {
        const nvmCommand& nvm = cmd->cmd.nvmCmd;
        printf("\tOpcode (CDW0) = %u\n", nvm.opcode);
        printf("\tFlags (CDW0) = %u\n", nvm.flags);
        printf("\tCommand ID (CDW0) = %u\n", nvm.commandId);
        printf("\tNSID = %" PRIX32 "h\n", nvm.nsid);
        printf("\tCDW2 = %08" PRIX32 "h\n", nvm.cdw2);
        printf("\tCDW3 = %08" PRIX32 "h\n", nvm.cdw3);
        printf("\tMetadata Ptr (CDW4 & 5) = %" PRIX64 "h\n", nvm.metadata);
        printf("\tData Pointer (CDW6 & 7) = %" PRIX64 "h\n", nvm.prp1);
        printf("\tData Pointer (CDW8 & 9) = %" PRIX64 "h\n", nvm.prp2);
    }
    else
    {
        // With an unrecognised type there is no known layout, so the first ten dwords are printed
        // raw. The common loop below then continues at 10, and no dword is printed twice.
        for (int i = 0; i < 10; ++i)
        {
            printf("\tCDW%d  = %08" PRIX32 "h\n", i, cmd->cmd.dwords[i]);
        }
    }
    // These dwords hold the command's own parameters, for example the LBA halves and block count
    // of a read. Reading them through the dword view relies on it overlaying both command layouts.
    for (int i = 10; i < 16; ++i)
    {
        printf("\tCDW%d = %08" PRIX32 "h\n", i, cmd->cmd.dwords[i]);
    }
    printf("\n");
}

// Counterpart of print_NVMe_Cmd_Verbose, called after the route has returned. Each completion
// dword has its own valid flag because an OS may report just some of them.
void print_NVMe_Cmd_Result_Verbose(const nvmeCmdCtx* cmd)
{
    if (cmd == nullptr)
    {
        return;
    }
    const nvmeCompletionData& completion = cmd->commandCompletionData;
    printf("NVM Command Completion:\n");
    print_Completion_Dword("\tCommand Specific (DW0): ", completion.dw0Valid, completion.dw0);
    print_Completion_Dword("\tReserved (DW1): ", completion.dw1Valid, completion.dw1);
    print_Completion_Dword("\tSQ ID & SQ Head Ptr (DW2): ", completion.dw2Valid, completion.dw2);
    print_Completion_Dword("\tStatus & CID (DW3): ", completion.dw3Valid, completion.dw3);
    // Without a status dword there is nothing to decode; going on would turn a leftover zero into
    // a printed "Success". The blank line still ends the block as it does on the full path.
    if (!completion.dw3Valid)
    {
        printf("\n");
        return;
    }
    bool doNotRetry = false;
    bool more = false;
    uint8_t statusCodeType = 0;
    uint8_t statusCode = 0;
    get_NVMe_Status_Fields(completion.dw3, &doNotRetry, &more, &statusCodeType, &statusCode);
    printf("\t\tDo Not Retry: %s\n", doNotRetry ? "True" : "False");
    printf("\t\tMore: %s\n", more ? "True" : "False");
    char typeText[NVME_STATUS_CODE_TYPE_STRING_LENGTH] = {};
    char codeText[NVME_STATUS_CODE_STRING_LENGTH] = {};
    snprintf_err_handle(typeText, sizeof(typeText), "%s", status_Code_Type_Text(statusCodeType));
    // The same lookup that gave the dispatcher its status, so the printed description and the
    // returned result come from one row.
    const nvmeStatus* row = get_NVMe_Status(completion.dw3);
    // A listed status uses its description. An unlisted one is called vendor specific if its code
    // type says so, and "Unknown" otherwise. The numeric type and code are printed next to the
    // text, so an unlisted status can still be identified from the trace.
    const char* text = row != nullptr                                          ? row->description
                       : statusCodeType == NVME_SCT_VENDOR_SPECIFIC_STATUS ? "Vendor Specific"
                                                                            : "Unknown";
    snprintf_err_handle(codeText, sizeof(codeText), "%s", text);
    printf("\t\tStatus Code Type: %s (%" PRIX8 "h)\n", typeText, statusCodeType);
    printf("\t\tStatus Code: %s (%" PRIX8 "h)\n", codeText, statusCode);
    printf("\n");
}
