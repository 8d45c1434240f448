// Simulated drives: described by data, answering raw CDBs, ATA task files
// (inside SAT ATA PASS-THROUGH 12 and 16) and NVMe commands byte for byte,
// and failing commands by rule.
//
// A drive is a SimDriveSpec (identity strings, geometry, byte images of
// IDENTIFY data, INQUIRY and VPD pages, logs, mode pages, NVMe identify data
// and log pages) plus fault rules. Images left empty are built from the
// identity strings when the drive is added to a SimHost.
//
// Commands are answered from three tables, one row per opcode:
//   sim_scsi_commands.cpp   scsi_Command_Table()   SCSI CDBs
//   sim_ata_commands.cpp    ata_Command_Table()    ATA commands behind SAT
//   sim_nvme_commands.cpp   nvme_Admin_Command_Table(), nvme_Io_Command_Table()
// To teach the drives a command, add a handler and a row to the right table.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <initializer_list>
#include <vector>

namespace sim
{
using Bytes = std::vector<uint8_t>;

enum class DriveKind
{
    SataBehindSat,   // SATA drive on an AHCI port, SCSI commands translated by the kernel (SAT)
    Sas,             // SCSI drive on a SCSI host adapter
    Nvme,            // NVMe namespace
    UsbSat,          // SATA drive behind a USB-to-SATA bridge that speaks SAT
    UsbScsi,         // SCSI disk behind a USB mass-storage bridge (no ATA pass-through)
    UsbNvme,         // NVMe drive behind a USB-to-NVMe bridge that carries NVMe commands in vendor CDBs
};

// The chip of a legacy USB-to-ATA bridge: which vendor CDBs it answers (it
// answers no SAT ATA PASS-THROUGH).
enum class AtaBridge
{
    None,
    Cypress,    // 24h 24h command, 24h 24h 01h read-back
    Prolific,   // D8h (extended registers, then command), D7h read-back
    TI,         // 3Ch, no read-back
    NEC,        // F0h 41h command, F1h 41h read-back
    PSP,        // F0h with the direction in byte 1; F0h 00h read-back
};

// The chip of a USB-to-NVMe bridge: which vendor CDBs it answers.
enum class NvmeBridge
{
    None,
    ASMedia,   // EAh/EBh packets; E6h basic pass-through
    JMicron,   // A1h with a 512-byte packet
    Realtek,   // E4h/E5h phases
};

// Which commands a fault rule applies to.
enum class Protocol
{
    Any,
    Scsi,              // opcode = CDB byte 0 (also the SAT CDBs A1h/85h themselves)
    Ata,               // opcode = ATA command; feature = feature register (SMART subcommand)
    NvmeAdmin,         // opcode; feature = CDW10 bits 7:0 (CNS, log identifier, feature id)
    NvmeIo,            // opcode
    Open,              // opening the node
    Reset,             // SG_SCSI_RESET and the NVMe resets
    PartitionReread,   // BLKRRPART
    DriverQuery,       // SG_GET_SCSI_ID, SG_GET_VERSION_NUM, NVME_IOCTL_ID
};

struct FaultRule
{
    enum class Action
    {
        Sense,             // CHECK CONDITION with this sense key, ASC, ASCQ
        Timeout,           // the command runs out its timeout; the host reports a time-out
        ShortTransfer,     // only transferBytes of the data move (the rest is residual)
        OneByteShort,      // SCSI data-in: the natural answer less its last byte
        HeaderOnly,        // SCSI data-in: only the answer's header (answer_Header_Length)
        Pass,              // the command runs untouched (exempts it from the rules listed after)
        IoctlError,        // the ioctl itself fails with errno = error
        AtaError,          // the ATA command ends with these status and error registers
        NvmeStatus,        // the NVMe command completes with this status field
        TransportStatus,   // raw SG host, driver and masked status, no sense
    };

    Protocol protocol = Protocol::Any;
    int opcode = -1;    // -1 matches every opcode
    int feature = -1;   // -1 matches every feature
    // Log reads only (READ LOG EXT, READ LOG DMA EXT, SMART READ LOG): the log
    // address, and a page the read must cover; for SCSI LOG SENSE the page
    // and subpage; -1 matches any.
    int logAddress = -1;
    int logPage = -1;
    unsigned skip = 0;  // matching commands let through before the rule fires
    int count = -1;     // how many times the rule fires; -1 for ever
    unsigned seen = 0;  // matching commands so far

    Action action = Action::Sense;
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint32_t transferBytes = 0;
    int error = 0;
    uint8_t ataStatus = 0;
    uint8_t ataError = 0;   // Sense on an ATA command: nonzero, the sense carries these registers
    uint64_t ataLba = 0;   // the LBA the returned registers of an ATA error name
    uint16_t nvmeStatus = 0;   // DNR bit 14, More bit 13, SCT bits 10:8, SC bits 7:0
    uint8_t hostStatus = 0;
    uint8_t driverStatus = 0;
    uint8_t maskedStatus = 0;
    // Cut answers (ShortTransfer, OneByteShort, HeaderOnly): when set, every
    // byte of the host's buffer the drive did not move is overwritten with
    // this value (what a real DMA leaves there is anybody's guess); unset,
    // those bytes stay as the host left them.
    std::optional<uint8_t> poison;

