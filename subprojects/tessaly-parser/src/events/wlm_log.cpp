// The workload log parser: framing, version and the parameter walk.
#include "wlm_log.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "number_input.h"
#include "parser_log.h"
#include "scsi_log_page_header.h"
#include "sm2_frame_bytes.h"

namespace tessaly_parser
{
namespace
{
constexpr size_t PAGE_HEADER_LENGTH = 4;
constexpr size_t PARAMETER_HEADER_LENGTH = 4;
constexpr size_t FIRST_PARAMETER_BYTES = 8;   // parameter header and the signature
// The three lengths are values of the length byte, which does not count the parameter header. With
// its 4 bytes a parameter takes 64, 128 or 256 bytes of the log.
constexpr uint8_t V1_PARAMETER_LENGTH = 0x3C;
constexpr uint8_t HEADER_PARAMETER_LENGTH = 0x7C;
constexpr uint8_t LONG_DATA_PARAMETER_LENGTH = 0xFC;

bool is_Version_3_Or_4(uint16_t version)
{
    return version == 3 || version == 4;
}
} // namespace

CWLM_Log::CWLM_Log() = default;

// Parses and reports during construction, and the result is left in m_status. The order matters:
// the page header test sets m_firstParameter and m_noPageHeader, which the two read steps depend
// on, and the walk needs the version they deliver.
CWLM_Log::CWLM_Log(int32_t detailLevel, const uint8_t* buffer, uint32_t size, jsonTreeNode* node,
                   int32_t interfaceType, bool ataLayout, bool placeholderOnUnsupported)
    : m_ataLayout(ataLayout), m_detailLevel(detailLevel), m_interfaceType(interfaceType), m_noPageHeader(1)
{
    if (buffer != nullptr && size > 0)
    {
        m_log.assign(buffer, buffer + size);
    }
    m_logSize = m_log.size();
    if (m_log.empty())
    {
        m_status = STATUS_FAILURE;
        return;
    }
    // A log without a page header starts with the first parameter code, whose high byte is 0 here;
    // any other first byte is taken as the start of a page header.
    if (m_log[0] != 0)
    {
        m_noPageHeader = 0;
        // The log may be shorter than the page header at this point, so the copy is limited to
        // what is there.
        std::memcpy(m_pageHeader, m_log.data(), std::min(sizeof(m_pageHeader), m_log.size()));
        m_firstParameter = PAGE_HEADER_LENGTH;
    }
    if (!read_First_Parameter() || !read_Log_Version())
    {
        return;
    }
    parse_And_Report(node, placeholderOnUnsupported, false);
}

CWLM_Log::CWLM_Log(int32_t detailLevel, const std::string& fileName, jsonTreeNode* node, int32_t interfaceType,
                   bool placeholderOnUnsupported)
    : m_detailLevel(detailLevel), m_interfaceType(interfaceType), m_noPageHeader(1)
{
    std::vector<uint8_t> bytes;
    {
        // The inner block ends the life of the file object, and with it its copy of the data,
        // before the parsing starts.
        CLog file(fileName, true);
        if (file.get_Log_Status() != STATUS_SUCCESS)
        {
            m_status = file.get_Log_Status();
            return;
        }
        bytes = file.get_Read_In_Log();
    }
    // A temporary object does the work on the bytes. An empty file needs no check here, since that
    // constructor answers it with STATUS_FAILURE, which is taken over below.
    CWLM_Log parsed(detailLevel, bytes.data(), static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX)),
                    node, interfaceType, false, placeholderOnUnsupported);
    // The results are taken over one by one, so a new member that parsing fills has to be added to
    // this list or it is lost with the temporary object.
    m_records = parsed.m_records;
    m_logSize = parsed.m_logSize;
    m_isHP01 = parsed.m_isHP01;
    m_logVersion = parsed.m_logVersion;
    m_status = parsed.m_status;
    std::memcpy(m_pageHeader, parsed.m_pageHeader, sizeof(m_pageHeader));
    m_parameterCode = parsed.m_parameterCode;
    m_parameterControl = parsed.m_parameterControl;
    m_parameterLength = parsed.m_parameterLength;
    m_signature = parsed.m_signature;
    m_firstParameter = parsed.m_firstParameter;
    m_noPageHeader = parsed.m_noPageHeader;
    m_log = std::move(bytes);
}

