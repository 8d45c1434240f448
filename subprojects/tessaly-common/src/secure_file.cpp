/*
 * Opens, reads, writes, closes and deletes files through a heap handle that carries the stream,
 * the canonical path, the last status and a message. Opening resolves the path, checks the file
 * and its directory, and then compares the opened stream with what the caller expected. A refused
 * open still returns a handle, so callers must look at its status and not just for null. Later
 * operations first check that the handle is usable and then overwrite its status and message. A
 * handle is closed first and released second. The log functions build file names and open them
 * exclusively, so an existing log is not overwritten.
 */
#include "secure_file.h"

#include "directory_security.h"
#include "memory_safety.h"
#include "op_status.h"
#include "string_utils.h"
#include "time_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// The memory comes from calloc and no constructor runs, so T must be a plain record for which
// all-zero bytes are a valid empty state. It is given back with free, as release_Zeroed does, not
// with delete.
template <typename T>
T* new_Zeroed()
{
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Zeroes and frees a heap record.
template <typename T>
void release_Zeroed(T** record, size_t size)
{
    // Takes the address of the caller's pointer so that it can be set to null, which makes a
    // second release of the same pointer do nothing.
    if (record != nullptr && *record != nullptr)
    {
        explicit_zeroes(*record, size);
        std::free(*record);
        *record = nullptr;
    }
}

// Returns the status it stores, so callers can record and return in one statement. The text goes
// through "%s", so a percent sign in it is not read as a conversion. The handle must not be null.
secureFileStatus set_Outcome(secureFileInfo* fileInfo, secureFileStatus status, const char* message)
{
    fileInfo->status = status;
    set_Secure_File_Message(&fileInfo->message, "%s", message);
    return status;
}

// The initializer is positional and has to follow the order of the members in fileAttributes. The
// caller owns the result, which is null if memory runs out.
fileAttributes* attributes_From(const struct stat& info)
{
    auto* attributes = new_Zeroed<fileAttributes>();
    if (attributes != nullptr)
    {
        *attributes = fileAttributes{static_cast<uint64_t>(info.st_dev),  static_cast<uint64_t>(info.st_ino),
                                     static_cast<uint32_t>(info.st_mode), static_cast<uint64_t>(info.st_nlink),
                                     static_cast<uint32_t>(info.st_uid),  static_cast<uint32_t>(info.st_gid),
                                     static_cast<uint64_t>(info.st_rdev), static_cast<int64_t>(info.st_size),
                                     static_cast<int64_t>(info.st_atime), static_cast<int64_t>(info.st_mtime),
                                     static_cast<int64_t>(info.st_ctime)};
    }
    return attributes;
}

// Compares device, inode, owner and group and leaves out size, times and mode, so a file that has
// merely grown still matches. A missing record on either side counts as a mismatch.
bool same_Identity(const fileAttributes* a, const fileAttributes* b)
{
    return a != nullptr && b != nullptr && a->deviceId == b->deviceId && a->inode == b->inode &&
           a->userId == b->userId && a->groupId == b->groupId;
}

// The checks every operation makes first: a status to return at once, or
// SFE_OK to go on (the handle then has an open stream).
secureFileStatus usable_Handle(secureFileInfo* fileInfo)
{
    if (fileInfo == nullptr)
    {
        return SFE_NULL_HANDLE;
    }
    // Must come before the stream test: a failed close leaves the file pointer set although the
    // stream may no longer be used. The status is returned without being rewritten, so the handle
    // stays blocked.
    if (fileInfo->status == SFE_CLOSE_FAILED)
    {
        return SFE_CLOSE_FAILED;
    }
    if (fileInfo->file == nullptr)
    {
        return set_Outcome(fileInfo, SFE_NOT_VALID, "Invalid secureFileInfo");
    }
    return SFE_OK;
}

// The checks before getting or setting the position: SFE_OK to go on.
secureFileStatus check_Position(secureFileInfo* fileInfo, const fpos_t* position)
{
    if (fileInfo == nullptr)
    {
        return SFE_NULL_HANDLE;
    }
    if (position == nullptr)
    {
        return set_Outcome(fileInfo, SFE_BAD_ARGUMENT, "Error: Missing pos argument");
    }
    return usable_Handle(fileInfo);
}

// The checks before a read or a write: SFE_OK to go on.
secureFileStatus check_Transfer(secureFileInfo* fileInfo, const void* buffer, size_t bufferSize, size_t elementSize,
                                size_t count, const char* noBuffer, const char* tooSmall)
{
    if (const secureFileStatus early = usable_Handle(fileInfo); early != SFE_OK)
    {
        return early;
    }
    if (buffer == nullptr)
    {
        return set_Outcome(fileInfo, SFE_BAD_ARGUMENT, noBuffer);
    }
    // Dividing avoids the overflow that elementSize * count could have. With a 10-byte buffer and
    // 4-byte elements, 10 / 4 is 2, so a count of 3 is refused. An element size of 0 skips the
    // division and passes.
    if (elementSize != 0 && count > bufferSize / elementSize)
    {
        return set_Outcome(fileInfo, SFE_BUFFER_TOO_SMALL, tooSmall);
    }
    return SFE_OK;
}

// The directory part of a canonical path ("/" for a top entry).
std::string directory_Of(std::string_view path)
{
    // "/var/log/a.txt" gives "/var/log", while "/a.txt" has its slash at 0 and gives "/" instead
    // of an empty text.
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash));
}

