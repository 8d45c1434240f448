// SCSI mode pages: writing a page by read-modify-write, resetting pages to
// their default (or saved) values, and the questions other operations ask of
// the mode page machinery: whether MODE SELECT can revert all pages at once
// and whether a page is shared by several logical units.
#pragma once

#include "checked_allocation.h"
#include "device_record.h"
#include "op_status.h"
#include "scsi_returned_data.h"

#include <cstddef>
#include <cstdint>

// One mode page as MODE SENSE brought it back: the answer (zeroed before the
// read) and the view of the page asked for inside the bytes that came back.
struct tModePageReply
{
    tAlignedBuffer data;
    uint32_t allocation = 0;
    bool sixByte = false;
    bool answered = false;   // the command ended GOOD (the page may still be short or another)
    scsiModePageView view{};

    // True when width bytes at offset of the page (from its page code byte) came back.
    bool has(size_t offset, size_t width = 1) const { return scsi_Field_Returned(view.page, offset, width); }
    // A byte of the page in the answer, to change before sending the page back.
    uint8_t& at(size_t offset) { return data[view.offset + offset]; }
    // The header, block descriptors and page, as far as the page came back.
    uint32_t returned_Length() const { return static_cast<uint32_t>(view.offset + view.page.size()); }
};

// Reads one page with MODE SENSE (6) or (10) of allocation bytes. The
// command's own status when it fails; FAILURE, with answered set, when the
// answer does not carry the header of the page asked for (page code and
// subpage checked); 7 without memory.
[[nodiscard]] opStatus read_Mode_Page_Reply(tDevice* device, bool sixByte, uint8_t pageCode, uint8_t subpage,
                                            uint8_t pageControl, uint32_t allocation, bool disableBlockDescriptors,
                                            tModePageReply* reply);
// One bit of a page that came back; false when its byte did not come back.
bool mode_Page_Bit(const tModePageReply& reply, size_t offset, uint8_t bit, bool* set);

// Source values of scsi_Update_Mode_Page.
enum eModeUpdateKind : int
{
    MODE_UPDATE_RESET_TO_DEFAULT = 0,
    MODE_UPDATE_REVERT_TO_SAVED = 1,
    MODE_UPDATE_SAVE_CURRENT = 2,
};

// Writes one page (its own header says which) over the drive's current values.
// 6 without bytes or length; 2 when the page cannot be read; 7 without memory;
// 1 when the drive refuses it or the page does not fit after the drive's
// header and block descriptors.
[[nodiscard]] opStatus scsi_Set_Mode_Page(tDevice* device, const uint8_t* page, uint16_t length, bool save);
// Sends a page's default, saved or current values back to it (page 3Fh and
// subpage FFh: all pages).
[[nodiscard]] opStatus scsi_Update_Mode_Page(tDevice* device, uint8_t pageCode, uint8_t subpage, int kind);
bool is_Mode_Select_RTD_Supported(tDevice* device);
bool scsi_Mode_Pages_Shared_By_Multiple_Logical_Units(tDevice* device, uint8_t pageCode, uint8_t subpage);
// Prints "READY" or "NOT READY" and the sense of TEST UNIT READY; 0 always.
int show_Test_Unit_Ready_Status(tDevice* device);

// Where the first page starts in MODE SENSE data of length bytes: after the
// 4- or 8-byte header and the block descriptors the header names; 0 when
// that is past the data.
size_t mode_Page_Offset(const uint8_t* data, uint32_t length, bool sixByteHeader);

// ---------------------------------------------------------------------------
// Printing mode pages
// ---------------------------------------------------------------------------
inline constexpr size_t SCSI_MODE_PAGE_NAME_MAX_LENGTH = 40;

// The page's name for a peripheral device type (empty when not listed).
void get_SCSI_MP_Name(uint8_t deviceType, uint8_t pageCode, uint8_t subpage, char* name);
// One page under a title of "=" lines; a length of 2 or less prints
// "Not Supported." for a page that was not returned.
int print_Mode_Page_Named(uint8_t inquiryByte0, const uint8_t* page, uint32_t length, uint8_t pageControl,
                          bool hexDump);
int show_SCSI_Mode_Page(tDevice* device, uint8_t pageCode, uint8_t subpage, uint8_t pageControl, bool hexDump);
int show_SCSI_Mode_Page_All_Controls(tDevice* device, uint8_t pageCode, uint8_t subpage, bool hexDump);

// ---------------------------------------------------------------------------
// Log page reset and the multiple-logical-unit class of a command
// ---------------------------------------------------------------------------
bool reset_Specific_Log_Page_Supported(tDevice* device);
[[nodiscard]] opStatus reset_SCSI_Log_Page(tDevice* device, uint8_t pageControl, uint8_t pageCode, uint8_t subpage,
                                           bool save);
uint8_t get_MLU_Value_For_SCSI_Operation(tDevice* device, uint8_t operationCode, uint16_t serviceAction);
