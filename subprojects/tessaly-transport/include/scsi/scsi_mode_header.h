// Readers of the mode parameter header and the first block descriptor of a
// MODE SENSE (6) or (10) answer. Every output pointer is optional.
#pragma once

#include <cstdint>

constexpr uint32_t MODE_PARAMETER_HEADER_6_LEN = 4;
constexpr uint32_t MODE_PARAMETER_HEADER_10_LEN = 8;
constexpr uint32_t SHORT_LBA_BLOCK_DESCRIPTOR_LEN = 8;
constexpr uint32_t LONG_LBA_BLOCK_DESCRIPTOR_LEN = 16;

// Nothing is written when the buffer is null or shorter than the header.
void get_Mode_Parameter_Header_6(const uint8_t* buffer, uint32_t length, uint8_t* modeDataLength,
                                 uint8_t* mediumType, uint8_t* deviceSpecificParameter,
                                 uint8_t* blockDescriptorLength);
void get_Mode_Parameter_Header_10(const uint8_t* buffer, uint32_t length, uint16_t* modeDataLength,
                                  uint8_t* mediumType, uint8_t* deviceSpecificParameter, bool* longLBA,
                                  uint16_t* blockDescriptorLength);

// Nothing is written when the descriptor is null or shorter than its form.
void get_General_Block_Descriptor(const uint8_t* descriptor, uint32_t length, uint8_t* densityCode,
                                  uint32_t* numberOfBlocks, uint32_t* blockLength);
void get_Short_LBA_Block_Descriptor(const uint8_t* descriptor, uint32_t length, uint32_t* numberOfBlocks,
                                    uint32_t* blockLength);
void get_Long_LBA_Block_Descriptor(const uint8_t* descriptor, uint32_t length, uint64_t* numberOfBlocks,
                                   uint64_t* blockLength);

// The header and, when one follows, the first block descriptor.
void get_Mode_Header_And_Block_Descriptor(bool isSixByteHeader, const uint8_t* buffer, uint32_t length,
                                          uint16_t* modeDataLength, uint8_t* mediumType,
                                          uint8_t* deviceSpecificParameter, bool* longLBA,
                                          uint16_t* blockDescriptorLength, uint64_t* numberOfBlocks,
                                          uint64_t* blockLength);
