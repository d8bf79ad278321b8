#pragma once

#include <memory>
#include <string>

#include "engine/network/DownloaderSettings.h"
#include "engine/network/IDownloaderImpl.h"

namespace engine {

class Scheduler;

namespace network {

class DownloadTaskCURL;

// The libcurl back end. All transfers of one downloader run on one worker
// thread (DownloaderCURL::Impl) through the libcurl multi interface; results
// come back to the main thread through a 0.1 s scheduler tick that runs only
// while the worker has work, and that tick is the only place the front end's
// callables are called from. A finished task does not wait for the next
// tick: the worker asks the main thread for one at once, so that what comes
// after a download (its check, its install) starts without delay.
class DownloaderCURL : public IDownloaderImpl {
public:
    class Impl;

    explicit DownloaderCURL(const DownloaderSettings& settings);
    // Unschedules the tick and lets the worker go: a running worker notices it is
    // no longer wanted, drops its transfers and ends; nothing more is reported.
    ~DownloaderCURL() override;

    std::unique_ptr<IDownloadTask> createPlatformTask(
        const std::shared_ptr<const DownloadTask>& task) override;

    const std::string& schedulerKey() const { return schedulerKey_; }

private:
    void onTick(float delta);
    // Main thread, for a pair the worker has handed back: closes the file,
    // moves it into place on success, then calls onTaskFinish.
    void finishTask(const std::shared_ptr<const DownloadTask>& task, DownloadTaskCURL& coTask);
    void reportProgress(const DownloadTask& task, DownloadTaskCURL& coTask);

    std::shared_ptr<Impl> impl_;
    DownloadTaskCURL* currentCoTask_ = nullptr;  // the task whose progress is being delivered
    TransferDataToBuffer transferDataToBuffer_;
    std::string schedulerKey_;
    Scheduler* scheduler_ = nullptr;  // retained
    // Expires with the downloader, so that a tick the worker asked for and
    // the main thread runs later finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace network
}  // namespace engine
