/*
 * Fills the table of vertex attributes, keyed by name, that describes a vertex buffer.
 */
#include "engine/renderer/backend/VertexLayout.h"

namespace engine {
namespace backend {

void VertexLayout::setAttribute(const std::string& name, int index, VertexFormat format, std::size_t offset,
                                bool needToBeNormallized) {
    if (index == -1) return;
    // The lookup creates a missing entry, and since each field is then assigned, nothing of a
    // replaced attribute remains.
    Attribute& attribute = attributes_[name];
    attribute.name = name;
    attribute.offset = offset;
    attribute.format = format;
    attribute.index = index;
    attribute.needToBeNormallized = needToBeNormallized;
}

}  // namespace backend
}  // namespace engine
