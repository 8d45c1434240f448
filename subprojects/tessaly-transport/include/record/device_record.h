// The device record: one opened drive as every layer of the toolkit sees it.
//
// The owner allocates a tDevice zeroed, stamps its versionBlock with
// set_Version_Block, sets verbosityLevel and deviceFlags, and hands it to the
// open (get_Lin_Device). The open fills os_info and, through the drive
// identification, drive_info. Every command routine takes the record first and
// leaves behind what the command returned (sense data, returned ATA registers,
// NVMe completion, command time). close_Device_Handle releases what the record
// owns; the owner frees the record.
#pragma once

#include "op_status.h"
#include "os_info.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------
inline constexpr uint32_t DEVICE_BLOCK_VERSION = 9;
inline constexpr uint8_t TESSALY_TRANSPORT_MAJOR_VERSION = 9;
inline constexpr uint8_t TESSALY_TRANSPORT_MINOR_VERSION = 0;
inline constexpr uint8_t TESSALY_TRANSPORT_PATCH_VERSION = 0;

inline constexpr size_t OS_HANDLE_NAME_MAX_LENGTH = 256;
inline constexpr size_t OS_HANDLE_FRIENDLY_NAME_MAX_LENGTH = 24;
inline constexpr size_t OS_SECOND_HANDLE_NAME_LENGTH = 30;
inline constexpr size_t LIN_MAX_HANDLE_LENGTH = 16;

inline constexpr size_t SERIAL_NUM_LEN = 20;
inline constexpr size_t MODEL_NUM_LEN = 40;
inline constexpr size_t FW_REV_LEN = 8;
inline constexpr size_t T10_VENDOR_ID_LEN = 8;
inline constexpr size_t SAT_PRODUCT_ID_LEN = 16;
inline constexpr size_t MAX_DRIVER_NAME = 40;
inline constexpr size_t MAX_DRIVER_VER_STR = 24;

inline constexpr size_t SPC3_SENSE_LEN = 252;
inline constexpr size_t INQ_RETURN_DATA_LENGTH = 96;
inline constexpr size_t ATA_IDENTIFY_DATA_LEN = 512;
inline constexpr size_t NVME_IDENTIFY_DATA_LEN = 4096;
inline constexpr size_t SCSI_IO_CTX_MAX_CDB_LEN = 64;

// Byte offsets of the text fields in ATA IDENTIFY (PACKET) DEVICE data.
inline constexpr size_t ATA_IDENTIFY_SERIAL_NUMBER_OFFSET = 20;   // words 10-19
inline constexpr size_t ATA_IDENTIFY_FIRMWARE_OFFSET = 46;        // words 23-26
inline constexpr size_t ATA_IDENTIFY_MODEL_NUMBER_OFFSET = 54;    // words 27-46

// deviceFlags: the low 16 bits are the discovery level.
inline constexpr uint64_t DEVICE_DISCOVERY_LEVEL_MASK = UINT64_C(0xFFFF);
inline constexpr uint64_t OPEN_HANDLE_ONLY = 4;   // the whole word: open without commands
inline constexpr uint64_t FORCE_ATA_PIO_ONLY = UINT64_C(0x10000);
inline constexpr uint64_t FORCE_ATA_DMA_SAT_MODE = UINT64_C(0x20000);
inline constexpr uint64_t FORCE_ATA_UDMA_SAT_MODE = UINT64_C(0x40000);
// One run of the program: answers of identification commands are remembered
// for the open (tAnswerMemo), so no question goes to the drive twice.
inline constexpr uint64_t REMEMBER_ANSWERS = UINT64_C(0x80000);

// ---------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------
enum eMediaType : uint32_t
{
    MEDIA_HDD = 0,
    MEDIA_SSD = 1,
    MEDIA_SSM_FLASH = 2,
    MEDIA_SSHD = 3,
    MEDIA_OPTICAL = 4,
    MEDIA_TAPE = 5,
    MEDIA_NVM = 6,
    MEDIA_UNKNOWN = 7,
};

enum eDriveType : uint32_t
{
    UNKNOWN_DRIVE = 0,
    ATA_DRIVE = 1,
    SCSI_DRIVE = 2,
    RAID_DRIVE = 3,
    NVME_DRIVE = 4,
    ATAPI_DRIVE = 5,
    FLASH_DRIVE = 6,
    LEGACY_TAPE_DRIVE = 7,
};

