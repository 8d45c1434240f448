// Secure files: every report, pulled log and log read back is opened through
// a secureFileInfo. Opening resolves the canonical path, refuses a directory
// that fails the directory rule ("Insecure path detected: %s\n"), optionally
// checks extension, attributes and identity, and records each outcome as a
// status and a message in the handle.
//
// A file created by an exclusive write open ("wx") is never left half
// written: when a write, formatted write or flush on its handle failed, or its
// close fails, closing removes it (and reports the failure).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#define TESSALY_PATH_MAX 4096

enum secureFileStatus : int32_t
{
    SFE_OK = 0,
    SFE_NOT_VALID = 1,
    SFE_PATH_SETUP_FAILED = 2,
    SFE_ALREADY_EXISTS = 3,
    SFE_EXTENSION_MISMATCH = 4,
    SFE_ATTRIBUTES_MISMATCH = 5,
    SFE_UNIQUE_ID_MISMATCH = 6,
    SFE_INSECURE_PATH = 7,
    SFE_BAD_MODE = 8,
    SFE_NULL_HANDLE = 9,
    SFE_CLOSE_FAILED = 10,
    SFE_BUFFER_TOO_SMALL = 11,
    SFE_BAD_ARGUMENT = 12,
    SFE_IO_ERROR = 13,
    SFE_END_OF_FILE = 14,
    SFE_DISK_FULL = 15,
    SFE_SEEK_FAILED = 16,
    SFE_FLUSH_FAILED = 17,
    SFE_DELETE_NEEDS_FORCE = 18,
    SFE_OTHER_FAILURE = 19,
};

// The file system's status of a path or an open stream.
struct fileAttributes
{
    uint64_t deviceId;
    uint64_t inode;
    uint32_t mode;
    uint64_t linkCount;
    uint32_t userId;
    uint32_t groupId;
    uint64_t representedDeviceId;
    int64_t size;
    int64_t lastAccessTime;
    int64_t modificationTime;
    int64_t statusChangeTime;
};

// A file's identity: inode and device (the device number and eight zero bytes).
struct fileUniqueIDInfo
{
    uint64_t inode;
    uint8_t deviceIdentity[16];
};

// One allowed extension (a wildcard pattern); a list ends with a null pattern.
struct allowedFileExtension
{
    const char* pattern;
    bool ignoreCase;
};

struct secureFileInfo
{
    secureFileStatus status;       // of the last operation
    bool opened;                   // the open succeeded
    FILE* file;                    // null while not open
    char fullpath[TESSALY_PATH_MAX];  // canonical absolute path
    const char* nameInPath;        // into fullpath, after its last "/"
    int32_t descriptor;
    uint64_t fileSize;             // at open time
    fileAttributes* attributes;    // may be null
    fileUniqueIDInfo* uniqueId;    // may be null
    char* message;                 // the last outcome, may be null
    bool createdByOpen;            // an exclusive write open created the file
    bool writeFailed;              // a write, formatted write or flush failed
};

// A new handle (null only when it cannot be allocated); the stream is open
// when status is SFE_OK. The checks are optional (null: not checked).
secureFileInfo* secure_Open_File(const char* filename, const char* mode, const allowedFileExtension* extensionList,
                                 const fileAttributes* expectedAttributes, const fileUniqueIDInfo* expectedUniqueId);

secureFileStatus close_Secure_File(secureFileInfo* fileInfo);
secureFileStatus read_Secure_File(secureFileInfo* fileInfo, void* buffer, size_t bufferSize, size_t elementSize,
                                  size_t count, size_t* numberRead);
secureFileStatus write_Secure_File(secureFileInfo* fileInfo, const void* buffer, size_t bufferSize,
                                   size_t elementSize, size_t count, size_t* numberWritten);
