/*
 * Prints what the program was built with and what system it runs on, by querying the library
 * helpers first and then printing tab-indented labels, each after the first starting with the
 * newline that ends the line before.
 */
#include "orvik_system_info.h"

#include <cstdio>

#include "os_info.h"

void print_Build_Architecture_Name()
{
    print_Architecture_Name(get_Build_Architecture());
}

void print_System_Info_Block()
{
    eCompiler compiler = COMPILER_UNKNOWN;
    compilerVersion version {};
    get_Compiler_Info(&compiler, &version);
    OSVersionNumber osVersion {};
    // Zero-filled, so the %s below prints an empty name rather than garbage if nothing is written
    // here.
    char osName[OS_NAME_SIZE] = {};
    get_Operating_System_Version_And_Name(&osVersion, osName);

    std::printf("\tCompiled Architecture: ");
    print_Architecture_Name(get_Build_Architecture());
    std::printf("\n\tDetected Endianness: ");
    print_Endianness_Name(get_Build_Endianness(), false);
    std::printf("\n\tCompiler Used: ");
    print_Compiler_Name(compiler);
    std::printf("\n\tCompiler Version: ");
    print_Compiler_Version_Number(&version);
    std::printf("\n\tOperating System Type: ");
    print_OS_Type_Name(osVersion.osVersioningIdentifier);
    std::printf("\n\tOperating System Version: ");
    print_OS_Version_Number(&osVersion);
    std::printf("\n\tOperating System Name: %s", osName);
}

bool running_As_Root()
{
    return is_Running_As_Root();
}
