// CSMI: the management ioctls of SAS and RAID host adapters whose Linux
// driver implements the Common Storage Management Interface. Every request is
// one buffer that begins with the 20-byte IOCTL_HEADER; the driver answers in
// the same buffer. issue_CSMI_IO is the one place where such an ioctl is
// made; the control-code requests below fill, issue and judge one buffer each
// and, at verbosity 3 or more, print what the driver returned.
//
// Buffers are the caller's, of the sizes below (offsets count from the start
// of the buffer, header included; multi-byte fields in host order).
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"
#include "time_utils.h"

inline constexpr uint32_t CSMI_HEADER_LENGTH = 20;
inline constexpr uint32_t CSMI_DEFAULT_TIMEOUT_SECONDS = 60;
inline constexpr uint16_t CSMI_DIRECTION_READ = 0;
inline constexpr uint16_t CSMI_DIRECTION_WRITE = 1;

// Linux CSMI control codes (the ioctl request numbers).
inline constexpr uint32_t CC_CSMI_SAS_GET_DRIVER_INFO = 0xCC770001;
inline constexpr uint32_t CC_CSMI_SAS_GET_CNTLR_CONFIG = 0xCC770002;
inline constexpr uint32_t CC_CSMI_SAS_GET_CNTLR_STATUS = 0xCC770003;
inline constexpr uint32_t CC_CSMI_SAS_FIRMWARE_DOWNLOAD = 0xCC770004;
inline constexpr uint32_t CC_CSMI_SAS_GET_RAID_INFO = 0xCC77000A;
inline constexpr uint32_t CC_CSMI_SAS_GET_RAID_CONFIG = 0xCC77000B;
inline constexpr uint32_t CC_CSMI_SAS_GET_RAID_FEATURES = 0xCC77000C;
inline constexpr uint32_t CC_CSMI_SAS_GET_PHY_INFO = 0xCC770014;
inline constexpr uint32_t CC_CSMI_SAS_SET_PHY_INFO = 0xCC770015;
inline constexpr uint32_t CC_CSMI_SAS_GET_LINK_ERRORS = 0xCC770016;
inline constexpr uint32_t CC_CSMI_SAS_SSP_PASSTHRU = 0xCC770018;
inline constexpr uint32_t CC_CSMI_SAS_STP_PASSTHRU = 0xCC770019;
inline constexpr uint32_t CC_CSMI_SAS_GET_SATA_SIGNATURE = 0xCC770020;
inline constexpr uint32_t CC_CSMI_SAS_GET_SCSI_ADDRESS = 0xCC770021;
inline constexpr uint32_t CC_CSMI_SAS_GET_DEVICE_ADDRESS = 0xCC770022;
inline constexpr uint32_t CC_CSMI_SAS_GET_CONNECTOR_INFO = 0xCC770024;

// Buffer sizes of the fixed requests, header included.
inline constexpr uint32_t CSMI_DRIVER_INFO_BUFFER_LENGTH = 196;
inline constexpr uint32_t CSMI_CNTLR_CONFIG_BUFFER_LENGTH = 200;
inline constexpr uint32_t CSMI_CNTLR_STATUS_BUFFER_LENGTH = 56;
inline constexpr uint32_t CSMI_FIRMWARE_DOWNLOAD_FIXED_LENGTH = 68;   // header, 44 fixed bytes, 4 spare
inline constexpr uint32_t CSMI_FIRMWARE_IMAGE_OFFSET = 64;
inline constexpr uint32_t CSMI_RAID_INFO_BUFFER_LENGTH = 120;
inline constexpr uint32_t CSMI_RAID_CONFIG_FIXED_LENGTH = 56;         // header and 36 fixed bytes
inline constexpr uint32_t CSMI_RAID_DRIVE_ENTRY_LENGTH = 136;
inline constexpr uint32_t CSMI_RAID_FEATURES_BUFFER_LENGTH = 1208;
inline constexpr uint32_t CSMI_PHY_INFO_BUFFER_LENGTH = 2072;
inline constexpr uint32_t CSMI_PHY_INFO_WORKING_LENGTH = 2556;
inline constexpr uint32_t CSMI_SET_PHY_INFO_BUFFER_LENGTH = 28;
inline constexpr uint32_t CSMI_LINK_ERRORS_BUFFER_LENGTH = 40;
inline constexpr uint32_t CSMI_SATA_SIGNATURE_BUFFER_LENGTH = 44;
inline constexpr uint32_t CSMI_SCSI_ADDRESS_BUFFER_LENGTH = 40;
inline constexpr uint32_t CSMI_DEVICE_ADDRESS_BUFFER_LENGTH = 40;
inline constexpr uint32_t CSMI_CONNECTOR_INFO_BUFFER_LENGTH = 1172;

