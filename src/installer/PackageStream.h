#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/network/BodyObserver.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FolderHandle.h"
#include "src/installer/Sha256Stream.h"
#include "src/installer/StreamedPackage.h"

namespace engine::extension {

// Installs while the package downloads: watches one attempt's body of
// "lorn.zip.tmp", hashes it as it arrives (what the file already held first,
// when the attempt resumes), and unpacks it on a thread of its own into the
// staging folder as far as the file holds it (StreamingExtractor). When the
// download is over, finish() hands the result to the installer, which
// decides what of it counts (PackageInstaller::install with a
// StreamedPackage).
//
// The downloader's worker makes it (start) and calls the BodyObserver side;
// the extraction thread is this object's own and is joined by finish(), by
// stop() and at destruction, so whoever lets go of the last reference waits
// for it. An attempt that ends short removes what it staged.
class PackageStream : public network::BodyObserver {
public:
    // folder: the install folder, ending with '/'. Null when the file cannot
    // even be opened or hashed; a stream that cannot stage (a move phase
    // unsettled, no staging folder) still hashes.
    static std::shared_ptr<PackageStream> start(const std::string& folder, const std::string& tempFileName,
                                                int64_t bytesOnDisk);
    ~PackageStream() override;
    PackageStream(const PackageStream&) = delete;
    PackageStream& operator=(const PackageStream&) = delete;

    void onBytes(const char* data, std::size_t size) override;
    void onStored(int64_t fileOffset) override;
    void onEnd(bool complete) override;

    // Waits for the extraction thread (the download must be over, or stop()
    // called) and gives what the stream made.
    StreamedPackage finish();
    // Makes the extraction give up at its next read and waits for it.
    void stop();

private:
    PackageStream(const std::string& folder, engine::FileHandle file, int64_t bytesOnDisk);
    void extract();
    // Extraction thread: blocks until the file holds every byte before end;
    // false when it never will (the attempt ended short, or stop()).
    bool await(uint64_t end);
    void join();

    const std::string folder_;
    engine::FileHandle file_;
    engine::FolderHandle staging_;
    // Worker only, until onEnd.
    Sha256Stream digest_;
    bool digestFailed_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    int64_t stored_ = 0;
    bool ended_ = false;
    bool complete_ = false;
    bool stopped_ = false;
    StreamedPackage result_;

    std::mutex joinMutex_;
    std::thread thread_;
};

}  // namespace engine::extension
