// Simulated drives drawn from a seed: every kind of drive the toolkit meets
// (SATA on its own port, behind a host adapter's SAT layer, behind one that
// names SCSI-2, SAS hard drives and solid-state drives, NVMe, USB bridges that
// translate block sizes, that do not, and that answer only READ CAPACITY
// (10)), every geometry (512n, 512e with LBA 0 at any offset of its physical
// sector, 4Kn, NVMe formats), capacities below and above 2^32 blocks, log
// pages laid out as drives lay them (parameters out of order, vendor
// parameters anywhere, the parameter pointer honoured or ignored, list
// parameters longer than their standard length), self-test logs of any index
// that have wrapped, raw values of all ones; and bad sectors, each unreadable
// until written and named by the pending list, the self-test log, the
// background scan or the grown list, some at the drive's first or last
// physical sector.
//
// The same seed gives the same drive on every machine: the generator draws
// from its own splitmix64 sequence, never from the library's.
//
//   sim::generatedDrive d = sim::generate_Drive(41);
//   sim::SimHost host(make_Test_Scratch_Dir());
//   sim::SimDrive& drive = sim::install_Drive(host, d);   // then run on d.handle
//
// Beside the drive, the description holds what a sound program can be held
// to: which LBAs the lists name, which physical sectors hold them, which are
// unreadable, and the values the drive reports (the oracle of the tests):
// its statistics, attributes, counter pages and health log, every field a
// reader could take for another holding a value of its own, and the states
// of its flags (the EPC words, the pages it keeps, the power condition it is
// in) each drawn.
#pragma once

