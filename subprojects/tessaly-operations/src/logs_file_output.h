// The file side of the log readers: a file named after the drive, opened
// before the first write, flushed and closed when the log is whole, and
// removed when it is not.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "logs_operations.h"

struct logFileOutput
{
    tDevice* device;
    const char* folder;
    const char* logName;
    const char* extension;
    opStatus openFailure;       // status when the file cannot be created
    const char* writeError;     // text for the system error printer when a write fails
    tLogFileHandle file{};

    opStatus write(std::span<const uint8_t> bytes)
    {
        if (!file.is_Open())
        {
            if (file.open(device, 0, folder, logName, extension) != STATUS_SUCCESS)
            {
                if (device->verbosityLevel >= 1)
                {
                    std::printf("Failed to open file!\n");
                }
                file.discard();
                return openFailure;
            }
        }
        if (!file.write(bytes))
        {
            if (device->verbosityLevel >= 1)
            {
                std::perror(writeError);
            }
            file.close();
            return STATUS_ERROR_WRITING_FILE;
        }
        return STATUS_SUCCESS;
    }

    enum class savedNote
    {
        None,
        Plain,          // "Binary log saved to: <path>"
        NewlineFirst,   // the same after an empty line
    };

    // Flushes and closes a finished file, then prints the note with its path
    // at verbosity 1 and above. A flush or close that fails leaves no file and
    // gives 24.
    opStatus finish(savedNote note)
    {
        if (!file.is_Open())
        {
            return STATUS_SUCCESS;
        }
        if (!file.flush())
        {
            if (device->verbosityLevel >= 1)
            {
                std::perror("Error flushing data!\n");
            }
            file.close();
            return STATUS_ERROR_WRITING_FILE;
        }
        const std::string path = file.path();
        if (!file.close())
        {
            if (device->verbosityLevel >= 1)
            {
                std::printf("Error closing file!\n");
            }
            return STATUS_ERROR_WRITING_FILE;
        }
        if (device->verbosityLevel >= 1 && note != savedNote::None)
        {
            std::printf("%sBinary log saved to: %s\n", note == savedNote::NewlineFirst ? "\n" : "", path.c_str());
        }
        return STATUS_SUCCESS;
    }

    std::string path() const { return file.path(); }
};
