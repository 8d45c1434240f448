// How the header of a SCSI log page names its page: the one rule of every
// reader of a log page, the drive's LOG SENSE answers and the log files the
// parsers read alike. It needs nothing but the header's bytes, so the parser,
// which sees no device code, includes it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// True when the 4-byte header came back and names the page and subpage
// asked: the page code in bits 5-0 of byte 0 (the DS flag, bit 7, and the
// SPF flag, bit 6, are flags, not part of the code) and the subpage in byte
// 1. A subpage other than 0 is named only in the subpage form (SPF set);
// subpage 0 in either form (15h 00h and 55h 00h both name page 15h). A
// header whose byte 1 is another subpage, with SPF or without it, names
// another page.
[[nodiscard]] constexpr bool scsi_Log_Header_Names(std::span<const uint8_t> header, uint8_t pageCode,
                                                   uint8_t subpageCode)
{
    constexpr size_t HEADER_LENGTH = 4;
    constexpr uint8_t PAGE_CODE_MASK = 0x3F;
    constexpr uint8_t SPF_BIT = 0x40;
    return header.size() >= HEADER_LENGTH && (header[0] & PAGE_CODE_MASK) == pageCode &&
           header[1] == subpageCode && (subpageCode == 0 || (header[0] & SPF_BIT) != 0);
}
