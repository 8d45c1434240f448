#include "json_telemetry.h"

#include "parser_globals.h"
#include "report_text.h"
#include "telemetry_key_rows.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tessaly_parser
{
using report_text::node_Text;

namespace
{
constexpr std::string_view DRIVE_INFORMATION = "Drive Information From Farm Log copy";
constexpr std::string_view HEAD_INFORMATION = "Head Information From Farm Log copy";
constexpr std::string_view RELIABILITY = "Reliability Information From Farm Log copy";
constexpr std::string_view FIRST_ACTUATOR = "LUN Actuator Information 0x0 From Farm Log copy";
constexpr std::string_view SECOND_ACTUATOR = "LUN Actuator Information 0x1 From Farm Log copy";
constexpr std::string_view REALLOCATED_BEFORE_IDD = "Number of Resident Reallocated Sectors Before IDD Scan";
constexpr int32_t INTERFACE_SAS = 4;

// Section base by page; a base without a copy suffix is marked.
struct pageSection
{
    uint32_t page;
    std::string_view base;
    bool copied;
};
constexpr std::array<pageSection, 10> PAGE_SECTIONS{{
    {0, "FARM Log Header", false},
    {1, DRIVE_INFORMATION, true},
    {2, "Work Load From Farm Log copy", true},
    {3, "Error Information Log From Farm Log copy", true},
    {4, "Environment Information From Farm Log copy", true},
    {5, RELIABILITY, true},
    {6, SECOND_ACTUATOR, true},
    {7, HEAD_INFORMATION, true},
    {8, "Telemetry", false},
    {255, "Bellacrin_LogParser", false},
}};

// Keys whose FARM text is a hexadecimal word.
constexpr std::array<std::string_view, 5> HEX_KEYS{"PG1_ATA_SECURITY_STATE", "PG1_ATA_FEATS_SUPPORTED",
                                                   "PG1_ATA_FEATS_ENABLED", "PG5_ERR_RATE_RAW",
                                                   "PG5_SK_ERR_RATE_RAW"};

// Drive items that no section holds: the value written in their place.
struct missingItem
{
    std::string_view farmName;
    std::string_view value;
};
constexpr std::array<missingItem, 17> MISSING_DRIVE_ITEMS{{
    {"UDS_REFERENCE_TIMESTAMP", "0"},
    {"WWFLAT_CATALOG_KEY", "-1"},
    {"Model Number", "ZQ12345678"},
    {"Drive Recording Type", "CMR"},
    {"PG3_SMART_TRIP_FRU", ""},
    {"PG5_DISC_SLIP_DISC_WORST", ""},
    {"PG5_DISC_SLIP_UIN_WORST", ""},
    {"RUN_ID", ""},
    {"TEST_UID", ""},
    {"SERVER_ID", ""},
    {"CUSTOMER_ID", ""},
    {"SITE_CODE", ""},
    {"TEST_STATUS", ""},
    {"FILENAME_FORMAT_REV", ""},
    {"LOG_CREATE_DATE", ""},
    {"SOURCE_TOOL", ""},
    {"PARSE_DATE", ""},
}};

// Per-head items that no section holds (the head number has a rule of its own).
constexpr std::array<missingItem, 7> MISSING_HEAD_ITEMS{{
    {"UDS_REFERENCE_TIMESTAMP", "0"},
    {"WWFLAT_CATALOG_KEY", "-1"},
    {"RUN_ID", ""},
    {"TEST_UID", ""},
    {"PARSE_DATE", ""},
    {"LOG_CREATE_DATE", ""},
    {"SOURCE_TOOL", ""},
}};

// Written for a per-head item of the head information that no form names, and
// for the SAS fallback of the reallocated-sector count when it is absent too.
constexpr std::string_view HEAD_ITEM_ABSENT = "0p3333";
constexpr std::string_view SAS_HEAD_ITEM_ABSENT = "0p6666";

template <std::size_t N> const missingItem *find_Missing(const std::array<missingItem, N> &table, std::string_view name)
{
    const auto found = std::find_if(table.begin(), table.end(), [&](const missingItem &m) { return m.farmName == name; });
    return found == table.end() ? nullptr : &*found;
}

bool is_Text_Node(jsonTreeNode *node)
{
    const jsonNodeType type = json_Node_Type(node);
    return type == JSON_TYPE_STRING || type == JSON_TYPE_BOOL;
}

// The value of one node: strings and booleans as their text (a CSV field),
// anything else as a whole number. A missing node gives an empty field.
std::string value_Text(jsonTreeNode *node)
{
    if (node == nullptr)
    {
        return {};
    }
    if (is_Text_Node(node))
    {
        return report_text::csv_Field(node_Text(node));
    }
    return std::to_string(json_Node_As_Integer(node));
}

// A hexadecimal word ("0x0021", " 21"): its 32 bits as a signed number; 0
// when no digit is read.
int32_t hex_Word(std::string_view text)
{
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string_view::npos)
    {
        return 0;
    }
    if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X")
    {
        i += 2;
    }
    uint32_t word = 0;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
        {
            break;
        }
        word = (word << 4U) | static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(word);
}

// The rows of one table of the generated key list.
std::vector<telemetryKey> read_Key_Table(std::string_view table)
{
    std::vector<telemetryKey> rows;
    std::string_view text = telemetry_Key_Rows_Text();
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
        {
            continue;
        }
        std::array<std::string_view, 4> fields{};
        for (std::size_t f = 0; f < fields.size(); ++f)
        {
            const std::size_t tab = line.find('\t');
            fields[f] = line.substr(0, tab);
            line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        }
        if (fields[0] != table)
        {
            continue;
        }
        uint32_t page = 0;
        for (const char c : fields[3])
        {
            page = page * 10 + static_cast<uint32_t>(c - '0');
        }
        rows.push_back({std::string(fields[2]), 8, page, std::string(fields[1])});
    }
    return rows;
}
} // namespace

