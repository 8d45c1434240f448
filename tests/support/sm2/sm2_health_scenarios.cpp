/*
 * Builds in-memory logs of a quiet drive and turns them into test scenarios, each with a metric
 * pushed to some level and the code that goes with it. A log holds one frame per hour, oldest
 * first, plus the drive's own SMART block; the two keep separate attribute lists, so a change to
 * one does not reach the other. The edit helpers change a log in place through references. A
 * separate helper splits a CSV line into fields.
 */
#include "sm2_health_scenarios.h"

#include <algorithm>

namespace sm2_builder
{
namespace
{
constexpr uint64_t MICROSECONDS_PER_HOUR = 3600000000ULL;

headValues quiet_Head()
{
    headValues head;
    head.mrResistance = 700;
    return head;
}

// The hours go into both the time stamp and, on interface 8, the raw value of attribute 9, so the
// two agree. The 48-bit time stamp has room for 78187 whole hours.
frameValues healthy_Frame(uint8_t interfaceType, uint32_t hours)
{
    frameValues frame;
    frame.version = 0x1200;
    frame.interfaceType = interfaceType;
    frame.powerOnMicroseconds = hours * MICROSECONDS_PER_HOUR;
    frame.primaryTemperature = 350;
    frame.secondTemperature = 250; // minimum, 25.0 C
    frame.thirdTemperature = 400;  // maximum, 40.0 C
    frame.volts12 = 12000;
    frame.volts5 = 5000;
    frame.avg12VPower = 6200;
    frame.avg5VPower = 2100;
    frame.heads = {quiet_Head(), quiet_Head()};
    if (interfaceType == 8)
    {
        // Attribute 9 comes before 241: the analysis counts a frame's written
        // sectors only after its power-on hours.
        frame.attributes = {
            {1, 0x000F, 80, 64, 0, 6},     {5, 0x0033, 100, 100, 0, 10},  {9, 0x0032, 90, 90, hours, 0},
            {10, 0x0013, 100, 100, 0, 97}, {12, 0x0032, 100, 100, 20, 20}, {184, 0x0032, 100, 100, 0, 99},
            {187, 0x0032, 100, 100, 0, 0}, {188, 0x0032, 100, 100, 0, 0}, {191, 0x0032, 100, 100, 0, 0},
            {192, 0x0032, 100, 100, 3, 0}, {193, 0x0032, 100, 100, 40, 0}, {197, 0x0012, 100, 100, 0, 0},
            {199, 0x003E, 200, 200, 0, 0}, {241, 0x0000, 100, 253, 0, 0},  {242, 0x0000, 100, 253, 0, 0},
        };
    }
    return frame;
}

logValues healthy_Log(uint8_t interfaceType, size_t frames, uint32_t newestHours)
{
    logValues log;
    if (interfaceType == 8)
    {
        log.attributes = {
            {5, 0x0033, 100, 100, 0, 10},  {187, 0x0032, 100, 100, 0, 0}, {188, 0x0032, 100, 100, 0, 0},
            {192, 0x0032, 100, 100, 3, 0}, {197, 0x0012, 100, 100, 0, 0},
        };
    }
    for (size_t k = 0; k < frames; ++k)
    {
        // Counts back from the newest frame: with 30 frames and newestHours 1000, the first frame
        // stands at 971 and the last at 1000. Where the subtraction would wrap below zero, the
        // frame is held at 0 hours.
        const uint32_t back = static_cast<uint32_t>(frames - 1 - k);
        log.frames.push_back(healthy_Frame(interfaceType, newestHours > back ? newestHours - back : 0));
    }
    return log;
}
} // namespace

logValues healthy_SATA_Log(size_t frames, uint32_t newestHours) { return healthy_Log(8, frames, newestHours); }

logValues healthy_SAS_Log(size_t frames, uint32_t newestHours) { return healthy_Log(4, frames, newestHours); }

// Going back further than the log reaches stops at the oldest frame: in 30 frames, 5 gives index
// 24 and 40 gives index 0. The log must hold at least one frame, since size() - 1 wraps on an
// empty one.
frameValues& frame_Hours_Back(logValues& log, size_t hoursBack)
{
    return log.frames[log.frames.size() - 1 - std::min(hoursBack, log.frames.size() - 1)];
}

// Finds the first entry with the id or appends one with raw 0 and threshold 0, so a lookup can
// change the list. The append may move the storage, which makes earlier references into the same
// list invalid.
attributeValues& attribute(std::vector<attributeValues>& attributes, uint8_t id)
{
    auto found = std::find_if(attributes.begin(), attributes.end(), [id](const attributeValues& a) { return a.id == id; });
    if (found != attributes.end())
    {
        return *found;
    }
    attributes.push_back(attributeValues{id, 0x0032, 100, 100, 0, 0});
    return attributes.back();
}

// Replaces the whole raw value, so the first frame reads 0 and each later one is perFrame higher:
// 3 gives 0, 3, 6 and so on, up to 87 in the last of 30 frames.
void grow_Counter(logValues& log, uint8_t id, uint64_t perFrame)
{
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        attribute(log.frames[k].attributes, id).raw = perFrame * k;
    }
}

