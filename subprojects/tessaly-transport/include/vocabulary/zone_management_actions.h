// The actions of zone management, one list for both command sets: ZONE
// MANAGEMENT IN (4Ah) and OUT (9Fh) carry them in feature bits 4:0, ZBC IN
// (95h) and ZBC OUT (94h) as their service action.
#pragma once

#include <cstdint>

enum eZoneManagementAction : uint8_t
{
    ZM_ACTION_REPORT_ZONES = 0x00,
    ZM_ACTION_CLOSE_ZONE = 0x01,
    ZM_ACTION_FINISH_ZONE = 0x02,
    ZM_ACTION_OPEN_ZONE = 0x03,
    ZM_ACTION_RESET_WRITE_POINTERS = 0x04,
    ZM_ACTION_SEQUENTIALIZE_ZONE = 0x05,
    ZM_ACTION_REPORT_REALMS = 0x06,
    ZM_ACTION_REPORT_ZONE_DOMAINS = 0x07,
    ZM_ACTION_ZONE_ACTIVATE = 0x08,
    ZM_ACTION_ZONE_QUERY = 0x09,
};