// For callers that already know the version: it is not read from the log, and no page header is
// looked for, so the buffer must start with the first parameter.
CWLM_Log::CWLM_Log(int32_t detailLevel, uint16_t logVersion, const uint8_t* buffer, uint32_t size,
                   jsonTreeNode* node, int32_t interfaceType, bool ataLayout)
    : m_ataLayout(ataLayout), m_detailLevel(detailLevel), m_logVersion(logVersion), m_interfaceType(interfaceType),
      m_noPageHeader(1)
{
    if (buffer == nullptr || size == 0)
    {
        m_status = STATUS_FAILURE;
        return;
    }
    m_log.assign(buffer, buffer + size);
    m_logSize = m_log.size();
    if (!read_First_Parameter())
    {
        return;
    }
    parse_And_Report(node, true, true);
}

// Decides in take_Parameter how many bytes of a version 3 or 4 data parameter are copied.
bool CWLM_Log::scsi_Layout() const
{
    return (m_interfaceType == 1 || m_interfaceType == 4) && !m_ataLayout;
}

// Besides describing the first parameter, these members are the state of the walk: take_Parameter
// reads code and length from them, and parse_WLM_Log overwrites them for each further parameter.
bool CWLM_Log::read_First_Parameter()
{
    const frameBytes log(m_log);
    if (!log.has(m_firstParameter, FIRST_PARAMETER_BYTES))
    {
        m_status = STATUS_INVALID_LENGTH;
        return false;
    }
    m_parameterCode = log.be16(m_firstParameter);
    m_parameterControl = log.u8(m_firstParameter + 2);
    m_parameterLength = log.u8(m_firstParameter + 3);
    m_signature = log.be32(m_firstParameter + 4);
    m_isHP01 = is_HP01_Signature(m_signature);
    return true;
}

bool CWLM_Log::read_Log_Version()
{
    const frameBytes log(m_log);
    // In this case the version is a binary number in bytes 1 and 2; otherwise it is two text
    // characters, such as 04 for version 4.
    if (m_ataLayout && (m_interfaceType == 1 || m_interfaceType == 4))
    {
        if (!log.has(1, 2))
        {
            m_status = STATUS_INVALID_LENGTH;
            return false;
        }
        m_logVersion = log.be16(1);
        return true;
    }
    // The text moves back by the four bytes of a page header only if one was found and the ATA
    // layout is not in use.
    const size_t position = m_ataLayout || m_noPageHeader == 1 ? WLM_VERSION_OFFSET
                                                               : WLM_VERSION_OFFSET + PAGE_HEADER_LENGTH;
    if (!log.has(position, 2))
    {
        m_status = STATUS_INVALID_LENGTH;
        return false;
    }
    const char text[3] = {static_cast<char>(log.u8(position)), static_cast<char>(log.u8(position + 1)), '\0'};
    uint64_t version = 0;
    if (!get_And_Validate_Integer_Input_U64(text, nullptr, 0, &version))
    {
        return false;   // the status stays IN PROGRESS: no version, no report
    }
    m_logVersion = static_cast<uint16_t>(version & 0xFFFF);
    return true;
}

// The constructors call this last, and the catch turns a standard exception from the walk or the
// report into a status, so it does not escape from them.
void CWLM_Log::parse_And_Report(jsonTreeNode* node, bool placeholderOnUnsupported, bool knownVersion)
{
    try
    {
        const int walked = parse_WLM_Log(node, placeholderOnUnsupported);
        // A result of 2 means that no record was taken. With a version given by the caller the
        // report is still made; otherwise the log counts as not supported. A partial walk, result
        // 1, is reported in both cases.
        if (knownVersion || walked != 2)
        {
            m_status = print_All_Records(node, placeholderOnUnsupported);
        }
        else
        {
            m_status = STATUS_NOT_SUPPORTED;
        }
    }
    catch (const std::exception&)
    {
        m_status = STATUS_PARSING_EXCEPTION_FAILURE;
    }
}

