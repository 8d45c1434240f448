// IDENTIFY DEVICE data (256 little-endian words) into the drive-information
// record: identity, geometry and capacity, sector sizes, rotation and form
// factor, interface speeds with mode names, cache, security, firmware
// download, the standards the drive claims and its feature names.
#include "ata_drive_info.h"

#include "ata_identify.h"
#include "ata_identify_view.h"
#include "drive_data_bytes.h"
#include "memory_safety.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

using drive_data::bit;
using drive_data::bits;

namespace
{
// One row of a mode table. The position of a row in its array is the mode number, so rows must
// stay in order: the decoder indexes these tables with the number of a bit taken from the drive's
// words.
struct tTransferMode
{
    // Copied into the record as the maximum or negotiated mode name.
    const char* name;
    double speed;   // MB/s
};

constexpr std::array<tTransferMode, 5> PIO_MODES = {{{"PIO-0", 3.3}, {"PIO-1", 5.2}, {"PIO-2", 8.3},
                                                     {"PIO-3", 11.1}, {"PIO-4", 16.7}}};
constexpr std::array<tTransferMode, 3> SWDMA_MODES = {{{"SWDMA-0", 2.1}, {"SWDMA-1", 4.2}, {"SWDMA-2", 8.3}}};
constexpr std::array<tTransferMode, 3> MWDMA_MODES = {{{"MWDMA-0", 4.2}, {"MWDMA-1", 13.3}, {"MWDMA-2", 16.7}}};
// Eight rows for the eight bits in each half of word 88, so the highest set bit of either byte is
// always a legal index.
constexpr std::array<tTransferMode, 8> UDMA_MODES = {{{"UDMA-0", 16.7}, {"UDMA-1", 25}, {"UDMA-2", 33.3},
                                                      {"UDMA-3", 44.4}, {"UDMA-4", 66.7}, {"UDMA-5", 100},
                                                      {"UDMA-6", 133}, {"UDMA-7", 167}}};

// Minor version (word 81) names; values not listed add nothing.
struct tMinorVersion
{
    uint16_t value;
    const char* name;
};
// Searched from top to bottom for an exact match. versions() looks here only for values up to
// 0x011B, the last row, so a row with a larger value also needs that limit raised.
constexpr tMinorVersion MINOR_VERSIONS[] = {
    {0x01, "ATA-1 (pre Revision 4)"},     {0x02, "ATA-1 (Published)"},
    {0x03, "ATA-1 (Revision 4)"},         {0x04, "ATA-2 (Published)"},
    {0x05, "ATA-2 (Pre Revision 2K)"},    {0x06, "ATA-3 (Revision 1)"},
    {0x07, "ATA-2 (Revision 2K)"},        {0x08, "ATA-3 (Revision 0)"},
    {0x09, "ATA-2 (Revision 3)"},         {0x0A, "ATA-3 (Published)"},
    {0x0B, "ATA-3 (Revision 6)"},         {0x0C, "ATA-3 (Revision 7 & 7A)"},
    {0x0D, "ATA/ATAPI-4 (Revision 6)"},   {0x0E, "ATA/ATAPI-4 (Revision 13)"},
    {0x0F, "ATA/ATAPI-4 (Revision 7)"},   {0x10, "ATA/ATAPI-4 (Revision 18)"},
    {0x11, "ATA/ATAPI-4 (Revision 15)"},  {0x12, "ATA/ATAPI-4 (Published)"},
    {0x13, "ATA/ATAPI-5 (Revision 3)"},   {0x14, "ATA/ATAPI-4 (Revision 14)"},
    {0x15, "ATA/ATAPI-5 (Revision 1)"},   {0x16, "ATA/ATAPI-5 (Published)"},
    {0x17, "ATA/ATAPI-4 (Revision 17)"},  {0x18, "ATA/ATAPI-6 (Revision 0)"},
    {0x19, "ATA/ATAPI-6 (Revision 3A)"},  {0x1A, "ATA/ATAPI-7 (Revision 1)"},
    {0x1B, "ATA/ATAPI-6 (Revision 2)"},   {0x1C, "ATA/ATAPI-6 (Revision 1)"},
    {0x1D, "ATA/ATAPI-7 (Published)"},    {0x1E, "ATA/ATAPI-7 (Revision 0)"},
    {0x1F, "ACS-3 (Revision 3B)"},        {0x21, "ATA/ATAPI-7 (Revision 4A)"},
    {0x22, "ATA/ATAPI-6 (Published)"},    {0x27, "ATA8-ACS (Revision 3C)"},
    {0x28, "ATA8-ACS (Revision 6)"},      {0x29, "ATA8-ACS (Revision 4)"},
    {0x30, "ATA8-ACS (Revision 8)"},      {0x31, "ACS-2 (Revision 2)"},
    {0x33, "ATA8-ACS (Revision 3E)"},     {0x39, "ATA8-ACS (Revision 4C)"},
    {0x42, "ATA8-ACS (Revision 3F)"},     {0x52, "ATA8-ACS (Revision 3B)"},
    {0x5E, "ACS-4 (Revision 5)"},         {0x6D, "ACS-3 (Revision 5)"},
    {0x73, "ACS-6 (Revision 2)"},         {0x82, "ACS-2 (Published)"},
    {0x9C, "ACS-4 (Published)"},          {0x107, "ATA8-ACS (Revision 2D)"},
    {0x10A, "ACS-3 (Published)"},         {0x110, "ACS-2 (Revision 3)"},
    {0x11B, "ACS-3 (Revision 4)"},
};

// Major versions of word 80, bit 15 first down to bit 1.
constexpr const char* MAJOR_VERSIONS[] = {"ACS-8",       "ACS-7",       "ACS-6",       "ACS-5",    "ACS-4",
                                          "ACS-3",       "ACS-2",       "ATA8-ACS",    "ATA/ATAPI-7",
                                          "ATA/ATAPI-6", "ATA/ATAPI-5", "ATA/ATAPI-4", "ATA-3",    "ATA-2",
                                          "ATA-1"};

// Serial transport versions of word 222, bit 10 down to bit 0.
constexpr const char* SERIAL_TRANSPORT_VERSIONS[] = {"SATA 3.5", "SATA 3.4", "SATA 3.3", "SATA 3.2",
                                                     "SATA 3.1", "SATA 3.0", "SATA 2.6", "SATA 2.5",
                                                     "SATA II: Extensions", "SATA 1.0a", "ATA8-AST"};

// A feature with its enabled bit (or none).
struct tFeatureBit
{
    // Kept apart from the enabled bit because the two can differ: SATA Power Disable is supported
    // in bit 12 of word 78 but enabled in bit 10 of word 79.
    unsigned supportedBit;
    int enabledBit;   // -1: no suffix
    const char* name;
};

// SATA capabilities, words 78 (supported) and 79 (enabled).
constexpr tFeatureBit SATA_FEATURES[] = {
    {12, 10, "SATA Power Disable"},
    {11, 11, "SATA Rebuild Assist"},
    {9, 9, "SATA Hybrid Information"},
    {8, 8, "SATA Device Sleep"},
    {7, -1, "SATA NCQ Autosense"},
    {6, 6, "SATA Software Settings Preservation"},
    {5, 5, "SATA Hardware Feature Control"},
    {4, 4, "SATA In-Order Data Delivery"},
    {3, 3, "SATA Device Initiated Power Management"},
};

// Words 119 (supported) and 120 (enabled); bit 4 is the segmented download flag.
constexpr tFeatureBit EXTENDED_FEATURES[] = {
    {9, 9, "DSN"},
    {8, -1, "AMAC"},
    {7, 7, "EPC"},
    {6, 6, "Sense Data Reporting"},
    {5, 5, "Free-fall Control"},
    {1, 1, "Write-Read-Verify"},
};

// Walks the IDENTIFY words in roughly ascending order and writes what it finds straight into the
// caller's two records. The private flags at the end carry facts from an early word to the step
// that needs them later, so the steps depend on the order in which decode() runs them. The speed
// record holds one form at a time, and a later step may replace the form an earlier one chose.
class tIdentifyDecoder
{
public:
    // Both records are held by reference and the buffer by pointer, so all three must outlive the
    // decoder. The buffer must hold at least ATA_IDENTIFY_DATA_LEN bytes, because the view spans
    // that length whatever was passed in.
    tIdentifyDecoder(driveInformationSAS_SATA& record, idDataCapabilitiesForDriveInfo& capabilities,
                     const uint8_t* identify)
        : info(record), cap(capabilities), data(identify), view(std::span(identify, ATA_IDENTIFY_DATA_LEN))
    {
    }

