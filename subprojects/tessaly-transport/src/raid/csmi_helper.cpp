/*
 * Builds, issues and judges the CSMI requests sent by ioctl to a storage driver. Each public
 * request function gets a csmiIOin from csmi_Request_For, which takes size, direction and timeout
 * from the control code table, and most then pass it to run_Request with a shape saying what to
 * zero and how to report. issue_CSMI_IO writes the header into the buffer and makes the call, and
 * csmi_Request_Status turns the outcome into an opStatus. The order matters: the buffer is zeroed
 * first, then the request's own fields go in, then the header. The driver answers in the same
 * buffer, so the return code is read back from its header.
 */
#include "csmi_helper.h"

#include "checked_allocation.h"
#include "device_helpers.h"
#include "os_device_seam.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
// Marks a table size or timeout that the request's caller supplies. Being 0, it must be replaced
// before the request is issued; csmi_Request_For does so for the size, and the request function
// for the timeout.
constexpr uint32_t CALLERS = 0;

// One row per control code: code, signature, whole buffer size including the header, direction and
// timeout in seconds. A caller's buffer must be at least as large as the row says, because
// run_Request may zero that many bytes. The Get Phy Info row gives the size of the internal
// working buffer, not of the caller's.
constexpr csmiControlCode controlCodes[] = {
    {CC_CSMI_SAS_GET_DRIVER_INFO, "CSMIALL", CSMI_DRIVER_INFO_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_GET_CNTLR_CONFIG, "CSMIALL", CSMI_CNTLR_CONFIG_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_GET_CNTLR_STATUS, "CSMIALL", CSMI_CNTLR_STATUS_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_FIRMWARE_DOWNLOAD, "CSMIALL", CALLERS, CSMI_DIRECTION_WRITE, CALLERS},
    {CC_CSMI_SAS_GET_RAID_INFO, "CSMIARY", CSMI_RAID_INFO_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_GET_RAID_CONFIG, "CSMIARY", CALLERS, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_GET_RAID_FEATURES, "CSMIARY", CSMI_RAID_FEATURES_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_GET_PHY_INFO, "CSMISAS", CSMI_PHY_INFO_WORKING_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_SET_PHY_INFO, "CSMISAS", CSMI_SET_PHY_INFO_BUFFER_LENGTH, CSMI_DIRECTION_WRITE, 60},
    {CC_CSMI_SAS_GET_LINK_ERRORS, "CSMISAS", CSMI_LINK_ERRORS_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_SSP_PASSTHRU, "CSMISAS", CALLERS, CSMI_DIRECTION_READ, CALLERS},
    {CC_CSMI_SAS_STP_PASSTHRU, "CSMISAS", CALLERS, CSMI_DIRECTION_READ, CALLERS},
    {CC_CSMI_SAS_GET_SATA_SIGNATURE, "CSMISAS", CSMI_SATA_SIGNATURE_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_GET_SCSI_ADDRESS, "CSMISAS", CSMI_SCSI_ADDRESS_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_GET_DEVICE_ADDRESS, "CSMISAS", CSMI_DEVICE_ADDRESS_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
    {CC_CSMI_SAS_GET_CONNECTOR_INFO, "CSMISAS", CSMI_CONNECTOR_INFO_BUFFER_LENGTH, CSMI_DIRECTION_READ, 60},
};

// Pairs a driver return code with its printed name and the status handed to callers.
struct returnCodeRow
{
    uint32_t code;
    const char* name;
    opStatus status;
};
// Several codes share a status, so the name tells more than the opStatus does. Code 1002 (data
// changed) counts as success, so a caller that must notice a changed RAID set has to read the
// return code in the header itself.
constexpr returnCodeRow returnCodes[] = {
    {0, "CSMI SAS STATUS SUCCESS", STATUS_SUCCESS},
    {1, "CSMI SAS STATUS FAILED", STATUS_FAILURE},
    {2, "CSMI SAS BAD CNTL CODE", STATUS_NOT_SUPPORTED},
    {3, "CSMI SAS INVALID PARAMETER", STATUS_NOT_SUPPORTED},
    {4, "CSMI SAS WRITE ATTEMPTED", STATUS_PERMISSION_DENIED},
    {1000, "CSMI SAS RAID SET OUT OF RANGE", STATUS_FAILURE},
    {1001, "CSMI SAS RAID SET BUFFER TOO SMALL", STATUS_FAILURE},
    {1002, "CSMI SAS RAID SET DATA CHANGED", STATUS_SUCCESS},
    {2000, "CSMI SAS PHY INFO NOT CHANGEABLE", STATUS_NOT_SUPPORTED},
    {2001, "CSMI SAS LINK RATE OUT OF RANGE", STATUS_FAILURE},
    {2002, "CSMI SAS PHY DOES NOT EXIST", STATUS_FAILURE},
    {2003, "CSMI SAS PHY DOES NOT MATCH PORT", STATUS_FAILURE},
    {2004, "CSMI SAS PHY CANNOT BE SELECTED", STATUS_FAILURE},
    {2005, "CSMI SAS SELECT PHY OR PORT", STATUS_FAILURE},
    {2006, "CSMI SAS PORT DOES NOT EXIST", STATUS_FAILURE},
    {2007, "CSMI SAS PORT CANNOT BE SELECTED", STATUS_NOT_SUPPORTED},
    {2008, "CSMI SAS CONNECTION FAILED", STATUS_FAILURE},
    {2009, "CSMI SAS NO SATA DEVICE", STATUS_FAILURE},
    {2010, "CSMI SAS NO SATA SIGNATURE", STATUS_NOT_SUPPORTED},
    {2011, "CSMI SAS SCSI EMULATION", STATUS_NOT_SUPPORTED},
    {2012, "CSMI SAS NOT AN END DEVICE", STATUS_FAILURE},
    {2013, "CSMI SAS NO SCSI ADDRESS", STATUS_NOT_SUPPORTED},
    {2014, "CSMI SAS NO DEVICE ADDRESS", STATUS_NOT_SUPPORTED},
};

const returnCodeRow* return_Code_Row(uint32_t code)
{
    for (const returnCodeRow& row : returnCodes)
    {
        if (row.code == code)
        {
            return &row;
        }
    }
    return nullptr;
}

// Tested in order: the more specific Intel names come before "iaStor".
struct knownDriverRow
{
    const char* part;
    int type;
};
// The match is a case-sensitive substring test, hence the two HpCISS spellings. For "iaStorVD" the
// first two rows fail and the third gives 6; were "iaStor" tested earlier, the result would be 7.
// Each type is an index into knownDriverNames.
constexpr knownDriverRow knownDrivers[] = {
    {"iaStorAC", 1}, {"iaStorE", 2},  {"iaStorVD", 6}, {"iaStor", 7}, {"rcraid", 3},
    {"HpCISSS3", 4}, {"HpCISSs3", 4}, {"arcsas", 5},   {"HpSAMD", 8},
};

// Indexed by the type numbers in knownDrivers, with 0 for no match. A new type needs its name at
// exactly that position.
constexpr const char* knownDriverNames[] = {
    "Unknown", "Intel Rapid Storage Technology", "Intel VROC", "AMD RCRAID", "HPCISS", "ARCSAS", "Intel RST VD",
    "Generic Intel", "HP SAMD",
};

// Copies the header out rather than casting the pointer, since a byte buffer need not be aligned
// for IOCTL_HEADER.
uint32_t header_Return_Code(const uint8_t* buffer)
{
    IOCTL_HEADER header;
    memcpy(&header, buffer, sizeof(header));
    return header.ReturnCode;
}

// Prints the outcome of one call at verbosity 2 and above. The CSMI code comes from the buffer
// even when the ioctl failed; if the driver left the header alone, that is the success value set
// before the call, so it means something only next to a returned value of 0.
void print_Result_Block(int ioctlResult, int error, const uint8_t* buffer, const krvtimer_t* timer)
{
    printf("\tCSMI IO results:\n");
    printf("\t\tIO returned: %d\n", ioctlResult);
    printf("\t\tLast error meaning: ");
    print_Errno_Text(error);
    printf("\t\tCSMI Error Code: ");
    printf("IOCTL Status: ");
    const uint32_t code = header_Return_Code(buffer);
    if (const char* name = csmi_Return_Code_Name(code))
    {
        printf("%s\n", name);
    }
    else
    {
        printf("Unknown error code %u\n", code);
    }
    printf("\t\tCompletion time: ");
    if (timer != nullptr)
    {
        print_Command_Time(timer_Elapsed_Ns(*timer));
    }
    else
    {
        printf("Error getting command time\n");
    }
    printf("\n");
}

// What each request sends and prints: the name in its lines, how much of the
// buffer is zeroed before the request's own fields go in, and its report.
enum class eZeroing
{
    WholeBuffer,
    FixedPart,    // the header and fixed fields; the caller's image stays
    HeaderOnly,   // the body is the caller's
};

// The fixed traits of a request, kept as constants so that run_Request can serve them all. A null
// report means that nothing beyond the status is printed.
struct requestShape
{
    const char* name;
    eZeroing zeroing;
    uint32_t zeroLength;   // FixedPart: bytes zeroed
    void (*report)(const uint8_t* buffer, uint32_t bufferSize);
};

// Prepares, issues, judges and prints one request whose buffer is the caller's.
[[nodiscard]] opStatus run_Request(const requestShape& shape, csmiIOin& in, uint32_t verbosity,
                                   void (*fill)(uint8_t* buffer, const void* context) = nullptr,
                                   const void* context = nullptr)
{
    // run_Request works in the caller's memory throughout, so the driver's answer is left there
    // even when the returned status is an error. The buffer must hold in.ioctlBufferSize bytes.
    uint8_t* buffer = in.ioctlBuffer;
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;   // nothing is issued without the caller's buffer
    }
    // Clearing comes before fill, which would otherwise lose its fields. The two partial modes
    // exist because the buffer already holds input to be sent: a firmware image, or the PHY
    // settings that follow the header.
    switch (shape.zeroing)
    {
    case eZeroing::WholeBuffer:
        memset(buffer, 0, in.ioctlBufferSize);
        break;
    case eZeroing::FixedPart:
        memset(buffer, 0, shape.zeroLength);
        break;
    case eZeroing::HeaderOnly:
        memset(buffer, 0, CSMI_HEADER_LENGTH);
        break;
    }
    if (fill != nullptr)
    {
        // Runs before run_Request returns, so context may point at the caller's local variables.
        fill(buffer, context);
    }
    if (verbosity >= 2)
    {
        printf("Sending CSMI %s\n", shape.name);
    }
    csmiIOout out{};
    const opStatus issued = issue_CSMI_IO(&in, &out);
    const opStatus status = csmi_Request_Status(issued, out, buffer);
    // The report depends on the ioctl having gone through, not on the CSMI return code, so a
    // request the driver refused still prints its buffer at verbosity 3.
    if (issued == STATUS_SUCCESS && out.ioctlReturn == 0 && verbosity >= 3 && shape.report != nullptr)
    {
        shape.report(buffer, in.ioctlBufferSize);
    }
    if (verbosity >= 2)
    {
        char label[64];
        snprintf(label, sizeof(label), "CSMI %s\n", shape.name);
        print_Function_Return_Status(label, status);
    }
    return status;
}

