/*
 * Turns built-in uniform and attribute enum values into GLSL names by indexing two constant
 * tables, after a range check.
 */
#include "engine/renderer/backend/Program.h"

namespace engine {
namespace backend {

namespace {

// The enum value is the index, so both tables need one entry per value below COUNT, in enumerator
// order.
const char* const kBuiltinAttributeNames[] = {"a_position", "a_color", "a_texCoord"};
const char* const kBuiltinUniformNames[] = {"u_MVPMatrix", "u_texture",     "u_texture1",
                                            "u_textColor", "u_effectColor", "u_effectType"};

}  // namespace

const char* Program::builtinUniformName(BuiltinUniform name) {
    const int index = static_cast<int>(name);
    if (index < 0 || index >= static_cast<int>(BuiltinUniform::COUNT)) return nullptr;
    return kBuiltinUniformNames[index];
}

const char* Program::builtinAttributeName(BuiltinAttribute name) {
    const int index = static_cast<int>(name);
    if (index < 0 || index >= static_cast<int>(BuiltinAttribute::COUNT)) return nullptr;
    return kBuiltinAttributeNames[index];
}

}  // namespace backend
}  // namespace engine
