// CScsiLogPage30: the vendor SCSI log page 30h of SMART-like attributes that
// SAS drives report and that the SCSI SM2 log carries ahead of its frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "op_status.h"
#include "parser_log.h"
#include "sm2_frame_bytes.h"

typedef struct jsonTreeNode jsonTreeNode;

namespace tessaly_parser
{
// What a parser constructor copies: callers fill both lengths with the size
// of the buffer they pass.
struct logBufferInfo
{
    const uint8_t* pLogData = nullptr; // not owned
    uint64_t logLength = 0;
    uint64_t bufferLength = 0; // bytes to copy
};

constexpr size_t LOG_PAGE_30_MAX_HEADS = 24;

struct headFailureCounters
{
    uint32_t intervalCount;
    uint16_t failureCount;
    uint16_t failureHistoryCount;
};

struct readHeadFailureCounters
{
    uint8_t parameterHeader[8]; // the 0132h parameter's first 8 bytes, code in host order
    uint32_t intervalCount;
    uint16_t failureCount;
    uint16_t failureHistoryCount;
};

// The parameter codes the page parser knows, in the order the outputs walk them.
constexpr std::array<uint16_t, 25> LOG_PAGE_30_CODES = {
    0x0004, 0x0005, 0x0006, 0x0010, 0x0012, 0x0014, 0x0016, 0x0018, 0x0028, 0x0030, 0x0032, 0x0038, 0x0042,
    0x0043, 0x0044, 0x004A, 0x005B, 0x0060, 0x006B, 0x0075, 0x0117, 0x0118, 0x0132, 0x0228, 0x0310};

class CScsiLogPage30 : public virtual CLog
{
  public:
    CScsiLogPage30();
    CScsiLogPage30(int outputLevel, logBufferInfo buffer);
    CScsiLogPage30(const uint8_t* page, uint64_t size, int outputLevel);
    // Loads the page from a file through CLog and parses it at once.
    CScsiLogPage30(const std::string& fileName, int outputLevel);
    ~CScsiLogPage30() override;

    // 0 parsed; 1 with no copy, a page code other than 30h, or a copy of 10
    // bytes or less. A second call returns the first call's result.
    int parse_Log_Page_30();
    int parse_Log_Parameters(size_t startOffset);

    // The recorded parameter of a code, bounded by its length and the copy
    // (empty when the code was not found). Recorded fields are in host order.
    frameBytes parameter(uint16_t code) const;
    uint8_t get_Head_Count() const { return m_headCount; }
    int get_Output_Level() const { return m_outputLevel; }
    [[nodiscard]] opStatus get_Page_Status() const { return m_pageStatus; }
    const std::array<headFailureCounters, LOG_PAGE_30_MAX_HEADS>& seek_Heads() const { return m_seekHeads; }
    const std::array<headFailureCounters, LOG_PAGE_30_MAX_HEADS>& slow_Seek_Heads() const { return m_slowSeekHeads; }
    const std::array<readHeadFailureCounters, LOG_PAGE_30_MAX_HEADS>& read_Heads() const { return m_readHeads; }
    const std::vector<uint8_t>& page_Data() const { return m_pageData; }

    // The text dump (verbosity above 2), then, above output level 2, the
    // report-style object "SCSI Log Page30" or, with g_metricOutput 1, the
    // metric nodes. Always 0.
    int print_Log_Page_30(jsonTreeNode* parent);
    // Above output level 3: the "Header" object with page number and length.
    int print_Page_Header(jsonTreeNode* parent) const;
    // The attribute values of one parameter (report or metric form); NOT
    // SUPPORTED for an absent parameter.
    int print_Attribute_Values(jsonTreeNode* object, frameBytes parameter, const char* statName) const;

    // The text dump of all 25 codes on standard output.
    void print_Log_Page_30_Text() const;
    // Header lines of one parameter, or "No Data Found" (NOT SUPPORTED) for none.
    int print_Parameter_Text(frameBytes parameter) const;

  protected:
    std::string metric_Source(uint16_t code) const;
    void print_Report(jsonTreeNode* parent) const;
    void print_Head_Summary(jsonTreeNode* parent, const char* summaryName, const char* const labels[3],
                            std::span<const headFailureCounters> heads) const;
    void print_Metrics(jsonTreeNode* parent);
    void print_Temperature_Metrics(jsonTreeNode* parent, frameBytes parameter) const;
    void print_Pressure_Metric(jsonTreeNode* parent, frameBytes parameter) const;
    void print_Head_Metrics(jsonTreeNode* parent, uint16_t code, frameBytes parameter) const;
    void print_Head_Text(std::string_view prefix, std::span<const headFailureCounters> heads) const;
    std::array<headFailureCounters, LOG_PAGE_30_MAX_HEADS> read_Heads_As_Counters() const;
    void parse_Seek_Failure_Summary(size_t offset);
    void parse_Slow_Seek_Failure_Summary(size_t offset);
    void parse_Read_Failure_Summary(size_t offset);

    std::string m_pageName;
    std::vector<uint8_t> m_pageData;
    uint64_t m_pageSize = 0;
    opStatus m_pageStatus = STATUS_IN_PROGRESS;
    uint8_t m_headCount = 0;
    int m_outputLevel = 4;
    // Offset of each recorded parameter in the copy, SIZE_MAX while absent.
    std::array<size_t, LOG_PAGE_30_CODES.size()> m_references;
    std::array<headFailureCounters, LOG_PAGE_30_MAX_HEADS> m_seekHeads{};
    std::array<headFailureCounters, LOG_PAGE_30_MAX_HEADS> m_slowSeekHeads{};
    std::array<readHeadFailureCounters, LOG_PAGE_30_MAX_HEADS> m_readHeads{};
    uint16_t m_metricOffset = 0;

  private:
    void announce() const;
    void copy_Page(const uint8_t* page, uint64_t size);
    // Records the parameter at offset and converts its code in place;
    // returns the parameter, bounded by its length and the copy.
    frameBytes record(size_t index, size_t offset);
    struct headCounts
    {
        size_t pageHeads; // heads the parameter's length gives
        size_t kept;      // heads the tables keep (at most 24)
    };
    headCounts head_Counts(frameBytes parameter);
    headFailureCounters read_Head(frameBytes parameter, size_t pageHeads, size_t i) const;

    int m_parseResult = -1;
};

// Index of a known code in LOG_PAGE_30_CODES, or SIZE_MAX.
size_t log_Page_30_Code_Index(uint16_t code);
} // namespace tessaly_parser
