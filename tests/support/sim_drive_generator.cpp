// Simulated drives drawn from a seed (see sim_drive_generator.h).
#include "sim_drive_generator.h"

#include "sim_defect_logs.h"
#include "sim_drive_info_fixtures.h"
#include "sim_korvane_logs.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace sim
{
namespace
{
// Turns a 64-bit seed into a complete simulated drive, so that the same seed gives the same drive
// again. generate_Drive fills a generatedDrive step by step from one splitMix64 sequence: the
// geometry first, then the bad sectors that depend on it, then the lists that name them. render
// then writes those choices as the bytes of a SimDriveSpec, and prepare_Drive sets the run-time
// behaviour of a drive placed in a host. The order and number of draws matter: one added in the
// middle changes what later draws give, so later additions come last or use generators of their
// own, seeded from the drive's seed and a constant.
constexpr size_t PAGE = 512;
constexpr uint64_t TWO_TO_32 = UINT64_C(1) << 32;
constexpr uint64_t READ_AROUND = 5000;   // the clean verifies this far on each side of a suspect LBA
// Used both to lay out the log and in named_Lbas to decide which failures a reader can still find,
// so the two stay in step. The descriptors end at byte 4 + 19 * 26 = 498, inside the 512-byte
// page.
constexpr size_t ATA_SELF_TEST_SLOTS = 19;   // descriptors in one page of log 07h
constexpr size_t SCSI_SELF_TEST_SLOTS = 20;
// The log's 564 bytes are a 4-byte header and 20 results of 28 bytes: 4 + 20 * 28 = 564.
constexpr size_t NVME_SELF_TEST_SLOTS = 20;

// One log parameter ready to be written. The code is also in the first two bytes, and is kept
// apart so that a page can be sorted without decoding the header.
struct parameter
{
    uint16_t code;
    Bytes bytes;   // header and data
};

// Builds the 4-byte header (code, control byte, data length) and appends the data. The length has
// one byte, so data must stay within 255 bytes; the longest here is a padded background scan
// result of 20 + 4 = 24.
parameter make_Parameter(uint16_t code, uint8_t control, const Bytes& data)
{
    Bytes bytes = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), control,
                   static_cast<uint8_t>(data.size())};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {code, bytes};
}

// The width is the caller's choice and must hold the value. For example, 50000 in 4 bytes becomes
// 00 00 C3 50.
Bytes be_Value(uint64_t value, size_t width)
{
    Bytes bytes(width, 0);
    put_Be_Bytes(bytes, 0, value, width);
    return bytes;
}

// The smallest of 2, 4 and 8 bytes that holds the value, or a wider one.
size_t counter_Width(splitMix64& random, uint64_t value)
{
    // A value of 70000 needs 4 bytes and gets 8 one time in three, so a reader has to go by the
    // parameter's length. No draw is made when 8 bytes are needed already, so how far the sequence
    // moves depends on the value.
    size_t width = value <= 0xFFFF ? 2 : value <= 0xFFFFFFFF ? 4 : 8;
    if (width < 8 && random.chance(1, 3))
    {
        width *= 2;
    }
    return width;
}

// A page of parameters laid out as the layout says: a vendor parameter
// where vendorCode names one, then in the seed's order when shuffled.
Bytes lay_Page(uint8_t page, uint8_t subpage, std::vector<parameter> parameters, const pageLayout& layout,
               std::optional<uint16_t> vendorCode)
{
    // The multiplication binds tighter than the xor, so the page's key (1501h for page 15h,
    // subpage 01h) is spread first and then mixed with the layout's seed. Pages thus get orders of
    // their own, and a page built again with the same layout and the same number of parameters
    // comes out in the same order.
    splitMix64 random(layout.shuffleSeed ^ (uint64_t{page} << 8 | subpage) * UINT64_C(0x9E3779B97F4A7C15));
    if (layout.vendorParameters && vendorCode.has_value())
    {
        const parameter vendor = make_Parameter(*vendorCode, 0x03, {0xA5, 0x5A, 0xC3, 0x3C, 0x0F, 0xF0});
        // One more position than there are parameters, so the vendor parameter can also land at
        // the end. This happens without shuffling too: the standard parameters then keep their
        // order around it.
        const size_t at = static_cast<size_t>(random.below(parameters.size() + 1));
        parameters.insert(parameters.begin() + static_cast<ptrdiff_t>(at), vendor);
    }
    if (layout.shuffled)
    {
        // A Fisher-Yates shuffle from the back. The bound is the count of parameters not yet
        // settled, so it never reaches zero, and a page of one parameter or none is left alone.
        for (size_t index = parameters.size(); index > 1; --index)
        {
            std::swap(parameters[index - 1], parameters[static_cast<size_t>(random.below(index))]);
        }
    }
    // Bit 6 of the first byte marks the subpage format. Page 15h with subpage 01h starts with 55h
    // 01h, while plain page 15h starts with 15h 00h.
    Bytes bytes = {static_cast<uint8_t>(page | (subpage != 0 ? 0x40 : 0x00)), subpage, 0, 0};
    for (const parameter& p : parameters)
    {
        bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
    }
    // The page length leaves out the 4 header bytes, so it is written once the parameters are in.
    // Two temperature parameters of 6 bytes make a page of 16 bytes with a length of 12.
    put_Be_Bytes(bytes, 2, bytes.size() - 4, 2);
    return bytes;
}

// A list parameter's data, padded past its standard length when the layout
// says so (a newer standard's longer parameter).
Bytes padded(Bytes data, const pageLayout& layout, size_t extra)
{
    // Padding has to come before make_Parameter, which takes the length byte from the data's size.
    // A 16-byte self-test result padded by 4 then announces 20 bytes.
    if (layout.longParameters)
    {
        data.resize(data.size() + extra, 0);
    }
    return data;
}

// The newest slots of a log of this many slots: the entries that survive,
// oldest first.
std::vector<generatedSelfTest> kept_Self_Tests(const std::vector<generatedSelfTest>& history, size_t slots)
{
    // With 25 tests and 20 slots the copy starts at entry 5. The comparison comes first because
    // the subtraction is unsigned and would wrap for a short history.
    const size_t from = history.size() > slots ? history.size() - slots : 0;
    return {history.begin() + static_cast<ptrdiff_t>(from), history.end()};
}

// Extended self-test log 07h, one page: the descriptors written one after
// the other, wrapping after the 19th; the index names the newest (1-based).
Bytes ata_Self_Test_Log(const std::vector<generatedSelfTest>& history)
{
    Bytes log(PAGE, 0);
    log[0] = 0x01;
    for (size_t entry = 0; entry < history.size(); ++entry)
    {
        const size_t at = 4 + (entry % ATA_SELF_TEST_SLOTS) * 26;
        // After a wrap the slot still holds an older descriptor. Without the clearing, a passing
        // test written over a failure would keep that failure's LBA, since the LBA is written for
        // failures alone.
        std::fill(log.begin() + static_cast<ptrdiff_t>(at), log.begin() + static_cast<ptrdiff_t>(at + 26), 0);
        log[at] = 0x01;   // short off-line test
        log[at + 1] = history[entry].failed ? 0x73 : 0x00;   // read element failed, 30% left; or passed
        put_Le_Bytes(log, at + 2, history[entry].hours, 2);
        if (history[entry].failed)
        {
            put_Le_Bytes(log, at + 5, history[entry].lba, 6);
        }
    }
    // An empty history leaves the index at 0, which names no descriptor. Otherwise 19 tests give
    // 18 % 19 + 1 = 19, and a 20th, written over the first slot, gives 19 % 19 + 1 = 1.
    if (!history.empty())
    {
        put_Le_Bytes(log, 2, (history.size() - 1) % ATA_SELF_TEST_SLOTS + 1, 2);
    }
    // Sealing comes last because it has to cover the finished bytes; a change to the log after
    // this needs sealing again.
    seal_Page(log);
    return log;
}

// Self-test results page 10h: its 20 parameters, 0001h the newest, those of
// no test all zero, in the layout's order.
Bytes scsi_Self_Test_Page(const std::vector<generatedSelfTest>& history, const pageLayout& layout)
{
    const std::vector<generatedSelfTest> kept = kept_Self_Tests(history, SCSI_SELF_TEST_SLOTS);
    std::vector<parameter> parameters;
    for (size_t slot = kept.size(); slot < SCSI_SELF_TEST_SLOTS; ++slot)
    {
        parameters.push_back(make_Parameter(static_cast<uint16_t>(slot + 1), 0x03, padded(Bytes(16, 0), layout, 4)));
    }
    for (size_t slot = 0; slot < kept.size(); ++slot)
    {
        // Slot 0 takes the newest entry, at the end of kept, and higher slots go back in time. The
        // history itself stays oldest first, as the ATA log needs it.
        const generatedSelfTest& test = kept[kept.size() - 1 - slot];
        Bytes data(16, 0);
        data[0] = test.failed ? 0x27 : 0x20;   // background short test; failed in a segment, or passed
        data[1] = test.failed ? 2 : 0;         // the segment that failed
        put_Be_Bytes(data, 2, test.hours, 2);
        // A passing test has no failing address, which the page shows as all ones. Zero would not
        // do, as LBA 0 is a real block that a test can fail at.
        put_Be_Bytes(data, 4, test.failed ? test.lba : UINT64_MAX, 8);
        if (test.failed)
        {
            data[12] = 0x03;   // MEDIUM ERROR, unrecovered read error
            data[13] = 0x11;
        }
        parameters.push_back(make_Parameter(static_cast<uint16_t>(slot + 1), 0x03, padded(data, layout, 4)));
    }
    // The empty slots were pushed before the used ones, so the codes are out of order here.
    // Sorting gives lay_Page the standard ascending order, which an unshuffled layout then keeps.
    std::sort(parameters.begin(), parameters.end(),
              [](const parameter& a, const parameter& b) { return a.code < b.code; });
    // No vendor code is passed, so this page holds its 20 parameters and nothing else, whatever
    // the layout says.
    return lay_Page(0x10, 0x00, parameters, layout, std::nullopt);
}

