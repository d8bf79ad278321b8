#include "engine/network/DownloadTaskCURL.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "engine/network/DownloadTask.h"
#include "engine/platform/FileError.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace network {

namespace {

static_assert(DownloadTaskCURL::MaxResponseHeaderBytes == CURL_MAX_HTTP_HEADER,
              "one bound for a header line and a whole header");

constexpr std::size_t kMemoryTaskReserve = 16384;
constexpr std::size_t kHeaderReserve = 384;

// Temporary file names claimed by live tasks. Claims are taken on the main
// thread, but a task may be destroyed (and release its claim) on the worker
// thread when it drops the last reference, hence the lock. Both are never
// destroyed: a worker abandoned at process exit may still release a claim
// after static destructors have run.
std::mutex& claimMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::set<std::string>& claimedTempFiles() {
    static auto* names = new std::set<std::string>;
    return *names;
}

// Opens path for appending without following a link planted in its place
// (the bytes would land wherever it points) and only when it is a regular
// file: a FIFO would block the worker, a device would swallow the body.
// On failure returns null and sets *reason; on success *handle lends the
// stream's own file (for emptying it).
FILE* openForAppend(const std::string& path, FileHandle* handle, std::string* reason) {
    FileHandle opened = FileHandle::open(path, FileHandle::Mode::Append, 0644);
    if (!opened.valid()) {
        // Unavailable: a FIFO nobody reads or a socket, which opening
        // without waiting refuses.
        const FileError error = FileError::last();
        *reason = error.kind() == FileError::Kind::Link          ? "it is a symbolic link"
                  : error.kind() == FileError::Kind::Unavailable ? "it is not a regular file"
                                                                 : error.text();
        return nullptr;
    }
    FileStatus info;
    if (!opened.status(&info) || !info.isFile()) {
        *reason = "it is not a regular file";
        return nullptr;
    }
    const NativeHandle native = opened.native();
    FILE* file = opened.releaseToStream("ab");
    if (!file) {
        *reason = FileError::last().text();
        return nullptr;
    }
    *handle = FileHandle::borrow(native);
    return file;
}

}  // namespace

DownloadTaskCURL::DownloadTaskCURL() {
    resetTransferState();
}

DownloadTaskCURL::~DownloadTaskCURL() {
    // A task dropped with its transfer (the downloader destroyed) still
    // tells its observer that no more bytes come.
    if (observer) observer->onEnd(false);
    observer.reset();
    releaseTempFileClaim();
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    fileHandle_ = FileHandle();
}

void DownloadTaskCURL::prepareFile(const std::string& name, const std::string& suffix) {
    std::lock_guard<std::mutex> lock(mutex);
    if (name.empty()) {
        buffer.reserve(kMemoryTaskReserve);
        return;
    }
    fileName = name;
    tempFileName = name + suffix;
    {
        std::lock_guard<std::mutex> claimLock(claimMutex());
        if (!claimedTempFiles().insert(tempFileName).second) {
            errorCode = DownloadTask::ErrorFileOperation;
            errorText = "More than one download file task write to same file:" + tempFileName;
            return;
        }
        claimsTempFile_ = true;
    }

    const std::size_t slash = tempFileName.find_last_of("/\\");
    if (slash == std::string::npos) {
        errorCode = DownloadTask::ErrorInvalidRequest;
        errorText = "Can't find dirname in storagePath.";
        return;
    }
    const std::string folder = tempFileName.substr(0, slash + 1);
    FileUtils* files = FileUtils::instance();
    if (!files || !(files->directoryExists(folder) || files->createDirectory(folder))) {
        errorCode = DownloadTask::ErrorFileOperation;
        errorText = "Can't create dir:" + folder;
        return;
    }
    // Appending keeps the bytes of an earlier attempt: they are the resume point.
    file = openForAppend(files->toOpenablePath(tempFileName), &fileHandle_, &errorText);
    if (!file) {
        errorCode = DownloadTask::ErrorFileOperation;
        errorText = "Can't open file:" + tempFileName + ": " + errorText;
        return;
    }
    fileBuffer_.resize(FileBufferSize);
    std::setvbuf(file, fileBuffer_.data(), _IOFBF, fileBuffer_.size());
}

void DownloadTaskCURL::resetTransferState() {
    totalBytesExpected = 0;
    headerText.clear();
    headerText.reserve(kHeaderReserve);
    bytesReceived = 0;
    totalBytesReceived = 0;
    bytesThisAttempt = 0;
    headerBytesReceived = 0;
    responseHeaderBytes = 0;
    responseHeaderComplete = false;
    headerTooLarge = false;
    errorCode = 0;
    errorCodeInternal = 0;
    errorText.clear();
    writeErrno = 0;
    transferErrorText[0] = '\0';
}

