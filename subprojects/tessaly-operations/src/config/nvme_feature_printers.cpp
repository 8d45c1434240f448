// NVMe feature, log page and controller register reports, and log sizes.
#include "nvme_feature_printers.h"

#include "byte_order.h"
#include "checked_allocation.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "nvme_status_text.h"
#include "unit_conversion.h"

#include <cinttypes>
#include <cstdio>
#include <span>
#include <string>

namespace
{
// The NVMe value that addresses all namespaces at once; read_Header sends it so that the log is
// asked for controller-wide.
constexpr uint32_t ALL_NAMESPACES = 0xFFFFFFFF;
// Size of the data buffer passed with Get Features when a feature may return a structure as well
// as its 32-bit value.
constexpr uint32_t FEATURE_DATA_LENGTH = 4096;

// Extracts the inclusive bit range msb..lsb, shifted down to bit 0. The mask is built in 64 bits
// so that a full 31..0 range, a shift by 32, stays defined. For example bits(0x45, 7, 5) shifts to
// 2 and masks with 7, giving 2. Needs msb >= lsb and both below 32.
uint32_t bits(uint32_t value, unsigned msb, unsigned lsb)
{
    return (value >> lsb) & ((UINT64_C(1) << (msb - lsb + 1)) - 1);
}

// Reports the raw state of one bit: set reads "Enabled", clear reads "Disabled", whatever the
// field means. bit must be below 32.
const char* enabled(uint32_t value, unsigned bit)
{
    return (value >> bit) & 1 ? "Enabled" : "Disabled";
}

// count must not be negative: the cast to size_t would turn it into an enormous string length.
void rule(char c, int count)
{
    printf("%s\n", std::string(static_cast<size_t>(count), c).c_str());
}

// The text brings its own leading newline and tab; the line end and the underline are added here.
void title(const char* text)
{
    printf("%s\n", text);
    rule('=', 45);
}

// Get Features of one identifier; the value in *value.
opStatus get_Feature(tDevice* device, uint8_t featureId, uint8_t select, uint32_t dword11, uint32_t* value,
                     uint8_t* data = nullptr, uint32_t dataLength = 0)
{
    // Value-initialised so that request fields not set below go out as zero.
    nvmeFeaturesCmdOpt options {};
    options.fid = featureId;
    options.sel = select;
    options.featSetGetValue = dword11;
    options.dataPtr = data;
    options.dataLength = dataLength;
    // featSetGetValue works both ways: it carries dword11 into the request and is read back as the
    // result. It is copied to the caller whatever the status, so callers must test the status
    // before they use the value.
    const opStatus status = nvme_Get_Features(device, &options);
    *value = options.featSetGetValue;
    return status;
}

// A log header of `length` bytes (all namespaces, keeping the event); false when it fails.
bool read_Header(tDevice* device, uint8_t logId, uint8_t* header, uint32_t length)
{
    nvmeGetLogPageCmdOpts options {};
    options.nsid = ALL_NAMESPACES;
    options.addr = header;
    options.dataLen = length;
    options.lid = logId;
    options.rae = 1;
    return nvme_Get_Log_Page(device, &options) == STATUS_SUCCESS;
}

// ---- Feature printers, one per identifier ---------------------------------------

void print_Arbitration(uint32_t v)
{
    title("\n\tArbitration & Command Processing Feature");
    printf("Hi  Priority Weight (HPW) :\t\t0x%02X\n", bits(v, 31, 24));
    printf("Med Priority Weight (MPW) :\t\t0x%02X\n", bits(v, 23, 16));
    printf("Low Priority Weight (LPW) :\t\t0x%02X\n", bits(v, 15, 8));
    printf("Arbitration Burst    (AB) :\t\t0x%02X\n", bits(v, 2, 0));
}

// Splits the low byte into a 3-bit hint and a 5-bit state: 0x45 prints workload hint 0x02 and
// power state 0x05.
void print_Power_Management(uint32_t v)
{
    title("\n\tPower Management Feature Details");
    printf("Workload Hint  (WH) :\t\t0x%02X\n", bits(v, 7, 5));
    printf("Power State    (PS) :\t\t0x%02X\n", bits(v, 4, 0));
}

void print_Error_Recovery(uint32_t v)
{
    title("\n\tError Recovery Feature Details");
    printf("Deallocated Logical Block Error (DULBE) :\t\t%s\n", enabled(v, 16));
    printf("Time Limited Error Recovery     (TLER)  :\t\t0x%04X\n", bits(v, 15, 0));
}

void print_Volatile_Write_Cache(uint32_t v)
{
    title("\n\tVolatile Write Cache Feature Details");
    printf("Volatile Write Cache (WCE) :\t\t%s\n", enabled(v, 0));
}

// Completion queues sit in the upper half and submission queues in the lower. Both are zero-based
// in NVMe and printed raw, so 0x0007 stands for 8 queues.
void print_Number_Of_Queues(uint32_t v)
{
    title("\n\tNumber of Queues Feature Details");
    printf("# of I/O Completion Queues Requested (NCQR)  :\t\t0x%04X\n", bits(v, 31, 16));
    printf("# of I/O Submission Queues Requested (NSQR)  :\t\t0x%04X\n", bits(v, 15, 0));
}

void print_Interrupt_Coalescing(uint32_t v)
{
    title("\n\tInterrupt Coalescing Feature Details");
    printf("Aggregation Time     (TIME)  :\t\t0x%02X\n", bits(v, 15, 8));
    printf("Aggregation Threshold (THR)  :\t\t0x%02X\n", bits(v, 7, 0));
}

void print_Interrupt_Vector(uint32_t v)
{
    title("\n\tInterrupt Vector Configuration Feature Details");
    printf("Coalescing Disable (CD) :\t%s\n", enabled(v, 16));
    printf("Interrupt Vector   (IV) :\t0x%02X\n", bits(v, 7, 0));
}

// Bit 0 drives both the flag and the explanation under it, so the two can't disagree.
void print_Write_Atomicity(uint32_t v)
{
    title("\n\tWrite Atomicity Normal Feature Details");
    printf("Disable Normal (DN) :\t%s\n\n", enabled(v, 0));
    if (v & 1)
    {
        printf(" Host specifies that AWUN & NAWUN are not required\n");
        printf(" & controller shall only honor AWUPF & NAWUPF\n");
    }
    else
    {
        printf("Controller honors AWUN, NAWUN, AWUPF & NAWUPF\n");
    }
}

void print_Async_Events(uint32_t v)
{
    title("\n\tAsync Event Configuration");
    printf("Firmware Activation Notices     :\t%s\n", enabled(v, 9));
    printf("Namespace Attribute Notices     :\t%s\n", enabled(v, 8));
    printf("SMART/Health Critical Warnings  :\t0x%02X\n", bits(v, 7, 0));
}

// Pairs an identifier with a printer that needs nothing but the 32-bit feature value. Features
// that need several requests or a data buffer don't fit this shape and are dispatched separately
// in nvme_Print_Feature_By_Identifier.
struct featurePrinter
{
    uint8_t id;
    void (*print)(uint32_t value);
};

// Searched from the top by nvme_Print_Feature_By_Identifier. To support another feature whose
// whole content is the 32-bit value, write its printer and add a row here.
constexpr featurePrinter FEATURE_PRINTERS[] = {
    {NVME_FEATURE_ARBITRATION, print_Arbitration},
    {NVME_FEATURE_POWER_MANAGEMENT, print_Power_Management},
    {NVME_FEATURE_ERROR_RECOVERY, print_Error_Recovery},
    {NVME_FEATURE_VOLATILE_WRITE_CACHE, print_Volatile_Write_Cache},
    {NVME_FEATURE_NUMBER_OF_QUEUES, print_Number_Of_Queues},
    {NVME_FEATURE_INTERRUPT_COALESCING, print_Interrupt_Coalescing},
    {NVME_FEATURE_INTERRUPT_VECTOR_CONFIGURATION, print_Interrupt_Vector},
    {NVME_FEATURE_WRITE_ATOMICITY_NORMAL, print_Write_Atomicity},
    {NVME_FEATURE_ASYNC_EVENT_CONFIGURATION, print_Async_Events},
};

// Asks for each threshold with a request of its own, since dword11 selects one sensor and one
// direction at a time. A request that fails prints no line, so sensors the drive doesn't report
// are left out of the listing.
opStatus print_Temperature_Thresholds(tDevice* device, uint8_t select)
{
    title("\n\tTemperature Threshold Feature");
    // Bit 20 of dword11 selects the under-temperature threshold; with it clear the
    // over-temperature one is returned.
    constexpr uint32_t UNDER = 0x100000;
    opStatus status = STATUS_SUCCESS;
    uint32_t value = 0;
    // A dword11 of zero means sensor 0, the composite temperature, and the over threshold.
    if (get_Feature(device, NVME_FEATURE_TEMPERATURE_THRESHOLD, select, 0, &value) == STATUS_SUCCESS)
    {
        printf("Composite Temperature : \t0x%04X\tOver  Temp. Threshold\n", bits(value, 15, 0));
    }
    if (get_Feature(device, NVME_FEATURE_TEMPERATURE_THRESHOLD, select, UNDER, &value) == STATUS_SUCCESS)
    {
        printf("Composite Temperature : \t0x%04X\tUnder Temp. Threshold\n", bits(value, 15, 0));
    }
    // The sensor number goes in from bit 16 up. Sensor 3 gives 0x30000 for the over threshold and
    // 0x130000 for the under one. The highest, 8, gives 0x80000, still below the UNDER bit, so the
    // two selectors don't overlap.
    for (uint32_t sensor = 1; sensor <= 8; ++sensor)
    {
        if (get_Feature(device, NVME_FEATURE_TEMPERATURE_THRESHOLD, select, sensor << 16, &value) == STATUS_SUCCESS)
        {
            printf("Temperature Sensor %u  : \t0x%04X\tOver  Temp. Threshold\n", sensor, bits(value, 15, 0));
        }
        status = get_Feature(device, NVME_FEATURE_TEMPERATURE_THRESHOLD, select, (sensor << 16) | UNDER, &value);
        if (status == STATUS_SUCCESS)
        {
            printf("Temperature Sensor %u  : \t0x%04X\tUnder Temp. Threshold\n", sensor, bits(value, 15, 0));
        }
    }
    return status;
}

// ---- Feature identifier table ----------------------------------------------------

enum eUse : uint8_t
{
    // The numeric values index USES in print_NVMe_Feature_Identifier_Table, so a new or moved
    // enumerator needs the same change there.
    USE_BLANK,
    USE_MANDATORY,
    USE_OPTIONAL,
};
enum ePersist : uint8_t
{
    // Indexes PERSISTS in print_NVMe_Feature_Identifier_Table; keep the order of both the same.
    PERSIST_BLANK,
    PERSIST_NO,
    PERSIST_YES,
};
// The identifier is text, not a number, because some rows cover a range such as "19h-77h".
struct featureRow
{
    const char* identifier;
    eUse use;
    ePersist persistent;
    const char* description;
};
// Reference text only: it isn't consulted when features are read, and a row here doesn't mean that
// FEATURE_PRINTERS has a printer for it. Rows print in this order, so the single 80h to 84h
// entries follow the range that contains them.
constexpr featureRow FEATURE_TABLE[] = {
    {"00h", USE_BLANK, PERSIST_BLANK, "Reserved"},
    {"01h", USE_MANDATORY, PERSIST_NO, "Arbitration"},
    {"02h", USE_MANDATORY, PERSIST_NO, "Power Management"},
    {"03h", USE_OPTIONAL, PERSIST_YES, "LBA Range Type"},
    {"04h", USE_MANDATORY, PERSIST_NO, "Temprature Threshold"},
    {"05h", USE_MANDATORY, PERSIST_NO, "Error Recovery"},
    {"06h", USE_OPTIONAL, PERSIST_NO, "Volatile Write Cache"},
    {"07h", USE_MANDATORY, PERSIST_NO, "Number of Queues"},
    {"08h", USE_MANDATORY, PERSIST_NO, "Interrupt Coalescing"},
    {"09h", USE_MANDATORY, PERSIST_NO, "Interrupt Vector Configuration"},
    {"0Ah", USE_MANDATORY, PERSIST_NO, "Write Atomicity Normal"},
    {"0Bh", USE_MANDATORY, PERSIST_NO, "Asynchronous Event Configuration"},
    {"0Ch", USE_OPTIONAL, PERSIST_NO, "Autonomous Power State Transition"},
    {"0Dh", USE_OPTIONAL, PERSIST_NO, "Host Memory Buffer"},
    {"0Eh", USE_OPTIONAL, PERSIST_NO, "Timestamp"},
    {"0Fh", USE_MANDATORY, PERSIST_NO, "Keep Alive Timer"},
    {"10h", USE_OPTIONAL, PERSIST_YES, "Host Controlled Thermal Management"},
    {"11h", USE_OPTIONAL, PERSIST_NO, "Non-Operational Power State Config"},
    {"12h", USE_MANDATORY, PERSIST_YES, "Read Recovery Level Config"},
    {"13h", USE_MANDATORY, PERSIST_NO, "Predicatable Latency Mode Config"},
    {"14h", USE_MANDATORY, PERSIST_NO, "Predicatable Latency Mode Window"},
    {"15h", USE_MANDATORY, PERSIST_NO, "LBA Status Information Report Interval"},
    {"16h", USE_MANDATORY, PERSIST_NO, "Host Behavior Support"},
    {"17h", USE_OPTIONAL, PERSIST_YES, "Sanitize Config"},
    {"18h", USE_OPTIONAL, PERSIST_NO, "Endurance Group Event Configuration"},
    {"19h-77h", USE_BLANK, PERSIST_BLANK, "Reserved          "},
    {"78h-7Fh", USE_BLANK, PERSIST_BLANK, "Refer to NVMe Management Spec"},
    {"80h-BFh", USE_BLANK, PERSIST_BLANK, "Command Set Specific (Reserved)"},
    {"80h", USE_OPTIONAL, PERSIST_NO, "Software Progress Marker (NVM)"},
    {"81h", USE_OPTIONAL, PERSIST_NO, "Host Identifier (NVM)"},
    {"82h", USE_OPTIONAL, PERSIST_NO, "Reservation Notification Mask (NVM)"},
    {"83h", USE_OPTIONAL, PERSIST_NO, "Reservation Persistence (NVM)"},
    {"84h", USE_OPTIONAL, PERSIST_NO, "Namespace Write Protection Config (NVM)"},
    {"C0h-FFh", USE_BLANK, PERSIST_BLANK, "Vendor Specific"},
};

// ---- Self-test texts ----------------------------------------------------------------

const char* const SELF_TEST_RESULTS[] = {
    "Operation completed without error",
    "Operation was aborted by a Device Self-test command",
    "Operation was aborted by a Controller Level Reset",
    "Operation was aborted due to a removal of a namespace from the namespace inventory",
    "Operation was aborted due to the processing of a Format NVM command",
    "A fatal error or unknown test error occurred while the controller was executing the device self-test "
    "operation andthe operation did not complete",
    "Operation completed with a segment that failed and the segment that failed is not known",
    "Operation completed with one or more failed segments and the first segment that failed is indicated in the "
    "SegmentNumber field",
    "Operation was aborted for unknown reason",
};

// Takes the 4-bit test code from the upper half of a result's first byte; codes without a case
// read as "Reserved".
const char* self_Test_Code_Text(uint8_t code)
{
    switch (code)
    {
    case 0x1:
        return "Short device self-test operation";
    case 0x2:
        return "Extended device self-test operation";
    case 0xE:
        return "Vendor specific";
    default:
        return "Reserved";
    }
}

// Finishes the line that nvme_Print_CmdSptEfft_Log_Page has begun. Effects of 0x00010003 print
// CSUPP+ and LBCC+, a minus for the other three flags, and the same-namespace restriction.
void print_Command_Effects_Flags(uint32_t effects)
{
    // Printed without a test because the callers come here only when bit 0, command supported, is
    // set.
    printf("  CSUPP+");
    printf("  LBCC%s", effects & 0x02 ? "+" : "-");
    printf("  NCC%s", effects & 0x04 ? "+" : "-");
    printf("  NIC%s", effects & 0x08 ? "+" : "-");
    printf("  CCC%s", effects & 0x10 ? "+" : "-");
    static const char* const RESTRICTIONS[] = {"  No command restriction", "  No other command for same namespace",
                                               "  No other command for any namespace", "  Reserved CSE"};
    // The two-bit field yields 0 to 3, which matches the four strings, so the index stays in
    // range.
    printf("%s\n", RESTRICTIONS[bits(effects, 17, 16)]);
}

// Reads the alignment from the device, so device must be checked for null before this is called.
// The result can be empty when allocation fails, and callers have to test it.
tAlignedBuffer zeroed(const tDevice* device, size_t length)
{
    return make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
}

// Reads a log of `length` bytes through `get` into a zeroed buffer of its own.
opStatus read_Log(tDevice* device, opStatus (*get)(tDevice*, uint8_t*, uint32_t), uint32_t length,
                  tAlignedBuffer& log)
{
    // Must come before zeroed, which dereferences device.
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The buffer belongs to the caller's log from here on and stays there even if the read below
    // fails. Being zeroed, it shows zeros for bytes the read doesn't fill.
    log = zeroed(device, length);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    return get(device, log.get(), length);
}
} // namespace

