// Sense data decoding: parse, look up, print.
#include "scsi_sense.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

#include "byte_order.h"
#include "device_record.h"
#include "scsi_sense_table.h"
#include "time_utils.h"

namespace
{
// Pairs the printable name of a sense key with the status reported for it when the ASC and ASCQ
// give nothing more specific.
struct senseKeyRow
{
    const char* text;
    opStatus status;
};

// Indexed directly by the sense key, so row order is the key value: index 5 is "Illegal Request"
// and yields STATUS_NOT_SUPPORTED. There are 16 rows because the key is a 4-bit field, so users of
// the table mask with 0x0F before indexing.
constexpr std::array<senseKeyRow, 16> senseKeyLookUp = {{
    {"No Error", STATUS_SUCCESS},
    {"Recovered Error", STATUS_FAILURE},
    {"Not Ready", STATUS_FAILURE},
    {"Medium Error", STATUS_FAILURE},
    {"Hardware Error", STATUS_FAILURE},
    {"Illegal Request", STATUS_NOT_SUPPORTED},
    {"Unit Attention", STATUS_FAILURE},
    {"Data Protect", STATUS_DEVICE_ACCESS_DENIED},
    {"Blank Check", STATUS_FAILURE},
    {"Vendor Specific", STATUS_FAILURE},
    {"Copy Aborted", STATUS_FAILURE},
    {"Aborted Command", STATUS_ABORTED},
    {"Reserved", STATUS_FAILURE},
    {"Volume Overflow", STATUS_FAILURE},
    {"Miscompare", STATUS_FAILURE},
    {"Completed", STATUS_SUCCESS},
}};

// Bounded reads of the sense buffer: a byte past the end reads as 0.
class senseBytes
{
  public:
    // The view does not own or copy the bytes, so the buffer must outlive this object. The length
    // must not exceed the real size of the buffer, since that is the limit the bounded reads rely
    // on.
    senseBytes(const uint8_t* buffer, uint32_t length) : data(buffer, length) {}

    uint8_t at(size_t offset) const { return offset < data.size() ? data[offset] : 0; }

    // Builds a number from count bytes, most significant first, with count at most 8 so that
    // nothing is shifted out. Bytes 00 00 10 00 give 1000h. If the buffer ends part way, the
    // missing low-order bytes count as 0, so 12 34 followed by the end gives 12340000h for a count
    // of 4.
    uint64_t big_Endian(size_t offset, size_t count) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i)
        {
            value = (value << 8) | at(offset + i);
        }
        return value;
    }

    size_t size() const { return data.size(); }

  private:
    std::span<const uint8_t> data;
};

// The three sense-key-specific bytes, decoded by the sense key.
void decode_Sense_Key_Specific(uint8_t senseKey, uint8_t b0, uint8_t b1, uint8_t b2, senseKeySpecific& sks)
{
    const uint16_t value = static_cast<uint16_t>((b1 << 8) | b2);
    switch (senseKey)
    {
    case SENSE_KEY_NO_ERROR:
    case SENSE_KEY_NOT_READY:
        sks.type = SENSE_KEY_SPECIFIC_PROGRESS_INDICATION;
        sks.progressIndication = value;
        break;
    case SENSE_KEY_RECOVERED_ERROR:
    case SENSE_KEY_MEDIUM_ERROR:
    case SENSE_KEY_HARDWARE_ERROR:
        sks.type = SENSE_KEY_SPECIFIC_ACTUAL_RETRY_COUNT;
        sks.actualRetryCount = value;
        break;
    case SENSE_KEY_ILLEGAL_REQUEST:
        sks.type = SENSE_KEY_SPECIFIC_FIELD_POINTER;
        // Bit 6 set means the error is in the CDB, clear means it is in the parameter data. For b0
        // = CBh the result is CDB, bit pointer valid, bit 3; the byte number comes from b1 and b2.
        sks.fieldPointer.cdbOrData = (b0 >> 6) & 1;
        sks.fieldPointer.bitPointerValid = (b0 >> 3) & 1;
        sks.fieldPointer.bitPointer = b0 & 0x07;
        sks.fieldPointer.fieldPointer = value;
        break;
    case SENSE_KEY_UNIT_ATTENTION:
        sks.type = SENSE_KEY_SPECIFIC_UNIT_ATTENTION_QUEUE_OVERFLOW;
        sks.unitAttentionQueueOverflow.overflow = b0 & 1;
        break;
    case SENSE_KEY_COPY_ABORTED:
        sks.type = SENSE_KEY_SPECIFIC_SEGMENT_POINTER;
        sks.segmentPointer.segmentDescriptor = (b0 >> 5) & 1;
        sks.segmentPointer.bitPointerValid = (b0 >> 3) & 1;
        sks.segmentPointer.bitPointer = b0 & 0x07;
        sks.segmentPointer.fieldPointer = value;
        break;
    // Keys with no defined layout here keep the raw bytes, so that the printer can still show them
    // in hex.
    default:
        sks.type = SENSE_KEY_SPECIFIC_UNKNOWN;
        sks.unknownDataType[0] = b0;
        sks.unknownDataType[1] = b1;
        sks.unknownDataType[2] = b2;
        break;
    }
}

