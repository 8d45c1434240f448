// CLog: the root of the log parser classes. Holds one whole log in memory,
// loaded from a file through the secure-file layer or copied from a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "op_status.h"

struct secureFileInfo;

namespace tessaly_parser
{
// The file a log came from.
struct logFileInfo
{
    std::string fileName;             // empty for a buffer
    secureFileInfo* secure = nullptr; // owned; null until opened and after a failed open
};

class CLog
{
  public:
    // Empty log: name "CLog", status UNKNOWN.
    CLog();
    // Loads the whole file into m_pData (status 0 on success).
    explicit CLog(const std::string& fileName);
    // As above; with readInLog set the bytes go to m_logData instead.
    CLog(const std::string& fileName, bool readInLog);
    // A private copy of logSize bytes of the buffer.
    CLog(const uint8_t* buffer, uint64_t logSize);
    virtual ~CLog();

    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    [[nodiscard]] opStatus get_Log_Status() const { return m_logStatus; }
    const uint8_t* get_Log_Data() const { return m_pData.get(); }
    uint64_t get_Log_Size() const { return m_logSize; }
    const std::vector<uint8_t>& get_Read_In_Log() const { return m_logData; }
    const std::string& get_Name() const { return m_name; }

  protected:
    int get_CLog();
    void get_CLog(const uint8_t* buffer, uint64_t logSize);
    void read_In_Log();

    std::string m_name;
    std::unique_ptr<uint8_t[]> m_pData;
    opStatus m_logStatus;
    std::unique_ptr<logFileInfo> m_log;
    std::vector<uint8_t> m_logData;
    uint64_t m_logSize = 0;

  private:
    // Opens the named file; on failure releases the handle and returns false.
    bool open_Log_File();
    // Reads the opened file whole into a new zeroed m_pData; false on failure.
    bool read_Whole_File();
    // Releases the file's secureFileInfo, if any.
    void release_File();
};
} // namespace tessaly_parser
