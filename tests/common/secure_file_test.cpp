/*
 * Checks the secure file handles, the log file names built from drive text, and the path helpers,
 * using real files in scratch folders. A handle is opened, used, closed and then released; it
 * carries a status and a message, which the tests read after failures too. Several tests swap the
 * handle's stream for one on /dev/full, to see what a failed write or close does to the handle and
 * to the file it created. The log name tests share one time stamp, which makes names repeat within
 * a run.
 */
#include "secure_file.h"

#include <gtest/gtest.h>

#include "op_status.h"
#include "scratch_dir.h"
#include "time_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Reads through a stream of its own, so it sees only what a handle has already flushed or closed.
// A file that cannot be opened gives an empty text.
std::string content_Of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, which closes the file, so the
// content is on disk when the function returns.
void write_File(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Owns a handle: closes and releases it at the end of a test.
struct tHandle
{
    secureFileInfo* info = nullptr;
    ~tHandle()
    {
        // A failed close is final: the handle would only answer SFE_CLOSE_FAILED again, so it goes
        // straight to the release.
        if (info != nullptr && info->status != SFE_CLOSE_FAILED)
        {
            close_Secure_File(info);
        }
        release_Secure_File_Info(&info);
    }
    // Does not test for null, so a test that releases info by hand must not use the arrow
    // afterwards.
    secureFileInfo* operator->() const { return info; }
};

// Without extensions the name's ending is not checked. EXPECT is used because GoogleTest's ASSERT
// macros need a function that returns void.
tHandle open_File(const std::string& path, const char* mode, const allowedFileExtension* extensions = nullptr)
{
    tHandle handle;
    handle.info = secure_Open_File(path.c_str(), mode, extensions, nullptr, nullptr);
    EXPECT_NE(handle.info, nullptr);
    return handle;
}

// Replaces a handle's stream by one on /dev/full, so that its data cannot be
// written; the file the handle created stays where it is.
bool make_Writes_Fail(secureFileInfo* info)
{
    // On Linux, writes to /dev/full fail as if the disk had no space left. If it cannot be opened,
    // false is returned before the handle is touched, so the test can clean up and skip.
    FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
    {
        return false;
    }
    // The old stream must be closed before its pointer is overwritten, or it would leak.
    std::fclose(info->file);
    info->file = full;
    return true;
}

// Runs in a scratch folder as the working directory.
class ScopedWorkingDirectory
{
public:
    explicit ScopedWorkingDirectory(const std::string& directory)
    {
        // Given a null buffer, getcwd allocates the text itself on Linux, so it is copied and then
        // freed. If it fails, the root folder is the place to return to.
        char* current = getcwd(nullptr, 0);
        saved = current != nullptr ? current : "/";
        std::free(current);
        EXPECT_EQ(chdir(directory.c_str()), 0);
    }
    ~ScopedWorkingDirectory() { EXPECT_EQ(chdir(saved.c_str()), 0); }

private:
    std::string saved;
};
} // namespace

