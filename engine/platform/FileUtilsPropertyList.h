#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Value.h"

namespace engine {

// Property-list documents: a "plist" root holding one dict or array, built
// from "dict" (alternating "key" and value), "array", "string", "integer",
// "real", "true" and "false". Other elements are skipped with their key.
class PropertyList {
public:
    // The top-level dict or array as a map or vector Value; none when the text
    // is not a property list.
    static Value parse(const char* text, std::size_t size);
    // Saves a map or vector Value as a property list at a path the C library
    // can open; false when the file cannot be written.
    static bool write(const Value& value, const std::string& openablePath);
};

}  // namespace engine
