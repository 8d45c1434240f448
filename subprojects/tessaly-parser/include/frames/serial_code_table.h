// CSerialCodeTable: per serial-number code constants (RV divisor and PZT
// factors) that scale sensor words of SM2 frames.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly_parser
{
struct serialCodeRow
{
    std::string code; // two characters: the 2nd and 3rd of the drive's serial number
    double rvDivisor;
    double pztFactor1;
    double pztFactor2;
};

class CSerialCodeTable
{
  public:
    CSerialCodeTable() = default;
    ~CSerialCodeTable();

    // Appends the rows of the table that ships with the library, in their
    // fixed order; returns 0, or the number of the first malformed line.
    int fill_Table();
    void add_Code(std::string_view code, double rvDivisor, double pztFactor1, double pztFactor2);
    // First row whose code equals the key (case counts): its RV divisor and
    // the product of its two PZT factors; both 0.0 when no row matches.
    void get_Code_Values(std::string_view code, double& rvDivisor, double& pztNumerator) const;

    size_t row_Count() const { return m_rows.size(); }

  private:
    std::vector<serialCodeRow> m_rows;
    std::vector<serialCodeRow> m_spareRows;
};

// The shipped table as text: one row per line, "CODE rvDivisor pztFactor1
// pztFactor2"; blank lines and lines starting with '#' are skipped.
std::string_view serial_Code_Table_Text();
} // namespace tessaly_parser
