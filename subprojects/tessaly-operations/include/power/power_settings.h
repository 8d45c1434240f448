// The smaller power settings of a drive: SCSI power consumption identifiers
// and active level, ATA advanced power management (APM), Serial ATA
// device-initiated power management (DIPM) and automatic partial-to-slumber
// transitions (DAPS), ATA power-up in standby (PUIS), and the partial and
// slumber settings of SAS phys (Enhanced Phy Control page 19h/03h).
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

inline constexpr uint16_t MAX_POWER_CONSUMPTION_IDENTIFIERS = 255;

// Units of a power consumption identifier.
enum ePowerConsumptionUnits : uint8_t
{
    POWER_CONSUMPTION_GIGAWATTS = 0,
    POWER_CONSUMPTION_MEGAWATTS = 1,
    POWER_CONSUMPTION_KILOWATTS = 2,
    POWER_CONSUMPTION_WATTS = 3,
    POWER_CONSUMPTION_MILLIWATTS = 4,
    POWER_CONSUMPTION_MICROWATTS = 5,
};

struct powerConsumptionIdentifier
{
    uint8_t identifier;
    uint8_t units;
    uint16_t value;
};

struct powerConsumptionIdentifiers
{
    uint8_t numberOfPowerConsumptionIdentifiers;
    powerConsumptionIdentifier identifiers[MAX_POWER_CONSUMPTION_IDENTIFIERS];
    bool currentIdentifierValid;
    uint8_t currentIdentifier;   // index into identifiers
    bool activeLevelChangeable;
    uint8_t activeLevel;         // 0 an identifier is in force, 1 highest, 2 intermediate, 3 lowest
};

// SCSI only (VPD 8Dh and mode page 1Ah/01h); other drives 2.
[[nodiscard]] opStatus get_Power_Consumption_Identifiers(tDevice* device, powerConsumptionIdentifiers* identifiers);
void print_Power_Consumption_Identifiers(const powerConsumptionIdentifiers* identifiers);
// activeLevel 1-3 sets a relative level; 0 puts the identifier in force.
[[nodiscard]] opStatus set_Power_Consumption(tDevice* device, uint8_t activeLevel, uint8_t identifier,
                                             bool restoreDefault);
// The identifier of the largest set point not above the watts asked (FFh: none).
[[nodiscard]] opStatus map_Watt_Value_To_Power_Consumption_Identifier(tDevice* device, uint8_t* identifier,
                                                                      double watts);

// ATA advanced power management (IDENTIFY word 83 bit 3).
[[nodiscard]] opStatus switch_APM_Feature(tDevice* device, bool enable);
[[nodiscard]] opStatus write_APM_Level(tDevice* device, uint8_t level);
// FFh when IDENTIFY word 91 is not valid.
[[nodiscard]] opStatus read_APM_Level(tDevice* device, uint8_t* level);

// Serial ATA link power: the switches re-read IDENTIFY into the device record.
[[nodiscard]] opStatus read_SATA_DIPM_State(tDevice* device, bool* supported, bool* enabled);
[[nodiscard]] opStatus switch_SATA_DIPM(tDevice* device, bool enable);
[[nodiscard]] opStatus read_SATA_DAPS_State(tDevice* device, bool* supported, bool* enabled);
[[nodiscard]] opStatus switch_SATA_DAPS(tDevice* device, bool enable);

// Power-up in standby.
[[nodiscard]] opStatus read_PUIS_State(tDevice* device, bool* supported, bool* enabled, bool* spinUpCommandRequired);
[[nodiscard]] opStatus switch_PUIS_Feature(tDevice* device, bool enable);
[[nodiscard]] opStatus spin_Up_From_PUIS(tDevice* device);

// SAS phys: partial and slumber.
struct sasPhyPartialSlumber
{
    uint8_t phyIdentifier;
    bool partialEnabled;
    bool slumberEnabled;
};
static_assert(sizeof(sasPhyPartialSlumber) == 3);

[[nodiscard]] opStatus scsi_Set_Partial_Slumber(tDevice* device, bool enablePartial, bool enableSlumber,
                                                bool setPartial, bool setSlumber, bool allPhys, uint8_t phyNumber);
[[nodiscard]] opStatus get_SAS_Enhanced_Phy_Control_Number_Of_Phys(tDevice* device, uint8_t* phyCount);
// length in bytes (a non-zero multiple of 3). allPhys: entry n is phy n.
[[nodiscard]] opStatus get_SAS_Enhanced_Phy_Control_Partial_Slumber_Settings(tDevice* device, bool allPhys,
                                                                             uint8_t phyNumber,
                                                                             sasPhyPartialSlumber* entries,
                                                                             uint32_t length);
void print_SAS_Partial_Slumber_Settings(const sasPhyPartialSlumber* entries, uint32_t length, bool showPartial,
                                        bool showSlumber);