TEST(SecureFile, WriteOpenResolvesTheFolderAndCreatesTheFile)
{
    const std::string scratch = make_Test_Scratch_Dir();
    {
        // Declared before the handle, so it is destroyed after it: the file is closed before the
        // working directory changes back.
        ScopedWorkingDirectory here(scratch);
        tHandle file = open_File("plain.txt", "w");
        ASSERT_EQ(file->status, SFE_OK);
        EXPECT_TRUE(file->opened);
        // The name was given without a folder, so the full path shows that the working directory
        // was resolved into it.
        EXPECT_EQ(std::string(file->fullpath), scratch + "/plain.txt");
        EXPECT_STREQ(file->nameInPath, "plain.txt");
        EXPECT_EQ(file->descriptor, fileno(file->file));
    }
    // Text alone could cancel "sub/..", but the path is resolved on the file system, where "sub"
    // would have to exist.
    tHandle nested = open_File(scratch + "/./sub/../other.bin", "wb");
    EXPECT_EQ(nested->status, SFE_PATH_SETUP_FAILED);  // "sub" does not exist
    tHandle direct = open_File(scratch + "/other.bin", "wb");
    ASSERT_EQ(direct->status, SFE_OK);
    EXPECT_EQ(print_To_Secure_File(direct.info, "%s=%d\n", "value", 42), SFE_OK);
    EXPECT_EQ(close_Secure_File(direct.info), SFE_OK);
    EXPECT_EQ(direct->file, nullptr);
    EXPECT_EQ(content_Of(scratch + "/other.bin"), "value=42\n");
    // Closing twice is no error. The stream pointer was set to null by the first close, and the
    // message says that nothing was open.
    EXPECT_EQ(close_Secure_File(direct.info), SFE_OK);  // nothing left to close
    EXPECT_STREQ(direct->message, "File was never opened. No error");
}

TEST(SecureFile, RefusalsBeforeAnyFileIsOpened)
{
    const std::string scratch = make_Test_Scratch_Dir();
    write_File(scratch + "/exists.bin", "old");
    // The "rx" row names a missing file and still reports the mode, so the mode is judged before
    // the path. A folder opened for reading is refused as no valid file, and "x" refuses a file
    // that exists.
    const struct
    {
        std::string path;
        const char* mode;
        secureFileStatus status;
        const char* message;
    } cases[] = {
        {scratch + "/x", "rx", SFE_BAD_MODE, "Invalid File Mode. x is only allowed with w or w+"},
        {scratch + "/x", "ax", SFE_BAD_MODE, "Invalid File Mode. x is only allowed with w or w+"},
        {scratch, "r", SFE_NOT_VALID, "Invalid File Specified - file does not exist"},
        {scratch + "/missing", "r", SFE_PATH_SETUP_FAILED, "Failure while looking up canonical file path"},
        {scratch + "/exists.bin", "wxb", SFE_ALREADY_EXISTS, "Error: File already exists"},
    };
    for (const auto& c : cases)
    {
        tHandle file = open_File(c.path, c.mode);
        EXPECT_EQ(file->status, c.status) << c.path << " " << c.mode;
        EXPECT_STREQ(file->message, c.message);
        EXPECT_EQ(file->file, nullptr);
    }
    // The refused exclusive open must not have truncated the file.
    EXPECT_EQ(content_Of(scratch + "/exists.bin"), "old");
    tHandle none;
    // Even a null name yields a handle, so the reason can be read from its status.
    none.info = secure_Open_File(nullptr, "r", nullptr, nullptr, nullptr);
    EXPECT_EQ(none->status, SFE_OTHER_FAILURE);
}

TEST(SecureFile, InsecureFolderIsRefusedWithTheReason)
{
    const std::string scratch = make_Test_Scratch_Dir();
    const std::string shared = scratch + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // mkdir applies the umask to its mode, so chmod sets the bits exactly. The sticky bit in 01777
    // does not make a folder writable by others acceptable.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    secureFileInfo* file = nullptr;
    testing::internal::CaptureStdout();
    // The result gives the general kind of failure, while the handle passed back holds the exact
    // reason and still has to be released.
    EXPECT_EQ(open_New_Log_File("S1", 2, &file, 0, shared.c_str(), shared.size(), "SM2", 3, "bin", 3),
              STATUS_INSECURE_PATH);
    const std::string reason = "Error: Directory (" + shared +
                               ") writable by group. Disable write permissions for groups. Recommended action: "
                               "\"chmod u=rwx,g=rx,o=rx " +
                               shared + "\"\n";
    // The reason already ends in a newline and printing adds one more, so the output ends in two.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Insecure path detected: " + reason + "\n");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->status, SFE_INSECURE_PATH);
    EXPECT_EQ(file->message, reason);
    release_Secure_File_Info(&file);
    EXPECT_EQ(file, nullptr);
}