// Copies the temperatures and voltages into the fields that 1380h summary frames use, so call it
// after setting those values; later edits to the originals do not follow.
void set_Frame_Version(frameValues& frame, uint16_t version)
{
    frame.version = version;
    frame.maximumTemperature = static_cast<uint16_t>(frame.thirdTemperature);
    frame.minimumTemperature = frame.secondTemperature;
    frame.power12VLast = frame.volts12;
    frame.power5VLast = frame.volts5;
}

// The same count in each frame means no growth between frames. Only the first head is written, and
// at(0) throws if a frame has no heads.
void set_Steady_G_List(logValues& log, uint32_t entries)
{
    for (frameValues& frame : log.frames)
    {
        frame.heads.at(0).gListEntries = entries;
    }
}

std::vector<healthScenario> metric_Level_Scenarios()
{
    // Each scenario changes the healthy log (30 frames an hour apart) through
    // one of these.
    using change = void (*)(logValues&);
    // apply is a plain function pointer, so the row lambdas cannot capture; the helpers below are
    // static constexpr to be usable without it.
    struct row
    {
        const char* what;
        change apply;
        int32_t code;
    };
    // Every frame's value of a frame field.
    static constexpr auto each_Frame = [](logValues& log, auto set) {
        for (frameValues& frame : log.frames)
        {
            set(frame);
        }
    };
    // The drive's SMART block (not the frames).
    static constexpr auto smart = [](logValues& log, uint8_t id) -> attributeValues& {
        return attribute(log.attributes, id);
    };
    // The timeout rows set attribute 188's raw value in 16-bit words: 250 << 16 puts 250 in bits
    // 16 to 31, and 150 << 32 puts 150 in bits 32 to 47.
    const row rows[] = {
        // Maximum temperature of the newest frame (tenths of a degree).
        {"max temperature warning", [](logValues& l) { frame_Hours_Back(l, 0).thirdTemperature = 650; }, 131},
        {"max temperature critical", [](logValues& l) { frame_Hours_Back(l, 0).thirdTemperature = 750; }, 231},
        // Minimum temperature: the newest frame, and the day's average.
        {"min temperature caution",
         [](logValues& l) {
             // Must come before the next line, which gives the newest frame 5.0 C again. A day of
             // 24 frames then averages 50 / 24 tenths, about 0.2 C, while the newest stays above
             // the 2.0 C of the warning row below.
             each_Frame(l, [](frameValues& f) { f.secondTemperature = 0; });
             frame_Hours_Back(l, 0).secondTemperature = 50;
         },
         111},
        {"min temperature warning", [](logValues& l) { frame_Hours_Back(l, 0).secondTemperature = 20; }, 130},
        {"min temperature critical", [](logValues& l) { frame_Hours_Back(l, 0).secondTemperature = -50; }, 230},
        // COM resets per frame over the last 12 frames.
        {"resets caution", [](logValues& l) { each_Frame(l, [](frameValues& f) { f.comResets = 45; }); }, 106},
        {"resets warning", [](logValues& l) { each_Frame(l, [](frameValues& f) { f.comResets = 55; }); }, 129},
        {"resets critical", [](logValues& l) { each_Frame(l, [](frameValues& f) { f.comResets = 85; }); }, 229},
        // Sectors written per hour: about 188 and 224 TB a year.
        {"workload warning", [](logValues& l) { grow_Counter(l, 241, 42000000); }, 127},
        {"workload critical", [](logValues& l) { grow_Counter(l, 241, 50000000); }, 227},
        // Write faults of the two heads per frame.
        {"write faults warning",
         [](logValues& l) { each_Frame(l, [](frameValues& f) { f.heads[0].writeFaults = f.heads[1].writeFaults = 2000; }); },
         132},
        {"write faults critical",
         [](logValues& l) { each_Frame(l, [](frameValues& f) { f.heads[0].writeFaults = f.heads[1].writeFaults = 2350; }); },
         232},
        // Frame counters (attribute deltas from frame to frame).
        {"IOEDC warning", [](logValues& l) { grow_Counter(l, 184, 3); }, 128},
        {"IOEDC critical", [](logValues& l) { grow_Counter(l, 184, 10); }, 228},
        {"command timeouts caution", [](logValues& l) { grow_Counter(l, 188, 20); }, 121},
        {"retired sectors caution", [](logValues& l) { grow_Counter(l, 5, 10); }, 201},
        {"pending sectors caution", [](logValues& l) { grow_Counter(l, 197, 10); }, 202},
        {"shocks caution", [](logValues& l) { grow_Counter(l, 191, 60); }, 102},
        {"interface CRC caution", [](logValues& l) { grow_Counter(l, 199, 10); }, 101},
        {"5 V caution", [](logValues& l) { frame_Hours_Back(l, 0).volts5 = 4500; }, 117},
        {"12 V caution", [](logValues& l) { frame_Hours_Back(l, 0).volts12 = 10000; }, 118},
        {"G-list growth caution", [](logValues& l) { frame_Hours_Back(l, 0).heads[0].gListEntries = 1500; }, 115},
        // The SMART block.
        {"retired sectors (nominal) caution",
         [](logValues& l) {
             // Leaves current only 5 above the threshold; the next two rows keep the threshold at
             // 10.
             smart(l, 5).threshold = 50;
             smart(l, 5).current = 55;
         },
         201},
        {"retired sectors (nominal) warning", [](logValues& l) { smart(l, 5).current = 40; }, 126},
        {"retired sectors (nominal) critical", [](logValues& l) { smart(l, 5).current = 5; }, 226},
        {"pending sectors (nominal) caution", [](logValues& l) { smart(l, 197).current = 10; }, 192},
        {"timeouts over 5 s warning", [](logValues& l) { smart(l, 188).raw = 250ULL << 16; }, 124},
        {"timeouts over 5 s critical", [](logValues& l) { smart(l, 188).raw = 350ULL << 16; }, 224},
        {"timeouts over 7.5 s warning",
         [](logValues& l) { smart(l, 188).raw = (150ULL << 32) | (150ULL << 16); }, 122},
        {"timeouts over 7.5 s critical",
         [](logValues& l) { smart(l, 188).raw = (250ULL << 32) | (250ULL << 16); }, 222},
        {"emergency retracts warning", [](logValues& l) { smart(l, 192).raw = 1700; }, 123},
        {"emergency retracts critical", [](logValues& l) { smart(l, 192).raw = 2000; }, 223},
        {"uncorrectable reads warning", [](logValues& l) { smart(l, 187).raw = 2; }, 125},
        {"uncorrectable reads critical", [](logValues& l) { smart(l, 187).raw = 100; }, 225},
    };
    std::vector<healthScenario> scenarios;
    for (const row& r : rows)
    {
        // A new healthy log for each row keeps the changes from adding up.
        logValues log = healthy_SATA_Log();
        r.apply(log);
        scenarios.push_back({r.what, std::move(log), r.code});
    }
    return scenarios;
}

std::vector<std::string> csv_Fields(const std::string& line)
{
    // Starts with one field so that back() is valid at once: an empty line gives one empty field,
    // "a,,b" gives three and "a," gives two.
    std::vector<std::string> fields(1);
    for (const char c : line)
    {
        if (c == ',')
        {
            fields.emplace_back();
        }
        else
        {
            fields.back() += c;
        }
    }
    return fields;
}
} // namespace sm2_builder
