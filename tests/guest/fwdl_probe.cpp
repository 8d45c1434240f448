// Guest probe of the firmware download operations on one handle:
//   fwdl_probe <handle> info              the download-support report, then
//                                         "status: N" (get_Supported_FWDL_Modes)
//   fwdl_probe <handle> download <file>   a deferred download of the file,
//                                         then "status: N" (firmware_Download)
// Exit status 0 when the handle opened and the arguments were understood.
#include "firmware_download.h"

#include "checked_allocation.h"
#include "linux_device_open.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: fwdl_probe <handle> info | download <file>\n");
        return 2;
    }
    auto device = std::make_unique<tDevice>();
    if (set_Version_Block(&device->versionBlock) != STATUS_SUCCESS)
    {
        return 1;
    }
    // The value-initialized record holds 0 here, which is a valid descriptor (standard input); -1
    // cannot be mistaken for an open handle.
    device->os_info.fileDescriptor = -1;
    if (get_Lin_Device(argv[1], device.get()) != STATUS_SUCCESS)
    {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const std::string action = argv[2];
    // Failures after the open are recorded here instead of returned at once, so that control still
    // reaches close_Device_Handle.
    int exitStatus = 0;
    if (action == "info")
    {
        supportedDLModes modes{};
        modes.size = sizeof(modes);
        modes.version = SUPPORTED_FWDL_MODES_VERSION;
        const opStatus status = get_Supported_FWDL_Modes(device.get(), &modes);
        // The report needs filled-in modes, so it is shown only on success; the status line below
        // is printed either way.
        if (status == STATUS_SUCCESS)
        {
            show_Supported_FWDL_Modes(device.get(), &modes);
        }
        printf("status: %d\n", static_cast<int>(status));
    }
    else if (action == "download" && argc > 3)
    {
        std::ifstream file(argv[3], std::ios::binary);
        // Reads the file to its end. A file that could not be opened yields no bytes rather than
        // an exception. The extra parentheses keep this from being parsed as a function
        // declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The alignment comes from the device record, so this has to follow the open; the vector's
        // own storage is not guaranteed to meet it.
        tAlignedBuffer image = make_Zeroed_Aligned_Buffer(bytes.size(), device->os_info.minimumAlignment);
        if (!image)
        {
            fprintf(stderr, "empty or unreadable image\n");
            exitStatus = 2;
        }
        else
        {
            std::copy(bytes.begin(), bytes.end(), image.get());
            fwdlRequest request{};
            request.size = sizeof(request);
            request.version = FWDL_REQUEST_VERSION;
            request.mode = FWDL_MODE_DEFERRED;
            // The request only borrows the pointer: image owns the buffer and outlives the
            // firmware_Download call below.
            request.image = image.get();
            request.imageLength = static_cast<uint32_t>(bytes.size());
            // A failed download shows only in this line; the exit status stays 0.
            printf("status: %d\n", static_cast<int>(firmware_Download(device.get(), &request)));
        }
    }
    else
    {
        fprintf(stderr, "unknown action %s\n", action.c_str());
        exitStatus = 2;
    }
    (void)close_Device_Handle(device.get());
    return exitStatus;
}
