/*
 * Builds the paths of the launcher's pictures and loads them, turning a failed load into a false
 * answer so that a window can do without.
 */
#include "simulator/launcher/launcher_pictures.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "foundation/program_files.h"
#include "platform/vcl/picture.h"

std::string LauncherPictureFile(const std::string& Name) {
  return ProgramFile("resource\\interface\\launcher\\" + Name);
}

bool LoadLauncherPicture(TPicture& Picture, const std::string& Name) {
  const std::string file = LauncherPictureFile(Name);
  try {
    Picture.LoadFromFile(file);
    return true;
  } catch (const Exception& e) {
    static std::set<std::string> told;
    // insert answers true just for a path not yet in the set.
    if (told.insert(file).second) std::fprintf(stderr, "%s\n", e.Message().c_str());
    return false;
  }
}