// Fills a record that the caller has already zeroed, so an early return leaves the later fields at
// 0. The additional length in byte 7 counts the bytes from byte 8 onwards and decides how far the
// parse goes.
void parse_Fixed_Format(const senseBytes& sense, senseDataFields& fields)
{
    fields.fixedFormat = 1;
    fields.informationValid = (sense.at(0) >> 7) & 1;
    const uint8_t byte2 = sense.at(2);
    fields.filemark = (byte2 >> 7) & 1;
    fields.endOfMedia = (byte2 >> 6) & 1;
    fields.illegalLengthIndication = (byte2 >> 5) & 1;
    fields.senseDataOverflow = (byte2 >> 4) & 1;
    fields.senseKey = byte2 & 0x0F;
    // The field is left at 0 when the valid bit is clear, so a reader of the number alone sees 0
    // and not stale bytes.
    if (fields.informationValid)
    {
        fields.information = sense.big_Endian(3, 4);
    }
    const uint8_t additionalLength = sense.at(7);
    if (additionalLength == 0)
    {
        return;
    }
    if (additionalLength >= 3)
    {
        fields.commandSpecificInformation = sense.big_Endian(8, 4);
    }
    fields.asc = sense.at(12);
    fields.ascq = sense.at(13);
    fields.fru = sense.at(14);
    // An additional length of 10 covers bytes 8 to 17, which is exactly through the last
    // sense-key-specific byte. Anything smaller means those three bytes were not all returned.
    if (additionalLength < 10)
    {
        return;
    }
    fields.senseKeySpecificInformation.senseKeySpecificValid = (sense.at(15) >> 7) & 1;
    // When the bit is clear the type and values stay zeroed, and print_Sense_Fields skips the
    // whole block on the same flag.
    if (fields.senseKeySpecificInformation.senseKeySpecificValid)
    {
        decode_Sense_Key_Specific(fields.senseKey, sense.at(15), sense.at(16), sense.at(17),
                                  fields.senseKeySpecificInformation);
    }
    // With a length of 11 or more there are bytes after the standard 18, so the record notes where
    // they begin instead of decoding them.
    if (additionalLength > 10)
    {
        fields.additionalDataAvailable = 1;
        fields.additionalDataOffset = 18;
    }
}