// Works out how many bytes a log takes, from a fixed size, from the identify data held in the
// device, or from a header read off the drive. Success with *size of 0 means the size isn't known:
// the identifier has no case, or the header couldn't be allocated or read. Callers must check for
// 0 as well as the status.
opStatus nvme_Get_Log_Size(tDevice* device, uint8_t logId, uint64_t* size)
{
    if (size == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *size = 0;
    // Identify data already stored in the device; no identify command is issued here, so it must
    // have been filled in earlier for the sizes based on it to be right.
    const auto& ctrl = device->drive_info.IdentifyData.nvme.ctrl;
    switch (logId)
    {
    case 0x00:
    case 0x12:
        *size = 1024;
        break;
    // elpe is a zero-based entry count and an entry takes 64 bytes: 63 gives 64 entries, 4096
    // bytes. Widening before the + 1 keeps the sum in 64 bits.
    case 0x01:
        *size = (static_cast<uint64_t>(ctrl.elpe) + 1) * 64;
        break;
    case 0x02:
    case 0x03:
    case 0x09:
    case 0x0A:
    case 0x14:
    case 0x16:
    case 0x81:
        *size = 512;
        break;
    case 0x04:
    case 0x05:
    case 0x13:
        *size = 4096;
        break;
    // A 4-byte header and 20 results of 28 bytes, the layout that nvme_Print_DevSelfTest_Log_Page
    // walks.
    case 0x06:
        *size = 564;
        break;
    // Telemetry logs state their own extent: the 16-bit field at offset 12 is the number of the
    // last 512-byte block. The header is block 0, hence the + 1: a last block of 100 gives 101 *
    // 512 = 51712 bytes.
    case 0x07:
    case 0x08:
    {
        tAlignedBuffer header = zeroed(device, 512);
        if (header && read_Header(device, logId, header.get(), 512))
        {
            *size = (le16_At({header.get(), 512}, 12) + UINT64_C(1)) * 512;
        }
        break;
    }
    // An 8-byte header followed by room for one 2-byte identifier per possible set: a maximum of 4
    // gives 16 bytes.
    case 0x0B:
        *size = static_cast<uint64_t>(ctrl.nsetidmax) * 2 + 8;
        break;
    // Upper bound, with every group listing every namespace. A group takes 32 bytes plus 4 per
    // namespace, written as (nn + 8) * 4, after a 16-byte header. With 2 groups and nn of 16 that
    // is 2 * 24 * 4 + 16 = 208.
    case 0x0C:
    {
        tAlignedBuffer header = zeroed(device, 16);
        if (header && read_Header(device, logId, header.get(), 16))
        {
            *size = le16_At({header.get(), 16}, 8) * (static_cast<uint64_t>(ctrl.nn) + 8) * 4 + 16;
        }
        break;
    }
    // pels counts units of 64 KiB.
    case 0x0D:
        *size = static_cast<uint64_t>(ctrl.pels) * 65536;
        break;
    case 0x0F:
        *size = static_cast<uint64_t>(ctrl.endgidmax) * 2 + 8;
        break;
    case 0x10:
    {
        tAlignedBuffer header = zeroed(device, 16);
        if (header && read_Header(device, logId, header.get(), 16))
        {
            const uint64_t descriptors = le16_At({header.get(), 16}, 0);
            // A nonzero field at offset 4 gives 16 bytes per descriptor plus the 16-byte header: 4
            // descriptors make 80. Otherwise a descriptor is 16 bytes plus 2 for each unit counted
            // at offset 2: with 3 units, 4 descriptors make (3 + 8) * 4 * 2 + 16 = 104.
            if (le16_At({header.get(), 16}, 4) != 0)
            {
                *size = (descriptors + 1) * 16;
            }
            else
            {
                *size = (le16_At({header.get(), 16}, 2) + UINT64_C(8)) * descriptors * 2 + 16;
            }
        }
        break;
    }
    // The low 15 bits at offset 4 give the size in units of 128 KiB; the mask drops the other bits
    // of that dword. A value of 8 gives 1048576 bytes plus the 16-byte header.
    case 0x15:
    {
        tAlignedBuffer header = zeroed(device, 16);
        if (header && read_Header(device, logId, header.get(), 16))
        {
            *size = (le32_At({header.get(), 16}, 4) & 0x7FFF) * UINT64_C(131072) + 16;
        }
        break;
    }
    // The 64-bit record count at offset 8 is followed through in 1024-byte steps, with one more
    // for the header: 3 records give 4096 bytes.
    case 0x70:
    {
        tAlignedBuffer header = zeroed(device, 16);
        if (header && read_Header(device, logId, header.get(), 16))
        {
            *size = (le64_At({header.get(), 16}, 8) + 1) * 1024;
        }
        break;
    }
    case 0x80:
        *size = 64;
        break;
    default:
        break;
    }
    return STATUS_SUCCESS;
}

// Prints one feature, choosing between the two special printers and the table. Nothing is printed
// for a table feature when the read fails, and that status is returned. An identifier with no
// printer gives STATUS_NOT_SUPPORTED without any command being sent.
opStatus nvme_Print_Feature_By_Identifier(tDevice* device, uint8_t featureId, uint8_t select)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Handled before the table because it takes a series of requests with different dword11
    // values.
    if (featureId == 0x04)
    {
        return print_Temperature_Thresholds(device, select);
    }
    // Handled apart because its details come back in a data buffer, which the table's printers
    // have no way to receive.
    if (featureId == 0x0D)
    {
        return nvme_Print_HMB_Feature_Info(device, select);
    }
    for (const featurePrinter& printer : FEATURE_PRINTERS)
    {
        if (printer.id != featureId)
        {
            continue;
        }
        uint32_t value = 0;
        const opStatus status = get_Feature(device, featureId, select, 0, &value);
        if (status == STATUS_SUCCESS)
        {
            printer.print(value);
        }
        return status;
    }
    return STATUS_NOT_SUPPORTED;
}

