#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

// One line of the nginx fixture's access log.
struct AccessLogEntry {
    std::string method;
    std::string uri;
    std::string range;  // the request's Range header, empty when none
    int status = 0;
    long long bytesSent = 0;  // body bytes sent
};

// The system's nginx serving a temporary folder on 127.0.0.1 at a port of its
// own, with a generated configuration. Everything it writes (configuration,
// logs, pid, temporary paths) lives in its temporary folder; it runs in the
// foreground as a single process, so the fixture stops it by its pid.
class NginxServer {
public:
    struct Options {
        std::string limitRate;  // nginx limit_rate value such as "64k"; empty: unlimited
        std::string binary = "/usr/sbin/nginx";
    };

    NginxServer();
    explicit NginxServer(Options options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // True once nginx accepts connections; otherwise error() says why.
    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }

    int port() const { return port_; }
    std::string url(const std::string& path) const;  // path starts with '/'
    // The served folder (trailing '/'); files written here are served at their relative path.
    std::string root() const;
    // Writes a file under root(), creating folders, and returns its URL.
    std::string serve(const std::string& relativePath, const std::string& bytes);

    std::string accessLog() const;
    std::vector<AccessLogEntry> accessEntries() const;
    std::string errorLog() const;

private:
    bool start();
    bool launchOnce(std::string& failure);
    void stop();

    Options options_;
    std::unique_ptr<TempDir> dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace testsupport
