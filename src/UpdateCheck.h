#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/installer/PackageSettings.h"
#include "src/installer/UpdateManifest.h"

namespace engine::network {
class Downloader;
}  // namespace engine::network

// Asks the package host whether a signed update is published: fetches the
// manifest and its signature into memory, at most kMaxBytes each, within a
// time budget, and checks them with the settings' update key (signature,
// format, expiry). The answer comes once, on the main thread, through the
// callable given: the manifest, or none with the reason (offline, the
// budget ran out, an HTTP error, a bad signature, an expired manifest ...).
// Whether its version is worth installing is the caller's question.
//
// Main thread only. Transfers still running when the answer is given (the
// budget ran out) are abandoned with the check.
class UpdateCheck {
public:
    static constexpr int64_t kMaxBytes = 64 * 1024;

    struct Answer {
        std::optional<engine::extension::UpdateManifest> manifest;
        std::string text;    // the manifest as signed, when it verified
        std::string reason;  // why there is none
    };

    UpdateCheck(const engine::extension::PackageSettings& settings, std::function<void(const Answer&)> done);
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    void start(std::chrono::milliseconds budget);

private:
    void onBody(const std::string& which, const std::string& body);
    void finish(Answer answer);
    void onBudgetSpent();

    const engine::extension::PackageSettings settings_;
    std::function<void(const Answer&)> done_;
    std::unique_ptr<engine::network::Downloader> downloader_;
    std::optional<std::string> manifest_;
    std::optional<std::string> signature_;
    bool answered_ = false;
    bool timerScheduled_ = false;
};