// Turns the parameter at the offset into one record. The code and length members must already
// describe that parameter. On false the record list is as it was before.
bool CWLM_Log::take_Parameter(size_t offset)
{
    const frameBytes log(m_log);
    if (!log.has(offset, PARAMETER_HEADER_LENGTH + m_parameterLength))
    {
        return false;   // the parameter's own bytes are not all there
    }
    // Made in place: a record is large.
    wlmRecord& record = m_records.emplace_back();
    record.logVersion = m_logVersion;
    record.parameterCode = m_parameterCode;
    uint8_t* image = nullptr;
    size_t count = 0;
    if (m_logVersion == 1 && m_parameterLength == V1_PARAMETER_LENGTH)
    {
        // Parameter code 0 is the header and any other code is data, for version 1 as well as for
        // 3 and 4.
        image = m_parameterCode == 0 ? record.v1HeaderImage : record.v1DataImage;
        count = WLM_V1_IMAGE_LENGTH;
    }
    else if (is_Version_3_Or_4(m_logVersion) && m_parameterCode == 0 && m_parameterLength == HEADER_PARAMETER_LENGTH)
    {
        image = record.headerImage;
        count = WLM_IMAGE_LENGTH;
    }
    else if (is_Version_3_Or_4(m_logVersion) && m_parameterCode != 0 &&
             (m_parameterLength == V1_PARAMETER_LENGTH || m_parameterLength == LONG_DATA_PARAMETER_LENGTH))
    {
        image = record.dataImage;
        // The amount follows the layout and not the length byte, so it can differ from the
        // parameter's own size.
        count = scsi_Layout() ? WLM_IMAGE_LENGTH : WLM_V1_IMAGE_LENGTH;
    }
    else
    {
        // Version, code and length fit no known combination, so the record added above is taken
        // back.
        m_records.pop_back();
        return false;
    }
    // Bytes past the end of the log (a short parameter on the SCSI layout
    // that is the last one) stay zero.
    log.copy(offset, image, count);
    return true;
}

// Returns 0 when the whole log was understood, 1 when the walk stopped after at least one record,
// and 2 when there is none.
int CWLM_Log::parse_WLM_Log(jsonTreeNode* node, bool placeholderOnUnsupported)
{
    const frameBytes log(m_log);
    size_t offset = 0;
    bool supported = true;
    if (m_noPageHeader == 0)
    {
        if (scsi_Log_Header_Names(m_log, KORVANE_SCSI_LOG_PAGE_WORKLOAD, 0))
        {
            offset = PAGE_HEADER_LENGTH;
        }
        else if (log.be16(PAGE_HEADER_LENGTH) == 0 && is_Version_3_Or_4(m_logVersion) &&
                 log.has(0, WLM_IMAGE_LENGTH))
        {
            // The first byte is not 0, yet no workload page header was recognised. The start of
            // the log, its first four bytes included, is then kept as the only record, a header,
            // and the walk is left out.
            wlmRecord record;
            record.logVersion = m_logVersion;
            record.parameterCode = 0;
            log.copy(0, record.headerImage, WLM_IMAGE_LENGTH);
            m_records.push_back(record);
            return 0;
        }
        else
        {
            supported = false;
        }
    }
    // One record per parameter taken, and no parameter taken is shorter than
    // 64 bytes: room for all of them at once (a growing array of records
    // copies them and faults in fresh pages at every step).
    m_records.reserve(m_logSize / (PARAMETER_HEADER_LENGTH + V1_PARAMETER_LENGTH) + 1);
    while (supported && offset < m_logSize)
    {
        if (!take_Parameter(offset))
        {
            supported = false;
            break;
        }
        // Advances past header and data: a length of 0x7C moves the offset from 0 to 128. Accepted
        // lengths are at least 0x3C, so the loop always makes progress.
        offset += PARAMETER_HEADER_LENGTH + m_parameterLength;
        // Ending exactly at the end of the log is the regular finish; only if bytes remain is the
        // next parameter header loaded for the next round.
        if (offset < m_logSize)
        {
            if (!log.has(offset, PARAMETER_HEADER_LENGTH))
            {
                supported = false;   // a parameter header cut off by the end of the log
                break;
            }
            m_parameterCode = log.be16(offset);
            m_parameterControl = log.u8(offset + 2);
            m_parameterLength = log.u8(offset + 3);
        }
    }
    if (supported)
    {
        return 0;
    }
    if (placeholderOnUnsupported)
    {
        print_WLS_Summary(node);
    }
    // Records taken before the stop are kept, so the caller can still report them.
    return m_records.empty() ? 2 : 1;
}
} // namespace tessaly_parser
