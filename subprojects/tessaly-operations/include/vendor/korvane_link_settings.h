// The maker's vendor settings of the drive interface and of spin-up: the
// maximum SATA or SAS link rate, spread-spectrum clocking (SSC) of SATA
// drives, writing the low-current spin-up state, and the four-level vendor
// mode of SAS drives (vendor mode page 00h). The low-current spin-up readers
// are in korvane_operations.h.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// SAS link rate codes of scsi_Set_Phy_Speed.
enum eSasPhySpeed : uint8_t
{
    SAS_PHY_SPEED_HARDWARE_MAXIMUM = 0,
    SAS_PHY_SPEED_1_5_GBPS = 1,
    SAS_PHY_SPEED_3_GBPS = 2,
    SAS_PHY_SPEED_6_GBPS = 3,
    SAS_PHY_SPEED_12_GBPS = 4,
    SAS_PHY_SPEED_22_5_GBPS = 5,
};

// ATA: SATA generation 0-3 through the vendor SCT action; SCSI: scsi_Set_Phy_Speed.
[[nodiscard]] opStatus change_Phy_Link_Rate(tDevice* device, uint8_t speed, bool allPhys, uint8_t phyIdentifier);
[[nodiscard]] opStatus korvane_ata_SCT_SATA_phy_speed(tDevice* device, uint8_t generation);
[[nodiscard]] opStatus scsi_Set_Phy_Speed(tDevice* device, uint8_t speed, bool allPhys, uint8_t phyIdentifier);

// Low-current spin-up: state 1 enabled, 2 disabled, 3 ultra-low enabled (SCT only).
[[nodiscard]] opStatus write_Low_Current_Spinup_SCT(tDevice* device, uint16_t state);
[[nodiscard]] opStatus write_Low_Current_Spinup_State(tDevice* device, bool useSCT, uint16_t state);

// Spread-spectrum clocking (SCT feature D002h).
[[nodiscard]] opStatus write_SSC_State(tDevice* device, uint16_t state);
[[nodiscard]] opStatus read_SSC_State(tDevice* device, uint16_t* state);

struct vendorModeSettings
{
    bool valid;
    bool modeDisabled;
    bool mode0Bit;
    bool mode1Bit;
    bool mode2Bit;
    bool mode3Bit;
};

[[nodiscard]] opStatus get_Korvane_SAS_Vendor_Modes(tDevice* device, vendorModeSettings* settings);
[[nodiscard]] opStatus set_Korvane_SAS_Vendor_Modes(tDevice* device, bool enable, uint8_t mode, bool useDefaults,
                                                    bool save);