TEST(SecureFile, ReadsAndChecksExtensionsAndIdentity)
{
    const std::string scratch = make_Test_Scratch_Dir();
    write_File(scratch + "/trace.UDS", std::string(40, 'u'));
    write_File(scratch + "/trace.uds", "lower");
    // A null extension ends the list, and the flag set to true ignores upper and lower case. The
    // dot may be given or left out.
    const allowedFileExtension exact[] = {{".UDS", false}, {nullptr, false}};
    const allowedFileExtension anyCase[] = {{"UDS", true}, {nullptr, false}};
    EXPECT_EQ(open_File(scratch + "/trace.UDS", "rb", exact)->status, SFE_OK);
    EXPECT_EQ(open_File(scratch + "/trace.uds", "rb", exact)->status, SFE_EXTENSION_MISMATCH);
    EXPECT_EQ(open_File(scratch + "/trace.uds", "rb", anyCase)->status, SFE_OK);

    tHandle file = open_File(scratch + "/trace.UDS", "rb");
    ASSERT_EQ(file->status, SFE_OK);
    EXPECT_EQ(file->fileSize, 40u);
    char buffer[100];
    size_t got = 0;
    // 100 bytes are asked of a file of 40: the end of the file is reported, but the 40 bytes read
    // still count.
    EXPECT_EQ(read_Secure_File(file.info, buffer, sizeof(buffer), 1, 100, &got), SFE_END_OF_FILE);
    EXPECT_EQ(got, 40u);
    // 11 elements of 1 byte do not fit the stated 10 bytes, although the real buffer is larger:
    // the stated size decides.
    EXPECT_EQ(read_Secure_File(file.info, buffer, 10, 1, 11, &got), SFE_BUFFER_TOO_SMALL);
    // SIZE_MAX x 2 cannot be held in a size_t; the request must be refused, not worked out with a
    // wrapped product.
    EXPECT_EQ(read_Secure_File(file.info, buffer, 10, SIZE_MAX, 2, &got), SFE_BUFFER_TOO_SMALL);
    EXPECT_EQ(read_Secure_File(file.info, nullptr, 10, 1, 1, &got), SFE_BAD_ARGUMENT);
    EXPECT_EQ(rewind_Secure_File(file.info), SFE_OK);
    // 10 elements of 4 bytes are exactly the 40 in the file. The full count is read, so this is no
    // end of file, unlike the larger request above.
    EXPECT_EQ(read_Secure_File(file.info, buffer, sizeof(buffer), 4, 10, &got), SFE_OK);
    EXPECT_EQ(tell_Secure_File(file.info), 40);
    fpos_t mark;
    EXPECT_EQ(get_Secure_File_Position(file.info, nullptr), SFE_BAD_ARGUMENT);
    // The mark is taken at 8, the position moves to the end, and restoring the mark must bring it
    // back to 8.
    EXPECT_EQ(seek_Secure_File(file.info, 8, SEEK_SET), SFE_OK);
    EXPECT_EQ(get_Secure_File_Position(file.info, &mark), SFE_OK);
    EXPECT_EQ(seek_Secure_File(file.info, 0, SEEK_END), SFE_OK);
    EXPECT_EQ(set_Secure_File_Position(file.info, &mark), SFE_OK);
    EXPECT_EQ(tell_Secure_File(file.info), 8);
    EXPECT_EQ(seek_Secure_File(file.info, -100, SEEK_SET), SFE_SEEK_FAILED);

    // A file must be the one expected: the identity of another file is refused.
    fileUniqueIDInfo* other = os_Get_File_Unique_Identifying_Information(file->file);
    ASSERT_NE(other, nullptr);
    // The two identities were obtained separately, so equality rests on their content and not on
    // the pointer.
    EXPECT_TRUE(compare_File_Unique_ID(other, file->uniqueId));
    tHandle same;
    same.info = secure_Open_File((scratch + "/trace.UDS").c_str(), "rb", nullptr, nullptr, other);
    EXPECT_EQ(same->status, SFE_OK);
    tHandle wrong;
    // The path is valid and readable, but it names another file than the identity does, so no
    // stream may stay open.
    wrong.info = secure_Open_File((scratch + "/trace.uds").c_str(), "rb", nullptr, nullptr, other);
    EXPECT_EQ(wrong->status, SFE_UNIQUE_ID_MISMATCH);
    EXPECT_EQ(wrong->file, nullptr);
    // The identity is one block for free(), while attributes have a release function of their own
    // that also sets the pointer to null.
    std::free(other);
    fileAttributes* attributes = os_Get_File_Attributes_By_Name((scratch + "/trace.UDS").c_str());
    tHandle wrongAttributes;
    wrongAttributes.info = secure_Open_File((scratch + "/trace.uds").c_str(), "rb", nullptr, attributes, nullptr);
    EXPECT_EQ(wrongAttributes->status, SFE_ATTRIBUTES_MISMATCH);
    release_File_Attributes(&attributes);
    EXPECT_EQ(attributes, nullptr);
}

