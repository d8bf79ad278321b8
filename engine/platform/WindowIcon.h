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

// Sets the window's large icon to the icon group the running program carries
// as the resource numbered resource (Windows executables carry their icons
// so). False where the program carries none, or the system keeps no icons in
// programs (Linux: the pictures above are the only way there).
bool setWindowIconFromProgram(GLFWwindow* window, int resource);

}  // namespace engine