    // Narrowing and counting, chainable: sense_Fault(3, 0x11, 0).on_Ata(0x2F).after(1).times(1)
    FaultRule& on(Protocol which, int op = -1, int feat = -1);
    FaultRule& on_Scsi(int op);
    FaultRule& on_Ata(int command, int feat = -1);
    FaultRule& on_Nvme_Admin(int op, int feat = -1);
    FaultRule& on_Nvme_Io(int op);
    FaultRule& on_Log(int address, int page = -1);
    FaultRule& on_Log_Sense(int page, int subpage = -1);   // SCSI LOG SENSE of this page
    FaultRule& after(unsigned passes);
    FaultRule& times(int fires);
    FaultRule& naming(uint64_t lba);   // ATA errors: the LBA the returned registers name
    FaultRule& poisoned(uint8_t value);   // cut answers: the value of the bytes not moved
};

FaultRule sense_Fault(uint8_t senseKey, uint8_t asc, uint8_t ascq);
FaultRule timeout_Fault();
FaultRule short_Transfer_Fault(uint32_t bytes);
// SCSI data-in commands (any opcode unless narrowed; other commands pass the rule by):
// the drive moves its natural answer, min(answer, allocation length, buffer),
// less one byte; or only the header of that answer. Both end GOOD with the
// rest reported as residual; an answer no longer than the cut stays whole.
FaultRule one_Byte_Short_Fault();
FaultRule header_Only_Fault();
// No fault: the commands it matches run untouched, whatever rules follow it
// (pass_Fault().on_Scsi(0x12) ahead of header_Only_Fault() keeps INQUIRY whole).
FaultRule pass_Fault();
// The header a HeaderOnly fault leaves of a SCSI data-in answer, by the CDB:
//   LOG SENSE 4Dh, RECEIVE DIAGNOSTIC RESULTS 1Ch, INQUIRY 12h with EVPD,
//   MODE SENSE (6) 1Ah, READ DEFECT DATA (10) 37h, READ BUFFER 3Ch/9Bh,
//   REPORT SUPPORTED OPERATION CODES and the other A3h service actions,
//   READ ATTRIBUTE 8Ch                                                 4
//   standard INQUIRY 12h (through its additional length)               5
//   MODE SENSE (10) 5Ah, READ DEFECT DATA (12) B7h, REPORT LUNS A0h,
//   SECURITY PROTOCOL IN A2h, REQUEST SENSE 03h (through the additional
//   sense length), PERSISTENT RESERVE IN 5Eh, SERVICE ACTION IN 9Eh
//   (READ CAPACITY (16)'s returned LBA, GET LBA STATUS's header)       8
//   READ CAPACITY (10) 25h: its first field, the returned LBA         4
//   REPORT ZONES 95h                                                  64
//   any other data-in opcode (the maker's E6h, reads)                  4
uint32_t answer_Header_Length(std::span<const uint8_t> cdb);
FaultRule ioctl_Error_Fault(int error);
FaultRule busy_Fault();   // EBUSY on resets (the reset stays busy)
FaultRule ata_Error_Fault(uint8_t status, uint8_t error);
FaultRule nvme_Status_Fault(uint8_t statusCodeType, uint8_t statusCode, bool doNotRetry = false);
FaultRule transport_Fault(uint8_t hostStatus, uint8_t driverStatus, uint8_t maskedStatus = 0);

// Where the drive sits on the host, as sysfs shows it.
struct AdapterSpec
{
    uint32_t vendorId = 0x8086;
    uint32_t productId = 0x2922;
    uint32_t revision = 0x02;
    std::string driver = "ahci";
    std::string driverVersion;   // module version file; empty: none (as when sysfs shows none)
};

// The maker's workload log, which a drive hands out a few records at a time
// (sim_event_logs.h): the answer to record index 0 and the records from
// index 1 on. ATA drives answer READ LOG EXT of log ataLog, page 0, with the
// record index in FEATURES; SCSI drives LOG SENSE page 36h with the index in
// the parameter pointer. Empty: the drive has no such log.
struct workloadLog
{
    Bytes headerPage;
    std::vector<Bytes> records;
    uint32_t recordsPerAnswer = 0;   // 0: as many whole records as fit
    uint8_t ataLog = 0xD3;
};

struct SimDriveSpec
{
    DriveKind kind = DriveKind::SataBehindSat;

    // Identity
    std::string vendor = "KORVANE";   // SCSI vendor (SAS) or bridge vendor (USB)
    std::string model;
    std::string serial;
    std::string firmware;
    uint64_t maxLba = 7814037167;
    uint64_t nativeMaxLba = 0;   // 0: the same as maxLba (no capacity held back)
    uint32_t logicalBlockSize = 512;
    uint32_t physicalBlockSize = 4096;
    // The first LBA that starts a physical sector (READ CAPACITY (16)); IDENTIFY
    // word 209 carries the same layout as the offset of LBA 0 in its sector.
    uint16_t lowestAlignedLba = 0;
    uint16_t rotationRate = 7200;   // 1: solid state
    uint64_t worldWideName = 0;
    std::string bridgeProduct = "External Disk";   // USB bridge INQUIRY product
    NvmeBridge nvmeBridge = NvmeBridge::None;      // chip of a UsbNvme drive
    AtaBridge ataBridge = AtaBridge::None;         // chip of a legacy USB-to-ATA bridge (UsbSat kind)
    // A bridge whose register read-back answers with a status register of 0
    // (as a bridge that lost the registers does).
    bool bridgeLosesRegisters = false;
    uint32_t zoneSizeLbas = 0;       // non-zero: a host-managed zoned drive with zones of this size
    bool zoneConventionalFirst = true;   // the first zone is conventional
    bool descriptorSense = true;   // SAT answers in descriptor (72h) or fixed (70h) sense
    // With fixed sense, the SAT layer keeps the returned registers of each
    // 48-bit command in an entry of its ATA PASS-THROUGH results log page
    // (16h; fifteen entries, parameter codes 0000h-000Eh, used in turn) and
    // names the entry in the sense's LOG INDEX (byte 8 bits 3-0: the
    // parameter code + 1).
    bool ataPassThroughResultsLog = false;
    // The SAT layer answers RETURN RESPONSE INFORMATION with the registers of
    // the last ATA command (otherwise it refuses the protocol).
    bool returnResponseInformation = false;
    // The SAT layer takes CK_COND but returns the registers all zero, as some
    // bridges do.
    bool emptyReturnedRegisters = false;

    // Host placement; empty names are chosen by the host.
    std::string genericNode;   // "sg0"
    std::string blockNode;     // "sda"
    uint8_t scsiHost = 0;
    uint8_t scsiChannel = 0;
    uint8_t scsiTarget = 0;
    uint8_t scsiLun = 0;
    AdapterSpec adapter;
    uint32_t namespaceId = 1;
    uint8_t scsiDeviceType = 0;   // sysfs device/type

