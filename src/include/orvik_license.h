// Licence texts printed by --license: the end-user licence agreement and the
// open-source licences of the code the program is built from.
#pragma once

#include <string>

// The agreement, its date line, then the open-source licences.
void print_License_Agreement(bool withApache, bool withZlib);

// The agreement of the older utility's product family, then the open-source
// licences. No option of orvik prints it.
void print_Family_License_Agreement(bool withApache, bool withZlib);

// LGPL-3.0, then the device-library notice and MPL-2.0; then, when asked
// for, the Apache licence and the zlib notice; a rule before each but the first.
void print_Open_Source_Licenses(bool withApache, bool withZlib);

void print_LGPL_License();
void print_MPL_License();
// A rule, the notice of the library it covers, then Apache-2.0.
void print_Apache_License();
void print_Zlib_License();
// A rule, then the option-parsing library's notice. No option prints it.
void print_Getopt_License();

// The year of the build date (its last four characters).
std::string get_Build_Year();