enum eInterfaceType : uint32_t
{
    UNKNOWN_INTERFACE = 0,
    IDE_INTERFACE = 1,
    SCSI_INTERFACE = 2,
    RAID_INTERFACE = 3,
    NVME_INTERFACE = 4,
    USB_INTERFACE = 5,
    MMC_INTERFACE = 6,
    SD_INTERFACE = 7,
    IEEE_1394_INTERFACE = 8,
};

enum eZonedDeviceType : uint32_t
{
    ZONED_TYPE_NOT_ZONED = 0,
    ZONED_TYPE_HOST_AWARE = 1,
    ZONED_TYPE_DEVICE_MANAGED = 2,
    ZONED_TYPE_RESERVED = 3,
    ZONED_TYPE_HOST_MANAGED = 4,
};

enum ePassthroughType : uint32_t
{
    ATA_PASSTHROUGH_SAT = 0,          // SAT ATA PASS-THROUGH or the system's own path
    ATA_PASSTHROUGH_CYPRESS = 1,
    ATA_PASSTHROUGH_PROLIFIC = 2,
    ATA_PASSTHROUGH_TI = 3,
    ATA_PASSTHROUGH_NEC = 4,
    ATA_PASSTHROUGH_PSP = 5,
    ATA_PASSTHROUGH_BEGIN_NON_USB = 30,
    ATA_PASSTHROUGH_CSMI = 31,
    ATA_PASSTHROUGH_UNKNOWN = 99,     // ATA bridge of unknown kind: ATA commands are refused
    NVME_PASSTHROUGH_JMICRON = 100,
    NVME_PASSTHROUGH_ASMEDIA = 101,
    NVME_PASSTHROUGH_ASMEDIA_BASIC = 102,
    NVME_PASSTHROUGH_REALTEK = 103,
    NVME_PASSTHROUGH_UNKNOWN = 104,
    PASSTHROUGH_NONE = 0x7FFFFFFF,    // only SCSI commands reach the device
};

// Data direction of a command; shared by ScsiIoCtx, ataPassthroughCommand and nvmeCmdCtx.
enum eDataTransferDirection : int32_t
{
    XFER_NO_DATA = 0,
    XFER_DATA_IN = 1,
    XFER_DATA_OUT = 2,
    XFER_DATA_IN_OUT = 3,
    XFER_DATA_OUT_IN = 4,
};

enum eAdapterInfoType : uint32_t
{
    ADAPTER_INFO_UNKNOWN = 0,
    ADAPTER_INFO_USB = 1,
    ADAPTER_INFO_PCI = 2,
    ADAPTER_INFO_IEEE1394 = 3,
};

// ---------------------------------------------------------------------------
// Records held by the device record
// ---------------------------------------------------------------------------
struct tVersionBlock
{
    uint32_t size;      // sizeof(tDevice) as the caller was built
    uint32_t version;   // DEVICE_BLOCK_VERSION
};

// Registers an ATA command returned (16 bytes).
struct ataReturnTFRs
{
    uint8_t error;
    uint8_t countExt;
    uint8_t count;
    uint8_t lbaLoExt;
    uint8_t lbaLo;
    uint8_t lbaMidExt;
    uint8_t lbaMid;
    uint8_t lbaHiExt;
    uint8_t lbaHi;
    uint8_t device;
    uint8_t status;
    uint8_t reserved[5];
};
static_assert(sizeof(ataReturnTFRs) == 16);

struct tScsiAddress
{
    bool valid;
    uint8_t host;
    uint8_t channel;
    uint8_t target;
    uint8_t lun;
};

struct tSgDriverVersion
{
    bool valid;
    uint8_t major;
    uint8_t minor;
    uint8_t revision;
};

struct tFileSystemInfo
{
    bool valid;
    bool hasActiveFileSystem;
    bool isSystemDisk;
};

struct csmiDeviceInfo;   // drive behind a CSMI controller (RAID layer)
struct cissDeviceInfo;   // drive behind a CISS controller (RAID layer)