const std::vector<telemetryKey> &telemetry_Drive_Key_Table()
{
    static const std::vector<telemetryKey> rows = read_Key_Table("drive");
    return rows;
}

const std::vector<telemetryKey> &telemetry_Head_Key_Table()
{
    static const std::vector<telemetryKey> rows = read_Key_Table("head");
    return rows;
}

CJsonTelemetry::CJsonTelemetry(jsonTreeNode *root) : m_json(root)
{
    for (const telemetryKey &row : telemetry_Drive_Key_Table())
    {
        add_Drive_Key(row.farmName, row.page, row.key);
    }
    for (const telemetryKey &row : telemetry_Head_Key_Table())
    {
        add_Head_Key(row.farmName, row.page, row.key);
    }
}

void CJsonTelemetry::add_Drive_Key(const std::string &farmName, uint32_t page, const std::string &key)
{
    add_Drive_Key(farmName, 8, page, key);
}

void CJsonTelemetry::add_Drive_Key(const std::string &farmName, uint32_t tag, uint32_t page, const std::string &key)
{
    m_driveTable.push_back({farmName, tag, page, key});
}

void CJsonTelemetry::add_Head_Key(const std::string &farmName, uint32_t page, const std::string &key)
{
    add_Head_Key(farmName, 8, page, key);
}

void CJsonTelemetry::add_Head_Key(const std::string &farmName, uint32_t tag, uint32_t page, const std::string &key)
{
    m_headTable.push_back({farmName, tag, page, key});
}

uint16_t CJsonTelemetry::find_Farm_Copy() const
{
    for (uint16_t copy = 0; copy <= 4; ++copy)
    {
        if (section(DRIVE_INFORMATION, copy) != nullptr)
        {
            return copy;
        }
    }
    return section(DRIVE_INFORMATION, FARM_COPY_FACTORY) != nullptr ? FARM_COPY_FACTORY : FARM_COPY_NONE;
}

void CJsonTelemetry::format_Section_Name(std::string &name, std::string_view base, uint16_t copy)
{
    if (copy > FARM_COPY_FACTORY)
    {
        return;
    }
    name = std::string(base) + (copy == FARM_COPY_FACTORY ? " FACTORY" : " " + std::to_string(copy));
    if (g_verbosity > 3)
    {
        std::printf("%s\n", name.c_str());
    }
}

// The root's member of the base with the copy suffix; none for copies without
// a name.
jsonTreeNode *CJsonTelemetry::section(std::string_view base, uint16_t copy) const
{
    std::string name;
    format_Section_Name(name, base, copy);
    return name.empty() ? nullptr : json_Node_Get(m_json, name.c_str());
}

