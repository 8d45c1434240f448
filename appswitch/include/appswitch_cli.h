// appswitch: reads or sets the app's enable flag, the key APP_ENABLE of the
// app's configuration file.
//
//     appswitch is_app_enable      prints "yes" when the app is enabled, else "no"
//     appswitch enable_app <n>     stores "yes" when n > 0, else "no"
//
// Any other command line prints "Usage:". The program always exits with 0,
// except when enable_app cannot read, change or write the file: it then says
// why on standard error and exits with 1.
#pragma once

#include <cstdio>

// The file the shipped program reads and writes.
inline constexpr char APPSWITCH_CONFIG_PATH[] = "/usr/local/Parcello/korvane-util-expansion/etc/.config";

// True only when the file can be read, its first section has APP_ENABLE and
// the value is exactly "yes".
bool is_App_Enabled(const char* configPath);

// Runs the command line on the configuration file at configPath, printing
// answers to out and errors to err; returns the exit code.
int appswitch_Main(int argc, const char* const* argv, const char* configPath, FILE* out, FILE* err);
