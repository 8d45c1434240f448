// The identity fields at the start of every summary frame (frame bytes
// 0-49), decoded the same way into the 1280h and 1380h summary records.
#pragma once

#include "sm2_frame_bytes.h"
#include "sm2_frame_header.h"

namespace tessaly_parser
{
template <typename SummaryRecord> void decode_Summary_Identity(frameBytes f, SummaryRecord& s)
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
} // namespace tessaly_parser
