// The head getters and sums that the 2 KB, 4 KB, 8 KB and 8 KB per-LUN SMART
// frame layouts share, over a head table of their own format.
#pragma once

#include <cstdint>

#include "smart_head_record.h"

namespace tessaly_parser
{
// Answers head queries by passing a selector to one smartHeadTable, so the getters hold no offsets
// or widths of their own. The per-head getters hand the head number straight to the table, and the
// totals ask it for a sum over a selector. A derived layout picks the table's format and
// dimensions at construction and has to get the frame's data into the table before the getters
// mean anything, since the public methods here only read.
class smartHeadTableLayout
{
  public:
    // The reference points into this object, so it must not be kept after the layout is destroyed.
    const smartHeadTable& head_Table() const { return m_heads; }

    // These four getters differ only in the first argument: 0 and 2 pick the OD pair, 4 and 6 the
    // ID pair, normal clearance before low clearance. The head number is not checked here, and a
    // wider argument wraps to 8 bits first, so 256 would ask for head 0.
    uint16_t get_Head_Fly_Height_Clearance_OD(uint8_t h) const { return m_heads.fly_Height(0, h); }
    uint16_t get_Head_Fly_Height_Low_Clearance_OD(uint8_t h) const { return m_heads.fly_Height(2, h); }
    uint16_t get_Head_Fly_Height_Clearance_ID(uint8_t h) const { return m_heads.fly_Height(4, h); }
    uint16_t get_Head_Fly_Height_Low_Clearance_ID(uint8_t h) const { return m_heads.fly_Height(6, h); }

    // The two sector totals bypass sum32 because they are returned in 64 bits; routing them
    // through it would drop everything above the low 32 bits.
    uint64_t get_Total_Sectors_Read() const { return m_heads.sum(headValue::sectorsReadSum); }
    uint64_t get_Total_Sectors_Written() const { return m_heads.sum(headValue::sectorsWrittenSum); }
    // From here on the totals are 32 bits wide and wrap instead of saturating.
    uint32_t get_Total_G_List_Entries() const { return sum32(headValue::gListSum); }
    uint32_t get_Total_Write_Seeks() const { return sum32(headValue::writeSeeksSum); }
    uint32_t get_Total_Read_Seeks() const { return sum32(headValue::readSeeksSum); }
    uint32_t get_Total_Anticipatory_Seeks() const { return sum32(headValue::anticipatorySeeksSum); }
    uint32_t get_Total_Read_Recovered_Errors() const { return sum32(headValue::readRecoveredErrorsSum); }
    uint32_t get_Total_Unrecovered_Read_Errors() const { return sum32(headValue::unrecoveredReadErrorsSum); }
    uint32_t get_Total_Reallocated_Candidate_Sectors() const { return sum32(headValue::reallocatedCandidateSum); }
    // Each head's word of the G-list and reallocated-candidate totals, as the
    // totals add it (whether a word of all ones leaves the frame without its
    // total is the counter table's to say).
    uint32_t get_Head_G_List_Word(uint8_t h) const { return m_heads.value(headValue::gListSum, h); }
    uint32_t get_Head_Reallocated_Candidate_Word(uint8_t h) const
    {
        // Uses the selector of the total, not reallocatedCandidateSectors, so the word matches
        // what get_Total_Reallocated_Candidate_Sectors adds up.
        return m_heads.value(headValue::reallocatedCandidateSum, h);
    }

