// "Korvane Clean": clears a drive's pending sectors by rewriting them, reads
// around every suspect LBA its logs name for further bad sectors, and ends
// with the self-test-and-clean loop. Drives of other makers get the loop only.
#pragma once

#include "defect_repair.h"
#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// 0, or the final loop's status; 1 when the error limit is passed, when a
// list the drive keeps cannot be read, when a verify fails without a medium
// error naming an LBA it covered, or when a rewrite fails (nothing more is
// written then); 11 when sectors were refused; 7 when a list cannot be had.
// A pending LBA the drive lists and the clean leaves (past the drive's last
// LBA; past the error limit, which a limit of 0 is from the first; or
// repaired and still listed when the list is read again, which is not
// written again) is named in one line each with what happened to it,
// whatever the verbosity, and the clean ends as at the limit: 1, without
// the read-around and the self-test loop. So does a suspect LBA of the
// self-test log or the background scan past the drive's last LBA
// ("Self-test LBA N lies past the drive's last LBA M: not read around."),
// the pending stage still run. A grown defect past the last LBA, a sector
// the drive has reassigned, is named the same way ("Grown defect LBA N
// ...") and not read around; the clean goes on with its other stages.
// Before anything is read or written: 1 when check_Repair_Geometry refuses
// the drive, 2 when it cannot run a self-test (the clean's last step).
// Only LBAs a list of the drive or a reported medium error names are
// written. The caller's list (when given) receives every LBA handled, never
// past its capacity.
// With runIDD a drive that offers the long in-drive diagnostic runs it first;
// when it ends without error the read-around is left out.
opStatus korvane_Clean(tDevice* device, uint16_t errorLimit, bool runIDD, bool* repaired,
                       dstAndCleanErrorList* externalErrorList);
