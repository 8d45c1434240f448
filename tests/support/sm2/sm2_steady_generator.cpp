#include "sm2_steady_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

#include "sm2_health_scenarios.h"
#include "sm2_window_oracle.h"

namespace sm2_steady
{
namespace
{
using sm2_builder::frameValues;
using sm2_generator::countKind;
using sm2_generator::mapping_Of;

constexpr uint8_t ATA = 8;
constexpr uint8_t SAS = 4;
constexpr uint8_t BOTH = 0;
constexpr uint64_t MICROSECONDS_PER_CENTIHOUR = 36000000ULL;
constexpr uint64_t MICROSECONDS_PER_HOUR = 100 * MICROSECONDS_PER_CENTIHOUR;
constexpr uint64_t NO_VALUE = std::numeric_limits<uint64_t>::max();

// Workload limits of the product lines the rules' drives belong to (TB a
// year, warning and critical): the NAS line (the SATA drive), the NAS Pro
// line (the SAS drive).
constexpr double ATA_WORKLOAD_WARNING = 180.0;
constexpr double ATA_WORKLOAD_CRITICAL = 198.0;
constexpr double SAS_WORKLOAD_WARNING = 550.0;
constexpr double SAS_WORKLOAD_CRITICAL = 605.0;

// bellacrin_qovr's thresholds of a log it is given: those of the product
// its serial number names (prefix "A1", the first product, which lowers the
// write-fault thresholds and keeps the shock thresholds built in).
constexpr double QOVR_WRITE_FAULTS = 3000;
constexpr double QOVR_LATEST_WRITE_FAULTS = 1000;
constexpr double QOVR_SHOCKS = 50;
constexpr double QOVR_LATEST_SHOCKS = 20;

// Every count of the interface the steady logs draw, the largest value a
// frame keeps of it (a per-head count: the sum over the heads) and, for a
// running total, the most it starts at.
struct countSpec
{
    generatedCount count;
    uint8_t interfaceType;
    uint64_t ceiling;
    uint64_t startMost;
};
constexpr countSpec COUNT_SPECS[] = {
    {generatedCount::retiredSectors, ATA, 0x7FFF0000, 3000},
    {generatedCount::spinRetries, ATA, 0x7FFFFFFF, 50},
    {generatedCount::powerCycles, ATA, 0x7FFF0000, 400},
    {generatedCount::ioedcErrors, ATA, 0x7FFF0000, 500},
    {generatedCount::uncorrectableErrors, ATA, 0xF000, 50},
    {generatedCount::commandTimeouts, ATA, 0xF000, 100},
    {generatedCount::shocks, ATA, 0x7FFF0000, 2000},
    {generatedCount::emergencyRetracts, ATA, 0x7FFF0000, 300},
    {generatedCount::loadUnloads, ATA, 0x7FFF0000, 20000},
    {generatedCount::pendingSectors, ATA, 0x7FFF0000, 800},
    {generatedCount::crcErrors, ATA, 0x7FFF0000, 400},
    {generatedCount::sectorsWritten, ATA, 0x7FFFFFFFFFFFULL, 100000000000ULL},
    {generatedCount::sectorsRead, ATA, 0x7FFFFFFFFFFFULL, 100000000000ULL},
    {generatedCount::comResets, BOTH, 0xFF00, 0},
    {generatedCount::gListEntries, BOTH, 0x7FFF0000, 500},
    // The heads' write faults are summed in 16 bits.
    {generatedCount::headWriteFaults, BOTH, 0xFF00, 0},
    // A summary frame keeps 16 bits of each head's candidates.
    {generatedCount::reallocatedCandidates, SAS, 0xFF00, 0},
    {generatedCount::scsiRetiredSectors, SAS, 0x7FFF0000, 0},
    {generatedCount::scsiIoedcErrors, SAS, 0xF0, 0},
    {generatedCount::scsiLoadUnloads, SAS, 0x7FFF0000, 20000},
    {generatedCount::scsiCommandTimeouts, SAS, 0xF0, 0},
};

bool is_Running(generatedCount count) { return mapping_Of(count).kind == countKind::runningTotal; }

// How orvik reads a metric.
enum class reading : uint8_t
{
    rate,       // a sum over a window's reach over its hours
    dayGrowth,  // the change between two records of the day window, not scaled
    workload,   // sectors written and read over the day, in TB a year
    wholeSum,   // a sum over the whole log, not scaled
    newestOnly, // the newest record that holds the count
};
enum class windowName : uint8_t
{
    shortWindow,
    dayWindow,
    longWindow,
    wholeLog,
};

// One metric as orvik grades it from one count (the workload: from the
// sectors written and, beside them, read): the limit of its top level and
// of its lowest one, and what the top level asks of the newest record
// (above that; 0: nothing).
struct orvikRule
{
    steadyMetric metric;
    uint8_t interfaceType;
    generatedCount count;
    reading how;
    windowName window;
    double top;
    double lowest;
    uint64_t newestAbove;
};
constexpr orvikRule ORVIK_RULES[] = {
    {steadyMetric::crc, ATA, generatedCount::crcErrors, reading::rate, windowName::shortWindow, 5, 5, 1},
    {steadyMetric::shocks, ATA, generatedCount::shocks, reading::rate, windowName::shortWindow, 50, 50, 20},
    {steadyMetric::writeFaults, BOTH, generatedCount::headWriteFaults, reading::rate, windowName::shortWindow, 5000,
     4000, 2500},
    // Level 1 asks the newest record for more than 40 as well; the top
    // level asks nothing of it.
    {steadyMetric::resets, BOTH, generatedCount::comResets, reading::rate, windowName::shortWindow, 80, 40, 0},
    {steadyMetric::retired, ATA, generatedCount::retiredSectors, reading::rate, windowName::longWindow, 5, 5, 5},
    {steadyMetric::pending, ATA, generatedCount::pendingSectors, reading::rate, windowName::longWindow, 5, 5, 5},
    {steadyMetric::ioedc, ATA, generatedCount::ioedcErrors, reading::rate, windowName::longWindow, 5, 1, 0},
    {steadyMetric::workload, ATA, generatedCount::sectorsWritten, reading::workload, windowName::dayWindow,
     ATA_WORKLOAD_CRITICAL, ATA_WORKLOAD_WARNING, 0},
    {steadyMetric::gList, BOTH, generatedCount::gListEntries, reading::dayGrowth, windowName::dayWindow, 1000, 1000,
     1000},
    {steadyMetric::timeouts, ATA, generatedCount::commandTimeouts, reading::wholeSum, windowName::wholeLog, 499, 499,
     499},
    {steadyMetric::retired, SAS, generatedCount::scsiRetiredSectors, reading::rate, windowName::longWindow, 5, 5, 5},
    {steadyMetric::pending, SAS, generatedCount::reallocatedCandidates, reading::rate, windowName::longWindow, 5, 5,
     5},
    {steadyMetric::ioedc, SAS, generatedCount::scsiIoedcErrors, reading::newestOnly, windowName::wholeLog, 5, 1, 5},
    {steadyMetric::timeouts, SAS, generatedCount::scsiCommandTimeouts, reading::wholeSum, windowName::wholeLog, 499,
     499, 499},
};

// One metric as bellacrin_qovr judges it (ATA logs): a rate over frames
// 1 .. d of n and its "Latest" partner, each above its threshold.
struct qovrRule
{
    steadyMetric metric;
    generatedCount count;
    uint32_t frames;
    double limit;
    double latestAbove;
};
constexpr qovrRule QOVR_RULES[] = {
    {steadyMetric::ioedc, generatedCount::ioedcErrors, 60, 5, 5},
    {steadyMetric::retired, generatedCount::retiredSectors, 60, 65000, 65000},
    {steadyMetric::pending, generatedCount::pendingSectors, 60, 5, 5},
    {steadyMetric::writeFaults, generatedCount::headWriteFaults, 12, QOVR_WRITE_FAULTS, QOVR_LATEST_WRITE_FAULTS},
    {steadyMetric::shocks, generatedCount::shocks, 12, QOVR_SHOCKS, QOVR_LATEST_SHOCKS},
    {steadyMetric::crc, generatedCount::crcErrors, 12, 5, 1},
    {steadyMetric::resets, generatedCount::comResets, 12, 40, 40},
};

bool rule_Fits(uint8_t ruleInterface, uint8_t interfaceType)
{
    return ruleInterface == BOTH || ruleInterface == interfaceType;
}

// The frames of a log (newest first): their times on the grid, the windows.
struct frameGrid
{
    std::vector<uint64_t> centihours; // newest first
    uint64_t step = 1;
    sm2_oracle::windows windows;

