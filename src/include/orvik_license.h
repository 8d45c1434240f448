// Licence texts printed by --license: the end-user licence agreement and the
// open-source licences of the code the program is built from.
#pragma once

#include <string>

// The agreement, its date line, then the open-source licences.
void print_License_Agreement();

// LGPL-3.0, then the device-library notice and MPL-2.0, with a rule between.
void print_Open_Source_Licenses();

void print_LGPL_License();
void print_MPL_License();

// The year of the build date (its last four characters).
std::string get_Build_Year();
