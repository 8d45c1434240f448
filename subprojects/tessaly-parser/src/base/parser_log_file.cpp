// Loading a whole log file through the secure-file layer.
#include <cstdio>
#include <cstring>
#include <new>

#include "parser_globals.h"
#include "parser_log.h"
#include "secure_file.h"

namespace tessaly_parser
{
// Delegates with readInLog false, so the bytes of a loaded file stay in m_pData.
CLog::CLog(const std::string& fileName) : CLog(fileName, false) {}

// The flag decides where the bytes end up: get_CLog leaves them in m_pData, read_In_Log moves them
// into m_logData. m_log has to exist before either runs, since both open the file through it.
CLog::CLog(const std::string& fileName, bool readInLog)
    : m_name("CLog"), m_logStatus(STATUS_IN_PROGRESS), m_log(std::make_unique<logFileInfo>())
{
    m_log->fileName = fileName;
    if (readInLog)
    {
        read_In_Log();
    }
    else
    {
        get_CLog();
    }
}

void CLog::release_File()
{
    if (m_log && m_log->secure != nullptr)
    {
        release_Secure_File_Info(&m_log->secure);
    }
}

bool CLog::open_Log_File()
{
    m_log->secure = secure_Open_File(m_log->fileName.c_str(), "rb", nullptr, nullptr, nullptr);
    if (m_log->secure == nullptr || m_log->secure->status != SFE_OK)
    {
        release_File();
        m_logStatus = STATUS_FILE_OPEN_ERROR;
        return false;
    }
    m_logSize = m_log->secure->fileSize;
    return true;
}

// Relies on open_Log_File having set m_logSize. The trailing () zeroes the buffer, so bytes that a
// short read does not reach stay zero.
bool CLog::read_Whole_File()
{
    m_pData.reset(new (std::nothrow) uint8_t[m_logSize]());
    return read_Secure_File(m_log->secure, m_pData.get(), m_logSize, 1, m_logSize, nullptr) == SFE_OK;
}

int CLog::get_CLog()
{
    m_logStatus = STATUS_IN_PROGRESS;
    if (!open_Log_File())
    {
        return m_logStatus;
    }
    if (m_logSize == 0)
    {
        close_Secure_File(m_log->secure);
        return STATUS_SUCCESS; // an empty file: nothing loaded, the status stays IN PROGRESS
    }
    bool read = read_Whole_File();
    if (read && g_verbosity >= 2)
    {
        std::printf("\nLoadbinbuf read %zu bytes into buffer.\n", static_cast<size_t>(m_logSize));
    }
    // A failed close fails the load too, even when the read succeeded; in read_In_Log the read
    // alone decides the status.
    bool closed = close_Secure_File(m_log->secure) == SFE_OK;
    m_logStatus = read && closed ? STATUS_SUCCESS : STATUS_FILE_OPEN_ERROR;
    return m_logStatus;
}

void CLog::read_In_Log()
{
    m_logStatus = STATUS_IN_PROGRESS;
    if (!open_Log_File())
    {
        return;
    }
    if (m_logSize == 0)
    {
        close_Secure_File(m_log->secure);
        return;
    }
    // A failed read is a read error, not a path problem.
    m_logStatus = read_Whole_File() ? STATUS_SUCCESS : STATUS_FILE_READ_ERROR;
    // The copy comes before the reset because m_pData still owns the bytes. This also runs after a
    // failed read, so callers must go by the status and not by m_logData being filled.
    if (m_pData)
    {
        m_logData.assign(m_pData.get(), m_pData.get() + m_logSize);
        m_pData.reset();
    }
    close_Secure_File(m_log->secure);
}
} // namespace tessaly_parser