    // Byte images; empty ones are built from the identity above.
    Bytes identify;                           // ATA IDENTIFY DEVICE, 512 bytes
    Bytes inquiry;                            // standard INQUIRY
    std::map<uint8_t, Bytes> vpdPages;        // page code -> page
    std::map<uint8_t, Bytes> ataLogs;         // GPL/SMART log address -> pages (n x 512); E0h holds the
                                              // SCT status, E1h the data of the last SCT data-table request
    Bytes smartData;                          // SMART READ DATA, 512 bytes
    Bytes smartThresholds;                    // SMART READ THRESHOLDS, 512 bytes
    std::map<uint16_t, Bytes> scsiLogPages;   // page << 8 | subpage -> page
    // LOG SENSE answers a page of scsiLogPages from its parameter pointer on:
    // the parameters whose code is at least the pointer, in the page's order,
    // the page length counting them. Off: the page whole, whatever the pointer.
    bool logSenseFromParameterPointer = false;
    std::map<uint16_t, Bytes> modePages;      // page << 8 | subpage -> page (no header)
    // Changeable, default and saved values of the mode pages (page control
    // 1, 2, 3); a page missing there answers its current values.
    std::map<uint16_t, Bytes> changeableModePages;
    std::map<uint16_t, Bytes> defaultModePages;
    std::map<uint16_t, Bytes> savedModePages;
    bool ignoreDbd = false;   // MODE SENSE returns a block descriptor even with DBD set
    // A MODE SENSE of a page the drive lacks names the field it refuses: the
    // sense-key specific field pointer (C/D set) at the page code (CDB byte 2)
    // or, for a subpage, at the subpage code (byte 3).
    bool namesRefusedModePage = false;
    // The mode parameter header's mode data length names this many bytes
    // more than the drive sends (fewer when negative): a header that
    // overstates, or understates, its mode data.
    int modeDataLengthError = 0;
    Bytes nvmeIdentifyController;             // 4096 bytes
    Bytes nvmeIdentifyNamespace;              // 4096 bytes
    std::map<uint8_t, Bytes> nvmeLogPages;    // log identifier -> page
    std::map<uint8_t, uint32_t> nvmeFeatures; // feature identifier -> completion dword 0
    // Features whose answer depends on CDW11 (temperature thresholds by
    // sensor): feature identifier << 32 | CDW11 -> completion dword 0. A
    // feature listed here answers only the CDW11 values listed.
    std::map<uint64_t, uint32_t> nvmeFeatureVariants;
    std::map<uint8_t, Bytes> securityProtocolPages;   // SECURITY PROTOCOL IN protocol -> reply
    // Vendor identify pages (512 bytes each), answered to IDENTIFY DEVICE with
    // the vendor signature DBh/97h/20h in LBA low/mid/high and the page number
    // in the feature register (sim_korvane_logs.h builds page 9).
    std::map<uint8_t, Bytes> vendorIdentifyPages;
    // READ BUFFER mode 1Ch (error history): buffer ID -> data. Buffer IDs 0
    // and 1 answer the directory of the others.
    std::map<uint8_t, Bytes> errorHistory;
    // The data format of a buffer in the directory (byte 1 of its entry: 01h
    // host-initiated, 02h controller-initiated telemetry); 00h when not given.
    std::map<uint8_t, uint8_t> errorHistoryFormats;
    // The maker's READ CUSTOMER SMART DATA (E6h) of SCSI drives: data type ->
    // bytes. A read from the end on ends with ILLEGAL REQUEST 24h/2Eh.
    std::map<uint8_t, Bytes> customerSmartData;
    // NVMe: the active namespace IDs Identify CNS 02h lists (empty: namespaceId
    // alone); how many reads of the sanitize status log (81h) still show a
    // sanitize in progress after a Sanitize command, and whether it then fails.
    std::vector<uint32_t> nvmeActiveNamespaces;
    uint32_t nvmeSanitizeStatusReads = 1;
    bool nvmeSanitizeFails = false;
    workloadLog workload;
    // The maker's SCT commands the drive knows: action code << 24 | function
    // code << 8 | byte 4 of the command sector -> the 512-byte sectors that
    // the SCT data transfers after it return, one per read of log E1h (a
    // read past the last is aborted). The SCT status then names the command
    // and reports the drive idle.
    std::map<uint64_t, std::vector<Bytes>> vendorSct;
    // The maker's UDS control command (F7h) of SCSI drives: flags byte << 32 |
    // offset in sectors -> the answer; an offset not listed is answered with
    // ILLEGAL REQUEST 24h/00h. The IBT retrieval (flags 8Ch) reads ibtDump
    // from the offset on.
    std::map<uint64_t, Bytes> udsControlAnswers;
    Bytes ibtDump;
    // The grown defect list as READ DEFECT DATA (12) answers it: 8-byte
    // descriptors (long block format), one after the other. Empty: the drive
    // does not know the command.
    Bytes grownDefects;
    // FORMAT UNIT: whether the drive knows it, and the FFMT values (bit 0:
    // 1, bit 1: 2) its CDB usage data shows as supported.
    bool formatUnit = false;
    uint8_t fastFormatModes = 0;
    // SANITIZE (48h) of SCSI drives: the service actions the drive takes and
    // reports (01h overwrite, 02h block erase, 03h crypto erase, 1Fh exit
    // failure mode). Empty: the drive does not know the command.
    std::set<uint8_t> scsiSanitizeActions;
    // Commands the drive names in its full list of supported operation codes
    // (REPORT SUPPORTED OPERATION CODES, reporting option 0) beside its
    // command table, such as WRITE BUFFER with its download modes.
    struct ListedOperation
    {
        uint8_t opcode = 0;
        int serviceAction = -1;            // -1: listed without a service action
        uint8_t cdbLength = 10;
        uint8_t multipleLogicalUnits = 0;  // MLU, descriptor byte 5 bits 5-4
        uint32_t nominalTimeout = 0;       // seconds, in the command timeouts descriptor (RCTD)
        uint32_t recommendedTimeout = 0;
    };
    std::vector<ListedOperation> listedOperations;
    // The drive answers REPORT SUPPORTED OPERATION CODES with its full list
    // only: the one-command reporting options are refused (invalid field).
    bool fullOperationListOnly = false;
    // One-command answers (reporting options 1 and 2) for commands beside the
    // table, such as the download modes of WRITE BUFFER: the support value
    // (byte 1 bits 2-0) and the CDB usage data, whose size the answer states.
    // serviceAction -1 answers reporting option 1.
    struct OneCommandAnswer
    {
        uint8_t opcode = 0;
        int serviceAction = -1;
        uint8_t support = 3;
        Bytes usage;
    };
    std::vector<OneCommandAnswer> oneCommandAnswers;
    // WRITE SAME (10) and (16) of SCSI drives (their limits in the Block
    // Limits page B0h, when given).
    bool writeSame = false;
    // READ BUFFER mode 03h (descriptor) of buffer 0: the offset boundary
    // (a power of two) it answers with; unset, the drive refuses the mode.
    std::optional<uint8_t> bufferOffsetBoundary;
    // A USB bridge's own READ CAPACITY (10) and (16) answers where they differ
    // from the drive behind it (a bridge that shows other block sizes, wraps
    // the count at 32 bits, shows fewer blocks or answers 0): the last LBA and
    // block lengths it reports, the lowest aligned LBA 0. Unset: the drive's
    // own. Nothing else changes: the drive keeps its geometry for every other
    // command.
    struct BridgeCapacity
    {
        uint64_t maxLba = 0;
        uint32_t logicalBlockSize = 0;
        uint32_t physicalBlockSize = 0;
    };
    std::optional<BridgeCapacity> bridgeCapacity;
    // READ CAPACITY (16) byte 12: P_TYPE in bits 3:1, PROT_EN in bit 0.
    uint8_t readCapacityProtection = 0;
    // A SataBehindSat drive on a SCSI (SAS) host adapter whose own SAT layer
    // translates: its sysfs path names no ATA port, so the handle is a SCSI
    // one and the drive is found by SCSI discovery.
    bool onScsiHostAdapter = false;
};

// A host registered for a reservation on an NVMe namespace.
struct NvmeRegistrant
{
    uint16_t controllerId = 0;
    uint64_t hostId = 0;
    uint64_t key = 0;
};

// The reservation state of an NVMe namespace.
struct NvmeReservation
{
    uint32_t generation = 0;
    uint8_t type = 0;            // 0: no reservation
    int holder = -1;             // index into registrants
    std::vector<NvmeRegistrant> registrants;
};

// Ready-made descriptions of the four kinds, from the strings that matter.
SimDriveSpec sata_Drive(std::string model, std::string serial, std::string firmware);
SimDriveSpec sas_Drive(std::string vendor, std::string product, std::string serial, std::string revision);
SimDriveSpec nvme_Drive(std::string model, std::string serial, std::string firmware);
SimDriveSpec usb_Sata_Drive(std::string model, std::string serial, std::string firmware, uint32_t usbVendor,
                            uint32_t usbProduct);
SimDriveSpec usb_Scsi_Drive(std::string vendor, std::string product, std::string serial, std::string revision,
                            uint32_t usbVendor, uint32_t usbProduct);
// An NVMe drive behind a USB bridge of the given chip. The bridge's INQUIRY
// data is what discovery recognises the chip by (vendor, version descriptors
// and the bits each chip sets).
// A SATA drive behind a legacy USB-to-ATA bridge of the given chip.
SimDriveSpec usb_Legacy_Ata_Drive(std::string model, std::string serial, std::string firmware, AtaBridge chip,
                                  uint32_t usbVendor, uint32_t usbProduct);
SimDriveSpec usb_Nvme_Drive(std::string model, std::string serial, std::string firmware, NvmeBridge chip,
                            uint32_t usbVendor, uint32_t usbProduct);

// One command a drive received, for tests to look at.
struct CommandRecord
{
    Protocol protocol;
    uint8_t opcode;
    Bytes bytes;   // CDB, ATA registers (command, feature, count, lba lo/mid/hi, device) or the 64-byte NVMe command
    uint32_t timeoutMs;
};

// How many commands of the protocol with one of these opcodes (CDB byte 0,
// the ATA command register, the NVMe opcode) a command log holds.
size_t commands_Sent(const std::vector<CommandRecord>& log, Protocol protocol, std::initializer_list<uint8_t> opcodes);

// The LBA and the count in an ATA command's registers (a CommandRecord's
// bytes) in their 48-bit form: the extended registers above the low ones.
uint64_t ata_Lba_48(const Bytes& registers);
uint32_t ata_Count_48(const Bytes& registers);

class SimDrive;

// A SCSI command on its way through a drive.
struct ScsiExchange
{
    std::span<const uint8_t> cdb;
    int sgDirection = 0;   // SG_DXFER_*
    uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    uint32_t timeoutMs = 0;

