// Zoned-block (ZONE MANAGEMENT OUT / IN) and physical-element builders.
#include "scsi_cmds.h"

#include "scsi_cmd_builder.h"
#include "scsi_opcodes.h"

using namespace scsi_builder;

namespace
{
// Builds 16-byte CDBs for zone management and physical-element commands and hands them to
// send_Command, whose status goes back to the caller unchanged. The single-action zone functions
// meet in zone_Action and the report functions in zone_Report, so the byte layout of either group
// is set in one place. The entry points that take a free service action check it first and return
// STATUS_BAD_PARAMETER before a CDB is built. Commands that remove or restore physical elements go
// through send_Element_Change, which gives them their own timeout. Nothing is kept between calls.
constexpr tCommandText ZONE_OUT_TEXT{"Sending SCSI Zone Management Out", "Zone Management Out"};
constexpr tCommandText ZONE_IN_TEXT{"Sending SCSI Zone Management In", "Zone Management In"};

// The per-action forms: with ALL only the action and the ALL bit, without it
// the zone ID and zone count.
[[nodiscard]]
opStatus zone_Action(tDevice* device, uint8_t serviceAction, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    tCdb cdb(16, SCSI_ZBC_OUT);
    cdb.set(1, serviceAction);
    if (all)
    {
        cdb.set(14, 0x01);
    }
    else
    {
        // The zone ID fills bytes 2 to 9 and the count bytes 12 and 13. A caller's values for both
        // are dropped without an error when all is true.
        cdb.put(2, zoneID, 8).put(12, zoneCount, 2);
    }
    return send_Command(device, ZONE_OUT_TEXT, cdb, NO_DATA);
}

// serviceAction is written as the whole of byte 1, so a caller may already have merged other bits
// into it. In byte 14 partial takes bit 7 and the options keep only their low six bits: partial
// with options 0x11 gives 0x91, and options 0x51 give the same byte because 0x40 is masked off.
tCdb zone_Report_Cdb(uint8_t serviceAction, uint64_t startLBA, bool partial, uint8_t reportingOptions,
                     uint32_t allocationLength)
{
    tCdb cdb(16, SCSI_ZBC_IN);
    cdb.set(1, serviceAction)
        .put(2, startLBA, 8)
        .put(10, allocationLength, 4)
        .set(14, static_cast<uint8_t>(bit(partial, 7) | (reportingOptions & 0x3F)));
    return cdb;
}

// The buffer must hold allocationLength bytes, since the same number goes into the CDB and into
// the transfer description. It is passed on as data-in even when it is 0, while activate and query
// use data_In_When.
[[nodiscard]]
opStatus zone_Report(tDevice* device, uint8_t serviceAction, uint64_t startLBA, bool partial,
                     uint8_t reportingOptions, uint32_t allocationLength, uint8_t* buffer)
{
    return send_Command(device, ZONE_IN_TEXT,
                        zone_Report_Cdb(serviceAction, startLBA, partial, reportingOptions, allocationLength),
                        {XFER_DATA_IN, buffer, allocationLength});
}

// Common route for the commands that change which elements are in use. They move no data and pass
// timeout_Without_Limit(), whereas the other commands here leave the timeout argument out.
[[nodiscard]] opStatus send_Element_Change(tDevice* device, const tCommandText& text, const tCdb& cdb)
{
    return send_Command(device, text, cdb, NO_DATA, timeout_Without_Limit());
}
} // namespace

// The free form of the zone actions. Unlike zone_Action it sends the zone ID and count even when
// all is set, and lets the caller fill bytes the named functions leave alone.
[[nodiscard]]
opStatus scsi_Zone_Management_Out(tDevice* device, uint8_t serviceAction, uint64_t zoneID, uint16_t zoneCount,
                                  bool all, uint16_t bytes10To11, uint8_t byte1HighBits, uint8_t byte14OtherBits)
{
    // This is a range test with both ends included, so it depends on the numeric order of the
    // constants. A value between the two is passed on as it is.
    if (serviceAction < ZM_ACTION_CLOSE_ZONE || serviceAction > ZM_ACTION_SEQUENTIALIZE_ZONE)
    {
        return STATUS_BAD_PARAMETER;
    }
    tCdb cdb(16, SCSI_ZBC_OUT);
    // The masks stop the caller's extra bits from overwriting the named fields. Action 0x03 with
    // byte1HighBits 0xFF gives 0xE3, and byte14OtherBits 0xFF with all false gives 0xFE, so bit 0
    // follows all alone.
    cdb.set(1, static_cast<uint8_t>(serviceAction | (byte1HighBits & 0xE0)))
        .put(2, zoneID, 8)
        .put(10, bytes10To11, 2)
        .put(12, zoneCount, 2)
        .set(14, static_cast<uint8_t>((byte14OtherBits & 0xFE) | bit(all, 0)));
    return send_Command(device, ZONE_OUT_TEXT, cdb, NO_DATA);
}

