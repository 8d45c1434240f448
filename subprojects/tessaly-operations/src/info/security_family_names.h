// The security protocol families a drive reports, by the names the drive
// information lists them under, in the order they are listed.
#pragma once

#include "drive_info.h"

#include <utility>
#include <vector>

// Walks a fixed table of flag and name pairs, so the output order is the table's order and not
// that of the struct's fields. With only tcg and ieee1667 set the result is "TCG", "IEEE 1667";
// with no flag set it is an empty vector. The pointers refer to string literals, so they stay
// valid after the return and must not be freed.
inline std::vector<const char*> reported_Security_Families(const securityProtocolInfo& security)
{
    const std::pair<bool, const char*> families[] = {
        {security.tcg, "TCG"},
        {security.cbcs, "CbCS"},
        {security.tapeEncryption, "Tape Encryption"},
        {security.dataEncryptionConfig, "Data Encryption Configuration"},
        {security.saCreationCapabilities, "SA Creation Capabilities"},
        {security.ikev2scsi, "IKE V2 SCSI"},
        {security.sdAssociation, "SD Association"},
        {security.dmtfSecurity, "DMTF Security"},
        {security.nvmeReserved, "NVMe Reserved"},
        {security.nvmeRPMB, "NVMe RPMB"},
        {security.scsa, "SCSA"},
        {security.jedecUFS, "JEDEC UFS"},
        {security.sdTrustedFlash, "SD Trusted Flash"},
        {security.ieee1667, "IEEE 1667"},
        {security.ataDeviceServerSecurity, "ATA Security"},
    };
    std::vector<const char*> names;
    for (const auto& [reported, name] : families)
    {
        if (reported)
        {
            names.push_back(name);
        }
    }
    return names;
}