inline constexpr uint32_t CSMI_MAX_PHYS = 32;
inline constexpr uint32_t CSMI_PHY_ENTRY_OFFSET = 24;
inline constexpr uint32_t CSMI_PHY_ENTRY_LENGTH = 64;
inline constexpr uint32_t CSMI_SAS_IDENTIFY_LENGTH = 28;
inline constexpr uint32_t CSMI_MAX_RAID_DRIVE_COUNT = 240;

// Port protocol bits of a SAS identify record.
inline constexpr uint8_t CSMI_PROTOCOL_SATA = 0x01;
inline constexpr uint8_t CSMI_PROTOCOL_SMP = 0x02;
inline constexpr uint8_t CSMI_PROTOCOL_STP = 0x04;
inline constexpr uint8_t CSMI_PROTOCOL_SSP = 0x08;
inline constexpr uint8_t CSMI_END_DEVICE = 0x10;

// Return codes of the header's ReturnCode that the pass-through looks at.
inline constexpr uint32_t CSMI_SAS_STATUS_SUCCESS = 0;
inline constexpr uint32_t CSMI_SAS_SCSI_EMULATION = 2011;

// The Linux CSMI header at offset 0 of every buffer.
struct IOCTL_HEADER
{
    uint32_t IOControllerNumber;
    uint32_t Length;       // buffer bytes after the header
    uint32_t ReturnCode;   // written by the driver
    uint32_t Timeout;      // seconds
    uint16_t Direction;    // CSMI_DIRECTION_READ or _WRITE
    uint16_t padding;
};
static_assert(sizeof(IOCTL_HEADER) == CSMI_HEADER_LENGTH);

// One CSMI request, zeroed on the caller's stack and filled by the caller.
struct csmiIOin
{
    int fd;
    uint8_t* ioctlBuffer;   // begins with the IOCTL_HEADER; the caller's
    uint32_t ioctlCode;
    uint32_t ioctlBufferSize;   // header included (not read on Linux)
    char ioctlSignature[8];     // class signature (not read on Linux: the header has none)
    uint32_t timeout;
    uint32_t dataLength;        // ioctlBufferSize - 20
    uint32_t controllerNumber;
    uint32_t verbosity;
    uint16_t direction;
};

// What one request gave back, zeroed by the caller.
struct csmiIOout
{
    int ioctlReturn;        // 0 the driver took the request, -1 it refused it
    uint32_t* lastError;    // errno right after the call (may be null)
    krvtimer_t* timer;      // start and stop of the call (may be null)
};

// The CSMI attachment of one drive, allocated zeroed and owned by its device
// record (os_info.csmiDeviceData); freed by the close.
struct csmiDeviceInfo
{
    int csmiDevHandle;   // the controller node's descriptor
    bool csmiDeviceInfoValid;
    bool scsiAddressValid;
    bool signatureFISValid;
    uint8_t phyIdentifier;
    uint8_t portIdentifier;
    uint8_t portProtocol;         // CSMI_PROTOCOL_* of the attached device
    uint8_t portMultiplierPort;   // into byte 1 of every H2D FIS
    uint8_t lunCopy;
    uint8_t sasAddress[8];
    uint8_t sasLUN[8];
    uint16_t csmiMajorRevision;
    uint16_t csmiMinorRevision;
    uint32_t controllerFlags;
    uint32_t controllerNumber;
    uint8_t hostIndex;
    uint8_t pathId;
    uint8_t targetId;
    uint8_t lun;
    uint8_t sataSignature[20];
    bool intelRSTSupported;
    bool intelRSTNVMe;
    int32_t securityAccess;       // 0 none, 1 restricted, 2 limited, 3 full
    int32_t csmiKnownDriverType;  // get_CSMI_Known_Driver_Type
};

// The request table: class signature, sizes, direction and timeout of a control code.
struct csmiControlCode
{
    uint32_t code;
    const char* signature;   // "CSMIALL", "CSMIARY" or "CSMISAS"
    uint32_t bufferSize;     // 0: the caller's
    uint16_t direction;
    uint32_t timeout;        // 0: the caller's
};
// The row of a code; null for a code the layer does not know.
const csmiControlCode* csmi_Control_Code(uint32_t code);