// Decodes the one descriptor that starts at offset o; byte 0 is its type and byte 1 its length.
// The sense key must already be in the record, because the sense-key-specific bytes depend on it.
// Types with no decoded fields of their own are stored as an offset into the sense buffer, so such
// offsets are useful only while the caller still has that buffer.
void decode_Descriptor(const senseBytes& sense, size_t o, senseDataFields& fields)
{
    // The narrowing loses nothing, because parse_Descriptor_Format stops at SENSE_WALK_LIMIT and
    // 251 fits in a byte.
    const uint8_t offset = static_cast<uint8_t>(o);  // the walk stays below 252
    senseKeySpecific& sks = fields.senseKeySpecificInformation;
    switch (sense.at(o))
    {
    case SENSE_DESCRIPTOR_INFORMATION:
        fields.informationValid = (sense.at(o + 2) >> 7) & 1;
        fields.information = sense.big_Endian(o + 4, 8);
        break;
    case SENSE_DESCRIPTOR_COMMAND_SPECIFIC_INFORMATION:
        fields.commandSpecificInformation = sense.big_Endian(o + 4, 8);
        break;
    case SENSE_DESCRIPTOR_SENSE_KEY_SPECIFIC:
        sks.senseKeySpecificValid = (sense.at(o + 4) >> 7) & 1;
        decode_Sense_Key_Specific(fields.senseKey, sense.at(o + 4), sense.at(o + 5), sense.at(o + 6), sks);
        break;
    case SENSE_DESCRIPTOR_FIELD_REPLACEABLE_UNIT:
        fields.fru = sense.at(o + 3);
        break;
    case SENSE_DESCRIPTOR_STREAM_COMMANDS:
        fields.filemark = (sense.at(o + 3) >> 7) & 1;
        fields.endOfMedia = (sense.at(o + 3) >> 6) & 1;
        fields.illegalLengthIndication = (sense.at(o + 3) >> 5) & 1;
        break;
    case SENSE_DESCRIPTOR_BLOCK_COMMANDS:
        fields.illegalLengthIndication = (sense.at(o + 3) >> 5) & 1;
        break;
    case SENSE_DESCRIPTOR_OSD_OBJECT_IDENTIFICATION:
        fields.osdObjectIdentificationDescriptorOffset = offset;
        break;
    case SENSE_DESCRIPTOR_OSD_RESPONSE_INTEGRITY_CHECK_VALUE:
        fields.osdResponseIntegrityCheckValueDescriptorOffset = offset;
        break;
    case SENSE_DESCRIPTOR_OSD_ATTRIBUTE_IDENTIFICATION:
        fields.osdAttributeIdentificationDescriptorOffset = offset;
        break;
    case SENSE_DESCRIPTOR_ATA_STATUS_RETURN:
    {
        // the walk decodes only descriptors that lie whole in the buffer
        uint8_t descriptor[ATA_STATUS_RETURN_DESCRIPTOR_SIZE];
        for (size_t i = 0; i < sizeof(descriptor); ++i)
        {
            descriptor[i] = sense.at(o + i);
        }
        fields.ataStatusReturnDescriptor.valid = 1;
        fields.ataStatusReturnDescriptor.extend = descriptor[2] & 1;
        // The extended registers are taken whatever the extend bit says; the bit is stored beside
        // them so that a reader can judge them.
        fields.ataStatusReturnDescriptor.registers = get_ATA_Status_Return_Registers(descriptor, true);
        break;
    }
    case SENSE_DESCRIPTOR_ANOTHER_PROGRESS_INDICATION:
        // More than one of these descriptors may appear, so each takes the first free slot. Zero
        // can mark a free slot because the walk starts at offset 8 and no descriptor can have
        // offset 0. Once the slots are full, further ones are dropped.
        for (uint8_t& slot : fields.anotherProgressIndicationDescriptorOffset)
        {
            if (slot == 0)
            {
                slot = offset;
                break;
            }
        }
        break;
    case SENSE_DESCRIPTOR_USER_DATA_SEGMENT_REFERRAL:
        fields.userDataSegmentReferralDescriptorOffset = offset;
        break;
    case SENSE_DESCRIPTOR_FORWARDED_SENSE_DATA:
        for (uint8_t& slot : fields.forwardedSenseDataDescriptorOffset)
        {
            if (slot == 0)
            {
                slot = offset;
                break;
            }
        }
        break;
    // This one descriptor carries what otherwise takes several: information, command-specific
    // information, sense-key-specific bytes, FRU and the illegal length bit. It therefore writes
    // the same record fields as those descriptors do.
    case SENSE_DESCRIPTOR_DIRECT_ACCESS_BLOCK_DEVICE:
        fields.informationValid = (sense.at(o + 2) >> 7) & 1;
        fields.illegalLengthIndication = (sense.at(o + 2) >> 5) & 1;
        sks.senseKeySpecificValid = (sense.at(o + 4) >> 7) & 1;
        decode_Sense_Key_Specific(fields.senseKey, sense.at(o + 4), sense.at(o + 5), sense.at(o + 6), sks);
        fields.fru = sense.at(o + 7);
        fields.information = sense.big_Endian(o + 8, 8);
        fields.commandSpecificInformation = sense.big_Endian(o + 16, 8);
        break;
    case SENSE_DESCRIPTOR_DEVICE_DESIGNATION:
        fields.deviceDesignationDescriptorOffset = offset;
        break;
    case SENSE_DESCRIPTOR_MICROCODE_ACTIVATION:
        fields.microCodeActivation.valid = 1;
        fields.microCodeActivation.microcodeActivationTimeSeconds =
            static_cast<uint16_t>(sense.big_Endian(o + 6, 2));
        break;
    default:  // 10h-FFh: more than this record decodes
        // The first descriptor of an undecoded type is the one recorded; later ones do not move
        // the offset.
        if (!fields.additionalDataAvailable)
        {
            fields.additionalDataAvailable = 1;
            fields.additionalDataOffset = offset;
        }
        break;
    }
}

// Largest offset at which a descriptor may start. It keeps offsets within the uint8_t fields of
// the record and also bounds the walk.
constexpr size_t SENSE_WALK_LIMIT = 251;

// Reads the 8-byte header, then walks the descriptors that follow it. The key is set before the
// walk because decode_Descriptor needs it. The record must come in zeroed, since the slot search
// and the first-undecoded check both start from 0.
void parse_Descriptor_Format(const senseBytes& sense, senseDataFields& fields)
{
    fields.fixedFormat = 0;
    fields.senseKey = sense.at(1) & 0x0F;
    fields.asc = sense.at(2);
    fields.ascq = sense.at(3);
    fields.senseDataOverflow = (sense.at(4) >> 7) & 1;
    // Byte 7 counts the bytes after the header. A value of 14 gives an end of 22, which one ATA
    // status return descriptor fills: it starts at 8, its length byte is 12, and 8 + 12 + 2 = 22
    // ends the loop. The claimed end may lie past the buffer, hence the separate size test.
    const size_t end = static_cast<size_t>(sense.at(7)) + 8;
    size_t o = 8;
    while (o < end && o < sense.size() && o <= SENSE_WALK_LIMIT)
    {
        const uint8_t descriptorLength = sense.at(o + 1);
        // A descriptor is decoded only when it lies whole within the buffer:
        // its offset must never point a reader past the bytes we have.
        if (o + 2 + descriptorLength <= sense.size())
        {
            decode_Descriptor(sense, o, fields);
        }
        // A zero length is taken as the end of the list, so zero padding after the last real
        // descriptor is not walked as a run of information descriptors.
        if (descriptorLength == 0)
        {
            break;
        }
        o += static_cast<size_t>(descriptorLength) + 2;
    }
}

