// Storage-element depopulation: GET PHYSICAL ELEMENT STATUS, REMOVE ELEMENT
// AND TRUNCATE, REMOVE ELEMENT AND MODIFY ZONES and RESTORE ELEMENTS AND
// REBUILD for ATA drives and as service actions of opcode 9Eh for SCSI
// drives, with the run's progress and end state in the sense data.
#include "sim_bytes.h"
#include "sim_drive.h"

#include <algorithm>
#include <utility>

namespace sim
{
namespace
{
// Packs key, ASC and ASCQ into one number, so 05h/24h/00h becomes 052400h. The codes below are all
// nonzero, which leaves 0 free to mean "no refusal" or "nothing to report".
constexpr uint32_t sense_Code(uint8_t key, uint8_t asc, uint8_t ascq)
{
    return static_cast<uint32_t>(key) << 16 | static_cast<uint32_t>(asc) << 8 | ascq;
}
constexpr uint32_t INVALID_FIELD = sense_Code(0x05, 0x24, 0x00);
constexpr uint32_t SEQUENCE_ERROR = sense_Code(0x05, 0x2C, 0x00);
constexpr uint32_t MICROCODE_ACTIVATION = sense_Code(0x02, 0x04, 0x1E);
constexpr uint32_t DEPOPULATING = sense_Code(0x02, 0x04, 0x24);
constexpr uint32_t REPOPULATING = sense_Code(0x02, 0x04, 0x25);
constexpr uint32_t DEPOPULATION_FAILED = sense_Code(0x03, 0x31, 0x04);
constexpr uint32_t REPOPULATION_FAILED = sense_Code(0x03, 0x31, 0x05);
constexpr size_t DESCRIPTOR_LENGTH = 32;
// Health of an element out of service: such an element can't be depopulated again, and restorable
// accepts no other health.
constexpr uint8_t DEPOPULATED = 0xFF;

// The pointer leads into the drive's own element list, so changes through it stay, and it holds
// only until that list is resized. Null when no element has the identifier.
SimElement* find_Element(SimDepopulation& state, uint32_t identifier)
{
    const auto found = std::find_if(state.elements.begin(), state.elements.end(),
                                    [identifier](const SimElement& e) { return e.identifier == identifier; });
    return found == state.elements.end() ? nullptr : &*found;
}

bool restorable(const SimElement& element)
{
    return element.health == DEPOPULATED && element.restorationAllowed;
}

// Ends the run: the element out of service and the capacity truncated, or
// the restorable elements back; on failure the element health shows it.
void finish_Run(SimDrive& drive)
{
    SimDepopulation& state = drive.depopulation;
    const int run = state.running;
    // Cleared before anything else, so each return below leaves the run ended; the copy in run
    // still tells which kind it was.
    state.running = 0;
    if (run == 1)
    {
        SimElement* element = find_Element(state, state.element);
        if (element == nullptr)
        {
            return;
        }
        // A failed depopulation leaves the capacity alone; the 3 stored in failed makes
        // depopulation_Sense report it until another run is accepted.
        if (state.failRuns)
        {
            element->health = 0xFD;
            state.failed = 3;
            return;
        }
        element->health = DEPOPULATED;
        // A requested last LBA wins over the element's own figure, and UINT64_MAX there means that
        // none is known. The capacity can only shrink here: with maxLba 999, a result of 499 is
        // taken and one of 1999 is ignored.
        const uint64_t newMax = state.requestedMaxLba != 0 ? state.requestedMaxLba : element->associatedCapacity;
        if (newMax != UINT64_MAX && newMax < drive.spec.maxLba)
        {
            drive.spec.maxLba = newMax;
            // The identify data states the capacity as well, so it has to follow the new maxLba.
            refresh_Identify(drive);
        }
        return;
    }
    for (SimElement& element : state.elements)
    {
        // start_Repopulation put FCh on the elements it took; the others, such as a depopulated
        // one that may not be restored, keep their health.
        if (element.health == 0xFC)
        {
            element.health = state.failRuns ? 0xFB : 0x10;
        }
    }
    state.failed = state.failRuns ? 4 : 0;
}

// Starts a run or refuses it; the refusal's sense, 0 when started.
uint32_t start_Depopulation(SimDrive& drive, uint32_t identifier, uint64_t requestedMaxLba)
{
    SimDepopulation& state = drive.depopulation;
    // The checks run from the drive's state to the command's arguments, so a busy drive answers
    // with its running operation even when the identifier is bad.
    if (state.microcodeActivationRequired)
    {
        return MICROCODE_ACTIVATION;
    }
    if (state.running != 0)
    {
        return state.running == 1 ? DEPOPULATING : REPOPULATING;
    }
    SimElement* element = find_Element(state, identifier);
    // An element already out of service is refused, as is a requested LBA above its associated
    // capacity. A request of 0 asks for no particular size and skips that comparison, as does a
    // capacity of UINT64_MAX.
    if (element == nullptr || element->health == DEPOPULATED ||
        (requestedMaxLba != 0 && element->associatedCapacity != UINT64_MAX &&
         requestedMaxLba > element->associatedCapacity))
    {
        return INVALID_FIELD;
    }
    // Reached only by an accepted run, so a refused command leaves an earlier failure in place.
    state.failed = 0;
    state.running = 1;
    state.element = identifier;
    state.requestedMaxLba = requestedMaxLba;
    // Counts the sense queries that still find the run in progress: with runsFor 2, two queries
    // report progress and the third ends the run.
    state.readsLeft = state.runsFor;
    element->health = 0xFE;
    // With no queries to wait for, the run ends inside the command itself. finish_Run reads
    // running, element and requestedMaxLba, so they must be set by now.
    if (state.runsFor == 0)
    {
        finish_Run(drive);
    }
    return 0;
}

uint32_t start_Repopulation(SimDrive& drive)
{
    SimDepopulation& state = drive.depopulation;
    if (state.microcodeActivationRequired)
    {
        return MICROCODE_ACTIVATION;
    }
    // A run of either kind gives the same sequence error here, while start_Depopulation names the
    // running operation. Having nothing to restore is a sequence error too.
    if (state.running != 0 || std::none_of(state.elements.begin(), state.elements.end(), restorable))
    {
        return SEQUENCE_ERROR;
    }
    state.failed = 0;
    state.running = 2;
    state.readsLeft = state.runsFor;
    // The restorable elements are marked before a possible finish_Run, which finds its elements by
    // this mark.
    for (SimElement& element : state.elements)
    {
        if (restorable(element))
        {
            element.health = 0xFC;
        }
    }
    if (state.runsFor == 0)
    {
        finish_Run(drive);
    }
    return 0;
}

// The element list from the starting element on, as much as fits.
Bytes element_List(const SimDrive& drive, uint64_t startingElement, uint32_t length, bool bigEndian)
{
    Bytes data(length, 0);
    const std::span<uint8_t> bytes(data);
    const auto put = [&](size_t offset, uint64_t value, size_t width) {
        (void)(bigEndian ? put_Be(bytes, offset, value, width) : put_Le(bytes, offset, value, width));
    };
    const std::vector<SimElement>& elements = drive.depopulation.elements;
    // Bytes 0-3 count all elements and bytes 4-7 those in this answer. For elements 1, 2 and 3, a
    // start at 2 and a 64-byte buffer, they read 3 and 1.
    put(0, elements.size(), 4);
    uint32_t returned = 0;
    size_t offset = DESCRIPTOR_LENGTH;
    for (const SimElement& element : elements)
    {
        // Once the buffer is full the offset stops moving, so the same test skips all later
        // elements.
        if (element.identifier < startingElement || offset + DESCRIPTOR_LENGTH > data.size())
        {
            continue;
        }
        put(offset + 4, element.identifier, 4);
        data[offset + 13] = element.restorationAllowed ? 0x01 : 0x00;
        data[offset + 14] = element.type;
        data[offset + 15] = element.health;
        put(offset + 16, element.associatedCapacity, 8);
        offset += DESCRIPTOR_LENGTH;
        ++returned;
    }
    put(4, returned, 4);
    return data;
}

bool zoned(const SimDrive& drive)
{
    return drive.spec.zoneSizeLbas != 0;
}

// The element identifier: bits 15:0 in the count, 23:16 in the feature and
// 31:24 in the feature extension.
uint32_t ata_Element(const AtaExchange& exchange)
{
    // Identifier 01020304h arrives as feature extension 01h, feature 02h, count extension 03h and
    // count 04h.
    return static_cast<uint32_t>(exchange.featureExt) << 24 | static_cast<uint32_t>(exchange.feature) << 16 |
           static_cast<uint32_t>(exchange.countExt) << 8 | exchange.count;
}

void refuse_Ata(SimDrive& drive, AtaExchange& exchange, uint32_t sense)
{
    // An aborted ATA command has no room for the reason, so it is kept here until
    // depopulation_Sense hands it out.
    drive.depopulation.refusalSense = sense;
    exchange.abort();
}
} // namespace

// Asking has side effects: each call during a run uses up one of readsLeft, and the call that
// finds none left ends the run and reports its outcome at once. A running operation hides a
// failure, and a failure hides a refusal. The failure is repeated on later calls, while the
// refusal is given once and then cleared.
uint32_t depopulation_Sense(SimDrive& drive)
{
    SimDepopulation& state = drive.depopulation;
    if (state.running != 0)
    {
        if (state.readsLeft > 0)
        {
            --state.readsLeft;
            return state.running == 1 ? DEPOPULATING : REPOPULATING;
        }
        finish_Run(drive);
    }
    if (state.failed != 0)
    {
        return state.failed == 3 ? DEPOPULATION_FAILED : REPOPULATION_FAILED;
    }
    return std::exchange(state.refusalSense, 0);
}

bool depopulation_Request_Sense(SimDrive& drive, Bytes& sense, bool descriptor)
{
    const SimDepopulation& state = drive.depopulation;
    // Taken before depopulation_Sense, which lowers readsLeft and may end the run.
    const unsigned done = state.runsFor - state.readsLeft;
    const unsigned runsFor = state.runsFor;
    const uint32_t code = depopulation_Sense(drive);
    if (code == 0)
    {
        return false;
    }
    const uint8_t key = static_cast<uint8_t>(code >> 16);
    const uint8_t asc = static_cast<uint8_t>(code >> 8);
    const uint8_t ascq = static_cast<uint8_t>(code);
    const bool running = code == DEPOPULATING || code == REPOPULATING;
    // Progress in 65536ths: with runsFor 3 the queries give 16384, 32768 and 49152. The + 1 in the
    // divisor keeps a running operation below 65536, which would not fit 16 bits.
    const uint16_t progress = runsFor == 0 ? 0 : static_cast<uint16_t>(65536ULL * (done + 1) / (runsFor + 1));
    if (descriptor)
    {
        sense = {0x72, key, asc, ascq, 0, 0, 0, 0};
        if (running)
        {
            sense[7] = 8;
            // The sense key specific descriptor: type 02h, 6 more bytes, then the valid bit (80h)
            // ahead of the progress.
            const uint8_t specific[8] = {0x02, 0x06, 0, 0, 0x80, static_cast<uint8_t>(progress >> 8),
                                         static_cast<uint8_t>(progress), 0};
            sense.insert(sense.end(), std::begin(specific), std::end(specific));
        }
        return true;
    }
    // The fixed format is written into the caller's buffer, which must already hold at least 18
    // bytes.
    sense[2] = key;
    sense[12] = asc;
    sense[13] = ascq;
    if (running)
    {
        sense[15] = 0x80;
        (void)put_Be(std::span<uint8_t>(sense), 16, progress, 2);
    }
    return true;
}

void ata_Get_Physical_Element_Status(SimDrive& drive, AtaExchange& exchange)
{
    if (exchange.dataLength == 0 || drive.depopulation.elements.empty())
    {
        exchange.abort();
        return;
    }
    // The LBA registers carry the first identifier wanted, and ATA takes the list in little-endian
    // order.
    exchange.data_In(element_List(drive, exchange.lba48(), exchange.dataLength, false));
}

void ata_Remove_Element_And_Truncate(SimDrive& drive, AtaExchange& exchange)
{
    if (drive.depopulation.elements.empty())
    {
        exchange.abort();
        return;
    }
    const uint32_t element = ata_Element(exchange);
    const uint32_t refusal = start_Depopulation(drive, element, exchange.lba48());
    if (refusal != 0)
    {
        refuse_Ata(drive, exchange, refusal);
    }
}

void ata_Remove_Element_And_Modify_Zones(SimDrive& drive, AtaExchange& exchange)
{
    if (drive.depopulation.elements.empty() || !zoned(drive))
    {
        exchange.abort();
        return;
    }
    const uint32_t element = ata_Element(exchange);
    // With 0 as the requested LBA, finish_Run falls back on the element's associated capacity.
    const uint32_t refusal = start_Depopulation(drive, element, 0);
    if (refusal != 0)
    {
        refuse_Ata(drive, exchange, refusal);
    }
}

void ata_Restore_Elements_And_Rebuild(SimDrive& drive, AtaExchange& exchange)
{
    if (drive.depopulation.elements.empty())
    {
        exchange.abort();
        return;
    }
    const uint32_t refusal = start_Repopulation(drive);
    if (refusal != 0)
    {
        refuse_Ata(drive, exchange, refusal);
    }
}

bool scsi_Depopulation_Supported(const SimDrive& drive, uint16_t serviceAction)
{
    if (drive.depopulation.elements.empty())
    {
        return false;
    }
    // Service action 1Ah changes zones, so it needs a zoned drive; the other three need nothing
    // but elements.
    return (serviceAction >= 0x17 && serviceAction <= 0x19) || (serviceAction == 0x1A && zoned(drive));
}

// False means that the service action isn't one of these and is left to the caller. A refused one
// returns true, as its answer is already in the exchange.
bool scsi_Depopulation_Service_Action(SimDrive& drive, ScsiExchange& exchange)
{
    const uint8_t action = exchange.cdb[1] & 0x1F;
    if (action < 0x17 || action > 0x1A)
    {
        return false;
    }
    if (!scsi_Depopulation_Supported(drive, action))
    {
        drive.invalid_Field(exchange);
        return true;
    }
    uint32_t refusal = 0;
    switch (action)
    {
    case 0x17:
        // The allocation length at bytes 10-13 sets the size of the list and also limits the copy;
        // the starting element is at bytes 6-9.
        exchange.data_In(element_List(drive, be32_At(exchange.cdb, 6), be32_At(exchange.cdb, 10), true),
                         be32_At(exchange.cdb, 10));
        return true;
    case 0x18:
        refusal = start_Depopulation(drive, be32_At(exchange.cdb, 10), be64_At(exchange.cdb, 2));
        break;
    case 0x19:
        refusal = start_Repopulation(drive);
        break;
    // The range check above leaves only 1Ah for this branch.
    default:
        refusal = start_Depopulation(drive, be32_At(exchange.cdb, 10), 0);
        break;
    }
    if (refusal != 0)
    {
        drive.check_Condition(exchange, static_cast<uint8_t>(refusal >> 16), static_cast<uint8_t>(refusal >> 8),
                              static_cast<uint8_t>(refusal));
    }
    return true;
}
} // namespace sim
