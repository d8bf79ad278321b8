/*
 * Validates requests, wraps each in a shared DownloadTask and leaves the transfer to the
 * DownloaderCURL behind impl_. Two callbacks installed by the constructor bring progress and
 * results back to the public handlers. These are looked up at each event, so they may be assigned
 * after construction.
 */
#include "engine/network/Downloader.h"

#include "engine/network/DownloaderCURL.h"

namespace engine {
namespace network {

Downloader::Downloader() : Downloader(DownloaderSettings()) {}

Downloader::Downloader(const DownloaderSettings& settings)
    : impl_(std::make_unique<DownloaderCURL>(settings)) {
    // Runs with the task's lock held. The unused last parameter could drain the buffer early;
    // leaving it alone keeps an in-memory body whole for dataDoneHandler.
    impl_->onTaskProgress = [this](const DownloadTask& task, int64_t bytesReceived,
                                   int64_t totalBytesReceived, int64_t totalBytesExpected,
                                   IDownloaderImpl::TransferDataToBuffer&) {
        if (progressHandler) progressHandler(task, bytesReceived, totalBytesReceived, totalBytesExpected);
    };
    impl_->onTaskFinish = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                                 const std::string& errorText, std::vector<unsigned char>& data) {
        // The error test comes first, so a failed task never reaches a done handler, whatever its
        // kind.
        if (errorCode != DownloadTask::ErrorNone) {
            if (errorHandler) errorHandler(task, errorCode, errorCodeInternal, errorText);
        } else if (!task.storagePath.empty()) {
            if (fileDoneHandler) fileDoneHandler(task);
        } else if (dataDoneHandler) {
            dataDoneHandler(task, data);
        }
    };
}

Downloader::~Downloader() = default;

std::shared_ptr<const DownloadTask> Downloader::createFileTask(const std::string& url,
                                                               const std::string& storagePath,
                                                               const std::string& identifier) {
    auto task = std::make_shared<DownloadTask>(url, storagePath, identifier);
    if (!url.empty() && !storagePath.empty()) {
        // A file that cannot be prepared still yields a task here; its error arrives with a later
        // tick.
        task->platformTask = impl_->createPlatformTask(task);
        return task;
    }
    if (errorHandler) {
        // The rejected task dies when this function returns, so the handler must not keep the
        // reference.
        errorHandler(*task, DownloadTask::ErrorInvalidRequest, 0, "URL or storage path is empty.");
    }
    return nullptr;
}

std::shared_ptr<const DownloadTask> Downloader::createDataTask(const std::string& url,
                                                               const std::string& identifier) {
    // The empty storage path is what marks the task as in-memory, both when it is prepared and
    // when its result is delivered.
    auto task = std::make_shared<DownloadTask>(url, "", identifier);
    if (!url.empty()) {
        task->platformTask = impl_->createPlatformTask(task);
        return task;
    }
    if (errorHandler) errorHandler(*task, DownloadTask::ErrorInvalidRequest, 0, "URL is empty.");
    return nullptr;
}

}  // namespace network
}  // namespace engine