// NVMe self-test log 06h: no test running, the newest result first, the
// entries of no test marked unused (status Fh).
Bytes nvme_Self_Test_Log(const std::vector<generatedSelfTest>& history)
{
    Bytes log(564, 0);
    const std::vector<generatedSelfTest> kept = kept_Self_Tests(history, NVME_SELF_TEST_SLOTS);
    for (size_t slot = kept.size(); slot < NVME_SELF_TEST_SLOTS; ++slot)
    {
        // An all-zero entry would not read as unused, because a zero result in the low four bits
        // means a test that passed. The marker therefore has to be written in the slots without a
        // test.
        log[4 + slot * 28] = 0x0F;
    }
    for (size_t slot = 0; slot < kept.size(); ++slot)
    {
        const generatedSelfTest& test = kept[kept.size() - 1 - slot];
        const size_t at = 4 + slot * 28;
        log[at] = test.failed ? 0x17 : 0x10;   // short test; failed segment known, or no error
        if (test.failed)
        {
            log[at + 1] = 2;
            log[at + 2] = 0x0F;   // namespace, LBA, status code type and code valid
            put_Le_Bytes(log, at + 12, 1, 4);
            put_Le_Bytes(log, at + 16, test.lba, 8);
            log[at + 24] = 0x02;   // media and data integrity errors
            log[at + 25] = 0x81;   // unrecovered read error
        }
        // The hours are written for passes and failures alike. The LBA and its valid flags belong
        // to failures alone, so a pass keeps zero flags and its LBA field is not to be read.
        put_Le_Bytes(log, at + 4, test.hours, 8);
    }
    return log;
}

std::string lbas_Text(const std::vector<uint64_t>& lbas)
{
    std::string text = "[";
    for (size_t index = 0; index < lbas.size(); ++index)
    {
        text += (index == 0 ? "" : ", ") + std::to_string(lbas[index]);
    }
    return text + "]";
}

const char* place_Name(ePlace place)
{
    switch (place)
    {
    case ePlace::FirstPhysicalSector:
        return "first physical sector";
    case ePlace::LastPhysicalSector:
        return "last physical sector";
    case ePlace::NearAnother:
        return "near a listed sector";
    case ePlace::Inside:
        break;
    }
    return "inside";
}

// ---- The draw ---------------------------------------------------------------

void draw_Kind(splitMix64& random, generatedDrive& d)
{
    static const eGeneratedKind KINDS[] = {
        eGeneratedKind::AtaPort,        eGeneratedKind::SatHostAdapter, eGeneratedKind::SatScsi2,
        eGeneratedKind::SasHdd,         eGeneratedKind::SasSsd,         eGeneratedKind::Nvme,
        eGeneratedKind::UsbTranslating, eGeneratedKind::UsbWhole,       eGeneratedKind::UsbTenByteOnly,
    };
    d.kind = KINDS[random.below(std::size(KINDS))];
    // The one-in-six draw is made for the ATA kinds alone. An NVMe drive keeps solidState as it
    // was, and its values and images are made without looking at it.
    d.solidState = d.kind == eGeneratedKind::SasSsd || (is_Ata_Kind(d.kind) && random.chance(1, 6));
}

// A capacity below 2^32 blocks or above it.
uint64_t draw_Blocks(splitMix64& random, bool large)
{
    // The result is a count of blocks, from which callers subtract 1 to get the last LBA. The
    // small range ends at 2^32 - 1 blocks, so its last LBA fits in 32 bits with room to spare; the
    // large one starts at 2^32 blocks.
    return large ? random.between(TWO_TO_32, UINT64_C(1) << 36) : random.between(UINT64_C(1) << 22, TWO_TO_32 - 1);
}

void draw_Geometry(splitMix64& random, generatedDrive& d)
{
    // Drawn before the kind is looked at, so the later override for the ten-byte bridge does not
    // shift the sequence.
    bool large = random.chance(1, 2);
    // A bridge that gives only READ CAPACITY (10) shows at most 2^32 blocks.
    if (d.kind == eGeneratedKind::UsbTenByteOnly)
    {
        large = false;
    }
    if (d.kind == eGeneratedKind::Nvme)
    {
        d.logical = random.chance(1, 2) ? 512 : 4096;
        d.physical = d.logical;
        d.lastLba = draw_Blocks(random, large) - 1;
        return;
    }
    if (d.kind == eGeneratedKind::UsbTranslating)
    {
        // 512e behind a bridge of 4096-byte blocks, or 4Kn behind one of 512.
        if (random.chance(1, 2))
        {
            d.logical = 512;
            d.physical = 4096;
            // The count is rounded down to whole 4096-byte sectors, so that the bridge's larger
            // blocks cover the drive exactly. A draw of 4194307 becomes 4194304 blocks: last LBA
            // 4194303 on the drive and 524287 as the bridge shows it.
            d.lastLba = draw_Blocks(random, large) / 8 * 8 - 1;
            d.faceLogical = 4096;
            d.faceLastLba = (d.lastLba + 1) / 8 - 1;
        }
        else
        {
            d.logical = 4096;
            d.physical = 4096;
            // Here the draw counts 512-byte blocks, the bridge's size, and is divided for the
            // drive's own. A draw of 4194307 gives 524288 drive blocks, so the last LBA is 524287
            // on the drive and 4194303 through the bridge.
            d.lastLba = draw_Blocks(random, large) / 8 - 1;
            d.faceLogical = 512;
            d.faceLastLba = (d.lastLba + 1) * 8 - 1;
        }
        return;
    }
    // One in four drives has 512-byte sectors throughout, one in four 4096-byte ones, and half
    // have 512-byte blocks on 4096-byte sectors. In the last case half again have LBA 0 lying 1 to
    // 7 blocks into its physical sector.
    switch (random.below(4))
    {
    case 0:
        d.logical = 512;
        d.physical = 512;
        break;
    case 1:
        d.logical = 4096;
        d.physical = 4096;
        break;
    default:
        d.logical = 512;
        d.physical = 4096;
        d.offset = random.chance(1, 2) ? 0 : static_cast<uint16_t>(random.between(1, 7));
        break;
    }
    // The first LBA that starts a physical sector. With 8 blocks to a sector and an offset of 3
    // this is LBA 5; the outer remainder turns the 8 of an offset of 0 back into 0.
    d.lowestAligned = static_cast<uint16_t>((d.ratio() - d.offset) % d.ratio());
    d.lastLba = draw_Blocks(random, large) - 1;
    if (d.kind == eGeneratedKind::SatScsi2 && large)
    {
        d.lastLba = draw_Blocks(random, false) - 1;   // a SCSI-2 layer's capacity is READ CAPACITY (10)'s
    }
}

// Which lists a kind of drive keeps.
std::vector<eListSource> sources_Of(const generatedDrive& d)
{
    // The order in the returned vectors counts: draw_Bad_Sectors picks by a drawn index, so
    // reordering or extending a vector moves the bad sectors of existing seeds to other lists.
    if (d.kind == eGeneratedKind::Nvme)
    {
        return {eListSource::SelfTest};
    }
    if (is_Sas_Kind(d.kind))
    {
        return {eListSource::Pending, eListSource::SelfTest, eListSource::BackgroundScan};
    }
    return {eListSource::Pending, eListSource::SelfTest, eListSource::Grown};
}

// The first and last physical sectors may be cut short by the offset or by the end of the drive,
// so their bounds come from physical_Sector. With an offset of 3 and 8 blocks to a sector, the
// first one is LBAs 0-4.
uint64_t draw_Lba_In(splitMix64& random, const generatedDrive& d, ePlace place)
{
    switch (place)
    {
    case ePlace::FirstPhysicalSector:
        return random.between(0, d.physical_Sector(0).second);
    case ePlace::LastPhysicalSector:
        return random.between(d.physical_Sector(d.lastLba).first, d.lastLba);
    default:
        return random.between(0, d.lastLba);
    }
}

