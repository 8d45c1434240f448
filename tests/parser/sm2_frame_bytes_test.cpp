// Turning runs of drive-order fields of a record into host order: every
// whole field of a run that lies inside the record, and no byte past it.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sm2_frame_bytes.h"

using namespace tessaly_parser;

TEST(SwapRecordFields, EveryWholeFieldOfEachRunInsideTheRecord)
{
    struct row
    {
        const char* what;
        size_t recordLength;
        std::vector<fieldRun> runs;
        std::vector<uint8_t> expected; // the record started as bytes 0, 1, 2, ...
    };
    const row rows[] = {
        {"five 16-bit fields", 12, {{0, 9, 2}}, {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 10, 11}},
        {"a 32-bit and a 64-bit field", 12, {{0, 3, 4}, {4, 11, 8}}, {3, 2, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4}},
        {"the last 16-bit field ends with the record", 10, {{0, 9, 2}}, {1, 0, 3, 2, 5, 4, 7, 6, 9, 8}},
        {"the last 16-bit field runs past the record", 9, {{0, 9, 2}}, {1, 0, 3, 2, 5, 4, 7, 6, 8}},
        {"a 64-bit field one byte past the record", 11, {{4, 11, 8}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a run that ends inside its last field", 12, {{0, 6, 4}}, {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const row& r : rows)
    {
        std::vector<uint8_t> record(r.recordLength);
        std::iota(record.begin(), record.end(), uint8_t{0});
        swap_Record_Fields(record.data(), record.size(), r.runs);
        EXPECT_EQ(record, r.expected) << r.what;
    }
}