struct tOSDriveInfo
{
    char name[OS_HANDLE_NAME_MAX_LENGTH];
    char friendlyName[OS_HANDLE_FRIENDLY_NAME_MAX_LENGTH];
    eOSType hostOSType;
    uint8_t minimumAlignment;
    int32_t fileDescriptor;
    tScsiAddress scsiAddress;
    bool secondHandleValid;
    char secondName[OS_SECOND_HANDLE_NAME_LENGTH];
    char secondFriendlyName[OS_SECOND_HANDLE_NAME_LENGTH];
    bool secondHandleOpened;
    int32_t secondFileDescriptor;
    tSgDriverVersion sgDriverVersion;
    bool osReadWriteRecommended;
    int32_t lastRecordedError;
    tFileSystemInfo fileSystemInfo;
    csmiDeviceInfo* csmiDeviceData;   // owned; released by the close
    cissDeviceInfo* cissDeviceData;   // owned; released by the close
};

// ATA IDENTIFY (PACKET) DEVICE data: 256 little-endian words.
union tAtaIdentifyData
{
    uint16_t Word[256];
    uint8_t rawData[ATA_IDENTIFY_DATA_LEN];
};
static_assert(sizeof(tAtaIdentifyData) == 512);

struct nvmePowerStateDescriptor
{
    uint16_t mp;
    uint8_t reserved2;
    uint8_t mxpsNops;
    uint32_t enlat;
    uint32_t exlat;
    uint8_t rrt;
    uint8_t rrl;
    uint8_t rwt;
    uint8_t rwl;
    uint16_t idlp;
    uint8_t ips;
    uint8_t reserved19;
    uint16_t actp;
    uint8_t apwAps;
    uint8_t reserved23[9];
};
static_assert(sizeof(nvmePowerStateDescriptor) == 32);

// NVMe Identify Controller data (CNS 01h).
struct nvmeIDCtrl
{
    uint16_t vid;
    uint16_t ssvid;
    char sn[20];
    char mn[40];
    char fr[8];
    uint8_t rab;
    uint8_t ieee[3];
    uint8_t cmic;
    uint8_t mdts;
    uint16_t cntlid;
    uint32_t ver;
    uint32_t rtd3r;
    uint32_t rtd3e;
    uint32_t oaes;
    uint32_t ctratt;
    uint16_t rrls;
    uint8_t reserved102[9];
    uint8_t cntrltype;
    uint8_t fguid[16];
    uint16_t crdt1;
    uint16_t crdt2;
    uint16_t crdt3;
    uint8_t reserved134[106];
    uint8_t nvmeManagement[16];
    uint16_t oacs;
    uint8_t acl;
    uint8_t aerl;
    uint8_t frmw;
    uint8_t lpa;
    uint8_t elpe;
    uint8_t npss;
    uint8_t avscc;
    uint8_t apsta;
    uint16_t wctemp;
    uint16_t cctemp;
    uint16_t mtfa;
    uint32_t hmpre;
    uint32_t hmmin;
    uint8_t tnvmcap[16];
    uint8_t unvmcap[16];
    uint32_t rpmbs;
    uint16_t edstt;
    uint8_t dsto;
    uint8_t fwug;
    uint16_t kas;
    uint16_t hctma;
    uint16_t mntmt;
    uint16_t mxtmt;
    uint32_t sanicap;
    uint32_t hmminds;
    uint16_t hmmaxd;
    uint16_t nsetidmax;
    uint16_t endgidmax;
    uint8_t anatt;
    uint8_t anacap;
    uint32_t anagrpmax;
    uint32_t nanagrpid;
    uint32_t pels;
    uint8_t reserved356[156];
    uint8_t sqes;
    uint8_t cqes;
    uint16_t maxcmd;
    uint32_t nn;
    uint16_t oncs;
    uint16_t fuses;
    uint8_t fna;
    uint8_t vwc;
    uint16_t awun;
    uint16_t awupf;
    uint8_t nvscc;
    uint8_t nwpc;
    uint16_t acwu;
    uint8_t reserved534[2];
    uint32_t sgls;
    uint32_t mnan;
    uint8_t reserved544[224];
    char subnqn[256];
    uint8_t reserved1024[768];
    uint8_t fabrics[256];
    nvmePowerStateDescriptor psd[32];
    uint8_t vs[1024];
};
static_assert(sizeof(nvmeIDCtrl) == 4096);

