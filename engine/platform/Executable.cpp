/*
 * Checks a dotted version text part by part and prints the numbers back in plain decimal form.
 */
#include "engine/platform/Executable.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

std::string formatFourPartVersion(const std::string& dotted) {
    int parts[4] = {0, 0, 0, 0};
    const char* cursor = dotted.c_str();
    for (int i = 0; i < 4; ++i) {
        if (*cursor < '0' || *cursor > '9') return "";
        char* end = nullptr;
        long value = std::strtol(cursor, &end, 10);
        if (value > 65535) return "";
        parts[i] = static_cast<int>(value);
        cursor = end;
        if (i < 3) {
            if (*cursor != '.') return "";
            ++cursor;
        }
    }
    if (*cursor != '\0') return "";
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

}  // namespace engine