    uint32_t transferred = 0;
    uint8_t status = 0;   // SCSI status: 00h GOOD, 02h CHECK CONDITION
    Bytes sense;
    uint8_t hostStatus = 0;
    uint8_t driverStatus = 0;
    int ioctlError = 0;     // the ioctl fails with this errno
    bool timedOut = false;  // the command ran out its timeout

    // Data to the host: at most the allocation length and the buffer.
    void data_In(std::span<const uint8_t> bytes, uint32_t allocationLength);
    // Data from the host: the bytes the host sent.
    std::span<const uint8_t> data_Out() const;
};

// An ATA command carried in a SAT CDB.
struct AtaExchange
{
    // Outgoing registers
    uint8_t command = 0;
    uint8_t feature = 0;
    uint8_t featureExt = 0;
    uint8_t count = 0;
    uint8_t countExt = 0;
    uint8_t lbaLo = 0;
    uint8_t lbaMid = 0;
    uint8_t lbaHi = 0;
    uint8_t lbaLoExt = 0;
    uint8_t lbaMidExt = 0;
    uint8_t lbaHiExt = 0;
    uint8_t device = 0;
    bool extend = false;
    uint8_t protocol = 0;   // SAT PROTOCOL field
    bool dataIn = false;
    uint8_t* data = nullptr;
    uint32_t dataLength = 0;

    // Returned registers (the drive's answer)
    uint8_t status = 0x50;
    uint8_t error = 0;
    uint8_t outCount = 0;
    uint8_t outCountExt = 0;
    uint8_t outLbaLo = 0;
    uint8_t outLbaMid = 0;
    uint8_t outLbaHi = 0;
    uint8_t outLbaLoExt = 0;
    uint8_t outLbaMidExt = 0;
    uint8_t outLbaHiExt = 0;
    uint8_t outDevice = 0;
    uint32_t transferred = 0;
    // Complete (32-byte SAT) form only
    uint8_t icc = 0;
    uint32_t aux = 0;
    // A fault of the path in front of the drive (sense, time-out, ioctl error)
    // that the translator answers instead of the drive's registers.
    const FaultRule* transportFault = nullptr;

    uint64_t lba28() const;
    uint64_t lba48() const;
    uint32_t sector_Count() const;   // 16-bit count for extended commands, else 8-bit (0 = 256)
    void data_In(std::span<const uint8_t> bytes);
    std::span<const uint8_t> data_Out() const;
    void abort();   // status 51h, error ABRT
    // The returned LBA registers: all 48 bits for an extended command; for a
    // 28-bit command bits 23-0 and bits 27-24 in the device register.
    void name_Lba(uint64_t lba);
};

// An NVMe command.
struct NvmeExchange
{
    bool admin = true;
    uint8_t opcode = 0;
    uint32_t nsid = 0;
    uint32_t cdw[16] = {};
    uint8_t* data = nullptr;
    uint32_t dataLength = 0;

    uint32_t result = 0;   // completion dword 0
    uint16_t status = 0;   // status field: DNR, More, SCT, SC
    uint32_t transferred = 0;
    int ioctlError = 0;
    bool timedOut = false;

