// The SCSI send path: timeouts, sense buffers, the over-time rule, the
// settling TEST UNIT READY and the verbose dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scripted_sg.h"
#include "scsi_send_path.h"
#include "stdout_capture.h"

namespace
{
// Drives the send path against a scripted kernel: a test sets respond to choose the sense bytes,
// ioctl error and duration of the next answer, sends a CDB through scsi_Send_Cdb_Int or
// scsi_Test_Unit_Ready, then inspects the returned status, the recorded requests and the device's
// last-command fields. The same device and request list serve a whole test, so state such as the
// default timeout, the TURAF settings or the verbosity carries over between sends. READ_10 serves
// as the ordinary command in contrast to TEST UNIT READY, and is often sent without data because
// the answers are scripted.
constexpr uint8_t READ_10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};

// Adds nothing to the base fixture, which supplies device, requests and respond; it only gives
// this suite its own name.
class SendPath : public ScriptedSg
{
};

} // namespace

TEST_F(SendPath, TimeoutRule)
{
    struct Case
    {
        uint32_t caller;
        uint32_t deviceDefault;
        uint32_t expected;
    };
    // Each expected value is the largest of the caller's seconds, the device default and 15: 0/5
    // gives 15, 10/60 gives 60. 4294967 is the largest whole second count whose milliseconds,
    // 4294967000, still fit in 32 bits.
    const Case cases[] = {{0, 0, 15}, {0, 20, 20}, {0, 5, 15}, {10, 60, 60}, {4294967, 0, 4294967}, {30, 10, 30}};
    for (const Case& c : cases)
    {
        device->drive_info.defaultTimeoutSeconds = c.deviceDefault;
        EXPECT_EQ(scsi_Command_Timeout(device.get(), c.caller), c.expected) << c.caller << "/" << c.deviceDefault;
    }
    // the rule reaches the kernel request
    device->drive_info.defaultTimeoutSeconds = 0;
    // ASSERT rather than EXPECT, because requests.back() on the next line needs at least one
    // recorded request.
    ASSERT_EQ(scsi_Send_Cdb_Int(device.get(), READ_10, 10, nullptr, 0, XFER_NO_DATA, nullptr, 0, 0), STATUS_SUCCESS);
    EXPECT_EQ(requests.back().timeoutMs, 15000u);
}

