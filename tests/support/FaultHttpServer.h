#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order

    // Value of the first header with that name (any case); empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // target without its query
    std::string path() const;
};

// What the server answers to one request, and the fault to inject while it does.
// A GET and a HEAD get the same status line and headers; HEAD gets no body.
struct FaultReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers, sent as given

    bool acceptRanges = true;  // send "Accept-Ranges: bytes"
    bool honourRanges =
        true;  // answer "Range: bytes=a-[b]" on a 200 with 206 and the slice (416 past the end)
    bool sendContentLength = true;               // false: no length; the body ends when the server closes
    std::optional<std::uint64_t> claimedLength;  // a Content-Length that lies about the body sent
    std::optional<std::size_t> closeAfter;       // close the connection after this many body bytes
    std::optional<std::size_t> stallAfter;       // send this many body bytes, then go idle
    std::size_t writeChunk = 0;                  // slow writes: bytes per write (0: one write)
    std::chrono::milliseconds writeDelay{0};     // slow writes: pause before each write

    static FaultReply ok(std::string body);
    static FaultReply error(int code);  // an error status with a short text body
    static FaultReply redirect(std::string location, int code = 302);
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, on its own threads,
// answering from a table of routes (or from a handler) and injecting faults on
// request. Every request is recorded. Destruction stops it: idle and stalled
// connections are cut, writers interrupted and all threads joined.
class FaultHttpServer {
public:
    using Handler = std::function<FaultReply(const RecordedRequest&)>;

    FaultHttpServer();
    ~FaultHttpServer();
    FaultHttpServer(const FaultHttpServer&) = delete;
    FaultHttpServer& operator=(const FaultHttpServer&) = delete;

    // Reply for a path (the query is ignored). Unknown paths get 404.
    void route(const std::string& path, FaultReply reply);
    // When set, the handler answers every request instead of the routes.
    void setHandler(Handler handler);

    int port() const { return port_; }
    std::string url(const std::string& path) const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsFor(const std::string& path) const;
    // Waits (bounded) until at least count requests have been received.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    std::size_t connectionCount() const;  // accepted since start
    std::size_t openConnections() const;  // not yet closed by either side
    // Waits (bounded) until every connection is closed.
    bool waitForNoConnections(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    void acceptLoop();
    void serveConnection(int fd);
    FaultReply replyFor(const RecordedRequest& request);
    // false when the connection must close after this reply
    bool sendReply(int fd, const RecordedRequest& request, const FaultReply& reply);
    bool sendAll(int fd, const char* data, std::size_t size);
    bool pauseFor(std::chrono::milliseconds delay);  // false when the server is stopping
    void idleUntilClosed(int fd);

    int listenFd_ = -1;
    int wakeFd_ = -1;  // eventfd, readable once the server stops
    int port_ = 0;
    std::thread acceptThread_;

    mutable std::mutex mutex_;                 // guards everything below
    mutable std::condition_variable changed_;  // a request arrived or a connection closed
    bool stopping_ = false;
    std::map<std::string, FaultReply> routes_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    std::set<int> openFds_;
    std::vector<std::thread> connectionThreads_;
    std::size_t connections_ = 0;
};

}  // namespace testsupport
