// Where the programs find the files they name by their place under the
// program folder ("boats\", "resource\interface\init.jpg",
// "data\situations\default.ini").
//
// The program folder (the machine setting RootDir) is read-only on Linux:
// whatever the programs write lives under "data\" (situations, session
// files, the error log), and those names resolve into the user's data
// folder instead. The delivered "data\situations\predefined\" stays in the
// program folder, since it is read, never written.
#pragma once

#include <string>
#include <string_view>

// The user's data folder of the programs: the XDG data folder +
// "Ondrevik Helm/", with a trailing '/'. Not created here.
std::string UserDataFolder();

// The full path of a name relative to the program folder, separators turned
// to '/'. programFolder must end with a delimiter (the program information's
// ProgramFolder does).
std::string ProgramFile(std::string_view programFolder, std::string_view relative);
// The same with the program information's program folder.
std::string ProgramFile(std::string_view relative);
