#include "engine/network/DownloaderCURLImpl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/network/DownloadTask.h"
#include "engine/network/DownloadTaskCURL.h"
#include "engine/network/LowSpeedWatch.h"
#include "engine/platform/FileError.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace network {

namespace {

constexpr long kMaxRedirects = 5;
constexpr long kReceiveBufferBytes = 512 * 1024;
constexpr int kDefaultWaitMs = 1000;
// Only web protocols, also after a redirect: a download URL must not be able
// to send us to files, mail or shell services.
constexpr const char* kAllowedProtocols = "http,https";

std::atomic<int> injectedPerformFailure{CURLM_OK};
std::atomic<void (*)()> beforeWorkerEnds{nullptr};

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Whether the last response in headerText (redirects put several there) says
// byte ranges are accepted. Header names are matched in any case, as HTTP/2
// sends them in lower case; only the "bytes" unit counts, so "none" (or a unit
// libcurl cannot ask for) means the body is always fetched whole.
bool headerSaysAcceptRanges(const std::string& headerText) {
    bool accepted = false;
    std::size_t start = 0;
    while (start < headerText.size()) {
        std::size_t end = headerText.find('\n', start);
        if (end == std::string::npos) end = headerText.size();
        const std::string line = headerText.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 5, "HTTP/") == 0) {
            accepted = false;  // a new response starts: earlier headers no longer count
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos ||
            !equalsIgnoringCase(trimmed(line.substr(0, colon)), "Accept-Ranges"))
            continue;
        std::string units = line.substr(colon + 1);
        std::size_t from = 0;
        while (from <= units.size()) {
            std::size_t comma = units.find(',', from);
            if (comma == std::string::npos) comma = units.size();
            if (equalsIgnoringCase(trimmed(units.substr(from, comma - from)), "bytes")) accepted = true;
            from = comma + 1;
        }
    }
    return accepted;
}

// The reason a transfer failed, as a person reading the log needs it: the URL,
// and the HTTP status or libcurl's own description of what went wrong.
std::string describeTransferFailure(CURL* easy, CURLcode result, const std::string& url,
                                    const char* curlDetail) {
    if (result == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return url + ": HTTP status " + std::to_string(status);
    }
    const std::string detail = (curlDetail && *curlDetail) ? curlDetail : curl_easy_strerror(result);
    return url + ": " + detail;
}

// What libcurl answers to a header line longer than it takes while the
// header is still arriving: "Out of memory" up to 8.5, its own code since.
bool isOversizedHeaderCode(CURLcode result) {
#if LIBCURL_VERSION_NUM >= 0x080600
    if (result == CURLE_TOO_LARGE) return true;
#endif
    return result == CURLE_OUT_OF_MEMORY;
}

}  // namespace

namespace {

// One transfer in libcurl: its task, and the low-speed rule's view of it.
struct Transfer {
    DownloaderCURL::Impl::TaskPair pair;
    LowSpeedWatch lowSpeed;
};

}  // namespace

// The transfers one multi handle is running, by easy handle.
struct DownloaderCURL::Impl::Session {
    CURLM* multi;
    std::unordered_map<CURL*, Transfer> transfers;
};

DownloaderCURL::Impl::Impl(const DownloaderSettings& settings) : settings_(settings) {}

DownloaderCURL::Impl::~Impl() {
    if (worker_.joinable()) worker_.detach();
}

void DownloaderCURL::Impl::failNextMultiPerformForTesting(CURLMcode code) {
    injectedPerformFailure = code;
}

void DownloaderCURL::Impl::setBeforeWorkerEndsForTesting(void (*hook)()) {
    beforeWorkerEnds = hook;
}

void DownloaderCURL::Impl::enqueue(TaskPair pair) {
    bool failed;
    {
        std::lock_guard<std::mutex> lock(pair.coTask->mutex);
        failed = pair.coTask->errorCode != 0;
    }
    if (failed) {
        moveToFinished(pair);
        return;
    }
    std::lock_guard<std::mutex> lock(requestMutex_);
    requestQueue_.push_back(std::move(pair));
}

