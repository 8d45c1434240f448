#include "window_hours.h"

namespace tessaly_parser
{
double window_Read_Hours(double windowHours, double reachHours, double unreadHours)
{
    // Frames of one hour (or none) leave no share to take: the window's hours.
    if (unreadHours <= 0.0 || reachHours <= 0.0)
    {
        return windowHours;
    }
    const double read = reachHours - unreadHours;
    return read <= 0.0 ? 0.0 : windowHours * read / reachHours;
}
} // namespace tessaly_parser
