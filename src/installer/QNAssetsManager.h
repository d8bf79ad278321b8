#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/2d/Node.h"
#include "src/installer/PackageSettings.h"
#include "src/installer/QNAssetsManagerDelegateProtocol.h"

namespace engine {
class Scheduler;
namespace network {
class Downloader;
class DownloadTask;
}  // namespace network
}  // namespace engine

namespace engine::extension {

class PackageStream;
struct StreamedPackage;

// Brings the game package onto the disk: downloads it to "lorn.zip" in the
// storage folder (through "lorn.zip.tmp", resumed when possible), checks its
// SHA-256 digest against the expected package digest, unpacks it into the
// same folder on a detached thread and deletes the archive afterwards. The
// digest and the extraction run while the body arrives (PackageStream); the
// install after the download takes what they made once it proves sound.
// Results reach the delegate on the main thread.
//
// Created with one reference that `create` does not hand to a release pool:
// the owner keeps it. Main thread only, except the extraction thread, which
// reads the storage path and the digest it was given when it started.
class QNAssetsManager : public Node {
public:
    static constexpr const char* kArchiveName = "lorn.zip";

    // What startDownload did.
    enum class DownloadStart {
        Started,         // the download runs; its result comes through the delegate
        AlreadyRunning,  // one started earlier still runs; nothing new was started
        NoUrl,           // the settings give no package URL (see packageHostProblem)
        NoStoragePath,   // there is no folder to download into
    };

    // The package URL, the digest the archive must have and the downloader's
    // low-speed time come from `settings`. An empty storage path stays empty.
    // The callables receive the delegate's results of the same names.
    static QNAssetsManager* create(const PackageSettings& settings, const std::string& storagePath,
                                   std::function<void(FailureCode)> onError,
                                   std::function<void(int)> onProgress, std::function<void()> onSuccess,
                                   std::function<void()> onDownloaded = {},
                                   std::function<void(int64_t, int64_t)> onBytes = {});

    QNAssetsManager(const PackageSettings& settings, const std::string& storagePath);
    ~QNAssetsManager() override;

    // Starts the download of the package URL into storage path + "lorn.zip"
    // unless one runs already. Only a Started download reports through the
    // delegate; the other answers report nothing.
    DownloadStart startDownload();

    // Verifies and unpacks storage path + "lorn.zip" on a detached thread;
    // returns at once.
    void startExtraction();

    // The unpacking itself (extraction thread): storage path + "lorn.zip" into
    // the storage path.
    bool extractPackage();

    // The manager deletes the delegate in its destructor when it owns it.
    void setDelegate(QNAssetsManagerDelegateProtocol* delegate, bool ownsDelegate);
    QNAssetsManagerDelegateProtocol* getDelegate() const { return delegate_; }

    // Why the last reported failure happened: what failed, on what, and why.
    const std::string& lastFailureReason() const { return lastFailureReason_; }
    // Whether trying again in this run cannot help: the package proved to be
    // the configured one and still cannot be installed (damaged, without the
    // game, rolled back), the install folder cannot take it (a conflict, a
    // mount, permissions, too little space or inodes), or the disk cannot
    // hold the download and its extraction.
    bool lastFailureIsFinal() const { return lastFailureIsFinal_; }
    // Whether the last failure happened in the install folder while
    // "lorn.zip" matched its digest: the archive is kept, and a retry
    // extracts it again instead of downloading.
    bool lastFailureKeepsPackage() const { return lastFailureKeepsPackage_; }
    // Bytes of the body that the last failed download brought in its own
    // attempt (what it resumed from not counted), and the package's length
    // (-1 while unknown).
    int64_t bytesReceivedThisAttempt() const { return bytesThisAttempt_; }
    int64_t expectedBytes() const { return expectedBytes_; }

    // The answer to the downloader's question before a body comes: empty
    // when the folder's disk can hold the rest of the download and the
    // package's extraction (at least as large as the package), else why not.
    // freeBytes < 0: unknown, and then the body is let through.
    static std::string spaceShortfall(int64_t expectedLength, int64_t bytesOnDisk, int64_t freeBytes);

    const std::string& getStoragePath() const { return storagePath_; }
    const std::string& getPackageUrl() const { return packageUrl_; }

    // The digest the archive must have; taken from the settings at
    // construction.
    void setExpectedDigest(std::optional<Sha256Digest> digest) { expectedDigest_ = digest; }

    // From now on: the package of an accepted update manifest, its URL and
    // digest in place of the settings'; once it is installed, version is
    // recorded beside the game (".lornfell-installed") and the pending
    // update record is removed.
    void usePackage(const std::string& url, const Sha256Digest& digest, uint64_t version);

    // The stream of the download attempt running or last run (PackageStream).
    // Shared with the downloader's settings, whose worker may outlive the
    // manager.
    struct StreamSlot {
        std::mutex mutex;
        std::shared_ptr<PackageStream> current;  // guarded by mutex
        bool closed = false;                     // the manager is gone; guarded by mutex
    };

    // What a progress report carries while the server has not said how long
    // the package is.
    static constexpr int kUnknownPercent = -1;
    // Percentage rule of the progress reports: received x 100 / expected in
    // 64-bit arithmetic, truncated toward zero, kept within 0 to 100; 0 when
    // nothing is expected, kUnknownPercent when the length is unknown.
    static int progressPercent(int64_t totalBytesReceived, int64_t totalBytesExpected);

private:
    struct ExtractionOutcome {
        bool extracted = false;
        bool final = false;         // retrying cannot help
        bool keepsPackage = false;  // the archive matched and stays
        std::string reason;
    };

    void onDownloadProgress(int64_t totalBytesReceived, int64_t totalBytesExpected);
    void onDownloadError(int errorCode, const std::string& reason);
    void reportError(FailureCode code, std::string reason, bool final, bool keepsPackage);
    // Runs on the main thread with the extraction's outcome.
    void finishExtraction(const ExtractionOutcome& outcome);
    // Extraction thread: digest check, then unpacking. Reads only the storage
    // path, which never changes after construction.
    ExtractionOutcome verifyAndExtract(const std::optional<Sha256Digest>& expected,
                                       const std::shared_ptr<PackageStream>& stream, uint64_t version);

    std::string storagePath_;
    std::string packageUrl_;
    // Declared before the downloader, whose settings share it.
    std::shared_ptr<StreamSlot> streamSlot_ = std::make_shared<StreamSlot>();
    std::unique_ptr<network::Downloader> downloader_;
    // The running download's task, held from its start to its result.
    std::shared_ptr<const network::DownloadTask> download_;
    QNAssetsManagerDelegateProtocol* delegate_ = nullptr;
    bool ownsDelegate_ = false;
    std::optional<Sha256Digest> expectedDigest_;
    // The manifest version of the package in use; 0: the settings' package.
    uint64_t packageVersion_ = 0;
    std::string lastFailureReason_;
    bool lastFailureIsFinal_ = false;
    bool lastFailureKeepsPackage_ = false;
    int64_t bytesThisAttempt_ = 0;
    int64_t expectedBytes_ = -1;
};

}  // namespace engine::extension