// memcpy lets the value go to any offset without an alignment demand; it is stored in the host's
// byte order.
void put_U32(uint8_t* buffer, size_t offset, uint32_t value)
{
    memcpy(buffer + offset, &value, sizeof(value));
}
} // namespace

// Returns the table row for a code, or null for a code not listed. The row is static, so the
// pointer stays valid.
const csmiControlCode* csmi_Control_Code(uint32_t code)
{
    for (const csmiControlCode& row : controlCodes)
    {
        if (row.code == code)
        {
            return &row;
        }
    }
    return nullptr;
}

const char* csmi_Return_Code_Name(uint32_t returnCode)
{
    const returnCodeRow* row = return_Code_Row(returnCode);
    return row != nullptr ? row->name : nullptr;
}

// An unlisted code counts as a plain failure, while csmi_Return_Code_Name gives null for it so
// that the caller can print the number.
opStatus csmi_Return_Code_Status(uint32_t returnCode)
{
    const returnCodeRow* row = return_Code_Row(returnCode);
    return row != nullptr ? row->status : STATUS_FAILURE;
}

// Judges a request in two stages. If it was not issued, the ioctl returned nonzero or there is no
// buffer, the result is STATUS_OS_PASSTHROUGH_FAILURE and the header is not consulted, as it may
// still hold the value set before the call. Otherwise the driver's return code decides: 2013, for
// example, becomes STATUS_NOT_SUPPORTED.
opStatus csmi_Request_Status(opStatus issued, const csmiIOout& out, const uint8_t* buffer)
{
    if (issued != STATUS_SUCCESS || out.ioctlReturn != 0 || buffer == nullptr)
    {
        return STATUS_OS_PASSTHROUGH_FAILURE;
    }
    return csmi_Return_Code_Status(header_Return_Code(buffer));
}

