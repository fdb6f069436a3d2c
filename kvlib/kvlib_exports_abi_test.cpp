// The functions libkvlib.so exports, read from its dynamic symbol table:
// the library's table and the classes that cross the boundary, nothing of
// its internals.
#include "kvlib/kvlib.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// "kvlib::GeoToScene(kvlib::SCoord3DDbl&, ...)" gives "kvlib::GeoToScene".
std::string WithoutParameters(const char* mangled) {
  // The demangler allocates its result with malloc, so it is released with free, which also
  // accepts the null of a failed call. A name that cannot be demangled is kept as it is.
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  std::free(plain);
  if (name.starts_with("typeinfo") || name.starts_with("vtable")) return name;
  // Cutting at the first parenthesis gives all overloads of a function the same name, which is
  // what lets the caller count them.
  const size_t open = name.find('(');
  return open == std::string::npos ? name : name.substr(0, open);
}

// Each defined function symbol of the library's dynamic table, with the
// number of overloads.
std::map<std::string, int> ExportedFunctions(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), {});
  std::map<std::string, int> names;
  // A file that could not be opened or is too short gives an empty map, which the test reports as
  // a failure.
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  // Headers and symbols are copied out with memcpy because the bytes of a string need not be
  // aligned for the ELF structures.
  std::memcpy(&header, image.data(), sizeof header);
  // The section headers form an array of e_shnum entries that starts e_shoff bytes into the file.
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    std::memcpy(&section, image.data() + header.e_shoff + i * sizeof section, sizeof section);
    // Only the dynamic symbol table matters: it is what other modules link against, while the full
    // symbol table also lists local names.
    if (section.sh_type != SHT_DYNSYM) continue;
    Elf64_Shdr strings;
    // For a symbol table, sh_link is the index of the section that holds its names.
    std::memcpy(&strings, image.data() + header.e_shoff + section.sh_link * sizeof strings, sizeof strings);
    // Entry 0 of an ELF symbol table is reserved and empty, so the walk starts one entry in. The
    // bound leaves out an incomplete entry at the end.
    for (size_t off = sizeof(Elf64_Sym); off + sizeof(Elf64_Sym) <= section.sh_size; off += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + section.sh_offset + off, sizeof symbol);
      // Undefined symbols are the library's own imports. The type test leaves out data symbols
      // such as tables and type information.
      if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC) continue;
      if (ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) continue;
      // st_name is a byte offset into the string table, where each name ends with a zero.
      const char* name = image.data() + strings.sh_offset + symbol.st_name;
      // The prefix is that of a name nested in kvlib. Const member functions start with _ZNK
      // instead, so they are not collected.
      if (std::strncmp(name, "_ZN5kvlib", 9) != 0) continue;  // only the library's own names
      // The count is of symbols, not of declarations: the variants a compiler emits for one
      // constructor have the same plain name and add up.
      ++names[WithoutParameters(name)];
    }
  }
  return names;
}

// Asks the loader which module holds the address of one known export, so the test reads the very
// file it runs with and needs no configured path. Empty when the lookup fails.
std::string LibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&kvlib::UnitsInitialize), &info) || !info.dli_fname) return std::string();
  return info.dli_fname;
}

