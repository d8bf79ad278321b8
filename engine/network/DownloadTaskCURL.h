#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/network/BodyObserver.h"
#include "engine/network/IDownloadTask.h"
#include "engine/platform/FileHandle.h"

namespace engine {
namespace network {

// libcurl's part of one download. The worker thread writes the counters, the
// header text and the file while the transfer runs; the main thread reads the
// counters in the tick and takes over the file once the task is finished.
// Every field below is guarded by mutex.
//
// Where the transfer stands is its TransferState: queued until the worker
// takes it, headers during the headers-only request, body while the body
// comes, then done or failed once the worker hands it back (a task refused
// at creation goes from queued to failed). Only the worker moves it, except
// that the main thread turns done into failed when the file it then closes
// and moves cannot take the last bytes or its name.
//
// The temporary file name is claimed in a process-wide set while this task may
// write it, so two live tasks never append to the same file. A task holds the
// claim from a successful prepareFile until its file is closed for good (moved
// into place, or closed after a failure) or the task is destroyed, whichever
// comes first; a task that did not obtain the claim never releases it.
class DownloadTaskCURL : public IDownloadTask {
public:
    // Size of the stdio buffer of the temporary file: big writes, few system calls.
    static constexpr std::size_t FileBufferSize = 1 << 20;
    // How far the file may run ahead of what a body observer was told is
    // stored: the lag of work that reads the file back while it grows, at
    // the cost of one extra write(2) per step.
    static constexpr int64_t StoreStep = 256 * 1024;
    // Bytes one response's header may take. libcurl refuses a single line
    // longer than this (CURL_MAX_HTTP_HEADER) on its own, with a misleading
    // "Out of memory"; the same bound on the whole header keeps every refusal
    // of an oversized header ours, with one reason.
    static constexpr std::size_t MaxResponseHeaderBytes = 100 * 1024;

    DownloadTaskCURL();
    ~DownloadTaskCURL() override;

    DownloadTaskCURL(const DownloadTaskCURL&) = delete;
    DownloadTaskCURL& operator=(const DownloadTaskCURL&) = delete;

    enum class TransferState { Queued, Headers, Body, Done, Failed };

    // Main thread, before the task is queued. An empty file name makes an
    // in-memory task. Records an error on failure.
    void prepareFile(const std::string& fileName, const std::string& suffix);

    // Worker, before the header step: counters, header text and errors 0 (the
    // state is the caller's to set).
    void resetTransferState();
    // Done or Failed, after the error recorded so far; the caller holds the lock.
    void settle() { state = errorCode == 0 ? TransferState::Done : TransferState::Failed; }
    // Records an error under the lock; a later cause replaces an earlier one.
    void setError(int code, int codeInternal, const std::string& text);
    // Main thread, once the worker is done with the task: closes the temporary
    // file, flushing what stdio still buffers. False when that flush failed
    // (its errno is then in writeErrno).
    bool closeFile();
    // Writes out what stdio buffers and empties the temporary file (file is
    // open), so that the next bytes land at its start. False, with
    // FileError::last(), when it cannot be emptied. The caller holds the lock.
    bool emptyFile();
    // "Can't write file:<temporary file>: <strerror of writeErrno>". The
    // caller holds the lock or is the only one left using the task.
    std::string writeErrorText() const;
    // Ends the body observer's watch, if one watches: complete when the task
    // has no error and its body is in the file, which is then written out
    // of stdio's buffer first. The caller holds the lock.
    void endObservation();

    // Gives up the claim on the temporary file name, when this task holds it.
    void releaseTempFileClaim();

    // Body bytes received by this task, less those it resumed from: what
    // this attempt fetched. Lock-free, so any handler may read it.
    int64_t bytesReceivedThisAttempt() const override { return bytesThisAttempt.load(); }

    // libcurl write callbacks; userdata is the task.
    static std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* userdata);
    static std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* userdata);
    // libcurl header callback of both steps: counts the header bytes and
    // stops the transfer (a short count) once one response's header passes
    // MaxResponseHeaderBytes.
    static std::size_t guardHeader(char* data, std::size_t size, std::size_t count, void* userdata);

    // True while some live task holds the claim on the name (for tests and diagnostics).
    static bool isTempFileClaimed(const std::string& tempFileName);

    std::mutex mutex;

    TransferState state = TransferState::Queued;
    int64_t totalBytesExpected = 0;
    std::string headerText;
    int64_t bytesReceived = 0;       // since the last progress report
    int64_t totalBytesReceived = 0;  // in the temporary file, bytes of an earlier run included
    // Written by the worker (under the lock too), read by anyone.
    std::atomic<int64_t> bytesThisAttempt{0};
    int64_t headerBytesReceived = 0;      // header bytes of both steps, for the low-speed rule
    std::size_t responseHeaderBytes = 0;  // of the response being received
    bool responseHeaderComplete = false;  // its blank line has arrived
    bool headerTooLarge = false;          // guardHeader stopped the transfer
    int errorCode = 0;
    int errorCodeInternal = 0;
    std::string errorText;
    std::string fileName;
    std::string tempFileName;
    std::vector<unsigned char> buffer;  // received bytes of an in-memory task
    int64_t maxDataBytes = 0;           // of an in-memory task's body; 0: no limit
    bool dataTooLarge = false;          // writeBody refused a body over maxDataBytes
    FILE* file = nullptr;
    // errno of the first failed write to file, so a write error says why
    // (a full disk, a quota) rather than only that libcurl stopped.
    int writeErrno = 0;
    // libcurl's own description of a failed transfer (CURLOPT_ERRORBUFFER),
    // more precise than the text of its error code.
    std::array<char, 256> transferErrorText{};
    // Watches this attempt's body, from its start to endObservation.
    std::shared_ptr<BodyObserver> observer;
    // The file offset up to which the observer was told the file holds the body.
    int64_t storedOffset = 0;

private:
    bool claimsTempFile_ = false;   // guarded by the claim set's own lock
    std::vector<char> fileBuffer_;  // stdio buffer of file; outlives it
    FileHandle fileHandle_;         // file's own, lent by the stream while it is open
};

}  // namespace network
}  // namespace engine