    void decode();

private:
    uint16_t word(size_t index) const { return view.word(index); }
    bool valid(size_t index) const { return view.valid(index); }
    bool signedWord(size_t index) const { return view.valid_With_Signature(index); }
    bool sataValid(size_t index) const { return view.valid_SATA(index); }

    void feature(const char* name)
    {
        add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, name);
    }
    // The name, with " [Enabled]" when the enabled bit is set.
    void feature(const char* name, bool enabled)
    {
        if (!enabled)
        {
            feature(name);
            return;
        }
        // snprintf cuts a name that would overflow the buffer, so a long name can lose part of its
        // suffix but stays terminated.
        char text[MAX_FEATURE_LENGTH] = {};
        snprintf(text, sizeof(text), "%s [Enabled]", name);
        feature(text);
    }
    void specification(const char* name)
    {
        add_Specification_To_Supported_List(info.specificationsSupported, &info.numberOfSpecificationsSupported,
                                            name);
    }

    interfaceSpeed& speed() { return info.interfaceSpeedInfo; }
    // Meaningful only while the speed type is parallel. Callers go through make_Parallel() or test
    // speedType first, since the same storage may hold another form.
    parallelInterfaceSpeed& parallel() { return info.interfaceSpeedInfo.parallelSpeed; }

    // A change of speed type always starts from a cleared record.
    void set_Speed_Type(eInterfaceSpeedType type)
    {
        // Discards every mode, name and negotiated speed gathered so far, so later steps compare
        // against a speed of 0 and no bytes of the previous form are left.
        memset(&info.interfaceSpeedInfo, 0, sizeof(info.interfaceSpeedInfo));
        speed().speedType = type;
        speed().speedIsValid = true;
    }
    void make_Parallel()
    {
        // Clearing only on a real change lets words 51, 52, 62, 63 and 64 to 70 add to the same
        // record. Without this test each of them would wipe the maximum found by the one before. A
        // legacy rate class is replaced here.
        if (speed().speedType != INTERFACE_SPEED_PARALLEL)
        {
            set_Speed_Type(INTERFACE_SPEED_PARALLEL);
        }
    }
    // Overwrites the maximum without comparing; raise_Max_Mode() is the variant that only moves
    // upwards.
    void set_Max_Mode(const tTransferMode& mode)
    {
        parallel().maxSpeed = mode.speed;
        snprintf(parallel().maxModeName, sizeof(parallel().maxModeName), "%s", mode.name);
        parallel().maxModeNameValid = true;
    }
    void raise_Max_Mode(const tTransferMode& mode)
    {
        // A tie keeps the earlier mode. After PIO-2 at 8.3 MB/s, SWDMA-2 at 8.3 changes nothing,
        // while MWDMA-1 at 13.3 takes over.
        if (mode.speed > parallel().maxSpeed)
        {
            set_Max_Mode(mode);
        }
    }
    void set_Negotiated_Mode(const tTransferMode& mode)
    {
        parallel().negotiatedSpeed = mode.speed;
        snprintf(parallel().negModeName, sizeof(parallel().negModeName), "%s", mode.name);
        parallel().negModeNameValid = true;
    }

