// SANE's test backend loses the 64 KiB buffer of its reader thread when the scan is ended
// (sane_cancel, which every front end calls after a picture) while that thread is still winding
// down: a race inside the backend, not in our code. The backend stays loaded in the test
// programs, so that leak reports can name it, and exactly that is suppressed. The helper
// programs the tests start unload it before they end, which leaves such a report without a
// name: they run without leak checks, and the helper's window runs in-process in a test of its
// own, where leaks are checked.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

namespace {

struct KeepTestBackendResident {
  KeepTestBackendResident() {
    dlopen(KV_SANE_TEST_BACKEND, RTLD_NOW | RTLD_NODELETE);
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
  }
} keep;

}  // namespace