void draw_Bad_Sectors(splitMix64& random, generatedDrive& d)
{
    // Repeated entries are weights: no bad sector in 1 of 7 drives, one in 3 of 7, two in 2 of 7
    // and three in 1 of 7. The number is an upper limit, since a draw that falls in an already bad
    // physical sector is dropped.
    static const uint64_t COUNTS[] = {0, 1, 1, 1, 2, 2, 3};
    const uint64_t count = COUNTS[random.below(std::size(COUNTS))];
    const std::vector<eListSource> sources = sources_Of(d);
    for (uint64_t index = 0; index < count; ++index)
    {
        generatedBadSector bad;
        const uint64_t where = random.below(10);
        // Of ten outcomes, five fall anywhere, two in the first physical sector, two in the last,
        // and one near an earlier bad sector.
        bad.place = where < 5 ? ePlace::Inside : where < 7 ? ePlace::FirstPhysicalSector
                  : where < 9 ? ePlace::LastPhysicalSector : ePlace::NearAnother;
        // With no earlier bad sector there is nothing to be near, and d.bad.front() below would
        // read an empty vector.
        if (bad.place == ePlace::NearAnother && d.bad.empty())
        {
            bad.place = ePlace::Inside;
        }
        bad.source = sources[random.below(sources.size())];
        if (bad.place == ePlace::NearAnother)
        {
            // Within the read-around of a listed one, in a physical sector of its own.
            const uint64_t near = d.bad.front().namedLba;
            // A distance of at least one physical sector plus one block leaves the listed sector,
            // and half the read-around keeps the new one well inside the stretch the clean
            // verifies. With 8 blocks to a sector the distance is 9 to 2500.
            const uint64_t distance = random.between(d.ratio() + 1, READ_AROUND / 2);
            // The second condition stops the unsigned subtraction from wrapping below LBA 0, and
            // std::min keeps the other direction on the drive. The cut at lastLba can bring the
            // result back into the listed sector, which the shared check then drops.
            bad.namedLba = random.chance(1, 2) && near >= distance ? near - distance
                         : std::min(near + distance, d.lastLba);
            // Half of these sectors are in no list at all, so the host can meet them only by
            // reading around the listed one.
            bad.source = random.chance(1, 2) ? eListSource::None : bad.source;
        }
        else
        {
            bad.namedLba = draw_Lba_In(random, d, bad.place);
        }
        // The maker's grown log holds 32-bit LBAs, and an entry of LBA 0 is one
        // that names none.
        if (bad.source == eListSource::Grown && (bad.namedLba >= TWO_TO_32 || bad.namedLba == 0))
        {
            // Pending is a valid substitute because the kinds that keep a grown list here, the ATA
            // ones, also keep a pending list.
            bad.source = eListSource::Pending;
        }
        std::tie(bad.first, bad.last) = d.physical_Sector(bad.namedLba);
        // Comparing the first LBAs is enough, since two LBAs of one physical sector get the same
        // bounds from physical_Sector. The drop comes after the draws, so the sequence has moved
        // on as for a sector that is kept.
        const bool shared = std::any_of(d.bad.begin(), d.bad.end(), [&](const generatedBadSector& other) {
            return other.first == bad.first;
        });
        if (shared)
        {
            continue;   // one bad sector per physical sector
        }
        // The whole physical sector fails, not just the LBA a list names. One entry therefore
        // makes up to 8 logical blocks unreadable when 512-byte blocks lie on 4096-byte sectors.
        for (uint64_t lba = bad.first; lba <= bad.last; ++lba)
        {
            d.unreadable.insert(lba);
        }
        d.bad.push_back(bad);
    }
}

// The lists: the bad sectors where their source names them, beside entries
// of sectors repaired long ago (readable now).
void draw_Lists(splitMix64& random, generatedDrive& d)
{
    const std::vector<eListSource> sources = sources_Of(d);
    const auto has = [&](eListSource s) { return std::find(sources.begin(), sources.end(), s) != sources.end(); };
    std::vector<uint64_t> stalePending;
    std::vector<generatedSelfTest> history;
    // Older self-tests: passes and failures at sectors since rewritten.
    const uint64_t older = random.below(30);
    // The logs built from this history store hours in 16 bits or more, and the sum stays inside
    // them: at most 20000 + 29 * 700 for the older tests and 3 * 50 for the bad sectors, which is
    // 40450.
    uint16_t hours = static_cast<uint16_t>(random.between(10, 20000));
    for (uint64_t index = 0; index < older; ++index)
    {
        generatedSelfTest test;
        test.hours = hours;
        hours = static_cast<uint16_t>(hours + random.between(1, 700));
        if (random.chance(1, 8))
        {
            test.failed = true;
            test.lba = random.between(0, d.lastLba);
            // An older failure is meant to point at a sector that reads well today. If the draw
            // hits an unreadable LBA, the test becomes a pass; its LBA stays in the entry, but the
            // log builders and named_Lbas take an LBA from failures alone.
            if (d.unreadable.contains(test.lba))
            {
                test.failed = false;
            }
        }
        history.push_back(test);
    }
    for (const generatedBadSector& bad : d.bad)
    {
        switch (bad.source)
        {
        case eListSource::Pending:
            d.pending.push_back(bad.namedLba);
            break;
        case eListSource::SelfTest:
            // Added after the older tests, so these failures are among the newest. At most three
            // of them and one pass close the history, so they stay within the 19 or 20 slots a log
            // keeps, even when the older tests overflow it.
            history.push_back({true, bad.namedLba, hours});
            hours = static_cast<uint16_t>(hours + random.between(1, 50));
            break;
        case eListSource::BackgroundScan:
            d.backgroundScan.push_back(bad.namedLba);
            break;
        case eListSource::Grown:
            d.grown.push_back(bad.namedLba);
            break;
        case eListSource::None:
            break;
        }
    }
    // A passing test after the failures now and then.
    if (random.chance(1, 4))
    {
        history.push_back({false, 0, hours});
    }
    d.selfTests = history;
    // Sectors reassigned long ago stay in the grown lists and in the scan's results.
    if (has(eListSource::Grown) && random.chance(1, 3))
    {
        // The range starts at 1 and ends below 2^32 for the same reason as in draw_Bad_Sectors:
        // the maker's log has 32-bit LBAs and takes 0 as no entry.
        const uint64_t lba = random.between(1, std::min(d.lastLba, TWO_TO_32 - 1));
        // The entry stands for a sector that was replaced and reads well, so a draw that hits a
        // sector bad today is dropped, not drawn again.
        if (!d.unreadable.contains(lba))
        {
            d.grown.insert(d.grown.begin() + static_cast<ptrdiff_t>(random.below(d.grown.size() + 1)), lba);
        }
    }
    if (has(eListSource::BackgroundScan) && random.chance(1, 3))
    {
        const uint64_t lba = random.between(0, d.lastLba);
        if (!d.unreadable.contains(lba))
        {
            // The stale LBA goes to a random position among the real ones, so its place in the
            // list does not tell it apart. render_Sas marks it as reassigned because it is missing
            // from d.unreadable.
            d.backgroundScan.insert(
                d.backgroundScan.begin() + static_cast<ptrdiff_t>(random.below(d.backgroundScan.size() + 1)), lba);
        }
    }
    // The pending list in the drive's own order.
    for (size_t index = d.pending.size(); index > 1; --index)
    {
        // The self-test history is not shuffled like this, because its order is the order in time
        // from which the logs find their newest entry.
        std::swap(d.pending[index - 1], d.pending[static_cast<size_t>(random.below(index))]);
    }
}

void draw_Values(splitMix64& random, generatedDrive& d)
{
    d.temperature = static_cast<uint8_t>(random.between(18, 62));
    d.powerOnHours = static_cast<uint32_t>(random.between(1, 60000));
    d.bytesWritten = random.between(UINT64_C(1) << 38, UINT64_C(1) << 52);
    d.bytesRead = random.between(UINT64_C(1) << 38, UINT64_C(1) << 52);
    // Counts the stale entry as well, so this has to run after draw_Lists has finished the grown
    // list.
    d.grownCount = static_cast<uint32_t>(d.grown.size());
    d.mediumErrorsUnnamed = is_Sas_Kind(d.kind) && random.chance(1, 4);
    // Drawn apart from the drive's sequence, so that every other choice a
    // seed makes stays as it was.
    splitMix64 layer(d.seed ^ UINT64_C(0x5A75E45E));
    d.ataErrorsAsSenseCodes = d.kind == eGeneratedKind::SatHostAdapter && layer.chance(1, 2);
    if (is_Ata_Kind(d.kind))
    {
        d.pendingRawAllOnes = random.chance(1, 8);
        d.reallocatedRawAllOnes = random.chance(1, 8);
        d.powerOnRawAllOnes = random.chance(1, 10);
    }
}

// Placeholders beside the real values, drawn last so that they change no
// other draw of a seed.
void draw_Placeholders(splitMix64& random, generatedDrive& d)
{
    d.temperatureRawAllOnes = is_Ata_Kind(d.kind) && random.chance(1, 8);
    d.temperatureUnread = is_Sas_Kind(d.kind) && random.chance(1, 8);
}

pageLayout draw_Layout(splitMix64& random)
{
    // The layout is drawn for every kind, though only SAS pages are laid out by it. The shuffle
    // seed is drawn last and without a condition, so the number of draws does not depend on the
    // flags.
    pageLayout layout;
    layout.shuffled = random.chance(1, 2);
    layout.vendorParameters = random.chance(1, 2);
    layout.pointerIgnored = random.chance(1, 2);
    layout.longParameters = random.chance(1, 3);
    layout.shuffleSeed = random.next();
    return layout;
}

// Values no earlier draw of the drive gave, none of which reads as itself in
// the other byte order of a field that holds it: a reader that takes a
// neighbouring field, another page or the other byte order shows another
// number.
class distinctValues
{
public:
    distinctValues(uint64_t seed, std::initializer_list<uint64_t> taken) : random(seed), used(taken) {}

    // Draws again until the value is new and differs from its byte reversals, then records it. It
    // would not end if the range had no such value left, so a narrow range must have more usable
    // values than earlier draws can have taken.
    uint64_t between(uint64_t low, uint64_t high)
    {
        for (;;)
        {
            const uint64_t value = random.between(low, high);
            if (!used.contains(value) && !reads_As_Itself_Reversed(value))
            {
                used.insert(value);
                return value;
            }
        }
    }
    // The cast loses nothing as long as high is at most 255; a larger bound could turn two
    // distinct values into the same byte.
    uint8_t byte(uint64_t low, uint64_t high) { return static_cast<uint8_t>(between(low, high)); }

