#include "engine/renderer/backend/Device.h"

#include <GL/glew.h>

#include "engine/renderer/backend/DeviceGL.h"

namespace engine {
namespace backend {

namespace {
Device* gDevice = nullptr;
}  // namespace

Device* Device::instance() {
    if (gDevice == nullptr) gDevice = new DeviceGL();
    return gDevice;
}

void Device::destroyInstance() {
    safeRelease(gDevice);
}

void Device::prepareContext(bool multisampling) {
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    if (multisampling) glEnable(GL_MULTISAMPLE);
}

}  // namespace backend
}  // namespace engine
