// Device log files and the primitives every log operation rests on.
//
// Files about one drive are named after it (folder, serial, log name, the
// run's time stamp, extension) and created exclusively through the secure-file
// layer. The sizes of ATA logs, SCSI log pages, VPD pages, mode pages and
// error-history buffers are asked of the drive, and each can be read whole into
// a caller's buffer or into a new file.
//
// Every buffer handed to the drive is zeroed, aligned to the device's minimum
// alignment and released before the call returns. A file that could not be
// written whole, or whose log could not be read whole, is removed: a log file
// on disk is always complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "device_record.h"
#include "op_status.h"
#include "secure_file.h"

// ---------------------------------------------------------------------------
// Device log files
// ---------------------------------------------------------------------------

// The serial number that goes into this device's file names: the bridged
// drive's for USB and IEEE 1394 interfaces when it has one, else the device's
// own, else "Unknown". Null for a null device. The text belongs to the record;
// the file-name layer makes it safe for a file name.
const char* get_Serial_For_Log_File_Name(const tDevice* device);

// Creates folder/serial_logName_stamp.extension (name mode 0), or
// folder/serial.extension (modes 1 and 2; in mode 2 the caller's own file name
// stands where the serial would) with mode "wxb": an existing file is never
// overwritten. 0 with *file open; 6 for a null device or file pointer or a
// folder longer than 4096 characters; 7 when no name can be built; 35 for an
// insecure folder; 1 for any other failure. Whatever the status, a record
// left in *file is the caller's to close and release.
[[nodiscard]]
opStatus open_Device_Log_File(const tDevice* device, secureFileInfo** file, int nameMode, const char* folder,
                              const char* logName, const char* extension);

// Owner of one log file being written. The destructor, or discard(), removes a
// file that was not finished with close(); a file whose write failed is removed
// by the secure-file layer when it is closed.
class tLogFileHandle
{
public:
    tLogFileHandle() = default;
    ~tLogFileHandle() { discard(); }
    tLogFileHandle(const tLogFileHandle&) = delete;
    tLogFileHandle& operator=(const tLogFileHandle&) = delete;

    // open_Device_Log_File; the record is kept whatever the status.
    [[nodiscard]]
    opStatus open(const tDevice* device, int nameMode, const char* folder, const char* logName,
                  const char* extension);
    // A new file named from the serial number, log name and the run's time
    // stamp; where that name exists already (a second run within the same
    // second) the first free of "_2", "_3" ... before the extension.
    [[nodiscard]]
    opStatus open_Numbered(const tDevice* device, const char* folder, const char* logName, const char* extension);
    // The same with a caller's identifier in the serial's place (name mode 2:
    // a file name the user chose).
    [[nodiscard]]
    opStatus open_With_Identifier(const char* identifier, int nameMode, const char* folder, const char* logName,
                                  const char* extension);
    bool is_Open() const { return m_file != nullptr && m_file->file != nullptr; }
    // True when every byte was written.
    bool write(std::span<const uint8_t> bytes);
    bool flush();
    // Closes and releases the record; false when the close failed (the
    // secure-file layer then removed the file).
    bool close();
    // Flushes and closes a finished file ("Error flushing data!" through the
    // system error printer, "Error closing file!", at verbosity 1 and above)
    // and gives its path. 24 when either fails: the file is then gone.
    [[nodiscard]] opStatus finish(const tDevice* device, std::string* finishedPath);
    // Removes the file (when one was created), then closes and releases it.
    void discard();
    // The full path of the file, or "" without a record.
    const char* path() const { return m_file != nullptr ? m_file->fullpath : ""; }
    secureFileInfo* record() { return m_file; }

private:
    secureFileInfo* m_file = nullptr;
};

// ---------------------------------------------------------------------------
// Log sizes
// ---------------------------------------------------------------------------

inline constexpr uint32_t ATA_LOG_PAGE_LENGTH = 512;
inline constexpr uint32_t SCSI_ERROR_HISTORY_DIRECTORY_LEN = 2088;

// Size in bytes of ATA log logAddress from the general-purpose directory (when
// gpl is asked and the drive has general-purpose logging), else from the SMART
// directory (when smart is asked), else deduced for the SMART error and
// self-test logs. 0, 2 when the log is not listed, 7 on allocation failure.
[[nodiscard]] opStatus get_ATA_Log_Size(tDevice* device, uint8_t logAddress, uint32_t* logSize, bool gpl, bool smart);

