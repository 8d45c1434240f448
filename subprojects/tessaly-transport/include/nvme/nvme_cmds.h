// NVMe commands: the dispatcher every NVMe command goes through, one builder
// per admin and NVM command the system sends, fixed log-page getters and the
// controller resets.
//
// nvme_Send_Command checks the command's direction against its opcode, sends
// it by the device's pass-through type (the Linux NVMe driver, or a
// USB-to-NVMe bridge), turns the completion into an opStatus through the NVMe
// status table and keeps the completion in the device record. Builders print
// "Sending NVMe ... Command" and the function-return line at verbosity 2 and
// above; their timeout is 15 s unless said otherwise.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "nvme_command_context.h"
#include "nvme_opcodes.h"
#include "op_status.h"

inline constexpr uint32_t NVME_COMMAND_TIMEOUT_SECONDS = 15;

// The logical block size of an LBA format's data size exponent: 2^exponent
// for exponents 9 (512 bytes) to 31; 0 (no block size) for any other, which
// no drive can have (0 would give 1-byte blocks).
constexpr uint32_t nvme_Block_Size_From_Exponent(unsigned exponent)
{
    return exponent >= 9 && exponent <= 31 ? UINT32_C(1) << exponent : 0;
}

// Options of nvme_Get_Log_Page; zero it before filling.
struct nvmeGetLogPageCmdOpts
{
    uint32_t nsid;
    uint8_t* metaData;
    uint8_t* addr;
    uint32_t metaDataLen;
    uint32_t dataLen;   // bytes
    uint8_t lid;
    uint32_t lsp;       // 4 bits used
    uint32_t rae;
    uint64_t offset;    // bytes into the log
};

// Options of nvme_Get_Features and nvme_Set_Features.
struct nvmeFeaturesCmdOpt
{
    uint8_t* dataPtr;
    uint32_t dataLength;
    uint8_t sv;
    uint8_t sel;   // 0 current, 1 default, 2 saved, 3 capabilities
    uint8_t fid;
    uint32_t featSetGetValue;   // CDW11 in; completion dword 0 out of Get Features
    uint32_t nsid;
};

// Options of nvme_Format.
struct nvmeFormatCmdOpts
{
    uint32_t nsid;
    uint8_t lbaf;   // 0-15
    uint8_t mset;
    uint8_t pi;     // 0-7
    uint8_t pil;
    uint8_t ses;    // 0-7
};

// Sends one filled command. 6 when the direction contradicts the opcode's
// data-transfer bits or the pass-through type has no sender.
[[nodiscard]] opStatus nvme_Send_Command(tDevice* device, nvmeCmdCtx* cmd);

// Admin commands.
[[nodiscard]]
opStatus nvme_Abort_Command(tDevice* device, uint16_t commandIdentifier, uint16_t submissionQueueIdentifier);
[[nodiscard]]
opStatus nvme_Asynchronous_Event_Request(tDevice* device, uint8_t* logPageIdentifier, uint8_t* eventInformation,
                                         uint8_t* eventType);
[[nodiscard]] opStatus nvme_Device_Self_Test(tDevice* device, uint32_t nsid, uint8_t selfTestCode);
[[nodiscard]]
opStatus nvme_Security_Send(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                            uint8_t nvmeSpecific, uint8_t* data, uint32_t length);
[[nodiscard]]
opStatus nvme_Security_Receive(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                               uint8_t nvmeSpecific, uint8_t* data, uint32_t length);
// Length in bytes (NUMD = length / 4 - 1; 0 gives 6); timeout 0 means 30 s.
[[nodiscard]]
opStatus nvme_Firmware_Image_Dl(tDevice* device, uint32_t offset, uint32_t length, uint8_t* data,
                                bool firstSegment, bool lastSegment, uint32_t timeoutSeconds);
// Slot above 7: 6 before anything is printed or sent.
[[nodiscard]]
opStatus nvme_Firmware_Commit(tDevice* device, uint8_t commitAction, uint8_t firmwareSlot, uint32_t timeoutSeconds);
// Reads 4096 bytes into data.
[[nodiscard]] opStatus nvme_Identify(tDevice* device, uint8_t* data, uint32_t nsid, uint32_t cns);
[[nodiscard]] opStatus nvme_Get_Features(tDevice* device, nvmeFeaturesCmdOpt* options);
[[nodiscard]] opStatus nvme_Set_Features(tDevice* device, nvmeFeaturesCmdOpt* options);
[[nodiscard]]
opStatus nvme_Sanitize(tDevice* device, bool noDeallocateAfterSanitize, bool invertBetweenPasses,
                       uint8_t overwritePasses, bool allowUnrestrictedExit, uint8_t sanitizeAction,
                       uint32_t overwritePattern);
