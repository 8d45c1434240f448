/*
 * Decodes the summary frame fields read at fixed offsets, leaving the head and attribute positions
 * to a summaryLayout from the caller. decode_Summary_Fields checks the frame, fills the fields,
 * then loads the head blocks and, for SATA, the attributes. The identity step has to run before
 * those loads, because it supplies the head count and interface type they depend on.
 */
#include "summary_frame_fields.h"

namespace tessaly_parser
{
namespace
{
void decode_Identity(frameBytes f, summaryFrameFields& s)
{
    CSMARTHeader(f).get_Header(s.header);
    s.interfaceType = f.u8(21);
    s.customerID = f.be16(22);
    s.firmwareRevision = f.be32(24);
    s.firmwareConfiguration = f.be32(32);
    s.byte36 = f.u8(36);
    s.byte37 = f.u8(37);
    s.byte38 = f.u8(38);
    s.byte39 = f.u8(39);
    s.word40 = f.be16(40);
    s.byte42 = f.u8(42);
    s.byte43 = f.u8(43);
    s.byte44 = f.u8(44);
    s.byte45 = f.u8(45);
    s.sectorSize = f.be16(46);
    s.byte48 = f.u8(48);
    s.byte49 = f.u8(49);
}

void decode_Counters(frameBytes f, summaryFrameFields& s)
{
    s.bgmsStatus = f.be16(54);
    s.byte57 = f.u8(57);
    s.idleExitRecoveryState = f.u8(71);
    s.idleExitRecoveryTime = f.be16(72);
    s.msConfiguration = f.be16(76);
    s.motorPowerLast = f.be16(150);
    s.motorPowerMin = f.be16(152);
    s.motorPowerMax = f.be16(154);
    s.word240 = f.be16(240);
    s.word242 = f.be16(242);
    s.word244 = f.be16(244);
    s.ispProtectionLast = f.be16(518);
    s.ispProtectionMin = f.be16(520);
    s.ispProtectionMax = f.be16(522);
    s.word552 = f.be16(552);
    s.word554 = f.be16(554);
    s.word600 = f.be16(600);
    s.dword772 = f.be32(772);
    s.qword896 = f.be64(896);
    s.qword904 = f.be64(904);
    // Eight values four bytes apart, the last one at 940.
    for (size_t i = 0; i < 8; ++i)
    {
        s.dwords912[i] = f.be32(912 + 4 * i);
    }
    s.word1136 = f.be16(1136);
    s.word1138 = f.be16(1138);
    s.word1140 = f.be16(1140);
}
} // namespace

// A failed check returns before s or heads is written.
int decode_Summary_Fields(frameBytes f, const summaryLayout& layout, summaryFrameFields& s, summaryHeadBlocks& heads)
{
    if (f.empty())
    {
        return STATUS_FAILURE;
    }
    // Byte 19 is held to the number of head blocks the layout has room for.
    if (!f.has(0, layout.headsOffset) || f.u8(19) > layout.headBlocks)
    {
        return STATUS_PARSE_FAILURE;
    }
    decode_Identity(f, s);
    decode_Counters(f, s);
    // readLength must be no less than headsOffset, or the length would wrap.
    heads.load(f.from(layout.headsOffset), layout.readLength - layout.headsOffset, s.header.headCount);
    if (s.interfaceType == SM2_INTERFACE_SATA)
    {
        decode_Attribute_Block(f.from(layout.attributeOffset), s.attributes);
    }
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