jsonTreeNode *CJsonTelemetry::drive_Section(uint32_t page, uint16_t copy) const
{
    const auto found = std::find_if(PAGE_SECTIONS.begin(), PAGE_SECTIONS.end(),
                                    [&](const pageSection &s) { return s.page == page; });
    if (found == PAGE_SECTIONS.end())
    {
        return section(RELIABILITY, copy);
    }
    if (!found->copied)
    {
        return json_Node_Get(m_json, std::string(found->base).c_str());
    }
    return section(found->base, copy);
}

jsonTreeNode *CJsonTelemetry::head_Section(uint32_t page, uint16_t copy) const
{
    return drive_Section(page == 6 ? 5 : page, copy);
}

void CJsonTelemetry::write_Drive(std::string_view key, std::string_view value)
{
    m_driveKeys += key;
    m_driveKeys += ',';
    m_driveValues += value;
    m_driveValues += ',';
}

void CJsonTelemetry::add_Flash_LED_Events(jsonTreeNode *errors)
{
    for (unsigned n = 0; n < 8; ++n)
    {
        const std::string key = "PG3_FLASH_CODE_" + std::to_string(n);
        jsonTreeNode *entry = json_Node_Get(errors, ("Flash LED Event " + std::to_string(n)).c_str());
        if (entry == nullptr)
        {
            write_Drive(key, "0");
            continue;
        }
        jsonTreeNode *code = report_text::is_Container(entry) ? json_Node_At(entry, 0) : entry;
        write_Drive(key, code == nullptr ? "" : std::to_string(json_Node_As_Integer(code)));
    }
}

void CJsonTelemetry::add_Read_Write_Retries(jsonTreeNode *errors)
{
    for (unsigned n = 0; n < 8; ++n)
    {
        const std::string number = std::to_string(n);
        const std::string errorType = "PG3_RD_WRTY_ERR_TYPE_" + number;
        const std::string logEntry = "PG3_RD_WRTY_LOG_ENTRY_" + number;
        const std::string zoneGroup = "PG3_RD_WRTY_ZONE_GRP_" + number;
        const std::string headNumber = "PG3_RD_WRTY_HD_NUM_" + number + " ";
        const std::string retryCount = "PG3_RD_WRTY_RETRY_CNT_" + number;
        jsonTreeNode *entry = json_Node_Get(errors, ("Read Write Retry " + number).c_str());
        if (entry == nullptr)
        {
            for (const std::string *key : {&logEntry, &errorType, &zoneGroup, &headNumber, &retryCount})
            {
                write_Drive(*key, "0");
            }
            continue;
        }
        const auto child = [&](uint32_t i) {
            jsonTreeNode *node = json_Node_At(entry, i);
            return node == nullptr ? std::string() : std::to_string(json_Node_As_Integer(node));
        };
        write_Drive(errorType, child(0));
        write_Drive(logEntry, child(0));
        write_Drive(zoneGroup, child(1));
        write_Drive(headNumber, child(2));
        write_Drive(retryCount, child(3));
    }
}