// The list ends at an entry whose pattern is null, so it must have one. A name without a dot is
// refused whatever the list holds.
bool extension_Allowed(const char* fullpath, const allowedFileExtension* list)
{
    const char* name = std::strrchr(fullpath, '/');
    // The search starts at the last slash so that a dot in a folder name is not taken for an
    // extension: "/a.b/c" has none.
    const char* dot = std::strrchr(name != nullptr ? name : fullpath, '.');
    if (dot == nullptr)
    {
        return false;
    }
    for (; list->pattern != nullptr; ++list)
    {
        // Patterns may be written with or without the dot: for "x.tar.gz" both ".gz" and "gz" are
        // tried.
        if (match_Wildcard_Pattern_Core(list->pattern, dot, list->ignoreCase) ||
            match_Wildcard_Pattern_Core(list->pattern, dot + 1, list->ignoreCase))
        {
            return true;
        }
    }
    return false;
}

// The split that matters when resolving a path is read against the other two: a file to read must
// exist already, while one to write or append to may be created by the open.
enum class eOpenKind
{
    read,
    write,
    append
};

// Fills fullpath with the canonical path of the file to open (see
// secure_Open_File); SFE_OK or the refusal already recorded in the handle.
secureFileStatus resolve_Open_Path(secureFileInfo* fileInfo, const char* filename, eOpenKind kind)
{
    // Canonical lookup needs an existing path. A read therefore resolves the whole name, while a
    // write or append resolves the folder and adds the last component afterwards.
    std::string toResolve;
    std::string lastComponent = filename;
    if (kind == eOpenKind::read)
    {
        toResolve = filename;
    }
    else if (const char* slash = std::strrchr(filename, '/'); slash != nullptr)
    {
        // "logs/a.txt" splits into "logs" and "a.txt". For "/a.txt" the text before the slash
        // would be empty, so the root is named outright.
        toResolve = slash == filename ? std::string("/") : std::string(filename, static_cast<size_t>(slash - filename));
        lastComponent = slash + 1;
    }
    else
    {
        // With a null buffer and size 0, the C library allocates the text itself, which is why it
        // is freed below.
        char* cwd = getcwd(nullptr, 0);
        if (cwd == nullptr)
        {
            return set_Outcome(fileInfo, SFE_PATH_SETUP_FAILED,
                               "Failed getting the current working directory for secure path validation");
        }
        toResolve = cwd;
        std::free(cwd);
    }
    if (resolve_Canonical_Path(toResolve.c_str(), fileInfo->fullpath) != 0)
    {
        return set_Outcome(fileInfo, SFE_PATH_SETUP_FAILED, "Failure while looking up canonical file path");
    }
    if (kind != eOpenKind::read)
    {
        std::string full = fileInfo->fullpath;
        // A resolved root already ends in a slash, and a second one would give "//a.txt".
        if (full.back() != '/')
        {
            full += '/';
        }
        full += lastComponent;
        // Equality is refused too, because the copy below also needs a byte for the terminator.
        if (full.size() >= TESSALY_PATH_MAX)
        {
            // An empty path tells remove_Secure_File that there is nothing to remove. Leaving the
            // folder here would make that function act on the folder.
            fileInfo->fullpath[0] = '\0';
            return set_Outcome(fileInfo, SFE_PATH_SETUP_FAILED, "Failure while looking up canonical file path");
        }
        std::memcpy(fileInfo->fullpath, full.c_str(), full.size() + 1);
    }
    return SFE_OK;
}

// Opens the file of a handle whose path passed every check (steps after the
// directory rule).
secureFileStatus open_Checked_Path(secureFileInfo* fileInfo, const char* mode, const fileAttributes* expectedAttributes,
                                   const fileUniqueIDInfo* expectedUniqueId, bool exclusive)
{
    fileInfo->file = std::fopen(fileInfo->fullpath, mode);
    if (fileInfo->file == nullptr)
    {
        return set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Failed to open file with fopen");
    }
    // Recorded before the checks below because refuse relies on it. An exclusive open that
    // succeeded must have created the file, whereas a plain "w" may have opened one that was there
    // before, which must not be deleted.
    fileInfo->createdByOpen = exclusive;
    // Clearing the pointer after fclose keeps a later close_Secure_File from closing the stream
    // twice. The handle itself survives, so the caller can read the reason and must still release
    // it.
    auto refuse = [fileInfo](secureFileStatus status, const char* message) {
        std::fclose(fileInfo->file);
        fileInfo->file = nullptr;
        if (fileInfo->createdByOpen)
        {
            unlink(fileInfo->fullpath);  // nothing of a refused open stays behind
        }
        return set_Outcome(fileInfo, status, message);
    };
    // Taken from the open stream and not from the path, so it describes the file actually opened
    // even if the name has since come to mean another. If the lookup fails, the null result counts
    // as a mismatch when an ID is expected.
    fileInfo->uniqueId = os_Get_File_Unique_Identifying_Information(fileInfo->file);
    if (expectedUniqueId != nullptr && !compare_File_Unique_ID(fileInfo->uniqueId, expectedUniqueId))
    {
        return refuse(SFE_UNIQUE_ID_MISMATCH, "Invalid File Unique ID. Does not match expected unique ID");
    }
    fileInfo->attributes = os_Get_File_Attributes_By_File(fileInfo->file);
    if (fileInfo->attributes == nullptr)
    {
        return refuse(SFE_OTHER_FAILURE, "Failed reading the attributes of the opened file");
    }
    // For reads this repeats the comparison made by name in secure_Open_File, and so catches a
    // file swapped between that check and fopen. For writes and appends it is the sole comparison.
    if (expectedAttributes != nullptr && !same_Identity(fileInfo->attributes, expectedAttributes))
    {
        return refuse(SFE_ATTRIBUTES_MISMATCH,
                      "Invalid File Attributes. Does not match provided attributes for identification");
    }
    fileInfo->opened = true;
    // The size is a snapshot from the time of opening and is not updated by later writes. A
    // negative size becomes 0 instead of a huge unsigned number.
    fileInfo->fileSize = fileInfo->attributes->size > 0 ? static_cast<uint64_t>(fileInfo->attributes->size) : 0;
    fileInfo->descriptor = fileno(fileInfo->file);
    fileInfo->status = SFE_OK;
    return SFE_OK;
}

