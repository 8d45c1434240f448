// Files named after a drive: which serial goes into the name, how the name is
// put together, and what an open refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "logs_operations.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "string_utils.h"
#include "time_utils.h"

namespace fs = std::filesystem;

namespace
{
// Builds the record the naming code reads: the interface decides which of the two serials is used.
// snprintf cuts a serial longer than its field and still terminates it. The caller owns the record
// and must keep it alive while the raw pointer from get() is in use.
std::unique_ptr<tDevice> device_With(eInterfaceType interface, const char* serial, const char* childSerial)
{
    auto device = sim::new_Device_Record();
    device->drive_info.interfaceType = interface;
    std::snprintf(device->drive_info.serialNumber, sizeof(device->drive_info.serialNumber), "%s", serial);
    std::snprintf(device->drive_info.bridge_info.childDriveSN, sizeof(device->drive_info.bridge_info.childDriveSN),
                  "%s", childSerial);
    return device;
}

// Looks one level deep and counts directories as entries too. The order of a directory_iterator is
// unspecified, so callers should compare counts or emptiness, not positions.
std::vector<std::string> files_In(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Opens, writes a marker and closes; the status of the open.
opStatus create(const tDevice* device, int mode, const char* folder, const char* logName, const char* extension,
                std::string* path = nullptr, const char* marker = "x")
{
    // The handle lives only inside this function, so a file survives the helper only if it is
    // closed below; a handle destroyed while still open removes its file.
    tLogFileHandle file;
    const opStatus status = file.open(device, mode, folder, logName, extension);
    // On a refused open neither path nor the marker is touched, so a caller's path keeps the value
    // of its last successful open.
    if (status == STATUS_SUCCESS)
    {
        EXPECT_TRUE(file.write({reinterpret_cast<const uint8_t*>(marker), std::strlen(marker)}));
        if (path != nullptr)
        {
            *path = file.path();
        }
        EXPECT_TRUE(file.close());
    }
    return status;
}
} // namespace

TEST(LogFileSerial, ChoiceByInterfaceAndWhatIsThere)
{
    struct row
    {
        eInterfaceType interface;
        const char* serial;
        const char* child;
        const char* expected;
    } rows[] = {
        {USB_INTERFACE, "BRIDGE01", "ZA1CHILD", "ZA1CHILD"},
        {IEEE_1394_INTERFACE, "BRIDGE01", "ZA1CHILD", "ZA1CHILD"},
        {USB_INTERFACE, "BRIDGE01", "", "BRIDGE01"},
        {IDE_INTERFACE, "ZA1OWN", "ZA1CHILD", "ZA1OWN"},   // only bridges hand on the child's serial
        {SCSI_INTERFACE, "", "", "Unknown"},
        {USB_INTERFACE, "", "", "Unknown"},
    };
    for (const row& r : rows)
    {
        auto device = device_With(r.interface, r.serial, r.child);
        EXPECT_STREQ(get_Serial_For_Log_File_Name(device.get()), r.expected) << r.serial << "/" << r.child;
    }
    // "Unknown" stands for a device without serials; no device at all gives a null pointer
    // instead.
    EXPECT_EQ(get_Serial_For_Log_File_Name(nullptr), nullptr);
}

TEST(LogFileOpen, NamePartsAndTheirSpellings)
{
    const std::string folder = make_Test_Scratch_Dir();
    auto device = device_With(IDE_INTERFACE, "S1234567", "");
    std::string path;
    ASSERT_EQ(create(device.get(), 0, folder.c_str(), "LCT", "lct", &path), STATUS_SUCCESS);
    // Read once and compared with names made by later opens as well, so the test relies on the
    // stamp staying the same throughout.
    const std::string stamp = CURRENT_TIME_STRING;
    ASSERT_EQ(stamp.size(), 15u);
    // The handle reports the resolved folder, hence canonical() on the expected side.
    EXPECT_EQ(path, fs::canonical(folder).string() + "/S1234567_LCT_" + stamp + ".lct");

    // The same name through a trailing slash and a leading dot: it exists already.
    const std::string slashed = folder + "/";
    // The marker "second" has six bytes and the first one had one, so a file size still at 1 below
    // shows that nothing was overwritten or appended. Passing no path keeps path on the first
    // file.
    EXPECT_EQ(create(device.get(), 0, slashed.c_str(), "LCT", ".lct", nullptr, "second"), STATUS_FAILURE);
    EXPECT_EQ(files_In(folder).size(), 1u);
    EXPECT_EQ(fs::file_size(path), 1u);   // the first file is untouched

    // No log name: the word unknown in its place. Modes 1 and 2: identifier and extension only.
    ASSERT_EQ(create(device.get(), 0, folder.c_str(), "", "bin", &path), STATUS_SUCCESS);
    EXPECT_EQ(fs::path(path).filename().string(), "S1234567_unknown_" + stamp + ".bin");
    ASSERT_EQ(create(device.get(), 1, folder.c_str(), "LCT", "bin", &path), STATUS_SUCCESS);
    EXPECT_EQ(fs::path(path).filename().string(), "S1234567.bin");
    // Mode 7 is none of the modes used above; its refusal comes back as the memory status, not as
    // a bad parameter.
    EXPECT_EQ(create(device.get(), 7, folder.c_str(), "LCT", "bin"), STATUS_MEMORY_FAILURE);

    auto noSerial = device_With(SCSI_INTERFACE, "", "");
    ASSERT_EQ(create(noSerial.get(), 0, folder.c_str(), "LCT", "lct", &path), STATUS_SUCCESS);
    EXPECT_EQ(fs::path(path).filename().string(), "Unknown_LCT_" + stamp + ".lct");
}

TEST(LogFileOpen, DriveTextCannotLeaveTheFolder)
{
    const std::string folder = make_Test_Scratch_Dir();
    const std::string inner = folder + "/inner";
    fs::create_directory(inner);
    // Set explicitly because the mode from create_directory depends on the umask, and a
    // group-writable folder would be refused before the serial mattered.
    fs::permissions(inner, fs::perms(0755));
    // Parent steps, a bare "..", and both separators with a control byte. The \x01 has to end its
    // literal, since a hex escape swallows any hex digits after it.
    for (const char* serial : {"../../EVIL", "..", "A/B\\C\x01"})
    {
        auto device = device_With(IDE_INTERFACE, serial, "");
        std::string path;
        ASSERT_EQ(create(device.get(), 1, inner.c_str(), "LOG", "bin", &path), STATUS_SUCCESS) << serial;
        // Catches "../../EVIL" too, which from inner/ would land above folder, where the count
        // below cannot see it.
        EXPECT_EQ(fs::path(path).parent_path(), fs::canonical(inner)) << serial;
    }
    EXPECT_EQ(files_In(folder).size(), 1u);   // only inner/
}

TEST(LogFileOpen, RefusalsLeaveNothingBehind)
{
    const std::string folder = make_Test_Scratch_Dir();
    auto device = device_With(IDE_INTERFACE, "S1234567", "");
    secureFileInfo* file = nullptr;
    EXPECT_EQ(open_Device_Log_File(nullptr, &file, 0, folder.c_str(), "LOG", "bin"), STATUS_BAD_PARAMETER);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(open_Device_Log_File(device.get(), nullptr, 0, folder.c_str(), "LOG", "bin"), STATUS_BAD_PARAMETER);
    // One character over TESSALY_PATH_MAX, so the length alone is the reason for the refusal.
    const std::string tooLong(TESSALY_PATH_MAX + 1, 'a');
    EXPECT_EQ(open_Device_Log_File(device.get(), &file, 0, tooLong.c_str(), "LOG", "bin"), STATUS_BAD_PARAMETER);
    EXPECT_EQ(file, nullptr);

    const std::string open = folder + "/open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms(0775));   // group-writable
    // The refusal prints its reason to stdout; capturing starts before the call so the text can be
    // checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_Device_Log_File(device.get(), &file, 0, open.c_str(), "LOG", "bin"), STATUS_INSECURE_PATH);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Insecure path detected: "), std::string::npos);
    // ASSERT rather than EXPECT, because the next line dereferences the record. The bad-parameter
    // refusals above hand back none.
    ASSERT_NE(file, nullptr);   // the failed record is the caller's
    EXPECT_FALSE(file->opened);
    release_Secure_File_Info(&file);
    EXPECT_TRUE(files_In(open).empty());
}

TEST(LogFileOpen, AHandleNotClosedRemovesItsFile)
{
    const std::string folder = make_Test_Scratch_Dir();
    // The inner scope destroys the handle before the folder is listed.
    auto device = device_With(IDE_INTERFACE, "S1234567", "");
    {
        tLogFileHandle file;
        // Mode 1 builds the name without the log name, so a null one is accepted here.
        ASSERT_EQ(file.open(device.get(), 1, folder.c_str(), nullptr, "bin"), STATUS_SUCCESS);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_TRUE(file.write(bytes));
    }
    EXPECT_TRUE(files_In(folder).empty());
}
