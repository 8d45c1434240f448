// What orvik reports about the build and the running system.
#pragma once

// The build's architecture name ("X86_64"), without newline.
void print_Build_Architecture_Name();

// The build and system lines of the version block, from "\tCompiled
// Architecture: " to the operating-system name, ending without a newline.
void print_System_Info_Block();

// Whether the run has root rights (the per-device run's open failures depend on it).
bool running_As_Root();