secureFileStatus seek_Secure_File(secureFileInfo* fileInfo, int64_t offset, int initialPosition);
secureFileStatus rewind_Secure_File(secureFileInfo* fileInfo);
// The position, or -1.
int64_t tell_Secure_File(secureFileInfo* fileInfo);
secureFileStatus flush_Secure_File(secureFileInfo* fileInfo);
secureFileStatus remove_Secure_File(secureFileInfo* fileInfo);
secureFileStatus get_Secure_File_Position(secureFileInfo* fileInfo, fpos_t* position);
secureFileStatus set_Secure_File_Position(secureFileInfo* fileInfo, const fpos_t* position);
// Checks the format and its arguments first: a format without any conversion
// is refused, so constant texts are written through "%s".
secureFileStatus print_To_Secure_File(secureFileInfo* fileInfo, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
secureFileStatus vprint_To_Secure_File(secureFileInfo* fileInfo, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// Frees the handle and what it points to and sets the pointer to null. It
// does not close the stream: close first.
void release_Secure_File_Info(secureFileInfo** fileInfo);

// Replaces *message by a fresh heap text (null when formatting fails).
void set_Secure_File_Message(char** message, const char* format, ...) __attribute__((format(printf, 2, 3)));

enum eSecureDeleteMode
{
    SEC_DELETE_NORMAL = 0,
    SEC_DELETE_FORCE = 1,
};
secureFileStatus secure_Delete_File_By_Name(const char* filename, int deletionMode);

enum eLogFileNamingMode
{
    LOG_NAME_IDENTIFIER_LOG_TIME = 0,  // "%s%s_%s_%s%s": folder, identifier, log name, time stamp, extension
    LOG_NAME_IDENTIFIER_ONLY = 1,      // "%s%s%s": folder, identifier, extension
    LOG_NAME_USER_CHOSEN = 2,          // as 1, the identifier being a file name chosen by the user
};
// A heap name (released with free) or null. The folder gets a "/" ("./"
// without one), the extension a leading "." and the time part is the run's
// time stamp. The identifier, log name and extension are made safe for one
// file name: "/", "\" and control characters become "_", and a part that is
// "." or ".." is replaced, so drive text cannot leave the folder.
char* generate_Log_Name(int namingMode, const char* identifier, size_t identifierLength, const char* folder,
                        size_t folderLength, const char* logName, size_t logNameLength, const char* extension,
                        size_t extensionLength);
// Creates a new log file exclusively ("wxb"): 0, 6 for bad arguments, 7 when
// no name (or handle) can be had, 35 for an insecure folder, 1 for any other
// failure (an existing file included). The handle is the caller's in every
// case: close and release it.
int open_New_Log_File(const char* identifier, size_t identifierLength, secureFileInfo** file, int namingMode,
                      const char* folder, size_t folderLength, const char* logName, size_t logNameLength,
                      const char* extension, size_t extensionLength);
// The same, where the name may exist already (a second run within the same
// second): "_2", "_3" ... go before the extension, up to `names` names in
// all; 1 only when the last one exists too. The handle is the last name's.
int open_New_Numbered_Log_File(const char* identifier, size_t identifierLength, secureFileInfo** file,
                               int namingMode, const char* folder, size_t folderLength, const char* logName,
                               size_t logNameLength, const char* extension, size_t extensionLength, int names);

// A file name a user chose, without its extension: the text up to its last
// "." (the whole text without one; a "." in a folder part counts too, so
// logs.v2/health gives logs). A "." with no name before it in its part
// (".report", "./report", "logs/.report") starts a name or a folder and marks
// no extension: the text is then kept whole.
std::string_view cut_File_Extension(std::string_view name);

// Replaces the text after the last "/" of a TESSALY_PATH_MAX buffer (cut to
// fit): 0, or 1 when the path holds no "/".
int replace_File_Name_In_Path(char path[TESSALY_PATH_MAX], const char* newName);

fileAttributes* os_Get_File_Attributes_By_Name(const char* path);  // follows symbolic links
fileAttributes* os_Get_File_Attributes_By_File(FILE* stream);
void release_File_Attributes(fileAttributes** attributes);
fileUniqueIDInfo* os_Get_File_Unique_Identifying_Information(FILE* stream);  // released with free
bool compare_File_Unique_ID(const fileUniqueIDInfo* a, const fileUniqueIDInfo* b);
bool is_Existing_Directory(const char* path);
bool is_Existing_Regular_File(const char* path);
int64_t os_Get_File_Size(FILE* stream);  // -1 when unknown
// Canonical absolute path of an existing path: 0, or 1.
int resolve_Canonical_Path(const char* path, char resolved[TESSALY_PATH_MAX]);
int create_Directory_Group_Writable(const char* path);  // 0775: 0, or 1
int create_Directory_Owner_Writable(const char* path);  // 0755: 0, or 1
