// Guest probe of the SCSI-to-NVMe translation: opens an NVMe namespace
// through get_Lin_Device and sends SCSI commands through the device layer's
// send_IO, which answers them with NVMe commands through the real kernel
// driver. Prints what came back as "key: value" lines the guest check
// compares with nvme-cli's reading of the same drive.
//   sntl_probe <handle> <lba>
// Exit status 0 when the open and every command succeeded.
#include "byte_order.h"
#include "checked_allocation.h"
#include "command_route.h"
#include "device_record.h"
#include "linux_device_open.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

namespace
{
// send() adds one here for each command that failed, and main() turns a count other than zero into
// exit status 1. A failed open returns before this counts for anything.
int failures = 0;

// The result of one send(). After a failure length is 0, so callers test length instead of status.
// bytes() is a view into data and must not outlive the answer.
struct tAnswer
{
    opStatus status = STATUS_FAILURE;
    tAlignedBuffer data;
    uint32_t length = 0;
    std::span<const uint8_t> bytes() const { return {data.get(), length}; }
};

// Sends one data-in command and prints its status under the given name. A failure is counted but
// does not stop the run, so the commands that follow still report. The length must agree with the
// allocation length the caller wrote into the CDB.
tAnswer send(tDevice& device, std::initializer_list<uint8_t> cdb, uint32_t length, const char* what)
{
    tAnswer answer;
    answer.length = length;
    answer.data = make_Zeroed_Aligned_Buffer(length, device.os_info.minimumAlignment);
    uint8_t sense[SPC3_SENSE_LEN] = {};
    ScsiIoCtx ctx{};
    ctx.device = &device;
    std::copy(cdb.begin(), cdb.end(), ctx.cdb);
    ctx.cdbLength = static_cast<uint8_t>(cdb.size());
    ctx.direction = XFER_DATA_IN;
    ctx.pdata = answer.data.get();
    // Without a buffer the length must be 0 too, so that the null pointer is not paired with a
    // size. The check of the data further down then counts the command as failed, whatever its
    // status.
    ctx.dataLength = answer.data ? length : 0;
    ctx.psense = sense;
    ctx.senseDataSize = sizeof(sense);
    ctx.timeout = 15;
    answer.status = send_IO(&ctx);
    // Fixed sense: a key other than NO SENSE is a failure too.
    if (answer.status == STATUS_SUCCESS && (sense[2] & 0x0F) != 0)
    {
        answer.status = STATUS_FAILURE;
    }
    std::printf("%s status: %d\n", what, answer.status);
    if (answer.status != STATUS_SUCCESS || !answer.data)
    {
        ++failures;
        answer.length = 0;
    }
    return answer;
}

// Cuts at the first NUL but keeps padding blanks, so an 8-byte field holding a 4-letter name
// prints with its four trailing blanks.
std::string text(std::span<const uint8_t> bytes)
{
    std::string value(bytes.begin(), bytes.end());
    const size_t end = value.find('\0');
    return end == std::string::npos ? value : value.substr(0, end);
}

// Two lowercase digits per byte without separators: the bytes 0A FF become "0aff". The three
// characters of digits are the two digits and snprintf's terminator.
std::string hex(std::span<const uint8_t> bytes)
{
    std::string value;
    char digits[3];
    for (uint8_t byte : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        value += digits;
    }
    return value;
}

void print(const char* key, const std::string& value)
{
    std::printf("%s: %s\n", key, value.c_str());
}

void print(const char* key, uint64_t value)
{
    std::printf("%s: %llu\n", key, static_cast<unsigned long long>(value));
}

// The value bytes of a log parameter, or an empty span.
std::span<const uint8_t> log_Parameter(std::span<const uint8_t> page, uint16_t code)
{
    // Bytes 2 and 3 hold the length of what follows the 4-byte page header, so a stored length of
    // 12 ends the page at byte 16. The minimum keeps the walk inside the buffer when the page is
    // longer than the part fetched.
    const size_t end = std::min<size_t>(page.size(), 4U + be16_At(page, 2));
    // Each parameter has a 4-byte header: the code in two bytes, a control byte and the value's
    // length. A parameter at 4 with a 2-byte value is followed by the next one at 10. A value that
    // runs past the end is not returned.
    for (size_t at = 4; at + 4 <= end;)
    {
        const size_t length = page[at + 3];
        if (be16_At(page, at) == code && at + 4 + length <= end)
        {
            return page.subspan(at + 4, length);
        }
        at += 4 + length;
    }
    return {};
}

void print_Designators(std::span<const uint8_t> page)
{
    const size_t end = std::min<size_t>(page.size(), 4U + be16_At(page, 2));
    for (size_t at = 4; at + 4 <= end;)
    {
        // The low four bits are the designator type; the bits above them say what the designator
        // belongs to and are masked off.
        const uint8_t type = page[at + 1] & 0x0F;
        const size_t length = page[at + 3];
        if (at + 4 + length > end)
        {
            break;
        }
        const std::span<const uint8_t> identifier = page.subspan(at + 4, length);
        // Type 2 covers several EUI-64 based forms that only the length tells apart: 8 bytes print
        // as eui64, 16 as nguid, and another length prints nothing.
        if (type == 2 && length == 8)
        {
            print("eui64 designator", hex(identifier));
        }
        else if (type == 2 && length == 16)
        {
            print("nguid designator", hex(identifier));
        }
        else if (type == 1)
        {
            print("t10 designator", text(identifier));
        }
        else if (type == 8)
        {
            print("scsi name", text(identifier));
        }
        at += 4 + length;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: sntl_probe <handle> <lba>\n");
        return 2;
    }
    // Base 0 takes decimal, 0x hexadecimal and leading-zero octal; text that is no number gives
    // block 0. The READ(10) below has room for a 32-bit address only.
    const uint32_t lba = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);   // fails only for a null block
    const opStatus opened = get_Lin_Device(argv[1], device.get());
    std::printf("open status: %d\n", opened);
    if (opened != STATUS_SUCCESS)
    {
        return 1;
    }
    tDevice& d = *device;
    const tAnswer inquiry = send(d, {0x12, 0, 0, 0, 96, 0}, 96, "inquiry");
    if (inquiry.length == 96)
    {
        // Standard INQUIRY data has fixed fields: vendor in bytes 8 to 15, product in 16 to 31,
        // revision in 32 to 35.
        print("vendor", text(inquiry.bytes().subspan(8, 8)));
        print("product", text(inquiry.bytes().subspan(16, 16)));
        print("revision", text(inquiry.bytes().subspan(32, 4)));
    }
    // Bit 0 of byte 1 (EVPD) asks for the page named in byte 2 instead of the standard data.
    const tAnswer serial = send(d, {0x12, 1, 0x80, 0, 255, 0}, 255, "unit serial number page");
    if (serial.length != 0)
    {
        print("unit serial number", text(serial.bytes().subspan(4, serial.bytes()[3])));
    }
    const tAnswer identification = send(d, {0x12, 1, 0x83, 0, 255, 0}, 255, "device identification page");
    if (identification.length != 0)
    {
        print_Designators(identification.bytes());
    }
    // READ CAPACITY(16): opcode 9Eh with service action 10h. Its allocation length is the four
    // bytes 10 to 13, hence the 32 in byte 13.
    const tAnswer capacity = send(d, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32, "read capacity");
    if (capacity.length != 0)
    {
        print("last lba", be64_At(capacity.bytes(), 0));
        print("block length", be32_At(capacity.bytes(), 8));
    }
    // LOG SENSE packs two fields into byte 2: 4Dh is 40h, for current cumulative values, plus page
    // 0Dh. The other log pages below are asked for in the same way. Bytes 7 and 8 hold 0200h, the
    // 512 bytes of the buffer.
    const tAnswer temperature = send(d, {0x4D, 0, 0x4D, 0, 0, 0, 0, 0x02, 0x00, 0}, 512, "temperature page");
    if (temperature.length != 0)
    {
        print("temperature", get_Be(log_Parameter(temperature.bytes(), 0x0000), 1, 1));
        print("reference temperature", get_Be(log_Parameter(temperature.bytes(), 0x0001), 1, 1));
    }
    const tAnswer media = send(d, {0x4D, 0, 0x51, 0, 0, 0, 0, 0x02, 0x00, 0}, 512, "solid state media page");
    if (media.length != 0)
    {
        print("percentage used", get_Be(log_Parameter(media.bytes(), 0x0001), 3, 1));
    }
    const tAnswer exceptions = send(d, {0x4D, 0, 0x6F, 0, 0, 0, 0, 0x02, 0x00, 0}, 512, "informational exceptions page");
    if (exceptions.length != 0)
    {
        print("most recent temperature", get_Be(log_Parameter(exceptions.bytes(), 0x0000), 2, 1));
    }
    const tAnswer scan = send(d, {0x4D, 0, 0x55, 0, 0, 0, 0, 0x02, 0x00, 0}, 512, "background scan page");
    if (scan.length != 0)
    {
        print("power on minutes", be32_At(log_Parameter(scan.bytes(), 0x0000), 0));
    }
    // When the capacity is unknown the read is still tried with 512-byte blocks; the exit status
    // is already 1 by then.
    const uint32_t blockLength = capacity.length != 0 ? be32_At(capacity.bytes(), 8) : 512;
    // READ(10) takes the address big-endian in bytes 2 to 5, so 12345678h goes out as 12 34 56 78.
    // Bytes 7 and 8 ask for one block, which is why the buffer is one block long.
    const tAnswer block = send(d,
                               {0x28, 0, static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 16),
                                static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba), 0, 0, 1, 0},
                               blockLength, "read");
    if (block.length != 0)
    {
        print("block", hex(block.bytes()));
    }
    // The close status is only printed; it does not change the exit status.
    std::printf("close status: %d\n", close_Device_Handle(device.get()));
    return failures == 0 ? 0 : 1;
}