// Replaces what would let a name part leave its folder or confuse a reader:
// "/", "\" and control characters become "_", and "." or ".." alone become
// underscores.
std::string safe_Name_Part(const char* text, size_t length)
{
    std::string part(text != nullptr ? text : "", safe_strnlen(text, length));
    for (char& c : part)
    {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters, so every byte of a UTF-8 letter outside ASCII would become an underscore.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
        {
            c = '_';
        }
    }
    // Runs after the replacement, so "../x" has already become ".._x" and needs nothing more,
    // while ".." alone becomes "__".
    if (part == "." || part == "..")
    {
        part.assign(part.size(), '_');
    }
    return part;
}

// The copy comes from malloc and belongs to the caller, who must use free. It is null when memory
// runs out.
char* heap_Copy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
    {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}
} // namespace

void set_Secure_File_Message(char** message, const char* format, ...)
{
    if (message == nullptr)
    {
        return;
    }
    // The old text is wiped and freed before the new one is formatted, so the arguments must not
    // point into the old message. A null format thus simply clears it.
    if (*message != nullptr)
    {
        explicit_zeroes(*message, std::strlen(*message));
        std::free(*message);
        *message = nullptr;
    }
    if (format == nullptr)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    // Formatting uses up an argument list, and it is needed twice: the copy measures the text and
    // the original then fills the buffer. For "%s" with "abc" the length is 3 and 4 bytes are
    // allocated.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 0)
    {
        *message = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        // If allocation or formatting fails, the message stays null, so readers of a handle's
        // message must allow for that even when a status is set.
        if (*message != nullptr && std::vsnprintf(*message, static_cast<size_t>(length) + 1, format, args) != length)
        {
            std::free(*message);
            *message = nullptr;
        }
    }
    va_end(args);
}

// Null is returned just when the handle cannot be allocated. Any other failure comes back as a
// handle without a stream, which the caller still has to release.
secureFileInfo* secure_Open_File(const char* filename, const char* mode, const allowedFileExtension* extensionList,
                                 const fileAttributes* expectedAttributes, const fileUniqueIDInfo* expectedUniqueId)
{
    auto* fileInfo = new_Zeroed<secureFileInfo>();
    if (fileInfo == nullptr)
    {
        return nullptr;
    }
    fileInfo->status = SFE_NOT_VALID;
    if (filename == nullptr || mode == nullptr)
    {
        set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Failed to open file. No file specified or no mode specified");
        return fileInfo;
    }
    eOpenKind kind = eOpenKind::read;
    bool exclusive = false;
    // The order of these tests matters: "wxb" is an exclusive write, and "rx" or "ax" is refused
    // because x is tested before a. A mode with none of these letters is treated as a read.
    if (std::strchr(mode, 'w') != nullptr)
    {
        kind = eOpenKind::write;
        exclusive = std::strchr(mode, 'x') != nullptr;
    }
    else if (std::strchr(mode, 'x') != nullptr)
    {
        set_Outcome(fileInfo, SFE_BAD_MODE, "Invalid File Mode. x is only allowed with w or w+");
        return fileInfo;
    }
    else if (std::strchr(mode, 'a') != nullptr)
    {
        kind = eOpenKind::append;
    }
    if (resolve_Open_Path(fileInfo, filename, kind) != SFE_OK)
    {
        return fileInfo;
    }
    // A missing file has already failed in resolve_Open_Path with SFE_PATH_SETUP_FAILED. This
    // stops paths that exist but are not regular files, such as directories.
    if (kind == eOpenKind::read && !is_Existing_Regular_File(fileInfo->fullpath))
    {
        set_Outcome(fileInfo, SFE_NOT_VALID, "Invalid File Specified - file does not exist");
        return fileInfo;
    }
    // Checked ahead of fopen so that a taken name gets a status of its own, which
    // open_New_Numbered_Log_File needs in order to try the next number. A file that appears after
    // this check still makes the exclusive fopen fail, but with SFE_OTHER_FAILURE.
    if (exclusive && is_Existing_Regular_File(fileInfo->fullpath))
    {
        set_Outcome(fileInfo, SFE_ALREADY_EXISTS, "Error: File already exists");
        return fileInfo;
    }
    if (kind == eOpenKind::read)
    {
        if (extensionList != nullptr && !extension_Allowed(fileInfo->fullpath, extensionList))
        {
            set_Outcome(fileInfo, SFE_EXTENSION_MISMATCH, "Invalid File Extension. Does not match provided extension list");
            return fileInfo;
        }
        if (expectedAttributes != nullptr)
        {
            fileAttributes* byName = os_Get_File_Attributes_By_Name(fileInfo->fullpath);
            // A file whose attributes cannot be read gives null and so counts as a mismatch. The
            // result is kept in a local so that the record can be released before either outcome.
            const bool same = same_Identity(byName, expectedAttributes);
            release_File_Attributes(&byName);
            if (!same)
            {
                set_Outcome(fileInfo, SFE_ATTRIBUTES_MISMATCH,
                            "Invalid file attributes detected. Does not match expected data");
                return fileInfo;
            }
        }
    }
    // The canonical path is absolute, so a slash is certain to be found. nameInPath points into
    // the handle's own fullpath and must not be freed or used after the handle is released.
    const char* lastSlash = std::strrchr(fileInfo->fullpath, '/');
    fileInfo->nameInPath = lastSlash + 1;
    const std::string directory = directory_Of(fileInfo->fullpath);
    if (!os_Is_Directory_Secure(directory.c_str(), &fileInfo->message))
    {
        // The status is set directly because the directory check has been given the message to
        // fill; set_Outcome would replace its reason with a fixed text.
        fileInfo->status = SFE_INSECURE_PATH;
        std::printf("Insecure path detected: %s\n", fileInfo->message != nullptr ? fileInfo->message : "");
        return fileInfo;
    }
    // The returned status can be dropped because it is also stored in the handle.
    open_Checked_Path(fileInfo, mode, expectedAttributes, expectedUniqueId, exclusive);
    return fileInfo;
}