// Combines two sources: the recommended and minimum sizes come from the stored identify data, the
// current settings from the feature's value and its data buffer. Output starts after the read has
// succeeded, so a failure leaves no partial report.
opStatus nvme_Print_HMB_Feature_Info(tDevice* device, uint8_t select)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer data = zeroed(device, FEATURE_DATA_LENGTH);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint32_t value = 0;
    const opStatus status = get_Feature(device, 0x0D, select, 0, &value, data.get(), FEATURE_DATA_LENGTH);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const auto& ctrl = device->drive_info.IdentifyData.nvme.ctrl;
    char recommendedUnit[UNIT_STRING_LENGTH] = {};
    char minimumUnit[UNIT_STRING_LENGTH] = {};
    // hmpre and hmmin count 4 KiB units: 16384 is 67108864 bytes. The conversion below rescales
    // the number in place and writes the matching unit name, so these no longer hold bytes
    // afterwards.
    double recommended = static_cast<double>(ctrl.hmpre) * 4096;
    double minimum = static_cast<double>(ctrl.hmmin) * 4096;
    // The conversion takes the address of a char pointer, which an array can't supply, so this
    // variable points at the buffer in use.
    char* unit = recommendedUnit;
    (void)capacity_Unit_Convert(&recommended, &unit);
    // Must be re-aimed before the second conversion, or the minimum's unit would overwrite the
    // recommended one.
    unit = minimumUnit;
    (void)capacity_Unit_Convert(&minimum, &unit);
    printf("%s\n", "\n\tHost Memory Buffer Info");
    rule('=', 45);
    printf("HMB Recommended Size: %0.2f %s\n", recommended, recommendedUnit);
    printf("HMB Minimum Size: %0.2f %s\n", minimum, minimumUnit);
    printf("Enable Host Memory     :\t%s\n", enabled(value, 0));
    printf("\tHMB Attributes:\n");
    // Layout read below: buffer size at offset 0, the descriptor list address at 4 as one 64-bit
    // value, and the descriptor count at 12.
    const std::span<const uint8_t> attributes(data.get(), FEATURE_DATA_LENGTH);
    const uint32_t hsize = le32_At(attributes, 0);
    // The buffer size is counted in memory pages, so it needs the page size to become bytes. When
    // that is reported as 0 the raw page count is printed instead of a false size of zero.
    const size_t pageSize = get_System_Pagesize();
    if (pageSize == 0)
    {
        printf("\t\tBuffer size (memory page size units): %u\n", hsize);
    }
    else
    {
        char sizeUnit[UNIT_STRING_LENGTH] = {};
        double bufferSize = static_cast<double>(hsize) * static_cast<double>(pageSize);
        unit = sizeUnit;
        (void)capacity_Unit_Convert(&bufferSize, &unit);
        printf("\t\tBuffer size: %0.02f %s\n", bufferSize, sizeUnit);
    }
    printf("\t\tHost Memory Descriptor List Address: %" PRIX64 "h\n", le64_At(attributes, 4));
    printf("\t\tMemory descriptor list count: %u\n", le32_At(attributes, 12));
    return STATUS_SUCCESS;
}

