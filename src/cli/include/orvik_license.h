// Licence texts printed by --license: the end-user licence agreement and the
// open-source licences of the code the program is built from.
#pragma once

#include <string>

// Which texts the licence chain holds. orvik prints the LGPL-3.0 and the
// MPL-2.0 with the device-library notice; the older utility prints the MPL-2.0
// without the notice and adds the Apache-2.0 text and the zlib notice.
struct licenseChain
{
    bool withApache = false;
    bool withZlib = false;
    bool withMplNotice = true;
};

// The agreement, its date line, then the open-source licences.
void print_License_Agreement(const licenseChain& chain = {});
void print_License_Agreement(bool withApache, bool withZlib);

// The agreement of the older utility's product family, then the open-source
// licences. No option prints it.
void print_Family_License_Agreement(const licenseChain& chain = {});
void print_Family_License_Agreement(bool withApache, bool withZlib);

// LGPL-3.0, then the MPL-2.0 (after the device-library notice when asked
// for), then, when asked for, the Apache licence and the zlib notice; a rule
// before each but the first.
void print_Open_Source_Licenses(const licenseChain& chain = {});
void print_Open_Source_Licenses(bool withApache, bool withZlib);

void print_LGPL_License();
void print_MPL_License(bool withNotice = true);
// A rule, the notice of the library it covers, then the Apache-2.0 text.
void print_Apache_License();
void print_Zlib_License();
// A rule, then the option-parsing library's notice. No option prints it.
void print_Getopt_License();

// The year of the build date (its last four characters).
std::string get_Build_Year();
