// Product classification over model, serial and part-number cases, and the
// product health thresholds.
#include "qovr_classification.h"
#include "qovr_config_file.h"

#include <gtest/gtest.h>

TEST(QovrClassification, ReducedModelAndPartNumber)
{
    // The hyphen splits the text: the reduced model ends before it and the part number starts
    // after it.
    EXPECT_EQ(reduced_Model("ZQ1234AB0001-9XY123"), "ZQ1234AB0001");
    EXPECT_EQ(part_Number_Text("ZQ1234AB0001-9XY123"), "9XY123");
    // Words before the last space are dropped from the reduced model, and without a hyphen there
    // is no part number.
    EXPECT_EQ(reduced_Model("ABC ZQ1234AB0002"), "ZQ1234AB0002");
    EXPECT_EQ(part_Number_Text("ABC ZQ1234AB0002"), "");
    // The part number is cut to six characters, so the eight after the hyphen become "ABCDEF".
    EXPECT_EQ(part_Number_Text("ZQ1-ABCDEFGH"), "ABCDEF");
    // Nothing stands between the space and the hyphen, so the reduced model is empty although the
    // input is not.
    EXPECT_EQ(reduced_Model("ZQ1 -2AB"), "");
    EXPECT_EQ(reduced_Model(""), "");
}

TEST(QovrClassification, SupportAndBrandClasses)
{
    // No stream is passed, so the product indexes in the rows refer to the table a
    // default-constructed ConfigFile holds.
    const ConfigFile config;
    struct
    {
        const char* why;
        const char* model;
        const char* serial;
        bool solidState;
        int16_t product;   // -1: not supported
        // Looked up from the model alone, so a row can be unsupported (-1) because of its part
        // number or serial and still have class 50.
        int nasClass;
    } const cases[] = {
        {"part number confirmed by model", "ZQ4000VN006-3CW101", "ZA1TEST01", false, 0, 50},
        {"serial prefix without part number", "ABC ZQ2000VN004", "ZB2XXXX", false, 1, 50},
        {"two-character part number takes the serial", "ZQ2000VN004-2E", "ZB2XXXX", false, 1, 50},
        {"part number of another product", "ZQ4000VN006-2KV111", "ZA1TEST01", false, -1, 50},
        {"unknown three-character part number", "ZQ4000VN006-ZZZ1", "ZA1TEST01", false, -1, 50},
        {"serial prefix of a product without the model", "ZQ4000VN006", "ZB2XXXX", false, -1, 50},
        {"one-character serial", "ZQ2000VN004", "Z", false, -1, 50},
        {"empty serial", "ZQ2000VN004", "", false, -1, 50},
        {"model is part of a listed model", "ZQ4000VN00-3CW101", "ZA1TEST01", false, -1, -1},
        {"listed model is part of the model", "ZQ4000VN0066-3CW101", "ZA1TEST01", false, -1, -1},
        {"solid state by model only", "ZQ500VN001-2ZH1", "", true, 14, 54},
        {"solid state ignores part and serial", "ZQ999VN001-3CW101", "ZA1TEST01", true, -1, -1},
        {"pro hard drive", "ZQ4000NE0001", "SD1XXXX", false, 3, 51},
        {"pro solid state", "ZQ480NE001", "", true, 16, 55},
        {"empty model", "", "ZA1TEST01", false, -1, -1},
        {"empty reduced model", "ZQ1 -3CW101", "ZA1TEST01", false, -1, -1},
    };
    for (const auto& row : cases)
    {
        // 99 is no row's expected product, so a call that refuses the drive without writing -1 to
        // the output fails the check below.
        int16_t product = 99;
        EXPECT_EQ(is_Supported_Product(config, row.model, row.serial, row.solidState, product), row.product >= 0)
            << row.why;
        EXPECT_EQ(product, row.product) << row.why;
        EXPECT_EQ(get_NAS_Brand_Class(config, row.model), row.nasClass) << row.why;
        // No row uses a surveillance model, so this class has to stay -1 even where the NAS class
        // is found.
        EXPECT_EQ(get_Surveillance_Brand_Class(config, row.model), -1) << row.why;
    }
}

TEST(QovrClassification, ThresholdsOfTheProduct)
{
    ConfigFile config;
    // set_Product_Health_Thresholds takes no configuration argument, so the table is handed over
    // through this global. It points at a local object and has to be cleared before the test
    // returns.
    g_configFile = &config;
    struct
    {
        // Counts when the product is -1: "ZA1X" then gets the values of product 0. The "ZD1X" row
        // expects the same numbers as an unknown prefix because product 3 itself has them, as the
        // row for product 3 shows.
        const char* serial;
        int16_t product;
        qovrHealthThresholds expected;
    } const cases[] = {
        {"", -1, {4000, 2000, 50000, 50000}},
        {"ZZ9X", -1, {4000, 2000, 50000, 50000}},    // no product of that prefix
        {"ZD1X", -1, {4000, 2000, 50000, 50000}},    // prefix of product 3
        {"ZA1X", -1, {3000, 1000, 50, 20}},          // prefix of product 0
        {"", 0, {3000, 1000, 50, 20}},
        {"", 1, {3000, 1000, 50, 20}},
        {"", 2, {4000, 2000, 50, 20}},
        {"", 3, {4000, 2000, 50000, 50000}},
        {"", 18, {4000, 2000, 50, 20}},
        {"", 19, {4000, 2000, 50000, 50000}},        // outside the table, no serial
    };
    for (const auto& row : cases)
    {
        // Starts each row from fresh values, so a call that sets nothing cannot pass on what the
        // previous row left behind.
        g_healthThresholds = qovrHealthThresholds {};
        set_Product_Health_Thresholds(row.serial, row.product);
        EXPECT_EQ(g_healthThresholds.writeFaults, row.expected.writeFaults) << row.serial << row.product;
        EXPECT_EQ(g_healthThresholds.latestWriteFaults, row.expected.latestWriteFaults) << row.serial << row.product;
        EXPECT_EQ(g_healthThresholds.shockCount, row.expected.shockCount) << row.serial << row.product;
        EXPECT_EQ(g_healthThresholds.latestShockCount, row.expected.latestShockCount) << row.serial << row.product;
    }
    // Both globals are restored for later tests. The checks above are EXPECT, not ASSERT, so a
    // failed row still reaches these lines.
    g_healthThresholds = qovrHealthThresholds {};
    g_configFile = nullptr;
}
