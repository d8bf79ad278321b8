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

    downloader_->errorHandler = [this](const network::DownloadTask&, int errorCode, int, const std::string&) {
        onDownloadError(errorCode);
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
        bool extracted = verifyAndExtract(expected);
        scheduler->runOnMainThread([this, extracted]() {
            finishExtraction(extracted);
            release();
        });
    }).detach();
}

bool QNAssetsManager::extractPackage() {
    return extension::extractPackage(storagePath_);
}

bool QNAssetsManager::verifyAndExtract(const std::optional<Sha256Digest>& expected) {
    std::string archive = storagePath_ + kArchiveName;
    if (!expected) {
        log("QNAssetsManager: the expected package digest \"%s\" is not 64 hexadecimal digits; %s is not "
            "extracted",
            PackageSettings::expectedDigestText().c_str(), archive.c_str());
        return false;
    }
    PackageInstaller installer(storagePath_);
    if (installer.install(*expected) == PackageInstaller::Outcome::Installed) return true;
    log("QNAssetsManager: %s", installer.reason().c_str());
    return false;
}

void QNAssetsManager::finishExtraction(bool extracted) {
    if (extracted) {
        std::remove(FileUtils::instance()->toOpenablePath(storagePath_ + kArchiveName).c_str());
        if (delegate_) delegate_->onSuccess();
    } else if (delegate_) {
        delegate_->onError(3);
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

void QNAssetsManager::onDownloadError(int errorCode) {
    if (delegate_) delegate_->onError(errorCode == network::DownloadTask::ErrorFileOperation ? 0 : 1);
}

}  // namespace engine::extension
