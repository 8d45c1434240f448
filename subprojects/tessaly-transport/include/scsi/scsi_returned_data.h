// What a SCSI data-in command brought back, and the pages inside it.
//
// The bytes a decoder may read are the bytes the drive moved: the data length
// the last command asked for minus the residual the drive or the OS reported
// (a command that ends GOOD may move fewer bytes than asked). The rest of the
// buffer is not the drive's answer, whatever it holds. Every decoder of a
// SCSI answer starts from scsi_Returned_Data and reads inside it; a field that
// lies past it was not returned: it is "could not be read", never a zero
// value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "device_record.h"
#include "op_status.h"
#include "scsi_log_page_header.h"
#include "scsi_sense.h"

// The bytes the last SCSI command's data phase moved.
[[nodiscard]] inline uint32_t scsi_Last_Moved(const tDevice* device)
{
    const uint32_t asked = device->drive_info.lastCommandDataLength;
    return asked - (device->drive_info.lastCommandResidual < asked ? device->drive_info.lastCommandResidual : asked);
}

// True when the last SCSI command carried the data-in phase of a wrapped ATA
// or NVMe command (a bridge's vendor CDB, a RAID pass-through) that wants
// `wanted` bytes, and moved fewer.
[[nodiscard]] inline bool scsi_Wrapped_Data_In_Came_Short(const tDevice* device, eDataTransferDirection direction,
                                                          uint32_t wanted)
{
    return direction == XFER_DATA_IN && wanted != 0 && scsi_Last_Moved(device) < wanted;
}

// A wrapped command's status once its data-in phase is known: an ATA or NVMe
// command moves exactly what it names, so a status that says it completed
// becomes COMMAND FAILURE when the phase came short; any other status stands.
[[nodiscard]] constexpr opStatus scsi_Judge_Wrapped_Data_In(bool cameShort, opStatus status)
{
    const bool completed = status == STATUS_SUCCESS || status == STATUS_WARNING_INCOMPLETE_RTFRS;
    return cameShort && completed ? STATUS_COMMAND_FAILURE : status;
}

// The first bytes of buffer that the last SCSI command moved, at most
// bufferLength. Empty for a null device or buffer, or when nothing moved.
std::span<const uint8_t> scsi_Returned_Data(const tDevice* device, const uint8_t* buffer, uint32_t bufferLength);

// True when width bytes at offset came back.
constexpr bool scsi_Field_Returned(std::span<const uint8_t> returned, size_t offset, size_t width)
{
    return width <= returned.size() && offset <= returned.size() - width;
}

// A page inside an answer: its header and as many of the bytes its length
// names as came back. whole: every byte its length names came back.
struct scsiPageView
{
    std::span<const uint8_t> page;
    bool whole;
};

// A LOG SENSE answer of the page asked for. FAILURE when the 4-byte header did
// not come back, or it names another page (scsi_Log_Header_Names: the one
// rule of a log page's header). The view ends at the page length (bytes 2-3)
// or at the returned bytes, whichever is first.
[[nodiscard]] opStatus scsi_Log_Page_View(std::span<const uint8_t> returned, uint8_t pageCode, uint8_t subpageCode,
                                          scsiPageView* view);

// True when the drive stopped before the end of the page it names and before
// the allocation length was filled: the page was cut short, not asked for in
// part. (A page longer than the allocation is the part asked for.)
[[nodiscard]] constexpr bool scsi_Page_Cut_Short(const scsiPageView& view, std::span<const uint8_t> returned,
                                                 uint32_t allocationLength)
{
    return !view.whole && returned.size() < allocationLength;
}

// What a decoder met where it looked for a field. Three answers, kept apart:
// PRESENT, the field came back inside its page or parameter; ABSENT, the page
// or parameter came back whole and ends before the field (the drive does not
// report it: "not reported", and a run goes on); NOT_RETURNED, the field lies
// past the bytes that came back, inside a page or parameter cut short (it
// could not be read: never a value, never the input of a write).
enum class eFieldAnswer
{
    PRESENT,
    ABSENT,
    NOT_RETURNED,
};

