/*
 * Builds a boat's style list by scanning its folders anew on each call, and resolves a name to a
 * file by searching that list.
 */
#include "simulator/boat_styles.h"

#include "foundation/file_helpers.h"
#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "platform/core/folders.h"
#include "platform/core/stringlist.h"
#include "platform/core/text.h"

std::vector<TBoatStyle> FindBoatStyles(const std::string& BoatFileName) {
  std::vector<TBoatStyle> styles;
  const std::string folder = ExtractFilePath(BoatFileName);
  TStringList files;
  FindFiles(folder + "3DObjects/", "default.vst", false, false, &files);
  if (files.Count() == 1) styles.push_back({"default", "<" + LangText(StrClient::Default) + ">", files[0]});
  FindFiles(folder + "styles/", "*.vst", true, false, &files);
  for (int i = 0; i < files.Count(); ++i) {
    const std::string file = ExtractFileName(files[i]);
    // Keeps size() - 4 below from wrapping around; "Red.vst" has 7 characters, so its text is the
    // first 3.
    if (file.size() < 4) continue;
    const std::string name = ChangeFileExt(file, "");
    bool known = false;
    // The default entry goes in first, so a "Default.vst" below styles is dropped when that entry
    // exists.
    for (const TBoatStyle& s : styles) known = known || SameText(s.Name, name);
    if (!known) styles.push_back({name, file.substr(0, file.size() - 4), files[i]});
  }
  return styles;
}

std::string BoatStyleFile(const std::string& BoatFileName, const std::string& Name) {
  if (Name.empty()) return {};
  for (const TBoatStyle& s : FindBoatStyles(BoatFileName))
    if (SameText(s.Name, Name)) return s.FileName;
  return {};
}
