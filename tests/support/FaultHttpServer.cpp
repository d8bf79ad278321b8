/*
 * Serves scripted HTTP replies on the loopback address and can cut, stall, slow or misreport them.
 * An accept thread starts one thread per connection, which loops through reading a request head,
 * choosing a reply, recording the request and sending, until a reply or the peer ends the
 * connection. mutex_ covers the routes, the record and the set of open descriptors, and changed_
 * wakes tests waiting on the last two. The destructor makes wakeFd_ readable; since nothing reads
 * it back, that one write reaches each thread that polls it.
 */
#include "tests/support/FaultHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// Upper bound for anything the server waits on by itself, so a forgotten
// client can never keep a test process alive.
constexpr int kIdleLimitMs = 120000;
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Parses "bytes=first-[last]"; only single ranges are supported.
bool parseRange(const std::string& value, std::uint64_t& first, std::optional<std::uint64_t>& last) {
    const std::string prefix = "bytes=";
    if (value.compare(0, prefix.size(), prefix) != 0) return false;
    std::string range = value.substr(prefix.size());
    std::size_t dash = range.find('-');
    // A suffix range such as "bytes=-500" has its dash at index 0 and is refused, so sendReply
    // answers with the whole body.
    if (dash == std::string::npos || dash == 0) return false;
    try {
        first = std::stoull(range.substr(0, dash));
        std::string tail = trim(range.substr(dash + 1));
        if (!tail.empty()) last = std::stoull(tail);
    } catch (const std::exception&) {
        // std::stoull throws on text that doesn't start with a number and on values too large for
        // the type; the Range header is then ignored.
        return false;
    }
    return true;
}

// Splits the request line at its first two spaces, then reads fields until the head runs out. A
// request line without two spaces fails, and serveConnection then drops the connection without a
// reply.
bool parseRequestHead(const std::string& head, RecordedRequest& request) {
    std::size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    std::size_t firstSpace = line.find(' ');
    std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return false;
    request.method = line.substr(0, firstSpace);
    request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request.version = line.substr(secondSpace + 1);
    std::size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string field = head.substr(pos, end - pos);
        pos = end + 2;
        if (field.empty()) break;
        std::size_t colon = field.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(trim(field.substr(0, colon)), trim(field.substr(colon + 1)));
    }
    return true;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    const std::string wanted = lower(name);
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return lower(h.first) == wanted; });
}

std::string RecordedRequest::path() const {
    return target.substr(0, target.find('?'));
}

FaultReply FaultReply::ok(std::string body) {
    FaultReply reply;
    reply.body = std::move(body);
    return reply;
}

FaultReply FaultReply::error(int code) {
    FaultReply reply;
    reply.status = code;
    reply.body = std::to_string(code) + " " + reasonPhrase(code) + "\n";
    reply.acceptRanges = false;
    return reply;
}

FaultReply FaultReply::redirect(std::string location, int code) {
    FaultReply reply;
    reply.status = code;
    reply.acceptRanges = false;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

FaultHttpServer::FaultHttpServer() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (wakeFd_ < 0 || listenFd_ < 0) {
        throw std::runtime_error(std::string("fault server: socket: ") + std::strerror(errno));
    }
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers in parallel tests don't collide;
    // getsockname below reads back the one chosen.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("fault server: bind/listen: ") + std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FaultHttpServer::~FaultHttpServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Unblocks writers stuck on a full socket and readers of idle keep-alive
        // connections; each connection thread closes its own descriptor.
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
        // The threads are moved out and joined without the mutex: serveConnection takes it to
        // remove its descriptor, so joining under the lock would deadlock. The accept thread has
        // ended by now, so no thread can be added after the swap.
        threads.swap(connectionThreads_);
    }
    for (auto& thread : threads) thread.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

void FaultHttpServer::route(const std::string& path, FaultReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(reply);
}

void FaultHttpServer::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

std::string FaultHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> FaultHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FaultHttpServer::requestsFor(const std::string& path) const {
    std::vector<RecordedRequest> found;
    // requests() takes the mutex and returns a copy, so the filtering runs unlocked; holding
    // mutex_ around this call would deadlock, as std::mutex isn't recursive.
    for (auto& request : requests()) {
        if (request.path() == path) found.push_back(request);
    }
    return found;
}

bool FaultHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

std::size_t FaultHttpServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

std::size_t FaultHttpServer::openConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return openFds_.size();
}

// Also true at once when no client has connected yet, so a test should first make sure that its
// connection was accepted.
bool FaultHttpServer::waitForNoConnections(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return openFds_.empty(); });
}

void FaultHttpServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Descriptor and thread are registered under one lock, so the destructor finds either both
        // or neither.
        openFds_.insert(fd);
        ++connections_;
        connectionThreads_.emplace_back([this, fd] { serveConnection(fd); });
    }
}

