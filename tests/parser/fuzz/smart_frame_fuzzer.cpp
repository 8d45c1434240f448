// libFuzzer target over the SM2 frame parse. Input: one byte choosing the
// frame version, one byte of interface type, then the raw frame bytes (any
// length: the parse must never read past them).
#include <cstddef>
#include <cstdint>
#include <vector>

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
    uint16_t version = VERSIONS[data[0] % (sizeof(VERSIONS) / sizeof(VERSIONS[0]))];
    uint8_t interfaceType = data[1];
    // A private copy of exactly the frame bytes, so that an over-read is caught.
    std::vector<uint8_t> frame(data + 2, data + size);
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
