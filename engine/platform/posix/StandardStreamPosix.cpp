// POSIX (with /proc): a pipe is reopened through /proc/self/fd as a descriptor of our own
// with O_NONBLOCK. Setting O_NONBLOCK on the inherited descriptor instead
// would change it for everyone sharing it: the shell that started us, and
// the game we start, which would then see EAGAIN on its own output.
#include "engine/platform/StandardStream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/base/Log.h"
#include "engine/platform/posix/Descriptor.h"

namespace engine {

namespace {

// A terminal is written in pieces small enough to fit whenever poll says it
// can take more (the line discipline reports room once fewer than 256
// characters wait).
constexpr std::size_t kPolledPiece = 256;

void writeLogOutput(const char* text, std::size_t length) {
    StandardStream::output().write(text, length);
}

}  // namespace

void StandardStream::install() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    output();
    error();
    setLogOutput(&writeLogOutput);
}

void StandardStream::prepareLocked() {
    if (ownDescriptor_) ::close(descriptorOf(handle_));
    ownDescriptor_ = false;
    handle_ = -1;
    kind_ = Kind::Gone;
    pending_.clear();
    struct stat info {};
    if (target_ < 0 || ::fstat(target_, &info) != 0) {
        device_ = inode_ = 0;
        return;  // no descriptor: everything is dropped
    }
    device_ = static_cast<std::uint64_t>(info.st_dev);
    inode_ = static_cast<std::uint64_t>(info.st_ino);
    handle_ = target_;
    if (S_ISREG(info.st_mode)) {
        kind_ = Kind::File;
    } else if (S_ISSOCK(info.st_mode)) {
        kind_ = Kind::Socket;
    } else if (S_ISFIFO(info.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(target_);
        int own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        const int failure = errno;
        struct stat opened {};
        if (own >= 0 && ::fstat(own, &opened) == 0 && opened.st_dev == info.st_dev &&
            opened.st_ino == info.st_ino) {
            handle_ = own;
            ownDescriptor_ = true;
            kind_ = Kind::OwnPipe;
        } else if (own < 0 && failure == ENXIO) {
            kind_ = Kind::Gone;  // nobody reads the pipe any more
        } else {
            if (own >= 0) ::close(own);
            kind_ = Kind::Polled;
        }
    } else {
        kind_ = Kind::Polled;
    }
}

StandardStream::~StandardStream() {
    if (ownDescriptor_) ::close(descriptorOf(handle_));
}

std::size_t StandardStream::writeNowLocked(const char* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length && kind_ != Kind::Gone) {
        std::size_t piece = length - done;
        if (kind_ == Kind::Polled) {
            pollfd ready{descriptorOf(handle_), POLLOUT, 0};
            int polled = ::poll(&ready, 1, 0);
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0 || (ready.revents & POLLOUT) == 0) break;
            piece = std::min(piece, kPolledPiece);
        }
        ssize_t written = kind_ == Kind::Socket
                              ? ::send(descriptorOf(handle_), data + done, piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(descriptorOf(handle_), data + done, piece);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        // The reader closed its end: nothing written here will ever arrive.
        if (written < 0 && (errno == EPIPE || errno == ECONNRESET)) kind_ = Kind::Gone;
        break;  // full (EAGAIN), or an error that costs this text
    }
    return done;
}

void StandardStream::write(const char* text, std::size_t length) {
    if (length == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    struct stat info {};
    const bool exists = target_ >= 0 && ::fstat(target_, &info) == 0;
    if (!exists ? device_ != 0 || inode_ != 0
                : static_cast<std::uint64_t>(info.st_dev) != device_ ||
                      static_cast<std::uint64_t>(info.st_ino) != inode_) {
        prepareLocked();
    }
    writeInOrderLocked(text, length);
}

}  // namespace engine
