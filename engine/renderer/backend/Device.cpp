/*
 * Owns the process-wide device and the choice between its GL and null kinds. The first instance()
 * call reads the flag that useNull() sets, so the choice has to come before it. The static GL
 * helpers check the same flag and issue no GL call once the null device is chosen.
 */
#include "engine/renderer/backend/Device.h"

#include <GL/glew.h>

#include <cstring>

#include "engine/base/Log.h"
#include "engine/renderer/backend/DeviceGL.h"
#include "engine/renderer/backend/NullDevice.h"

namespace engine {
namespace backend {

namespace {
Device* gDevice = nullptr;
bool gUseNull = false;
}  // namespace

Device* Device::instance() {
    if (gDevice == nullptr) {
        if (gUseNull) {
            gDevice = new NullDevice();
        } else {
            gDevice = new DeviceGL();
        }
    }
    return gDevice;
}

bool Device::useNull() {
    // A null device already in use passes this test, so repeated calls succeed.
    if (gDevice != nullptr && !gUseNull) {
        log("Device: the null device cannot replace the GL device in use");
        return false;
    }
    gUseNull = true;
    return true;
}

bool Device::usesNull() {
    return gUseNull;
}

void Device::destroyInstance() {
    // Only the device goes; gUseNull keeps its value, which is why the next device is of the same
    // kind.
    safeRelease(gDevice);
}

void Device::prepareContext(bool multisampling) {
    if (gUseNull) return;
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    if (multisampling) glEnable(GL_MULTISAMPLE);
}

std::vector<uint8_t> Device::readWindowBackBuffer(int width, int height) {
    if (gUseNull || width <= 0 || height <= 0) return {};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * static_cast<std::size_t>(height));
    GLint framebuffer = 0, readBuffer = GL_BACK, alignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    if (framebuffer != 0) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // With tight packing each row takes exactly rowBytes. Under an alignment of 8, a row 3 pixels
    // wide would take 16 bytes instead of 12, and the read would run past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    if (framebuffer != 0) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    // GL rows run bottom-up.
    std::vector<uint8_t> topDown(bottomUp.size());
    // With a height of 3, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
        std::memcpy(topDown.data() + row * rowBytes,
                    bottomUp.data() + (static_cast<std::size_t>(height) - 1 - row) * rowBytes, rowBytes);
    }
    return topDown;
}

}  // namespace backend
}  // namespace engine
