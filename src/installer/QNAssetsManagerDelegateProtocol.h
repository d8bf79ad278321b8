#pragma once

namespace engine::extension {

// Receives the package manager's results, always on the main thread.
// The base versions ignore them.
class QNAssetsManagerDelegateProtocol {
public:
    // The codes onError carries; their values are what the status line shows.
    static constexpr int kErrorFileOperation = 0;  // a file of the download could not be written or moved
    static constexpr int kErrorDownload = 1;       // the request was refused or the transfer failed
    static constexpr int kErrorPackage = 3;        // the archive did not verify, extract or hold the game
    // "file operation", "download" or "package"; "unknown" for anything else.
    static const char* errorName(int code);

    virtual ~QNAssetsManagerDelegateProtocol() = default;
    virtual void onError(int code) { (void)code; }
    // Share of the package on disk, in percent of the expected size.
    virtual void onProgress(int percent) { (void)percent; }
    // The package is extracted and its archive deleted.
    virtual void onSuccess() {}
};

inline const char* QNAssetsManagerDelegateProtocol::errorName(int code) {
    switch (code) {
        case kErrorFileOperation:
            return "file operation";
        case kErrorDownload:
            return "download";
        case kErrorPackage:
            return "package";
        default:
            return "unknown";
    }
}

}  // namespace engine::extension