void FaultHttpServer::serveConnection(int fd) {
    std::string pending;
    bool keepOpen = true;
    while (keepOpen) {
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            if (pending.size() > kMaxHeaderBytes) {
                keepOpen = false;
                break;
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            int ready = ::poll(fds, 2, kIdleLimitMs);
            if (ready <= 0 || (fds[1].revents & POLLIN)) {
                keepOpen = false;
                break;
            }
            char chunk[4096];
            ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                keepOpen = false;
                break;
            }
            pending.append(chunk, static_cast<std::size_t>(got));
        }
        if (!keepOpen) break;

        RecordedRequest request;
        // The + 2 keeps the line break of the last line, which parseRequestHead needs when there
        // are no headers: for "GET / HTTP/1.1" headEnd is 14, the head has 16 characters, and the
        // field loop starts at 16 and ends at once.
        if (!parseRequestHead(pending.substr(0, headEnd + 2), request)) break;
        // Whatever follows the blank line stays in pending, so a second request that arrived in
        // the same read is not lost.
        pending.erase(0, headEnd + 4);
        // Request bodies are not expected from the clients under test; a
        // declared one is skipped so the next request parses.
        std::string declared = request.header("Content-Length");
        if (!declared.empty()) {
            std::size_t skip = std::min<std::size_t>(std::stoull(declared), pending.size());
            pending.erase(0, skip);
        }
        FaultReply reply = replyFor(request);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before the reply goes out, so a client that has its answer is certain to
            // find its request in requests().
            requests_.push_back(request);
        }
        changed_.notify_all();
        keepOpen = sendReply(fd, request, reply);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Erasing and closing happen under one lock. If the descriptor were closed first, the
        // kernel could hand its number to a new connection while openFds_ still listed it, and the
        // destructor could shut down, or this thread erase, the wrong one.
        openFds_.erase(fd);
        ::close(fd);
    }
    changed_.notify_all();
}

FaultReply FaultHttpServer::replyFor(const RecordedRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handler runs with mutex_ held: calls are serialised, but a handler that calls route(),
    // requests() or another locking method of this server deadlocks, and a slow one holds up other
    // connections.
    if (handler_) return handler_(request);
    auto found = routes_.find(request.path());
    if (found != routes_.end()) return found->second;
    return FaultReply::error(404);
}

bool FaultHttpServer::sendReply(int fd, const RecordedRequest& request, const FaultReply& reply) {
    int status = reply.status;
    std::string body = reply.body;
    std::string contentRange;
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;
    if (status == 200 && reply.honourRanges && request.hasHeader("Range") &&
        parseRange(request.header("Range"), first, last)) {
        const std::uint64_t size = body.size();
        // An empty body lands here for any first, which also keeps size - 1 below from wrapping
        // around.
        if (first >= size) {
            status = 416;
            contentRange = "bytes */" + std::to_string(size);
            body.clear();
        } else {
            // The last index is inclusive and is clamped to the body. For 10 bytes, "bytes=4-" and
            // "bytes=4-20" both give end 9, the header "bytes 4-9/10" and a slice of 6 bytes.
            std::uint64_t end = std::min<std::uint64_t>(last.value_or(size - 1), size - 1);
            status = 206;
            contentRange =
                "bytes " + std::to_string(first) + "-" + std::to_string(end) + "/" + std::to_string(size);
            body = body.substr(first, end - first + 1);
        }
    }

    // With these settings the body may not match an announced length, so the client couldn't tell
    // where a next reply starts and the connection isn't reused. The optionals are tested for
    // being set, not for their value: a closeAfter of 0 counts and sends the headers alone.
    const bool closeAfterReply =
        !reply.sendContentLength || reply.claimedLength || reply.closeAfter || reply.stallAfter;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    if (reply.sendContentLength) {
        // closeAfter and stallAfter don't lower the announced length: a 100-byte body with
        // closeAfter 40 announces 100 and delivers 40, which the client can recognise as a cut
        // transfer.
        head += "Content-Length: " + std::to_string(reply.claimedLength.value_or(body.size())) + "\r\n";
    }
    if (reply.acceptRanges) head += "Accept-Ranges: bytes\r\n";
    if (!contentRange.empty()) head += "Content-Range: " + contentRange + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    if (closeAfterReply) head += "Connection: close\r\n";
    head += "\r\n";
    if (!sendAll(fd, head.data(), head.size())) return false;
    if (request.method == "HEAD") return !closeAfterReply;

    std::size_t toSend = body.size();
    if (reply.closeAfter) toSend = std::min(toSend, *reply.closeAfter);
    if (reply.stallAfter) toSend = std::min(toSend, *reply.stallAfter);
    // With writeChunk 4 and 10 bytes to send, the loop writes 4, 4 and 2; with 0 it passes
    // everything to sendAll at once.
    const std::size_t chunk = reply.writeChunk ? reply.writeChunk : std::max<std::size_t>(toSend, 1);
    for (std::size_t sent = 0; sent < toSend;) {
        if (reply.writeDelay.count() > 0 && !pauseFor(reply.writeDelay)) return false;
        std::size_t piece = std::min(chunk, toSend - sent);
        if (!sendAll(fd, body.data() + sent, piece)) return false;
        sent += piece;
    }
    if (reply.stallAfter) idleUntilClosed(fd);
    return !closeAfterReply;
}

bool FaultHttpServer::sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error; otherwise SIGPIPE would by default end the test
        // process.
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// A sleep the destructor can interrupt: poll returns 0 when the delay has passed, and 1 as soon as
// wakeFd_ is readable.
bool FaultHttpServer::pauseFor(std::chrono::milliseconds delay) {
    pollfd wake{wakeFd_, POLLIN, 0};
    return ::poll(&wake, 1, static_cast<int>(delay.count())) == 0;
}

void FaultHttpServer::idleUntilClosed(int fd) {
    // The client gives up by closing (readable with end of stream) or the
    // server stops; anything the client sends meanwhile is ignored.
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN | POLLRDHUP, 0}, {wakeFd_, POLLIN, 0}};
        int ready = ::poll(fds, 2, kIdleLimitMs);
        if (ready <= 0 || (fds[1].revents & POLLIN)) return;
        // POLLRDHUP reports the client's close even while bytes it sent earlier are still unread.
        if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) return;
        char scratch[1024];
        // Reading what arrived is needed, because poll would otherwise return at once each time
        // and the loop would spin. The idle limit starts anew after each read.
        if (::recv(fd, scratch, sizeof scratch, 0) <= 0) return;
    }
}

}  // namespace testsupport