// The attribute lets the compiler check arguments against the format string. It sits on a separate
// declaration because GCC does not accept it after the parameter list of a definition.
void flush_Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void flush_Line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushing per line keeps the text from waiting in the stdio buffer while the program goes on
    // to other work.
    std::fflush(stdout);
}

} // namespace

// Entry point of the parser: clears the record, then picks the layout from the response code. With
// a null or empty buffer it returns before the clear and leaves the record as it was, so a caller
// that may pass one has to initialise the record itself.
void get_Sense_Data_Fields(const uint8_t* senseBuffer, uint32_t bufferLength, senseDataFields* fields)
{
    if (senseBuffer == nullptr || bufferLength == 0 || fields == nullptr)
    {
        return;
    }
    std::memset(fields, 0, sizeof(*fields));
    const senseBytes sense(senseBuffer, bufferLength);
    // Bit 7 is not part of the response code; in fixed format it is the information valid bit. F0h
    // and 70h thus select the same layout.
    const uint8_t responseCode = sense.at(0) & 0x7F;
    switch (responseCode)
    {
    // Counts as a valid structure with every other field 0, which reads as sense key 0, "No
    // Error".
    case SCSI_SENSE_NO_SENSE_DATA:
        fields->validStructure = 1;
        break;
    case SCSI_SENSE_CUR_INFO_FIXED:
    case SCSI_SENSE_DEFERRED_ERR_FIXED:
        fields->validStructure = 1;
        fields->responseCode = responseCode;
        fields->deferredError = responseCode == SCSI_SENSE_DEFERRED_ERR_FIXED;
        parse_Fixed_Format(sense, *fields);
        break;
    case SCSI_SENSE_CUR_INFO_DESC:
    case SCSI_SENSE_DEFERRED_ERR_DESC:
        fields->validStructure = 1;
        fields->responseCode = responseCode;
        fields->deferredError = responseCode == SCSI_SENSE_DEFERRED_ERR_DESC;
        parse_Descriptor_Format(sense, *fields);
        break;
    // An unknown response code leaves the record zeroed with validStructure at 0, and
    // print_Sense_Fields prints nothing for such a record.
    default:
        break;
    }
}

namespace
{
// The record starts zeroed, so the getters built on this report zeros and false when the buffer is
// null or empty, where get_Sense_Data_Fields writes nothing.
senseDataFields parsed(const uint8_t* senseBuffer, uint32_t bufferLength)
{
    senseDataFields fields{};
    get_Sense_Data_Fields(senseBuffer, bufferLength, &fields);
    return fields;
}
} // namespace

// All four output pointers are written without a check and must not be null, unlike those of the
// getters further down, where null means the value is not wanted.
void get_Sense_Key_ASC_ASCQ_FRU(const uint8_t* senseBuffer, uint32_t bufferLength, uint8_t* senseKey,
                                uint8_t* asc, uint8_t* ascq, uint8_t* fru)
{
    const senseDataFields fields = parsed(senseBuffer, bufferLength);
    *senseKey = fields.senseKey;
    *asc = fields.asc;
    *ascq = fields.ascq;
    *fru = fields.fru;
}

// Parses the sense data stored in the device record, so it answers for whichever command last
// filled it. The device must not be null. The sense key has to match as well as the code pair; the
// same ASC and ASCQ under another key returns false.
bool last_Sense_Is_Illegal_Request(const tDevice* device, uint8_t asc, uint8_t ascq)
{
    const senseDataFields fields = parsed(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN);
    return fields.senseKey == SENSE_KEY_ILLEGAL_REQUEST && fields.asc == asc && fields.ascq == ascq;
}

// Looks at the sense key alone, so any ASC and ASCQ under Illegal Request counts as a refusal.
bool last_Command_Refused(const tDevice* device)
{
    return parsed(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN).senseKey == SENSE_KEY_ILLEGAL_REQUEST;
}

// The two outputs are independent. In descriptor format the number is filled in even when the
// valid bit is clear, so a caller should ask for valid too before relying on it.
void get_Information_From_Sense_Data(const uint8_t* senseBuffer, uint32_t bufferLength, bool* valid,
                                     uint64_t* information)
{
    const senseDataFields fields = parsed(senseBuffer, bufferLength);
    if (valid != nullptr)
    {
        *valid = fields.informationValid != 0;
    }
    if (information != nullptr)
    {
        *information = fields.information;
    }
}

void get_Illegal_Length_Indicator_From_Sense_Data(const uint8_t* senseBuffer, uint32_t bufferLength, bool* ili)
{
    get_Stream_Command_Bits_From_Sense_Data(senseBuffer, bufferLength, nullptr, nullptr, ili);
}

void get_Stream_Command_Bits_From_Sense_Data(const uint8_t* senseBuffer, uint32_t bufferLength, bool* filemark,
                                             bool* endOfMedia, bool* ili)
{
    const senseDataFields fields = parsed(senseBuffer, bufferLength);
    if (filemark != nullptr)
    {
        *filemark = fields.filemark != 0;
    }
    if (endOfMedia != nullptr)
    {
        *endOfMedia = fields.endOfMedia != 0;
    }
    if (ili != nullptr)
    {
        *ili = fields.illegalLengthIndication != 0;
    }
}

