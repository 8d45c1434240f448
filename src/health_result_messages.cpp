/*
 * Turns a numeric health result code into English text and prints the result line that reports it.
 * Two warranty codes get their sentence built at call time, because it names the current number of
 * warranty years; the others are looked up by binary search in a constant table ordered by code.
 * Printing first builds the text, then sends each line through one small output helper. The
 * warranty length is shared state, so it has to be set before a text is requested.
 */
#include "orvik_health_result.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace
{
constexpr uint8_t DEFAULT_WARRANTY_YEARS = 3;
// Read anew for each warranty text, so a change affects later texts but not strings already
// returned.
uint8_t g_warrantyYears = DEFAULT_WARRANTY_YEARS;

// This code and the next have no entry in the table, because their sentences contain a number
// known only at run time. health_Result_Text answers them before it searches, so a table entry for
// either would never be reached.
constexpr uint32_t CODE_WARRANTY_TIME_REACHED = 145;
constexpr uint32_t CODE_OUT_OF_WARRANTY = 245;

struct resultText
{
    uint32_t code;
    // Views a string literal, which lives as long as the program, so the table owns and frees
    // nothing.
    std::string_view text;
};

// Sorted by code.
constexpr std::array RESULT_TEXTS {
    resultText {0, "HEALTHY DRIVE"},
    resultText {1, "Error in command line options"},
    resultText {2, "Invalid Device Handle or Missing Device Handle"},
    resultText {3, "Operation failure"},
    resultText {4, "Not supported"},
    resultText {5, "Cannot Open File"},
    resultText {6, "Error Reading File"},
    resultText {7, "Need Elevated Privileges"},
    resultText {8, "Insufficient System Resources"},
    resultText {9, "Drive Not Supported"},
    resultText {10, "Error Writing File"},
    resultText {11, "Operation Aborted"},
    resultText {12, "Insecure Output File Path"},
    resultText {13, "Invalid Drive Serial Number"},
    resultText {14, "Error Code For Simulation Not Supported"},
    resultText {50, "Drive is Halvekor NAS HDD"},
    resultText {51, "Drive is Halvekor Pro NAS HDD"},
    resultText {54, "Drive is Halvekor NAS SSD"},
    resultText {55, "Drive is Halvekor Pro NAS SSD"},
    resultText {80, "Log validation Failure"},
    resultText {81, "Insufficient Data Failure"},
    resultText {82, "Log Parsing Not Available"},
    resultText {100, "CAUTION: High temperature detected - check ventilation"},
    resultText {101, "CAUTION: Check connection cable"},
    resultText {102, "CAUTION: Shock detected - check operating environment"},
    resultText {105, "CAUTION: Possible vibration - check operating environment"},
    resultText {106, "CAUTION: Excessive resets"},
    resultText {111, "CAUTION: Low temperature detected"},
    resultText {115, "CAUTION: High Sector Reallocations"},
    resultText {116, "CAUTION: High Workload"},
    resultText {117, "CAUTION: 5V Voltage fluctuation"},
    resultText {118, "CAUTION: 12V Voltage fluctuation"},
    resultText {121, "CAUTION: High Command Timeout Detected"},
    resultText {122, "Many CTO > 7.5s, please restart the system"},
    resultText {123, "Approaching 80% of emergency retracts"},
    resultText {124, "Many CTO > 5s (<= 7.5s). Please restart the system"},
    resultText {125, "Unrecoverable read occurred. Recommended to run Korvane Clean"},
    resultText {126, "Too many grown defects. Recommended to run long IDD"},
    resultText {127, "Workload is heavy"},
    resultText {128, "High checksum errors. Recommended to restart the system and run short IDD"},
    resultText {129, "Too many host reset. Please restart the system"},
    resultText {130, "Temperature below 5C"},
    resultText {131, "Temperature above 60C"},
    resultText {132, "Vibration impacts drive. Please check CIVE"},
    resultText {139, "Many CTO > 7.5s, please restart the system. Warning: Drive out of warranty"},
    resultText {140, "Approaching 80% of emergency retracts. Warning: Drive out of warranty"},
    resultText {141, "Many CTO > 5s (<= 7.5s). Please restart the system. Warning: Drive out of warranty"},
    resultText {142, "Unrecoverable read occurred. Recommended to run Korvane Clean. Warning: Drive out of warranty"},
    resultText {143, "Too many grown defects. Recommended to run long IDD. Warning: Drive out of warranty"},
    resultText {144, "Workload is heavy. Warning: Drive out of warranty"},
    resultText {190, "CAUTION: PERFORM BACKUP"},
    resultText {192, "CAUTION: PERFORM REBUILD!!!"},
    resultText {200, "ERROR: BACKUP IMMEDIATELY"},
    resultText {201, "ERROR: BACKUP IMMEDIATELY"},
    resultText {202, "ERROR: BACKUP IMMEDIATELY"},
    resultText {220, "ERROR: BACKUP IMMEDIATELY"},
    resultText {222, "Excessive CTO > 7.5s, please check system and drive"},
    resultText {223, "Approaching 95% of emergency retracts"},
    resultText {224, "Excessive CTO > 5s (<=7.5s). Please check system and drive"},
    resultText {225, "Too many unrecoverable read. Recommended to disable write and run long IDD"},
    resultText {226, "Grown defects coming to full. Recommended to disable write and check the drive"},
    resultText {227, "Unsustainable heavy workload. Please reduce the read/write"},
    resultText {228, "Excessive checksum errors. Recommended to disable write and check the drive"},
    resultText {229, "Excessive host reset. Please check the system and drive"},
    resultText {230, "Temperature below 0C"},
    resultText {231, "Temperature above 70C"},
    resultText {232, "Heavy vibration impacts drive. Please check CIVE"},
    resultText {239, "Excessive CTO > 7.5s, please check system and drive. Warning: Drive out of warranty"},
    resultText {240, "Approaching 95% of emergency retracts. Warning: Drive out of warranty"},
    resultText {241, "Excessive CTO > 5s (<=7.5s). Please check system and drive. Warning: Drive out of warranty"},
    resultText {242, "Too many unrecoverable read. Recommended to disable write and run long IDD. Warning: Drive out of "
                     "warranty"},
    resultText {243, "Grown defects coming to full. Recommended to disable write and check the drive. Warning: Drive "
                     "out of warranty"},
    resultText {244, "Unsustainable heavy workload. Please reduce the read/write. Warning: Drive out of warranty"},
};

// The binary search in health_Result_Text relies on this order, so an entry inserted in the wrong
// place stops the build instead of making lookups miss. Equal neighbours would pass, and the
// search would then find the first of them.
static_assert(std::is_sorted(RESULT_TEXTS.begin(), RESULT_TEXTS.end(),
                             [](const resultText& a, const resultText& b) { return a.code < b.code; }));

void write_Line(std::string_view text)
{
    // The length is passed explicitly because a string_view need not end in a null character. An
    // empty text writes nothing here, which leaves just the line break and so gives a blank line.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Pushes the line out at once; when standard output goes to a pipe or file it would otherwise
    // wait in the buffer.
    std::fflush(stdout);
}
} // namespace

