/*
 * Turns a health result code into its text and prints the framed result line. The texts sit in one
 * table searched by code, so a new code needs only a new row, in any position. Codes without a row
 * get a fixed fallback text.
 */
#include <cstdio>

#include "qov_health.h"

namespace
{
struct resultText
{
    int32_t code;
    const char* text;
};

constexpr char BACKUP_IMMEDIATELY[] = "ERROR: BACKUP IMMEDIATELY";

constexpr resultText RESULT_TEXTS[] = {
    {0, "HEALTHY DRIVE"},
    {4, "Not supported"},
    {80, "CSV output not supported"},
    {81, "Insufficient data for csv output"},
    {100, "CAUTION: High temperature detected - check ventilation"},
    {101, "CAUTION: Check connection cable"},
    {102, "CAUTION: Shock detected - check operating environment"},
    {105, "CAUTION: Possible vibration - check operating environment"},
    {106, "CAUTION: Excessive resets"},
    {190, "CAUTION: PERFORM BACKUP"},
    {192, "CAUTION: PERFORM REBUILD!!!"},
    {200, BACKUP_IMMEDIATELY},
    {201, BACKUP_IMMEDIATELY},
    {202, BACKUP_IMMEDIATELY},
    {203, BACKUP_IMMEDIATELY},
    {220, BACKUP_IMMEDIATELY},
};
} // namespace

const char* qov_Result_Text(int32_t code)
{
    for (const resultText& row : RESULT_TEXTS)
    {
        if (row.code == code)
        {
            return row.text;
        }
    }
    return "Couldn't decode error";
}

void print_Qov_Result_Line(const qovHealthOptions& options, int32_t code)
{
    // A caller's own lookup replaces the table completely. If it returns null, the line is printed
    // with an empty text and the code.
    const char* text = options.resultText != nullptr ? options.resultText(code) : qov_Result_Text(code);
    std::printf("\n\t!!!\t%s %d\t!!!\n\n", text != nullptr ? text : "", code);
}
