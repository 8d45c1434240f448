// Korvane Clean on the maker's own drives: the pending stage, the read-around
// of suspect LBAs, then the self-test-and-clean loop on the same error list.
//
// A sector is written only when a list the drive keeps names it, or when the
// drive answers a verify with a medium error naming it: at the LBA it names,
// or, where its answer names none (an NVMe completion, SCSI sense without an
// INFORMATION field), the physical sector whose verify met it. Anything else that
// fails on the way (a list that is there but cannot be read, a verify that
// times out, is aborted or never reaches the drive, a rewrite that fails)
// stops the clean with a failure: nothing more is written, and the error list
// keeps every sector handled so far. A sector the pending list names that the
// clean leaves (past the drive's last LBA, past the error limit, or repaired
// and still listed when the list is read again), and a suspect of the
// self-test log or the background scan past the last LBA, is named with what
// happened to it, and the clean fails: it never says it is done while the
// drive still lists a sector it could not clear. A grown defect past the last
// LBA is a sector the drive has reassigned already: it is named, not read
// around, and the clean goes on.
#include "korvane_clean.h"

#include "background_scan.h"
#include "device_helpers.h"
#include "drive_family.h"
#include "generic_command_layer.h"
#include "korvane_operations.h"
#include "dst_operations.h"
#include "scsi_send_path.h"
#include "smart_capability.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <span>
#include <vector>

namespace
{
constexpr uint64_t AROUND = 5000;
constexpr uint64_t MAX_RANGE = 65534;
constexpr uint16_t MAX_DENIED = 9;

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

// Why a pending LBA the drive lists is left as it is.
enum class eLeft
{
    PastLastLba,   // no LBA of the drive: never written
    ErrorLimit,    // not rewritten: the count passes the limit
    StillListed,   // its sector was repaired, and the list read since names it again
};

// The working state of one clean.
struct tClean
{
    tDevice* device;
    uint16_t errorLimit;
    bool bridged;
    tRepairGeometry geometry;
    uint32_t blocksPerPhysical;
    bool readRealloc;
    bool writeRealloc;
    dstAndCleanErrorList* list;
    bool* repaired;
    uint32_t errors = 0;
    uint16_t denied = 0;
    bool stopped = false;   // a failure ended the clean before its end
    std::set<uint64_t> left;   // pending LBAs the drive lists that the clean left, each named once
    bool suspectLeft = false;   // a self-test or background-scan LBA lies past the last LBA

