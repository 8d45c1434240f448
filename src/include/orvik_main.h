// The orvik program: reads the command line, answers what needs no drive and
// hands the checked settings to the per-device run. Answers the process exit
// status. It keeps no state between calls, so tests may call it repeatedly.
#pragma once

int orvik_Main(int argc, char* argv[]);
