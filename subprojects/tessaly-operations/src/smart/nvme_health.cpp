// The NVMe SMART / Health log printed field by field, and the maker's vendor
// temperature and PCIe error statistics.
#include "nvme_health.h"

#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "drive_family.h"
#include "korvane_extended_smart.h"
#include "nvme_cmds.h"
#include "smart_attributes.h"
#include "type_conversion.h"

#include <cstdio>
#include <memory>

namespace
{
// Prints three reports on NVMe drives: the standard health log field by field, a set of vendor
// temperatures, and the PCIe error counters. The health report gets its record through
// get_SMART_Attributes, while the two vendor reports fetch raw pages with read_Log and pick
// numbers out at fixed byte offsets. The vendor reports run only for one drive family. Each report
// checks the device for null before anything else, because the helpers use it unchecked.
// Temperatures arrive in kelvin and are printed in Celsius.
constexpr uint32_t NVME_ALL_NAMESPACES = 0xFFFFFFFF;
constexpr uint32_t VENDOR_LOG_LENGTH = 512;
constexpr uint8_t HEALTH_LOG = 0x02;
constexpr uint8_t EXTENDED_SMART_LOG = 0xC4;
constexpr uint8_t PCIE_ERROR_LOG = 0xCB;
constexpr uint8_t SUPER_CAP_DRAM_LOG = 0xCF;
// Ends right after the last counter read below, the four bytes at offset 72. A counter at a higher
// offset needs a larger length here too.
constexpr uint32_t PCIE_ERROR_LOG_LENGTH = 76;
// 0xC2 is 194, "Max lifetime temperature" in the extended SMART name table, and 0xFD below is 253,
// "Max lifetime SOC temperature".
constexpr uint8_t HIGHEST_TEMPERATURE_ID = 0xC2;
constexpr uint8_t MAX_SOC_TEMPERATURE_ID = 0xFD;
constexpr uint16_t KELVIN_OFFSET = 273;

// Reads a log of all namespaces into a fresh buffer of length bytes.
opStatus read_Log(tDevice* device, uint8_t logId, uint32_t length, tAlignedBuffer& buffer)
{
    // Whatever the buffer held before is replaced, even when the allocation or the read then
    // fails, so callers may use its contents only after STATUS_SUCCESS.
    buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    nvmeGetLogPageCmdOpts options{};
    options.nsid = NVME_ALL_NAMESPACES;
    options.addr = buffer.get();
    options.dataLen = length;
    options.lid = logId;
    return nvme_Get_Log_Page(device, &options);
}

// Celsius of a kelvin reading for the vendor printers: 0 stays 0.
unsigned vendor_Celsius(uint64_t kelvin)
{
    // A reading of 310 gives 37. Zero is kept apart because subtracting from it would wrap to a
    // huge unsigned number.
    return kelvin == 0 ? 0u : static_cast<unsigned>(kelvin - KELVIN_OFFSET);
}

void print_Temperature(const char* label, unsigned celsius)
{
    printf("%-20s : %u C\n", label, celsius);
}

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

// Prints a line for each listed bit that is set, in the order of the list. A warning of 0x09 with
// bits 0 and 3 listed prints the spare capacity and the read-only lines. Listed bits index TEXTS
// directly, so they must stay within 0 to 5.
void print_Warning_Bits(uint8_t warning, std::initializer_list<unsigned> bits)
{
    static constexpr const char* TEXTS[] = {
        "\tSpare Capacity has fallen below the threshold.",
        "\tTemperature >= over temperature threshold or <= under temperature threshold.",
        "\tNVM Subsystem reliability has been degraded due to media errors or internal errors.",
        "\tMedia in Read Only mode",
        "\tVolatile memory backup device has failed.",
        "\tPersistent Memory Region has become read-only or unreliable.",
    };
    for (const unsigned bit : bits)
    {
        if ((warning & (1u << bit)) != 0)
        {
            printf("%s\n", TEXTS[bit]);
        }
    }
}
} // namespace

