// The per-device run: one device record per handle (or per drive of "-d
// all"), opened before the first turn; then, device after device, the NAS
// product-line gate and the requested operations in their fixed order. A
// failing operation sets the run status and ends that device's turn; the exit
// status is the last status any device set.
//
// The turn is a table of steps in the fixed order. A step looks at its own
// options, does its work and says whether the turn goes on, ends, or the
// whole run ends with an exit status. Operations that later work builds are
// steps that say so and answer "not supported"; none of them can pass
// silently as a success.
#include "orvik_run_utility.h"

#include "orvik_device_run.h"
#include "orvik_exit_codes.h"
#include "orvik_health_result.h"
#include "orvik_lct_wlm.h"
#include "orvik_report_files.h"
#include "orvik_settings.h"
#include "orvik_sm2_health_check.h"
#include "orvik_system_info.h"
#include "warranty_lookup.h"

#include "checked_allocation.h"
#include "defect_repair.h"
#include "dst_operations.h"
#include "korvane_clean.h"
#include "korvane_logs.h"
#include "logs_operations.h"
#include "morvick_SMART_operations.h"

#include "device_enumeration.h"
#include "device_helpers.h"
#include "device_record.h"
#include "drive_family.h"
#include "drive_info.h"
#include "linux_device_open.h"
#include "string_utils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
struct tRecordFree
{
    void operator()(tDevice* records) const { free(records); }
};
using tDeviceArray = std::unique_ptr<tDevice[], tRecordFree>;

// What the open reads of a drive follows every operation of the run. The
// fast level asks only what a power transition or a power-mode check needs
// (no READ CAPACITY, nothing that wakes a drive in standby); it leaves the
// capacity and the geometry of a SCSI face unknown and a SCSI drive's serial
// number unread. Every other operation reads or writes by LBA, or prints or
// needs the capacity, the geometry or the drive's identity: one of them in the
// run, beside power operations or not, opens the drive at the full level.
struct tOperationLevel
{
    bool (*given)(const utilityOptions& options);
    bool fastLevelSuffices;
};

constexpr uint64_t FULL_DISCOVERY = 0;
constexpr uint64_t FAST_DISCOVERY = 2;

// Each operation of the command line; every one but the two power
// operations is known, as it runs alone, by the full level's record.
constexpr tOperationLevel OPERATION_LEVELS[] = {
    {[](const utilityOptions& o) { return o.transitionGiven; }, true},
    {[](const utilityOptions& o) { return o.checkPowerMode; }, true},
    // capacity, geometry and identity printed
    {[](const utilityOptions& o) { return o.deviceInfo || o.sataInfo; }, false},
    // model and serial number
    {[](const utilityOptions& o) { return o.isSupported || o.classTest || o.getWS || o.validateSN; }, false},
    // firmware identity, download modes and transfer sizes
    {[](const utilityOptions& o) { return o.fwInfo || o.fwdlInfo || o.downloadRequested || o.activateFW; }, false},
    // LBAs, capacity and geometry; report files named by the serial number
    {[](const utilityOptions& o) { return o.korvaneClean || o.plba; }, false},
    {[](const utilityOptions& o) { return o.qov || o.qovCSV || o.lct || o.wlm; }, false},
    // settings and diagnostics of the drive
    {[](const utilityOptions& o) { return o.epcFeature != EPC_FEATURE_NONE || o.showEPCSettings; }, false},
    {[](const utilityOptions& o) {
         return std::any_of(o.powerConditions.begin(), o.powerConditions.end(),
                            [](const powerConditionOption& condition) { return condition.given; });
     },
     false},
    {[](const utilityOptions& o) { return o.kelmsteadSet || o.kelmsteadInfo; }, false},
    {[](const utilityOptions& o) { return o.progressTest.has_value() || o.idd || o.abortIDD; }, false},
};

// The fast level for a run of power transitions and power-mode checks alone,
// else the full level.
uint64_t discovery_Level(const utilityOptions& options)
{
    bool fast = false;
    for (const tOperationLevel& operation : OPERATION_LEVELS)
    {
        if (operation.given(options))
        {
            if (!operation.fastLevelSuffices)
            {
                return FULL_DISCOVERY;
            }
            fast = true;
        }
    }
    return fast ? FAST_DISCOVERY : FULL_DISCOVERY;
}

