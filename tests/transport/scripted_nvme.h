// A scripted Linux NVMe driver for the NVMe command tests: every NVMe ioctl
// is recorded (opcode, namespace, command dwords, data length, timeout) and
// the test's responder decides the answer (status, result dword, data,
// ioctl failure).
#pragma once

#include <gtest/gtest.h>
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "device_record.h"
#include "scripted_host.h"

// One ioctl as the responder sees it. The data pointer is the caller's own buffer and not a copy,
// so read it in the responder; afterwards the buffer may be gone.
struct nvmeRequest
{
    unsigned long ioctl = 0;   // NVME_IOCTL_ADMIN_CMD, NVME_IOCTL_IO_CMD or NVME_IOCTL_SUBMIT_IO
    uint8_t opcode = 0;
    uint32_t nsid = 0;
    uint32_t cdw[16] = {};     // 10-15 filled
    uint32_t dataLength = 0;
    uint8_t* data = nullptr;
    uint32_t timeoutMs = 0;
};

struct nvmeAnswer
{
    int statusField = 0;          // the drive's status (SCT << 8 | SC); the ioctl's return
    uint32_t result = 0;          // completion dword 0
    std::vector<uint8_t> data;    // copied into the command's buffer (bounded by its length)
    int ioctlError = 0;           // non-zero: the ioctl fails with this errno
};

class ScriptedNvme : public testing::Test
{
protected:
    // Called during the ioctl, after the request has been added to the list, so requests.size()
    // already counts the current one.
    std::function<nvmeAnswer(const nvmeRequest&)> respond;
    std::vector<nvmeRequest> requests;
    std::unique_ptr<tDevice> device;

    void SetUp() override
    {
        // The seam takes a plain function pointer, which can't carry the fixture, so the static
        // handler finds it through this pointer. It is set before the handler is installed.
        current = this;
        host.install(scripted_Ioctl, clockNs);
        device = std::make_unique<tDevice>();
        device->os_info.fileDescriptor = 6;
        device->os_info.minimumAlignment = 8;
        device->drive_info.interfaceType = NVME_INTERFACE;
        device->drive_info.driveType = NVME_DRIVE;
        device->drive_info.namespaceID = 1;
        device->drive_info.deviceBlockSize = 512;
        // Success with no data, until a test sets its own. An empty std::function would throw when
        // called.
        respond = [](const nvmeRequest&) { return nvmeAnswer{}; };
    }

    void TearDown() override
    {
        // The seams point into this fixture's members, so they are put back before the fixture
        // goes away.
        host.remove();
        current = nullptr;
    }

private:
    static inline ScriptedNvme* current = nullptr;
    ScriptedHost host;
    uint64_t clockNs = 0;

    template <typename Command>
    static void record(nvmeRequest& r, const Command& c)
    {
        r.opcode = c.opcode;
        r.nsid = c.nsid;
        r.cdw[10] = c.cdw10;
        r.cdw[11] = c.cdw11;
        r.cdw[12] = c.cdw12;
        r.cdw[13] = c.cdw13;
        r.cdw[14] = c.cdw14;
        r.cdw[15] = c.cdw15;
        r.dataLength = c.data_len;
        r.data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(c.addr));
        r.timeoutMs = c.timeout_ms;
    }

    static int scripted_Ioctl(int, unsigned long request, void* argument)
    {
        nvmeRequest r;
        r.ioctl = request;
        uint32_t* result = nullptr;
        if (request == NVME_IOCTL_ADMIN_CMD || request == NVME_IOCTL_IO_CMD)
        {
            auto* c = static_cast<nvme_passthru_cmd*>(argument);
            record(r, *c);
            result = &c->result;
        }
        else if (request == NVME_IOCTL_SUBMIT_IO)
        {
            // This structure has no namespace, timeout or result field; the first two keep their
            // zeros. The dwords are rebuilt as a read or write command has them: LBA low, LBA
            // high, then control above the block count.
            auto* io = static_cast<nvme_user_io*>(argument);
            r.opcode = io->opcode;
            r.cdw[10] = static_cast<uint32_t>(io->slba);
            r.cdw[11] = static_cast<uint32_t>(io->slba >> 32);
            r.cdw[12] = (static_cast<uint32_t>(io->control) << 16) | io->nblocks;
            r.data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(io->addr));
            // The block count is zero-based: 7 means 8 blocks, or 4096 bytes at 512 per block.
            r.dataLength = (io->nblocks + 1U) * current->device->drive_info.deviceBlockSize;
        }
        else
        {
            // Other ioctls are refused before being recorded and take no time on the clock.
            errno = EINVAL;
            return -1;
        }
        current->requests.push_back(r);
        current->clockNs += 1000;
        const nvmeAnswer a = current->respond(r);
        if (a.ioctlError != 0)
        {
            errno = a.ioctlError;
            return -1;
        }
        // The low two bits of an NVMe opcode give the transfer direction, and 10b is data to the
        // host. An answer's data is ignored for the other directions.
        if (r.data != nullptr && !a.data.empty() && (r.opcode & 0x03) == 0x02)
        {
            std::memcpy(r.data, a.data.data(), std::min<size_t>(a.data.size(), r.dataLength));
        }
        if (result != nullptr)
        {
            *result = a.result;
        }
        return a.statusField;
    }
};

// The completion status field as the ioctl returns it.
constexpr int nvme_Status_Field(uint8_t statusCodeType, uint8_t statusCode)
{
    // The type goes above the code: type 2 with code 81h gives 281h.
    return (statusCodeType << 8) | statusCode;
}