    uint32_t get_Head_MR_Resistance(uint8_t h) const { return m_heads.value(headValue::mrResistance, h); }
    uint32_t get_Head_Field_10(uint8_t h) const { return m_heads.value(headValue::field10, h); }
    uint32_t get_Head_Retired_Sectors(uint8_t h) const { return m_heads.value(headValue::retiredSectors, h); }
    // Reads gListEntries, a different selector from the gListSum behind get_Head_G_List_Word and
    // the total; the two are not interchangeable.
    uint32_t get_Head_G_List_Entries(uint8_t h) const { return m_heads.value(headValue::gListEntries, h); }
    uint32_t get_Head_Write_Seeks(uint8_t h) const { return m_heads.value(headValue::writeSeeks, h); }
    uint32_t get_Head_TMD_Counts(uint8_t h) const { return m_heads.value(headValue::tmdCounts, h); }
    uint32_t get_Head_Velocity_Observer_Count(uint8_t h) const
    {
        return m_heads.value(headValue::velocityObserverCount, h);
    }
    uint32_t get_Head_Velocity_Observer(uint8_t h) const { return m_heads.value(headValue::velocityObserver, h); }
    uint32_t get_Head_ACFF_Sine_1X(uint8_t h) const { return m_heads.value(headValue::acffSine1X, h); }
    uint32_t get_Head_ACFF_Cosine_1X(uint8_t h) const { return m_heads.value(headValue::acffCosine1X, h); }
    uint32_t get_Head_ACFF_Sine_2X(uint8_t h) const { return m_heads.value(headValue::acffSine2X, h); }
    uint32_t get_Head_ACFF_Cosine_2X(uint8_t h) const { return m_heads.value(headValue::acffCosine2X, h); }
    uint32_t get_Head_PZT_Calibration(uint8_t h) const { return m_heads.value(headValue::pztCalibration, h); }
    uint32_t get_Head_Sectors_Read(uint8_t h) const { return m_heads.value(headValue::sectorsRead, h); }
    uint32_t get_Head_Sectors_Written(uint8_t h) const { return m_heads.value(headValue::sectorsWritten, h); }
    uint32_t get_Head_Read_Seeks(uint8_t h) const { return m_heads.value(headValue::readSeeks, h); }
    uint32_t get_Head_Unrecovered_Read_Errors(uint8_t h) const
    {
        // The per-head selector; the total goes through unrecoveredReadErrorsSum instead.
        return m_heads.value(headValue::unrecoveredReadErrors, h);
    }
    uint32_t get_Head_Anticipatory_Seeks(uint8_t h) const { return m_heads.value(headValue::anticipatorySeeks, h); }
    uint32_t get_Head_Anticipatory_Seek_Retries(uint8_t h) const
    {
        return m_heads.value(headValue::anticipatorySeekRetries, h);
    }
    uint32_t get_Head_Sector_Writes_Converted(uint8_t h) const
    {
        return m_heads.value(headValue::sectorWritesConverted, h);
    }
    uint32_t get_Head_DOS_Need_To_Scan(uint8_t h) const { return m_heads.value(headValue::dosNeedToScan, h); }
    uint32_t get_Head_DOS_Ought_To_Scan(uint8_t h) const { return m_heads.value(headValue::dosOughtToScan, h); }
    uint32_t get_Head_Second_MR_Resistance(uint8_t h) const
    {
        return m_heads.value(headValue::secondMrResistance, h);
    }
    uint32_t get_Head_Reallocated_Candidate_Sectors(uint8_t h) const
    {
        // Separate from the selector that get_Head_Reallocated_Candidate_Word shares with the
        // total.
        return m_heads.value(headValue::reallocatedCandidateSectors, h);
    }

  protected:
    // Protected, so a layout exists only as the base of a concrete frame class, which supplies the
    // format and record dimensions that fit its frames.
    smartHeadTableLayout(headTableFormat format, size_t recordLength, size_t recordCount)
        : m_heads(format, recordLength, recordCount)
    {
    }
    // The cast keeps the sum modulo 2^32: a sum of 4294967298 comes back as 2.
    uint32_t sum32(headValue which) const { return static_cast<uint32_t>(m_heads.sum(which)); }

    // Protected rather than private so that derived layouts can fill it; every getter above reads
    // from it.
    smartHeadTable m_heads;
};
} // namespace tessaly_parser
