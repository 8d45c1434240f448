// SCSI command builders: one function per SCSI command the system sends.
//
// Every builder takes the device record first, lays its arguments into a
// zeroed CDB (multi-byte fields big-endian, reserved bytes and CONTROL zero),
// chooses the data phase, prints "Sending SCSI ..." at verbosity 2 and above,
// sends through scsi_Send_Cdb_Int with the device's own sense buffer, prints
// the function-return line at verbosity 2 and above and returns the send
// path's status unchanged. A zero allocation or parameter list length means no
// data phase, whatever buffer is passed. The caller's buffer must hold the
// data length the builder announces.
//
// Timeouts: unless a builder says otherwise, the larger of 15 s and the
// device's default timeout. "timeoutSeconds" arguments are handed on (0 means
// the device's default, at least 15 s).
//
// INQUIRY, MODE SENSE, LOG SENSE and REPORT SUPPORTED OPERATION CODES also
// learn from their own failures: they count successes and ILLEGAL REQUEST
// answers in the device record and set its SCSI quirk flags (NVPD, NMP, NMSP,
// MP6, NLP, NLPS, NRSUPOP, ...), which callers read before asking again.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

// Page control of MODE SENSE and LOG SENSE (bits 7-6 of byte 2).
enum eScsiPageControl : uint8_t
{
    MPC_CURRENT_VALUES = 0,
    MPC_CHANGABLE_VALUES = 1,
    MPC_DEFAULT_VALUES = 2,
    MPC_SAVED_VALUES = 3,
};
enum eScsiLogPageControl : uint8_t
{
    LPC_THRESHOLD_VALUES = 0,
    LPC_CUMULATIVE_VALUES = 1,
    LPC_DEFAULT_THRESHOLD_VALUES = 2,
    LPC_DEFAULT_CUMULATIVE_VALUES = 3,
};

// Longest CDB usage data an operation-code answer can carry.
inline constexpr uint32_t CDB_LEN_MAX = 260;

// Question and answer of is_SCSI_Operation_Code_Supported.
struct scsiOperationCodeInfoRequest
{
    uint8_t operationCode;        // in
    uint8_t serviceActionValid;   // in; may be changed by the retry
    uint16_t serviceAction;       // in
    uint8_t replyBits6To5;        // out: bits 6-5 of byte 1 of the one-command answer
    uint8_t opCodeOnly;           // out: the answer covers the opcode without its service action
    uint16_t cdbUsageDataLength;  // out
    uint8_t cdbUsageData[CDB_LEN_MAX];   // out
};

// ---------------------------------------------------------------------------
// General builders
// ---------------------------------------------------------------------------
// REQUEST SENSE: allocation length min(length, 252), data in of length bytes.
// A null buffer returns 6 after the sending line, nothing sent.
[[nodiscard]] opStatus scsi_Request_Sense_Cmd(tDevice* device, bool descriptorFormat, uint8_t* buffer, uint16_t length);
[[nodiscard]] opStatus scsi_Read_Capacity_10(tDevice* device, uint8_t* buffer, uint16_t length);
[[nodiscard]] opStatus scsi_Read_Capacity_16(tDevice* device, uint8_t* buffer, uint32_t allocationLength);
[[nodiscard]]
opStatus scsi_Send_Diagnostic(tDevice* device, uint8_t selfTestCode, bool pageFormat, bool selfTest,
                              bool deviceOffline, bool unitOffline, uint16_t parameterListLength, uint8_t* data,
                              uint16_t dataLength, uint32_t timeoutSeconds);
[[nodiscard]]
opStatus scsi_Receive_Diagnostic_Results(tDevice* device, bool pageCodeValid, uint8_t pageCode,
                                         uint16_t allocationLength, uint8_t* buffer, uint32_t timeoutSeconds);
