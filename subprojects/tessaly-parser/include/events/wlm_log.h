// CWLM_Log: the workload log (WLM) parser. The log is a SCSI-style log page
// (36h) or the ATA form of it: an optional 4-byte page header, then log
// parameters (code, control byte, length, data). The first parameter carries
// the log version (ASCII at its offset 62) and the variant signature "HP01".
// One wlmRecord is cut per accepted parameter and every record is reported as
// JSON under the caller's object node, all inside the constructor.
//
// The parser reads nothing past the bytes it was given: a log too short for
// its page header, its first parameter or its version text ends with
// INVALID LENGTH, and a parameter whose bytes run past the end ends the walk
// as a parameter of an unknown kind does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "op_status.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
inline constexpr uint8_t WLM_LOG_PAGE = 0x36;
inline constexpr uint32_t WLM_HP01_SIGNATURE = 0x48503031;   // "HP01"
inline constexpr size_t WLM_V1_IMAGE_LENGTH = 64;
inline constexpr size_t WLM_IMAGE_LENGTH = 128;
inline constexpr size_t WLM_VERSION_OFFSET = 62;

// One accepted parameter, exactly as stored in the log (header bytes
// included). Exactly one image is filled; the others stay zero.
struct wlmRecord
{
    uint16_t logVersion = 0;
    uint16_t parameterCode = 0;
    uint8_t v1HeaderImage[WLM_V1_IMAGE_LENGTH] = {};
    uint8_t headerImage[WLM_IMAGE_LENGTH] = {};
    uint8_t v1DataImage[WLM_V1_IMAGE_LENGTH] = {};
    uint8_t dataImage[WLM_IMAGE_LENGTH] = {};
};

class CWLM_Log
{
  public:
    // Parses nothing: status IN PROGRESS, detail level 1, interface type 8.
    CWLM_Log();
    // The main form: a copy of the bytes is parsed and reported into node.
    // interfaceType 1 or 4 selects the SCSI layouts, anything else the ATA
    // ones; ataLayout takes the version from bytes 1-2 on interfaces 1 and 4
    // and the ATA parameter layout on every interface.
    CWLM_Log(int32_t detailLevel, const uint8_t* buffer, uint32_t size, jsonTreeNode* node, int32_t interfaceType,
             bool ataLayout, bool placeholderOnUnsupported);
    // The log loaded whole from a file (the load status when that fails).
    CWLM_Log(int32_t detailLevel, const std::string& fileName, jsonTreeNode* node, int32_t interfaceType,
             bool placeholderOnUnsupported);
    // A log of a version the caller knows, without page header.
    CWLM_Log(int32_t detailLevel, uint16_t logVersion, const uint8_t* buffer, uint32_t size, jsonTreeNode* node,
             int32_t interfaceType, bool ataLayout);
    ~CWLM_Log() = default;

    CWLM_Log(const CWLM_Log&) = delete;
    CWLM_Log& operator=(const CWLM_Log&) = delete;

    // 0 done; 1 empty log; 2 not a log this parser takes; 4 version text
    // unreadable; 23 too short; 27 an exception while parsing or reporting.
    opStatus get_Status() const { return m_status; }
    uint16_t get_Log_Version() const { return m_logVersion; }
    bool is_HP01() const { return m_isHP01; }
    bool has_Page_Header() const { return m_noPageHeader == 0; }
    const std::vector<wlmRecord>& get_Records() const { return m_records; }
    const std::string& get_Name() const { return m_name; }

  private:
    static bool is_HP01_Signature(uint32_t signature) { return signature == WLM_HP01_SIGNATURE; }
    bool scsi_Layout() const;
    bool read_First_Parameter();
    bool read_Log_Version();
    // 0 every parameter taken, 1 some taken before one that is not, 2 none.
    int parse_WLM_Log(jsonTreeNode* node, bool placeholderOnUnsupported);
    // The record of the parameter at offset; false when it is not accepted.
    bool take_Parameter(size_t offset);
    void parse_And_Report(jsonTreeNode* node, bool placeholderOnUnsupported, bool knownVersion);

    // The report (wlm_report.cpp).
    opStatus print_All_Records(jsonTreeNode* node, bool placeholderOnUnsupported);
    void print_WLM_Record(size_t index, jsonTreeNode* node, bool placeholderOnUnsupported);
    void print_WLM_Log_Summary(jsonTreeNode* node, size_t index);
    void print_ATA_Parameter(jsonTreeNode* parameter, size_t index);
    void print_SCSI_Parameter(jsonTreeNode* parameter, size_t index);
    void print_V1_ATA_Parameter(jsonTreeNode* parameter, size_t index);
    void print_V1_SCSI_Parameter(jsonTreeNode* parameter, size_t index);
    static void print_WLS_Summary(jsonTreeNode* node);

    std::vector<wlmRecord> m_records;
    std::string m_name = "WLM Log";
    uint64_t m_logSize = 0;
    bool m_isHP01 = false;
    bool m_ataLayout = false;
    int32_t m_detailLevel = 1;
    uint16_t m_logVersion = 0;
    opStatus m_status = STATUS_IN_PROGRESS;
    uint8_t m_pageHeader[4] = {};
    uint16_t m_parameterCode = 0;
    uint8_t m_parameterControl = 0;
    uint8_t m_parameterLength = 0;
    uint32_t m_signature = 0;
    size_t m_firstParameter = 0;
    int32_t m_interfaceType = 8;
    int32_t m_noPageHeader = 0;
    std::vector<uint8_t> m_log;
};

// The standby-percentage text of bits 7..4 of a standby byte.
const char* wlm_Standby_Text(uint8_t standbyByte);
// The minimum link rate text of one 4-bit port value.
const char* wlm_Link_Rate_Text(uint8_t portValue);
} // namespace tessaly_parser
