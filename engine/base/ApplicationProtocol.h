#pragma once

#include <string>

namespace engine {

// What the run loop asks of the application: the launch step, the reaction
// to the window being minimised and restored, and a few facts about the
// user's system. The application's release pools die with it.
class ApplicationProtocol {
public:
    // The live application, for the layers below the run loop (the frame
    // driver tells it the frame interval; the window reports minimising).
    // Set by construction, cleared by destruction; null without one.
    static ApplicationProtocol* current();

    virtual ~ApplicationProtocol();

    // Opens the window and starts the first scene; false ends the process
    // with exit code 1.
    virtual bool didFinishLaunching() = 0;
    virtual void didEnterBackground() = 0;
    virtual void willEnterForeground() = 0;
    virtual void setFrameInterval(float seconds) = 0;
    // Chooses the GL context attributes before the window exists.
    virtual void initContextAttributes() {}
    // A LanguageType number (engine/platform/Language.h).
    virtual int getCurrentLanguage() = 0;
    // Two-letter ISO 639 code of the user's language.
    virtual std::string getLanguageCode() = 0;
    virtual int getTargetPlatform() = 0;
    virtual std::string getVersion() = 0;
    virtual bool openUrl(const std::string& url) = 0;

protected:
    ApplicationProtocol();
};

}  // namespace engine