// Gives the type of the first row whose text occurs in the driver name. A null name and an unknown
// driver both give 0.
int get_CSMI_Known_Driver_Type(const char* driverName)
{
    if (driverName == nullptr)
    {
        return 0;
    }
    for (const knownDriverRow& row : knownDrivers)
    {
        if (strstr(driverName, row.part) != nullptr)
        {
            return row.type;
        }
    }
    return 0;
}

// The sign is tested before the cast, since a negative type would become a huge index. Out of
// range gives null, whereas 0 gives "Unknown".
const char* csmi_Known_Driver_Name(int32_t driverType)
{
    return driverType >= 0 && static_cast<size_t>(driverType) < std::size(knownDriverNames)
               ? knownDriverNames[driverType]
               : nullptr;
}

// Writes the header and makes the ioctl. STATUS_SUCCESS means only that the call was made: its
// result is in ioctlReturn and the driver's verdict in the buffer's header, which is why callers
// go on to csmi_Request_Status. The timer and lastError outputs are optional.
[[nodiscard]] opStatus issue_CSMI_IO(csmiIOin* csmiIoInParams, csmiIOout* csmiIoOutParams)
{
    if (csmiIoInParams == nullptr || csmiIoOutParams == nullptr || csmiIoInParams->ioctlBuffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const csmiIOin& in = *csmiIoInParams;
    csmiIOout& out = *csmiIoOutParams;
    krvtimer_t ownTimer{};
    // Falls back to a local timer, so the elapsed time can be printed even when the caller wants
    // none.
    krvtimer_t* timer = out.timer != nullptr ? out.timer : &ownTimer;

    IOCTL_HEADER header{};
    header.IOControllerNumber = in.controllerNumber;
    header.Length = in.dataLength;
    header.ReturnCode = CSMI_SAS_STATUS_SUCCESS;
    header.Timeout = in.timeout;
    header.Direction = in.direction;
    // Overwrites the start of the buffer, so whatever a caller put in the header area is lost;
    // request fields belong behind it.
    memcpy(in.ioctlBuffer, &header, sizeof(header));
    if (in.verbosity >= 2)
    {
        printf("\n---Sending CSMI IO---\n");
    }
    start_Timer(timer);
    errno = 0;
    const int result = os_Ioctl(in.fd, in.ioctlCode, in.ioctlBuffer);
    // errno is taken at once, before stopping the timer or printing can change it. It was zeroed
    // before the call so that an old error isn't reported.
    const int error = errno;
    stop_Timer(timer);
    if (out.lastError != nullptr)
    {
        *out.lastError = static_cast<uint32_t>(error);
    }
    if (in.verbosity >= 2)
    {
        print_Result_Block(result, error, in.ioctlBuffer, timer);
    }
    out.ioctlReturn = result;
    return STATUS_SUCCESS;
}

// Fills the parameters of a request from its table row. totalSize counts only for rows whose size
// is left to the caller; the others ignore it. An unlisted code leaves size, direction and timeout
// at zero.
csmiIOin csmi_Request_For(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t code, uint32_t totalSize,
                          uint32_t verbosity)
{
    csmiIOin in{};
    const csmiControlCode* row = csmi_Control_Code(code);
    in.fd = fd;
    in.controllerNumber = controllerNumber;
    in.ioctlBuffer = buffer;
    in.ioctlCode = code;
    in.verbosity = verbosity;
    if (row != nullptr)
    {
        in.ioctlBufferSize = row->bufferSize != CALLERS ? row->bufferSize : totalSize;
        in.direction = row->direction;
        in.timeout = row->timeout;
        // Copies one byte less than the field holds; the zeroed struct supplies the terminator.
        strncpy(in.ioctlSignature, row->signature, sizeof(in.ioctlSignature) - 1);
    }
    // The header's Length field covers only the bytes behind the header. The test keeps a total
    // shorter than the header from wrapping to a huge unsigned length.
    in.dataLength = in.ioctlBufferSize >= CSMI_HEADER_LENGTH ? in.ioctlBufferSize - CSMI_HEADER_LENGTH : 0;
    return in;
}

// ---- The requests ------------------------------------------------------------

namespace
{
// For requests that take no input beyond the header. The total size passed on is 0, so Code must
// have a fixed size in the table; a row marked CALLERS would yield an empty request.
template <uint32_t Code>
[[nodiscard]] opStatus simple_Request(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity,
                                      const requestShape& shape)
{
    csmiIOin in = csmi_Request_For(fd, controllerNumber, buffer, Code, 0, verbosity);
    return run_Request(shape, in, verbosity);
}

// Adapts a printer that takes only the buffer to the report signature. The printer is a template
// argument, so each one gives a plain function pointer that fits a constexpr shape.
template <void (*Print)(const uint8_t*)>
void report_Of(const uint8_t* buffer, uint32_t bufferSize)
{
    (void)bufferSize;
    Print(buffer);
}

// Unlike the printers wrapped by report_Of, this one gets the body without the header, plus its
// length, because the size of a RAID configuration is chosen by the caller.
void report_RAID_Config(const uint8_t* buffer, uint32_t bufferSize)
{
    print_CSMI_RAID_Config(buffer + CSMI_HEADER_LENGTH, bufferSize - CSMI_HEADER_LENGTH);
}

constexpr requestShape driverInfoShape{"Get Driver Info", eZeroing::WholeBuffer, 0, report_Of<print_CSMI_Driver_Info>};
constexpr requestShape configurationShape{"Get Controller Configuration", eZeroing::WholeBuffer, 0,
                                          report_Of<print_CSMI_Controller_Configuration>};
constexpr requestShape statusShape{"Get Controller Status", eZeroing::WholeBuffer, 0, report_Of<print_CSMI_Controller_Status>};
// Only the bytes before the image are zeroed; clearing the whole buffer would wipe the firmware
// about to be sent.
constexpr requestShape downloadShape{"Controller Firmware Download", eZeroing::FixedPart, CSMI_FIRMWARE_IMAGE_OFFSET,
                                     nullptr};
constexpr requestShape raidInfoShape{"Get RAID Info", eZeroing::WholeBuffer, 0, report_Of<print_CSMI_RAID_Info>};
constexpr requestShape raidConfigShape{"Get RAID Config", eZeroing::WholeBuffer, 0, report_RAID_Config};
constexpr requestShape phyInfoShape{"Get Phy Info", eZeroing::WholeBuffer, 0, report_Of<print_CSMI_Phy_Info>};
constexpr requestShape raidFeaturesShape{"Get RAID Features", eZeroing::WholeBuffer, 0, report_Of<print_CSMI_RAID_Features>};
// The caller's settings behind the header are the request itself, so they must survive the
// zeroing.
constexpr requestShape setPhyShape{"Set Phy Info", eZeroing::HeaderOnly, 0, nullptr};
constexpr requestShape linkErrorsShape{"Get Link Errors", eZeroing::WholeBuffer, 0, nullptr};
constexpr requestShape signatureShape{"Get SATA Signature", eZeroing::WholeBuffer, 0, report_Of<print_CSMI_SATA_Signature>};
constexpr requestShape scsiAddressShape{"Get SCSI Address", eZeroing::WholeBuffer, 0, report_Of<print_CSMI_SCSI_Address>};
constexpr requestShape deviceAddressShape{"Get Device Address", eZeroing::WholeBuffer, 0,
                                          report_Of<print_CSMI_Device_Address>};
constexpr requestShape connectorShape{"Get Connector Info", eZeroing::WholeBuffer, 0, report_Of<print_CSMI_Connector_Info>};

// Borrows the bytes to place behind the header; they must stay alive until run_Request returns.
struct byteFields
{
    const uint8_t* bytes;
    size_t count;
};
// Does no bounds check: count must fit between the header and the end of the request's buffer.
void fill_Bytes_From_20(uint8_t* buffer, const void* context)
{
    const auto* fields = static_cast<const byteFields*>(context);
    memcpy(buffer + CSMI_HEADER_LENGTH, fields->bytes, fields->count);
}
} // namespace

[[nodiscard]] opStatus csmi_Get_Driver_Info(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity)
{
    return simple_Request<CC_CSMI_SAS_GET_DRIVER_INFO>(fd, controllerNumber, buffer, verbosity, driverInfoShape);
}

[[nodiscard]] opStatus csmi_Get_Controller_Configuration(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                                         uint32_t verbosity)
{
    return simple_Request<CC_CSMI_SAS_GET_CNTLR_CONFIG>(fd, controllerNumber, buffer, verbosity, configurationShape);
}

[[nodiscard]] opStatus csmi_Get_Controller_Status(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                                  uint32_t verbosity)
{
    return simple_Request<CC_CSMI_SAS_GET_CNTLR_STATUS>(fd, controllerNumber, buffer, verbosity, statusShape);
}

// Sends a firmware image that the caller has already placed at CSMI_FIRMWARE_IMAGE_OFFSET.
// totalSize is the whole buffer, fixed part included, and downloadFlags is passed on unchanged.
[[nodiscard]] opStatus csmi_Controller_Firmware_Download(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                                         uint32_t totalSize, uint32_t downloadFlags,
                                                         uint32_t verbosity, uint32_t timeoutSeconds)
{
    // The minimum also protects the subtraction below: a smaller total would wrap to an enormous
    // image length.
    if (buffer == nullptr || totalSize < CSMI_FIRMWARE_DOWNLOAD_FIXED_LENGTH)
    {
        return STATUS_BAD_PARAMETER;
    }
    csmiIOin in = csmi_Request_For(fd, controllerNumber, buffer, CC_CSMI_SAS_FIRMWARE_DOWNLOAD, totalSize, verbosity);
    // The table leaves this timeout to the caller, so without this line the header would carry 0.
    in.timeout = timeoutSeconds;
    // The image length is what remains after the fixed part: a total of the fixed length plus 4096
    // sends 4096.
    const uint32_t fields[2] = {totalSize - CSMI_FIRMWARE_DOWNLOAD_FIXED_LENGTH, downloadFlags};
    return run_Request(downloadShape, in, verbosity,
                       [](uint8_t* bytes, const void* context) {
                           const auto* values = static_cast<const uint32_t*>(context);
                           // The length goes to byte 20 and the flags to byte 24, both inside the
                           // zeroed fixed part, so the image is not touched.
                           put_U32(bytes, 20, values[0]);
                           put_U32(bytes, 24, values[1]);
                       },
                       fields);
}

[[nodiscard]] opStatus csmi_Get_RAID_Info(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity)
{
    return simple_Request<CC_CSMI_SAS_GET_RAID_INFO>(fd, controllerNumber, buffer, verbosity, raidInfoShape);
}

[[nodiscard]] opStatus csmi_Get_RAID_Config(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t totalSize,
                                            uint32_t raidSetIndex, uint8_t dataType, uint32_t verbosity)
{
    // The size is the caller's choice, so it is checked to cover the fixed part, which takes in
    // the two selection fields written below.
    if (buffer == nullptr || totalSize < CSMI_RAID_CONFIG_FIXED_LENGTH)
    {
        return STATUS_BAD_PARAMETER;
    }
    csmiIOin in = csmi_Request_For(fd, controllerNumber, buffer, CC_CSMI_SAS_GET_RAID_CONFIG, totalSize, verbosity);
    struct selection
    {
        uint32_t index;
        uint8_t dataType;
    } const chosen{raidSetIndex, dataType};
    return run_Request(raidConfigShape, in, verbosity,
                       [](uint8_t* bytes, const void* context) {
                           const auto* pick = static_cast<const selection*>(context);
                           // The set index goes to byte 20 and the data type to byte 36; the bytes
                           // between stay zero from the clearing of the whole buffer.
                           put_U32(bytes, 20, pick->index);
                           bytes[36] = pick->dataType;
                       },
                       &chosen);
}

[[nodiscard]] opStatus csmi_Get_RAID_Features(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                              uint32_t verbosity)
{
    return simple_Request<CC_CSMI_SAS_GET_RAID_FEATURES>(fd, controllerNumber, buffer, verbosity, raidFeaturesShape);
}

// Goes its own way instead of through run_Request, because the ioctl works on a separate buffer
// and the caller's stays untouched if the call fails. The caller must provide
// CSMI_PHY_INFO_BUFFER_LENGTH bytes.
[[nodiscard]] opStatus csmi_Get_Phy_Info(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity)
{
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Allocated zeroed, so no clearing step is needed before the request is issued, and aligned
    // for a pointer.
    tAlignedBuffer working = make_Zeroed_Aligned_Buffer(CSMI_PHY_INFO_WORKING_LENGTH, sizeof(void*));
    if (!working)
    {
        return STATUS_MEMORY_FAILURE;
    }
    csmiIOin in = csmi_Request_For(fd, controllerNumber, working.get(), CC_CSMI_SAS_GET_PHY_INFO, 0, verbosity);
    if (verbosity >= 2)
    {
        printf("Sending CSMI %s\n", phyInfoShape.name);
    }
    csmiIOout out{};
    const opStatus issued = issue_CSMI_IO(&in, &out);
    // This stands unless the ioctl went through, and matches what csmi_Request_Status gives for a
    // failed call.
    opStatus status = STATUS_OS_PASSTHROUGH_FAILURE;
    if (issued == STATUS_SUCCESS && out.ioctlReturn == 0)
    {
        // The caller's buffer receives the answer only when the call went through.
        memcpy(buffer, working.get(), CSMI_PHY_INFO_BUFFER_LENGTH);
        // The copy includes the header, so the driver's return code can be read from the caller's
        // buffer. An answer carrying an error code is therefore copied too.
        status = csmi_Request_Status(issued, out, buffer);
        if (verbosity >= 3)
        {
            print_CSMI_Phy_Info(buffer);
        }
    }
    if (verbosity >= 2)
    {
        print_Function_Return_Status("CSMI Get Phy Info\n", status);
    }
    return status;
}

// The caller fills in the settings behind the header beforehand; only the header area is rewritten
// before sending.
[[nodiscard]] opStatus csmi_Set_Phy_Info(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity)
{
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    csmiIOin in = csmi_Request_For(fd, controllerNumber, buffer, CC_CSMI_SAS_SET_PHY_INFO, 0, verbosity);
    return run_Request(setPhyShape, in, verbosity);
}

[[nodiscard]] opStatus csmi_Get_Link_Errors(int fd, uint32_t controllerNumber, uint8_t* buffer, uint8_t phyIdentifier,
                                            bool resetCounts, uint32_t verbosity)
{
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    csmiIOin in = csmi_Request_For(fd, controllerNumber, buffer, CC_CSMI_SAS_GET_LINK_ERRORS, 0, verbosity);
    // The PHY number comes first behind the header, then the reset flag: 1 asks for the counters
    // to be reset, 0 leaves them.
    const uint8_t fields[2] = {phyIdentifier, static_cast<uint8_t>(resetCounts ? 1 : 0)};
    const byteFields context{fields, sizeof(fields)};
    return run_Request(linkErrorsShape, in, verbosity, fill_Bytes_From_20, &context);
}

[[nodiscard]] opStatus csmi_Get_SATA_Signature(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                               uint8_t phyIdentifier, uint32_t verbosity)
{
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    csmiIOin in = csmi_Request_For(fd, controllerNumber, buffer, CC_CSMI_SAS_GET_SATA_SIGNATURE, 0, verbosity);
    // Points at the by-value parameter, which lives until this function returns and so outlasts
    // the fill.
    const byteFields context{&phyIdentifier, 1};
    return run_Request(signatureShape, in, verbosity, fill_Bytes_From_20, &context);
}

// Asks for the SCSI address that belongs to a SAS address and LUN; csmi_Get_Device_Address asks
// the opposite way. Both inputs must be 8 bytes long.
[[nodiscard]] opStatus csmi_Get_SCSI_Address(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                             const uint8_t* sasAddress, const uint8_t* sasLun, uint32_t verbosity)
{
    if (buffer == nullptr || sasAddress == nullptr || sasLun == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    csmiIOin in = csmi_Request_For(fd, controllerNumber, buffer, CC_CSMI_SAS_GET_SCSI_ADDRESS, 0, verbosity);
    uint8_t fields[16];
    // Joined into one 16-byte run, address first and LUN second, since the fill copies a single
    // block.
    memcpy(fields, sasAddress, 8);
    memcpy(fields + 8, sasLun, 8);
    const byteFields context{fields, sizeof(fields)};
    return run_Request(scsiAddressShape, in, verbosity, fill_Bytes_From_20, &context);
}

[[nodiscard]] opStatus csmi_Get_Device_Address(int fd, uint32_t controllerNumber, uint8_t* buffer, uint8_t hostIndex,
                                               uint8_t path, uint8_t target, uint8_t lun, uint32_t verbosity)
{
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    csmiIOin in = csmi_Request_For(fd, controllerNumber, buffer, CC_CSMI_SAS_GET_DEVICE_ADDRESS, 0, verbosity);
    // Four single bytes in this order directly behind the header; swapping any two would ask about
    // another device.
    const uint8_t fields[4] = {hostIndex, path, target, lun};
    const byteFields context{fields, sizeof(fields)};
    return run_Request(deviceAddressShape, in, verbosity, fill_Bytes_From_20, &context);
}

[[nodiscard]] opStatus csmi_Get_Connector_Info(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                               uint32_t verbosity)
{
    return simple_Request<CC_CSMI_SAS_GET_CONNECTOR_INFO>(fd, controllerNumber, buffer, verbosity, connectorShape);
}
