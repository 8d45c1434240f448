// Sense data: parsing fixed- and descriptor-format sense into senseDataFields,
// small accessors for single fields, the sense-key and ASC/ASCQ tables that
// turn a reply into an opStatus, and the sense printers.
#pragma once

#include <cstdint>
#include <span>

#include "device_record.h"
#include "op_status.h"

enum senseKeySpecificType : int32_t
{
    SENSE_KEY_SPECIFIC_UNKNOWN = 0,
    SENSE_KEY_SPECIFIC_FIELD_POINTER = 1,
    SENSE_KEY_SPECIFIC_ACTUAL_RETRY_COUNT = 2,
    SENSE_KEY_SPECIFIC_PROGRESS_INDICATION = 3,
    SENSE_KEY_SPECIFIC_SEGMENT_POINTER = 4,
    SENSE_KEY_SPECIFIC_UNIT_ATTENTION_QUEUE_OVERFLOW = 5,
};

struct senseKeySpecificFieldPointer
{
    uint8_t cdbOrData;        // C/D: 1 = the error is in the CDB
    uint8_t bitPointerValid;  // BPV
    uint8_t bitPointer;       // 0-7
    uint16_t fieldPointer;
};

struct senseKeySpecificSegmentPointer
{
    uint8_t segmentDescriptor;  // SD
    uint8_t bitPointerValid;
    uint8_t bitPointer;
    uint16_t fieldPointer;
};

struct senseKeySpecificUnitAttentionQueueOverflow
{
    uint8_t overflow;
};

struct senseKeySpecific
{
    uint8_t senseKeySpecificValid;  // SKSV
    senseKeySpecificType type;
    union
    {
        senseKeySpecificFieldPointer fieldPointer;
        uint16_t actualRetryCount;
        uint16_t progressIndication;  // numerator of a fraction of 65536
        senseKeySpecificSegmentPointer segmentPointer;
        senseKeySpecificUnitAttentionQueueOverflow unitAttentionQueueOverflow;
        uint8_t unknownDataType[3];
    };
};

// ATA Status Return descriptor (09h) as decoded from descriptor sense: the
// EXTEND bit and the eleven returned registers as they stand.
struct senseAtaStatusReturn
{
    uint8_t valid;
    uint8_t extend;
    ataReturnTFRs registers;
};

constexpr uint8_t ATA_STATUS_RETURN_DESCRIPTOR_LENGTH = 0x0C;
constexpr uint32_t ATA_STATUS_RETURN_DESCRIPTOR_SIZE = 14;

// True when the bytes start an ATA Status Return descriptor (09h, length 0Ch).
bool is_ATA_Status_Return_Descriptor(const uint8_t* descriptor);

// Folds one sense descriptor into a fixed-format sense image (at least 18
// bytes): the fields fixed format has room for. Only the bytes the
// descriptor's own length names are read, and for an ATA status return the
// log index byte after them.
void fold_Sense_Descriptor_Into_Fixed(std::span<uint8_t> fixedSense, const uint8_t* descriptor);

// The registers of a 14-byte ATA Status Return descriptor. The extended
// registers are taken when takeExtended is set; otherwise they are 0.
ataReturnTFRs get_ATA_Status_Return_Registers(const uint8_t* descriptor, bool takeExtended);

struct microcodeActivationTime
{
    uint8_t valid;
    uint16_t microcodeActivationTimeSeconds;
};

constexpr uint8_t MAX_PROGRESS_INDICATION_DESCRIPTORS = 32;
constexpr uint8_t MAX_FORWARDED_SENSE_DATA_DESCRIPTORS = 2;

