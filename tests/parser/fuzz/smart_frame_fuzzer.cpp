// libFuzzer target over the SM2 frame parse and the log page 30h parse.
// Input: one byte choosing the frame version (or, past the versions, log page
// 30h), one byte of interface type, then the raw bytes (any length: the
// parsers must never read past them).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scsi_log_page_30.h"
#include "smart_frame.h"

using namespace tessaly_parser;

namespace
{
constexpr uint16_t VERSIONS[] = {0x0F00, 0x0F04, 0x4100, 0x4102, 0x1000, 0x8100, 0x8200, 0x8201, 0x8202,
                                 0x1100, 0x1180, 0x1200, 0x8300, 0x1300, 0x1280, 0x1380, 0x0000};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    constexpr size_t VERSION_COUNT = sizeof(VERSIONS) / sizeof(VERSIONS[0]);
    // A private copy of exactly the input bytes, so that an over-read is caught.
    std::vector<uint8_t> frame(data + 2, data + size);
    if (data[0] % (VERSION_COUNT + 1) == VERSION_COUNT)
    {
        CScsiLogPage30 page(frame.data(), frame.size(), 3);
        page.parse_Log_Page_30();
        volatile uint32_t sum = page.get_Head_Count();
        for (uint16_t code : LOG_PAGE_30_CODES)
        {
            sum = sum + static_cast<uint32_t>(page.parameter(code).size());
        }
        for (const auto& head : page.seek_Heads())
        {
            sum = sum + head.intervalCount;
        }
        return 0;
    }
    uint16_t version = VERSIONS[data[0] % (VERSION_COUNT + 1)];
    uint8_t interfaceType = data[1];
    CSMARTFrame f(frame.data(), frame.size(), interfaceType, version);
    CSMARTFrame copy = f;
    double rv = 0;
    double pzt = 0;
    volatile uint64_t sink = copy.get_Total_LBAs_Read() + copy.get_Sectors_Read_From_Disc() +
                             copy.get_Total_Read_Commands() + copy.get_DOS_Counters_Sum() +
                             copy.get_Serial_Number_Info(&rv, &pzt).size() + copy.get_Firmware_Revision().size() +
                             static_cast<uint64_t>(copy.get_RV_Max_Absolute_Mean());
    for (size_t i = 0; i < 30; ++i)
    {
        sink = sink + copy.get_SMART_Attribute_Record(i).raw;
    }
    (void)sink;
    return 0;
}