// zoneID and zoneCount count only when all is false. The same holds for the finish, open, reset
// and sequentialize functions that follow.
[[nodiscard]] opStatus scsi_Close_Zone(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ZM_ACTION_CLOSE_ZONE, all, zoneID, zoneCount);
}

[[nodiscard]] opStatus scsi_Finish_Zone(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ZM_ACTION_FINISH_ZONE, all, zoneID, zoneCount);
}

[[nodiscard]] opStatus scsi_Open_Zone(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ZM_ACTION_OPEN_ZONE, all, zoneID, zoneCount);
}

// A reset gives up the data written in the zones it reaches, and with all set the zoneID does not
// narrow it.
[[nodiscard]] opStatus scsi_Reset_Write_Pointers(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ZM_ACTION_RESET_WRITE_POINTERS, all, zoneID, zoneCount);
}

[[nodiscard]] opStatus scsi_Sequentialize_Zone(tDevice* device, bool all, uint64_t zoneID, uint16_t zoneCount)
{
    return zone_Action(device, ZM_ACTION_SEQUENTIALIZE_ZONE, all, zoneID, zoneCount);
}

[[nodiscard]]
opStatus scsi_Zone_Management_In_Report(tDevice* device, uint8_t serviceAction, uint8_t byte1HighBits,
                                        uint64_t startLBA, bool partial, uint8_t reportingOptions,
                                        uint32_t allocationLength, uint8_t* buffer)
{
    // Only the report actions share this layout, with a four-byte allocation length in bytes 10 to
    // 13. Activate and query use those bytes for a zone count and a two-byte length, so they are
    // refused here and belong to scsi_Zone_Management_In.
    if (serviceAction != ZM_ACTION_REPORT_ZONES && serviceAction != ZM_ACTION_REPORT_REALMS &&
        serviceAction != ZM_ACTION_REPORT_ZONE_DOMAINS)
    {
        return STATUS_BAD_PARAMETER;
    }
    return zone_Report(device, static_cast<uint8_t>(serviceAction | (byte1HighBits & 0xE0)), startLBA, partial,
                       reportingOptions, allocationLength, buffer);
}

[[nodiscard]]
opStatus scsi_Report_Zones(tDevice* device, uint8_t reportingOptions, bool partial, uint32_t allocationLength,
                           uint64_t zoneStartLBA, uint8_t* buffer)
{
    return zone_Report(device, ZM_ACTION_REPORT_ZONES, zoneStartLBA, partial, reportingOptions, allocationLength,
                       buffer);
}

// There is no partial argument: bit 7 of byte 14 is sent clear, as it is for zone domains.
[[nodiscard]]
opStatus scsi_Report_Realms(tDevice* device, uint8_t reportingOptions, uint32_t allocationLength,
                            uint64_t startingLBA, uint8_t* buffer)
{
    return zone_Report(device, ZM_ACTION_REPORT_REALMS, startingLBA, false, reportingOptions, allocationLength,
                       buffer);
}

[[nodiscard]]
opStatus scsi_Report_Zone_Domains(tDevice* device, uint8_t reportingOptions, uint32_t allocationLength,
                                  uint64_t startingLBA, uint8_t* buffer)
{
    return zone_Report(device, ZM_ACTION_REPORT_ZONE_DOMAINS, startingLBA, false, reportingOptions,
                       allocationLength, buffer);
}

