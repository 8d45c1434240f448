// A scripted SG_IO kernel for the SCSI send path and ATA pass-through tests:
// every SG_IO request is recorded (CDB, direction, data), and the test's
// responder decides the answer (data, sense bytes, ioctl failure, duration).
// ATA PASS-THROUGH CDBs are also decoded into task-file registers so that
// responders can be written in ATA terms.
#pragma once

#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ata_passthrough.h"
#include "device_record.h"
#include "scripted_host.h"

// One SG_IO request. The CDB is copied, but data points at the caller's buffer, so it should be
// read or filled while the responder runs.
struct sgRequest
{
    std::vector<uint8_t> cdb;
    int direction = 0;  // SG_DXFER_*
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t timeoutMs = 0;
    // decoded ATA PASS-THROUGH fields (valid when isAtaPassThrough)
    bool isAtaPassThrough = false;
    uint8_t protocol = 0;  // SAT protocol code
    bool extend = false;
    bool ckCond = false;
    uint8_t tLength = 0;
    bool tDir = false;
    bool byteBlock = false;
    bool tType = false;
    uint8_t offLine = 0;
    ataTaskFileRegisters tfr{};
};

struct sgAnswer
{
    std::vector<uint8_t> sense;  // written as the returned sense data
    int ioctlError = 0;          // non-zero: the ioctl fails with this errno
    uint64_t durationNs = 1000;
    std::vector<uint8_t> data;   // copied into a data-in buffer (bounded by its length)
    // Data bytes the kernel reports as not moved. -1: as a kernel does, the
    // whole length for an answer of sense without data, else 0.
    int64_t residual = -1;
};

// Sense helpers.
inline std::vector<uint8_t> descriptor_Sense(uint8_t key, uint8_t asc, uint8_t ascq,
                                             std::vector<uint8_t> descriptors = {})
{
    // Descriptor format: an 8-byte header, then the descriptors, whose total length is in byte 7
    // and so must stay below 256.
    std::vector<uint8_t> sense(8 + descriptors.size(), 0);
    sense[0] = 0x72;
    sense[1] = key;
    sense[2] = asc;
    sense[3] = ascq;
    sense[7] = static_cast<uint8_t>(descriptors.size());
    for (size_t i = 0; i < descriptors.size(); ++i)
    {
        sense[8 + i] = descriptors[i];
    }
    return sense;
}

// An ATA Status Return descriptor with the given registers.
inline std::vector<uint8_t> ata_Status_Return(uint8_t status, uint8_t error, bool extend = false,
                                              const ataReturnTFRs& r = {})
{
    // 0Ch counts the 12 bytes after the first two, 14 in all. Each extended register stands just
    // before its normal one, and the status comes last, after the device register.
    return {0x09, 0x0C,        static_cast<uint8_t>(extend ? 1 : 0), error,    r.countExt, r.count,  r.lbaLoExt,
            r.lbaLo, r.lbaMidExt, r.lbaMid,                          r.lbaHiExt, r.lbaHi,   r.device, status};
}

inline std::vector<uint8_t> ata_Return_Sense(uint8_t status, uint8_t error, bool extend = false,
                                             const ataReturnTFRs& r = {})
{
    // Recovered error with 00h/1Dh is how a translator says that ATA registers are attached; it
    // does not by itself mean that the command failed.
    return descriptor_Sense(0x01, 0x00, 0x1D, ata_Status_Return(status, error, extend, r));
}

inline std::vector<uint8_t> fixed_Sense(uint8_t key, uint8_t asc, uint8_t ascq, uint8_t additionalLength = 10)
{
    std::vector<uint8_t> sense(8 + additionalLength, 0);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = additionalLength;
    // The additional sense codes sit at bytes 12 and 13. The default length of 10 gives 18 bytes;
    // a length of 5 gives 13, too short for them, and asc and ascq are dropped.
    if (sense.size() > 13)
    {
        sense[12] = asc;
        sense[13] = ascq;
    }
    return sense;
}