void DownloaderCURL::Impl::startWorker() {
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (workerId_ != std::thread::id()) return;
    // The new thread waits for this lock before its first look at the
    // registration, so it always finds itself registered.
    worker_ = std::thread([self = shared_from_this()] { self->run(); });
    workerId_ = worker_.get_id();
}

void DownloaderCURL::Impl::stopWorker() {
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (worker_.joinable()) worker_.detach();
    workerId_ = std::thread::id();
}

bool DownloaderCURL::Impl::hasWorker() const {
    std::lock_guard<std::mutex> lock(workerMutex_);
    return workerId_ != std::thread::id();
}

bool DownloaderCURL::Impl::isRegisteredWorker() const {
    std::lock_guard<std::mutex> lock(workerMutex_);
    return workerId_ == std::this_thread::get_id();
}

bool DownloaderCURL::Impl::endIfIdle() {
    // Checking the queue and deregistering under the worker lock closes the
    // gap with startWorker: a task queued before this point is seen here, one
    // queued after it finds no registered worker and starts a new one.
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (workerId_ != std::this_thread::get_id()) return true;  // let go by stopWorker
    {
        std::lock_guard<std::mutex> requestLock(requestMutex_);
        if (!requestQueue_.empty()) return false;
    }
    worker_.detach();
    workerId_ = std::thread::id();
    return true;
}

std::vector<DownloaderCURL::Impl::TaskPair> DownloaderCURL::Impl::processingTasks() const {
    std::lock_guard<std::mutex> lock(processingMutex_);
    return processing_;
}

std::deque<DownloaderCURL::Impl::TaskPair> DownloaderCURL::Impl::takeFinished() {
    std::deque<TaskPair> finished;
    std::lock_guard<std::mutex> lock(finishedMutex_);
    finished.swap(finishedQueue_);
    return finished;
}

void DownloaderCURL::Impl::moveToFinished(const TaskPair& pair) {
    bool wasRunning;
    {
        std::lock_guard<std::mutex> lock(pair.coTask->mutex);
        // Queued: refused before it ran. A task that failed before libcurl
        // took it (no handle) is in the headers state but not yet listed.
        wasRunning = pair.coTask->state != DownloadTaskCURL::TransferState::Queued;
        pair.coTask->endObservation();
        pair.coTask->settle();
    }
    if (wasRunning) {
        std::lock_guard<std::mutex> lock(processingMutex_);
        processing_.erase(std::remove_if(processing_.begin(), processing_.end(),
                                         [&](const TaskPair& p) { return p.coTask == pair.coTask; }),
                          processing_.end());
    }
    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finishedQueue_.push_back(pair);
    }
    std::lock_guard<std::mutex> lock(noticeMutex_);
    if (finishedNotice_) finishedNotice_();
}

void DownloaderCURL::Impl::setFinishedNotice(std::function<void()> notice) {
    std::lock_guard<std::mutex> lock(noticeMutex_);
    finishedNotice_ = std::move(notice);
}

void DownloaderCURL::Impl::run() {
    // A failing multi handle ends its session with its transfers reported as
    // failed; a fresh handle then serves whatever is still queued.
    for (;;) {
        CURLM* multi = curl_multi_init();
        if (!multi) {
            Session empty{nullptr, {}};
            startQueuedTasks(empty);  // fails them: nothing can run them
            if (endIfIdle()) return;
            continue;
        }
        const bool again = runSession(multi);
        curl_multi_cleanup(multi);
        if (!again) return;
    }
}

bool DownloaderCURL::Impl::runSession(CURLM* multi) {
    Session session{multi, {}};
    int running = 0;
    for (;;) {
        if (!isRegisteredWorker()) {
            dropTransfers(session);
            return false;
        }
        if (running > 0) {
            CURLMcode code = waitForActivity(multi);
            if (code != CURLM_OK) {
                failTransfers(session, code);
                return true;
            }
        }
        if (!session.transfers.empty()) {
            CURLMcode code;
            do {
                code = curl_multi_perform(multi, &running);
            } while (code == CURLM_CALL_MULTI_PERFORM);
            if (int injected = injectedPerformFailure.exchange(CURLM_OK))
                code = static_cast<CURLMcode>(injected);
            if (code != CURLM_OK) {
                failTransfers(session, code);
                return true;
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE)
                    onTransferDone(session, message->easy_handle, message->data.result);
            }
            abortSlowTransfers(session);
        }
        startQueuedTasks(session);
        if (session.transfers.empty()) {
            if (auto hook = beforeWorkerEnds.load()) hook();
            if (endIfIdle()) return false;
        }
    }
}