uint64_t device_Flags(const utilityOptions& options)
{
    uint64_t flags = discovery_Level(options);
    flags |= REMEMBER_ANSWERS;   // one run asks the drive each identification question once
    if (options.forceATAPIO)
    {
        flags |= FORCE_ATA_PIO_ONLY;
    }
    if (options.forceATADMA)
    {
        flags |= FORCE_ATA_DMA_SAT_MODE;
    }
    if (options.forceATAUDMA)
    {
        flags |= FORCE_ATA_UDMA_SAT_MODE;
    }
    return flags;
}

// The level a device record carries: the command line takes any integer, and
// a level of 0 or less silences the drive's own messages as -q does.
uint32_t device_Verbosity(const utilityOptions& options)
{
    return options.verbosity > 0 ? static_cast<uint32_t>(options.verbosity) : 0U;
}

bool verbose(const utilityOptions& options)
{
    return options.verbosity > 0;
}

const char* handle_Of(const tDevice& device)
{
    return device.os_info.name;
}

const char* model_Of(const tDevice& device)
{
    return device.drive_info.product_identification;
}

// Closes every record that holds an open handle.
void close_All(tDevice* devices, uint32_t count)
{
    for (uint32_t index = 0; index < count; ++index)
    {
        if (devices[index].os_info.fileDescriptor > 0)
        {
            (void)close_Device_Handle(&devices[index]);  // closing at the end: a failed close changes nothing
        }
    }
}
} // namespace

