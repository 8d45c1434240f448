// The older utility's form of the SM2 pull: the log written into a file of a
// given name, and the older log-file naming (serial, log name and local time
// "%Y-%m-%d__%H_%M_%S").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "device_record.h"
#include "op_status.h"

// The serial number part of a file name, made safe for one file name ("/",
// "\" and control characters become "_"; "." and ".." are replaced).
std::string safe_File_Name_Part(const char* text);
// serial + "_" + logName + "_" + local time + "." + extension; the plain form
// (plain set) is serial + "." + extension. The serial is made safe.
std::string older_Log_File_Name(const char* serial, const char* logName, const char* extension, bool plain);
// folder + "/" + name, or the name alone without a folder.
std::string join_Folder_And_Name(const char* folder, const std::string& name);

// Creates the file exclusively through the secure-file layer and writes the
// bytes whole: 0; 12 when it cannot be created (it exists, or its folder is
// missing or insecure); 24 when a write, flush or close failed - the file is
// then removed. Nothing is printed.
opStatus write_New_File_Whole(const std::string& path, std::span<const uint8_t> bytes);

// Mode 2: writes the drive's SM2 log into folder + "/" + fileName (a name of
// the older naming with log name "SMART" and extension "SM2" when fileName is
// null or empty). ATA and SCSI drives only (any other prints "Cannot Pull SM2
// log on this drive type at this time. [%d] \n" and gives 2); transferLength
// a multiple of 512 (else 6). 0 when written; 2 when the log is not
// supported; 12 when the file cannot be created ("Couldn't open file %s\n");
// the command's status otherwise. No file is left on failure. pathUsed, when
// given, receives the path of the file.
opStatus pull_SM2_Log_To_File(tDevice* device, uint8_t mode, const char* folder, const char* fileName,
                              uint32_t transferLength, std::string* pathUsed);
