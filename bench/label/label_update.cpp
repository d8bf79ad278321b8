// Changes a visible TrueType label's text ("正在下载:%d%%") every other frame
// of a real window and reports what one change costs: the text set, then the
// next frame's layout, command submission and GL work on the main thread.
// Frames with and without a change alternate, and the per-update cost is the
// difference of their means, so the frame's fixed cost (clear, swap) drops
// out. Also reports the first frame of a string whose glyphs are not yet in
// the atlas. Main-thread CPU time (CLOCK_THREAD_CPUTIME_ID) is measured, so
// waiting for the display does not count.
//   bench_label_update <font file> [frames]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/2d/Director.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"

using namespace engine;

namespace {

double threadMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

std::string statusText(int percent) {
    char text[64];
    std::snprintf(text, sizeof text, "正在下载:%d%%", percent);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <font file> [frames]\n", argv[0]);
        return 2;
    }
    const std::string font = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : 4000;

    Director* director = Director::instance();
    GLViewImpl* view = GLViewImpl::createWindowed("Lornfell label benchmark", Rect(0, 0, 1070, 569), 1.0f, false);
    if (view == nullptr) return 1;
    director->setGLView(view);

    Scene* scene = Scene::create();
    Label* label = Label::createFromTtf(statusText(0), font, 14);
    if (label == nullptr) {
        std::fprintf(stderr, "cannot make a label with %s\n", font.c_str());
        return 1;
    }
    label->setPosition(Vec2(535, 60));
    scene->addChild(label);
    director->startWithScene(scene);
    director->runFrame();
    ReleasePoolStack::instance()->getCurrentPool()->clear();

    // A string with glyphs the atlas has not seen: its first frame
    // rasterises them.
    double start = threadMicros();
    label->setString("安装完成");
    director->runFrame();
    const double newGlyphsFrame = threadMicros() - start;
    start = threadMicros();
    director->runFrame();
    const double steadyAfter = threadMicros() - start;

    // Warm-up: every status text once, so the digits and '%' are in the atlas.
    for (int percent = 0; percent <= 100; ++percent) {
        label->setString(statusText(percent));
        director->runFrame();
    }

    double changedTotal = 0, unchangedTotal = 0, setStringTotal = 0;
    int percent = 0;
    for (int i = 0; i < frames; ++i) {
        start = threadMicros();
        director->runFrame();
        unchangedTotal += threadMicros() - start;

        percent = (percent + 7) % 101;
        start = threadMicros();
        label->setString(statusText(percent));
        const double afterSet = threadMicros();
        director->runFrame();
        const double end = threadMicros();
        setStringTotal += afterSet - start;
        changedTotal += end - start;
    }
    const double perUpdate = (changedTotal - unchangedTotal) / frames;
    std::printf("frames measured:                    %d with a change, %d without\n", frames, frames);
    std::printf("frame without a change:             %.1f us\n", unchangedTotal / frames);
    std::printf("frame with a change:                %.1f us\n", changedTotal / frames);
    std::printf("setString alone:                    %.1f us\n", setStringTotal / frames);
    std::printf("per update (setString + layout + draw): %.1f us (goal < 50 us)\n", perUpdate);
    std::printf("first frame with 4 new glyphs:      %.1f us (a steady frame: %.1f us)\n", newGlyphsFrame, steadyAfter);

    director->end();
    director->runFrame();
    ReleasePoolStack::instance()->getCurrentPool()->clear();
    return 0;
}
