#include "message_util.h"

#include "parser_globals.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaly_parser
{
namespace
{
constexpr int STATUS_SUCCESS = 0;
constexpr int STATUS_FILE_OPEN_ERROR = 12;
constexpr int STATUS_ERROR_WRITING_FILE = 24;

// A scratch file beside the target, renamed over it once it is complete.
class scratchFile
{
  public:
    explicit scratchFile(const std::string &target) : m_target(target)
    {
        std::vector<char> name(target.begin(), target.end());
        const char pattern[] = ".XXXXXX";
        name.insert(name.end(), pattern, pattern + sizeof(pattern));
        m_fd = ::mkstemp(name.data());
        if (m_fd >= 0)
        {
            m_name = name.data();
            // The mode an ordinary new file would get.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(m_fd, static_cast<mode_t>(0666 & ~mask));
        }
    }
    ~scratchFile()
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
        if (!m_name.empty())
        {
            ::unlink(m_name.c_str());
        }
    }
    scratchFile(const scratchFile &) = delete;
    scratchFile &operator=(const scratchFile &) = delete;

    [[nodiscard]] bool is_Open() const { return m_fd >= 0; }

    bool write_All(const std::string &text)
    {
        std::size_t done = 0;
        while (done < text.size())
        {
            const ssize_t written = ::write(m_fd, text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR)
            {
                continue;
            }
            if (written <= 0)
            {
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    // Closes the file and puts it in the target's place.
    bool commit()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 || ::rename(m_name.c_str(), m_target.c_str()) != 0)
        {
            return false;
        }
        m_name.clear();
        return true;
    }

  private:
    std::string m_target;
    std::string m_name;
    int m_fd = -1;
};
} // namespace

std::string farm_Head_Data_File_Name(const std::string &fileName)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t point = fileName.rfind('.');
    const std::size_t cut = point != std::string::npos && point >= nameStart ? point : fileName.size();
    return fileName.substr(0, cut) + FARM_HEAD_DATA_SUFFIX;
}

CMessageUtil::CMessageUtil(jsonTreeNode *node, const std::string &fileName, int mode)
    : CPrintJSON(node), CJsonTelemetry(node), CPrintPyDiction(node), m_node(node), m_mode(mode), m_fileName(fileName)
{
    if (m_mode == MESSAGE_OUTPUT_TELEMETRY)
    {
        write_Telemetry_Files();
    }
    else
    {
        write_Output_File();
    }
}

CMessageUtil::CMessageUtil(jsonTreeNode *node) : CMessageUtil(node, std::string(), MESSAGE_OUTPUT_JSON) {}

// Modes 1-5 have forms of their own; 10 is the telemetry mode; every other
// number (compared as unsigned) writes the JSON text.
bool CMessageUtil::keeps_JSON_Text() const
{
    const auto mode = static_cast<unsigned>(m_mode);
    return mode == MESSAGE_OUTPUT_JSON || mode > MESSAGE_OUTPUT_PYTHON;
}

std::string CMessageUtil::compose_Output_Text()
{
    switch (static_cast<unsigned>(m_mode))
    {
    case MESSAGE_OUTPUT_TEXT: collect_Text_Lines(m_node, 0); return get_Text();
    case MESSAGE_OUTPUT_CSV_ROWS: return get_CSV_Rows_Text(m_node);
    case MESSAGE_OUTPUT_CSV_COLUMNS: return get_CSV_Columns_Text(m_node);
    case MESSAGE_OUTPUT_METRICS:
        find_Serial_Number(m_node);
        collect_Metrics(m_node, get_Serial_Number(), nullptr);
        return get_Metrics_Text();
    case MESSAGE_OUTPUT_PYTHON: return get_Dictionary_Text(m_node);
    default: return {};
    }
}

const std::string &CMessageUtil::get_Output_Text() const
{
    // The JSON forms, and the telemetry mode, keep the JSON text as the output
    // text (composed when first asked for).
    return keeps_JSON_Text() ? get_JSON_Text() : m_outputText;
}

// Writes the text to the file named by the file name member, whole or not at
// all; the result also becomes the status.
int CMessageUtil::write_File(const std::string &text)
{
    if (m_fileName.empty())
    {
        // No name: nothing is made, not even a scratch file.
        m_status = STATUS_FILE_OPEN_ERROR;
        return m_status;
    }
    scratchFile file(m_fileName);
    if (!file.is_Open())
    {
        m_status = STATUS_FILE_OPEN_ERROR;
    }
    else if (!file.write_All(text) || !file.commit())
    {
        m_status = STATUS_ERROR_WRITING_FILE;
    }
    else
    {
        m_status = STATUS_SUCCESS;
    }
    return m_status;
}

int CMessageUtil::write_Output_File()
{
    if (!keeps_JSON_Text())
    {
        m_outputText = compose_Output_Text();
    }
    if (const int status = write_File(get_Output_Text()); status != STATUS_SUCCESS)
    {
        return status;
    }
    if (g_verbosity > 1)
    {
        std::printf("Loadbinbuf read %zu bytes into buffer.", get_Output_Text().size());
    }
    return STATUS_SUCCESS;
}

int CMessageUtil::write_Telemetry_Files()
{
    m_telemetryText = create_Telemetry_Text();
    if (const int status = write_File(m_telemetryText); status != STATUS_SUCCESS)
    {
        return status;
    }
    m_fileName = farm_Head_Data_File_Name(m_fileName);
    m_telemetryText = get_Head_Data_Text();
    if (const int status = write_File(m_telemetryText); status != STATUS_SUCCESS)
    {
        return status;
    }
    if (g_verbosity > 1)
    {
        std::printf("Loadbinbuf read %zu bytes into buffer.", get_Output_Text().size());
    }
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
