// Sense data parsing, the status tables and the sense printers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_record.h"
#include "drive_family.h"
#include "scsi_sense.h"
#include "stdout_capture.h"

namespace
{
// Builds raw sense buffers by hand, decodes them into a senseDataFields record and checks both the
// fields and the text printed from them. The fixed and descriptor builders feed parse, whose
// record then goes to print_Sense_Fields under captured stdout. Other tests call the single-field
// accessors on raw bytes, or hand key, ASC and ASCQ straight to get_Sense_Status, which returns a
// status and prints according to verbosity. The remaining ones cover the returned sense length,
// the T10 guard and the FRU line. The parser is bounded both by the length the sense claims in
// byte 7 and by the buffer size, and the tests vary the two separately.
std::vector<uint8_t> fixed_Sense(uint8_t key, uint8_t asc, uint8_t ascq, uint8_t additionalLength)
{
    // The buffer stays 252 bytes whatever additionalLength says, so a field that goes missing in
    // these tests was cut off by byte 7 and not by the end of the vector.
    std::vector<uint8_t> sense(252, 0);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = additionalLength;
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

// Puts the descriptors back to back after the 8-byte header, in the order given. Order matters to
// callers, since the parser walks them from the front and a later descriptor can override or be
// hidden by an earlier one.
std::vector<uint8_t> descriptor_Sense(uint8_t key, uint8_t asc, uint8_t ascq,
                                      const std::vector<std::vector<uint8_t>>& descriptors)
{
    std::vector<uint8_t> sense(8, 0);
    sense[0] = 0x72;
    sense[1] = key;
    sense[2] = asc;
    sense[3] = ascq;
    for (const auto& d : descriptors)
    {
        sense.insert(sense.end(), d.begin(), d.end());
    }
    // Byte 7 counts what follows the header and holds at most 255. The largest use here, 40
    // descriptors of 6 bytes, gives 240.
    sense[7] = static_cast<uint8_t>(sense.size() - 8);
    return sense;
}

// Parses with the vector's real size as the buffer limit, which may be more or less than the sense
// claims in byte 7.
senseDataFields parse(const std::vector<uint8_t>& sense)
{
    senseDataFields fields;
    // Starts from garbage instead of zeros, so a field the parser forgets to clear reads as CCh
    // and fails the checks that expect 0 or false.
    std::memset(&fields, 0xCC, sizeof(fields));
    get_Sense_Data_Fields(sense.data(), static_cast<uint32_t>(sense.size()), &fields);
    return fields;
}

} // namespace

TEST(SenseFixedFormat, FieldPointerOfIllegalRequestIsDecodedAndPrinted)
{
    auto sense = fixed_Sense(0x05, 0x24, 0x00, 10);
    sense[0] = 0xF0;  // VALID: information holds bytes 3-6
    sense[3] = 0x12;
    sense[4] = 0x34;
    sense[5] = 0x56;
    sense[6] = 0x78;
    // CFh is 80h (SKSV) + 40h (C/D, so the CDB is at fault) + 08h (BPV) + 7, the bit number. The
    // next two bytes are the big-endian field number, 0002h.
    sense[15] = 0xCF;
    sense[16] = 0x00;
    sense[17] = 0x02;
    const senseDataFields f = parse(sense);
    EXPECT_TRUE(f.validStructure);
    EXPECT_TRUE(f.fixedFormat);
    EXPECT_FALSE(f.deferredError);
    // Byte 0 was F0h: the VALID bit is split off into informationValid and does not remain in the
    // response code.
    EXPECT_EQ(f.responseCode, 0x70);
    EXPECT_EQ(f.senseKey, 0x05);
    EXPECT_EQ(f.asc, 0x24);
    EXPECT_EQ(f.ascq, 0x00);
    EXPECT_TRUE(f.informationValid);
    EXPECT_EQ(f.information, 0x12345678u);
    const senseKeySpecific& sks = f.senseKeySpecificInformation;
    EXPECT_TRUE(sks.senseKeySpecificValid);
    EXPECT_EQ(sks.type, SENSE_KEY_SPECIFIC_FIELD_POINTER);
    EXPECT_EQ(sks.fieldPointer.cdbOrData, 1);
    EXPECT_EQ(sks.fieldPointer.bitPointerValid, 1);
    EXPECT_EQ(sks.fieldPointer.bitPointer, 7);
    EXPECT_EQ(sks.fieldPointer.fieldPointer, 2);
    // An additional length of 10 ends at byte 17, so there is nothing left to report from byte 18
    // on.
    EXPECT_FALSE(f.additionalDataAvailable);

    const std::string out = captured([&] { print_Sense_Fields(&f); });
    // The whole output is compared, which fixes the order of the lines too. Command specific
    // information is printed even when zero, and fixed format uses 8 hex digits where descriptor
    // format uses 16.
    EXPECT_EQ(out, "Information (Valid): 12345678h\n"
                   "Command Specific Information: 00000000h\n"
                   "Sense Key Specific Information:\n\tInvalid field in CDB byte 2 bit 7\n");
}

TEST(SenseFixedFormat, AdditionalLengthDecidesWhatIsRead)
{
    // Length 18: more follows at byte 18.
    auto longer = fixed_Sense(0x03, 0x11, 0x00, 18);
    longer[8] = 0xAA;
    longer[11] = 0xBB;
    senseDataFields f = parse(longer);
    EXPECT_TRUE(f.additionalDataAvailable);
    EXPECT_EQ(f.additionalDataOffset, 18);
    EXPECT_EQ(f.commandSpecificInformation, 0xAA0000BBu);

    // SKSV clear: the sense-key-specific bytes stay undecoded and unprinted.
    auto noSksv = fixed_Sense(0x03, 0x11, 0x00, 10);
    // Byte 16 would give a non-zero retry count if it were decoded, but byte 15 is 0 and so its
    // SKSV bit is clear.
    noSksv[16] = 0x12;
    f = parse(noSksv);
    EXPECT_EQ(f.senseKeySpecificInformation.type, SENSE_KEY_SPECIFIC_UNKNOWN);
    EXPECT_EQ(f.senseKeySpecificInformation.actualRetryCount, 0);
    EXPECT_EQ(captured([&] { print_Sense_Fields(&f); }).find("Sense Key Specific"), std::string::npos);

    // Length 0: nothing past byte 7, even if bytes are there.
    auto empty = fixed_Sense(0x06, 0x29, 0x00, 0);
    f = parse(empty);
    EXPECT_EQ(f.senseKey, 0x06);
    EXPECT_EQ(f.asc, 0);

    // Length 2: codes but no command-specific information.
    auto shortSense = fixed_Sense(0x06, 0x29, 0x01, 2);
    // FFh at byte 8 would turn the command-specific information into FF000000h if length 2 were
    // enough to read it.
    shortSense[8] = 0xFF;
    shortSense[14] = 0x42;
    f = parse(shortSense);
    EXPECT_EQ(f.asc, 0x29);
    EXPECT_EQ(f.ascq, 0x01);
    EXPECT_EQ(f.fru, 0x42);
    EXPECT_EQ(f.commandSpecificInformation, 0u);

    // Each length at its edge: 3 brings the command-specific information, 10
    // the sense-key-specific bytes, more than 10 additional data at byte 18.
    struct Case
    {
        uint8_t length;
        bool commandSpecific;
        bool senseKeySpecific;
        bool additional;
    };
    // 9, 10 and 11 sit directly around both limits, so an off-by-one in either comparison changes
    // a row. The same bytes are stored in each round and only the claimed length differs.
    for (const Case& c : {Case{3, true, false, false}, Case{9, true, false, false}, Case{10, true, true, false},
                          Case{11, true, true, true}})
    {
        SCOPED_TRACE(int(c.length));
        auto sense = fixed_Sense(0x05, 0x24, 0x00, c.length);
        // Byte 11 is the lowest byte of the big-endian value in bytes 8-11, hence 77h when it is
        // read and 0 when it is not.
        sense[11] = 0x77;
        sense[15] = 0xC8;   // SKSV, C/D, BPV, bit 0
        sense[17] = 0x03;   // field 3
        f = parse(sense);
        EXPECT_EQ(f.commandSpecificInformation, c.commandSpecific ? 0x77u : 0u);
        EXPECT_EQ(f.senseKeySpecificInformation.type == SENSE_KEY_SPECIFIC_FIELD_POINTER, c.senseKeySpecific);
        EXPECT_EQ(f.additionalDataAvailable, c.additional);
    }
}

TEST(SenseFixedFormat, ShortBufferIsNeverReadPastItsEnd)
{
    // A drive that claims 10 more bytes but only 8 came back.
    std::vector<uint8_t> sense = {0xF0, 0x00, 0x05, 0x01, 0x02, 0x03, 0x04, 0x0A};
    // An allocation of exactly 8 bytes lets a memory checker catch a read of byte 8 or beyond,
    // which spare vector capacity could hide.
    auto heap = std::make_unique<uint8_t[]>(sense.size());
    std::memcpy(heap.get(), sense.data(), sense.size());
    senseDataFields f{};
    get_Sense_Data_Fields(heap.get(), static_cast<uint32_t>(sense.size()), &f);
    EXPECT_EQ(f.senseKey, 0x05);
    // Bytes 3-6 lie inside the 8 that arrived, so the information survives; ASC at byte 12 does
    // not exist and stays 0.
    EXPECT_EQ(f.information, 0x01020304u);
    EXPECT_EQ(f.asc, 0);
}

TEST(SenseKeySpecific, DecodedBySenseKey)
{
    struct Case
    {
        uint8_t key;
        uint8_t bytes[3];
        senseKeySpecificType type;
    };
    // The three bytes go to 15-17. Bit 7 of the first one is SKSV and is set in each row, so only
    // the sense key decides which layout applies. Key 7 has none and falls back to the unknown
    // type.
    const Case cases[] = {
        {0x0, {0x80, 0x80, 0x00}, SENSE_KEY_SPECIFIC_PROGRESS_INDICATION},
        {0x2, {0x80, 0x40, 0x00}, SENSE_KEY_SPECIFIC_PROGRESS_INDICATION},
        {0x1, {0x80, 0x00, 0x05}, SENSE_KEY_SPECIFIC_ACTUAL_RETRY_COUNT},
        {0x4, {0x80, 0x01, 0x00}, SENSE_KEY_SPECIFIC_ACTUAL_RETRY_COUNT},
        {0x6, {0x81, 0x00, 0x00}, SENSE_KEY_SPECIFIC_UNIT_ATTENTION_QUEUE_OVERFLOW},
        {0xA, {0xAD, 0x00, 0x10}, SENSE_KEY_SPECIFIC_SEGMENT_POINTER},
        {0x7, {0x81, 0x02, 0x03}, SENSE_KEY_SPECIFIC_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        // 10 is the smallest additional length at which bytes 15-17 are decoded at all.
        auto sense = fixed_Sense(c.key, 0, 0, 10);
        std::memcpy(&sense[15], c.bytes, 3);
        const senseKeySpecific sks = parse(sense).senseKeySpecificInformation;
        EXPECT_EQ(sks.type, c.type) << "key " << int(c.key);
    }

    auto progress = fixed_Sense(0x2, 0x04, 0x04, 10);
    progress[15] = 0x80;
    // The indication is a fraction of 65536: 8000h is 32768, which prints as 50.00%.
    progress[16] = 0x80;
    const senseDataFields p = parse(progress);
    EXPECT_EQ(p.senseKeySpecificInformation.progressIndication, 0x8000);
    EXPECT_NE(captured([&] { print_Sense_Fields(&p); }).find("\tProgress: 50.00%\n"), std::string::npos);

    auto segment = fixed_Sense(0xA, 0, 0, 10);
    segment[15] = 0xAD;  // SKSV, SD, BPV, bit 5
    // The field pointer 0010h is printed in decimal, hence byte 16 in the text. The segment
    // descriptor bit, 20h of ADh, selects the wording.
    segment[17] = 0x10;
    const senseDataFields s = parse(segment);
    EXPECT_EQ(s.senseKeySpecificInformation.segmentPointer.segmentDescriptor, 1);
    EXPECT_EQ(s.senseKeySpecificInformation.segmentPointer.bitPointer, 5);
    EXPECT_NE(captured([&] { print_Sense_Fields(&s); }).find("Invalid field in Segment Descriptor byte 16 bit 5\n"),
              std::string::npos);

    auto unknown = fixed_Sense(0x7, 0, 0, 10);
    unknown[15] = 0x81;
    unknown[16] = 0x02;
    unknown[17] = 0x03;
    const senseDataFields u = parse(unknown);
    // Undecodable bytes are printed raw and without padding; the first still carries its SKSV bit,
    // so it shows as 81h.
    EXPECT_NE(captured([&] { print_Sense_Fields(&u); }).find("Unknown sense key specific data: 81h 2h 3h\n"),
              std::string::npos);
}

TEST(SenseDescriptorFormat, AtaStatusReturnAndWalkEnd)
{
    // The length 0Ch counts the bytes after the first two, so the descriptor takes 14. Byte 2
    // holds the extend bit and byte 3 the error; count and the LBA registers are checked through
    // the low bytes at 5, 7, 9 and 11, followed by device and status.
    const std::vector<uint8_t> ata = {0x09, 0x0C, 0x01, 0x04, 0x00, 0x01, 0x00, 0x02,
                                      0x00, 0x03, 0x00, 0x04, 0x40, 0x51};
    // A zero-length descriptor ends the walk: the FRU descriptor after it is not read.
    const std::vector<uint8_t> stop = {0x80, 0x00};
    const std::vector<uint8_t> fru = {0x03, 0x02, 0x00, 0x99};
    const auto sense = descriptor_Sense(0x01, 0x00, 0x1D, {ata, stop, fru});
    const senseDataFields f = parse(sense);
    EXPECT_TRUE(f.validStructure);
    EXPECT_FALSE(f.fixedFormat);
    EXPECT_EQ(f.responseCode, 0x72);
    EXPECT_TRUE(f.ataStatusReturnDescriptor.valid);
    EXPECT_TRUE(f.ataStatusReturnDescriptor.extend);
    const ataReturnTFRs& r = f.ataStatusReturnDescriptor.registers;
    EXPECT_EQ(r.error, 0x04);
    EXPECT_EQ(r.count, 0x01);
    EXPECT_EQ(r.lbaLo, 0x02);
    EXPECT_EQ(r.lbaMid, 0x03);
    EXPECT_EQ(r.lbaHi, 0x04);
    EXPECT_EQ(r.device, 0x40);
    EXPECT_EQ(r.status, 0x51);
    // Reading on past the zero-length descriptor would give 99h here.
    EXPECT_EQ(f.fru, 0);
    EXPECT_TRUE(f.additionalDataAvailable);
    // 22 is where the zero-length descriptor starts: 8 header bytes plus the 14 of the ATA
    // descriptor.
    EXPECT_EQ(f.additionalDataOffset, 8 + 14);

    const std::string out = captured([&] { print_Sense_Fields(&f); });
    EXPECT_NE(out.find("ATA Return Status:\n\tExtend: true\n\tError:            04h\n"), std::string::npos);
    EXPECT_NE(out.find("\tStatus:           51h\n"), std::string::npos);
    // No information descriptor was sent, so the line is printed with a zero value and without the
    // "(Valid)" mark.
    EXPECT_NE(out.find("Information: 0000000000000000h\n"), std::string::npos);
}

TEST(SenseDescriptorFormat, OffsetListsKeepTheirLimits)
{
    std::vector<std::vector<uint8_t>> descriptors(40, std::vector<uint8_t>{0x0A, 0x04, 0, 0, 0, 0});
    const auto sense = descriptor_Sense(0x02, 0x04, 0x04, descriptors);
    const senseDataFields f = parse(sense);
    for (size_t i = 0; i < MAX_PROGRESS_INDICATION_DESCRIPTORS; ++i)
    {
        // Offsets count from the start of the sense buffer, not from the first descriptor: 8, 14,
        // 20 and so on.
        EXPECT_EQ(f.anotherProgressIndicationDescriptorOffset[i], 8 + 6 * i) << i;
    }

    // Each of these takes 4 bytes, 2 of header and 2 of data, so they start at 8, 12 and 16; the
    // first two offsets are checked.
    std::vector<std::vector<uint8_t>> forwarded(3, std::vector<uint8_t>{0x0C, 0x02, 0x00, 0x00});
    const senseDataFields g = parse(descriptor_Sense(0x0B, 0, 0, forwarded));
    EXPECT_EQ(g.forwardedSenseDataDescriptorOffset[0], 8);
    EXPECT_EQ(g.forwardedSenseDataDescriptorOffset[1], 12);
}

TEST(SenseDescriptorFormat, InformationBlockAndMicrocodeDescriptors)
{
    const std::vector<uint8_t> info = {0x00, 0x0A, 0x80, 0x00, 0, 0, 0, 1, 0, 0, 0, 2};
    // One descriptor carries several fields: A0h is the valid bit 80h plus the illegal length bit
    // 20h, C8h 00h 03h are the sense-key-specific bytes, 77h is the FRU, then come 8 bytes of
    // information (9) and 8 of command-specific information (8). 16h is 22, for 24 bytes in total.
    const std::vector<uint8_t> block = {0x0D, 0x16, 0xA0, 0x00, 0xC8, 0x00, 0x03, 0x77, 0, 0, 0, 0,
                                        0,    0,    0,    9,    0,    0,    0,    0,    0, 0, 0, 8};
    const std::vector<uint8_t> microcode = {0x0F, 0x06, 0, 0, 0, 0, 0x0E, 0x91};
    const senseDataFields f = parse(descriptor_Sense(0x05, 0x24, 0x00, {info, block, microcode}));
    EXPECT_TRUE(f.informationValid);
    EXPECT_TRUE(f.illegalLengthIndication);
    // The first descriptor said 2; a later descriptor overwrites what an earlier one stored.
    EXPECT_EQ(f.information, 9u);  // the block descriptor comes later
    EXPECT_EQ(f.commandSpecificInformation, 8u);
    EXPECT_EQ(f.fru, 0x77);
    EXPECT_EQ(f.senseKeySpecificInformation.fieldPointer.fieldPointer, 3);
    EXPECT_EQ(f.senseKeySpecificInformation.fieldPointer.cdbOrData, 1);
    EXPECT_TRUE(f.microCodeActivation.valid);
    // 0E91h is 3729 seconds, which is 3600 + 2 x 60 + 9 and prints as 1 hour 2 minutes 9 seconds.
    EXPECT_EQ(f.microCodeActivation.microcodeActivationTimeSeconds, 3729);
    const std::string out = captured([&] { print_Sense_Fields(&f); });
    EXPECT_NE(out.find("Illegal Length detected\n"), std::string::npos);
    EXPECT_NE(out.find("Information (Valid): 0000000000000009h\n"), std::string::npos);
    EXPECT_NE(out.find("Microcode Activation Time: 1 hour 2 minutes 9 seconds \n"), std::string::npos);
}

TEST(SenseDescriptorFormat, DescriptorRunningPastTheBufferIsSkipped)
{
    // The ATA descriptor claims 12 bytes but the buffer ends after 6 of them.
    std::vector<uint8_t> sense = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x04, 0x00, 0x01};
    senseDataFields f{};
    get_Sense_Data_Fields(sense.data(), static_cast<uint32_t>(sense.size()), &f);
    EXPECT_TRUE(f.validStructure);
    EXPECT_FALSE(f.ataStatusReturnDescriptor.valid);
}

TEST(SenseResponseCodes, OnlyKnownCodesMakeAValidRecord)
{
    // The 55h filler would show as sense key 5 if the bytes were decoded under response code 0 or
    // 7Fh. Code 0 still yields a valid but empty record, while 7Fh yields an invalid one.
    std::vector<uint8_t> sense(18, 0x55);
    sense[0] = 0x00;
    senseDataFields f = parse(sense);
    EXPECT_TRUE(f.validStructure);
    EXPECT_EQ(f.senseKey, 0);
    EXPECT_EQ(f.responseCode, 0);

    sense[0] = 0x7F;
    f = parse(sense);
    EXPECT_FALSE(f.validStructure);
    EXPECT_EQ(f.senseKey, 0);

    sense[0] = 0x71;
    f = parse(sense);
    EXPECT_TRUE(f.deferredError);
    EXPECT_TRUE(f.fixedFormat);

    // Null buffer, zero length: the record is left as it was.
    senseDataFields untouched;
    std::memset(&untouched, 0xAB, sizeof(untouched));
    // Two separate refusals: a null pointer with a plausible length, then a real buffer with
    // length 0. Neither may write to the record, not even to clear it.
    get_Sense_Data_Fields(nullptr, 252, &untouched);
    get_Sense_Data_Fields(sense.data(), 0, &untouched);
    EXPECT_EQ(untouched.senseKey, 0xAB);

    // The accessors hand out zeros for a missing buffer.
    uint8_t key = 9, asc = 9, ascq = 9, fru = 9;
    get_Sense_Key_ASC_ASCQ_FRU(nullptr, 0, &key, &asc, &ascq, &fru);
    // The values are unsigned, so the sum is 0 only if each of the four 9s was replaced by 0.
    EXPECT_EQ(key + asc + ascq + fru, 0);
}

TEST(SenseAccessors, PullSingleFields)
{
    auto sense = fixed_Sense(0x03, 0x11, 0x04, 10);
    sense[0] = 0xF0;
    // The flags share byte 2 with the sense key, making it E3h; the key accessor has to mask them
    // off to return 3.
    sense[2] |= 0xE0;  // filemark, EOM, ILI
    sense[6] = 0x99;
    sense[11] = 0x07;
    sense[14] = 0x05;
    const uint32_t len = static_cast<uint32_t>(sense.size());
    uint8_t key, asc, ascq, fru;
    get_Sense_Key_ASC_ASCQ_FRU(sense.data(), len, &key, &asc, &ascq, &fru);
    EXPECT_EQ(key, 0x03);
    EXPECT_EQ(asc, 0x11);
    EXPECT_EQ(ascq, 0x04);
    EXPECT_EQ(fru, 0x05);
    bool valid = false;
    uint64_t information = 0;
    get_Information_From_Sense_Data(sense.data(), len, &valid, &information);
    EXPECT_TRUE(valid);
    EXPECT_EQ(information, 0x99u);
    bool filemark = false, eom = false, ili = false;
    // The last output is null: a caller may leave out a bit it does not want, and the illegal
    // length bit is fetched by its own accessor below.
    get_Stream_Command_Bits_From_Sense_Data(sense.data(), len, &filemark, &eom, nullptr);
    get_Illegal_Length_Indicator_From_Sense_Data(sense.data(), len, &ili);
    EXPECT_TRUE(filemark && eom && ili);
    uint64_t csi = 0;
    get_Command_Specific_Information_From_Sense_Data(sense.data(), len, &csi);
    EXPECT_EQ(csi, 7u);
}

TEST(SenseStatus, SenseKeyAndAscAscqTables)
{
    struct Case
    {
        uint8_t key, asc, ascq;
        opStatus status;
    };
    // A row that carries a status of its own decides; otherwise the sense key's status stands.
    // 5Dh/10h makes even key 1 a failure, although 00h/1Fh leaves that key a success. An ASC/ASCQ
    // pair without a row gives STATUS_UNKNOWN whatever the key says. ASC 40h depends on the ASCQ:
    // 00h and 80h upwards are failures, while 05h and 7Fh are unknown.
    const Case cases[] = {
        {0x5, 0x24, 0x00, STATUS_NOT_SUPPORTED},       // row's status
        {0x6, 0x29, 0x00, STATUS_FAILURE},             // row keeps the key's
        {0x2, 0x04, 0x09, STATUS_IN_PROGRESS},
        {0x1, 0x5D, 0x10, STATUS_FAILURE},
        {0x0, 0x00, 0x00, STATUS_SUCCESS},
        {0xF, 0x00, 0x00, STATUS_SUCCESS},
        {0x7, 0x20, 0x02, STATUS_DEVICE_ACCESS_DENIED},
        {0x7, 0x27, 0x00, STATUS_FAILURE},             // row's 1 wins over the key's 31
        {0xB, 0x4D, 0x12, STATUS_ABORTED},             // tagged overlapped: key's
        {0x5, 0x70, 0x01, STATUS_NOT_SUPPORTED},       // decompression exception: key's
        {0x4, 0x40, 0x85, STATUS_FAILURE},
        {0x4, 0x40, 0x00, STATUS_FAILURE},
        {0x4, 0x40, 0x05, STATUS_UNKNOWN},
        {0x4, 0x40, 0x7F, STATUS_UNKNOWN},
        {0x4, 0x40, 0x80, STATUS_FAILURE},
        {0x5, 0x80, 0x00, STATUS_UNKNOWN},             // not in the table
        {0x0, 0x00, 0x08, STATUS_UNKNOWN},
        {0x2, 0x04, 0x22, STATUS_FAILURE},             // power cycle required is a failure
        {0x2, 0x04, 0x08, STATUS_UNKNOWN},             // gap in the table
        {0x0, 0x00, 0x1D, STATUS_UNKNOWN},
        {0x1, 0x00, 0x1F, STATUS_SUCCESS},
        {0x3, 0x74, 0x79, STATUS_FAILURE},             // last row
        {0x6, 0x5E, 0x47, STATUS_SUCCESS},
        {0xB, 0x73, 0x17, STATUS_ABORTED},             // -1 row keeps the key's
        {0x5, 0x74, 0x30, STATUS_NOT_SUPPORTED},
        {0x1, 0x30, 0x03, STATUS_UNKNOWN},
        {0x1, 0x74, 0x7A, STATUS_UNKNOWN},             // past the last row
        {0x1, 0x3C, 0x00, STATUS_UNKNOWN},             // no row for ASC 3Ch
        {0x1B, 0x00, 0x00, STATUS_ABORTED},            // key masked to 4 bits
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(get_Sense_Status(0, c.key, c.asc, c.ascq, 0), c.status)
            << std::hex << int(c.key) << "/" << int(c.asc) << "/" << int(c.ascq);
    }
    EXPECT_STREQ(get_ASC_ASCQ_Text(0x0B, 0x06), "Warning - Non-Volitile Cache Now Volitile");
    EXPECT_STREQ(get_ASC_ASCQ_Text(0x5D, 0x10), "Hardware Impending Failure - General Hard Drive Failure");
    EXPECT_STREQ(get_ASC_ASCQ_Text(0x22, 0x00), "Illegal Function. Use 22 00, 24 00, or 26 00");
    // The table has no text for this pair; get_Sense_Status still prints a RAM failure line for
    // it, as the next test shows.
    EXPECT_EQ(get_ASC_ASCQ_Text(0x40, 0x00), nullptr);
    EXPECT_STREQ(get_Sense_Key_Text(0x7), "Data Protect");
}

TEST(SenseStatus, TextsFollowVerbosity)
{
    // Ordinary codes are silent at level 2 and need level 3. The two codes whose ASCQ carries a
    // number, 40h with a component and 4Dh with a task tag, already print one line at level 2.
    EXPECT_EQ(captured([] { (void)get_Sense_Status(2, 0x5, 0x24, 0x00, 0); }), "");
    EXPECT_EQ(captured([] { (void)get_Sense_Status(3, 0x5, 0x24, 0x00, 0); }),
              "Sense Key: 5h = Illegal Request\n"
              "ASC & ASCQ: 24h - 0h = Invalid Field In CDB\n"
              "FRU: 0h = No Additional Information\n");
    EXPECT_EQ(captured([] { (void)get_Sense_Status(2, 0x4, 0x40, 0x85, 0); }),
              "asc & ascq: 40h - 85h = Diagnostic Failure On Component 85h\n");
    EXPECT_EQ(captured([] { (void)get_Sense_Status(3, 0x4, 0x40, 0x00, 0x12); }),
              "Sense Key: 4h = Hardware Error\n"
              "ASC & ASCQ: 40h - 0h = RAM Failure (Should Use 40 NN) \n"
              "FRU: 12h = Vendor Specific\n");
    EXPECT_EQ(captured([] { (void)get_Sense_Status(3, 0x1, 0x85, 0x01, 0); }),
              "Sense Key: 1h = Recovered Error\n"
              "ASC & ASCQ: 85h - 1h = Vendor specific ASC & ascq code\n"
              "FRU: 0h = No Additional Information\n");
    // ASC 5Dh is a standard code, so only the ASCQ is called vendor specific; with 85h above, the
    // wording covers both.
    EXPECT_NE(captured([] { (void)get_Sense_Status(3, 0x1, 0x5D, 0x80, 0); }).find("= Vendor specific ascq code\n"),
              std::string::npos);
    // Vendor specific from 80h on, for the ASC and for the ASCQ.
    EXPECT_NE(captured([] { (void)get_Sense_Status(3, 0x1, 0x80, 0x00, 0); }).find("= Vendor specific ASC & ascq code\n"),
              std::string::npos);
    EXPECT_NE(captured([] { (void)get_Sense_Status(3, 0x1, 0x7F, 0x00, 0); }).find("= Unknown ascq code\n"),
              std::string::npos);
    // 7Fh is the last ASCQ below the vendor range, and without a row it is unknown rather than
    // vendor specific.
    EXPECT_NE(captured([] { (void)get_Sense_Status(3, 0x1, 0x5D, 0x7F, 0); }).find("= Unknown ascq code\n"),
              std::string::npos);
    EXPECT_EQ(captured([] { (void)get_Sense_Status(2, 0xB, 0x4D, 0x12, 0); }),
              "asc & ascq: 4Dh - 12h = Tagged Overlapped Commands. Task Tag = 12h\n");
}

TEST(SenseLength, ReturnedLengthByResponseCode)
{
    uint8_t sense[252] = {};
    EXPECT_EQ(get_Returned_Sense_Data_Length(nullptr), 0u);
    // The buffer is all zeros, so this is response code 0, for which just the 8 header bytes
    // count.
    EXPECT_EQ(get_Returned_Sense_Data_Length(sense), 8u);
    sense[0] = 0xF0;
    // 8 header bytes plus 10 give 18, and the VALID bit in F0h does not disturb the response code.
    sense[7] = 10;
    EXPECT_EQ(get_Returned_Sense_Data_Length(sense), 18u);
    sense[0] = 0x73;
    sense[7] = 0xFF;
    // 8 + 255 is more than the 252 bytes of this buffer: the result is what the sense claims, not
    // what was received.
    EXPECT_EQ(get_Returned_Sense_Data_Length(sense), 263u);  // callers bound it by their buffer
    sense[0] = 0x7E;
    // For an unrecognised code byte 7 is ignored, although it still holds FFh, and the full 252 is
    // returned.
    EXPECT_EQ(get_Returned_Sense_Data_Length(sense), 252u);
}

TEST(T10DifGuard, KnownCheckValue)
{
    // Listed as characters rather than as a string literal, so the array is exactly ten bytes with
    // no terminator.
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
    // CRC-16/T10-DIF of "1234567890" (bytewise reference, even length).
    EXPECT_EQ(compute_T10_DIF_Guard(digits, 10, 10), 0x90A8u);
    // This CRC starts from 0, so no input gives 0; a null pointer is answered with 0 as well.
    EXPECT_EQ(compute_T10_DIF_Guard(digits, 10, 0), 0u);
    EXPECT_EQ(compute_T10_DIF_Guard(nullptr, 10, 10), 0u);
}

TEST(SensePrinters, FruTextOnlyForTheMakersScsiDrives)
{
    auto device = std::make_unique<tDevice>();
    device->drive_info.interfaceType = SCSI_INTERFACE;
    std::strcpy(device->drive_info.T10_vendor_ident, "OTHER");
    EXPECT_EQ(captured([&] { print_FRU(device.get(), "Head 2", 0x12); }), "FRU: 12h = Vendor Specific\n");
    // FRU 0 has a fixed meaning, so the text passed in is not considered.
    EXPECT_EQ(captured([&] { print_FRU(device.get(), "Head 2", 0); }), "FRU: 0h = No Additional Information\n");
    std::strcpy(device->drive_info.T10_vendor_ident, "KORVANE");
    EXPECT_EQ(captured([&] { print_FRU(device.get(), "Head 2", 0x12); }), "FRU: 12h = Head 2\n");
    // An empty text falls back to the vendor specific wording even on the maker's own SCSI drive.
    EXPECT_EQ(captured([&] { print_FRU(device.get(), "", 0x12); }), "FRU: 12h = Vendor Specific\n");
    device->drive_info.interfaceType = IDE_INTERFACE;
    EXPECT_EQ(captured([&] { print_FRU(device.get(), "Head 2", 0x12); }), "FRU: 12h = Vendor Specific\n");
    // The maker's drive on another interface: the text stays unshown.
    std::strcpy(device->drive_info.product_identification, "ZQ4000VN006-3CW101");
    // Proves that the drive still counts as the maker's on this interface, so the missing text
    // below can only be due to the interface type.
    ASSERT_TRUE(is_Korvane_Drive(device.get(), false));
    EXPECT_EQ(captured([&] { print_FRU(device.get(), "Head 2", 0x12); }), "FRU: 12h = Vendor Specific\n");
}
