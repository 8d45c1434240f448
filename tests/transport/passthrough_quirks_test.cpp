// The quirk table by adapter identity.
#include "passthrough_quirks.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>

namespace
{
// Builds a record holding just the identity that the lookup goes by. All three valid flags are
// set, so a test that needs an unidentified adapter clears one itself. The drive type starts as
// SCSI_DRIVE so that a row which changes it can be noticed.
std::unique_ptr<tDevice> adapter(eAdapterInfoType bus, uint32_t vendor, uint32_t product, eInterfaceType interface,
                                 uint32_t revision = 0)
{
    auto device = std::make_unique<tDevice>();
    adapterInfo& info = device->drive_info.adapter_info;
    info.infoType = bus;
    info.vendorID = vendor;
    info.productID = product;
    info.revision = revision;
    info.vendorIDValid = info.productIDValid = info.revisionValid = true;
    device->drive_info.interfaceType = interface;
    device->drive_info.driveType = SCSI_DRIVE;
    return device;
}

TEST(QuirkTable, UsbToNVMeBridge)
{
    auto device = adapter(ADAPTER_INFO_USB, 0x152D, 0x0562, USB_INTERFACE);
    // Set beforehand although this adapter's row does not carry it. The row replaces the earlier
    // quirks instead of adding to them, so the flag must be gone after the call.
    device->drive_info.passThroughHackSet.SECPROTI512 = true;
    ASSERT_TRUE(set_Passthrough_Hacks_By_Adapter_ID(device.get()));
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    EXPECT_TRUE(hacks.hacksSetByAdapterID);
    // A matching row can change the drive type as well as the quirks: the record went in as
    // SCSI_DRIVE.
    EXPECT_EQ(device->drive_info.driveType, NVME_DRIVE);
    EXPECT_EQ(hacks.passthroughType, NVME_PASSTHROUGH_JMICRON);
    EXPECT_TRUE(hacks.NA1);
    EXPECT_FALSE(hacks.SECPROTI512);
    EXPECT_EQ(hacks.MPTLENGTH, 0x10000U);
    EXPECT_TRUE(hacks.TURAF);
    EXPECT_EQ(hacks.TURAFLEVEL, 33);
    EXPECT_EQ(hacks.MXFER, 0x80000U);
}

TEST(QuirkTable, RevisionKeyedRow)
{
    // Vendor and product are the same and only the revision differs. 0x0202 selects the row with
    // RW16, RS and RSTD; 0x0100 gets the quirks for this product without them. The checks further
    // down that do not use extra hold for both.
    auto special = adapter(ADAPTER_INFO_USB, 0x13FD, 0x1340, USB_INTERFACE, 0x0202);
    auto other = adapter(ADAPTER_INFO_USB, 0x13FD, 0x1340, USB_INTERFACE, 0x0100);
    ASSERT_TRUE(set_Passthrough_Hacks_By_Adapter_ID(special.get()));
    ASSERT_TRUE(set_Passthrough_Hacks_By_Adapter_ID(other.get()));
    for (const auto& [device, extra] : {std::pair{special.get(), true}, std::pair{other.get(), false}})
    {
        const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
        EXPECT_EQ(hacks.RW16, extra);
        EXPECT_EQ(hacks.RS, extra);
        EXPECT_EQ(hacks.RSTD, extra);
        EXPECT_TRUE(hacks.TSPIU);
        EXPECT_TRUE(hacks.NDMA);
        EXPECT_EQ(hacks.TURAFLEVEL, 12);
        EXPECT_EQ(hacks.MPTXFER, 0x10000U);
    }
}

TEST(QuirkTable, LimitedNVMePassThrough)
{
    auto device = adapter(ADAPTER_INFO_USB, 0x174C, 0x2362, USB_INTERFACE);
    ASSERT_TRUE(set_Passthrough_Hacks_By_Adapter_ID(device.get()));
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    EXPECT_TRUE(hacks.LIMPT);
    EXPECT_EQ(hacks.passthroughType, NVME_PASSTHROUGH_ASMEDIA_BASIC);
    // The flags not named here keep their defaults, so comparing the whole structure also catches
    // a command that the row allows beyond these two.
    const nvmeLimitedPassthroughCommands expected{.identifyGeneric = true, .getLogPage = true};
    EXPECT_EQ(memcmp(&hacks.limitedCommands, &expected, sizeof(expected)), 0);
}

TEST(QuirkTable, FirewireLevelWithoutFollowUp)
{
    auto device = adapter(ADAPTER_INFO_IEEE1394, 0x0500, 0x0001, IEEE_1394_INTERFACE);
    ASSERT_TRUE(set_Passthrough_Hacks_By_Adapter_ID(device.get()));
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    EXPECT_FALSE(hacks.TURAF);
    // The level is stored even though TURAF is false, so a level other than zero does not mean
    // that the flag is set.
    EXPECT_EQ(hacks.TURAFLEVEL, 4);
    EXPECT_EQ(hacks.passthroughType, PASSTHROUGH_NONE);
    EXPECT_TRUE(hacks.RWVALID);
    EXPECT_TRUE(hacks.RW10);
}

TEST(QuirkTable, PciRowsWhateverTheInterface)
{
    // PCI rows match without regard to the interface type, while USB and FireWire identities are
    // turned down on the wrong one.
    auto device = adapter(ADAPTER_INFO_PCI, 0x11F8, 0x8070, IDE_INTERFACE);
    ASSERT_TRUE(set_Passthrough_Hacks_By_Adapter_ID(device.get()));
    EXPECT_TRUE(device->drive_info.passThroughHackSet.NRSUPOP);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.WBND);
    EXPECT_EQ(device->drive_info.passThroughHackSet.passthroughType, ATA_PASSTHROUGH_SAT);   // kept

