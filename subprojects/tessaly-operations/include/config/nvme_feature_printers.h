// Text reports of an NVMe controller's features, standard log pages and
// controller registers, and the size of every standard log page.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// The size of a log page in bytes (0 for unknown identifiers and failed
// header reads); 6 only for a null pointer.
[[nodiscard]] opStatus nvme_Get_Log_Size(tDevice* device, uint8_t logId, uint64_t* size);

// select: 0 current, 1 default, 2 saved, 3 capabilities. 2 for identifiers
// without a printer; a failed Get Features prints nothing and returns its status.
[[nodiscard]] opStatus nvme_Print_Feature_By_Identifier(tDevice* device, uint8_t featureId, uint8_t select);
[[nodiscard]] opStatus nvme_Print_HMB_Feature_Info(tDevice* device, uint8_t select);
[[nodiscard]] opStatus nvme_Print_All_Feature_Identifiers(tDevice* device, uint8_t select);
void print_NVMe_Feature_Identifier_Table();

[[nodiscard]] opStatus nvme_Print_FWSLOTS_Log_Page(tDevice* device);
[[nodiscard]] opStatus nvme_Print_CmdSptEfft_Log_Page(tDevice* device);
[[nodiscard]] opStatus nvme_Print_DevSelfTest_Log_Page(tDevice* device);
// numOfErrToPrint 0 prints 32 entries.
[[nodiscard]] opStatus nvme_Print_ERROR_Log_Page(tDevice* device, uint64_t numOfErrToPrint);
[[nodiscard]] opStatus print_Nvme_Ctrl_Regs(tDevice* device);