    // Number of the highest set bit of a non-zero field.
    static unsigned highest_Bit(unsigned field)
    {
        // Zero gives 0, the same answer as a field with only bit 0 set, so callers rule out zero
        // first. The scan runs upwards and the last set bit wins: 0x3F gives 5.
        unsigned number = 0;
        for (unsigned bitNumber = 0; bitNumber < 16; ++bitNumber)
        {
            if (bit(field, bitNumber))
            {
                number = bitNumber;
            }
        }
        return number;
    }

    // Words 62 and 63: supported modes in bits 2:0, selected in bits 10:8.
    template <size_t N>
    void dma_Modes(uint16_t value, const std::array<tTransferMode, N>& modes)
    {
        // Done before the early return, so a valid word that lists no modes still marks the
        // interface as parallel.
        make_Parallel();
        const unsigned supported = static_cast<unsigned>(bits(value, 2, 0));
        const unsigned selected = static_cast<unsigned>(bits(value, 10, 8));
        if (supported == 0)
        {
            return;
        }
        raise_Max_Mode(modes[highest_Bit(supported)]);
        if (selected != 0)
        {
            parallel().negotiatedValid = true;
            const tTransferMode& mode = modes[highest_Bit(selected)];
            // Words 62 and 63 may both report a selected mode; the faster one is kept.
            if (mode.speed > parallel().negotiatedSpeed)
            {
                set_Negotiated_Mode(mode);
            }
        }
    }

    void legacy_Rate_Class();
    void geometry_And_Strings();
    void parallel_Modes();
    void word_69();
    void serial_Capabilities();
    void versions();
    void command_Sets();
    void capacity_And_Sectors();
    void security_And_Later_Words();
    void transport_Version();

    // Converts an erase time in units of two minutes into minutes. Bit 15 selects the 15-bit form,
    // otherwise only the low byte counts: 0x0010 gives 32 minutes and 0x8200 gives 1024. A field
    // of all ones becomes UINT16_MAX, which no doubled value can reach, since 0x7FFE gives 65532.
    uint16_t erase_Time(uint16_t value)
    {
        if (bit(value, 15))
        {
            // One flag serves both the normal and the enhanced erase time, so it is set when
            // either word uses the long form.
            info.ataSecurityInformation.extendedTimeFormat = true;
            const uint16_t time = static_cast<uint16_t>(bits(value, 14, 0));
            return time == 0x7FFF ? UINT16_MAX : static_cast<uint16_t>(time * 2);
        }
        const uint16_t time = static_cast<uint16_t>(bits(value, 7, 0));
        return time == 0xFF ? UINT16_MAX : static_cast<uint16_t>(time * 2);
    }

    driveInformationSAS_SATA& info;
    idDataCapabilitiesForDriveInfo& cap;
    const uint8_t* data;
    ataIdentifyView view;

    // From word 49; lets parallel_Modes() assume SWDMA-0 when word 52 says nothing.
    bool dmaSupported = false;
    // From word 49, raised by parallel_Modes() when a capacity word is present, and read in
    // decode() to choose between LBA and CHS capacity.
    bool lbaSupported = false;
    // Bit 2 of word 53. Without it command_Sets() ignores the UDMA modes of word 88.
    bool word88Valid = false;
    bool words64To70Valid = false;
    // This flag and zeroesTrim come from word 69 and wait for word 169, which says whether TRIM
    // exists at all. Both stay false when words 64 to 70 are not declared valid.
    bool deterministicTrim = false;
    bool zeroesTrim = false;
    // Bit 15 of word 86, set in command_Sets() and needed before words 119 and 120 are read.
    bool words119To120Valid = false;
    // Word 75 gives the depth; 1 stands when that word is not valid. Shared by the NCQ and TCQ
    // feature names.
    uint32_t queueDepth = 1;
};

