// The visual styles of an installed boat: "default.vst" in the
// "3DObjects\" folder beside the boat file (named "default") and every
// ".vst" file below "styles\", each named by its file name without
// extension. A name found twice (in two subfolders, or differing in case)
// is listed once, the first file found. Styles are chosen by name, and only
// a listed name leads to a file: a name from a situation file or a window
// never names a path of its own.
#pragma once

#include <string>
#include <vector>

struct TBoatStyle {
  std::string Name;
  // What the boat select window shows: "<Default>" or the file name
  // without its extension.
  std::string Text;
  std::string FileName;
};

std::vector<TBoatStyle> FindBoatStyles(const std::string& BoatFileName);
// The file of the listed style whose name equals Name ignoring case; ""
// when there is none (also for "").
std::string BoatStyleFile(const std::string& BoatFileName, const std::string& Name);