// Tries identifiers 1 to 255 in turn and lists those the drive answers, with a heading ahead of
// the first one found in the command set and vendor ranges.
opStatus nvme_Print_All_Feature_Identifiers(tDevice* device, uint8_t select)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    printf(" Feature ID\tRaw Value (DWORD 0)\n");
    rule('=', 31);
    // One buffer serves all requests and isn't cleared between them; that does no harm because
    // only the 32-bit value is printed. It is supplied because some features return a data
    // structure too.
    tAlignedBuffer data = zeroed(device, FEATURE_DATA_LENGTH);
    bool vendorShown = false;
    bool commandSetShown = false;
    // id is wider than the 8-bit identifier on purpose: a uint8_t would wrap from 255 to 0 and the
    // loop would never end.
    for (unsigned id = 1; id <= 255; ++id)
    {
        uint32_t value = 0;
        // Testing data first keeps an empty buffer from being passed to the request. An identifier
        // that fails is skipped and doesn't end the scan.
        if (!data || get_Feature(device, static_cast<uint8_t>(id), select, 0, &value, data.get(),
                                 FEATURE_DATA_LENGTH) != STATUS_SUCCESS)
        {
            continue;
        }
        // Vendor identifiers start at C0h (192) and command set ones at 80h (128). Later vendor
        // identifiers fall through to the second test, so that one checks vendorShown too: if C0h
        // and C1h were the only ones answered, C1h would otherwise print the command set heading
        // below the vendor one.
        if (id > 191 && !vendorShown)
        {
            printf("---------Vendor Unique---------\n");
            vendorShown = true;
        }
        else if (id > 127 && !commandSetShown && !vendorShown)
        {
            printf("------Command Set Specific-----\n");
            commandSetShown = true;
        }
        printf("    %02Xh    \t0x%08X\n", id, value);
    }
    rule('=', 31);
    return STATUS_SUCCESS;
}

