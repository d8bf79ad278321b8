/*
 * Turns X errors into a flag for as long as a trap holds the mutex.
 */
#include "engine/platform/x11/X11ErrorTrap.h"

namespace engine {

namespace {

std::mutex trapMutex;
// Written by the handler while a trap holds trapMutex.
bool errorSeen = false;

int recordError(Display*, XErrorEvent*) {
    errorSeen = true;
    return 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : lock_(trapMutex), display_(display) {
    errorSeen = false;
    previous_ = XSetErrorHandler(recordError);
}

X11ErrorTrap::~X11ErrorTrap() {
    // Brings in errors still on their way while recordError is installed; after the restore they
    // would reach the previous handler.
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool X11ErrorTrap::failed() {
    XSync(display_, False);
    bool seen = errorSeen;
    errorSeen = false;
    return seen;
}

}  // namespace engine