TEST_F(SendPath, CallersSenseBufferIsZeroedAndCopiedUpTo252Bytes)
{
    // The EEh fill and a size beyond the 255 answered bytes separate three outcomes: index 254
    // shows the last copied byte, index 299 shows zeroing, and a leftover EEh would show an
    // untouched buffer.
    std::vector<uint8_t> big(300, 0xEE);
    respond = [](const sgRequest&) {
        sgAnswer a;
        a.sense = fixed_Sense(0x05, 0x24, 0x00);
        a.sense.resize(255, 0x77);  // the kernel writes at most 255 bytes
        return a;
    };
    const opStatus status =
        scsi_Send_Cdb_Int(device.get(), READ_10, 10, nullptr, 0, XFER_NO_DATA, big.data(), 300, 0);
    EXPECT_EQ(status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(big[0], 0x70);
    EXPECT_EQ(big[254], 0x77);
    EXPECT_EQ(big[299], 0x00);  // zeroed whole before the command
    EXPECT_EQ(std::memcmp(device->drive_info.lastCommandSenseData, big.data(), SPC3_SENSE_LEN), 0);

    // Length 0: the device's own buffer is used.
    std::vector<uint8_t> ignored(16, 0xEE);
    (void)scsi_Send_Cdb_Int(device.get(), READ_10, 10, nullptr, 0, XFER_NO_DATA, ignored.data(), 0, 0);
    EXPECT_EQ(ignored[0], 0xEE);
    EXPECT_EQ(device->drive_info.lastCommandSenseData[0], 0x70);

    // The device's own buffer given explicitly is used in place.
    uint8_t* own = device->drive_info.lastCommandSenseData;
    // Switching to descriptor format makes the new answer recognisable: byte 0 has to change from
    // the 70h left by the earlier sends to 72h.
    respond = [](const sgRequest&) { return sgAnswer{descriptor_Sense(0x06, 0x29, 0x00)}; };
    EXPECT_EQ(scsi_Send_Cdb_Int(device.get(), READ_10, 10, nullptr, 0, XFER_NO_DATA, own, SPC3_SENSE_LEN, 0),
              STATUS_FAILURE);
    EXPECT_EQ(own[0], 0x72);
}

TEST_F(SendPath, ArgumentErrorsSendNothing)
{
    uint8_t data[4] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(scsi_Send_Cdb_Int(nullptr, READ_10, 10, nullptr, 0, XFER_NO_DATA, nullptr, 0, 0),
              STATUS_BAD_PARAMETER);
    EXPECT_EQ(scsi_Send_Cdb_Int(device.get(), nullptr, 10, nullptr, 0, XFER_NO_DATA, nullptr, 0, 0),
              STATUS_BAD_PARAMETER);
    EXPECT_EQ(scsi_Send_Cdb_Int(device.get(), READ_10, SCSI_CDB_LEN_UNKNOWN, nullptr, 0, XFER_NO_DATA, nullptr, 0, 0),
              STATUS_BAD_PARAMETER);
    EXPECT_EQ(scsi_Send_Cdb_Int(device.get(), READ_10, 65, data, 4, XFER_NO_DATA, nullptr, 0, 0),
              STATUS_BAD_PARAMETER);
    // A null data pointer is accepted with length 0, as in the sends above, but not with a length
    // of 4.
    EXPECT_EQ(scsi_Send_Cdb_Int(device.get(), READ_10, 10, nullptr, 4, XFER_DATA_IN, nullptr, 0, 0),
              STATUS_BAD_PARAMETER);
    const std::string errors = testing::internal::GetCapturedStderr();
    // Rejection has to come before the request is built, so none of the five calls may leave a
    // trace in the list.
    EXPECT_TRUE(requests.empty());
    for (const char* text : {"device struct is M_NULLPTR!", "cdb array is M_NULLPTR!", "Invalid CDB length specified!",
                             "Datalen must be set to 0 when pdata is M_NULLPTR"})
    {
        EXPECT_NE(errors.find(text), std::string::npos) << text;
    }
}

TEST_F(SendPath, CommandLongerThanItsTimeoutIsATimeout)
{
    struct Case
    {
        uint64_t durationNs;
        opStatus expected;
    };
    // Both durations are above the 16 seconds passed below, yet only the first is a timeout. A
    // plain nanosecond comparison would fail the 16.9 second row; counted in whole seconds it is
    // 16, which does not exceed 16, while 17 does.
    const Case cases[] = {{UINT64_C(17000000000), STATUS_COMMAND_TIMEOUT}, {UINT64_C(16900000000), STATUS_SUCCESS}};
    for (const Case& c : cases)
    {
        // The lambda holds a reference to the loop variable, so it may only be called within this
        // iteration.
        respond = [&](const sgRequest&) {
            sgAnswer a;
            a.durationNs = c.durationNs;
            return a;
        };
        EXPECT_EQ(scsi_Send_Cdb_Int(device.get(), READ_10, 10, nullptr, 0, XFER_NO_DATA, nullptr, 0, 16), c.expected);
    }
}

TEST_F(SendPath, SettlingTestUnitReadyAfterAFailure)
{
    device->drive_info.passThroughHackSet.TURAF = true;
    struct Case
    {
        uint8_t level;
        const uint8_t* cdb;
        std::vector<uint8_t> sense;
        int ioctlError;
        size_t expectedRequests;
    };
    const uint8_t tur[6] = {};
    // The first row meets all the conditions for the extra command; each later row changes one
    // thing, the level, the command or the resulting status, and expects the single original
    // request.
    const Case cases[] = {
        {10, READ_10, fixed_Sense(0x05, 0x24, 0x00), 0, 2},  // status 2: settle
        {9, READ_10, fixed_Sense(0x05, 0x24, 0x00), 0, 1},   // level 9: never
        {10, tur, fixed_Sense(0x05, 0x24, 0x00), 0, 1},      // TEST UNIT READY itself
        {10, READ_10, fixed_Sense(0x03, 0x11, 0x00), 0, 1},  // status 1
        {10, READ_10, {}, EIO, 1},                            // status 8
    };
    for (const Case& c : cases)
    {
        requests.clear();
        device->drive_info.passThroughHackSet.TURAFLEVEL = c.level;
        respond = [&](const sgRequest& r) {
            sgAnswer a;
            // Opcode 0 is normally the settling command, but when the case itself sends TEST UNIT
            // READY its request must get the case's own answer.
            if (r.cdb[0] != 0x00 || c.cdb[0] == 0x00)
            {
                a.sense = c.sense;
                a.ioctlError = c.ioctlError;
                a.durationNs = 5000;
            }
            else
            {
                // ASC 04h and 99 ns differ from the failed command's 24h and 5000 ns, so values
                // left behind by the settling command would be caught below.
                a.sense = fixed_Sense(0x02, 0x04, 0x01);  // the settling TUR's own sense
                a.durationNs = 99;
            }
            return a;
        };
        // The pointer comparison picks the CDB length, 6 for tur and 10 for READ_10.
        const opStatus status =
            scsi_Send_Cdb_Int(device.get(), c.cdb, c.cdb == tur ? 6 : 10, nullptr, 0, XFER_NO_DATA, nullptr, 0, 0);
        EXPECT_EQ(requests.size(), c.expectedRequests) << int(c.level);
        if (c.expectedRequests == 2)
        {
            EXPECT_EQ(status, STATUS_NOT_SUPPORTED);
            EXPECT_EQ(requests[1].cdb[0], 0x00);
            // the caller sees the failed command's sense and time
            EXPECT_EQ(device->drive_info.lastCommandSenseData[12], 0x24);
            EXPECT_EQ(device->drive_info.lastCommandTimeNanoSeconds, 5000u);
        }
    }
}

TEST_F(SendPath, TestUnitReadyFillsTheStatusRecordButNotItsFirstByte)
{
    respond = [](const sgRequest&) { return sgAnswer{fixed_Sense(0x02, 0x04, 0x01)}; };
    // ABh is a marker: the call fills key, ASC and ASCQ but must leave format as the caller set
    // it.
    scsiStatus status{0xAB, 0, 0, 0, 0};
    EXPECT_EQ(scsi_Test_Unit_Ready(device.get(), &status), STATUS_FAILURE);
    EXPECT_EQ(status.format, 0xAB);
    EXPECT_EQ(status.senseKey, 0x02);
    EXPECT_EQ(status.asc, 0x04);
    EXPECT_EQ(status.ascq, 0x01);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].cdb, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(requests[0].direction, SG_DXFER_NONE);
}

