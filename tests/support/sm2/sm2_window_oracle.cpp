/*
 * Derives the grading windows from frame hours alone. find_Windows reduces the frames to records,
 * then picks the ends of the short, day and long windows in one pass. window_At completes each end
 * with its reach frame and reach hours. window_Frames maps a window back to frame indexes, while
 * qovr_Window_End needs only two counts.
 */
#include "sm2_window_oracle.h"

#include <algorithm>

namespace sm2_oracle
{
namespace
{
constexpr size_t SHORT_LAST = 11;
constexpr size_t LONG_LAST = 59;
constexpr double DAY_HOURS = 24.0;
constexpr double DAY_GAP = 25.0;
constexpr double LONG_HOURS = 25.0;

// Two records at the same hour give 1.0 instead of 0, so a rate can still be divided by the
// result.
double adjusted(double span) { return span < 0.001 ? span + 1.0 : span; }

// The window ending at record `end`: its frame, hours and reach.
window window_At(std::span<const frameTime> frames, const windows& w, size_t end, double hours)
{
    window out;
    out.end = end;
    out.endFrame = w.records[end];
    out.hours = hours;
    // A timed frame that gave no record also qualifies, so the reach can fall on a frame absent
    // from w.records.
    for (size_t f = out.endFrame + 1; f < frames.size(); ++f)
    {
        if (frames[f].timed)
        {
            out.reachFrame = f;
            break;
        }
    }
    const double newest = w.recordHours.front();
    out.reachHours = out.reachFrame ? newest - static_cast<double>(static_cast<float>(frames[*out.reachFrame].hours))
                                    : newest - static_cast<double>(w.recordHours[end]);
    return out;
}
} // namespace

std::optional<windows> find_Windows(std::span<const frameTime> framesNewestFirst)
{
    windows w;
    for (size_t f = 0; f < framesNewestFirst.size(); ++f)
    {
        if (framesNewestFirst[f].timed && framesNewestFirst[f].record)
        {
            w.records.push_back(f);
            w.recordHours.push_back(static_cast<float>(framesNewestFirst[f].hours));
        }
    }
    const size_t n = w.records.size();
    if (n < 2)
    {
        return std::nullopt;
    }
    const auto span = [&w](size_t i) {
        return static_cast<double>(w.recordHours[0]) - static_cast<double>(w.recordHours[i]);
    };
    std::optional<std::pair<size_t, double>> shortEnd;
    std::pair<size_t, double> dayEnd{0, 0.0};
    std::pair<size_t, double> longEnd{0, 0.0};
    for (size_t i = 0; i < n; ++i)
    {
        const double a = span(i);
        const bool last = i + 1 == n;
        if (!shortEnd && (i == SHORT_LAST || last))
        {
            shortEnd = {i, adjusted(a)};
        }
        // Repeats while the day hours stay below 24: spans 0, 10, 30, 40 first give record 1 with
        // 10 hours, then record 2 with 30.
        if (i > 0 && a >= DAY_GAP && dayEnd.second < DAY_HOURS)
        {
            dayEnd = {i - 1, adjusted(span(i - 1))};
        }
        else if (last && dayEnd.second < DAY_HOURS)
        {
            dayEnd = {i, adjusted(a)};
        }
        if (i == LONG_LAST || last)
        {
            longEnd = {i, adjusted(a)};
            // Sixty records within 25 hours do not end the pass; the last record then replaces
            // index 59.
            if (longEnd.second > LONG_HOURS)
            {
                break;
            }
        }
    }
    w.shortWindow = window_At(framesNewestFirst, w, shortEnd->first, shortEnd->second);
    w.dayWindow = window_At(framesNewestFirst, w, dayEnd.first, dayEnd.second);
    w.longWindow = window_At(framesNewestFirst, w, longEnd.first, longEnd.second);
    w.wholeLog = window_At(framesNewestFirst, w, n - 1, adjusted(span(n - 1)));
    return w;
}

std::vector<size_t> window_Frames(const windows& w, const window& of)
{
    return {w.records.begin(), w.records.begin() + static_cast<std::ptrdiff_t>(of.end + 1)};
}

// With 8 frames a 12-frame window ends at 7; the early 0 keeps frames - 1 from wrapping on an
// empty log.
size_t qovr_Window_End(size_t n, size_t frames) { return frames < 2 ? 0 : std::min(n, frames - 1); }
} // namespace sm2_oracle
