// The texts orvik prints about itself: banner, version block, usage, the help
// of single options, the exit-code list and the elevated-privileges warning.
#pragma once

#include <string_view>

void utility_Info();
void print_Version_Info();
void print_Elevated_Privileges_Warning();
void print_Exit_Codes();

// Usage; the short form prints only the header line of each option.
void print_Usage(bool shortUsage);

// The help of one option by keyword (compared exactly); false for a keyword
// without a help of its own.
bool print_Option_Help(std::string_view keyword);

// Option helps that the older utility prints inside its own usage, with its
// own utility name.
void print_Scan_Option_Help(bool shortHelp);
void print_Device_Info_Option_Help(bool shortHelp);
void print_SAT_Info_Option_Help(bool shortHelp);
void print_Force_SCSI_Option_Help(bool shortHelp);
void print_Force_ATA_Option_Help(bool shortHelp);
void print_License_Option_Help(bool shortHelp);
void print_Quiet_Option_Help(bool shortHelp, std::string_view utilityName);
void print_Version_Option_Help(bool shortHelp, std::string_view utilityName);