[[nodiscard]]
opStatus scsi_Read_Buffer(tDevice* device, uint8_t mode, uint8_t bufferID, uint32_t bufferOffset,
                          uint32_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Read_Buffer_16(tDevice* device, uint8_t mode, uint8_t modeSpecific, uint8_t bufferID,
                             uint64_t bufferOffset, uint32_t allocationLength, uint8_t* buffer);
// Timeout 0 means 30 s (raised to the device's default when that is larger).
[[nodiscard]]
opStatus scsi_Write_Buffer(tDevice* device, uint8_t mode, uint8_t modeSpecific, uint8_t bufferID,
                           uint32_t bufferOffset, uint32_t parameterListLength, uint8_t* data, bool firstSegment,
                           bool lastSegment, uint32_t timeoutSeconds);
// With INC_512 the data length is allocation length x 512; a product that
// does not fit 32 bits returns 6, nothing sent.
[[nodiscard]]
opStatus scsi_Security_Protocol_In(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                                   bool inc512, uint32_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Security_Protocol_Out(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                                    bool inc512, uint32_t transferLength, uint8_t* data, uint32_t timeoutSeconds);
// Timeout: the device's default, at least 30 s.
[[nodiscard]]
opStatus scsi_Start_Stop_Unit(tDevice* device, bool immediate, uint8_t powerConditionModifier,
                              uint8_t powerCondition, bool noFlush, bool loadEject, bool start);
[[nodiscard]] opStatus scsi_Prevent_Allow_Medium_Removal(tDevice* device, uint8_t prevent);
[[nodiscard]] opStatus scsi_Rezero_Unit(tDevice* device);
[[nodiscard]]
opStatus scsi_Read_Defect_Data_10(tDevice* device, bool requestPList, bool requestGList, uint8_t defectListFormat,
                                  uint16_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Read_Defect_Data_12(tDevice* device, bool requestPList, bool requestGList, uint8_t defectListFormat,
                                  uint32_t addressDescriptorIndex, uint32_t allocationLength, uint8_t* buffer);
// No data: 6 at once, nothing printed or sent.
[[nodiscard]]
opStatus scsi_Reassign_Blocks(tDevice* device, bool longLBA, bool longList, uint32_t dataLength, uint8_t* data);
[[nodiscard]]
opStatus scsi_Persistent_Reserve_In(tDevice* device, uint8_t serviceAction, uint16_t allocationLength,
                                    uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Persistent_Reserve_Out(tDevice* device, uint8_t serviceAction, uint8_t scope, uint8_t type,
                                     uint32_t parameterListLength, uint8_t* data);
[[nodiscard]]
opStatus scsi_Mode_Select_6(tDevice* device, uint8_t parameterListLength, bool pageFormat, bool savePages,
                            bool revertToDefaults, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Mode_Select_10(tDevice* device, uint16_t parameterListLength, bool pageFormat, bool savePages,
                             bool revertToDefaults, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Log_Select_Cmd(tDevice* device, bool parameterCodeReset, bool saveParameters, uint8_t pageControl,
                             uint8_t pageCode, uint8_t subpageCode, uint16_t parameterListLength, uint8_t* data,
                             uint32_t dataLength);

// ---------------------------------------------------------------------------
// Capability probing (with quirk learning)
// ---------------------------------------------------------------------------
// A successful standard INQUIRY with data also refreshes the device record's
// inquiry copy (96 bytes) and SCSI version.
[[nodiscard]]
opStatus scsi_Inquiry(tDevice* device, uint8_t* buffer, uint32_t dataLength, uint8_t pageCode, bool evpd,
                      bool cmdDt);
[[nodiscard]]
opStatus scsi_Mode_Sense_6(tDevice* device, uint8_t pageCode, uint8_t allocationLength, uint8_t subpageCode,
                           bool disableBlockDescriptors, uint8_t pageControl, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Mode_Sense_10(tDevice* device, uint8_t pageCode, uint16_t allocationLength, uint8_t subpageCode,
                            bool disableBlockDescriptors, bool longLBAAccepted, uint8_t pageControl,
                            uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Log_Sense_Cmd(tDevice* device, bool saveParameters, uint8_t pageControl, uint8_t pageCode,
                            uint8_t subpageCode, uint16_t parameterPointer, uint8_t* buffer,
                            uint16_t allocationLength);
[[nodiscard]]
opStatus scsi_Report_Supported_Operation_Codes(tDevice* device, bool returnCommandTimeouts,
                                               uint8_t reportingOptions, uint8_t requestedOperationCode,
                                               uint16_t requestedServiceAction, uint32_t allocationLength,
                                               uint8_t* buffer);

// Whether the device supports an operation code: the SUPPORT field (0-7) of
// the answer; 1 when an INQUIRY CmdDt question fails; 0 when no reply buffer
// can be had; -1 when the question cannot be answered (no device or request, a
// service action the CmdDt form cannot carry, REPORT SUPPORTED OPERATION
// CODES refused, or a device on which INQUIRY CmdDt was found not to work).
int is_SCSI_Operation_Code_Supported(tDevice* device, scsiOperationCodeInfoRequest* request);

// The SCSI version the device record keeps for an INQUIRY VERSION byte.
uint8_t scsi_Version_From_Inquiry_Version(uint8_t versionByte);

// ---------------------------------------------------------------------------
// Read, write and verify
// ---------------------------------------------------------------------------
// READ(6)/WRITE(6): transfer length 0 means 256 blocks; without a buffer it is
// refused with 6, nothing sent.
[[nodiscard]]
opStatus scsi_Read_6(tDevice* device, uint32_t lba, uint8_t transferLength, uint8_t* buffer, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Read_10(tDevice* device, uint8_t rdProtect, bool dpo, bool fua, bool rarc, uint32_t lba,
                      uint8_t groupNumber, uint16_t transferLength, uint8_t* buffer, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Read_12(tDevice* device, uint8_t rdProtect, bool dpo, bool fua, bool rarc, uint32_t lba,
                      uint8_t groupNumber, uint32_t transferLength, uint8_t* buffer, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Read_16(tDevice* device, uint8_t rdProtect, bool dpo, bool fua, bool rarc, uint64_t lba,
                      uint8_t groupNumber, uint32_t transferLength, uint8_t* buffer, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Read_32(tDevice* device, uint8_t rdProtect, bool dpo, bool fua, bool rarc, uint64_t lba,
                      uint8_t groupNumber, uint32_t transferLength, uint8_t* buffer,
                      uint32_t expectedInitialReferenceTag, uint16_t expectedApplicationTag,
                      uint16_t applicationTagMask, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_6(tDevice* device, uint32_t lba, uint8_t transferLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_10(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint32_t lba, uint8_t groupNumber,
                       uint16_t transferLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_12(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint32_t lba, uint8_t groupNumber,
                       uint32_t transferLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_16(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint64_t lba, uint8_t groupNumber,
                       uint32_t transferLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_32(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint64_t lba, uint8_t groupNumber,
                       uint32_t transferLength, uint8_t* data, uint32_t expectedInitialReferenceTag,
                       uint16_t expectedApplicationTag, uint16_t applicationTagMask, uint32_t dataLength);
// VERIFY: data out only when BYTCHK bit 0 is set and the length is not 0.
[[nodiscard]]
opStatus scsi_Verify_10(tDevice* device, uint8_t vrProtect, bool dpo, uint8_t byteCheck, uint32_t lba,
                        uint8_t groupNumber, uint16_t verificationLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Verify_12(tDevice* device, uint8_t vrProtect, bool dpo, uint8_t byteCheck, uint32_t lba,
                        uint8_t groupNumber, uint32_t verificationLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Verify_16(tDevice* device, uint8_t vrProtect, bool dpo, uint8_t byteCheck, uint64_t lba,
                        uint8_t groupNumber, uint32_t verificationLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Verify_32(tDevice* device, uint8_t vrProtect, bool dpo, uint8_t byteCheck, uint64_t lba,
                        uint8_t groupNumber, uint32_t verificationLength, uint8_t* data, uint32_t dataLength,
                        uint32_t expectedInitialReferenceTag, uint16_t expectedApplicationTag,
                        uint16_t applicationTagMask);
// WRITE AND VERIFY: data out whenever the data length is not 0.
[[nodiscard]]
opStatus scsi_Write_And_Verify_10(tDevice* device, uint8_t wrProtect, bool dpo, uint8_t byteCheck, uint32_t lba,
                                  uint8_t groupNumber, uint16_t transferLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_And_Verify_12(tDevice* device, uint8_t wrProtect, bool dpo, uint8_t byteCheck, uint32_t lba,
                                  uint8_t groupNumber, uint32_t transferLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_And_Verify_16(tDevice* device, uint8_t wrProtect, bool dpo, uint8_t byteCheck, uint64_t lba,
                                  uint8_t groupNumber, uint32_t transferLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_And_Verify_32(tDevice* device, uint8_t wrProtect, bool dpo, uint8_t byteCheck, uint64_t lba,
                                  uint8_t groupNumber, uint32_t transferLength, uint8_t* data,
                                  uint32_t expectedInitialReferenceTag, uint16_t expectedApplicationTag,
                                  uint16_t applicationTagMask, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_ORWrite_16(tDevice* device, uint8_t orProtect, bool dpo, bool fua, uint64_t lba,
                         uint32_t transferLength, uint8_t groupNumber, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_ORWrite_32(tDevice* device, uint8_t bmop, uint8_t previousGenerationProcessing, uint8_t groupNumber,
                         uint8_t orProtect, bool dpo, bool fua, uint64_t lba, uint32_t expectedORWgeneration,
                         uint32_t newORWgeneration, uint32_t transferLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Compare_And_Write(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint64_t lba,
                                uint8_t numberOfLogicalBlocks, uint8_t groupNumber, uint8_t* data,
                                uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Read_Long_10(tDevice* device, bool physicalBlock, bool correct, uint32_t lba,
                           uint16_t byteTransferLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Read_Long_16(tDevice* device, bool physicalBlock, bool correct, uint64_t lba,
                           uint16_t byteTransferLength, uint8_t* buffer);
// WRITE LONG without data sends the CDB alone (the WR_UNCOR form).
[[nodiscard]]
opStatus scsi_Write_Long_10(tDevice* device, bool correctionDisabled, bool writeUncorrectable, bool physicalBlock,
                            uint32_t lba, uint16_t byteTransferLength, uint8_t* data);
[[nodiscard]]
opStatus scsi_Write_Long_16(tDevice* device, bool correctionDisabled, bool writeUncorrectable, bool physicalBlock,
                            uint64_t lba, uint16_t byteTransferLength, uint8_t* data);
// WRITE SAME: no time limit. Without data (and without NDOB): 6, nothing sent.
[[nodiscard]]
opStatus scsi_Write_Same_10(tDevice* device, uint8_t wrProtect, bool anchor, bool unmap, uint32_t lba,
                            uint8_t groupNumber, uint16_t numberOfLogicalBlocks, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_Same_16(tDevice* device, uint8_t wrProtect, bool anchor, bool unmap, bool noDataOutBuffer,
                            uint64_t lba, uint8_t groupNumber, uint32_t numberOfLogicalBlocks, uint8_t* data,
                            uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Write_Same_32(tDevice* device, uint8_t wrProtect, bool anchor, bool unmap, bool noDataOutBuffer,
                            uint64_t lba, uint8_t groupNumber, uint32_t numberOfLogicalBlocks, uint8_t* data,
                            uint32_t expectedInitialReferenceTag, uint16_t expectedApplicationTag,
                            uint16_t applicationTagMask, uint32_t dataLength);
// XPWRITE: the data length is transfer length x logical block size; a length
// that does not fit 32 bits returns 6.
[[nodiscard]]
opStatus scsi_XPWrite_10(tDevice* device, bool dpo, bool fua, bool xorPinfo, uint32_t lba, uint8_t groupNumber,
                         uint16_t transferLength, uint8_t* data);
[[nodiscard]]
opStatus scsi_XPWrite_32(tDevice* device, bool dpo, bool fua, bool xorPinfo, uint64_t lba, uint8_t groupNumber,
                         uint32_t transferLength, uint8_t* data);
[[nodiscard]]
opStatus scsi_Pre_Fetch_10(tDevice* device, bool immediate, uint32_t lba, uint8_t groupNumber,
                           uint16_t prefetchLength);
[[nodiscard]]
opStatus scsi_Pre_Fetch_16(tDevice* device, bool immediate, uint64_t lba, uint8_t groupNumber,
                           uint32_t prefetchLength);
[[nodiscard]]
opStatus scsi_Synchronize_Cache_10(tDevice* device, bool immediate, uint32_t lba, uint8_t groupNumber,
                                   uint16_t numberOfLogicalBlocks);
[[nodiscard]]
opStatus scsi_Synchronize_Cache_16(tDevice* device, bool immediate, uint64_t lba, uint8_t groupNumber,
                                   uint32_t numberOfLogicalBlocks);
[[nodiscard]]
opStatus scsi_Unmap(tDevice* device, bool anchor, uint8_t groupNumber, uint16_t parameterListLength, uint8_t* data);
[[nodiscard]]
opStatus scsi_Get_LBA_Status(tDevice* device, uint64_t startingLBA, uint32_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Report_Referrals(tDevice* device, uint64_t lba, uint32_t allocationLength, bool oneSegment,
                               uint8_t* buffer);

// ---------------------------------------------------------------------------
// Zoned-block and physical-element commands
// ---------------------------------------------------------------------------
enum eZoneManagementOutServiceAction : uint8_t
{
    ZM_ACTION_CLOSE_ZONE = 0x01,
    ZM_ACTION_FINISH_ZONE = 0x02,
    ZM_ACTION_OPEN_ZONE = 0x03,
    ZM_ACTION_RESET_WRITE_POINTERS = 0x04,
    ZM_ACTION_SEQUENTIALIZE_ZONE = 0x05,
};
enum eZoneManagementInServiceAction : uint8_t
{
    ZM_ACTION_REPORT_ZONES = 0x00,
    ZM_ACTION_REPORT_REALMS = 0x06,
    ZM_ACTION_REPORT_ZONE_DOMAINS = 0x07,
    ZM_ACTION_ZONE_ACTIVATE = 0x08,
    ZM_ACTION_ZONE_QUERY = 0x09,
};
// A service action outside 01h-05h returns 6, nothing printed or sent.
[[nodiscard]]
opStatus scsi_Zone_Management_Out(tDevice* device, uint8_t serviceAction, uint64_t zoneID, uint16_t zoneCount,
                                  bool all, uint16_t bytes10To11, uint8_t byte1HighBits, uint8_t byte14OtherBits);
[[nodiscard]] opStatus scsi_Close_Zone(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus scsi_Finish_Zone(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus scsi_Open_Zone(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus scsi_Reset_Write_Pointers(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
[[nodiscard]] opStatus scsi_Sequentialize_Zone(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount);
// A service action other than 00h, 06h or 07h returns 6.
[[nodiscard]]
opStatus scsi_Zone_Management_In_Report(tDevice* device, uint8_t serviceAction, uint8_t byte1HighBits,
                                        uint64_t startLBA, bool partial, uint8_t reportingOptions,
                                        uint32_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Report_Zones(tDevice* device, uint8_t reportingOptions, bool partial, uint32_t allocationLength,
                           uint64_t zoneStartLBA, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Report_Realms(tDevice* device, uint8_t reportingOptions, uint32_t allocationLength,
                            uint64_t startingLBA, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Report_Zone_Domains(tDevice* device, uint8_t reportingOptions, uint32_t allocationLength,
                                  uint64_t startingLBA, uint8_t* buffer);
// A service action other than 08h or 09h returns 6.
[[nodiscard]]
opStatus scsi_Zone_Management_In(tDevice* device, uint8_t serviceAction, bool all, uint64_t zoneID,
                                 uint16_t numberOfZones, uint8_t otherZoneDomainID, uint16_t allocationLength,
                                 uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Zone_Activate(tDevice* device, bool all, uint64_t zoneID, uint16_t numberOfZones,
                            uint8_t otherZoneDomainID, uint16_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Zone_Query(tDevice* device, bool all, uint64_t zoneID, uint16_t numberOfZones,
                         uint8_t otherZoneDomainID, uint16_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Get_Physical_Element_Status(tDevice* device, uint32_t startingElement, uint32_t allocationLength,
                                          uint8_t filter, uint8_t reportType, uint8_t* buffer);
// The element-changing commands ask for no time limit.
[[nodiscard]]
opStatus scsi_Remove_And_Truncate(tDevice* device, uint64_t requestedCapacity, uint32_t elementIdentifier);
[[nodiscard]] opStatus scsi_Remove_Element_And_Modify_Zones(tDevice* device, uint32_t elementIdentifier);
[[nodiscard]] opStatus scsi_Restore_Elements_And_Rebuild(tDevice* device);

// ---------------------------------------------------------------------------
// Sanitize, format and maintenance
// ---------------------------------------------------------------------------
enum eScsiSanitizeServiceAction : uint8_t
{
    SCSI_SANITIZE_OVERWRITE = 0x01,
    SCSI_SANITIZE_BLOCK_ERASE = 0x02,
    SCSI_SANITIZE_CRYPTOGRAPHIC_ERASE = 0x03,
    SCSI_SANITIZE_EXIT_FAILURE_MODE = 0x1F,
};
[[nodiscard]]
opStatus scsi_Sanitize_Cmd(tDevice* device, uint8_t serviceAction, bool immediate, bool znr, bool ause,
                           uint16_t parameterListLength, uint8_t* data);
// Refused with 6 (nothing sent) for a pattern length without a pattern or one
// longer than the logical block.
[[nodiscard]]
opStatus scsi_Sanitize_Overwrite(tDevice* device, bool ause, bool znr, bool immediate, bool invertBetweenPasses,
                                 uint8_t test, uint8_t overwriteCount, const uint8_t* pattern,
                                 uint16_t patternLength);
[[nodiscard]] opStatus scsi_Sanitize_Block_Erase(tDevice* device, bool ause, bool immediate, bool znr);
[[nodiscard]] opStatus scsi_Sanitize_Crypto_Erase(tDevice* device, bool ause, bool immediate, bool znr);
[[nodiscard]] opStatus scsi_Sanitize_Exit_Failure_Mode(tDevice* device);
// FMTDATA without data returns 6 after the sending line, nothing sent.
[[nodiscard]]
opStatus scsi_Format_Unit(tDevice* device, uint8_t fmtpinfo, bool longList, bool formatData, bool completeList,
                          uint8_t defectListFormat, uint8_t vendorSpecific, uint8_t* data, uint32_t dataLength,
                          uint8_t ffmt, uint32_t timeoutSeconds);
[[nodiscard]]
opStatus scsi_Format_With_Preset(tDevice* device, bool immediate, bool formatMaxLBA, uint32_t presetID,
                                 uint32_t timeoutSeconds);
[[nodiscard]]
opStatus scsi_Report_Luns(tDevice* device, uint8_t selectReport, uint32_t allocationLength, uint8_t* buffer);
[[nodiscard]] opStatus scsi_Report_Aliases(tDevice* device, uint32_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Report_Priority(tDevice* device, uint8_t priorityReported, uint32_t allocationLength,
                              uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Set_Priority(tDevice* device, uint8_t itlNexusToSet, uint32_t parameterListLength, uint8_t* data,
                           uint32_t dataLength);
// The reply lands in the caller's buffer of allocationLength bytes.
[[nodiscard]]
opStatus scsi_Report_Identifying_Information(tDevice* device, uint16_t restricted, uint32_t allocationLength,
                                             uint8_t identifyingInformationType, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Set_Identifying_Information(tDevice* device, uint16_t restricted, uint32_t parameterListLength,
                                          uint8_t identifyingInformationType, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Report_Supported_Task_Management_Functions(tDevice* device, bool repd, uint32_t allocationLength,
                                                         uint8_t* buffer);
[[nodiscard]] opStatus scsi_Report_Timestamp(tDevice* device, uint32_t allocationLength, uint8_t* buffer);
[[nodiscard]] opStatus scsi_Set_Timestamp(tDevice* device, uint32_t parameterListLength, uint8_t* data);
[[nodiscard]]
opStatus scsi_Remove_I_T_Nexus(tDevice* device, uint32_t parameterListLength, uint8_t* data, uint32_t dataLength);
[[nodiscard]]
opStatus scsi_Set_Target_Port_Groups(tDevice* device, uint32_t parameterListLength, uint8_t* data,
                                     uint32_t dataLength);
[[nodiscard]] opStatus scsi_Read_Media_Serial_Number(tDevice* device, uint32_t allocationLength, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Read_Attribute(tDevice* device, uint8_t serviceAction, uint32_t restricted,
                             uint8_t logicalVolumeNumber, uint8_t partitionNumber, uint16_t firstAttributeIdentifier,
                             uint32_t allocationLength, bool cache, uint8_t* buffer);
[[nodiscard]]
opStatus scsi_Write_Attribute(tDevice* device, bool writeThroughCache, uint32_t restricted,
                              uint8_t logicalVolumeNumber, uint8_t partitionNumber, uint32_t parameterListLength,
                              uint8_t* data);
