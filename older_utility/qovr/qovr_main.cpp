// bellacrin_qovr's run: the command line, the product configuration, the
// actions that need no drive, the choice and opening of the devices and the
// per-device loop.
#include "qovr_main.h"

#include "qovr_classification.h"
#include "qovr_config_file.h"
#include "qovr_device_access.h"
#include "qovr_exit_codes.h"
#include "qovr_health_step.h"
#include "qovr_options.h"
#include "qovr_settings.h"
#include "qovr_texts.h"

#include "orvik_license.h"
#include "warranty_lookup.h"

#include "device_enumeration.h"
#include "device_record.h"
#include "device_scan.h"
#include "drive_family.h"
#include "drive_info.h"
#include "linux_device_open.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace
{
using namespace qovr_settings;

// Discovery levels of the device flags.
constexpr uint64_t FULL_DISCOVERY = 0;
constexpr uint64_t LIGHT_DISCOVERY = 1;
constexpr uint64_t UNIT_READY_DISCOVERY = 2;

// The array comes from calloc, so it has to go back through free. No handle is closed here:
// close_Device_Records must run first.
struct tRecordFree
{
    void operator()(tDevice* records) const { std::free(records); }
};
using tDeviceArray = std::unique_ptr<tDevice[], tRecordFree>;

bool verbose()
{
    return g_verbosity > 0;
}

void say(const char* line)
{
    if (verbose())
    {
        std::printf("%s\n", line);
    }
}

void banner()
{
    utility_Banner(UTILITY_NAME, UTILITY_VERSION, LIBRARY_VERSION);
}

// A configuration file opened for reading only when it is a regular file:
// the open never waits (a FIFO with no writer, a device), and anything else
// (a FIFO, a folder, a device node) counts as a file that cannot be opened.
class configFileInput : public std::streambuf
{
public:
    explicit configFileInput(const std::string& name)
    {
        if (name.empty())
        {
            return;
        }
        m_fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info {};
        // The check is made on the open descriptor and not on the name, so it holds for the very
        // file that is read, even if the name is replaced meanwhile.
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)))
        {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    configFileInput(const configFileInput&) = delete;
    configFileInput& operator=(const configFileInput&) = delete;
    ~configFileInput() override
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
    }
    bool is_Open() const { return m_fd >= 0; }

protected:
    // Called when the buffer is used up, and refills it with up to 4096 bytes. A read broken off
    // by a signal is repeated; a read error looks the same to the stream as the end of the file.
    int_type underflow() override
    {
        ssize_t got = -1;
        do
        {
            got = ::read(m_fd, m_buffer.data(), m_buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
        {
            return traits_type::eof();
        }
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
        return traits_type::to_int_type(m_buffer[0]);
    }
    // The reader measures the file by seeking to its end and back.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
        static constexpr std::array<int, 3> WHENCE = {SEEK_SET, SEEK_CUR, SEEK_END};
        const size_t index = direction == std::ios_base::beg ? 0U : direction == std::ios_base::cur ? 1U : 2U;
        if (index == 1U)
        {
            // The kernel's position is at the end of the buffer, ahead of the stream's. With 4096
            // bytes read and 100 taken, asking for offset 0 moves by -3996 and so answers 100.
            offset -= egptr() - gptr();  // bytes read ahead but not taken
        }
        const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), WHENCE[index]);
        // Empties the buffer so that the next read fetches from the new position instead of
        // handing out old bytes.
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
        return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    int m_fd = -1;
    std::array<char, 4096> m_buffer{};
};

// The run's configuration: the file's when it is accepted, else the built-in
// one. An empty --cfg name is a name that cannot be opened.
std::unique_ptr<ConfigFile> load_Configuration(const qovrOptions& options)
{
    const std::string name = options.configFile.value_or(std::string(DEFAULT_CONFIG_FILE));
    configFileInput input(name);
    // A file that cannot be opened falls back without a message; the error line below is for a
    // file that was read and refused.
    if (!input.is_Open())
    {
        return std::make_unique<ConfigFile>();
    }
    std::istream file(&input);
    auto config = std::make_unique<ConfigFile>(file);
    if (config->status() != CONFIG_FILE_READY)
    {
        std::printf("Error: Problem with config file %s... Use default.\n", name.c_str());
        config = std::make_unique<ConfigFile>();
    }
    return config;
}

