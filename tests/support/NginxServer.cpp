/*
 * Runs nginx as a child process on a loopback port and reads its logs back. The constructor makes
 * the folders and calls start(), which repeats launchOnce() until a launch answers connections.
 * launchOnce() writes the configuration, spawns the process and sets pid_ only on success;
 * running() and stop() rely on that. A failed launch does not throw but leaves its reason in
 * error_, so callers check running() before using a URL.
 */
#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/FileHelpers.h"

extern char** environ;

namespace testsupport {

namespace {

constexpr int kLaunchAttempts = 5;
// This limit holds for each launch, so five attempts that all time out take about 75 seconds.
constexpr auto kStartLimit = std::chrono::seconds(15);
constexpr auto kStopLimit = std::chrono::seconds(10);

// A port nobody listens on right now; nginx gets it a moment later, and a
// lost race shows up as nginx exiting, which start() retries.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in address is still 0, which asks the kernel to pick a free one; getsockname() then
    // tells which. If either call fails, the result stays 0, which launchOnce() treats as a
    // failure.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool acceptsConnections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A log that does not exist yet counts as empty, so the log readers also work after a launch that
// failed early.
std::string readOrEmpty(const std::string& path) {
    try {
        return readFile(path);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

NginxServer::NginxServer() : NginxServer(Options{}) {}

NginxServer::NginxServer(Options options)
    : options_(std::move(options)), dir_(std::make_unique<TempDir>("nginx")) {
    std::filesystem::create_directories(dir_->path() / "www");
    std::filesystem::create_directories(dir_->path() / "temp");
    start();
}

NginxServer::~NginxServer() {
    // This runs before the members are destroyed, so nginx has ended by the time dir_ removes the
    // folder it writes to.
    stop();
}

std::string NginxServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::root() const {
    return dir_->folder() + "www/";
}

std::string NginxServer::serve(const std::string& relativePath, const std::string& bytes) {
    // relativePath must not start with '/': joining an absolute path would discard root(). It also
    // goes into the URL unescaped, so "a/b.bin" is written to www/a/b.bin and returned as the URL
    // ending in /a/b.bin.
    std::filesystem::path target = std::filesystem::path(root()) / relativePath;
    std::filesystem::create_directories(target.parent_path());
    writeFile(target.string(), bytes);
    return url("/" + relativePath);
}

std::string NginxServer::accessLog() const {
    return readOrEmpty(dir_->file("access.log"));
}

std::string NginxServer::errorLog() const {
    return readOrEmpty(dir_->file("error.log"));
}

std::vector<AccessLogEntry> NginxServer::accessEntries() const {
    // Lines follow the log_format written by launchOnce:
    //   METHOD URI "RANGE" STATUS BYTES
    std::vector<AccessLogEntry> entries;
    std::istringstream log(accessLog());
    std::string line;
    while (std::getline(log, line)) {
        std::size_t open = line.find('"');
        // Without a first quote, open + 1 wraps to 0 and this search finds nothing either, so one
        // check after both is enough.
        std::size_t close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        AccessLogEntry entry;
        // The quotes split the line in three: GET /a.bin "bytes=0-99" 206 100 gives method GET,
        // uri /a.bin, range bytes=0-99, status 206 and bytesSent 100.
        std::istringstream head(line.substr(0, open));
        head >> entry.method >> entry.uri;
        entry.range = line.substr(open + 1, close - open - 1);
        // nginx logs "-" for a header the request did not have.
        if (entry.range == "-") entry.range.clear();
        std::istringstream tail(line.substr(close + 1));
        tail >> entry.status >> entry.bytesSent;
        entries.push_back(entry);
    }
    return entries;
}

bool NginxServer::start() {
    std::string failure;
    for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
        // Each attempt picks a new port and rewrites the configuration, so a port lost to another
        // process is not tried again on purpose.
        if (launchOnce(failure)) {
            error_.clear();
            return true;
        }
    }
    // failure holds the last attempt's reason, while the error log in the shared folder can hold
    // lines from earlier attempts too.
    error_ = failure + "\n" + errorLog();
    return false;
}

bool NginxServer::launchOnce(std::string& failure) {
    port_ = freeLoopbackPort();
    if (port_ == 0) {
        failure = "no free loopback port";
        return false;
    }
    const std::string base = dir_->folder();
    const std::string temp = base + "temp/";
    std::ostringstream conf;
    // Single foreground process: nothing forks, so the pid we hold is nginx,
    // and no worker drops privileges (the fixture also runs as root in CI).
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    // nginx uses this directive only when started as root and warns about it otherwise.
    if (::geteuid() == 0) conf << "user root root;\n";
    conf << "pid " << base << "nginx.pid;\n"
         << "error_log " << base << "error.log info;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format lornfell '$request_method $uri \"$http_range\" $status $body_bytes_sent';\n"
         << "  access_log " << base << "access.log lornfell;\n"
         << "  client_body_temp_path " << temp << "body;\n"
         << "  proxy_temp_path " << temp << "proxy;\n"
         << "  fastcgi_temp_path " << temp << "fastcgi;\n"
         << "  uwsgi_temp_path " << temp << "uwsgi;\n"
         << "  scgi_temp_path " << temp << "scgi;\n"
         << "  sendfile on;\n  tcp_nopush on;\n  keepalive_timeout 30;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << ";\n"
         << "    root " << base << "www;\n";
    if (!options_.limitRate.empty()) conf << "    limit_rate " << options_.limitRate << ";\n";
    conf << "  }\n}\n";
    writeFile(base + "nginx.conf", conf.str());

    const std::string confPath = base + "nginx.conf";
    const std::string errorPath = base + "error.log";
    const std::string outputPath = base + "nginx.out";
    // -e: the error log before the configuration is read, so nothing goes to /var
    std::vector<std::string> args = {options_.binary, "-p", base, "-c", confPath, "-e", errorPath};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until
    // posix_spawn() returns.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in the order they were added: stdout has to be redirected first, or stderr
    // would follow the test's own stdout.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn() returns the error number itself, so anything but 0 is a failure.
    if (spawned != 0) {
        failure = "cannot start " + options_.binary;
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Look for an exit before probing the port: if nginx has already quit because another
        // process took the port, that process would answer the probe. This call also reaps the
        // child, so the failure path leaves no zombie.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            failure = "nginx exited at start: " + readOrEmpty(outputPath);
            return false;
        }
        if (acceptsConnections(port_)) {
            pid_ = pid;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    failure = "nginx did not accept connections in time";
    return false;
}

void NginxServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    // waitpid() gives 0 while nginx still runs. The pid, once it is reaped, or -1 on an error ends
    // the loop.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A further stop() now does nothing, and a pid the system may reuse is never signalled.
    pid_ = -1;
}

}  // namespace testsupport