    auto invalid = adapter(ADAPTER_INFO_PCI, 0x11F8, 0x8070, SCSI_INTERFACE);
    // The numbers still match a row, but an ID not marked valid must not be looked up.
    invalid->drive_info.adapter_info.vendorIDValid = false;
    EXPECT_FALSE(set_Passthrough_Hacks_By_Adapter_ID(invalid.get()));
}

TEST(QuirkTable, IdentityOnTheWrongInterfaceOrUnknownChangesNothing)
{
    const tDevice untouched{};
    // Each record misses for a different reason: a USB identity on a SCSI interface, a FireWire
    // identity on a USB one, an unknown bus type, and an unlisted product of a listed vendor. The
    // list owns the records for the length of the loop.
    for (auto& device : {adapter(ADAPTER_INFO_USB, 0x152D, 0x0562, SCSI_INTERFACE),
                         adapter(ADAPTER_INFO_IEEE1394, 0x0500, 0x0001, USB_INTERFACE),
                         adapter(ADAPTER_INFO_UNKNOWN, 0x152D, 0x0562, USB_INTERFACE),
                         adapter(ADAPTER_INFO_USB, 0x152D, 0x9999, USB_INTERFACE)})
    {
        EXPECT_FALSE(set_Passthrough_Hacks_By_Adapter_ID(device.get()));
        // Comparing the whole set shows a change in any quirk, including those that no test names.
        EXPECT_EQ(memcmp(&device->drive_info.passThroughHackSet, &untouched.drive_info.passThroughHackSet,
                         sizeof(passthroughHacks)),
                  0);
        EXPECT_EQ(device->drive_info.driveType, SCSI_DRIVE);
    }
    EXPECT_FALSE(set_Passthrough_Hacks_By_Adapter_ID(nullptr));
}

TEST(QuirkTable, UnlistedBrandProductGetsTheDefaultProfileButNoClaim)
{
    const tProductIdentityData& data = product_Identity_Data();
    // The vendor ID comes from the identity data, so the test follows whatever brand is configured
    // there. 0xFFFE stands for a product without a row.
    auto device = adapter(ADAPTER_INFO_USB, data.makerValues.makerUsbVendorID.value, 0xFFFE, USB_INTERFACE);
    // These two earlier settings end differently: the default profile clears CHK with the other
    // old flags, but it leaves the pass-through type as it was.
    device->drive_info.passThroughHackSet.CHK = true;
    device->drive_info.passThroughHackSet.passthroughType = ATA_PASSTHROUGH_CYPRESS;
    // False means here that no row claimed the adapter, not that the record is unchanged.
    EXPECT_FALSE(set_Passthrough_Hacks_By_Adapter_ID(device.get()));
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    EXPECT_FALSE(hacks.hacksSetByAdapterID);
    EXPECT_TRUE(hacks.TURAF);
    EXPECT_EQ(hacks.TURAFLEVEL, 33);
    EXPECT_TRUE(hacks.UNA && hacks.RWVALID && hacks.RW10 && hacks.RW16 && hacks.NLPS && hacks.NRSUPOP &&
                hacks.SECPROT && hacks.NSATVPD && hacks.RS && hacks.RSTD);
    EXPECT_FALSE(hacks.CHK);
    EXPECT_EQ(hacks.MXFER, 0x80000U);
    EXPECT_EQ(hacks.MPTXFER, 0x1FE00U);
    EXPECT_EQ(hacks.passthroughType, ATA_PASSTHROUGH_CYPRESS);

    // A listed product of the brand is claimed by its row.
    auto listed = adapter(ADAPTER_INFO_USB, data.makerValues.makerUsbVendorID.value, data.brandQuirkRows[0].productID, USB_INTERFACE);
    // The product ID is read from row 0 of the brand table, so that table needs at least one row.
    EXPECT_TRUE(set_Passthrough_Hacks_By_Adapter_ID(listed.get()));
}

TEST(QuirkTable, NoAdapterIsListedTwice)
{
    // The revision is part of the key, so one product may have several rows as long as their
    // revisions differ. Both tables share this set, so a brand row cannot repeat a general one
    // either. With a duplicate, the result would depend on which row the search meets first.
    std::set<std::tuple<int, uint32_t, uint32_t, int32_t>> seen;
    for (const auto rows : {adapter_Quirk_Rows(), product_Identity_Data().brandQuirkRows})
    {
        for (const tAdapterQuirkRow& row : rows)
        {
            EXPECT_TRUE(seen.insert({row.bus, row.vendorID, row.productID, row.revision}).second)
                << std::hex << row.vendorID << ":" << row.productID;
            // A flag in both masks would end up set or clear depending on which mask is applied
            // last.
            EXPECT_EQ(row.set & row.cleared, 0U) << std::hex << row.vendorID << ":" << row.productID;
        }
    }
}
} // namespace