// Parsed sense data; filled only by get_Sense_Data_Fields.
struct senseDataFields
{
    uint8_t validStructure;
    uint8_t fixedFormat;
    uint8_t deferredError;
    uint8_t responseCode;
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
    uint8_t fru;
    uint8_t senseDataOverflow;
    uint8_t informationValid;
    uint8_t filemark;
    uint8_t endOfMedia;
    uint8_t illegalLengthIndication;
    uint64_t information;
    uint64_t commandSpecificInformation;
    senseKeySpecific senseKeySpecificInformation;
    uint8_t osdObjectIdentificationDescriptorOffset;
    uint8_t osdResponseIntegrityCheckValueDescriptorOffset;
    uint8_t osdAttributeIdentificationDescriptorOffset;
    senseAtaStatusReturn ataStatusReturnDescriptor;
    uint8_t anotherProgressIndicationDescriptorOffset[MAX_PROGRESS_INDICATION_DESCRIPTORS];
    uint8_t userDataSegmentReferralDescriptorOffset;
    uint8_t forwardedSenseDataDescriptorOffset[MAX_FORWARDED_SENSE_DATA_DESCRIPTORS];
    uint8_t deviceDesignationDescriptorOffset;
    microcodeActivationTime microCodeActivation;
    uint8_t additionalDataAvailable;
    uint8_t additionalDataOffset;
};

// Sense key values.
enum eSenseKeyValues : uint8_t
{
    SENSE_KEY_NO_ERROR = 0x0,
    SENSE_KEY_RECOVERED_ERROR = 0x1,
    SENSE_KEY_NOT_READY = 0x2,
    SENSE_KEY_MEDIUM_ERROR = 0x3,
    SENSE_KEY_HARDWARE_ERROR = 0x4,
    SENSE_KEY_ILLEGAL_REQUEST = 0x5,
    SENSE_KEY_UNIT_ATTENTION = 0x6,
    SENSE_KEY_DATA_PROTECT = 0x7,
    SENSE_KEY_BLANK_CHECK = 0x8,
    SENSE_KEY_VENDOR_SPECIFIC = 0x9,
    SENSE_KEY_COPY_ABORTED = 0xA,
    SENSE_KEY_ABORTED_COMMAND = 0xB,
    SENSE_KEY_RESERVED = 0xC,
    SENSE_KEY_VOLUME_OVERFLOW = 0xD,
    SENSE_KEY_MISCOMPARE = 0xE,
    SENSE_KEY_COMPLETED = 0xF,
};

// Response codes.
constexpr uint8_t SCSI_SENSE_NO_SENSE_DATA = 0x00;
constexpr uint8_t SCSI_SENSE_CUR_INFO_FIXED = 0x70;
constexpr uint8_t SCSI_SENSE_DEFERRED_ERR_FIXED = 0x71;
constexpr uint8_t SCSI_SENSE_CUR_INFO_DESC = 0x72;
constexpr uint8_t SCSI_SENSE_DEFERRED_ERR_DESC = 0x73;

// Descriptor codes of descriptor-format sense.
constexpr uint8_t SENSE_DESCRIPTOR_INFORMATION = 0x00;
constexpr uint8_t SENSE_DESCRIPTOR_COMMAND_SPECIFIC_INFORMATION = 0x01;
constexpr uint8_t SENSE_DESCRIPTOR_SENSE_KEY_SPECIFIC = 0x02;
constexpr uint8_t SENSE_DESCRIPTOR_FIELD_REPLACEABLE_UNIT = 0x03;
constexpr uint8_t SENSE_DESCRIPTOR_STREAM_COMMANDS = 0x04;
constexpr uint8_t SENSE_DESCRIPTOR_BLOCK_COMMANDS = 0x05;
constexpr uint8_t SENSE_DESCRIPTOR_OSD_OBJECT_IDENTIFICATION = 0x06;
constexpr uint8_t SENSE_DESCRIPTOR_OSD_RESPONSE_INTEGRITY_CHECK_VALUE = 0x07;
constexpr uint8_t SENSE_DESCRIPTOR_OSD_ATTRIBUTE_IDENTIFICATION = 0x08;
constexpr uint8_t SENSE_DESCRIPTOR_ATA_STATUS_RETURN = 0x09;
constexpr uint8_t SENSE_DESCRIPTOR_ANOTHER_PROGRESS_INDICATION = 0x0A;
constexpr uint8_t SENSE_DESCRIPTOR_USER_DATA_SEGMENT_REFERRAL = 0x0B;
constexpr uint8_t SENSE_DESCRIPTOR_FORWARDED_SENSE_DATA = 0x0C;
constexpr uint8_t SENSE_DESCRIPTOR_DIRECT_ACCESS_BLOCK_DEVICE = 0x0D;
constexpr uint8_t SENSE_DESCRIPTOR_DEVICE_DESIGNATION = 0x0E;
constexpr uint8_t SENSE_DESCRIPTOR_MICROCODE_ACTIVATION = 0x0F;

