// The baseline of the render benchmark: the least an OpenGL 2.0 program has
// to do to show the engine benchmark's picture. The same 1070 x 569 window
// and context attributes, the same 2,000 quads of 16 x 16 pixels with the
// same 16 x 16 texture and vertex layout, precomputed once; each frame is a
// clear, one upload of all vertices, one indexed draw and a swap, paced to
// 60 frames per second like the launcher (a frame starts one interval after
// the previous one was found due; the time in between is slept to an
// absolute deadline).
//
//   bench_render_minimal SECONDS
//
// Closes after SECONDS of frames (or on SIGTERM) and prints the frames drawn.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/MinimalPacing.h"
#include "bench/render/QuadScene.h"

namespace {

using namespace benchscene;

// The engine's 24-byte 2D vertex.
struct Vertex {
    // Offsets are 0 for the position, 12 for the colour and 16 for the texture coordinates. The
    // attribute pointers in main spell these numbers out, so a reordered field needs them changed
    // too.
    float x, y, z;
    unsigned char rgba[4];
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the 2D vertex is 24 bytes");

// The vertex array supplies only x, y and z; GL fills the missing w of a_position with 1, which
// lets the matrix's translation column take effect.
const char* const kVertexShader = R"(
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

const char* const kFragmentShader = R"(
uniform sampler2D u_texture;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord);
}
)";

// Needs a current GL context. A shader that does not compile ends the whole process with status 1,
// so callers get a usable shader and need no check; the log is cut to fit 1024 bytes.
GLuint compile(GLenum stage, const char* source) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char text[1024] = {};
        glGetShaderInfoLog(shader, sizeof text, nullptr, text);
        std::fprintf(stderr, "shader: %s\n", text);
        std::exit(1);
    }
    return shader;
}

GLuint linkProgram() {
    GLuint program = glCreateProgram();
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Locations take effect only at link time, so they are bound before glLinkProgram. They must
    // match the array indices 0, 1 and 2 that main enables.
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_color");
    glBindAttribLocation(program, 2, "a_texCoord");
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::fprintf(stderr, "program did not link\n");
        std::exit(1);
    }
    // The shaders are still attached, so this only marks them; GL frees them when the program
    // itself is deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    // atof gives 0 for text that is no number, and the negated comparison also turns away NaN,
    // which "seconds <= 0" would let through.
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, onTerminate);
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    glfwWindowHint(GLFW_SAMPLES, 0);
    GLFWwindow* window = glfwCreateWindow(kWindowWidth, kWindowHeight, "minimal quads", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    // Swaps do not wait for the display, which leaves the sleep in the loop as the only intended
    // pacing.
    glfwSwapInterval(0);
    if (glewInit() != GLEW_OK) {
        glfwTerminate();
        return 1;
    }

    // Vertices in window pixels, y up; indices 0, 1, 2, 3, 2, 1 per quad.
    const std::vector<QuadOrigin> origins = scatterQuads();
    std::printf("layout checksum: %llu\n", static_cast<unsigned long long>(layoutChecksum(origins)));
    std::vector<Vertex> vertices;
    std::vector<unsigned short> indices;
    vertices.reserve(origins.size() * 4);
    indices.reserve(origins.size() * 6);
    for (const QuadOrigin& origin : origins) {
        // Index of the quad's first vertex. 2,000 quads make 8,000 vertices, so the highest index
        // is 7,999; 16-bit indices would run out beyond 16,384 quads.
        const auto base = static_cast<unsigned short>(vertices.size());
        const float left = static_cast<float>(origin.x);
        const float bottom = static_cast<float>(origin.y);
        const float right = left + kQuadSide;
        const float top = bottom + kQuadSide;
        // Corner order is top left, bottom left, top right, bottom right. The indices then form
        // triangles 0, 1, 2 and 3, 2, 1, which share the diagonal and both wind counter-clockwise.
        vertices.push_back(Vertex{left, top, 0, {255, 255, 255, 255}, 0, 0});
        vertices.push_back(Vertex{left, bottom, 0, {255, 255, 255, 255}, 0, 1});
        vertices.push_back(Vertex{right, top, 0, {255, 255, 255, 255}, 1, 0});
        vertices.push_back(Vertex{right, bottom, 0, {255, 255, 255, 255}, 1, 1});
        for (unsigned short i : {0, 1, 2, 3, 2, 1}) indices.push_back(static_cast<unsigned short>(base + i));
    }

    GLuint program = linkProgram();
    glUseProgram(program);
    // Orthographic window pixels to clip space, column-major.
    const float mvp[16] = {
        2.0f / kWindowWidth, 0, 0, 0, 0, 2.0f / kWindowHeight, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    // Uniforms go to the program in use, hence glUseProgram first. With this matrix x = 0 maps to
    // -1, 535 to 535 * 2 / 1070 - 1 = 0, and 1070 to 1.
    glUniformMatrix4fv(glGetUniformLocation(program, "u_MVPMatrix"), 1, GL_FALSE, mvp);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);

    const std::vector<unsigned char> pixels = discPixels(255, 200, 60);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps; without this
    // line the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A row is 16 * 4 = 64 bytes, a multiple of GL's default unpack alignment of 4, so no
    // glPixelStorei is needed.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());

    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Only reserves 8,000 * 24 = 192,000 bytes; the loop fills them before each draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned short)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Each pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so the vertex
    // buffer must be bound by now.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    // Normalised, so byte 255 reaches the shader as 1.0 and white leaves the texture's colour
    // unchanged.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(16));

    glViewport(0, 0, kWindowWidth, kWindowHeight);
    glEnable(GL_BLEND);
    // discPixels already multiplied colour by coverage, so the source factor is one; GL_SRC_ALPHA
    // would darken the disc's rim a second time.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 0);

    const int64_t interval = static_cast<int64_t>(1e9f * (1.0f / 60));
    const auto runNanos = static_cast<int64_t>(seconds * 1e9);
    const int64_t start = nowNanos();
    // The first frame therefore comes one interval after start, not at once.
    int64_t lastDue = start;
    long frames = 0;
    while (!glfwWindowShouldClose(window) && !stopRequested) {
        int64_t now = nowNanos();
        // Tested after each wake-up, before drawing: if the time runs out during a sleep, the loop
        // ends without another frame, up to about one interval late.
        if (now - start >= runNanos) break;
        if (now - lastDue < interval) {
            sleepUntil(lastDue + interval);
            // Going round again rechecks the stop flag and the clock, so a sleep cut short by
            // SIGTERM ends the run promptly and any other early wake-up just sleeps again.
            continue;
        }
        // Set to the time found, not to lastDue + interval: a late frame shifts all later ones,
        // and missed frames are not made up in a burst.
        lastDue = now;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                        vertices.data());
        // The null pointer is an offset of 0 into the bound index buffer; both buffers must stay
        // bound throughout the loop.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        glfwSwapBuffers(window);
        glfwPollEvents();
        ++frames;
    }
    // Counts from before the first interval's wait, whereas the engine program measures from its
    // first drawn frame to its last.
    const double elapsed = static_cast<double>(nowNanos() - start) / 1e9;
    std::printf("frames drawn: %ld in %.2f s (%.1f frames per second)\n", frames, elapsed, frames / elapsed);
    std::printf("draw calls per frame: 1\n");

    // GL objects go while their context is still current, before the window that owns it is
    // destroyed.
    glDeleteBuffers(2, buffers);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
