#pragma once

#include <string>

namespace engine {

// Reports a fatal or important problem to the user with a caption; blocks
// until the user has seen it where the system has modal boxes.
void showMessageBox(const std::string& text, const std::string& caption);

}  // namespace engine
