// What a SCSI data-in command brought back, and the pages inside it.
#include "scsi_returned_data.h"

#include <algorithm>

#include "byte_order.h"
#include "checked_allocation.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"

namespace
{
// Turns the bytes a data-in command brought back into bounded views of log, VPD and mode pages,
// log parameters and sense data. scsi_Returned_Data comes first and limits the buffer to what was
// moved; the page functions then cut one page out of that span, and the log functions walk or
// search its parameters. The whole flag travels with a view, so a field the drive does not have
// can be told from one that was not read. Views point into the caller's buffer, which must outlive
// them. Only scsi_Request_Returned_Sense sends a command itself.
constexpr size_t PAGE_HEADER_LENGTH = 4;   // log and VPD pages
constexpr uint8_t PAGE_CODE_MASK = 0x3F;
constexpr uint8_t SPF = 0x40;

// The page from its first byte, cut at its length or at the returned bytes.
scsiPageView cut_Page(std::span<const uint8_t> from, size_t length)
{
    // A page of 60 bytes with 36 returned gives a 36-byte view with whole false; with 512 returned
    // it gives 60 bytes and whole true.
    return scsiPageView{from.first(std::min(length, from.size())), length <= from.size()};
}
} // namespace

// Call it before sending another command to the device, because the count it uses belongs to the
// last one. Null input gives an empty span.
std::span<const uint8_t> scsi_Returned_Data(const tDevice* device, const uint8_t* buffer, uint32_t bufferLength)
{
    if (device == nullptr || buffer == nullptr)
    {
        return {};
    }
    return {buffer, std::min(scsi_Last_Moved(device), bufferLength)};
}

