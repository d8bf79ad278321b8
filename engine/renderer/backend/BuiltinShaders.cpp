/*
 * Holds the GLSL sources of the 2D programs as string constants. Vertex shaders apply u_MVPMatrix
 * and pass on colour, texture coordinate or untransformed position; fragment shaders turn these
 * into the final colour. A pair fits together only if the vertex shader writes each varying that
 * the fragment shader reads, with the same name and type. Attribute and uniform names are likewise
 * shared with the code that binds them, so renaming one here breaks that link.
 */
#include "engine/renderer/backend/BuiltinShaders.h"

namespace engine {
namespace backend {
namespace shaders {

// GLSL ES gives fragment shaders no default float precision, so one must be declared; desktop GL
// skips the line. The macro is joined to the raw strings as an adjacent literal, and its last
// newline keeps #endif on its own line.
#define LORNFELL_PRECISION "#ifdef GL_ES\nprecision mediump float;\n#endif\n"

const char* const kPositionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const kPositionColorAlphaTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
uniform float u_alpha;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
    v_texCoord = a_texCoord;
}
)";

// The texture coordinate's x carries the point size in pixels, so no v_texCoord is passed on.
// Unlike the shader above, u_alpha scales alpha only and the colour is not premultiplied.
const char* const kPositionColorPointSizeVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
uniform float u_alpha;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = vec4(a_color.rgb, a_color.a * u_alpha);
}
)";

const char* const kPositionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Passes the position before the matrix is applied, so a fragment shader can measure distances in
// the drawing's own coordinates.
const char* const kPositionVert = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
varying vec4 v_position;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_position = a_position;
}
)";

// One colour for the whole draw, passed as v_fragmentColor so that fragment shaders expecting a
// vertex colour work without a colour attribute.
const char* const kPositionUniformColorVert = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
uniform vec4 u_color;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = u_color;
}
)";

const char* const kPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// The step yields 1 up to length 1.0 inclusive and 0 beyond: 0.6 keeps the colour, 1.5 gives all
// zeros. The fragment is still written, so the blend function decides how the outside looks.
const char* const kColorInsideCircleFrag = LORNFELL_PRECISION R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    // Inside (or on) the unit circle of the texture coordinate: the colour; outside: nothing.
    gl_FragColor = v_fragmentColor * step(0.0, 1.0 - length(v_texCoord));
}
)";

const char* const kVertexColorFrag = LORNFELL_PRECISION R"(
varying vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
}
)";

const char* const kUniformColorFrag = LORNFELL_PRECISION R"(
uniform vec4 u_color;
varying vec4 v_position;
void main() {
    gl_FragColor = u_color;
}
)";

const char* const kTextureFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// The vertex colour multiplies all four channels, so opaque white leaves the texel unchanged.
const char* const kTextureColorFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord);
}
)";

// The test uses the texel's own alpha, before the vertex colour is applied. Equality discards too:
// with a threshold of 0.5, alpha 0.5 is dropped, and a threshold of 0 drops just fully transparent
// texels. Discarded fragments write no depth or stencil either.
const char* const kTextureColorAlphaTestFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
uniform float u_alpha_value;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    if (texel.a <= u_alpha_value) discard;
    gl_FragColor = texel * v_fragmentColor;
}
)";

// Only the texture's alpha is read, as glyph coverage; colour comes from u_textColor times the
// vertex colour.
const char* const kLabelNormalFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
uniform vec4 u_textColor;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    float coverage = texture2D(u_texture, v_texCoord).a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * coverage);
}
)";

// Glyph atlases with an outline keep the glyph's coverage in alpha and the
// coverage of glyph plus outline in red.
const char* const kLabelOutlineShadowFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
uniform vec4 u_textColor;
uniform vec4 u_effectColor;
uniform int u_effectType;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    float glyph = texel.a;
    float outline = texel.r;
    vec4 color;
    if (u_effectType == 0) {
        color = vec4(u_textColor.rgb, u_textColor.a * glyph);
    } else if (u_effectType == 1) {
        // The ring around the glyph only: the glyph itself is drawn by the text pass.
        color = vec4(u_effectColor.rgb, u_effectColor.a * outline * (1.0 - glyph));
    } else {
        color = vec4(u_effectColor.rgb, u_effectColor.a * outline);
    }
    gl_FragColor = v_fragmentColor * color;
}
)";

