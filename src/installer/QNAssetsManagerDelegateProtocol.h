#pragma once

namespace engine::extension {

// Receives the package manager's results, always on the main thread.
// The base versions ignore them.
class QNAssetsManagerDelegateProtocol {
public:
    virtual ~QNAssetsManagerDelegateProtocol() = default;
    // 1: the download failed (bad request or transfer); 0: a file operation of
    // the download failed; 3: the archive did not verify or did not extract.
    virtual void onError(int code) { (void)code; }
    // Share of the package on disk, in percent of the expected size.
    virtual void onProgress(int percent) { (void)percent; }
    // The package is extracted and its archive deleted.
    virtual void onSuccess() {}
};

}  // namespace engine::extension
