// Validation of a pulled UDS trace dump: the file is walked for trace
// segments (a 64-byte header, the data, a 16-byte trailer, little-endian
// fields), the segments are gathered into trace sessions by trace identifier
// and total length, and every session is checked for completeness and
// consistency. Only reads; the stream is rewound before returning (except
// for results 2 and 107). Lengths from the file are bounded by the file's
// size, and a segment of length 0 is an inconsistent session (23), never a
// division by zero.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr uint32_t MAX_TRACE_SEGMENTS = 61440;
inline constexpr uint32_t MAX_TRACE_SESSIONS = 128;
inline constexpr uint32_t UDS_SEGMENT_HEADER_LENGTH = 64;
inline constexpr uint32_t UDS_SEGMENT_TRAILER_LENGTH = 16;
inline constexpr uint32_t UDS_TRAILER_MAGIC = 0xC695D1C7;

enum eUDSDumpResult
{
    UDS_DUMP_VALID = 0,
    UDS_DUMP_READ_AFTER_TRAILER = 1,
    UDS_DUMP_EMPTY = 2,
    UDS_DUMP_MARKER_TOO_EARLY = 3,
    UDS_DUMP_HEADER_READ = 4,
    UDS_DUMP_HEADER_VALUE = 10,
    UDS_DUMP_TOO_MANY_SESSIONS = 12,
    UDS_DUMP_DUPLICATE_SEGMENT = 13,
    UDS_DUMP_NO_TRAILER = 14,
    UDS_DUMP_TRAILER_READ = 15,
    UDS_DUMP_TRAILER_MAGIC = 17,
    UDS_DUMP_TRAILER_IDENTIFIER = 18,
    UDS_DUMP_TRAILER_SEGMENT = 19,
    UDS_DUMP_TRAILER_TOTAL = 20,
    UDS_DUMP_TRAILER_LENGTH = 21,
    UDS_DUMP_NO_SEGMENT = 22,
    UDS_DUMP_SEGMENT_LENGTHS = 23,
    UDS_DUMP_SEGMENT_COUNT = 24,
    UDS_DUMP_TRACE_LENGTH = 25,
    UDS_DUMP_NUMBERING = 26,
    UDS_DUMP_NO_LATER_TYPED_SEGMENT = 28,
    UDS_DUMP_SEGMENT_TYPE = 29,
    UDS_DUMP_SHORT_AFTER_MARKER = 100,
    UDS_DUMP_TOO_MANY_SEGMENTS = 105,
    UDS_DUMP_NO_MEMORY = 107,
};

// The result code of the table above.
int CheckUDSDump(FILE* stream);