    void data_In(std::span<const uint8_t> bytes);
    void fail(uint8_t statusCodeType, uint8_t statusCode, bool doNotRetry = true);
};

using ScsiHandler = void (*)(SimDrive& drive, ScsiExchange& exchange);
using AtaHandler = void (*)(SimDrive& drive, AtaExchange& exchange);
using NvmeHandler = void (*)(SimDrive& drive, NvmeExchange& exchange);

const std::map<uint8_t, ScsiHandler>& scsi_Command_Table();
// The vendor CDBs of USB-to-NVMe bridges (sim_nvme_bridge_commands.cpp).
void asmedia_Packet_Command(SimDrive& drive, ScsiExchange& exchange);
void asmedia_Basic_Command(SimDrive& drive, ScsiExchange& exchange);
void jmicron_Nvme_Command(SimDrive& drive, ScsiExchange& exchange);
void realtek_Nvme_Command(SimDrive& drive, ScsiExchange& exchange);
// READ BUFFER (10) and (16) and the maker's E6h (sim_korvane_logs.cpp); E6h is
// the ASMedia basic pass-through on drives behind that bridge.
void read_Buffer(SimDrive& drive, ScsiExchange& exchange);
// READ LONG (10) and (16) and WRITE LONG (10) and (16) with data
// (sim_long_sectors.cpp).
// physicalBlock: the PBLOCK bit (the long sector is a physical sector).
void scsi_Read_Long(SimDrive& drive, ScsiExchange& exchange, uint64_t lba, uint16_t length, bool physicalBlock);
void scsi_Write_Long(SimDrive& drive, ScsiExchange& exchange, uint64_t lba, uint16_t length, bool physicalBlock);
// READ LONG 22h/23h and WRITE LONG 32h/33h of legacy ATA drives.
void ata_Read_Long(SimDrive& drive, AtaExchange& exchange);
void ata_Write_Long(SimDrive& drive, AtaExchange& exchange);
void vendor_E6_Command(SimDrive& drive, ScsiExchange& exchange);
const std::map<uint8_t, AtaHandler>& ata_Command_Table();
// The security, maximum-address, overlay, power, EPC, sanitize, zone, NCQ
// and legacy commands (sim_ata_feature_commands.cpp), added to the ATA table;
// and the test a locked or frozen drive applies before any command.
void add_Ata_Feature_Commands(std::map<uint8_t, AtaHandler>& table);
bool ata_Security_Refuses(const SimDrive& drive, uint8_t command);
// SET FEATURES subcommands that change a drive setting (sim_ata_settings_commands.cpp):
// the setting is kept in the IDENTIFY words that report it. False for other subcommands.
bool ata_Setting_Command(SimDrive& drive, AtaExchange& exchange);
// Rewrites IDENTIFY words after a state change (security, maximum LBA), the checksum kept right.
void refresh_Identify(SimDrive& drive);
// The vendor CDBs of legacy USB-to-ATA bridges (sim_ata_bridge_commands.cpp).
void legacy_Ata_Bridge_Command(SimDrive& drive, ScsiExchange& exchange);
const std::map<uint8_t, NvmeHandler>& nvme_Admin_Command_Table();
const std::map<uint8_t, NvmeHandler>& nvme_Io_Command_Table();

// The pages an ATA log read covers (fault rules narrowed to a log match on it).
struct LogRead
{
    int address = -1;   // -1: the command reads no log
    uint32_t firstPage = 0;
    uint32_t pages = 0;
};

// One firmware download or activation command a drive took.
struct FirmwareSegment
{
    Protocol protocol;
    uint8_t mode;      // ATA subcommand, WRITE BUFFER mode, NVMe: 0 download, commit action + 1 for a commit
    uint32_t offset;   // bytes
    uint8_t slot;      // SCSI buffer ID or NVMe slot
    Bytes bytes;
};

// Formatting (sim_format_commands.cpp): FORMAT UNIT, Format NVM, the mode
// parameter block descriptor (number of blocks and block length), and what
// REQUEST SENSE and Identify Namespace show while a format runs.
void scsi_Format_Unit(SimDrive& drive, ScsiExchange& exchange);
// SET SECTOR CONFIGURATION EXT: the descriptor of log 2Fh named by the count,
// its check in the feature; the drive then uses that logical block size.
void ata_Set_Sector_Configuration(SimDrive& drive, AtaExchange& exchange);
void nvme_Format_Nvm(SimDrive& drive, NvmeExchange& exchange);
// The block descriptor MODE SENSE returns (8 bytes, or 16 with long LBA).
Bytes mode_Block_Descriptor(const SimDrive& drive, bool longLba);
// Takes a MODE SELECT block descriptor (8 or 16 bytes); false refuses it.
bool take_Mode_Block_Descriptor(SimDrive& drive, std::span<const uint8_t> descriptor);
// Fills REQUEST SENSE data while a format runs or after it failed; false
// when no format state applies.
bool format_Request_Sense(SimDrive& drive, Bytes& sense, bool descriptor);
// SCSI SANITIZE, and the REQUEST SENSE data while one runs or after one
// failed (false when no sanitize state applies).
void scsi_Sanitize(SimDrive& drive, ScsiExchange& exchange);
bool sanitize_Request_Sense(SimDrive& drive, Bytes& sense, bool descriptor);
// Depopulation (sim_depopulation_commands.cpp): the ATA commands, the SCSI
// service actions 17h-1Ah of opcode 9Eh (false for another service action),
// and the sense a run or its refusal leaves: key << 16 | ASC << 8 | ASCQ, 0
// for none; a progress read advances a running depopulation.
void ata_Get_Physical_Element_Status(SimDrive& drive, AtaExchange& exchange);
void ata_Remove_Element_And_Truncate(SimDrive& drive, AtaExchange& exchange);
void ata_Remove_Element_And_Modify_Zones(SimDrive& drive, AtaExchange& exchange);
void ata_Restore_Elements_And_Rebuild(SimDrive& drive, AtaExchange& exchange);
bool scsi_Depopulation_Service_Action(SimDrive& drive, ScsiExchange& exchange);
bool scsi_Depopulation_Supported(const SimDrive& drive, uint16_t serviceAction);
uint32_t depopulation_Sense(SimDrive& drive);
// REQUEST SENSE data of a depopulation (with its progress while one runs);
// false when no depopulation state applies.
bool depopulation_Request_Sense(SimDrive& drive, Bytes& sense, bool descriptor);
// The Identify Namespace data as the drive shows it now.
Bytes nvme_Namespace_Data(SimDrive& drive);

// Commands of the drive-configuration operations (sim_config_commands.cpp).
void ata_Download_Microcode(SimDrive& drive, AtaExchange& exchange);
void ata_Smart_Offline(SimDrive& drive, AtaExchange& exchange);
void scsi_Write_Buffer(SimDrive& drive, ScsiExchange& exchange);
void scsi_Start_Stop_Unit(SimDrive& drive, ScsiExchange& exchange);
void scsi_Send_Diagnostic(SimDrive& drive, ScsiExchange& exchange);
void scsi_Receive_Diagnostic(SimDrive& drive, ScsiExchange& exchange);
void nvme_Firmware_Download(SimDrive& drive, NvmeExchange& exchange);
void nvme_Firmware_Commit(SimDrive& drive, NvmeExchange& exchange);
// The IDD status nibble the drive shows now (15 while a run lasts).
uint8_t idd_Status(const SimDrive& drive);

// What an ATA drive remembers between commands.
struct AtaSecurityState
{
    bool enabled = false;
    bool locked = false;
    bool frozen = false;
    bool erasePrepared = false;
    bool masterHigh = true;          // level: high (false: maximum)
    unsigned failedAttempts = 0;     // five failures expire the count until a power cycle
    Bytes userPassword;              // 32 bytes when set
    Bytes masterPassword = Bytes(32, 0);
};
struct SimZone
{
    uint64_t start = 0;
    uint64_t length = 0;
    uint64_t writePointer = 0;
    uint8_t type = 2;        // 1 conventional, 2 sequential write required
    uint8_t condition = 1;   // 0 not write pointer, 1 empty, 2 implicitly open, 3 explicitly open, 4 closed, 0Eh full
};
struct AtaDriveState
{
    AtaSecurityState security;
    bool accessibleMaxFrozen = false;   // FREEZE ACCESSIBLE MAX ADDRESS or SET MAX FREEZE LOCK
    bool nativeMaxRead = false;         // READ NATIVE MAX ADDRESS came right before
    bool dcoFrozen = false;
    // How DEVICE CONFIGURATION IDENTIFY ends its block: Sealed, the integrity
    // word (signature A5h in byte 510, the checksum in byte 511); BadChecksum,
    // the signature with a checksum one off; Unsigned, no signature (byte 510
    // 00h) and a byte 511 one off the checksum. An Unsigned drive takes a SET
    // block without the signature; one with it must still sum to 0.
    enum class DcoIntegrity
    {
        Sealed,
        BadChecksum,
        Unsigned,
    };
    DcoIntegrity dcoIntegrity = DcoIntegrity::Sealed;
    uint64_t dcoMaxLba = 0;             // 0: the factory native maximum
    Bytes lastDcoSet;                   // the block of the last DEVICE CONFIGURATION SET taken
    bool epcEnabled = false;
    std::map<uint8_t, uint32_t> epcTimers;    // power condition -> timer (100 ms units)
    std::map<uint8_t, bool> epcStates;        // power condition -> enabled
    uint8_t powerMode = 0xFF;                 // CHECK POWER MODE's answer
    uint8_t epcPowerSource = 0;
    bool sanitizeFrozen = false;
    bool sanitizeAntifreeze = false;
    bool sanitizeCompleted = false;
    uint16_t lastSanitize = 0;          // feature of the last sanitize operation
    // A started sanitize runs for this many SANITIZE STATUS EXT reads (they
    // report it in progress, CHECK POWER MODE is aborted meanwhile) and then
    // completes, or fails when sanitizeFails is set (the status is aborted).
    unsigned sanitizeRunsFor = 0;
    unsigned sanitizeReadsLeft = 0;
    bool sanitizeFails = false;
    bool sanitizeFailed = false;
    uint8_t sanitizeFailureReason = 0;   // LBA low of the aborted status read while failed
    uint8_t drqBlockSetting = 0;        // SET MULTIPLE MODE
    std::vector<SimZone> zones;         // filled at the first zone command of a zoned drive
    std::vector<uint8_t> ncqNonData;    // NCQ NON-DATA subcommands received
    uint64_t dateAndTime = 0;
    Bytes dataBuffer = Bytes(512, 0);   // READ BUFFER / WRITE BUFFER
};

// Storage-element depopulation: the drive's physical elements and the run
// of a REMOVE ELEMENT AND TRUNCATE or RESTORE ELEMENTS AND REBUILD. A drive
// with no elements refuses the commands.
struct SimElement
{
    uint32_t identifier = 0;
    uint8_t type = 1;                     // 1 storage element
    uint8_t health = 0x10;                // within limit
    uint64_t associatedCapacity = UINT64_MAX;
    bool restorationAllowed = false;
};
struct SimDepopulation
{
    std::vector<SimElement> elements;
    // A started run shows in progress for this many progress reads (REQUEST
    // SENSE or the element list) and then completes, or fails when failRuns.
    unsigned runsFor = 0;
    bool failRuns = false;
    bool microcodeActivationRequired = false;   // refuses every start with 02h/04h/1Eh
    // Now: 0 idle, 1 depopulating, 2 repopulating; the failed run (3 or 4);
    // the element the run works on; the sense of the last refusal (key << 16
    // | ASC << 8 | ASCQ) that REQUEST SENSE DATA EXT answers once.
    int running = 0;
    int failed = 0;
    unsigned readsLeft = 0;
    uint32_t element = 0;
    uint64_t requestedMaxLba = 0;
    uint32_t refusalSense = 0;
};

class SimDrive
{
public:
    explicit SimDrive(SimDriveSpec description);

