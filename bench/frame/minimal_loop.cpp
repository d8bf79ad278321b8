// The baseline of the frame benchmark: a borderless 1070 x 569 window with
// the launcher's context attributes that clears and presents at 60 frames
// per second, paced like the launcher (a frame starts one interval after the
// previous one was found due; the time in between is slept precisely). It
// prints its frame rate when it receives SIGTERM or its window is closed.
#include <GLFW/glfw3.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "bench/MinimalPacing.h"

int main() {
    std::signal(SIGTERM, onTerminate);
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    glfwWindowHint(GLFW_SAMPLES, 0);
    GLFWwindow* window = glfwCreateWindow(1070, 569, "minimal loop", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);

    const int64_t interval = static_cast<int64_t>(1e9f * (1.0f / 60));
    const int64_t start = nowNanos();
    int64_t lastDue = start;
    long frames = 0;
    while (!glfwWindowShouldClose(window) && !stopRequested) {
        int64_t now = nowNanos();
        if (now - lastDue < interval) {
            sleepUntil(lastDue + interval);
            continue;
        }
        lastDue = now;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
        ++frames;
    }
    double seconds = static_cast<double>(nowNanos() - start) / 1e9;
    std::printf("minimal loop: %ld frames in %.2f s, %.1f frames per second\n", frames, seconds,
                frames / seconds);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