// The view is emptied before the header is checked, so a failure leaves no earlier page in it. The
// length field does not count the 4-byte header: a field of 84 makes a page of 88 bytes.
opStatus scsi_Log_Page_View(std::span<const uint8_t> returned, uint8_t pageCode, uint8_t subpageCode,
                            scsiPageView* view)
{
    if (view == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *view = scsiPageView{};
    if (!scsi_Log_Header_Names(returned, pageCode, subpageCode))
    {
        return STATUS_FAILURE;
    }
    *view = cut_Page(returned, PAGE_HEADER_LENGTH + get_Be(returned, 2, 2));
    return STATUS_SUCCESS;
}

// offset counts from the parameter's first byte, header included, while data starts after the
// header. Offset 4 is therefore data[0]. Widths above 8 bytes do not fit the result and give
// nullopt.
std::optional<uint64_t> scsi_Parameter_Value(const scsiLogParameter& parameter, size_t offset, size_t width)
{
    if (width == 0 || width > sizeof(uint64_t) || scsi_Parameter_Field(parameter, offset, width) != eFieldAnswer::PRESENT)
    {
        return std::nullopt;
    }
    return get_Be(parameter.data, offset - PAGE_HEADER_LENGTH, width);
}

// One step of the walk. The caller starts *offset at 4, just past the page header, and passes it
// back unchanged. When no full parameter header is left it returns false and leaves both outputs
// alone.
bool scsi_Next_Log_Parameter(const scsiPageView& view, size_t* offset, scsiLogParameter* parameter)
{
    if (offset == nullptr || parameter == nullptr || *offset < PAGE_HEADER_LENGTH ||
        !scsi_Field_Returned(view.page, *offset, PAGE_HEADER_LENGTH))
    {
        return false;
    }
    const std::span<const uint8_t> from = view.page.subspan(*offset);
    // Byte 3 counts the value only. With length 8 at offset 4, the data is bytes 8 to 15 and the
    // next parameter starts at 16.
    const size_t length = from[3];
    // The subtraction cannot wrap, as the check above made sure that four bytes are there.
    const size_t available = std::min(length, from.size() - PAGE_HEADER_LENGTH);
    // A parameter that runs past the view's end is the last one. The end of
    // a whole page ends it as the drive sent it (what lies past is absent);
    // the end of an answer cut short cuts it (what lies past was not read).
    const bool runsPast = available != length;
    *parameter = scsiLogParameter{static_cast<uint16_t>(get_Be(from, 0, 2)), from[2], from[3],
                                  from.subspan(PAGE_HEADER_LENGTH, available), !runsPast || view.whole};
    *offset = runsPast ? view.page.size() : *offset + PAGE_HEADER_LENGTH + length;
    return true;
}

// parameter may be null when only the answer matters. If a code occurs twice, the first one is
// taken.
eFieldAnswer scsi_Find_Log_Parameter(const scsiPageView& view, uint16_t code, scsiLogParameter* parameter)
{
    scsiLogParameter found{};
    if (parameter != nullptr)
    {
        *parameter = scsiLogParameter{};
    }
    size_t offset = PAGE_HEADER_LENGTH;
    while (scsi_Next_Log_Parameter(view, &offset, &found))
    {
        if (found.code == code)
        {
            if (parameter != nullptr)
            {
                *parameter = found;
            }
            // A parameter that was cut is still handed over with the bytes that came back,
            // although the answer is NOT_RETURNED.
            return found.whole ? eFieldAnswer::PRESENT : eFieldAnswer::NOT_RETURNED;
        }
        if (!found.whole)
        {
            return eFieldAnswer::NOT_RETURNED;   // the parameter looked for may lie past the cut
        }
    }
    // The walk ended: at the page's end (absent: the parameters stand in any
    // order, so only the whole page tells), or where the view was cut
    // (including a header of which only part came back).
    if (view.whole && parameter != nullptr)
    {
        parameter->whole = true;   // every field of a parameter the page does not hold is absent
    }
    return view.whole ? eFieldAnswer::ABSENT : eFieldAnswer::NOT_RETURNED;
}

std::optional<uint64_t> scsi_Parameter_Counter(const scsiLogParameter& parameter)
{
    const size_t width = parameter.data.size();
    // A parameter that runs past the end of a whole page is marked whole, so its width must also
    // match the declared length. Otherwise a shortened counter would pass as a smaller number.
    if (width == 0 || scsi_Parameter_Field(parameter, PAGE_HEADER_LENGTH, width) != eFieldAnswer::PRESENT ||
        width != parameter.length)
    {
        return std::nullopt;
    }
    // Counters wider than 8 bytes are accepted while the extra leading bytes are zero. A width of
    // 10 gives high 2: bytes 0 and 1 must be zero and bytes 2 to 9 are the value. Up to 8 bytes,
    // high is 0 and nothing is tested.
    const size_t high = width > sizeof(uint64_t) ? width - sizeof(uint64_t) : 0;
    const std::span<const uint8_t> above = parameter.data.first(high);
    if (std::any_of(above.begin(), above.end(), [](uint8_t value) { return value != 0; }))
    {
        return std::nullopt;   // more than 64 bits of value
    }
    return get_Be(parameter.data, high, width - high);
}

opStatus scsi_Vpd_Page_View(std::span<const uint8_t> returned, uint8_t pageCode, scsiPageView* view)
{
    if (view == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *view = scsiPageView{};
    // The size test has to stand first, since byte 1 and the length in bytes 2 and 3 are read
    // without further checks.
    if (returned.size() < PAGE_HEADER_LENGTH || returned[1] != pageCode)
    {
        return STATUS_FAILURE;
    }
    *view = cut_Page(returned, PAGE_HEADER_LENGTH + get_Be(returned, 2, 2));
    return STATUS_SUCCESS;
}

std::span<const uint8_t> scsi_Mode_Data(std::span<const uint8_t> returned, bool sixByteCommand)
{
    const size_t header = sixByteCommand ? MODE_PARAMETER_HEADER_6_LEN : MODE_PARAMETER_HEADER_10_LEN;
    if (returned.size() < header)
    {
        return returned;
    }
    // The mode data length does not count its own field, which is one byte or two. A 6-byte
    // command that answers 35 therefore has 36 bytes of mode data.
    const size_t total = sixByteCommand ? returned[0] + size_t{1} : get_Be(returned, 0, 2) + size_t{2};
    return returned.first(std::min(total, returned.size()));
}

// True when the page is incomplete although the answer left room in the allocation, for example 28
// bytes of mode data for a request of 252. A larger request would not bring the rest then; if the
// allocation was filled, it might.
bool scsi_Mode_Page_Cut_Short(const scsiModePageView& view, std::span<const uint8_t> returned, bool sixByteCommand,
                              uint32_t allocationLength)
{
    return !view.whole && scsi_Mode_Data(returned, sixByteCommand).size() < allocationLength;
}

opStatus scsi_Mode_Page_View(std::span<const uint8_t> answer, bool sixByteCommand, uint8_t pageCode,
                             uint8_t subpageCode, scsiModePageView* view)
{
    if (view == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *view = scsiModePageView{};
    const size_t header = sixByteCommand ? MODE_PARAMETER_HEADER_6_LEN : MODE_PARAMETER_HEADER_10_LEN;
    // Trimming first keeps bytes after the mode data from being read as part of the page.
    const std::span<const uint8_t> returned = scsi_Mode_Data(answer, sixByteCommand);
    if (returned.size() < header)
    {
        return STATUS_FAILURE;
    }
    const size_t descriptors = sixByteCommand ? returned[3] : get_Be(returned, 6, 2);
    // Only the page right after the block descriptors is looked at. With a 4-byte header and one
    // 8-byte descriptor it starts at offset 12.
    const size_t offset = header + descriptors;
    if (!scsi_Field_Returned(returned, offset, 2))
    {
        return STATUS_FAILURE;
    }
    const std::span<const uint8_t> from = returned.subspan(offset);
    // The mask removes the two top bits, which are flags and not part of the page code.
    if ((from[0] & PAGE_CODE_MASK) != pageCode)
    {
        return STATUS_FAILURE;
    }
    size_t length = 0;
    // The flag decides the layout: a subpage has a 4-byte header with a two-byte length, other
    // pages a 2-byte header with a one-byte length. A page without the flag can only answer for
    // subpage 0.
    if ((from[0] & SPF) != 0)
    {
        if (!scsi_Field_Returned(from, 0, 4) || from[1] != subpageCode)
        {
            return STATUS_FAILURE;
        }
        length = 4 + get_Be(from, 2, 2);
    }
    else
    {
        if (subpageCode != 0)
        {
            return STATUS_FAILURE;
        }
        length = 2 + static_cast<size_t>(from[1]);
    }
    const scsiPageView page = cut_Page(from, length);
    *view = scsiModePageView{page.page, page.whole, static_cast<uint32_t>(offset), static_cast<uint32_t>(descriptors)};
    return STATUS_SUCCESS;
}

bool scsi_Sense_Codes_Returned(std::span<const uint8_t> returned)
{
    if (returned.empty())
    {
        return false;
    }
    // Bit 7 is not part of the response code. Fixed format keeps the additional codes in bytes 12
    // and 13, descriptor format keeps the key and codes in bytes 1 to 3.
    switch (returned[0] & 0x7F)
    {
    case SCSI_SENSE_CUR_INFO_FIXED:
    case SCSI_SENSE_DEFERRED_ERR_FIXED:
        return scsi_Field_Returned(returned, 12, 2);
    case SCSI_SENSE_CUR_INFO_DESC:
    case SCSI_SENSE_DEFERRED_ERR_DESC:
        return scsi_Field_Returned(returned, 1, 3);
    default:
        return false;
    }
}

opStatus scsi_Request_Returned_Sense(tDevice* device, bool descriptorFormat, uint32_t length,
                                     scsiReturnedSense* answer)
{
    // The upper limit keeps the cast to uint16_t below from changing the length.
    if (device == nullptr || answer == nullptr || length == 0 || length > UINT16_MAX)
    {
        return STATUS_BAD_PARAMETER;
    }
    *answer = scsiReturnedSense{};
    tAlignedBuffer sense = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!sense)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = scsi_Request_Sense_Cmd(device, descriptorFormat, sense.get(), static_cast<uint16_t>(length));
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, sense.get(), length);
    // The buffer starts zeroed, so decoding an answer that is too short would look like a drive
    // with nothing to report.
    if (!scsi_Sense_Codes_Returned(returned))
    {
        return STATUS_FAILURE;
    }
    get_Sense_Data_Fields(returned.data(), static_cast<uint32_t>(returned.size()), &answer->fields);
    // progress keeps its initial state for descriptor format or when bytes 16 and 17 did not come
    // back.
    if (answer->fields.fixedFormat != 0 && scsi_Field_Returned(returned, 16, 2))
    {
        answer->progress = static_cast<uint16_t>(get_Be(returned, 16, 2));
    }
    return STATUS_SUCCESS;
}
