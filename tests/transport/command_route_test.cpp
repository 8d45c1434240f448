// The route tables: every interface and pass-through type value has a row (a
// sender or an explicit refusal), a refused command reaches no ioctl, and a
// value no table knows is refused as well.
#include "command_route.h"
#include "ata_passthrough.h"
#include "os_device_seam.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The first two tests feed fixed lists of enum values to the route lookups and check the answer's
// kind and refusal status without sending anything. The fixture test then goes through the calls
// that send, with the seam's ioctl replaced by a counter, so a command that slips past a refusal
// shows up as a nonzero count. The lists are written by hand: a new enum value is covered once it
// is added here.
constexpr eInterfaceType everyInterface[] = {
    UNKNOWN_INTERFACE, IDE_INTERFACE, SCSI_INTERFACE, RAID_INTERFACE,      NVME_INTERFACE,
    USB_INTERFACE,     MMC_INTERFACE, SD_INTERFACE,   IEEE_1394_INTERFACE,
};

constexpr ePassthroughType everyPassthrough[] = {
    ATA_PASSTHROUGH_SAT,         ATA_PASSTHROUGH_CYPRESS,        ATA_PASSTHROUGH_PROLIFIC,
    ATA_PASSTHROUGH_TI,          ATA_PASSTHROUGH_NEC,            ATA_PASSTHROUGH_PSP,
    ATA_PASSTHROUGH_BEGIN_NON_USB, ATA_PASSTHROUGH_CSMI,         ATA_PASSTHROUGH_UNKNOWN,
    NVME_PASSTHROUGH_JMICRON,    NVME_PASSTHROUGH_ASMEDIA,       NVME_PASSTHROUGH_ASMEDIA_BASIC,
    NVME_PASSTHROUGH_REALTEK,    NVME_PASSTHROUGH_UNKNOWN,       PASSTHROUGH_NONE,
};

// Looks at the kind alone, so a REFUSED row and a missing row both count as not sending; tests
// that must tell them apart compare the kind directly.
bool sends(routeAnswer answer)
{
    return answer.kind == eRouteKind::SENDER;
}

TEST(CommandRoute, EveryInterfaceHasASenderOrARefusal)
{
    for (eInterfaceType type : everyInterface)
    {
        EXPECT_NE(scsi_Route_For(type).kind, eRouteKind::NO_ROW) << type;
    }
    // These five, NVMe below and the three refused types make up the nine entries of
    // everyInterface, so each listed interface has its exact outcome checked as well as the
    // presence of a row.
    for (eInterfaceType type : {IDE_INTERFACE, SCSI_INTERFACE, USB_INTERFACE, IEEE_1394_INTERFACE, RAID_INTERFACE})
    {
        EXPECT_TRUE(sends(scsi_Route_For(type))) << type;
    }
    EXPECT_TRUE(sends(scsi_Route_For(NVME_INTERFACE)));   // the SCSI-to-NVMe translation
    for (eInterfaceType type : {UNKNOWN_INTERFACE, MMC_INTERFACE, SD_INTERFACE})
    {
        EXPECT_EQ(scsi_Route_For(type).kind, eRouteKind::REFUSED) << type;
        EXPECT_EQ(scsi_Route_For(type).refusal, STATUS_FAILURE) << type;
    }
    // A value without a row must answer NO_ROW, not REFUSED; otherwise the NO_ROW checks above
    // could never catch a forgotten row.
    EXPECT_EQ(scsi_Route_For(static_cast<eInterfaceType>(9)).kind, eRouteKind::NO_ROW);
}

TEST(CommandRoute, EveryPassthroughTypeHasARowInEachTable)
{
    for (ePassthroughType type : everyPassthrough)
    {
        EXPECT_NE(ata_Route_For(type).kind, eRouteKind::NO_ROW) << type;
        EXPECT_NE(nvme_Route_For(type).kind, eRouteKind::NO_ROW) << type;
        EXPECT_NE(nvme_Reset_Route_For(type).kind, eRouteKind::NO_ROW) << type;
        // has_NVMe_Sender must agree with the NVMe table for each type, so adding or removing a
        // sender there has to change both answers.
        EXPECT_EQ(has_NVMe_Sender(type), sends(nvme_Route_For(type))) << type;
        // SAT, the five legacy USB-to-ATA bridge families and the legacy CSMI CDB carry ATA commands.
        EXPECT_EQ(sends(ata_Route_For(type)),
                  (type >= ATA_PASSTHROUGH_SAT && type <= ATA_PASSTHROUGH_PSP) || type == ATA_PASSTHROUGH_CSMI)
            << type;
        if (!sends(ata_Route_For(type)))
        {
            EXPECT_EQ(ata_Route_For(type).refusal, STATUS_BAD_PARAMETER) << type;
        }
    }
    for (ePassthroughType type : {ATA_PASSTHROUGH_SAT, NVME_PASSTHROUGH_JMICRON, NVME_PASSTHROUGH_ASMEDIA,
                                  NVME_PASSTHROUGH_ASMEDIA_BASIC, NVME_PASSTHROUGH_REALTEK})
    {
        EXPECT_TRUE(sends(nvme_Route_For(type))) << type;
    }
    // CSMI and Cypress have a sender in the ATA table but are refused here: the tables are
    // independent, and a type may appear as a sender in one and a refusal in the other.
    for (ePassthroughType type : {ATA_PASSTHROUGH_CSMI, ATA_PASSTHROUGH_UNKNOWN, NVME_PASSTHROUGH_UNKNOWN,
                                  ATA_PASSTHROUGH_CYPRESS, PASSTHROUGH_NONE})
    {
        EXPECT_EQ(nvme_Route_For(type).kind, eRouteKind::REFUSED) << type;
        EXPECT_EQ(nvme_Route_For(type).refusal, STATUS_BAD_PARAMETER) << type;
    }
    for (ePassthroughType type : {ATA_PASSTHROUGH_SAT, NVME_PASSTHROUGH_JMICRON, NVME_PASSTHROUGH_ASMEDIA})
    {
        EXPECT_TRUE(sends(nvme_Reset_Route_For(type))) << type;
    }
    // Both types send NVMe commands yet have no reset. The refusal status differs from
    // STATUS_BAD_PARAMETER, so a caller can tell an unavailable reset from a type that carries no
    // NVMe at all.
    for (ePassthroughType type : {NVME_PASSTHROUGH_ASMEDIA_BASIC, NVME_PASSTHROUGH_REALTEK})
    {
        EXPECT_EQ(nvme_Reset_Route_For(type).refusal, STATUS_OS_COMMAND_NOT_AVAILABLE) << type;
    }
    const auto unlisted = static_cast<ePassthroughType>(50);
    EXPECT_EQ(ata_Route_For(unlisted).kind, eRouteKind::NO_ROW);
    EXPECT_EQ(nvme_Route_For(unlisted).kind, eRouteKind::NO_ROW);
    EXPECT_EQ(nvme_Reset_Route_For(unlisted).kind, eRouteKind::NO_ROW);
}

