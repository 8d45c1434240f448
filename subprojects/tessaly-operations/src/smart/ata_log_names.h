// Names of ATA log addresses, shared by the descriptions of the general
// purpose log commands and of the SMART log commands.
#pragma once

#include <cstddef>
#include <cstdint>

// The name of a log address, host-specific, vendor-specific and unknown
// addresses with their number; always terminated within size bytes.
void get_ATA_Log_Address_Name(uint8_t logAddress, char* name, size_t size);
