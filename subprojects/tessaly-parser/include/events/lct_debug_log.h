// CLCT_Debug_Log: the long command timeout (LCT) debug log. The log is a
// header record and a ring of 63 event records of 128 bytes each: ATA general
// purpose log ADh (little-endian words), or SCSI log page 3Dh subpage 02h
// (each record behind a 4-byte parameter header, big-endian words). The
// constructor checks the header and collects the events, newest first, in
// host byte order; parse_LCT_Log and print_LCT_Metrics turn them into JSON.
//
// The log is never read past its end: event slots that do not lie wholly
// inside it are skipped, and a header that names a record size other than
// 128 bytes is refused like a bad signature.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "op_status.h"
#include "parser_log.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
inline constexpr size_t LCT_RECORD_SIZE = 128;
inline constexpr size_t LCT_RECORD_COUNT = 64;   // the header and 63 event slots
inline constexpr size_t LCT_EVENT_SLOTS = 63;
inline constexpr size_t LCT_SCSI_PARAMETER_HEADER = 4;
inline constexpr uint8_t LCT_LOG_PAGE = 0x3D;
inline constexpr uint8_t LCT_LOG_SUBPAGE = 0x02;
inline constexpr size_t LCT_CDB_LENGTH = 24;

// The header record, words in host order.
struct lctHeader
{
    uint64_t signature = 0;   // as the header check leaves it (byte-reversed)
    uint64_t version = 0;
    uint64_t statusFlags = 0;
    uint64_t latestIndex = 0;
    uint64_t threshold = 0;
    uint64_t wrapped = 0;
    uint64_t recordSize = 0;
};

// One event record, words in host order.
struct lctEvent
{
    char signatureText[5] = {};   // record bytes 4-7 as the signature test leaves them
    uint64_t eventNumber = 0;
    uint64_t threshold = 0;
    uint64_t driveActivity = 0;
    uint64_t powerOnHours = 0;
    uint64_t millisecondsIntoHour = 0;
    uint64_t hostLBA = 0;
    uint64_t causeMask = 0;
    uint64_t completionTime = 0;
    uint64_t command[3] = {};              // ATA: opcode, feature, sector count words
    uint8_t cdb[LCT_CDB_LENGTH] = {};      // SCSI: the first 24 CDB bytes
    uint64_t temperature = 0;
    uint64_t repeatCount = 0;
};

class CLCT_Debug_Log : public CLog
{
  public:
    // A copy of the pulled log; a SCSI log page 3Dh/02h header in front of
    // it sets the SCSI layout. 0 decoded, 6 bad header, 36 null buffer.
    CLCT_Debug_Log(const uint8_t* buffer, uint32_t size, bool isSCSI);
    // The log loaded whole from a file (ATA layout).
    explicit CLCT_Debug_Log(const std::string& fileName);
    ~CLCT_Debug_Log() override = default;

    opStatus get_Status() const { return m_status; }
    bool is_SCSI() const { return m_isSCSI; }
    bool is_Log_Wrapped() const { return m_logWrapped; }
    const lctHeader& get_Header() const { return m_header; }
    const std::vector<lctEvent>& get_Events() const { return m_eventList; }

    // Appends the object "LCT Debug Log" to parent; 0.
    opStatus parse_LCT_Log(jsonTreeNode* parent) const;
    // Appends the header metric and one metric per event to parent; 0.
    opStatus print_LCT_Metrics(jsonTreeNode* parent) const;

  private:
    void decode();
    opStatus check_LCT_Header();
    bool is_LCT_Event_Signature(size_t position, lctEvent& event) const;
    void collect_LCT_Events();
    uint64_t word(size_t position) const;

    std::vector<lctEvent> m_eventList;
    std::vector<uint8_t> m_data;
    opStatus m_status = STATUS_IN_PROGRESS;
    bool m_logWrapped = false;
    size_t m_headerPosition = 0;
    lctHeader m_header;
    bool m_isSCSI = false;
};

// Appends the array "LCT Cause Definitions" of the mask's causes to node; 1,
// or 0 for a null node.
int add_LCT_Cause_Definitions(uint64_t causeMask, jsonTreeNode* node);
// Appends "flag_expanded", the mask's causes joined by "|", to labels; 1, or
// 0 for a null node.
int add_LCT_Cause_Flags(uint64_t causeMask, jsonTreeNode* labels);
} // namespace tessaly_parser
