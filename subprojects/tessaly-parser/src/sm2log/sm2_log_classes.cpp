/*
 * Binds ATA and SCSI views of a loaded SM2 log to a parsed health log that the analysis getters
 * can query. A constructor given a view only records it with its settings; parse_For_Analysis has
 * to run next to parse the frame area and keep the result in m_healthLog. The ATA variant also
 * parses the attribute data. The bytes are used through the stored pointer without being copied
 * here, so the buffer has to outlive the log object.
 */
#include "sm2_log_classes.h"

#include <cstdio>

#include "parser_globals.h"

namespace tessaly_parser
{
namespace
{
void print_Name(const std::string& name)
{
    if (g_verbosity > 2)
    {
        std::printf("%s \n", name.c_str());
    }
}

// The frame area: the log from the frame offset on (empty for a log that
// ends before it, which the health log then refuses).
frameBytes frame_Area(const uint8_t* log, uint64_t size, int32_t frameOffset)
{
    // The sign is tested before the cast, since -1 as size_t would turn into the largest possible
    // offset.
    return frameOffset < 0 ? frameBytes() : frameBytes(log, static_cast<size_t>(size)).from(static_cast<size_t>(frameOffset));
}

// Builds and parses the health log over the frame area.
[[nodiscard]]
opStatus parse_Health_Log(std::unique_ptr<CHealthLog>& healthLog, int logVersion, uint8_t flag,
                          const uint8_t* log, uint64_t size, uint64_t bufferSize, int32_t frameOffset,
                          frameRetention retention = frameRetention::keepDecoded)
{
    // The health log gets a view of the whole log, while parse_Frames gets just the frame area.
    // The pointer is set before parsing, so it is non-null even when the parse fails.
    healthLog = std::make_unique<CHealthLog>(logVersion, flag, logBufferView{log, size, bufferSize});
    healthLog->set_Frame_Retention(retention);
    const frameBytes area = frame_Area(log, size, frameOffset);
    return healthLog->parse_Frames(area.data(), area.size());
}
} // namespace

CAtaSm2Log::CAtaSm2Log() = default;

CAtaSm2Log::CAtaSm2Log(int logVersion, int32_t frameOffset, logBufferView view)
    : m_logData(view.data), m_logSize(view.size), m_bufferSize(view.bufferSize), m_logVersion(logVersion),
      m_frameOffset(frameOffset)
{
}

CAtaSm2Log::~CAtaSm2Log() = default;

[[nodiscard]] opStatus CAtaSm2Log::parse_For_Analysis(frameRetention retention)
{
    if (m_logData == nullptr || m_logSize == 0)
    {
        return STATUS_FAILURE;
    }
    const frameBytes log(m_logData, static_cast<size_t>(m_logSize));
    m_attributeData = std::make_unique<CAttributeData>();
    m_attributeData->parse_Thresholds_And_Attributes(log.from(SM2_ATTRIBUTE_ENTRIES_OFFSET), log);
    // m_status reflects the frame parse alone; the attribute parse above does not feed into it.
    m_status = parse_Health_Log(m_healthLog, m_logVersion, 0, m_logData, m_logSize, m_bufferSize, m_frameOffset,
                                retention);
    return m_status;
}

// Returns 1 even before a parse, with serialNumber emptied, so callers have to test the string and
// not the result.
int CAtaSm2Log::get_Serial_Number(std::string& serialNumber) const
{
    serialNumber = m_healthLog ? m_healthLog->get_Log_Serial_Number() : std::string();
    return 1;
}

CScsiSm2Log::CScsiSm2Log() : m_healthLog(std::make_unique<CHealthLog>()) { print_Name(m_name); }

CScsiSm2Log::CScsiSm2Log(int logVersion) : m_logVersion(logVersion) { print_Name(m_name); }

CScsiSm2Log::CScsiSm2Log(int logVersion, int32_t frameOffset, int32_t healthLogFlag, logBufferView view)
    : m_logVersion(logVersion), m_logData(view.data), m_logSize(view.size), m_bufferSize(view.bufferSize),
      m_frameOffset(frameOffset), m_healthLogFlag(healthLogFlag)
{
    print_Name(m_name);
}

CScsiSm2Log::~CScsiSm2Log() = default;

[[nodiscard]] opStatus CScsiSm2Log::parse_For_Analysis()
{
    if (m_logData == nullptr || m_logSize == 0)
    {
        return STATUS_FAILURE;
    }
    // The flag is narrowed to its low 8 bits here; the ATA parse passes 0 instead.
    m_status = parse_Health_Log(m_healthLog, m_logVersion, static_cast<uint8_t>(m_healthLogFlag), m_logData,
                                m_logSize, m_bufferSize, m_frameOffset);
    return m_status;
}
} // namespace tessaly_parser
