// The one way an ATA builder sends its command: the sending line before and
// the status line after, both at verbosity 2 and above.
#pragma once

#include <string>
#include <string_view>

#include "ata_passthrough.h"
#include "device_record.h"
#include "op_status.h"

// Prints the sending line (when not empty; a newline is added when it has
// none), sends by the device's pass-through type, then prints the status under
// the label (when given).
[[nodiscard]]
opStatus send_ATA_Announced(tDevice* device, ataPassthroughCommand& command, std::string_view sendingLine,
                            const char* label);

// The same for a command whose data is a secret (a password): the record is
// marked, so no send path shows the data, whatever the verbosity; the command
// record, CDB, sense data and registers still print at verbosity 3 and above.
[[nodiscard]] opStatus send_ATA_Announced_Secret(tDevice* device, ataPassthroughCommand& command, std::string_view sendingLine,
                                   const char* label);

// A formatted sending line (at most 159 characters).
std::string ata_Sending_Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
