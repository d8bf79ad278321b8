#pragma once

#include "engine/renderer/backend/DepthStencilState.h"

namespace engine {
namespace backend {

class DepthStencilStateGL : public DepthStencilState {
public:
    explicit DepthStencilStateGL(const DepthStencilDescriptor& descriptor) : DepthStencilState(descriptor) {}

    // Sets depth test, depth mask, depth function and (only when stencil
    // testing is on) the stencil function, operations and write mask.
    void apply(unsigned int stencilReferenceValueFront, unsigned int stencilReferenceValueBack) const;
};

}  // namespace backend
}  // namespace engine
