#include "engine/network/DownloaderCURL.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/base/MainThreadScheduler.h"
#include "engine/base/Scheduler.h"
#include "engine/network/DownloadTask.h"
#include "engine/network/DownloadTaskCURL.h"
#include "engine/network/DownloaderCURLImpl.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace network {

namespace {
constexpr float kTickInterval = 0.1f;
}

DownloaderCURL::DownloaderCURL(const DownloaderSettings& settings) : impl_(std::make_shared<Impl>(settings)) {
    char key[64];
    std::snprintf(key, sizeof key, "DownloaderCURL(%p)", static_cast<void*>(this));
    schedulerKey_ = key;

    // Hands an in-memory task's received bytes to the caller; valid only inside
    // onTaskProgress, which runs with that task's lock held.
    transferDataToBuffer_ = [this](void* destination, int64_t length) -> int64_t {
        if (!currentCoTask_ || length <= 0) return 0;
        std::vector<unsigned char>& bytes = currentCoTask_->buffer;
        const auto count =
            static_cast<std::size_t>(std::min<int64_t>(length, static_cast<int64_t>(bytes.size())));
        std::memcpy(destination, bytes.data(), count);
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        return static_cast<int64_t>(count);
    };

    // Results reach the main thread through the frame driver's scheduler.
    // Without one nothing would ever be delivered; say so once.
    scheduler_ = mainThreadScheduler();
    if (scheduler_ == nullptr) {
        log("Downloader: no main-thread scheduler is registered; results will not be delivered");
        return;
    }
    scheduler_->retain();
    scheduler_->schedule([this](float delta) { onTick(delta); }, this, kTickInterval, true, schedulerKey_);
    impl_->setFinishedNotice([this, scheduler = scheduler_, alive = std::weak_ptr<int>(alive_)] {
        scheduler->runOnMainThread([this, alive] {
            if (!alive.expired()) onTick(0);
        });
    });
}

DownloaderCURL::~DownloaderCURL() {
    // After this the worker asks for no more ticks; those it asked for find
    // the downloader gone.
    impl_->setFinishedNotice(nullptr);
    alive_.reset();
    if (scheduler_ != nullptr) {
        scheduler_->unschedule(schedulerKey_, this);
        scheduler_->release();
    }
    impl_->stopWorker();
}

std::unique_ptr<IDownloadTask> DownloaderCURL::createPlatformTask(
    const std::shared_ptr<const DownloadTask>& task) {
    auto coTask = std::make_unique<DownloadTaskCURL>();
    coTask->maxDataBytes = impl_->settings().maxDataBytes;
    coTask->prepareFile(task->storagePath, impl_->settings().tempFileSuffix);
    impl_->enqueue(Impl::TaskPair{task, coTask.get()});
    impl_->startWorker();
    if (scheduler_ != nullptr) scheduler_->resumeTarget(this);
    return coTask;
}

void DownloaderCURL::onTick(float /*delta*/) {
    for (const Impl::TaskPair& pair : impl_->processingTasks()) {
        std::lock_guard<std::mutex> lock(pair.coTask->mutex);
        reportProgress(*pair.task, *pair.coTask);
    }
    // Look at the worker before taking the finished queue: a worker that has
    // ended queued everything it finished before it deregistered, so nothing
    // can arrive after the last tick and wait for a paused one.
    const bool workerGone = !impl_->hasWorker();
    std::deque<Impl::TaskPair> finished = impl_->takeFinished();
    if (workerGone) scheduler_->pauseTarget(this);
    for (const Impl::TaskPair& pair : finished) {
        finishTask(pair.task, *pair.coTask);
    }
}

void DownloaderCURL::reportProgress(const DownloadTask& task, DownloadTaskCURL& coTask) {
    if (coTask.bytesReceived == 0) return;
    if (onTaskProgress) {
        currentCoTask_ = &coTask;
        onTaskProgress(task, coTask.bytesReceived, coTask.totalBytesReceived, coTask.totalBytesExpected,
                       transferDataToBuffer_);
        currentCoTask_ = nullptr;
    }
    coTask.bytesReceived = 0;
}

void DownloaderCURL::finishTask(const std::shared_ptr<const DownloadTask>& task, DownloadTaskCURL& coTask) {
    {
        std::lock_guard<std::mutex> lock(coTask.mutex);
        reportProgress(*task, coTask);
    }
    // fileName never changes once the task is queued.
    if (!coTask.fileName.empty()) {
        // The last buffered bytes reach the disk here; a failed flush means
        // the file is incomplete and must not be moved into place.
        if (!coTask.closeFile() && coTask.errorCode == 0) {
            coTask.setError(DownloadTask::ErrorFileOperation, 0, coTask.writeErrorText());
        }
        if (!coTask.fileName.empty() && coTask.errorCode == 0) {
            // One rename replaces an existing target: at every moment the
            // name holds either the old file or the complete new one.
            if (!FileUtils::instance()->renameFile(coTask.tempFileName, coTask.fileName)) {
                const int error = errno;
                coTask.setError(DownloadTask::ErrorFileOperation, 0,
                                "Can't renamefile from: " + coTask.tempFileName + " to: " + coTask.fileName +
                                    ": " + std::strerror(error));
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(coTask.mutex);
        coTask.settle();
    }
    // The file is closed for good: another task may write that name now, even
    // one created from inside the handler below.
    coTask.releaseTempFileClaim();
    if (onTaskFinish) {
        onTaskFinish(*task, coTask.errorCode, coTask.errorCodeInternal, coTask.errorText, coTask.buffer);
    }
}

}  // namespace network
}  // namespace engine
