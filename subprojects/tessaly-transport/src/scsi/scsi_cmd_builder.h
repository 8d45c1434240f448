// What every SCSI builder shares: a zeroed CDB with big-endian field
// placement, the data phase, and the one send routine that prints the sending
// line, sends with the device's own sense buffer and prints the return line.
#pragma once

#include <array>
#include <cstdint>

#include "device_record.h"
#include "op_status.h"

namespace scsi_builder
{
// Timeouts handed to the send path; it raises each to the device's default.
inline constexpr uint32_t TIMEOUT_DEFAULT = 15;
inline constexpr uint32_t TIMEOUT_START_STOP = 30;
inline constexpr uint32_t TIMEOUT_WRITE_BUFFER = 30;
// "No limit" where the OS layer allows it, else the largest value it takes.
uint32_t timeout_Without_Limit();

// A CDB of up to 32 bytes, all zero until fields are put into it.
class tCdb
{
public:
    tCdb(uint8_t length, uint8_t operationCode) : size(length) { bytes[0] = operationCode; }

    // Puts the low `width` bytes of value at offset, most significant first.
    tCdb& put(uint8_t offset, uint64_t value, uint8_t width)
    {
        for (uint8_t i = 0; i < width; ++i)
        {
            bytes[offset + width - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
        }
        return *this;
    }
    tCdb& set(uint8_t offset, uint8_t value)
    {
        bytes[offset] = value;
        return *this;
    }
    tCdb& orBits(uint8_t offset, uint8_t value)
    {
        bytes[offset] = static_cast<uint8_t>(bytes[offset] | value);
        return *this;
    }
    const uint8_t* data() const { return bytes.data(); }
    uint8_t length() const { return size; }
    uint8_t operator[](uint8_t offset) const { return bytes[offset]; }

private:
    std::array<uint8_t, 32> bytes{};
    uint8_t size;
};

inline uint8_t bit(bool flag, uint8_t position)
{
    return flag ? static_cast<uint8_t>(1U << position) : 0;
}

struct tDataPhase
{
    eDataTransferDirection direction;
    uint8_t* data;
    uint32_t length;
    bool holdsSecret = false;   // never shown (secret_data.h)
};
inline constexpr tDataPhase NO_DATA{XFER_NO_DATA, nullptr, 0};
// Data in (out) of length bytes when the length is not 0, else no data phase.
inline tDataPhase data_In_When(uint32_t length, uint8_t* buffer)
{
    return length != 0 ? tDataPhase{XFER_DATA_IN, buffer, length} : NO_DATA;
}
inline tDataPhase data_Out_When(uint32_t length, uint8_t* buffer)
{
    return length != 0 ? tDataPhase{XFER_DATA_OUT, buffer, length} : NO_DATA;
}

// The texts of one builder: its sending line (null when the builder prints a
// formatted one itself) and the short name of its return line.
struct tCommandText
{
    const char* sendingLine;
    const char* shortName;
};

// Prints the sending line (verbosity 2 and above) unless the builder did.
void announce(const tDevice* device, const tCommandText& text);

// Sends without printing the sending line, then prints the return line.
[[nodiscard]]
opStatus send_Announced(tDevice* device, const tCommandText& text, const tCdb& cdb, const tDataPhase& phase,
                        uint32_t timeoutSeconds, bool firstSegment = false, bool lastSegment = false);

// The whole shared pattern: sending line, send, return line.
[[nodiscard]]
opStatus send_Command(tDevice* device, const tCommandText& text, const tCdb& cdb, const tDataPhase& phase,
                      uint32_t timeoutSeconds = TIMEOUT_DEFAULT);
} // namespace scsi_builder