// The oldest and weakest statement about speed. It runs first so that any parallel or serial
// information found later replaces it.
void tIdentifyDecoder::legacy_Rate_Class()
{
    const uint16_t word0 = word(0);
    if (valid(0) && bits(word0, 10, 8) != 0)
    {
        set_Speed_Type(INTERFACE_SPEED_LEGACY_CLASS);
        speed().legacyRateClass.rateAbove10Mbps = bit(word0, 10);
        speed().legacyRateClass.rate5To10Mbps = bit(word0, 9);
        speed().legacyRateClass.rateUpTo5Mbps = bit(word0, 8);
        speed().legacyRateClass.nonMFMEncoding = bit(word0, 3);
    }
}

void tIdentifyDecoder::geometry_And_Strings()
{
    // The default geometry is all or nothing: one missing word leaves the three values untouched
    // and the valid flag unset.
    if (valid(1) && valid(3) && valid(6))
    {
        info.chsGeometry.chsGeometryValid = true;
        info.chsGeometry.defaultCylinders = word(1);
        info.chsGeometry.defaultHeads = static_cast<uint8_t>(word(3));
        info.chsGeometry.defaultSectorsPerTrack = static_cast<uint8_t>(word(6));
    }
    if (valid(20) && word(20) == 3)
    {
        info.readLookAheadSupported = true;
    }
    if (valid(21))
    {
        // The word counts 512-byte units, widened before multiplying: 0x4000 gives 8,388,608
        // bytes.
        info.cacheSize = static_cast<uint64_t>(word(21)) * 512;
    }
    // The model and firmware strings must be in place before security_And_Later_Words(), which
    // searches them to settle the rotation rate.
    fill_ATA_Strings_From_Identify_Data(data, info.modelNumber, info.serialNumber, info.firmwareRevision);
    if (valid(47) && (word(47) & 0xFF) != 0)
    {
        feature("Read/Write Multiple");
    }
    // Word 48 has two meanings. With the signature, bit 0 reports trusted computing support;
    // without it, only the exact value 0x0001 is taken as the older doubleword I/O flag.
    if (signedWord(48))
    {
        cap.tcgSupported = bit(word(48), 0);
    }
    else if (valid(48) && word(48) == 0x0001)
    {
        feature("Doubleword I/O");
    }
    if (valid(49))
    {
        dmaSupported = bit(word(49), 8);
        lbaSupported = bit(word(49), 9);
    }
}

// Builds the parallel speed from the oldest words to the newer ones, raising the maximum as faster
// modes appear. It does so for serial drives too; serial_Capabilities() then replaces the result
// when word 76 is valid.
void tIdentifyDecoder::parallel_Modes()
{
    if (valid(51))
    {
        make_Parallel();
        const unsigned pioMode = word(51) >> 8;
        // The mode number is in the high byte: 0x0200 gives PIO-2. Numbers other than 1 and 2 fall
        // back to PIO-0, which also keeps the index inside the table.
        set_Max_Mode(PIO_MODES[pioMode == 1 || pioMode == 2 ? pioMode : 0]);
    }
    if (valid(52))
    {
        make_Parallel();
        const unsigned swdmaMode = word(52) >> 8;
        raise_Max_Mode(SWDMA_MODES[swdmaMode == 1 || swdmaMode == 2 ? swdmaMode : 0]);
    }
    else if (dmaSupported)
    {
        make_Parallel();
        raise_Max_Mode(SWDMA_MODES[0]);
    }
    if (valid(53))
    {
        const uint16_t word53 = word(53);
        word88Valid = bit(word53, 2);
        words64To70Valid = bit(word53, 1);
        // Bit 0 of word 53 vouches for words 54 to 58 as a group. Without it, all five must be
        // valid on their own.
        if (bit(word53, 0) || (valid(54) && valid(55) && valid(56) && valid(57) && valid(58)))
        {
            info.chsGeometry.currentCHSValid = true;
            info.chsGeometry.currentCylinders = word(54);
            info.chsGeometry.currentHeads = static_cast<uint8_t>(word(55));
            info.chsGeometry.currentSectorsPerTrack = static_cast<uint8_t>(word(56));
            // Word 58 is the high half and is widened before the shift. With 0x00FB in word 58 and
            // 0xFC10 in word 57 the capacity is 16,514,064 sectors.
            info.chsGeometry.currentCHSCapacity = static_cast<uint32_t>(word(58)) << 16 | word(57);
        }
    }
    if (valid(59) && bit(word(59), 12))
    {
        feature("Sanitize");
    }
    // A drive that reports capacity words counts as LBA capable even if word 49 does not say so.
    if (lbaSupported || valid(60) || valid(61))
    {
        lbaSupported = true;   // the capacity itself is settled once all its words are known
    }
    if (valid(62))
    {
        dma_Modes(word(62), SWDMA_MODES);
    }
    if (valid(63))
    {
        dma_Modes(word(63), MWDMA_MODES);
    }
    if (words64To70Valid)
    {
        // Runs even when words 64 and 68 turn out to be invalid, so declaring this group valid is
        // enough to make the speed record parallel.
        make_Parallel();
        if (valid(64))
        {
            // PIO-4 is tested first because a drive may set both bits and only the faster mode
            // matters.
            if (bit(word(64), 1))
            {
                raise_Max_Mode(PIO_MODES[4]);
            }
            else if (bit(word(64), 0))
            {
                raise_Max_Mode(PIO_MODES[3]);
            }
        }
        if (valid(68))
        {
            // Minimum PIO cycle time with flow control, ns.
            constexpr std::array<std::pair<uint16_t, unsigned>, 5> CYCLE_TIMES = {
                {{120, 4}, {180, 3}, {240, 2}, {383, 1}, {600, 0}}};
            for (const auto& [cycle, mode] : CYCLE_TIMES)
            {
                // Only exact cycle times count: 120 ns gives PIO-4, while 150 ns matches no row
                // and leaves the maximum alone.
                if (word(68) == cycle)
                {
                    raise_Max_Mode(PIO_MODES[mode]);
                }
            }
        }
        // Word 69 lies inside the 64 to 70 group, so it is read only under that group's valid
        // flag.
        word_69();
    }
}

