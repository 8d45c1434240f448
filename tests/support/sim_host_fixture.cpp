/*
 * Builds a simulated host from text. load_Host_Fixture reads host.txt line by line and collects
 * drive blocks and mounts; drive_Setting turns one key of a drive block into a field, a byte image
 * or a fault rule. Once the whole text has been read, the blocks are laid over the defaults of
 * their drive kind and handed to the SimHost with their faults, followed by the mounts and a copy
 * of the "files" folder. parse_Fault_Rule can also be called by itself with a rule's text. Parsers
 * report trouble by returning false, and the fixture loader adds a message for the test to show.
 */
#include "sim_host_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace sim
{
namespace
{
// The checks around strtoull refuse what it would let through: empty text, a leading minus sign
// (which it would wrap to a huge number), trailing characters and overflow. "12x" fails because
// the end pointer stops at the x. On false *value keeps its old content.
bool parse_Number(const std::string& text, int base, uint64_t* value)
{
    if (text.empty() || text[0] == '-')
    {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for a failure here.
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = strtoull(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0')
    {
        return false;
    }
    *value = number;
    return true;
}

// Base 16 makes the 0x prefix optional: "2F" and "0x2F" both give 47. "100" is 256 and is refused,
// not cut to a byte. The fault parser relies on a false answer here to tell a number from the next
// word.
bool hex_Byte(const std::string& text, uint8_t* value)
{
    uint64_t number = 0;
    if (!parse_Number(text, 16, &number) || number > 0xFF)
    {
        return false;
    }
    *value = static_cast<uint8_t>(number);
    return true;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
    {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Replaces the content of *bytes, but only once the file is open. An empty file counts as read and
// gives no bytes.
bool read_Bytes(const std::string& path, Bytes* bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        return false;
    }
    bytes->clear();
    uint8_t chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        for (size_t index = 0; index < got; ++index)
        {
            bytes->push_back(chunk[index]);
        }
    }
    // fread returns 0 at the end of the file and on a read error alike; ferror tells the two
    // apart, and has to be asked before the file is closed.
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

// The words that may follow "on" in a fault rule. "log" is not among them, as parse_Fault_Rule
// handles it before it looks here.
const std::map<std::string, Protocol>& protocol_Names()
{
    static const std::map<std::string, Protocol> names = {
        {"any", Protocol::Any},
        {"scsi", Protocol::Scsi},
        {"ata", Protocol::Ata},
        {"nvme_admin", Protocol::NvmeAdmin},
        {"nvme_io", Protocol::NvmeIo},
        {"open", Protocol::Open},
        {"reset", Protocol::Reset},
        {"partition_reread", Protocol::PartitionReread},
        {"driver_query", Protocol::DriverQuery},
    };
    return names;
}

const std::map<std::string, DriveKind>& kind_Names()
{
    static const std::map<std::string, DriveKind> names = {
        {"sata", DriveKind::SataBehindSat}, {"sas", DriveKind::Sas},          {"nvme", DriveKind::Nvme},
        {"usb-sata", DriveKind::UsbSat},    {"usb-scsi", DriveKind::UsbScsi},
    };
    return names;
}

// A drive description being read: the simulated drive and its fault rules.
struct tDriveBlock
{
    // Starts with the default values of SimDriveSpec. load_Host_Fixture later compares against
    // those defaults to see which fields the block changed.
    SimDriveSpec spec;
    // Kept in the order of the text until the drive exists, since add_Fault needs the SimDrive
    // that add_Drive returns. The order matters: a "pass" rule exempts its commands from the rules
    // after it.
    std::vector<FaultRule> faults;
};

// "<prefix>.<hex>[.<hex>]" keys of the page maps.
bool page_Key(const std::string& key, const std::string& prefix, uint16_t* page, bool withSubpage)
{
    // The prefix includes its dot, so "vpd." can't match a longer key name that merely starts with
    // the same letters.
    if (key.compare(0, prefix.size(), prefix) != 0)
    {
        return false;
    }
    const std::string rest = key.substr(prefix.size());
    const size_t dot = rest.find('.');
    uint8_t first = 0;
    uint8_t second = 0;
    if (!hex_Byte(rest.substr(0, dot), &first))
    {
        return false;
    }
    // A second part is an error when the map has no subpages, so "vpd.B1.00" matches nothing and
    // ends as an unknown key. With subpages the result is page * 256 + subpage: "scsi_log.0E.01"
    // gives 0E01h. An absent subpage counts as 0.
    if (dot != std::string::npos && (!withSubpage || !hex_Byte(rest.substr(dot + 1), &second)))
    {
        return false;
    }
    *page = withSubpage ? static_cast<uint16_t>(first << 8 | second) : first;
    return true;
}

// The workload log's header page, or its records one after the other (each
// with its 4-byte header, whose fourth byte is the record's length).
bool add_Workload_Fixture(SimDriveSpec& spec, bool header, const Bytes& bytes, std::string* why)
{
    if (header)
    {
        spec.workload.headerPage = bytes;
        // Besides the header page itself, the drive's ATA log map gets a zeroed 512-byte entry
        // under the workload log's address. It replaces an entry an earlier "ata_log" line put
        // there.
        spec.ataLogs[spec.workload.ataLog] = Bytes(512, 0);
        return true;
    }
    // The loop has no step of its own: each record's length says where the next one starts.
    for (size_t at = 0; at < bytes.size();)
    {
        // The length byte doesn't count the 4-byte header, so a length of 10h makes a record of 20
        // bytes. Fewer than 4 bytes left give size 0, which the next check refuses. A record with
        // length 0 still takes 4 bytes, so the loop always moves on.
        const size_t size = at + 4 <= bytes.size() ? bytes[at + 3] + 4U : 0;
        if (size == 0 || at + size > bytes.size())
        {
            *why = "a workload record runs past the end of its file";
            return false;
        }
        spec.workload.records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return true;
}

// One "key = value" line of a [drive] block; false with a message when it doesn't fit.
bool drive_Setting(tDriveBlock& block, const std::string& folder, const std::string& key, const std::string& value,
                   std::string* why)
{
    // The key is tried against one group after another: texts, single images, page maps, then the
    // special keys and plain numbers. Each group returns as soon as it matches, so what reaches
    // the end is an unknown key.
    SimDriveSpec& spec = block.spec;
    uint64_t number = 0;
    // Base 0 lets the prefix choose: 0x0562 and 1378 are the same number, while a leading 0 alone
    // means octal, so 010 is 8. The result lands in number, which is valid only after a true
    // answer.
    const auto number_Of = [&number, &value](int base) { return parse_Number(value, base, &number); };
    // Image names are relative to the fixture folder. The message names the value as written in
    // host.txt, and the caller puts the line number before it.
    const auto image = [&folder, &value, why](Bytes* bytes) {
        if (!read_Bytes(folder + "/" + value, bytes))
        {
            *why = "cannot read " + value;
            return false;
        }
        return true;
    };
    std::map<std::string, std::string*> texts = {{"model", &spec.model},       {"serial", &spec.serial},
                                                 {"firmware", &spec.firmware}, {"vendor", &spec.vendor},
                                                 {"driver", &spec.adapter.driver},
                                                 {"bridge_product", &spec.bridgeProduct}};
    if (const auto text = texts.find(key); text != texts.end())
    {
        *text->second = value;
        return true;
    }
    std::map<std::string, Bytes*> images = {{"identify", &spec.identify},
                                            {"inquiry", &spec.inquiry},
                                            {"smart_data", &spec.smartData},
                                            {"smart_thresholds", &spec.smartThresholds},
                                            {"nvme_identify_controller", &spec.nvmeIdentifyController},
                                            {"nvme_identify_namespace", &spec.nvmeIdentifyNamespace}};
    if (const auto bytes = images.find(key); bytes != images.end())
    {
        return image(bytes->second);
    }
    uint16_t page = 0;
    if (page_Key(key, "vpd.", &page, false))
    {
        // The cast loses nothing: without subpages page_Key yields at most FFh. Indexing the map
        // creates the entry before the file is read, which does no harm because a failed read ends
        // the whole load.
        return image(&spec.vpdPages[static_cast<uint8_t>(page)]);
    }
    if (page_Key(key, "ata_log.", &page, false))
    {
        return image(&spec.ataLogs[static_cast<uint8_t>(page)]);
    }
    if (page_Key(key, "nvme_log.", &page, false))
    {
        return image(&spec.nvmeLogPages[static_cast<uint8_t>(page)]);
    }
    if (page_Key(key, "vendor_identify.", &page, false))
    {
        return image(&spec.vendorIdentifyPages[static_cast<uint8_t>(page)]);
    }
    if (page_Key(key, "customer_smart.", &page, false))
    {
        return image(&spec.customerSmartData[static_cast<uint8_t>(page)]);
    }
    // "scsi_log.0E" is subpage 00h of page 0Eh, as "scsi_log.0E.00".
    if (page_Key(key, "scsi_log.", &page, true))
    {
        // Here the full 16-bit key is used, page in the high byte and subpage in the low one, as
        // for the mode pages below.
        return image(&spec.scsiLogPages[page]);
    }
    if (page_Key(key, "mode_page.", &page, true))
    {
        return image(&spec.modePages[page]);
    }
    if (key == "workload_header" || key == "workload_records")
    {
        Bytes bytes;
        if (!image(&bytes))
        {
            return false;
        }
        return add_Workload_Fixture(spec, key == "workload_header", bytes, why);
    }
    if (page_Key(key, "nvme_feature.", &page, false))
    {
        // Checked against 32 bits before the cast, so a larger value is an error and not a
        // silently shortened feature.
        if (!number_Of(0) || number > UINT32_MAX)
        {
            *why = "bad feature value";
            return false;
        }
        spec.nvmeFeatures[static_cast<uint8_t>(page)] = static_cast<uint32_t>(number);
        return true;
    }
    if (key == "kind")
    {
        const auto kind = kind_Names().find(value);
        if (kind == kind_Names().end())
        {
            *why = "unknown kind";
            return false;
        }
        spec.kind = kind->second;
        return true;
    }
    if (key == "descriptor_sense")
    {
        spec.descriptorSense = value == "yes";
        // The comma expression stores the message and then yields false, so it is reached only
        // when the value is neither word.
        return value == "yes" || value == "no" || (*why = "yes or no", false);
    }
    if (key == "fault")
    {
        // A local rule takes the parse, because parse_Fault_Rule may have filled part of it before
        // it finds a bad word. Only a complete rule joins the block.
        FaultRule rule;
        if (!parse_Fault_Rule(value, &rule))
        {
            *why = "bad fault rule";
            return false;
        }
        block.faults.push_back(rule);
        return true;
    }
    // One row per number key. Exactly one of the three pointers is set and picks the width to
    // store; maximum has to match that width, as it is what keeps the cast from cutting bits.
    struct tNumberField
    {
        const char* name;
        uint64_t maximum;
        uint64_t* wide;
        uint32_t* word;
        uint16_t* half;
    };
    // A local copy gives the table a uint32_t to point at. It starts from the present value,
    // because it is written back after any number key: reading "max_lba" must leave the namespace
    // as it was.
    uint32_t namespaceId = spec.namespaceId;
    // The usb_ and pci_ names write the same two adapter fields, so if a block has both, the later
    // line wins.
    const tNumberField numbers[] = {
        {"max_lba", UINT64_MAX, &spec.maxLba, nullptr, nullptr},
        {"wwn", UINT64_MAX, &spec.worldWideName, nullptr, nullptr},
        {"logical_block", UINT32_MAX, nullptr, &spec.logicalBlockSize, nullptr},
        {"physical_block", UINT32_MAX, nullptr, &spec.physicalBlockSize, nullptr},
        {"rotation", UINT16_MAX, nullptr, nullptr, &spec.rotationRate},
        {"usb_vendor", UINT32_MAX, nullptr, &spec.adapter.vendorId, nullptr},
        {"usb_product", UINT32_MAX, nullptr, &spec.adapter.productId, nullptr},
        {"pci_vendor", UINT32_MAX, nullptr, &spec.adapter.vendorId, nullptr},
        {"pci_product", UINT32_MAX, nullptr, &spec.adapter.productId, nullptr},
        {"namespace", UINT32_MAX, nullptr, &namespaceId, nullptr},
    };
    for (const tNumberField& field : numbers)
    {
        if (key != field.name)
        {
            continue;
        }
        // With a limit of 65535 for rotation, "rotation = 65536" fails here instead of being
        // stored as 0.
        if (!number_Of(0) || number > field.maximum)
        {
            *why = "bad number";
            return false;
        }
        if (field.wide != nullptr)
        {
            *field.wide = number;
        }
        else if (field.word != nullptr)
        {
            *field.word = static_cast<uint32_t>(number);
        }
        else
        {
            *field.half = static_cast<uint16_t>(number);
        }
        spec.namespaceId = namespaceId;
        return true;
    }
    *why = "unknown key " + key;
    return false;
}

// The kind's own defaults (adapter, vendor), under what the block says.
SimDriveSpec with_Kind_Defaults(const tDriveBlock& block)
{
    // Only identity texts and, for the USB kinds, the bridge's IDs go in here, since the builder
    // functions take them as arguments. Sizes, images and the other settings are laid over the
    // result in load_Host_Fixture.
    const SimDriveSpec& given = block.spec;
    SimDriveSpec spec;
    switch (given.kind)
    {
    case DriveKind::Sas:
        spec = sas_Drive(given.vendor, given.model, given.serial, given.firmware);
        break;
    case DriveKind::Nvme:
        spec = nvme_Drive(given.model, given.serial, given.firmware);
        break;
    case DriveKind::UsbSat:
        spec = usb_Sata_Drive(given.model, given.serial, given.firmware, given.adapter.vendorId,
                              given.adapter.productId);
        break;
    case DriveKind::UsbScsi:
        spec = usb_Scsi_Drive(given.vendor, given.model, given.serial, given.firmware, given.adapter.vendorId,
                              given.adapter.productId);
        break;
    // Covers SataBehindSat, the one kind without a case of its own.
    default:
        spec = sata_Drive(given.model, given.serial, given.firmware);
        break;
    }
    return spec;
}
} // namespace

// The first word picks the action and builds the rule; the words after its numbers then adjust
// that rule. "sense 3 11 0 on ata 2F after 1 times 1" becomes sense 03h/11h/00h with protocol Ata,
// opcode 2Fh, skip 1 and count 1. On false *rule may already have been changed.
bool parse_Fault_Rule(const std::string& text, FaultRule* rule)
{
    std::istringstream words(text);
    std::vector<std::string> parts{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (parts.empty())
    {
        return false;
    }
    // Index of the next unread word. The action's numbers and the qualifiers both move it on, so a
    // word nobody takes is met by the loop at the end and refused.
    size_t at = 1;
    std::vector<uint8_t> arguments;
    // Takes hex bytes until it has needed + optional of them or meets a word that isn't one. In
    // "transport 0 8 on scsi" it stops at "on" with two bytes, which is enough as the third is
    // optional. Too few bytes make the action's condition false, and the chain falls through to
    // the final return false.
    const auto take_Bytes = [&parts, &at, &arguments](size_t needed, size_t optional) {
        arguments.clear();
        while (arguments.size() < needed + optional && at < parts.size())
        {
            uint8_t value = 0;
            if (!hex_Byte(parts[at], &value))
            {
                break;
            }
            arguments.push_back(value);
            ++at;
        }
        return arguments.size() >= needed;
    };
    const std::string& action = parts[0];
    if (action == "sense" && take_Bytes(3, 0))
    {
        *rule = sense_Fault(arguments[0], arguments[1], arguments[2]);
    }
    else if (action == "timeout")
    {
        *rule = timeout_Fault();
    }
    else if (action == "busy")
    {
        *rule = busy_Fault();
        rule->opcode = 0;   // the device stays busy after the reset
    }
    else if (action == "short" && at < parts.size())
    {
        uint64_t bytes = 0;
        // Base 0, unlike the hex bytes of the other actions: "short 20" is twenty bytes and "short
        // 0x20" thirty-two.
        if (!parse_Number(parts[at++], 0, &bytes) || bytes > UINT32_MAX)
        {
            return false;
        }
        *rule = short_Transfer_Fault(static_cast<uint32_t>(bytes));
    }
    else if (action == "one_short")
    {
        *rule = one_Byte_Short_Fault();
    }
    else if (action == "header_only")
    {
        *rule = header_Only_Fault();
    }
    else if (action == "pass")
    {
        *rule = pass_Fault();
    }
    else if (action == "ioctl_error" && at < parts.size())
    {
        uint64_t error = 0;
        // An errno is written in decimal, as in "ioctl_error 5".
        if (!parse_Number(parts[at++], 10, &error) || error > 4095)
        {
            return false;
        }
        *rule = ioctl_Error_Fault(static_cast<int>(error));
    }
    else if (action == "ata_error" && take_Bytes(2, 0))
    {
        *rule = ata_Error_Fault(arguments[0], arguments[1]);
    }
    else if (action == "nvme_status" && take_Bytes(2, 0))
    {
        // "dnr" has to be taken here, directly after the two bytes; the qualifier loop doesn't
        // know the word and would refuse the rule.
        const bool dnr = at < parts.size() && parts[at] == "dnr";
        at += dnr ? 1 : 0;
        *rule = nvme_Status_Fault(arguments[0], arguments[1], dnr);
    }
    else if (action == "transport" && take_Bytes(2, 1))
    {
        *rule = transport_Fault(arguments[0], arguments[1], arguments.size() > 2 ? arguments[2] : 0);
    }
    else
    {
        return false;
    }
    // Qualifiers may come in any order. A repeated "after", "times" or "poison" is applied again,
    // later words last.
    while (at < parts.size())
    {
        const std::string& word = parts[at++];
        // Tested before the general "on", where "log" would fail the protocol lookup. "on log"
        // without an address drops to that branch and is refused there.
        if (word == "on" && at + 1 < parts.size() && parts[at] == "log")
        {
            uint8_t address = 0;
            if (!hex_Byte(parts[at + 1], &address))
            {
                return false;
            }
            at += 2;
            // -1 stands for no page given. In "on log A2 1F" the address is A2h and the page 31;
            // in "on log A2 times 1" the word "times" isn't a number, so the page stays -1 and the
            // word is left for the next round.
            int page = -1;
            uint64_t number = 0;
            if (at < parts.size() && parse_Number(parts[at], 16, &number) && number <= 0xFFFF)
            {
                page = static_cast<int>(number);
                ++at;
            }
            rule->on_Log(address, page);
        }
        else if (word == "on" && at < parts.size())
        {
            const auto protocol = protocol_Names().find(parts[at++]);
            if (protocol == protocol_Names().end())
            {
                return false;
            }
            rule->protocol = protocol->second;
            uint8_t value = 0;
            // Opcode and feature are optional, and a feature can only follow an opcode. A word
            // that isn't a hex byte is not consumed: in "on ata 2F times 1" the opcode is 2Fh and
            // "times" goes back to the loop.
            if (at < parts.size() && hex_Byte(parts[at], &value))
            {
                rule->opcode = value;
                ++at;
                if (at < parts.size() && hex_Byte(parts[at], &value))
                {
                    rule->feature = value;
                    ++at;
                }
            }
        }
        else if (word == "poison" && at < parts.size())
        {
            uint8_t value = 0;
            if (!hex_Byte(parts[at++], &value))
            {
                return false;
            }
            rule->poisoned(value);
        }
        else if ((word == "after" || word == "times") && at < parts.size())
        {
            uint64_t count = 0;
            // Counts are decimal, unlike opcodes, so "times 10" is ten. The upper limit keeps both
            // casts below within range.
            if (!parse_Number(parts[at++], 10, &count) || count > 1000000)
            {
                return false;
            }
            if (word == "after")
            {
                rule->skip = static_cast<unsigned>(count);
            }
            else
            {
                rule->count = static_cast<int>(count);
            }
        }
        else
        {
            return false;
        }
    }
    return true;
}

// Drives and mounts are added only after the last line has parsed, so a mistake in host.txt leaves
// none of them on the host. sg_version is the exception and takes effect as its line is read. A
// failure while copying the "files" folder comes after the drives and mounts were added.
bool load_Host_Fixture(SimHost& host, const std::string& folder, std::string* error)
{
    const std::string file = folder + "/host.txt";
    std::ifstream in(file);
    if (!in)
    {
        *error = "cannot read " + file;
        return false;
    }
    std::vector<tDriveBlock> drives;
    std::vector<std::pair<std::string, std::string>> mounts;
    std::string section;
    std::string line;
    unsigned lineNumber = 0;
    // Returns false so that a caller can store the message and leave in one statement. It captures
    // lineNumber by reference and therefore names the line being read at that moment.
    const auto fail = [&](const std::string& why) {
        *error = file + ":" + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line))
    {
        ++lineNumber;
        // The comment is cut off before trimming, so "rotation = 1  # solid state" leaves
        // "rotation = 1". It also means that a value can't contain a # character.
        const std::string text = trimmed(line.substr(0, line.find('#')));
        if (text.empty())
        {
            continue;
        }
        if (text.front() == '[' && text.back() == ']')
        {
            section = text.substr(1, text.size() - 2);
            if (section == "drive")
            {
                // Every [drive] line starts a new block, and the settings that follow go to the
                // last one. This is what guarantees that drives.back() exists below, since section
                // becomes "drive" only here.
                drives.emplace_back();
            }
            else if (section == "mount")
            {
                mounts.emplace_back();
            }
            else if (section != "host")
            {
                return fail("unknown section " + text);
            }
            continue;
        }
        // The first equals sign splits the line, so a value may contain further ones. A setting
        // before any section heading gets past this point but ends as an unknown key.
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
        {
            return fail("expected key = value");
        }
        const std::string key = trimmed(text.substr(0, equals));
        const std::string value = trimmed(text.substr(equals + 1));
        std::string why;
        if (section == "drive")
        {
            if (!drive_Setting(drives.back(), folder, key, value, &why))
            {
                return fail(why);
            }
        }
        else if (section == "mount" && (key == "device" || key == "point"))
        {
            (key == "device" ? mounts.back().first : mounts.back().second) = value;
        }
        else if (section == "host" && key == "sg_version")
        {
            uint64_t version = 0;
            // parse_Number refuses a minus sign, so the -1 that makes the version ioctl fail can't
            // come from a fixture; a test sets SimHost::sgVersion itself for that.
            if (!parse_Number(value, 10, &version) || version > INT32_MAX)
            {
                return fail("bad sg_version");
            }
            host.sgVersion = static_cast<int>(version);
        }
        else
        {
            return fail("unknown key " + key);
        }
    }
    for (const tDriveBlock& block : drives)
    {
        // Start from the kind's defaults, then take what the block set.
        SimDriveSpec spec = with_Kind_Defaults(block);
        const SimDriveSpec& given = block.spec;
        // The yardstick for "not set": a block's field counts as given when it differs from this
        // default-built description. A value equal to the plain default therefore leaves the
        // kind's own value in place.
        const SimDriveSpec plain;
        // Works on whole fields, so a page map the block touched replaces the kind's map and is
        // not merged with it. A setting added to drive_Setting also needs its line below, or it
        // never reaches the drive.
        const auto take = [](auto& field, const auto& value, const auto& untouched) {
            if (value != untouched)
            {
                field = value;
            }
        };
        take(spec.maxLba, given.maxLba, plain.maxLba);
        take(spec.logicalBlockSize, given.logicalBlockSize, plain.logicalBlockSize);
        take(spec.physicalBlockSize, given.physicalBlockSize, plain.physicalBlockSize);
        take(spec.rotationRate, given.rotationRate, plain.rotationRate);
        take(spec.worldWideName, given.worldWideName, plain.worldWideName);
        take(spec.descriptorSense, given.descriptorSense, plain.descriptorSense);
        take(spec.namespaceId, given.namespaceId, plain.namespaceId);
        take(spec.bridgeProduct, given.bridgeProduct, plain.bridgeProduct);
        take(spec.adapter.driver, given.adapter.driver, plain.adapter.driver);
        take(spec.adapter.vendorId, given.adapter.vendorId, plain.adapter.vendorId);
        take(spec.adapter.productId, given.adapter.productId, plain.adapter.productId);
        take(spec.identify, given.identify, plain.identify);
        take(spec.inquiry, given.inquiry, plain.inquiry);
        take(spec.vpdPages, given.vpdPages, plain.vpdPages);
        take(spec.ataLogs, given.ataLogs, plain.ataLogs);
        take(spec.smartData, given.smartData, plain.smartData);
        take(spec.smartThresholds, given.smartThresholds, plain.smartThresholds);
        take(spec.scsiLogPages, given.scsiLogPages, plain.scsiLogPages);
        take(spec.modePages, given.modePages, plain.modePages);
        take(spec.nvmeIdentifyController, given.nvmeIdentifyController, plain.nvmeIdentifyController);
        take(spec.nvmeIdentifyNamespace, given.nvmeIdentifyNamespace, plain.nvmeIdentifyNamespace);
        take(spec.nvmeLogPages, given.nvmeLogPages, plain.nvmeLogPages);
        take(spec.nvmeFeatures, given.nvmeFeatures, plain.nvmeFeatures);
        take(spec.vendorIdentifyPages, given.vendorIdentifyPages, plain.vendorIdentifyPages);
        take(spec.customerSmartData, given.customerSmartData, plain.customerSmartData);
        take(spec.workload.headerPage, given.workload.headerPage, plain.workload.headerPage);
        take(spec.workload.records, given.workload.records, plain.workload.records);
        // Blocks are added in file order, which decides the node numbers the drives get.
        SimDrive& drive = host.add_Drive(spec);
        for (const FaultRule& rule : block.faults)
        {
            drive.add_Fault(rule);
        }
    }
    for (const auto& [device, point] : mounts)
    {
        host.add_Mount(device, point);
    }
    // Host files (etc/os-release, ...) mirrored into the simulated root.
    const std::filesystem::path files = std::filesystem::path(folder) / "files";
    std::error_code copyError;
    if (std::filesystem::is_directory(files))
    {
        // Runs after the drives and mounts are in place and overwrites, so a fixture's file wins
        // over one already at the same path in the simulated root. The error_code form reports a
        // failed copy through the return value instead of throwing.
        std::filesystem::copy(files, host.root(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              copyError);
        if (copyError)
        {
            *error = "cannot copy " + files.string() + ": " + copyError.message();
            return false;
        }
    }
    return true;
}
} // namespace sim