void get_Command_Specific_Information_From_Sense_Data(const uint8_t* senseBuffer, uint32_t bufferLength,
                                                      uint64_t* information)
{
    const senseDataFields fields = parsed(senseBuffer, bufferLength);
    if (information != nullptr)
    {
        *information = fields.commandSpecificInformation;
    }
}

void get_Sense_Key_Specific_Information(const uint8_t* senseBuffer, uint32_t bufferLength,
                                        senseKeySpecific* sksp)
{
    const senseDataFields fields = parsed(senseBuffer, bufferLength);
    if (sksp != nullptr)
    {
        *sksp = fields.senseKeySpecificInformation;
    }
}

const char* get_Sense_Key_Text(uint8_t senseKey)
{
    return senseKeyLookUp[senseKey & 0x0F].text;
}

// Returns null when the table has no row for the pair, so the caller must be ready for that;
// print_ASC_ASCQ accepts null and prints an empty text.
const char* get_ASC_ASCQ_Text(uint8_t asc, uint8_t ascq)
{
    const ascAscqLookUp* row = find_Asc_Ascq(asc, ascq);
    return row != nullptr ? row->text : nullptr;
}

// Starts from the status of the sense key, then lets the ASC and ASCQ replace it. Printing depends
// on verbosity but the returned status does not. The full texts need a level above 2, while the
// messages that carry a number in the ASCQ already appear at 2.
[[nodiscard]] opStatus get_Sense_Status(uint32_t verbosity, uint8_t senseKey, uint8_t asc, uint8_t ascq, uint8_t fru)
{
    senseKey &= 0x0F;
    const bool showTexts = verbosity > 2;
    if (showTexts)
    {
        print_Sense_Key(senseKeyLookUp[senseKey].text, senseKey);
    }
    opStatus status = senseKeyLookUp[senseKey].status;
    switch (asc)
    {
    // Here the ASCQ is a task tag, so any value is legitimate and a lookup by exact pair would not
    // fit. The status of the sense key stands.
    case 0x4D:
        if (verbosity >= 2)
        {
            std::printf("asc & ascq: %Xh - %Xh = Tagged Overlapped Commands. Task Tag = %02Xh\n", asc, ascq, ascq);
        }
        break;
    case 0x70:
        if (verbosity >= 2)
        {
            std::printf("asc & ascq: %Xh - %Xh = Decompression Exception Short Algorithm ID of %X", asc, ascq, ascq);
        }
        break;
    case 0x40:
        // The ASCQ splits into three ranges. 40h/00h is the old RAM failure code, 80h to FFh names
        // the failing component, and 01h to 7Fh is undefined. So 40h/85h gives STATUS_FAILURE for
        // component 85h, while 40h/10h gives STATUS_UNKNOWN.
        if (ascq == 0x00)
        {
            status = STATUS_FAILURE;
            if (showTexts)
            {
                print_ASC_ASCQ("RAM Failure (Should Use 40 NN) ", asc, ascq);
            }
        }
        else if (ascq >= 0x80)
        {
            status = STATUS_FAILURE;
            if (verbosity >= 2)
            {
                std::printf("asc & ascq: %Xh - %Xh = Diagnostic Failure On Component %02Xh\n", asc, ascq, ascq);
            }
        }
        else
        {
            status = STATUS_UNKNOWN;
            if (showTexts)
            {
                print_ASC_ASCQ("Unknown ascq code", asc, ascq);
            }
        }
        break;
    default:
        if (const ascAscqLookUp* row = find_Asc_Ascq(asc, ascq))
        {
            if (showTexts)
            {
                print_ASC_ASCQ(row->text, asc, ascq);
            }
            // Some rows supply a text but no status of their own. With this marker the result
            // stays that of the sense key, for example STATUS_NOT_SUPPORTED for Illegal Request.
            if (row->status != ASC_ASCQ_KEEP_SENSE_KEY_STATUS)
            {
                status = row->status;
            }
        }
        else
        {
            // A pair missing from the table overrides the sense key as well: Illegal Request with
            // an unlisted pair returns STATUS_UNKNOWN, not STATUS_NOT_SUPPORTED.
            status = STATUS_UNKNOWN;
            if (showTexts)
            {
                // The ASC is tested first, so 85h/90h is reported as wholly vendor specific,
                // 04h/90h as a vendor ASCQ under a standard ASC, and anything lower as unknown.
                const char* text = asc >= 0x80    ? "Vendor specific ASC & ascq code"
                                   : ascq >= 0x80 ? "Vendor specific ascq code"
                                                  : "Unknown ascq code";
                print_ASC_ASCQ(text, asc, ascq);
            }
        }
        break;
    }
    if (showTexts)
    {
        print_Fru_Line(fru, nullptr);
    }
    return status;
}

