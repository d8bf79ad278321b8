#pragma once

#include <GL/glew.h>

#include "engine/renderer/backend/ShaderModule.h"

namespace engine {
namespace backend {

// A compiled GL shader object. A source that does not compile is logged
// with the compiler's info log and leaves the module at 0.
class ShaderModuleGL : public ShaderModule {
public:
    ShaderModuleGL(ShaderStage stage, const std::string& source);
    ~ShaderModuleGL() override;

    GLuint getShader() const { return shader_; }

private:
    GLuint shader_ = 0;
};

}  // namespace backend
}  // namespace engine
