// Command data that holds a secret (an ATA security password, the ATA device
// server password protocol's data) is never shown, whatever the verbosity.
// A command record says so with its holdsSecret flag; while such a command is
// on its way, the device is marked, so that every command sent on its behalf
// (a translation, a bridge's wrapping CDB, a RAID controller's fallback form)
// masks its data too. Every dump of command data asks here first.
#pragma once

#include <cstdint>

#include "device_record.h"

// The security protocol whose data is the ATA device server password (the
// SCSI-to-ATA translation of the ATA security commands).
inline constexpr uint8_t SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD = 0xEF;

// True for the security protocols whose data holds a password.
bool security_Protocol_Holds_Secret(uint8_t securityProtocol);

// Marks the device for the life of the scope when the record holds a secret.
class secretCommandScope
{
  public:
    secretCommandScope(tDevice* device, bool holdsSecret);
    ~secretCommandScope();
    secretCommandScope(const secretCommandScope&) = delete;
    secretCommandScope& operator=(const secretCommandScope&) = delete;

  private:
    tDevice* device;
};

// True while a command whose record holds a secret is on its way to the device.
bool command_Data_Is_Secret(const tDevice* device);

// A data dump of the send paths: the title on its line, then the bytes as a
// hex dump with the character column, or, while the device's command holds a
// secret, only how many bytes were held back; then an empty line.
void print_Command_Data(const tDevice* device, const char* title, const uint8_t* data, uint32_t length);
