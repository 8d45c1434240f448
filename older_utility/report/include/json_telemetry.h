// FARM-to-telemetry conversion: turns the JSON tree of a drive's FARM log into
// a drive-level key line and value line, and a per-head table.
#pragma once

#include "tessaly_json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly_parser
{
// One row of a telemetry key table: the FARM display name sought in the
// section of the page, and the key written for it.
struct telemetryKey
{
    std::string farmName;
    uint32_t tag = 8;
    uint32_t page = 0;
    std::string key;
};

// The key tables as generated from the FARM notes (table order).
const std::vector<telemetryKey> &telemetry_Drive_Key_Table();
const std::vector<telemetryKey> &telemetry_Head_Key_Table();

// Copy numbers of the FARM data a tree holds.
inline constexpr uint16_t FARM_COPY_FACTORY = 170;
inline constexpr uint16_t FARM_COPY_NONE = 255;
// More heads than this are not written (no drive has nearly so many).
inline constexpr int32_t TELEMETRY_MAX_HEADS = 256;

class CJsonTelemetry
{
  public:
    explicit CJsonTelemetry(jsonTreeNode *root);
    ~CJsonTelemetry() = default;
    CJsonTelemetry(const CJsonTelemetry &) = delete;
    CJsonTelemetry &operator=(const CJsonTelemetry &) = delete;

    void add_Drive_Key(const std::string &farmName, uint32_t page, const std::string &key);
    void add_Drive_Key(const std::string &farmName, uint32_t tag, uint32_t page, const std::string &key);
    void add_Head_Key(const std::string &farmName, uint32_t page, const std::string &key);
    void add_Head_Key(const std::string &farmName, uint32_t tag, uint32_t page, const std::string &key);

    // 0-4 for the first drive-information copy present, 170 for the factory
    // copy, 255 for none.
    [[nodiscard]] uint16_t find_Farm_Copy() const;
    // The base with the copy suffix (" <n>" or " FACTORY"); name unchanged
    // for copy numbers above 170.
    static void format_Section_Name(std::string &name, std::string_view base, uint16_t copy);

    // The drive-level key line and value line (each ending in a line end);
    // builds the per-head texts too.
    std::string create_Telemetry_Text();
    // The per-head key line and value lines.
    [[nodiscard]] std::string get_Head_Data_Text() const;

    [[nodiscard]] const std::vector<telemetryKey> &drive_Table() const { return m_driveTable; }
    [[nodiscard]] const std::vector<telemetryKey> &head_Table() const { return m_headTable; }
    [[nodiscard]] int32_t head_Count() const { return m_heads; }
    [[nodiscard]] int32_t interface_Code() const { return m_interface; }

  private:
    void add_Flash_LED_Events(jsonTreeNode *section);
    void add_Read_Write_Retries(jsonTreeNode *section);
    void create_Head_Data_Text(uint16_t copy);
    void append_Head_Value(jsonTreeNode *node);
    void write_Drive(std::string_view key, std::string_view value);
    [[nodiscard]] jsonTreeNode *section(std::string_view base, uint16_t copy) const;
    [[nodiscard]] jsonTreeNode *drive_Section(uint32_t page, uint16_t copy) const;
    [[nodiscard]] jsonTreeNode *head_Section(uint32_t page, uint16_t copy) const;

    jsonTreeNode *m_json;
    std::string m_driveKeys;
    std::string m_driveValues;
    std::string m_headKeys;
    std::string m_headValues;
    int32_t m_heads = 23;
    int32_t m_interface = 8;
    std::vector<telemetryKey> m_driveTable;
    std::vector<telemetryKey> m_headTable;
};
} // namespace tessaly_parser