uint8_t health_Warranty_Years()
{
    return g_warrantyYears;
}

// Stores the value as given, 0 included, and it stays in force until the next call.
void set_Health_Warranty_Years(uint8_t years)
{
    g_warrantyYears = years;
}

std::string health_Result_Text(uint32_t code)
{
    if (code == CODE_WARRANTY_TIME_REACHED)
    {
        // std::to_string promotes the uint8_t to int, so a value of 3 gives the digit in "3 years
        // warranty time reached"; appending the byte directly would add the character with that
        // code.
        return std::to_string(g_warrantyYears) + " years warranty time reached";
    }
    if (code == CODE_OUT_OF_WARRANTY)
    {
        return "Out of " + std::to_string(g_warrantyYears) + " years warranty";
    }
    // Finds the first entry whose code is not below the one asked for, which need not be the same
    // code: 103 lands on the entry for 105, and 300 lands on end().
    const auto found = std::lower_bound(RESULT_TEXTS.begin(), RESULT_TEXTS.end(), code,
                                        [](const resultText& entry, uint32_t key) { return entry.code < key; });
    // The end() test must come first, since end() may not be dereferenced. The comparison then
    // rejects a mere neighbour, so 103 falls through to the fallback text instead of getting the
    // vibration message of 105.
    if (found != RESULT_TEXTS.end() && found->code == code)
    {
        return std::string(found->text);
    }
    return "Couldn't decode error";
}

void print_Health_Result(uint32_t code, bool simulated)
{
    const std::string text = health_Result_Text(code);
    // The blank line sets the result apart from whatever was printed before it.
    write_Line("");
    if (simulated)
    {
        write_Line("\t!!!\t SIMULATED ERROR: This output is part of an error simulation scenario \t!!!");
        write_Line("");
    }
    // The number follows the text, so even an undecodable code stays visible: 103 prints "Couldn't
    // decode error 103" between the markers, and 0 prints "HEALTHY DRIVE 0".
    write_Line("\t!!!\t" + text + " " + std::to_string(code) + "\t!!!");
}
