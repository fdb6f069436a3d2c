/*
 * Forwards to KvLib's unit functions and copies the text object it hands out into a std::string,
 * releasing that object after the copy.
 */
#include "foundation/units_glue.h"

#include "kvlib/kvlib.h"

void KvUnitsInitialize() { kvlib::UnitsInitialize(); }

void UnitToStr(uint32_t code, std::string& s) {
  kvlib::CStr* text = nullptr;
  kvlib::_UnitToStr(code, text);
  try {
    s.assign(text->GetText(), static_cast<size_t>(text->GetLength()));
  } catch (...) {
    // Growing the string can throw, and the text object must be released before the exception
    // travels on.
    text->Release();
    throw;
  }
  text->Release();
}

std::string UnitToStr(uint32_t code) {
  std::string s;
  UnitToStr(code, s);
  return s;
}
