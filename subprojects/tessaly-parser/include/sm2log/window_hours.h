// The hours a window's change was read across. A window of frames divides
// the change of a count over it by its hours. Where frames without the count
// leave part of the window unread, the change is what the frames that hold
// it give, and the hours are the window's own in the share of its reach
// that change was read across:
//
//   window hours x (reach hours - unread hours) / reach hours
//
// The reach hours are the span the window's change is read across when every
// frame holds the count (for a sum of deltas: from the newest record to the
// frame the oldest delta is taken against); the unread hours are the part of
// that span no held count covers. With nothing unread the result is the
// window's hours exactly, so a log whose frames all hold their counts gives
// the figures it always gave; a count that grows at the same rate per hour
// gives the same rate whichever frames lack it.
#pragma once

namespace tessaly_parser
{
// windowHours: the window's own hours (before any adjustment of a span of
// no hours); reachHours and unreadHours as above. Never below 0.
double window_Read_Hours(double windowHours, double reachHours, double unreadHours);
} // namespace tessaly_parser
