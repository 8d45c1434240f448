// Shared pieces of the report printer tests: the two sample trees, a tree
// handle that releases itself, and file helpers.
#pragma once

#include "tessaly_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace report_test
{
struct tree_Delete
{
    void operator()(jsonTreeNode *node) const { json_Node_Delete(node); }
};
using tree = std::unique_ptr<jsonTreeNode, tree_Delete>;

inline tree parse(const std::string &text)
{
    tree root(json_Text_Parse(text.c_str()));
    EXPECT_NE(root, nullptr) << text;
    return root;
}

inline std::string read_File(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool file_Exists(const std::string &path)
{
    return std::ifstream(path).good();
}

// A drive-health tree: a serial number, a nested object with a numbered head
// item and an empty object, a number array with a negative value, a string
// array and a bool.
inline const char *const HEALTH_TREE = R"j({
    "Serial Number": "ZX12",
    "Head Data": {
        "Head 1 Write Count": 12,
        "Status": "Good",
        "Reserved": {},
        "Temp (C) - max": -3
    },
    "Readings": [5, -1],
    "Notes": ["p", "q"],
    "Passed": true
})j";

// A FARM tree of copy 0: drive information (two heads, a 64-bit capacity,
// hexadecimal and depop items, a text with a comma), error information with
// one flash entry and one retry entry, three per-head items and the
// telemetry section.
inline const char *const FARM_TREE = R"j({
    "Drive Information From Farm Log copy 0": {
        "Serial Number": "ZA1B2C3D",
        "Number of heads": 2,
        "Device Interface": "SATA",
        "Device Capacity in Sectors": 7814037168,
        "ATA Security State (ID Word 128)": "0x0021",
        "Has Drive been Depopped": false,
        "Firmware Rev": "SN03,X"
    },
    "Error Information Log From Farm Log copy 0": {
        "Number of Reallocated Sectors": 3,
        "Flash LED Event 0": [1234, 5],
        "Read Write Retry 1": [2, 7, 1, 4]
    },
    "Head Information From Farm Log copy 0": {
        "MR Head Resistance by Head 0": 510,
        "MR Head Resistance by Head 1": 498,
        "DOS Write Refresh Count for Head 1": 9
    },
    "Telemetry": {
        "RUN_ID": "R7"
    }
})j";
} // namespace report_test
