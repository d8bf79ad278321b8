#pragma once

// GLSL sources of the built-in programs, for OpenGL 2.0 (no version line;
// precision qualifiers only when compiled as GL ES). Vertex sources are
// shared between programs where they are equal, so the shader cache
// compiles each once.
namespace engine {
namespace backend {
namespace shaders {

// Position, texture coordinate and colour through u_MVPMatrix.
extern const char* const kPositionTextureColorVert;
// Position, texture coordinate, colour scaled by u_alpha.
extern const char* const kPositionColorAlphaTextureVert;
// Position and colour times u_alpha, point size from the texture coordinate's x.
extern const char* const kPositionColorPointSizeVert;
extern const char* const kPositionColorVert;
// Position only; the untransformed position is passed on as v_position.
extern const char* const kPositionVert;
// Colour taken from u_color.
extern const char* const kPositionUniformColorVert;
extern const char* const kPositionTextureVert;

extern const char* const kColorInsideCircleFrag;
extern const char* const kVertexColorFrag;
extern const char* const kUniformColorFrag;
extern const char* const kTextureFrag;
extern const char* const kTextureColorFrag;
extern const char* const kTextureColorAlphaTestFrag;
extern const char* const kLabelNormalFrag;
extern const char* const kLabelOutlineShadowFrag;
extern const char* const kLabelDistanceFieldGlowFrag;
extern const char* const kLabelDistanceFieldFrag;
extern const char* const kRadialGradientFrag;
extern const char* const kSeparateAlphaFrag;
extern const char* const kSeparateAlphaGrayFrag;
extern const char* const kGrayScaleFrag;

}  // namespace shaders
}  // namespace backend
}  // namespace engine
