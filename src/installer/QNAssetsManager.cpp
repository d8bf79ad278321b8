#include "src/installer/QNAssetsManager.h"

#include <cstdio>
#include <thread>
#include <utility>

#include "engine/2d/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/network/Downloader.h"
#include "engine/platform/FileUtils.h"
#include "src/installer/PackageInstaller.h"

namespace engine::extension {

namespace {

// Forwards the three results to the callables given to create.
class DelegateProtocolImpl : public QNAssetsManagerDelegateProtocol {
public:
    DelegateProtocolImpl(std::function<void(int)> onError, std::function<void(int)> onProgress,
                         std::function<void()> onSuccess)
        : onError_(std::move(onError)),
          onProgress_(std::move(onProgress)),
          onSuccess_(std::move(onSuccess)) {}

    void onError(int code) override {
        if (onError_) onError_(code);
    }
    void onProgress(int percent) override {
        if (onProgress_) onProgress_(percent);
    }
    void onSuccess() override {
        if (onSuccess_) onSuccess_();
    }

private:
    std::function<void(int)> onError_;
    std::function<void(int)> onProgress_;
    std::function<void()> onSuccess_;
};

}  // namespace

QNAssetsManager* QNAssetsManager::create(const char* packageUrl, const char* secondUrl,
                                         const char* storagePath, std::function<void(int)> onError,
                                         std::function<void(int)> onProgress,
                                         std::function<void()> onSuccess) {
    auto* manager = new (std::nothrow) QNAssetsManager(packageUrl, secondUrl, storagePath);
    if (!manager) return nullptr;
    manager->setDelegate(
        new DelegateProtocolImpl(std::move(onError), std::move(onProgress), std::move(onSuccess)), true);
    return manager;
}

QNAssetsManager::QNAssetsManager(const char* packageUrl, const char* /*secondUrl*/, const char* storagePath)
    : storagePath_(storagePath ? storagePath : ""),
      packageUrl_(packageUrl ? packageUrl : ""),
      downloader_(std::make_unique<network::Downloader>()),
      expectedDigest_(PackageSettings::expectedDigest()) {
    if (!storagePath_.empty() && storagePath_.back() != '/') storagePath_ += '/';

    downloader_->errorHandler = [this](const network::DownloadTask&, int errorCode, int,
                                       const std::string& errorText) {
        onDownloadError(errorCode, errorText);
    };
    downloader_->progressHandler = [this](const network::DownloadTask&, int64_t, int64_t totalBytesReceived,
                                          int64_t totalBytesExpected) {
        onDownloadProgress(totalBytesReceived, totalBytesExpected);
    };
    // Runs on the main thread, so the extraction always starts from there.
    downloader_->fileDoneHandler = [this](const network::DownloadTask&) { startExtraction(); };
}

QNAssetsManager::~QNAssetsManager() {
    if (ownsDelegate_) delete delegate_;
    delegate_ = nullptr;
    downloader_.reset();
}

void QNAssetsManager::setDelegate(QNAssetsManagerDelegateProtocol* delegate, bool ownsDelegate) {
    if (ownsDelegate_ && delegate_ != delegate) delete delegate_;
    delegate_ = delegate;
    ownsDelegate_ = ownsDelegate;
}

bool QNAssetsManager::startDownload() {
    downloader_->createFileTask(packageUrl_, storagePath_ + kArchiveName, "");
    return true;
}

void QNAssetsManager::startExtraction() {
    // The outcome comes back through the scheduler's main-thread queue; the
    // reference taken here keeps the manager alive until it has been handled
    // there, whoever else lets go of it meanwhile.
    Scheduler* scheduler = Director::instance()->getScheduler();
    retain();
    std::optional<Sha256Digest> expected = expectedDigest_;
    std::thread([this, scheduler, expected]() {
        ExtractionOutcome outcome = verifyAndExtract(expected);
        scheduler->runOnMainThread([this, outcome]() {
            finishExtraction(outcome);
            release();
        });
    }).detach();
}

bool QNAssetsManager::extractPackage() {
    return extension::extractPackage(storagePath_);
}

QNAssetsManager::ExtractionOutcome QNAssetsManager::verifyAndExtract(
    const std::optional<Sha256Digest>& expected) {
    ExtractionOutcome outcome;
    if (!expected) {
        outcome.reason = "the expected package digest is not 64 hexadecimal digits; " + storagePath_ +
                         kArchiveName + " is not extracted";
        outcome.final = true;
        return outcome;
    }
    PackageInstaller installer(storagePath_);
    const PackageInstaller::Outcome result = installer.install(*expected);
    outcome.extracted = result == PackageInstaller::Outcome::Installed;
    outcome.reason = installer.reason();
    // The digest proved this is the configured package: fetching it again
    // would bring the same archive without the game in it.
    outcome.final = result == PackageInstaller::Outcome::LacksGame;
    return outcome;
}

void QNAssetsManager::finishExtraction(const ExtractionOutcome& outcome) {
    if (outcome.extracted) {
        std::remove(FileUtils::instance()->toOpenablePath(storagePath_ + kArchiveName).c_str());
        if (delegate_) delegate_->onSuccess();
    } else {
        reportError(QNAssetsManagerDelegateProtocol::kErrorPackage, outcome.reason, outcome.final);
    }
}

int QNAssetsManager::progressPercent(int64_t totalBytesReceived, int64_t totalBytesExpected) {
    if (totalBytesExpected == 0) return 0;
    // A length the server did not give is no percentage at all; one that the
    // body outgrows shows as full, never above.
    if (totalBytesExpected < 0) return kUnknownPercent;
    if (totalBytesReceived <= 0) return 0;
    if (totalBytesReceived >= totalBytesExpected) return 100;
    return static_cast<int>(totalBytesReceived * 100 / totalBytesExpected);
}

void QNAssetsManager::onDownloadProgress(int64_t totalBytesReceived, int64_t totalBytesExpected) {
    if (delegate_) delegate_->onProgress(progressPercent(totalBytesReceived, totalBytesExpected));
}

void QNAssetsManager::onDownloadError(int errorCode, const std::string& reason) {
    reportError(errorCode == network::DownloadTask::ErrorFileOperation
                    ? QNAssetsManagerDelegateProtocol::kErrorFileOperation
                    : QNAssetsManagerDelegateProtocol::kErrorDownload,
                reason, false);
}

void QNAssetsManager::reportError(int code, std::string reason, bool final) {
    lastFailureReason_ = std::move(reason);
    lastFailureIsFinal_ = final;
    if (delegate_) delegate_->onError(code);
}

}  // namespace engine::extension
