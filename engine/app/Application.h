#pragma once

#include <cstdint>
#include <string>

#include "engine/base/ApplicationProtocol.h"

namespace engine {

// The desktop run loop. Constructing an application makes it the
// process-wide instance; destroying it clears the instance and destroys the
// release pools. run() paces frames on the performance counter: a frame
// starts no earlier than one interval after the previous frame was found
// due, and the time in between is slept away. When a frame leaves nothing
// to draw or step, the loop sleeps in the window system until input, a
// wake-up from another thread (work queued with runOnMainThread) or the
// next scheduler timer, so a window that does not change costs nothing.
class Application : public ApplicationProtocol {
public:
    static Application* instance();

    Application();
    ~Application() override;

    // Launches, runs frames until the window closes and returns the exit code.
    int run();

    void setFrameInterval(float seconds) override;
    int getCurrentLanguage() override;
    std::string getLanguageCode() override;
    int getTargetPlatform() override { return 0; }
    std::string getVersion() override;
    bool openUrl(const std::string& url) override;

    // The frame interval in counter ticks (0 until set).
    int64_t getFrameIntervalTicks() const { return frameIntervalTicks_; }

private:
    int64_t frameIntervalTicks_ = 0;
    std::string resourceRootPath_;
    std::string startupScriptFilename_;
};

}  // namespace engine
