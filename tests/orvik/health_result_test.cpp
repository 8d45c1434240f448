// The health result line and the texts of the result codes.
#include "orvik_health_result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The result comes back byte for byte as it reached standard output, so the expectations below
// also pin the tabs, the newlines and the `!!!` frame. Text written to standard error would not
// appear in it.
std::string printed(uint32_t code, bool simulated)
{
    // The capture has to start before the print call, and googletest allows one stdout capture at
    // a time. A return added between here and the last line would leave it open, and the next call
    // would abort.
    testing::internal::CaptureStdout();
    print_Health_Result(code, simulated);
    // The text may still sit in the stdio buffer; it has to reach the redirected stream before it
    // is read back.
    std::fflush(stdout);
    // Reading the text also ends the capture and restores stdout, so a test can call this helper
    // repeatedly without mixing outputs.
    return testing::internal::GetCapturedStdout();
}

// Restores the warranty years a test changes.
class HealthResult : public testing::Test
{
protected:
    // The years are kept outside the fixture and would carry over into later tests. googletest
    // runs this even when an expectation in the test body has failed.
    void TearDown() override { set_Health_Warranty_Years(m_saved); }

private:
    // googletest builds a new fixture for each test, so this initializer reads the setting before
    // the test body can change it.
    uint8_t m_saved = health_Warranty_Years();
};
} // namespace

TEST_F(HealthResult, ResultLines)
{
    EXPECT_EQ(printed(0, false), "\n\t!!!\tHEALTHY DRIVE 0\t!!!\n");
    // A simulated result is a banner followed by the ordinary line. The second newline at the end
    // of the first literal is the one that opens the ordinary line, which shows as a blank line
    // between the two.
    EXPECT_EQ(printed(222, true),
              "\n\t!!!\t SIMULATED ERROR: This output is part of an error simulation scenario \t!!!\n\n"
              "\t!!!\tExcessive CTO > 7.5s, please check system and drive 222\t!!!\n");
    // The largest `uint32_t` must be printed as unsigned; a signed conversion would show -1. An
    // unknown code still keeps its number in the line.
    EXPECT_EQ(printed(4294967295U, false), "\n\t!!!\tCouldn't decode error 4294967295\t!!!\n");
}

// The texts of 145 and 245 depend on the current setting, so they are tested here and are absent
// from the table in the next test.
TEST_F(HealthResult, WarrantyYearsInTheirTexts)
{
    set_Health_Warranty_Years(3);
    EXPECT_EQ(printed(145, false), "\n\t!!!\t3 years warranty time reached 145\t!!!\n");
    EXPECT_EQ(printed(245, false), "\n\t!!!\tOut of 3 years warranty 245\t!!!\n");
    // Code 145 was already printed with 3 years, so this second value shows that the text follows
    // the setting and is not kept from its first use.
    set_Health_Warranty_Years(5);
    EXPECT_EQ(health_Result_Text(145), "5 years warranty time reached");
    EXPECT_EQ(health_Result_Text(245), "Out of 5 years warranty");
    // A `uint8_t` is normally a character type. The value 10 must appear as two digits, not as the
    // newline character with that code.
    set_Health_Warranty_Years(10);
    EXPECT_EQ(health_Result_Text(245), "Out of 10 years warranty");
}

