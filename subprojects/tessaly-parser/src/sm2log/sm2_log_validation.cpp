/*
 * Works out which layout an SM2 health log frame uses and whether the frame is usable. A
 * big-endian word at offset 16 gives the version; when it holds the extended layout's marker, the
 * version and interface byte come from past offset 4096 instead. The version then selects the
 * frame size and the offset of the interface byte, so m_frameVersion has to be set before
 * get_Interface_Type or set_Frame_Size is called. validate_Frame combines the interface, version
 * and serial number checks for one frame.
 */
#include "sm2_log_validation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "parser_globals.h"
#include "parser_log.h"

namespace tessaly_parser
{
namespace
{
struct frameSizeRow
{
    uint16_t version;
    uint16_t size;
};

// Every version the health log stores, with its frame size; the extended
// layout's marker word has a size but is no version of its own.
constexpr frameSizeRow FRAME_SIZES[] = {
    {0x0F00, 1024}, {0x0F04, 1024}, {0x4100, 1024}, {0x4102, 1024}, {0x1000, 2048}, {0x8100, 2048},
    {0x8200, 2048}, {0x8201, 2048}, {0x8202, 2048}, {0x1100, 4096}, {0x1180, 4096}, {0x1200, 8192},
    {0x1280, 8192}, {0x1300, 8192}, {0x1380, 8192}, {0x8300, 8192},
};

constexpr size_t SERIAL_LENGTH = 8;
constexpr size_t VERSION_OFFSET = 16;
constexpr size_t HEAD_COUNT_OFFSET = 19;
constexpr size_t INTERFACE_OFFSET = 21;
constexpr size_t INTERFACE_OFFSET_0F00 = 58;
constexpr size_t INTERFACE_OFFSET_4100 = 510;
constexpr size_t EXTENDED_VERSION_OFFSET = 4112;
constexpr size_t EXTENDED_INTERFACE_OFFSET = 4117;

void print_Name(const std::string& name)
{
    if (g_verbosity > 2)
    {
        std::printf("%s \n", name.c_str());
    }
}

// The extended layout's own version word: little-endian for interface bytes
// up to 2, big-endian above.
uint16_t extended_Version(frameBytes frame, uint8_t interfaceType)
{
    // Bytes 80h 11h at offset 4112 give 1180h, a listed version, for interface byte 2, but 8011h
    // for interface byte 4.
    return interfaceType <= 2 ? frame.le16(EXTENDED_VERSION_OFFSET) : frame.be16(EXTENDED_VERSION_OFFSET);
}
} // namespace

bool is_Supported_SM2_Frame_Version(uint16_t version)
{
    return std::any_of(std::begin(FRAME_SIZES), std::end(FRAME_SIZES),
                       [version](const frameSizeRow& row) { return row.version == version; });
}

uint16_t sm2_Frame_Size(uint16_t version)
{
    // The marker has no row in the table, so it is answered before the search. An unknown version
    // yields 0, which set_Frame_Size reports as false.
    if (version == SM2_EXTENDED_LAYOUT_VERSION)
    {
        return 4096;
    }
    for (const frameSizeRow& row : FRAME_SIZES)
    {
        if (row.version == version)
        {
            return row.size;
        }
    }
    return 0;
}

bool is_Alphanumeric_Serial(frameBytes serial)
{
    // The length check also protects check_Serial_Number, whose memcmp reads the same eight bytes
    // only after this function has returned true.
    if (!serial.has(0, SERIAL_LENGTH))
    {
        return false;
    }
    for (size_t i = 0; i < SERIAL_LENGTH; ++i)
    {
        if (std::isalnum(serial.u8(i)) == 0)
        {
            return false;
        }
    }
    return true;
}

CValidateSM2Log::CValidateSM2Log() { print_Name(m_name); }

CValidateSM2Log::CValidateSM2Log(int logVersion, const std::string& fileName) : m_logVersion(logVersion)
{
    print_Name(m_name);
    CLog log(fileName);
    if (log.get_Log_Status() != STATUS_SUCCESS)
    {
        m_status = log.get_Log_Status();
        return;
    }
    if (log.get_Log_Data() != nullptr && log.get_Log_Size() > 0)
    {
        try
        {
            // The log object is local to this constructor, so its bytes are copied into
            // m_ownedData to outlive it. The size is set after the copy, so a failed allocation
            // leaves m_logSize untouched.
            m_ownedData.assign(log.get_Log_Data(), log.get_Log_Data() + log.get_Log_Size());
            m_logSize = log.get_Log_Size();
        }
        catch (const std::bad_alloc&)
        {
            m_status = STATUS_FAILURE;
        }
    }
}

CValidateSM2Log::CValidateSM2Log(int logVersion, frameBytes frame) : m_logVersion(logVersion)
{
    print_Name(m_name);
    // Must come before get_Interface_Type, which picks its offset from m_frameVersion.
    read_Frame_Version(frame);
    m_interfaceType = get_Interface_Type(frame);
}

CValidateSM2Log::CValidateSM2Log(frameBytes frame) : m_logVersion(2)
{
    print_Name(m_name);
    read_Frame_Version(frame);
    m_interfaceType = get_Interface_Type(frame);
    set_Frame_Size();
}

void CValidateSM2Log::read_Frame_Version(frameBytes frame)
{
    m_frameVersion = frame.be16(VERSION_OFFSET);
    if (m_frameVersion == SM2_EXTENDED_LAYOUT_VERSION)
    {
        m_interfaceType = frame.u8(EXTENDED_INTERFACE_OFFSET);
        m_frameVersion = extended_Version(frame, m_interfaceType);
    }
}

// For an extended frame this also overwrites m_interfaceType, but it leaves m_frameVersion as it
// was; read_Frame_Version is what updates that.
uint16_t CValidateSM2Log::get_Frame_Version(frameBytes frame, uint32_t frameIndex)
{
    uint16_t version = frame.be16(VERSION_OFFSET);
    if (version != SM2_EXTENDED_LAYOUT_VERSION)
    {
        return version;
    }
    m_interfaceType = frame.u8(EXTENDED_INTERFACE_OFFSET);
    if (m_interfaceType <= 2)
    {
        return frame.le16(EXTENDED_VERSION_OFFSET);
    }
    // With an interface byte above 2, frames 0 to 4 give their own version word, while frame 5 and
    // later give the marker itself.
    return frameIndex <= 4 ? frame.be16(EXTENDED_VERSION_OFFSET) : SM2_EXTENDED_LAYOUT_VERSION;
}

bool CValidateSM2Log::is_Supported_Frame_Version(frameBytes frame, uint32_t frameIndex)
{
    return is_Supported_SM2_Frame_Version(get_Frame_Version(frame, frameIndex));
}

uint8_t CValidateSM2Log::get_Interface_Type(frameBytes frame) const
{
    switch (m_frameVersion)
    {
    case 0x4100:
        return frame.u8(INTERFACE_OFFSET_4100);
    case 0x0F00:
    case 0x0F04:
        return frame.u8(INTERFACE_OFFSET_0F00);
    case SM2_EXTENDED_LAYOUT_VERSION:
        return frame.u8(EXTENDED_INTERFACE_OFFSET);
    default:
        return frame.u8(INTERFACE_OFFSET);
    }
}

bool CValidateSM2Log::get_Head_Count(frameBytes frame)
{
    // The count is stored even when it is 0; the return value only tells whether there are heads.
    m_headCount = frame.u8(HEAD_COUNT_OFFSET);
    return m_headCount != 0;
}

bool CValidateSM2Log::validate_Frame(frameBytes frame)
{
    // The interface byte is looked up by the m_frameVersion already held, not by the version
    // inside the frame passed in.
    switch (get_Interface_Type(frame))
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 255:
        return is_Supported_Frame_Version(frame, 0) && check_Serial_Number(frame);
    case 0:
        // Interface 0 fails in either case, but with version 0 as well the frame is counted as
        // empty rather than just rejected.
        if (m_frameVersion == 0)
        {
            ++m_emptyFrameCount;
        }
        return false;
    default:
        return false;
    }
}

bool CValidateSM2Log::check_Serial_Number(frameBytes frame)
{
    // Eight zero digits are alphanumeric and need their own test: "00000000" is refused,
    // "00000001" passes.
    return is_Alphanumeric_Serial(frame) && std::memcmp(frame.data(), "00000000", SERIAL_LENGTH) != 0;
}

bool CValidateSM2Log::set_Frame_Size()
{
    m_frameSize = sm2_Frame_Size(m_frameVersion);
    return m_frameSize != 0;
}
} // namespace tessaly_parser
