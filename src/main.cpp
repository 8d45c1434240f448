/*
 * Passes the command line to orvik_Main and returns its exit status.
 */
#include "orvik_main.h"

int main(int argc, char* argv[])
{
    return orvik_Main(argc, argv);
}
