// Hexadecimal dumps of command blocks, sense data and data buffers on
// standard output: rows of 16 bytes, with offsets and a column header, and
// optionally the printable characters.
#pragma once

#include <cstdint>

#define DATA_LINE_BUFFER_LENGTH 70

void print_Data_Hex_Dump(const uint8_t* data, uint32_t length, bool showPrint);
// The same rows without header and offsets.
void print_Data_Hex_Lines(const uint8_t* data, uint32_t length);
void create_data_line_output(const uint8_t* data, uint32_t length, bool showPrint, bool showOffset);
