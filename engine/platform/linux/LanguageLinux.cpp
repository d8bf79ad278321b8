// Linux: the messages locale comes from the environment, in the order the C
// library consults it: LC_ALL, then LC_MESSAGES, then LANG; the first
// non-empty one wins.
#include <cstdlib>

#include "engine/platform/Language.h"

namespace engine {

std::string userLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

}  // namespace engine