void tIdentifyDecoder::word_69()
{
    if (!valid(69))
    {
        return;
    }
    const uint16_t word69 = word(69);
    if (bit(word69, 15))
    {
        specification("CFast");
    }
    deterministicTrim = bit(word69, 14);
    if (bit(word69, 8))
    {
        info.fwdlSupport.dmaModeSupported = true;
    }
    if (bit(word69, 7))
    {
        cap.ieee1667Supported = true;
    }
    zeroesTrim = bit(word69, 5);
    if (bit(word69, 4))
    {
        info.encryptionSupport = ENCRYPTION_FULL_DISK;
        info.ataSecurityInformation.encryptAll = true;
    }
    if (bit(word69, 2))
    {
        feature("All Write Cache Non-Volatile");
    }
    // The two-bit field is stored as it stands, giving 0 to 3.
    info.zonedDevice = static_cast<uint8_t>(bits(word69, 1, 0));
}

void tIdentifyDecoder::serial_Capabilities()
{
    if (valid(75))
    {
        // The drive stores the depth minus one, so a field of 31 means 32 commands. This must
        // precede the NCQ text below and the TCQ text in command_Sets().
        queueDepth = static_cast<uint32_t>(bits(word(75), 4, 0)) + 1;
    }
    if (sataValid(76))
    {
        const uint16_t word76 = word(76);
        // Replaces whatever parallel or legacy form the earlier steps built. From here on the
        // serial type also stops command_Sets() from reading word 88 as a parallel speed.
        set_Speed_Type(INTERFACE_SPEED_SERIAL);
        speed().serialSpeed.numberOfPorts = 1;
        speed().serialSpeed.activePortNumber = 0;
        if (bit(word76, 12))
        {
            feature("SATA NCQ Priority");
        }
        if (bit(word76, 8))
        {
            char text[MAX_FEATURE_LENGTH] = {};
            snprintf(text, sizeof(text), "SATA NCQ [QD=%u]", queueDepth);
            feature(text);
        }
        // Tested from the fastest rate down, since a drive may set a bit for each rate it
        // supports. With no bit set the speed stays marked as not reported.
        uint8_t maximum = SERIAL_SPEED_NOT_REPORTED;
        if (bit(word76, 3))
        {
            maximum = SERIAL_SPEED_6_GB;
        }
        else if (bit(word76, 2))
        {
            maximum = SERIAL_SPEED_3_GB;
        }
        else if (bit(word76, 1))
        {
            maximum = SERIAL_SPEED_1_5_GB;
        }
        speed().serialSpeed.portSpeedsMax[0] = maximum;
    }
    if (sataValid(77))
    {
        const uint16_t word77 = word(77);
        if (bit(word77, 9))
        {
            feature("SATA Out Of Band Management");
        }
        if (bit(word77, 4))
        {
            feature("SATA NCQ Streaming");
        }
        // The negotiated speed belongs to the serial form only: without word 76
        // the union holds another form and is left alone.
        if (speed().speedType == INTERFACE_SPEED_SERIAL)
        {
            const unsigned negotiated = static_cast<unsigned>(bits(word77, 3, 1));
            // The three-bit field can hold up to 7, but only 0 to 3 are kept. A word of 0x0006
            // stores 3, and 0x0008 yields 4 and is stored as 0.
            speed().serialSpeed.portSpeedsNegotiated[0] = static_cast<uint8_t>(negotiated <= 3 ? negotiated : 0);
        }
    }
    if (sataValid(78) && sataValid(79))
    {
        for (const tFeatureBit& row : SATA_FEATURES)
        {
            if (bit(word(78), row.supportedBit))
            {
                // The test for a negative enabledBit comes first, so -1 is never converted into a
                // huge unsigned bit number.
                feature(row.name, row.enabledBit >= 0 && bit(word(79), static_cast<unsigned>(row.enabledBit)));
            }
        }
    }
}

