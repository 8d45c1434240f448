// The pages a software SCSI target answers: INQUIRY with its VPD pages (the
// CDB checks, the page rows, the supported-pages list and the page head) and
// the mode parameter header and block descriptor of MODE SENSE and MODE
// SELECT.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"

namespace scsi_target
{
using tPage = std::vector<uint8_t>;

// ---- INQUIRY ------------------------------------------------------------

// One VPD page: whether the drive has it (null: always) and its builder,
// which fills page and returns SUCCESS, or returns the status the command
// ends with (the sense as it leaves it).
struct tVpdRow
{
    uint8_t code;
    bool (*answered)(const tDevice*);
    opStatus (*build)(tDevice*, ScsiIoCtx*, tPage& page);
};

struct tInquiry
{
    // The standard INQUIRY data (it copies its own answer).
    opStatus (*standard)(tDevice*, ScsiIoCtx*);
    // The VPD pages after the supported-pages list (00h), in its order.
    std::span<const tVpdRow> pages;
    // The peripheral byte of every VPD page (null: 00h).
    uint8_t (*peripheral)(const tDevice*);
};

// INQUIRY: the CDB checks, the standard data or the VPD page asked for (00h,
// the supported pages, from the rows the drive has), copied within the
// allocation. A page the drive does not have is INVALID FIELD IN CDB.
opStatus answer_Inquiry(const tInquiry& inquiry, tDevice* device, ScsiIoCtx* ctx);

// A VPD page of size bytes (at least 4) with the peripheral byte, the page
// code and the page length (size - 4).
tPage vpd_Page(uint8_t peripheral, uint8_t code, size_t size);
// The page length field of a page built by appending: its size - 4.
void set_Vpd_Page_Length(tPage& page);

// ---- Mode pages ---------------------------------------------------------

// What a MODE SENSE (6) or (10) CDB asks.
struct tModeSense
{
    bool ten;                  // MODE SENSE (10)
    bool blockDescriptor;      // DBD clear
    bool longLba;              // LLBAA (10 only)
    uint8_t pageControl;
    uint8_t pageCode;
    uint8_t subpage;
    uint32_t allocation;
    size_t headerLength;       // 4 or 8
    size_t descriptorLength;   // 0, 8, or 16 with LLBAA
};

// The operation code, the flags byte and the reserved bytes of MODE SENSE;
// false after refusing the CDB (the refusal in *refusal).
bool parse_Mode_Sense(ScsiIoCtx* ctx, tModeSense* request, opStatus* refusal);

// The mode parameter header at the start of reply (its data length from the
// reply's size, device-specific parameter DPOFUA) and the block descriptor
// after it: count (all ones where a short descriptor cannot hold it) and
// block length.
void put_Mode_Header(std::span<uint8_t> reply, const tModeSense& request, uint64_t count, uint32_t blockLength);

// What the mode parameter header of a MODE SELECT list says.
struct tModeSelectHeader
{
    size_t headerLength;       // 4 or 8
    size_t descriptorLength;   // the block descriptor length field
    bool longLba;              // LONGLBA (10 only)
};

// Checks the reserved fields of the mode parameter header at the start of
// list (which holds at least the header); false after refusing the list.
bool parse_Mode_Select_Header(ScsiIoCtx* ctx, std::span<const uint8_t> list, bool ten, tModeSelectHeader* header,
                              opStatus* refusal);

// The block descriptor of a MODE SELECT list at offset must repeat what MODE
// SENSE reports: longCount in the long form, shortCount in the short one,
// blockLength in both. SUCCESS, or the refusal.
[[nodiscard]]
opStatus check_Block_Descriptor(ScsiIoCtx* ctx, std::span<const uint8_t> list, size_t offset, bool longForm,
                                uint64_t longCount, uint64_t shortCount, uint32_t blockLength);

// ---- SANITIZE -----------------------------------------------------------

// The 8-byte parameter list of a SANITIZE overwrite: the CDB's parameter
// list length must be 8, the caller's buffer must hold it, and its reserved
// bits and pattern length (4) must be right. The drive's field holds 1-16
// passes: an overwrite count (byte 0 bits 4:0) of 0 or above 10h is INVALID
// FIELD IN PARAMETER LIST at byte 0, bit 4, never a smaller erase. false
// after refusing.
bool overwrite_Parameter_List(ScsiIoCtx* ctx, uint32_t listLength, std::span<const uint8_t>* list,
                              opStatus* refusal);
// The overwrite count of an accepted list as the drive's 4-bit pass field
// takes it: 1-15 as they stand, 16 as 0.
uint8_t overwrite_Passes_Field(std::span<const uint8_t> list);
} // namespace scsi_target
