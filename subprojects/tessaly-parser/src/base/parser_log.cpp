#include "parser_log.h"

#include <cstring>
#include <new>

namespace tessaly_parser
{
CLog::CLog() : m_name("CLog"), m_logStatus(STATUS_UNKNOWN) {}

CLog::CLog(const uint8_t* buffer, uint64_t logSize)
    : m_name("CLog"), m_logStatus(STATUS_IN_PROGRESS), m_log(std::make_unique<logFileInfo>()), m_logSize(logSize)
{
    get_CLog(buffer, logSize);
}

CLog::~CLog() { release_File(); }

// Copies the caller's buffer. A copy that succeeds is a finished load (status
// 0): IN PROGRESS would read as "still loading" to every caller.
void CLog::get_CLog(const uint8_t* buffer, uint64_t logSize)
{
    m_logStatus = STATUS_FILE_OPEN_ERROR;
    if (buffer == nullptr || logSize == 0)
    {
        return;
    }
    m_pData.reset(new (std::nothrow) uint8_t[logSize]);
    if (!m_pData)
    {
        return;
    }
    std::memcpy(m_pData.get(), buffer, logSize);
    m_logStatus = STATUS_SUCCESS;
}
} // namespace tessaly_parser