#include "sim_drive.h"
#include "sim_host.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim
{
// splitmix64: a small generator whose sequence is fixed by its seed.
class splitMix64
{
public:
    explicit splitMix64(uint64_t seed) : state(seed) {}
    uint64_t next();
    // Uniform in [0, bound), bound > 0.
    uint64_t below(uint64_t bound);
    // Uniform in [low, high].
    uint64_t between(uint64_t low, uint64_t high);
    // True with probability numerator / denominator.
    bool chance(uint64_t numerator, uint64_t denominator);

private:
    uint64_t state;
};

enum class eGeneratedKind
{
    AtaPort,          // SATA drive on an AHCI port
    SatHostAdapter,   // SATA drive on a SAS host adapter's port, its SAT layer translating
    SatScsi2,         // the same behind a SAT layer that names SCSI-2 (no READ CAPACITY (16))
    SasHdd,
    SasSsd,
    Nvme,
    UsbTranslating,   // USB bridge showing other block sizes than the drive's
    UsbWhole,         // USB bridge showing the drive's own blocks
    UsbTenByteOnly,   // USB bridge showing the drive's own blocks, refusing READ CAPACITY (16)
};
const char* kind_Name(eGeneratedKind kind);
bool is_Ata_Kind(eGeneratedKind kind);
bool is_Sas_Kind(eGeneratedKind kind);

// Which of the drive's lists names a bad sector.
enum class eListSource
{
    Pending,          // ATA log 0Ch, SCSI page 15h/01h
    SelfTest,         // ATA log 07h, SCSI page 10h, NVMe log 06h
    BackgroundScan,   // SCSI page 15h/00h
    Grown,            // the maker's ATA log A8h
    None,             // no list: a medium error names it (near a listed sector)
};
const char* source_Name(eListSource source);

// Where a bad sector lies.
enum class ePlace
{
    Inside,
    FirstPhysicalSector,
    LastPhysicalSector,
    NearAnother,   // within the read-around of a listed one
};

struct generatedBadSector
{
    uint64_t namedLba = 0;   // the drive's own LBA the list names
    eListSource source = eListSource::Pending;
    ePlace place = ePlace::Inside;
    uint64_t first = 0;   // its physical sector, the LBAs of it the drive has
    uint64_t last = 0;
};

// How the drive lays its SCSI log pages out. The content is the same whatever
// the layout; only the order and company of the parameters, and what the
// drive does with the parameter pointer, change.
struct pageLayout
{
    bool shuffled = false;          // parameters in an order of the seed's choice
    bool vendorParameters = false;  // a vendor-specific parameter where the page allows one
    bool pointerIgnored = false;    // LOG SENSE answers from the page's start whatever the pointer
    bool longParameters = false;    // list parameters longer than their standard length
    uint64_t shuffleSeed = 0;

    bool operator==(const pageLayout&) const = default;
};
std::string layout_Text(const pageLayout& layout);

// The EPC feature set as IDENTIFY tells it: word 119 bit 7 (supported) and
// word 120 bit 7 (enabled). A drive that does not have the feature set
// enabled refuses SET FEATURES' go to power condition.
enum class eEpcState
{
    Enabled,     // supported and enabled
    Supported,   // supported, not enabled
    None,        // not supported
};
const char* epc_Name(eEpcState state);

// What an ATA drive reports beside the attributes the lists count: its device
// statistics (log 04h) on the pages it lists, its SCT status where it keeps
// one, and the SMART attributes. Every value differs from every other one a
// reader could take in its place (a neighbouring statistic, another source
// of the same reading, the same bytes in the other byte order).
struct generatedAtaValues
{
    bool generalStatistics = false;       // page 01h listed
    bool temperatureStatistics = false;   // page 05h listed
    bool solidStateStatistics = false;    // page 07h listed (solid-state drives)
    // Page 01h: power-on resets (08h), power-on hours (10h), logical sectors
    // written (18h), write commands (20h), logical sectors read (28h), read
    // commands (30h), the utilization usage rate in thousandths (48h; none:
    // the statistic is supported and not valid).
    uint64_t powerOnResets = 0;
    uint32_t statisticHours = 0;
    uint64_t sectorsWritten = 0;
    uint64_t writeCommands = 0;
    uint64_t sectorsRead = 0;
    uint64_t readCommands = 0;
    std::optional<uint16_t> utilization;
    // Page 05h, in its order from 08h: current, the four averages, highest,
    // lowest, the four highest and lowest averages, the time over and the
    // time under the operating range, the specified maximum and minimum.
    uint8_t statisticTemperature = 0;
    uint8_t averageShort = 0;
    uint8_t averageLong = 0;
    uint8_t highest = 0;
    uint8_t lowest = 0;
    uint8_t highestAverageShort = 0;
    uint8_t lowestAverageShort = 0;
    uint8_t highestAverageLong = 0;
    uint8_t lowestAverageLong = 0;
    uint32_t minutesOver = 0;
    uint8_t specifiedMaximum = 0;
    uint32_t minutesUnder = 0;
    uint8_t specifiedMinimum = 0;
    uint8_t enduranceUsed = 0;   // page 07h, percentage used endurance indicator
    // SCT status (format version 3): current, the power cycle's lowest and
    // highest, the lifetime lowest and highest.
    bool sctStatus = false;
    uint8_t sctTemperature = 0;
    uint8_t sctCycleLowest = 0;
    uint8_t sctCycleHighest = 0;
    uint8_t sctLowest = 0;
    uint8_t sctHighest = 0;
    // Attributes: 9 holds the hours and, in raw bytes 4-6, the milliseconds
    // of the hour begun; 194 the temperature (bytes 0-1), the power cycle's
    // highest (bytes 2-3), the lowest (bytes 4-5) and its worst value; 231
    // the life left as its current value (solid-state drives); 241 and 242
    // the logical sectors written and read.
    uint32_t powerOnMilliseconds = 0;
    uint8_t temperatureCycleHighest = 0;
    uint8_t temperatureLowest = 0;
    uint8_t temperatureWorst = 0;
    uint8_t temperatureValue = 0;   // attribute 194's current value, apart from the reading
    uint8_t lifeLeft = 0;
    uint64_t lifetimeWrites = 0;
    uint64_t lifetimeReads = 0;
    // The extended self-test's minutes in SMART data (byte 373, or bytes
    // 375-376 where byte 373 is FFh); 0: not given.
    uint16_t longSelfTestMinutes = 0;
};

// What a SAS drive reports on its pages beside the lists.
struct generatedScsiValues
{
    // Error counter pages 02h (write), 03h (read) and 05h (verify),
    // parameters 0000h-0006h; 0005h the bytes processed. No two alike.
    std::vector<uint64_t> writeCounters;
    std::vector<uint64_t> readCounters;
    std::vector<uint64_t> verifyCounters;
    uint8_t referenceTemperature = 0;    // page 0Dh, parameter 0001h
    uint8_t exceptionsTemperature = 0;   // page 2Fh, the most recent reading
    uint8_t minutesPastHour = 0;         // page 15h's minutes: hours * 60 plus these
    uint16_t manufactureYear = 0;        // page 0Eh, parameter 0001h
    uint8_t manufactureWeek = 0;
    uint32_t startStopCycles = 0;        // page 0Eh, parameter 0004h
    uint8_t enduranceUsed = 0;           // page 11h, parameter 0001h (solid-state drives)
    uint16_t longSelfTestMinutes = 0;    // Extended INQUIRY Data VPD page, bytes 10-11
};

// What an NVMe drive reports in its health log (02h) and identify data.
struct generatedNvmeValues
{
    uint8_t criticalWarning = 0;   // 00h, or 04h (reliability degraded) or 08h (read only)
    uint8_t availableSpare = 0;
    uint8_t spareThreshold = 0;
    uint8_t percentUsed = 0;
    // The 16-byte counters in their order from byte 32 (data units read,
    // written, host read and write commands, controller busy time, power
    // cycles; power-on hours come next, from the description; then unsafe
    // shutdowns, media errors, error log entries), the low 8 bytes of each.
    uint64_t dataUnitsRead = 0;
    uint64_t dataUnitsWritten = 0;
    uint64_t dataUnitsWrittenHigh = 0;   // bytes 56-63: past 64 bits
    uint64_t hostReads = 0;
    uint64_t hostWrites = 0;
    uint64_t busyMinutes = 0;
    uint64_t powerCycles = 0;
    uint64_t unsafeShutdowns = 0;
    uint64_t mediaErrors = 0;
    uint64_t errorEntries = 0;
    uint32_t warningMinutes = 0;    // warning composite temperature time
    uint32_t criticalMinutes = 0;   // critical composite temperature time
    std::vector<uint16_t> sensors;  // temperature sensors 1-8, kelvin
    uint64_t utilization = 0;       // NUSE, the blocks in use
    uint16_t longSelfTestMinutes = 0;   // EDSTT; 0: not given
};

// One entry of a self-test log, oldest first.
struct generatedSelfTest
{
    bool failed = false;    // the read element failed at lba
    uint64_t lba = 0;
    uint16_t hours = 0;
};

struct generatedDrive
{
    uint64_t seed = 0;
    eGeneratedKind kind = eGeneratedKind::AtaPort;
    bool solidState = false;

    // The drive's own geometry: last LBA, sector sizes, the offset of LBA 0
    // in its physical sector (IDENTIFY word 209's form) and the lowest
    // aligned LBA (READ CAPACITY (16)'s form) that follows from it.
    uint64_t lastLba = 0;
    uint32_t logical = 512;
    uint32_t physical = 4096;
    uint16_t offset = 0;
    uint16_t lowestAligned = 0;
    // A translating bridge's face: its last LBA and block size.
    std::optional<uint64_t> faceLastLba;
    uint32_t faceLogical = 0;

    // The lists, in the drive's order.
    std::vector<uint64_t> pending;
    std::vector<generatedSelfTest> selfTests;   // the whole history; a log keeps its newest slots
    std::vector<uint64_t> backgroundScan;
    std::vector<uint64_t> grown;
    std::vector<generatedBadSector> bad;
    std::set<uint64_t> unreadable;   // the drive's own LBAs

    // Reported values (std::nullopt: the drive holds a placeholder there).
    uint8_t temperature = 0;                  // Celsius: attribute 194 / page 0Dh / NVMe health
    std::optional<uint32_t> powerOnHours;     // attribute 9 / page 15h / NVMe health
    std::optional<uint64_t> bytesWritten;     // SCSI pages 02h/03h parameter 0005h
    std::optional<uint64_t> bytesRead;
    bool pendingRawAllOnes = false;           // attribute 197 raw all ones
    bool reallocatedRawAllOnes = false;       // attribute 5 raw all ones
    bool powerOnRawAllOnes = false;           // attribute 9 raw all ones
    uint32_t grownCount = 0;                  // attribute 5 when real
    bool mediumErrorsUnnamed = false;         // SCSI: MEDIUM ERROR sense without an INFORMATION field
    bool ataErrorsAsSenseCodes = false;       // SAT layer: failed ATA commands answered by sense codes alone
    bool temperatureRawAllOnes = false;       // ATA: attribute 194 raw all ones (the SCT status stands)
    bool temperatureUnread = false;           // SCSI: page 0Dh's temperature FFh (no reading)
    bool temperatureElsewhere = false;        // ATA: the device statistics or the SCT status hold it too
    // ATA: the EPC feature set, and the power condition CHECK POWER MODE
    // answers before any command moves it (FFh active or idle, 80h idle,
    // 00h standby).
    eEpcState epc = eEpcState::Enabled;
    uint8_t ataPowerCount = 0xFF;
    generatedAtaValues ata;
    generatedScsiValues scsi;
    generatedNvmeValues nvme;

    pageLayout layout;
    SimDriveSpec spec;
    std::string handle;

    // Logical blocks per physical sector.
    uint32_t ratio() const { return physical / logical; }
    // The physical sector that holds an LBA: its first and last LBA on the drive.
    std::pair<uint64_t, uint64_t> physical_Sector(uint64_t lba) const;
    // Every LBA a list names (within the drive or not).
    std::set<uint64_t> named_Lbas() const;
    // The description, ready to be pasted into a table row.
    std::string description() const;
};

// The drive of this seed, its pages laid out as the seed says.
generatedDrive generate_Drive(uint64_t seed);
// The same drive with its pages laid out otherwise.
generatedDrive relaid(const generatedDrive& drive, const pageLayout& layout);
// Adds the drive to a host with its bad sectors, the self-tests a repair
// runs passing.
SimDrive& install_Drive(SimHost& host, const generatedDrive& drive);

// A host with one generated drive on it, for one program run after another:
// each fresh_Drive() puts the drive back as first described (a drive of the
// same identity and place, its pages laid out as the given description's),
// so that no run sees what another left, without building the host anew.
class generatedBench
{
public:
    generatedBench(const std::string& root, const generatedDrive& drive);
    SimDrive& fresh_Drive(const generatedDrive& drive);
    SimHost host;

private:
    SimDriveSpec placed;   // the description as the host placed it
};
} // namespace sim