// Checks both directions: each table entry must be exported with its exact number of overloads,
// and each exported name must be in the table or belong to what may cross besides it.
TEST(KvLibExportTable, ExportsTheTableAndTheCrossingClassesOnly) {
  const std::string path = LibraryPath();
  ASSERT_FALSE(path.empty());
  const std::map<std::string, int> exported = ExportedFunctions(path);
  // With no names read, the second loop below would pass without checking anything, so the test
  // stops here.
  ASSERT_FALSE(exported.empty()) << path;

  // The library's table: name and overloads.
  const std::map<std::string, int> table = {
      {"kvlib::StrCreate", 1},
      {"kvlib::UnitsInitialize", 1}, {"kvlib::UnitConvert", 3}, {"kvlib::StrToUnit", 1}, {"kvlib::_UnitToStr", 1},
      {"kvlib::GeodeticsInitialize", 1}, {"kvlib::GeodeticDatumCreate", 3}, {"kvlib::GeodeticDatumCreateFromPLM", 1},
      {"kvlib::GeodeticDatumCreateFromOldName", 1}, {"kvlib::GeodeticDatumGetList", 1},
      {"kvlib::GeodeticDatumGetOldName", 1}, {"kvlib::GeodeticDatumIsValid", 1},
      {"kvlib::GeodeticEllipsoidCreate", 2}, {"kvlib::GeodeticEllipsoidGetList", 1},
      {"kvlib::GeodeticEllipsoidCodeToStr", 1},
      {"kvlib::GeoToGlobal", 2}, {"kvlib::GlobalToGeo", 1}, {"kvlib::GeoToScene", 2}, {"kvlib::GeoWGS84ToScene", 2},
      {"kvlib::SceneToGeo", 1}, {"kvlib::SceneToGeoWGS84", 1}, {"kvlib::GeodeticDatumTransform", 3},
      {"kvlib::GeodeticDatumIsEqualParams", 1},
      {"kvlib::GeodeticRefInitGeo", 1}, {"kvlib::GeodeticRefInitGlobal", 1}, {"kvlib::GeodeticRefInitScene", 1},
      {"kvlib::GeodeticRefInitMercator", 1}, {"kvlib::GeodeticRefInitTransverseMercator", 1},
      {"kvlib::GeodeticRefInitEquidistantCylindrical", 1}, {"kvlib::GeodeticRefInitLambertConformalConic", 1},
      {"kvlib::GeodeticRefInitOrthographic", 1}, {"kvlib::GeodeticRefInitStereographic", 1},
      {"kvlib::GeodeticRefInitRD", 1}, {"kvlib::GeodeticRefIsEqual", 1}, {"kvlib::GeodeticRefIsEqualParams", 1},
      {"kvlib::GeoToProj", 1}, {"kvlib::ProjToGeo", 1}, {"kvlib::GeoToMercator", 1}, {"kvlib::MercatorToGeo", 1},
      {"kvlib::GeoToTransverseMercator", 1}, {"kvlib::TransverseMercatorToGeo", 1},
      {"kvlib::GeoToTransverseMercatorScale", 1}, {"kvlib::GeoToEquidistantCylindrical", 1},
      {"kvlib::EquidistantCylindricalToGeo", 1}, {"kvlib::GeoToLambertConformalConic", 1},
      {"kvlib::LambertConformalConicToGeo", 1}, {"kvlib::GeoToOrthographic", 1}, {"kvlib::OrthographicToGeo", 1},
      {"kvlib::GeoToStereographic", 1}, {"kvlib::StereographicToGeo", 1}, {"kvlib::GeoToRD", 1},
      {"kvlib::RDToGeo", 1}, {"kvlib::GeoToRDExact", 1}, {"kvlib::RDToGeoExact", 1}, {"kvlib::RDCalcDistance", 1},
      {"kvlib::UTMToZoneChar", 1}, {"kvlib::UTMLongToZone", 1}, {"kvlib::UTMZoneToLat", 1},
      {"kvlib::UTMZoneToLong", 1},
      {"kvlib::GeodeticCalibrationCreate", 1}, {"kvlib::ValidateCalibration2", 1},
      {"kvlib::ValidateCalibration3", 1}, {"kvlib::PixTransform", 4},
      {"kvlib::QNC2BoundsCreate", 1}, {"kvlib::QNC2ErrorsCreate", 1}, {"kvlib::QNC2TagCreate", 1},
      {"kvlib::QNC2UpdateTagCreate", 1}, {"kvlib::NMEAParserCreate", 1},
  };
  int tableCount = 0;
  for (const auto& [name, overloads] : table) {
    // Overloads are summed, so UnitConvert adds 3 and StrToUnit adds 1.
    tableCount += overloads;
    auto it = exported.find(name);
    // A missing name and a wrong overload count both fail here; the message shows 0 for the
    // missing one.
    EXPECT_TRUE(it != exported.end() && it->second == overloads)
        << name << ": " << (it == exported.end() ? 0 : it->second) << " of " << overloads;
  }
  // Guards the table itself: adding or dropping a row or an overload above must be matched by a
  // deliberate change of this total.
  EXPECT_EQ(tableCount, 81);

  // Beyond the table: the members of the crossing classes (the chart
  // engine's objects and the parser cross as objects) and the date
  // functions the programs' runtime shares with the library.
  auto crossing = [](const std::string& name) {
    // Each prefix ends in "::", so it covers the members of that class alone: the one for CBmp
    // does not let CBmp16 through, which needs its own entry.
    for (const char* prefix : {"kvlib::CStr::", "kvlib::CInterfacedObject::", "kvlib::IGeodeticCalibration::",
                               "kvlib::CQNC2Bounds::", "kvlib::CQNC2Errors::", "kvlib::CQNC2Tag::",
                               "kvlib::CQNC2UpdateTag::", "kvlib::CNMEASentence::", "kvlib::CNMEAParser::",
                               "kvlib::CBmp::", "kvlib::CBmp16::", "kvlib::CBmp32::", "kvlib::CQNCChart::",
                               "kvlib::CQNCTileLoader::"})
      if (name.starts_with(prefix)) return true;
    // Entries are whole names, except that one ending in "::" stands for all members of that
    // class.
    static const char* const kDates[] = {
        "kvlib::IsLeapYear", "kvlib::TryEncodeDate", "kvlib::TryEncodeTime", "kvlib::TryEncodeDateTime",
        "kvlib::EncodeDate", "kvlib::EncodeTime", "kvlib::EncodeDateTime", "kvlib::DecodeDateFully",
        "kvlib::DecodeDate", "kvlib::DecodeTime", "kvlib::DecodeDateTime", "kvlib::DayOfWeek",
        "kvlib::DateTimeToSystemTime", "kvlib::SystemTimeToDateTime", "kvlib::Date", "kvlib::Time", "kvlib::Now",
        "kvlib::DefaultFormatSettings", "kvlib::LocaleFormatSettings", "kvlib::GetLocaleFormatSettings",
        "kvlib::FloatToStrFixed", "kvlib::CFormatSettings::"};
    // Plain entries must match exactly; as a prefix, "kvlib::Date" would also let through any
    // internal function whose name merely begins that way.
    for (const char* d : kDates)
      if (name == d || (std::string(d).ends_with("::") && name.starts_with(d))) return true;
    // Accepts the members of any class whose name ends in Error, such as EUnitConvertError.
    // EException does not end that way and is named separately.
    return name.find("Error::") != std::string::npos || name.starts_with("kvlib::EException::");
  };
  // The reverse check: a helper that becomes visible by accident fails here under its own name.
  for (const auto& [name, overloads] : exported)
    EXPECT_TRUE(table.count(name) || crossing(name)) << "exported but internal: " << name;
}

}  // namespace