// Issues one request: fills the header from the request, calls the driver
// through the device seam, times the call and keeps errno; at verbosity 2 or
// more prints the result block. 6 when a record or the buffer is missing
// (nothing issued), else 0 whatever the driver answered.
[[nodiscard]] opStatus issue_CSMI_IO(csmiIOin* csmiIoInParams, csmiIOout* csmiIoOutParams);

// The printed name of a return code; null for a code not in the table.
const char* csmi_Return_Code_Name(uint32_t returnCode);
// The opStatus of a return code (1 FAILURE for a code not in the table).
opStatus csmi_Return_Code_Status(uint32_t returnCode);
// The rule every request applies after the issue: 8 when the issue failed or
// the ioctl call did not return 0, else the status of the header's ReturnCode.
opStatus csmi_Request_Status(opStatus issued, const csmiIOout& out, const uint8_t* buffer);

// Known driver type 0-8 by the driver name (first match of the table).
int get_CSMI_Known_Driver_Type(const char* driverName);
// The printed name of a known driver type ("Unknown" ... "HP SAMD"); null above 8.
const char* csmi_Known_Driver_Name(int32_t driverType);

// Fills a request record for a table row: code, signature, sizes, direction
// and timeout (sizes of a caller-sized row from totalSize).
csmiIOin csmi_Request_For(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t code, uint32_t totalSize,
                          uint32_t verbosity);

// ---- Control-code requests -------------------------------------------------
// Each prepares the caller's buffer, issues it, judges it by the status rule,
// prints the answer at verbosity 3 or more (when the ioctl call returned 0)
// and the status line at verbosity 2 or more.
[[nodiscard]] opStatus csmi_Get_Driver_Info(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_Controller_Configuration(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                                         uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_Controller_Status(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                                  uint32_t verbosity);
// The image is placed at offset 64 by the caller; totalSize = 68 + image length.
[[nodiscard]] opStatus csmi_Controller_Firmware_Download(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                                         uint32_t totalSize, uint32_t downloadFlags,
                                                         uint32_t verbosity, uint32_t timeoutSeconds);
[[nodiscard]] opStatus csmi_Get_RAID_Info(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_RAID_Config(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t totalSize,
                                            uint32_t raidSetIndex, uint8_t dataType, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_RAID_Features(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                              uint32_t verbosity);
// The caller's buffer (2072 bytes) is written only when the call succeeds.
[[nodiscard]] opStatus csmi_Get_Phy_Info(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Set_Phy_Info(int fd, uint32_t controllerNumber, uint8_t* buffer, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_Link_Errors(int fd, uint32_t controllerNumber, uint8_t* buffer, uint8_t phyIdentifier,
                                            bool resetCounts, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_SATA_Signature(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                               uint8_t phyIdentifier, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_SCSI_Address(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                             const uint8_t* sasAddress, const uint8_t* sasLun, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_Device_Address(int fd, uint32_t controllerNumber, uint8_t* buffer, uint8_t hostIndex,
                                               uint8_t path, uint8_t target, uint8_t lun, uint32_t verbosity);
[[nodiscard]] opStatus csmi_Get_Connector_Info(int fd, uint32_t controllerNumber, uint8_t* buffer,
                                               uint32_t verbosity);

// ---- Reports (verbosity 3 answers of the requests) -------------------------
void print_CSMI_RAID_Type(uint8_t raidType);
void print_CSMI_RAID_Failure_Code(uint32_t failureCode);
// body = buffer + 20, bodyLength = total size - 20 (at least 36).
void print_CSMI_RAID_Config(const uint8_t* body, uint32_t bodyLength);
void print_CSMI_Driver_Info(const uint8_t* buffer);
void print_CSMI_Controller_Configuration(const uint8_t* buffer);
void print_CSMI_Controller_Status(const uint8_t* buffer);
void print_CSMI_RAID_Info(const uint8_t* buffer);
void print_CSMI_RAID_Features(const uint8_t* buffer);
void print_CSMI_SAS_Identify(const uint8_t* identify);
void print_CSMI_Link_Rate(uint8_t linkRate);
void print_CSMI_Phy_Info(const uint8_t* buffer);
void print_CSMI_SATA_Signature(const uint8_t* buffer);
void print_CSMI_SCSI_Address(const uint8_t* buffer);
void print_CSMI_Device_Address(const uint8_t* buffer);
void print_CSMI_Connector_Info(const uint8_t* buffer);
