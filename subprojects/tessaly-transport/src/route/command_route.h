// The route tables: which sender carries a SCSI CDB (by the device's
// interface type), an ATA command or an NVMe command (by its pass-through
// type). Each way is one row of a table in command_route.cpp; a type the build
// cannot serve has an explicit refusal row, and a value with no row at all is
// refused too. A new sender (a translator, a legacy bridge, a RAID driver) is
// a new row. The tables sit above every sender they name: the command sets and
// the senders reach them only through the send entry (command_send.h), which
// this folder implements.
#pragma once

#include <cstdint>

#include "command_send.h"
#include "device_record.h"

// What a route table says of one type value, for the tests that walk them.
enum class eRouteKind : uint8_t
{
    NO_ROW,   // the value has no row
    SENDER,   // a row with a sender
    REFUSED,  // an explicit refusal row
};
struct routeAnswer
{
    eRouteKind kind;
    opStatus refusal;  // the status of a refusal row
};
routeAnswer scsi_Route_For(eInterfaceType type);
routeAnswer ata_Route_For(ePassthroughType type);
routeAnswer nvme_Route_For(ePassthroughType type);
routeAnswer nvme_Reset_Route_For(ePassthroughType type);
