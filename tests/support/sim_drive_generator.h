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
// unreadable, and the values the drive reports (the oracle of the tests).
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
    uint8_t temperature = 0;                  // Celsius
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