secureFileStatus close_Secure_File(secureFileInfo* fileInfo)
{
    if (fileInfo == nullptr)
    {
        return SFE_NULL_HANDLE;
    }
    if (fileInfo->status == SFE_CLOSE_FAILED)
    {
        return SFE_CLOSE_FAILED;
    }
    if (fileInfo->file == nullptr)
    {
        // This also covers a second close and a handle whose open was refused. It replaces the
        // earlier status with SFE_OK, so the reason for a refusal has to be read before closing.
        return set_Outcome(fileInfo, SFE_OK, "File was never opened. No error");
    }
    errno = 0;
    // Closing flushes what is still buffered, so the last data can fail here although every write
    // reported success. That is why the decision to remove the file waits for this result.
    const int closed = std::fclose(fileInfo->file);
    // A file this handle created that did not get all its data is removed:
    // a report is whole or absent.
    const bool incomplete = closed != 0 || fileInfo->writeFailed;
    if (incomplete && fileInfo->createdByOpen)
    {
        unlink(fileInfo->fullpath);
    }
    if (closed == EOF)
    {
        // The stream pointer is left set, and the status alone keeps other operations from using
        // it. Changing that status would open the way to a closed stream.
        return set_Outcome(fileInfo, SFE_CLOSE_FAILED,
                           "Failed to close the file. Do not attempt access to this file descriptor again!");
    }
    if (closed != 0)
    {
        fileInfo->file = nullptr;
        return set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Unknown failure encountered while closing the file.");
    }
    fileInfo->file = nullptr;
    // The close itself worked, but the file is gone, so the caller must not be told SFE_OK. A file
    // that this handle did not create is kept and reported as closed.
    if (fileInfo->writeFailed && fileInfo->createdByOpen)
    {
        return set_Outcome(fileInfo, SFE_IO_ERROR, "File closed and removed: an earlier write to it failed");
    }
    return set_Outcome(fileInfo, SFE_OK, "File closed successfully");
}

secureFileStatus read_Secure_File(secureFileInfo* fileInfo, void* buffer, size_t bufferSize, size_t elementSize,
                                  size_t count, size_t* numberRead)
{
    if (const secureFileStatus early =
            check_Transfer(fileInfo, buffer, bufferSize, elementSize, count,
                           "Invalid memory buffer pointer provided for reading the file", "Buffer is too small to read the file");
        early != SFE_OK)
    {
        return early;
    }
    // fread counts whole elements, so with 4-byte elements and 6 bytes left it returns 1, although
    // 2 further bytes were consumed.
    const size_t got = std::fread(buffer, elementSize, count, fileInfo->file);
    if (numberRead != nullptr)
    {
        *numberRead = got;
    }
    if (got == count)
    {
        return set_Outcome(fileInfo, SFE_OK, "All elements read successfully");
    }
    // Tested before the end-of-file flag, so a read that starts at the end gives SFE_IO_ERROR.
    // SFE_END_OF_FILE means that some elements did arrive before the file ended.
    if (got == 0)
    {
        return elementSize != 0 && count != 0 ? set_Outcome(fileInfo, SFE_IO_ERROR, "Read error occurred. No elements read.")
                                              : set_Outcome(fileInfo, SFE_OK, "File read without error");
    }
    if (std::feof(fileInfo->file) != 0)
    {
        return set_Outcome(fileInfo, SFE_END_OF_FILE, "End of file reached");
    }
    if (std::ferror(fileInfo->file) != 0)
    {
        return set_Outcome(fileInfo, SFE_IO_ERROR, "File read error occurred");
    }
    return set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Unknown error occurred");
}