TEST(SecureFile, FormattedWritesNeedAConversion)
{
    const std::string scratch = make_Test_Scratch_Dir();
    tHandle file = open_File(scratch + "/out.csv", "w");
    ASSERT_EQ(file->status, SFE_OK);
    EXPECT_EQ(print_To_Secure_File(file.info, "%s", "a,b\n"), SFE_OK);
    EXPECT_EQ(print_To_Secure_File(file.info, nullptr), SFE_BAD_ARGUMENT);
    EXPECT_STREQ(file->message, "Error: Missing format string!");
    // The text may still be in the stream's buffer; without the flush, reading the file by its
    // path could miss it.
    EXPECT_EQ(flush_Secure_File(file.info), SFE_OK);
    EXPECT_EQ(content_Of(scratch + "/out.csv"), "a,b\n");
    EXPECT_EQ(print_To_Secure_File(nullptr, "%s", "x"), SFE_NULL_HANDLE);
    // A plain text is refused as a format (write it through "%s").
    EXPECT_EQ(print_To_Secure_File(file.info, "no conversion"), SFE_IO_ERROR);
    // volatile keeps the compiler from treating the argument as a known null, so the check happens
    // at run time.
    const char* volatile missing = nullptr;
    EXPECT_EQ(print_To_Secure_File(file.info, "%s", missing), SFE_IO_ERROR);
    EXPECT_EQ(close_Secure_File(file.info), SFE_OK);  // not an exclusive creation: kept
    // The refused formats wrote nothing, so the content is that of the one accepted write.
    EXPECT_EQ(content_Of(scratch + "/out.csv"), "a,b\n");
}