struct nvmeLBAFormat
{
    uint16_t ms;
    uint8_t lbaDS;
    uint8_t rp;
};

// NVMe Identify Namespace data (CNS 00h).
struct nvmeIDNameSpaces
{
    uint64_t nsze;
    uint64_t ncap;
    uint64_t nuse;
    uint8_t nsfeat;
    uint8_t nlbaf;
    uint8_t flbas;
    uint8_t mc;
    uint8_t dpc;
    uint8_t dps;
    uint8_t nmic;
    uint8_t rescap;
    uint8_t fpi;
    uint8_t dlfeat;
    uint16_t nawun;
    uint16_t nawupf;
    uint16_t nacwu;
    uint16_t nabsn;
    uint16_t nabo;
    uint16_t nabspf;
    uint16_t noiob;
    uint8_t nvmcap[16];
    uint16_t npwg;
    uint16_t npwa;
    uint16_t npdg;
    uint16_t npda;
    uint16_t nows;
    uint8_t reserved74[18];
    uint32_t anagrpid;
    uint8_t reserved96[3];
    uint8_t nsattr;
    uint16_t nvmsetid;
    uint16_t endgid;
    uint8_t nguid[16];
    uint8_t eui64[8];
    nvmeLBAFormat lbaf[64];
    uint8_t reserved384[3456];
    uint8_t vs[256];
};
static_assert(sizeof(nvmeIDNameSpaces) == 4096);

struct tNvmeIdentifyData
{
    nvmeIDCtrl ctrl;
    nvmeIDNameSpaces ns;
};

union tIdentifyData
{
    tAtaIdentifyData ata;
    tNvmeIdentifyData nvme;
};

struct tVpdData
{
    uint8_t inquiryData[INQ_RETURN_DATA_LENGTH];   // standard INQUIRY; byte 0 bits 4:0 device type
};

struct tLastNVMeResult
{
    uint32_t commandSpecific;   // completion dword 0
    uint32_t status;            // completion dword 3
};

// What one source of the run said of the capacity and the sector geometry,
// each field known or not on its own (the rules of each source and the
// decision from them are in device_geometry.h). The logical block size is
// the unit of the last LBA and of the alignment, and 0 when not known; the
// alignment is the offset of LBA 0 inside its physical sector, in the form of
// IDENTIFY word 209. A geometry that is `implied` is what the source's
// standard implies where it has no field for it (one logical block per
// physical block, aligned at LBA 0), not what the drive said.
struct tGeometryAnswer
{
    bool given;   // the source was read (whatever it answered)
    bool lastLBAKnown;
    uint64_t lastLBA;
    uint32_t logicalBlockSize;
    bool physicalKnown;
    uint32_t physicalBlockSize;
    bool alignmentKnown;
    uint16_t sectorAlignment;
    bool geometryImplied;
};

// The sources the run read: the device's READ CAPACITY (a bridge's or a
// translator's where a drive stands behind it), and the drive's own IDENTIFY
// data or NVMe namespace (the bridged drive's where bridge_info is valid).
struct tGeometrySources
{
    tGeometryAnswer readCapacity;
    tGeometryAnswer drive;
};

// The drive behind a USB or IEEE 1394 bridge.
struct bridgeInfo
{
    bool isValid;
    uint16_t childSectorAlignment;
    char childDriveMN[MODEL_NUM_LEN + 1];
    char childDriveSN[SERIAL_NUM_LEN + 1];
    char childDriveFW[FW_REV_LEN + 1];
    uint64_t childWWN;
    char t10SATvendorID[T10_VENDOR_ID_LEN + 1];
    char SATproductID[SAT_PRODUCT_ID_LEN + 1];
    char SATfwRev[FW_REV_LEN + 1];
    uint32_t childDeviceBlockSize;
    uint32_t childDevicePhysicalBlockSize;
    uint64_t childDeviceMaxLBA;
    bool childDeviceMaxLBAUnknown;         // the bridged drive gave no capacity: childDeviceMaxLBA holds no value
    bool childPhysicalBlockSizeUnknown;    // nor a physical sector size: childDevicePhysicalBlockSize holds none
    bool childSectorAlignmentUnknown;      // nor where LBA 0 lies in it: childSectorAlignment holds none
};