[[nodiscard]]
opStatus check_Sense_Key_ASC_ASCQ_And_FRU(const tDevice* device, uint8_t senseKey, uint8_t asc, uint8_t ascq,
                                          uint8_t fru)
{
    // Without a device the verbosity is 0, so the status is worked out with nothing printed.
    return get_Sense_Status(device != nullptr ? device->verbosityLevel : 0, senseKey, asc, ascq, fru);
}

// Checks both the type and the exact length byte, so at least two bytes must be readable. A match
// means the descriptor claims the full set of registers that get_ATA_Status_Return_Registers
// reads.
bool is_ATA_Status_Return_Descriptor(const uint8_t* descriptor)
{
    return descriptor != nullptr && descriptor[0] == SENSE_DESCRIPTOR_ATA_STATUS_RETURN &&
           descriptor[1] == ATA_STATUS_RETURN_DESCRIPTOR_LENGTH;
}

// Reads up to d[13], so the caller must supply at least 14 bytes. The count and LBA registers come
// in pairs with the extended half first: d[4] and d[5] for the count, d[6] and d[7] for LBA low.
// Without takeExtended the extended halves stay 0.
ataReturnTFRs get_ATA_Status_Return_Registers(const uint8_t* d, bool takeExtended)
{
    ataReturnTFRs r{};
    r.error = d[3];
    r.count = d[5];
    r.lbaLo = d[7];
    r.lbaMid = d[9];
    r.lbaHi = d[11];
    r.device = d[12];
    r.status = d[13];
    if (takeExtended)
    {
        r.countExt = d[4];
        r.lbaLoExt = d[6];
        r.lbaMidExt = d[8];
        r.lbaHiExt = d[10];
    }
    return r;
}

// Works out the length the data claims for itself, which may be more than the buffer holds; 8 +
// 255 = 263 is the largest result. The buffer must have at least 8 bytes, because byte 7 is read
// for the known formats. An unknown response code gives 252.
uint32_t get_Returned_Sense_Data_Length(const uint8_t* senseBuffer)
{
    if (senseBuffer == nullptr)
    {
        return 0;
    }
    const uint8_t responseCode = senseBuffer[0] & 0x7F;
    if (responseCode == SCSI_SENSE_NO_SENSE_DATA)
    {
        return 8;
    }
    if (responseCode >= SCSI_SENSE_CUR_INFO_FIXED && responseCode <= SCSI_SENSE_DEFERRED_ERR_DESC)
    {
        return static_cast<uint32_t>(senseBuffer[7]) + 8;
    }
    return 252;
}

void print_Sense_Key(const char* text, uint8_t senseKey)
{
    flush_Line("Sense Key: %Xh = %s\n", senseKey, text != nullptr ? text : "");
}

// A non-empty text wins whatever the code is. Otherwise zero means the device named no unit, and
// any other value is vendor specific.
void print_Fru_Line(uint8_t fru, const char* text)
{
    if (text != nullptr && text[0] != '\0')
    {
        flush_Line("FRU: %Xh = %s\n", fru, text);
    }
    else if (fru != 0)
    {
        flush_Line("FRU: %Xh = Vendor Specific\n", fru);
    }
    else
    {
        flush_Line("FRU: %Xh = No Additional Information\n", 0);
    }
}

void print_ASC_ASCQ(const char* text, uint8_t asc, uint8_t ascq)
{
    flush_Line("ASC & ASCQ: %Xh - %Xh = %s\n", asc, ascq, text != nullptr ? text : "");
}