// Text fades in between distances 0.46 and 0.54, the glow between 0.1 and 0.46. At 0.28 there is
// no text and the glow has half of u_effectColor's alpha; from 0.54 up only text shows. Both ramps
// meet at 0.46, so no gap opens between them.
const char* const kLabelDistanceFieldGlowFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
uniform vec4 u_textColor;
uniform vec4 u_effectColor;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    float distance = texture2D(u_texture, v_texCoord).a;
    float textAlpha = smoothstep(0.46, 0.54, distance);
    float glowAlpha = smoothstep(0.1, 0.46, distance) * u_effectColor.a;
    vec4 text = vec4(u_textColor.rgb, u_textColor.a * textAlpha);
    vec4 glow = vec4(u_effectColor.rgb, glowAlpha);
    gl_FragColor = v_fragmentColor * mix(glow, text, textAlpha);
}
)";

// The narrow ramp around 0.5 smooths the glyph's edge: 0.46 and below is empty, 0.5 gives half
// coverage, 0.54 and above is full.
const char* const kLabelDistanceFieldFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
uniform vec4 u_textColor;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    float alpha = smoothstep(0.46, 0.54, texture2D(u_texture, v_texCoord).a) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

// Distance is a fraction of the radius, whose lower bound avoids division by zero. Up to u_expand
// the start colour is solid, then it blends: with u_expand 0.5, d = 0.75 mixes both colours
// equally. When u_expand is 1, the earlier branches take every d, so the division by 1 - u_expand
// is not reached.
const char* const kRadialGradientFrag = LORNFELL_PRECISION R"(
uniform vec4 u_startColor;
uniform vec4 u_endColor;
uniform vec2 u_center;
uniform float u_radius;
uniform float u_expand;
varying vec4 v_position;
void main() {
    float d = distance(v_position.xy, u_center) / max(u_radius, 0.0001);
    if (d > 1.0) {
        gl_FragColor = vec4(0.0);
    } else if (d <= u_expand) {
        gl_FragColor = u_startColor;
    } else {
        gl_FragColor = mix(u_startColor, u_endColor, (d - u_expand) / (1.0 - u_expand));
    }
}
)";

// Colour comes from the first texture and alpha from the second one's red channel. The colour is
// then premultiplied: (1, 0.5, 0) with alpha 0.5 becomes (0.5, 0.25, 0, 0.5).
const char* const kSeparateAlphaFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
uniform sampler2D u_texture1;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 texel = vec4(texture2D(u_texture, v_texCoord).rgb, texture2D(u_texture1, v_texCoord).r);
    texel.rgb *= texel.a;
    gl_FragColor = v_fragmentColor * texel;
}
)";

// Gray is taken from the premultiplied colour, so it stays premultiplied. The vertex colour is
// applied afterwards and can still tint the result.
const char* const kSeparateAlphaGrayFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
uniform sampler2D u_texture1;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 texel = vec4(texture2D(u_texture, v_texCoord).rgb, texture2D(u_texture1, v_texCoord).r);
    texel.rgb *= texel.a;
    float gray = dot(texel.rgb, vec3(0.2126, 0.7152, 0.0722));
    gl_FragColor = v_fragmentColor * vec4(gray, gray, gray, texel.a);
}
)";

// Here the vertex colour is applied before the gray is computed, so the output has no hue: a white
// texel under a pure red tint gives 0.2126 in all three channels. The weights add up to 1, which
// keeps white white.
const char* const kGrayScaleFrag = LORNFELL_PRECISION R"(
uniform sampler2D u_texture;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 color = v_fragmentColor * texture2D(u_texture, v_texCoord);
    float gray = dot(color.rgb, vec3(0.2126, 0.7152, 0.0722));
    gl_FragColor = vec4(gray, gray, gray, color.a);
}
)";

#undef LORNFELL_PRECISION

}  // namespace shaders
}  // namespace backend
}  // namespace engine
