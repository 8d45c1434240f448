/*
 * Reads or replaces one counter in a frame's decoded values, picked by a table row. Reading and
 * writing share one routine, which finds the storage from the row's place and counter, so both
 * touch the same spot. Counters inside an attribute share its raw word with other bytes; the
 * others have a field of their own.
 */
#include "sm2_frame_counters.h"

#include <optional>
#include <type_traits>

#include "sm2_health_scenarios.h"

namespace sm2_builder
{
namespace
{
using namespace tessaly_parser;

// Reads the count, and writes `write` when given.
bool access_Counter(frameValues& frame, const frameCounterRow& row, std::optional<uint64_t> write, uint64_t* read)
{
    const uint64_t mask = counter_All_Ones(row);
    uint64_t value = 0;
    const auto field = [&](auto& f) {
        value = f;
        if (write)
        {
            f = static_cast<std::remove_reference_t<decltype(f)>>(*write & mask);
        }
    };
    switch (row.place)
    {
    case counterPlace::ataAttribute:
    {
        uint64_t& raw = attribute(frame.attributes, row.attributeId).raw;
        const unsigned shift = 8U * row.firstByte;
        value = (raw >> shift) & mask;
        if (write)
        {
            // Clears only the row's bytes before putting the new count in. With firstByte 2 and a
            // 16-bit width, bits 16 to 31 change, and a write of 12345h leaves 2345h there.
            raw = (raw & ~(mask << shift)) | ((*write & mask) << shift);
        }
        break;
    }
    case counterPlace::scsiFrameField:
    case counterPlace::frameField:
    case counterPlace::headSum:
        switch (row.counter)
        {
        case COUNTER_SCSI_RETIRED_SECTORS: field(frame.frameField27); break;
        case COUNTER_SCSI_IOEDC: field(frame.frameField28); break;
        case COUNTER_SCSI_LOAD_UNLOADS: field(frame.frameField29); break;
        case COUNTER_SCSI_COMMAND_TIMEOUTS: field(frame.commandTimeout9); break;
        case COUNTER_REALLOCATED_CANDIDATES: field(frame.heads.at(0).reallocatedCandidates); break;
        case COUNTER_COM_RESETS: field(frame.comResets); break;
        case COUNTER_G_LIST_ENTRIES: field(frame.heads.at(0).gListEntries); break;
        case COUNTER_HEAD_WRITE_FAULTS: field(frame.heads.at(0).writeFaults); break;
        // Returns before *read is assigned, so the caller's value keeps its old content.
        default: return false;
        }
        break;
    }
    if (read != nullptr)
    {
        *read = value;
    }
    return true;
}
} // namespace

uint64_t counter_All_Ones(const frameCounterRow& row)
{
    const unsigned bits = counter_Width_Bits(row);
    // A shift by 64 would be undefined, so that width takes the full maximum; 16 bits give 10000h
    // - 1 = FFFFh.
    return bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
}

bool frame_Counter_Value(frameValues& frame, const frameCounterRow& row, uint64_t* value)
{
    return access_Counter(frame, row, std::nullopt, value);
}

bool set_Frame_Counter(frameValues& frame, const frameCounterRow& row, uint64_t value)
{
    return access_Counter(frame, row, value, nullptr);
}
} // namespace sm2_builder
