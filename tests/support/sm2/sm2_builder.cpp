/*
 * Turns plain value structs into the byte images of single frames and of a whole log, and supplies
 * field tables that fill summary frames with recognisable values. build_Frame sizes the buffer
 * from the version, lays down the shared base fields and then lets one layout writer add to or
 * overwrite them, so the order of writes matters. Versions 1280h and 1380h take their own path
 * without the base fields. build_Log places the built frames in equal slots behind two fixed
 * blocks. The distinct-value functions derive written and expected values from the same tables, so
 * a test can compare a parsed field with its position.
 */
#include "sm2_builder.h"

#include <algorithm>
#include <initializer_list>

namespace sm2_builder
{
// A write outside the buffer is dropped without notice, and the other writer methods all end here.
// Layout code can therefore write fields or heads that do not fit; a value that straddles the end
// keeps only the bytes that fall inside.
void byteWriter::u8(size_t at, uint8_t v)
{
    if (at < m_bytes.size())
    {
        m_bytes[at] = v;
    }
}

// High byte first: 1234h at 10 puts 12h at 10 and 34h at 11. The wider big-endian writers are
// built from this one by halving the value.
void byteWriter::be16(size_t at, uint16_t v)
{
    u8(at, static_cast<uint8_t>(v >> 8));
    u8(at + 1, static_cast<uint8_t>(v));
}

void byteWriter::be32(size_t at, uint32_t v)
{
    be16(at, static_cast<uint16_t>(v >> 16));
    be16(at + 2, static_cast<uint16_t>(v));
}

void byteWriter::be64(size_t at, uint64_t v)
{
    be32(at, static_cast<uint32_t>(v >> 32));
    be32(at + 4, static_cast<uint32_t>(v));
}

void byteWriter::le16(size_t at, uint16_t v)
{
    u8(at, static_cast<uint8_t>(v));
    u8(at + 1, static_cast<uint8_t>(v >> 8));
}

// Low half first, each half low byte first: 11223344h becomes 44h 33h 22h 11h.
void byteWriter::le32(size_t at, uint32_t v)
{
    le16(at, static_cast<uint16_t>(v));
    le16(at + 2, static_cast<uint16_t>(v >> 16));
}

// Fills exactly `width` bytes: a shorter string is padded with zeros, a longer one is cut, and one
// that fills the width gets no terminator.
void byteWriter::text(size_t at, const std::string& s, size_t width)
{
    for (size_t i = 0; i < width; ++i)
    {
        u8(at + i, i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
}

void byteWriter::bytes(size_t at, const std::vector<uint8_t>& b)
{
    for (size_t i = 0; i < b.size(); ++i)
    {
        u8(at + i, b[i]);
    }
}

// Writes one 12-byte entry: id, two flag bytes, current, worst and seven raw bytes. build_Log uses
// it too, so a change here alters both the frames and the log's own table.
void write_Attribute_Entry(byteWriter& w, size_t at, const attributeValues& a)
{
    w.u8(at, a.id);
    w.le16(at + 1, a.flags);
    w.u8(at + 3, a.current);
    w.u8(at + 4, a.worst);
    // The raw value goes low byte first and only its low 56 bits are kept: 0102h gives 02h at
    // offset 5, 01h at offset 6 and zeros in the remaining five.
    for (size_t i = 0; i < 7; ++i)
    {
        w.u8(at + 5 + i, static_cast<uint8_t>(a.raw >> (8 * i)));
    }
}

namespace
{
void write_Attributes(byteWriter& w, size_t at, const frameValues& v)
{
    // The table ends after 30 entries, 360 bytes. Further attributes are ignored, and the places
    // of absent ones are left untouched.
    for (size_t k = 0; k < v.attributes.size() && k < 30; ++k)
    {
        write_Attribute_Entry(w, at + 12 * k, v.attributes[k]);
    }
}

// Frame bytes 0-47 that every layout shares: header, interface, customer,
// firmware and sector size.
void write_Identity(byteWriter& w, const frameValues& v)
{
    w.text(0, v.serial, 8);
    // One 64-bit word holds both values: the power cycles in the top 16 bits, the microseconds in
    // the low 48. The mask stops a larger time from spilling into the cycle count. Five cycles and
    // 10h microseconds give 00 05 00 00 00 00 00 10.
    w.be64(8, (static_cast<uint64_t>(v.powerCycles) << 48) | (v.powerOnMicroseconds & 0xFFFFFFFFFFFFULL));
    w.be16(16, v.version);
    w.u8(18, v.saveFlag);
    // The head count comes from the list itself, so it cannot be set apart from the records; it is
    // one byte wide and wraps at 256.
    w.u8(19, static_cast<uint8_t>(v.heads.size()));
    w.u8(21, v.interfaceType);
    w.be16(22, v.customerID);
    w.text(24, v.firmware, 4);
    w.be16(46, v.sectorSize);
}

// Header, interface byte 21 and the base-frame fields at their usual places.
void write_Base(byteWriter& w, const frameValues& v)
{
    write_Identity(w, v);
    w.be16(52, v.comResets);
    w.be16(66, v.idleTime);
    w.be16(76, v.msConfig);
    for (size_t i = 0; i < 4; ++i)
    {
        w.be16(96 + 2 * i, v.readCommandBins[i]);
        w.be16(104 + 2 * i, v.writeCommandBins[i]);
        w.be16(112 + 2 * i, v.readTransferBins[i]);
        w.be16(120 + 2 * i, v.writeTransferBins[i]);
    }
    w.be16(144, v.volts12);
    w.be16(146, v.volts5);
    // Temperatures go out as 16-bit two's complement, so -5 is stored as FFFBh.
    w.be16(148, static_cast<uint16_t>(v.primaryTemperature));
    w.be16(150, static_cast<uint16_t>(v.secondTemperature));
    w.be16(152, static_cast<uint16_t>(v.thirdTemperature));
}

// 1 KB head records: 0F00h (92 bytes), 0F04h (96) and 4100h/4102h (64).
void write_1K_Heads(byteWriter& w, const frameValues& v, size_t table, int column)
{
    // These tables run in parallel and `column` picks one entry from each: 0 for 0F00h, 1 for
    // 0F04h, 2 for 4100h and 4102h. A new record format needs an entry in each of them.
    constexpr size_t LENGTH[3] = {92, 96, 64};
    constexpr size_t READ_RECOVERED[3] = {14, 14, 12};
    constexpr size_t G_LIST[3] = {20, 20, 14};
    constexpr size_t WRITE_SEEKS[3] = {24, 24, 26};
    constexpr size_t SECTORS_READ[3] = {60, 64, 16};
    constexpr size_t SECTORS_WRITTEN[3] = {64, 68, 20};
    constexpr size_t READ_SEEKS[3] = {68, 72, 24};
    for (size_t h = 0; h < v.heads.size() && h < 8; ++h)
    {
        const headValues& hv = v.heads[h];
        // Records follow one another without gaps: head 3 of a 0F00h table at 256 starts at 256 +
        // 3 * 92 = 532.
        size_t at = table + h * LENGTH[column];
        w.be16(at + 0, hv.flyHeightClearanceOD);
        w.le16(at + 2, hv.flyHeightLowClearanceOD);
        w.be16(at + 4, hv.flyHeightClearanceID);
        w.be16(at + 6, hv.flyHeightLowClearanceID);
        w.be16(at + 8, hv.mrResistance);
        w.be16(at + READ_RECOVERED[column], hv.readRecoveredErrors);
        w.be16(at + G_LIST[column], static_cast<uint16_t>(hv.gListEntries));
        w.be16(at + WRITE_SEEKS[column], hv.writeSeeks);
        w.be32(at + SECTORS_READ[column], hv.sectorsRead);
        w.be32(at + SECTORS_WRITTEN[column], hv.sectorsWritten);
        w.be16(at + READ_SEEKS[column], hv.readSeeks);
        // The 64-byte record of column 2 ends before offsets 75 and 79, so an unrecovered-error
        // byte written there would land in the next head's record.
        if (column == 2)
        {
            w.be16(at + 56, hv.anticipatorySeeks);
        }
        else
        {
            w.u8(at + (column == 0 ? 75 : 79), hv.unrecoveredReadErrors);
        }
        if (column == 1)
        {
            w.be16(at + 50, static_cast<uint16_t>(hv.pztCalibration));
        }
    }
}

// Selects the byte order and the format-dependent offsets in write_Shared_Heads. The per-LUN
// layout passes eightK as well, with a longer record.
enum class headFormat
{
    twoK,
    fourK,
    eightK
};

// Head records of the 2 KB, 4 KB, 8 KB and per-LUN layouts, written in the
// byte order each format's totals read them.
void write_Shared_Heads(byteWriter& w, const frameValues& v, size_t table, size_t length, headFormat f)
{
    bool big = f == headFormat::twoK;
    // Only fields written through these two helpers change order with the format: big-endian for 2
    // KB, little-endian for the others. Fields written with a direct w.be or w.le call keep that
    // order in all formats.
    auto w16 = [&](size_t at, uint16_t x) { big ? w.be16(at, x) : w.le16(at, x); };
    auto w32 = [&](size_t at, uint32_t x) { big ? w.be32(at, x) : w.le32(at, x); };
    // The head count is not capped here; the writer drops what lies past the frame. The table has
    // room for 10 heads in 2 KB (768 + 10 * 128 = 2048), 12 in 4 KB, 24 in 8 KB and 20 in the
    // per-LUN layout.
    for (size_t h = 0; h < v.heads.size(); ++h)
    {
        const headValues& hv = v.heads[h];
        size_t at = table + h * length;
        w.le16(at + 0, hv.flyHeightClearanceOD);
        w.le16(at + 2, hv.flyHeightLowClearanceOD);
        w.le16(at + 4, hv.flyHeightClearanceID);
        w.le16(at + 6, hv.flyHeightLowClearanceID);
        w.le16(at + 8, hv.mrResistance);
        w.be16(at + 10, hv.writeFaults);
        w16(at + 12, hv.readRecoveredErrors);
        w16(at + 24, hv.writeSeeks);
        w.le16(at + 50, static_cast<uint16_t>(hv.pztCalibration));
        w32(at + 64, hv.sectorsRead);
        w32(at + 68, hv.sectorsWritten);
        w16(at + 72, hv.readSeeks);
        w.u8(at + 79, hv.unrecoveredReadErrors);
        w16(at + 110, hv.dosNeedToScan);
        w16(at + 112, hv.dosOughtToScan);
        // Offsets 144 and 148 lie beyond a 128-byte 2 KB record, so they must stay inside this
        // branch. The other formats hold the G-list count as 16 bits at offset 20, which cuts a
        // larger count, and carry no reallocation candidates.
        if (f == headFormat::eightK)
        {
            w.le16(at + 82, hv.anticipatorySeeks);
            w.be32(at + 144, hv.gListEntries);
            w.be32(at + 148, hv.reallocatedCandidates);
        }
        else
        {
            w16(at + 82, hv.anticipatorySeeks);
            w.be16(at + 20, static_cast<uint16_t>(hv.gListEntries));
        }
    }
}

// Fields of the environment block at their frame positions; big-endian
// unless the frame keeps that block in little-endian order. The 8 KB and
// per-LUN parses convert the environment block of SATA frames only and, on
// SCSI-family frames, only the humidity, unrecovered-writes and RV words: the
// other fields of a SCSI-family 8 KB frame are read in the order the drive
// keeps them, least significant byte first.
void write_Environment(byteWriter& w, const frameValues& v, bool littleEndianBlock)
{
    // These helpers serve just the fields whose order depends on the flag; the fixed big-endian
    // words below bypass them.
    auto w16 = [&](size_t at, uint16_t x) { littleEndianBlock ? w.le16(at, x) : w.be16(at, x); };
    auto w32 = [&](size_t at, uint32_t x) { littleEndianBlock ? w.le32(at, x) : w.be32(at, x); };
    // Humidity, unrecovered writes and the RV words are big-endian on every interface.
    w.be16(158, v.humidityMixedRatio);
    w.be16(168, v.rvAbsoluteMean);
    w.be16(170, v.rvMaxAbsoluteMean);
    w.be16(220, v.unrecoveredWrites);
    w.be16(252, v.relativeHumidity);
    w.be16(260, v.humidityMin);
    w.be16(262, v.humidityMax);
    w16(384, v.avg12VPower);
    w16(390, v.avg5VPower);
    w16(474, v.ispCorrected);
    w16(478, v.uncorrectedReads);
    w32(512, v.lockoutStatus);
    w32(560, v.residentDSTEntries);
}

void write_1K(byteWriter& w, const frameValues& v)
{
    bool sata = v.interfaceType == 8;
    // Clearing bit 2 lets one test match both 0F00h and 0F04h, while 4100h and 4102h fall through
    // to the second half.
    if ((v.version & ~0x0004U) == 0x0F00U)
    {
        int column = v.version == 0x0F00 ? 0 : 1;
        // This layout keeps the interface type at byte 58, so byte 21, already filled by
        // write_Identity, is cleared again. That works only because write_Base runs first.
        w.u8(21, 0);
        w.be16(32, static_cast<uint16_t>(v.primaryTemperature));
        w.be16(36, static_cast<uint16_t>(v.secondTemperature));
        w.be16(38, static_cast<uint16_t>(v.thirdTemperature));
        w.be16(48, v.volts12);
        w.be16(50, v.volts5);
        // Only one byte is available here, so a count of 256 would be stored as 0.
        w.u8(56, static_cast<uint8_t>(v.comResets));
        w.u8(58, v.interfaceType);
        constexpr size_t BIN_AT[4] = {0, 2, 1, 3}; // frame words 80-87 hold bins 0, 2, 1, 3
        for (size_t i = 0; i < 4; ++i)
        {
            // The table picks the source bin, not the destination: the word at 82 (i = 1) receives
            // bin 2 and the word at 84 receives bin 1.
            w.be16(80 + 2 * i, v.readCommandBins[BIN_AT[i]]);
            w.be16(88 + 2 * i, v.writeCommandBins[BIN_AT[i]]);
        }
        w.be16(138, v.rvAbsoluteMean);
        w.be16(156, v.unrecoveredWrites); // counter 22
        w.be16(206, v.uncorrectedReads);  // counter 15
        if (!sata)
        {
            w.be16(124, v.spinUps);
        }
        write_1K_Heads(w, v, sata ? 512 : 256, column);
        // Returning here keeps the 4100h placements below, such as the temperatures at 48-53, from
        // overwriting the voltages just written.
        return;
    }
    w.be16(48, static_cast<uint16_t>(v.primaryTemperature));
    w.be16(50, static_cast<uint16_t>(v.secondTemperature));
    w.be16(52, static_cast<uint16_t>(v.thirdTemperature));
    w.le16(54, v.volts12);
    w.le16(56, v.volts5);
    w.le16(58, v.comResets);
    w.le16(60, v.humidityMixedRatio);
    w.le16(404, v.rvAbsoluteMean);
    w.le16(406, v.rvMaxAbsoluteMean);
    // The counters form an array of words from 432 indexed by counter number: counter 15 is at 462
    // and counter 22 at 476.
    w.le16(432 + 2 * 15, v.uncorrectedReads);
    w.le16(432 + 2 * 22, v.unrecoveredWrites);
    if (sata)
    {
        write_1K_Heads(w, v, 512, 2);
        write_Attributes(w, v.version == 0x4100 ? 64 : 400, v);
    }
    else
    {
        w.be16(124, v.spinUps);
    }
    // Has to follow the attribute table. For versions other than 4100h that table starts at 400,
    // and its tenth entry, bytes 508-519, covers this byte.
    w.u8(510, v.interfaceType);
}

// SATA frames carry the attribute table where the others keep the command
// timeout count and the spin-ups; true for a SATA frame.
bool write_Interface_Block(byteWriter& w, const frameValues& v, size_t attributesAt, size_t commandTimeoutAt,
                           size_t spinUpsAt)
{
    if (v.interfaceType == 8)
    {
        write_Attributes(w, attributesAt, v);
        return true;
    }
    w.u8(commandTimeoutAt, v.commandTimeout9);
    w.be16(spinUpsAt, v.spinUps);
    return false;
}

void write_2K(byteWriter& w, const frameValues& v)
{
    // Relative humidity takes a single byte in this layout, whereas write_Environment stores it as
    // a word at 252.
    w.u8(157, static_cast<uint8_t>(v.relativeHumidity));
    w.be16(158, v.humidityMixedRatio);
    w.be16(168, v.rvAbsoluteMean);
    w.le16(170, v.rvMaxAbsoluteMean);
    w.be16(220, v.unrecoveredWrites);
    w.be16(286, v.uncorrectedReads);
    write_Shared_Heads(w, v, 768, 128, headFormat::twoK);
    write_Interface_Block(w, v, 400, 384, 392);
}

void write_4K(byteWriter& w, const frameValues& v)
{
    write_Environment(w, v, false);
    write_Shared_Heads(w, v, 1216, 240, headFormat::fourK);
    write_Interface_Block(w, v, 784, 768, 776);
}

void write_8K(byteWriter& w, const frameValues& v)
{
    // Interface type 8 is SATA; for the other types the helper-written fields of the environment
    // block are stored low byte first.
    write_Environment(w, v, v.interfaceType != 8);
    write_Shared_Heads(w, v, 1664, 272, headFormat::eightK);
    // The result tells whether the frame is SATA. The three extra fields fit around the timeout
    // byte at 896 and the spin-ups at 904, and are written only when those are present.
    if (!write_Interface_Block(w, v, 912, 896, 904))
    {
        w.u8(899, v.frameField28);
        w.be32(900, v.frameField29);
        w.be32(908, v.frameField27);
    }
}

void write_8K_LUN(byteWriter& w, const frameValues& v)
{
    bool sata = v.interfaceType == 8;
    write_Environment(w, v, !sata);
    // The RV words appear a second time here, besides the copies write_Environment puts at 168 and
    // 170. The byte order of the second one depends on the interface.
    w.le16(712, v.rvAbsoluteMean);
    sata ? w.le16(714, v.rvMaxAbsoluteMean) : w.be16(714, v.rvMaxAbsoluteMean);
    for (size_t i = 0; i < std::size(v.civeScores); ++i)
    {
        w.be16(852 + 2 * i, v.civeScores[i]);
    }
    write_Shared_Heads(w, v, 2112, 304, headFormat::eightK);
    write_Interface_Block(w, v, 1616, 1600, 1608);
}

// Head blocks of summary frames (big-endian).
void write_Summary_Heads(byteWriter& w, const frameValues& v, size_t area, size_t length)
{
    // `length` is the distance between blocks, 512 or 576, while the offsets within a block are
    // the same for both layouts.
    for (size_t h = 0; h < v.heads.size(); ++h)
    {
        const headValues& hv = v.heads[h];
        size_t at = area + h * length;
        w.be16(at + 0, hv.flyHeightClearanceOD);
        w.be16(at + 6, hv.flyHeightLowClearanceOD);
        w.be16(at + 12, hv.flyHeightClearanceID);
        w.be16(at + 18, hv.flyHeightLowClearanceID);
        w.be16(at + 30, hv.mrResistance);
        w.be16(at + 48, static_cast<uint16_t>(hv.pztCalibration));
        w.be16(at + 120, hv.readRecoveredErrors);
        w.be16(at + 140, hv.writeFaults); // the 1280h head word 10
        w.be32(at + 164, hv.anticipatorySeeks);
        // Four bytes wide here, against the single byte of the other layouts' head records.
        w.be32(at + 204, hv.unrecoveredReadErrors);
        w.be16(at + 300, static_cast<uint16_t>(hv.reallocatedCandidates));
        w.be16(at + 370, hv.dosNeedToScan);
        w.be16(at + 372, hv.dosOughtToScan);
    }
}

// The parts both summary layouts share; the attribute table and the head
// blocks stand where the layout puts them.
void write_Summary_Common(byteWriter& w, const frameValues& v, size_t attributesAt, size_t headsAt,
                          size_t headLength)
{
    write_Identity(w, v);
    w.be16(150, v.motorPowerLast);
    constexpr size_t BIN_AT[4] = {0, 2, 1, 3}; // dword912, dword920, dword916, dword924
    for (size_t i = 0; i < 4; ++i)
    {
        // Here the table picks the destination: bin 1 goes to 912 + 4 * 2 = 920 and bin 2 to 916.
        // Bins 0 and 3 stay in their natural places.
        w.be32(912 + 4 * BIN_AT[i], v.summaryReadCommandBins[i]);
    }
    if (v.interfaceType == 8)
    {
        write_Attributes(w, attributesAt, v);
    }
    write_Summary_Heads(w, v, headsAt, headLength);
}

void write_1280(byteWriter& w, const frameValues& v)
{
    write_Summary_Common(w, v, 1616, 2560, 512);
    w.be16(52, v.comResets);
    w.be16(190, v.humidityLast);
    w.be16(196, v.rvAbsoluteMeanLast);
    // Offset 780 holds 16 bits in this layout but 32 in 1380h, so a total of 00010002h is stored
    // here as 0002h and there in full.
    w.be16(780, static_cast<uint16_t>(v.totalUncorrectedReads));
}

void write_1380(byteWriter& w, const frameValues& v)
{
    write_Summary_Common(w, v, 2832, 4864, 576);
    w.be16(146, static_cast<uint16_t>(v.minimumTemperature));
    w.be16(148, v.maximumTemperature);
    w.be16(160, v.power12VLast);
    w.be16(166, v.power5VLast);
    w.be16(240, v.humidityLast);
    w.be32(780, v.totalUncorrectedReads);
    w.be16(1136, v.comResets);
    w.be16(1140, v.hardResets);
}
} // namespace

// Gives the size of a frame's slot in a log and also steers the choice of layout writer in
// build_Frame. An unknown version yields 0. 1280h and 1380h count as 8192 here although they are
// built longer.
size_t frame_Size(uint16_t version)
{
    switch (version)
    {
    case 0x0F00:
    case 0x0F04:
    case 0x4100:
    case 0x4102:
        return 1024;
    case 0x1000:
    case 0x8100:
    case 0x8200:
    case 0x8201:
    case 0x8202:
        return 2048;
    case 0x1100:
        return 4096;
    case 0x1180:
    case 0x1200:
    case 0x1280:
    case 0x1300:
    case 0x1380:
    case 0x8300:
        return 8192;
    default:
        return 0;
    }
}

size_t frame_Build_Length(uint16_t version)
{
    if (version == 0x1280)
    {
        // Leaves room from 2560 for twelve whole 512-byte head blocks and the first 384 bytes of a
        // thirteenth, enough for the last field written, which ends at offset 374.
        return 9088;
    }
    if (version == 0x1380)
    {
        // Exactly twenty 576-byte head blocks from 4864: 4864 + 20 * 576 = 16384.
        return 16384;
    }
    return frame_Size(version);
}

std::vector<uint8_t> build_Frame(const frameValues& v)
{
    // The minimum of 20 bytes lets an unknown version still yield a header with serial, version at
    // 16 and head count at 19. The base fields beyond it are dropped by the writer.
    byteWriter w(std::max<size_t>(frame_Build_Length(v.version), 20));
    // The two summary versions must be handled before the switch: frame_Size gives 8192 for them
    // too, which would send them to write_8K.
    if (v.version == 0x1280)
    {
        write_1280(w, v);
        return w.data();
    }
    if (v.version == 0x1380)
    {
        write_1380(w, v);
        return w.data();
    }
    // Comes before the layout writers because several of them reuse base positions for other
    // fields, and the later write must win.
    write_Base(w, v);
    switch (frame_Size(v.version))
    {
    case 1024:
        write_1K(w, v);
        break;
    case 2048:
        write_2K(w, v);
        break;
    case 4096:
        write_4K(w, v);
        break;
    case 8192:
        v.version == 0x1300 ? write_8K_LUN(w, v) : write_8K(w, v);
        break;
    default:
        break;
    }
    return w.data();
}

std::vector<uint8_t> build_Log(const logValues& values)
{
    constexpr size_t SMART_BLOCK = 960;
    constexpr size_t TESTER_BLOCK = 64;
    // The first frame sets the slot size for the whole log. With no frames, or an unknown first
    // version, the size is 0 and the log consists of the two fixed blocks, 1024 bytes.
    size_t frameSize = values.frames.empty() ? 0 : frame_Size(values.frames.front().version);
    byteWriter w(SMART_BLOCK + TESTER_BLOCK + frameSize * values.frames.size());
    // Each attribute goes into two parallel 12-byte tables: id and threshold from byte 2, the full
    // entry from 370. Thirty entries from byte 2 end at 362, just short of the second table.
    for (size_t k = 0; k < values.attributes.size() && k < 30; ++k)
    {
        const attributeValues& a = values.attributes[k];
        w.u8(2 + 12 * k, a.id);
        w.u8(3 + 12 * k, a.threshold);
        write_Attribute_Entry(w, 368 + 2 + 12 * k, a);
    }
    for (size_t i = 0; i < 3; ++i)
    {
        // Offset 16 within the tester block, which starts at 960.
        w.u8(976 + i, values.testerVersion[i]);
    }
    for (size_t f = 0; f < values.frames.size(); ++f)
    {
        std::vector<uint8_t> frame = build_Frame(values.frames[f]);
        // Brings each frame to the slot size: a longer one is cut, a shorter one is filled with
        // zeros. A 1380h frame keeps 8192 of its 16384 bytes, which leaves five complete head
        // blocks.
        frame.resize(frameSize);
        w.bytes(SMART_BLOCK + TESTER_BLOCK + f * frameSize, frame);
    }
    return w.data();
}
namespace
{
// Runs of `count` fields of one width, `step` bytes apart.
struct fieldRun
{
    size_t offset;
    size_t width;
    size_t count = 1;
};

// Keeps the order in which the runs are listed. That order matters because distinct_Value derives
// a field's value from its index, so inserting a run changes the values of the fields after it.
std::vector<summaryField> expand(std::initializer_list<fieldRun> runs)
{
    std::vector<summaryField> fields;
    for (const fieldRun& r : runs)
    {
        for (size_t k = 0; k < r.count; ++k)
        {
            fields.push_back({r.offset + k * r.width, r.width});
        }
    }
    return fields;
}

// Bytes 20-83 of the 1280h and 1180h layouts (the interface byte aside).
std::vector<summaryField> base_Positions()
{
    return expand({{20, 1}, {22, 2}, {24, 4}, {32, 4}, {36, 1, 4}, {40, 2}, {42, 1, 4}, {46, 2}, {48, 1, 2},
                   {50, 2, 3}, {56, 1, 8}, {64, 2, 3}, {70, 1, 2}, {72, 2}, {74, 1, 2}, {76, 2, 2}, {80, 4}});
}
} // namespace

// The lists are built on the first call and live until the program ends, so callers may keep the
// reference. An unknown version gets an empty list, which makes the loops over it do nothing.
const std::vector<summaryField>& summary_Layout_Fields(uint16_t version)
{
    static const std::vector<summaryField> fields1280 = [] {
        std::vector<summaryField> f = base_Positions();
        const std::vector<summaryField> rest = expand({{150, 2, 3},
                                                       {184, 2, 9},
                                                       {240, 2, 3},
                                                       {518, 2, 3},
                                                       {526, 2, 7},
                                                       {552, 2, 2},
                                                       {600, 2},
                                                       {772, 4},
                                                       {780, 2},
                                                       {828, 2},
                                                       {896, 8, 2},
                                                       {912, 4, 8},
                                                       {1136, 2, 3}});
        f.insert(f.end(), rest.begin(), rest.end());
        return f;
    }();
    // 1180h places the fields of 1280h but those at 518-523 and 552-555;
    // the two differ also in where the attribute table and the head blocks
    // stand.
    static const std::vector<summaryField> fields1180 = [] {
        // Starts from a copy of fields1280, which therefore has to be declared first.
        std::vector<summaryField> f = fields1280;
        // Removing entries moves the later ones down, so the same offset can have different
        // distinct values in the two versions. Offset 526 sits three places earlier in 1180h
        // because 518, 520 and 522 are gone.
        std::erase_if(f, [](const summaryField& field) {
            return (field.offset >= 518 && field.offset < 524) || (field.offset >= 552 && field.offset < 556);
        });
        return f;
    }();
    static const std::vector<summaryField> fields1380 =
        expand({{20, 1},     {22, 2},     {24, 4},     {32, 4},     {36, 1, 4},  {40, 2},     {42, 1, 4},
                {46, 2},     {48, 1, 2},  {54, 2},     {57, 1},     {71, 1},     {72, 2},     {76, 2},
                {84, 2, 3},  {90, 4},     {94, 2, 4},  {144, 2, 6}, {160, 2, 10}, {182, 2, 7}, {240, 2, 3},
                {518, 2, 4}, {526, 2, 8}, {552, 2, 2}, {600, 2},    {772, 4},    {780, 4},    {864, 4, 2},
                {896, 8, 2}, {912, 4, 8}, {1104, 4, 8}, {1136, 2, 3}});
    static const std::vector<summaryField> none;
    switch (version)
    {
    case 0x1180:
        return fields1180;
    case 0x1280:
        return fields1280;
    case 0x1380:
        return fields1380;
    default:
        return none;
    }
}

namespace
{
// Field i of a list, bytes most significant first: 11h + i, 22h + i, ...,
// each raised by `shift`.
uint64_t distinct_Value(const std::vector<summaryField>& fields, size_t offset, size_t shift)
{
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (fields[i].offset == offset)
        {
            uint64_t value = 0;
            for (size_t k = 0; k < fields[i].width; ++k)
            {
                value = value << 8 | static_cast<uint8_t>(0x11 * (k + 1) + i + shift);
            }
            return value;
        }
    }
    return 0;
}

// Writes the low `width` bytes of the value, highest first, and stops at the end of the frame. The
// width must not exceed 8, or the shift would reach the size of the value; the tables here stay
// within that.
void write_Be(std::vector<uint8_t>& frame, size_t at, size_t width, uint64_t value)
{
    for (size_t k = 0; k < width && at + k < frame.size(); ++k)
    {
        frame[at + k] = static_cast<uint8_t>(value >> (8 * (width - 1 - k)));
    }
}
} // namespace

uint64_t distinct_Summary_Value(uint16_t version, size_t offset)
{
    return distinct_Value(summary_Layout_Fields(version), offset, 0);
}

// Offsets count from the start of a head block, so summary_Head_Block has to be added to get a
// frame position.
const std::vector<summaryField>& summary_Head_Fields(uint16_t version)
{
    static const std::vector<summaryField> blocks512 =
        expand({{0, 2}, {6, 2}, {12, 2}, {18, 2}, {24, 2}, {30, 2}, {36, 2}, {48, 2}, {54, 1, 4}, {112, 2},
                {120, 2}, {140, 2}, {160, 4, 2}, {180, 4}, {204, 4}, {220, 4}, {240, 2}, {244, 2}, {248, 2},
                {296, 2}, {300, 2}, {370, 2, 2}});
    static const std::vector<summaryField> blocks576 =
        expand({{0, 2, 12}, {24, 2, 12}, {48, 2, 2}, {54, 1, 10}, {80, 8, 2}, {120, 2}, {164, 4}, {180, 4},
                {204, 4}, {220, 4}, {292, 2}, {296, 4}, {300, 2}, {368, 2, 3}, {378, 1}, {382, 2},
                {400, 2, 10}, {422, 2}, {433, 1}, {435, 1}, {437, 1}, {439, 1}, {441, 1}, {443, 1}, {448, 4}});
    static const std::vector<summaryField> none;
    switch (version)
    {
    case 0x1180:
    case 0x1280:
        return blocks512;
    case 0x1380:
        return blocks576;
    default:
        return none;
    }
}

// For 1280h and 1380h the starts and block lengths must agree with those write_1280 and write_1380
// pass on. Head 2 of 1380h stands at 4864 + 2 * 576 = 6016.
size_t summary_Head_Block(uint16_t version, size_t head)
{
    switch (version)
    {
    case 0x1180:
        return 0x800 + 512 * head;
    case 0x1280:
        return 2560 + 512 * head;
    case 0x1380:
        return 4864 + 576 * head;
    default:
        return 0;
    }
}

uint64_t distinct_Summary_Head_Value(uint16_t version, size_t head, size_t offset)
{
    // Each head raises the bytes by 5, so one field differs from head to head. Different fields
    // can still coincide: in the 512-byte block, offset 30 of head 0 and offset 0 of head 1 are
    // both 1627h.
    return distinct_Value(summary_Head_Fields(version), offset, 5 * head);
}

void write_Distinct_Summary_Heads(std::vector<uint8_t>& frame, uint16_t version, size_t heads)
{
    for (size_t h = 0; h < heads; ++h)
    {
        for (const summaryField& f : summary_Head_Fields(version))
        {
            // Blocks beyond the end of the frame are skipped by the bound in write_Be, so `heads`
            // may exceed what the frame can hold.
            write_Be(frame, summary_Head_Block(version, h) + f.offset, f.width,
                     distinct_Summary_Head_Value(version, h, f.offset));
        }
    }
}

// Overwrites only the listed positions of an existing frame. The lists start at byte 20 and leave
// out byte 21, so the version at 16, the head count at 19 and the interface type survive.
void write_Distinct_Summary_Fields(std::vector<uint8_t>& frame, uint16_t version)
{
    for (const summaryField& f : summary_Layout_Fields(version))
    {
        write_Be(frame, f.offset, f.width, distinct_Summary_Value(version, f.offset));
    }
}
} // namespace sm2_builder
