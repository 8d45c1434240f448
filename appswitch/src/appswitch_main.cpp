/*
 * Runs appswitch_Main on the shipped configuration file and the standard streams.
 */
#include "appswitch_cli.h"

int main(int argc, char** argv)
{
    return appswitch_Main(argc, argv, APPSWITCH_CONFIG_PATH, stdout, stderr);
}
