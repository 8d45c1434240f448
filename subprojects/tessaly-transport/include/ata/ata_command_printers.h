// The printers of an ATA command in flight and of the registers it returned.
#pragma once

#include "ata_passthrough.h"

struct tDevice;

// The record of an outgoing command and the registers it returned.
void print_ATA_Passthrough_Command(const ataPassthroughCommand* command);
void print_ATA_Return_Registers(const ataPassthroughCommand* command, const tDevice* device);