// Identity of the adapter the drive hangs on (from sysfs).
struct adapterInfo
{
    bool vendorIDValid;
    bool productIDValid;
    bool revisionValid;
    bool specifierIDValid;
    eAdapterInfoType infoType;
    uint32_t vendorID;
    uint32_t productID;
    uint32_t revision;
    uint32_t specifierID;
};

// The kernel driver of the adapter.
struct driverInfo
{
    char driverName[MAX_DRIVER_NAME];
    char driverVersionString[MAX_DRIVER_VER_STR];
    bool majorVerValid;
    bool minorVerValid;
    bool revisionVerValid;
    bool buildVerValid;
    uint32_t driverMajorVersion;
    uint32_t driverMinorVersion;
    uint32_t driverRevision;
    uint32_t driverBuildNumber;
};

// Capabilities learned from IDENTIFY DEVICE.
struct ataOptions
{
    uint32_t dmaMode;   // 0 no DMA, 1 DMA, 2 multiword DMA, 3 UDMA
    bool dmaSupported;
    bool readLogWriteLogDMASupported;
    bool readBufferDMASupported;
    bool writeBufferDMASupported;
    bool downloadMicrocodeDMASupported;
    bool taggedCommandQueuingSupported;
    bool nativeCommandQueuingSupported;
    bool readWriteMultipleSupported;
    uint8_t logicalSectorsPerDRQBlock;
    bool isParallelTransport;
    bool isDevice1;
    bool chsModeOnly;
    bool writeUncorrectableExtSupported;
    bool fortyEightBitAddressSupported;
    bool generalPurposeLoggingSupported;
    bool senseDataReportingEnabled;
    bool readLogDMASameAsPIO;
    bool noLegacyDeviceHeadBits;
    bool dcoDMASupported;
    bool setMaxPasswordDMASupported;
    bool definitiveEndingPatternSupported;
};

inline constexpr size_t MAX_SOFT_SAT_RTFR_RESULTS = 15;

// State of the software SCSI-to-ATA translation, learned at identification.
struct softwareSATFlags
{
    bool identifyDeviceDataLogSupported;
    bool rotatingMediaStatisticsSupported;
    bool generalErrorsStatisticsSupported;
    bool temperatureStatisticsSupported;
    bool solidStateStatisticsSupported;
    bool generalStatisticsSupported;
    bool dateAndTimeTimestampSupported;
    bool currentInternalStatusLogSupported;
    bool savedInternalStatusLogSupported;
    bool deferredMicrocodeSupported;
    bool hostLogsSupported;
    bool senseDataDescriptorFormat;
    bool dataSetManagementXLSupported;
    bool zeroExtSupported;
    uint8_t rtfrIndex;   // newest entry of ataPassthroughResults, 1-15; 0 none yet
    ataReturnTFRs ataPassthroughResults[MAX_SOFT_SAT_RTFR_RESULTS];
};

// Commands a limited NVMe pass-through (LIMPT) lets through.
struct nvmeLimitedPassthroughCommands
{
    bool identifyGeneric;   // any identify
    bool identifyController;
    bool identifyNamespace;
    bool getLogPage;
    bool formatNVM;
    bool getFeatures;
    bool firmwareDownload;
    bool firmwareCommit;
    bool vendorUnique;
    bool deviceSelfTest;
    bool sanitize;
    bool namespaceManagement;
    bool namespaceAttachment;
    bool setFeatures;
    bool miSend;
    bool miReceive;
    bool securitySend;
    bool securityReceive;
    bool formatUserSecureErase;
    bool formatCryptoSecureErase;
    bool sanitizeCrypto;
    bool sanitizeBlock;
    bool sanitizeOverwrite;
};