// A temperature byte of a SCSI log page (parameter 0000h of the temperature
// page 0Dh and its reference temperature, the most recent temperature of the
// informational exceptions page 2Fh): unsigned degrees, FFh meaning no valid
// temperature. It is a placeholder, never a reading: not shown, and no part of
// any judgement.
[[nodiscard]] constexpr bool scsi_Temperature_Is_Reading(uint8_t value)
{
    return value != 0xFF;
}

// A temperature byte of the environmental reporting subpage (0Dh/01h): signed
// degrees, so FFh is -1; there 80h means no valid temperature.
[[nodiscard]] constexpr bool scsi_Signed_Temperature_Is_Reading(uint8_t value)
{
    return value != 0x80;
}

// The field of width bytes at offset of a page view.
[[nodiscard]] constexpr eFieldAnswer scsi_Page_Field(const scsiPageView& view, size_t offset, size_t width)
{
    if (scsi_Field_Returned(view.page, offset, width))
    {
        return eFieldAnswer::PRESENT;
    }
    return view.whole ? eFieldAnswer::ABSENT : eFieldAnswer::NOT_RETURNED;
}

// One parameter of a log page: its 4-byte header (code in bytes 0-1, control
// byte 2, length byte 3) and its data, cut at what came back. whole: nothing
// more of it is the drive's to send: every data byte its length names came
// back, or the page came back whole and its own length ends the parameter
// (the page holds no more of it than it holds).
struct scsiLogParameter
{
    uint16_t code;
    uint8_t control;
    uint8_t length;                  // the data length its header names
    std::span<const uint8_t> data;   // from byte 4 of the parameter
    bool whole;
};

// The field of width bytes at offset of a parameter, counted from the
// parameter's first header byte (the way parameters are laid out: bytes 0-3
// the header, data from byte 4). Past the data of a whole parameter it is
// absent (also past the end of a whole page that cuts the parameter); past
// the data of a cut one, inside its length or not, it could not be read.
[[nodiscard]] constexpr eFieldAnswer scsi_Parameter_Field(const scsiLogParameter& parameter, size_t offset,
                                                         size_t width)
{
    if (offset >= 4 && scsi_Field_Returned(parameter.data, offset - 4, width))
    {
        return eFieldAnswer::PRESENT;
    }
    return parameter.whole ? eFieldAnswer::ABSENT : eFieldAnswer::NOT_RETURNED;
}

// The big-endian value of the field of width bytes (1 to 8) at offset of a
// parameter (counted as scsi_Parameter_Field counts), when the field is
// PRESENT; empty when it is absent or was not returned.
[[nodiscard]] std::optional<uint64_t> scsi_Parameter_Value(const scsiLogParameter& parameter, size_t offset,
                                                           size_t width);

// The allocation of a LOG SENSE that reads a page whole, from its first
// parameter on (parameter pointer 0000h), in one command: the largest
// multiple of 4 a 16-bit allocation length holds (an odd length fails the
// DMA alignment of many host queues, and the kernel then copies the answer
// through a bounce buffer). No read of a page asks more, a page's known
// length included. A drive may send a page's parameters in any order and
// place vendor parameters among them: each is then found by its code
// (scsi_Find_Log_Parameter), never by where it stands. The view ends at what
// came back and at the page's own length: a page longer than this is read
// as far as it came, its fields past the allocation not returned.
inline constexpr uint16_t SCSI_WHOLE_LOG_PAGE_LENGTH = 0xFFFC;

// Walks a log page's parameters from *offset (start at 4, past the page
// header). True with the next parameter whose 4-byte header lies inside the
// view, *offset moved past it; false at the end of the view. A parameter that
// runs past the end of the view is the last one: the walk ends after it. It
// comes back whole when the view is whole (the page's own length ends it: the
// fields past that end are absent), and cut (whole false) when the answer
// stopped before the page's end. A view that is not whole may end before its
// last parameter: check view.whole (or scsi_Page_Field) before taking "not
// found" as absent.
[[nodiscard]] bool scsi_Next_Log_Parameter(const scsiPageView& view, size_t* offset, scsiLogParameter* parameter);

