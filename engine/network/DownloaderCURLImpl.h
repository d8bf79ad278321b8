#pragma once

#include <curl/curl.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/network/DownloaderCURL.h"
#include "engine/network/DownloaderSettings.h"

namespace engine {
namespace network {

class DownloadTask;
class DownloadTaskCURL;

// The worker side of DownloaderCURL: three queues and the worker thread that
// drives libcurl. A task moves request queue -> processing (in libcurl) ->
// finished queue; only the worker moves it out of the request queue and into
// the finished queue, only the tick takes it out of the finished queue. The
// queues only hand tasks between the threads: where a transfer stands is its
// own TransferState (DownloadTaskCURL).
//
// The worker exists only while there is work. It holds a strong reference to
// this object while it runs, so the object outlives a destroyed downloader
// until the worker notices that it is no longer the registered worker.
class DownloaderCURL::Impl : public std::enable_shared_from_this<DownloaderCURL::Impl> {
public:
    struct TaskPair {
        std::shared_ptr<const DownloadTask> task;
        DownloadTaskCURL* coTask;  // owned by task
    };

    explicit Impl(const DownloaderSettings& settings);
    ~Impl();

    const DownloaderSettings& settings() const { return settings_; }

    // Main thread. A task that already failed goes straight to the finished
    // queue, any other to the back of the request queue.
    void enqueue(TaskPair pair);
    // Main thread: starts the worker unless one is registered.
    void startWorker();
    // Detaches and forgets the worker; it ends at its next look at the registration.
    void stopWorker();
    bool hasWorker() const;

    // Called on whichever thread hands a task to the finished queue, right
    // after it did; null to stop. Once set to null it is never called again.
    void setFinishedNotice(std::function<void()> notice);

    std::vector<TaskPair> processingTasks() const;
    std::deque<TaskPair> takeFinished();

    // Test hooks, process-wide. The next curl_multi_perform of any worker
    // reports code instead of its own, as if libcurl had failed.
    static void failNextMultiPerformForTesting(CURLMcode code);
    // Called on a worker that found nothing left to do, just before it checks
    // the queue one last time and ends; null to remove.
    static void setBeforeWorkerEndsForTesting(void (*hook)());

private:
    struct Session;

    void run();
    // One multi handle's life. Returns false when the worker must end.
    bool runSession(CURLM* multi);
    CURLMcode waitForActivity(CURLM* multi);
    void startQueuedTasks(Session& session);
    // Gives up the transfers the low-speed rule finds too slow.
    void abortSlowTransfers(Session& session);
    void onTransferDone(Session& session, CURL* easy, CURLcode result);
    // After a successful header step: true when the body request now runs on easy.
    bool startBodyRequest(Session& session, CURL* easy, const TaskPair& pair);
    void applyCommonOptions(CURL* easy, DownloadTaskCURL& coTask) const;
    // Records why a transfer failed on its task (the worker's last word on it).
    void recordTransferFailure(CURL* easy, CURLcode result, const TaskPair& pair);
    // Hands every transfer still in libcurl back as failed with code.
    void failTransfers(Session& session, CURLMcode code);
    void dropTransfers(Session& session);
    // Settles the task as done or failed and hands it to the tick.
    void moveToFinished(const TaskPair& pair);
    bool isRegisteredWorker() const;
    // Deregisters this worker when no task waits; false when one does.
    bool endIfIdle();

    const DownloaderSettings settings_;

    mutable std::mutex requestMutex_;
    std::deque<TaskPair> requestQueue_;
    mutable std::mutex processingMutex_;
    std::vector<TaskPair> processing_;
    mutable std::mutex finishedMutex_;
    std::deque<TaskPair> finishedQueue_;
    std::mutex noticeMutex_;
    std::function<void()> finishedNotice_;  // guarded by noticeMutex_

    // Lock order where two are held: workerMutex_, then requestMutex_.
    mutable std::mutex workerMutex_;
    std::thread worker_;
    std::thread::id workerId_;
};

}  // namespace network
}  // namespace engine