    // The next free entry, or null when the list is full.
    errorLBA* next() const
    {
        return *list->errorIndex < list->errorCapacity ? &list->ptrToErrorList[*list->errorIndex] : nullptr;
    }
    // The LBA recorded in the next free entry; null when the list is full.
    errorLBA* append(uint64_t lba, eRepairStatus status)
    {
        errorLBA* entry = next();
        if (entry != nullptr)
        {
            *entry = {lba, status};
            ++*list->errorIndex;
        }
        return entry;
    }
    uint64_t top() const { return geometry.maxLBA; }
    // One past the drive's last LBA, where every window ends at the latest:
    // the last LBA is one of the drive's and is read around like any other.
    uint64_t past_Top() const { return geometry.maxLBA + 1; }
    uint64_t sector_Start(uint64_t lba) const { return repair_Sector(geometry, lba).firstLBA; }
    // The LBAs from this one to the end of its physical sector that the drive has.
    uint32_t sector_Rest(uint64_t lba) const
    {
        const tPhysicalSector sector = repair_Sector(geometry, lba);
        return sector.count == 0 ? 0 : static_cast<uint32_t>(sector.firstLBA + sector.count - lba);
    }
    opStatus verify(uint64_t lba, uint32_t count) const
    {
        return bridged ? ata_Verify_LBAs(device, lba, count) : verify_LBAs(device, lba, count);
    }
    // Verifies [lba, lba + count): false (and the clean stopped) when the
    // verify failed without a medium error in the range. Otherwise
    // *mediumError tells whether it met one and *bad is the LBA that names,
    // UINT64_MAX when it names none (all of it read, or a longer range); a
    // verify of one physical sector names the sector it met one in.
    bool find_Bad(uint64_t lba, uint32_t count, uint64_t* bad, bool* mediumError)
    {
        if (verify_For_Bad_LBA(device, bridged, lba, count, bad, mediumError) == STATUS_SUCCESS)
        {
            return true;
        }
        unnamed(lba, count);
        return false;
    }
    // A verify that failed naming no sector: the clean stops.
    void unnamed(uint64_t lba, uint32_t count)
    {
        stopped = true;
        if (verbose(device))
        {
            printf("Verify of %u LBAs from LBA %lu failed without a medium error naming one of them.\n", count,
                   static_cast<unsigned long>(lba));
        }
    }
    opStatus repair(errorLBA* entry) const
    {
        if (repaired != nullptr)
        {
            *repaired = true;
        }
        return repair_LBA(device, entry, bridged, readRealloc, writeRealloc);
    }
    bool limit_Passed() const { return errors > errorLimit; }
    // An LBA a list named was left as it is: the clean cannot end in success.
    bool any_Left() const { return !left.empty() || suspectLeft; }
    // The physical sector of the LBA was repaired by one of the first
    // `handled` entries of the error list.
    bool repaired_In(uint64_t lba, uint64_t handled) const
    {
        const uint64_t start = sector_Start(lba);
        const std::span<const errorLBA> entries(list->ptrToErrorList, handled);
        return std::any_of(entries.begin(), entries.end(), [start](const errorLBA& entry) {
            return entry.repairStatus == SUCCESSFULLY_REPAIRED && entry.errorAddress == start;
        });
    }
    // A pending LBA the clean leaves as the drive lists it, named with what
    // happened to it whatever the verbosity: the clean then cannot end in
    // success.
    void leave(uint64_t lba, eLeft why)
    {
        if (!left.insert(lba).second)
        {
            return;   // said once, however many passes list it
        }
        const auto named = static_cast<unsigned long>(lba);
        switch (why)
        {
        case eLeft::PastLastLba:
            printf("Pending LBA %lu lies past the drive's last LBA %lu: not rewritten.\n", named,
                   static_cast<unsigned long>(top()));
            break;
        case eLeft::ErrorLimit:
            printf("Pending LBA %lu is left by the error limit: not rewritten.\n", named);
            break;
        case eLeft::StillListed:
            printf("Pending LBA %lu was repaired and is still listed as pending.\n", named);
            break;
        }
    }
    // An LBA another list names past the drive's last LBA, said whatever the
    // verbosity. The drive has reassigned a grown defect there already; a
    // sector any other list names there is one the clean cannot reach.
    void past_Last_Lba(const char* source, uint64_t lba, bool reassigned)
    {
        suspectLeft = suspectLeft || !reassigned;
        printf("%s LBA %lu lies past the drive's last LBA %lu: not read around.\n", source,
               static_cast<unsigned long>(lba), static_cast<unsigned long>(top()));
    }
};

opStatus read_Pending(tDevice* device, std::vector<pendingDefect>& pending, uint32_t* count)
{
    *count = 0;
    return get_LBAs_From_Korvane_Pending_List(device, pending.data(), count, static_cast<uint32_t>(pending.size()));
}

// Rewrites the pending LBAs, pass after pass while the drive still lists
// some. The error limit counts here as in the other stages: a rewrite is made
// while the count is below it, and the next listed sector is counted without
// one, which ends the clean at the limit. A sector repaired in an earlier
// pass that the list read since names again is not written again: the drive
// keeps it listed whatever is written, so it is named and left. A rewrite
// that fails, or a list that cannot be read again, stops the clean.
void pending_Stage(tClean& clean, std::vector<pendingDefect>& pending, uint32_t count)
{
    // The error list's entries from before the list in hand was read.
    uint64_t beforeRead = *clean.list->errorIndex;
    // At the limit: every listed LBA after this one is left, but for one
    // whose sector was rewritten in this pass (none past the last LBA was).
    const auto leave_After = [&](uint32_t index) {
        for (uint32_t after = index + 1; after < count; ++after)
        {
            const uint64_t lba = pending[after].lba;
            if (lba > clean.top())
            {
                clean.leave(lba, eLeft::PastLastLba);
            }
            else if (clean.repaired_In(lba, beforeRead))
            {
                clean.leave(lba, eLeft::StillListed);
            }
            else if (!clean.repaired_In(lba, *clean.list->errorIndex))
            {
                clean.leave(lba, eLeft::ErrorLimit);
            }
        }
    };
    while (count > 0)
    {
        const uint32_t errorsBefore = clean.errors;
        for (uint32_t index = 0; index < count; ++index)
        {
            const uint64_t lba = pending[index].lba;
            if (lba > clean.top())
            {
                clean.leave(lba, eLeft::PastLastLba);   // an LBA off the drive is never written
                continue;
            }
            if (clean.repaired_In(lba, beforeRead))
            {
                clean.leave(lba, eLeft::StillListed);
                continue;
            }
            if (index > 0 && clean.blocksPerPhysical > 1 && clean.verify(lba, 1) == STATUS_SUCCESS)
            {
                if (!clean.append(lba, REPAIR_NOT_REQUIRED))
                {
                    clean.errors = static_cast<uint32_t>(clean.errorLimit) + 1;   // no room left: stop here
                    leave_After(index);
                    return;
                }
                continue;
            }
            // Listed: not repaired until its rewrite works.
            errorLBA* entry = clean.append(lba, NOT_REPAIRED);
            if (entry == nullptr || clean.errors >= clean.errorLimit)
            {
                // Not rewritten: the count passes the limit.
                clean.errors = static_cast<uint32_t>(clean.errorLimit) + 1;
                clean.leave(lba, eLeft::ErrorLimit);
                leave_After(index);
                return;
            }
            if (verbose(clean.device))
            {
                printf("Error found at LBA %20lu\n", static_cast<unsigned long>(lba));
            }
            const opStatus status = clean.repair(entry);
            ++clean.errors;
            if (status == STATUS_PERMISSION_DENIED)
            {
                // The read-around goes on without the pending list.
                clean.denied = 1;
                (void)read_Pending(clean.device, pending, &count);
                return;
            }
            if (status != STATUS_SUCCESS)
            {
                clean.stopped = true;
                return;
            }
        }
        clean.denied = 0;
        // A pass that repaired nothing would repeat itself for ever.
        if (clean.errors == errorsBefore)
        {
            return;
        }
        beforeRead = *clean.list->errorIndex;
        if (read_Pending(clean.device, pending, &count) != STATUS_SUCCESS)
        {
            clean.stopped = true;
            if (verbose(clean.device))
            {
                printf("Unable to read the pending list again.\n");
            }
            return;
        }
    }
}

// One window of the read-around: [start, end) and the suspects it was built
// from, suspects[first] .. suspects[following - 1].
struct tWindow
{
    uint64_t start;
    uint64_t end;
    size_t first;
    size_t following;
};

// The window of suspects[first] and the suspects close enough to join it.
// Its end is exclusive and reaches one past the drive's last LBA at most:
// the last LBA is read around as every other.
tWindow make_Window(const tClean& clean, const std::vector<errorLBA>& suspects, size_t first)
{
    const uint64_t end = clean.past_Top();
    const uint64_t centre = suspects[first].errorAddress;
    tWindow window{centre >= AROUND ? clean.sector_Start(centre - AROUND) : 0,
                   std::min(centre + AROUND, end), first, first + 1};
    while (window.following < suspects.size() && suspects[window.following].errorAddress <= centre + 2 * AROUND &&
           window.end < end)
    {
        const uint64_t joined = std::min(suspects[window.following].errorAddress + AROUND, end);
        if (joined - window.start > MAX_RANGE)
        {
            break;
        }
        window.end = joined;
        ++window.following;
    }
    return window;
}

// Lists an LBA the drive named in a medium error and repairs it while the
// limit allows. false ends the window: no room, the limit reached, or a
// repair that failed (which stops the clean; the LBA stays listed).
bool handle_Around(tClean& clean, uint64_t lba)
{
    errorLBA* entry = clean.next();
    if (entry == nullptr)
    {
        clean.errors = static_cast<uint32_t>(clean.errorLimit) + 1;
        return false;
    }
    *entry = {lba, NOT_REPAIRED};
    ++*clean.list->errorIndex;
    if (clean.errors >= clean.errorLimit)
    {
        ++clean.errors;   // listed, not repaired: the limit ends the stage
        return false;
    }
    const opStatus status = clean.repair(entry);
    if (status != STATUS_SUCCESS && status != STATUS_PERMISSION_DENIED)
    {
        clean.stopped = true;
        return false;
    }
    ++clean.errors;
    clean.denied = static_cast<uint16_t>(clean.denied + (status == STATUS_PERMISSION_DENIED ? 1 : 0));
    return true;
}

// Scans a window that did not verify in one piece, a physical sector at a
// time as the drive has them (the partial first sector on its own, the last
// one up to and with the last LBA), so that a medium error whose answer
// names no LBA names the sector verified. A bad sector at the window's start
// moves the start back by the read-around distance (not into the previous
// window); a bad sector past the window's suspect and near the next suspect
// carries the end forward.
void scan_Window(tClean& clean, const std::vector<errorLBA>& suspects, tWindow window)
{
    const uint64_t end = clean.past_Top();
    uint64_t lba = window.start;
    while (lba < end && lba < window.end)
    {
        if (clean.denied > MAX_DENIED || clean.limit_Passed())
        {
            return;
        }
        const uint32_t blocks = clean.sector_Rest(lba);   // a physical sector at a time
        if (blocks == 0)
        {
            return;   // past the drive's last LBA
        }
        const uint64_t next = lba + blocks;
        uint64_t bad = UINT64_MAX;
        bool mediumError = false;
        if (!clean.find_Bad(lba, blocks, &bad, &mediumError))
        {
            return;
        }
        if (!mediumError)
        {
            lba = next;
            continue;
        }
        if (bad == UINT64_MAX)
        {
            clean.unnamed(lba, blocks);   // a verify of one sector always names it: never write on a guess
            return;
        }
        if (lba == window.start && lba != 0)
        {
            const uint64_t widened = clean.sector_Start(lba > AROUND ? lba - AROUND : 0);
            const bool intoPrevious =
                window.first > 0 && widened < suspects[window.first - 1].errorAddress + AROUND;
            if (!intoPrevious)
            {
                window.start = widened;   // the scan starts again from the wider window
                lba = widened;
                continue;
            }
        }
        else if (lba > suspects[window.first].errorAddress &&
                 (window.first + 1 >= suspects.size() || lba + AROUND >= suspects[window.first + 1].errorAddress))
        {
            window.end = std::max(window.end, std::min(lba + AROUND, end));
        }
        if (!handle_Around(clean, bad))
        {
            return;
        }
        lba = next;
    }
}

// Verifies the LBAs around each suspect and repairs what fails there.
void read_Around(tClean& clean, std::vector<errorLBA> suspects)
{
    uint32_t count = static_cast<uint32_t>(suspects.size());
    sort_Error_LBA_List(suspects.data(), &count);
    suspects.resize(count);
    // Every suspect lies on the drive: one past its last LBA is not taken.
    if (verbose(clean.device))
    {
        printf("Reading around suspect LBAs for additional errors.\n");
    }
    size_t index = 0;
    while (index < suspects.size() && clean.denied <= MAX_DENIED && !clean.limit_Passed() && !clean.stopped)
    {
        const tWindow window = make_Window(clean, suspects, index);
        index = window.following;
        // A medium error anywhere in the window, named or not, has it
        // scanned a physical sector at a time: the scan's own verifies name
        // the sectors to rewrite.
        uint64_t bad = UINT64_MAX;
        bool mediumError = false;
        if (window.end <= window.start ||
            !clean.find_Bad(window.start, static_cast<uint32_t>(window.end - window.start), &bad, &mediumError) ||
            !mediumError)
        {
            continue;
        }
        scan_Window(clean, suspects, window);
    }
}

// The end of a clean: the verdicts of the limit, of refused sectors and of a
// failure that stopped it, then the report of every LBA handled.
opStatus end_Clean(const tClean& clean, opStatus result)
{
    const dstAndCleanErrorList& list = *clean.list;
    // A sector the operating system would not let us write is not clean.
    if (result == STATUS_SUCCESS &&
        std::any_of(list.ptrToErrorList, list.ptrToErrorList + *list.errorIndex,
                    [](const errorLBA& entry) { return entry.repairStatus == REPAIR_ACCESS_DENIED; }))
    {
        result = STATUS_PERMISSION_DENIED;
    }
    if (clean.limit_Passed())
    {
        result = STATUS_FAILURE;
        if (verbose(clean.device))
        {
            printf("\nError Limit %d reached!\n", clean.errorLimit);
        }
    }
    if (clean.stopped || clean.any_Left())
    {
        result = STATUS_FAILURE;
    }
    if (verbose(clean.device))
    {
        if (*list.errorIndex != 0)
        {
            print_Error_LBA_List(list.ptrToErrorList, static_cast<uint16_t>(*list.errorIndex));
        }
        else if (result == STATUS_SUCCESS)
        {
            // Only a clean that ran to its end can say so.
            printf("No bad LBAs detected during Korvane Clean.\n");
        }
    }
    return result;
}

// A clean stopped by a failure before any stage ran.
opStatus end_Stopped(tClean& clean)
{
    clean.stopped = true;
    return end_Clean(clean, STATUS_FAILURE);
}
} // namespace