// Pass-through quirks, named by the abbreviation the device dump prints.
struct passthroughHacks
{
    bool hacksSetByAdapterID;     // set from the adapter identity table
    bool hacksSetByOSDiscovery;
    ePassthroughType passthroughType;
    bool TURAF;                   // TEST UNIT READY after a failed command...
    uint8_t TURAFLEVEL;           // ...when this level is above 9
    // SCSI quirks
    bool UNA;
    bool RWVALID;   // the four RW flags below are known
    bool RW6;
    bool RW10;
    bool RW12;
    bool RW16;
    bool NVPD;
    bool NMP;
    bool NLP;
    bool NLPS;
    bool MP6;
    bool NMSP;
    bool NRSUPOP;
    bool SUPSOP;
    bool REPALLOP;
    bool SECPROT;
    bool SECPROTI512;
    bool PRESCSI2;
    bool WBND;
    // What the SCSI layer learns about the device while it runs (counts stop at 255).
    uint8_t modeSense6NoSubpageSuccesses;
    bool useModeSense6ForPages;
    uint8_t modeSense6InvalidFieldCount;
    uint8_t modeSense6Successes;
    uint8_t modeSense10InvalidFieldCount;
    uint8_t modeSense10Successes;
    uint8_t logSenseInvalidFieldCount;
    uint8_t logSenseSuccesses;
    uint8_t vpdInquiryFailures;
    uint8_t vpdInquirySuccesses;
    bool cmdDtChecked;
    bool cmdDtWorks;
    uint32_t MXFER;   // largest SCSI transfer in bytes, 0 unknown
    bool NSATVPD;     // do not read the ATA Information VPD page
    // ATA quirks
    bool SCTSM;
    bool NA1;
    bool A1EXT;
    bool RS;
    bool RSTD;
    bool RSIE;
    bool TSPIU;
    bool CHK;
    bool FDMA;
    bool NDMA;
    bool PARTRTFR;
    bool NORTFR;
    bool MMPIO;
    bool SPIO;
    bool ATA28;
    bool NOMMPIO;
    uint32_t MPTXFER;   // largest ATA pass-through transfer in bytes, 0 unknown
    bool TPID;
    bool NCHK;
    bool CHKE;
    bool PEMUNV;
    // NVMe quirks
    bool LIMPT;
    nvmeLimitedPassthroughCommands limitedCommands;
    uint32_t MPTLENGTH;   // largest NVMe pass-through transfer in bytes, 0 unknown
};

struct tDriveInfo
{
    eMediaType mediaType;
    eDriveType driveType;
    eInterfaceType interfaceType;
    eZonedDeviceType zonedDeviceType;
    uint32_t deviceBlockSize;
    uint32_t devicePhysicalBlockSize;
    uint16_t sectorAlignment;   // offset of LBA 0 in its physical sector, as IDENTIFY word 209
    uint64_t deviceMaxLBA;
    // Each of the capacity and the geometry known or not on its own, as
    // decide_Capacity_And_Geometry (device_geometry.h) decided them from
    // geometrySources. A logical block size that is not known is 0. An
    // unknown physical size leaves devicePhysicalBlockSize at the logical
    // size, an unknown alignment leaves sectorAlignment at 0: placeholders
    // that keep old readers in range and hold no value.
    bool deviceMaxLBAUnknown;        // the capacity could not be read: deviceMaxLBA holds no value
    bool physicalBlockSizeUnknown;   // the physical sector size was not given
    bool sectorAlignmentUnknown;     // where LBA 0 lies in its physical sector was not given
    tGeometrySources geometrySources;
    char serialNumber[SERIAL_NUM_LEN + 1];
    char T10_vendor_ident[T10_VENDOR_ID_LEN + 1];
    char product_identification[MODEL_NUM_LEN + 1];
    char product_revision[FW_REV_LEN + 1];
    uint64_t worldWideName;
    tIdentifyData IdentifyData;
    tVpdData scsiVpdData;
    ataReturnTFRs lastCommandRTFRs;
    uint8_t lastCommandSenseData[SPC3_SENSE_LEN];
    bool dpoFuaSupportChecked;
    bool dpoFuaSupported;
    tLastNVMeResult lastNVMeResult;
    bridgeInfo bridge_info;
    adapterInfo adapter_info;
    driverInfo driver_info;
    ataOptions ata_Options;
    uint64_t lastCommandTimeNanoSeconds;
    uint32_t lastCommandResidual;   // data bytes the last command did not move (ScsiIoCtx::residual)
    uint32_t lastCommandDataLength; // data bytes the last command asked to move (ScsiIoCtx::dataLength)
    softwareSATFlags softSATFlags;
    uint32_t defaultTimeoutSeconds;   // 0 none
    uint32_t namespaceID;
    uint8_t currentProtectionType;    // 0 off, else P_TYPE + 1
    uint8_t piExponent;
    uint8_t scsiVersion;
    uint32_t numberOfLUs;
    passthroughHacks passThroughHackSet;
    bool useDescriptorSense;   // software translations build descriptor sense
};