class ScriptedSg : public testing::Test
{
  protected:
    std::function<sgAnswer(const sgRequest&)> respond;
    std::vector<sgRequest> requests;
    std::unique_ptr<tDevice> device;
    uint64_t clockNs = 0;

    void SetUp() override
    {
        // The handler is a static function and reaches the test through this pointer, so it must
        // be set before the host is installed.
        current = this;
        host.install(scripted_Ioctl, clockNs);
        device = std::make_unique<tDevice>();
        device->os_info.fileDescriptor = 5;
        device->os_info.minimumAlignment = 8;
        // An ATA drive behind a SCSI interface, the combination in which ATA commands travel
        // inside pass-through CDBs.
        device->drive_info.interfaceType = SCSI_INTERFACE;
        device->drive_info.driveType = ATA_DRIVE;
        respond = [](const sgRequest&) { return sgAnswer{}; };
    }

    void TearDown() override
    {
        // Restores the real seams while the members they point to still exist.
        host.remove();
        current = nullptr;
    }

    // Requests that carried the given ATA command byte.
    std::vector<sgRequest> ata_Requests(uint8_t command) const
    {
        std::vector<sgRequest> found;
        for (const sgRequest& r : requests)
        {
            if (r.isAtaPassThrough && r.tfr.command == command)
            {
                // Copies the request with its raw data pointer, which may no longer be valid once
                // the call that sent it has returned.
                found.push_back(r);
            }
        }
        return found;
    }

  private:
    static inline ScriptedSg* current = nullptr;
    ScriptedHost host;

    static void decode_Ata(sgRequest& r)
    {
        const std::vector<uint8_t>& c = r.cdb;
        // Guards the read of the opcode below.
        if (c.empty())
        {
            return;
        }
        // Positions of the protocol byte and the flags byte. Bytes 1 and 2 fit the 12-byte and
        // 16-byte forms; the 32-byte form moves them.
        size_t p = 1, f = 2;
        if (c[0] == 0xA1 && c.size() >= 12)
        {
            // The 12-byte form has no room for the extended registers, so they keep their initial
            // zeros.
            r.tfr.feature = c[3];
            r.tfr.count = c[4];
            r.tfr.lbaLo = c[5];
            r.tfr.lbaMid = c[6];
            r.tfr.lbaHi = c[7];
            r.tfr.deviceHead = c[8];
            r.tfr.command = c[9];
        }
        else if (c[0] == 0x85 && c.size() >= 16)
        {
            // In the 16-byte form each extended register comes right before its normal one.
            r.tfr.featureExt = c[3];
            r.tfr.feature = c[4];
            r.tfr.countExt = c[5];
            r.tfr.count = c[6];
            r.tfr.lbaLoExt = c[7];
            r.tfr.lbaLo = c[8];
            r.tfr.lbaMidExt = c[9];
            r.tfr.lbaMid = c[10];
            r.tfr.lbaHiExt = c[11];
            r.tfr.lbaHi = c[12];
            r.tfr.deviceHead = c[13];
            r.tfr.command = c[14];
        }
        else if (c[0] == 0x7F && c.size() >= 32 && c[8] == 0x1F && c[9] == 0xF0)
        {
            // In the 32-byte form the opcode 7Fh is shared, so the service action 1FF0h in bytes 8
            // and 9 identifies it. The LBA registers run from high to low, the three extended ones
            // first, and this form alone carries the ICC and auxiliary registers.
            p = 10;
            f = 11;
            r.tfr.lbaHiExt = c[14];
            r.tfr.lbaMidExt = c[15];
            r.tfr.lbaLoExt = c[16];
            r.tfr.lbaHi = c[17];
            r.tfr.lbaMid = c[18];
            r.tfr.lbaLo = c[19];
            r.tfr.featureExt = c[20];
            r.tfr.feature = c[21];
            r.tfr.countExt = c[22];
            r.tfr.count = c[23];
            r.tfr.deviceHead = c[24];
            r.tfr.command = c[25];
            r.tfr.icc = c[27];
            r.tfr.aux4 = c[28];
            r.tfr.aux3 = c[29];
            r.tfr.aux2 = c[30];
            r.tfr.aux1 = c[31];
        }
        else
        {
            // Any other CDB, or one too short for its form, stays marked as no pass-through and
            // its decoded fields keep their defaults.
            return;
        }
        r.isAtaPassThrough = true;
        // The protocol is in bits 4:1 and the extend flag in bit 0: 0Dh gives protocol 6 with
        // extend set.
        r.protocol = (c[p] >> 1) & 0x0F;
        r.extend = c[p] & 0x01;
        // A flags byte of 2Eh, for example, decodes to ckCond, tDir and byteBlock set, tType
        // clear, offLine 0 and tLength 2.
        r.offLine = c[f] >> 6;
        r.ckCond = c[f] & 0x20;
        r.tType = c[f] & 0x10;
        r.tDir = c[f] & 0x08;
        r.byteBlock = c[f] & 0x04;
        r.tLength = c[f] & 0x03;
    }

