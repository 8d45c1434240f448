// The table of the counters an SM2 frame keeps, and the one reading of each.
#include "frame_counters.h"

#include <algorithm>
#include <iterator>

#include "raw_readings.h"

namespace tessaly_parser
{
namespace
{
using enum counterKind;
using enum counterPlace;

// Each head's word of the per-head sums, where the frame record keeps it.
uint64_t write_Fault_Word(const smartFrameRecord& r, size_t head) { return r.heads[head].writeFaultCount; }
uint64_t g_List_Word(const smartFrameRecord& r, size_t head) { return r.headCounterWords[head].gListEntries; }
uint64_t reallocated_Candidate_Word(const smartFrameRecord& r, size_t head)
{
    return r.headCounterWords[head].reallocatedCandidates;
}

// The grown-list word of each head: 16 bits in the 1 KB, 2 KB and 4 KB
// formats, the whole 32-bit count in the 8 KB ones.
constexpr headWordWidth G_LIST_WIDTHS[] = {
    {0x0F00, 2}, {0x0F04, 2}, {0x4100, 2}, {0x4102, 2}, {0x1000, 2}, {0x1100, 2}, {0x1200, 4}, {0x1300, 4},
};
// The reallocated-candidate word of each head: the low 16 bits of the 8 KB
// formats' count and the DAR word of a summary head block; the 4 KB format
// places a total of 0 and no word.
constexpr headWordWidth REALLOCATED_CANDIDATE_WIDTHS[] = {
    {0x1100, 0}, {0x1200, 2}, {0x1300, 2}, {0x1280, 2}, {0x1380, 2},
};

constexpr frameCounterRow ROWS[] = {
    {COUNTER_RETIRED_SECTORS, "attribute 5 (retired sectors)", ataAttribute, runningTotal, 5, 0, 4,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_SPIN_RETRIES, "attribute 10 (spin retries)", ataAttribute, runningTotal, 10, 0, 6,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_POWER_CYCLES, "attribute 12 (power cycles)", ataAttribute, runningTotal, 12, 0, 4,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_IOEDC, "attribute 184 (IOEDC errors)", ataAttribute, runningTotal, 184, 0, 4,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_UNCORRECTABLE, "attribute 187 (reported uncorrectable errors)", ataAttribute, runningTotal, 187, 0, 2,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_COMMAND_TIMEOUTS, "attribute 188 (command timeouts)", ataAttribute, runningTotal, 188, 0, 2,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_TIMEOUTS_OVER_5S, "attribute 188 (command timeouts over 5 s)", ataAttribute, runningTotal, 188, 2, 2,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_TIMEOUTS_OVER_7S, "attribute 188 (command timeouts over 7.5 s)", ataAttribute, runningTotal, 188, 4, 2,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_SHOCKS, "attribute 191 (shocks)", ataAttribute, runningTotal, 191, 0, 4, FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_EMERGENCY_RETRACTS, "attribute 192 (emergency retracts)", ataAttribute, runningTotal, 192, 0, 4,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_LOAD_UNLOADS, "attribute 193 (load/unload cycles)", ataAttribute, runningTotal, 193, 0, 4,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_PENDING_SECTORS, "attribute 197 (pending sectors)", ataAttribute, runningTotal, 197, 0, 4,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_CRC_ERRORS, "attribute 199 (interface CRC errors)", ataAttribute, runningTotal, 199, 0, 4,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_SECTORS_WRITTEN, "attribute 241 (sectors written)", ataAttribute, runningTotal, 241, 0, 6,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_SECTORS_READ, "attribute 242 (sectors read)", ataAttribute, runningTotal, 242, 0, 6,
     FRAME_FIELD_SMART_ATTRIBUTES},
    {COUNTER_SCSI_RETIRED_SECTORS, "field 27 (retired sectors)", scsiFrameField, frameOwn, 0, 0, 4, FRAME_FIELD_27},
    {COUNTER_SCSI_IOEDC, "field 28 (IOEDC errors)", scsiFrameField, frameOwn, 0, 0, 1, FRAME_FIELD_28},
    {COUNTER_SCSI_LOAD_UNLOADS, "field 29 (load/unload cycles)", scsiFrameField, runningTotal, 0, 0, 4,
     FRAME_FIELD_29},
    {COUNTER_SCSI_COMMAND_TIMEOUTS, "command timeout byte", scsiFrameField, frameOwn, 0, 0, 1,
     FRAME_FIELD_COMMAND_TIMEOUT_9},
    {COUNTER_REALLOCATED_CANDIDATES, "reallocated candidate sectors", scsiFrameField, frameOwn, 0, 0, 2,
     FRAME_FIELD_REALLOCATED_CANDIDATES, reallocated_Candidate_Word, headCover::frameHeads,
     REALLOCATED_CANDIDATE_WIDTHS},
    {COUNTER_COM_RESETS, "COM resets", frameField, frameOwn, 0, 0, 2, FRAME_FIELD_COM_RESETS},
    {COUNTER_G_LIST_ENTRIES, "G-list entries", headSum, runningTotal, 0, 0, 4, FRAME_FIELD_G_LIST_ENTRIES,
     g_List_Word, headCover::frameHeads, G_LIST_WIDTHS},
    {COUNTER_HEAD_WRITE_FAULTS, "write faults of the heads", headSum, frameOwn, 0, 0, 2,
     FRAME_FIELD_HEAD_WRITE_FAULTS, write_Fault_Word, headCover::logHeads},
};
static_assert(std::size(ROWS) == FRAME_COUNTER_COUNT);
static_assert([] {
    for (size_t c = 0; c < std::size(ROWS); ++c)
    {
        const frameCounterRow& r = ROWS[c];
        const bool attribute = r.place == ataAttribute;
        if (r.counter != c || r.name == nullptr || r.bytes == 0 || r.bytes > 6 || attribute != (r.attributeId != 0) ||
            (attribute && (r.firstByte + r.bytes > 6 || r.field != FRAME_FIELD_SMART_ATTRIBUTES)))
        {
            return false;
        }
    }
    return true;
}(), "one row per counter, in the counter order; an attribute's count lies in its six raw bytes");
static_assert([] {
    for (const frameCounterRow& r : ROWS)
    {
        const bool sum = is_Head_Sum(r);
        if ((r.place == headSum && !sum) || (sum && r.place != headSum && r.place != scsiFrameField) ||
            sum != (r.cover != headCover::none) || (!sum && !r.widths.empty()) ||
            (sum && 8U * r.bytes > HEAD_SUM_TOTAL_BITS))
        {
            return false;
        }
        for (const headWordWidth& w : r.widths)
        {
            if (w.bytes > r.bytes)
            {
                return false;
            }
        }
    }
    return true;
}(), "a per-head sum names each head's word and whose heads it covers, its words fit the row's width and the total, "
      "and it is counted by every interface or by SCSI-family frames");

// The field of a frame-field row as the record keeps it, kept to the row's
// width (field 28 and the command-timeout byte are a byte of their own).
uint64_t stored_Field(const smartFrameRecord& r, frameCounter counter)
{
    switch (counter)
    {
    case COUNTER_SCSI_RETIRED_SECTORS: return r.device.frameField27;
    case COUNTER_SCSI_IOEDC: return r.device.frameField28;
    case COUNTER_SCSI_LOAD_UNLOADS: return r.device.frameField29;
    case COUNTER_SCSI_COMMAND_TIMEOUTS: return r.device.commandTimeout9;
    // A summary frame keeps its COM resets in a word of its own where its
    // layout has one, else in the base frame's place.
    case COUNTER_COM_RESETS:
        return r.summaryFlag && r.summary.comResets != 0 ? r.summary.comResets : r.baseFrame.comResets;
    default: return 0;
    }
}

uint64_t all_Ones(unsigned bits) { return bits >= 64 ? UINT64_MAX : (UINT64_C(1) << bits) - 1; }

const smartAttributeRecord* find_Attribute(const smartFrameRecord& r, uint8_t id)
{
    const auto found = std::find_if(std::begin(r.attributes), std::end(r.attributes),
                                    [id](const smartAttributeRecord& a) { return a.id == id; });
    return found != std::end(r.attributes) ? &*found : nullptr;
}

// The heads a per-head sum covers: the frame's own or the log's, as the row
// says (at most the heads a frame record keeps; those the frame did not
// decode read 0).
size_t covered_Heads(const smartFrameRecord& frame, const frameCounterRow& row, size_t logHeads)
{
    const size_t heads = row.cover == headCover::frameHeads ? frame.baseFrame.header.headCount : logHeads;
    return std::min(heads, SMART_FRAME_MAX_HEADS);
}

// The covered heads' words of a per-head sum added up as the frame keeps
// them, and whether one of them was all ones in the layout's width.
struct headWordSum
{
    uint64_t sum = 0;
    bool anyAllOnes = false;
};

headWordSum sum_Head_Words(const smartFrameRecord& frame, const frameCounterRow& row, size_t logHeads, unsigned bits)
{
    headWordSum total;
    if (bits == 0)
    {
        return total; // the layout keeps no word: a total of 0
    }
    const uint64_t ones = all_Ones(bits);
    for (size_t h = 0; h < covered_Heads(frame, row, logHeads); ++h)
    {
        const uint64_t word = row.headWord(frame, h);
        total.anyAllOnes = total.anyAllOnes || word == ones;
        total.sum += word;
    }
    return total;
}
} // namespace

std::span<const frameCounterRow> frame_Counter_Rows() { return ROWS; }

const frameCounterRow& frame_Counter_Row(frameCounter counter) { return ROWS[counter]; }

unsigned counter_Width_Bits(const frameCounterRow& row) { return 8U * row.bytes; }

std::optional<unsigned> head_Word_Bits(const frameCounterRow& row, uint16_t frameVersion)
{
    if (row.widths.empty())
    {
        return counter_Width_Bits(row);
    }
    const auto found = std::find_if(row.widths.begin(), row.widths.end(),
                                    [frameVersion](const headWordWidth& w) { return w.frameVersion == frameVersion; });
    return found != row.widths.end() ? std::optional<unsigned>(8U * found->bytes) : std::nullopt;
}

bool frame_Counter_Field(const smartFrameRecord& frame, frameCounter counter, size_t heads, uint64_t* field)
{
    if (field == nullptr || counter >= FRAME_COUNTER_COUNT)
    {
        return false;
    }
    *field = 0;
    const frameCounterRow& row = ROWS[counter];
    const uint64_t mask = all_Ones(counter_Width_Bits(row));
    bool found = true;
    if (row.place == ataAttribute)
    {
        const smartAttributeRecord* a = find_Attribute(frame, row.attributeId);
        found = a != nullptr;
        *field = found ? (a->raw >> (8U * row.firstByte)) & mask : 0;
    }
    else if (is_Head_Sum(row))
    {
        // The words of a version the row lists no width for are summed as kept.
        const std::optional<unsigned> bits = head_Word_Bits(row, frame.baseFrame.header.frameVersion);
        const headWordSum total = sum_Head_Words(frame, row, heads, bits.value_or(counter_Width_Bits(row)));
        *field = total.sum & all_Ones(HEAD_SUM_TOTAL_BITS);
    }
    else
    {
        *field = stored_Field(frame, counter) & mask;
    }
    return found && record_Holds(frame, row.field);
}

counterReading frame_Counter(const smartFrameRecord& frame, frameCounter counter, size_t heads)
{
    if (counter >= FRAME_COUNTER_COUNT || !record_Holds(frame, ROWS[counter].field))
    {
        return {};
    }
    const frameCounterRow& row = ROWS[counter];
    if (row.place == ataAttribute)
    {
        const smartAttributeRecord* a = find_Attribute(frame, row.attributeId);
        return a != nullptr ? attribute_Counter(a->raw, counter) : counterReading{};
    }
    if (is_Head_Sum(row))
    {
        const std::optional<unsigned> bits = head_Word_Bits(row, frame.baseFrame.header.frameVersion);
        if (!bits)
        {
            return {};
        }
        const headWordSum total = sum_Head_Words(frame, row, heads, *bits);
        if (total.anyAllOnes || total.sum > all_Ones(HEAD_SUM_TOTAL_BITS))
        {
            return {};
        }
        return {total.sum, true};
    }
    uint64_t field = 0;
    if (!frame_Counter_Field(frame, counter, heads, &field) || field == all_Ones(counter_Width_Bits(row)))
    {
        return {};
    }
    return {field, true};
}

counterReading attribute_Counter(uint64_t raw, frameCounter counter)
{
    if (counter >= FRAME_COUNTER_COUNT || ROWS[counter].place != ataAttribute)
    {
        return {};
    }
    const frameCounterRow& row = ROWS[counter];
    uint64_t count = 0;
    if (!smart_Raw_Reading(raw, row.firstByte, row.bytes, &count))
    {
        return {};
    }
    return {count, true};
}

std::vector<counterReading> running_Total_Deltas(std::span<const counterReading> newestFirst)
{
    std::vector<counterReading> deltas(newestFirst.size());
    // From the oldest frame on, with the count of the nearest older frame
    // that holds one.
    const counterReading* older = nullptr;
    for (size_t i = newestFirst.size(); i-- > 0;)
    {
        const counterReading& now = newestFirst[i];
        if (!now.held)
        {
            continue;
        }
        const uint64_t then = older != nullptr ? older->count : now.count;
        deltas[i] = {now.count > then ? now.count - then : 0, true};
        older = &now;
    }
    return deltas;
}

size_t nearest_Held_From(std::span<const counterReading> newestFirst, size_t from)
{
    for (size_t i = from; i < newestFirst.size(); ++i)
    {
        if (newestFirst[i].held)
        {
            return i;
        }
    }
    return newestFirst.size();
}
} // namespace tessaly_parser