// Every word after the program name as option parsing left it, without the
// words that spell a leading part of "--echoCommandLine".
void echo_Command_Line(const qovrOptions& options)
{
    constexpr std::string_view ECHO_WORD = "--echoCommandLine";
    for (const std::string& word : options.parsedOrder)
    {
        // Leaves out "--echo" and "--e", and also a lone "-" or "--", since those begin the
        // option's name too. A longer word such as "--echoCommandLine2" is printed.
        if (!ECHO_WORD.starts_with(word))
        {
            std::printf("%s ", word.c_str());
        }
    }
    std::printf("\n");
}

// Prints the general scan table first, then lists the devices a second time to add rows for drives
// behind USB bridges. Handles opened by that listing are closed on each way out after it.
eQovrExitCode run_Scan(const qovrOptions& options)
{
    scan_And_Print_Devs(options.scanFlags, static_cast<uint32_t>(g_verbosity));
    uint32_t count = 0;
    if (get_Device_Count(&count, 0) != STATUS_SUCCESS)
    {
        say("Unable to get number of devices");
        return QOVR_EXIT_OPERATION_FAILURE;
    }
    if (count == 0)
    {
        return QOVR_EXIT_NO_ERROR;
    }
    // Zeroed records matter: an empty name marks a record as unused, which is how
    // close_Device_Records and get_Older_Device_List pass it over.
    tDeviceArray devices(static_cast<tDevice*>(std::calloc(count, sizeof(tDevice))));
    if (!devices)
    {
        std::perror("calloc failure!");
        return QOVR_EXIT_NO_ERROR;
    }
    const opStatus status = get_Older_Device_List(devices.get(), count, LIGHT_DISCOVERY);
    // The warning means that some devices are missing, and the rest are still worth showing. After
    // another failure part of the list may be open, hence the close before returning.
    if (status != STATUS_SUCCESS && status != STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED)
    {
        close_Device_Records(devices.get(), count);
        say("Unable to get device list");
        return QOVR_EXIT_OPERATION_FAILURE;
    }
    // Drives of the maker behind USB bridges that the table shows by the bridge's names.
    bool ruled = false;
    for (uint32_t index = 0; index < count; ++index)
    {
        const tDevice& device = devices[index];
        const tDriveInfo& info = device.drive_info;
        if (is_Unidentified_Device(device) || info.interfaceType != USB_INTERFACE || !is_Korvane_Drive(&device, true))
        {
            continue;
        }
        // The model is compared over 16 characters, the serial number in full. If both agree, the
        // table above already showed the drive's own names and a second row would repeat it.
        const bool sameDrive = std::strncmp(info.bridge_info.childDriveMN, info.product_identification, 16) == 0 &&
                               std::strcmp(info.bridge_info.childDriveSN, info.serialNumber) == 0;
        if (sameDrive)
        {
            continue;
        }
        if (!ruled)
        {
            std::printf("-------------\n");
            ruled = true;
        }
        std::printf("    *USB   %-10s %-23s %-22s %-10s\n", device.os_info.name, info.bridge_info.childDriveMN,
                    info.bridge_info.childDriveSN, info.bridge_info.childDriveFW);
    }
    close_Device_Records(devices.get(), count);
    return QOVR_EXIT_NO_ERROR;
}

// Filters, force flags and output paths are not counted: given alone they leave run_Devices
// nothing to do, and it prints the usage.
bool any_Device_Operation(const qovrOptions& options)
{
    return options.deviceInfo || options.satInfo || options.testUnitReady || options.sm2 || options.qov ||
           options.isSupported || options.isTulvo || options.getWS || options.isSorbel;
}

// One device of the loop.
struct tTurn
{
    // The device and options refer to data held by run_Devices, so a turn must not outlive its
    // pass of the loop. The texts are copies, filled in by choose_Display_Texts.
    tDevice& device;
    const qovrOptions& options;
    std::string handle;
    std::string model;    // display model
    std::string serial;   // display serial number
};

// endRun leaves the result in one of two places: the brand step sets exitCode, the health step
// changes status, and run_Devices picks up either.
enum class eTurnEnd
{
    next,      // the next device
    endRun,    // the run ends with the status
};

