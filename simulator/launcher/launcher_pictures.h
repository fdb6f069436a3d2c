// The pictures of the launcher-side windows, read from the program folder's
// "resource\interface\launcher\". A picture that is missing or unreadable
// leaves the control plain (the windows still work) and is told once on
// the error output.
#pragma once

#include <string>

class TPicture;

// The full path of a launcher picture.
std::string LauncherPictureFile(const std::string& Name);
// False when the picture could not be loaded; Picture is then left as it was.
bool LoadLauncherPicture(TPicture& Picture, const std::string& Name);
