#include "src/installer/QNAssetsManager.h"

#include <cstdio>
#include <thread>
#include <utility>

#include "engine/2d/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/network/Downloader.h"
#include "engine/platform/FileUtils.h"
#include "src/installer/InstalledVersion.h"
#include "src/installer/PackageInstaller.h"
#include "src/installer/PackageStream.h"
#include "src/installer/PendingUpdate.h"
#include "src/utils/IQNFileUtil.h"

namespace engine::extension {

namespace {

constexpr int64_t kMiB = 1 << 20;

// The downloader's settings with the disk-space question added and the
// low-speed time of the package settings; everything else stays at the
// defaults.
network::DownloaderSettings downloaderSettings(const PackageSettings& packageSettings,
                                               const std::string& storagePath,
                                               const std::shared_ptr<QNAssetsManager::StreamSlot>& slot) {
    network::DownloaderSettings settings;
    settings.lowSpeedWindowMs = static_cast<int>(packageSettings.lowSpeedTime().count());
    settings.admitBody = [storagePath](const std::string&, int64_t expectedLength, int64_t bytesOnDisk) {
        // Worker thread: the file utility's disk query keeps no state.
        int64_t freeBytes =
            storagePath.empty() ? -1 : IQNFileUtil::sharedFileUtil()->freeDiskSpace(storagePath);
        return QNAssetsManager::spaceShortfall(expectedLength, bytesOnDisk, freeBytes);
    };
    settings.observeBody = [storagePath, slot](
                               const std::string& tempFileName, int64_t,
                               int64_t bytesOnDisk) -> std::shared_ptr<network::BodyObserver> {
        // Worker thread. The stream of an earlier attempt is stopped and
        // joined before the new one clears the staging it may still write.
        std::shared_ptr<PackageStream> earlier;
        {
            std::lock_guard<std::mutex> lock(slot->mutex);
            if (slot->closed) return nullptr;
            earlier = std::move(slot->current);
        }
        if (earlier) earlier->stop();
        earlier.reset();
        std::shared_ptr<PackageStream> stream = PackageStream::start(storagePath, tempFileName, bytesOnDisk);
        std::lock_guard<std::mutex> lock(slot->mutex);
        if (slot->closed) return nullptr;  // the stream stops with its last reference
        slot->current = stream;
        return stream;
    };
    return settings;
}

// Forwards the results to the callables given to create.
class DelegateProtocolImpl : public QNAssetsManagerDelegateProtocol {
public:
    DelegateProtocolImpl(std::function<void(FailureCode)> onError, std::function<void(int)> onProgress,
                         std::function<void()> onSuccess, std::function<void()> onDownloaded,
                         std::function<void(int64_t, int64_t)> onBytes)
        : onError_(std::move(onError)),
          onProgress_(std::move(onProgress)),
          onSuccess_(std::move(onSuccess)),
          onDownloaded_(std::move(onDownloaded)),
          onBytes_(std::move(onBytes)) {}

