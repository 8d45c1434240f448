// CSM2SUMMARY: the SM2 summary record of drive-life values and its JSON
// rendering "SM2 Summary RVW Data". Base class of every SMART frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "op_status.h"

typedef struct jsonTreeNode jsonTreeNode;

namespace tessaly_parser
{
struct sm2SummaryData
{
    char serialNumber[9];
    char firmwareRevision[5];
    uint8_t interfaceType;
    uint16_t sectorSize;
    double powerOnHours;
    uint32_t idleTimeSeconds;
    uint16_t idleStateFlags;
    uint16_t powerCycles;
    uint16_t temperatureLast, temperatureMin, temperatureMax; // tenths of a degree
    uint16_t rvControl;
    double rvAbsoluteMeanLast, rvAbsoluteMeanMax, rvAbsoluteMeanMin;
    double maxRVAbsoluteMean, maxRVAbsoluteMeanMax, maxRVAbsoluteMeanMin;
    uint16_t motorPowerLast, motorPowerMin, motorPowerMax;
    uint16_t volts12Last, volts12Min, volts12Max; // millivolts
    uint16_t volts5Last, volts5Min, volts5Max;    // millivolts
    uint16_t humidityLast, humidityMin, humidityMax; // tenths of a percent
    uint16_t humidityLastMin, humidityLastMax;
    uint16_t comResets;
    uint32_t uncorrectedReads;
    uint32_t unrecoveredWrites;
    uint64_t lbasRead, lbasWritten;
    uint64_t readCommands, writeCommands;
    uint64_t totalGList;
    uint32_t totalTimeouts;
};

class CSM2SUMMARY
{
  public:
    CSM2SUMMARY();
    // announce false: not even at high verbosity (an object made again).
    explicit CSM2SUMMARY(bool announce);
    virtual ~CSM2SUMMARY() = default;
    CSM2SUMMARY(const CSM2SUMMARY&) = default;
    CSM2SUMMARY& operator=(const CSM2SUMMARY&) = default;

    // Makes a new, all-zero summary record (copies of this object made before
    // keep the record they shared); returns 0.
    virtual int init_Summary_Data();
    // Appends "SM2 Summary RVW Data" to the parent; 1 without a record.
    virtual int print_SM2_Summary(jsonTreeNode* parent) const;

    const sm2SummaryData* get_Summary_Record() const { return m_pSummaryData.get(); }
    int get_Summary_Status() const { return m_status; }

  protected:
    std::string m_name;
    // Shared by copies of a frame; released with the last of them.
    std::shared_ptr<sm2SummaryData> m_pSummaryData;
    int m_status;
};
} // namespace tessaly_parser
