// The sense an NVMe completion status of a translated command stands for.
#include "sntl_translation.h"

#include "scsi_target_sense.h"

namespace
{
struct tStatusSense
{
    uint8_t sct;
    uint8_t scFirst;
    uint8_t scLast;
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
};

// Rows are searched in order; the catch-all rows of a status code type come
// after its specific rows.
constexpr tStatusSense statusSenseTable[] = {
    {0, 0x00, 0x00, 0x00, 0x00, 0x00},   // success
    {0, 0x01, 0x01, 0x05, 0x20, 0x00},   // invalid command opcode
    {0, 0x02, 0x02, 0x05, 0x24, 0x00},   // invalid field in command
    {0, 0x04, 0x04, 0x03, 0x00, 0x00},   // data transfer error
    {0, 0x05, 0x05, 0x0B, 0x0B, 0x08},   // aborted, power loss notification
    {0, 0x06, 0x06, 0x04, 0x44, 0x00},   // internal error
    {0, 0x07, 0x0A, 0x0B, 0x00, 0x00},   // aborted (requested, SQ deletion, fused)
    {0, 0x0B, 0x0B, 0x05, 0x00, 0x00},   // invalid namespace or format
    {0, 0x0C, 0x0C, 0x05, 0x2C, 0x00},   // command sequence error
    {0, 0x1C, 0x1C, 0x03, 0x31, 0x03},   // sanitize failed
    {0, 0x1D, 0x1D, 0x02, 0x04, 0x1B},   // sanitize in progress
    {0, 0x80, 0x80, 0x05, 0x21, 0x00},   // LBA out of range
    {0, 0x81, 0x81, 0x03, 0x00, 0x00},   // capacity exceeded
    {0, 0x82, 0x82, 0x02, 0x04, 0x01},   // namespace not ready (ASCQ 00h with DNR)
    {0, 0x84, 0x84, 0x02, 0x04, 0x04},   // format in progress
    {0, 0x00, 0xBF, 0x0B, 0x00, 0x00},
    {1, 0x00, 0x00, 0x05, 0x00, 0x00},
    {1, 0x03, 0x03, 0x05, 0x00, 0x00},
    {1, 0x0A, 0x0A, 0x03, 0x31, 0x01},   // invalid format
    {1, 0x1D, 0x1D, 0x02, 0x04, 0x09},   // device self-test in progress
    {1, 0x80, 0x80, 0x05, 0x24, 0x00},   // conflicting attributes
    {1, 0x82, 0x82, 0x07, 0x27, 0x00},   // write to a read-only range
    {1, 0x00, 0xBF, 0x05, 0x00, 0x00},
    {2, 0x80, 0x80, 0x03, 0x03, 0x00},   // write fault
    {2, 0x81, 0x81, 0x03, 0x11, 0x00},   // unrecovered read error
    {2, 0x82, 0x82, 0x03, 0x10, 0x01},   // end-to-end guard check
    {2, 0x83, 0x83, 0x03, 0x10, 0x02},   // end-to-end application tag check
    {2, 0x84, 0x84, 0x03, 0x10, 0x03},   // end-to-end reference tag check
    {2, 0x85, 0x85, 0x0E, 0x1D, 0x00},   // compare failure
    {2, 0x86, 0x86, 0x07, 0x20, 0x02},   // access denied
    {2, 0x00, 0xBF, 0x03, 0x00, 0x00},
};
} // namespace

void set_Sense_Data_By_NVMe_Status(const tDevice* device, uint32_t nvmeStatus, uint8_t* sensePtr,
                                   uint32_t senseDataLength)
{
    const uint8_t sct = static_cast<uint8_t>((nvmeStatus >> 25) & 0x07);
    const uint8_t sc = static_cast<uint8_t>((nvmeStatus >> 17) & 0xFF);
    const bool doNotRetry = (nvmeStatus & (UINT32_C(1) << 31)) != 0;
    uint8_t key = 0x0C;   // status code types 3-6
    uint8_t asc = 0;
    uint8_t ascq = 0;
    if (sct == 7 || (sct <= 2 && sc >= 0xC0))
    {
        key = 0x09;   // vendor specific
    }
    else if (sct <= 2)
    {
        for (const tStatusSense& row : statusSenseTable)
        {
            if (row.sct == sct && sc >= row.scFirst && sc <= row.scLast)
            {
                key = row.senseKey;
                asc = row.asc;
                ascq = row.ascq;
                break;
            }
        }
        if (sct == 0 && sc == 0x82 && doNotRetry)
        {
            ascq = 0x00;
        }
    }
    const bool descriptorFormat = device != nullptr && device->drive_info.useDescriptorSense;
    set_Sense_Data_For_Translation(sensePtr, senseDataLength, key, asc, ascq, descriptorFormat, nullptr);
}

void sntl_Set_Sense_Data_For_Translation(uint8_t* sensePtr, uint32_t senseDataLength, uint8_t senseKey, uint8_t asc,
                                         uint8_t ascq, bool descriptorFormat, const uint8_t* descriptor)
{
    set_Sense_Data_For_Translation(sensePtr, senseDataLength, senseKey, asc, ascq, descriptorFormat, descriptor);
}

void sntl_Set_Sense_Key_Specific_Descriptor_Invalid_Field(uint8_t* descriptor, bool cdbField, uint8_t bitPointer,
                                                          uint16_t fieldPointer)
{
    set_Field_Pointer_Descriptor(descriptor, cdbField, bitPointer, fieldPointer);
}

void sntl_Set_Command_Timeouts_Descriptor(uint8_t* buffer, uint32_t bufferLength, uint32_t* offset)
{
    set_Command_Timeouts_Descriptor(buffer, bufferLength, offset);
}