void DownloadTaskCURL::setError(int code, int codeInternal, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    errorCode = code;
    errorCodeInternal = codeInternal;
    errorText = text;
}

bool DownloadTaskCURL::closeFile() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!file) return true;
    const bool flushed = std::fclose(file) == 0;
    if (!flushed && writeErrno == 0) writeErrno = errno ? errno : EIO;
    file = nullptr;
    fileHandle_ = FileHandle();
    return flushed;
}

bool DownloadTaskCURL::emptyFile() {
    std::fflush(file);
    return fileHandle_.truncate(0);
}

void DownloadTaskCURL::endObservation() {
    if (!observer) return;
    const std::shared_ptr<BodyObserver> watching = std::move(observer);
    observer.reset();
    bool complete = errorCode == 0 && state == TransferState::Body && file != nullptr;
    if (complete && std::fflush(file) != 0) {
        // The bytes are not all in the file: the transfer cannot count as done.
        if (writeErrno == 0) writeErrno = errno ? errno : EIO;
        errorCode = DownloadTask::ErrorFileOperation;
        errorText = writeErrorText();
        complete = false;
    }
    if (complete) {
        storedOffset = totalBytesReceived;
        watching->onStored(storedOffset);
    }
    watching->onEnd(complete);
}

std::string DownloadTaskCURL::writeErrorText() const {
    return "Can't write file:" + tempFileName + ": " + std::strerror(writeErrno);
}

void DownloadTaskCURL::releaseTempFileClaim() {
    std::lock_guard<std::mutex> claimLock(claimMutex());
    if (claimsTempFile_) {
        claimedTempFiles().erase(tempFileName);
        claimsTempFile_ = false;
    }
}

bool DownloadTaskCURL::isTempFileClaimed(const std::string& tempFileName) {
    std::lock_guard<std::mutex> claimLock(claimMutex());
    return claimedTempFiles().count(tempFileName) != 0;
}

std::size_t DownloadTaskCURL::writeBody(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* task = static_cast<DownloadTaskCURL*>(userdata);
    std::lock_guard<std::mutex> lock(task->mutex);
    std::size_t written;
    if (!task->fileName.empty()) {
        if (task->observer) task->observer->onBytes(data, size * count);
        // A short count makes libcurl fail the transfer with a write error.
        written = std::fwrite(data, size, count, task->file) * size;
        if (written != size * count && task->writeErrno == 0) task->writeErrno = errno ? errno : EIO;
        const int64_t inFile = task->totalBytesReceived + static_cast<int64_t>(written);
        if (task->observer && written == size * count && inFile - task->storedOffset >= StoreStep) {
            if (std::fflush(task->file) != 0) {
                if (task->writeErrno == 0) task->writeErrno = errno ? errno : EIO;
                written = 0;
            } else {
                task->storedOffset = inFile;
                task->observer->onStored(inFile);
            }
        }
    } else {
        written = size * count;
        std::vector<unsigned char>& bytes = task->buffer;
        if (task->maxDataBytes > 0 && static_cast<int64_t>(bytes.size() + written) > task->maxDataBytes) {
            // A short count makes libcurl fail the transfer with a write error.
            task->dataTooLarge = true;
            return 0;
        }
        if (bytes.size() + written > bytes.capacity()) {
            bytes.reserve(std::max(bytes.capacity() * 2, bytes.size() + written));
        }
        bytes.insert(bytes.end(), data, data + written);
    }
    task->bytesReceived += static_cast<int64_t>(written);
    task->totalBytesReceived += static_cast<int64_t>(written);
    task->bytesThisAttempt += static_cast<int64_t>(written);
    return written;
}

std::size_t DownloadTaskCURL::collectHeader(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* task = static_cast<DownloadTaskCURL*>(userdata);
    std::lock_guard<std::mutex> lock(task->mutex);
    task->headerText.append(data, size * count);
    return size * count;
}

std::size_t DownloadTaskCURL::guardHeader(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* task = static_cast<DownloadTaskCURL*>(userdata);
    const std::size_t bytes = size * count;
    std::lock_guard<std::mutex> lock(task->mutex);
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        // A new response: after a redirect or an interim 1xx answer.
        task->responseHeaderBytes = 0;
        task->responseHeaderComplete = false;
    }
    task->headerBytesReceived += static_cast<int64_t>(bytes);
    task->responseHeaderBytes += bytes;
    if (task->responseHeaderBytes > MaxResponseHeaderBytes) {
        task->headerTooLarge = true;
        return 0;
    }
    if ((bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n'))
        task->responseHeaderComplete = true;
    return bytes;
}

}  // namespace network
}  // namespace engine