    SimDriveSpec spec;
    std::vector<FaultRule> faults;
    std::vector<CommandRecord> log;
    // Indices into log of the commands whose answer a fault rule cut short.
    std::vector<size_t> cutAnswers;
    bool smartEnabled = true;
    // The last ATA command's returned registers as an ATA Status Return
    // descriptor (for RETURN RESPONSE INFORMATION).
    Bytes lastAtaRegisters;
    // The ATA PASS-THROUGH results log: parameter code -> the ATA Status
    // Return descriptor kept there, and the code the next entry takes.
    std::map<uint8_t, Bytes> ataPassThroughResults;
    uint8_t nextAtaPassThroughResult = 0;
    // SCT settings: action << 16 | selection (or feature) code -> value.
    std::map<uint32_t, uint16_t> sctSettings;
    AtaDriveState ata;
    SimDepopulation depopulation;
    // The registers a legacy USB-to-ATA bridge keeps for its read-back, and
    // the extended registers a Prolific bridge was handed before the command.
    AtaExchange bridgeRegisters;
    Bytes bridgeExtended;
    // The medium (NVMe and ATA): written blocks by LBA (others read as
    // zeros) and blocks made uncorrectable; the reservation state; the
    // sanitize log reads left while a sanitize runs.
    std::map<uint64_t, Bytes> medium;
    std::set<uint64_t> uncorrectableBlocks;
    NvmeReservation reservation;
    uint32_t sanitizeReadsLeft = 0;
    bool sanitizeRunning = false;   // a Sanitize command started one
    // The maker's SCT commands in flight (spec.vendorSct): the last one's
    // action and function code, for the SCT status, and the data sectors
    // still to be read from log E1h.
    uint16_t lastVendorSctAction = 0;
    uint16_t lastVendorSctFunction = 0;
    std::vector<Bytes> vendorSctData;
    // SCT WRITE SAME commands the drive took. A background one (functions
    // 0001h-0003h) runs for sctWriteSameRunsFor reads of the SCT status
    // (extended status FFFFh meanwhile), then ends with sctWriteSameResult.
    struct SctWriteSame
    {
        uint16_t function;
        uint64_t lba;
        uint64_t count;
        uint32_t pattern;   // functions 0001h and 0101h
    };
    std::vector<SctWriteSame> sctWriteSames;
    // SCSI WRITE SAME commands the drive took: the first LBA, the number of
    // blocks as the CDB gave it (0: to the end of the medium) and the block
    // of data sent (empty with NDOB).
    struct ScsiWriteSame
    {
        uint8_t opcode;
        uint64_t lba;
        uint64_t count;
        Bytes block;
    };
    std::vector<ScsiWriteSame> scsiWriteSames;
    unsigned sctWriteSameRunsFor = 0;
    unsigned sctWriteSameReadsLeft = 0;
    uint16_t sctWriteSameResult = 0x0000;
    // The format version of the SCT status sectors the drive builds itself
    // (a write same's progress, a vendor command's state).
    uint16_t sctStatusVersion = 0x0003;
    bool sctWriteSameStarted = false;
    // TRUSTED SEND and TRUSTED NON-DATA commands: protocol, protocol-specific
    // field and the bytes sent (empty for non-data).
    struct TrustedCommand
    {
        uint8_t command;
        uint8_t protocol;
        uint16_t specific;
        Bytes bytes;
    };
    std::vector<TrustedCommand> trustedCommands;

