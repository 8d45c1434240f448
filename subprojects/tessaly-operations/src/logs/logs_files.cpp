// Files named after a drive: the serial that goes into the name, and the
// exclusive creation of a new log file through the secure-file layer.
#include "logs_operations.h"

#include <cstdio>

#include "string_utils.h"

namespace
{
constexpr const char* UNKNOWN_SERIAL = "Unknown";

bool is_Bridged_Interface(const tDevice* device)
{
    return device->drive_info.interfaceType == USB_INTERFACE ||
           device->drive_info.interfaceType == IEEE_1394_INTERFACE;
}
} // namespace

// The result points into device or at a constant, so the caller must not free it and must keep
// device alive while using it. Behind a bridge the child drive's serial is preferred; if it is
// empty, the device's own serial is tried, then the fixed name. Only a null device gives null.
const char* get_Serial_For_Log_File_Name(const tDevice* device)
{
    if (device == nullptr)
    {
        return nullptr;
    }
    const tDriveInfo& info = device->drive_info;
    if (is_Bridged_Interface(device) && safe_strnlen(info.bridge_info.childDriveSN, SERIAL_NUM_LEN) > 0)
    {
        return info.bridge_info.childDriveSN;
    }
    if (safe_strnlen(info.serialNumber, SERIAL_NUM_LEN) > 0)
    {
        return info.serialNumber;
    }
    return UNKNOWN_SERIAL;
}

namespace
{
// Names tried for one numbered log file.
constexpr int NUMBERED_LOG_NAMES = 100;

[[nodiscard]]
opStatus open_Serial_Log_File(const tDevice* device, secureFileInfo** file, int nameMode, const char* folder,
                              const char* logName, const char* extension, int names)
{
    // Measuring one past the limit tells a folder of exactly TESSALY_PATH_MAX characters, which is
    // accepted, from a longer one, without scanning all of it. A null folder counts as length 0.
    const size_t folderLength = folder != nullptr ? safe_strnlen(folder, TESSALY_PATH_MAX + 1) : 0;
    if (device == nullptr || file == nullptr || folderLength > TESSALY_PATH_MAX)
    {
        return STATUS_BAD_PARAMETER;
    }
    const char* serial = get_Serial_For_Log_File_Name(device);
    // Bounded by the field size, so a serial that fills its field without a terminator is not
    // overrun.
    const size_t serialLength = safe_strnlen(serial, SERIAL_NUM_LEN);
    return static_cast<opStatus>(open_New_Numbered_Log_File(serial, serialLength, file, nameMode, folder,
                                                            folderLength, logName, safe_strlen(logName), extension,
                                                            safe_strlen(extension), names));
}
} // namespace

[[nodiscard]]
opStatus open_Device_Log_File(const tDevice* device, secureFileInfo** file, int nameMode, const char* folder,
                              const char* logName, const char* extension)
{
    // Allows a single name, where open_Numbered allows up to NUMBERED_LOG_NAMES.
    return open_Serial_Log_File(device, file, nameMode, folder, logName, extension, 1);
}

[[nodiscard]]
opStatus tLogFileHandle::open(const tDevice* device, int nameMode, const char* folder, const char* logName,
                              const char* extension)
{
    // A file still open from an earlier call is removed, not kept: call finish() or close() first
    // to keep it.
    discard();
    return open_Device_Log_File(device, &m_file, nameMode, folder, logName, extension);
}

[[nodiscard]]
opStatus tLogFileHandle::open_Numbered(const tDevice* device, const char* folder, const char* logName,
                                       const char* extension)
{
    discard();
    return open_Serial_Log_File(device, &m_file, LOG_NAME_IDENTIFIER_LOG_TIME, folder, logName, extension,
                                NUMBERED_LOG_NAMES);
}

[[nodiscard]]
opStatus tLogFileHandle::open_With_Identifier(const char* identifier, int nameMode, const char* folder,
                                              const char* logName, const char* extension)
{
    // Runs before the arguments are checked, so even a refused call drops the earlier file.
    discard();
    const size_t folderLength = folder != nullptr ? safe_strnlen(folder, TESSALY_PATH_MAX + 1) : 0;
    if (identifier == nullptr || folderLength > TESSALY_PATH_MAX)
    {
        return STATUS_BAD_PARAMETER;
    }
    return open_New_Log_File(identifier, safe_strlen(identifier), &m_file, nameMode, folder, folderLength, logName,
                             safe_strlen(logName), extension, safe_strlen(extension));
}

bool tLogFileHandle::write(std::span<const uint8_t> bytes)
{
    if (!is_Open())
    {
        return false;
    }
    // An empty write succeeds without reaching the secure-file layer, but only on an open handle.
    if (bytes.empty())
    {
        return true;
    }
    size_t written = 0;
    // A short write counts as a failure even when the layer reports no error.
    return write_Secure_File(m_file, bytes.data(), bytes.size(), 1, bytes.size(), &written) == SFE_OK &&
           written == bytes.size();
}

bool tLogFileHandle::flush()
{
    return is_Open() && flush_Secure_File(m_file) == SFE_OK;
}

bool tLogFileHandle::close()
{
    if (m_file == nullptr)
    {
        return false;
    }
    // File info without an open file counts as closed. The info is released whether or not the
    // close succeeded.
    const bool closed = !is_Open() || close_Secure_File(m_file) == SFE_OK;
    release_Secure_File_Info(&m_file);
    return closed;
}

[[nodiscard]] opStatus tLogFileHandle::finish(const tDevice* device, std::string* finishedPath)
{
    const bool verbose = device != nullptr && device->verbosityLevel >= 1;
    // Also taken when no file is open, as flush() then returns false. An open file is closed here,
    // not removed.
    if (!flush())
    {
        if (verbose)
        {
            std::perror("Error flushing data!\n");
        }
        close();
        return STATUS_ERROR_WRITING_FILE;
    }
    // Taken before close(), which releases the file info. finishedPath is set only once the close
    // has succeeded.
    std::string path = this->path();
    if (!close())
    {
        // The secure-file layer removes a file whose close failed.
        if (verbose)
        {
            std::printf("Error closing file!\n");
        }
        return STATUS_ERROR_WRITING_FILE;
    }
    if (finishedPath != nullptr)
    {
        *finishedPath = std::move(path);
    }
    return STATUS_SUCCESS;
}

// Unlike close(), this deletes the file. Removal comes first, while the file is still open, and
// the info is released last because both calls before it use it.
void tLogFileHandle::discard()
{
    if (m_file == nullptr)
    {
        return;
    }
    if (is_Open())
    {
        remove_Secure_File(m_file);
        close_Secure_File(m_file);
    }
    release_Secure_File_Info(&m_file);
}
