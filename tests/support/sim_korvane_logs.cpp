#include "sim_korvane_logs.h"

#include <algorithm>

namespace sim
{
namespace
{
constexpr size_t SECTOR = 512;

void set_Sector_Checksum(Bytes& sector)
{
    uint8_t sum = 0;
    for (size_t index = 0; index + 1 < SECTOR; ++index)
    {
        sum = static_cast<uint8_t>(sum + sector[index]);
    }
    sector[SECTOR - 1] = static_cast<uint8_t>(0 - sum);
}
} // namespace

Bytes smart_Data_Sector(const std::vector<sm2_builder::attributeValues>& attributes, uint8_t offlineCapability)
{
    sm2_builder::byteWriter w(SECTOR);
    w.le16(0, 0x0010);
    for (size_t k = 0; k < attributes.size() && k < 30; ++k)
    {
        sm2_builder::write_Attribute_Entry(w, 2 + 12 * k, attributes[k]);
    }
    w.u8(367, offlineCapability);
    Bytes sector = w.data();
    set_Sector_Checksum(sector);
    return sector;
}

Bytes smart_Threshold_Sector(const std::vector<sm2_builder::attributeValues>& attributes)
{
    sm2_builder::byteWriter w(SECTOR);
    w.le16(0, 0x0010);
    for (size_t k = 0; k < attributes.size() && k < 30; ++k)
    {
        w.u8(2 + 12 * k, attributes[k].id);
        w.u8(3 + 12 * k, attributes[k].threshold);
    }
    Bytes sector = w.data();
    set_Sector_Checksum(sector);
    return sector;
}

Bytes frame_Log(const std::vector<sm2_builder::frameValues>& frames)
{
    Bytes log;
    for (const sm2_builder::frameValues& values : frames)
    {
        Bytes frame = sm2_builder::build_Frame(values);
        const size_t size = sm2_builder::frame_Size(values.version);
        frame.resize(std::max(size, frame.size()), 0);
        log.insert(log.end(), frame.begin(), frame.end());
    }
    log.resize((log.size() + SECTOR - 1) / SECTOR * SECTOR, 0);
    return log;
}

void add_Korvane_Logs(SimDriveSpec& spec, const korvaneLogs& logs)
{
    spec.smartData = smart_Data_Sector(logs.attributes);
    spec.smartThresholds = smart_Threshold_Sector(logs.attributes);
    spec.ataLogs.erase(0xA2);
    spec.ataLogs.erase(0xA1);
    if (!logs.a2Frames.empty())
    {
        spec.ataLogs[0xA2] = frame_Log(logs.a2Frames);
    }
    if (!logs.a1Frames.empty())
    {
        spec.ataLogs[0xA1] = frame_Log(logs.a1Frames);
    }
}

Bytes vendor_Identify_Date_Page(const std::string& date)
{
    Bytes page(SECTOR, 0);
    std::fill(page.begin() + 208, page.begin() + 216, static_cast<uint8_t>(' '));
    std::copy_n(date.begin(), std::min<size_t>(date.size(), 8), page.begin() + 208);
    return page;
}
} // namespace sim