    // Public so that callers can take plain draws, such as yes-or-no choices or a week number,
    // from the same sequence without the uniqueness rule.
    splitMix64 random;

private:
    static bool reads_As_Itself_Reversed(uint64_t value)
    {
        // Tries field widths from 2 to 8 bytes and skips those too narrow for the value; at 8
        // bytes the shift would be by 64, which is undefined, so it is not made. 256 is refused:
        // in 2 bytes it reverses to 1, but in 3 bytes 00 01 00 reads the same both ways.
        for (size_t width = 2; width <= 8; ++width)
        {
            if (width < 8 && value >> (8 * width) != 0)
            {
                continue;
            }
            uint64_t out = 0;
            for (size_t index = 0; index < width; ++index)
            {
                out = out << 8 | ((value >> (8 * index)) & 0xFF);
            }
            if (out == value)
            {
                return true;
            }
        }
        return false;
    }

    std::set<uint64_t> used;
};

// Temperatures of three bands, so that a lowest stays below every current
// reading and a highest above it (the drive's own temperature lies in 18-62).
constexpr uint64_t LOW_BAND_TOP = 17;
constexpr uint64_t MIDDLE_BAND = 18;
constexpr uint64_t MIDDLE_BAND_TOP = 62;
constexpr uint64_t HIGH_BAND = 63;
constexpr uint64_t HIGH_BAND_TOP = 99;

void draw_Ata_Values(distinctValues& draw, generatedDrive& d)
{
    generatedAtaValues& v = d.ata;
    splitMix64& random = draw.random;
    // A drive without the general statistics and without attribute 9 would
    // report no hours at all; each drive here tells them one way or both.
    v.generalStatistics = d.powerOnRawAllOnes || random.chance(7, 8);
    // Two of three hard drives keep the temperature page, but one of three solid-state drives, so
    // cases with attribute 194 as the sole temperature turn up for both.
    v.temperatureStatistics = random.chance(d.solidState ? 1 : 2, 3);
    v.solidStateStatistics = d.solidState && random.chance(1, 2);
    v.sctStatus = !d.solidState && random.chance(3, 4);
    const uint32_t hours = d.powerOnHours.value_or(1);
    const uint32_t apart = static_cast<uint32_t>(random.between(1, 200));
    // The condition as a whole is the logical or, so hours no greater than the distance are added
    // to, not subtracted from. With 100 hours and a distance of 150 the statistic is 250. It thus
    // differs from attribute 9 and cannot wrap.
    v.statisticHours = random.chance(1, 2) || hours <= apart ? hours + apart : hours - apart;
    v.powerOnResets = draw.between(20, 9000);
    v.sectorsWritten = draw.between(UINT64_C(1) << 28, UINT64_C(1) << 40);
    v.writeCommands = draw.between(UINT64_C(1) << 20, UINT64_C(1) << 34);
    v.sectorsRead = draw.between(UINT64_C(1) << 28, UINT64_C(1) << 40);
    v.readCommands = draw.between(UINT64_C(1) << 20, UINT64_C(1) << 34);
    if (random.chance(3, 4))
    {
        v.utilization = static_cast<uint16_t>(draw.between(101, 65535));
    }
    v.statisticTemperature = draw.byte(MIDDLE_BAND, MIDDLE_BAND_TOP);
    v.averageShort = draw.byte(MIDDLE_BAND, MIDDLE_BAND_TOP);
    v.averageLong = draw.byte(MIDDLE_BAND, MIDDLE_BAND_TOP);
    v.highest = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    // The low band starts at 0, but 0 reads the same in either byte order and is never given, so a
    // lowest temperature is at least 1.
    v.lowest = draw.byte(0, LOW_BAND_TOP);
    v.highestAverageShort = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    v.lowestAverageShort = draw.byte(0, LOW_BAND_TOP);
    v.highestAverageLong = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    v.lowestAverageLong = draw.byte(0, LOW_BAND_TOP);
    v.minutesOver = static_cast<uint32_t>(draw.between(1000, 90000));
    v.specifiedMaximum = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    v.minutesUnder = static_cast<uint32_t>(draw.between(1000, 90000));
    v.specifiedMinimum = draw.byte(0, LOW_BAND_TOP);
    v.enduranceUsed = draw.byte(1, 90);
    v.sctTemperature = draw.byte(MIDDLE_BAND, MIDDLE_BAND_TOP);
    v.sctCycleLowest = draw.byte(0, LOW_BAND_TOP);
    v.sctCycleHighest = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    v.sctLowest = draw.byte(0, LOW_BAND_TOP);
    v.sctHighest = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    // The part of an hour beyond the whole hours in attribute 9, so it stays below 3600000
    // milliseconds. One drive in three has none.
    v.powerOnMilliseconds = random.chance(1, 3) ? 0 : static_cast<uint32_t>(draw.between(1, 3599999));
    v.temperatureCycleHighest = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    v.temperatureLowest = draw.byte(0, LOW_BAND_TOP);
    v.temperatureWorst = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    v.temperatureValue = draw.byte(MIDDLE_BAND, MIDDLE_BAND_TOP);
    // Life left and the endurance used it implies, apart from the statistic.
    do
    {
        // A life left of 70 implies 30 percent used; if the statistic were also 30, a test could
        // not tell which source was read. Just one value can clash, and draw does not give it
        // twice, so the loop ends by the second pass.
        v.lifeLeft = draw.byte(20, 100);
    } while (100 - v.lifeLeft == v.enduranceUsed);
    v.lifetimeWrites = draw.between(UINT64_C(1) << 28, UINT64_C(1) << 40);
    v.lifetimeReads = draw.between(UINT64_C(1) << 28, UINT64_C(1) << 40);
    // Three cases for the two ways SMART data states the time: no time given, minutes that fit
    // byte 373, and 255 or more, where render_Ata puts FFh there and uses the wider field.
    switch (random.below(3))
    {
    case 0:
        v.longSelfTestMinutes = 0;
        break;
    case 1:
        v.longSelfTestMinutes = static_cast<uint16_t>(draw.between(2, 254));
        break;
    default:
        v.longSelfTestMinutes = static_cast<uint16_t>(draw.between(255, 2000));
        break;
    }
    // Tells whether the drive gives a temperature besides attribute 194, either in its statistics
    // or in its SCT status.
    d.temperatureElsewhere = v.temperatureStatistics || v.sctStatus;
}

void draw_Scsi_Values(distinctValues& draw, generatedDrive& d)
{
    generatedScsiValues& v = d.scsi;
    const uint64_t verified = draw.between(UINT64_C(1) << 38, UINT64_C(1) << 52);
    // Builds the seven counters of one page, indexed by parameter code. Code 5 is the given number
    // of bytes, code 6 a smaller count up to 999, and the rest lie between 1000 and 99999, so a
    // value's size hints at which counter was read.
    const auto page = [&](uint64_t bytes) {
        std::vector<uint64_t> counters;
        for (uint16_t code = 0; code <= 6; ++code)
        {
            counters.push_back(code == 5 ? bytes : code == 6 ? draw.between(1, 999) : draw.between(1000, 99999));
        }
        return counters;
    };
    v.writeCounters = page(d.bytesWritten.value_or(0));
    v.readCounters = page(d.bytesRead.value_or(0));
    v.verifyCounters = page(verified);
    v.referenceTemperature = draw.byte(HIGH_BAND, HIGH_BAND_TOP);
    v.exceptionsTemperature = draw.byte(MIDDLE_BAND, MIDDLE_BAND_TOP);
    // Taken from the plain generator, so the minutes may equal another value. So may the year and
    // the week below.
    v.minutesPastHour = static_cast<uint8_t>(draw.random.between(0, 59));
    v.manufactureYear = static_cast<uint16_t>(draw.random.between(2012, 2023));
    v.manufactureWeek = static_cast<uint8_t>(draw.random.between(1, 52));
    v.startStopCycles = static_cast<uint32_t>(draw.between(100, 4999));
    v.enduranceUsed = draw.byte(1, 90);
    v.longSelfTestMinutes = static_cast<uint16_t>(draw.between(30, 1500));
}

void draw_Nvme_Values(distinctValues& draw, generatedDrive& d)
{
    generatedNvmeValues& v = d.nvme;
    splitMix64& random = draw.random;
    v.availableSpare = draw.byte(50, 100);
    v.spareThreshold = draw.byte(5, 20);
    v.percentUsed = draw.byte(1, 40);
    const auto counter = [&] { return draw.between(UINT64_C(1) << 20, UINT64_C(1) << 34); };
    v.dataUnitsRead = counter();
    v.dataUnitsWritten = counter();
    // The upper half of a 16-byte counter. One drive in eight has a nonzero one, which adds 1 to 3
    // times 2^64 to the data units written.
    v.dataUnitsWrittenHigh = random.chance(1, 8) ? draw.between(1, 3) : 0;
    v.hostReads = counter();
    v.hostWrites = counter();
    v.busyMinutes = draw.between(1000, 9999999);
    v.powerCycles = draw.between(20, 9000);
    v.unsafeShutdowns = draw.between(1, 500);
    v.mediaErrors = draw.between(1, 500);
    v.errorEntries = draw.between(1, 500);
    v.warningMinutes = static_cast<uint32_t>(draw.between(1, 50000));
    v.criticalMinutes = static_cast<uint32_t>(draw.between(1, 50000));
    v.sensors.clear();
    for (int sensor = 0; sensor < 8; ++sensor)
    {
        // Kelvin, about 7 to 77 degrees Celsius. The drive's own temperature plus 273 is among the
        // values taken beforehand, so no sensor repeats the composite reading.
        v.sensors.push_back(static_cast<uint16_t>(draw.between(280, 350)));
    }
    const uint64_t blocks = d.lastLba + 1;
    // At least a quarter of the namespace and fewer blocks than it has, so the figure cannot pass
    // for the capacity or the last LBA.
    v.utilization = draw.between(blocks / 4, blocks - 2);
    v.longSelfTestMinutes = random.chance(1, 4) ? 0 : static_cast<uint16_t>(draw.between(5, 600));
    const uint64_t warning = random.below(4);
    v.criticalWarning = warning == 0 ? 0x08 : warning == 1 ? 0x04 : 0x00;
}