// -w, -g and -k: the brand class of the first device that reaches this step.
eQovrExitCode brand_Class_Step(const tTurn& turn)
{
    const char* handle = turn.handle.c_str();
    const char* model = turn.model.c_str();
    const char* serial = turn.serial.c_str();
    // Every answer is "<handle> - This drive (<model> ~ <serial>) <verdict>".
    const auto tell = [&](const char* verdict) {
        if (verbose())
        {
            std::printf("%s - This drive (%s ~ %s) %s\n", handle, model, serial, verdict);
        }
    };
    // isTulvo goes before getWS, and either goes before isSorbel, so with all three set just the
    // NAS verdict is given.
    if (turn.options.isTulvo || turn.options.getWS)
    {
        const int brandClass = get_NAS_Brand_Class(&turn.device);
        struct classLine
        {
            int code;
            const char* verdict;
        };
        constexpr classLine NAS_LINES[] = {
            {QOVR_CLASS_HALVEKOR, "is a Korvane HALVEKOR device."},
            {QOVR_CLASS_HALVEKOR_PRO, "is a Korvane HALVEKOR PRO device."},
            {QOVR_CLASS_HALVEKOR_SSD, "is a Korvane HALVEKOR SSD device."},
            {QOVR_CLASS_HALVEKOR_PRO_SSD, "is a Korvane HALVEKOR PRO SSD device."},
        };
        for (const classLine& line : NAS_LINES)
        {
            if (line.code != brandClass)
            {
                continue;
            }
            if (turn.options.isTulvo)
            {
                tell(line.verdict);
                return qovr_Exit_Code_Of_Result(brandClass);
            }
            if (print_Warranty_Lookup_Command(serial))
            {
                return QOVR_EXIT_NO_ERROR;
            }
            say("The warranty look-up service is not configured in this build.");
            return QOVR_EXIT_OPERATION_NOT_SUPPORTED;
        }
        // A class outside the table ends the run here too, so the drives after this one are not
        // looked at.
        tell("is not from the Korvane HALVEKOR nor HALVEKOR SSD devices.");
        return QOVR_EXIT_OPERATION_NOT_SUPPORTED;
    }
    // Only isSorbel leads here, because work_Device calls this step just for the three brand
    // options.
    if (get_Surveillance_Brand_Class(&turn.device) == QOVR_CLASS_ZENTRUP)
    {
        tell("is a Korvane ZENTRUP device.");
        return qovr_Exit_Code_Of_Result(QOVR_CLASS_ZENTRUP);
    }
    tell("is not from the Korvane ZENTRUP devices.");
    return QOVR_EXIT_OPERATION_NOT_SUPPORTED;
}

// Filters of the device; false when the device is skipped.
bool passes_Filters(const tTurn& turn)
{
    const qovrOptions& options = turn.options;
    const tDriveInfo& info = turn.device.drive_info;
    if (options.onlyKorvane && get_Korvane_Family(&turn.device) == NON_KORVANE)
    {
        if (verbose())
        {
            std::printf("Skipping %s - This drive (%s) is not a Korvane drive.\n", turn.handle.c_str(),
                        info.product_identification);
        }
        return false;
    }
    if (options.modelMatch.has_value())
    {
        const std::string_view own = info.product_identification;
        // Only the shorter length is compared, so the option acts as a prefix: "AB12" accepts
        // "AB1234-X". A model text shorter than the option is matched in the same way.
        const size_t length = std::min(own.size(), options.modelMatch->size());
        if (own.substr(0, length) != std::string_view(*options.modelMatch).substr(0, length))
        {
            return false;
        }
    }
    // The whole revision must be equal, unlike the model: "SN0" does not accept "SN03".
    if (options.onlyFW.has_value() && *options.onlyFW != info.product_revision)
    {
        if (verbose())
        {
            std::printf("%s - This drive's firmware (%s) does not match the input firmware revision: %s\n",
                        turn.handle.c_str(), info.product_revision, options.onlyFW->c_str());
        }
        return false;
    }
    return true;
}

