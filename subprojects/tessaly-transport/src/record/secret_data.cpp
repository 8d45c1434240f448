// Keeping secrets out of the command dumps.
#include "secret_data.h"

#include <cinttypes>
#include <cstdio>

#include "data_dump.h"

// Decides whether a command's data may be printed in dumps. A secretCommandScope raises the
// device's count for its lifetime, and print_Command_Data prints only the byte count while that
// count is above zero.
bool security_Protocol_Holds_Secret(uint8_t securityProtocol)
{
    return securityProtocol == SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD;
}

secretCommandScope::secretCommandScope(tDevice* d, bool holdsSecret) : device(holdsSecret ? d : nullptr)
{
    if (device != nullptr)
    {
        // A count, not a flag, so when scopes nest the inner one's end leaves the outer secret
        // still hidden.
        ++device->secretCommandsOnTheWay;
    }
}

secretCommandScope::~secretCommandScope()
{
    if (device != nullptr)
    {
        --device->secretCommandsOnTheWay;
    }
}

bool command_Data_Is_Secret(const tDevice* device)
{
    return device != nullptr && device->secretCommandsOnTheWay != 0;
}

void print_Command_Data(const tDevice* device, const char* title, const uint8_t* data, uint32_t length)
{
    std::printf("%s\n", title);
    if (command_Data_Is_Secret(device))
    {
        std::printf("\t  %" PRIu32 " bytes not shown: they hold a secret\n", length);
    }
    else
    {
        print_Data_Hex_Dump(data, length, true);
    }
    std::printf("\n");
}
