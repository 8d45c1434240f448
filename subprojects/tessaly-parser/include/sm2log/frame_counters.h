// The counters of an SM2 frame, declared once: every count that the frame
// health records, the grading, the health CSV and the frame reports read -
// the ATA attributes' counts, the SCSI-family frame fields, the per-head sums
// and the frame fields of every interface - is a row of one table that says
// where the count stands, how wide it is and what kind of count it is. One
// function reads a frame's count by its row and says whether the drive held
// it; a counter added later is one more row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "smart_frame_record.h"

namespace tessaly_parser
{
// The counters, in the order of the table's rows.
enum frameCounter : uint8_t
{
    // ATA attribute counts (SATA frames and the SMART block of the log).
    COUNTER_RETIRED_SECTORS = 0, // attribute 5, raw bytes 0-3
    COUNTER_SPIN_RETRIES,        // attribute 10, raw bytes 0-5
    COUNTER_POWER_CYCLES,        // attribute 12, raw bytes 0-3
    COUNTER_IOEDC,               // attribute 184, raw bytes 0-3
    COUNTER_UNCORRECTABLE,       // attribute 187, raw bytes 0-1
    COUNTER_COMMAND_TIMEOUTS,    // attribute 188 total, raw bytes 0-1
    COUNTER_TIMEOUTS_OVER_5S,    // attribute 188 over 5 s (those over 7.5 s among them), raw bytes 2-3
    COUNTER_TIMEOUTS_OVER_7S,    // attribute 188 over 7.5 s, raw bytes 4-5
    COUNTER_SHOCKS,              // attribute 191, raw bytes 0-3
    COUNTER_EMERGENCY_RETRACTS,  // attribute 192, raw bytes 0-3
    COUNTER_LOAD_UNLOADS,        // attribute 193, raw bytes 0-3
    COUNTER_PENDING_SECTORS,     // attribute 197, raw bytes 0-3
    COUNTER_CRC_ERRORS,          // attribute 199, raw bytes 0-3
    COUNTER_SECTORS_WRITTEN,     // attribute 241, raw bytes 0-5
    COUNTER_SECTORS_READ,        // attribute 242, raw bytes 0-5
    // Frame fields of SCSI-family frames (SATA frames keep attributes there).
    COUNTER_SCSI_RETIRED_SECTORS,   // field 27, 32 bits
    COUNTER_SCSI_IOEDC,             // field 28's low byte
    COUNTER_SCSI_LOAD_UNLOADS,      // field 29, 32 bits
    COUNTER_SCSI_COMMAND_TIMEOUTS,  // the command-timeout byte
    // Frame fields and sums over the heads of every interface.
    COUNTER_REALLOCATED_CANDIDATES, // "Reallocated Candidate Sectors(DAR)": 16-bit words of the frame's heads
    COUNTER_COM_RESETS,             // "COM Resets" (a summary frame's own), 16 bits
    COUNTER_G_LIST_ENTRIES,         // the grown-defect entries: 16- or 32-bit words of the frame's heads
    COUNTER_HEAD_WRITE_FAULTS,      // the write-fault words, 16 bits each, of the log's heads
    FRAME_COUNTER_COUNT
};

// What a count is: a running total of the drive, which a frame differences
// against an older frame (a frame that does not hold it is stepped over),
// or a count the frame keeps for itself, which a sum over frames adds (a
// frame that does not hold it adds nothing).
enum class counterKind : uint8_t
{
    runningTotal,
    frameOwn,
};

// Where a count stands.
enum class counterPlace : uint8_t
{
    ataAttribute,   // raw bytes of an attribute entry, found by its id (six raw bytes; the seventh byte
                    // a frame keeps beside them is no part of any count)
    scsiFrameField, // a field the records of SCSI-family frames count by (SATA frames keep
                    // attributes in most of those places); the reallocated candidates, which
                    // SATA frames keep too, are a per-head sum among them
    frameField,     // a field of every interface's frames
    headSum,        // a per-head sum the records of every interface count by
};

// Whose head count a per-head sum covers.
enum class headCover : uint8_t
{
    none,       // not a per-head sum
    frameHeads, // the frame's own (byte 19 of its header), as the frame's layout sums its totals
    logHeads,   // the log's (that of its first frame), as the health analysis sums the heads' words
};

// The width of each head's word of a per-head sum in the frames of one
// version. 0 bytes: the layout places the total but keeps no word of it (the
// total is 0 whatever the head records hold).
struct headWordWidth
{
    uint16_t frameVersion;
    uint8_t bytes;
};

// A head's word of a per-head sum as the frame record keeps it.
using headWordReader = uint64_t (*)(const smartFrameRecord& frame, size_t head);

struct frameCounterRow
{
    frameCounter counter;
    const char* name;
    counterPlace place;
    counterKind kind;
    uint8_t attributeId;   // ataAttribute: the attribute's id (0 otherwise)
    uint8_t firstByte;     // ataAttribute: the count's first raw byte (0 otherwise)
    uint8_t bytes;         // the count's width in bytes; a per-head sum: each head's word (the widest layout's)
    smartFrameField field; // the field a frame's layout must place (attributes: the attribute table)
    // A per-head sum (a word of each head, summed over the heads the row
    // covers) only: each head's word, whose head count the sum covers, and
    // the word's width in each version that places the total where the
    // layouts differ (none listed: `bytes` in every layout).
    headWordReader headWord = nullptr;
    headCover cover = headCover::none;
    std::span<const headWordWidth> widths = {};
};

// Whether the row's count is a sum over the heads (the headSum rows and the
// reallocated candidates).
constexpr bool is_Head_Sum(const frameCounterRow& row) { return row.headWord != nullptr; }

// The width in bits that a per-head sum keeps its total in: a sum past it
// is no total, never the wrapped remainder.
constexpr unsigned HEAD_SUM_TOTAL_BITS = 32;

// A count as a frame gives it: held false when the drive did not give it -
// the frame's layout does not place the field, its attribute table has no
// entry of the id, or the count is all ones in its own width (FFh for a
// byte, FFFFh for 16 bits, FFFFFFFFh for raw bytes 0-3 whatever bytes 4-5
// hold, six FFh raw bytes whatever the seventh holds); a per-head sum holds
// none when any covered head's word is all ones in that layout's width, or
// when the sum runs past HEAD_SUM_TOTAL_BITS. One short of all ones is a
// count.
struct counterReading
{
    uint64_t count = 0; // 0 when not held
    bool held = false;
};

// Every row, in the counter order.
std::span<const frameCounterRow> frame_Counter_Rows();
const frameCounterRow& frame_Counter_Row(frameCounter counter);
// The width of the row's count in bits (of each head's word for a per-head
// sum, the widest layout's).
unsigned counter_Width_Bits(const frameCounterRow& row);
// The width in bits of each head's word of a per-head sum in the frames of
// a version: 0 where that layout keeps no word of it; none where the row
// lists the widths of its layouts and not this version's.
std::optional<unsigned> head_Word_Bits(const frameCounterRow& row, uint16_t frameVersion);

// A frame's count. heads: the log's head count, the heads a sum that covers
// the log's heads reads (a sum of the frame's own heads reads the frame's
// head count); heads past those the frame decoded read 0.
counterReading frame_Counter(const smartFrameRecord& frame, frameCounter counter, size_t heads);
// The count of an ATA attribute's raw value (56 bits as a frame or the SMART
// block keeps it, byte 0 least significant) by its row; none for a row that
// is not an attribute's.
counterReading attribute_Counter(uint64_t raw, frameCounter counter);
// The counter's field as the frame stores it, in the row's width, a
// placeholder of all ones included (reports that print what the frame
// holds): false when the frame's layout does not place it or has no entry
// of the attribute (the field is then what the record keeps there, 0 for an
// attribute it has no entry of). A per-head sum is the sum of the covered
// heads' words, kept to HEAD_SUM_TOTAL_BITS as the frame keeps its totals.
bool frame_Counter_Field(const smartFrameRecord& frame, frameCounter counter, size_t heads, uint64_t* field);

// The deltas of one running total over frames ordered newest first: each
// frame that holds a count takes its count less that of the nearest older
// frame that holds one (0 when that is more, and 0 for the oldest frame
// that holds one); a frame that holds none holds no delta and adds nothing.
// Frames without a count are so stepped over: the change across them falls
// to the next newer frame that holds one.
std::vector<counterReading> running_Total_Deltas(std::span<const counterReading> newestFirst);
// The index of the nearest frame at or after `from` (newest first: at or
// older) whose reading holds a count; size of the span when none does.
size_t nearest_Held_From(std::span<const counterReading> newestFirst, size_t from);
} // namespace tessaly_parser
