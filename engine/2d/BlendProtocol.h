#pragma once

#include "engine/renderer/backend/Types.h"

namespace engine {

// Anything that draws with a blend function a caller may change.
class BlendProtocol {
public:
    virtual ~BlendProtocol();
    virtual void setBlendFunc(const backend::BlendFunc& blendFunc) = 0;
    virtual const backend::BlendFunc& getBlendFunc() const = 0;
};

}  // namespace engine