CURLMcode DownloaderCURL::Impl::waitForActivity(CURLM* multi) {
    // curl_multi_poll takes descriptors of any number (select's fd_set stops
    // at 1023) and shortens the wait to libcurl's own timeout when that is
    // sooner; with no descriptor yet it still waits instead of spinning.
    // A stalled transfer wakes nobody: the low-speed rule is looked at at
    // least once a window, so it gives up within two.
    int waitMs = kDefaultWaitMs;
    if (settings_.lowSpeedLimitBytesPerSecond > 0 && settings_.lowSpeedWindowMs > 0)
        waitMs = std::min(waitMs, settings_.lowSpeedWindowMs);
    return curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
}

void DownloaderCURL::Impl::startQueuedTasks(Session& session) {
    const auto limit = static_cast<std::size_t>(std::max(settings_.maxConcurrentTasks, 0));
    while (limit == 0 || session.transfers.size() < limit) {
        TaskPair pair;
        {
            std::lock_guard<std::mutex> lock(requestMutex_);
            if (requestQueue_.empty()) return;
            pair = std::move(requestQueue_.front());
            requestQueue_.pop_front();
        }
        DownloadTaskCURL& coTask = *pair.coTask;
        {
            std::lock_guard<std::mutex> lock(coTask.mutex);
            coTask.resetTransferState();
            coTask.state = DownloadTaskCURL::TransferState::Headers;
        }
        if (!session.multi) {
            coTask.setError(DownloadTask::ErrorTransfer, CURLM_OUT_OF_MEMORY,
                            curl_multi_strerror(CURLM_OUT_OF_MEMORY));
            moveToFinished(pair);
            continue;
        }
        CURL* easy = curl_easy_init();
        if (!easy) {
            coTask.setError(DownloadTask::ErrorTransfer, 0, "Alloc curl handle failed.");
            moveToFinished(pair);
            continue;
        }
        // The header step: headers only, to learn the length and whether ranges are accepted.
        curl_easy_setopt(easy, CURLOPT_URL, pair.task->requestURL.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadTaskCURL::collectHeader);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &coTask);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_HEADER, 1L);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        applyCommonOptions(easy, coTask);
        CURLMcode code = curl_multi_add_handle(session.multi, easy);
        if (code != CURLM_OK) {
            coTask.setError(DownloadTask::ErrorTransfer, code, curl_multi_strerror(code));
            curl_easy_cleanup(easy);
            moveToFinished(pair);
            continue;
        }
        session.transfers.emplace(
            easy, Transfer{pair, LowSpeedWatch(settings_.lowSpeedLimitBytesPerSecond,
                                               std::chrono::milliseconds(settings_.lowSpeedWindowMs))});
        std::lock_guard<std::mutex> lock(processingMutex_);
        processing_.push_back(pair);
    }
}

void DownloaderCURL::Impl::applyCommonOptions(CURL* easy, DownloadTaskCURL& coTask) const {
    // Only the worker touches the buffer while the handle runs; the main
    // thread reads the error text made from it after the task is finished.
    coTask.transferErrorText[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, coTask.transferErrorText.data());
    if (settings_.connectTimeoutSeconds != 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.connectTimeoutSeconds));
    }
    // The low-speed rule is the worker's own (abortSlowTransfers): it can
    // say what the rate was, and the header bytes count too.
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DownloadTaskCURL::guardHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &coTask);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    // TLS peer and host name verification stay at libcurl's default: on.
}

