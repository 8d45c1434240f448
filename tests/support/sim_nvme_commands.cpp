// NVMe commands of the simulated NVMe drives: admin commands and NVM (I/O)
// commands, one handler per opcode.
#include "sim_drive.h"

#include "nvme_opcodes.h"

#include <algorithm>

namespace sim
{
namespace
{
constexpr uint8_t GENERIC = 0;
constexpr uint8_t COMMAND_SPECIFIC = 1;

void identify(SimDrive& drive, NvmeExchange& exchange)
{
    const uint8_t cns = static_cast<uint8_t>(exchange.cdw[10] & 0xFF);
    switch (cns)
    {
    case NVME_CNS_NAMESPACE:
        if (exchange.nsid != drive.spec.namespaceId && exchange.nsid != 0xFFFFFFFF)
        {
            exchange.fail(GENERIC, 0x0B);   // invalid namespace or format
            return;
        }
        exchange.data_In(drive.spec.nvmeIdentifyNamespace);
        return;
    case NVME_CNS_CONTROLLER:
        exchange.data_In(drive.spec.nvmeIdentifyController);
        return;
    case NVME_CNS_ACTIVE_NAMESPACES:
    {
        Bytes list(4096, 0);
        list[0] = static_cast<uint8_t>(drive.spec.namespaceId);
        list[1] = static_cast<uint8_t>(drive.spec.namespaceId >> 8);
        exchange.data_In(list);
        return;
    }
    default:
        exchange.fail(GENERIC, 0x02);   // invalid field
    }
}

void get_Log_Page(SimDrive& drive, NvmeExchange& exchange)
{
    const uint8_t identifier = static_cast<uint8_t>(exchange.cdw[10] & 0xFF);
    const uint64_t dwords = ((static_cast<uint64_t>(exchange.cdw[11] & 0xFFFF) << 16) | (exchange.cdw[10] >> 16)) + 1;
    const uint64_t offset = static_cast<uint64_t>(exchange.cdw[13]) << 32 | exchange.cdw[12];
    const auto found = drive.spec.nvmeLogPages.find(identifier);
    if (found == drive.spec.nvmeLogPages.end())
    {
        exchange.fail(COMMAND_SPECIFIC, 0x09);   // invalid log page
        return;
    }
    const Bytes& page = found->second;
    Bytes answer(static_cast<size_t>(std::min<uint64_t>(dwords * 4, exchange.dataLength)), 0);
    if (offset < page.size())
    {
        const size_t length = std::min<size_t>(answer.size(), page.size() - static_cast<size_t>(offset));
        std::copy_n(page.begin() + static_cast<ptrdiff_t>(offset), length, answer.begin());
    }
    exchange.data_In(answer);
}

void get_Features(SimDrive& drive, NvmeExchange& exchange)
{
    const uint8_t identifier = static_cast<uint8_t>(exchange.cdw[10] & 0xFF);
    const auto found = drive.spec.nvmeFeatures.find(identifier);
    if (found == drive.spec.nvmeFeatures.end())
    {
        exchange.fail(GENERIC, 0x02);
        return;
    }
    exchange.result = found->second;
}

void set_Features(SimDrive& drive, NvmeExchange& exchange)
{
    drive.spec.nvmeFeatures[static_cast<uint8_t>(exchange.cdw[10] & 0xFF)] = exchange.cdw[11];
}

void accepted(SimDrive&, NvmeExchange&)
{
}

bool in_Range(const SimDrive& drive, const NvmeExchange& exchange)
{
    const uint64_t lba = static_cast<uint64_t>(exchange.cdw[11]) << 32 | exchange.cdw[10];
    const uint64_t blocks = (exchange.cdw[12] & 0xFFFF) + 1;
    return lba + blocks <= drive.spec.maxLba + 1;
}

void nvm_Read(SimDrive& drive, NvmeExchange& exchange)
{
    if (!in_Range(drive, exchange))
    {
        exchange.fail(GENERIC, 0x80);   // LBA out of range
        return;
    }
    const Bytes zeros(static_cast<size_t>((exchange.cdw[12] & 0xFFFF) + 1) * drive.spec.logicalBlockSize, 0);
    exchange.data_In(zeros);
}

// WRITE, VERIFY and WRITE UNCORRECTABLE: the range must be on the drive.
void nvm_Write(SimDrive& drive, NvmeExchange& exchange)
{
    if (!in_Range(drive, exchange))
    {
        exchange.fail(GENERIC, 0x80);
    }
}
} // namespace

const std::map<uint8_t, NvmeHandler>& nvme_Admin_Command_Table()
{
    static const std::map<uint8_t, NvmeHandler> table = {
        {NVME_ADMIN_GET_LOG_PAGE, get_Log_Page},   {NVME_ADMIN_IDENTIFY, identify},
        {NVME_ADMIN_SET_FEATURES, set_Features},   {NVME_ADMIN_GET_FEATURES, get_Features},
        {NVME_ADMIN_FIRMWARE_COMMIT, accepted},    {NVME_ADMIN_FIRMWARE_DOWNLOAD, accepted},
    };
    return table;
}

const std::map<uint8_t, NvmeHandler>& nvme_Io_Command_Table()
{
    static const std::map<uint8_t, NvmeHandler> table = {
        {NVME_IO_FLUSH, accepted},
        {NVME_IO_WRITE, nvm_Write},
        {NVME_IO_READ, nvm_Read},
        {NVME_IO_WRITE_UNCORRECTABLE, nvm_Write},
        {NVME_IO_VERIFY, nvm_Write},
    };
    return table;
}
} // namespace sim