// A data length below 4 bytes gives 6 (its dword count would wrap).
[[nodiscard]] opStatus nvme_Get_Log_Page(tDevice* device, nvmeGetLogPageCmdOpts* options);
// LBAF above 15, PI or SES above 7: 6 before anything. Timeout 30 s.
[[nodiscard]] opStatus nvme_Format(tDevice* device, nvmeFormatCmdOpts* options);

// NVM commands (namespace from the device record).
[[nodiscard]] opStatus nvme_Flush(tDevice* device);
[[nodiscard]]
opStatus nvme_Write(tDevice* device, uint64_t lba, uint16_t numberOfLogicalBlocks, bool limitedRetry, bool fua,
                    uint8_t protectionInformation, uint8_t directiveType, uint8_t* data, uint32_t length);
[[nodiscard]]
opStatus nvme_Read(tDevice* device, uint64_t lba, uint16_t numberOfLogicalBlocks, bool limitedRetry, bool fua,
                   uint8_t protectionInformation, uint8_t* data, uint32_t length);
[[nodiscard]]
opStatus nvme_Compare(tDevice* device, uint64_t lba, uint16_t numberOfLogicalBlocks, bool limitedRetry, bool fua,
                      uint8_t protectionInformation, uint8_t* data, uint32_t length);
[[nodiscard]]
opStatus nvme_Verify(tDevice* device, uint64_t lba, bool limitedRetry, bool fua, uint8_t protectionInformation,
                     uint16_t numberOfLogicalBlocks);
[[nodiscard]] opStatus nvme_Write_Uncorrectable(tDevice* device, uint64_t lba, uint16_t numberOfLogicalBlocks);
[[nodiscard]]
opStatus nvme_Dataset_Management(tDevice* device, uint8_t numberOfRanges, bool deallocate, bool integralWrite,
                                 bool integralRead, uint8_t* data, uint32_t length);
// A length below 4 bytes gives 6.
[[nodiscard]]
opStatus nvme_Reservation_Report(tDevice* device, bool extendedDataStructure, uint8_t* data, uint32_t length);
[[nodiscard]]
opStatus nvme_Reservation_Register(tDevice* device, uint8_t changePersistThroughPowerLoss, bool ignoreExistingKey,
                                   uint8_t registerAction, uint8_t* data, uint32_t length);
[[nodiscard]]
opStatus nvme_Reservation_Acquire(tDevice* device, uint8_t reservationType, bool ignoreExistingKey,
                                  uint8_t acquireAction, uint8_t* data, uint32_t length);
[[nodiscard]]
opStatus nvme_Reservation_Release(tDevice* device, uint8_t reservationType, bool ignoreExistingKey,
                                  uint8_t releaseAction, uint8_t* data, uint32_t length);

// Fixed log pages: a null buffer or a length below the page's minimum gives
// 36 (UNKNOWN), nothing sent.
[[nodiscard]]
opStatus nvme_Get_SMART_Log_Page(tDevice* device, uint32_t nsid, uint8_t* data, uint32_t length);   // 02h, 512
[[nodiscard]]
opStatus nvme_Get_ERROR_Log_Page(tDevice* device, uint8_t* data, uint32_t length);                 // 01h, >= 64
[[nodiscard]]
opStatus nvme_Get_FWSLOTS_Log_Page(tDevice* device, uint8_t* data, uint32_t length);               // 03h, >= 512
[[nodiscard]]
opStatus nvme_Get_CmdSptEfft_Log_Page(tDevice* device, uint8_t* data, uint32_t length);            // 05h, >= 4096
[[nodiscard]]
opStatus nvme_Get_DevSelfTest_Log_Page(tDevice* device, uint8_t* data, uint32_t length);           // 06h, >= 564
// The maker's extended SMART log (C4h, 512 bytes) of the device's namespace.
[[nodiscard]] opStatus nvme_Read_Ext_Smt_Log(tDevice* device, uint8_t* data);

// The first 56 bytes of the controller's register space.
struct nvmeBarCtrlRegisters
{
    uint64_t cap;
    uint32_t vs;
    uint32_t intms;
    uint32_t intmc;
    uint32_t cc;
    uint32_t reserved;
    uint32_t csts;
    uint32_t nssr;
    uint32_t aqa;
    uint64_t asq;
    uint64_t acq;
};
static_assert(sizeof(nvmeBarCtrlRegisters) == 56);

// Reads the controller registers through the PCI BAR: 0, 7 when no page-size
// buffer can be had, or the status of the read.
[[nodiscard]] opStatus nvme_Read_Ctrl_Reg(tDevice* device, nvmeBarCtrlRegisters* registers);

// Controller reset and NVM subsystem reset, by pass-through type: the Linux
// driver, a bridge's own reset, 17 for bridges without one, 6 otherwise.
[[nodiscard]] opStatus nvme_Reset(tDevice* device);
[[nodiscard]] opStatus nvme_Subsystem_Reset(tDevice* device);
