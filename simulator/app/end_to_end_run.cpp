// The leak and address checks' settings for the whole-program tests.
#include "simulator/app/end_to_end_run.h"

// fontconfig keeps a cache it never frees; Qt loads it with the first font.
// Mesa's libraries leave a few blocks behind too; they are named in the
// suppressions only while they are still mapped at exit (PinGraphicsLibraries).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglapi.so\nleak:libdrm.so\nleak:libdrm_\n";
}

// The sanitizer runtime's record of the dynamic thread-local blocks (those
// of the libraries loaded at run time) goes wrong on this C library, and
// LeakSanitizer's scan at exit then dies in its tracer ("Tracer caught
// signal 11") after every check has passed, most often in the session
// run's process. Those blocks are left out of the scan; the rest of the
// leak check stays.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
