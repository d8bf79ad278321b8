#include "engine/app/Application.h"

#include "engine/2d/Director.h"
#include "engine/2d/GLView.h"
#include "engine/base/Log.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FramePacing.h"
#include "engine/platform/Language.h"
#include "engine/platform/UrlOpener.h"

namespace engine {

namespace {
Application* sharedApplication = nullptr;
}

Application* Application::instance() {
    return sharedApplication;
}

Application::Application() {
    sharedApplication = this;
}

Application::~Application() {
    if (sharedApplication == this) sharedApplication = nullptr;
}

int Application::run() {
    int64_t lastDue = performanceCounter();

    initContextAttributes();
    if (!didFinishLaunching()) return 1;

    GLView* view = Director::instance()->getGLView();
    if (view == nullptr) {
        log("Application::run: the launch step attached no GL view");
        return 1;
    }
    view->retain();

    while (!view->windowShouldClose()) {
        int64_t now = performanceCounter();
        FrameWait wait = frameWait(lastDue, now, frameIntervalTicks_);
        if (!wait.due) {
            sleepUntilCounter(wait.deadline);
            continue;
        }
        lastDue = now;
        Director::instance()->runFrame();
        view->pollEvents();
    }

    // The user closed the window: the director still runs and tears itself
    // down in one more frame.
    if (view->isContextReady()) {
        Director* director = Director::instance();
        director->end();
        director->runFrame();
    }

    view->release();
    return 0;
}

void Application::setFrameInterval(float seconds) {
    frameIntervalTicks_ = frameIntervalTicks(seconds, performanceFrequency());
}

int Application::getCurrentLanguage() {
    return static_cast<int>(languageFromCode(languageCodeFromLocaleName(userLocaleName())));
}

std::string Application::getLanguageCode() {
    return languageCodeFromLocaleName(userLocaleName());
}

std::string Application::getVersion() {
    return executableVersion();
}

bool Application::openUrl(const std::string& url) {
    return engine::openUrl(url);
}

}  // namespace engine