// The values the drive reports beside its lists, and its power state; each
// from a sequence of its own, so that every other choice a seed makes stays
// as it was.
void draw_Readings(generatedDrive& d)
{
    splitMix64 power(d.seed ^ UINT64_C(0x70C0E9C5D1A2B3F4));
    if (is_Ata_Kind(d.kind))
    {
        const uint64_t epc = power.below(4);
        d.epc = epc < 2 ? eEpcState::Enabled : epc == 2 ? eEpcState::Supported : eEpcState::None;
        const uint64_t count = power.below(4);
        d.ataPowerCount = count < 2 ? 0xFF : count == 2 ? 0x00 : 0x80;
    }
    // The values drawn earlier are handed over as taken, so that no reading repeats them; the
    // temperature goes in as Celsius and as Kelvin, since the NVMe health log holds the latter.
    // This has to run after draw_Values.
    distinctValues draw(d.seed ^ UINT64_C(0x3C6EF372FE94F82B),
                        {d.temperature, uint64_t{d.temperature} + 273, d.powerOnHours.value_or(0),
                         d.bytesWritten.value_or(0), d.bytesRead.value_or(0)});
    if (is_Ata_Kind(d.kind))
    {
        draw_Ata_Values(draw, d);
    }
    else if (is_Sas_Kind(d.kind))
    {
        draw_Scsi_Values(draw, d);
    }
    else
    {
        draw_Nvme_Values(draw, d);
    }
}

// ---- The description as a simulated drive ----------------------------------

std::string serial_Of(const generatedDrive& d)
{
    char text[16];
    // Ten characters, from the low 32 bits of the seed alone: seed 26 gives GN0000001A. Seeds that
    // differ by a multiple of 2^32 share a serial number.
    snprintf(text, sizeof text, "GN%08X", static_cast<unsigned>(d.seed & 0xFFFFFFFF));
    return text;
}

// Device statistics (log 04h): page 00h listing the pages the drive keeps,
// each statistic supported and valid, but for a utilization rate the drive
// marks not valid.
Bytes ata_Statistics_Log(const generatedDrive& d)
{
    const generatedAtaValues& v = d.ata;
    std::vector<statisticsPage> pages;
    if (v.generalStatistics)
    {
        pages.push_back({0x01,
                         {{0x08, v.powerOnResets},
                          {0x10, v.statisticHours},
                          {0x18, v.sectorsWritten},
                          {0x20, v.writeCommands},
                          {0x28, v.sectorsRead},
                          {0x30, v.readCommands},
                          {0x48, v.utilization.value_or(0)}}});
    }
    if (v.temperatureStatistics)
    {
        // The position in this array is the field's place in the page: entry 0 goes to offset 08h
        // and the last, entry 12, to 68h. Moving an entry moves the statistic.
        const uint64_t order[] = {v.statisticTemperature, v.averageShort,       v.averageLong,
                                  v.highest,              v.lowest,             v.highestAverageShort,
                                  v.lowestAverageShort,   v.highestAverageLong, v.lowestAverageLong,
                                  v.minutesOver,          v.specifiedMaximum,   v.minutesUnder,
                                  v.specifiedMinimum};
        statisticsPage temperatures{0x05, {}};
        for (size_t index = 0; index < std::size(order); ++index)
        {
            temperatures.statistics.emplace_back(0x08 + 8 * index, order[index]);
        }
        pages.push_back(temperatures);
    }
    if (v.solidStateStatistics)
    {
        pages.push_back({0x07, {{0x08, v.enduranceUsed}}});
    }
    Bytes log = device_Statistics_Log(pages);
    if (v.generalStatistics && !v.utilization.has_value())
    {
        // The general statistics page was pushed first and follows the list page, so its fields
        // start at byte 512. The write replaces the zero that stood in for a missing utilization,
        // flags included.
        put_Le_Bytes(log, PAGE + 0x48, UINT64_C(1) << 63, 8);   // supported, not valid
    }
    return log;
}

void render_Ata(generatedDrive& d, SimDriveSpec& spec)
{
    // Assigning a stock drive first discards what an earlier render left, so the function can run
    // again on the same generatedDrive. What follows replaces the parts that depend on the draw.
    spec = d.solidState ? nas_Sata_Ssd() : nas_Sata_Hdd();
    spec.serial = serial_Of(d);
    spec.maxLba = d.lastLba;
    spec.logicalBlockSize = d.logical;
    spec.physicalBlockSize = d.physical;
    spec.lowestAlignedLba = d.lowestAligned;
    spec.identify.clear();      // built again for this geometry
    spec.ataLogs.erase(0x30);   // its copy of IDENTIFY is the drive as first described
    spec.ataLogs.erase(0x06);
    switch (d.kind)
    {
    case eGeneratedKind::SatHostAdapter:
    case eGeneratedKind::SatScsi2:
        spec.onScsiHostAdapter = true;
        spec.adapter = AdapterSpec{0x1000, 0x0097, 0x02, "mpt3sas", ""};
        break;
    case eGeneratedKind::UsbTranslating:
    case eGeneratedKind::UsbWhole:
    case eGeneratedKind::UsbTenByteOnly:
        spec.kind = DriveKind::UsbSat;
        spec.vendor = "Generic";
        spec.adapter = AdapterSpec{0xABCD, 0x1234, 0x0100, "usb", ""};
        spec.inquiry.clear();
        spec.vpdPages.clear();
        break;
    default:
        break;
    }
    if (d.faceLastLba.has_value())
    {
        // The capacity the bridge reports in place of the drive's own. Its physical size is the
        // larger of the two, so the 512-byte face of a 4096-byte drive still reports 4096-byte
        // sectors.
        spec.bridgeCapacity =
            SimDriveSpec::BridgeCapacity{*d.faceLastLba, d.faceLogical, std::max(d.faceLogical, d.physical)};
    }
    // Has to come after the geometry and the clearing above, as it builds the missing images from
    // them. The edits below change the finished images, so they come after it, and seal_Identify
    // after the last changed word.
    complete_Images(spec);
    if (d.kind == eGeneratedKind::SatScsi2)
    {
        spec.inquiry[2] = 0x02;
    }
    // Words 119 and 120 valid (bits 15:14 01b), bit 7 EPC supported and enabled.
    set_Identify_Word(spec.identify, 119, d.epc != eEpcState::None ? 0x4080 : 0x4000);
    set_Identify_Word(spec.identify, 120, d.epc == eEpcState::Enabled ? 0x4080 : 0x4000);
    const generatedAtaValues& v = d.ata;
    set_Identify_Word(spec.identify, 206, v.sctStatus ? 0x0001 : 0x0000);   // SCT Command Transport
    seal_Identify(spec.identify);

    // A raw value has six bytes, hence 48 ones. In attribute 194 the current temperature is in the
    // lowest 16 bits, the highest from bit 16 and the lowest from bit 32: 30, 70 and 12 degrees
    // make 0C0046001Eh.
    const uint64_t ALL_ONES = UINT64_C(0xFFFFFFFFFFFF);
    std::vector<sm2_builder::attributeValues> attributes = {
        {.id = 5, .flags = 0x33, .current = 100, .worst = 100, .raw = d.reallocatedRawAllOnes ? ALL_ONES : d.grownCount},
        {.id = 9, .flags = 0x32, .current = 90, .worst = 90,
         .raw = d.powerOnRawAllOnes ? ALL_ONES
                                    : d.powerOnHours.value_or(0) | uint64_t{v.powerOnMilliseconds} << 32},
        {.id = 194, .flags = 0x22, .current = v.temperatureValue, .worst = v.temperatureWorst,
         .raw = d.temperatureRawAllOnes ? ALL_ONES
                                        : d.temperature | uint64_t{v.temperatureCycleHighest} << 16 |
                                              uint64_t{v.temperatureLowest} << 32},
        {.id = 197, .flags = 0x12, .current = 100, .worst = 100,
         .raw = d.pendingRawAllOnes ? ALL_ONES : d.pending.size()},
        {.id = 241, .flags = 0x32, .current = 100, .worst = 100, .raw = v.lifetimeWrites},
        {.id = 242, .flags = 0x32, .current = 100, .worst = 100, .raw = v.lifetimeReads},
    };
    if (d.solidState)
    {
        attributes.push_back({.id = 231, .flags = 0x33, .current = v.lifeLeft, .worst = v.lifeLeft, .raw = 0});
    }
    spec.smartData = smart_Data_Sector(attributes);
    // The extended self-test's minutes: byte 373, or FFh there and the
    // minutes in bytes 375-376.
    if (v.longSelfTestMinutes >= 0xFF)
    {
        spec.smartData[373] = 0xFF;
        put_Le_Bytes(spec.smartData, 375, v.longSelfTestMinutes, 2);
    }
    else
    {
        spec.smartData[373] = static_cast<uint8_t>(v.longSelfTestMinutes);
    }
    // Sealed after the self-test minutes are in, since those bytes are changed once
    // smart_Data_Sector has returned.
    seal_Page(spec.smartData);
    spec.smartThresholds = smart_Threshold_Sector({});
    spec.ataLogs[0x04] = ata_Statistics_Log(d);
    if (v.sctStatus)
    {
        Bytes& sct = spec.ataLogs[0xE0];
        sct.assign(PAGE, 0);
        put_Le_Bytes(sct, 0, 3, 2);   // format version
        sct[200] = v.sctTemperature;
        sct[201] = v.sctCycleLowest;
        sct[202] = v.sctCycleHighest;
        sct[203] = v.sctLowest;
        sct[204] = v.sctHighest;
        put_Le_Bytes(sct, 214, 0xC24F, 2);   // threshold not exceeded
    }
    else
    {
        // Keeps a status page of the stock drive from remaining on a drive whose IDENTIFY word 206
        // says it has no SCT.
        spec.ataLogs.erase(0xE0);
    }
    std::vector<std::pair<uint32_t, uint64_t>> pending;
    for (const uint64_t lba : d.pending)
    {
        pending.emplace_back(d.powerOnHours.value_or(0), lba);
    }
    spec.ataLogs[0x0C] = ata_Pending_Defects_Log(pending);
    spec.ataLogs[0x07] = ata_Self_Test_Log(d.selfTests);
    if (!d.grown.empty())
    {
        std::vector<std::pair<uint16_t, uint32_t>> grown;
        for (const uint64_t lba : d.grown)
        {
            // The cast to 32 bits loses nothing: both places that fill d.grown keep its LBAs below
            // 2^32.
            grown.emplace_back(9, static_cast<uint32_t>(lba));
        }
        spec.ataLogs[0xA8] = maker_Defect_Log(grown);
    }
}

