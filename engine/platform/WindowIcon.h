#pragma once

#include <cstdint>
#include <vector>

struct GLFWwindow;

namespace engine {

// One picture of a window icon: width x height straight 8-bit RGBA pixels,
// top row first, owned by the caller.
struct IconPicture {
    int width = 0;
    int height = 0;
    const uint8_t* rgba = nullptr;
};

// Sets the icon the window system shows for the window (its task bar entry,
// the task switcher) from pictures of one or more sizes; the system takes the
// size nearest to each place it shows the icon. No pictures: the window's
// default icon again. False, with the icon as it was, when the pictures
// cannot be used.
bool setWindowIcon(GLFWwindow* window, const std::vector<IconPicture>& pictures);

}  // namespace engine