void tIdentifyDecoder::versions()
{
    if (valid(80))
    {
        for (unsigned bitNumber = 15; bitNumber >= 1; --bitNumber)
        {
            if (bit(word(80), bitNumber))
            {
                // The table starts at bit 15, hence the reversed index: bit 8 reads entry 7,
                // ATA8-ACS, and bit 1 reads entry 14, ATA-1. Each set bit adds a name, so a drive
                // usually lists several standards.
                specification(MAJOR_VERSIONS[15 - bitNumber]);
            }
        }
    }
    else
    {
        specification("ATA-1 or Pre-ATA");
    }
    if (valid(81) && word(81) <= 0x011B)
    {
        for (const tMinorVersion& row : MINOR_VERSIONS)
        {
            if (row.value == word(81))
            {
                specification(row.name);
            }
        }
    }
}

void tIdentifyDecoder::command_Sets()
{
    // Words 82 and 85 are the supported and enabled halves of one set and are used only as a pair.
    if (valid(82) && valid(85))
    {
        const uint16_t supported = word(82);
        const uint16_t enabled = word(85);
        if (bit(supported, 10) || bit(enabled, 10))
        {
            feature("HPA");
        }
        // Keeps a yes already found in word 20 rather than letting word 82 overrule it.
        info.readLookAheadSupported = info.readLookAheadSupported || bit(supported, 6);
        info.readLookAheadEnabled = bit(enabled, 6);
        info.writeCacheSupported = bit(supported, 5);
        info.writeCacheEnabled = bit(enabled, 5);
        if (bit(supported, 4) || bit(enabled, 4))
        {
            feature("Packet");
        }
        if (bit(supported, 3))
        {
            feature("Power Management");
        }
        if (bit(supported, 1))
        {
            feature("Security", bit(enabled, 1));
        }
        if (bit(supported, 0))
        {
            feature("SMART", bit(enabled, 0));
        }
    }
    if (signedWord(83) && valid(86))
    {
        const uint16_t supported = word(83);
        const uint16_t enabled = word(86);
        if (bit(supported, 11) || bit(enabled, 11))
        {
            feature("DCO");
        }
        if (bit(supported, 10) || bit(enabled, 10))
        {
            feature("48bit Address");
        }
        constexpr tFeatureBit WORD_83_FEATURES[] = {{9, 9, "AAM"},  {8, 8, "Set Max Security Extension"},
                                                    {5, 5, "PUIS"}, {4, 4, "Removable Media Status Notification"},
                                                    {3, 3, "APM"},  {2, 2, "CFA"}};
        for (const tFeatureBit& row : WORD_83_FEATURES)
        {
            if (bit(supported, row.supportedBit))
            {
                feature(row.name, bit(enabled, static_cast<unsigned>(row.enabledBit)));
            }
        }
        if (bit(supported, 1) || bit(enabled, 1))
        {
            char text[MAX_FEATURE_LENGTH] = {};
            snprintf(text, sizeof(text), "TCQ [QD=%u]", queueDepth);
            feature(text);
        }
        // Recorded only inside this block, so without a signed word 83 and a valid word 86 the
        // extended features of words 119 and 120 are skipped later.
        words119To120Valid = bit(enabled, 15);
        if (bit(supported, 0) || bit(enabled, 0))
        {
            info.fwdlSupport.downloadSupported = true;
        }
    }
    // Words 84 and 87 each carry their own signature; a bit counts when set in either signed word.
    const uint16_t word84 = signedWord(84) ? word(84) : 0;
    const uint16_t word87 = signedWord(87) ? word(87) : 0;
    const uint16_t either = static_cast<uint16_t>(word84 | word87);
    if (bit(either, 8))
    {
        info.worldWideNameSupported = true;
        info.worldWideName = view.world_Wide_Name();
    }
    if (bit(either, 5))
    {
        feature("GPL");
        cap.gplSupported = true;
    }
    // Streaming is judged by word 84 alone, unlike its neighbours, which accept the bit from
    // either word.
    if (bit(word84, 4))
    {
        feature("Streaming");
    }
    if (bit(either, 3))
    {
        feature("Media Card Pass-through");
    }
    if (bit(either, 1))
    {
        feature("SMART Self-Test");
    }
    if (bit(either, 0))
    {
        cap.smartErrorLoggingSupported = true;
        feature("SMART Error Logging");
    }
    // The serial test protects the record: make_Parallel() would otherwise clear the port speeds
    // that serial_Capabilities() stored.
    if (word88Valid && valid(88) && speed().speedType != INTERFACE_SPEED_SERIAL)
    {
        make_Parallel();
        const unsigned supported = word(88) & 0xFF;
        const unsigned selected = word(88) >> 8;
        if (supported != 0)
        {
            // Set rather than raised, so a UDMA mode wins even on a tie: UDMA-0 and MWDMA-2 are
            // both 16.7 MB/s. For word 88 equal to 0x203F, the low byte gives UDMA-5 as the
            // maximum and the high byte gives UDMA-5 as negotiated.
            set_Max_Mode(UDMA_MODES[highest_Bit(supported)]);
        }
        if (selected != 0)
        {
            parallel().negotiatedValid = true;
            set_Negotiated_Mode(UDMA_MODES[highest_Bit(selected)]);
        }
    }
    if (valid(89))
    {
        info.ataSecurityInformation.securityEraseUnitTimeMinutes = erase_Time(word(89));
    }
    if (valid(90))
    {
        info.ataSecurityInformation.enhancedSecurityEraseUnitTimeMinutes = erase_Time(word(90));
    }
    if (valid(92))
    {
        info.ataSecurityInformation.masterPasswordIdentifier = word(92);
    }
    // The cable fields live in the parallel form, so they are written only while that form is in
    // use.
    if (signedWord(93) && speed().speedType == INTERFACE_SPEED_PARALLEL)
    {
        const uint16_t word93 = word(93);
        parallel().cableInfoKind = 1;
        parallel().cableInfoValid = true;
        parallel().cable80PinDetected = bit(word93, 13);
        // The high half describes device 1 and the low half device 0. Bit 8 is checked first, so
        // when both halves are filled in, the drive is recorded as device 1.
        if (bits(word93, 12, 8) != 0 && bit(word93, 8))
        {
            parallel().deviceNumber = 1;
            parallel().deviceNumberSource = static_cast<uint8_t>(bits(word93, 10, 9));
        }
        else if (bits(word93, 7, 0) != 0 && bit(word93, 0))
        {
            parallel().deviceNumber = 0;
            parallel().deviceNumberSource = static_cast<uint8_t>(bits(word93, 2, 1));
        }
    }
}

