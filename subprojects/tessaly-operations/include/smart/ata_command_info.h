// Words for the register images an ATA error log keeps: the command a
// logged command structure describes, and the status and error bits of a
// logged error. Pure text formatting: nothing is sent to a drive.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t ATA_COMMAND_INFO_MAX_LENGTH = 4096;
inline constexpr size_t ATA_ERROR_INFO_MAX_LENGTH = 4096;

// The command with its fields decoded by command family. FEATURE and COUNT
// carry bits 15:8 for 48-bit commands; LBA is bits 47:0 (a 28-bit log entry
// passes LBA high x 65536 + LBA mid x 256 + LBA low). Always terminated.
void get_Command_Info(uint8_t commandOpCode, uint16_t features, uint16_t count, uint64_t lba, uint8_t device,
                      char commandInfo[ATA_COMMAND_INFO_MAX_LENGTH]);

// "Status: ...\tError: ...\t<address>\tDevice: ..." for one logged error;
// the command code and command DEVICE are those of the command the error is
// reported for, LBA and error DEVICE those of the error structure.
void get_Error_Info(uint8_t commandOpCode, uint8_t commandDevice, uint8_t status, uint8_t error, uint64_t lba,
                    uint8_t errorDevice, char errorInfo[ATA_ERROR_INFO_MAX_LENGTH]);

// SET FEATURES (EFh) and the SET FEATURES subcommand of NCQ NON-DATA (63h,
// whose subcommand and value sit in FEATURE and COUNT bits 15:8); the name
// stands before every text ("Set Features" for EFh).
void get_Set_Features_Command_Info(const char* commandName, uint8_t commandOpCode, uint16_t features,
                                   uint16_t count, uint64_t lba, uint8_t device,
                                   char setFeaturesInfo[ATA_COMMAND_INFO_MAX_LENGTH]);

// The SATA feature control subcommands of SET FEATURES (10h enable, 90h disable).
void get_SATA_Feature_Control_Command_Info(const char* commandName, bool enable, uint8_t sataFeature, uint64_t lba,
                                           char sataFeatureInfo[ATA_COMMAND_INFO_MAX_LENGTH]);

// SMART (B0h): subcommand = FEATURE 7:0, COUNT 7:0, LBA 31:0 and DEVICE.
void get_SMART_Command_Info(uint8_t subcommand, uint8_t count, uint32_t lba, uint8_t device,
                            char smartInfo[ATA_COMMAND_INFO_MAX_LENGTH]);