struct ScsiIoCtx;
struct nvmeCmdCtx;

// Answers of identification commands (INQUIRY, READ CAPACITY, MODE SENSE,
// REPORT SUPPORTED OPERATION CODES, IDENTIFY, the log directory, SMART READ
// DATA) that this open already received, so one run asks the drive each
// question once: a whole clean answer, or a refusal as not supported (ILLEGAL
// REQUEST). SMART READ DATA is taken again after five seconds. Any command that may
// change what the drive answers forgets them all (see scsi_answer_memo.h).
inline constexpr size_t REMEMBERED_ANSWER_COUNT = 48;
inline constexpr size_t REMEMBERED_ANSWER_CDB_BYTES = 16;
inline constexpr size_t REMEMBERED_ANSWER_DATA_BYTES = 640;
inline constexpr size_t REMEMBERED_ANSWER_SENSE_BYTES = 32;

struct tRememberedAnswer
{
    uint8_t cdb[REMEMBERED_ANSWER_CDB_BYTES];
    uint8_t cdbLength;   // 0: an empty place
    bool refused;        // the sense bytes hold the refusal; no data came
    uint32_t dataLength;
    uint32_t residual;
    uint64_t answeredAtNs;   // host monotonic clock
    uint8_t sense[REMEMBERED_ANSWER_SENSE_BYTES];
    uint8_t data[REMEMBERED_ANSWER_DATA_BYTES];
};

// The Identify answers (controller, namespace) this open already received
// from an NVMe drive through the host's own NVMe driver: an NVMe command that
// may change them forgets them (see nvme_cmds.cpp).
inline constexpr size_t REMEMBERED_IDENTIFY_COUNT = 2;

struct tRememberedIdentify
{
    bool valid;
    uint32_t nsid;
    uint32_t cdw10;
    uint32_t cdw11;
    uint8_t data[NVME_IDENTIFY_DATA_LEN];
};

struct tAnswerMemo
{
    uint32_t nextPlace;   // the place the next answer takes (the oldest goes first)
    tRememberedAnswer answers[REMEMBERED_ANSWER_COUNT];
    uint32_t nextIdentify;
    tRememberedIdentify identifies[REMEMBERED_IDENTIFY_COUNT];
};

struct tDevice
{
    tVersionBlock versionBlock;
    tOSDriveInfo os_info;
    tDriveInfo drive_info;
    opStatus (*issue_io)(ScsiIoCtx* scsiIoCtx);         // RAID controller issue routine
    opStatus (*issue_nvme_io)(nvmeCmdCtx* nvmeIoCtx);   // kept for an NVMe issue routine
    uint64_t deviceFlags;
    uint32_t verbosityLevel;   // 0-4
    uint32_t commandDelayMs;   // pause after every command, 0 none
    tAnswerMemo answerMemo;
    uint32_t secretCommandsOnTheWay;   // commands holding a secret being sent (secret_data.h)
};

// ---------------------------------------------------------------------------
// Version block and library version
// ---------------------------------------------------------------------------

// Stamps {sizeof(tDevice), DEVICE_BLOCK_VERSION}; 7 for a null block.
[[nodiscard]] opStatus set_Version_Block(tVersionBlock* block);

// True when the block is this library's.
bool validate_Version_Block(tVersionBlock block);

// Writes 9, 0, 0; 7 for a null pointer.
[[nodiscard]] opStatus get_Library_Version(uint8_t* major, uint8_t* minor, uint8_t* patch);

// Every field of the record with a label; nothing for a null device.
void print_Low_Level_tDevice_Info(const tDevice* device);

// The printer of a record's CSMI part, installed by the RAID layer when it
// attaches CSMI data to a record; the dump calls it for records that have some.
void set_CSMI_Info_Printer(void (*printer)(const tDevice* device));

// Texts of the enumerations as the dump prints them (empty for an unknown value,
// except the media type, which reads "unknown").
const char* media_Type_Text(uint32_t mediaType);
const char* drive_Type_Text(uint32_t driveType);
const char* interface_Type_Text(uint32_t interfaceType);
const char* zoned_Type_Text(uint32_t zonedType);
const char* passthrough_Type_Text(uint32_t passthroughType);
