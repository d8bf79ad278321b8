// Linked into every executable of an AddressSanitizer build, and only there.
//
// Closing the GL window ends GLFW, which unloads the OpenGL driver while the
// driver still holds memory of its own (its shader compiler's tables). The
// leak checker runs at exit, when the driver is gone: it then reports that
// memory from an unknown module, out of reach of the suppressions for the
// system's GL libraries (tests/lsan.supp). Keeping every shared object loaded
// until exit lets the checker name the driver, so only leaks of ours remain.
#include <dlfcn.h>

extern "C" int dlclose(void* /*handle*/) {
    return 0;
}