// -t: a supported drive goes on, any other is skipped with status 4.
bool supported_Step(const tTurn& turn, eQovrExitCode& status)
{
    // The type is tested first, so a drive that is neither ATA nor NVMe is refused whatever the
    // product tables hold for it.
    const eDriveType type = turn.device.drive_info.driveType;
    if (type != ATA_DRIVE && type != NVME_DRIVE)
    {
        if (verbose())
        {
            std::printf("%s - This drive (%s) is not a supported drive type.\n", turn.handle.c_str(),
                        turn.model.c_str());
        }
        qovr_Set_Status(status, QOVR_EXIT_OPERATION_NOT_SUPPORTED);
        return false;
    }
    int16_t product = -1;
    if (!is_Supported_Product(&turn.device, product))
    {
        if (verbose())
        {
            std::printf("%s - This drive (%s ~ %s) is not a supported Korvane device.\n", turn.handle.c_str(),
                        turn.model.c_str(), turn.serial.c_str());
        }
        qovr_Set_Status(status, QOVR_EXIT_OPERATION_NOT_SUPPORTED);
        return false;
    }
    if (verbose())
    {
        std::printf("%s - This drive (%s ~ %s) is a supported Korvane device.\n", turn.handle.c_str(),
                    turn.model.c_str(), turn.serial.c_str());
    }
    return true;
}

void test_Unit_Ready_Step(tDevice& device)
{
    scsiStatus ready {};
    const opStatus status = scsi_Test_Unit_Ready(&device, &ready);
    // A command that went through can still carry a sense key, so both have to be clear for READY.
    // The answer is printed at any verbosity and does not touch the exit status.
    if (status != STATUS_SUCCESS || ready.senseKey != 0)
    {
        std::printf("NOT READY\n");
        (void)check_Sense_Key_ASC_ASCQ_And_FRU(&device, ready.senseKey, ready.asc, ready.ascq, ready.fru);  // prints the sense; the drive is not ready either way
        return;
    }
    std::printf("READY\n");
}

// Takes one device through a fixed order: filters, brand answer, support check, forced type, then
// the requested operations. A failed information or ready step does not stop those after it.
eTurnEnd work_Device(tTurn& turn, eQovrExitCode& status, std::optional<eQovrExitCode>& exitCode)
{
    const qovrOptions& options = turn.options;
    tDevice& device = turn.device;
    if (!passes_Filters(turn))
    {
        return eTurnEnd::next;
    }
    if (options.isTulvo || options.getWS || options.isSorbel)
    {
        exitCode = brand_Class_Step(turn);
        return eTurnEnd::endRun;
    }
    // Comes before the force flags, so the support check sees the type found by discovery and not
    // the forced one.
    if (options.isSupported && !supported_Step(turn, status))
    {
        return eTurnEnd::next;
    }
    // Changes just the record in memory. A drive forced to SCSI is later skipped by the health
    // step, which takes ATA and NVMe only.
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
    if (verbose())
    {
        std::printf("\n%s - %s - %s\n", turn.handle.c_str(), turn.model.c_str(), turn.serial.c_str());
    }
    if (options.deviceInfo && print_Drive_Information(&device, options.satInfo) != STATUS_SUCCESS)
    {
        say("ERROR: failed to get device information");
        qovr_Set_Status(status, QOVR_EXIT_OPERATION_FAILURE);
    }
    if (options.testUnitReady)
    {
        test_Unit_Ready_Step(device);
    }
    // No operation runs for sm2: it prints the notice and reports "not supported". Combined with
    // qov, a health run that follows replaces this status by its own result.
    if (options.sm2)
    {
        std::printf("\nArguments --sm2 and --inputLog have been replaced by a single-step --qov.\n\n");
        qovr_Set_Status(status, QOVR_EXIT_OPERATION_NOT_SUPPORTED);
    }
    if (options.qov)
    {
        const qovrHealthStepInput input {device,
                                         turn.handle,
                                         turn.model,
                                         turn.serial,
                                         options.outputPath ? options.outputPath->c_str() : nullptr,
                                         options.outputFile ? options.outputFile->c_str() : nullptr};
        // One finished health run ends the whole run, even with more drives in the list; a skipped
        // drive lets the loop go on.
        if (run_Qov_Health_Step(input, status) == eQovrHealthStepEnd::runEnded)
        {
            return eTurnEnd::endRun;
        }
    }
    return eTurnEnd::next;
}

