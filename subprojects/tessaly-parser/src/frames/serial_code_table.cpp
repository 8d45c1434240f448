/*
 * Loads a text table of codes, each with three numbers, into rows and looks codes up in it.
 * fill_Table cuts the text into lines and tokens and appends a row per valid line, so it has to
 * run before get_Code_Values can find them. A second run appends the rows again, and a lookup
 * takes the first match.
 */
#include "serial_code_table.h"

#include <charconv>
#include <utility>

namespace tessaly_parser
{
namespace
{
constexpr size_t RESERVED_ROWS = 750;

// Returns the next token and moves the line past it; an empty result means nothing is left.
std::string_view next_Token(std::string_view& line)
{
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
    {
        line = {};
        return {};
    }
    size_t end = line.find_first_of(" \t\r", start);
    std::string_view token = line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    return token;
}

// The whole token must be a number: "1.5x" fails, and so does the empty token of a missing column.
bool parse_Number(std::string_view token, double& value)
{
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size();
}
} // namespace

CSerialCodeTable::~CSerialCodeTable()
{
    m_rows.clear();
    m_rows.swap(m_spareRows);
}

// Returns 0, or the 1-based number of the first malformed line; rows added before it stay.
int CSerialCodeTable::fill_Table()
{
    if (m_rows.capacity() < RESERVED_ROWS)
    {
        m_rows.reserve(RESERVED_ROWS);
    }
    std::string_view text = serial_Code_Table_Text();
    int lineNumber = 0;
    while (!text.empty())
    {
        ++lineNumber;
        size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        std::string_view code = next_Token(line);
        if (code.empty() || code.front() == '#')
        {
            continue;
        }
        double values[3] = {};
        for (double& value : values)
        {
            if (!parse_Number(next_Token(line), value))
            {
                return lineNumber;
            }
        }
        if (!next_Token(line).empty())
        {
            return lineNumber;
        }
        add_Code(code, values[0], values[1], values[2]);
    }
    return 0;
}

void CSerialCodeTable::add_Code(std::string_view code, double rvDivisor, double pztFactor1, double pztFactor2)
{
    m_rows.push_back(serialCodeRow{std::string(code), rvDivisor, pztFactor1, pztFactor2});
}

// Both outputs are 0.0 for an unknown code.
void CSerialCodeTable::get_Code_Values(std::string_view code, double& rvDivisor, double& pztNumerator) const
{
    rvDivisor = 0.0;
    pztNumerator = 0.0;
    for (const serialCodeRow& row : m_rows)
    {
        if (row.code == code)
        {
            rvDivisor = row.rvDivisor;
            pztNumerator = row.pztFactor1 * row.pztFactor2;
            return;
        }
    }
}
} // namespace tessaly_parser