// Shared by activate and query. The ALL flag sits in bit 7 of byte 1 here, not in bit 0 of byte 14
// as in the OUT commands, because byte 14 carries the other zone domain ID. The zone ID and count
// are sent whether or not all is set.
[[nodiscard]]
opStatus scsi_Zone_Management_In(tDevice* device, uint8_t serviceAction, bool all, uint64_t zoneID,
                                 uint16_t numberOfZones, uint8_t otherZoneDomainID, uint16_t allocationLength,
                                 uint8_t* buffer)
{
    if (serviceAction != ZM_ACTION_ZONE_ACTIVATE && serviceAction != ZM_ACTION_ZONE_QUERY)
    {
        return STATUS_BAD_PARAMETER;
    }
    tCdb cdb(16, SCSI_ZBC_IN);
    cdb.set(1, static_cast<uint8_t>(serviceAction | bit(all, 7)))
        .put(2, zoneID, 8)
        .put(10, numberOfZones, 2)
        .put(12, allocationLength, 2)
        .set(14, otherZoneDomainID);
    return send_Command(device, ZONE_IN_TEXT, cdb, data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Zone_Activate(tDevice* device, bool all, uint64_t zoneID, uint16_t numberOfZones,
                            uint8_t otherZoneDomainID, uint16_t allocationLength, uint8_t* buffer)
{
    return scsi_Zone_Management_In(device, ZM_ACTION_ZONE_ACTIVATE, all, zoneID, numberOfZones, otherZoneDomainID,
                                   allocationLength, buffer);
}

// Takes the same arguments as scsi_Zone_Activate and differs only in the service action, so a
// query can be made with exactly the values meant for the activation.
[[nodiscard]]
opStatus scsi_Zone_Query(tDevice* device, bool all, uint64_t zoneID, uint16_t numberOfZones,
                         uint8_t otherZoneDomainID, uint16_t allocationLength, uint8_t* buffer)
{
    return scsi_Zone_Management_In(device, ZM_ACTION_ZONE_QUERY, all, zoneID, numberOfZones, otherZoneDomainID,
                                   allocationLength, buffer);
}

[[nodiscard]]
opStatus scsi_Get_Physical_Element_Status(tDevice* device, uint32_t startingElement, uint32_t allocationLength,
                                          uint8_t filter, uint8_t reportType, uint8_t* buffer)
{
    tCdb cdb(16, SCSI_SERVICE_ACTION_IN_16);
    // filter has two bits at the top of byte 14 and the cast drops the rest: filter 1 with
    // reportType 1 gives 0x41, and filter 5 would give that same byte.
    cdb.set(1, 0x17)
        .put(6, startingElement, 4)
        .put(10, allocationLength, 4)
        .set(14, static_cast<uint8_t>((filter << 6) | (reportType & 0x0F)));
    return send_Command(device, {"Sending SCSI Get Physical Element Status", "Get Physical Element Status"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]] opStatus scsi_Remove_And_Truncate(tDevice* device, uint64_t requestedCapacity, uint32_t elementIdentifier)
{
    // The element commands share one operation code, so the service action in byte 1 is all that
    // tells a status query (0x17) from a change (0x18 to 0x1A).
    tCdb cdb(16, SCSI_SERVICE_ACTION_IN_16);
    cdb.set(1, 0x18).put(2, requestedCapacity, 8).put(10, elementIdentifier, 4);
    return send_Element_Change(device, {"Sending SCSI Remove And Truncate", "Remove And Truncate"}, cdb);
}

[[nodiscard]] opStatus scsi_Remove_Element_And_Modify_Zones(tDevice* device, uint32_t elementIdentifier)
{
    tCdb cdb(16, SCSI_SERVICE_ACTION_IN_16);
    // Bytes 2 to 9, the capacity in Remove And Truncate, are not filled, as this command takes no
    // capacity. The element identifier keeps its place at byte 10.
    cdb.set(1, 0x1A).put(10, elementIdentifier, 4);
    return send_Element_Change(
        device, {"Sending SCSI Remove Element And Modify Zones", "Remove Element And Modify Zones"}, cdb);
}

// Takes no element identifier: the request is for the device as a whole.
[[nodiscard]] opStatus scsi_Restore_Elements_And_Rebuild(tDevice* device)
{
    tCdb cdb(16, SCSI_SERVICE_ACTION_IN_16);
    cdb.set(1, 0x19);
    return send_Element_Change(device, {"Sending SCSI Restore Elements and Rebuild", "Restore Elements and Rebuild"},
                               cdb);
}