// Sector sizes by the one reading of words 106, 117-118 and 209: a logical
// size the words do not give is 0; a physical size or an alignment they do
// not give is unknown, each on its own (the record keeping physical =
// logical, alignment 0); a drive without word 106 has the one sector per
// physical sector its standard implies.
void tIdentifyDecoder::capacity_And_Sectors()
{
    const tGeometryAnswer sectors = view.sector_Geometry();
    // Replaces the 512-byte default from decode(). The hybrid cache size and the final capacity
    // both use this value, so this step must come before them.
    info.logicalSectorSize = sectors.logicalBlockSize;
    info.physicalSectorSizeUnknown = !sectors.physicalKnown;
    info.physicalSectorSize = sectors.physicalKnown ? sectors.physicalBlockSize : sectors.logicalBlockSize;
    info.lowestAlignedSectorUnknown = !sectors.alignmentKnown;
    info.lowestAlignedSector = sectors.alignmentKnown ? sectors.sectorAlignment : 0;
}

void tIdentifyDecoder::security_And_Later_Words()
{
    // Three conditions guard these words: the flag from word 86 and a signature on each of the
    // two.
    if (words119To120Valid && signedWord(119) && signedWord(120))
    {
        const uint16_t supported = word(119);
        const uint16_t enabled = word(120);
        for (const tFeatureBit& row : EXTENDED_FEATURES)
        {
            if (bit(supported, row.supportedBit))
            {
                feature(row.name, row.enabledBit >= 0 && bit(enabled, static_cast<unsigned>(row.enabledBit)));
            }
        }
        if (bit(supported, 4) || bit(enabled, 4))
        {
            info.fwdlSupport.segmentedSupported = true;
        }
    }
    // Bit 0 says whether security is supported at all; without it the status fields stay as they
    // were. Erase times and the master password identifier were stored earlier and do not depend
    // on it.
    if (valid(128) && bit(word(128), 0))
    {
        const uint16_t word128 = word(128);
        ataSecurityStatus& security = info.ataSecurityInformation;
        security.securitySupported = true;
        security.securityEnabled = bit(word128, 1);
        security.securityLocked = bit(word128, 2);
        security.securityFrozen = bit(word128, 3);
        security.securityCountExpired = bit(word128, 4);
        security.enhancedEraseSupported = bit(word128, 5);
        security.masterPasswordCapability = bit(word128, 8);
    }
    if (valid(168))
    {
        info.formFactor = static_cast<uint8_t>(bits(word(168), 3, 0));
    }
    if (valid(169) && bit(word(169), 0))
    {
        // Word 169 only says that TRIM exists; the suffix comes from the two flags saved by
        // word_69().
        if (deterministicTrim && zeroesTrim)
        {
            feature("TRIM [Deterministic, Zeroes]");
        }
        else if (zeroesTrim)
        {
            feature("TRIM [Zeroes]");
        }
        else if (deterministicTrim)
        {
            feature("TRIM [Deterministic]");
        }
        else
        {
            feature("TRIM");
        }
    }
    // Bit 0 is the master switch for SCT; the individual command bits are ignored when it is
    // clear.
    if (valid(206) && bit(word(206), 0))
    {
        const uint16_t word206 = word(206);
        cap.sctSupported = true;
        constexpr std::pair<unsigned, const char*> SCT_FEATURES[] = {{1, "SCT Read/Write Long"},
                                                                     {2, "SCT Write Same"},
                                                                     {3, "SCT Error Recovery Control"},
                                                                     {4, "SCT Feature Control"},
                                                                     {5, "SCT Data Tables"}};
        for (const auto& [bitNumber, name] : SCT_FEATURES)
        {
            if (bit(word206, bitNumber))
            {
                feature(name);
            }
        }
    }
    if (valid(214) && bit(word(214), 0))
    {
        feature("NV Cache Power Mode", bit(word(214), 1));
    }
    if (valid(215) && valid(216))
    {
        // Word 216 is the high half of a count of logical sectors. A count of 0x01000000 with
        // 512-byte sectors gives 8 GiB, and an unknown sector size of 0 gives 0.
        info.hybridFlashCacheSize =
            (static_cast<uint64_t>(word(216)) << 16 | word(215)) * info.logicalSectorSize;
    }
    if (valid(217))
    {
        info.rotationRate = word(217);
    }
    // A fallback for drives that report no rotation rate. Both texts must occur in the strings
    // read earlier; the rate then becomes 1, the value word 217 uses for non-rotating media. A
    // rate given by the drive is left alone.
    if (info.rotationRate == 0 && strstr(info.modelNumber, KORVANE_SSD_MODEL_TEXT) != nullptr &&
        strstr(info.firmwareRevision, KORVANE_SSD_FIRMWARE_CODE) != nullptr)
    {
        info.rotationRate = 1;
    }
}

