// Process entry: the delegate is the process-wide application for as long
// as it lives; destroying it destroys the release pools.
#include "src/AppDelegate.h"

int main() {
    AppDelegate app;
    return engine::Application::instance()->run();
}
