// The ASC/ASCQ table of the sense decoder (private to the library).
#pragma once

#include <cstdint>
#include <span>

// A row's status: an opStatus, or ASC_ASCQ_KEEP_SENSE_KEY_STATUS to keep the
// sense key's own status.
constexpr int32_t ASC_ASCQ_KEEP_SENSE_KEY_STATUS = -1;

struct ascAscqLookUp
{
    uint8_t asc;
    uint8_t ascq;
    int32_t status;
    const char* text;
};

struct asc_ascq_key
{
    uint8_t asc;
    uint8_t ascq;
};

// Rows sorted ascending by (ASC, ASCQ).
std::span<const ascAscqLookUp> asc_Ascq_Table();

// Orders rows and keys by ASC, then ASCQ, as unsigned numbers.
int cmp_Asc_Ascq(const asc_ascq_key& key, const ascAscqLookUp& row);

// The row of an ASC/ASCQ pair, or null.
const ascAscqLookUp* find_Asc_Ascq(uint8_t asc, uint8_t ascq);