// Nothing of the report is printed until the whole record has been read, so a failure leaves one
// message and no partial table.
opStatus show_NVMe_Health(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != NVME_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    auto record = std::make_unique<smartLogData>();
    const opStatus read = get_SMART_Attributes(device, record.get());
    if (read == STATUS_NOT_SUPPORTED)
    {
        printf("Printing SMART/Health data is not supported on this drive type at this time\n");
        return read;
    }
    if (read != STATUS_SUCCESS)
    {
        printf("Error retreiving the NVMe health log. \n");
        return read;
    }
    // The NVMe member is the right one to read because the drive type was checked above. The
    // reference stays valid only as long as record lives.
    const nvmeSmartLog& log = record->attributes.nvmeSMARTAttr;
    // The two bytes are unaligned in the log and come low byte first: 0x36 and 0x01 make 0x0136,
    // which is 310 K and prints as 37 C.
    const uint16_t composite = static_cast<uint16_t>(log.compositeTemperature[0] | log.compositeTemperature[1] << 8);
    printf("Critical Warnings                   : %#x\n", log.criticalWarning);
    print_Warning_Bits(log.criticalWarning, {0, 1, 2, 3, 4, 5});
    printf("Temperature                         : %u C\n", static_cast<uint32_t>(composite) - KELVIN_OFFSET);
    printf("Available Spare                     : %u%%\n", log.availableSpare);
    printf("Available Spare Threshold           : %u%%\n", log.availableSpareThreshold);
    printf("Percentage Used                     : %u%%\n", log.percentageUsed);
    printf("Endurance Group Critical Warnings   : %#x\n", log.enduranceGroupCriticalWarning);
    // This byte has its own set of meanings, so only bits 0, 2 and 3 are put into words. Any other
    // bit shows just in the hexadecimal value above.
    print_Warning_Bits(log.enduranceGroupCriticalWarning, {0, 2, 3});
    // These counters are 128-bit little-endian byte arrays, kept as pointers into the record so
    // that one loop can print them all.
    const struct
    {
        const char* label;
        const uint8_t* value;
    } counters[] = {
        {"Data Units Read", log.dataUnitsRead},
        {"Data Units Written", log.dataUnitsWritten},
        {"Host Read Commands", log.hostReadCommands},
        {"Host Write Commands", log.hostWriteCommands},
        {"Controller Busy Time", log.controllerBusyTime},
        {"Power Cycles", log.powerCycles},
        {"Power On Hours (POH)", log.powerOnHours},
        {"Unsafe Shutdowns", log.unsafeShutdowns},
        {"Media Errors", log.mediaErrors},
        {"Num. Of Error Info. Log", log.numberOfErrorLogEntries},
    };
    for (const auto& counter : counters)
    {
        // No integer format covers 128 bits, so the value passes through a double. Counts up to 2
        // to the power of 53 print exactly; larger ones may be rounded in their last digits.
        printf("%-36s: %.0f\n", counter.label, le128_To_Double(counter.value));
    }
    printf("Warning Composite Temperature Time  : %u\n", log.warningCompositeTemperatureTime);
    printf("Critical Composite Temperature Time : %u\n", log.criticalCompositeTemperatureTime);
    for (unsigned sensor = 0; sensor < 8; ++sensor)
    {
        const uint16_t kelvin = log.temperatureSensor[sensor];
        // A sensor that reads 0 is left out instead of being printed as a temperature. The
        // numbering still follows the slot, so a missing sensor 2 leaves sensor 3 with its own
        // number.
        if (kelvin != 0)
        {
            printf("Temperature Sensor %u                : %u C\n", sensor + 1,
                   static_cast<uint16_t>(kelvin - KELVIN_OFFSET));
        }
    }
    printf("Thermal Management T1 Trans Count   : %u\n", log.thermalManagementTemperature1TransitionCount);
    printf("Thermal Management T2 Trans Count   : %u\n", log.thermalManagementTemperature2TransitionCount);
    printf("Thermal Management T1 Total Time    : %u\n", log.totalTimeForThermalManagementTemperature1);
    printf("Thermal Management T2 Total Time    : %u\n", log.totalTimeForThermalManagementTemperature2);
    return STATUS_SUCCESS;
}

