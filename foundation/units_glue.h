// Binds the program to the units-of-measure table of KvLib: builds the table
// (ProgInit calls it) and turns a unit code into its display text.
#pragma once

#include <cstdint>
#include <string>

// Builds the library's unit table once; ProgInit calls it first thing, and
// it may be called again (it then does nothing). Not a static constructor:
// a program that links this library without naming this file would skip
// it, and its conversions would find no table.
void KvUnitsInitialize();

// Display text of a unit code of the library's table ("km", "kn"); a code
// outside the table raises the library's EUnitConvertError.
void UnitToStr(uint32_t code, std::string& s);
std::string UnitToStr(uint32_t code);
