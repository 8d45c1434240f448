/*
 * Builds random but reproducible drive logs from a seed, for tests that overwrite single counts
 * with an all-ones placeholder. generate_Log draws one drive in steps that share a drawnDrive and
 * a single random stream: frames and times, readings, counts, summary frames, then one frame per
 * count where a placeholder can go. The drawing steps work oldest first and the finished log is
 * newest first, so frame indexes are turned round once, in draw_Placements. reference_Frames rules
 * out the frames that the analysis windows read for a count. generate_Log writes no placeholder
 * itself; put_Placeholder does that on a frame the caller hands it.
 */
#include "sm2_log_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>

#include "sm2_health_scenarios.h"
#include "sm2_window_oracle.h"

namespace sm2_generator
{
namespace
{
using sm2_builder::attributeValues;
using sm2_builder::frameValues;
using sm2_builder::headValues;

constexpr uint8_t ATA = 8;
constexpr uint8_t SAS = 4;
// Wildcard for a row that applies to both interfaces. It has to be tested before a row's interface
// is compared with a frame's, because frames carry 8 or 4 and would not match 0.
constexpr uint8_t BOTH = 0;
constexpr uint16_t REGULAR = 0x1200;
constexpr uint16_t SUMMARY_1280 = 0x1280;
constexpr uint16_t SUMMARY_1380 = 0x1380;
constexpr uint64_t MICROSECONDS_PER_HOUR = 3600000000ULL;

// The attribute table of every ATA frame, in entry order: the same counter
// stands at the same entry in every frame, attribute 9 before 191, 241 and 242.
constexpr std::array<uint8_t, 15> ATTRIBUTE_IDS = {1, 5, 9, 10, 12, 184, 187, 188, 191, 192, 193, 197, 199, 241, 242};

// Where an attribute's count stands in its raw bytes.
struct rawCount
{
    // The count is the `bytes` bytes starting at `firstByte`, lowest byte first. {188, 2, 2} is
    // bits 16 to 31 of attribute 188's raw value.
    uint8_t id;
    size_t firstByte;
    size_t bytes;
};

// Decides which accessors reach a count: attribute goes through find_Attribute and the raw-byte
// helpers, gList, writeFaults and candidates through head_Get and head_Set, and the rest through
// scalar_Of and set_Scalar. A new enumerator needs a case in the matching pair, since their
// default branches quietly read 0 and write nothing.
enum class frameField : uint8_t
{
    attribute,
    comResets,
    gList,
    writeFaults,
    candidates,
    field27,
    field28,
    field29,
    commandTimeout,
};

struct countRow
{
    countMapping mapping;
    frameField field;
    rawCount raw; // attribute counts only
};

// row_Of indexes this table with the enumerator's numeric value, so the rows must stand in the
// order of generatedCount without gaps. A row out of place would make a count read and write
// another count's bytes. The order also fixes the order of the random draws, so moving a row
// changes the log that a seed gives.
constexpr countRow ROWS[] = {
    {{generatedCount::retiredSectors, "attribute 5 (retired sectors)", countKind::runningTotal, ATA},
     frameField::attribute, {5, 0, 4}},
    {{generatedCount::spinRetries, "attribute 10 (spin retries)", countKind::runningTotal, ATA},
     frameField::attribute, {10, 0, 6}},
    {{generatedCount::powerCycles, "attribute 12 (power cycles)", countKind::runningTotal, ATA},
     frameField::attribute, {12, 0, 4}},
    {{generatedCount::ioedcErrors, "attribute 184 (IOEDC)", countKind::runningTotal, ATA},
     frameField::attribute, {184, 0, 4}},
    {{generatedCount::uncorrectableErrors, "attribute 187 (uncorrectable errors)", countKind::runningTotal, ATA},
     frameField::attribute, {187, 0, 2}},
    {{generatedCount::commandTimeouts, "attribute 188 bytes 0-1 (command timeouts)", countKind::runningTotal, ATA},
     frameField::attribute, {188, 0, 2}},
    {{generatedCount::commandTimeoutsOver5s, "attribute 188 bytes 2-3 (timeouts over 5 s)", countKind::runningTotal,
      ATA},
     frameField::attribute, {188, 2, 2}},
    {{generatedCount::commandTimeoutsOver7s, "attribute 188 bytes 4-5 (timeouts over 7.5 s)",
      countKind::runningTotal, ATA},
     frameField::attribute, {188, 4, 2}},
    {{generatedCount::shocks, "attribute 191 (shocks)", countKind::runningTotal, ATA}, frameField::attribute,
     {191, 0, 4}},
    {{generatedCount::emergencyRetracts, "attribute 192 (emergency retracts)", countKind::runningTotal, ATA},
     frameField::attribute, {192, 0, 4}},
    {{generatedCount::loadUnloads, "attribute 193 (load/unload cycles)", countKind::runningTotal, ATA},
     frameField::attribute, {193, 0, 4}},
    {{generatedCount::pendingSectors, "attribute 197 (pending sectors)", countKind::runningTotal, ATA},
     frameField::attribute, {197, 0, 4}},
    {{generatedCount::crcErrors, "attribute 199 (interface CRC errors)", countKind::runningTotal, ATA},
     frameField::attribute, {199, 0, 4}},
    {{generatedCount::sectorsWritten, "attribute 241 (sectors written)", countKind::runningTotal, ATA},
     frameField::attribute, {241, 0, 6}},
    {{generatedCount::sectorsRead, "attribute 242 (sectors read)", countKind::runningTotal, ATA},
     frameField::attribute, {242, 0, 6}},
    {{generatedCount::comResets, "COM resets", countKind::frameOwn, BOTH}, frameField::comResets, {}},
    {{generatedCount::gListEntries, "G-list entries (heads)", countKind::runningTotal, BOTH}, frameField::gList, {}},
    {{generatedCount::headWriteFaults, "write faults (heads)", countKind::frameOwn, BOTH}, frameField::writeFaults,
     {}},
    {{generatedCount::reallocatedCandidates, "reallocated candidates (heads)", countKind::frameOwn, SAS},
     frameField::candidates, {}},
    {{generatedCount::scsiRetiredSectors, "frame field 27 (retired sectors)", countKind::frameOwn, SAS},
     frameField::field27, {}},
    {{generatedCount::scsiIoedcErrors, "frame field 28 (IOEDC byte)", countKind::frameOwn, SAS},
     frameField::field28, {}},
    {{generatedCount::scsiLoadUnloads, "frame field 29 (load/unload cycles)", countKind::runningTotal, SAS},
     frameField::field29, {}},
    {{generatedCount::scsiCommandTimeouts, "command-timeout byte", countKind::frameOwn, SAS},
     frameField::commandTimeout, {}},
};

const countRow& row_Of(generatedCount count) { return ROWS[static_cast<size_t>(count)]; }

bool is_Summary(const frameValues& frame) { return frame.version == SUMMARY_1280 || frame.version == SUMMARY_1380; }

// Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined. Two bytes give
// (1 << 16) - 1 = FFFFh, and zero bytes give 0.
uint64_t all_Ones(size_t bytes) { return bytes >= 8 ? ~0ULL : (1ULL << (8 * bytes)) - 1; }

// Bytes of a head's value as the frame's layout keeps it.
size_t head_Width(frameField field, const frameValues& frame)
{
    // The width sets how many ones make a placeholder. Candidates take four bytes in a regular
    // frame but two in a summary frame, so there the placeholder is FFFFh although the field in
    // memory is wider.
    switch (field)
    {
    case frameField::gList: return 4;
    case frameField::writeFaults: return 2;
    case frameField::candidates: return is_Summary(frame) ? 2 : 4;
    default: return 0;
    }
}

bool is_Head_Field(frameField field)
{
    return field == frameField::gList || field == frameField::writeFaults || field == frameField::candidates;
}

uint64_t head_Get(frameField field, const headValues& head)
{
    switch (field)
    {
    case frameField::gList: return head.gListEntries;
    case frameField::writeFaults: return head.writeFaults;
    case frameField::candidates: return head.reallocatedCandidates;
    default: return 0;
    }
}

void head_Set(frameField field, headValues& head, uint64_t value)
{
    // The casts cut the value to the field's width without a check, so callers keep it in range;
    // the ceilings in range_Of do that for drawn values.
    switch (field)
    {
    case frameField::gList: head.gListEntries = static_cast<uint32_t>(value); break;
    case frameField::writeFaults: head.writeFaults = static_cast<uint16_t>(value); break;
    case frameField::candidates: head.reallocatedCandidates = static_cast<uint32_t>(value); break;
    default: break;
    }
}

// The frame's entry of the attribute; null when its table has none.
template <typename Frame> auto find_Attribute(Frame& frame, uint8_t id) -> decltype(&frame.attributes.front())
{
    // The return type follows the constness of the frame, so one template serves both readers and
    // writers. The pointer refers into the attribute vector and is lost once that vector grows.
    const auto found = std::find_if(frame.attributes.begin(), frame.attributes.end(),
                                    [id](const attributeValues& a) { return a.id == id; });
    return found == frame.attributes.end() ? nullptr : &*found;
}

uint64_t raw_Field(uint64_t raw, const rawCount& at) { return (raw >> (8 * at.firstByte)) & all_Ones(at.bytes); }

uint64_t with_Raw_Field(uint64_t raw, const rawCount& at, uint64_t value)
{
    // Only the count's own bytes change, and a value too wide for them is cut off instead of
    // spilling into the neighbour. For {188, 2, 2} the mask is FFFF0000h, so writing 250 leaves
    // the counts in bytes 0-1 and 4-5 as they were.
    const uint64_t mask = all_Ones(at.bytes) << (8 * at.firstByte);
    return (raw & ~mask) | ((value << (8 * at.firstByte)) & mask);
}

// A frame field's value (not per head): width in bytes and a reference.
struct scalarField
{
    size_t width;
    // A copy of the frame's field, so writing to it does not reach the frame; changes go through
    // set_Scalar.
    uint64_t value;
};

scalarField scalar_Of(frameField field, const frameValues& frame)
{
    switch (field)
    {
    case frameField::comResets: return {2, frame.comResets};
    case frameField::field27: return {4, frame.frameField27};
    case frameField::field28: return {1, frame.frameField28};
    case frameField::field29: return {4, frame.frameField29};
    case frameField::commandTimeout: return {1, frame.commandTimeout9};
    // Attribute and per-head fields end here with width 0, so callers have to sort those out
    // before asking for a scalar.
    default: return {0, 0};
    }
}

void set_Scalar(frameField field, frameValues& frame, uint64_t value)
{
    switch (field)
    {
    case frameField::comResets: frame.comResets = static_cast<uint16_t>(value); break;
    case frameField::field27: frame.frameField27 = static_cast<uint32_t>(value); break;
    case frameField::field28: frame.frameField28 = static_cast<uint8_t>(value); break;
    case frameField::field29: frame.frameField29 = static_cast<uint32_t>(value); break;
    case frameField::commandTimeout: frame.commandTimeout9 = static_cast<uint8_t>(value); break;
    default: break;
    }
}

// Sets a count: the attribute's bytes, the frame's field, or every head alike
// (the value is per head).
void set_Count(generatedCount count, frameValues& frame, uint64_t value)
{
    const countRow& row = row_Of(count);
    if (row.field == frameField::attribute)
    {
        // A frame without the attribute is left as it is, with no error. Callers that need the
        // value to land ask frame_Places first.
        if (attributeValues* a = find_Attribute(frame, row.raw.id))
        {
            a->raw = with_Raw_Field(a->raw, row.raw, value);
        }
        return;
    }
    if (is_Head_Field(row.field))
    {
        for (headValues& head : frame.heads)
        {
            head_Set(row.field, head, value);
        }
        return;
    }
    set_Scalar(row.field, frame, value);
}

// The frame's count set to the older frame's (every head's value, for a
// count kept per head); the bytes around the count stay.
void take_Older_Count(generatedCount count, frameValues& frame, const frameValues& older)
{
    const countRow& row = row_Of(count);
    if (row.field == frameField::attribute)
    {
        const attributeValues* from = find_Attribute(older, row.raw.id);
        // When the older frame lacks the attribute, nothing is copied and the newer value stays.
        // draw_Placements avoids this case by searching for an older frame that holds the count.
        if (from != nullptr)
        {
            set_Count(count, frame, raw_Field(from->raw, row.raw));
        }
        return;
    }
    if (is_Head_Field(row.field))
    {
        // Heads are paired by index and only as far as both frames have them; further heads keep
        // their values.
        for (size_t h = 0; h < frame.heads.size() && h < older.heads.size(); ++h)
        {
            head_Set(row.field, frame.heads[h], head_Get(row.field, older.heads[h]));
        }
        return;
    }
    set_Scalar(row.field, frame, scalar_Of(row.field, older).value);
}

// The frame's count set to 0 (every head's value).
void clear_Count(generatedCount count, frameValues& frame) { set_Count(count, frame, 0); }
} // namespace

// The reference points into the static table, so it stays valid for the whole run.
const countMapping& mapping_Of(generatedCount count) { return row_Of(count).mapping; }

void set_Count_Value(generatedCount count, frameValues& frame, uint64_t value)
{
    const countRow& row = row_Of(count);
    // For a per-head count the value here is the sum over the heads, while set_Count takes it as
    // the value of each head. A frame without heads takes the set_Count path, where the loop has
    // nothing to do, and so avoids a division by zero below.
    if (!is_Head_Field(row.field) || frame.heads.empty())
    {
        set_Count(count, frame, value);
        return;
    }
    const uint64_t each = value / frame.heads.size();
    for (size_t h = 0; h < frame.heads.size(); ++h)
    {
        // Head 0 also takes the remainder, so that the heads add up to exactly the value. With 10
        // over 4 heads, each is 2 and head 0 gets 10 - 2 * 3 = 4, which makes 4 + 2 + 2 + 2.
        head_Set(row.field, frame.heads[h], h == 0 ? value - each * (frame.heads.size() - 1) : each);
    }
}

bool frame_Places(generatedCount count, const frameValues& frame)
{
    // Two things decide whether a frame holds a count: its interface, where anything but ATA is
    // treated as SAS, and its version. An attribute count depends on the entry being in the
    // frame's table, not on the version. A 1280h frame holds write faults but no G-list, and a
    // 1380h frame holds neither.
    const countRow& row = row_Of(count);
    const bool ata = frame.interfaceType == ATA;
    if (row.mapping.interfaceType != BOTH && row.mapping.interfaceType != (ata ? ATA : SAS))
    {
        return false;
    }
    switch (row.field)
    {
    case frameField::attribute: return find_Attribute(frame, row.raw.id) != nullptr;
    case frameField::comResets: return true;
    case frameField::gList: return frame.version == REGULAR;
    case frameField::writeFaults: return frame.version != SUMMARY_1380;
    case frameField::candidates: return true;
    default: return frame.version == REGULAR; // the SCSI-family device fields
    }
}

std::string bytes_Text(generatedCount count, const frameValues& frame)
{
    const countRow& row = row_Of(count);
    std::ostringstream text;
    text << std::hex << std::uppercase;
    if (row.field == frameField::attribute)
    {
        const attributeValues* a = find_Attribute(frame, row.raw.id);
        text << "raw bytes 6-0 ";
        // The decrement sits in the condition, so b runs from 6 down to 0 and the highest byte is
        // printed first. A raw value of 250 << 16 gives 00000000FA0000. Without the attribute only
        // the label is returned.
        for (size_t b = 7; a != nullptr && b-- > 0;)
        {
            // setw holds for the next output only and has to be repeated for each byte, whereas
            // the fill character and the hex mode stay set.
            text << std::setw(2) << std::setfill('0') << ((a->raw >> (8 * b)) & 0xFF);
        }
        return text.str();
    }
    if (is_Head_Field(row.field))
    {
        text << "heads";
        for (const headValues& head : frame.heads)
        {
            text << " " << head_Get(row.field, head) << "h";
        }
        return text.str();
    }
    text << scalar_Of(row.field, frame).value << "h";
    return text.str();
}

void put_Placeholder(generatedCount count, frameValues& frame, sim::splitMix64& draw)
{
    const countRow& row = row_Of(count);
    if (row.field == frameField::attribute)
    {
        // Only the count's own bytes become ones, so whatever stands beside it in the raw value
        // remains readable. For {188, 2, 2} just bytes 2-3 turn to FFFFh.
        set_Count(count, frame, all_Ones(row.raw.bytes));
        return;
    }
    if (is_Head_Field(row.field))
    {
        const uint64_t ones = all_Ones(head_Width(row.field, frame));
        // With several heads, half of the time all of them get the placeholder and otherwise a
        // single one does, so both a whole and a partial loss occur. The head index is drawn in
        // either case, which keeps the number of draws for a frame with several heads the same
        // whichever way this falls.
        const bool everyHead = frame.heads.size() == 1 || draw.chance(1, 2);
        const size_t one = static_cast<size_t>(draw.below(frame.heads.size()));
        for (size_t h = 0; h < frame.heads.size(); ++h)
        {
            if (everyHead || h == one)
            {
                head_Set(row.field, frame.heads[h], ones);
            }
        }
        return;
    }
    set_Scalar(row.field, frame, all_Ones(scalar_Of(row.field, frame).width));
}

// Index 0 is the newest frame, because generate_Log reverses the frames at the end. An index past
// the end throws std::out_of_range.
frameValues& generatedLog::frame(size_t index) { return log.frames.at(index); }

const frameValues& generatedLog::frame(size_t index) const { return log.frames.at(index); }

double frame_Record_Hours(const frameValues& frame)
{
    // ATA hours have only the precision of two decimals, while SAS hours keep the full fraction.
    // An ATA frame at 1 h 30 min has 1800000 ms beyond the hour, which is 50 hundredths and so 1.5
    // hours. At 1 h 59 min 59.9 s the fraction rounds to 1.00 and the result is 2.0, so frames
    // seconds apart can get the same hours.
    const uint64_t us = frame.powerOnMicroseconds;
    if (frame.interfaceType != ATA)
    {
        return static_cast<double>(us) / static_cast<double>(MICROSECONDS_PER_HOUR);
    }
    // Attribute 9: whole hours, and the milliseconds beyond them in hundredths.
    const uint64_t milliseconds = (us % MICROSECONDS_PER_HOUR) / 1000;
    return static_cast<double>(us / MICROSECONDS_PER_HOUR) +
           std::round(static_cast<double>(milliseconds) / 3600000.0 * 100.0) / 100.0;
}

double generatedLog::frame_Hours(size_t index) const { return frame_Record_Hours(frame(index)); }

namespace
{
// orvik's window that scales a count the frame keeps for itself by the
// hours of the records holding it; none where no rate is taken of it (the
// SCSI-family IOEDC byte is judged at the newest record alone, the timeout
// byte by a sum that is not scaled).
const sm2_oracle::window* scaling_Window(generatedCount count, const sm2_oracle::windows& w)
{
    // The pointer refers into the windows passed in, so they must outlive its use. Null means that
    // no frame is refused on account of a scaling window.
    switch (count)
    {
    case generatedCount::comResets:
    case generatedCount::headWriteFaults: return &w.shortWindow;
    case generatedCount::scsiRetiredSectors:
    case generatedCount::reallocatedCandidates: return &w.longWindow;
    default: return nullptr;
    }
}

// Counts the day window reads between two of its records.
bool is_Day_Reading(generatedCount count)
{
    return count == generatedCount::sectorsWritten || count == generatedCount::sectorsRead ||
           count == generatedCount::gListEntries;
}

// Counts of a frame's own that bellacrin_qovr sums over its frames 1 .. 12.
bool is_Qovr_Sum(generatedCount count)
{
    return count == generatedCount::comResets || count == generatedCount::headWriteFaults;
}
} // namespace

std::vector<sm2_oracle::frameTime> frame_Times(std::span<const frameValues> framesNewestFirst)
{
    std::vector<sm2_oracle::frameTime> times;
    for (const frameValues& frame : framesNewestFirst)
    {
        // Takes the rounded hours of frame_Record_Hours, so the windows are found from the times
        // as the records give them, not from the exact microseconds.
        times.push_back({true, true, frame_Record_Hours(frame)});
    }
    return times;
}

std::vector<bool> reference_Frames(generatedCount count, std::span<const frameValues> framesNewestFirst)
{
    // The result is indexed newest first like the input, and true means that the frame may take a
    // placeholder for this count. Without any windows all frames are refused. The newest frame is
    // refused for every count.
    const size_t total = framesNewestFirst.size();
    std::vector<bool> allowed(total, true);
    const std::optional<sm2_oracle::windows> w = sm2_oracle::find_Windows(frame_Times(framesNewestFirst));
    if (!w)
    {
        return std::vector<bool>(total, false);
    }
    allowed[0] = false;
    const bool ata = framesNewestFirst.front().interfaceType == ATA;
    const auto refuse = [&allowed](size_t frame) {
        // Window ends and the fixed frames 1 and 2 may lie past a short log. With two frames in
        // total, frame 2 does not exist and is ignored here, not written out of bounds.
        if (frame < allowed.size())
        {
            allowed[frame] = false;
        }
    };
    // A running total is read as the difference between two records, so only the frames at the
    // edges of the windows matter and those between them stay free. A count of the frame's own is
    // added up over the records, so further down all frames of its window are refused, not just
    // the edges.
    if (mapping_Of(count).kind == countKind::runningTotal)
    {
        for (const sm2_oracle::window* window : {&w->shortWindow, &w->dayWindow, &w->longWindow, &w->wholeLog})
        {
            if (window->reachFrame)
            {
                refuse(*window->reachFrame);
            }
        }
        if (is_Day_Reading(count))
        {
            refuse(w->dayWindow.endFrame);
        }
        if (ata)
        {
            for (size_t frame : {size_t{1}, size_t{2}, sm2_oracle::qovr_Window_End(12, total),
                                 sm2_oracle::qovr_Window_End(60, total)})
            {
                refuse(frame);
            }
        }
        return allowed;
    }
    // The SAS IOEDC and timeout bytes have no scaling window and no sum over the first twelve
    // frames, so for them only the newest frame is refused.
    if (const sm2_oracle::window* window = scaling_Window(count, *w))
    {
        for (size_t frame : sm2_oracle::window_Frames(*w, *window))
        {
            refuse(frame);
        }
    }
    if (ata && is_Qovr_Sum(count))
    {
        for (size_t frame = 1; frame <= sm2_oracle::qovr_Window_End(12, total); ++frame)
        {
            refuse(frame);
        }
    }
    return allowed;
}

frameValues base_Frame(uint8_t interfaceType, size_t heads)
{
    frameValues frame;
    frame.version = REGULAR;
    frame.interfaceType = interfaceType;
    frame.serial = interfaceType == ATA ? "ZA1TEST0" : "SASTEST0";
    frame.heads.assign(heads, headValues{});
    // SAS frames keep an empty attribute table, so find_Attribute returns null for them. An ATA
    // frame gets all the ids at once, which lets draw_Frames and draw_Counts fill in values
    // without adding entries.
    if (interfaceType == ATA)
    {
        for (uint8_t id : ATTRIBUTE_IDS)
        {
            frame.attributes.push_back(attributeValues{id, 0x0032, 100, 100, 0, 0});
        }
    }
    return frame;
}

// smart_Block changes these entries by position: 0 is attribute 5, 1 is 187, 2 is 188, 3 is 192
// and 4 is 197. Inserting or moving an entry would make it alter the wrong attribute.
std::vector<attributeValues> healthy_Smart_Attributes()
{
    return {
        {5, 0x0033, 100, 100, 0, 10},  {187, 0x0032, 100, 100, 0, 0}, {188, 0x0032, 100, 100, 0, 0},
        {192, 0x0032, 100, 100, 3, 0}, {197, 0x0012, 100, 100, 0, 0},
    };
}

namespace
{
// How busy a count is over the log.
enum class level : uint8_t
{
    quiet,  // no events
    light,  // one or two now and then
    bursts, // nothing mostly, now and then a burst of several hours' worth
    heavy,  // a steady drawn rate
};
// Indexed by the numeric value of level, so the names must keep the order of the enumerators.
constexpr const char* LEVEL_NAMES[] = {"quiet", "light", "bursts", "heavy"};

// The events of a count: the rate per hour of its heavy level, the most of a
// running total at the oldest frame, the most a frame's value reaches (below
// all ones, and below what a signed 32-bit reader takes).
struct stepRange
{
    uint64_t heavyLow;
    uint64_t heavyHigh;
    uint64_t start;
    uint64_t ceiling;
};

stepRange range_Of(generatedCount count)
{
    // The ceilings keep drawn values apart from the placeholder at the narrowest width a count is
    // stored in. Candidates stop at 7000h because a summary frame keeps two bytes of them. The
    // timeout byte draws at most 40 per hour, and a burst of 6 hours makes 240, exactly its
    // ceiling F0h and still below FFh. The start matters for running totals only and is 0 for
    // counts of a frame's own.
    switch (count)
    {
    case generatedCount::retiredSectors: return {2, 12, 3000, 0x7FFF0000};
    case generatedCount::spinRetries: return {1, 4, 50, 0x7FFFFFFF};
    case generatedCount::powerCycles: return {1, 2, 400, 0x7FFF0000};
    case generatedCount::ioedcErrors: return {1, 10, 500, 0x7FFF0000};
    case generatedCount::uncorrectableErrors: return {1, 4, 50, 0xF000};
    case generatedCount::commandTimeouts: return {5, 40, 100, 0xF000};
    case generatedCount::commandTimeoutsOver5s: return {1, 10, 40, 0xF000};
    case generatedCount::commandTimeoutsOver7s: return {1, 10, 20, 0xF000};
    case generatedCount::shocks: return {20, 120, 2000, 0x7FFF0000};
    case generatedCount::emergencyRetracts: return {1, 6, 300, 0x7FFF0000};
    case generatedCount::loadUnloads: return {2, 60, 20000, 0x7FFF0000};
    case generatedCount::pendingSectors: return {2, 12, 800, 0x7FFF0000};
    case generatedCount::crcErrors: return {3, 15, 400, 0x7FFF0000};
    case generatedCount::sectorsWritten:
    case generatedCount::sectorsRead: return {1000000, 60000000, 100000000000ULL, 0x7FFFFFFFFFFFULL};
    case generatedCount::comResets: return {30, 100, 0, 0xFF00};
    case generatedCount::gListEntries: return {10, 200, 500, 0x7FFF0000};
    case generatedCount::headWriteFaults: return {800, 3000, 0, 0xF000};
    case generatedCount::reallocatedCandidates: return {2, 10, 0, 0x7000};
    case generatedCount::scsiRetiredSectors: return {3, 15, 0, 0x7FFF0000};
    case generatedCount::scsiIoedcErrors: return {2, 9, 0, 0xF0};
    case generatedCount::scsiLoadUnloads: return {2, 60, 20000, 0x7FFF0000};
    case generatedCount::scsiCommandTimeouts: return {5, 40, 0, 0xF0};
    }
    return {1, 5, 100, 0xF000};
}

level draw_Level(sim::splitMix64& draw)
{
    const uint64_t d = draw.below(20);
    // Out of 20 values, 0-7 are quiet (40 %), 8-12 light (25 %), 13-15 bursts (15 %) and 16-19
    // heavy (20 %).
    return d < 8 ? level::quiet : d < 13 ? level::light : d < 16 ? level::bursts : level::heavy;
}

// Events over `hours` at the level and rate.
uint64_t events(sim::splitMix64& draw, level l, uint64_t rate, double hours)
{
    // Only the heavy level depends on the hours passed in. A light count ignores both rate and
    // hours, and a burst brings 2 to 6 hours' worth of events however short the gap is.
    double expected = 0.0;
    switch (l)
    {
    case level::quiet: return 0;
    case level::light: return draw.chance(1, 3) ? draw.between(1, 2) : 0;
    case level::bursts:
        if (!draw.chance(1, 5))
        {
            return 0;
        }
        expected = static_cast<double>(rate) * static_cast<double>(draw.between(2, 6));
        break;
    case level::heavy: expected = static_cast<double>(rate) * hours; break;
    }
    // The fraction becomes the chance of one more event, so the average matches the rate even over
    // short gaps. A rate of 5 over half an hour expects 2.5, which gives 2 or 3 with equal chance.
    // Plain truncation would turn 2 per hour over three minutes into 0 every time.
    const auto whole = static_cast<uint64_t>(expected);
    const auto thousandths = static_cast<uint64_t>(1000.0 * (expected - static_cast<double>(whole)));
    return whole + (draw.below(1000) < thousandths ? 1 : 0);
}

// The hours a count of the frame's own covers: the drive counts such events
// over a working period of its own, not over the whole gap to the frame before.
double own_Hours(double gap) { return std::clamp(gap, 0.5, 4.0); }

std::string hours_Text(uint64_t microseconds)
{
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(3);
    text << static_cast<double>(microseconds) / static_cast<double>(MICROSECONDS_PER_HOUR);
    return text.str();
}

// The frames of one drive, oldest first, and what was drawn.
struct drawnDrive
{
    // The frames stay oldest first until generate_Log reverses them, and gapHours runs parallel to
    // them. The text in what grows with each drawing step and becomes the log's drawn description.
    uint8_t interfaceType = ATA;
    std::vector<frameValues> frames;
    std::vector<double> gapHours; // from the frame before (0 for the first)
    std::ostringstream what;

