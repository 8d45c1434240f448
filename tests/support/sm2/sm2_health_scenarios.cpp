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
        const uint32_t back = static_cast<uint32_t>(frames - 1 - k);
        log.frames.push_back(healthy_Frame(interfaceType, newestHours > back ? newestHours - back : 0));
    }
    return log;
}
} // namespace

logValues healthy_SATA_Log(size_t frames, uint32_t newestHours) { return healthy_Log(8, frames, newestHours); }

logValues healthy_SAS_Log(size_t frames, uint32_t newestHours) { return healthy_Log(4, frames, newestHours); }

frameValues& frame_Hours_Back(logValues& log, size_t hoursBack)
{
    return log.frames[log.frames.size() - 1 - std::min(hoursBack, log.frames.size() - 1)];
}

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

void grow_Counter(logValues& log, uint8_t id, uint64_t perFrame)
{
    for (size_t k = 0; k < log.frames.size(); ++k)
    {
        attribute(log.frames[k].attributes, id).raw = perFrame * k;
    }
}
} // namespace sm2_builder
