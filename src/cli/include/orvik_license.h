// Licence texts printed by --license: the end-user licence agreement and the
// open-source licences of the code the program is built from.
#pragma once

#include <string>

// Which texts the licence chain holds. orvik prints the LGPL-3.0 and the
// MPL-2.0 with the device-library notice; the older utility prints the MPL-2.0
// without the notice and adds the Apache-2.0 text.
struct licenseChain
{
    bool withApache = false;
    bool withMplNotice = true;
};

// The agreement, its date line, then the open-source licences.
void print_License_Agreement(const licenseChain& chain = {});

// LGPL-3.0, then the MPL-2.0 (after the device-library notice when asked
// for), then the Apache-2.0 when asked for, with a rule between.
void print_Open_Source_Licenses(const licenseChain& chain = {});

void print_LGPL_License();
void print_MPL_License(bool withNotice = true);
// A rule, then the Apache-2.0 text.
void print_Apache_License();

// The year of the build date (its last four characters).
std::string get_Build_Year();