// The model and serial number shown for a device: those of the maker's drive
// behind a USB bridge, otherwise the device's own.
void choose_Display_Texts(tTurn& turn)
{
    const tDevice& device = turn.device;
    const tDriveInfo& info = device.drive_info;
    // strnlen bounds the copy by the size of the field, in case the name fills it without a
    // terminator.
    turn.handle = std::string(device.os_info.name, strnlen(device.os_info.name, sizeof(device.os_info.name)));
    if (info.interfaceType == USB_INTERFACE && is_Korvane_Drive(&device, true))
    {
        turn.model = info.bridge_info.childDriveMN;
        turn.serial = info.bridge_info.childDriveSN;
        return;
    }
    turn.model = info.product_identification;
    turn.serial = info.serialNumber;
}

eQovrExitCode run_Devices(const qovrOptions& options, eQovrExitCode status)
{
    uint32_t count = 1;
    // With a handle given, the device count is not asked for and stays 1, so the test for 0 below
    // concerns just the full list.
    if (options.deviceHandle.empty() && get_Device_Count(&count, 0) != STATUS_SUCCESS)
    {
        say("Unable to get number of devices");
        return QOVR_EXIT_OPERATION_FAILURE;
    }
    if (count == 0)
    {
        std::printf("\nError: No device given! Must specify a device!\n");
        print_Utility_Usage(true);
        std::printf("Use -h option for detailed description\n\n");
        return QOVR_EXIT_INVALID_DEVICE_HANDLE;
    }
    // Both flags would act in turn and the later one, ATA, would win without notice, so the pair
    // is refused up front.
    if (options.forceSCSI && options.forceATA)
    {
        std::printf("\nError: Only one force flag can be used at a time.\n");
        return QOVR_EXIT_ERROR_IN_COMMAND_LINE;
    }
    if (!any_Device_Operation(options))
    {
        print_Utility_Usage(true);
        return QOVR_EXIT_ERROR_IN_COMMAND_LINE;
    }
    qovrOptions run = options;
    // satInfo alone would print nothing, as it is just an argument of print_Drive_Information;
    // turning on deviceInfo makes that call happen.
    run.deviceInfo = options.deviceInfo || options.satInfo;

    tDeviceArray devices(static_cast<tDevice*>(std::calloc(count, sizeof(tDevice))));
    if (!devices)
    {
        say("Unable to allocate memory");
        return QOVR_EXIT_OPERATION_FAILURE;
    }
    // The first match wins: a request with isTulvo, isSorbel or isSupported takes the light level
    // even when testUnitReady is set as well.
    const uint64_t discovery = run.isTulvo || run.isSorbel || run.isSupported ? LIGHT_DISCOVERY
                               : run.testUnitReady                          ? UNIT_READY_DISCOVERY
                                                                            : FULL_DISCOVERY;
    if (!run.deviceHandle.empty())
    {
        tDevice& device = devices[0];
        (void)set_Version_Block(&device.versionBlock);  // fails only for a null block
        // calloc left 0 here, which the test after the open would take for a descriptor. With -1,
        // an open that never sets it is recognised as failed.
        device.os_info.fileDescriptor = -1;
        device.deviceFlags = discovery;
        device.verbosityLevel = static_cast<uint32_t>(g_verbosity);
        const opStatus opened = get_Lin_Device(run.deviceHandle.c_str(), &device);
        if (device.os_info.fileDescriptor < 0 || opened == STATUS_PERMISSION_DENIED || opened == STATUS_FAILURE)
        {
            if (verbose())
            {
                std::printf("Error: Could not open handle to %s\n", run.deviceHandle.c_str());
            }
            close_Device_Records(devices.get(), count);
            return QOVR_EXIT_INVALID_DEVICE_HANDLE;
        }
    }
    else
    {
        for (uint32_t index = 0; index < count; ++index)
        {
            devices[index].verbosityLevel = static_cast<uint32_t>(g_verbosity);
        }
        // The light level is not used for a list: brand and support questions over all drives run
        // with full discovery unless testUnitReady is set.
        const uint64_t listFlags = run.testUnitReady ? UNIT_READY_DISCOVERY : FULL_DISCOVERY;
        // A drive that could not be identified is reported in its turn; the others are worked.
        const opStatus listed = get_Older_Device_List(devices.get(), count, listFlags);
        if (listed != STATUS_SUCCESS && listed != STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED)
        {
            close_Device_Records(devices.get(), count);
            say("Unable to get device list");
            return QOVR_EXIT_OPERATION_FAILURE;
        }
    }

    // Empty while the loop should go on; a value ends it and outranks status. If every device was
    // dropped from the list, count is 0, the loop is passed over and status is returned.
    std::optional<eQovrExitCode> exitCode;
    for (uint32_t index = 0; index < count && !exitCode.has_value(); ++index)
    {
        tDevice& device = devices[index];
        device.verbosityLevel = static_cast<uint32_t>(g_verbosity);
        if (is_Unidentified_Device(device))
        {
            if (verbose())
            {
                std::printf("Skipping %s - This drive could not be identified.\n", device.os_info.name);
            }
            qovr_Set_Status(status, QOVR_EXIT_OPERATION_FAILURE);
            continue;
        }
        tTurn turn {device, run, {}, {}, {}};
        choose_Display_Texts(turn);
        // True after a health run: its result is in status, and copying it to exitCode stops the
        // loop.
        if (work_Device(turn, status, exitCode) == eTurnEnd::endRun && !exitCode.has_value())
        {
            exitCode = status;
        }
    }
    close_Device_Records(devices.get(), count);
    return exitCode.value_or(status);
}