TEST(SecureFile, AFailedCloseKillsTheHandleAndRemovesTheCreatedFile)
{
    const std::string scratch = make_Test_Scratch_Dir();
    // "x" means that this handle created the file, which is what lets a failed close remove it. A
    // file opened with plain "w" is kept.
    tHandle file = open_File(scratch + "/report.csv", "wxb");
    ASSERT_EQ(file->status, SFE_OK);
    ASSERT_TRUE(exists(scratch + "/report.csv"));
    if (!make_Writes_Fail(file.info))
    {
        GTEST_SKIP() << "no /dev/full";
    }
    // Buffered, so the write itself succeeds; the close cannot flush it.
    EXPECT_EQ(write_Secure_File(file.info, "data", 4, 1, 4, nullptr), SFE_OK);
    // The four buffered bytes go to /dev/full only now, so the first error appears here.
    EXPECT_EQ(close_Secure_File(file.info), SFE_CLOSE_FAILED);
    EXPECT_FALSE(exists(scratch + "/report.csv"));
    char buffer[4];
    fpos_t position;
    // From here on the operations repeat the failure and do not touch a stream; tell has no status
    // to return and gives -1.
    EXPECT_EQ(read_Secure_File(file.info, buffer, 4, 1, 4, nullptr), SFE_CLOSE_FAILED);
    EXPECT_EQ(write_Secure_File(file.info, "x", 1, 1, 1, nullptr), SFE_CLOSE_FAILED);
    EXPECT_EQ(seek_Secure_File(file.info, 0, SEEK_SET), SFE_CLOSE_FAILED);
    EXPECT_EQ(flush_Secure_File(file.info), SFE_CLOSE_FAILED);
    EXPECT_EQ(close_Secure_File(file.info), SFE_CLOSE_FAILED);
    EXPECT_EQ(tell_Secure_File(file.info), -1);
    EXPECT_EQ(print_To_Secure_File(file.info, "%s", "x"), SFE_CLOSE_FAILED);
    EXPECT_EQ(set_Secure_File_Position(file.info, &position), SFE_CLOSE_FAILED);
    // Released by hand to show that the pointer is cleared. The destructor of tHandle then finds
    // null and skips the close.
    release_Secure_File_Info(&file.info);
    EXPECT_EQ(file.info, nullptr);
}

TEST(SecureFile, AFailedWriteLeavesNoHalfWrittenReport)
{
    const std::string scratch = make_Test_Scratch_Dir();
    secureFileInfo* file = nullptr;
    ASSERT_EQ(open_New_Log_File("S1", 2, &file, 0, scratch.c_str(), scratch.size(), "LCT", 3, "csv", 3), STATUS_SUCCESS);
    // Copied, because the path is needed after the close to look for the file.
    const std::string path = file->fullpath;
    ASSERT_TRUE(exists(path));
    if (!make_Writes_Fail(file))
    {
        // This test holds a plain pointer without tHandle, so it must close and release by itself
        // before skipping.
        close_Secure_File(file);
        release_Secure_File_Info(&file);
        GTEST_SKIP() << "no /dev/full";
    }
    // More than the stream buffers: the write reaches the device and fails.
    const std::vector<char> big(1 << 20, 'x');
    size_t written = 0;
    const secureFileStatus status = write_Secure_File(file, big.data(), big.size(), 1, big.size(), &written);
    // Which of the two statuses comes depends on how the failure is reported, so both are
    // accepted; the count must fall short of the 1048576 bytes asked.
    EXPECT_TRUE(status == SFE_DISK_FULL || status == SFE_IO_ERROR) << status;
    EXPECT_LT(written, big.size());
    // The close must not hide the earlier write failure, and the file created for the log has to
    // be gone afterwards.
    EXPECT_NE(close_Secure_File(file), SFE_OK);
    EXPECT_FALSE(exists(path));
    release_Secure_File_Info(&file);
}

TEST(SecureFile, RemoveAndDeleteByName)
{
    const std::string scratch = make_Test_Scratch_Dir();
    tHandle file = open_File(scratch + "/gone.bin", "w");
    ASSERT_EQ(file->status, SFE_OK);
    // Removes the file while its handle is still open; the handle itself is left for tHandle to
    // release.
    EXPECT_EQ(remove_Secure_File(file.info), SFE_OK);
    EXPECT_FALSE(exists(scratch + "/gone.bin"));

    write_File(scratch + "/old.bin", "x");
    EXPECT_EQ(secure_Delete_File_By_Name((scratch + "/old.bin").c_str(), SEC_DELETE_NORMAL), SFE_OK);
    EXPECT_FALSE(exists(scratch + "/old.bin"));
    // The file is gone, so its path can no longer be resolved, and the deletion stops there.
    EXPECT_EQ(secure_Delete_File_By_Name((scratch + "/old.bin").c_str(), SEC_DELETE_NORMAL), SFE_PATH_SETUP_FAILED);
    EXPECT_EQ(secure_Delete_File_By_Name(nullptr, SEC_DELETE_NORMAL), SFE_PATH_SETUP_FAILED);
    const std::string shared = scratch + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    write_File(shared + "/planted.bin", "x");
    // Forcing the deletion does not lift the check of the folder: in one that everyone may write
    // to, the file stays.
    EXPECT_EQ(secure_Delete_File_By_Name((shared + "/planted.bin").c_str(), SEC_DELETE_FORCE), SFE_INSECURE_PATH);
    EXPECT_TRUE(exists(shared + "/planted.bin"));
}