namespace device_run
{
namespace
{
// The severity bands of the statuses, least severe first: a drive's result
// never hides a more severe one of another drive, whatever their order.
struct severityBand
{
    int first;
    int last;
};
constexpr severityBand SEVERITY_BANDS[] = {
    {exit_Code_Number(UTIL_EXIT_NO_ERROR), exit_Code_Number(UTIL_EXIT_NO_ERROR)},
    {1, 79},     // command-line, device, command and file errors
    {80, 99},    // log validation failure, insufficient data, log parsing not available
    {100, 121},  // cautions
    {122, 199},  // warnings
    {200, 255},  // critical results
};

// The band of a status; one outside every band counts as an error.
size_t severity_Of(eUtilityExitCode code)
{
    const int status = exit_Code_Number(code);
    for (size_t band = 0; band < std::size(SEVERITY_BANDS); ++band)
    {
        if (status >= SEVERITY_BANDS[band].first && status <= SEVERITY_BANDS[band].last)
        {
            return band;
        }
    }
    return 1;
}
} // namespace

eUtilityExitCode more_Severe_Status(eUtilityExitCode current, eUtilityExitCode code)
{
    const size_t currentBand = severity_Of(current);
    const size_t codeBand = severity_Of(code);
    if (codeBand != currentBand)
    {
        return codeBand > currentBand ? code : current;
    }
    return std::max(current, code);
}

void raise_Status(tTurn& turn, eUtilityExitCode code)
{
    turn.status = more_Severe_Status(turn.status, code);
}

// ---------------------------------------------------------------------------
// Steps of a turn
// ---------------------------------------------------------------------------

namespace
{
eStepResult product_Line_Gate(tTurn& turn)
{
    turn.productLine = is_Halvekor_Drive(&turn.device, false);
    if (turn.productLine != 0)
    {
        return eStepResult::Continue;
    }
    if (verbose(turn.options))
    {
        printf("%s - This drive (%s) is not Korvane Halvekor NAS drive\n", handle_Of(turn.device),
               model_Of(turn.device));
    }
    if (turn.options.classTest)
    {
        turn.exitStatus = UTIL_EXIT_DRIVE_NOT_SUPPORTED;
        return eStepResult::EndRun;
    }
    raise_Status(turn, UTIL_EXIT_DRIVE_NOT_SUPPORTED);
    return eStepResult::EndTurn;
}

eStepResult class_Test(tTurn& turn)
{
    if (!turn.options.classTest)
    {
        return eStepResult::Continue;
    }
    const bool solidState = is_Solid_State_Media(&turn.device);
    const char* line = nullptr;
    eUtilityExitCode exitStatus = UTIL_EXIT_DRIVE_NOT_SUPPORTED;
    if (turn.productLine == 1)
    {
        line = solidState ? "Halvekor NAS SSD" : "Halvekor NAS HDD";
        exitStatus = solidState ? UTIL_EXIT_HALVEKOR_NAS_SSD : UTIL_EXIT_HALVEKOR_NAS_HDD;
    }
    else if (turn.productLine == 2)
    {
        line = solidState ? "Halvekor Pro NAS SSD" : "Halvekor Pro NAS HDD";
        exitStatus = solidState ? UTIL_EXIT_HALVEKOR_PRO_NAS_SSD : UTIL_EXIT_HALVEKOR_PRO_NAS_HDD;
    }
    if (line != nullptr && verbose(turn.options))
    {
        printf("%s - This drive (%s) is Korvane %s drive\n", handle_Of(turn.device), model_Of(turn.device), line);
    }
    turn.exitStatus = exitStatus;
    return eStepResult::EndRun;
}

eStepResult supported_Test(tTurn& turn)
{
    if (!turn.options.isSupported)
    {
        return eStepResult::Continue;
    }
    printf("%s - This drive (%s ~ %s) is a supported Korvane drive.\n", handle_Of(turn.device),
           model_Of(turn.device), turn.device.drive_info.serialNumber);
    turn.exitStatus = UTIL_EXIT_NO_ERROR;
    return eStepResult::EndRun;
}

eStepResult device_Settings(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    tDevice& device = turn.device;
    if (options.commandDelay > 0)
    {
        device.commandDelayMs = options.commandDelay;
    }
    const auto say = [&](const char* text) {
        if (verbose(options))
        {
            printf("%s\n", text);
        }
    };
    if (options.forceSCSI)
    {
        say("\tForcing SCSI Drive");
        device.drive_info.driveType = SCSI_DRIVE;
    }
    if (options.forceATA)
    {
        say("\tForcing ATA Drive");
        device.drive_info.driveType = ATA_DRIVE;
    }
    ataOptions& ata = device.drive_info.ata_Options;
    if (options.forceATAPIO)
    {
        say("\tAttempting to force ATA Drive commands in PIO Mode");
        ata.dmaMode = 0;
        ata.dmaSupported = false;
        ata.readLogWriteLogDMASupported = false;
        ata.readBufferDMASupported = false;
        ata.writeBufferDMASupported = false;
        ata.downloadMicrocodeDMASupported = false;
    }
    if (options.forceATADMA)
    {
        say("\tAttempting to force ATA Drive commands in DMA Mode");
        ata.dmaMode = 1;
    }
    if (options.forceATAUDMA)
    {
        say("\tAttempting to force ATA Drive commands in UDMA Mode");
        ata.dmaMode = 3;
    }
    if (verbose(options))
    {
        printf("\n%s - %s - %s - %s\n", handle_Of(device), model_Of(device), device.drive_info.serialNumber,
               get_Drive_Type_String(&device));
    }
    return eStepResult::Continue;
}

eStepResult device_Information(tTurn& turn)
{
    if (!turn.options.deviceInfo)
    {
        return eStepResult::Continue;
    }
    if (print_Drive_Information(&turn.device, turn.options.sataInfo) != STATUS_SUCCESS)
    {
        raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
        if (verbose(turn.options))
        {
            printf("ERROR: failed to get device information\n");
        }
        return eStepResult::EndTurn;
    }
    return eStepResult::Continue;
}

eStepResult firmware_Version(tTurn& turn)
{
    if (turn.options.fwInfo)
    {
        print_Firmware_Version_Info(&turn.device);
    }
    return eStepResult::Continue;
}

eStepResult warranty_Command(tTurn& turn)
{
    if (!turn.options.getWS)
    {
        return eStepResult::Continue;
    }
    const tDevice& device = turn.device;
    const eInterfaceType interface = device.drive_info.interfaceType;
    const char* serial = interface == USB_INTERFACE || interface == IEEE_1394_INTERFACE
                             ? device.drive_info.bridge_info.childDriveSN
                             : device.drive_info.serialNumber;
    if (!print_Warranty_Lookup_Command(serial))
    {
        if (verbose(turn.options))
        {
            printf("The warranty look-up service is not configured in this build.\n");
        }
        raise_Status(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
        return eStepResult::EndTurn;
    }
    return eStepResult::Continue;
}

eStepResult korvane_Clean(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    if (!options.korvaneClean)
    {
        return eStepResult::Continue;
    }
    if (!options.confirmed)
    {
        raise_Status(turn, UTIL_EXIT_ERROR_IN_COMMAND_LINE);
        if (verbose(options))
        {
            const std::string_view confirmation = orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION;
            const std::string_view name = orvik_settings::UTILITY_NAME;
            const std::string_view handle = orvik_settings::EXAMPLE_HANDLE;
            printf("\n");
            printf("You must add the flag:\n\"%.*s\" \n", static_cast<int>(confirmation.size()), confirmation.data());
            printf("to the command line arguments to run a Korvane clean operation.\n");
            printf("e.g.: %.*s -d %.*s --%s --confirm %.*s\n\n", static_cast<int>(name.size()), name.data(),
                   static_cast<int>(handle.size()), handle.data(), "korvaneClean",
                   static_cast<int>(confirmation.size()), confirmation.data());
        }
        return eStepResult::EndTurn;
    }
    tDevice& device = turn.device;
    if (verbose(options))
    {
        printf("Korvane Clean\n");
    }
    uint16_t errorLimit = options.errorLimit;
    if (options.errorLimitAdjust)
    {
        // Per logical block of the physical sectors the clean rewrites.
        const tRepairGeometry geometry = get_Repair_Geometry(&device, is_Bridge_Block_Size_Translated(&device));
        errorLimit = static_cast<uint16_t>(repair_Blocks_Per_Physical(geometry) * errorLimit);
    }
    // The repair list: 16 entries per LBA of the limit (16 for a limit of 0),
    // every entry unused until a repair stage fills it.
    const uint64_t room = errorLimit == 0 ? 16 : static_cast<uint64_t>(errorLimit) * 16;
    std::unique_ptr<errorLBA[]> repairs(new (std::nothrow) errorLBA[room]);
    if (!repairs)
    {
        perror("calloc failure\n");
        turn.exitStatus = UTIL_EXIT_NOT_ENOUGH_RESOURCES;
        return eStepResult::EndRun;
    }
    std::fill_n(repairs.get(), room, errorLBA{UINT64_MAX, NOT_REPAIRED});
    uint64_t used = 0;
    dstAndCleanErrorList handle{repairs.get(), &used, room};
    bool repaired = false;
    const opStatus cleaned = ::korvane_Clean(&device, errorLimit, true, &repaired, &handle);
    if (cleaned != STATUS_SUCCESS)
    {
        const bool unsupported = cleaned == STATUS_NOT_SUPPORTED;
        raise_Status(turn, unsupported ? UTIL_EXIT_OPERATION_NOT_SUPPORTED : UTIL_EXIT_OPERATION_FAILURE);
        if (verbose(options))
        {
            printf("%s\n", cleaned == STATUS_UNKNOWN ? "Unknown Error occurred while trying to start Korvane Clean"
                           : unsupported             ? "Korvane Clean is not supported on this device"
                                                     : "Korvane Clean Failed!");
        }
        // Sectors written before the failure keep their record.
        if (repaired)
        {
            const eUtilityExitCode written =
                write_Korvane_Repair_Log(&device, repairs.get(), room, options.outputPath, verbose(options), false);
            raise_Status(turn, written);
        }
        return eStepResult::EndTurn;
    }
    printf("Korvane Clean completed. Now writing the results in log file.\n");
    const eUtilityExitCode written =
        write_Korvane_Repair_Log(&device, repairs.get(), room, options.outputPath, verbose(options));
    if (written != UTIL_EXIT_NO_ERROR)
    {
        raise_Status(turn, written);
        return eStepResult::EndTurn;
    }
    return eStepResult::Continue;
}

eStepResult pending_List(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    if (!options.plba)
    {
        return eStepResult::Continue;
    }
    const auto say = [&](const char* text) {
        if (verbose(options))
        {
            printf("%s\n", text);
        }
    };
    std::unique_ptr<pendingDefect[]> list(new (std::nothrow) pendingDefect[MAX_PLIST_ENTRIES]());
    if (!list)
    {
        raise_Status(turn, UTIL_EXIT_NOT_ENOUGH_RESOURCES);
        say("Unable to allocate memory for pending list");
        return eStepResult::EndTurn;
    }
    uint32_t count = 0;
    const opStatus read = get_LBAs_From_Pending_List(&turn.device, list.get(), &count, MAX_PLIST_ENTRIES);
    if (read != STATUS_SUCCESS)
    {
        const bool unsupported = read == STATUS_NOT_SUPPORTED;
        raise_Status(turn, unsupported ? UTIL_EXIT_OPERATION_NOT_SUPPORTED : UTIL_EXIT_OPERATION_FAILURE);
        say(unsupported ? "Pending list is not supported on this device." : "Failed to read pending list");
        return eStepResult::EndTurn;
    }
    warn_Unnamed_Pending_Sectors(&turn.device, count);
    switch (create_Pending_LBA_List_Output_file(&turn.device, list.get(), count, options.outputPath))
    {
    case STATUS_SUCCESS:
        say("Defect list file created successfully.");
        return eStepResult::Continue;
    case STATUS_INSECURE_PATH:
        say("The path for output file is not secure.");
        raise_Status(turn, UTIL_EXIT_INSECURE_PATH);
        break;
    case STATUS_FILE_OPEN_ERROR:
        say("Failed to open defect list file.");
        raise_Status(turn, UTIL_EXIT_CANNOT_OPEN_FILE);
        break;
    case STATUS_ERROR_WRITING_FILE:
        say("Failed to write defect list file.");
        raise_Status(turn, UTIL_EXIT_ERROR_WRITING_FILE);
        break;
    default:
        say("Failed to create defect list file.");
        raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
        break;
    }
    return eStepResult::EndTurn;
}

void say(const tTurn& turn, const char* text)
{
    if (verbose(turn.options))
    {
        printf("%s\n", text);
    }
}

// The health result code of the SMART check of a solid-state drive. A drive
// that does not report its life left cannot be called healthy: the answer is
// that the data is insufficient.
eUtilityExitCode ssd_Health_Code(int32_t grade)
{
    switch (grade)
    {
    case SSD_LIFE_GRADE_CRITICAL: return health_Result_Exit_Code(220);
    case SSD_LIFE_GRADE_WARNING: return health_Result_Exit_Code(190);
    case SSD_LIFE_GRADE_UNKNOWN: return UTIL_EXIT_INSUFFICIENT_DATA;
    default: return UTIL_EXIT_NO_ERROR;
    }
}

// The drive was graded before its CSV could not be written. The file
// failure's result line is printed; a verdict other than healthy keeps its
// code and its result line after it, so a warning is never lost to a file; a
// healthy verdict without its file answers the file failure.
eStepResult ssd_Verdict_Without_CSV(tTurn& turn, int32_t grade, eUtilityExitCode unwritten)
{
    if (unwritten == UTIL_EXIT_INSECURE_PATH)
    {
        say(turn, "The path for output file is not secure.");
    }
    print_Health_Result(static_cast<uint32_t>(exit_Code_Number(unwritten)), false);
    const eUtilityExitCode verdict = ssd_Health_Code(grade);
    if (verdict == UTIL_EXIT_NO_ERROR)
    {
        raise_Status(turn, unwritten);
        return eStepResult::EndTurn;
    }
    print_Health_Result(static_cast<uint32_t>(exit_Code_Number(verdict)), false);
    raise_Status(turn, verdict);
    return eStepResult::EndTurn;
}

eStepResult ssd_Health_Check(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    std::string folder;
    std::string name;
    get_Output_Folder_And_Name(options.outputPath, options.outputLog, folder, name);
    int32_t grade = SSD_LIFE_GRADE_UNKNOWN;
    const opStatus status =
        check_Drive_Health_From_SMART(&turn.device, folder.c_str(), name.c_str(), &grade, options.noCSV);
    if (const std::optional<eUtilityExitCode> unwritten = unwritten_CSV_Code(status))
    {
        return ssd_Verdict_Without_CSV(turn, grade, *unwritten);
    }
    switch (status)
    {
    case STATUS_SUCCESS:
    {
        const eUtilityExitCode code = ssd_Health_Code(grade);
        raise_Status(turn, code);
        print_Health_Result(static_cast<uint32_t>(exit_Code_Number(code)), false);
        return code == UTIL_EXIT_NO_ERROR ? eStepResult::Continue : eStepResult::EndTurn;
    }
    case STATUS_NOT_SUPPORTED:
        raise_Status(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
        say(turn, "SMART log not supported on this device.");
        return eStepResult::EndTurn;
    default:
        raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
        say(turn, "Failed to pull SMART log.");
        return eStepResult::EndTurn;
    }
}

eStepResult hdd_Health_Check(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    tDevice& device = turn.device;
    uint8_t* pulled = nullptr;
    uint32_t size = 0;
    const opStatus status = pull_SM2_Log(&device, SM2_PULL_MODE, nullptr, nullptr, options.logTransferLength, true,
                                         &pulled, &size, LOG_NAME_IDENTIFIER_LOG_TIME);
    const tAlignedBuffer log(pulled);   // the pull hands the buffer over
    if (status == STATUS_NOT_SUPPORTED)
    {
        raise_Status(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
        say(turn, "SM2 log not supported on this device.");
        return eStepResult::EndTurn;
    }
    if (status != STATUS_SUCCESS || !log)
    {
        raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
        say(turn, "Failed to pull SM2 log.");
        return eStepResult::EndTurn;
    }
    sm2HealthCheckRequest request;
    request.serialForFileNames = get_Serial_For_Log_File_Name(&device);
    request.outputPath = options.outputPath;
    request.outputLog = options.outputLog;
    request.qov = options.qov;
    request.noCSV = options.noCSV;
    request.startPOH = options.startPOH;
    request.endPOH = options.endPOH;
    request.timeFrame = options.timeFrame;
    // A simulation belongs to the drive health check, never to the CSV alone.
    request.simulate = options.qov && options.errorCodeGiven;
    request.errorCode = request.simulate ? options.errorCode : -1;
    if (options.qov)
    {
        get_Health_Limits(&device, request.limits);
        if (read_Drive_LifeTime(&device, request.driveAgeWeeks) != STATUS_SUCCESS)
        {
            // An unread date would grade the drive as new.
            raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
            say(turn, "Failed to read the manufacture date of the drive.");
            return eStepResult::EndTurn;
        }
    }
    const eUtilityExitCode code = run_SM2_Health_Check(log.get(), size, request);
    raise_Status(turn, code);
    return code == UTIL_EXIT_NO_ERROR ? eStepResult::Continue : eStepResult::EndTurn;
}

eStepResult health_Check(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    if (!options.qov && !options.qovCSV)
    {
        return eStepResult::Continue;
    }
    if (!is_Solid_State_Media(&turn.device))
    {
        return hdd_Health_Check(turn);
    }
    if (options.qovCSV && !options.qov)
    {
        printf("--%s not supported for SSD.\n", "qovCSV");
        turn.exitStatus = UTIL_EXIT_ERROR_IN_COMMAND_LINE;
        return eStepResult::EndRun;
    }
    if (options.errorCodeGiven)
    {
        printf("--%s not supported for SSD.\n", "errorCode");
        turn.exitStatus = UTIL_EXIT_ERROR_IN_COMMAND_LINE;
        return eStepResult::EndRun;
    }
    return ssd_Health_Check(turn);
}

eStepResult power_And_Features(tTurn& turn)
{
    const eStepResult power = power_Settings(turn);
    if (power != eStepResult::Continue)
    {
        return power;
    }
    return kelmstead(turn);
}

eStepResult event_Logs(tTurn& turn)
{
    return event_Log_Steps(turn);
}

eStepResult progress(tTurn& turn)
{
    if (!turn.options.progressTest.has_value())
    {
        return eStepResult::Continue;
    }
    std::string test = *turn.options.progressTest;
    make_String_Upper_Case(test.data());
    if (test == "IDD")
    {
        return idd_Progress(turn);
    }
    raise_Status(turn, UTIL_EXIT_ERROR_IN_COMMAND_LINE);
    if (verbose(turn.options))
    {
        make_String_Lower_Case(test.data());
        printf("Unknown test \"%s\" for requested progress\n", test.c_str());
    }
    return eStepResult::EndTurn;
}

eStepResult in_Drive_Diagnostics(tTurn& turn)
{
    if (turn.options.idd)
    {
        if (const eStepResult ran = idd_Run(turn); ran != eStepResult::Continue || !turn.options.abortIDD)
        {
            return ran;
        }
    }
    if (turn.options.abortIDD)
    {
        const opStatus aborted = abort_DST(&turn.device);
        if (aborted == STATUS_SUCCESS || aborted == STATUS_ABORTED)
        {
            if (verbose(turn.options))
            {
                printf("Successfully aborted IDD.\n");
            }
            return eStepResult::Continue;
        }
        const bool unsupported = aborted == STATUS_NOT_SUPPORTED;
        raise_Status(turn, unsupported ? UTIL_EXIT_OPERATION_NOT_SUPPORTED : UTIL_EXIT_OPERATION_FAILURE);
        if (verbose(turn.options))
        {
            printf("%s\n", unsupported
                               ? "Aborting IDD is not supported on this device or IDD is not currently in progress."
                               : "Abort IDD Failed! NOTE: IDD may not currently be running when the abort was sent.");
        }
        return eStepResult::EndTurn;
    }
    return eStepResult::Continue;
}

eStepResult serial_Number_Check(tTurn& turn)
{
    if (!turn.options.validateSN)
    {
        return eStepResult::Continue;
    }
    // The typed serial keeps at most 8 characters; the comparison covers
    // them and the terminator, ignoring letter case.
    if (strncasecmp(turn.options.serialNumber.c_str(), turn.device.drive_info.serialNumber,
                    VALIDATE_SERIAL_MAX + 1) == 0)
    {
        printf("Drive Serial Number matched.\n");
        return eStepResult::Continue;
    }
    printf("Drive Serial Number doesn't match.\n");
    raise_Status(turn, UTIL_EXIT_INVALID_SERIAL_NUMBER);
    return eStepResult::EndTurn;
}
} // namespace

// The fixed order of a turn.
const tStep TURN_STEPS[] = {
    product_Line_Gate,   class_Test,         supported_Test,       device_Settings,
    device_Information,  firmware_Version,   warranty_Command,     download_Information,
    firmware_Download,   firmware_Activation, korvane_Clean,       pending_List,
    health_Check,        power_And_Features, event_Logs,           progress,
    in_Drive_Diagnostics, serial_Number_Check,
};
const size_t TURN_STEP_COUNT = std::size(TURN_STEPS);
} // namespace device_run

namespace
{
// An open that gave no drive to work with: the node did not open, or the open
// failed (a drive that could not be identified) or was refused. Other
// statuses leave the record in use.
bool open_Failed(const tDevice& device, opStatus status)
{
    return device.os_info.fileDescriptor < 0 || status == STATUS_FAILURE || status == STATUS_PERMISSION_DENIED;
}

// The line of a failed open and its status: 7 for a refusal or without root,
// else 3.
eUtilityExitCode failed_Open(const utilityOptions& options, const char* handle, opStatus status)
{
    if (verbose(options))
    {
        printf("Error: Could not open handle to %s\n", handle);
    }
    return status == STATUS_PERMISSION_DENIED || !running_As_Root() ? UTIL_EXIT_NEED_ELEVATED_PRIVILEGES
                                                                     : UTIL_EXIT_OPERATION_FAILURE;
}

// Opens every record; an exit status when the run cannot go on. openStatus
// (one entry per record) receives the open's status of each drive of "-d
// all": a drive whose open failed stays in the array, opened as far as the
// open got.
std::optional<eUtilityExitCode> open_Devices(utilityOptions& options, tDevice* devices, uint32_t* count,
                                             opStatus* openStatus)
{
    const bool runningAsRoot = running_As_Root();
    const uint64_t flags = device_Flags(options);
    if (options.handleList.empty())
    {
        tVersionBlock version{};
        (void)set_Version_Block(&version);  // fails only for a null block
        for (uint32_t index = 0; index < *count; ++index)
        {
            devices[index].verbosityLevel = device_Verbosity(options);
        }
        const opStatus status = get_Device_List_With_Open_Status(
            devices, static_cast<uint32_t>(*count * sizeof(tDevice)), version, flags, openStatus);
        if (status == STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED && verbose(options))
        {
            printf("WARN: Not all devices enumerated correctly\n");
        }
        else if (status == STATUS_PERMISSION_DENIED && verbose(options))
        {
            printf("WARN: Not all devices were opened. Some failed for lack of permissions\n");
        }
        else if (status != STATUS_SUCCESS && status != STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED &&
                 status != STATUS_PERMISSION_DENIED)
        {
            if (verbose(options))
            {
                printf("Unable to get device list\n");
            }
            close_All(devices, *count);
            return runningAsRoot ? UTIL_EXIT_OPERATION_FAILURE : UTIL_EXIT_NEED_ELEVATED_PRIVILEGES;
        }
        // Only looks for records of one drive and keeps every record: nothing to act on.
        (void)remove_Duplicate_Devices(devices, count, true);
        return std::nullopt;
    }
    for (uint32_t index = 0; index < *count; ++index)
    {
        tDevice& device = devices[index];
        (void)set_Version_Block(&device.versionBlock);  // fails only for a null block
        device.os_info.fileDescriptor = -1;
        device.deviceFlags = flags;
        device.verbosityLevel = device_Verbosity(options);
        const std::string& handle = options.handleList[index];
        const opStatus status = get_Lin_Device(handle.c_str(), &device);
        if (open_Failed(device, status))
        {
            const eUtilityExitCode exitStatus = failed_Open(options, handle.c_str(), status);
            close_All(devices, index + 1);
            options.handleList.clear();
            return exitStatus;
        }
    }
    return std::nullopt;
}
} // namespace

eUtilityExitCode run_Utility(utilityOptions& options, uint32_t allDeviceCount)
{
    uint32_t count = options.handleList.empty() ? allDeviceCount : static_cast<uint32_t>(options.handleList.size());
    if (count == 0)
    {
        return UTIL_EXIT_NO_ERROR;
    }
    tDeviceArray devices(static_cast<tDevice*>(calloc(count, sizeof(tDevice))));
    if (!devices)
    {
        if (verbose(options))
        {
            printf("Unable to allocate memory\n");
        }
        options.handleList.clear();
        return UTIL_EXIT_OPERATION_FAILURE;
    }
    std::vector<opStatus> openStatus(count, STATUS_SUCCESS);
    if (const std::optional<eUtilityExitCode> exitStatus = open_Devices(options, devices.get(), &count, openStatus.data());
        exitStatus.has_value())
    {
        return *exitStatus;
    }
    options.handleList.clear();

    eUtilityExitCode runStatus = UTIL_EXIT_NO_ERROR;
    for (uint32_t index = 0; index < count; ++index)
    {
        tDevice& device = devices[index];
        device.verbosityLevel = device_Verbosity(options);
        device_run::tTurn turn{device, options, runStatus};
        bool endRun = false;
        // A drive of "-d all" whose open failed has the failed open's line
        // and status for its turn, and nothing else.
        const bool failed = openStatus[index] != STATUS_SUCCESS && open_Failed(device, openStatus[index]);
        if (failed)
        {
            device_run::raise_Status(turn, failed_Open(options, handle_Of(device), openStatus[index]));
        }
        for (size_t step = 0; !failed && step < device_run::TURN_STEP_COUNT; ++step)
        {
            const device_run::eStepResult result = device_run::TURN_STEPS[step](turn);
            if (result == device_run::eStepResult::EndTurn)
            {
                break;
            }
            if (result == device_run::eStepResult::EndRun)
            {
                runStatus = turn.exitStatus;
                endRun = true;
                break;
            }
        }
        (void)close_Device_Handle(&device);  // the drive's run is over: a failed close changes nothing
        if (endRun)
        {
            close_All(devices.get(), count);
            return runStatus;
        }
    }
    return runStatus;
}
