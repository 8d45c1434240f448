// Loading a whole log file through the secure-file layer.
#include <cstdio>
#include <cstring>
#include <new>

#include "parser_globals.h"
#include "parser_log.h"
#include "scsi_log_page_30.h"
#include "secure_file.h"
#include "smart_attribute_data.h"

namespace tessaly_parser
{
CLog::CLog(const std::string& fileName) : CLog(fileName, false) {}

// The flag decides where the bytes end up: read_In_Log moves them to m_logData, get_CLog leaves
// them in m_pData. The logFileInfo must exist before either runs, as open_Log_File writes to it.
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

// On failure the file is already released and m_logStatus set. On success it stays open, and the
// caller has to close it.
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

bool CLog::read_Whole_File()
{
    // The empty parentheses zero the buffer, so bytes that a short read does not fill are 0.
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
    // Closed in a statement of its own so that a failed read cannot skip it. A failed close also
    // turns a good read into an error.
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
    // The bytes are kept even after a failed read, so m_logStatus has to be checked before
    // m_logData is used.
    if (m_pData)
    {
        m_logData.assign(m_pData.get(), m_pData.get() + m_logSize);
        m_pData.reset();
    }
    close_Secure_File(m_log->secure);
}

CAttributeData::CAttributeData(const std::string& fileName) : m_name("Attribute"), m_status(STATUS_IN_PROGRESS)
{
    CLog log(fileName);
    if (log.get_Log_Status() != STATUS_SUCCESS)
    {
        m_status = log.get_Log_Status();
        return;
    }
    if (log.get_Log_Data() == nullptr || log.get_Log_Size() == 0)
    {
        m_status = STATUS_FAILURE;
        return;
    }
    // The file is a SMART data sector: its attributes are bytes 2-361.
    if (log.get_Log_Size() < 2 + SMART_ATTRIBUTE_BLOCK_LENGTH)
    {
        // With 360 attribute bytes after the first two, a file needs at least 362 bytes; one of
        // 361 ends here.
        m_status = STATUS_TRUNCATED_FILE;
        return;
    }
    m_dataSize = log.get_Log_Size();
    m_pData.reset(new (std::nothrow) uint8_t[m_dataSize]);
    if (!m_pData)
    {
        m_status = STATUS_MEMORY_FAILURE;
        return;
    }
    // The log is local to this constructor and takes its buffer with it, so the object needs a
    // copy of its own.
    std::memcpy(m_pData.get(), log.get_Log_Data(), m_dataSize);
    parse_Attributes(frameBytes(m_pData.get(), m_dataSize).from(2));
    m_status = STATUS_SUCCESS;
}

CScsiLogPage30::CScsiLogPage30(const std::string& fileName, int outputLevel)
    : CLog(fileName), m_pageName("SMART Attributes log page 30h")
{
    // Done before the early return, so that a page whose load failed also holds SIZE_MAX, which no
    // array index reaches, in every reference.
    m_references.fill(SIZE_MAX);
    announce();
    if (m_logStatus != STATUS_SUCCESS)
    {
        return;
    }
    m_outputLevel = outputLevel;
    // The parser takes no arguments and works on the object's own state, so the page has to be
    // copied in first.
    copy_Page(m_pData.get(), m_logSize);
    parse_Log_Page_30();
}
} // namespace tessaly_parser