TEST(LogFileNames, PartsAndTheRunTimeStamp)
{
    // Fills CURRENT_TIME_STRING, which the names in mode 0 contain. It has to run before the
    // expected names are built.
    ASSERT_TRUE(get_current_timestamp());
    const std::string stamp = CURRENT_TIME_STRING;
    ASSERT_EQ(stamp.size(), 15u);
    // Mode 0 joins identifier, log name and stamp; modes 1 and 2 use the identifier alone. A slash
    // or dot already present is not doubled, and no folder means ".". Slashes and control
    // characters become "_": in "A/B\x01\x7f" the two control characters and the joining "_" give
    // three in a row. An identifier that is just "." or ".." has its dots replaced too.
    const struct
    {
        int mode;
        const char* identifier;
        const char* folder;
        const char* logName;
        const char* extension;
        std::string expected;
    } cases[] = {
        {0, "S1", "logs", "SM2", "bin", "logs/S1_SM2_" + stamp + ".bin"},
        {0, "S1", "logs/", "SM2", ".bin", "logs/S1_SM2_" + stamp + ".bin"},
        {0, "S1", "logs", nullptr, "bin", "logs/S1_unknown_" + stamp + ".bin"},
        {0, "S1", nullptr, "SM2", nullptr, "./S1_SM2_" + stamp},
        {1, "S1", "out", "SM2", "csv", "out/S1.csv"},
        {2, "report", "out", nullptr, "csv", "out/report.csv"},
        // Drive text never leaves the folder.
        {0, "../x", "logs", "SM2", "bin", "logs/.._x_SM2_" + stamp + ".bin"},
        {0, "A/B\x01\x7f", "logs", "../../etc", "/bin", "logs/A_B___.._.._etc_" + stamp + "._bin"},
        {1, "..", "logs", nullptr, nullptr, "logs/__"},
        {1, ".", "logs", nullptr, nullptr, "logs/_"},
    };
    for (const auto& c : cases)
    {
        // The lengths are passed separately from the texts, so a null text goes with length 0.
        char* name = generate_Log_Name(c.mode, c.identifier, std::strlen(c.identifier), c.folder,
                                       c.folder != nullptr ? std::strlen(c.folder) : 0, c.logName,
                                       c.logName != nullptr ? std::strlen(c.logName) : 0, c.extension,
                                       c.extension != nullptr ? std::strlen(c.extension) : 0);
        ASSERT_NE(name, nullptr) << c.identifier;
        EXPECT_EQ(std::string(name), c.expected);
        // The name is a heap string that belongs to the caller.
        std::free(name);
    }
    // An unknown mode, a null identifier and a length of 0 all give null instead of a name.
    EXPECT_EQ(generate_Log_Name(3, "S1", 2, nullptr, 0, nullptr, 0, nullptr, 0), nullptr);
    EXPECT_EQ(generate_Log_Name(0, nullptr, 2, nullptr, 0, nullptr, 0, nullptr, 0), nullptr);
    EXPECT_EQ(generate_Log_Name(0, "S1", 0, nullptr, 0, nullptr, 0, nullptr, 0), nullptr);
    // The identifier length bounds what is taken.
    char* cut = generate_Log_Name(1, "SERIAL-XYZ", 6, "f", 1, nullptr, 0, nullptr, 0);
    // The first six characters of SERIAL-XYZ are taken, although the text goes on.
    EXPECT_STREQ(cut, "f/SERIAL");
    std::free(cut);
}

