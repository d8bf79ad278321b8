/*
 * Hashes source bytes as unsigned values with 32-bit wraparound; an empty source returns the
 * starting value.
 */
#include "engine/renderer/backend/ShaderModule.h"

namespace engine {
namespace backend {

uint32_t ShaderModule::hashSource(const std::string& source) {
    uint32_t hash = 0x811C9DC5u;
    for (unsigned char c : source) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace backend
}  // namespace engine