void print_NVMe_Feature_Identifier_Table()
{
    printf("\n%s\n", std::string(52, '=').c_str());
    printf(" Feature\t O/M \tPersistent\tDescription\n");
    printf("Identifier\t   \tAcross Power\t      \n");
    printf("          \t   \t  & Reset   \t      \n");
    rule('=', 52);
    // The strings are padded to equal width within each array so that the columns stay aligned;
    // both are indexed by the enum values stored in the row.
    static const char* const USES[] = {"   ", " M ", " O "};
    static const char* const PERSISTS[] = {"            ", "   NO       ", "   YES      "};
    for (const featureRow& row : FEATURE_TABLE)
    {
        printf("%-10s\t%s\t%s\t%s\n", row.identifier, USES[row.use], PERSISTS[row.persistent], row.description);
    }
    rule('=', 52);
    printf("NOTE: Some \"Mandatory\" features may not be supported by some drives due to\n");
    printf("      conforming to older specifications from before these features were\n");
    printf("      standardized.\n");
    printf("NOTE: This list is not exhaustive and not an indication of what is supported\n");
    printf("      by a given device. It is simply a list of known feature IDs as of NVMe 1.4\n");
}

opStatus nvme_Print_FWSLOTS_Log_Page(tDevice* device)
{
    tAlignedBuffer log;
    if (const opStatus status = read_Log(device, nvme_Get_FWSLOTS_Log_Page, 512, log); status != STATUS_SUCCESS)
    {
        return status;
    }
    // Byte 0 packs two slot numbers: bits 2..0 the running one and bits 6..4 the next. 0x21 means
    // slot 1 is running and slot 2 takes over at reset.
    printf("\nFirmware slot actively running firmware: %d\n", log[0] & 0x07);
    const int next = (log[0] >> 4) & 0x07;
    // Slot numbers start at 1, so 0 is free to mean that no change is pending.
    if (next != 0)
    {
        printf("Firmware slot to be activated at next reset: %d\n\n", next);
    }
    else
    {
        printf("Firmware slot to be activated at next reset: None\n\n");
    }
    for (int slot = 1; slot <= 7; ++slot)
    {
        // Revisions are 8 bytes each and slot 1 starts at byte 8, so the one-based slot number
        // gives the offset directly; slot 7 ends at byte 63.
        const uint8_t* revision = &log[8 * slot];
        // Reads all 8 characters as one number: zero means that the slot has no revision, and it
        // is left out.
        if (le64_At({log.get(), 512}, 8 * slot) == 0)
        {
            continue;
        }
        // The revision field has no terminator of its own; the ninth, zero-initialised byte ends
        // the string for %s.
        char text[9] = {};
        for (size_t index = 0; index < 8; ++index)
        {
            text[index] = static_cast<char>(revision[index]);
        }
        printf(" Slot %d : %s\n", slot, text);
    }
    return STATUS_SUCCESS;
}