opStatus korvane_Clean(tDevice* device, uint16_t errorLimit, bool runIDD, bool* repaired,
                       dstAndCleanErrorList* externalErrorList)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (get_Korvane_Family(device) != KORVANE)
    {
        return run_DST_And_Clean(device, errorLimit, externalErrorList, repaired);
    }
    // Every step the clean needs is asked about before its first write: a
    // drive whose sectors cannot be rewritten soundly, or that cannot run the
    // closing self-test, is left as it is.
    if (const opStatus fit = check_Repair_Geometry(device); fit != STATUS_SUCCESS)
    {
        return fit;
    }
    if (!is_Self_Test_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    std::vector<errorLBA> ownList;
    uint64_t ownCount = 0;
    dstAndCleanErrorList ownHandle{};
    dstAndCleanErrorList* list = externalErrorList;
    if (list == nullptr || list->ptrToErrorList == nullptr || list->errorIndex == nullptr)
    {
        ownList.assign(2 * static_cast<size_t>(errorLimit) + 1, errorLBA{UINT64_MAX, NOT_REPAIRED});
        ownHandle = {ownList.data(), &ownCount, ownList.size()};
        list = &ownHandle;
    }
    const bool bridged = is_Bridge_Block_Size_Translated(device);
    const tRepairGeometry geometry = get_Repair_Geometry(device, bridged);
    tClean clean{device,   errorLimit, bridged, geometry, repair_Blocks_Per_Physical(geometry),
                 true,     false,      list,    repaired};
    iddSupportedFeatures idd{};
    if (runIDD && get_IDD_Support(device, &idd) != STATUS_SUCCESS)
    {
        idd = {};
    }
    if (get_Automatic_Reallocation_Support(device, &clean.readRealloc, &clean.writeRealloc) != STATUS_SUCCESS)
    {
        clean.readRealloc = true;
    }
    if (verbose(device))
    {
        printf("Reviewing Logs.\n");
    }
    // Every list is read before anything is written. A list the drive does
    // not keep is left out; one it keeps but that cannot be read stops the
    // clean here, with nothing written.
    const auto readable = [device](opStatus status, const char* name) {
        if (status == STATUS_SUCCESS || status == STATUS_NOT_SUPPORTED)
        {
            return true;
        }
        if (verbose(device))
        {
            printf("Unable to read the %s.\n", name);
        }
        return false;
    };
    std::vector<pendingDefect> pending(MAX_PLIST_ENTRIES);
    uint32_t pendingCount = 0;
    // The long in-drive diagnostic repairs what it finds itself; after a
    // clean run of it the read-around has nothing left to look for.
    const bool iddCompleted = idd.longIddSupported && run_IDD(device, IDD_TEST_LONG, true, false) == STATUS_SUCCESS;
    const opStatus pendingRead = read_Pending(device, pending, &pendingCount);
    if (!readable(pendingRead, "pending list"))
    {
        return end_Stopped(clean);
    }
    warn_Unnamed_Pending_Sectors(device, pendingCount);
    std::vector<pendingDefect> selfTests(MAX_DST_ENTRIES);
    uint32_t selfTestCount = 0;
    if (!readable(get_LBAs_From_DST_Log(device, selfTests.data(), &selfTestCount, MAX_DST_ENTRIES), "self-test log"))
    {
        return end_Stopped(clean);
    }
    std::vector<pendingDefect> grown(MAX_PLIST_ENTRIES);
    uint32_t grownCount = 0;
    if (!readable(get_LBAs_From_Grown_Defect_List(device, grown.data(), &grownCount, MAX_PLIST_ENTRIES),
                  "grown defect list"))
    {
        return end_Stopped(clean);
    }
    // SCSI drives also name the medium errors of their background scan.
    std::vector<pendingDefect> scanned;
    uint32_t scannedCount = 0;
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        scanned.resize(MAX_BACKGROUND_SCAN_RESULTS);
        if (!readable(get_LBAs_From_SCSI_Background_Scan_Log(device, scanned.data(), &scannedCount,
                                                             MAX_BACKGROUND_SCAN_RESULTS),
                      "background scan results"))
        {
            return end_Stopped(clean);
        }
    }
    // Each suspect once, the first list that names it deciding. One past the
    // drive's last LBA is named and not read around. The grown list names
    // sectors the drive has reassigned (one past the last LBA lies in an area
    // the host cannot reach, a protected one): the clean goes on without it.
    // The self-test log and the background scan name sectors that failed to
    // read: one there is left, and the clean ends as at the limit, without
    // the read-around.
    struct tSuspectSource
    {
        const std::vector<pendingDefect>& list;
        uint32_t count;
        const char* name;
        bool reassigned;
    };
    const tSuspectSource sources[] = {
        {grown, grownCount, "Grown defect", true},
        {selfTests, selfTestCount, "Self-test", false},
        {scanned, scannedCount, "Background scan", false},
    };
    std::vector<errorLBA> suspects;
    std::set<uint64_t> named;
    for (const tSuspectSource& source : sources)
    {
        for (uint32_t index = 0; index < source.count; ++index)
        {
            const uint64_t lba = source.list[index].lba;
            if (!named.insert(lba).second)
            {
                continue;
            }
            if (lba > clean.top())
            {
                clean.past_Last_Lba(source.name, lba, source.reassigned);
                continue;
            }
            suspects.push_back({lba, NOT_REPAIRED});
        }
    }
    // The pending list is worked whenever the drive lists sectors, whatever
    // the other logs hold.
    if (pendingRead == STATUS_SUCCESS && pendingCount > 0)
    {
        pending_Stage(clean, pending, pendingCount);
    }
    // A listed sector left as it was ends the clean as the limit does.
    opStatus result = STATUS_SUCCESS;
    if (!clean.limit_Passed() && !clean.stopped && !clean.any_Left())
    {
        std::vector<errorLBA> around(list->ptrToErrorList, list->ptrToErrorList + *list->errorIndex);
        for (const errorLBA& suspect : suspects)
        {
            if (!is_LBA_In_Error_List(around.data(), static_cast<uint32_t>(around.size()), suspect.errorAddress))
            {
                around.push_back(suspect);
            }
        }
        if (!around.empty() && !iddCompleted)
        {
            read_Around(clean, around);
        }
        if (clean.stopped)
        {
            result = STATUS_FAILURE;
        }
        else if (clean.denied > MAX_DENIED)
        {
            result = STATUS_PERMISSION_DENIED;
            if (verbose(device))
            {
                printf("\nUnable to repair drive. Too many access denied sectors found!\n");
            }
        }
        else if (!clean.limit_Passed())
        {
            if (device->drive_info.driveType == SCSI_DRIVE)
            {
                (void)scsi_Test_Unit_Ready(device, nullptr);   // wakes the drive; its answer is not needed
            }
            result = run_DST_And_Clean(device, errorLimit, list, repaired);
        }
    }
    return end_Clean(clean, result);
}
