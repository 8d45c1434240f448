// The fixed texts of bellacrin_qovr: banner, version block, usage with its
// return-code list and one help entry per option, the health result texts,
// the final line feed and the SG_IO header dump. All go to standard output.
#pragma once

#include "parser_globals.h"

#include <string>
#include <string_view>

struct sg_io_hdr;

// The older utility's verbosity (1 at start, -v sets it, -q sets 0) is the
// one the log parsers and the report printers read.
using tessaly_parser::g_verbosity;

void utility_Banner(std::string_view utilityName, std::string_view utilityVersion, std::string_view libraryVersion);
void utility_Version_Info(std::string_view utilityName, std::string_view utilityVersion,
                          std::string_view libraryVersion);

// One line feed when the verbosity is above 0: the end of every run's output.
void print_Final_Newline();

// The usage; the short form prints only the option line of each entry.
void print_Utility_Usage(bool shortUsage);
void print_Return_Codes_Help();

// Help entries that have no place in the usage text.
void print_Input_Log_Help(bool shortHelp);
void print_Get_WS_Help(bool shortHelp);
void print_Is_Sorbel_Help(bool shortHelp);

// The text of a health result code ("Couldn't decode error" for an unknown one).
void get_Health_Result_Text(int resultCode, std::string& text);

// The result line: a line feed, "\t!!!\t", the text, a blank, the code,
// "\t!!!" and two line feeds.
void print_Health_Result_Line(int resultCode);

// Debug dump of a Linux SG_IO request header.
void print_io_hdr(const sg_io_hdr& header);
