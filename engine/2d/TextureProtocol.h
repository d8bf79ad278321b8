#pragma once

#include "engine/2d/BlendProtocol.h"

namespace engine {

class Texture2D;

// Anything that draws one texture with a blend function.
class TextureProtocol : public BlendProtocol {
public:
    ~TextureProtocol() override;
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

}  // namespace engine