    void onError(FailureCode code) override {
        if (onError_) onError_(code);
    }
    void onProgress(int percent) override {
        if (onProgress_) onProgress_(percent);
    }
    void onSuccess() override {
        if (onSuccess_) onSuccess_();
    }
    void onDownloaded() override {
        if (onDownloaded_) onDownloaded_();
    }
    void onBytes(int64_t received, int64_t expected) override {
        if (onBytes_) onBytes_(received, expected);
    }

private:
    std::function<void(FailureCode)> onError_;
    std::function<void(int)> onProgress_;
    std::function<void()> onSuccess_;
    std::function<void()> onDownloaded_;
    std::function<void(int64_t, int64_t)> onBytes_;
};

}  // namespace

QNAssetsManager* QNAssetsManager::create(const PackageSettings& settings, const std::string& storagePath,
                                         std::function<void(FailureCode)> onError,
                                         std::function<void(int)> onProgress, std::function<void()> onSuccess,
                                         std::function<void()> onDownloaded,
                                         std::function<void(int64_t, int64_t)> onBytes) {
    auto* manager = new (std::nothrow) QNAssetsManager(settings, storagePath);
    if (!manager) return nullptr;
    manager->setDelegate(
        new DelegateProtocolImpl(std::move(onError), std::move(onProgress), std::move(onSuccess),
                                 std::move(onDownloaded), std::move(onBytes)),
        true);
    return manager;
}

QNAssetsManager::QNAssetsManager(const PackageSettings& settings, const std::string& storagePath)
    : storagePath_(storagePath),
      packageUrl_(settings.packageUrl()),
      downloader_(std::make_unique<network::Downloader>(downloaderSettings(
          settings, !storagePath.empty() && storagePath.back() != '/' ? storagePath + '/' : storagePath,
          streamSlot_))),
      expectedDigest_(settings.expectedDigest()) {
    if (!storagePath_.empty() && storagePath_.back() != '/') storagePath_ += '/';

    downloader_->errorHandler = [this](const network::DownloadTask& task, int errorCode, int,
                                       const std::string& errorText) {
        bytesThisAttempt_ = task.bytesReceivedThisAttempt();
        download_.reset();
        onDownloadError(errorCode, errorText);
    };
    downloader_->progressHandler = [this](const network::DownloadTask&, int64_t, int64_t totalBytesReceived,
                                          int64_t totalBytesExpected) {
        onDownloadProgress(totalBytesReceived, totalBytesExpected);
    };
    // Runs on the main thread, so the extraction always starts from there.
    downloader_->fileDoneHandler = [this](const network::DownloadTask&) {
        download_.reset();
        if (delegate_) delegate_->onDownloaded();
        startExtraction();
    };
}

QNAssetsManager::~QNAssetsManager() {
    if (ownsDelegate_) delete delegate_;
    delegate_ = nullptr;
    downloader_.reset();
    std::shared_ptr<PackageStream> stream;
    {
        std::lock_guard<std::mutex> lock(streamSlot_->mutex);
        streamSlot_->closed = true;
        stream = std::move(streamSlot_->current);
    }
    if (stream) stream->stop();
}

void QNAssetsManager::setDelegate(QNAssetsManagerDelegateProtocol* delegate, bool ownsDelegate) {
    if (ownsDelegate_ && delegate_ != delegate) delete delegate_;
    delegate_ = delegate;
    ownsDelegate_ = ownsDelegate;
}

QNAssetsManager::DownloadStart QNAssetsManager::startDownload() {
    // A second task on the same file would only fail on its claim to it.
    if (download_) return DownloadStart::AlreadyRunning;
    if (packageUrl_.empty()) return DownloadStart::NoUrl;
    if (storagePath_.empty()) return DownloadStart::NoStoragePath;
    download_ = downloader_->createFileTask(packageUrl_, storagePath_ + kArchiveName, "");
    return DownloadStart::Started;
}

void QNAssetsManager::startExtraction() {
    // The outcome comes back through the scheduler's main-thread queue; the
    // reference taken here keeps the manager alive until it has been handled
    // there, whoever else lets go of it meanwhile.
    Scheduler* scheduler = Director::instance()->getScheduler();
    retain();
    std::optional<Sha256Digest> expected = expectedDigest_;
    // What the download just finished made; an extraction without a
    // download (an archive found in the folder, a retry) takes none.
    std::shared_ptr<PackageStream> stream;
    {
        std::lock_guard<std::mutex> lock(streamSlot_->mutex);
        stream = std::move(streamSlot_->current);
    }
    const uint64_t version = packageVersion_;
    std::thread([this, scheduler, expected, stream, version]() {
        ExtractionOutcome outcome = verifyAndExtract(expected, stream, version);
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
    const std::optional<Sha256Digest>& expected, const std::shared_ptr<PackageStream>& stream,
    uint64_t version) {
    ExtractionOutcome outcome;
    std::optional<StreamedPackage> streamed;
    if (stream) streamed = stream->finish();
    if (!expected) {
        outcome.reason = "the expected package digest is not 64 hexadecimal digits; " + storagePath_ +
                         kArchiveName + " is not extracted";
        outcome.final = true;
        return outcome;
    }
    PackageInstaller installer(storagePath_);
    const PackageInstaller::Outcome result = installer.install(*expected, streamed ? &*streamed : nullptr);
    if (streamed && result == PackageInstaller::Outcome::Installed) {
        if (installer.note().empty()) {
            log("Package: %zu members of %s%s were extracted while it downloaded", streamed->members.size(),
                storagePath_.c_str(), kArchiveName);
        } else {
            log("Package: the extraction during the download is not used (%s); %s%s is extracted again",
                installer.note().c_str(), storagePath_.c_str(), kArchiveName);
        }
    }
    outcome.extracted = result == PackageInstaller::Outcome::Installed;
    if (outcome.extracted && version > 0) {
        // The record is what keeps the next start from taking the same
        // update again: a failure to write it is said, the game is in place.
        std::string why;
        if (!writeInstalledVersion(storagePath_, InstalledVersion{version, *expected}, &why) ||
            !removePendingUpdate(storagePath_, &why)) {
            log("Package: version %llu is installed, but recording it failed: %s",
                static_cast<unsigned long long>(version), why.c_str());
        }
    }
    outcome.reason = installer.reason();
    outcome.final = PackageInstaller::isFinal(result);
    // Only an archive that is not the configured package (or no archive at
    // all) is fetched again; one that matched is kept until it is installed.
    outcome.keepsPackage =
        result != PackageInstaller::Outcome::NotVerified && result != PackageInstaller::Outcome::NoArchive;
    return outcome;
}

void QNAssetsManager::finishExtraction(const ExtractionOutcome& outcome) {
    if (outcome.extracted) {
        FileUtils::instance()->removeFile(storagePath_ + kArchiveName);
        if (delegate_) delegate_->onSuccess();
    } else {
        reportError(FailureCode::Package, outcome.reason, outcome.final, outcome.keepsPackage);
    }
}

void QNAssetsManager::usePackage(const std::string& url, const Sha256Digest& digest, uint64_t version) {
    packageUrl_ = url;
    expectedDigest_ = digest;
    packageVersion_ = version;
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

std::string QNAssetsManager::spaceShortfall(int64_t expectedLength, int64_t bytesOnDisk, int64_t freeBytes) {
    if (expectedLength <= 0 || freeBytes < 0) return {};
    const int64_t rest = expectedLength > bytesOnDisk ? expectedLength - bytesOnDisk : 0;
    const int64_t need = rest + expectedLength;
    if (need <= freeBytes) return {};
    auto mib = [](int64_t bytes) { return std::to_string(bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0)); };
    return "not enough disk space for the package: need at least " + mib(need) + " MiB (" + mib(rest) +
           " MiB to download, " + mib(expectedLength) + " MiB to extract), have " +
           std::to_string(freeBytes / kMiB) + " MiB";
}

void QNAssetsManager::onDownloadProgress(int64_t totalBytesReceived, int64_t totalBytesExpected) {
    expectedBytes_ = totalBytesExpected;
    if (delegate_) delegate_->onBytes(totalBytesReceived, totalBytesExpected);
    if (delegate_) delegate_->onProgress(progressPercent(totalBytesReceived, totalBytesExpected));
}

void QNAssetsManager::onDownloadError(int errorCode, const std::string& reason) {
    // A disk that cannot hold the package is a file-operation failure, and
    // final: nothing downloads until the user makes room.
    const bool refused = errorCode == network::DownloadTask::ErrorRefused;
    reportError(errorCode == network::DownloadTask::ErrorFileOperation || refused ? FailureCode::FileOperation
                                                                                  : FailureCode::Download,
                reason, refused, false);
}

void QNAssetsManager::reportError(FailureCode code, std::string reason, bool final, bool keepsPackage) {
    lastFailureReason_ = std::move(reason);
    lastFailureIsFinal_ = final;
    lastFailureKeepsPackage_ = keepsPackage;
    if (delegate_) delegate_->onError(code);
}

}  // namespace engine::extension