void render_Sas(generatedDrive& d, SimDriveSpec& spec)
{
    spec = nas_Sas_Hdd();
    spec.serial = serial_Of(d);
    spec.maxLba = d.lastLba;
    spec.logicalBlockSize = d.logical;
    spec.physicalBlockSize = d.physical;
    spec.lowestAlignedLba = d.lowestAligned;
    spec.logSenseFromParameterPointer = !d.layout.pointerIgnored;
    if (d.solidState)
    {
        // A rotation rate of 1 is how SCSI says that the medium does not rotate.
        spec.rotationRate = 1;
        spec.vpdPages.erase(0xB1);   // built again from the rotation rate
    }
    complete_Images(spec);
    const pageLayout& layout = d.layout;
    // Seeded from the drive and not from the layout, so a drive given another layout by relaid
    // keeps its counter widths and changes in its page layout alone.
    splitMix64 random(d.seed ^ UINT64_C(0x5A5A5A5A));

    const generatedScsiValues& v = d.scsi;
    // Error counters: 0000h-0006h, the bytes processed in 0005h.
    const auto counters = [&](uint8_t page, const std::vector<uint64_t>& values) {
        std::vector<parameter> parameters;
        for (uint16_t code = 0; code < values.size(); ++code)
        {
            const uint64_t value = values[code];
            // The byte count always takes 8 bytes and draws nothing. The other counters draw their
            // widths from one shared sequence, so the order of the three calls below is part of
            // what a seed gives.
            parameters.push_back(make_Parameter(code, 0x02, be_Value(value, code == 5 ? 8 : counter_Width(random, value))));
        }
        return lay_Page(page, 0, parameters, layout, uint16_t{0x8000});
    };
    spec.scsiLogPages[0x0200] = counters(0x02, v.writeCounters);
    spec.scsiLogPages[0x0300] = counters(0x03, v.readCounters);
    spec.scsiLogPages[0x0500] = counters(0x05, v.verifyCounters);
    spec.scsiLogPages[0x0D00] = lay_Page(0x0D, 0,
                                         {make_Parameter(0x0000, 0x03,
                                                         {0x00, d.temperatureUnread ? uint8_t{0xFF} : d.temperature}),
                                          make_Parameter(0x0001, 0x03, {0x00, v.referenceTemperature})},
                                         layout, uint16_t{0x8000});
    // The date of manufacture as four ASCII digits of the year and two of the week.
    char date[16];
    // Padding the week keeps the text at the six characters copied below: week 7 of 2019 is
    // 201907.
    snprintf(date, sizeof date, "%04u%02u", unsigned{v.manufactureYear}, unsigned{v.manufactureWeek});
    spec.scsiLogPages[0x0E00] = lay_Page(0x0E, 0,
                                         {make_Parameter(0x0001, 0x01, Bytes(date, date + 6)),
                                          make_Parameter(0x0002, 0x01, {'2', '0', '2', '4', '0', '1'}),
                                          make_Parameter(0x0003, 0x03, be_Value(50000, 4)),
                                          make_Parameter(0x0004, 0x03, be_Value(v.startStopCycles, 4))},
                                         layout, uint16_t{0x8000});
    // The stock drive may lack this page or have a short one; the two bytes written are 10 and 11,
    // hence the minimum size of 12.
    if (const auto extended = spec.vpdPages.find(0x86); extended != spec.vpdPages.end() && extended->second.size() >= 12)
    {
        put_Be_Bytes(extended->second, 10, v.longSelfTestMinutes, 2);   // extended self-test minutes
    }
    spec.scsiLogPages[0x1000] = scsi_Self_Test_Page(d.selfTests, layout);
    spec.scsiLogPages[0x2F00] =
        lay_Page(0x2F, 0, {make_Parameter(0x0000, 0x03, {0x00, 0x00, v.exceptionsTemperature})}, layout, uint16_t{0x0001});
    // Background scan: the status, then one result per LBA.
    std::vector<parameter> scan;
    Bytes status(12, 0);
    // Power-on time in minutes: 100 hours and 30 minutes are 6030. The largest, 60000 * 60 + 59 =
    // 3600059, fits the 4 bytes easily.
    put_Be_Bytes(status, 0, uint64_t{d.powerOnHours.value_or(0)} * 60 + v.minutesPastHour, 4);
    put_Be_Bytes(status, 6, 12, 2);   // background scans performed
    scan.push_back(make_Parameter(0x0000, 0x03, status));
    for (size_t index = 0; index < d.backgroundScan.size(); ++index)
    {
        Bytes result(20, 0);
        // Successive results lie one minute further back. The subtraction cannot wrap, as a drive
        // has at least 60 minutes and the list at most four entries: three bad sectors and a stale
        // one.
        put_Be_Bytes(result, 0, uint64_t{d.powerOnHours.value_or(0)} * 60 - index, 4);
        // What the drive can read decides the status, so the list needs no flag of its own: 13h
        // for a sector still bad, 53h for one reassigned and readable.
        const bool bad = d.unreadable.contains(d.backgroundScan[index]);
        result[4] = static_cast<uint8_t>((bad ? 0x10 : 0x50) | 0x03);   // not reassigned / reassigned; MEDIUM ERROR
        result[5] = 0x11;
        put_Be_Bytes(result, 12, d.backgroundScan[index], 8);
        // Code 0 belongs to the status parameter, so results start at 1. The pending defects below
        // use the same numbering, with the count at code 0.
        scan.push_back(make_Parameter(static_cast<uint16_t>(index + 1), 0x03, padded(result, layout, 4)));
    }
    spec.scsiLogPages[0x1500] = lay_Page(0x15, 0, scan, layout, uint16_t{0x8000});
    // Pending defects: the count, then one parameter per LBA.
    std::vector<parameter> pending = {make_Parameter(0x0000, 0x03, be_Value(d.pending.size(), 4))};
    for (size_t index = 0; index < d.pending.size(); ++index)
    {
        Bytes entry(12, 0);
        put_Be_Bytes(entry, 0, d.powerOnHours.value_or(0), 4);
        put_Be_Bytes(entry, 4, d.pending[index], 8);
        pending.push_back(make_Parameter(static_cast<uint16_t>(index + 1), 0x03, padded(entry, layout, 4)));
    }
    spec.scsiLogPages[0x1501] = lay_Page(0x15, 0x01, pending, layout, std::nullopt);
    if (d.solidState)
    {
        spec.scsiLogPages[0x1100] =
            lay_Page(0x11, 0, {make_Parameter(0x0001, 0x03, {0, 0, 0, v.enduranceUsed})}, layout, uint16_t{0x8000});
    }
    offer_Scsi_Download(spec, SCSI_DOWNLOAD_FULL | SCSI_DOWNLOAD_SEGMENTED);
}

