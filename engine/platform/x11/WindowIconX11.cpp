// X11 through GLFW, which puts the pictures into the window's _NET_WM_ICON.
#include <GLFW/glfw3.h>

#include "engine/platform/WindowIcon.h"

namespace engine {

bool setWindowIcon(GLFWwindow* window, const std::vector<IconPicture>& pictures) {
    if (window == nullptr) return false;
    std::vector<GLFWimage> images;
    for (const IconPicture& picture : pictures) {
        if (picture.width <= 0 || picture.height <= 0 || picture.rgba == nullptr) continue;
        images.push_back(GLFWimage{picture.width, picture.height, const_cast<unsigned char*>(picture.rgba)});
    }
    if (images.empty() && !pictures.empty()) return false;
    glfwSetWindowIcon(window, static_cast<int>(images.size()), images.empty() ? nullptr : images.data());
    return true;
}

bool setWindowIconFromProgram(GLFWwindow*, int) {
    // Linux programs carry no icon resources.
    return false;
}

}  // namespace engine