std::string CJsonTelemetry::create_Telemetry_Text()
{
    m_driveKeys.clear();
    m_driveValues.clear();
    const uint16_t copy = find_Farm_Copy();
    jsonTreeNode *drive = section(DRIVE_INFORMATION, copy);
    if (drive != nullptr)
    {
        if (jsonTreeNode *heads = json_Node_Get(drive, "Number of heads"); heads != nullptr)
        {
            m_heads = static_cast<int32_t>(static_cast<uint32_t>(json_Node_As_Integer(heads)));
        }
        if (jsonTreeNode *interface = json_Node_Get(drive, "Device Interface");
            interface != nullptr && node_Text(interface) == "SAS")
        {
            m_interface = INTERFACE_SAS;
        }
        for (const telemetryKey &row : m_driveTable)
        {
            jsonTreeNode *items = drive_Section(row.page, copy);
            if (items == nullptr)
            {
                write_Drive(row.key, "0");
                continue;
            }
            if (jsonTreeNode *item = json_Node_Get(items, row.farmName.c_str()); item != nullptr)
            {
                std::string value = value_Text(item);
                if (is_Text_Node(item) &&
                    std::find(HEX_KEYS.begin(), HEX_KEYS.end(), row.key) != HEX_KEYS.end())
                {
                    value = std::to_string(hex_Word(node_Text(item)));
                }
                else if (is_Text_Node(item) && row.key == "PG1_DEPOP_FLAG")
                {
                    value = node_Text(item) == "false" ? "0" : "1";
                }
                write_Drive(row.key, value);
            }
            else if (row.page == 5 && m_interface == INTERFACE_SAS)
            {
                // SAS drives keep reliability items in the first actuator's section.
                jsonTreeNode *actuator = section(FIRST_ACTUATOR, copy);
                jsonTreeNode *fallback = json_Node_Get(actuator, row.farmName.c_str());
                write_Drive(row.key, actuator == nullptr ? std::string()
                                     : fallback == nullptr ? std::string("0")
                                                           : value_Text(fallback));
            }
            else if (row.page == 3)
            {
                if (row.farmName == "Read Write Retry")
                {
                    add_Read_Write_Retries(items);
                }
                else if (row.farmName == "Flash LED Event")
                {
                    add_Flash_LED_Events(items);
                }
                else
                {
                    write_Drive(row.key, "0");
                }
            }
            else
            {
                const missingItem *missing = find_Missing(MISSING_DRIVE_ITEMS, row.farmName);
                write_Drive(row.key, missing != nullptr ? missing->value : "0");
            }
        }
    }
    create_Head_Data_Text(copy);
    return m_driveKeys + "\n" + m_driveValues + "\n";
}

void CJsonTelemetry::append_Head_Value(jsonTreeNode *node)
{
    m_headValues += value_Text(node);
    m_headValues += ',';
}

void CJsonTelemetry::create_Head_Data_Text(uint16_t copy)
{
    m_headKeys.clear();
    m_headValues.clear();
    if (section(DRIVE_INFORMATION, copy) == nullptr)
    {
        return;
    }
    for (const telemetryKey &row : m_headTable)
    {
        m_headKeys += row.key;
        m_headKeys += ',';
    }
    const int32_t heads = std::min(m_heads, TELEMETRY_MAX_HEADS);
    for (int32_t head = 0; head < heads; ++head)
    {
        const std::string number = std::to_string(head);
        for (const telemetryKey &row : m_headTable)
        {
            jsonTreeNode *items = head_Section(row.page, copy);
            if (items == nullptr && copy == FARM_COPY_FACTORY && row.page == 7)
            {
                items = section(HEAD_INFORMATION, 0);
            }
            if (items == nullptr)
            {
                m_headValues += ','; // an empty field keeps the columns in place
                continue;
            }
            if (row.page == 7)
            {
                jsonTreeNode *item = nullptr;
                for (const char *form : {" by Head ", " for Head ", " from Head "})
                {
                    item = json_Node_Get(items, (row.farmName + form + number).c_str());
                    if (item != nullptr)
                    {
                        break;
                    }
                }
                if (item != nullptr)
                {
                    append_Head_Value(item);
                }
                else
                {
                    m_headValues += HEAD_ITEM_ABSENT;
                    m_headValues += ',';
                }
                continue;
            }
            if (jsonTreeNode *item = json_Node_Get(items, row.farmName.c_str()); item != nullptr)
            {
                append_Head_Value(item);
                continue;
            }
            if (m_interface == INTERFACE_SAS && row.farmName == REALLOCATED_BEFORE_IDD)
            {
                jsonTreeNode *actuator = json_Node_Get(m_json, (std::string(FIRST_ACTUATOR) + " 0").c_str());
                jsonTreeNode *item = json_Node_Get(actuator, row.farmName.c_str());
                m_headValues += item != nullptr ? value_Text(item) : std::string(SAS_HEAD_ITEM_ABSENT);
                m_headValues += ',';
                continue;
            }
            const missingItem *missing = find_Missing(MISSING_HEAD_ITEMS, row.farmName);
            m_headValues += row.farmName == "HD_PHYS_PSN" ? number : missing != nullptr ? std::string(missing->value) : "";
            m_headValues += ',';
        }
        m_headValues += '\n';
    }
}

std::string CJsonTelemetry::get_Head_Data_Text() const
{
    return m_headKeys + "\n" + m_headValues + "\n";
}
} // namespace tessaly_parser