namespace
{
void print_Field_Pointer(const char* area, uint8_t bitPointerValid, uint8_t bitPointer, uint16_t fieldPointer)
{
    if (bitPointerValid)
    {
        std::printf("Invalid field in %s byte %u bit %u\n", area, fieldPointer, bitPointer);
    }
    else
    {
        std::printf("Invalid field in %s byte %u\n", area, fieldPointer);
    }
}

void print_Sense_Key_Specific(const senseKeySpecific& sks)
{
    std::printf("Sense Key Specific Information:\n\t");
    switch (sks.type)
    {
    case SENSE_KEY_SPECIFIC_FIELD_POINTER:
        print_Field_Pointer(sks.fieldPointer.cdbOrData ? "CDB" : "Parameter", sks.fieldPointer.bitPointerValid,
                            sks.fieldPointer.bitPointer, sks.fieldPointer.fieldPointer);
        break;
    case SENSE_KEY_SPECIFIC_ACTUAL_RETRY_COUNT:
        std::printf("Actual Retry Count: %u\n", sks.actualRetryCount);
        break;
    case SENSE_KEY_SPECIFIC_PROGRESS_INDICATION:
        // The indication is a fraction of 65536, not of 100: 8000h prints as 50.00%.
        std::printf("Progress: %0.02f%%\n", static_cast<double>(sks.progressIndication) * 100.0 / 65536.0);
        break;
    case SENSE_KEY_SPECIFIC_SEGMENT_POINTER:
        print_Field_Pointer(sks.segmentPointer.segmentDescriptor ? "Segment Descriptor" : "Parameter",
                            sks.segmentPointer.bitPointerValid, sks.segmentPointer.bitPointer,
                            sks.segmentPointer.fieldPointer);
        break;
    case SENSE_KEY_SPECIFIC_UNIT_ATTENTION_QUEUE_OVERFLOW:
        std::printf("%s\n", sks.unitAttentionQueueOverflow.overflow
                                ? "Unit attention condition is due to Queue Overflow"
                                : "Unit attention condition is not due to a queue overflow");
        break;
    case SENSE_KEY_SPECIFIC_UNKNOWN:
    default:
        std::printf("Unknown sense key specific data: %Xh %Xh %Xh\n", sks.unknownDataType[0],
                    sks.unknownDataType[1], sks.unknownDataType[2]);
        break;
    }
}

void print_Ata_Status_Return(const senseAtaStatusReturn& ata)
{
    const ataReturnTFRs& r = ata.registers;
    std::printf("ATA Return Status:\n");
    std::printf("\tExtend: %s\n", ata.extend ? "true" : "false");
    const struct
    {
        const char* label;
        uint8_t value;
    } lines[] = {
        {"Error:           ", r.error},    {"Sector Count Ext:", r.countExt}, {"Sector Count:    ", r.count},
        {"LBA Low Ext:     ", r.lbaLoExt}, {"LBA Low:         ", r.lbaLo},    {"LBA Mid Ext:     ", r.lbaMidExt},
        {"LBA Mid:         ", r.lbaMid},   {"LBA Hi Ext:      ", r.lbaHiExt}, {"LBA Hi:          ", r.lbaHi},
        {"Device:          ", r.device},   {"Status:          ", r.status},
    };
    for (const auto& line : lines)
    {
        std::printf("\t%s %02Xh\n", line.label, line.value);
    }
}

// The width follows the size of the field in the sense data: 4 bytes, so 8 digits, in fixed format
// and 8 bytes, so 16 digits, in descriptor format. The cast loses nothing, as the fixed parser
// reads just 4 bytes.
void print_Information_Line(const char* label, bool valid, bool fixedFormat, uint64_t value)
{
    std::printf("%s%s", label, valid ? " (Valid): " : ": ");
    if (fixedFormat)
    {
        std::printf("%08" PRIX32 "h\n", static_cast<uint32_t>(value));
    }
    else
    {
        std::printf("%016" PRIX64 "h\n", value);
    }
}
} // namespace

// Prints a record filled by get_Sense_Data_Fields; null or an unrecognised structure prints
// nothing. Flag lines appear only when set, while the two information lines are printed even when
// they are 0.
void print_Sense_Fields(const senseDataFields* fields)
{
    if (fields == nullptr || !fields->validStructure)
    {
        return;
    }
    const struct
    {
        uint8_t flag;
        const char* text;
    } flagLines[] = {
        {fields->deferredError, "Deferred error found."},
        {fields->senseDataOverflow,
         "Sense Data Overflow detected! Request sense command is recommended to retrieve full sense data!"},
        {fields->filemark, "Filemark detected"},
        {fields->endOfMedia, "End of media detected"},
        {fields->illegalLengthIndication, "Illegal Length detected"},
    };
    for (const auto& line : flagLines)
    {
        if (line.flag)
        {
            std::printf("%s\n", line.text);
        }
    }
    const bool fixedFormat = fields->fixedFormat != 0;
    print_Information_Line("Information", fields->informationValid != 0, fixedFormat, fields->information);
    // Passes false because the record has no valid flag for this field, so the label never claims
    // one.
    print_Information_Line("Command Specific Information", false, fixedFormat, fields->commandSpecificInformation);
    if (fields->senseKeySpecificInformation.senseKeySpecificValid)
    {
        print_Sense_Key_Specific(fields->senseKeySpecificInformation);
    }
    // These parts are filled in by the descriptor walk alone and have no counterpart in fixed
    // format.
    if (!fixedFormat)
    {
        if (fields->ataStatusReturnDescriptor.valid)
        {
            print_Ata_Status_Return(fields->ataStatusReturnDescriptor);
        }
        if (fields->microCodeActivation.valid)
        {
            std::printf("Microcode Activation Time:");
            if (fields->microCodeActivation.microcodeActivationTimeSeconds > 0)
            {
                uint8_t hours = 0, minutes = 0, seconds = 0;
                // The time is a 16-bit count of seconds, at most 65535 or 18:12:15, so hours are
                // the largest part needed.
                split_Seconds_Into_Time_Parts(fields->microCodeActivation.microcodeActivationTimeSeconds, nullptr,
                                              nullptr, &hours, &minutes, &seconds);
                print_Time_Parts(nullptr, nullptr, &hours, &minutes, &seconds);
                std::printf("\n");
            }
            else
            {
                std::printf(" Unknown\n");
            }
        }
    }
    // The helpers above use plain printf, so one flush here pushes out the whole report.
    std::fflush(stdout);
}