eQovrExitCode run(int argc, char* argv[])
{
    // Both globals are set afresh, so a second call in the same process does not start with values
    // left by the first.
    g_verbosity = 1;
    g_healthThresholds = qovrHealthThresholds {};
    if (argc < 2)
    {
        banner();
        print_Utility_Usage(true);
        return QOVR_EXIT_ERROR_IN_COMMAND_LINE;
    }
    qovrOptions options;
    const std::optional<eQovrExitCode> parsed = parse_Qovr_Command_Line(argc, argv, options);
    g_verbosity = options.verbosity;
    if (parsed.has_value())
    {
        return *parsed;
    }

    const std::unique_ptr<ConfigFile> config = load_Configuration(options);
    // The global just borrows the object. The release guard is declared after config and so is
    // destroyed before it, which resets the pointer on each later return before the object goes
    // away.
    g_configFile = config.get();
    struct tConfigRelease
    {
        ~tConfigRelease() { g_configFile = nullptr; }
    } const release;

    if (options.echoCommandLine)
    {
        echo_Command_Line(options);
    }
    // Stray words are reported after the configuration was loaded and the words echoed, so output
    // from both comes first. Just the first stray word is named.
    if (!options.strayWords.empty())
    {
        if (verbose())
        {
            std::printf("Invalid argument: %s\n", options.strayWords.front().c_str());
        }
        return QOVR_EXIT_ERROR_IN_COMMAND_LINE;
    }
    if (verbose())
    {
        banner();
    }
    if (options.showVersion)
    {
        utility_Version_Info(UTILITY_NAME, UTILITY_VERSION, LIBRARY_VERSION);
    }
    if (options.showLicense)
    {
        print_License_Agreement(licenseChain {.withApache = true, .withZlib = true, .withMplNotice = false});
    }
    // A scan ends the run, so an inputLog or device option given with it is not carried out.
    if (options.scan)
    {
        return run_Scan(options);
    }
    eQovrExitCode status = QOVR_EXIT_NO_ERROR;
    if (options.inputLog.has_value())
    {
        run_Input_Log_Step(options.outputPath ? options.outputPath->c_str() : nullptr,
                           options.outputFile ? options.outputFile->c_str() : nullptr, options.inputLog->c_str(),
                           status);
    }
    // These requests are complete by themselves, and a device option beside them is ignored.
    // Version and licence can be combined with each other and with inputLog.
    if (options.showVersion || options.showLicense || options.inputLog.has_value())
    {
        return status;
    }
    return run_Devices(options, status);
}
} // namespace

int bellacrin_Qovr_Main(int argc, char* argv[])
{
    // run ends by returning a status and not by calling exit, so the newline and the flush follow
    // usage, error and device output alike.
    const eQovrExitCode status = run(argc, argv);
    print_Final_Newline();
    std::fflush(stdout);
    return qovr_Exit_Code_Number(status);
}
