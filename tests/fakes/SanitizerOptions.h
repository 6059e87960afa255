#pragma once

// The ThreadSanitizer build's options, built into every test program so that they hold however it is started (ctest
// or by hand): a race ends the test, and the reports that are provably not races of this code are left out
// (tests/tsan.supp says why, one by one). Included once, by each test program's main.

#include "foundation/ThreadHandOff.h"

#ifdef QV_THREAD_SANITIZER
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" QV_SOURCE_DIR "/tests/tsan.supp";
}
#endif
