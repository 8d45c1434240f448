// Storage-element depopulation: the physical elements of a drive with their
// health, taking a failing element out of service (the capacity truncated)
// and rebuilding depopulated elements, with progress polling.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

struct physicalElement
{
    uint32_t elementIdentifier;
    int32_t elementType;          // 1 storage element, any other value physical element
    uint8_t elementHealth;        // 0 not reported ... FFh depopulated
    uint64_t associatedCapacity;  // maximum LBA without this element; all ones when not reported
    bool restorationAllowed;
};

enum depopulationState : int32_t
{
    DEPOP_NOT_IN_PROGRESS = 0,
    DEPOP_IN_PROGRESS = 1,
    DEPOP_REPOP_IN_PROGRESS = 2,
    DEPOP_FAILED = 3,
    DEPOP_REPOP_FAILED = 4,
    DEPOP_INVALID_FIELD = 5,
    DEPOP_MICROCODE_NEEDS_ACTIVATION = 6,
};

constexpr size_t PHYSICAL_ELEMENT_STATUS_STRING_MAX_LENGTH = 23;
constexpr size_t PHYSICAL_ELEMENT_CAPACITY_STRING_MAX_LENGTH = 21;
constexpr size_t PHYSICAL_ELEMENT_REBUILD_ALLOWED_STRING_MAX_LENGTH = 4;

[[nodiscard]] opStatus get_Number_Of_Physical_Element_Descriptors(tDevice* device, uint32_t* numberOfElements);
[[nodiscard]] opStatus get_Physical_Element_Descriptors(tDevice* device, uint32_t numberOfElementsExpected,
                                                        physicalElement* elementList);
opStatus show_Physical_Element_Descriptors(uint32_t numberOfElements, const physicalElement* elementList,
                                           uint64_t depopulateTime);

// Support tests; the time (seconds, UINT64_MAX or 0 when not reported) is
// filled when the pointer is given.
bool is_Depopulation_Feature_Supported(tDevice* device, uint64_t* depopulationTime);
bool is_Repopulate_Feature_Supported(tDevice* device, uint64_t* depopulationTime);
bool is_Depopulate_And_Modify_Zones_Supported(tDevice* device, uint64_t* depopulationTime);

// The bare commands in the destructive-command frame: no messages, no
// polling. A file system of the drive that stays mounted stops them (1)
// before the command.
[[nodiscard]] opStatus depopulate_Physical_Element(tDevice* device, uint32_t elementDescriptorID,
                                                   uint64_t requestedMaxLBA);
[[nodiscard]] opStatus depopulate_Physical_Element_And_Modify_Zones(tDevice* device, uint32_t elementDescriptorID);
[[nodiscard]] opStatus repopulate_Physical_Elements(tDevice* device);

// Starts depopulation (requested maximum LBA 0: none) or repopulation with
// warnings; with polling, waits for the end and returns how it ended.
[[nodiscard]] opStatus perform_Depopulate_Physical_Element(tDevice* device, uint32_t elementDescriptorID,
                                                           uint64_t requestedMaxLBA, bool pollForProgress);
[[nodiscard]] opStatus perform_Repopulate_Physical_Element(tDevice* device, bool pollForProgress);

// The state of a run; progress in percent (255: no indication available).
[[nodiscard]] opStatus get_Depopulate_Progress(tDevice* device, depopulationState* state, double* progress);
opStatus show_Depopulate_Progress(tDevice* device);
