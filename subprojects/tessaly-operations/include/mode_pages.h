// SCSI mode pages: writing a page by read-modify-write, resetting pages to
// their default (or saved) values, and the questions other operations ask of
// the mode page machinery: whether MODE SELECT can revert all pages at once
// and whether a page is shared by several logical units.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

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
