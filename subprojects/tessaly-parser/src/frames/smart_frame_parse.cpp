// The parsing constructor of CSMARTFrame: one raw frame of the SM2 log into
// the frame record, by the layout its version selects.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "smart_1k_frame.h"
#include "smart_2k_frame.h"
#include "smart_4k_frame.h"
#include "smart_8k_frame.h"
#include "smart_8k_lun_frame.h"
#include "smart_frame.h"
#include "summary_log_1280.h"
#include "summary_log_1380.h"

namespace tessaly_parser
{
namespace
{
// Names the parse method a version is sent to. Several versions can share one layout, and the
// constructor's switch has a case for each value.
enum class frameLayout
{
    none,
    oneK,
    twoK,
    fourK,
    eightK,
    eightKLun,
    summary1180,
    summary1280,
    summary1380,
};

// The graded fields a layout places (see smartFrameField).
constexpr heldFieldSet fields(std::initializer_list<smartFrameField> list)
{
    // Folds the listed fields into one bit set, so sets can be joined with | and trimmed with & ~.
    // Listing a field twice changes nothing.
    heldFieldSet set = 0;
    for (smartFrameField f : list)
    {
        set |= held_Field_Bit(f);
    }
    return set;
}
// The header's time stamp, the temperatures, the supplies and the COM resets.
constexpr heldFieldSet READING_FIELDS =
    fields({FRAME_FIELD_POWER_ON_HOURS, FRAME_FIELD_PRIMARY_TEMPERATURE, FRAME_FIELD_MINIMUM_TEMPERATURE,
            FRAME_FIELD_MAXIMUM_TEMPERATURE, FRAME_FIELD_12_VOLTS, FRAME_FIELD_5_VOLTS, FRAME_FIELD_COM_RESETS});
// The base frame: those readings and its transfer-length bins.
constexpr heldFieldSet BASE_FIELDS = READING_FIELDS | fields({FRAME_FIELD_TRANSFER_BINS});
// The head table and the sums over it.
constexpr heldFieldSet HEAD_FIELDS =
    fields({FRAME_FIELD_G_LIST_ENTRIES, FRAME_FIELD_HEAD_WRITE_FAULTS, FRAME_FIELD_MR_HEAD_RESISTANCE});
// What SATA frames keep in place of the values of SCSI-family frames.
constexpr heldFieldSet DEVICE_FIELDS =
    fields({FRAME_FIELD_27, FRAME_FIELD_28, FRAME_FIELD_29, FRAME_FIELD_COMMAND_TIMEOUT_9});
// Stands apart from the other sets because held_After_Parse removes exactly this set from frames
// that are not SATA.
constexpr heldFieldSet ATTRIBUTE_FIELDS = fields({FRAME_FIELD_SMART_ATTRIBUTES});
constexpr heldFieldSet DAR_FIELDS = fields({FRAME_FIELD_REALLOCATED_CANDIDATES});

// One row per version. find_Layout stops at the first match, so a second row for the same version
// would have no effect.
struct layoutRow
{
    uint16_t version;
    frameLayout layout;
    // For 1280h and 1380h this reaches only to the start of the head blocks, so a frame that ends
    // there still gets past the constructor's length test. For 1180h it is 0, as no bytes of such
    // a frame are read.
    size_t requiredLength; // bytes the parse needs from the frame start
    // The fields a frame of this version holds once decoded; of the device
    // fields and the attribute table, SATA frames keep only the table.
    heldFieldSet held;
};

// Has to agree with what parse_1K stores: it sets field 27 and the command timeout but not fields
// 28 and 29, and it computes no sum of reallocated candidates.
constexpr heldFieldSet ONE_K = BASE_FIELDS | HEAD_FIELDS | ATTRIBUTE_FIELDS |
                               fields({FRAME_FIELD_27, FRAME_FIELD_COMMAND_TIMEOUT_9});
// Differs from the 1 KB set by field 29, which parse_2K takes from the layout and parse_1K does
// not set.
constexpr heldFieldSet TWO_K = BASE_FIELDS | HEAD_FIELDS | ATTRIBUTE_FIELDS |
                               fields({FRAME_FIELD_27, FRAME_FIELD_29, FRAME_FIELD_COMMAND_TIMEOUT_9});
// The 4 KB and 8 KB layouts also keep the environment block with the power
// telemetry; the per-LUN layout alone places the CIVE scores.
constexpr heldFieldSet FULL = BASE_FIELDS | HEAD_FIELDS | ATTRIBUTE_FIELDS | DEVICE_FIELDS | DAR_FIELDS |
                              fields({FRAME_FIELD_POWER_TELEMETRY});
constexpr heldFieldSet LUN = FULL | fields({FRAME_FIELD_CIVE_SCORES});
// 1280h: the header, the base-frame words of bytes 20-57 (COM resets among
// them), the per-head MR head resistance and head word 10, the DAR sum and
// the attributes.
constexpr heldFieldSet SUMMARY_1280 =
    fields({FRAME_FIELD_POWER_ON_HOURS, FRAME_FIELD_COM_RESETS, FRAME_FIELD_HEAD_WRITE_FAULTS,
            FRAME_FIELD_MR_HEAD_RESISTANCE}) |
    DAR_FIELDS | ATTRIBUTE_FIELDS;
// 1380h: the header, its own temperatures, supplies and COM resets, the DAR
// sum and the attributes; its per-head values have a table of their own.
// Neither summary layout places transfer-length bins, power telemetry or
// CIVE scores.
constexpr heldFieldSet SUMMARY_1380 = READING_FIELDS | DAR_FIELDS | ATTRIBUTE_FIELDS;

// Versions that share a layout but keep only their base record hold only
// the base frame.
constexpr layoutRow LAYOUTS[] = {
    {0x0F00, frameLayout::oneK, SMART_1K_FRAME_LENGTH, ONE_K},
    {0x0F04, frameLayout::oneK, SMART_1K_FRAME_LENGTH, ONE_K},
    {0x4100, frameLayout::oneK, SMART_1K_FRAME_LENGTH, ONE_K},
    {0x4102, frameLayout::oneK, SMART_1K_FRAME_LENGTH, ONE_K},
    {0x1000, frameLayout::twoK, SMART_2K_FRAME_LENGTH, TWO_K},
    {0x8100, frameLayout::twoK, SMART_2K_FRAME_LENGTH, BASE_FIELDS},
    {0x8200, frameLayout::twoK, SMART_2K_FRAME_LENGTH, BASE_FIELDS},
    {0x8201, frameLayout::twoK, SMART_2K_FRAME_LENGTH, BASE_FIELDS},
    {0x8202, frameLayout::twoK, SMART_2K_FRAME_LENGTH, BASE_FIELDS},
    {0x1100, frameLayout::fourK, SMART_4K_FRAME_LENGTH, FULL},
    {0x1200, frameLayout::eightK, SMART_8K_FRAME_LENGTH, FULL},
    {0x8300, frameLayout::eightK, SMART_8K_FRAME_LENGTH, BASE_FIELDS},
    {0x1300, frameLayout::eightKLun, SMART_8K_LUN_FRAME_LENGTH, LUN},
    {0x1180, frameLayout::summary1180, 0, 0},
    {0x1280, frameLayout::summary1280, SUMMARY_1280_HEADS_OFFSET, SUMMARY_1280},
    {0x1380, frameLayout::summary1380, SUMMARY_1380_HEADS_OFFSET, SUMMARY_1380},
};

// What a frame holds after its layout ran: the version's fields when it was
// decoded (SATA frames keep attributes in place of the device fields); only
// the base frame when a frame layout took it but refused the rest; nothing
// from a summary layout that could not decode.
heldFieldSet held_After_Parse(const layoutRow& row, bool decoded, uint8_t interfaceType)
{
    if (!decoded)
    {
        // begin_Layout stores the base frame before it can refuse, so those fields are there even
        // after a failure. A summary layout that fails returns before anything is copied, hence
        // the empty set.
        return is_Summary_Frame_Version(row.version) ? 0 : BASE_FIELDS;
    }
    // Names the bits to remove, not those to keep. A 1000h SATA frame loses field 27, field 29 and
    // the command timeout but keeps the attributes, while a SAS frame of that version loses only
    // the attributes. Removing bits a row never had is harmless.
    const heldFieldSet trimmed = interfaceType == SM2_INTERFACE_SATA ? DEVICE_FIELDS : ATTRIBUTE_FIELDS;
    return row.held & ~trimmed;
}

// The pointer leads into the static table, so it stays valid and must not be freed. A null result
// means that the version has no row.
const layoutRow* find_Layout(uint16_t version)
{
    for (const layoutRow& row : LAYOUTS)
    {
        if (row.version == version)
        {
            return &row;
        }
    }
    return nullptr;
}

// Copies count bytes of a block kept by a layout into the frame image at
// frame position `at`.
void put_Image_Bytes(smartFrameImage& image, size_t at, const uint8_t* bytes, size_t count)
{
    // A block that would run past the image is dropped whole, not cut short, and the caller is not
    // told.
    if (at + count <= sizeof(image))
    {
        std::memcpy(reinterpret_cast<uint8_t*>(&image) + at, bytes, count);
    }
}

// Swaps in place, so running it twice on a word restores the old order. Each word must pass
// through exactly one conversion.
void swap_Image_Word(uint16_t& word) { word = swap_Bytes_16(word); }

// The sums over heads that every SMART frame layout hands on.
template <typename Layout> void copy_Head_Totals(const Layout& layout, smartFrameValues& v)
{
    // The layout is asked once for each sector total, and the result goes into two fields, which
    // therefore agree after the parse.
    v.totalLBAsRead = layout.get_Total_Sectors_Read();
    v.sectorsReadTotal = v.totalLBAsRead;
    v.totalLBAsWritten = layout.get_Total_Sectors_Written();
    v.sectorsWrittenTotal = v.totalLBAsWritten;
    v.gListEntries = layout.get_Total_G_List_Entries();
    v.writeSeeks = layout.get_Total_Write_Seeks();
    v.readSeeks = layout.get_Total_Read_Seeks();
    v.anticipatorySeeks = layout.get_Total_Anticipatory_Seeks();
    v.readRecoveredErrors = layout.get_Total_Read_Recovered_Errors();
    v.unrecoveredReadErrors = layout.get_Total_Unrecovered_Read_Errors();
}

// Head records copied whole, converted, and given the fly-height values that
// turn the fill patterns into 0; beside them each head's words of the totals.
void copy_Head_Records(const smartHeadTableLayout& layout, smartFrameRecord& record, size_t headCount)
{
    const smartHeadTable& table = layout.head_Table();
    // The smallest of three limits: the count the frame claims, the records its table has and the
    // room in the frame record. A frame that claims 16 heads over a table of 12 records gets 12.
    const size_t heads = std::min({headCount, table.record_Count(), SMART_FRAME_MAX_HEADS});
    record.heads.reserve(heads);
    record.headCounterWords.reserve(heads);
    for (size_t h = 0; h < heads; ++h)
    {
        smartFrameHeadRecord& entry = record.heads[h];
        // Clears the entry first, because a record shorter than the structure fills only its front
        // part and the rest must not keep old values.
        entry = smartFrameHeadRecord{};
        // The smaller length bounds the copy both ways: a long record is cut at the end of the
        // structure, and a short one is not read past its end.
        table.record(h).copy(0, &entry, std::min(table.record_Length(), sizeof(entry)));
        // Must stand between the raw copy and the fly-height assignments. Those values come from
        // the layout's getters and would be swapped as well if they were stored earlier.
        swap_Head_Record(&entry);
        uint8_t head = static_cast<uint8_t>(h);
        entry.flyHeightClearanceOD = layout.get_Head_Fly_Height_Clearance_OD(head);
        entry.flyHeightLowClearanceOD = layout.get_Head_Fly_Height_Low_Clearance_OD(head);
        entry.flyHeightClearanceID = layout.get_Head_Fly_Height_Clearance_ID(head);
        entry.flyHeightLowClearanceID = layout.get_Head_Fly_Height_Low_Clearance_ID(head);
        record.headCounterWords[h] = {layout.get_Head_G_List_Word(head),
                                      layout.get_Head_Reallocated_Candidate_Word(head)};
    }
}

void copy_Attributes(const smartAttributeTable& from, smartAttributeRecord (&to)[SMART_ATTRIBUTE_COUNT])
{
    // std::copy does not check the target, so the source table must not hold more than
    // SMART_ATTRIBUTE_COUNT entries.
    std::copy(from.begin(), from.end(), to);
}

// RV words that the layout kept in frame order (the 4 KB and 8 KB blocks)
// are turned into host order; the maximum only for known interfaces.
void convert_Copied_RV_Words(smartFrameImage& image, uint8_t interfaceType)
{
    swap_Image_Word(image.rvAbsoluteMeanUnscaled);
    // The same interface test stands in get_RV_Max_Absolute_Mean, which returns 0 where this swap
    // is left out. The two conditions have to stay alike.
    if (is_SCSI_Family_Interface(interfaceType) || interfaceType == SM2_INTERFACE_SATA)
    {
        swap_Image_Word(image.rvMaxAbsoluteMeanUnscaled);
    }
}

// SCSI-family frames of the 8 KB layouts keep their environment block in the
// drive's order; the humidity words are big-endian on every interface.
void convert_Humidity_Words(smartFrameImage& image)
{
    swap_Image_Word(image.humidityMixedRatio);
    swap_Image_Word(image.relativeHumidity);
    swap_Image_Word(image.humidityMin);
    swap_Image_Word(image.humidityMax);
}

// What the two summary layouts hand on alike: the header, the interface,
// the lifetime values both records carry, the sums over heads with each
// head's DAR word and, for SATA frames, the attributes.
template <typename Layout, typename Record>
void copy_Summary_Shared(const Layout& layout, const Record& s, uint16_t version, smartFrameRecord& r)
{
    smartSummaryValues& sv = r.summary;
    // From here on the accessors read the summary section instead of the base frame for values
    // such as temperatures, supplies and command bins.
    r.summaryFlag = 1;
    layout.get_Header(r.baseFrame.header);
    // Has to follow get_Header, which fills the header, so that the version of the chosen layout
    // is the one that stays.
    r.baseFrame.header.frameVersion = version;
    sv.summaryFrameVersion = version;
    // Stored in both places because get_Interface_Type reads the base frame for summary frames
    // too.
    r.baseFrame.interfaceType = s.interfaceType;
    sv.interfaceType = s.interfaceType;
    sv.cumulativeSpinupsLast = s.cumulativeSpinupsLast;
    sv.cumulativeSpinupsMin = s.cumulativeSpinupsMin;
    sv.word88 = s.word88;
    sv.udsTimeStampMin = s.udsTimeStampMin;
    sv.word94 = s.word94;
    sv.framesIn168Hours = s.framesIn168Hours;
    sv.word98 = s.word98;
    sv.summaryFrameNumber = s.summaryFrameNumber;
    sv.flag1 = s.flag1;
    sv.flashCodeOldest = s.flashCodeOldest;
    sv.udsTimeStampFlag5 = s.udsTimeStampFlag5;
    sv.udsTimeStampLastFlashLED = s.udsTimeStampLastFlashLED;
    sv.framesSavedFlashLED = s.framesSavedFlashLED;
    sv.framesSavedDownload = s.framesSavedDownload;
    sv.framesSaved = s.framesSaved;
    sv.activeStateLast = s.activeStateLast;
    sv.motorPowerLast = s.motorPowerLast;
    sv.motorPowerMin = s.motorPowerMin;
    sv.motorPowerMax = s.motorPowerMax;
    sv.servoSpinupTimeMin = s.servoSpinupTimeMin;
    sv.servoSpinupTimeMax = s.servoSpinupTimeMax;
    sv.ttrLastPowerCycle = s.ttrLastPowerCycle;
    sv.ttrLastPowerCycleMax = s.ttrLastPowerCycleMax;
    sv.stagSpinUpHoldLast = s.stagSpinUpHoldLast;
    sv.stagSpinUpHoldMax = s.stagSpinUpHoldMax;
    sv.ispProtectionLast = s.ispProtectionLast;
    sv.ispProtectionMin = s.ispProtectionMin;
    sv.ispProtectionMax = s.ispProtectionMax;
    sv.dosScansPendingMax = s.word554;
    sv.totalUncorrectedReads = s.totalUncorrectedReads;
    sv.cumulativeSectorsRead = s.qword896;
    sv.cumulativeSectorsWritten = s.qword904;
    // The two middle bins are stored in swapped order, and the write bins follow the four read
    // bins. For i = 1 the read bin comes from index 2 and the write bin from index 6. After this,
    // command_Bin can use one index for summary and ordinary frames.
    constexpr size_t BIN_SOURCE[4] = {0, 2, 1, 3}; // dword912, dword920, dword916, dword924
    for (size_t i = 0; i < 4; ++i)
    {
        sv.readCommandBins[i] = s.dwords912[BIN_SOURCE[i]];
        sv.writeCommandBins[i] = s.dwords912[4 + BIN_SOURCE[i]];
    }
    r.values.reallocatedCandidateSectors = layout.sum_DAR_Entries();
    // std::min over a list needs a single type, so the head count is widened to size_t. The block
    // count keeps the loop below from asking for heads the layout has no block for.
    const size_t heads = std::min({size_t{r.baseFrame.header.headCount}, layout.block_Count(), SMART_FRAME_MAX_HEADS});
    r.headCounterWords.reserve(heads);
    for (size_t h = 0; h < heads; ++h)
    {
        // Only the candidate word is set for summary frames; parse_1K, in contrast, sets only the
        // G-list word of these entries.
        r.headCounterWords[h].reallocatedCandidates = layout.get_DAR_Word(static_cast<uint8_t>(h));
    }
    r.values.anticipatorySeeks = layout.sum_Anticipatory_Seeks();
    r.values.readRecoveredErrors = layout.sum_Read_Recovered_Errors();
    r.values.unrecoveredReadErrors = layout.sum_Unrecovered_Read_Errors();
    // Tests the record's own interface byte, because the callers update m_interfaceType only after
    // this function returns.
    if (s.interfaceType == SM2_INTERFACE_SATA)
    {
        copy_Attributes(s.attributes, r.attributes);
    }
}
} // namespace

size_t smart_Frame_Required_Length(uint16_t frameVersion)
{
    const layoutRow* row = find_Layout(frameVersion);
    // Zero is the answer both for an unknown version and for 1180h, so a caller cannot tell the
    // two apart by this value alone.
    return row ? row->requiredLength : 0;
}

bool is_Summary_Frame_Version(uint16_t frameVersion)
{
    // This list is separate from LAYOUTS. A new summary version has to be added here as well, or
    // held_After_Parse would report base-frame fields for one that failed to decode.
    return frameVersion == 0x1180 || frameVersion == 0x1280 || frameVersion == 0x1380;
}

CSMARTFrame::CSMARTFrame(const uint8_t* frame, size_t frameLength, int interfaceType, int frameVersion)
    : CSMARTFrame(true, frame, frameLength, interfaceType, frameVersion)
{
}

// The unnamed first argument only selects this overload. It leads to the same parse as the public
// constructor, but hands false instead of true to the base class.
CSMARTFrame::CSMARTFrame(decodedAgain, const uint8_t* frame, size_t frameLength, int interfaceType, int frameVersion)
    : CSMARTFrame(false, frame, frameLength, interfaceType, frameVersion)
{
}

// Does the work for both constructors above. The interface type is the caller's at first, and each
// layout parser except parse_1K replaces it with the one found in the frame. The casts keep only
// the low 8 bits of the interface and the low 16 bits of the version.
CSMARTFrame::CSMARTFrame(bool announce, const uint8_t* frame, size_t frameLength, int interfaceType,
                         int frameVersion)
    : CSM2SUMMARY(announce), m_interfaceType(static_cast<uint8_t>(interfaceType)),
      m_frameVersion(static_cast<uint16_t>(frameVersion)), m_serialNumber("12345678"), m_serialCode("oo")
{
    // The caller's version chooses the layout here; the version inside the frame is compared with
    // that layout later, in begin_Layout.
    const layoutRow* row = find_Layout(m_frameVersion);
    if (row == nullptr)
    {
        m_parseStatus = STATUS_NOT_SUPPORTED;
        return;
    }
    frameBytes bytes(frame, frameLength);
    // Stands before the length test because nothing is read from such a frame. It is only marked
    // as a summary with an empty field set, and the parse status is left as it was.
    if (row->layout == frameLayout::summary1180)
    {
        m_frameData.summaryFlag = 1;
        m_frameData.heldFields = row->held;
        return;
    }
    // The parse methods build views of a fixed length over the frame data without a test of their
    // own. This check is what keeps those views inside the buffer, so it must come before the
    // switch.
    if (bytes.size() < row->requiredLength)
    {
        m_parseStatus = STATUS_PARSE_FAILURE;
        return;
    }
    switch (row->layout)
    {
    case frameLayout::oneK:
        parse_1K(bytes.from(0));
        break;
    case frameLayout::twoK:
        parse_2K(bytes);
        break;
    case frameLayout::fourK:
        parse_4K(bytes);
        break;
    case frameLayout::eightK:
        parse_8K(bytes);
        break;
    case frameLayout::eightKLun:
        parse_8K_LUN(bytes);
        break;
    case frameLayout::summary1280:
        parse_Summary_1280(bytes);
        break;
    case frameLayout::summary1380:
        parse_Summary_1380(bytes);
        break;
    // No row uses none, and 1180h has already returned above, so these cases only complete the
    // switch.
    case frameLayout::none:
    case frameLayout::summary1180:
        break;
    }
    // Has to run after the parse, since the layout may have replaced m_interfaceType and the
    // trimming should go by the frame's own interface.
    m_frameData.heldFields = held_After_Parse(*row, m_parseStatus == STATUS_SUCCESS, m_interfaceType);
}

// The per-LUN layout refuses a head count larger than its table: the record
// keeps only the base frame. The other layouts fill the heads their table
// holds.
bool CSMARTFrame::head_Count_Fits(size_t tableHeads)
{
    // A count equal to the table size still fits. On refusal the status is set here, so the caller
    // only has to return.
    if (m_frameData.baseFrame.header.headCount > tableHeads)
    {
        m_parseStatus = STATUS_PARSE_FAILURE;
        return false;
    }
    return true;
}

// The steps every SMART frame layout starts with: take its base frame, check
// that the frame's own version belongs to the layout (and, for the per-LUN
// layout, that its heads fit the table), then hand on the idle values and the
// sums over heads.
template <typename Layout, typename VersionTest>
bool CSMARTFrame::begin_Layout(const Layout& layout, VersionTest accepts, size_t refusedAbove)
{
    smartFrameRecord& r = m_frameData;
    // Taken before the checks on purpose of order: a refused frame still leaves its base record,
    // which held_After_Parse then reports as held.
    layout.get_Base_Frame_Data(r.baseFrame);
    // Checks the version in the frame against the layout, not against the one the caller gave. A
    // frame marked 8200h that is passed in as 1000h is accepted, and its held fields then follow
    // the 1000h row.
    if (!accepts(r.baseFrame.header.frameVersion))
    {
        m_parseStatus = STATUS_PARSE_FAILURE;
        return false;
    }
    // A limit of 0 turns the head check off. In that case surplus heads are cut later, when the
    // head records are copied.
    if (refusedAbove != 0 && !head_Count_Fits(refusedAbove))
    {
        return false;
    }
    r.summaryFlag = 0;
    r.values.idleTime = r.baseFrame.idleTime;
    r.values.frameField21 = r.baseFrame.idleState;
    copy_Head_Totals(layout, r.values);
    return true;
}

void CSMARTFrame::parse_1K(frameBytes frame)
{
    // The view is exactly one layout long, so bytes after it in the buffer are ignored.
    CSMART1KFrame layout(frameBytes(frame.data(), SMART_1K_FRAME_LENGTH));
    smartFrameRecord& r = m_frameData;
    // Clearing one bit lets each comparison accept two versions: 4102h becomes 4100h and 0F04h
    // becomes 0F00h. 4101h keeps its low bit and is refused.
    auto oneK = [](uint16_t v) { return (v & ~0x0002U) == 0x4100U || (v & ~0x0004U) == 0x0F00U; };
    if (!begin_Layout(layout, oneK, 0))
    {
        return;
    }
    r.values.frameField10 = layout.m_frameWord20;
    r.device.validParitySectors = layout.get_Number_Of_Valid_Parity_Sectors();
    r.device.commandTimeout9 = layout.m_commandTimeout9;
    r.device.spinUps = layout.m_spinUps;
    r.device.frameField27 = layout.m_word276;
    smartFrameImage& image = r.image;
    image.uncorrectedReads = layout.m_counters[15];
    image.unrecoveredWrites = layout.m_counters[22];
    image.words308[0] = layout.m_counters[30];
    image.words308[1] = layout.m_counters[31];
    image.words308[2] = layout.m_counters[32];
    // The image field is 16 bits wide, so only the low half of the dword is kept.
    image.words308[5] = static_cast<uint16_t>(layout.m_dword500);
    image.byte167 = static_cast<uint8_t>(layout.m_word402);
    // Both RV words are used as the layout hands them out. convert_Copied_RV_Words is not called
    // here, as it serves the layouts whose blocks are copied in frame order.
    image.rvAbsoluteMeanUnscaled = layout.m_rvAbsoluteMean;
    image.rvMaxAbsoluteMeanUnscaled = layout.m_rvMaxAbsoluteMean;
    image.word174 = layout.m_word400;
    image.humidityMixedRatio = layout.m_humidityMixedRatio;
    // Heads beyond the table are left out without an error. The explicit size_t lets std::min
    // compare two values of different types.
    const size_t heads = std::min<size_t>(r.baseFrame.header.headCount, SMART_1K_HEAD_COUNT);
    r.heads.reserve(heads);
    r.headCounterWords.reserve(heads);
    for (uint8_t h = 0; h < heads; ++h)
    {
        // This layout gives each head value through a getter, so the fields are set one by one
        // instead of through copy_Head_Records. Fields not named below keep what the record held
        // before.
        smartFrameHeadRecord& e = r.heads[h];
        e.flyHeightClearanceOD = static_cast<uint16_t>(layout.get_Head_Fly_Height_Clearance_OD(h));
        e.flyHeightLowClearanceOD = static_cast<uint16_t>(layout.get_Head_Fly_Height_Low_Clearance_OD(h));
        e.flyHeightClearanceID = static_cast<uint16_t>(layout.get_Head_Fly_Height_Clearance_ID(h));
        e.flyHeightLowClearanceID = static_cast<uint16_t>(layout.get_Head_Fly_Height_Low_Clearance_ID(h));
        e.mrHeadResistance = static_cast<uint16_t>(layout.get_Head_MR_Resistance(h));
        e.writeFaultCount = static_cast<uint16_t>(layout.get_Head_Field_10(h));
        e.unrecoveredReadErrors = static_cast<uint8_t>(layout.get_Head_Unrecovered_Read_Errors(h));
        e.writeSeeks = static_cast<uint16_t>(layout.get_Head_Write_Seeks(h));
        e.velocityObserverCount = static_cast<uint16_t>(layout.get_Head_Velocity_Observer_Count(h));
        e.tmdCounts = static_cast<uint16_t>(layout.get_Head_TMD_Counts(h));
        e.velocityObserver = static_cast<uint16_t>(layout.get_Head_Velocity_Observer(h));
        // The cast through int8_t restores the sign, so a byte of FFh is stored as -1.
        e.acffSine1X = static_cast<int8_t>(layout.get_Head_ACFF_Sine_1X(h));
        e.acffCosine1X = static_cast<int8_t>(layout.get_Head_ACFF_Cosine_1X(h));
        e.pztCalibration = static_cast<int16_t>(layout.get_Head_PZT_Calibration(h));
        e.sectorsReadFromDisc = static_cast<uint32_t>(layout.get_Head_Sectors_Read(h));
        e.sectorsWrittenToDisc = static_cast<uint32_t>(layout.get_Head_Sectors_Written(h));
        e.readSeeks = static_cast<uint16_t>(layout.get_Head_Read_Seeks(h));
        e.sectorWritesConvertedFromRaw = static_cast<uint16_t>(layout.get_Head_Sector_Writes_Converted(h));
        e.anticipatorySeeks = static_cast<uint16_t>(layout.get_Head_Anticipatory_Seeks(h));
        r.headCounterWords[h].gListEntries = layout.get_Head_G_List_Word(h);
    }
    // m_interfaceType is still the caller's value here, and held_After_Parse uses the same one.
    // The copied table and the reported fields therefore agree.
    if (m_interfaceType == SM2_INTERFACE_SATA)
    {
        copy_Attributes(layout.m_attributes, r.attributes);
    }
}

void CSMARTFrame::parse_2K(frameBytes frame)
{
    CSMART2KFrame layout(frameBytes(frame.data(), SMART_2K_FRAME_LENGTH));
    smartFrameRecord& r = m_frameData;
    // Accepts the versions that LAYOUTS assigns to this layout, with 8200h to 8202h as a range. A
    // new version has to be added in both places, or its frames would be refused.
    auto twoK = [](uint16_t v) { return v == 0x1000 || v == 0x8100 || (v >= 0x8200 && v <= 0x8202); };
    if (!begin_Layout(layout, twoK, 0))
    {
        return;
    }
    r.device.validParitySectors = layout.get_Number_Of_Valid_Parity_Sectors();
    r.device.commandTimeout9 = layout.m_commandTimeout9;
    r.device.frameField29 = layout.m_dword388;
    r.device.spinUps = layout.m_spinUps;
    r.device.frameField27 = layout.m_word408;
    smartFrameImage& image = r.image;
    image.relativeHumidity = layout.m_relativeHumidity;
    image.humidityMixedRatio = layout.m_humidityMixedRatio;
    image.byte167 = layout.m_byte167;
    image.rvAbsoluteMeanUnscaled = layout.m_rvAbsoluteMean;
    image.rvMaxAbsoluteMeanUnscaled = layout.m_rvMaxAbsoluteMean;
    image.word174 = layout.m_word174;
    image.microActuatorLockoutStatus = layout.m_lockoutStatus;
    image.unrecoveredWrites = layout.m_unrecoveredWrites;
    image.uncorrectedReads = layout.m_uncorrectedReads;
    // The fifth vendor word skips a slot: index 5 is image position 308 + 2 * 5 = 318, and
    // position 316 is not written. The table has five entries, so the layout must not hold more
    // vendor words than that.
    constexpr size_t VENDOR_WORD_AT[5] = {0, 1, 2, 3, 5}; // image words 308, 310, 312, 314, 318
    for (size_t i = 0; i < layout.m_vendorWords.size(); ++i)
    {
        image.words308[VENDOR_WORD_AT[i]] = layout.m_vendorWords[i];
    }
    copy_Head_Records(layout, r, r.baseFrame.header.headCount);
    // From here the frame's own interface type replaces the caller's, and it has to be set before
    // the SATA test that follows.
    m_interfaceType = r.baseFrame.interfaceType;
    if (m_interfaceType == SM2_INTERFACE_SATA)
    {
        copy_Attributes(layout.m_attributes, r.attributes);
    }
}

void CSMARTFrame::parse_4K(frameBytes frame)
{
    CSMART4KFrame layout(frameBytes(frame.data(), SMART_4K_FRAME_LENGTH));
    smartFrameRecord& r = m_frameData;
    // The frame holds 12 head records; heads past them stay zero records.
    if (!begin_Layout(layout, [](uint16_t v) { return v == 0x1100; }, 0))
    {
        return;
    }
    m_interfaceType = r.baseFrame.interfaceType;
    r.values.reallocatedCandidateSectors = layout.get_Total_Reallocated_Candidate_Sectors();
    r.device.commandTimeout9 = layout.m_commandTimeout9;
    r.device.frameField28 = layout.m_byte771;
    r.device.frameField29 = layout.m_dword772;
    r.device.spinUps = layout.m_spinUps;
    r.device.frameField27 = layout.m_word792;
    put_Image_Bytes(r.image, 157, layout.m_block157.data(), layout.m_block157.size());
    // This copy and the next lay 124 consecutive bytes into the image: 32 at 640 to 671, then 92
    // at 672 to 763. The source block must be at least that long.
    put_Image_Bytes(r.image, 640, layout.m_block640.data(), 32);
    put_Image_Bytes(r.image, 672, layout.m_block640.data() + 32, 92);
    // The three swaps work in place on the image, so they must follow the copies above. They run
    // for every interface here, whereas the 8 KB layouts run them only for SATA frames.
    swap_Environment_Block(r.image);
    swap_Second_Block(r.image);
    swap_NVC_Block(r.image);
    copy_Head_Records(layout, r, r.baseFrame.header.headCount);
    for (size_t h = 0; h < std::min<size_t>(r.baseFrame.header.headCount, SMART_4K_HEAD_COUNT); ++h)
    {
        // Reads the entry that copy_Head_Records has already converted, so this loop cannot move
        // ahead of that call.
        uint16_t gList = r.heads[h].gListEntries;
        // Relies on the numeric order of the interface constants. Types up to SAS get the bytes
        // swapped, so 0100h is stored as 0001h, and higher types get a plain copy.
        r.heads[h].gListCount = r.baseFrame.interfaceType <= SM2_INTERFACE_SAS ? swap_Bytes_16(gList) : gList;
    }
    convert_Copied_RV_Words(r.image, m_interfaceType);
    if (m_interfaceType == SM2_INTERFACE_SATA)
    {
        copy_Attributes(layout.m_attributes, r.attributes);
    }
}

void CSMARTFrame::parse_8K(frameBytes frame)
{
    CSMART8KFrame layout(frameBytes(frame.data(), SMART_8K_FRAME_LENGTH));
    smartFrameRecord& r = m_frameData;
    if (!begin_Layout(layout, [](uint16_t v) { return v == 0x1200 || v == 0x8300; }, 0))
    {
        return;
    }
    m_interfaceType = r.baseFrame.interfaceType;
    r.values.reallocatedCandidateSectors = layout.get_Total_Reallocated_Candidate_Sectors();
    r.device.validParitySectors = layout.get_Number_Of_Valid_Parity_Sectors();
    r.device.commandTimeout9 = layout.m_commandTimeout9;
    r.device.frameField28 = layout.m_byte899;
    r.device.frameField29 = layout.m_dword900;
    r.device.spinUps = layout.m_spinUps;
    r.device.frameField27 = layout.m_dword908;
    put_Image_Bytes(r.image, 157, layout.m_block157.data(), layout.m_block157.size());
    // The block comes from another place in the 8 KB frame but lands at image position 640, as in
    // parse_4K. Readers of the image therefore need not know the layout.
    put_Image_Bytes(r.image, 640, layout.m_block768.data(), 32);
    put_Image_Bytes(r.image, 672, layout.m_block768.data() + 32, 92);
    // Only SATA frames have these blocks swapped. For SCSI-family frames, the branch after the
    // head records converts just the unrecovered writes and the humidity words.
    if (m_interfaceType == SM2_INTERFACE_SATA)
    {
        swap_Environment_Block(r.image);
        swap_Second_Block(r.image);
        swap_NVC_Block(r.image);
    }
    copy_Head_Records(layout, r, r.baseFrame.header.headCount);
    if (is_SCSI_Family_Interface(m_interfaceType))
    {
        swap_Image_Word(r.image.unrecoveredWrites);
        convert_Humidity_Words(r.image);
    }
    // Runs after the interface branches and for every interface; the function itself decides
    // whether the maximum is swapped too.
    convert_Copied_RV_Words(r.image, m_interfaceType);
    if (m_interfaceType == SM2_INTERFACE_SATA)
    {
        copy_Attributes(layout.m_attributes, r.attributes);
    }
}

void CSMARTFrame::parse_8K_LUN(frameBytes frame)
{
    CSMART8KLUNFrame layout(frameBytes(frame.data(), SMART_8K_LUN_FRAME_LENGTH));
    smartFrameRecord& r = m_frameData;
    // The only layout that passes a head limit. One head too many refuses the frame, where the
    // other layouts would just cut the list.
    if (!begin_Layout(layout, [](uint16_t v) { return v == 0x1300; }, SMART_8K_LUN_HEAD_COUNT))
    {
        return;
    }
    m_interfaceType = r.baseFrame.interfaceType;
    r.values.reallocatedCandidateSectors = layout.get_Total_Reallocated_Candidate_Sectors();
    r.device.validParitySectors = static_cast<uint16_t>(layout.get_Number_Of_Valid_Parity_Sectors());
    r.device.commandTimeout9 = layout.m_commandTimeout9;
    r.device.frameField28 = layout.m_byte1603;
    r.device.spinUps = layout.m_spinUps;
    r.device.frameField27 = layout.m_dword1612;
    // Read as little-endian for now; the SCSI-family branch further down swaps it once the
    // interface is known to need that.
    r.device.frameField29 = layout.block_At(848).le32(0); // as stored
    for (size_t i = 0; i < 6; ++i)
    {
        // The scores go into the summary section even though this is not a summary frame and
        // summaryFlag is 0. The six words lie at 852, 854 and so on up to 862.
        r.summary.civeScores[i] = layout.block_At(852 + 2 * i).le16(0); // frame order
    }
    // The fields of the kept block that the frame record carries, at their
    // frame positions, as stored.
    struct span16
    {
        uint16_t first;
        uint16_t count;
    };
    // No count may exceed 96, the size of the buffer in the loop below; the last span uses all of
    // it.
    constexpr span16 KEPT[] = {{158, 2}, {174, 2}, {178, 4}, {204, 1}, {220, 2}, {252, 16}, {308, 12}, {384, 12},
                               {434, 2}, {474, 2}, {478, 2}, {512, 4}, {546, 2}, {560, 4}, {640, 96}};
    for (const span16& kept : KEPT)
    {
        // Declared inside the loop so that it starts as zeros each time and no span can pick up
        // bytes of the one before.
        uint8_t bytes[96] = {};
        layout.block_At(kept.first).copy(0, bytes, kept.count);
        put_Image_Bytes(r.image, kept.first, bytes, kept.count);
    }
    // The byte at frame position 204 is also stored under this image field, in addition to the
    // copy the spans made at its own position.
    r.image.byte167 = layout.block_At(204).u8(0);
    if (m_interfaceType == SM2_INTERFACE_SATA)
    {
        swap_Environment_Block(r.image);
        swap_Second_Block(r.image);
        swap_NVC_Block(r.image);
    }
    // Set after the block swaps, so whatever those did to the two words is overwritten. The
    // getters supply the final values, and convert_Copied_RV_Words must not be added here.
    r.image.rvAbsoluteMeanUnscaled = layout.get_RV_Absolute_Mean();
    r.image.rvMaxAbsoluteMeanUnscaled = layout.get_RV_Max_Absolute_Mean();
    copy_Head_Records(layout, r, r.baseFrame.header.headCount);
    if (is_SCSI_Family_Interface(m_interfaceType))
    {
        swap_Image_Word(r.image.unrecoveredWrites);
        // Turns the little-endian reading into a big-endian one: stored bytes 00 00 01 02 were
        // read as 02010000h and become 00000102h.
        r.device.frameField29 = swap_Bytes_32(r.device.frameField29);
        convert_Humidity_Words(r.image);
    }
    if (m_interfaceType == SM2_INTERFACE_SATA)
    {
        copy_Attributes(layout.m_attributes, r.attributes);
    }
}

void CSMARTFrame::parse_Summary_1280(frameBytes frame)
{
    // The constructor has only made sure that the frame reaches the head blocks. The view is
    // therefore cut to what is there, and longer frames are limited to the length this layout
    // reads.
    CSummeryLog1280 layout(frameBytes(frame.data(), std::min(frame.size(), SUMMARY_1280_READ_LENGTH)));
    if (layout.get_Status() != STATUS_SUCCESS)
    {
        m_parseStatus = STATUS_PARSE_FAILURE;
        return;
    }
    const summaryLog1280Data& s = layout.summary();
    smartFrameRecord& r = m_frameData;
    smartBaseFrameRecord& b = r.baseFrame;
    smartSummaryValues& sv = r.summary;
    // Comes first because it fills the header, and the head loop below takes its count from there.
    copy_Summary_Shared(layout, s, 0x1280, r);
    m_interfaceType = s.interfaceType;
    b.byte20 = s.byte20;
    b.customerID = s.customerID;
    b.firmwareConfiguration = s.firmwareConfiguration;
    b.byte36 = s.byte36;
    b.byte37 = s.byte37;
    b.byte38 = s.byte38;
    b.byte39 = s.byte39;
    b.word40 = s.word40;
    b.byte42 = s.byte42;
    b.byte43 = s.byte43;
    b.byte44 = s.byte44;
    b.byte45 = s.byte45;
    b.sectorSize = s.sectorSize;
    b.byte49 = s.byte49;
    b.word50 = s.word50;
    b.comResets = s.word52;
    b.bgmsStatus = s.bgmsStatus;
    b.byte56 = s.byte56;
    b.maxQueueDepth = s.byte57;
    sv.rvAbsoluteMeanLast = s.rvAbsoluteMeanLast;
    sv.rvAbsoluteMeanMin = s.rvAbsoluteMeanMin;
    sv.rvAbsoluteMeanMax = s.rvAbsoluteMeanMax;
    sv.rvWords[0] = s.word184;
    sv.rvWords[1] = s.word186;
    sv.rvWords[2] = s.word188;
    sv.humidityLast = s.word190;
    sv.humidityMin = s.word192;
    sv.humidityMax = s.word194;
    // The slots do not line up with the order of the stored words: word 536 goes to slot 3 here,
    // but to slot 0 in parse_Summary_1380. Slot 0 is not set for this layout.
    sv.dosWords[1] = s.word532;
    sv.dosWords[2] = s.word534;
    sv.dosWords[3] = s.word536;
    sv.dosWords[4] = s.word538;
    sv.dosWords[5] = s.word828;
    layout.do_Nothing(s.word64);
    layout.do_Nothing(s.dword772);
    r.heads.reserve(b.header.headCount);
    // The second limit keeps the index inside the record's table when the header claims more heads
    // than it can hold.
    for (uint8_t h = 0; h < b.header.headCount && h < SMART_FRAME_MAX_HEADS; ++h)
    {
        // Uses the head table of ordinary frames, so sum_Heads also works on 1280h frames for the
        // fields set here.
        smartFrameHeadRecord& e = r.heads[h];
        e.flyHeightClearanceOD = layout.get_Fly_Height_Clearance_OD(h);
        e.flyHeightLowClearanceOD = layout.get_Fly_Height_Low_Clearance_OD(h);
        e.flyHeightClearanceID = layout.get_Fly_Height_Clearance_ID(h);
        e.flyHeightLowClearanceID = layout.get_Fly_Height_Low_Clearance_ID(h);
        e.mrHeadResistance = layout.get_MR_Head_Resistance(h);
        e.writeFaultCount = layout.get_Head_Word_140(h);
        e.tmdCounts = layout.get_TMD_Counts(h);
        e.velocityObserverCount = layout.get_Number_Of_Velocity_Observer(h);
        e.velocityObserver = layout.get_Velocity_Observer(h);
        e.acffSine1X = static_cast<int8_t>(layout.get_ACFF_Sine_1X(h));
        e.acffCosine1X = static_cast<int8_t>(layout.get_ACFF_Cosine_1X(h));
        // Bytes 56 and 57 of the head's block are read directly and taken as signed, at the same
        // offsets as in the 1380h layout.
        e.acffSine2X = static_cast<int8_t>(layout.block(h).u8(56));
        e.acffCosine2X = static_cast<int8_t>(layout.block(h).u8(57));
        e.pztCalibration = static_cast<int16_t>(layout.get_PZT_Calibration(h));
        e.sectorWritesConvertedFromRaw = layout.get_Sector_Writes_Converted_From_RAW(h);
        e.dosNeedToScan = layout.get_DOS_Need_To_Scan(h);
        e.dosOughtToScan = layout.get_DOS_Ought_To_Scan(h);
    }
}

void CSMARTFrame::parse_Summary_1380(frameBytes frame)
{
    CSummeryLog1380 layout(frameBytes(frame.data(), std::min(frame.size(), SUMMARY_1380_READ_LENGTH)));
    if (layout.get_Status() != STATUS_SUCCESS)
    {
        m_parseStatus = STATUS_PARSE_FAILURE;
        return;
    }
    const summaryLog1380Data& s = layout.summary();
    smartFrameRecord& r = m_frameData;
    smartBaseFrameRecord& b = r.baseFrame;
    smartSummaryValues& sv = r.summary;
    // Fills the header, and with it the head count the loop at the end depends on, so it must run
    // before that loop.
    copy_Summary_Shared(layout, s, 0x1380, r);
    m_interfaceType = s.interfaceType;
    // Stored as read. get_Firmware_Revision swaps the bytes later for summary frames that are not
    // SATA, so a swap here would undo that one.
    sv.firmwareRevision = s.firmwareRevision;
    sv.sectorSize = s.sectorSize;
    sv.headerByte20 = s.byte20;
    sv.customerID = s.customerID;
    sv.firmwareConfiguration = s.firmwareConfiguration;
    sv.byte36 = s.byte36;
    sv.byte37 = s.byte37;
    sv.byte38 = s.byte38;
    sv.byte39 = s.byte39;
    sv.word40 = s.word40;
    sv.byte42 = s.byte42;
    sv.byte43 = s.byte43;
    sv.byte44 = s.byte44;
    sv.byte45 = s.byte45;
    sv.dword868 = s.dword868;
    sv.word3 = s.bgmsStatus;
    sv.maxQueueDepth = s.byte57;
    // These readings go to the summary section, which is where the temperature and voltage getters
    // look while summaryFlag is set.
    sv.primaryTemperature = s.primaryTemperature;
    sv.minimumTemperature = s.minimumTemperature;
    sv.maximumTemperature = s.maximumTemperature;
    sv.power12VLast = s.power12VLast;
    sv.power12VMin = s.power12VMin;
    sv.power12VMax = s.power12VMax;
    sv.power5VLast = s.power5VLast;
    sv.power5VMin = s.power5VMin;
    sv.power5VMax = s.power5VMax;
    // Copies the whole source array without a bound on the target, so rvWords must be at least as
    // long. The 1280h parse fills only its first three entries.
    std::copy(std::begin(s.words184), std::end(s.words184), sv.rvWords);
    sv.humidityLast = s.word240;
    sv.humidityMin = s.word242;
    sv.humidityMax = s.word244;
    // An index k in this array stands for the word at 526 + 2 * k, so index 5 is word 536.
    sv.dosWords[0] = s.words526[5]; // word536
    sv.dosWords[1] = s.words526[3]; // word532
    sv.dosWords[2] = s.words526[4]; // word534
    sv.dosWords[4] = s.words526[6]; // word538
    sv.dosWords[5] = s.words526[7]; // word540
    std::copy(std::begin(s.dwords1104), std::end(s.dwords1104), sv.portCounters);
    sv.comResets = s.word1136;
    sv.hardResets = s.word1138;
    // Two neighbouring words go to fields of the same name in different sections: word 1138 to the
    // summary values, word 1140 to the ordinary ones.
    r.values.hardResets = s.word1140;
    // Heads of this layout go into a table of their own with its own limit, and the ordinary heads
    // table is not filled.
    r.summaryHeads.reserve(b.header.headCount);
    for (uint8_t h = 0; h < b.header.headCount && h < SMART_SUMMARY_MAX_HEADS; ++h)
    {
        // The offsets in the rest of the loop count from the start of this head's block, not from
        // the start of the frame.
        frameBytes block = layout.block(h);
        smartSummaryHeadRecord& e = r.summaryHeads[h];
        for (size_t i = 0; i < 12; ++i)
        {
            e.blockWords[i] = block.be16(2 * i);
        }
        // The order of these pointers is the storage order: last, minimum and maximum for each of
        // four resistances. Entry 3 is read from byte 24 + 2 * 3 = 30 and is the last writer
        // heater value. Moving an entry changes which bytes it receives.
        uint16_t* resistances[12] = {&e.mreHeadResistanceLast,       &e.mreHeadResistanceMin,
                                     &e.mreHeadResistanceMax,        &e.writerHeaterResistanceLast,
                                     &e.writerHeaterResistanceMin,   &e.writerHeaterResistanceMax,
                                     &e.readHeaterResistanceLast,    &e.readHeaterResistanceMin,
                                     &e.readHeaterResistanceMax,     &e.secondMreHeadResistanceLast,
                                     &e.secondMreHeadResistanceMin,  &e.secondMreHeadResistanceMax};
        for (size_t i = 0; i < 12; ++i)
        {
            *resistances[i] = block.be16(24 + 2 * i);
        }
        // The twelve resistances end at byte 47, so the calibration words follow directly. The
        // cast makes them signed, and FFFFh becomes -1.
        e.pztCalibrationLast = static_cast<int16_t>(block.be16(48));
        e.pztCalibrationMin = static_cast<int16_t>(block.be16(50));
        e.acffSine1X = static_cast<int8_t>(layout.get_ACFF_Sine_1X(h));
        e.acffCosine1X = static_cast<int8_t>(layout.get_ACFF_Cosine_1X(h));
        e.acffSine2X = static_cast<int8_t>(block.u8(56));
        e.acffCosine2X = static_cast<int8_t>(block.u8(57));
        e.asymmetryLast = block.u8(58);
        e.asymmetryMin = block.u8(59);
        e.asymmetryMax = block.u8(60);
        e.secondAsymmetryLast = block.u8(61);
        e.secondAsymmetryMin = block.u8(62);
        e.secondAsymmetryMax = block.u8(63);
        e.sectorsReadForegroundHost = block.be64(80);
        e.sectorsWrittenForegroundHost = block.be64(88);
        e.reassignCommands = block.be16(292);
        e.cumulativeGlistEntries = block.be32(296);
        e.darEntries = block.be16(300);
        e.dosScrubs = block.be16(368);
        e.dosNeedToScan = block.be16(370);
        e.dosOughtToScan = block.be16(372);
        e.writeFaultScansCount = block.u8(378);
        e.readAfterWriteHighFlyWrites = block.be16(382);
        // Each group of three words is stored as OD, ID, MD, so MD comes last and not between the
        // other two.
        e.fafhPassiveClearanceMinOD = block.be16(400);
        e.fafhPassiveClearanceMinID = block.be16(402);
        e.fafhPassiveClearanceMinMD = block.be16(404);
        e.fafhPassiveClearanceMaxOD = block.be16(406);
        e.fafhPassiveClearanceMaxID = block.be16(408);
        e.fafhPassiveClearanceMaxMD = block.be16(410);
        e.fafhAppliedClearanceDeltaMinOD = block.be16(412);
        e.fafhAppliedClearanceDeltaMinID = block.be16(414);
        e.fafhAppliedClearanceDeltaMinMD = block.be16(416);
        e.fafhAppliedClearanceDeltaMaxOD = block.be16(418);
        e.fafhAppliedClearanceDeltaMaxMD = block.be16(422);
        for (size_t i = 0; i < 3; ++i)
        {
            // Takes every second byte: the minimums at 433, 435 and 437, the maximums at 439, 441
            // and 443.
            e.iterationRadiusMin[i] = block.u8(433 + 2 * i);
            e.iterationRadiusMax[i] = block.u8(439 + 2 * i);
        }
        e.writePowerOnTimeSeconds = block.be32(448);
    }
}
} // namespace tessaly_parser