secureFileStatus write_Secure_File(secureFileInfo* fileInfo, const void* buffer, size_t bufferSize,
                                   size_t elementSize, size_t count, size_t* numberWritten)
{
    if (const secureFileStatus early = check_Transfer(fileInfo, buffer, bufferSize, elementSize, count, "Invalid write buffer",
                                                      "Write buffer too small for number of elements specified.");
        early != SFE_OK)
    {
        return early;
    }
    const size_t written = std::fwrite(buffer, elementSize, count, fileInfo->file);
    if (numberWritten != nullptr)
    {
        *numberWritten = written;
    }
    if (written == count)
    {
        return set_Outcome(fileInfo, SFE_OK, "File written successfully");
    }
    // Nothing in the handle's operations clears this flag, unlike the status, which the next
    // successful call overwrites. close_Secure_File uses it to remove a file that this handle
    // created and could not fill.
    fileInfo->writeFailed = true;
    if (written == 0)
    {
        return set_Outcome(fileInfo, SFE_IO_ERROR, "File write error.");
    }
    // A partial write with the stream's error flag set is reported as a full disk. The cause is
    // not looked up, so the status is a likely explanation and not a finding.
    if (written < count && std::ferror(fileInfo->file) != 0)
    {
        return set_Outcome(fileInfo, SFE_DISK_FULL, "Error writing file. Check if file system is full and has more room.");
    }
    if (written < count)
    {
        return set_Outcome(fileInfo, SFE_IO_ERROR, "Failed to write all elements");
    }
    return set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Unknown file write error");
}

secureFileStatus seek_Secure_File(secureFileInfo* fileInfo, int64_t offset, int initialPosition)
{
    if (const secureFileStatus early = usable_Handle(fileInfo); early != SFE_OK)
    {
        return early;
    }
    // initialPosition takes the standard SEEK_SET, SEEK_CUR or SEEK_END. A successful seek also
    // ends the end-of-file state, so reading can go on.
    return fseeko(fileInfo->file, static_cast<off_t>(offset), initialPosition) == 0
               ? set_Outcome(fileInfo, SFE_OK, "File seek success")
               : set_Outcome(fileInfo, SFE_SEEK_FAILED, "Error seeking file");
}

secureFileStatus rewind_Secure_File(secureFileInfo* fileInfo)
{
    const secureFileStatus status = seek_Secure_File(fileInfo, 0, SEEK_SET);
    if (status == SFE_OK)
    {
        // Seeking clears the end-of-file flag but not the error flag, so both are cleared here as
        // the standard rewind does. The handle's writeFailed stays as it was.
        std::clearerr(fileInfo->file);
    }
    return status;
}

// Returns the byte offset from the start, or -1 on failure. The reason is then in the handle's
// status, unless the handle is null.
int64_t tell_Secure_File(secureFileInfo* fileInfo)
{
    if (fileInfo == nullptr || fileInfo->status == SFE_CLOSE_FAILED || usable_Handle(fileInfo) != SFE_OK)
    {
        return -1;
    }
    errno = 0;
    const int64_t position = ftello(fileInfo->file);
    if (position >= 0)
    {
        set_Outcome(fileInfo, SFE_OK, "File tell success");
    }
    else
    {
        set_Outcome(fileInfo, SFE_SEEK_FAILED, "File tell error");
    }
    return position;
}

secureFileStatus flush_Secure_File(secureFileInfo* fileInfo)
{
    if (const secureFileStatus early = usable_Handle(fileInfo); early != SFE_OK)
    {
        return early;
    }
    if (std::fflush(fileInfo->file) == 0)
    {
        return set_Outcome(fileInfo, SFE_OK, "File flush successful");
    }
    // A failed flush means that data from writes already reported as successful may be lost, so it
    // counts as a failed write when the file is closed.
    fileInfo->writeFailed = true;
    if (std::ferror(fileInfo->file) != 0)
    {
        return set_Outcome(fileInfo, SFE_FLUSH_FAILED, "Failed flushing file");
    }
    return set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Unknown file flush error");
}

secureFileStatus remove_Secure_File(secureFileInfo* fileInfo)
{
    if (fileInfo == nullptr)
    {
        return SFE_NULL_HANDLE;
    }
    if (fileInfo->status == SFE_CLOSE_FAILED)
    {
        return SFE_CLOSE_FAILED;
    }
    set_Outcome(fileInfo, SFE_PATH_SETUP_FAILED, "Invalid secureFileInfo");
    // The path is empty when the open failed before or while resolving it, and there is then no
    // name to remove.
    if (fileInfo->fullpath[0] == '\0')
    {
        return SFE_PATH_SETUP_FAILED;
    }
    // On POSIX systems an unlinked file lives on until its last descriptor closes. The stream
    // therefore stays usable, and the caller still has to close the handle.
    if (fileInfo->file != nullptr)
    {
        return unlink(fileInfo->fullpath) == 0 ? set_Outcome(fileInfo, SFE_OK, "File unlinked from file system")
                                               : set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Failed to unlink file from file system");
    }
    return std::remove(fileInfo->fullpath) == 0 ? set_Outcome(fileInfo, SFE_OK, "File removed")
                                                : set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Failed to remove file");
}