void DownloaderCURL::Impl::onTransferDone(Session& session, CURL* easy, CURLcode result) {
    auto found = session.transfers.find(easy);
    if (found == session.transfers.end()) return;
    const TaskPair pair = found->second.pair;
    DownloadTaskCURL& coTask = *pair.coTask;
    curl_multi_remove_handle(session.multi, easy);

    bool headerStep;
    {
        std::lock_guard<std::mutex> lock(coTask.mutex);
        headerStep = coTask.state == DownloadTaskCURL::TransferState::Headers;
    }
    if (result != CURLE_OK) {
        recordTransferFailure(easy, result, pair);
    } else if (headerStep && startBodyRequest(session, easy, pair)) {
        found->second.lowSpeed.restart();
        return;  // same handle, same map entry, now fetching the body
    }
    curl_easy_cleanup(easy);
    session.transfers.erase(found);
    moveToFinished(pair);
}

void DownloaderCURL::Impl::recordTransferFailure(CURL* easy, CURLcode result, const TaskPair& pair) {
    DownloadTaskCURL& coTask = *pair.coTask;
    const std::string url = pair.task->requestURL;
    std::lock_guard<std::mutex> lock(coTask.mutex);
    if (coTask.headerTooLarge || (!coTask.responseHeaderComplete && isOversizedHeaderCode(result))) {
        // Said as what it is: libcurl's own word for an overlong header line
        // is "Out of memory", and ours would be a failed header write.
        coTask.errorCode = DownloadTask::ErrorTransfer;
        coTask.errorCodeInternal = result;
        coTask.errorText = url + ": response header too large (over " +
                           std::to_string(DownloadTaskCURL::MaxResponseHeaderBytes) + " bytes)";
        return;
    }
    if (result == CURLE_WRITE_ERROR && coTask.dataTooLarge) {
        coTask.errorCode = DownloadTask::ErrorTransfer;
        coTask.errorCodeInternal = result;
        coTask.errorText =
            url + ": the body is larger than " + std::to_string(coTask.maxDataBytes) + " bytes";
        return;
    }
    if (result == CURLE_WRITE_ERROR && coTask.writeErrno != 0) {
        // The file refused the bytes: say which file and why (a full disk).
        coTask.errorCode = DownloadTask::ErrorFileOperation;
        coTask.errorCodeInternal = result;
        coTask.errorText = coTask.writeErrorText();
        return;
    }
    coTask.errorCode = DownloadTask::ErrorTransfer;
    coTask.errorCodeInternal = result;
    coTask.errorText = describeTransferFailure(easy, result, url, coTask.transferErrorText.data());
    if (result == CURLE_RANGE_ERROR && coTask.file) {
        // The server announced ranges but answered the range request with the
        // whole body: what is on disk cannot be continued. Starting the next
        // attempt from byte 0 is the only way it can ever finish.
        if (!coTask.emptyFile()) {
            coTask.errorText += "; and the partial file could not be emptied: ";
            coTask.errorText += FileError::last().text();
        }
    }
}

