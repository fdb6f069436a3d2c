/*
 * Decides before Qt starts whether a program can run without a display, and turns exceptions
 * escaping its body into a report and exit code 1.
 */
#include "foundation/vcl/program_start.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <string>

#include "foundation/prog_info.h"
#include "platform/core/text.h"
#include "platform/vcl/display_check.h"

bool DisplayAvailableFor(int argc, char** argv, const char* Subject) {
  if (QCoreApplication::instance()) return true;
  // Only the first argument is looked at, without regard to case.
  if (argc > 1 && (SameText(argv[1], "-v") || SameText(argv[1], "-d"))) return true;
  std::string why;
  if (GraphicalDisplayAvailable(why)) return true;
  std::fprintf(stderr, "%s needs a graphical display to run, and there is none (%s).\n", Subject, why.c_str());
  return false;
}

int RunProgramGuarded(const std::function<int()>& Body) {
  try {
    return Body();
  } catch (const Exception& e) {
    // An error raised before the program information exists goes to stderr instead.
    if (TProgInfo* info = ProgInfo())
      info->HandleException(e, "");
    else
      std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  return 1;
}