secureFileStatus get_Secure_File_Position(secureFileInfo* fileInfo, fpos_t* position)
{
    if (const secureFileStatus early = check_Position(fileInfo, position); early != SFE_OK)
    {
        return early;
    }
    return std::fgetpos(fileInfo->file, position) == 0
               ? set_Outcome(fileInfo, SFE_OK, "File get position successful")
               : set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Failed getting file position");
}

secureFileStatus set_Secure_File_Position(secureFileInfo* fileInfo, const fpos_t* position)
{
    if (const secureFileStatus early = check_Position(fileInfo, position); early != SFE_OK)
    {
        return early;
    }
    return std::fsetpos(fileInfo->file, position) == 0
               ? set_Outcome(fileInfo, SFE_OK, "File set position successful")
               : set_Outcome(fileInfo, SFE_OTHER_FAILURE, "Failed to set file position");
}

secureFileStatus vprint_To_Secure_File(secureFileInfo* fileInfo, const char* format, va_list args)
{
    // A handle without a stream gives SFE_NULL_HANDLE here and its message is left alone, while
    // the other write path reports SFE_NOT_VALID and records a message.
    if (fileInfo == nullptr || fileInfo->file == nullptr)
    {
        return SFE_NULL_HANDLE;
    }
    if (fileInfo->status == SFE_CLOSE_FAILED)
    {
        return SFE_CLOSE_FAILED;
    }
    if (format == nullptr)
    {
        return set_Outcome(fileInfo, SFE_BAD_ARGUMENT, "Error: Missing format string!");
    }
    // The checks run left to right and stop at the first failure, so a format that fails
    // validation is not printed. The final test also picks up an error left on the stream by an
    // earlier operation.
    if (validate_Format_String_Args(format, args) <= 0 || std::vfprintf(fileInfo->file, format, args) < 0 ||
        std::ferror(fileInfo->file) != 0)
    {
        fileInfo->writeFailed = true;
        return set_Outcome(fileInfo, SFE_IO_ERROR, "Failed writing formatted text to file");
    }
    return set_Outcome(fileInfo, SFE_OK, "Successfully wrote formatted text to file");
}

secureFileStatus print_To_Secure_File(secureFileInfo* fileInfo, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const secureFileStatus status = vprint_To_Secure_File(fileInfo, format, args);
    va_end(args);
    return status;
}

// Does not close the stream, so close_Secure_File must come first; otherwise the stream and its
// descriptor leak. The parts are released before the handle because their pointers live inside it.
void release_Secure_File_Info(secureFileInfo** fileInfo)
{
    if (fileInfo == nullptr || *fileInfo == nullptr)
    {
        return;
    }
    secureFileInfo* info = *fileInfo;
    release_File_Attributes(&info->attributes);
    release_Zeroed(&info->uniqueId, sizeof(fileUniqueIDInfo));
    // The length is computed before release_Zeroed can make its own null test, and strlen must not
    // be given null.
    if (info->message != nullptr)
    {
        release_Zeroed(&info->message, std::strlen(info->message));
    }
    release_Zeroed(fileInfo, sizeof(secureFileInfo));
}

// Works without a handle, so the outcome is just the returned status. The directory rule is
// applied to the canonical path, so links in the given name are resolved first.
secureFileStatus secure_Delete_File_By_Name(const char* filename, int deletionMode)
{
    char canonical[TESSALY_PATH_MAX] = {};
    if (filename == nullptr || resolve_Canonical_Path(filename, canonical) != 0)
    {
        return SFE_PATH_SETUP_FAILED;
    }
    if (!os_Is_Directory_Secure(directory_Of(canonical).c_str(), nullptr))
    {
        return SFE_INSECURE_PATH;
    }
    // Being able to open the file for reading is what makes a normal delete allowed. A regular
    // file that exists but cannot be opened needs SEC_DELETE_FORCE, and in normal mode the caller
    // is told so by SFE_DELETE_NEEDS_FORCE.
    if (FILE* file = std::fopen(canonical, "r"); file != nullptr)
    {
        std::fclose(file);
        return std::remove(canonical) == 0 ? SFE_OK : SFE_OTHER_FAILURE;
    }
    if (!is_Existing_Regular_File(canonical))
    {
        return SFE_OTHER_FAILURE;
    }
    if (deletionMode == SEC_DELETE_NORMAL)
    {
        return SFE_DELETE_NEEDS_FORCE;
    }
    if (deletionMode == SEC_DELETE_FORCE)
    {
        return unlink(canonical) == 0 ? SFE_OK : SFE_OTHER_FAILURE;
    }
    return SFE_OTHER_FAILURE;
}