    bool ata() const { return interfaceType == ATA; }
};

// Distances between frames, by the spacing the seed drew.
uint64_t draw_Gap(sim::splitMix64& draw, size_t spacing)
{
    constexpr uint64_t MINUTE = 60000000ULL;
    // The shortest gap is three minutes, so the power-on times strictly increase from frame to
    // frame.
    switch (spacing)
    {
    case 0: return draw.between(3, 55) * MINUTE + draw.below(MINUTE); // minutes apart
    case 1: return draw.between(54, 66) * MINUTE + draw.below(MINUTE); // about an hour
    case 2: // minutes to a day and more
        return draw.chance(1, 2) ? draw.between(3, 59) * MINUTE : draw.between(1, 30) * 60 * MINUTE + draw.below(MINUTE);
    default: return draw.between(4, 60) * 60 * MINUTE + draw.below(60 * MINUTE); // hours to days
    }
}

void draw_Frames(sim::splitMix64& draw, drawnDrive& d)
{
    // Two logs in ten have 2 to 5 frames, four have 6 to 30 and four have 31 to 80, so logs too
    // short for the longer windows occur as well as ones that fill them.
    const uint64_t sizeClass = draw.below(10);
    const auto total = static_cast<size_t>(sizeClass < 2   ? draw.between(2, 5)
                                           : sizeClass < 6 ? draw.between(6, 30)
                                                           : draw.between(31, 80));
    const size_t heads = static_cast<size_t>(draw.between(1, 4));
    const size_t spacing = static_cast<size_t>(draw.below(4));
    constexpr const char* SPACINGS[] = {"minutes", "about an hour", "minutes to days", "hours to days"};
    std::vector<uint64_t> gaps(total, 0);
    uint64_t span = 0;
    // Starts at 1 so that the first gap stays 0, which the counting steps rely on for the oldest
    // frame.
    for (size_t i = 1; i < total; ++i)
    {
        gaps[i] = draw_Gap(draw, spacing);
        span += gaps[i];
    }
    // Young drives (under 12 hours) now and then, else up to about 4 years.
    const bool young = span < 10 * MICROSECONDS_PER_HOUR && draw.chance(1, 12);
    // A young drive starts within its first hour and spans under 10 hours, so its newest frame
    // lies below 11 hours. Otherwise the start is at most 35000 hours and a fraction, to which the
    // span of the log is added.
    uint64_t at = young ? draw.between(1, 3600) * 1000000ULL
                        : draw.between(1, 35000) * MICROSECONDS_PER_HOUR + draw.below(MICROSECONDS_PER_HOUR);
    // All frames start as copies of one base frame, so they share the number of heads and the
    // order of the attribute table.
    d.frames.assign(total, base_Frame(d.interfaceType, heads));
    for (size_t i = 0; i < total; ++i)
    {
        at += gaps[i];
        d.frames[i].powerOnMicroseconds = at;
        d.gapHours.push_back(static_cast<double>(gaps[i]) / static_cast<double>(MICROSECONDS_PER_HOUR));
        if (d.ata())
        {
            // Whole hours in raw bytes 0-3, the milliseconds beyond them in 4-6.
            find_Attribute(d.frames[i], 9)->raw =
                (at / MICROSECONDS_PER_HOUR) | (((at % MICROSECONDS_PER_HOUR) / 1000) << 32);
        }
    }
    d.what << (d.ata() ? "ATA" : "SAS") << " drive, " << total << " frames, " << heads << " heads, " << SPACINGS[spacing] << " apart, "
           << hours_Text(d.frames.front().powerOnMicroseconds) << " to "
           << hours_Text(d.frames.back().powerOnMicroseconds) << " hours";
}

// Temperatures, supplies, MR resistance, bins and power telemetry of every
// frame; now and then a hot or cold drive, a supply out of range, an MR
// resistance that drifts.
void draw_Readings(sim::splitMix64& draw, drawnDrive& d)
{
    const auto maxTemperature = static_cast<int16_t>(draw.between(300, 450));
    const auto minTemperature = static_cast<int16_t>(draw.between(150, 280));
    for (frameValues& f : d.frames)
    {
        f.thirdTemperature = static_cast<int16_t>(maxTemperature + static_cast<int16_t>(draw.below(41)) - 20);
        f.secondTemperature = static_cast<int16_t>(minTemperature + static_cast<int16_t>(draw.below(21)) - 10);
        f.primaryTemperature = static_cast<int16_t>((f.thirdTemperature + f.secondTemperature) / 2);
        f.volts12 = static_cast<uint16_t>(12000 + draw.below(301) - 150);
        f.volts5 = static_cast<uint16_t>(5000 + draw.below(121) - 60);
        f.avg12VPower = static_cast<uint16_t>(draw.between(5000, 7000));
        f.avg5VPower = static_cast<uint16_t>(draw.between(1500, 2500));
        for (size_t b = 0; b < 4; ++b)
        {
            f.readTransferBins[b] = static_cast<uint16_t>(draw.below(0x4000));
            f.writeTransferBins[b] = static_cast<uint16_t>(draw.below(0x4000));
        }
        for (headValues& head : f.heads)
        {
            head.mrResistance = static_cast<uint16_t>(700 + draw.below(11));
        }
    }
    // The hot, cold and supply cases change the newest frame only. The primary temperature was set
    // before as the middle of the other two and is not worked out again.
    frameValues& newest = d.frames.back();
    if (draw.chance(1, 8))
    {
        newest.thirdTemperature = static_cast<int16_t>(draw.between(610, 760));
        d.what << ", hot";
    }
    if (draw.chance(1, 12))
    {
        newest.secondTemperature = static_cast<int16_t>(static_cast<int16_t>(draw.between(0, 60)) - 10);
        d.what << ", cold";
    }
    // Both values lie outside the usual ranges of either supply, which are 11850 to 12150 and 4940
    // to 5060. The right side of an assignment is evaluated first since C++17, so the value is
    // drawn before the supply and a seed gives the same log with any conforming compiler.
    if (draw.chance(1, 15))
    {
        (draw.chance(1, 2) ? newest.volts12 : newest.volts5) = draw.chance(1, 2) ? 4600 : 10500;
        d.what << ", a supply out of range";
    }
    if (d.ata() && d.frames.size() > 2 && draw.chance(1, 15))
    {
        // Only the frame before the newest is raised, for all heads alike. The frames on both
        // sides of it stay between 700 and 710, so the step to 910 is at least 200. At least three
        // frames are needed for it to have a neighbour on each side.
        for (headValues& head : d.frames[d.frames.size() - 2].heads)
        {
            head.mrResistance = 910;
        }
        d.what << ", MR resistance drifting";
    }
}

// Attribute 188's three counts, each a running total: those over 7.5 s
// among those over 5 s, those among all.
void draw_Command_Timeouts(sim::splitMix64& draw, drawnDrive& d, level l, uint64_t rate)
{
    uint64_t over7 = draw.below(20);
    uint64_t over5 = over7 + draw.below(20);
    uint64_t all = over5 + draw.below(100);
    const uint64_t slower = std::max<uint64_t>(rate / 4, 1);
    for (size_t i = 0; i < d.frames.size(); ++i)
    {
        // Each wider count grows by the narrower one's events plus some of its own, and all three
        // share one cap, so over7 <= over5 <= all holds in every frame. From 5, 10 and 50, with 2
        // new events over 7.5 s and 3 and 8 further ones, new5 is 5 and newAll is 13, giving 7, 15
        // and 63.
        const uint64_t new7 = i == 0 ? 0 : events(draw, l, slower, d.gapHours[i]);
        const uint64_t new5 = i == 0 ? 0 : new7 + events(draw, l, slower, d.gapHours[i]);
        const uint64_t newAll = i == 0 ? 0 : new5 + events(draw, l, rate, d.gapHours[i]);
        over7 = std::min<uint64_t>(over7 + new7, 0xF000);
        over5 = std::min<uint64_t>(over5 + new5, 0xF000);
        all = std::min<uint64_t>(all + newAll, 0xF000);
        set_Count(generatedCount::commandTimeouts, d.frames[i], all);
        set_Count(generatedCount::commandTimeoutsOver5s, d.frames[i], over5);
        set_Count(generatedCount::commandTimeoutsOver7s, d.frames[i], over7);
    }
}

// Every count of the interface at a drawn level; a running total of the
// heads (the G-list) grows head by head.
void draw_Counts(sim::splitMix64& draw, drawnDrive& d)
{
    d.what << "; counts:";
    for (const countRow& row : ROWS)
    {
        const countMapping& m = row.mapping;
        if ((m.interfaceType != BOTH && m.interfaceType != d.interfaceType) ||
            m.count == generatedCount::commandTimeoutsOver5s || m.count == generatedCount::commandTimeoutsOver7s)
        {
            continue; // another interface's, or drawn with attribute 188's total
        }
        const level l = draw_Level(draw);
        const stepRange r = range_Of(m.count);
        // Drawn at every level, although only bursts and heavy make use of it and show it in the
        // description.
        const uint64_t rate = draw.between(r.heavyLow, r.heavyHigh);
        d.what << " " << m.name << " " << LEVEL_NAMES[static_cast<size_t>(l)];
        if (l == level::heavy || l == level::bursts)
        {
            d.what << " (" << rate << "/h)";
        }
        if (m.count == generatedCount::commandTimeouts)
        {
            draw_Command_Timeouts(draw, d, l, rate);
            continue;
        }
        const size_t heads = is_Head_Field(row.field) ? d.frames.front().heads.size() : 1;
        for (size_t h = 0; h < heads; ++h)
        {
            // Started anew for each head, so heads have histories of their own. The oldest frame
            // holds this start value alone, and later frames add the events of their gap.
            uint64_t total = draw.below(r.start + 1);
            for (size_t i = 0; i < d.frames.size(); ++i)
            {
                uint64_t value = 0;
                if (m.kind == countKind::runningTotal)
                {
                    // The total only grows, which needs the frames oldest first. Once it reaches
                    // the ceiling it stands still for the rest of the log.
                    total = std::min(total + (i == 0 ? 0 : events(draw, l, rate, d.gapHours[i])), r.ceiling);
                    value = total;
                }
                else
                {
                    value = std::min(events(draw, l, rate, own_Hours(d.gapHours[i])), r.ceiling);
                }
                if (is_Head_Field(row.field))
                {
                    head_Set(row.field, d.frames[i].heads[h], value);
                }
                else
                {
                    set_Count(m.count, d.frames[i], value);
                }
            }
        }
    }
}

// Now and then one to three summary frames among the frames (never the
// newest): each keeps what its layout places of the same counts.
void draw_Summary_Frames(sim::splitMix64& draw, drawnDrive& d)
{
    std::vector<size_t> summaries;
    if (d.frames.size() > 2 && draw.chance(1, 3))
    {
        for (uint64_t k = draw.between(1, 3); k > 0; --k)
        {
            // The bound of size - 1 leaves out the last index, which is the newest frame at this
            // point.
            summaries.push_back(static_cast<size_t>(draw.below(d.frames.size() - 1)));
        }
    }
    // The same frame can be drawn twice, and std::unique removes only neighbours that are equal,
    // hence the sort before it. Fewer than the drawn number of summary frames may remain.
    std::sort(summaries.begin(), summaries.end());
    summaries.erase(std::unique(summaries.begin(), summaries.end()), summaries.end());
    d.what << "; summary frames:" << (summaries.empty() ? " none" : "");
    for (size_t i : summaries)
    {
        sm2_builder::set_Frame_Version(d.frames[i], draw.chance(1, 2) ? SUMMARY_1280 : SUMMARY_1380);
        // The stream goes back to decimal because it is shared with the later steps; otherwise the
        // numbers smart_Block writes would come out in hex.
        d.what << " " << std::hex << d.frames[i].version << std::dec << "h at "
               << hours_Text(d.frames[i].powerOnMicroseconds) << " h";
    }
}

bool is_Slow_Timeout(generatedCount count)
{
    return count == generatedCount::commandTimeoutsOver5s || count == generatedCount::commandTimeoutsOver7s;
}

// One frame per count for its placeholder, where the count has not moved
// since the nearest older frame holding it, or is 0; the raw bytes around an
// attribute's count there hold what the drive may keep beside it (bytes 4-5
// beside a count in bytes 0-3, the seventh byte beside six). The frames are
// set oldest first, so that a frame copies its older frame's counts as they
// finally stand.
void draw_Placements(sim::splitMix64& draw, drawnDrive& d, generatedLog& g)
{
    const size_t total = d.frames.size();
    const uint64_t newestAt = d.frames.back().powerOnMicroseconds;
    // Made before any count is changed. reference_Frames looks only at times, interface and number
    // of frames, so the later changes to the counts do not make its answers stale.
    const std::vector<frameValues> newestFirst(d.frames.rbegin(), d.frames.rend());
    std::vector<std::pair<size_t, const countRow*>> chosen; // oldest-first frame index, count
    for (const countRow& row : ROWS)
    {
        const countMapping& m = row.mapping;
        if (m.interfaceType != BOTH && m.interfaceType != d.interfaceType)
        {
            continue;
        }
        const std::vector<bool> reference = reference_Frames(m.count, newestFirst);
        std::vector<size_t> eligible; // oldest first
        std::vector<size_t> recent;   // of those, within a day and a bit of the newest
        bool older = false;
        bool held = false;
        // Stops before the newest frame. `older` is updated after the test, so it tells whether a
        // strictly older frame holds the count; a running total needs one to copy from, while a
        // count of the frame's own can simply be set to 0.
        for (size_t i = 0; i + 1 < total; ++i)
        {
            const bool places = frame_Places(m.count, d.frames[i]);
            if (places && (older || m.kind == countKind::frameOwn))
            {
                held = true;
                // The reference list is newest first and i counts from the oldest: of 10 frames, i
                // = 7 is entry 2.
                if (reference[total - 1 - i])
                {
                    eligible.push_back(i);
                    if (newestAt - d.frames[i].powerOnMicroseconds <= 26 * MICROSECONDS_PER_HOUR)
                    {
                        recent.push_back(i);
                    }
                }
            }
            older = older || places;
        }
        // The count gets no placement, and the reason goes into the description. `held` separates
        // a log whose windows read all usable frames from one in which no usable frame holds the
        // count.
        if (eligible.empty())
        {
            g.leftOut.push_back(std::string(m.name) +
                                (held ? ": every frame that holds it is read by a window's edge"
                                 : m.kind == countKind::runningTotal
                                     ? ": no frame but the newest has an older one holding it"
                                     : ": no frame but the newest holds it"));
            continue;
        }
        // When there are frames within 26 hours of the newest, six picks in ten come from these
        // alone, so that placeholders often fall near the short windows. The other picks come from
        // all eligible frames, the recent ones included.
        const std::vector<size_t>& from = !recent.empty() && draw.below(10) < 6 ? recent : eligible;
        chosen.emplace_back(from[static_cast<size_t>(draw.below(from.size()))], &row);
        // Stored newest first, the order the log has when generate_Log returns it.
        g.placements.push_back({m.count, total - 1 - chosen.back().first});
    }
    // Counts placed in the same frame keep the order of the table. The loop below draws again for
    // some of them, so an order left to the library's sort could change the log that a seed gives.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [k, row] : chosen)
    {
        const countMapping& m = row->mapping;
        frameValues& frame = d.frames[k];
        if (m.kind == countKind::frameOwn)
        {
            clear_Count(m.count, frame);
        }
        else
        {
            size_t j = k;
            // Steps back before testing, so the frame itself is skipped. The search ends because a
            // running total is placed only where an older frame holds it. For a G-list in frame 5
            // with a summary frame at 4, it passes over 4 and takes frame 3.
            while (!frame_Places(m.count, d.frames[--j]))
            {
            }
            take_Older_Count(m.count, frame, d.frames[j]);
            // Attribute 188's timeouts over 7.5 s are among those over 5 s:
            // where the one stands still, so does the other (a frame where
            // only one of them moved has no log that reads the same).
            if (is_Slow_Timeout(m.count))
            {
                take_Older_Count(generatedCount::commandTimeoutsOver5s, frame, d.frames[j]);
                take_Older_Count(generatedCount::commandTimeoutsOver7s, frame, d.frames[j]);
            }
        }
        if (row->field == frameField::attribute && row->raw.firstByte == 0)
        {
            // The entry exists, as frame_Places accepted only frames that have it.
            attributeValues& a = *find_Attribute(frame, row->raw.id);
            // Counts of two bytes get nothing beside them, as attribute 188 keeps its other counts
            // there. A count of 100 with 7 in bytes 4-5 makes the raw value 700000064h, and bytes
            // 0-3 still read 64h, so a reader that takes too many bytes shows up.
            if (row->raw.bytes == 4 && draw.chance(1, 2))
            {
                a.raw = with_Raw_Field(a.raw, {row->raw.id, 4, 2}, draw.between(1, 0xFFFF));
            }
            if (row->raw.bytes == 6 && draw.chance(1, 3))
            {
                // With FFh here, a placeholder in the six count bytes makes all seven raw bytes
                // ones; any other value leaves the seventh byte different from them.
                a.raw = with_Raw_Field(a.raw, {row->raw.id, 6, 1}, draw.chance(1, 2) ? 0xFF : draw.between(1, 0xFE));
            }
        }
    }
}

// The drive's SMART data: healthy, or one attribute past a limit now and then.
std::vector<attributeValues> smart_Block(sim::splitMix64& draw, std::ostringstream& what)
{
    std::vector<attributeValues> attributes = healthy_Smart_Attributes();
    what << "; SMART data ";
    if (!draw.chance(1, 8))
    {
        what << "healthy";
        return attributes;
    }
    switch (draw.below(6))
    {
    case 0:
        attributes[0].current = static_cast<uint8_t>(draw.chance(1, 2) ? 40 : 5);
        // int{} makes the stream print a number; an 8-bit value would come out as a character.
        what << "attribute 5 current " << int{attributes[0].current};
        break;
    case 1:
        attributes[4].current = 10;
        what << "attribute 197 current 10";
        break;
    case 2:
        attributes[4].raw = 70000;
        what << "attribute 197 raw 70000";
        break;
    case 3:
        // Puts 250 into bytes 2-3, where the table of counts keeps the timeouts over 5 s, and
        // leaves bytes 0-1 at 0.
        attributes[2].raw = 250ULL << 16;
        what << "attribute 188 over 5 s 250";
        break;
    case 4:
        attributes[3].raw = 1700;
        what << "attribute 192 raw 1700";
        break;
    default:
        attributes[1].raw = draw.chance(1, 2) ? 2 : 100;
        what << "attribute 187 raw " << attributes[1].raw;
        break;
    }
    return attributes;
}
} // namespace

generatedLog generate_Log(uint64_t seed)
{
    // The arithmetic wraps at 64 bits, and the multiplier is odd, so different seeds start the
    // stream at different values.
    sim::splitMix64 draw(seed * 0x2545F4914F6CDD1DULL + 0x5851F42D4C957F2DULL);
    generatedLog g;
    g.seed = seed;
    drawnDrive d;
    d.interfaceType = draw.chance(1, 3) ? SAS : ATA;
    g.interfaceType = d.interfaceType;
    // All steps draw from one stream, so adding, removing or moving a draw changes what existing
    // seeds give. The order also follows the data: counts need the gaps, and placements need the
    // final counts and the frame versions, since these decide which frames hold a count.
    draw_Frames(draw, d);
    draw_Readings(draw, d);
    draw_Counts(draw, d);
    draw_Summary_Frames(draw, d);
    draw_Placements(draw, d, g);
    // From here on index 0 is the newest frame, which is what the placements already assume.
    std::reverse(d.frames.begin(), d.frames.end());
    g.log.frames = std::move(d.frames);
    // SAS logs get no SMART attributes. Moving the frames out does not matter here, because ata()
    // looks at the interface type only.
    if (d.ata())
    {
        g.log.attributes = smart_Block(draw, d.what);
    }
    g.drawn = d.what.str();
    return g;
}

std::string generatedLog::description() const
{
    std::ostringstream text;
    text << "seed " << seed << ": " << drawn << "\n";
    for (const std::string& out : leftOut)
    {
        text << "  left out: " << out << "\n";
    }
    for (const placement& p : placements)
    {
        // The placement's index goes straight to the newest-first frames, so the hours printed are
        // those of the frame that was chosen.
        text << "  " << mapping_Of(p.count).name << ": frame " << p.frame << " (" << frame_Hours(p.frame) << " h)\n";
    }
    return text.str();
}
} // namespace sm2_generator