bool DownloaderCURL::Impl::startBodyRequest(Session& session, CURL* easy, const TaskPair& pair) {
    DownloadTaskCURL& coTask = *pair.coTask;
    long status = 0;
    CURLcode info = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (info != CURLE_OK) {
        coTask.setError(DownloadTask::ErrorTransfer, info, curl_easy_strerror(info));
        return false;
    }
    if (status != 200) {
        // Recorded, but the body is still fetched into the temporary file.
        char text[256];
        std::snprintf(text, sizeof text,
                      "When request url(%s) header info, return unexcept http response code(%ld)",
                      pair.task->requestURL.c_str(), status);
        coTask.setError(DownloadTask::ErrorTransfer, 0, text);
    }
    curl_off_t length = -1;
    info = curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (info != CURLE_OK) {
        coTask.setError(DownloadTask::ErrorTransfer, info, curl_easy_strerror(info));
        return false;
    }

    bool acceptRanges;
    std::string tempFileName;
    {
        std::lock_guard<std::mutex> lock(coTask.mutex);
        acceptRanges = headerSaysAcceptRanges(coTask.headerText);
        tempFileName = coTask.tempFileName;
    }
    FileUtils* files = FileUtils::instance();
    const int64_t onDisk = (!tempFileName.empty() && files) ? files->fileSize(tempFileName) : 0;
    const int64_t expected = static_cast<int64_t>(length);  // -1: no length given
    // Bytes on disk are a prefix of this body only when the server takes a
    // range and its length leaves room for them; anything else is stale and
    // must not end up in front of a new full body.
    const bool resumable = acceptRanges && expected > 0 && onDisk <= expected;
    int64_t received;
    {
        std::lock_guard<std::mutex> lock(coTask.mutex);
        if (!resumable && onDisk > 0 && coTask.file) {
            if (!coTask.emptyFile()) {
                coTask.errorCode = DownloadTask::ErrorFileOperation;
                coTask.errorCodeInternal = 0;
                coTask.errorText = "Can't truncate file:" + tempFileName;
                return false;
            }
        }
        coTask.totalBytesExpected = expected;
        coTask.responseHeaderComplete = false;  // the body request's response is still to come
        if (resumable && onDisk > 0) coTask.totalBytesReceived = onDisk;
        coTask.state = DownloadTaskCURL::TransferState::Body;
        received = coTask.totalBytesReceived;
    }
    if (received != 0 && received == expected) return false;  // the temporary file is already complete
    if (settings_.admitBody) {
        std::string refusal = settings_.admitBody(pair.task->storagePath, expected, received);
        if (!refusal.empty()) {
            coTask.setError(DownloadTask::ErrorRefused, 0, refusal);
            return false;
        }
    }

    if (settings_.observeBody && !tempFileName.empty()) {
        std::shared_ptr<BodyObserver> observer = settings_.observeBody(tempFileName, expected, received);
        std::lock_guard<std::mutex> lock(coTask.mutex);
        coTask.observer = std::move(observer);
        coTask.storedOffset = received;
    }

    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, pair.task->requestURL.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadTaskCURL::writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &coTask);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (acceptRanges && received > 0) {
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(received));
    }
    applyCommonOptions(easy, coTask);
    CURLMcode code = curl_multi_add_handle(session.multi, easy);
    if (code != CURLM_OK) {
        coTask.setError(DownloadTask::ErrorTransfer, code, curl_multi_strerror(code));
        return false;
    }
    return true;
}

void DownloaderCURL::Impl::abortSlowTransfers(Session& session) {
    const LowSpeedWatch::Clock::time_point now = LowSpeedWatch::Clock::now();
    std::vector<CURL*> slow;
    for (auto& [easy, transfer] : session.transfers) {
        // Zero until the request has gone out.
        curl_off_t sentAfter = 0;
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sentAfter);
        int64_t bytes;
        {
            std::lock_guard<std::mutex> lock(transfer.pair.coTask->mutex);
            bytes = transfer.pair.coTask->headerBytesReceived + transfer.pair.coTask->totalBytesReceived;
        }
        if (transfer.lowSpeed.tooSlow(now, bytes, sentAfter > 0)) slow.push_back(easy);
    }
    for (CURL* easy : slow) {
        auto found = session.transfers.find(easy);
        const TaskPair pair = found->second.pair;
        curl_multi_remove_handle(session.multi, easy);
        curl_easy_cleanup(easy);
        // The bytes received so far stay in the temporary file for the next attempt.
        pair.coTask->setError(DownloadTask::ErrorTransfer, CURLE_OPERATION_TIMEDOUT,
                              pair.task->requestURL + ": " + found->second.lowSpeed.reason());
        session.transfers.erase(found);
        moveToFinished(pair);
    }
}

void DownloaderCURL::Impl::failTransfers(Session& session, CURLMcode code) {
    for (auto& [easy, transfer] : session.transfers) {
        const TaskPair& pair = transfer.pair;
        curl_multi_remove_handle(session.multi, easy);
        curl_easy_cleanup(easy);
        pair.coTask->setError(DownloadTask::ErrorTransfer, code, curl_multi_strerror(code));
        moveToFinished(pair);
    }
    session.transfers.clear();
}

void DownloaderCURL::Impl::dropTransfers(Session& session) {
    // Nobody is left to report to; only libcurl's resources are given back.
    for (auto& [easy, transfer] : session.transfers) {
        curl_multi_remove_handle(session.multi, easy);
        curl_easy_cleanup(easy);
    }
    session.transfers.clear();
}

}  // namespace network
}  // namespace engine
