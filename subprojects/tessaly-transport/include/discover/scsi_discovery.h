// SCSI device discovery: what is really behind a SCSI, USB or IEEE 1394
// handle. fill_In_Device_Info reads the standard INQUIRY data, sets
// pass-through quirks for known USB bridges, the SCSI version, the media,
// drive, interface and zoned types, serial number, world wide name and
// capacity, and decides whether the device is an ATA drive behind a
// SCSI-to-ATA translator (the ATA identify then fills it and it becomes an ATA
// device), an NVMe drive behind a USB-to-NVMe bridge (the NVMe fill takes
// over) or a plain SCSI device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "device_geometry.h"
#include "device_record.h"
#include "op_status.h"

inline constexpr uint32_t INQ_DATA_T10_VENDOR_ID_LEN = 8;
inline constexpr uint32_t INQ_DATA_PRODUCT_ID_LEN = 16;
inline constexpr uint32_t INQ_DATA_PRODUCT_REV_LEN = 4;
inline constexpr uint32_t VPD_ATA_INFORMATION_LEN = 572;
inline constexpr uint32_t VPD_BLOCK_DEVICE_CHARACTERISTICS_LEN = 64;
inline constexpr uint32_t READ_CAPACITY_10_LEN = 8;
inline constexpr uint32_t READ_CAPACITY_16_LEN = 32;
inline constexpr uint32_t KORVANE_SERIAL_NUMBER_LEN = 8;

// The discovery: 0 on success (also when the device stays a plain SCSI
// device), 3 when the standard INQUIRY fails, 7 when a buffer it cannot do
// without is not to be had; on the fast ATA path (discovery level 2) the
// status of the ATA identify of a device that is no bridge candidate.
[[nodiscard]] opStatus fill_In_Device_Info(tDevice* device);

// Reads the ATA Information VPD page and sends the ATA identify: 0 when the
// device answered as an ATA device (or the page named an ATAPI device);
// 1 when the identify was refused (the drive type is then SCSI); 2 for ATAPI
// and tape drives and for MMC, SD and NVMe interfaces without the page;
// SAT_CHECK_DRIVE_ERROR when the drive took the identify but failed it even
// when retried (the drive type is left as it was: nothing is known); 7 when
// the page buffer cannot be had.
inline constexpr int SAT_CHECK_DRIVE_ERROR = 3;
int check_SAT_Compliance_And_Set_Drive_Type(tDevice* device);

// Vendor, product and revision of standard INQUIRY data (96 bytes) into the
// device strings: non-printable bytes become blanks, then trimmed.
void copy_Inquiry_Data(const uint8_t* inquiryBuffer, tDriveInfo* driveInfo);

// A unit serial number VPD page of bufferLength bytes into a string of
// serialNumberSize bytes (always terminated), trimmed.
void copy_Serial_Number(const uint8_t* pageBuffer, uint32_t bufferLength, char* serialNumber,
                        uint32_t serialNumberSize);

// Decodes READ CAPACITY data: the 16-byte form needs 16 bytes of buffer, the
// 10-byte form 8. A physical block size is logical x 2^exponent.
void copy_Read_Capacity_Info(uint32_t* logicalBlockSize, uint32_t* physicalBlockSize, uint64_t* maxLBA,
                             uint16_t* lowestAlignedLBA, const uint8_t* buffer, bool isReadCapacity16);

// The protection fields of READ CAPACITY (16) data; fields outside the bytes
// given read as 0.
constexpr readCapacityProtection decode_Read_Capacity_16_Protection(std::span<const uint8_t> data)
{
    const uint8_t flags = data.size() > 12 ? data[12] : 0;
    const uint8_t exponent = data.size() > 13 ? data[13] : 0;
    return {(flags & 0x01) != 0, static_cast<uint8_t>((flags >> 1) & 0x07), static_cast<uint8_t>(exponent >> 4)};
}

// A READ CAPACITY answer (readCapacityAnswer, device_geometry.h) read from the
// bytes that came back.
[[nodiscard]] readCapacityAnswer decode_Read_Capacity(std::span<const uint8_t> returned, bool sixteenByte);

// The 10-byte form's last LBA that says "too large for this form: ask the
// 16-byte one". It is never a capacity, nor is the 16-byte form's all ones.
inline constexpr uint32_t READ_CAPACITY_10_TOO_LARGE = 0xFFFFFFFF;
inline constexpr uint64_t READ_CAPACITY_16_NO_CAPACITY = UINT64_MAX;

// Sends READ CAPACITY (10) with 8 bytes or (16) with 32 and decodes what came
// back. The command's status; 7 when no buffer is to be had.
[[nodiscard]] opStatus scsi_Read_Capacity_Answer(tDevice* device, bool sixteenByte, readCapacityAnswer* answer);

// Whether the 16-byte form is asked after the 10-byte one (null: it failed):
// when the 10-byte answer named no capacity (cut, 0, FFFFFFFFh, a block
// length of 0), or the drive is of SCSI version 4 or later.
[[nodiscard]] bool read_Capacity_16_Wanted(const readCapacityAnswer* tenByte, uint8_t scsiVersion);

// READ CAPACITY as the drive answers it: the 10-byte form, then the 16-byte
// form when read_Capacity_16_Wanted, read by read_Capacity_Geometry
// (device_geometry.h) into `capacity`; the 16-byte answer is handed back
// (null accepted) for its other fields. 7 when no buffer is to be had, else
// 0: an unreadable capacity is one not known.
[[nodiscard]] opStatus read_Scsi_Capacity(tDevice* device, uint8_t scsiVersion, tGeometryAnswer* capacity,
                                          readCapacityAnswer* sixteenByte);

// Normalises the serial number of the maker's drives in place.
void korvane_Serial_Number_Cleanup(const char* vendorID, char** serialNumber, size_t serialNumberSize);

bool is_Varco_Vendor_String(const char* vendor);     // begins with "Varco"
bool is_Korvane_Vendor_String(const char* vendor);   // begins with "Korvane"
bool is_KORVANE_Vendor_String(const char* vendor);   // begins with "KORVANE"

// Bits msb..lsb of a byte, shifted down.
uint8_t get_Bit_Range_Uint8(uint8_t value, uint8_t msb, uint8_t lsb);