// Lists the supported opcodes of both command sets from a single 4096-byte read: 256 four-byte
// entries for admin commands, then 256 for NVM commands.
opStatus nvme_Print_CmdSptEfft_Log_Page(tDevice* device)
{
    tAlignedBuffer log;
    if (const opStatus status = read_Log(device, nvme_Get_CmdSptEfft_Log_Page, 4096, log); status != STATUS_SUCCESS)
    {
        return status;
    }
    printf("Admin Command Set\n");
    for (unsigned opcode = 0; opcode < 256; ++opcode)
    {
        const uint32_t effects = le32_At({log.get(), 4096}, 4 * opcode);
        // Bit 0 marks the command as supported. print_Command_Effects_Flags relies on this filter.
        if (effects & 1)
        {
            printf("ACS%-6u[%-32s] %08X", opcode, get_NVMe_Opcode_Name(true, static_cast<uint8_t>(opcode)), effects);
            print_Command_Effects_Flags(effects);
        }
    }
    printf("\nNVM Command Set\n");
    for (unsigned opcode = 0; opcode < 256; ++opcode)
    {
        // The second table starts at 1024, right after 256 * 4 bytes of admin entries; opcode 2 is
        // read at 1032.
        const uint32_t effects = le32_At({log.get(), 4096}, 1024 + 4 * opcode);
        if (effects & 1)
        {
            // The prefix is one character longer than ACS and the number field one narrower, so
            // both lists line up.
            printf("IOCS%-5u[%-32s] %08X", opcode, get_NVMe_Opcode_Name(false, static_cast<uint8_t>(opcode)),
                   effects);
            print_Command_Effects_Flags(effects);
        }
    }
    return STATUS_SUCCESS;
}

