// SATA frame information structures: the host-to-device register FIS built
// from task-file registers, and a printer for every FIS type.
#pragma once

#include <cstdint>

#include "ata_passthrough.h"
#include "op_status.h"

// SATA frame information structures.
constexpr uint32_t H2D_FIS_LENGTH = 20;
constexpr uint8_t FIS_TYPE_REG_H2D = 0x27;
constexpr uint8_t FIS_TYPE_REG_D2H = 0x34;
constexpr uint8_t FIS_TYPE_DMA_ACT = 0x39;
constexpr uint8_t FIS_TYPE_DMA_SETUP = 0x41;
constexpr uint8_t FIS_TYPE_DATA = 0x46;
constexpr uint8_t FIS_TYPE_BIST = 0x58;
constexpr uint8_t FIS_TYPE_PIO_SETUP = 0x5F;
constexpr uint8_t FIS_TYPE_DEV_BITS = 0xA1;

// A 20-byte host-to-device register FIS; 6 for a null pointer.
[[nodiscard]]
opStatus build_H2D_FIS_From_TFRs(uint8_t* fis, const ataTaskFileRegisters* registers, uint8_t portMultiplierPort);
void print_FIS(const uint8_t* fis, uint32_t length);
