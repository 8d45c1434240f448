// Simulated drives that report everything the drive-information report
// shows: the NAS line's SATA hard drive and solid-state drive, its SCSI drive,
// an NVMe drive and a SATA drive in a USB enclosure, each with logs, pages and
// counters a real drive of its kind keeps. Tests of `-i` and of the gatherers
// share them; the values each one holds are listed in the .cpp file.
#pragma once

#include "sim_drive.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace sim
{
SimDriveSpec nas_Sata_Hdd();
SimDriveSpec nas_Sata_Ssd();
SimDriveSpec nas_Sas_Hdd();
SimDriveSpec nvme_Ssd();
SimDriveSpec usb_Sata_Hdd();

// The FARM log (A6h): its header page and the drive information page 32
// holding the manufacture date as two ASCII digits of the year, then two of
// the week.
Bytes farm_Log(const char* year, const char* week);

// Byte helpers for building drive data in tests.
void put_Le_Bytes(Bytes& data, size_t offset, uint64_t value, size_t width);
void put_Be_Bytes(Bytes& data, size_t offset, uint64_t value, size_t width);
// A big-endian field of its own, and fields one after the other.
Bytes be_Bytes(uint64_t value, size_t width);
Bytes joined_Bytes(std::initializer_list<Bytes> parts);
// A SATA drive's data sealed as an EPC drive (words 119-120) with one
// pending LBA: its SMART data (attribute 9, attribute 197 counting 1) and
// its pending defects log naming the LBA.
void seal_Epc_Sata_With_Pending(SimDriveSpec& spec, uint64_t pending);
// An IDENTIFY word (the data grows to 512 bytes when shorter).
void set_Identify_Word(Bytes& identify, size_t word, uint16_t value);
// Byte 511 made the checksum of bytes 0-510 (with the A5h signature in 510).
void seal_Identify(Bytes& identify);
// A 512-byte log page (grown or cut to 512) with byte 511 its checksum.
void seal_Page(Bytes& page);
// A device statistic or IDENTIFY DEVICE data log qword: value with bits 63 and 62 set.
uint64_t statistic(uint64_t value);
// The seven raw bytes of attribute `id` in a SMART READ DATA sector set to
// raw (little-endian), the sector's checksum kept right; false when the
// sector holds no entry of that number.
bool set_Attribute_Raw(Bytes& smartData, uint8_t id, uint64_t raw);
// A device statistics log (04h): page 0 listing itself and the given pages,
// then each page with its header and its statistics (offset within the page,
// value; statistic() marks them supported and valid).
struct statisticsPage
{
    uint8_t page;
    std::vector<std::pair<size_t, uint64_t>> statistics;
};
Bytes device_Statistics_Log(const std::vector<statisticsPage>& pages);
// A SCSI log page: byte 0 as given (the page code with its DS and SPF bits),
// the subpage, the page length, then the parameters as they are (each with
// its own header).
Bytes scsi_Log_Page(uint8_t pageByte, uint8_t subpage, std::initializer_list<Bytes> parameters);
// A result parameter of the self-test results page (10h), header and all,
// of `length` data bytes (16 whole, fewer cut, more padded with zeros): the
// test code and result, the self-test number, the time stamp, the address of
// the first failure, the sense key, ASC and ASCQ, the vendor byte.
struct scsiSelfTestResult
{
    uint8_t testAndResult;
    uint8_t number;
    uint16_t stamp;
    uint64_t lba;
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
    uint8_t vendor;
};
Bytes scsi_Self_Test_Result(uint16_t code, const scsiSelfTestResult& result, size_t length = 16);
// An ATA drive's DOWNLOAD MICROCODE bits (bit 0 of IDENTIFY words 83 and 86)
// set or cleared, the checksum kept right; its IDENTIFY DEVICE data log, when
// it has one, then names no download (the capability and microcode qwords of
// page 3 are cleared).
void set_Ata_Download_Bits(SimDriveSpec& spec, bool word83, bool word86);
// A SCSI drive whose extended INQUIRY page (86h) names the WRITE BUFFER
// download modes it takes: byte 19 = modes (40h full, 10h segmented, 08h
// deferred select, 04h deferred), valid by byte 12 bit 4.
inline constexpr uint8_t SCSI_DOWNLOAD_FULL = 0x40;
inline constexpr uint8_t SCSI_DOWNLOAD_SEGMENTED = 0x10;
inline constexpr uint8_t SCSI_DOWNLOAD_DEFERRED = 0x04;
void offer_Scsi_Download(SimDriveSpec& spec, uint8_t modes);
} // namespace sim
