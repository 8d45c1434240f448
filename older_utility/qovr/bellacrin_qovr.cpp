/*
 * Passes the command line on and returns the run's exit code.
 */
#include "qovr_main.h"

int main(int argc, char* argv[])
{
    return bellacrin_Qovr_Main(argc, argv);
}