// The parameter code of a log page view. PRESENT with the parameter when it
// came back whole (scsiLogParameter::whole); NOT_RETURNED when it came back
// cut, or the walk reached the end of a view cut short before finding it;
// ABSENT when the whole page holds no such parameter. The parameters may
// stand in any order: only a page that came back whole to its own length
// shows that it holds none. The parameter's fields then answer as it did:
// absent, or not returned.
[[nodiscard]] eFieldAnswer scsi_Find_Log_Parameter(const scsiPageView& view, uint16_t code,
                                                   scsiLogParameter* parameter);

// A counter parameter's value: SPC's variable-length binary, as wide as the
// parameter's own length, most significant byte first. Empty when the
// parameter holds no data, did not come back whole, or its value does not
// fit 64 bits (a high byte past the low eight is not zero).
[[nodiscard]] std::optional<uint64_t> scsi_Parameter_Counter(const scsiLogParameter& parameter);

// A VPD page answer (INQUIRY with EVPD). FAILURE when the 4-byte header did not
// come back or byte 1 names another page. The view ends at the page length
// (bytes 2-3) or at the returned bytes.
[[nodiscard]] opStatus scsi_Vpd_Page_View(std::span<const uint8_t> returned, uint8_t pageCode, scsiPageView* view);

// A mode page inside a MODE SENSE (6) or (10) answer.
struct scsiModePageView
{
    std::span<const uint8_t> page;   // from the page code byte, cut as scsiPageView
    bool whole;
    uint32_t offset;                 // where the page starts: header and block descriptors
    uint32_t blockDescriptorLength;
};

// The mode data of a MODE SENSE answer: the returned bytes, ended where the
// header's total ends them (the mode data length plus its own field, 1 byte
// for MODE SENSE (6), 2 for (10)) when that total is shorter than what came
// back. A total longer than what came back ends nothing: the pages in it are
// judged by their own lengths. The returned bytes as they are when the
// header did not come back.
[[nodiscard]] std::span<const uint8_t> scsi_Mode_Data(std::span<const uint8_t> returned, bool sixByteCommand);

// The page asked for in a MODE SENSE answer, inside its mode data
// (scsi_Mode_Data). FAILURE when the mode parameter header (4 or 8 bytes),
// its block descriptors or the page's own header (2 bytes, or 4 with SPF)
// did not come back, or the page code (bits 5-0, PS masked) or the subpage is
// another: a page in the SPF form (byte 0 bit 6) carries its subpage in byte
// 1 and its length in bytes 2-3, a page without SPF is subpage 0 with its
// length in byte 1. A page that runs past the header's total is cut there.
[[nodiscard]] opStatus scsi_Mode_Page_View(std::span<const uint8_t> returned, bool sixByteCommand, uint8_t pageCode,
                                           uint8_t subpageCode, scsiModePageView* view);

// The field of width bytes at offset of a mode page view (from the page code
// byte), answered as scsi_Page_Field answers for a log or VPD page.
[[nodiscard]] constexpr eFieldAnswer scsi_Page_Field(const scsiModePageView& view, size_t offset, size_t width)
{
    return scsi_Page_Field(scsiPageView{view.page, view.whole}, offset, width);
}

// True when a mode page was cut before its own length and before the
// allocation was filled: the drive stopped inside it, or the header's total
// ended it. (A page longer than the allocation is the part asked for.)
[[nodiscard]] bool scsi_Mode_Page_Cut_Short(const scsiModePageView& view, std::span<const uint8_t> returned,
                                            bool sixByteCommand, uint32_t allocationLength);

// What a REQUEST SENSE brought back: the fields parsed from the returned
// bytes only, and the progress indication (fixed sense bytes 16-17) when it
// came back. A progress that did not come back is absent, never 0.
struct scsiReturnedSense
{
    senseDataFields fields;
    std::optional<uint16_t> progress;
};

// True when the response code and the sense key, ASC and ASCQ came back:
// fixed sense (70h, 71h) through byte 13, descriptor sense (72h, 73h)
// through byte 3.
bool scsi_Sense_Codes_Returned(std::span<const uint8_t> returned);

// REQUEST SENSE of length bytes (descriptor or fixed form asked). The
// command's own failure is its status; codes that did not come back are
// FAILURE.
[[nodiscard]] opStatus scsi_Request_Returned_Sense(tDevice* device, bool descriptorFormat, uint32_t length,
                                                   scsiReturnedSense* answer);