// Prints the test in progress, then the results in the order the log holds them. 564 bytes cover
// the 4-byte header and all 20 results.
opStatus nvme_Print_DevSelfTest_Log_Page(tDevice* device)
{
    tAlignedBuffer log;
    if (const opStatus status = read_Log(device, nvme_Get_DevSelfTest_Log_Page, 564, log); status != STATUS_SUCCESS)
    {
        return status;
    }
    printf("Current operation : %#x\n", log[0]);
    printf("Current Completion : %u%%\n", log[1]);
    for (int index = 0; index < 20; ++index)
    {
        // Result 2 starts at 4 + 56 = 60, and result 19 ends on the log's last byte, 563. The
        // offsets below are relative to this 28-byte window.
        const std::span<const uint8_t> result(&log[4 + 28 * index], 28);
        const uint8_t code = result[0] & 0x0F;
        // Code 0xF marks an unused entry. The scan goes on, so the printed index is the position
        // in the log, not a running count.
        if (code == 0x0F)
        {
            continue;
        }
        // The first byte holds the test in its upper half and the result in its lower: 0x17 is a
        // short test that ended with result 7.
        const uint8_t test = result[0] >> 4;
        printf("Result[%d]:\n", index);
        // Codes 9 to 14 have no text, so the bound check has to come before the array is indexed.
        printf("  Test Result                  : %#x %s\n", code, code < 9 ? SELF_TEST_RESULTS[code] : "Reserved");
        printf("  Test Code                    : %#x %s\n", test, self_Test_Code_Text(test));
        // The segment number means something only for result 7, where the first failed segment is
        // known.
        if (code == 7)
        {
            printf("  Segment number               : %#x\n", result[1]);
        }
        // Bits 0 to 3 tell which of the namespace, failing LBA, status code type and status code
        // were recorded. A field whose bit is clear is not printed, so its contents can't be taken
        // for real data.
        const uint8_t valid = result[2];
        printf("  Valid Diagnostic Information : %#x\n", valid);
        printf("  Power on hours (POH)         : %#" PRIx64 "\n", le64_At(result, 4));
        if (valid & 0x01)
        {
            printf("  Namespace Identifier         : %#x\n", le32_At(result, 12));
        }
        if (valid & 0x02)
        {
            printf("  Failing LBA                  : %#" PRIx64 "\n", le64_At(result, 16));
        }
        if (valid & 0x04)
        {
            printf("  Status Code Type             : %#x\n", result[24]);
        }
        if (valid & 0x08)
        {
            printf("  Status Code                  : %#x\n", result[25]);
        }
        printf("  Vendor Specific                      : %x %x\n", result[26], result[27]);
    }
    return STATUS_SUCCESS;
}

