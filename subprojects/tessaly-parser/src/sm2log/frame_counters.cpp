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
    {COUNTER_REALLOCATED_CANDIDATES, "reallocated candidate sectors", scsiFrameField, frameOwn, 0, 0, 4,
     FRAME_FIELD_REALLOCATED_CANDIDATES},
    {COUNTER_COM_RESETS, "COM resets", frameField, frameOwn, 0, 0, 2, FRAME_FIELD_COM_RESETS},
    {COUNTER_G_LIST_ENTRIES, "G-list entries", frameField, runningTotal, 0, 0, 4, FRAME_FIELD_G_LIST_ENTRIES},
    {COUNTER_HEAD_WRITE_FAULTS, "write faults of the heads", headSum, frameOwn, 0, 0, 2,
     FRAME_FIELD_HEAD_WRITE_FAULTS},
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
    case COUNTER_REALLOCATED_CANDIDATES: return r.values.reallocatedCandidateSectors;
    // A summary frame keeps its COM resets in a word of its own where its
    // layout has one, else in the base frame's place.
    case COUNTER_COM_RESETS:
        return r.summaryFlag && r.summary.comResets != 0 ? r.summary.comResets : r.baseFrame.comResets;
    case COUNTER_G_LIST_ENTRIES: return r.values.gListEntries;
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

size_t head_Count(size_t heads) { return std::min(heads, SMART_FRAME_MAX_HEADS); }
} // namespace

std::span<const frameCounterRow> frame_Counter_Rows() { return ROWS; }

const frameCounterRow& frame_Counter_Row(frameCounter counter) { return ROWS[counter]; }

unsigned counter_Width_Bits(const frameCounterRow& row) { return 8U * row.bytes; }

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
    switch (row.place)
    {
    case ataAttribute:
    {
        const smartAttributeRecord* a = find_Attribute(frame, row.attributeId);
        found = a != nullptr;
        *field = found ? (a->raw >> (8U * row.firstByte)) & mask : 0;
        break;
    }
    case headSum:
        for (size_t h = 0; h < head_Count(heads); ++h)
        {
            *field += frame.heads[h].writeFaultCount & mask;
        }
        break;
    case scsiFrameField:
    case frameField: *field = stored_Field(frame, counter) & mask; break;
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
    switch (row.place)
    {
    case ataAttribute:
    {
        const smartAttributeRecord* a = find_Attribute(frame, row.attributeId);
        return a != nullptr ? attribute_Counter(a->raw, counter) : counterReading{};
    }
    case headSum:
    {
        const uint64_t ones = all_Ones(counter_Width_Bits(row));
        uint64_t sum = 0;
        for (size_t h = 0; h < head_Count(heads); ++h)
        {
            const uint64_t word = frame.heads[h].writeFaultCount;
            if (word == ones)
            {
                return {};
            }
            sum += word;
        }
        return {sum, true};
    }
    case scsiFrameField:
    case frameField:
    {
        uint64_t field = 0;
        if (!frame_Counter_Field(frame, counter, heads, &field) || field == all_Ones(counter_Width_Bits(row)))
        {
            return {};
        }
        return {field, true};
    }
    }
    return {};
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
