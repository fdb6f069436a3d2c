// What every program block does around its start-up: the display check
// before Qt is touched, and the guard that hands an error escaping the
// program to the program information's error handler.
#pragma once

#include <functional>

// False, after saying on stderr that "<Subject> needs a graphical display
// to run, and there is none (why)." (Subject: "Ondrevik Helm", "The
// Multiplayer Server"), when the program needs the window system and none
// is there. The version switches (-v, -d) and a program whose Qt
// application already exists need none; without a display Qt itself would
// abort.
bool DisplayAvailableFor(int argc, char** argv, const char* Subject);

// Runs Body and answers its exit code. An error that escapes goes to the
// program information's error handler (stderr before there is one); the
// exit code is 1 then.
int RunProgramGuarded(const std::function<int()>& Body);