    static int scripted_Ioctl(int, unsigned long request, void* argument)
    {
        if (request != SG_IO)
        {
            errno = EINVAL;
            return -1;
        }
        auto* io = static_cast<sg_io_hdr_t*>(argument);
        sgRequest r;
        // Copied because the request outlives the call in the list, while the caller's CDB may
        // not.
        r.cdb.assign(io->cmdp, io->cmdp + io->cmd_len);
        r.direction = io->dxfer_direction;
        r.data = static_cast<uint8_t*>(io->dxferp);
        r.length = io->dxfer_len;
        r.timeoutMs = io->timeout;
        decode_Ata(r);
        // Recorded and decoded before the responder runs, so it can judge by ATA registers and by
        // the number of requests so far.
        current->requests.push_back(r);
        const sgAnswer a = current->respond(r);
        // Time passes even when the ioctl then fails, so a test can let a failing command use up
        // time.
        current->clockNs += a.durationNs;
        if (a.ioctlError != 0)
        {
            errno = a.ioctlError;
            return -1;
        }
        // Data moves only for a data-in request, and no more than the shorter of the answer and
        // the buffer.
        if (r.direction == SG_DXFER_FROM_DEV && r.data != nullptr && !a.data.empty())
        {
            std::memcpy(r.data, a.data.data(), std::min<size_t>(a.data.size(), r.length));
        }
        if (a.residual >= 0)
        {
            io->resid = static_cast<int>(a.residual);
        }
        else
        {
            // Without a set residual, a 512-byte request answered by sense alone reports 512 bytes
            // not moved. With any data, or with no sense, it reports 0, even if the data was
            // shorter than the request.
            io->resid = a.sense.empty() || !a.data.empty() ? 0 : static_cast<int>(r.length);
        }
        // The output fields start as a clean completion, so nothing left in the caller's header
        // can pass for a result.
        io->sb_len_wr = 0;
        io->info = 0;
        io->masked_status = 0;
        io->status = 0;
        if (!a.sense.empty() && io->sbp != nullptr)
        {
            // Sense longer than the caller's buffer is cut, and the length reported is what was
            // written.
            const size_t n = std::min<size_t>(a.sense.size(), io->mx_sb_len);
            std::memcpy(io->sbp, a.sense.data(), n);
            io->sb_len_wr = static_cast<unsigned char>(n);
            io->info = SG_INFO_CHECK;
            io->masked_status = 0x01;
            // CHECK CONDITION; masked_status holds the same status shifted right by one, so the
            // two must change together.
            io->status = 0x02;
        }
        // A drive error is still a successful ioctl: the caller learns of it from the status and
        // sense, not from the return value.
        return 0;
    }
};
