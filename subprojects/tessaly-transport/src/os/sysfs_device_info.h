// What sysfs says about a SCSI-side device node before any command is sent:
// the bus (ATA controller, USB, IEEE 1394 or SCSI host adapter), the
// adapter's identity, its driver and version, the SCSI device type and the
// paired block or generic node. Every path is read below the host root prefix.
#pragma once

#include "device_record.h"
#include "secure_file.h"

#include <cstdio>
#include <string>

struct sysFSLowLevelDeviceInfo
{
    uint32_t scsiDevType;   // 0-31; 31 unknown
    eDriveType drive_type;
    eInterfaceType interface_type;
    adapterInfo adapter_info;
    driverInfo driver_info;
    char fullDevicePath[TESSALY_PATH_MAX];
    char primaryHandleStr[OS_HANDLE_NAME_MAX_LENGTH];
    char secondaryHandleStr[OS_SECOND_HANDLE_NAME_LENGTH];
};

// Fills the record (zeroed by the caller) from sysfs; what can't be learned stays as it was.
void get_Linux_SYS_FS_Info(const char* handle, sysFSLowLevelDeviceInfo* info);

// Runs the walk for the handle and copies types, adapter, driver and names into the device.
void set_Device_Fields_From_Handle(const char* handle, tDevice* device);

// Driver name and version from a driver link target ("../../../bus/pci/drivers/ahci").
void get_Driver_Version_Info_From_Path(const char* driverPath, sysFSLowLevelDeviceInfo* info);

// "M.m", "M.m.r" or "M.m.r[b]" (decimal numbers) into the four numbers and valid flags.
void get_Driver_Version_Info_From_String(const char* text, driverInfo* info);

// One line of an open file as a hexadecimal number / as a 32-bit number
// (hexadecimal when it holds a hex letter, "x" or "h"); false on end of file
// or anything but the number and a final line feed.
bool get_usb_file_id_hex(FILE* file, uint32_t* value);
bool get_sysfs_file_uint32(FILE* file, uint32_t* value);

// The block node and the generic node of one SCSI device, whichever is given
// (base names, "sda" / "sg0"). 0, 2 a sysfs class folder or link is missing,
// 36 no node of the other class belongs to the device.
[[nodiscard]]
opStatus map_Block_To_Generic_Handle(const char* handle, std::string* genericHandle, std::string* blockHandle);

// 6 for a null handle, 2 for an NVMe handle, else map_Block_To_Generic_Handle.
[[nodiscard]] opStatus map_Device_Handle(const char* handle, std::string* genericHandle, std::string* blockHandle);

// Last path component ("/dev/sg0" -> "sg0").
std::string base_Name_Of(const std::string& path);
