/*
 * Pulls the SM2 log from a drive into memory, settles on a file name and writes the log to a new
 * file. The name comes from the caller or is built from the drive's serial number, a log name and
 * the local time. The write counts as good only if writing, flushing and closing all succeed, and
 * the caller learns the path only then.
 */
#include "korvane_logs_older.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "checked_allocation.h"
#include "host_seams.h"
#include "korvane_logs.h"
#include "logs_operations.h"
#include "secure_file.h"

std::string safe_File_Name_Part(const char* text)
{
    // Path separators and control characters become underscores, so "AB/12" gives "AB_12". Null,
    // empty, "." and ".." become "Unknown", as none of them can name a file.
    std::string part = text != nullptr ? text : "";
    for (char& c : part)
    {
        // The cast keeps bytes of 0x80 and above; where char is signed they would be negative and
        // be replaced as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        {
            c = '_';
        }
    }
    if (part.empty() || part == "." || part == "..")
    {
        part = "Unknown";
    }
    return part;
}

std::string older_Log_File_Name(const char* serial, const char* logName, const char* extension, bool plain)
{
    std::string name = safe_File_Name_Part(serial);
    if (!plain)
    {
        // Serial "Z1" with "SMART" and "SM2" gives Z1_SMART_YYYY-MM-DD__HH_MM_SS.SM2. If the local
        // time can't be had, the stamp stays empty and the name keeps its last underscore.
        const time_t now = host_Services().wallClock();
        tm local{};
        char stamp[32] = {};
        if (localtime_r(&now, &local) != nullptr)
        {
            strftime(stamp, sizeof(stamp), "%Y-%m-%d__%H_%M_%S", &local);
        }
        name += std::string("_") + (logName != nullptr ? logName : "") + "_" + stamp;
    }
    return name + "." + (extension != nullptr ? extension : "");
}

std::string join_Folder_And_Name(const char* folder, const std::string& name)
{
    return folder != nullptr && folder[0] != '\0' ? std::string(folder) + "/" + name : name;
}

opStatus write_New_File_Whole(const std::string& path, std::span<const uint8_t> bytes)
{
    // The x in the mode makes the open fail when the file exists, so an earlier log is not
    // overwritten.
    secureFileInfo* file = secure_Open_File(path.c_str(), "wxb", nullptr, nullptr, nullptr);
    if (file == nullptr || file->status != SFE_OK || file->file == nullptr)
    {
        // The open can hand back an info block even when it fails, so it is released on this path
        // too.
        release_Secure_File_Info(&file);
        return STATUS_FILE_OPEN_ERROR;
    }
    size_t written = 0;
    bool good = bytes.empty() ||
                (write_Secure_File(file, bytes.data(), bytes.size(), 1, bytes.size(), &written) == SFE_OK &&
                 written == bytes.size());
    good = good && flush_Secure_File(file) == SFE_OK;
    if (!good)
    {
        // A file created by this open is removed when it is closed after a
        // failed write; one that only failed to flush is removed here.
        remove_Secure_File(file);
    }
    // Closing can still report a failed write, so its result counts towards success.
    const bool closed = close_Secure_File(file) == SFE_OK;
    release_Secure_File_Info(&file);
    return good && closed ? STATUS_SUCCESS : STATUS_ERROR_WRITING_FILE;
}

opStatus pull_SM2_Log_To_File(tDevice* device, uint8_t mode, const char* folder, const char* fileName,
                              uint32_t transferLength, std::string* pathUsed)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint8_t* pulled = nullptr;
    uint32_t size = 0;
    // The file holds the log as the drive gave it: no padding after A2h.
    const opStatus status = pull_SM2_Log_File_Image(device, mode, transferLength, &pulled, &size);
    // Takes ownership before the status is looked at, so the early return frees the buffer as
    // well.
    const tAlignedBuffer log(pulled);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // A caller's file name is used as given, with no stamp or extension added.
    const std::string name = fileName != nullptr && fileName[0] != '\0'
                                 ? std::string(fileName)
                                 : older_Log_File_Name(get_Serial_For_Log_File_Name(device), "SMART", "SM2", false);
    const std::string path = join_Folder_And_Name(folder, name);
    const opStatus written = write_New_File_Whole(path, {log.get(), size});
    if (written == STATUS_FILE_OPEN_ERROR)
    {
        std::printf("Couldn't open file %s\n", path.c_str());
    }
    if (written == STATUS_SUCCESS && pathUsed != nullptr)
    {
        *pathUsed = path;
    }
    return written;
}