    size_t frames() const { return centihours.size(); }
    // Grid steps between two frames (newer, older).
    uint64_t steps(size_t newer, size_t older) const { return (centihours[newer] - centihours[older]) / step; }
};

// A count's value in every frame (newest first) at a growth per step: a
// running total from its start at the oldest frame, a count of the frame's
// own over the steps to the frame next older (the oldest frame's 0).
std::vector<uint64_t> values_Of(const frameGrid& grid, generatedCount count, uint64_t perStep, uint64_t start)
{
    const size_t n = grid.frames();
    std::vector<uint64_t> values(n, 0);
    for (size_t f = 0; f < n; ++f)
    {
        if (is_Running(count))
        {
            values[f] = start + perStep * grid.steps(f, n - 1);
        }
        else
        {
            values[f] = f + 1 < n ? perStep * grid.steps(f, f + 1) : 0;
        }
    }
    return values;
}

const countSpec& spec_Of(generatedCount count)
{
    return *std::find_if(std::begin(COUNT_SPECS), std::end(COUNT_SPECS),
                         [count](const countSpec& s) { return s.count == count; });
}

bool within_Ceiling(generatedCount count, const std::vector<uint64_t>& values)
{
    const uint64_t ceiling = spec_Of(count).ceiling;
    return std::all_of(values.begin(), values.end(), [ceiling](uint64_t v) { return v <= ceiling; });
}

const sm2_oracle::window& window_Named(const sm2_oracle::windows& w, windowName name)
{
    switch (name)
    {
    case windowName::shortWindow: return w.shortWindow;
    case windowName::dayWindow: return w.dayWindow;
    case windowName::longWindow: return w.longWindow;
    case windowName::wholeLog: return w.wholeLog;
    }
    return w.wholeLog;
}

// The smallest change of a running total between two neighbouring frames
// of from .. to (newest first); none (the most there is) without two.
uint64_t least_Change(const std::vector<uint64_t>& values, size_t from, size_t to)
{
    uint64_t least = NO_VALUE;
    for (size_t f = from; f < to; ++f)
    {
        least = std::min(least, values[f] - values[f + 1]);
    }
    return least;
}

// The smallest count of a frame's own in frames from .. to but the log's
// oldest (which covers no hours).
uint64_t least_Own(const std::vector<uint64_t>& values, size_t from, size_t to)
{
    uint64_t least = NO_VALUE;
    for (size_t f = from; f <= to && f + 1 < values.size(); ++f)
    {
        least = std::min(least, values[f]);
    }
    return least;
}

// orvik's figure of a metric from the counts as drawn, and its level: low
// or high as the header says, nullopt when it is neither (or a count passes
// its ceiling).
struct orvikFigure
{
    double figure = 0.0;
    bool fits = false; // every count below its ceiling, the 16-bit sums below their stop
    std::optional<countLevel> level;
};

orvikFigure orvik_Figure(const orvikRule& rule, const frameGrid& grid, const std::vector<uint64_t>& values,
                         const std::vector<uint64_t>& beside, bool quiet)
{
    orvikFigure out;
    const sm2_oracle::windows& w = grid.windows;
    const sm2_oracle::window& win = window_Named(w, rule.window);
    const bool running = is_Running(rule.count);
    const size_t last = grid.frames() - 1;
    bool high = false;
    bool low = false;
    switch (rule.how)
    {
    case reading::rate:
    {
        // The grading's own figure: the change over the reach, over W.
        const size_t reach = win.reachFrame.value_or(win.endFrame);
        uint64_t sum = 0;
        if (running)
        {
            sum = values[0] - values[reach];
        }
        else
        {
            for (size_t f = 0; f <= win.endFrame; ++f)
            {
                sum += values[f];
            }
        }
        out.figure = static_cast<double>(sum) / win.hours;
        const uint64_t least = running ? least_Change(values, 0, reach) : least_Own(values, 0, win.endFrame);
        // The resets and write faults of the short window are summed in 16
        // bits: the sum stays below that stop.
        out.fits = running || sum < 65000;
        high = out.figure >= 2.0 * rule.top && (rule.newestAbove == 0 || least > rule.newestAbove);
        low = out.figure <= rule.lowest / 2.0;
        break;
    }
    case reading::dayGrowth:
    {
        const size_t end = win.endFrame;
        out.figure = static_cast<double>(values[0] - values[end]);
        out.fits = true;
        high = end > 0 && out.figure >= 2.0 * rule.top && least_Change(values, 0, end) > rule.newestAbove;
        low = end == 0 || out.figure <= rule.lowest / 2.0;
        break;
    }
    case reading::workload:
    {
        const size_t end = win.endFrame;
        const double sectors = static_cast<double>(values[0] - values[end] + beside[0] - beside[end]);
        out.figure = sectors * 512.0 / win.hours * 8760.0 / 1.0e12;
        out.fits = true;
        high = end > 0 && out.figure >= 2.0 * rule.top;
        low = end == 0 || out.figure <= rule.lowest / 2.0;
        break;
    }
    case reading::wholeSum:
    {
        uint64_t sum = 0;
        if (running)
        {
            sum = values[0] - values[last];
        }
        else
        {
            for (uint64_t v : values)
            {
                sum += v;
            }
        }
        out.figure = static_cast<double>(sum);
        out.fits = true;
        high = out.figure >= 2.0 * rule.top &&
               (running ? least_Change(values, 0, last) : least_Own(values, 0, last)) > rule.newestAbove;
        low = out.figure <= rule.lowest / 2.0;
        break;
    }
    case reading::newestOnly:
    {
        out.figure = static_cast<double>(values[0]);
        out.fits = true;
        high = least_Own(values, 0, last) >= static_cast<uint64_t>(2.0 * rule.top);
        low = *std::max_element(values.begin(), values.end()) * 2 <= static_cast<uint64_t>(rule.lowest);
        break;
    }
    }
    out.fits = out.fits && within_Ceiling(rule.count, values) &&
               (beside.empty() || within_Ceiling(generatedCount::sectorsRead, beside));
    if (!out.fits)
    {
        return out;
    }
    out.level = quiet ? std::optional(countLevel::quiet)
                : high ? std::optional(countLevel::high)
                : low  ? std::optional(countLevel::low)
                       : std::nullopt;
    return out;
}

// bellacrin_qovr's whole hours of a frame (attribute 9's low 32 bits).
uint64_t whole_Hours(const frameGrid& grid, size_t frame) { return grid.centihours[frame] / 100; }

// bellacrin_qovr's rate over frames 1 .. d (integer, as it gives it).
uint64_t qovr_Rate(const qovrRule& rule, const frameGrid& grid, const std::vector<uint64_t>& values)
{
    const size_t n = grid.frames();
    const size_t d = sm2_oracle::qovr_Window_End(rule.frames, n);
    const uint64_t hours = std::max<uint64_t>(
        1, rule.frames < n ? whole_Hours(grid, 1) - whole_Hours(grid, d) : whole_Hours(grid, 1));
    uint64_t change = 0;
    if (is_Running(rule.count))
    {
        change = values[1] > values[d] ? values[1] - values[d] : 0;
    }
    else
    {
        for (size_t f = 1; f <= d; ++f)
        {
            change += values[f];
        }
    }
    return change / hours;
}

// bellacrin_qovr's level of a metric. On a grid of whole hours its figure
// is the same whichever frames hold the count, as long as a change is read:
// a running total's change between its newest and oldest holders of 1 .. d
// over the hours between them is the rate an hour (over a window that
// reaches the oldest frame, the window's hours in the share read across:
// the rate times the share of frame 1's hours that frames 1 .. d span); a
// count of the frame's own over the hours its holders cover likewise.
std::optional<countLevel> qovr_Level(const qovrRule& rule, const frameGrid& grid, const std::vector<uint64_t>& values,
                                     bool quiet, double& figure)
{
    figure = static_cast<double>(qovr_Rate(rule, grid, values));
    if (quiet)
    {
        return countLevel::quiet;
    }
    const uint64_t latest = is_Running(rule.count) ? values[1] - values[2] : values[1];
    if (figure >= 2.0 * rule.limit && static_cast<double>(latest) > rule.latestAbove)
    {
        return countLevel::high;
    }
    if (figure <= rule.limit / 2.0)
    {
        return countLevel::low;
    }
    return std::nullopt;
}

struct drawnCounts
{
    std::vector<steadyCount> counts;
    std::vector<std::vector<uint64_t>> values; // per count, newest first
};

const std::vector<uint64_t>& values_For(const steadyLog& g, const std::vector<std::vector<uint64_t>>& values,
                                        generatedCount count)
{
    for (size_t i = 0; i < g.counts.size(); ++i)
    {
        if (g.counts[i].count == count)
        {
            return values[i];
        }
    }
    static const std::vector<uint64_t> none;
    return none;
}

// The grid and its frames, newest first.
struct drawnFrames
{
    frameGrid grid;
    std::vector<frameValues> frames;
    std::string what;
};

constexpr uint64_t STEPS[] = {5, 10, 25, 50, 100, 100, 200, 300, 600, 1200, 2400};
// Steps of whole hours, which bellacrin_qovr's figures need: most ATA logs
// draw one.
constexpr uint64_t WHOLE_HOUR_STEPS[] = {100, 100, 200, 300, 600, 1200, 2400};

drawnFrames draw_Frames(sim::splitMix64& draw, uint8_t interfaceType)
{
    drawnFrames d;
    const uint64_t step = interfaceType == ATA && draw.chance(2, 3)
                              ? WHOLE_HOUR_STEPS[draw.below(std::size(WHOLE_HOUR_STEPS))]
                              : STEPS[draw.below(std::size(STEPS))];
    d.grid.step = step;
    const uint64_t sizeClass = draw.below(10);
    const auto total = static_cast<size_t>(sizeClass < 2   ? draw.between(2, 5)
                                           : sizeClass < 6 ? draw.between(6, 30)
                                                           : draw.between(31, 80));
    // Distances in steps: even, mostly near with now and then hours to days,
    // or anything up to 60 steps.
    // Even distances of a quarter to half an hour (a busy drive's) now and
    // then: the write faults can be high only there (every frame's own count
    // past 2500, the short window's sum below its 16-bit stop).
    const uint64_t spacing = draw.below(3);
    const uint64_t even = step <= 50 && draw.chance(1, 2) ? std::max<uint64_t>(1, draw.between(25, 55) / step)
                                                          : draw.between(1, 4);
    std::vector<uint64_t> gaps(total, 0); // oldest first: gaps[i] from frame i - 1 to i
    for (size_t i = 1; i < total; ++i)
    {
        if (spacing == 0)
        {
            gaps[i] = even;
        }
        else if (spacing == 1)
        {
            gaps[i] = draw.chance(1, 8) ? std::max<uint64_t>(1, draw.between(4, 60) * 100 / step) : draw.between(1, 3);
        }
        else
        {
            gaps[i] = draw.between(1, 60);
        }
    }
    // The frames' time stamps count microseconds in 48 bits, 78187.5 hours:
    // the gaps shrink to leave the newest frame below 78000 hours.
    constexpr uint64_t STAMP_CENTIHOURS = 7800000;
    constexpr uint64_t ROOM_CENTIHOURS = STAMP_CENTIHOURS - 200000;
    const auto span_Of = [&gaps, step] {
        uint64_t span = 0;
        for (const uint64_t gap : gaps)
        {
            span += gap * step;
        }
        return span;
    };
    uint64_t span = span_Of();
    if (span > ROOM_CENTIHOURS)
    {
        for (uint64_t& gap : gaps)
        {
            gap = gap == 0 ? 0 : std::max<uint64_t>(1, gap * ROOM_CENTIHOURS / span);
        }
        span = span_Of();
    }
    // The oldest frame 13 hours or more after the drive was made, so that the
    // newest is old enough to be judged; on a grid of whole hours the frames
    // share their minutes.
    const uint64_t latest = std::min<uint64_t>(35000, (STAMP_CENTIHOURS - span) / 100 - 1);
    uint64_t at = draw.between(13, std::max<uint64_t>(13, latest)) * 100 + draw.below(100);
    const size_t heads = static_cast<size_t>(draw.between(1, 4));
    std::vector<frameValues> oldestFirst(total, sm2_generator::base_Frame(interfaceType, heads));
    for (size_t i = 0; i < total; ++i)
    {
        at += gaps[i] * step;
        const uint64_t us = at * MICROSECONDS_PER_CENTIHOUR;
        oldestFirst[i].powerOnMicroseconds = us;
        if (interfaceType == ATA)
        {
            for (sm2_builder::attributeValues& a : oldestFirst[i].attributes)
            {
                if (a.id == 9)
                {
                    a.raw = (us / MICROSECONDS_PER_HOUR) | (((us % MICROSECONDS_PER_HOUR) / 1000) << 32);
                }
            }
        }
    }
    d.frames.assign(oldestFirst.rbegin(), oldestFirst.rend());
    for (const frameValues& f : d.frames)
    {
        d.grid.centihours.push_back(f.powerOnMicroseconds / MICROSECONDS_PER_CENTIHOUR);
    }
    constexpr const char* SPACINGS[] = {"evenly", "mostly near, now and then hours to days", "up to 60 steps"};
    std::ostringstream what;
    what << (interfaceType == ATA ? "ATA" : "SAS") << " drive, " << total << " frames, " << heads << " heads, a step of "
         << step << " hundredths of an hour, " << SPACINGS[spacing] << " apart, "
         << static_cast<double>(d.grid.centihours.back()) / 100.0 << " to "
         << static_cast<double>(d.grid.centihours.front()) / 100.0 << " hours";
    d.what = what.str();
    return d;
}

// Temperatures, supplies and MR resistance of a healthy drive.
void draw_Readings(sim::splitMix64& draw, std::vector<frameValues>& frames)
{
    for (frameValues& f : frames)
    {
        f.thirdTemperature = static_cast<int16_t>(draw.between(350, 450));
        f.secondTemperature = static_cast<int16_t>(draw.between(200, 280));
        f.primaryTemperature = static_cast<int16_t>((f.thirdTemperature + f.secondTemperature) / 2);
        f.volts12 = static_cast<uint16_t>(12000 + draw.below(201) - 100);
        f.volts5 = static_cast<uint16_t>(5000 + draw.below(101) - 50);
        f.avg12VPower = static_cast<uint16_t>(draw.between(5000, 7000));
        f.avg5VPower = static_cast<uint16_t>(draw.between(1500, 2500));
        for (sm2_builder::headValues& head : f.heads)
        {
            head.mrResistance = 700;
        }
    }
}

void draw_Summary_Frames(sim::splitMix64& draw, std::vector<frameValues>& frames, std::ostringstream& what)
{
    std::vector<size_t> summaries;
    if (frames.size() > 2 && draw.chance(1, 3))
    {
        for (uint64_t k = draw.between(1, 3); k > 0; --k)
        {
            summaries.push_back(1 + static_cast<size_t>(draw.below(frames.size() - 1)));
        }
    }
    std::sort(summaries.begin(), summaries.end());
    summaries.erase(std::unique(summaries.begin(), summaries.end()), summaries.end());
    what << "; summary frames:" << (summaries.empty() ? " none" : "");
    for (size_t i : summaries)
    {
        const uint16_t version = draw.chance(1, 2) ? 0x1280 : 0x1380;
        sm2_builder::set_Frame_Version(frames[i], version);
        what << " " << std::hex << version << std::dec << "h at frame " << i;
    }
}

const orvikRule* orvik_Rule_Of(generatedCount count, uint8_t interfaceType)
{
    for (const orvikRule& rule : ORVIK_RULES)
    {
        if (rule.count == count && rule_Fits(rule.interfaceType, interfaceType))
        {
            return &rule;
        }
    }
    return nullptr;
}

// The sectors read grow at a share of the sectors written.
uint64_t read_Per_Step(uint64_t writtenPerStep, uint64_t quarters) { return writtenPerStep * quarters / 4; }

// The counts at a growth per step, and orvik's level of the count's metric.
struct countTrial
{
    std::vector<uint64_t> values;
    std::vector<uint64_t> beside; // the workload's sectors read
    bool fits = false;
    std::optional<countLevel> level;
};

countTrial try_Count(const frameGrid& grid, generatedCount count, uint64_t perStep, uint64_t start,
                     uint64_t readQuarters, uint64_t readStart, uint8_t interfaceType)
{
    countTrial t;
    t.values = values_Of(grid, count, perStep, start);
    const orvikRule* rule = orvik_Rule_Of(count, interfaceType);
    if (rule == nullptr)
    {
        t.fits = within_Ceiling(count, t.values);
        t.level = t.fits ? std::optional(perStep == 0 ? countLevel::quiet : countLevel::low) : std::nullopt;
        return t;
    }
    if (rule->how == reading::workload)
    {
        t.beside = values_Of(grid, generatedCount::sectorsRead, read_Per_Step(perStep, readQuarters), readStart);
    }
    const orvikFigure f = orvik_Figure(*rule, grid, t.values, t.beside, perStep == 0);
    t.fits = f.fits;
    t.level = f.level;
    return t;
}

// A growth per step at the wanted level: a high count's between the least
// high growth and twice as much, a low count's anywhere up to the most
// that stays low (the figures grow with the growth, so each level's growths
// are one range, found by doubling and halving); 0 (quiet) when the grid
// carries none, a high count that cannot be high is drawn low.
constexpr uint64_t MOST_GROWTH = 1ULL << 40;

uint64_t draw_Growth(sim::splitMix64& draw, const frameGrid& grid, generatedCount count, countLevel wanted,
                     uint64_t start, uint64_t readQuarters, uint64_t readStart, uint8_t interfaceType)
{
    const auto trial = [&](uint64_t q) { return try_Count(grid, count, q, start, readQuarters, readStart, interfaceType); };
    const auto is = [&](uint64_t q, countLevel level) { return trial(q).level == level; };
    if (wanted == countLevel::high)
    {
        uint64_t q = 1;
        while (q < MOST_GROWTH && trial(q).fits && !is(q, countLevel::high))
        {
            q *= 2;
        }
        if (is(q, countLevel::high))
        {
            uint64_t below = q / 2; // not high, or 0
            while (q - below > 1)
            {
                const uint64_t mid = below + (q - below) / 2;
                (is(mid, countLevel::high) ? q : below) = mid;
            }
            const uint64_t tried = draw.between(q, 2 * q);
            return is(tried, countLevel::high) ? tried : q;
        }
        wanted = countLevel::low;
    }
    if (wanted == countLevel::quiet || !is(1, countLevel::low))
    {
        return 0;
    }
    uint64_t most = 1;
    while (most < MOST_GROWTH && is(most * 2, countLevel::low))
    {
        most *= 2;
    }
    uint64_t above = most * 2; // not low
    while (above - most > 1)
    {
        const uint64_t mid = most + (above - most) / 2;
        (is(mid, countLevel::low) ? most : above) = mid;
    }
    return draw.between(1, most);
}

countLevel draw_Wanted(sim::splitMix64& draw, logClass wantedClass)
{
    const uint64_t d = draw.below(10);
    if (wantedClass == logClass::half)
    {
        return d < 3 ? countLevel::quiet : countLevel::low;
    }
    return d < 2 ? countLevel::quiet : d < 4 ? countLevel::low : countLevel::high;
}

const char* LEVEL_NAMES[] = {"quiet", "low", "high"};

// Writes every count into the frames (newest first).
void write_Counts(std::vector<frameValues>& frames, const std::vector<steadyCount>& counts,
                  const std::vector<std::vector<uint64_t>>& values)
{
    for (size_t c = 0; c < counts.size(); ++c)
    {
        for (size_t f = 0; f < frames.size(); ++f)
        {
            sm2_generator::set_Count_Value(counts[c].count, frames[f], values[c][f]);
        }
    }
}

// Attribute 188's slow timeouts stand still, below its total.
void write_Slow_Timeouts(std::vector<frameValues>& frames, uint64_t over5, uint64_t over7)
{
    for (frameValues& f : frames)
    {
        sm2_generator::set_Count_Value(generatedCount::commandTimeoutsOver5s, f, over5);
        sm2_generator::set_Count_Value(generatedCount::commandTimeoutsOver7s, f, over7);
    }
}

logClass class_Of(const std::vector<metricReading>& readings, bool checked)
{
    bool high = false;
    for (const metricReading& r : readings)
    {
        checked = checked && r.level.has_value();
        high = high || r.level == countLevel::high;
    }
    return !checked ? logClass::unchecked : high ? logClass::twice : logClass::half;
}

// Frames (newest first) a variant's pattern names.
std::vector<size_t> pattern_Frames(sim::splitMix64& draw, size_t pattern, const frameGrid& grid, std::string& what)
{
    const size_t n = grid.frames();
    const sm2_oracle::windows& w = grid.windows;
    std::vector<size_t> frames;
    const auto run = [&](size_t from, size_t length) {
        for (size_t f = from; f < from + length && f < n; ++f)
        {
            frames.push_back(f);
        }
    };
    const sm2_oracle::window* windows[] = {&w.shortWindow, &w.dayWindow, &w.longWindow};
    const char* windowNames[] = {"e12", "e24", "e60"};
    const size_t pick = static_cast<size_t>(draw.below(3));
    const sm2_oracle::window& win = *windows[pick];
    std::ostringstream text;
    switch (pattern)
    {
    case 0:
    {
        const size_t f = static_cast<size_t>(draw.below(n));
        run(f, 1);
        text << "frame " << f;
        break;
    }
    case 1:
    {
        const size_t from = static_cast<size_t>(draw.below(n));
        const size_t length = static_cast<size_t>(draw.between(1, n - from));
        run(from, length);
        text << "frames " << from << " to " << from + length - 1;
        break;
    }
    case 2:
    {
        const size_t length = static_cast<size_t>(draw.between(1, win.endFrame + 1));
        run(win.endFrame + 1 - length, length);
        text << "frames " << win.endFrame + 1 - length << " to " << win.endFrame << ", ending at " << windowNames[pick];
        break;
    }
    case 3:
    {
        const size_t from = win.reachFrame.value_or(win.endFrame);
        const size_t length = static_cast<size_t>(draw.between(1, n - from));
        run(from, length);
        text << "frames " << from << " to " << from + length - 1 << ", from " << windowNames[pick] << "'s reach";
        break;
    }
    case 4:
    {
        const size_t length = static_cast<size_t>(draw.between(1, n));
        run(0, length);
        text << "the newest " << length << " frames";
        break;
    }
    case 5:
    {
        const size_t kept = static_cast<size_t>(draw.below(n));
        for (size_t f = 0; f < n; ++f)
        {
            if (f != kept)
            {
                frames.push_back(f);
            }
        }
        text << "every frame but " << kept;
        break;
    }
    case 6:
        run(0, n);
        text << "every frame";
        break;
    case 7:
        run(2, n);
        text << "every frame but the newest two";
        break;
    case 8:
    {
        const size_t first = static_cast<size_t>(draw.below(2));
        for (size_t f = first; f < n; f += 2)
        {
            frames.push_back(f);
        }
        text << "every other frame from " << first;
        break;
    }
    default:
        text << "frames";
        for (size_t f = 0; f < n; ++f)
        {
            if (draw.chance(1, 3))
            {
                frames.push_back(f);
                text << " " << f;
            }
        }
        break;
    }
    what = text.str();
    return frames;
}
constexpr size_t PATTERNS = 10;

// Now and then the running totals a window's rate reads jump by a burst of
// events between two frames beyond the reach of every window that reads
// them (orvik's reach frame of its window, bellacrin_qovr's frame 12 or 60),
// often just past it: the burst must never enter a rate, whatever
// placeholders leave a window's oldest holder taking its change against a
// frame past the reach.
void draw_Burst(sim::splitMix64& draw, const frameGrid& grid, steadyLog& g, std::vector<std::vector<uint64_t>>& values,
                std::ostringstream& what)
{
    const size_t n = grid.frames();
    if (!draw.chance(3, 4))
    {
        return;
    }
    for (size_t c = 0; c < g.counts.size(); ++c)
    {
        const orvikRule* rule = orvik_Rule_Of(g.counts[c].count, g.interfaceType);
        if (rule == nullptr || rule->how != reading::rate || !is_Running(rule->count) || g.counts[c].perStep == 0)
        {
            continue;
        }
        const bool shortWindow = rule->window == windowName::shortWindow;
        size_t beyond = window_Named(grid.windows, rule->window).reachFrame.value_or(n);
        if (g.interfaceType == ATA)
        {
            beyond = std::max<size_t>(beyond, shortWindow ? 12 : 60);
        }
        if (beyond + 1 >= n)
        {
            continue;
        }
        // The burst falls between frame `at` and the next older one.
        const auto at = draw.chance(1, 2) ? beyond : static_cast<size_t>(draw.between(beyond, n - 2));
        std::vector<uint64_t> burst = values[c];
        const uint64_t events = draw.between(1000, 100000);
        for (size_t f = 0; f <= at; ++f)
        {
            burst[f] += events;
        }
        if (within_Ceiling(rule->count, burst))
        {
            values[c] = std::move(burst);
            g.burst = true;
            what << "; a burst of " << events << " " << mapping_Of(rule->count).name << " after frame " << at + 1;
        }
    }
}
} // namespace

const char* metric_Name(steadyMetric metric)
{
    constexpr const char* NAMES[] = {"crc", "shocks", "write faults", "resets", "retired sectors",
                                     "pending sectors", "IOEDC", "workload", "G-list", "command timeouts"};
    return NAMES[static_cast<size_t>(metric)];
}

const char* class_Name(logClass c)
{
    constexpr const char* NAMES[] = {"unchecked", "half", "twice"};
    return NAMES[static_cast<size_t>(c)];
}

steadyLog generate_Steady_Log(uint64_t seed)
{
    sim::splitMix64 draw(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL);
    steadyLog g;
    g.seed = seed;
    g.interfaceType = draw.chance(1, 3) ? SAS : ATA;
    drawnFrames d = draw_Frames(draw, g.interfaceType);
    g.stepCentihours = d.grid.step;
    g.wholeHours = d.grid.step % 100 == 0;
    d.grid.windows = *sm2_oracle::find_Windows(sm2_generator::frame_Times(d.frames));
    draw_Readings(draw, d.frames);
    std::ostringstream what;
    what << d.what;
    draw_Summary_Frames(draw, d.frames, what);
    const logClass wantedClass = draw.chance(1, 2) ? logClass::half : logClass::twice;
    what << "; drawn " << class_Name(wantedClass) << " for orvik; counts:";

    // Every count of the interface; the workload's sectors read go with the
    // sectors written.
    std::vector<std::vector<uint64_t>> values;
    const uint64_t readQuarters = draw.below(5);
    const uint64_t readStart = draw.below(spec_Of(generatedCount::sectorsRead).startMost + 1);
    for (const countSpec& spec : COUNT_SPECS)
    {
        if (!rule_Fits(spec.interfaceType, g.interfaceType) || spec.count == generatedCount::sectorsRead)
        {
            continue;
        }
        steadyCount c{spec.count};
        c.start = is_Running(spec.count) ? draw.below(spec.startMost + 1) : 0;
        const orvikRule* rule = orvik_Rule_Of(spec.count, g.interfaceType);
        c.drawn = rule != nullptr ? draw_Wanted(draw, wantedClass)
                                  : (draw.chance(1, 2) ? countLevel::low : countLevel::quiet);
        c.perStep = draw_Growth(draw, d.grid, spec.count, c.drawn, c.start, readQuarters, readStart, g.interfaceType);
        countTrial t = try_Count(d.grid, spec.count, c.perStep, c.start, readQuarters, readStart, g.interfaceType);
        if (!t.level.has_value())
        {
            c.perStep = 0;
            t = try_Count(d.grid, spec.count, 0, c.start, readQuarters, readStart, g.interfaceType);
        }
        c.drawn = t.level.value_or(countLevel::quiet);
        c.perHour = static_cast<double>(c.perStep) * 100.0 / static_cast<double>(d.grid.step);
        what << " " << mapping_Of(c.count).name << " " << LEVEL_NAMES[static_cast<size_t>(c.drawn)] << " (" << c.perHour
             << "/h)";
        g.counts.push_back(c);
        values.push_back(t.values);
        if (spec.count == generatedCount::sectorsWritten)
        {
            steadyCount r{generatedCount::sectorsRead, read_Per_Step(c.perStep, readQuarters), readStart, c.drawn};
            r.perHour = static_cast<double>(r.perStep) * 100.0 / static_cast<double>(d.grid.step);
            what << " " << mapping_Of(r.count).name << " (" << r.perHour << "/h)";
            g.counts.push_back(r);
            values.push_back(t.beside);
        }
    }
    draw_Burst(draw, d.grid, g, values, what);
    write_Counts(d.frames, g.counts, values);
    if (g.interfaceType == ATA)
    {
        const uint64_t total = values_For(g, values, generatedCount::commandTimeouts).back();
        const uint64_t over5 = std::min<uint64_t>(total, draw.below(20));
        write_Slow_Timeouts(d.frames, over5, std::min<uint64_t>(over5, draw.below(10)));
    }

    // Each program's readings of the log as drawn.
    const auto count_Of = [&g](generatedCount count) -> const steadyCount* {
        const auto c = std::find_if(g.counts.begin(), g.counts.end(), [count](const steadyCount& s) { return s.count == count; });
        return c == g.counts.end() ? nullptr : &*c;
    };
    const auto still = [&](generatedCount count) { return count_Of(count) == nullptr || count_Of(count)->perStep == 0; };
    const auto per_Hour = [&](generatedCount count) { return count_Of(count) == nullptr ? 0.0 : count_Of(count)->perHour; };
    for (const orvikRule& rule : ORVIK_RULES)
    {
        if (!rule_Fits(rule.interfaceType, g.interfaceType))
        {
            continue;
        }
        const bool workload = rule.how == reading::workload;
        const std::vector<uint64_t> beside =
            workload ? values_For(g, values, generatedCount::sectorsRead) : std::vector<uint64_t>{};
        const orvikFigure f = orvik_Figure(rule, d.grid, values_For(g, values, rule.count), beside,
                                           still(rule.count) && (!workload || still(generatedCount::sectorsRead)));
        g.orvikReadings.push_back({rule.metric, f.level, f.figure,
                                   per_Hour(rule.count) + (workload ? per_Hour(generatedCount::sectorsRead) : 0.0)});
    }
    g.orvik = class_Of(g.orvikReadings, true);
    if (g.interfaceType == ATA)
    {
        const bool qovrReads = g.wholeHours && d.frames.size() >= 3;
        for (const qovrRule& rule : QOVR_RULES)
        {
            double figure = 0.0;
            const std::optional<countLevel> level =
                qovrReads ? qovr_Level(rule, d.grid, values_For(g, values, rule.count), still(rule.count), figure)
                          : std::nullopt;
            g.qovrReadings.push_back({rule.metric, level, figure, per_Hour(rule.count)});
        }
        g.qovr = class_Of(g.qovrReadings, qovrReads);
    }
    what << "; orvik " << class_Name(g.orvik) << ", bellacrin_qovr " << class_Name(g.qovr);

    // The placeholders: every pattern once, then a few drawn again.
    std::vector<generatedCount> placed;
    std::vector<generatedCount> hot;
    for (const steadyCount& c : g.counts)
    {
        placed.push_back(c.count);
        if (c.drawn == countLevel::high)
        {
            hot.push_back(c.count);
        }
    }
    for (size_t k = 0; k < PATTERNS + 4; ++k)
    {
        placeholderVariant v;
        const size_t pattern = k < PATTERNS ? k : static_cast<size_t>(draw.below(PATTERNS));
        std::string where;
        v.frames = pattern_Frames(draw, pattern, d.grid, where);
        const uint64_t which = draw.below(4);
        if (which < 2)
        {
            const std::vector<generatedCount>& from = !hot.empty() && draw.chance(2, 3) ? hot : placed;
            v.counts.push_back(from[static_cast<size_t>(draw.below(from.size()))]);
        }
        else if (which == 2)
        {
            v.counts = placed;
        }
        else
        {
            for (generatedCount c : placed)
            {
                if (draw.chance(1, 2))
                {
                    v.counts.push_back(c);
                }
            }
        }
        v.what = where;
        g.variants.push_back(std::move(v));
    }
    g.log.frames = std::move(d.frames);
    if (g.interfaceType == ATA)
    {
        g.log.attributes = sm2_generator::healthy_Smart_Attributes();
    }
    g.drawn = what.str();
    return g;
}

namespace
{
// Whether each frame (newest first) holds the count under the variant.
std::vector<bool> holding(const steadyLog& g, const placeholderVariant& v, generatedCount count)
{
    std::vector<bool> held;
    const bool spoiled = std::find(v.counts.begin(), v.counts.end(), count) != v.counts.end();
    for (size_t f = 0; f < g.log.frames.size(); ++f)
    {
        held.push_back(sm2_generator::frame_Places(count, g.log.frames[f]) &&
                       !(spoiled && std::find(v.frames.begin(), v.frames.end(), f) != v.frames.end()));
    }
    return held;
}

// Some record of frames 0 .. end holding the count whose nearest older
// holder lies at or newer than `reach`.
bool delta_Within(const std::vector<bool>& held, size_t end, size_t reach)
{
    for (size_t f = 0; f <= end; ++f)
    {
        if (!held[f])
        {
            continue;
        }
        for (size_t j = f + 1; j < held.size() && j <= reach; ++j)
        {
            if (held[j])
            {
                return true;
            }
        }
    }
    return false;
}

// Some frame of from .. to but the log's oldest holding the count.
bool held_Within(const std::vector<bool>& held, size_t from, size_t to)
{
    for (size_t f = from; f <= to && f + 1 < held.size(); ++f)
    {
        if (held[f])
        {
            return true;
        }
    }
    return false;
}

size_t held_Count(const std::vector<bool>& held, size_t from, size_t to)
{
    size_t n = 0;
    for (size_t f = from; f <= to && f < held.size(); ++f)
    {
        n += held[f] ? 1 : 0;
    }
    return n;
}

bool orvik_Reads(const orvikRule& rule, const sm2_oracle::windows& w, const std::vector<bool>& held)
{
    const sm2_oracle::window& win = window_Named(w, rule.window);
    const size_t last = held.size() - 1;
    switch (rule.how)
    {
    case reading::rate:
    case reading::wholeSum:
        return is_Running(rule.count) ? delta_Within(held, win.endFrame, win.reachFrame.value_or(win.endFrame))
                                      : held_Within(held, 0, rule.how == reading::rate ? win.endFrame : last);
    case reading::dayGrowth:
    case reading::workload: return held_Count(held, 0, win.endFrame) >= 2;
    case reading::newestOnly: return held_Within(held, 0, last);
    }
    return true;
}

bool qovr_Reads(const qovrRule& rule, const std::vector<bool>& held)
{
    const size_t d = sm2_oracle::qovr_Window_End(rule.frames, held.size());
    if (held.size() < 3)
    {
        return true;
    }
    // A running total's latest change is frame 1's count less the nearest
    // older one's: none (0) where frame 1 holds none.
    return is_Running(rule.count) ? held_Count(held, 1, d) >= 2 && held[1] : held[1];
}
} // namespace

std::vector<generatedCount> unread_Counts(const steadyLog& g, const placeholderVariant& v, eProgram program)
{
    std::vector<generatedCount> unread;
    if (program == eProgram::orvik)
    {
        const std::optional<sm2_oracle::windows> w = sm2_oracle::find_Windows(sm2_generator::frame_Times(g.log.frames));
        for (const orvikRule& rule : ORVIK_RULES)
        {
            if (!rule_Fits(rule.interfaceType, g.interfaceType) || !w)
            {
                continue;
            }
            // The workload is read only where both its counts are.
            const bool workload = rule.how == reading::workload;
            if (!orvik_Reads(rule, *w, holding(g, v, rule.count)) ||
                (workload && !orvik_Reads(rule, *w, holding(g, v, generatedCount::sectorsRead))))
            {
                unread.push_back(rule.count);
                if (workload)
                {
                    unread.push_back(generatedCount::sectorsRead);
                }
            }
        }
        return unread;
    }
    if (g.interfaceType != ATA)
    {
        return unread;
    }
    for (const qovrRule& rule : QOVR_RULES)
    {
        if (!qovr_Reads(rule, holding(g, v, rule.count)))
        {
            unread.push_back(rule.count);
        }
    }
    return unread;
}

sm2_builder::logValues quiet_Counts(const steadyLog& g, std::span<const generatedCount> counts)
{
    sm2_builder::logValues log = g.log;
    for (generatedCount count : counts)
    {
        const auto c = std::find_if(g.counts.begin(), g.counts.end(), [count](const steadyCount& s) { return s.count == count; });
        const uint64_t still = c != g.counts.end() && is_Running(count) ? c->start : 0;
        for (frameValues& frame : log.frames)
        {
            sm2_generator::set_Count_Value(count, frame, still);
        }
    }
    return log;
}

sm2_builder::logValues with_Placeholders(const steadyLog& g, const placeholderVariant& v, sim::splitMix64& draw)
{
    sm2_builder::logValues log = g.log;
    for (generatedCount count : v.counts)
    {
        for (size_t f : v.frames)
        {
            if (sm2_generator::frame_Places(count, log.frames[f]))
            {
                sm2_generator::put_Placeholder(count, log.frames[f], draw);
            }
        }
    }
    return log;
}

std::string variant_Text(const placeholderVariant& v)
{
    std::ostringstream text;
    text << "placeholders in";
    for (size_t i = 0; i < v.counts.size(); ++i)
    {
        text << (i == 0 ? " " : ", ") << mapping_Of(v.counts[i]).name;
    }
    text << " at " << v.what;
    return text.str();
}

std::string steadyLog::description() const
{
    std::ostringstream text;
    text << "seed " << seed << ": " << drawn << "\n  orvik reads:";
    const auto show = [&text](const metricReading& r) {
        text << " " << metric_Name(r.metric) << " "
             << (r.level ? LEVEL_NAMES[static_cast<size_t>(*r.level)] : "neither low nor high") << " (" << r.figure
             << ")";
    };
    std::for_each(orvikReadings.begin(), orvikReadings.end(), show);
    if (!qovrReadings.empty())
    {
        text << "\n  bellacrin_qovr reads:";
        std::for_each(qovrReadings.begin(), qovrReadings.end(), show);
    }
    text << "\n  frames (hours):";
    for (const frameValues& f : log.frames)
    {
        text << " " << sm2_generator::frame_Record_Hours(f);
    }
    text << "\n";
    return text.str();
}
} // namespace sm2_steady