// Size in bytes of ATA log logAddress in the general-purpose directory alone,
// for callers that must tell a log the drive lacks from a directory that did
// not read: 0 with the size (0 when the log is not listed), 1 when the
// directory could not be read, 2 when the drive has no general-purpose
// logging, 7 on allocation failure.
[[nodiscard]] opStatus read_ATA_GPL_Log_Size(tDevice* device, uint8_t logAddress, uint32_t* logSize);

// LOG SENSE page (and subpage) size: page length + 4; FFFCh (the whole-page
// allocation) when the page is listed but its header cannot be read. 0, 2
// when the drive refuses its list of pages or its whole list leaves the page
// out (or the header names another page), 1 when that list could not be read
// (a failed command other than a refusal, an answer cut before the page
// could be found: an unread list is not a page the drive lacks), 7.
[[nodiscard]] opStatus get_SCSI_Log_Size(tDevice* device, uint8_t logPage, uint8_t logSubPage, uint32_t* logSize);
// VPD page size: page length + 4. 0, 2 or 7.
[[nodiscard]] opStatus get_SCSI_VPD_Page_Size(tDevice* device, uint8_t vpdPage, uint32_t* vpdPageSize);
// Mode data size (header, block descriptors and page). 0, 1, 2 or 7.
[[nodiscard]]
opStatus get_SCSI_Mode_Page_Size(tDevice* device, uint8_t pageControl, uint8_t modePage, uint8_t subpage,
                                 uint32_t* modePageSize);
// Size of one error-history buffer from the directory. 0, 2, 6 or 7.
[[nodiscard]]
opStatus get_SCSI_Error_History_Size(tDevice* device, uint8_t bufferID, uint32_t* errorHistorySize,
                                     bool directoryBufferID, bool useReadBuffer16);
// READ BUFFER(16) reported as supported in conformance with a standard.
bool is_SCSI_Read_Buffer_16_Supported(tDevice* device);

// ---------------------------------------------------------------------------
// Log readers: into the caller's buffer (toBuffer) or into a new file
// ---------------------------------------------------------------------------

// ATA log through READ LOG (DMA) EXT in chunks (gpl) or SMART READ LOG (smart).
// transferSizeBytes: bytes per command, a multiple of 512 (0: 32 pages, one
// page through USB and IEEE 1394 bridges). 0, 1, 2, 6, 7, 12 or 24.
[[nodiscard]]
opStatus get_ATA_Log(tDevice* device, uint8_t logAddress, const char* logName, const char* fileExtension, bool gpl,
                     bool smart, bool toBuffer, uint8_t* myBuf, uint32_t bufSize, const char* filePath,
                     uint32_t transferSizeBytes, uint16_t featureRegister);
// LOG SENSE page (and subpage) in one command of bufSize bytes (into a
// file: of its size, get_SCSI_Log_Size), at most FFFCh: a longer page is
// taken as far as that, the part asked for.
[[nodiscard]]
opStatus get_SCSI_Log(tDevice* device, uint8_t logAddress, uint8_t subpage, const char* logName,
                      const char* fileExtension, bool toBuffer, uint8_t* myBuf, uint32_t bufSize,
                      const char* filePath);
[[nodiscard]]
opStatus get_SCSI_VPD(tDevice* device, uint8_t pageCode, const char* logName, const char* fileExtension,
                      bool toBuffer, uint8_t* myBuf, uint32_t bufSize, const char* filePath);
[[nodiscard]]
opStatus get_SCSI_Mode_Page(tDevice* device, uint8_t pageControl, uint8_t modePage, uint8_t subpage,
                            const char* logName, const char* fileExtension, bool toBuffer, uint8_t* myBuf,
                            uint32_t bufSize, const char* filePath, bool* used6ByteCommand);
// fileNameUsed: an optional TESSALY_PATH_MAX buffer for the path of the file.
[[nodiscard]]
opStatus get_SCSI_Error_History(tDevice* device, uint8_t bufferID, const char* logName, bool directoryBufferID,
                                bool useReadBuffer16, const char* fileExtension, bool toBuffer, uint8_t* myBuf,
                                uint32_t bufSize, const char* filePath, uint32_t transferSizeBytes,
                                char* fileNameUsed);
