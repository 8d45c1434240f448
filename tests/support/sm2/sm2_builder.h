// Test support: writes raw SM2 frames of every frame version and interface,
// and whole SM2 logs, from decoded values, in the drive's byte layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sm2_builder
{
// Bytes of a frame or log under construction, with big- and little-endian
// writers. Writes past the end grow nothing: the builder sizes its buffers.
class byteWriter
{
  public:
    explicit byteWriter(size_t size) : m_bytes(size, 0) {}
    void u8(size_t at, uint8_t v);
    void be16(size_t at, uint16_t v);
    void be32(size_t at, uint32_t v);
    void be64(size_t at, uint64_t v);
    void le16(size_t at, uint16_t v);
    void le32(size_t at, uint32_t v);
    void text(size_t at, const std::string& s, size_t width);
    void bytes(size_t at, const std::vector<uint8_t>& b);
    std::vector<uint8_t>& data() { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
};

// One ATA SMART attribute entry.
struct attributeValues
{
    uint8_t id = 0;
    uint16_t flags = 0;
    uint8_t current = 0;
    uint8_t worst = 0;
    uint64_t raw = 0; // 56 bits
    uint8_t threshold = 0; // for the threshold sector of a log
};

// Writes one 12-byte attribute entry (little-endian fields).
void write_Attribute_Entry(byteWriter& w, size_t at, const attributeValues& a);

// Values of one head. Each is written where the frame's layout keeps it, in
// the byte order that layout reads it.
struct headValues
{
    uint16_t flyHeightClearanceOD = 0;
    uint16_t flyHeightLowClearanceOD = 0;
    uint16_t flyHeightClearanceID = 0;
    uint16_t flyHeightLowClearanceID = 0;
    uint16_t mrResistance = 0;
    uint32_t sectorsRead = 0;
    uint32_t sectorsWritten = 0;
    uint16_t writeSeeks = 0;
    uint16_t readSeeks = 0;
    uint16_t readRecoveredErrors = 0;
    uint8_t unrecoveredReadErrors = 0;
    uint16_t anticipatorySeeks = 0;
    uint32_t gListEntries = 0;
    uint32_t reallocatedCandidates = 0;
    uint16_t dosNeedToScan = 0;
    uint16_t dosOughtToScan = 0;
    int16_t pztCalibration = 0;
    uint16_t writeFaults = 0; // 2 KB to 8 KB per-LUN layouts and 1280h summary frames
};

// Values of one frame. version and interfaceType pick the layout; every value
// the layout carries is written, the others are ignored.
struct frameValues
{
    uint16_t version = 0x1200;
    uint8_t interfaceType = 8;
    std::string serial = "ZA1B2C3D";
    uint64_t powerOnMicroseconds = 0; // 48 bits
    uint16_t powerCycles = 0;         // top 16 bits of the time stamp
    uint8_t saveFlag = 0;
    std::string firmware = "SN03";
    uint16_t customerID = 0;
    uint16_t sectorSize = 512;
    uint16_t comResets = 0;
    uint16_t idleTime = 0;
    int16_t primaryTemperature = 0;
    int16_t secondTemperature = 0;
    int16_t thirdTemperature = 0;
    uint16_t volts12 = 0;
    uint16_t volts5 = 0;
    uint16_t readCommandBins[4] = {};  // raw scaled words
    uint16_t writeCommandBins[4] = {};
    uint16_t readTransferBins[4] = {};
    uint16_t writeTransferBins[4] = {};
    uint16_t rvAbsoluteMean = 0;
    uint16_t rvMaxAbsoluteMean = 0;
    uint16_t humidityMixedRatio = 0;
    uint16_t relativeHumidity = 0; // 2 KB frames keep only its low byte
    uint16_t humidityMin = 0;
    uint16_t humidityMax = 0;
    uint16_t uncorrectedReads = 0;
    uint16_t unrecoveredWrites = 0;
    uint16_t ispCorrected = 0;
    uint32_t lockoutStatus = 0;
    uint32_t residentDSTEntries = 0;
    uint16_t msConfig = 0;
    uint16_t avg12VPower = 0; // power telemetry, millivolts (4 KB and 8 KB layouts)
    uint16_t avg5VPower = 0;
    uint16_t spinUps = 0;        // non-SATA frames
    uint8_t commandTimeout9 = 0; // non-SATA frames
    uint32_t frameField27 = 0;   // non-SATA 8 KB frames (1200h, 8300h)
    uint8_t frameField28 = 0;
    uint32_t frameField29 = 0;
    uint16_t civeScores[6] = {}; // 8 KB per-LUN frames: low, mid, high, worst low, mid, high
    std::vector<headValues> heads;
    std::vector<attributeValues> attributes; // SATA frames, at most 30
    // Summary frames (1280h, 1380h).
    uint16_t motorPowerLast = 0;
    uint16_t humidityLast = 0;
    uint16_t rvAbsoluteMeanLast = 0; // 1280h
    uint32_t totalUncorrectedReads = 0;
    uint16_t power12VLast = 0; // 1380h
    uint16_t power5VLast = 0;  // 1380h
    uint16_t maximumTemperature = 0; // 1380h
    int16_t minimumTemperature = 0;  // 1380h, tenths of a degree
    uint32_t summaryReadCommandBins[4] = {};
    uint16_t hardResets = 0; // 1380h
};

// Size of one frame of the version in a log (1 KB to 8 KB); 0 when unknown.
size_t frame_Size(uint16_t version);
// Bytes a frame of this version is built with (summary frames run past 8 KB).
size_t frame_Build_Length(uint16_t version);
// The raw frame.
std::vector<uint8_t> build_Frame(const frameValues& values);

// A whole SM2 log: the 960-byte SMART block (threshold sector from 0, data
// sector from 368), the 64-byte tester block (tester version at 976), then
// each frame padded to the frame size of the first frame's version.
struct logValues
{
    std::vector<attributeValues> attributes; // the drive's SMART data and thresholds
    uint8_t testerVersion[3] = {1, 0, 0};
    std::vector<frameValues> frames;
};
std::vector<uint8_t> build_Log(const logValues& values);

// ---- Summary frames field by field ----
// A field that a summary layout places in the raw frame: offset and width in
// bytes, most significant byte first.
struct summaryField
{
    size_t offset;
    size_t width;
};
// Every field the layout of summary version 1180h, 1280h or 1380h places in
// frame bytes 20-1141, in frame order (none for another version). The
// interface byte (21) is left to frameValues; byte 20, which no decoder
// takes, is listed so that a row can show it stays out.
const std::vector<summaryField>& summary_Layout_Fields(uint16_t version);
// The value of the field at `offset` in a frame written by
// write_Distinct_Summary_Fields: the i-th field of the list holds the bytes
// 11h + i, 22h + i, 33h + i, ... (most significant first), so no two fields
// hold the same value, none reads the same the other way round, and a field
// read from a neighbour's bytes shows. 0 for an offset the list lacks.
uint64_t distinct_Summary_Value(uint16_t version, size_t offset);
// Writes every field of the version's list with its value into a frame.
void write_Distinct_Summary_Fields(std::vector<uint8_t>& frame, uint16_t version);
// Every field the per-head block of summary version 1180h, 1280h (512-byte
// blocks) or 1380h (576-byte blocks) places, in block order.
const std::vector<summaryField>& summary_Head_Fields(uint16_t version);
// Frame offset of head h's block in a summary frame of the version.
size_t summary_Head_Block(uint16_t version, size_t head);
// The value of a head block's field in a frame written by
// write_Distinct_Summary_Heads: as distinct_Summary_Value, with every byte
// of head h raised by 5 x h (modulo 256), so that heads differ too.
uint64_t distinct_Summary_Head_Value(uint16_t version, size_t head, size_t offset);
// Writes every field of the head blocks 0 to heads - 1 with its value.
void write_Distinct_Summary_Heads(std::vector<uint8_t>& frame, uint16_t version, size_t heads);
} // namespace sm2_builder