// With folder "out", identifier "disk1", log name "scan" and extension "log", the timed mode gives
// "out/disk1_scan_" plus the time and ".log". The other two modes both give "out/disk1.log". The
// caller frees the result. Null means a bad mode, an empty identifier or no memory.
char* generate_Log_Name(int namingMode, const char* identifier, size_t identifierLength, const char* folder,
                        size_t folderLength, const char* logName, size_t logNameLength, const char* extension,
                        size_t extensionLength)
{
    if (namingMode != LOG_NAME_IDENTIFIER_LOG_TIME && namingMode != LOG_NAME_IDENTIFIER_ONLY &&
        namingMode != LOG_NAME_USER_CHOSEN)
    {
        return nullptr;
    }
    if (identifier == nullptr || identifierLength == 0 || safe_strnlen(identifier, identifierLength) == 0)
    {
        return nullptr;
    }
    std::string name;
    // The folder is capped below TESSALY_PATH_MAX and is not passed through safe_Name_Part,
    // because its slashes are real separators. The other parts are, so they cannot add folders of
    // their own.
    const size_t folderSize = safe_strnlen(folder, folderLength < TESSALY_PATH_MAX ? folderLength : TESSALY_PATH_MAX - 1);
    if (folderSize > 0)
    {
        name.assign(folder, folderSize);
        if (name.back() != '/')
        {
            name += '/';
        }
    }
    else
    {
        name = "./";
    }
    std::string extensionPart;
    if (safe_strnlen(extension, extensionLength) > 0)
    {
        extensionPart = safe_Name_Part(extension, extensionLength);
        // Accepts "log" and ".log" alike. Taking the first character is valid because the length
        // was tested above and safe_Name_Part keeps it.
        if (extensionPart.front() != '.')
        {
            extensionPart.insert(0, ".");
        }
    }
    name += safe_Name_Part(identifier, identifierLength);
    if (namingMode == LOG_NAME_IDENTIFIER_LOG_TIME)
    {
        get_current_timestamp();
        const std::string logPart = safe_Name_Part(logName, logNameLength);
        // Both forms bring their own underscores, so the time follows directly. An empty log name
        // gives "disk1_unknown_" before the time.
        name += logPart.empty() ? std::string("_unknown_") : "_" + logPart + "_";
        name += CURRENT_TIME_STRING;
    }
    name += extensionPart;
    return heap_Copy(name);
}

// With a limit of 1 no number is ever added, so an existing file of that name gives
// STATUS_FAILURE.
int open_New_Log_File(const char* identifier, size_t identifierLength, secureFileInfo** file, int namingMode,
                      const char* folder, size_t folderLength, const char* logName, size_t logNameLength,
                      const char* extension, size_t extensionLength)
{
    return open_New_Numbered_Log_File(identifier, identifierLength, file, namingMode, folder, folderLength, logName,
                                      logNameLength, extension, extensionLength, 1);
}

// Tries the plain name, then "_2", "_3" and so on up to names. When an open is refused for good,
// *file still holds the handle with its status and message, so the caller must release it on
// failure too. *file is left untouched on STATUS_BAD_PARAMETER.
int open_New_Numbered_Log_File(const char* identifier, size_t identifierLength, secureFileInfo** file,
                               int namingMode, const char* folder, size_t folderLength, const char* logName,
                               size_t logNameLength, const char* extension, size_t extensionLength, int names)
{
    // An identifier of no characters (an empty text in a longer buffer
    // included) names no file: a bad argument, not a shortage of memory.
    if (identifier == nullptr || safe_strnlen(identifier, identifierLength) == 0 || file == nullptr ||
        folderLength > TESSALY_PATH_MAX || logNameLength > RSIZE_MAX || extensionLength > RSIZE_MAX || names < 1)
    {
        return STATUS_BAD_PARAMETER;
    }
    *file = nullptr;
    // The name with its extension, and without: a number goes between them.
    char* name = generate_Log_Name(namingMode, identifier, identifierLength, folder, folderLength, logName,
                                   logNameLength, extension, extensionLength);
    // Just the length of this second name is used, to find where the extension begins in the
    // first. Measuring it avoids searching for a dot, which the identifier may contain as well.
    char* stem = generate_Log_Name(namingMode, identifier, identifierLength, folder, folderLength, logName,
                                   logNameLength, "", 1);
    const auto release = [](char*& text) {
        if (text != nullptr)
        {
            explicit_zeroes(text, std::strlen(text));
            std::free(text);
            text = nullptr;
        }
    };
    if (name == nullptr || stem == nullptr)
    {
        release(name);
        release(stem);
        return STATUS_MEMORY_FAILURE;
    }
    const std::string whole(name);
    const size_t stemLength = std::strlen(stem);
    release(name);
    release(stem);
    for (int attempt = 1; attempt <= names; ++attempt)
    {
        // Starts again from the unnumbered name, so numbers do not pile up. "./disk1.log" has a
        // stem of 7 characters, and the second attempt inserts "_2" there to give "./disk1_2.log".
        std::string path = whole;
        if (attempt > 1)
        {
            path.insert(stemLength, "_" + std::to_string(attempt));
        }
        *file = secure_Open_File(path.c_str(), "wxb", nullptr, nullptr, nullptr);
        explicit_zeroes(path.data(), path.size());
        if (*file == nullptr)
        {
            return STATUS_MEMORY_FAILURE;
        }
        const secureFileStatus status = (*file)->status;
        if (status == SFE_OK)
        {
            return STATUS_SUCCESS;
        }
        if (status == SFE_INSECURE_PATH)
        {
            return STATUS_INSECURE_PATH;
        }
        // A taken name is the one refusal that another number can cure. On the last attempt the
        // handle is kept, so the caller can see why it failed.
        if (status != SFE_ALREADY_EXISTS || attempt == names)
        {
            return STATUS_FAILURE;
        }
        // Needed before the next attempt overwrites *file. The refused handle has no open stream,
        // so releasing it without closing is enough.
        release_Secure_File_Info(file);
    }
    return STATUS_FAILURE;
}

