#pragma once

#include <string>

namespace engine {

// The user's desktop folder, with a trailing '/'; empty when the user has
// none (the folder does not exist).
std::string desktopFolder();

// The folder in which the user's application menu entries live, with a
// trailing '/', created when missing; empty when it cannot be created.
std::string applicationMenuFolder();

// The user's folder for state kept between runs (logs, history), with a
// trailing '/'; not created here. Empty when neither the state home nor the
// home folder is known.
std::string userStateFolder();

}  // namespace engine
