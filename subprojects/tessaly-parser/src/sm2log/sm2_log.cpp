#include "sm2_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "parser_globals.h"
#include "parser_log.h"

namespace tessaly_parser
{
namespace
{
constexpr uint64_t SHORTEST_LOG = 1042; // up to the first frame's version word
constexpr size_t SERIAL_OFFSET = 1024;
constexpr size_t SERIAL_LENGTH = 8;

// Frame versions the reader knows at log level (1380h is not among them).
constexpr uint16_t KNOWN_VERSIONS[] = {0x0F00, 0x0F04, 0x1000, 0x1100, 0x1180, 0x1200, 0x1280, 0x1300,
                                       0x4100, 0x4102, 0x8100, 0x8200, 0x8201, 0x8202, 0x8300};

bool is_Known(uint16_t version)
{
    return std::find(std::begin(KNOWN_VERSIONS), std::end(KNOWN_VERSIONS), version) != std::end(KNOWN_VERSIONS);
}

// Where the first frame of the 1 KB-offset layout keeps its interface byte.
size_t interface_Byte_For(uint16_t version)
{
    if (version == 0x0F00 || version == 0x0F04)
    {
        return 1082;
    }
    if (version == 0x4100 || version == 0x4102)
    {
        return 1534;
    }
    return 1045;
}

// The versions matched at the 1 KB offset (the marker of the larger layouts
// matches too, and sends the search on).
bool is_Header_Version(uint16_t version) { return is_Known(version) && version != 0x1180 && version != 0x1280; }

bool is_Extended_Marker(uint16_t version) { return version == 0xFFFF; }
} // namespace

CSm2Log::CSm2Log() = default;

CSm2Log::~CSm2Log() = default;

// The loaded file is the log: it is read where it was loaded.
CSm2Log::CSm2Log(int logVersion, const std::string& fileName)
    : m_logVersion(logVersion), m_file(std::make_unique<CLog>(fileName))
{
    if (m_file->get_Log_Status() != STATUS_SUCCESS)
    {
        m_status = m_file->get_Log_Status();
        m_file.reset();
        return;
    }
    if (m_file->get_Log_Data() == nullptr || m_file->get_Log_Size() == 0)
    {
        m_file.reset();
        return;
    }
    m_bytes = m_file->get_Log_Data();
    m_logSize = m_file->get_Log_Size();
    find_And_Validate(false);
}

CSm2Log::CSm2Log(int logVersion, borrowedLog log) : m_logVersion(logVersion)
{
    if (log.data == nullptr)
    {
        return;
    }
    m_bytes = log.data;
    m_logSize = log.size;
    find_And_Validate(true);
}

CSm2Log::CSm2Log(int logVersion, const uint8_t* buffer, uint64_t size, bool skipValidation) : m_logVersion(logVersion)
{
    if (buffer == nullptr)
    {
        return;
    }
    if (copy_Log(buffer, size) && !skipValidation)
    {
        find_And_Validate(true);
    }
}

bool CSm2Log::copy_Log(const uint8_t* buffer, uint64_t size)
{
    try
    {
        // One pass over the bytes: the copy, then the terminating zero.
        m_logData.clear();
        m_logData.reserve(static_cast<size_t>(size) + 1);
        m_logData.insert(m_logData.end(), buffer, buffer + size);
        m_logData.push_back(0);
    }
    catch (const std::bad_alloc&)
    {
        m_status = STATUS_MEMORY_FAILURE;
        if (g_verbosity > 3)
        {
            std::printf("\nBuffer has returned M_NULLPTR, memory failure.\n");
        }
        return false;
    }
    m_bytes = m_logData.data();
    m_logSize = size;
    return true;
}

void CSm2Log::find_And_Validate(bool alwaysReport)
{
    m_status = STATUS_IN_PROGRESS;
    m_status = find_Frame_Header();
    if (g_verbosity > 3)
    {
        std::printf("Frame Interface Values returned status of %d", m_status);
    }
    if (m_status == STATUS_IN_PROGRESS && validate_Log())
    {
        m_status = STATUS_SUCCESS;
        return;
    }
    m_status = STATUS_BAD_PARAMETER;
    if (alwaysReport || g_verbosity > 3)
    {
        std::printf("\nValidation of the SM2 Log has failed.\n");
    }
}

bool CSm2Log::match_Version(uint16_t asRead, bool (*known)(uint16_t))
{
    for (uint16_t candidate : {asRead, swap_Bytes_16(asRead)})
    {
        if (known(candidate))
        {
            m_frameVersion = candidate;
            return true;
        }
    }
    return false;
}

[[nodiscard]] opStatus CSm2Log::find_Frame_Header()
{
    if (m_logSize < SHORTEST_LOG)
    {
        return STATUS_BAD_PARAMETER;
    }
    const frameBytes bytes = log();
    m_frameVersion = bytes.le16(1040);
    if (match_Version(m_frameVersion, is_Header_Version))
    {
        m_interfaceType = bytes.u8(interface_Byte_For(m_frameVersion));
        m_frameOffset = SM2_FRAME_OFFSET;
        return STATUS_IN_PROGRESS;
    }
    if (!is_Extended_Marker(m_frameVersion))
    {
        // An unknown version: validation refuses it.
        m_interfaceType = bytes.u8(1045);
        m_frameOffset = SM2_FRAME_OFFSET;
        return STATUS_IN_PROGRESS;
    }
    // The larger layouts: the frames start at 5120 or at 9216. A log too
    // short for either reads zeros there and is refused.
    for (int32_t offset : {SM2_FRAME_OFFSET_4K_LAYOUT, SM2_FRAME_OFFSET_8K_LAYOUT})
    {
        const size_t at = static_cast<size_t>(offset);
        if (match_Version(bytes.le16(at + 16), is_Known))
        {
            m_interfaceType = bytes.u8(at + 21);
            m_frameOffset = offset;
            return STATUS_IN_PROGRESS;
        }
    }
    return STATUS_BAD_PARAMETER;
}

bool CSm2Log::is_Known_Frame_Version() const { return is_Known(m_frameVersion); }

bool CSm2Log::validate_Log() const
{
    switch (m_interfaceType)
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 255:
        return is_Known_Frame_Version() && check_Serial_Number();
    default:
        return false;
    }
}

bool CSm2Log::check_Serial_Number() const
{
    const frameBytes serial = log().from(SERIAL_OFFSET);
    if (!serial.has(0, SERIAL_LENGTH))
    {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(serial.data());
    return std::memcmp(text, "00000000", SERIAL_LENGTH) != 0 && std::memcmp(text, "FFFFFFFF", SERIAL_LENGTH) != 0;
}
} // namespace tessaly_parser