// Prints up to numOfErrToPrint error entries, or up to 32 when it is 0. That count sets how much
// is read, and unused entries are skipped, so fewer lines may appear.
opStatus nvme_Print_ERROR_Log_Page(tDevice* device, uint64_t numOfErrToPrint)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    constexpr uint64_t ENTRY = 64;
    const uint64_t count = numOfErrToPrint == 0 ? 32 : numOfErrToPrint;
    // The read length is 32-bit: a count whose entries don't fit is refused.
    if (count > UINT32_MAX / ENTRY)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Fits after the check above: the largest accepted count, 67108863, gives 4294967232 bytes.
    const uint32_t length = static_cast<uint32_t>(count * ENTRY);
    tAlignedBuffer log = zeroed(device, length);
    if (!log)
    {
        return STATUS_UNKNOWN;
    }
    const opStatus status = nvme_Get_ERROR_Log_Page(device, log.get(), length);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    printf("Err #\tLBA\t\tSQ ID\tCMD ID\tStatus\tLocation\n");
    rule('=', 55);
    for (uint64_t index = 0; index < count; ++index)
    {
        const std::span<const uint8_t> entry(&log[index * ENTRY], ENTRY);
        // Error counts start at 1, so 0 identifies an entry that was never filled.
        const uint64_t errorCount = le64_At(entry, 0);
        if (errorCount == 0)
        {
            continue;
        }
        printf("%" PRIu64 "\t%" PRIu64 "\t%u\t%u\t0x%02X\t0x%02X\n", errorCount, le64_At(entry, 16),
               static_cast<unsigned>(le16_At(entry, 8)), static_cast<unsigned>(le16_At(entry, 10)),
               static_cast<unsigned>(le16_At(entry, 12)), static_cast<unsigned>(le16_At(entry, 14)));
    }
    return STATUS_SUCCESS;
}

// Prints the registers as raw hexadecimal without decoding their fields. The heading goes out
// before the read, so it also stands above the failure message.
opStatus print_Nvme_Ctrl_Regs(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    printf("\n=====CONTROLLER REGISTERS=====\n");
    nvmeBarCtrlRegisters registers {};
    const opStatus status = nvme_Read_Ctrl_Reg(device, &registers);
    if (status != STATUS_SUCCESS)
    {
        printf("Couldn't read Controller register for dev %s\n", device->os_info.name);
        return status;
    }
    printf("Controller Capabilities (CAP)\t:\t%" PRIx64 "\n", registers.cap);
    printf("Version (VS)\t:\t0x%x\n", registers.vs);
    printf("Interrupt Mask Set (INTMS)\t:\t0x%x\n", registers.intms);
    printf("Interrupt Mask Clear (INTMC)\t:\t0x%x\n", registers.intmc);
    printf("Controller Configuration (CC)\t:\t0x%x\n", registers.cc);
    printf("Controller Status (CSTS)\t:\t0x%x\n", registers.csts);
    printf("Admin Queue Attributes (AQA)\t:\t0x%x\n", registers.aqa);
    printf("Admin Submission Queue Base Address (ASQ)\t:\t%" PRIx64 "\n", registers.asq);
    printf("Admin Completion Queue Base Address (ACQ)\t:\t%" PRIx64 "\n", registers.acq);
    return STATUS_SUCCESS;
}