    // Device self-test. Each start (ATA EXECUTE OFF-LINE IMMEDIATE 1-3,
    // 81h-83h; SCSI SEND DIAGNOSTIC self-test codes 1, 2, 5, 6; NVMe Device
    // Self-test 1, 2) and abort (7Fh, code 4, Fh) is recorded by its code.
    // A started test answers the progress script, one value per progress
    // read (ATA: SMART data byte 363, result << 4 | tens of percent
    // remaining); the last value stays. refuseSelfTest aborts every start.
    std::vector<uint8_t> selfTestCommands;
    std::vector<uint8_t> selfTestScript;
    size_t selfTestReads = 0;
    bool selfTestStarted = false;
    bool refuseSelfTest = false;
    bool selfTestProgressUnreadable = false;   // SMART READ DATA fails once a test has started

    // REQUEST SENSE answers this informational exception (ASC, ASCQ) while
    // the informational-exceptions control page (1Ch) has MRIE 6.
    uint8_t informationalExceptionAsc = 0;
    uint8_t informationalExceptionAscq = 0;

    // READ DEFECT DATA: the grown list as LBAs, answered in the format asked
    // (4-byte short blocks, else 8-byte descriptors); when not empty it
    // stands for spec.grownDefects. A drive that ignores the
    // address descriptor index answers from the start every time. A reply
    // longer than its header carries at most defectDescriptorsPerReply
    // descriptors, and its list length says so (-1: all).
    std::vector<uint64_t> grownDefectLbas;
    bool ignoresDefectIndex = false;
    int defectDescriptorsPerReply = -1;
    // A list length the header claims whatever the list holds (a broken or
    // hostile drive); unset: the true length.
    std::optional<uint32_t> claimedDefectListLength;

    // REASSIGN BLOCKS: the LBA list of every command, in order; while
    // reassignMediumErrors holds LBAs, each command is answered with MEDIUM
    // ERROR naming the next of them in its INFORMATION field.
    std::vector<std::vector<uint64_t>> reassignLists;
    std::deque<uint64_t> reassignMediumErrors;

    // Every block write the drive took: first LBA and number of blocks.
    struct BlockWrite
    {
        uint64_t lba;
        uint32_t blocks;
    };
    std::vector<BlockWrite> writes;
    // Unreadable LBAs: reads and verifies that cover one fail with a medium
    // error (NVMe: Unrecovered Read Error, which names no LBA) until a write
    // covers it. Each start of a self-test takes the next
    // script of this queue as its progress script, when there is one.
    std::set<uint64_t> unreadableLbas;
    // SCSI: the MEDIUM ERROR an unreadable LBA gives carries no INFORMATION
    // field (VALID clear), as some targets answer.
    bool unreadableUnnamed = false;
    // SAT: a failed ATA command answers with sense codes alone (descriptor
    // sense without an ATA Status Return descriptor), as some host adapters'
    // layers do: an uncorrectable error as MEDIUM ERROR 11h/00h, any other as
    // ABORTED COMMAND 00h/00h; the drive's registers do not come back.
    bool ataErrorsAsSenseCodes = false;
    // Pending-list LBAs a write does not clear from the drive's pending lists
    // (0Ch, A9h, 15h/01h): the drive keeps listing them once rewritten.
    std::set<uint64_t> stillListedLbas;
    std::deque<std::vector<uint8_t>> nextSelfTestScripts;
    // SCSI drives: each SEND DIAGNOSTIC that starts a self-test (no parameter
    // list) makes the next page of this queue the self-test results page
    // (10h), when there is one; the page stays as it is otherwise. NVMe
    // drives: each Device Self-test that starts a short or an extended test
    // makes it the self-test log (06h) the same way.
    std::deque<Bytes> nextSelfTestResultsPages;
    // true when [lba, lba + blocks) holds an unreadable LBA.
    bool range_Unreadable(uint64_t lba, uint64_t blocks) const;
    // The first unreadable LBA of [lba, lba + blocks), UINT64_MAX when none.
    uint64_t first_Unreadable(uint64_t lba, uint64_t blocks) const;
    // A write of [lba, lba + blocks): recorded, and the LBAs readable again.
    void record_Write(uint64_t lba, uint64_t blocks);

    // Long sectors (READ LONG / WRITE LONG of SCSI drives, the legacy ATA
    // READ LONG / WRITE LONG 22h/32h and SCT READ/WRITE LONG): each sector
    // carries this many check bytes after its data (0: the drive knows no long
    // commands). A long sector reads as its data (5Ah) and check bytes
    // (ECh); a long write whose bytes differ from that makes the sector's LBAs
    // unreadable, and every long write is recorded.
    uint32_t longSectorCheckBytes = 0;
    struct LongWrite
    {
        uint64_t lba;
        Bytes bytes;
    };
    std::vector<LongWrite> longWrites;
    // The bytes of a long sector of blocks logical blocks, and the write of one.
    Bytes long_Sector(uint32_t blocks) const;
    void write_Long_Sector(uint64_t lba, uint32_t blocks, std::span<const uint8_t> bytes);

