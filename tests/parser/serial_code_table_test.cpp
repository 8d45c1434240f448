/*
 * Checks that a two-character code finds its pair of values. Rows come from add_Code or from the
 * compiled-in set loaded by fill_Table, and get_Code_Values returns the result through two output
 * arguments. A code without a row sets both to zero.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "serial_code_table.h"

using namespace tessaly_parser;

TEST(SerialCodeTable, FirstRowOfACodeWinsAndCaseCounts)
{
    CSerialCodeTable table;
    table.add_Code("Q1", 2.42, 8192.0, 19.0);
    table.add_Code("Q1", 3.0, 8192.0, 16.0);
    table.add_Code("ZZ", 10.0, 1000.0, 10.0);
    // -1 is no valid result, so a lookup that leaves its outputs alone is noticed.
    double rv = -1;
    double pzt = -1;
    table.get_Code_Values("Q1", rv, pzt);
    EXPECT_DOUBLE_EQ(rv, 2.42);
    // The second output is the product of the last two columns, 8192 * 19 = 155648.
    EXPECT_DOUBLE_EQ(pzt, 8192.0 * 19.0);
    for (const char* key : {"q1", "Q", "Q1X", "AB"})
    {
        table.get_Code_Values(key, rv, pzt);
        EXPECT_EQ(rv, 0.0) << key;
        EXPECT_EQ(pzt, 0.0) << key;
    }
}

TEST(SerialCodeTable, UnfilledTableFindsNothing)
{
    CSerialCodeTable table;
    double rv = -1;
    double pzt = -1;
    table.get_Code_Values("A0", rv, pzt);
    EXPECT_EQ(rv, 0.0);
    EXPECT_EQ(pzt, 0.0);
}

// The shipped rows are the data file, compiled in: every row loads.
TEST(SerialCodeTable, ShippedTableLoadsEveryRowOfTheDataFile)
{
    std::ifstream data(std::string(TESSALY_SOURCE_DIR) + "/subprojects/tessaly-parser/data/serial_codes.txt");
    ASSERT_TRUE(data);
    size_t rows = 0;
    std::string firstCode;
    for (std::string line; std::getline(data, line);)
    {
        // Blank lines and # comments are not rows.
        if (!line.empty() && line[0] != '#')
        {
            ++rows;
            if (firstCode.empty())
            {
                firstCode = line.substr(0, 2);
            }
        }
    }
    CSerialCodeTable table;
    ASSERT_EQ(table.fill_Table(), 0);
    EXPECT_EQ(table.row_Count(), rows);
    double rv = 0;
    double pzt = 0;
    table.get_Code_Values(firstCode, rv, pzt);
    EXPECT_GT(rv, 0.0);
    EXPECT_GT(pzt, 0.0);
}
