#pragma once

#include <cstdint>
#include <vector>

struct GLFWwindow;

namespace engine {

// What the window system paints into a window wherever the application has
// not drawn yet. A window given its first frame as backdrop before it is
// shown appears with that picture, never black for a moment while its first
// swap is on the way; once it is on screen the backdrop can go.

// rgba: width x height straight RGBA pixels, top row first, the window's own
// size. False (and nothing changed) when the window system cannot take it.
bool setWindowBackdrop(GLFWwindow* window, const std::vector<uint8_t>& rgba, int width, int height);
// Back to no backdrop: exposed parts keep what the screen showed until the
// next frame, as for any GL window.
void clearWindowBackdrop(GLFWwindow* window);

}  // namespace engine