// Three pages are read one after the other, and a failed read does not stop the next one. The
// returned status is that of the last page alone.
opStatus nvme_Print_Temp_Statistics(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (get_Korvane_Family(device) != KORVANE_SSD_LIST_D)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer health;
    if (read_Log(device, HEALTH_LOG, VENDOR_LOG_LENGTH, health) == STATUS_SUCCESS)
    {
        const drive_data::tBytes log(health.get(), VENDOR_LOG_LENGTH);
        // The composite temperature starts at byte 1, straight after the critical warning byte, so
        // it is read bytewise and not as an aligned number.
        print_Temperature("Current Temperature", vendor_Celsius(drive_data::le16(log, 1)));
        // Offsets 200 and 202 are where the standard log keeps temperature sensors 1 and 2; this
        // family's report labels them PCB and SOC.
        print_Temperature("Current PCB Temperature", vendor_Celsius(drive_data::le16(log, 200)));
        print_Temperature("Current SOC Temperature", vendor_Celsius(drive_data::le16(log, 202)));
    }
    else if (verbose(device))
    {
        printf("Error: Could not retrieve Log Page 0x02\n");
    }
    tAlignedBuffer extended;
    if (read_Log(device, EXTENDED_SMART_LOG, VENDOR_LOG_LENGTH, extended) == STATUS_SUCCESS)
    {
        const drive_data::tBytes log(extended.get(), VENDOR_LOG_LENGTH);
        const uint16_t version = drive_data::le16(log, 0);
        for (size_t entry = 0; entry < EXTENDED_SMART_ATTRIBUTES; ++entry)
        {
            // Slots follow the two version bytes back to back, the same layout that
            // get_Ext_Smrt_Log walks.
            const size_t at = 2 + entry * EXTENDED_SMART_ENTRY_LENGTH;
            const uint8_t id = log[at];
            // All slots are searched because the position of an identifier is not assumed. A drive
            // that reports neither of the two prints no line for them.
            if (id != HIGHEST_TEMPERATURE_ID && id != MAX_SOC_TEMPERATURE_ID)
            {
                continue;
            }
            // The shared decoder needs the version read above, since the position of the value
            // within a slot depends on it.
            const uint64_t value = get_Extended_SMART_Attribute_Raw_Value(version, &extended[at]);
            print_Temperature(id == HIGHEST_TEMPERATURE_ID ? "Highest Temperature" : "Max SOC Temperature",
                              vendor_Celsius(value));
        }
    }
    tAlignedBuffer superCap;
    const opStatus superCapRead = read_Log(device, SUPER_CAP_DRAM_LOG, VENDOR_LOG_LENGTH, superCap);
    if (superCapRead == STATUS_SUCCESS)
    {
        const drive_data::tBytes log(superCap.get(), VENDOR_LOG_LENGTH);
        print_Temperature("Super-cap Current Temperature", vendor_Celsius(drive_data::le16(log, 0)));
        print_Temperature("Super-cap Max Temperature", vendor_Celsius(drive_data::le16(log, 2)));
    }
    else if (verbose(device))
    {
        printf("Error: Could not retrieve Log Page - SuperCap DRAM\n");
    }
    return superCapRead;
}

opStatus nvme_Print_PCI_Statistics(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (get_Korvane_Family(device) != KORVANE_SSD_LIST_D || !is_Korvane_Drive(device, false))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer buffer;
    const opStatus read = read_Log(device, PCIE_ERROR_LOG, PCIE_ERROR_LOG_LENGTH, buffer);
    if (read != STATUS_SUCCESS)
    {
        if (verbose(device))
        {
            printf("Error: Could not retrieve Log Page 0x02\n");
        }
        return read;
    }
    const drive_data::tBytes log(buffer.get(), PCIE_ERROR_LOG_LENGTH);
    // Reads a 32-bit little-endian counter at a byte offset into the page, not at an index.
    const auto counter = [&log](size_t at) { return drive_data::le32(log, at); };
    uint32_t correctable = 0;
    // Adds the five counters at offsets 4, 8, 12, 16 and 20. The first four bytes of the page are
    // not counted.
    for (size_t at = 4; at <= 20; at += 4)
    {
        correctable += counter(at);
    }
    uint32_t uncorrectable = 0;
    // Adds the thirteen counters at offsets 24 to 72. Both sums are 32 bits wide and wrap past
    // 4294967295.
    for (size_t at = 24; at <= 72; at += 4)
    {
        uncorrectable += counter(at);
    }
    printf("%-45s : %u\n", "PCIe Correctable Error Count", correctable);
    printf("%-45s : %u\n", "PCIe Un-Correctable Error Count", uncorrectable);
    // The rows are in print order, not offset order. Together they cover each offset from 4 to 72
    // once, so the rows at 4 to 20 add up to the correctable total and the others to the
    // uncorrectable one.
    static constexpr struct
    {
        const char* label;
        size_t offset;
    } COUNTERS[] = {
        {"Unsupported Request Error Status (URES)", 56},
        {"ECRC Error Status (ECRCES)", 60},
        {"Malformed TLP Status (MTS)", 64},
        {"Receiver Overflow Status (ROS)", 36},
        {"Unexpected Completion Status(UCS)", 40},
        {"Completion Timeout Status (CTS)", 32},
        {"Flow Control Protocol Error Status (FCPES)", 24},
        {"Poisoned TLP Status (PTS)", 72},
        {"Data Link Protocol Error Status(DLPES)", 28},
        {"Replay Timer Timeout Status(RTS)", 16},
        {"Replay_NUM Rollover Status(RRS)", 20},
        {"Bad DLLP Status (BDS)", 4},
        {"Bad TLP Status (BTS)", 8},
        {"Receiver Error Status (RES)", 12},
        {"Cpl TLP Unsupported Request Error Count", 44},
        {"Cpl TLP Completion Abort Error Count", 48},
        {"Cpl TLP Poisoned Error Count", 68},
        {"Request Completion Abort Error Count", 52},
    };
    for (const auto& row : COUNTERS)
    {
        printf("%-45s : %u\n", row.label, counter(row.offset));
    }
    // The page supplies no number for these two, so they are printed as fixed text to keep their
    // rows in the table.
    printf("%-45s : %s\n", "Advisory Non-Fatal Error Status(ANFES)", "Not Supported");
    printf("%-45s : %s\n", "Completer Abort Status (CAS)", "Not Supported");
    return STATUS_SUCCESS;
}