    // Drive configuration state.
    std::vector<FirmwareSegment> firmwareSegments;   // download and activation commands, in order
    int scsiPowerAscq = -1;          // REQUEST SENSE answers ASC 5Eh with this ASCQ; -1 none
    std::vector<Bytes> modeSelects;  // MODE SELECT parameter lists, in order
    // Formatting (sim_format_commands.cpp). SCSI: every FORMAT UNIT's
    // parameter list (empty without FMTDATA); the block length of the last
    // MODE SELECT block descriptor, which the next format applies; after a
    // start REQUEST SENSE answers NOT READY 04h/04h with progress
    // formatProgressReads times, then MEDIUM ERROR 31h/00h (format corrupted)
    // when formatEndsCorrupt. NVMe: Identify Namespace shows the format
    // progress indicator running for formatProgressReads reads after a start.
    std::vector<Bytes> formatParameterLists;
    uint32_t pendingBlockSize = 0;
    unsigned formatProgressReads = 0;
    unsigned formatProgressReadsLeft = 0;
    bool formatEndsCorrupt = false;
    bool formatCorrupt = false;
    // SCSI SANITIZE: every command the drive took (service action, the IMMED
    // and AUSE bits, the parameter list); after a start REQUEST SENSE answers
    // NOT READY 04h/1Bh with progress scsiSanitizeRunsFor times, then, when
    // scsiSanitizeFails, MEDIUM ERROR 31h/03h (sanitize failed) until the exit
    // from the failure mode (1Fh) or a new sanitize.
    struct ScsiSanitize
    {
        uint8_t serviceAction;
        bool immediate;
        bool ause;
        Bytes parameters;
    };
    std::vector<ScsiSanitize> scsiSanitizes;
    unsigned scsiSanitizeRunsFor = 0;
    unsigned scsiSanitizeReadsLeft = 0;
    bool scsiSanitizeFails = false;
    bool scsiSanitizeFailed = false;
    // A sector size change resets the drive into a state where its IDENTIFY
    // DEVICE data log no longer offers the change (log 30h page 03h loses it).
    bool sectorChangeResets = false;
    // The in-drive diagnostic: the clock it reads (the host's), when the run
    // ends and the status it ends with.
    const uint64_t* clockNs = nullptr;
    uint64_t iddEndsNs = 0;
    uint8_t iddResult = 0;
    uint8_t iddPageCode = 0x98;   // the page code RECEIVE DIAGNOSTIC RESULTS answers page 98h with
    uint64_t iddShortNs = UINT64_C(150000000000);   // 150 s
    uint64_t iddLongNs = UINT64_C(600000000000);    // 600 s

    void add_Fault(const FaultRule& rule) { faults.push_back(rule); }
    // The rule that fires for this command, if any (and counts it). The SCSI
    // cuts (OneByteShort, HeaderOnly) match SCSI data-in commands only.
    const FaultRule* take_Fault(Protocol protocol, int opcode, int feature, const LogRead& read = LogRead{},
                                bool scsiDataIn = false);

    bool is_Ata() const;   // SATA behind SAT or a USB SAT bridge
    bool is_Nvme() const;
    bool is_Usb() const;   // on a USB bridge (UsbSat, UsbNvme)

    // A USB-to-NVMe bridge between the phases of one command: the submission
    // (entry or packet) it took and the completion it will hand back.
    Bytes bridgeCommand;
    Bytes bridgeCompletion;

    // Answers one command. Fault rules and the command log are handled here.
    void execute_Scsi(ScsiExchange& exchange);
    void execute_Ata(AtaExchange& exchange);
    void execute_Nvme(NvmeExchange& exchange);

    // CHECK CONDITION with fixed (70h) or descriptor (72h) sense, by the drive's setting.
    void check_Condition(ScsiExchange& exchange, uint8_t senseKey, uint8_t asc, uint8_t ascq) const;
    // MEDIUM ERROR, unrecovered read error, whose INFORMATION field names the
    // LBA (descriptor sense where the drive uses it or the LBA needs 64 bits).
    void unrecovered_Read_Error(ScsiExchange& exchange, uint64_t lba) const;

    // Applies a fault of the SCSI path (sense, time-out, ioctl error, transport
    // status); false for a rule that is no such failure.
    bool fail_Scsi(ScsiExchange& exchange, const FaultRule& fault) const;

    // The sense a drive answers when it does not know an opcode or field.
    void invalid_Opcode(ScsiExchange& exchange) const { check_Condition(exchange, 0x05, 0x20, 0x00); }
    void invalid_Field(ScsiExchange& exchange) const { check_Condition(exchange, 0x05, 0x24, 0x00); }
    // The same, with the sense-key specific field pointer at this CDB byte.
    void invalid_Cdb_Field(ScsiExchange& exchange, uint16_t cdbByte) const;
};

// A bridge that shows other block sizes than the drive behind it (its READ
// CAPACITY names its own, face, blocks) takes every block command in face
// blocks and hands the drive the same bytes in the drive's own blocks: a
// face block of several drive blocks, or a drive block of several face
// blocks. A face range that covers no whole drive blocks is refused, as a
// bridge that does not read, merge and write back a drive block refuses it.
// Elsewhere the face counts the drive's own blocks.
struct FaceBlocks
{
    explicit FaceBlocks(const SimDrive& drive);

    uint32_t size = 0;                // bytes of a face block
    uint64_t driveBlocksPerFace = 1;  // a face block of several drive blocks
    uint64_t facePerDriveBlock = 1;   // a drive block of several face blocks
    bool whole = true;                // one size is a whole multiple of the other

    // Whether [lba, lba + blocks) in face blocks covers whole drive blocks.
    bool maps_Whole(uint64_t lba, uint64_t blocks) const
    {
        return whole && lba % facePerDriveBlock == 0 && blocks % facePerDriveBlock == 0;
    }
    // A face LBA or count in drive blocks (UINT64_MAX where it does not fit).
    uint64_t to_Drive(uint64_t faceBlocks) const
    {
        if (faceBlocks > UINT64_MAX / driveBlocksPerFace)
        {
            return UINT64_MAX;
        }
        return faceBlocks * driveBlocksPerFace / facePerDriveBlock;
    }
    // The face LBA whose block holds (or starts) this drive LBA.
    uint64_t to_Face(uint64_t driveLba) const { return driveLba / driveBlocksPerFace * facePerDriveBlock; }
};

// Fills the images of a drive description that are still empty from its identity.
void complete_Images(SimDriveSpec& spec);

// ATA string: padded with blanks, bytes of each word swapped.
void put_Ata_String(Bytes& identify, size_t byteOffset, size_t length, const std::string& text);
// SCSI string: padded with blanks.
void put_Scsi_String(uint8_t* field, size_t length, const std::string& text);
} // namespace sim
