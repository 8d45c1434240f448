// INQUIRY for an NVMe drive: the standard data and the VPD pages, built from
// the identify controller and namespace data of the record.
#include "sntl_internal.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "byte_order.h"
#include "scsi_target_pages.h"

namespace sntl
{
namespace
{
using tBytes = tPage;

constexpr std::string_view NVME_VENDOR = "NVMe    ";
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Identifiers of all zero bytes mean that the namespace has none, which is how the pages below
// choose between NGUID, EUI64 and serial number.
bool any_Set(std::span<const uint8_t> bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
}

// A view into the namespace data of the record, not a copy.
std::span<const uint8_t> eui64(const tDevice* device)
{
    return {ns(device).eui64, sizeof(ns(device).eui64)};
}

std::span<const uint8_t> nguid(const tDevice* device)
{
    return {ns(device).nguid, sizeof(ns(device).nguid)};
}

std::span<const uint8_t> text_Field(const char* field, size_t length)
{
    return {reinterpret_cast<const uint8_t*>(field), length};
}

// Two uppercase hexadecimal digits per byte, high nibble first.
void append_Hex(tBytes& out, std::span<const uint8_t> bytes)
{
    for (uint8_t byte : bytes)
    {
        out.push_back(static_cast<uint8_t>(HEX_DIGITS[byte >> 4]));
        out.push_back(static_cast<uint8_t>(HEX_DIGITS[byte & 0x0F]));
    }
}

// Writes a fixed number of digits with leading zeros, highest first. Value 1 with 8 digits gives
// 00000001; digits above the requested count are dropped.
void append_Hex_Number(tBytes& out, uint64_t value, unsigned digits)
{
    for (unsigned index = digits; index > 0; --index)
    {
        out.push_back(static_cast<uint8_t>(HEX_DIGITS[(value >> (4 * (index - 1))) & 0x0F]));
    }
}

void append(tBytes& out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void append(tBytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// A field of blanks-padded text with leading and trailing blanks removed.
std::string_view trimmed(const char* field, size_t length)
{
    std::string_view text(field, length);
    // Text ends at the first NUL, if there is one, before the blanks are trimmed. Otherwise blanks
    // in front of a NUL would count as inner text and stay.
    text = text.substr(0, text.find('\0'));
    const size_t first = text.find_first_not_of(' ');
    // A field of blanks only has no first character, and the subtraction below would be
    // meaningless.
    if (first == std::string_view::npos)
    {
        return {};
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// ---- Standard data --------------------------------------------------------

[[nodiscard]]
opStatus standard_Inquiry(tDevice* device, ScsiIoCtx* ctx)
{
    std::array<uint8_t, 96> data{};
    const nvmeIDCtrl& c = ctrl(device);
    data[2] = 0x07;
    data[3] = 0x12;
    data[4] = 0x5C;
    // The PROTECT bit is set only when the namespace is formatted with end-to-end protection.
    data[5] = ns(device).dps != 0 ? 0x01 : 0x00;
    data[7] = 0x02;
    std::copy(NVME_VENDOR.begin(), NVME_VENDOR.end(), data.begin() + 8);
    // The SCSI product field has room for 16 characters, so the rest of the 40-character model
    // number is cut off.
    std::copy_n(c.mn, 16, data.begin() + 16);
    const std::string_view revision = trimmed(c.fr, sizeof(c.fr));
    // The SCSI revision field holds four characters. A revision longer than four shows those from
    // the fifth on: ABCDEFGH becomes EFGH and ABCDEF becomes EF. One of up to four characters is
    // shown whole.
    const std::string_view shown = revision.size() < 5 ? revision.substr(0, 4) : revision.substr(4, 4);
    std::copy(shown.begin(), shown.end(), data.begin() + 32);
    const std::string_view serial = trimmed(c.sn, sizeof(c.sn)).substr(0, 20);
    std::copy(serial.begin(), serial.end(), data.begin() + 36);
    put_Be(data, 58, 0x00A0, 2);
    put_Be(data, 60, 0x0460, 2);
    put_Be(data, 62, 0x04C0, 2);
    no_Sense(ctx);
    copy_To_Host(ctx, data);
    return STATUS_SUCCESS;
}

// ---- VPD pages ------------------------------------------------------------

tBytes page_Header(uint8_t pageCode)
{
    return vpd_Page(0x00, pageCode, 4);
}

// EUI64 or NGUID as four-digit groups joined by underscores.
void append_Grouped_Hex(tBytes& out, std::span<const uint8_t> bytes)
{
    for (size_t index = 0; index < bytes.size(); index += 2)
    {
        if (index != 0)
        {
            out.push_back('_');
        }
        append_Hex(out, bytes.subspan(index, std::min<size_t>(2, bytes.size() - index)));
    }
}

// Prefers the NGUID, then the EUI64, and falls back to the controller's serial number with the
// namespace ID, which keeps namespaces of one drive apart. An NGUID gives 32 digits, 7 underscores
// and the final dot, 40 characters; an EUI64 gives 20.
[[nodiscard]]
opStatus unit_Serial_Number(tDevice* device, ScsiIoCtx*, tPage& page)
{
    page = page_Header(0x80);
    if (any_Set(nguid(device)))
    {
        append_Grouped_Hex(page, nguid(device));
    }
    else if (any_Set(eui64(device)))
    {
        append_Grouped_Hex(page, eui64(device));
    }
    else
    {
        append(page, text_Field(ctrl(device).sn, 20));
        page.push_back('_');
        append_Hex_Number(page, device->drive_info.namespaceID, 8);
    }
    page.push_back('.');
    // The page length can be set only now, since the text's length depends on the identifier
    // chosen.
    set_Vpd_Page_Length(page);
    return STATUS_SUCCESS;
}

// Packs fields of given bit widths, most significant first.
class tBitPacker
{
public:
    explicit tBitPacker(size_t bytes) : out(bytes, 0) {}
    // Writes the low bits of value, highest first, at the current bit position. Bits beyond the
    // end of the buffer are dropped, while the position still advances. The buffer starts as
    // zeros, so only one bits need writing.
    void put(uint64_t value, unsigned bits)
    {
        for (unsigned index = bits; index > 0; --index)
        {
            if (((value >> (index - 1)) & 1U) != 0 && position / 8 < out.size())
            {
                out[position / 8] = static_cast<uint8_t>(out[position / 8] | (0x80U >> (position % 8)));
            }
            ++position;
        }
    }
    void put_Bytes(std::span<const uint8_t> bytes, unsigned bits)
    {
        for (unsigned index = 0; index < bits; ++index)
        {
            // A source shorter than the requested bit count is filled up with zero bits.
            const uint8_t byte = index / 8 < bytes.size() ? bytes[index / 8] : 0;
            put((byte >> (7 - index % 8)) & 1U, 1);
        }
    }
    tBytes out;

private:
    size_t position = 0;
};

// The length takes one byte, so an identifier must stay below 256 bytes. The zero pushed before it
// is the reserved byte.
void append_Designator(tBytes& page, uint8_t codeSet, uint8_t type, std::span<const uint8_t> identifier)
{
    page.push_back(codeSet);
    page.push_back(type);
    page.push_back(0);
    page.push_back(static_cast<uint8_t>(identifier.size()));
    append(page, identifier);
}

constexpr uint8_t CODE_SET_BINARY = 1;
constexpr uint8_t CODE_SET_ASCII = 2;
constexpr uint8_t CODE_SET_UTF8 = 3;
constexpr uint8_t TYPE_T10 = 1;
constexpr uint8_t TYPE_EUI64 = 2;
constexpr uint8_t TYPE_NAA = 3;
constexpr uint8_t TYPE_SCSI_NAME = 8;

tBytes scsi_Name(std::span<const uint8_t> identifier)
{
    tBytes name;
    append(name, "eui.");
    append_Hex(name, identifier);
    return name;
}

// Builds the designators from the namespace's EUI64 and NGUID where it has them. A namespace with
// neither gets designators made from vendor ID, serial number and namespace ID. Both sources are
// looked at once here, and the two flags steer the rest of the page.
[[nodiscard]]
opStatus device_Identification(tDevice* device, ScsiIoCtx*, tPage& page)
{
    const nvmeIDCtrl& c = ctrl(device);
    const std::span<const uint8_t> eui = eui64(device);
    const std::span<const uint8_t> guid = nguid(device);
    const bool hasEui = any_Set(eui);
    const bool hasGuid = any_Set(guid);
    const uint32_t nsid = device->drive_info.namespaceID;
    const std::span<const uint8_t> serial = text_Field(c.sn, 20);
    const std::span<const uint8_t> model = text_Field(c.mn, 40);
    tBytes vidText;
    append_Hex_Number(vidText, c.vid, 4);

    page = page_Header(0x83);
    // NAA designators
    if (hasEui)
    {
        const uint32_t oui = static_cast<uint32_t>(c.ieee[0]) << 16 | static_cast<uint32_t>(c.ieee[1]) << 8 | c.ieee[2];
        // The fields take 4 + 24 + 64 = 92 of the 128 bits; the last four bits of the twelfth byte
        // and the four bytes after it stay zero.
        tBitPacker naa6(16);
        naa6.put(6, 4);
        naa6.put(oui, 24);
        naa6.put_Bytes(eui, 64);
        append_Designator(page, CODE_SET_BINARY, TYPE_NAA, naa6.out);
        tBytes naa3(eui.begin(), eui.end());
        // The high nibble must name the designator format, so it replaces the first four bits of
        // the EUI64. A first byte of A5h becomes 35h.
        naa3[0] = static_cast<uint8_t>(0x30 | (naa3[0] & 0x0F));
        append_Designator(page, CODE_SET_BINARY, TYPE_NAA, naa3);
    }
    else if (!hasGuid)
    {
        // An NGUID alone gets no NAA designator. Without either identifier the fields fill the
        // designator exactly: 4 + 16 + 76 + 32 = 128 bits, so only nine and a half bytes of the
        // serial number fit.
        tBitPacker naa6(16);
        naa6.put(6, 4);
        naa6.put(c.vid, 16);
        naa6.put_Bytes(serial, 76);
        naa6.put(nsid, 32);
        append_Designator(page, CODE_SET_BINARY, TYPE_NAA, naa6.out);
        // The shorter form has 64 bits: 4 + 16 + 36 + 8. Only the low byte of the namespace ID
        // fits, so namespaces 1 and 257 share this designator.
        tBitPacker naa3(8);
        naa3.put(3, 4);
        naa3.put(c.vid, 16);
        naa3.put_Bytes(serial, 36);
        naa3.put(nsid & 0xFF, 8);
        append_Designator(page, CODE_SET_BINARY, TYPE_NAA, naa3.out);
    }
    // T10 vendor ID
    tBytes t10;
    append(t10, NVME_VENDOR);
    append(t10, model.first(16));
    if (hasEui || hasGuid)
    {
        append_Hex(t10, hasGuid ? guid : eui);
        t10.resize(hasGuid ? 48 : 32);
    }
    else
    {
        append(t10, vidText);
        append(t10, serial.first(7));
        append_Hex_Number(t10, nsid, 8);
    }
    append_Designator(page, CODE_SET_ASCII, TYPE_T10, t10);
    // SCSI name strings
    if (hasGuid)
    {
        append_Designator(page, CODE_SET_UTF8, TYPE_SCSI_NAME, scsi_Name(guid));
    }
    if (hasEui)
    {
        append_Designator(page, CODE_SET_UTF8, TYPE_SCSI_NAME, scsi_Name(eui));
    }
    if (!hasEui && !hasGuid)
    {
        tBytes name = vidText;
        append(name, model);
        for (unsigned shift = 24;; shift -= 8)
        {
            name.push_back(static_cast<uint8_t>('0' + ((nsid >> shift) & 0xFF)));
            if (shift == 0)
            {
                break;
            }
        }
        append(name, serial);
        append_Designator(page, CODE_SET_UTF8, TYPE_SCSI_NAME, name);
    }
    // EUI-64 designators
    if (hasGuid)
    {
        append_Designator(page, CODE_SET_BINARY, TYPE_EUI64, guid);
    }
    if (hasEui)
    {
        append_Designator(page, CODE_SET_BINARY, TYPE_EUI64, eui);
    }
    set_Vpd_Page_Length(page);
    return STATUS_SUCCESS;
}

// Turns the namespace's bit mask of protection types into the SCSI code for the same set. A mask
// of 3, types 1 and 2, becomes 1; a mask of 4, type 3 alone, stays 4. Type 1 alone is code 0,
// which the default case supplies.
uint8_t protection_Types(uint8_t dpc)
{
    switch (dpc)
    {
    case 2:
        return 2;
    case 3:
        return 1;
    case 4:
        return 4;
    case 5:
        return 3;
    case 6:
        return 5;
    case 7:
        return 7;
    default:
        return 0;
    }
}

[[nodiscard]]
opStatus extended_Inquiry(tDevice* device, ScsiIoCtx*, tPage& page)
{
    page = vpd_Page(0x00, 0x86, 64);
    const nvmeIDNameSpaces& n = ns(device);
    if (n.dps != 0)
    {
        page[4] = static_cast<uint8_t>(0x80 | (protection_Types(n.dpc) << 3) | 0x07);
    }
    page[5] = 0x20;
    // ONCS bit 1 is support for Write Uncorrectable, which stands behind the two bits of 0Ch. Bit
    // 0 reports a volatile write cache.
    page[6] = static_cast<uint8_t>((oncs_Bit(device, 1) ? 0x0C : 0) | ((ctrl(device).vwc & 0x01) != 0 ? 0x01 : 0));
    page[7] = 0x01;
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus block_Limits(tDevice* device, ScsiIoCtx*, tPage& page)
{
    page = vpd_Page(0x00, 0xB0, 64);
    const uint8_t mdts = ctrl(device).mdts;
    // An mdts of 0 means the drive sets no limit. Exponents from 32 up would not fit the 32-bit
    // field, so both cases give the largest value.
    put_Be(page, 8, mdts == 0 || mdts >= 32 ? UINT32_MAX : two_To_Power(mdts), 4);
    const uint32_t blockSize = logical_Block_Size(device);
    // A block size of 0 would divide by zero. The field is then left at 0, which means not
    // reported. For 512-byte blocks it is 128, for 4096-byte blocks 16.
    if (blockSize != 0)
    {
        put_Be(page, 12, 65536 / blockSize, 4);
    }
    if (oncs_Bit(device, 2))
    {
        // Reported only when the drive can deallocate. A single Dataset Management command takes
        // at most 256 ranges, hence the descriptor count.
        put_Be(page, 20, UINT32_MAX, 4);
        put_Be(page, 24, 256, 4);
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus block_Device_Characteristics(tDevice* device, ScsiIoCtx*, tPage& page)
{
    page = vpd_Page(0x00, 0xB1, 64);
    // 0001h means a non-rotating medium and is the answer unless the drive delivers a rotational
    // log.
    uint16_t rate = 0x0001;
    if (!rotational_Media_Rate(device, &rate))
    {
        rate = 0x0001;
    }
    put_Be(page, 4, rate, 2);
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus logical_Block_Provisioning(tDevice* device, ScsiIoCtx*, tPage& page)
{
    page = vpd_Page(0x00, 0xB2, 8);
    const bool deallocate = oncs_Bit(device, 2);
    const nvmeIDNameSpaces& n = ns(device);
    // 80h offers UNMAP. 04h promises that unmapped blocks read as zeros, which the drive states
    // with a DLFEAT value of 1 in the low three bits.
    page[5] = static_cast<uint8_t>((deallocate ? 0x80 : 0) | ((n.dlfeat & 0x07) == 1 ? 0x04 : 0));
    if (deallocate)
    {
        // Type 2 is thin provisioning, which the namespace declares in NSFEAT bit 0; type 1 is
        // resource provisioned. Without deallocation the field stays 0.
        page[6] = (n.nsfeat & 0x01) != 0 ? 2 : 1;
    }
    return STATUS_SUCCESS;
}

// After the supported pages (00h), in its order.
constexpr tVpdRow vpdPages[] = {
    {0x80, nullptr, unit_Serial_Number},
    {0x83, nullptr, device_Identification},
    {0x86, nullptr, extended_Inquiry},
    {0xB0, nullptr, block_Limits},
    {0xB1, nullptr, block_Device_Characteristics},
    {0xB2, nullptr, logical_Block_Provisioning},
};

constexpr tInquiry inquiry{standard_Inquiry, vpdPages, nullptr};
} // namespace

[[nodiscard]]
opStatus translate_Inquiry(tDevice* device, ScsiIoCtx* ctx)
{
    // answer_Inquiry gets the whole behaviour as data: the function for standard data and the
    // table of pages. A new page needs a builder and a row in vpdPages.
    return answer_Inquiry(inquiry, device, ctx);
}
} // namespace sntl