// The result is a view into the caller's text and lives no longer than that text. "a.tar.gz" loses
// its last extension and becomes "a.tar".
std::string_view cut_File_Extension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    // A dot that begins the name marks a hidden file and not an extension, so ".profile" and
    // "/home/.profile" come back whole.
    if (dot == std::string_view::npos || dot == 0 || name[dot - 1] == '/')
    {
        return name;
    }
    return name.substr(0, dot);
}

int replace_File_Name_In_Path(char path[TESSALY_PATH_MAX], const char* newName)
{
    if (path == nullptr || newName == nullptr)
    {
        return 1;
    }
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
    {
        return 1;
    }
    // With the slash at index 4 the new name starts at 5 and has room for TESSALY_PATH_MAX - 6
    // characters, which puts the terminator in the last byte at the latest. A longer name is cut
    // without an error.
    const size_t room = TESSALY_PATH_MAX - static_cast<size_t>(slash + 1 - path) - 1;
    const size_t length = safe_strnlen(newName, room);
    std::memcpy(slash + 1, newName, length);
    slash[1 + length] = '\0';
    return 0;
}

// stat follows symbolic links, so the attributes are those of the target. The caller releases the
// record with release_File_Attributes; null means that the lookup or the allocation failed.
fileAttributes* os_Get_File_Attributes_By_Name(const char* path)
{
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 ? attributes_From(info) : nullptr;
}

fileAttributes* os_Get_File_Attributes_By_File(FILE* stream)
{
    struct stat info {};
    return stream != nullptr && fstat(fileno(stream), &info) == 0 ? attributes_From(info) : nullptr;
}

void release_File_Attributes(fileAttributes** attributes)
{
    release_Zeroed(attributes, sizeof(fileAttributes));
}

fileUniqueIDInfo* os_Get_File_Unique_Identifying_Information(FILE* stream)
{
    struct stat info {};
    if (stream == nullptr || fstat(fileno(stream), &info) != 0)
    {
        return nullptr;
    }
    auto* identity = new_Zeroed<fileUniqueIDInfo>();
    if (identity != nullptr)
    {
        identity->inode = static_cast<uint64_t>(info.st_ino);
        const auto device = static_cast<uint64_t>(info.st_dev);
        // The device number may fill just part of deviceIdentity. The rest stays zero from
        // new_Zeroed, which matters because compare_File_Unique_ID compares the whole array.
        std::memcpy(identity->deviceIdentity, &device, sizeof(device));
    }
    return identity;
}

// A missing ID on either side gives false, so a failed lookup cannot pass as a match, and two
// nulls are not equal.
bool compare_File_Unique_ID(const fileUniqueIDInfo* a, const fileUniqueIDInfo* b)
{
    return a != nullptr && b != nullptr && a->inode == b->inode &&
           std::memcmp(a->deviceIdentity, b->deviceIdentity, sizeof(a->deviceIdentity)) == 0;
}

bool is_Existing_Directory(const char* path)
{
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_Existing_Regular_File(const char* path)
{
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Asks the descriptor, so data still in the stream's buffer is not counted until it has been
// flushed. -1 marks a failure, which keeps it apart from an empty file's 0.
int64_t os_Get_File_Size(FILE* stream)
{
    struct stat info {};
    return stream != nullptr && fstat(fileno(stream), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

int resolve_Canonical_Path(const char* path, char resolved[TESSALY_PATH_MAX])
{
    if (path == nullptr || resolved == nullptr)
    {
        return 1;
    }
    // Letting realpath allocate its result allows the length to be checked before copying into the
    // fixed buffer. It fails if any component does not exist.
    char* canonical = realpath(path, nullptr);
    if (canonical == nullptr)
    {
        return 1;
    }
    const size_t length = std::strlen(canonical);
    // Strictly less leaves room for the terminator. On failure resolved is not touched, so callers
    // that test it for emptiness must clear it beforehand.
    const bool fits = length < TESSALY_PATH_MAX;
    if (fits)
    {
        std::memcpy(resolved, canonical, length + 1);
    }
    std::free(canonical);
    return fits ? 0 : 1;
}

// The process umask is taken off the mode: with 022, 0775 becomes 0755 and the group cannot write
// after all. Missing parents are not created, and a path that already exists returns 1.
int create_Directory_Group_Writable(const char* path)
{
    return path != nullptr && mkdir(path, 0775) == 0 ? 0 : 1;
}

// Under a umask of 022 the mode stays 0755, while 077 reduces it to 0700.
int create_Directory_Owner_Writable(const char* path)
{
    return path != nullptr && mkdir(path, 0755) == 0 ? 0 : 1;
}
