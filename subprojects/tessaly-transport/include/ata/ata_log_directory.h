// The ATA log directory (log 00h, read with READ LOG EXT or SMART READ LOG):
// entry N, the little-endian word at bytes 2N and 2N + 1, is the number of
// 512-byte pages of log N; 0 when the drive does not have the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_order.h"

// The pages the directory lists for a log; an entry past the bytes given reads as 0.
constexpr uint16_t ata_Log_Directory_Pages(std::span<const uint8_t> directory, uint8_t logAddress)
{
    return le16_At(directory, static_cast<size_t>(logAddress) * 2);
}
