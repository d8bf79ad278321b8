/*
 * Compiles one shader stage during construction and owns the resulting GL object. On each failure
 * path shader_ ends at 0, which the destructor takes as nothing to delete, so a constructed module
 * is not proof of a usable shader.
 */
#include "engine/renderer/backend/ShaderModuleGL.h"

#include <vector>

#include "engine/base/Log.h"

namespace engine {
namespace backend {

ShaderModuleGL::ShaderModuleGL(ShaderStage stage, const std::string& source) : ShaderModule(stage, source) {
    const GLenum type = stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    // Without a window's context the OpenGL 2.0 entry points are not loaded:
    // nodes made before (or without) a window get programs that draw nothing.
    if (glCreateShader == nullptr) {
        log("engine: no OpenGL context: %s shader not compiled", type == GL_VERTEX_SHADER ? "vertex" : "fragment");
        return;
    }
    shader_ = glCreateShader(type);
    if (shader_ == 0) return;
    const GLchar* text = source.c_str();
    glShaderSource(shader_, 1, &text, nullptr);
    glCompileShader(shader_);

    // glCompileShader returns nothing, so success has to be queried.
    GLint status = GL_FALSE;
    glGetShaderiv(shader_, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return;

    GLint logLength = 0;
    glGetShaderiv(shader_, GL_INFO_LOG_LENGTH, &logLength);
    // At least one zero byte is kept, so the log prints an empty string when the driver offers no
    // text.
    std::vector<GLchar> info(static_cast<std::size_t>(logLength > 0 ? logLength : 1), '\0');
    if (logLength > 0) glGetShaderInfoLog(shader_, logLength, nullptr, info.data());
    log("engine: %s shader did not compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
        info.data());
    glDeleteShader(shader_);
    shader_ = 0;
}

ShaderModuleGL::~ShaderModuleGL() {
    if (shader_ != 0) glDeleteShader(shader_);
}

}  // namespace backend
}  // namespace engine
