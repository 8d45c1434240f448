// Byte counts as a display value with a decimal or binary unit, and integer
// temperature conversions.
#pragma once

#include <cstdint>

// Room for the longest unit text ("ZiB") and its terminator.
#define UNIT_STRING_LENGTH 4

// Divides *value by 1000 while the result stays at least 1 (at most seven
// times) and writes "B", "KB", ... "ZB" into the UNIT_STRING_LENGTH bytes at
// *unit: 0, or 6 (BAD PARAMETER) for a null pointer.
int metric_Unit_Convert(double* value, char** unit);
// The same with 1024 and "B", "KiB", ... "ZiB".
int capacity_Unit_Convert(double* value, char** unit);

int16_t celsius_To_Fahrenheit(const int16_t* celsius);
int16_t fahrenheit_To_Celsius(const int16_t* fahrenheit);
int16_t celsius_To_Kelvin(const int16_t* celsius);
int16_t fahrenheit_To_Kelvin(const int16_t* fahrenheit);
int16_t kelvin_To_Celsius(const int16_t* kelvin);
int16_t kelvin_To_Fahrenheit(const int16_t* kelvin);
