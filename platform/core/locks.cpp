// The critical section lives in locks.h; this unit keeps the header's
// place in the platform_core library.
#include "platform/core/locks.h"