TEST_F(HealthResult, TextOfEveryCode)
{
    struct codeText
    {
        uint32_t code;
        const char* text;
    };
    // Codes 122-127 and 222-227 have out-of-warranty variants 17 higher, with the same text plus a
    // warning: 122 gives 139, and 227 gives 244. A change to a base text therefore needs the same
    // change in its variant. Spacing counts too: 124 has `<= 7.5s`, 224 has `<=7.5s`.
    const std::vector<codeText> texts {
        {0, "HEALTHY DRIVE"},
        {1, "Error in command line options"},
        {2, "Invalid Device Handle or Missing Device Handle"},
        {3, "Operation failure"},
        {4, "Not supported"},
        {5, "Cannot Open File"},
        {6, "Error Reading File"},
        {7, "Need Elevated Privileges"},
        {8, "Insufficient System Resources"},
        {9, "Drive Not Supported"},
        {10, "Error Writing File"},
        {11, "Operation Aborted"},
        {12, "Insecure Output File Path"},
        {13, "Invalid Drive Serial Number"},
        {14, "Error Code For Simulation Not Supported"},
        {50, "Drive is Halvekor NAS HDD"},
        {51, "Drive is Halvekor Pro NAS HDD"},
        {54, "Drive is Halvekor NAS SSD"},
        {55, "Drive is Halvekor Pro NAS SSD"},
        {80, "Log validation Failure"},
        {81, "Insufficient Data Failure"},
        {82, "Log Parsing Not Available"},
        {100, "CAUTION: High temperature detected - check ventilation"},
        {101, "CAUTION: Check connection cable"},
        {102, "CAUTION: Shock detected - check operating environment"},
        {105, "CAUTION: Possible vibration - check operating environment"},
        {106, "CAUTION: Excessive resets"},
        {111, "CAUTION: Low temperature detected"},
        {115, "CAUTION: High Sector Reallocations"},
        {116, "CAUTION: High Workload"},
        {117, "CAUTION: 5V Voltage fluctuation"},
        {118, "CAUTION: 12V Voltage fluctuation"},
        {121, "CAUTION: High Command Timeout Detected"},
        {122, "Many CTO > 7.5s, please restart the system"},
        {123, "Approaching 80% of emergency retracts"},
        {124, "Many CTO > 5s (<= 7.5s). Please restart the system"},
        {125, "Unrecoverable read occurred. Recommended to run Korvane Clean"},
        {126, "Too many grown defects. Recommended to run long IDD"},
        {127, "Workload is heavy"},
        {128, "High checksum errors. Recommended to restart the system and run short IDD"},
        {129, "Too many host reset. Please restart the system"},
        {130, "Temperature below 5C"},
        {131, "Temperature above 60C"},
        {132, "Vibration impacts drive. Please check CIVE"},
        {139, "Many CTO > 7.5s, please restart the system. Warning: Drive out of warranty"},
        {140, "Approaching 80% of emergency retracts. Warning: Drive out of warranty"},
        {141, "Many CTO > 5s (<= 7.5s). Please restart the system. Warning: Drive out of warranty"},
        {142, "Unrecoverable read occurred. Recommended to run Korvane Clean. Warning: Drive out of warranty"},
        {143, "Too many grown defects. Recommended to run long IDD. Warning: Drive out of warranty"},
        {144, "Workload is heavy. Warning: Drive out of warranty"},
        {190, "CAUTION: PERFORM BACKUP"},
        {192, "CAUTION: PERFORM REBUILD!!!"},
        {200, "ERROR: BACKUP IMMEDIATELY"},
        {201, "ERROR: BACKUP IMMEDIATELY"},
        {202, "ERROR: BACKUP IMMEDIATELY"},
        {220, "ERROR: BACKUP IMMEDIATELY"},
        {222, "Excessive CTO > 7.5s, please check system and drive"},
        {223, "Approaching 95% of emergency retracts"},
        {224, "Excessive CTO > 5s (<=7.5s). Please check system and drive"},
        {225, "Too many unrecoverable read. Recommended to disable write and run long IDD"},
        {226, "Grown defects coming to full. Recommended to disable write and check the drive"},
        {227, "Unsustainable heavy workload. Please reduce the read/write"},
        {228, "Excessive checksum errors. Recommended to disable write and check the drive"},
        {229, "Excessive host reset. Please check the system and drive"},
        {230, "Temperature below 0C"},
        {231, "Temperature above 70C"},
        {232, "Heavy vibration impacts drive. Please check CIVE"},
        {239, "Excessive CTO > 7.5s, please check system and drive. Warning: Drive out of warranty"},
        {240, "Approaching 95% of emergency retracts. Warning: Drive out of warranty"},
        {241, "Excessive CTO > 5s (<=7.5s). Please check system and drive. Warning: Drive out of warranty"},
        {242, "Too many unrecoverable read. Recommended to disable write and run long IDD. Warning: Drive out of "
              "warranty"},
        {243, "Grown defects coming to full. Recommended to disable write and check the drive. Warning: Drive out "
              "of warranty"},
        {244, "Unsustainable heavy workload. Please reduce the read/write. Warning: Drive out of warranty"},
        // Codes without a text of their own.
        {15, "Couldn't decode error"},
        {103, "Couldn't decode error"},
        {119, "Couldn't decode error"},
        {246, "Couldn't decode error"},
        {300, "Couldn't decode error"},
    };
    // The last rows probe gaps next to known codes, such as 15 after 14 and 246 after 245, so a
    // lookup that accepts whole ranges would fail here.
    for (const codeText& entry : texts)
    {
        // The code is added to the failure message because several rows share a text, such as 200,
        // 201, 202 and 220. A mismatch does not stop the loop, so one run reports each wrong row.
        EXPECT_EQ(health_Result_Text(entry.code), entry.text) << entry.code;
    }
}
