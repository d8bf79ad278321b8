#pragma once

#include <cstdint>

namespace engine::extension {

// Why an install failed, as the status line shows it after "安装失败:"; the
// values are what players and support read, so they never change. The one
// list of them: the package manager reports the first three, the scene the
// last.
enum class FailureCode : int {
    FileOperation = 0,  // a file of the download could not be written or moved
    // The request was refused or the transfer failed, or it cannot be made
    // at all (no usable host or digest setting).
    Download = 1,
    Package = 3,    // the archive did not verify, extract or hold the game
    GameStart = 4,  // the game's executable is in place but cannot be started
};

// "file operation", "download", "package" or "game start".
const char* failureName(FailureCode code);

// Receives the package manager's results, always on the main thread.
// The base versions ignore them.
class QNAssetsManagerDelegateProtocol {
public:
    virtual ~QNAssetsManagerDelegateProtocol() = default;
    virtual void onError(FailureCode code) { (void)code; }
    // Share of the package on disk, in percent of the expected size.
    virtual void onProgress(int percent) { (void)percent; }
    // The same report in bytes, just before it: the package's bytes on disk
    // (a resumed download's earlier part included) and its length, -1 while
    // the server has not said.
    virtual void onBytes(int64_t received, int64_t expected) {
        (void)received;
        (void)expected;
    }
    // The download is complete; its check and extraction start now.
    virtual void onDownloaded() {}
    // The package is extracted and its archive deleted.
    virtual void onSuccess() {}
};

inline const char* failureName(FailureCode code) {
    switch (code) {
        case FailureCode::FileOperation:
            return "file operation";
        case FailureCode::Download:
            return "download";
        case FailureCode::Package:
            return "package";
        case FailureCode::GameStart:
            return "game start";
    }
    return "unknown";
}

}  // namespace engine::extension