TEST(LogFileNames, NewLogFilesAreCreatedOnceAndInsideTheirFolder)
{
    const std::string scratch = make_Test_Scratch_Dir();
    secureFileInfo* first = nullptr;
    ASSERT_EQ(open_New_Log_File("S1", 2, &first, 0, scratch.c_str(), scratch.size(), "SM2", 3, "bin", 3),
              STATUS_SUCCESS);
    EXPECT_EQ(print_To_Secure_File(first, "%s", "first"), SFE_OK);
    EXPECT_EQ(close_Secure_File(first), SFE_OK);
    // Same name in the same run (one time stamp): refused, the first file kept.
    secureFileInfo* second = nullptr;
    EXPECT_EQ(open_New_Log_File("S1", 2, &second, 0, scratch.c_str(), scratch.size(), "SM2", 3, "bin", 3),
              STATUS_FAILURE);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->status, SFE_ALREADY_EXISTS);
    // The path in the first handle can still be read after its close; it is lost only with the
    // release.
    EXPECT_EQ(content_Of(first->fullpath), "first");
    release_Secure_File_Info(&first);
    release_Secure_File_Info(&second);

    // Where a name may be taken already, a number goes before the extension;
    // once every name allowed is taken, the last one's refusal.
    for (const char* number : {"_2", "_3"})
    {
        // The plain name is taken by the first file above, so the first turn gets "_2"; that file
        // stays, so the second gets "_3".
        const std::string expected = "/S1_SM2_" + std::string(CURRENT_TIME_STRING) + number + ".bin";
        secureFileInfo* numbered = nullptr;
        ASSERT_EQ(open_New_Numbered_Log_File("S1", 2, &numbered, 0, scratch.c_str(), scratch.size(), "SM2", 3, "bin",
                                             3, 3),
                  STATUS_SUCCESS);
        EXPECT_TRUE(std::string(numbered->fullpath).ends_with(expected)) << numbered->fullpath;
        EXPECT_EQ(close_Secure_File(numbered), SFE_OK);
        release_Secure_File_Info(&numbered);
    }
    secureFileInfo* full = nullptr;
    // With a limit of 3 the allowed names are the plain one, "_2" and "_3". All are taken now, so
    // the call fails and leaves no new file.
    EXPECT_EQ(open_New_Numbered_Log_File("S1", 2, &full, 0, scratch.c_str(), scratch.size(), "SM2", 3, "bin", 3, 3),
              STATUS_FAILURE);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->status, SFE_ALREADY_EXISTS);
    release_Secure_File_Info(&full);

    // A serial that tries to climb out lands inside the folder.
    const std::string folder = scratch + "/logs";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    secureFileInfo* sneaky = nullptr;
    // Mode 1 builds the name from the identifier alone. The slash in "../escape" becomes "_",
    // which leaves one file name and no step upwards.
    ASSERT_EQ(open_New_Log_File("../escape", 9, &sneaky, 1, folder.c_str(), folder.size(), nullptr, 0, "bin", 3),
              STATUS_SUCCESS);
    EXPECT_EQ(std::string(sneaky->fullpath), folder + "/.._escape.bin");
    EXPECT_FALSE(exists(scratch + "/escape.bin"));
    close_Secure_File(sneaky);
    release_Secure_File_Info(&sneaky);

    EXPECT_EQ(open_New_Log_File(nullptr, 2, &sneaky, 0, nullptr, 0, nullptr, 0, nullptr, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(open_New_Log_File("S1", 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), STATUS_BAD_PARAMETER);
    // The stated length breaks the limit here, not the one-character text.
    EXPECT_EQ(open_New_Log_File("S1", 2, &sneaky, 0, "x", TESSALY_PATH_MAX + 1, nullptr, 0, nullptr, 0),
              STATUS_BAD_PARAMETER);
    // An identifier of no characters names no file, whatever room its buffer has.
    EXPECT_EQ(open_New_Log_File("", 0, &sneaky, 2, nullptr, 0, nullptr, 0, "csv", 3), STATUS_BAD_PARAMETER);
    // A length of 1 covers just the terminator, so the text itself must be examined and not only
    // its length.
    EXPECT_EQ(open_New_Log_File("", 1, &sneaky, 2, nullptr, 0, nullptr, 0, "csv", 3), STATUS_BAD_PARAMETER);
    // sneaky was null after its release, and the refused calls must not have put a handle there.
    EXPECT_EQ(sneaky, nullptr);
    // Mode 9 yields no name, and a missing name is reported as a memory failure, not as a bad
    // parameter.
    EXPECT_EQ(open_New_Log_File("S1", 2, &sneaky, 9, nullptr, 0, nullptr, 0, nullptr, 0), STATUS_MEMORY_FAILURE);
}

// A chosen name loses the text from its last "."; a "." that starts a name or
// a folder marks no extension.
TEST(LogFileNames, TheExtensionOfAChosenName)
{
    // Only the last dot counts: "a..b" keeps its first one, and "./.report.csv" loses ".csv" but
    // not the dot that starts the name.
    const struct
    {
        const char* name;
        const char* cut;
    } cases[] = {
        {"report.csv", "report"},      {"report", "report"},
        {"report.", "report"},         {"a..b", "a."},
        {"logs.v2/health", "logs"},    {".report", ".report"},
        {"./report", "./report"},      {"logs/.report", "logs/.report"},
        {"./.report.csv", "./.report"}, {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(cut_File_Extension(c.name), c.cut) << c.name;
    }
}

TEST(PathHelpers, CanonicalPathsNamesAndDirectories)
{
    const std::string scratch = make_Test_Scratch_Dir();
    char path[TESSALY_PATH_MAX];
    // These helpers return 0 for success and 1 for failure. The comparison below needs the scratch
    // path to be canonical already.
    ASSERT_EQ(resolve_Canonical_Path((scratch + "/./").c_str(), path), 0);
    EXPECT_EQ(std::string(path), scratch);
    EXPECT_EQ(resolve_Canonical_Path((scratch + "/none").c_str(), path), 1);

    std::strcpy(path, "/logs/old.bin");
    EXPECT_EQ(replace_File_Name_In_Path(path, "new.csv"), 0);
    EXPECT_STREQ(path, "/logs/new.csv");
    std::strcpy(path, "noslash");
    // Without a slash there is no folder part to keep, so the call fails.
    EXPECT_EQ(replace_File_Name_In_Path(path, "x"), 1);
    std::strcpy(path, "/");
    const std::string longName(TESSALY_PATH_MAX + 10, 'n');
    // The buffer holds TESSALY_PATH_MAX bytes with the terminator, so the overlong name is cut to
    // fill it. The call still reports success, so a caller cannot tell from the result that the
    // name was shortened.
    EXPECT_EQ(replace_File_Name_In_Path(path, longName.c_str()), 0);
    EXPECT_EQ(std::strlen(path), static_cast<size_t>(TESSALY_PATH_MAX - 1));

    EXPECT_EQ(create_Directory_Owner_Writable((scratch + "/made").c_str()), 0);
    EXPECT_TRUE(is_Existing_Directory((scratch + "/made").c_str()));
    EXPECT_FALSE(is_Existing_Regular_File((scratch + "/made").c_str()));
    // An existing folder counts as a failure, so a caller that accepts one has to check with
    // is_Existing_Directory first.
    EXPECT_EQ(create_Directory_Owner_Writable((scratch + "/made").c_str()), 1);
    EXPECT_FALSE(is_Existing_Directory(nullptr));
    // -1 marks the failure, since 0 is the size of an empty file.
    EXPECT_EQ(os_Get_File_Size(nullptr), -1);
}
