// The bellacrin_qovr program: its whole run from the command line to the exit
// code, ending its output with the final line feed (at verbosity above 0).
// It keeps no state between calls, so tests may call it repeatedly.
#pragma once

int bellacrin_Qovr_Main(int argc, char* argv[]);