TEST_F(SendPath, VerbosityDecidesWhatIsDumped)
{
    uint8_t data[16] = {'O', 'U', 'T'};
    // The command fails on purpose, so that there is sense data to decode and print at level 3.
    respond = [](const sgRequest&) {
        sgAnswer a;
        a.sense = fixed_Sense(0x05, 0x24, 0x00);
        return a;
    };
    device->verbosityLevel = 3;
    std::string out = captured(
        [&] { (void)scsi_Send_Cdb_Int(device.get(), READ_10, 10, data, 16, XFER_DATA_OUT, nullptr, 0, 0); });
    EXPECT_NE(out.find("\n  CDB:\n"), std::string::npos);
    EXPECT_NE(out.find("Sense Data Buffer:"), std::string::npos);
    EXPECT_NE(out.find("Sense Key: 5h = Illegal Request\n"), std::string::npos);
    EXPECT_NE(out.find("Command Time ("), std::string::npos);
    EXPECT_EQ(out.find("Data Buffer being"), std::string::npos);

    device->verbosityLevel = 4;
    out = captured([&] { (void)scsi_Send_Cdb_Int(device.get(), READ_10, 10, data, 16, XFER_DATA_OUT, nullptr, 0, 0); });
    EXPECT_NE(out.find("\t  Data Buffer being sent:\n"), std::string::npos);
    EXPECT_EQ(out.find("Data Buffer being returned"), std::string::npos);
    // At level 4 the transfer direction selects the dump, and the returned buffer is shown even
    // though the command failed.
    out = captured([&] { (void)scsi_Send_Cdb_Int(device.get(), READ_10, 10, data, 16, XFER_DATA_IN, nullptr, 0, 0); });
    EXPECT_NE(out.find("\t  Data Buffer being returned:\n"), std::string::npos);
    EXPECT_EQ(out.find("Data Buffer being sent"), std::string::npos);

    device->verbosityLevel = 1;
    EXPECT_EQ(captured([&] {
                  (void)scsi_Send_Cdb_Int(device.get(), READ_10, 10, data, 16, XFER_DATA_IN, nullptr, 0, 0);
              }),
              "");
}

TEST_F(SendPath, TransportFailureWithoutSenseIsPassedOn)
{
    respond = [](const sgRequest&) {
        sgAnswer a;
        a.ioctlError = ENODEV;
        return a;
    };
    // With no sense bytes the transport status must survive: key 0 with ASC 0 maps to success, so
    // a status derived from empty sense would hide the ENODEV.
    EXPECT_EQ(scsi_Send_Cdb_Int(device.get(), READ_10, 10, nullptr, 0, XFER_NO_DATA, nullptr, 0, 0),
              STATUS_OS_PASSTHROUGH_FAILURE);
}