void tIdentifyDecoder::transport_Version()
{
    if (valid(222))
    {
        const uint16_t word222 = word(222);
        const unsigned transportType = static_cast<unsigned>(bits(word222, 15, 12));
        // The loop leaves through the break at bit 0, because an unsigned counter can never drop
        // below zero to end a normal condition.
        for (unsigned bitNumber = 10;; --bitNumber)
        {
            if (bit(word222, bitNumber))
            {
                const char* name = "Reserved";
                if (transportType == 1)
                {
                    // Bit 10 reads entry 0 and bit 0 entry 10. A word of 0x1010 has transport type
                    // 1 and bit 4 set, which gives entry 6, SATA 2.6.
                    name = SERIAL_TRANSPORT_VERSIONS[10 - bitNumber];
                }
                else if (transportType == 0 && bitNumber == 1)
                {
                    name = "ATA/ATAPI-7";
                }
                else if (transportType == 0 && bitNumber == 0)
                {
                    name = "ATA8-APT";
                }
                specification(name);
            }
            if (bitNumber == 0)
            {
                break;
            }
        }
    }
    if (valid(223))
    {
        if (word(223) == 0x0021)
        {
            specification("ATA8-AST T13 Project D1697 Version 0b");
        }
        else if (word(223) == 0x0051)
        {
            specification("ATA8-AST T13 Project D1697 Version 1");
        }
    }
}

// Runs the steps in the order their shared flags and the speed record need, then settles what
// depends on several of them: the capacity, the family-specific bits and the PCIe transport.
void tIdentifyDecoder::decode()
{
    cap.standardIdentifyDecoded = true;
    // Starting values for a record that may hold older data. The rotation rate must start at 0, or
    // the model check in security_And_Later_Words() would see a stale one.
    info.logicalSectorSize = 512;
    info.physicalSectorSize = 512;
    info.rotationRate = 0;

    legacy_Rate_Class();
    geometry_And_Strings();
    parallel_Modes();
    serial_Capabilities();
    versions();
    command_Sets();
    capacity_And_Sectors();
    security_And_Later_Words();
    transport_Version();

    // The words hold a count, the record the last LBA. A drive addressed by
    // LBA whose words give no count, or whose sectors have no known size, has
    // no known capacity; one addressed by CHS alone is known by its geometry.
    const uint64_t sectors = lbaSupported ? view.lba_Capacity_Sectors() : 0;
    // The zero test keeps the subtraction from wrapping round to the largest 64-bit number. A
    // count of 1,000,215,216 sectors gives a last LBA of 1,000,215,215.
    info.maxLBA = sectors != 0 && info.logicalSectorSize != 0 ? sectors - 1 : 0;
    info.maxLBAUnknown = info.logicalSectorSize == 0 || (lbaSupported ? sectors == 0 : !info.chsGeometry.chsGeometryValid);
    // The drive family is not worked out here; it must already be in the capabilities record when
    // decoding starts.
    if (cap.driveFamily == 2 && valid(243))
    {
        if (bit(word(243), 14))
        {
            info.encryptionSupport = ENCRYPTION_FULL_DISK;
        }
        if (bit(word(243), 12))
        {
            info.fwdlSupport.activationNeedsPowerCycle = true;
        }
    }
    // Kept to the end because changing the type clears the speed record, and no later step may
    // turn it back into a parallel or serial form.
    if (valid(222) && bits(word(222), 15, 12) == 0xE)
    {
        set_Speed_Type(INTERFACE_SPEED_PCIE);
    }
}
} // namespace

// Decodes in one pass with a temporary decoder that keeps nothing after the call. Apart from the
// values decode() resets, a field whose words are absent keeps what the caller had in it, so the
// caller should pass records that are already initialised.
[[nodiscard]]
opStatus get_ATA_Drive_Info_From_Identify(driveInformationSAS_SATA* driveInfo,
                                          idDataCapabilitiesForDriveInfo* ataCap, const uint8_t* identifyData)
{
    if (driveInfo == nullptr || ataCap == nullptr || identifyData == nullptr)
    {
        return STATUS_SUCCESS;
    }
    tIdentifyDecoder(*driveInfo, *ataCap, identifyData).decode();
    return STATUS_SUCCESS;
}