// Parses a sense block. Does nothing at all for a null buffer, a zero length
// or a null record; otherwise zeroes the record first. Never reads past
// bufferLength.
void get_Sense_Data_Fields(const uint8_t* senseBuffer, uint32_t bufferLength, senseDataFields* fields);

// Single-field accessors: a null buffer or zero length yields zeros. Every
// out-pointer is optional except those of get_Sense_Key_ASC_ASCQ_FRU.
void get_Sense_Key_ASC_ASCQ_FRU(const uint8_t* senseBuffer, uint32_t bufferLength, uint8_t* senseKey,
                                uint8_t* asc, uint8_t* ascq, uint8_t* fru);
// True when the sense data of the device's last command (lastCommandSenseData)
// is ILLEGAL REQUEST with this ASC and ASCQ.
bool last_Sense_Is_Illegal_Request(const tDevice* device, uint8_t asc, uint8_t ascq);
// True when the last command was refused as an ILLEGAL REQUEST, whatever its
// additional sense code.
bool last_Command_Refused(const tDevice* device);
void get_Information_From_Sense_Data(const uint8_t* senseBuffer, uint32_t bufferLength, bool* valid,
                                     uint64_t* information);
void get_Illegal_Length_Indicator_From_Sense_Data(const uint8_t* senseBuffer, uint32_t bufferLength, bool* ili);
void get_Stream_Command_Bits_From_Sense_Data(const uint8_t* senseBuffer, uint32_t bufferLength, bool* filemark,
                                             bool* endOfMedia, bool* ili);
void get_Command_Specific_Information_From_Sense_Data(const uint8_t* senseBuffer, uint32_t bufferLength,
                                                      uint64_t* information);
void get_Sense_Key_Specific_Information(const uint8_t* senseBuffer, uint32_t bufferLength,
                                        senseKeySpecific* sksp);

// The status of a command from its sense codes, printing the decoded texts
// at the given verbosity (see check_Sense_Key_ASC_ASCQ_And_FRU).
[[nodiscard]] opStatus get_Sense_Status(uint32_t verbosity, uint8_t senseKey, uint8_t asc, uint8_t ascq, uint8_t fru);

// The status of a command from its sense codes, at the device's verbosity.
[[nodiscard]]
opStatus check_Sense_Key_ASC_ASCQ_And_FRU(const tDevice* device, uint8_t senseKey, uint8_t asc, uint8_t ascq,
                                          uint8_t fru);

// Text of a sense key (masked to 4 bits).
const char* get_Sense_Key_Text(uint8_t senseKey);
// Text of an ASC/ASCQ pair from the table, or null when no row has it.
const char* get_ASC_ASCQ_Text(uint8_t asc, uint8_t ascq);

// Bytes worth dumping of a sense buffer: 0 for null, 8 for response code 00h,
// byte 7 + 8 for 70h-73h, 252 for any other code. Callers bound it by the
// size of their buffer.
uint32_t get_Returned_Sense_Data_Length(const uint8_t* senseBuffer);

// Printers (standard output, flushed).
void print_Sense_Key(const char* text, uint8_t senseKey);
void print_ASC_ASCQ(const char* text, uint8_t asc, uint8_t ascq);
// The FRU line: the given text, or (null or empty) what a FRU of 0 or of
// another value means. Whose text a FRU code may show is decided above
// (print_FRU in drive_family.h).
void print_Fru_Line(uint8_t fru, const char* text);
void print_Sense_Fields(const senseDataFields* fields);

// CRC-16/T10-DIF (polynomial 8BB7h, initial 0), one big-endian word per step
// while the byte index is below both length and limit.
uint16_t compute_T10_DIF_Guard(const uint8_t* buffer, uint32_t length, uint32_t limit);