void render_Nvme(generatedDrive& d, SimDriveSpec& spec)
{
    spec = nvme_Drive("ZQ1000VN0A1", serial_Of(d), "NV01");
    spec.maxLba = d.lastLba;
    spec.logicalBlockSize = d.logical;
    spec.physicalBlockSize = d.physical;
    complete_Images(spec);
    // The field counts from zero, so 4 announces states 0 to 4.
    spec.nvmeIdentifyController[263] = 4;   // five power states
    for (size_t state = 1; state <= 4; ++state)
    {
        // Descriptors of 32 bytes start at byte 2048. State 1 gets 2000 at byte 2080 and state 4
        // gets 500 at byte 2176, so a higher state draws less power; state 0 keeps the one already
        // in the image.
        put_Le_Bytes(spec.nvmeIdentifyController, 2048 + 32 * state, 2500 - 500 * state, 2);
    }
    spec.nvmeFeatures[0x02] = 0;
    spec.nvmeLogPages[0x06] = nvme_Self_Test_Log(d.selfTests);
    const generatedNvmeValues& v = d.nvme;
    put_Le_Bytes(spec.nvmeIdentifyController, 316, v.longSelfTestMinutes, 2);   // EDSTT
    put_Le_Bytes(spec.nvmeIdentifyNamespace, 16, v.utilization, 8);             // NUSE
    Bytes& health = spec.nvmeLogPages[0x02];
    health.assign(PAGE, 0);
    health[0] = v.criticalWarning;
    // The log holds Kelvin, so 35 degrees Celsius is stored as 308.
    put_Le_Bytes(health, 1, uint64_t{d.temperature} + 273, 2);
    health[3] = v.availableSpare;
    health[4] = v.spareThreshold;
    health[5] = v.percentUsed;
    // The 16-byte counters from byte 32, power-on hours at byte 128.
    const uint64_t counters[] = {v.dataUnitsRead,   v.dataUnitsWritten, v.hostReads,
                                 v.hostWrites,      v.busyMinutes,      v.powerCycles,
                                 d.powerOnHours.value_or(0), v.unsafeShutdowns, v.mediaErrors,
                                 v.errorEntries};
    // The order of the array is that of the log: entry 6, the power-on hours, goes to 32 + 16 * 6
    // = 128. The loop writes the lower 8 bytes of each counter and leaves the upper 8 at zero.
    for (size_t index = 0; index < std::size(counters); ++index)
    {
        put_Le_Bytes(health, 32 + 16 * index, counters[index], 8);
    }
    // The data units written start at byte 48, so byte 56 is the upper half of that 16-byte
    // counter.
    put_Le_Bytes(health, 56, v.dataUnitsWrittenHigh, 8);
    put_Le_Bytes(health, 192, v.warningMinutes, 4);
    put_Le_Bytes(health, 196, v.criticalMinutes, 4);
    for (size_t sensor = 0; sensor < v.sensors.size(); ++sensor)
    {
        put_Le_Bytes(health, 200 + 2 * sensor, v.sensors[sensor], 2);
    }
}

// Depends on the drawn fields alone and replaces d.spec as a whole, which is what lets relaid call
// it again on a copy.
void render(generatedDrive& d)
{
    if (d.kind == eGeneratedKind::Nvme)
    {
        render_Nvme(d, d.spec);
        d.handle = "/dev/nvme0n1";
    }
    else if (is_Sas_Kind(d.kind))
    {
        render_Sas(d, d.spec);
        d.handle = "/dev/sg0";
    }
    else
    {
        render_Ata(d, d.spec);
        d.handle = "/dev/sg0";
    }
}
} // namespace

uint64_t splitMix64::next()
{
    // The addition wraps on purpose. As the constant is odd, the state passes through all 2^64
    // values before it repeats, so no seed, zero included, gets stuck; the steps below then mix
    // the state into the output.
    uint64_t z = (state += UINT64_C(0x9E3779B97F4A7C15));
    z = (z ^ (z >> 30)) * UINT64_C(0xBF58476D1CE4E5B9);
    z = (z ^ (z >> 27)) * UINT64_C(0x94D049BB133111EB);
    return z ^ (z >> 31);
}

// The bound must be at least 1, as a remainder by zero is undefined. For a bound of 10 the limit
// is 18446744073709551610, so the top six values are drawn again; otherwise the remainders 0 to 5
// would come up slightly more often.
uint64_t splitMix64::below(uint64_t bound)
{
    // Rejection keeps the draw uniform.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    uint64_t value = next();
    while (value >= limit)
    {
        value = next();
    }
    return value % bound;
}

uint64_t splitMix64::between(uint64_t low, uint64_t high)
{
    // Both ends are included, and low must not exceed high. For the full 64-bit range high - low +
    // 1 would wrap to 0 and give below a bound of zero, so that case takes a raw draw.
    return high - low == UINT64_MAX ? next() : low + below(high - low + 1);
}

bool splitMix64::chance(uint64_t numerator, uint64_t denominator)
{
    // A draw is used up whatever the odds, so changing a probability does not shift the draws
    // after it, unless code that draws depends on the answer.
    return below(denominator) < numerator;
}

const char* kind_Name(eGeneratedKind kind)
{
    switch (kind)
    {
    case eGeneratedKind::AtaPort:
        return "SATA drive on its own port";
    case eGeneratedKind::SatHostAdapter:
        return "SATA drive behind a host adapter's SAT layer";
    case eGeneratedKind::SatScsi2:
        return "SATA drive behind a SAT layer naming SCSI-2";
    case eGeneratedKind::SasHdd:
        return "SAS hard drive";
    case eGeneratedKind::SasSsd:
        return "SAS solid-state drive";
    case eGeneratedKind::Nvme:
        return "NVMe drive";
    case eGeneratedKind::UsbTranslating:
        return "USB bridge translating block sizes";
    case eGeneratedKind::UsbWhole:
        return "USB bridge not translating";
    case eGeneratedKind::UsbTenByteOnly:
        return "USB bridge not translating, READ CAPACITY (10) only";
    }
    return "?";
}

bool is_Ata_Kind(eGeneratedKind kind)
{
    // Defined by exclusion: a kind added to the enumeration counts as ATA until it is named here,
    // and is then rendered with render_Ata.
    return kind != eGeneratedKind::SasHdd && kind != eGeneratedKind::SasSsd && kind != eGeneratedKind::Nvme;
}

bool is_Sas_Kind(eGeneratedKind kind)
{
    return kind == eGeneratedKind::SasHdd || kind == eGeneratedKind::SasSsd;
}

const char* source_Name(eListSource source)
{
    switch (source)
    {
    case eListSource::Pending:
        return "pending list";
    case eListSource::SelfTest:
        return "self-test log";
    case eListSource::BackgroundScan:
        return "background scan";
    case eListSource::Grown:
        return "grown list";
    case eListSource::None:
        break;
    }
    return "no list (a medium error)";
}

const char* epc_Name(eEpcState state)
{
    switch (state)
    {
    case eEpcState::Enabled:
        return "EPC supported and enabled";
    case eEpcState::Supported:
        return "EPC supported, not enabled";
    case eEpcState::None:
        break;
    }
    return "no EPC";
}

std::string layout_Text(const pageLayout& layout)
{
    std::string text;
    const auto add = [&text](bool on, const char* what) {
        if (on)
        {
            text += (text.empty() ? "" : ", ") + std::string(what);
        }
    };
    add(layout.shuffled, "parameters out of order");
    add(layout.vendorParameters, "vendor parameters");
    add(layout.pointerIgnored, "parameter pointer ignored");
    add(layout.longParameters, "list parameters past their standard length");
    if (text.empty())
    {
        text = "standard order, parameter pointer honoured";
    }
    char seed[40];
    snprintf(seed, sizeof seed, " (order seed %016llX)", static_cast<unsigned long long>(layout.shuffleSeed));
    // The seed is shown when it has an effect, that is when parameters are shuffled or a vendor
    // parameter is placed; otherwise the order is fixed.
    return text + (layout.shuffled || layout.vendorParameters ? seed : "");
}

namespace
{
// The values beside the lists, as a failing seed's description shows them.
std::string readings_Text(const generatedDrive& d)
{
    std::ostringstream text;
    if (is_Ata_Kind(d.kind))
    {
        const generatedAtaValues& v = d.ata;
        // The braces around byte-sized values turn them into numbers; a stream would print a
        // uint8_t as a character.
        text << epc_Name(d.epc) << ", CHECK POWER MODE " << unsigned{d.ataPowerCount} << "; statistics pages"
             << (v.generalStatistics ? " 01h" : "") << (v.temperatureStatistics ? " 05h" : "")
             << (v.solidStateStatistics ? " 07h" : "") << " (hours " << v.statisticHours << ", sectors written "
             << v.sectorsWritten << ", read " << v.sectorsRead << ", temperature " << unsigned{v.statisticTemperature}
             << " highest " << unsigned{v.highest} << " lowest " << unsigned{v.lowest} << ")"
             << (v.sctStatus ? "; SCT status " + std::to_string(v.sctTemperature) + " highest " +
                                   std::to_string(v.sctHighest) + " lowest " + std::to_string(v.sctLowest)
                             : std::string("; no SCT status"))
             << "; attribute 9 milliseconds " << v.powerOnMilliseconds << ", 194 worst " << unsigned{v.temperatureWorst}
             << " lowest " << unsigned{v.temperatureLowest} << ", 241 " << v.lifetimeWrites << ", 242 "
             << v.lifetimeReads << (d.solidState ? ", 231 " + std::to_string(v.lifeLeft) : std::string())
             << "; extended self-test " << v.longSelfTestMinutes << " minutes";
    }
    else if (is_Sas_Kind(d.kind))
    {
        const generatedScsiValues& v = d.scsi;
        const auto counters = [&text](const char* name, const std::vector<uint64_t>& values) {
            text << name;
            for (const uint64_t value : values)
            {
                text << " " << value;
            }
            text << "; ";
        };
        counters("write counters", v.writeCounters);
        counters("read counters", v.readCounters);
        counters("verify counters", v.verifyCounters);
        text << "page 2Fh temperature " << unsigned{v.exceptionsTemperature} << ", power-on minutes past the hour "
             << unsigned{v.minutesPastHour} << ", made week " << unsigned{v.manufactureWeek} << " of "
             << v.manufactureYear << ", endurance used " << unsigned{v.enduranceUsed} << "%, extended self-test "
             << v.longSelfTestMinutes << " minutes";
    }
    else
    {
        const generatedNvmeValues& v = d.nvme;
        text << "critical warning " << unsigned{v.criticalWarning} << ", spare " << unsigned{v.availableSpare} << "% (threshold " << unsigned{v.spareThreshold} << "), used "
             << unsigned{v.percentUsed} << "%, data units read " << v.dataUnitsRead << ", written "
             << v.dataUnitsWritten << (v.dataUnitsWrittenHigh != 0 ? " + " + std::to_string(v.dataUnitsWrittenHigh) + " * 2^64" : "")
             << ", blocks in use " << v.utilization << ", extended self-test " << v.longSelfTestMinutes << " minutes";
    }
    return text.str();
}
} // namespace

