#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// How vertex attributes sit in the bound vertex buffer. A layout with
// stride 0 is not bound at draw time.
class VertexLayout {
public:
    struct Attribute {
        std::string name;
        std::size_t offset = 0;
        VertexFormat format = VertexFormat::Int3;
        int index = 0;
        bool needToBeNormallized = false;
    };

    // Records (or replaces) an attribute; an index of -1 (attribute absent
    // from the program) is ignored.
    void setAttribute(const std::string& name, int index, VertexFormat format, std::size_t offset,
                      bool needToBeNormallized);
    void setLayout(std::size_t stride) { stride_ = stride; }

    std::size_t getStride() const { return stride_; }
    const std::unordered_map<std::string, Attribute>& getAttributes() const { return attributes_; }
    bool isValid() const { return stride_ != 0; }

private:
    std::unordered_map<std::string, Attribute> attributes_;
    std::size_t stride_ = 0;
};

}  // namespace backend
}  // namespace engine
