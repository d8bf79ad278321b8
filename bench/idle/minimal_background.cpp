// The baseline of the idle and start-up benchmarks: the least a GLFW program
// has to do to show the launcher's background. The launcher's borderless
// 1070 x 569 window and context attributes, an OpenGL 2.0 context,
// Resources/background.png read with libpng into one texture, and each frame
// a clear, one full-window textured quad and a swap, paced to 60 frames per
// second like the launcher (a frame starts one interval after the previous
// one was found due; the time in between is slept to an absolute deadline).
// Unlike the launcher, which draws only when its picture changes, it draws
// every frame: the cost of a window that is redrawn all the time.
//
//   bench_idle_minimal_background [PICTURE]
//
// PICTURE defaults to Resources/background.png in the working folder. With
// LORNFELL_REPORT_FIRST_FRAME set it prints the CLOCK_MONOTONIC time right
// after its first swap, in the launcher's words. It runs until SIGTERM or
// its window is closed, then prints its frame rate.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <png.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/MinimalPacing.h"

namespace {

constexpr int kWindowWidth = 1070;
constexpr int kWindowHeight = 569;

// The picture as 8-bit RGBA rows, top row first; false when it cannot be read.
bool readPng(const char* path, std::vector<unsigned char>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Like the launcher's run loop, the pacing starts before the window is
    // made: the first frame is due one interval after this, or at once.
    int64_t lastDue = nowNanos();
    const char* picture = argc > 1 ? argv[1] : "Resources/background.png";
    bool reportFirstFrame = std::getenv("LORNFELL_REPORT_FIRST_FRAME") != nullptr;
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
    GLFWwindow* window =
        glfwCreateWindow(kWindowWidth, kWindowHeight, "minimal background", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    if (glewInit() != GLEW_OK) {
        glfwTerminate();
        return 1;
    }

    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    if (!readPng(picture, pixels, width, height)) {
        std::fprintf(stderr, "cannot read %s\n", picture);
        glfwTerminate();
        return 1;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    pixels.clear();
    pixels.shrink_to_fit();

    glViewport(0, 0, kWindowWidth, kWindowHeight);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 0);

    const int64_t interval = static_cast<int64_t>(1e9f * (1.0f / 60));
    const int64_t start = nowNanos();
    long frames = 0;
    while (!glfwWindowShouldClose(window) && !stopRequested) {
        int64_t now = nowNanos();
        if (now - lastDue < interval) {
            sleepUntil(lastDue + interval);
            continue;
        }
        lastDue = now;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // Texture rows run top first, so v = 0 is the window's top edge.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, 1);
        glTexCoord2f(0, 0);
        glVertex2f(-1, 1);
        glEnd();
        glfwSwapBuffers(window);
        if (reportFirstFrame) {
            reportFirstFrame = false;
            std::printf("first frame presented at %lld\n", static_cast<long long>(nowNanos()));
            std::fflush(stdout);
        }
        glfwPollEvents();
        ++frames;
    }
    const double seconds = static_cast<double>(nowNanos() - start) / 1e9;
    std::printf("minimal background: %ld frames in %.2f s, %.1f frames per second\n", frames, seconds,
                frames / seconds);
    glDeleteTextures(1, &texture);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
