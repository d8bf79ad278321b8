/*
 * Runs two downloads against a timer and turns whatever settles the matter first (both bodies, an
 * error, the end of the budget) into one answer. start() arms the timer and then creates the two
 * tasks, and onBody() collects the bodies and has them verified once both are there. Every outcome
 * passes through finish(), where answered_ lets only the first one reach the callback.
 */
#include "src/UpdateCheck.h"

#include <chrono>
#include <utility>

#include "engine/2d/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/Downloader.h"

namespace {

constexpr const char* kManifestId = "manifest";
constexpr const char* kSignatureId = "signature";
constexpr const char* kBudgetKey = "update_check_budget";

}  // namespace

UpdateCheck::UpdateCheck(const engine::extension::PackageSettings& settings,
                         std::function<void(const Answer&)> done)
    : settings_(settings), done_(std::move(done)) {}

UpdateCheck::~UpdateCheck() {
    // The scheduled function captures this, so it must not outlive the object.
    if (timerScheduled_) engine::Director::instance()->getScheduler()->unschedule(kBudgetKey, this);
}

void UpdateCheck::start(std::chrono::milliseconds budget) {
    // Here the callback runs before start() returns, with neither a timer nor a downloader made.
    if (!settings_.updateKey() || settings_.manifestUrl().empty()) {
        finish({std::nullopt, {}, "no update key or no package host"});
        return;
    }
    engine::network::DownloaderSettings downloaderSettings;
    downloaderSettings.maxDataBytes = kMaxBytes;
    // The budget bounds the whole check; a connection that takes longer is
    // not waited for.
    downloaderSettings.connectTimeoutSeconds =
        static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(budget).count()) + 1;
    downloader_ = std::make_unique<engine::network::Downloader>(downloaderSettings);
    downloader_->dataDoneHandler = [this](const engine::network::DownloadTask& task,
                                          std::vector<unsigned char>& data) {
        onBody(task.identifier, std::string(data.begin(), data.end()));
    };
    downloader_->errorHandler = [this](const engine::network::DownloadTask&, int, int,
                                       const std::string& text) {
        finish({std::nullopt, {}, text});
    };
    engine::Director::instance()->getScheduler()->schedule([this](float) { onBudgetSpent(); }, this, 0, 0,
                                                           static_cast<float>(budget.count()) / 1000.0f,
                                                           false, kBudgetKey);
    // Set before the tasks exist, so a finish() reached from their handlers finds the timer to
    // cancel.
    timerScheduled_ = true;
    downloader_->createDataTask(settings_.manifestUrl(), kManifestId);
    downloader_->createDataTask(settings_.signatureUrl(), kSignatureId);
}

void UpdateCheck::onBody(const std::string& which, const std::string& body) {
    (which == kManifestId ? manifest_ : signature_) = body;
    // The bodies may come in either order; the second one to arrive goes on.
    if (!manifest_ || !signature_) return;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    Answer answer;
    // The key can be dereferenced because start() creates tasks only when there is one, and
    // settings_ is const.
    answer.manifest = engine::extension::verifiedManifest(*manifest_, *signature_, *settings_.updateKey(),
                                                          now, &answer.reason);
    if (answer.manifest) answer.text = *manifest_;
    finish(std::move(answer));
}

void UpdateCheck::onBudgetSpent() {
    // Cleared first, so that finish() does not unschedule the timer that is firing now.
    timerScheduled_ = false;
    finish({std::nullopt, {}, "no answer from the package host within the time allowed"});
    // Outside the downloader's own callbacks: its transfers can go now.
    downloader_.reset();
}

void UpdateCheck::finish(Answer answer) {
    // Results after the first are dropped, such as the second task failing after the first. The
    // downloader is left alone here, since this may be running inside one of its handlers.
    if (answered_) return;
    answered_ = true;
    if (timerScheduled_) {
        engine::Director::instance()->getScheduler()->unschedule(kBudgetKey, this);
        timerScheduled_ = false;
    }
    if (done_) done_(answer);
}
