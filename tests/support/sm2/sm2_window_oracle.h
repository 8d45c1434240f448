// Test support: the windows of the SM2 health grading worked out from the
// frames' hours alone, as the grading's rules lay them down - the oracle the
// generated-log rules judge the programs by, written apart from the product.
//
// orvik's windows. The frames are taken newest first. A frame is timed when
// the analysis can place its hours; every record is a timed frame (a timed
// frame may give no record). Over the records i = 0 .. n - 1, with a = the
// span of record i (the newest record's hours less record i's, each as the
// record keeps them, a float) and a span below 0.001 adjusted by + 1.0:
//   short: at i = 11, or at the last record when that comes first, e12 = i
//          and its hours the adjusted a (once);
//   day:   when a >= 25 and the day hours are still below 24, e24 = i - 1 and
//          its hours the adjusted span of record i - 1; otherwise, at the last
//          record, when the day hours are still below 24, e24 = i and its
//          hours the adjusted a;
//   long:  at i = 59 and at the last record, e60 = i and its hours the
//          adjusted a; the pass ends when those hours exceed 25.
// A sum of the whole log (the command timeouts) ends at the last record. A
// window's reach frame R is the timed frame next older than its end record,
// where there is one: the frame its oldest delta is taken against.
//
// bellacrin_qovr's windows are frames 1 .. d of the log in its own order
// (frame 0 the first frame, which no count reads), d = min(n, frames - 1)
// for n = 12 and n = 60 frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sm2_oracle
{
// A frame as the windows see it, newest first.
struct frameTime
{
    bool timed = true;   // its hours can be placed
    bool record = true;  // a timed frame that gives a record (the factory's frames give none)
    double hours = 0.0;  // power-on hours as the frame gives them
};

// One window: its end record, the frame of that record, its hours (the
// adjusted span of the end record) and its reach frame.
struct window
{
    size_t end = 0;                   // record index
    size_t endFrame = 0;              // frame index of that record
    double hours = 0.0;               // W
    std::optional<size_t> reachFrame; // R (frame index); none past the oldest timed frame
    // T: the newest record's hours less R's, or the span of the end record without R.
    double reachHours = 0.0;
};

struct windows
{
    std::vector<size_t> records; // frame index of each record, newest first
    window shortWindow;          // e12
    window dayWindow;            // e24
    window longWindow;           // e60
    window wholeLog;             // the last record
    // The hours of record i as the record keeps them (a float).
    std::vector<float> recordHours;
};

// The windows of frames given newest first; none without two records.
std::optional<windows> find_Windows(std::span<const frameTime> framesNewestFirst);

// The frame indexes a window's records stand at (0 .. end), newest first.
std::vector<size_t> window_Frames(const windows& w, const window& of);

// bellacrin_qovr's last frame of a window of n frames over a log of `frames`.
size_t qovr_Window_End(size_t n, size_t frames);
} // namespace sm2_oracle
