// The UDS dump validator on dumps laid out segment by segment: valid dumps,
// each broken rule with its result code, and the stream left rewound.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim_bytes.h"
#include "uds_validation.h"

using Bytes = std::vector<uint8_t>;

namespace
{
// The defaults describe a kind-0 segment the validator accepts, so a test sets only what it needs
// or breaks. The trace id, number, total and length go into both header and trailer; type and
// value8 go into the header alone, magic into the trailer alone.
struct segment
{
    uint16_t type = 0x0006;
    uint16_t traceId = 1;
    uint16_t number = 0;
    uint32_t total = 0;
    uint32_t length = 0;
    uint32_t magic = UDS_TRAILER_MAGIC;
    uint32_t value8 = 0x00210D05;
};

Bytes bytes_Of(const segment& s)
{
    Bytes out(UDS_SEGMENT_HEADER_LENGTH, 0);
    put_Le(out, 0, s.type, 2);
    put_Le(out, 2, 0x0006, 2);
    put_Le(out, 8, s.value8, 4);
    const uint8_t marker[4] = {0x6C, 0x59, 0x1D, 0x7C};
    std::copy(std::begin(marker), std::end(marker), out.begin() + 44);
    put_Le(out, 48, s.traceId, 2);
    put_Le(out, 50, s.number, 2);
    put_Le(out, 56, s.total, 4);
    put_Le(out, 60, s.length, 4);
    // The length field also decides how much data follows, so a segment built here always agrees
    // with itself. A test that wants a length field that lies has to patch the finished bytes.
    out.resize(out.size() + s.length, 0x5A);
    Bytes trailer(UDS_SEGMENT_TRAILER_LENGTH, 0);
    put_Le(trailer, 0, s.magic, 4);
    put_Le(trailer, 4, s.traceId, 2);
    put_Le(trailer, 6, s.number, 2);
    put_Le(trailer, 8, s.total, 4);
    put_Le(trailer, 12, s.length, 4);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// The filler goes after every segment, the last one included, so a dump with filler also ends in
// junk.
Bytes dump_Of(const std::vector<segment>& segments, const Bytes& between = {})
{
    Bytes dump;
    for (const segment& s : segments)
    {
        const Bytes one = bytes_Of(s);
        dump.insert(dump.end(), one.begin(), one.end());
        dump.insert(dump.end(), between.begin(), between.end());
    }
    return dump;
}

// The validator's result on the bytes as a file, and whether it rewound.
int check(const Bytes& dump, bool* rewound = nullptr)
{
    // An anonymous file in memory leaves nothing on disk to remove. Once fdopen has the
    // descriptor, fclose closes it along with the stream.
    const int fd = memfd_create("uds", 0);
    EXPECT_GE(fd, 0);
    FILE* stream = fdopen(fd, "w+b");
    // An empty vector may have a null data pointer, so nothing is written and the file keeps its
    // length of 0.
    if (!dump.empty())
    {
        std::fwrite(dump.data(), 1, dump.size(), stream);
    }
    // A stream opened for update needs a flush or a reposition between writing and reading; the
    // rewind also starts the validator at byte 0.
    std::fflush(stream);
    std::rewind(stream);
    const int result = CheckUDSDump(stream);
    // The position has to be read before fclose, after which the stream may no longer be used.
    if (rewound != nullptr)
    {
        *rewound = std::ftell(stream) == 0;
    }
    std::fclose(stream);
    return result;
}

// A kind-0 trace of three segments: 4096, 4096, 1000 bytes of 9192.
std::vector<segment> three_Segments()
{
    return {{.number = 0, .total = 9192, .length = 4096},
            {.number = 1, .total = 9192, .length = 4096},
            {.number = 2, .total = 9192, .length = 1000}};
}
} // namespace

TEST(UdsDump, ValidDumps)
{
    bool rewound = false;
    EXPECT_EQ(check(dump_Of(three_Segments()), &rewound), UDS_DUMP_VALID);
    EXPECT_TRUE(rewound);
    std::vector<segment> shuffled = three_Segments();
    // Moves the last segment to the front. Segments are matched by number, not by their place in
    // the file.
    std::rotate(shuffled.begin(), shuffled.begin() + 2, shuffled.end());   // 2, 0, 1
    EXPECT_EQ(check(dump_Of(shuffled)), UDS_DUMP_VALID);
    // Junk between a trailer and the next header is skipped.
    EXPECT_EQ(check(dump_Of(three_Segments(), Bytes(100, 0xAA))), UDS_DUMP_VALID);
    // Two sessions numbered 0-4 and 5-9.
    std::vector<segment> two;
    for (uint16_t n = 0; n < 10; ++n)
    {
        // Each trace has its own total of 5 * 512 = 2560 bytes, while the numbers run on from the
        // first trace into the second.
        two.push_back({.traceId = static_cast<uint16_t>(n < 5 ? 1 : 2), .number = n, .total = 5 * 512, .length = 512});
    }
    EXPECT_EQ(check(dump_Of(two)), UDS_DUMP_VALID);
    for (size_t n = 5; n < 10; ++n)
    {
        // Now both traces are numbered 0 to 4. The different trace ids do not excuse that: the
        // numbers have to run on through the whole dump.
        two[n].number = static_cast<uint16_t>(n - 5);
    }
    EXPECT_EQ(check(dump_Of(two)), UDS_DUMP_NUMBERING);
}

TEST(UdsDump, BrokenRules)
{
    struct row
    {
        const char* what;
        std::vector<segment> segments;
        int expected;
    };
    std::vector<segment> gap = three_Segments();
    gap[2].number = 3;
    std::vector<segment> twice = three_Segments();
    twice[2].number = 1;
    std::vector<segment> magic = three_Segments();
    magic[1].magic = 0xC695D1C6;
    std::vector<segment> longLast = three_Segments();
    // This breaks the total as well, since 4096 + 4096 + 5000 is 13192 and not 9192. The expected
    // code therefore also fixes which of the two rules is reported.
    longLast[2].length = 5000;
    std::vector<segment> shortTotal = three_Segments();
    // All three totals change alike, so the segments still agree with each other and only the sum
    // of 9192 against 9000 is wrong.
    for (segment& s : shortTotal)
    {
        s.total = 9000;
    }
    std::vector<segment> value = three_Segments();
    value[0].value8 = 0x00210E00;
    std::vector<segment> type = three_Segments();
    type[0].type = 0x0007;
    // The total of 0 matches the length of 0, which leaves the empty segment itself as the reason
    // for refusal.
    std::vector<segment> empty = {{.number = 0, .total = 0, .length = 0}};
    // Numbers and lengths are in order here (2 * 512 = 1024), so only the lack of any other kind
    // of segment is at fault.
    std::vector<segment> kindOne = {{.type = 0x0106, .number = 0, .total = 1024, .length = 512},
                                    {.type = 0x0106, .number = 1, .total = 1024, .length = 512}};
    const std::vector<row> rows = {
        {"numbers 0, 1, 3", gap, UDS_DUMP_NUMBERING},
        {"numbers 0, 1, 1", twice, UDS_DUMP_DUPLICATE_SEGMENT},
        {"trailer magic", magic, UDS_DUMP_TRAILER_MAGIC},
        {"last segment longer than the first", longLast, UDS_DUMP_SEGMENT_LENGTHS},
        {"lengths not adding up to the total", shortTotal, UDS_DUMP_TRACE_LENGTH},
        {"header bytes 8-11", value, UDS_DUMP_HEADER_VALUE},
        {"segment type", type, UDS_DUMP_SEGMENT_TYPE},
        {"a segment of length 0", empty, UDS_DUMP_SEGMENT_LENGTHS},
        {"only kind-1 segments", kindOne, UDS_DUMP_NO_LATER_TYPED_SEGMENT},
    };
    for (const row& r : rows)
    {
        // Starts false for each row, so a result from the row before cannot pass for this one. The
        // rewind is required after a refusal too.
        bool rewound = false;
        EXPECT_EQ(check(dump_Of(r.segments), &rewound), r.expected) << r.what;
        EXPECT_TRUE(rewound) << r.what;
    }
}

TEST(UdsDump, FilesThatEndTooSoon)
{
    EXPECT_EQ(check({}), UDS_DUMP_EMPTY);
    EXPECT_EQ(check(Bytes(500, 0)), UDS_DUMP_NO_SEGMENT);
    Bytes dump = dump_Of(three_Segments());
    // A marker within the first 44 bytes.
    Bytes early(dump.begin() + 10, dump.end());
    // Dropping 10 bytes moves the first marker from byte 44 to byte 34, which leaves no room for
    // the header bytes that belong before it.
    EXPECT_EQ(check(early), UDS_DUMP_MARKER_TOO_EARLY);
    // The last trailer cut off; a header cut off right after its marker.
    EXPECT_EQ(check(Bytes(dump.begin(), dump.end() - 1)), UDS_DUMP_NO_TRAILER);
    // The marker ends at byte 47, so 50 bytes hold it and the trace id but not the number, total
    // and length.
    EXPECT_EQ(check(Bytes(dump.begin(), dump.begin() + 50)), UDS_DUMP_SHORT_AFTER_MARKER);
    // A length field far past the end of the file.
    std::vector<segment> huge = three_Segments();
    Bytes big = dump_Of(huge);
    // Offset 60 is the length field of the first header. Adding the 64 header bytes in 32 bits
    // would wrap round to 48, a position inside the file, so the value also tests that the
    // arithmetic does not wrap.
    put_Le(big, 60, 0xFFFFFFF0, 4);
    EXPECT_EQ(check(big), UDS_DUMP_NO_TRAILER);
}
