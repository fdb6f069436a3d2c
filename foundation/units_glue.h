// Binds the program to the units-of-measure table of KvLib: builds the table
// at program start and turns a unit code into its display text.
#pragma once

#include <cstdint>
#include <string>

// Builds the library's unit table once; runs by itself when the program
// starts, and may be called again (it then does nothing).
void KvUnitsInitialize();

// Display text of a unit code of the library's table ("km", "kn"); a code
// outside the table raises the library's EUnitConvertError.
void UnitToStr(uint32_t code, std::string& s);
std::string UnitToStr(uint32_t code);
