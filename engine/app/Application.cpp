#include "engine/app/Application.h"

#include "engine/2d/Director.h"
#include "engine/2d/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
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
    // Work other threads queue for the main thread ends the wait below.
    Scheduler* scheduler = Director::instance()->getScheduler();
    scheduler->retain();
    scheduler->setMainThreadWakeUp([view]() { view->wakeUp(); });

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
        if (view->windowShouldClose()) break;
        // Nothing to draw or step: sleep in the window system until input,
        // a wake-up or the next timer. The pace still holds afterwards.
        const float idle = Director::instance()->secondsUntilNextFrame();
        if (idle > 0.0f) view->waitEvents(idle);
    }

    scheduler->setMainThreadWakeUp(nullptr);
    scheduler->release();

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
