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

    [[nodiscard]] opStatus write(std::span<const uint8_t> bytes)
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

    // Flushes and closes a finished file; with showSaved, "Binary log saved
    // to" and its path after an empty line at verbosity 1 and above.
    [[nodiscard]] opStatus finish(bool showSaved)
    {
        if (!file.is_Open())
        {
            return STATUS_SUCCESS;
        }
        std::string path;
        const opStatus finished = file.finish(device, &path);
        if (finished == STATUS_SUCCESS && showSaved && device->verbosityLevel >= 1)
        {
            std::printf("\nBinary log saved to: %s\n", path.c_str());
        }
        return finished;
    }

    // The whole log in one write, then finish.
    [[nodiscard]] opStatus write_Whole(std::span<const uint8_t> bytes, bool showSaved)
    {
        const opStatus written = write(bytes);
        return written == STATUS_SUCCESS ? finish(showSaved) : written;
    }

    std::string path() const { return file.path(); }
};