// Returns the first and last LBA of the physical sector that holds lba. With an offset of 3 and 8
// blocks to a sector, LBA 6 gives index (6 + 3) / 8 = 1 and start 8, so the sector is LBAs 5-12.
// LBA 0 gives start 0, where subtracting the offset would wrap, so the sector is 0-4. The end is
// cut at the last LBA.
std::pair<uint64_t, uint64_t> generatedDrive::physical_Sector(uint64_t lba) const
{
    const uint64_t index = (lba + offset) / ratio();
    const uint64_t start = index * ratio();
    const uint64_t first = start > offset ? start - offset : 0;
    const uint64_t last = std::min(start + ratio() - 1 - offset, lastLba);
    return {first, last};
}

// The LBAs a host can learn from the drive's lists, stale entries included and duplicates merged.
// A failure that newer tests have pushed out of the log is left out, so the slot counts must be
// those the log builders use.
std::set<uint64_t> generatedDrive::named_Lbas() const
{
    std::set<uint64_t> named(pending.begin(), pending.end());
    named.insert(backgroundScan.begin(), backgroundScan.end());
    named.insert(grown.begin(), grown.end());
    const size_t slots = kind == eGeneratedKind::Nvme ? NVME_SELF_TEST_SLOTS
                       : is_Sas_Kind(kind)            ? SCSI_SELF_TEST_SLOTS
                                                      : ATA_SELF_TEST_SLOTS;
    for (const generatedSelfTest& test : kept_Self_Tests(selfTests, slots))
    {
        if (test.failed)
        {
            named.insert(test.lba);
        }
    }
    return named;
}

std::string generatedDrive::description() const
{
    std::ostringstream text;
    text << "seed " << seed << ": " << kind_Name(kind) << (solidState ? " (solid state)" : "") << ", last LBA "
         << lastLba << " of " << logical << " B, physical " << physical << " B, LBA 0 at offset " << offset
         << " (lowest aligned LBA " << lowestAligned << ")";
    if (faceLastLba.has_value())
    {
        text << ", the bridge showing last LBA " << *faceLastLba << " of " << faceLogical << " B";
    }
    text << "\n  pending list " << lbas_Text(pending) << ", background scan " << lbas_Text(backgroundScan)
         << ", grown list " << lbas_Text(grown) << "\n  self-tests (oldest first, " << selfTests.size() << "):";
    // Goes through the whole history, so it may show failures that the drive's log no longer
    // holds.
    for (const generatedSelfTest& test : selfTests)
    {
        if (test.failed)
        {
            text << " failed at " << test.lba << " (hour " << test.hours << ")";
        }
    }
    text << (selfTests.empty() ? " none" : "") << "\n  bad sectors:";
    for (const generatedBadSector& sector : bad)
    {
        text << " LBA " << sector.namedLba << " by the " << source_Name(sector.source) << " ("
             << place_Name(sector.place) << ", LBAs " << sector.first << "-" << sector.last << " unreadable);";
    }
    text << (bad.empty() ? " none" : "") << "\n  values: temperature " << unsigned{temperature} << " C, power-on hours "
         << powerOnHours.value_or(0);
    if (is_Sas_Kind(kind))
    {
        text << ", bytes written " << bytesWritten.value_or(0) << ", read " << bytesRead.value_or(0);
    }
    if (pendingRawAllOnes || reallocatedRawAllOnes || powerOnRawAllOnes || temperatureRawAllOnes)
    {
        text << ", raw all ones in attribute" << (pendingRawAllOnes ? " 197" : "") << (reallocatedRawAllOnes ? " 5" : "")
             << (powerOnRawAllOnes ? " 9" : "") << (temperatureRawAllOnes ? " 194" : "");
    }
    text << "\n  readings: " << readings_Text(*this);
    if (ataErrorsAsSenseCodes)
    {
        text << ", its SAT layer answering failed ATA commands with sense codes alone";
    }
    if (temperatureUnread)
    {
        text << ", page 0Dh's temperature FFh";
    }
    if (is_Sas_Kind(kind))
    {
        text << "\n  pages: " << layout_Text(layout)
             << (mediumErrorsUnnamed ? "; medium errors without an INFORMATION field" : "");
    }
    return text.str();
}

// Each step reads what earlier ones stored: the bad sectors need the geometry, the lists need the
// bad sectors, and the grown count needs the lists. draw_Readings takes no generator because it
// makes its own from d.seed, and render comes last because it turns the finished fields into
// images.
generatedDrive generate_Drive(uint64_t seed)
{
    splitMix64 random(seed);
    generatedDrive d;
    d.seed = seed;
    draw_Kind(random, d);
    draw_Geometry(random, d);
    draw_Bad_Sectors(random, d);
    draw_Lists(random, d);
    draw_Values(random, d);
    d.layout = draw_Layout(random);
    draw_Placeholders(random, d);
    draw_Readings(d);
    render(d);
    return d;
}

// The same drive with its SAS pages laid out another way, for comparing what a reader makes of
// both. The spec is built afresh, so changes made to drive.spec by hand do not carry over.
generatedDrive relaid(const generatedDrive& drive, const pageLayout& layout)
{
    generatedDrive d = drive;
    d.layout = layout;
    render(d);
    return d;
}

namespace
{
// What a run finds besides the description: its faults, its bad sectors,
// the self-tests it runs passing.
void prepare_Drive(SimDrive& drive, const generatedDrive& d)
{
    if (is_Sas_Kind(d.kind))
    {
        drive.add_Fault(sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
        drive.unreadableUnnamed = d.mediumErrorsUnnamed;
    }
    drive.ataErrorsAsSenseCodes = d.ataErrorsAsSenseCodes;
    // Each self-test the host starts passes and becomes the newest result.
    if (is_Sas_Kind(d.kind) || d.kind == eGeneratedKind::Nvme)
    {
        std::vector<generatedSelfTest> history = d.selfTests;
        for (int test = 0; test < 8; ++test)
        {
            // The history grows by one pass per round, so the pages follow one another like the
            // results of eight tests in a row. Each is an hour after the last entry, or at hour 1
            // when there was none.
            history.push_back({false, 0, static_cast<uint16_t>(history.empty() ? 1 : history.back().hours + 1)});
            drive.nextSelfTestResultsPages.push_back(is_Sas_Kind(d.kind) ? scsi_Self_Test_Page(history, d.layout)
                                                                         : nvme_Self_Test_Log(history));
        }
    }
    if (d.kind == eGeneratedKind::UsbTenByteOnly)
    {
        drive.add_Fault(sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x9E));   // READ CAPACITY (16) unknown
    }
    drive.unreadableLbas = d.unreadable;
    // Eight scripts to go with the eight result pages above; the two numbers should be changed
    // together.
    drive.nextSelfTestScripts.assign(8, std::vector<uint8_t>{0x00});
    drive.ata.epcEnabled = d.epc == eEpcState::Enabled;
    drive.ata.powerMode = d.ataPowerCount;
}
} // namespace

SimDrive& install_Drive(SimHost& host, const generatedDrive& d)
{
    // The host keeps the drive, and the caller gets a reference to it. Faults and unreadable
    // sectors are set on the drive and not in the spec, so adding d.spec to a host alone would
    // give a drive without errors.
    SimDrive& drive = host.add_Drive(d.spec);
    prepare_Drive(drive, d);
    return drive;
}

generatedBench::generatedBench(const std::string& root, const generatedDrive& drive) : host(root)
{
    // Keeps the spec as the host holds it after adding the drive, so that fresh_Drive can give
    // later drives the same device nodes and SCSI host.
    placed = host.add_Drive(drive.spec).spec;
}

SimDrive& generatedBench::fresh_Drive(const generatedDrive& d)
{
    SimDriveSpec spec = d.spec;
    spec.genericNode = placed.genericNode;
    spec.blockNode = placed.blockNode;
    spec.scsiHost = placed.scsiHost;
    SimDrive& drive = *host.drives().front();
    // Assigns over the bench's one drive, so the host's list stays as it is and references to the
    // drive now show the new one. Faults and other state of the previous run go with the old
    // value.
    drive = SimDrive(spec);
    // The new object was made outside the host, so its clock has to be tied to the host's time
    // again.
    drive.clockNs = &host.nowNs;
    prepare_Drive(drive, d);
    return drive;
}
} // namespace sim