// A refused command never reaches the kernel.
int ioctlCount = 0;
// Returns 0, the usual ioctl success, so code that wrongly gets this far is counted rather than
// stopped by an error. The arguments are ignored, so the descriptor need not be open.
int counting_Ioctl(int, unsigned long, void*)
{
    ++ioctlCount;
    return 0;
}

class RefusedRoute : public testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from the real seam and replaces one entry, leaving the other calls as they were.
        // The seam is installed by address, so it has to be a fixture member that lives as long as
        // the test.
        seam = real_Os_Device_Seam();
        seam.ioctlNode = counting_Ioctl;
        set_Os_Device_Seam(&seam);
        ioctlCount = 0;
        device = std::make_unique<tDevice>();
        device->os_info.fileDescriptor = 7;
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the installed pointer is not left
        // aimed at a dead seam.
        set_Os_Device_Seam(nullptr);
    }
    tOsDeviceSeam seam{};
    std::unique_ptr<tDevice> device;
};

TEST_F(RefusedRoute, RefusalsAndUnlistedValuesSendNothing)
{
    // The JMicron type has an NVMe sender but no ATA one, so an ATA command on it is refused. The
    // value 50 has no row and must end in the same status as an explicit refusal.
    for (ePassthroughType type : {ATA_PASSTHROUGH_BEGIN_NON_USB, ATA_PASSTHROUGH_UNKNOWN,
                                  NVME_PASSTHROUGH_JMICRON, NVME_PASSTHROUGH_UNKNOWN, PASSTHROUGH_NONE,
                                  static_cast<ePassthroughType>(50)})
    {
        device->drive_info.passThroughHackSet.passthroughType = type;
        ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device.get(), 0xE5, false);
        EXPECT_EQ(ata_Passthrough_Command(device.get(), &command), STATUS_BAD_PARAMETER) << type;
    }
    for (ePassthroughType type : {ATA_PASSTHROUGH_CYPRESS, ATA_PASSTHROUGH_UNKNOWN, NVME_PASSTHROUGH_UNKNOWN,
                                  static_cast<ePassthroughType>(50)})
    {
        device->drive_info.passThroughHackSet.passthroughType = type;
        nvmeCmdCtx cmd{};
        cmd.device = device.get();
        EXPECT_EQ(route_NVMe_Command(&cmd), STATUS_BAD_PARAMETER) << type;
        EXPECT_EQ(route_NVMe_Reset(device.get(), false), STATUS_BAD_PARAMETER) << type;
    }
    // This type stays set for the rest of the test; it is the bridge type that the NVMe interface
    // case below relies on.
    device->drive_info.passThroughHackSet.passthroughType = NVME_PASSTHROUGH_REALTEK;
    EXPECT_EQ(route_NVMe_Reset(device.get(), true), STATUS_OS_COMMAND_NOT_AVAILABLE);

    uint8_t data[36] = {};
    ScsiIoCtx ctx{};
    ctx.device = device.get();
    ctx.cdb[0] = 0x12;
    ctx.cdbLength = 6;
    ctx.direction = XFER_DATA_IN;
    ctx.pdata = data;
    ctx.dataLength = sizeof(data);
    // The translation needs identify data; a bridge type wraps the identify
    // in a CDB, which cannot be translated again: refused, nothing sent.
    device->drive_info.interfaceType = NVME_INTERFACE;
    // The NVMe interface does have a sender row, so this failure comes from the translation and
    // not from the route lookup.
    EXPECT_EQ(send_IO(&ctx), STATUS_FAILURE);
    // Two refused rows and one value without a row: send_IO gives the same status for both kinds.
    for (eInterfaceType type : {UNKNOWN_INTERFACE, SD_INTERFACE, static_cast<eInterfaceType>(9)})
    {
        device->drive_info.interfaceType = type;
        EXPECT_EQ(send_IO(&ctx), STATUS_FAILURE) << type;
    }
    // The counter is zeroed only in SetUp, so this one check covers each call made above.
    EXPECT_EQ(ioctlCount, 0);
}
} // namespace