// Computes a CRC-16 with polynomial 8BB7h and initial value 0, most significant bit first, taking
// 16 bits at a time. For the bytes 00 01 the set bit needs 15 shifts to reach the top, and the
// 16th applies the polynomial, giving 8BB7h. A null buffer or a zero length or limit gives 0, the
// same as a run of zero bytes.
uint16_t compute_T10_DIF_Guard(const uint8_t* buffer, uint32_t length, uint32_t limit)
{
    if (buffer == nullptr || length == 0 || limit == 0)
    {
        return 0;
    }
    constexpr uint16_t polynomial = 0x8BB7;
    uint16_t crc = 0;
    for (uint32_t i = 0; i < length && i < limit; i += 2)
    {
        // The first byte is the high half of the word. An odd last byte is padded with a zero low
        // half, so a final 12h enters as 1200h.
        const uint16_t word = static_cast<uint16_t>(buffer[i] << 8 | (i + 1 < length ? buffer[i + 1] : 0));
        crc ^= word;
        for (int bit = 0; bit < 16; ++bit)
        {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ polynomial) : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

namespace
{
// A 64-bit value of a descriptor into a 4-byte fixed-format field: FFh x 4
// when it does not fit.
void put_Fitting_32(std::span<uint8_t> sense, size_t offset, uint64_t value)
{
    put_Be(sense, offset, value > UINT32_MAX ? UINT32_MAX : value, 4);
}

} // namespace

// Copies one descriptor into fixed-format sense data, so it is called once per descriptor. Writes
// reach byte 17, so sense needs at least 18 bytes. Bytes 7, 12 and 13 are not written: the
// additional length, ASC and ASCQ are the caller's to fill in. An unlisted type changes nothing.
void fold_Sense_Descriptor_Into_Fixed(std::span<uint8_t> sense, const uint8_t* descriptor)
{
    // Every folded type reads at most 24 bytes; bytes past the descriptor's
    // own length read as zero, but for the log index that a translated ATA
    // status return carries in the byte after its 14.
    size_t length = static_cast<size_t>(descriptor[1]) + 2;
    // A length byte of 12 gives 14 bytes, which would leave the log index at desc[14] reading as
    // 0. The caller must therefore have 15 readable bytes behind a descriptor of this type.
    if (descriptor[0] == 0x09)
    {
        length = std::max<size_t>(length, 15);
    }
    // The zeroed copy lets the cases below use fixed indexes up to 23 even when the descriptor is
    // shorter.
    std::array<uint8_t, 24> copy{};
    std::copy_n(descriptor, std::min(length, copy.size()), copy.begin());
    const std::span<const uint8_t> desc(copy);
    switch (desc[0])
    {
    case 0x00:   // information
        if ((desc[2] & 0x80) != 0)
        {
            // F0h is response code 70h with the information valid bit set. When the descriptor's
            // own valid bit is clear, byte 0 keeps its value although the number is still stored.
            sense[0] = 0xF0;
        }
        put_Fitting_32(sense, 3, be64_At(desc, 4));
        break;
    case 0x01:   // command-specific information
        put_Fitting_32(sense, 8, be64_At(desc, 4));
        break;
    case 0x02:   // sense key specific
        std::copy_n(desc.begin() + 4, 3, sense.begin() + 15);
        break;
    case 0x03:   // field replaceable unit
        sense[14] = desc[3];
        break;
    case 0x04:   // stream commands: FILEMARK, EOM, ILI
        // The flags are ORed in because the same byte holds the sense key in its low four bits,
        // which must survive. The descriptor has the three flags at the same bit positions, so no
        // shift is needed.
        sense[2] = static_cast<uint8_t>(sense[2] | (desc[3] & 0xE0));
        break;
    case 0x05:   // block commands: ILI
        sense[2] = static_cast<uint8_t>(sense[2] | (desc[3] & 0x20));
        break;
    case 0x09:   // ATA status return
        sense[0] = 0xF0;
        sense[3] = desc[3];    // error
        sense[4] = desc[13];   // status
        sense[5] = desc[12];   // device
        sense[6] = desc[5];    // count 7:0
        // Fixed format has no room for the extended registers, so this byte just tells whether
        // they were non-zero. With the extend bit set, an extended count of 0, an extended LBA low
        // of 01h and log index 3, it becomes 80h + 20h + 03h = A3h.
        sense[8] = static_cast<uint8_t>(((desc[2] & 0x01) != 0 ? 0x80 : 0) | (desc[4] != 0 ? 0x40 : 0) |
                                        ((desc[6] | desc[8] | desc[10]) != 0 ? 0x20 : 0) | (desc[14] & 0x0F));
        sense[9] = desc[7];
        sense[10] = desc[9];
        sense[11] = desc[11];
        break;
    case 0x0D:   // direct-access block device
        if ((desc[2] & 0x80) != 0)
        {
            sense[0] = 0xF0;
        }
        sense[2] = static_cast<uint8_t>(sense[2] | (desc[2] & 0x20));
        std::copy_n(desc.begin() + 4, 3, sense.begin() + 15);
        sense[14] = desc[7];
        put_Fitting_32(sense, 3, be64_At(desc, 8));
        put_Fitting_32(sense, 8, be64_At(desc, 16));
        break;
    default:
        break;
    }
}

