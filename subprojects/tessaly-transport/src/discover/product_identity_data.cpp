// The product data table. Every value marked PLACEHOLDER stands in for the
// maker's own data (IDs, OUIs, model numbers, patterns, adapter rows) in the
// shape the classification expects; replace rows, keep shapes.
#include "product_identity_data.h"

namespace
{
using namespace quirk;

// --- IDs and OUIs ----------------------------------------------------------
constexpr uint32_t MAKER_PCI_VENDOR_ID = 0xF1A0;        // PLACEHOLDER
constexpr uint32_t SHARED_MAKER_GALLINT_OUI = 0xF1A0AA;  // PLACEHOLDER
constexpr uint32_t makerOUIs[] = {
    0xF1A001,                   // PLACEHOLDER
    0xF1A002,                   // PLACEHOLDER
    0xF1A003,                   // PLACEHOLDER
    SHARED_MAKER_GALLINT_OUI,   // PLACEHOLDER
};
constexpr uint32_t PELVAX_OUI = 0xF1A0C1;   // PLACEHOLDER
constexpr uint32_t gallintOUIs[] = {
    SHARED_MAKER_GALLINT_OUI,   // PLACEHOLDER
    0xF1A0B1,                   // PLACEHOLDER
    0xF1A0B2,                   // PLACEHOLDER
};
constexpr uint32_t GALLINT_FOURTH_OUI = 0xF1A0B4;   // PLACEHOLDER
constexpr uint32_t oemSsdOUIs[] = {
    0xF1A0D1,   // PLACEHOLDER
    0xF1A0D2,   // PLACEHOLDER
};

// --- Model numbers -----------------------------------------------------------
constexpr const char* oemSsdModels[] = {"OEMSSD1", "OEMSSD2", "OEMSSD3"};   // PLACEHOLDER
constexpr const char* pruvetModelPrefixes[] = {"PVA", "PVB", "PVC", "PVD", "PW"};   // PLACEHOLDER
constexpr const char* pexil100Models[] = {"Pexil100 120GB", "Pexil100 240GB", "Pexil100 480GB"};   // PLACEHOLDER
constexpr const char* ssdModelListA[] = {"SSDA-0001", "SSDA-0002", "SSDA-0003", "SSDA-0004"};   // PLACEHOLDER
constexpr const char* ssdModelListB[] = {
    "SSDB000001", "SSDB000002", "SSDB000003", "SSDB000004",   // PLACEHOLDER
    "SSDB000005", "SSDB000006", "SSDB000007", "SSDB000008",   // PLACEHOLDER
};
constexpr const char* ssdModelListC[] = {"SSDC0000001", "SSDC0000002", "SSDC0000003"};   // PLACEHOLDER
constexpr const char* ssdModelListD[] = {"SSDD0000001", "SSDD00000002", "SSDD0000003"};   // PLACEHOLDER

// --- SSD code lines: line prefix anywhere, code 7 characters before the end ---
constexpr tCodeLinePair codeLineAPairs[] = {
    {"XA", "LA", false},   // PLACEHOLDER
    {"XA", "LB", false},   // PLACEHOLDER
    {"XB", "LC", true},    // PLACEHOLDER: prefix and code anywhere
};
constexpr const char* codeLineAEndings[] = {"XALA001"};   // PLACEHOLDER
constexpr tCodeLinePair codeLineBPairs[] = {
    {"XC", "LD", false},   // PLACEHOLDER
};
constexpr const char* codeLineBEndings[] = {"XCLD001"};   // PLACEHOLDER
constexpr tCodeLinePair codeLineCPairs[] = {
    {"XD", "LE", false},   // PLACEHOLDER
};
constexpr const char* codeLineCEndings[] = {"XDLE001"};   // PLACEHOLDER

constexpr const char* MAKER_SSD_BRAND_TEXT = "KORVANE SSD ";   // PLACEHOLDER (12 characters)
constexpr const char* MAKER_SSD_FIRMWARE_FAMILY = "KVSF";      // PLACEHOLDER

// --- USB identities of the brands -----------------------------------------------
constexpr uint32_t MAKER_USB_VENDOR_ID = 0xF1A1;     // PLACEHOLDER
constexpr uint32_t VARCO_USB_VENDOR_ID = 0xF1A2;     // PLACEHOLDER
constexpr uint32_t GALLINT_USB_VENDOR_ID = 0xF1A3;   // PLACEHOLDER
constexpr uint32_t PELVAX_USB_VENDOR_ID = 0xF1A4;    // PLACEHOLDER
constexpr uint32_t varcoUsbProductIDs[] = {0x1001, 0x1002, 0x1003};   // PLACEHOLDER
constexpr uint32_t VARCO_MAKER_USB_PRODUCT_ID = 0x2001;              // PLACEHOLDER
constexpr const char* varcoSsdProductNames[] = {"Varco SSD 500GB", "Varco SSD 1TB"};   // PLACEHOLDER
constexpr const char* varcoSsdFirmwareRevisions[] = {"VF01", "VF02", "VF03", "VF04"};  // PLACEHOLDER

// --- Product lines: "ZQ*<code>*" or "*<SSD prefix>*<code>*" -----------------------
constexpr const char* halvekorFirst[] = {"ZQ*VN*", "*XH*NA*", "*XH*NB*"};              // PLACEHOLDER
constexpr const char* halvekorSecond[] = {"ZQ*NE*", "*XH*NP*", "*XH*NQ*", "*XH*NR*"};  // PLACEHOLDER
constexpr const char* zentrupFirst[] = {"ZQ*SK*", "ZQ*SX*", "*XS*SK*"};                // PLACEHOLDER
constexpr const char* zentrupSecond[] = {"ZQ*SJ*", "*XS*SJ*"};                         // PLACEHOLDER
constexpr const char* vornFirst[] = {"ZQ*MG*", "ZQ*MT*", "ZQ*MS*", "*XE*MG*"};         // PLACEHOLDER
constexpr const char* lineAFirst[] = {"ZQ*DM*", "ZQ*DL*", "ZQ*DX*", "*XD*DM*", "*XD*DL*"};   // PLACEHOLDER
constexpr const char* lineBFirst[] = {"ZQ*LA*", "ZQ*LB*", "ZQ*LD*", "ZQ*LF*",                // PLACEHOLDER
                                      "ZQ*LG*", "ZQ*LJ*", "ZQ*LK*", "ZQ*LM*"};               // PLACEHOLDER
constexpr const char* lineCFirst[] = {"ZQ*BA*", "ZQ*BB*", "ZQ*BD*", "ZQ*BF*", "ZQ*BG*", "*XB*BA*"};   // PLACEHOLDER

// --- Adapter quirk rows of the maker and its brands -----------------------------
// Columns: bus, vendor, product, revision, pass-through type, drive type, media,
// TURAF level, MXFER, MPTXFER, MPTLENGTH, flags set, flags cleared, NVMe commands.
constexpr tAdapterQuirkRow brandQuirkRows[] = {
    // PLACEHOLDER: the maker's USB-to-SATA enclosure
    {ADAPTER_INFO_USB, MAKER_USB_VENDOR_ID, 0x0001, QUIRK_ANY_REVISION, ATA_PASSTHROUGH_SAT, 0, QUIRK_KEEP_MEDIA, 11,
     0x80000, 0x1FE00, 0, TURAF | RWVALID | RW10 | RW16 | NLP | NRSUPOP | RS | RSTD | CHK, 0, 0},
    // PLACEHOLDER: the maker's legacy bridge with a vendor ATA pass-through
    {ADAPTER_INFO_USB, MAKER_USB_VENDOR_ID, 0x0002, QUIRK_ANY_REVISION, ATA_PASSTHROUGH_CYPRESS, 0, QUIRK_KEEP_MEDIA,
     12, 0x10000, 0x10000, 0, TURAF | RWVALID | RW10 | NMP | NLP | NRSUPOP | NVPD, 0, 0},
    // PLACEHOLDER: the maker's USB-to-NVMe enclosure
    {ADAPTER_INFO_USB, MAKER_USB_VENDOR_ID, 0x0003, QUIRK_ANY_REVISION, NVME_PASSTHROUGH_ASMEDIA, NVME_DRIVE,
     QUIRK_KEEP_MEDIA, 33, 0x80000, 0, 0x10000, TURAF | NA1 | NLPS | NRSUPOP | RWVALID | RW10 | RW16 | SECPROT,
     SECPROTI512, 0},
    // PLACEHOLDER: Varco USB-to-NVMe drive
    {ADAPTER_INFO_USB, VARCO_USB_VENDOR_ID, 0x1001, QUIRK_ANY_REVISION, NVME_PASSTHROUGH_JMICRON, NVME_DRIVE,
     QUIRK_KEEP_MEDIA, 33, 0x80000, 0, 0x10000, TURAF | NA1 | NLPS | NRSUPOP | RWVALID | RW10 | RW16 | SECPROT, 0, 0},
    // PLACEHOLDER: Varco portable drive without ATA pass-through
    {ADAPTER_INFO_USB, VARCO_USB_VENDOR_ID, 0x1002, QUIRK_ANY_REVISION, PASSTHROUGH_NONE, 0, QUIRK_KEEP_MEDIA, 14,
     0x80000, 0, 0, TURAF | RWVALID | RW10 | NLP | NRSUPOP, 0, 0},
    // PLACEHOLDER: Gallint enclosure
    {ADAPTER_INFO_USB, GALLINT_USB_VENDOR_ID, 0x3001, QUIRK_ANY_REVISION, ATA_PASSTHROUGH_SAT, 0, QUIRK_KEEP_MEDIA, 13,
     0x80000, 0x1FE00, 0, TURAF | RWVALID | RW10 | RW16 | NLP | NRSUPOP | RS | RSTD, 0, 0},
    // PLACEHOLDER: Pelvax enclosure
    {ADAPTER_INFO_USB, PELVAX_USB_VENDOR_ID, 0x4001, QUIRK_ANY_REVISION, PASSTHROUGH_NONE, 0, QUIRK_KEEP_MEDIA, 15,
     0x10000, 0, 0, TURAF | RWVALID | RW10 | NLP | NMP | NRSUPOP, 0, 0},
    // PLACEHOLDER: the maker's IEEE 1394 drive (product 0000h)
    {ADAPTER_INFO_IEEE1394, 0xF1A001, 0x0000, QUIRK_ANY_REVISION, PASSTHROUGH_NONE, 0, QUIRK_KEEP_MEDIA, 5, 0x80000,
     0, 0, RWVALID | RW6 | RW10 | NMP | NLP | NRSUPOP, 0, 0},
    // PLACEHOLDER: Pelvax's IEEE 1394 drive
    {ADAPTER_INFO_IEEE1394, PELVAX_OUI, 0x0001, QUIRK_ANY_REVISION, PASSTHROUGH_NONE, 0, QUIRK_KEEP_MEDIA, 6, 0, 0, 0,
     RWVALID | RW10 | NMP | NLP | NRSUPOP, 0, 0},
};
constexpr uint32_t defaultProfileUsbVendors[] = {MAKER_USB_VENDOR_ID, VARCO_USB_VENDOR_ID};   // PLACEHOLDER

// --- The maker's values sent to drives or compared with them ---------------------
// Each stays marked as a placeholder until the maker's own value replaces it:
// nothing is sent with a placeholder, and no adapter matches one.
constexpr bool PLACEHOLDER = true;
constexpr tMakerProductValues makerValues = {
    {0xA5C3, PLACEHOLDER},   // low-current spin-up SET FEATURES 5Bh, LBA bits 23:8
    {0x01, PLACEHOLDER},     // NVMe feature E1h value that clears the PCIe correctable-error counters
    {MAKER_USB_VENDOR_ID, PLACEHOLDER},
};

const tProductIdentityData productData = {
    MAKER_PCI_VENDOR_ID,
    makerOUIs,
    SHARED_MAKER_GALLINT_OUI,
    PELVAX_OUI,
    gallintOUIs,
    GALLINT_FOURTH_OUI,
    oemSsdOUIs,
    oemSsdModels,
    pruvetModelPrefixes,
    pexil100Models,
    ssdModelListA,
    ssdModelListB,
    ssdModelListC,
    ssdModelListD,
    {codeLineAPairs, codeLineAEndings},
    {codeLineBPairs, codeLineBEndings},
    {codeLineCPairs, codeLineCEndings},
    MAKER_SSD_BRAND_TEXT,
    MAKER_SSD_FIRMWARE_FAMILY,
    VARCO_USB_VENDOR_ID,
    varcoUsbProductIDs,
    VARCO_MAKER_USB_PRODUCT_ID,
    varcoSsdProductNames,
    varcoSsdFirmwareRevisions,
    {halvekorFirst, halvekorSecond},
    {zentrupFirst, zentrupSecond},
    {vornFirst, {}},
    {lineAFirst, {}},
    {lineBFirst, {}},
    {lineCFirst, {}},
    brandQuirkRows,
    defaultProfileUsbVendors,
    makerValues,
};
} // namespace

const tProductIdentityData& product_Identity_Data()
{
    return productData;
}
