#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/DownloadTask.h"
#include "engine/network/DownloaderSettings.h"

namespace engine {
namespace network {

class IDownloaderImpl;

// Fetches URLs into files in the background. Every download first asks for
// the headers only, writes the body to the target path plus the temporary
// suffix (resuming from the bytes already there when the server accepts
// ranges) and moves that file to the target path when the transfer succeeded.
//
// Main thread only. The handlers run on the main thread from the scheduler's
// tick, at most one progress report per task per 0.1 s, never from inside a
// call, except errorHandler for a request rejected by createFileTask.
class Downloader {
public:
    Downloader();
    explicit Downloader(const DownloaderSettings& settings);
    // Stops reporting; transfers still running are abandoned, their temporary
    // files keep the bytes received so far.
    ~Downloader();

    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Starts a download of url into storagePath. An empty url or storage path
    // is rejected at once: errorHandler runs before this returns (with
    // ErrorInvalidRequest) and the result is empty. Every other failure is
    // reported by errorHandler later.
    std::shared_ptr<const DownloadTask> createFileTask(const std::string& url, const std::string& storagePath,
                                                       const std::string& identifier = "");

    // Starts a download of url into memory; its body comes to
    // dataDoneHandler. An empty url is rejected as createFileTask rejects it.
    std::shared_ptr<const DownloadTask> createDataTask(const std::string& url,
                                                       const std::string& identifier = "");

    std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)> dataDoneHandler;
    std::function<void(const DownloadTask& task)> fileDoneHandler;
    // bytesReceived: since the previous report; totalBytesReceived: in the file,
    // bytes of an earlier attempt included; totalBytesExpected: -1 when unknown.
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        progressHandler;
    // errorCodeInternal is the libcurl code behind an ErrorTransfer, else 0.
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                       const std::string& errorText)>
        errorHandler;

private:
    std::unique_ptr<IDownloaderImpl> impl_;
};

}  // namespace network
}  // namespace engine
