// Pass-through quirks by adapter identity: the table that sets the quirk
// flags of a device record from its adapter's USB, PCI or IEEE 1394 IDs
// before the first command reaches the drive.
#pragma once

#include "device_record.h"
#include "product_identity_data.h"

#include <span>

// True when the adapter is in the table and its row was applied
// (hacksSetByAdapterID is then set). An unlisted product of a brand's USB
// vendor gets the brand's default profile, but the answer stays false.
bool set_Passthrough_Hacks_By_Adapter_ID(tDevice* device);

// Applies one row to the record's quirks (and drive and media type where the row says).
void apply_Adapter_Quirk_Row(tDevice* device, const tAdapterQuirkRow& row);

// The rows of outside vendors' adapters.
std::span<const tAdapterQuirkRow> adapter_Quirk_Rows();
