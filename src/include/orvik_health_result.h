// The health result line that ends every drive health check, and the
// warranty length its texts name.
#pragma once

#include <cstdint>
#include <string>

// Years of warranty of the last drive whose product limits were read (3 until
// then). The product-limit step sets it; the result texts of 145 and 245
// name it.
uint8_t health_Warranty_Years();
void set_Health_Warranty_Years(uint8_t years);

// The text of a health result code ("Couldn't decode error" for an unknown one).
std::string health_Result_Text(uint32_t code);

// Writes the result line on standard output, whatever the verbosity:
// "\n\t!!!\t<text> <code>\t!!!\n", preceded by the simulation banner when the
// result comes from a simulated error.
void print_Health_Result(uint32_t code, bool simulated);
