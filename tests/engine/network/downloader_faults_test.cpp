// Downloads against the fault-injecting server and bad requests: every error
// code of the downloader, what stays on disk, and the worker's hand-over
// points (a task queued as the worker ends, a failing multi handle, a
// downloader destroyed mid-transfer).
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/network/DownloadTask.h"
#include "engine/network/DownloadTaskCURL.h"
#include "engine/network/DownloaderCURLImpl.h"
#include "tests/engine/network/DownloaderHarness.h"
#include "tests/support/FaultHttpServer.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

using downloadertest::RecordingDownloader;
using engine::network::DownloadTask;
using engine::network::DownloadTaskCURL;
using testsupport::FaultHttpServer;
using testsupport::FaultReply;
using testsupport::fileExists;
using testsupport::patternBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Runs real downloads against a local server told to misbehave and checks the reported error, the
// files left on disk and the requests sent. The test thread queues a task, then pumps the
// scheduler until the recorder has counted enough outcomes, since handlers run from those ticks. A
// download asks with HEAD first and fetches the body with GET into a ".tmp" file beside the
// target; the target appears only on success. Outcome counts add up over a test, so loops wait for
// i + 1.
class DownloaderFaultTest : public ::testing::Test {
protected:
    FaultHttpServer server;
    testsupport::TempDir dir{"downloader"};
    // Declared last and therefore destroyed first, so the downloader is gone before the directory
    // and the server it works with.
    RecordingDownloader recorder;
};

// A reply whose HEAD is honest and whose GET misbehaves.
FaultHttpServer::Handler headHonestGetFaulty(const std::string& body,
                                             std::function<void(FaultReply&)> fault) {
    // Both values are captured by copy because the handler is called long after this function has
    // returned. An honest HEAD gets the download past its header step, so the fault can only show
    // on the body request.
    return [body, fault](const testsupport::RecordedRequest& request) {
        FaultReply reply = FaultReply::ok(body);
        if (request.method == "GET") fault(reply);
        return reply;
    };
}

TEST_F(DownloaderFaultTest, TransferFailuresEndWithTheLibcurlCode) {
    const std::string body = patternBytes(10000);
    struct Case {
        const char* name;
        FaultHttpServer::Handler handler;
        // The CURLcode expected in the error's second number; the first is ErrorTransfer for the
        // whole table.
        int internal;
        // Bytes that arrived are kept even when the transfer fails: a body cut after 3000 leaves
        // 3000, and a claimed length of 20000 leaves the 10000 really sent.
        std::size_t tempBytes;  // left in the temporary file
        std::string reason;     // what the error text says after the URL
    } cases[] = {
        {"404 at the header step", [](auto&) { return FaultReply::error(404); }, CURLE_HTTP_RETURNED_ERROR, 0,
         "HTTP status 404"},
        {"500 at the header step", [](auto&) { return FaultReply::error(500); }, CURLE_HTTP_RETURNED_ERROR, 0,
         "HTTP status 500"},
        {"503 on the body", headHonestGetFaulty(body, [](FaultReply& r) { r = FaultReply::error(503); }),
         CURLE_HTTP_RETURNED_ERROR, 0, "HTTP status 503"},
        {"body cut short", headHonestGetFaulty(body, [](FaultReply& r) { r.closeAfter = 3000; }),
         CURLE_PARTIAL_FILE, 3000, "transfer closed with 7000 bytes remaining to read"},
        {"length that lies", headHonestGetFaulty(body, [](FaultReply& r) { r.claimedLength = 20000; }),
         CURLE_PARTIAL_FILE, 10000, "transfer closed with 10000 bytes remaining to read"},
        {"redirect loop",
         [](const testsupport::RecordedRequest& r) {
             // After the first hop the two loop paths point at each other, so only the limit of 5
             // redirects ends the download.
             return FaultReply::redirect(r.path() == "/file"     ? "/loop-a"
                                         : r.path() == "/loop-a" ? "/loop-b"
                                                                 : "/loop-a");
         },
         CURLE_TOO_MANY_REDIRECTS, 0, "Maximum (5) redirects followed"},
        // Only HTTP and HTTPS are followed: another scheme is refused before any connection.
        {"redirect to another protocol",
         [this](auto&) {
             // The port is known only once the server runs, so the address is put together when
             // the request comes in.
             return FaultReply::redirect("ftp://127.0.0.1:" + std::to_string(server.port()) + "/x");
         },
         CURLE_UNSUPPORTED_PROTOCOL, 0, "Protocol \"ftp\" not supported"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // Replacing the handler is possible here because the previous download has already
        // finished.
        server.setHandler(c.handler);
        const std::string target = dir.file("failure" + std::to_string(i));
        // The returned task is dropped on purpose: the downloader keeps the transfer going without
        // the caller holding it.
        recorder.downloader.createFileTask(server.url("/file"), target, c.name);
        // Stops the test on a timeout, because the counts of the following rows would all be off
        // by one.
        ASSERT_TRUE(recorder.waitFinished(i + 1));
        ASSERT_EQ(recorder.errors.size(), i + 1);
        const auto& error = recorder.errors.back();
        EXPECT_EQ(error.code, DownloadTask::ErrorTransfer);
        EXPECT_EQ(error.internal, c.internal);
        // The log says what was fetched and what went wrong, in libcurl's detail.
        EXPECT_EQ(error.text.rfind(server.url("/file") + ": " + c.reason, 0), 0u) << error.text;
        EXPECT_FALSE(fileExists(target));
        EXPECT_EQ(readFile(target + ".tmp").size(), c.tempBytes);
    }
    // Every download began with the header step.
    EXPECT_EQ(server.requests().front().method, "HEAD");
}

TEST_F(DownloaderFaultTest, OnlyWebUrlsAreFetched) {
    writeFile(dir.file("local.txt"), "local secret");
    const std::string urls[] = {"file://" + dir.file("local.txt"), "ftp://127.0.0.1:1/x",
                                "gopher://127.0.0.1:1/"};
    for (std::size_t i = 0; i < std::size(urls); ++i) {
        SCOPED_TRACE(urls[i]);
        const std::string target = dir.file("copy" + std::to_string(i));
        recorder.downloader.createFileTask(urls[i], target, urls[i]);
        ASSERT_TRUE(recorder.waitFinished(i + 1));
        ASSERT_EQ(recorder.errors.size(), i + 1);
        // The code itself shows that no connection was tried; an attempt on a port with no
        // listener would end in a connection error.
        EXPECT_EQ(recorder.errors.back().internal, CURLE_UNSUPPORTED_PROTOCOL);
        EXPECT_FALSE(fileExists(target));
    }
}

TEST_F(DownloaderFaultTest, HeaderStatusOtherThan200StillFetchesTheBodyAndFails) {
    // The lambda is called on the spot, so the route receives a finished reply and gives it to
    // HEAD and GET alike.
    server.route("/file", [] {
        FaultReply reply = FaultReply::ok("partial content of some kind");
        reply.status = 203;
        return reply;
    }());
    const std::string target = dir.file("odd");
    recorder.downloader.createFileTask(server.url("/file"), target, "odd");
    ASSERT_TRUE(recorder.waitFinished(1));

    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].code, DownloadTask::ErrorTransfer);
    // To libcurl a 203 is a success, so there is no library code to pass on; the downloader's own
    // check of the status turns it into a failure.
    EXPECT_EQ(recorder.errors[0].internal, 0);
    // The whole text is compared, so a change of wording in the downloader has to be made here as
    // well.
    EXPECT_EQ(recorder.errors[0].text, "When request url(" + server.url("/file") +
                                           ") header info, return unexcept http response code(203)");
    // The body was fetched in full but stays under the temporary name, since only a successful
    // download is given its target name.
    EXPECT_EQ(readFile(target + ".tmp"), "partial content of some kind");
    EXPECT_FALSE(fileExists(target));
}

TEST_F(DownloaderFaultTest, StaleTemporaryBytesNeverPrecedeAFullBody) {
    const std::string body = patternBytes(10000);
    struct Case {
        const char* name;
        std::function<void(FaultReply&)> change;
        // Bytes left by an earlier attempt that do not belong to this body. Appending to 4000 of
        // them would give a file of 14000 bytes.
        std::string stale;
    } cases[] = {
        {"no Accept-Ranges", [](FaultReply& r) { r.acceptRanges = false; }, std::string(4000, 'S')},
        {"Accept-Ranges: none",
         [](FaultReply& r) {
             r.acceptRanges = false;
             r.headers = {{"Accept-Ranges", "none"}};
         },
         std::string(4000, 'S')},
        {"no length", [](FaultReply& r) { r.sendContentLength = false; }, std::string(4000, 'S')},
        {"temporary file longer than the body", [](FaultReply&) {}, std::string(12000, 'S')},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        FaultReply reply = FaultReply::ok(body);
        // Starts from an honest reply and spoils one property, so a failing row points at that
        // property.
        c.change(reply);
        const std::string path = "/stale" + std::to_string(i);
        // A path of its own lets requestsFor return this row's requests alone, although the server
        // is shared.
        server.route(path, reply);
        const std::string target = dir.file("stale" + std::to_string(i));
        writeFile(target + ".tmp", c.stale);

        recorder.downloader.createFileTask(server.url(path), target, c.name);
        ASSERT_TRUE(recorder.waitFinished(i + 1));
        ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
        EXPECT_EQ(readFile(target), body);
        auto requests = server.requestsFor(path);
        // One HEAD and one GET; the assertion also guards the index used next.
        ASSERT_EQ(requests.size(), 2u);
        // Without a Range header the server sends the body from byte 0, so the stale bytes have to
        // be discarded and not continued. The row with 12000 stale bytes shows that a file longer
        // than the body is no partial download, even when ranges are offered.
        EXPECT_FALSE(requests[1].hasHeader("Range"));
    }
}

TEST_F(DownloaderFaultTest, ResumptionAsksForTheRemainingRange) {
    const std::string body = patternBytes(10000);
    server.route("/file", FaultReply::ok(body));
    const std::string target = dir.file("resumed");
    // These are the true first 4000 bytes, so the joined file can equal the body only if the rest
    // is added at exactly that offset.
    writeFile(target + ".tmp", body.substr(0, 4000));

    recorder.downloader.createFileTask(server.url("/file"), target, "resumed");
    ASSERT_TRUE(recorder.waitFinished(1));

    ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_FALSE(requests[0].hasHeader("Range"));
    // The open-ended range starts at the size of the temporary file and asks for the other 6000
    // bytes.
    EXPECT_EQ(requests[1].header("Range"), "bytes=4000-");
    ASSERT_FALSE(recorder.progress.empty());
    // Progress includes what was already on disk, so a resumed download does not begin again at
    // zero.
    EXPECT_GE(recorder.progress.front().total, 4000);
    EXPECT_EQ(readFile(target), body);
}

// Header names arrive in any case (HTTP/2 sends them in lower case); the
// range unit is read from the last response of a redirect chain.
TEST_F(DownloaderFaultTest, AcceptRangesIsFoundInAnyCase) {
    const std::string body = patternBytes(10000);
    // The rows vary the case of the header name, the case of the unit, and a list in which "bytes"
    // is not the first entry.
    const std::pair<std::string, std::string> forms[] = {
        {"accept-ranges", "bytes"}, {"ACCEPT-RANGES", "Bytes"}, {"Accept-Ranges", "none, bytes"}};
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        SCOPED_TRACE(forms[i].first + ": " + forms[i].second);
        FaultReply reply = FaultReply::ok(body);
        // Turns off the server's own header so that the spelling under test is the only one sent.
        reply.acceptRanges = false;
        reply.headers = {forms[i]};
        const std::string path = "/case" + std::to_string(i);
        server.route(path, reply);
        const std::string target = dir.file("case" + std::to_string(i));
        writeFile(target + ".tmp", body.substr(0, 4000));

        recorder.downloader.createFileTask(server.url(path), target, "case");
        ASSERT_TRUE(recorder.waitFinished(i + 1));
        ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
        auto requests = server.requestsFor(path);
        ASSERT_EQ(requests.size(), 2u);
        // The range request is the evidence that the header was understood; a full download would
        // produce the same file.
        EXPECT_EQ(requests[1].header("Range"), "bytes=4000-");
        EXPECT_EQ(readFile(target), body);
    }
}

// A transfer is judged by its rate over a window. At 5 bytes a second a window of 400 ms sees
// about 2 bytes, where 1024 bytes a second would bring about 410. The useful row writes 2048 bytes
// every 50 ms, about 16000 per window, and needs some 18 writes for its remaining 36000 bytes, so
// it lives through more than one window before it finishes.
TEST(DownloaderLowSpeed, TransfersBelowTheLimitAreGivenUpWithTheirRateAndTheRestFinish) {
    FaultHttpServer server;
    testsupport::TempDir dir{"downloader"};
    // A short window keeps the test quick; the limit is the launcher's.
    engine::network::DownloaderSettings settings;
    settings.lowSpeedWindowMs = 400;
    // The settings go in at construction, which is why this test builds its own objects and does
    // not use the fixture.
    RecordingDownloader recorder(settings);
    const std::string body = patternBytes(40000);
    const std::string url = server.url("/file");
    struct Case {
        const char* name;
        std::size_t chunk;  // bytes per write, one write each delay
        std::chrono::milliseconds delay;
        // Zero stalls before the first body byte, while an empty optional never stalls, so the two
        // must not be mixed up.
        std::optional<std::size_t> stallAfter;
        bool aborted;
    } cases[] = {
        {"stalled after the headers", 0, std::chrono::milliseconds(0), 0, true},
        // 5 bytes a second: never zero in a window, far below any useful rate.
        {"trickle of 5 bytes a second", 1, std::chrono::milliseconds(200), std::nullopt, true},
        // Slow but useful: about 40 KiB/s, forty times the limit.
        {"40 KiB a second", 2048, std::chrono::milliseconds(50), std::nullopt, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The fields are copied into the handler because the server outlives the table of cases.
        server.setHandler(headHonestGetFaulty(
            body, [chunk = c.chunk, delay = c.delay, stall = c.stallAfter](FaultReply& r) {
                r.writeChunk = chunk;
                r.writeDelay = delay;
                r.stallAfter = stall;
            }));
        // Resumed from 4000 bytes: the attempt's own count leaves them out.
        const std::string target = dir.file("slow" + std::to_string(i));
        writeFile(target + ".tmp", body.substr(0, 4000));
        recorder.downloader.createFileTask(url, target, c.name);
        ASSERT_TRUE(recorder.waitFinished(i + 1));
        if (!c.aborted) {
            EXPECT_EQ(recorder.done.back(), c.name);
            EXPECT_EQ(readFile(target), body);
            continue;
        }
        ASSERT_FALSE(recorder.errors.empty());
        const auto& error = recorder.errors.back();
        // Makes sure the last error belongs to this row before its details are compared.
        ASSERT_EQ(error.id, c.name);
        EXPECT_EQ(error.code, DownloadTask::ErrorTransfer);
        EXPECT_EQ(error.internal, CURLE_OPERATION_TIMEDOUT);
        // The measured rate and window differ from run to run, so only the fixed parts of the
        // message around them are matched.
        EXPECT_EQ(error.text.rfind(url + ": transfer too slow: ", 0), 0u) << error.text;
        EXPECT_NE(error.text.find(" bytes/s over the last "), std::string::npos) << error.text;
        EXPECT_NE(error.text.find(", below the limit of 1024 bytes/s"), std::string::npos) << error.text;
        // What arrived stays for the next attempt to resume from.
        EXPECT_FALSE(fileExists(target));
        const std::string kept = readFile(target + ".tmp");
        // Whatever its length, the kept file must be an unbroken start of the body, or a later
        // resume would build a corrupt file.
        EXPECT_EQ(kept, body.substr(0, kept.size()));
        // If the file ends at 4002 bytes, this attempt received 2; for the stalled row the result
        // is 0.
        EXPECT_EQ(error.attemptBytes, static_cast<int64_t>(kept.size()) - 4000);
    }
    EXPECT_EQ(recorder.errors.size(), 2u);
}

TEST_F(DownloaderFaultTest, OversizedResponseHeadersAreReportedAsSuch) {
    const std::string body = patternBytes(10000);
    // The headers are captured by value because the tables handed in are temporaries that end with
    // the statement.
    auto withHeaders = [](std::vector<std::pair<std::string, std::string>> headers) {
        return [headers](FaultReply& r) { r.headers = headers; };
    };
    // Applies the change to HEAD and GET alike, so the oversized headers already meet the header
    // step.
    auto everyRequest = [&body](std::function<void(FaultReply&)> change) -> FaultHttpServer::Handler {
        return [body, change](const testsupport::RecordedRequest&) {
            FaultReply reply = FaultReply::ok(body);
            change(reply);
            return reply;
        };
    };
    std::vector<std::pair<std::string, std::string>> manyLines;
    // Each line is small, but 30 of 4000 bytes make about 120000, over the limit of 102400. This
    // row therefore needs the size of all lines together to be counted, not just the longest.
    for (int i = 0; i < 30; ++i)
        manyLines.push_back({"X-Filler-" + std::to_string(i), std::string(4000, 'f')});
    struct Case {
        const char* name;
        FaultHttpServer::Handler handler;
        bool refused;
    } cases[] = {
        // libcurl itself refuses a line over 100 KiB, calling it "Out of memory".
        {"one line of 200 KB", everyRequest(withHeaders({{"X-Huge", std::string(200000, 'h')}})), true},
        {"120 KB in many lines", everyRequest(withHeaders(manyLines)), true},
        {"oversized only on the body request",
         headHonestGetFaulty(body, withHeaders({{"X-Huge", std::string(200000, 'h')}})), true},
        {"50 KB is accepted", everyRequest(withHeaders({{"X-Large", std::string(50000, 'l')}})), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        server.setHandler(c.handler);
        const std::string target = dir.file("header" + std::to_string(i));
        recorder.downloader.createFileTask(server.url("/file"), target, c.name);
        ASSERT_TRUE(recorder.waitFinished(i + 1));
        if (!c.refused) {
            EXPECT_EQ(recorder.done.back(), c.name);
            EXPECT_EQ(readFile(target), body);
            continue;
        }
        ASSERT_FALSE(recorder.errors.empty());
        EXPECT_EQ(recorder.errors.back().id, c.name);
        EXPECT_EQ(recorder.errors.back().code, DownloadTask::ErrorTransfer);
        // The rows break the limit in different ways and at different steps, yet have to give the
        // same message.
        EXPECT_EQ(recorder.errors.back().text,
                  server.url("/file") + ": response header too large (over 102400 bytes)");
        EXPECT_FALSE(fileExists(target));
    }
}

TEST_F(DownloaderFaultTest, RequestsWithoutUrlOrStoragePathAreRejectedAtOnce) {
    const std::pair<std::string, std::string> requests[] = {
        {"", dir.file("x")}, {server.url("/file"), ""}, {"", ""}};
    for (const auto& [url, path] : requests) {
        // Errors pile up over the loop, so each row measures its own increase.
        const std::size_t before = recorder.errors.size();
        auto task = recorder.downloader.createFileTask(url, path, "rejected");
        // A request refused at once yields an empty task, unlike one that is accepted and fails
        // later.
        EXPECT_FALSE(task);
        // No tick has run since the call, so the handler must have been called from inside
        // createFileTask.
        ASSERT_EQ(recorder.errors.size(), before + 1);  // before createFileTask returned
        EXPECT_EQ(recorder.errors.back().code, DownloadTask::ErrorInvalidRequest);
        EXPECT_EQ(recorder.errors.back().internal, 0);
        EXPECT_EQ(recorder.errors.back().text, "URL or storage path is empty.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloaderFaultTest, UnusableStoragePathsFailAtTheNextTick) {
    // A regular file where the storage path needs a directory, so creating "a-file/sub/" cannot
    // succeed.
    writeFile(dir.file("a-file"), "x");
    // Takes the temporary name itself with a directory, which cannot be opened for writing.
    std::filesystem::create_directories(dir.file("folder.tmp"));
    struct Case {
        std::string storagePath;
        int code;
        std::string text;
    } cases[] = {
        {"lorn.zip", DownloadTask::ErrorInvalidRequest, "Can't find dirname in storagePath."},
        {dir.file("a-file/sub/x.zip"), DownloadTask::ErrorFileOperation,
         "Can't create dir:" + dir.file("a-file/sub/")},
        {dir.file("folder"), DownloadTask::ErrorFileOperation,
         "Can't open file:" + dir.file("folder.tmp") + ": Is a directory"},
        // A link planted where the partial download goes is never written through.
        {dir.file("planted"), DownloadTask::ErrorFileOperation,
         "Can't open file:" + dir.file("planted.tmp") + ": it is a symbolic link"},
        {dir.file("fifo"), DownloadTask::ErrorFileOperation,
         "Can't open file:" + dir.file("fifo.tmp") + ": it is not a regular file"},
    };
    // Content behind the planted link; if the downloader wrote through the link, the comparison at
    // the end would no longer find "keep".
    writeFile(dir.file("outside"), "keep");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("planted.tmp").c_str()), 0);
    // Opening a FIFO for writing normally blocks until a reader appears, so the downloader has to
    // notice the file type without waiting on it.
    ASSERT_EQ(::mkfifo(dir.file("fifo.tmp").c_str(), 0600), 0);
    server.route("/file", FaultReply::ok("body"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.storagePath);
        auto task = recorder.downloader.createFileTask(server.url("/file"), c.storagePath, "bad path");
        // The arguments are well formed, so the caller does get a task and learns of the failure
        // only through the handler.
        EXPECT_TRUE(task);
        // Still the count of the earlier rows: the error must wait for a tick, so that code after
        // the call runs before the handler.
        EXPECT_EQ(recorder.errors.size(), i);  // not inside the call
        ASSERT_TRUE(recorder.waitFinished(i + 1));
        EXPECT_EQ(recorder.errors.back().code, c.code);
        EXPECT_EQ(recorder.errors.back().text, c.text);
    }
    // The path without a directory part would have been resolved against the working directory,
    // and nothing may appear there.
    EXPECT_FALSE(fileExists("lorn.zip.tmp"));
    EXPECT_EQ(readFile(dir.file("outside")), "keep");
    // The storage path is checked before the network is used, so not even a HEAD was sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloaderFaultTest, OneLiveTaskPerTemporaryFile) {
    FaultReply slow = FaultReply::ok(patternBytes(4000));
    // 4000 bytes in pieces of 500 with 100 ms between them keep the first transfer busy for
    // roughly 0.8 s, long enough for the other tasks to run into its claim.
    slow.writeChunk = 500;
    slow.writeDelay = std::chrono::milliseconds(100);
    server.route("/slow", slow);
    const std::string target = dir.file("shared");

    auto first = recorder.downloader.createFileTask(server.url("/slow"), target, "first");
    {
        // Lives in a block of its own so that the test's handle on the refused task is gone before
        // the claim is checked.
        auto second = recorder.downloader.createFileTask(server.url("/slow"), target, "second");
        // The refusal is the first outcome, because the slow transfer is still running.
        ASSERT_TRUE(recorder.waitFinished(1));
        ASSERT_EQ(recorder.errors.size(), 1u);
        EXPECT_EQ(recorder.errors[0].id, "second");
        EXPECT_EQ(recorder.errors[0].code, DownloadTask::ErrorFileOperation);
        EXPECT_EQ(recorder.errors[0].text,
                  "More than one download file task write to same file:" + target + ".tmp");
    }
    // Dropping the refused task leaves the first one's claim alone.
    EXPECT_TRUE(DownloadTaskCURL::isTempFileClaimed(target + ".tmp"));
    auto third = recorder.downloader.createFileTask(server.url("/slow"), target, "third");
    // Counts two refusals and the one success; waiting for all three also lets the first download
    // complete.
    ASSERT_TRUE(recorder.waitFinished(3));
    EXPECT_EQ(recorder.errors.back().id, "third");
    EXPECT_EQ(recorder.done, std::vector<std::string>{"first"});
    EXPECT_EQ(readFile(target), patternBytes(4000));

    // Finished: the name is free again.
    EXPECT_FALSE(DownloadTaskCURL::isTempFileClaimed(target + ".tmp"));
    recorder.downloader.createFileTask(server.url("/slow"), target, "fourth");
    ASSERT_TRUE(recorder.waitFinished(4));
    EXPECT_EQ(recorder.done.back(), "fourth");
}

TEST_F(DownloaderFaultTest, RetryFromTheErrorHandlerMayReuseTheFile) {
    int attempts = 0;
    server.setHandler([&attempts](const testsupport::RecordedRequest& request) {
        // Only HEAD requests are counted, so both requests of the second download see attempts at
        // 2 and get the good reply.
        if (request.method == "HEAD") ++attempts;
        return attempts == 1 ? FaultReply::error(503) : FaultReply::ok("second time lucky");
    });
    const std::string target = dir.file("retry");
    // The failed task's claim on the temporary file has to be dropped before the error handler
    // runs, or this new task would be refused for sharing the file.
    recorder.onError = [&](const DownloadTask&) {
        // As the install flow does: start over at once, from inside the handler.
        recorder.downloader.createFileTask(server.url("/file"), target, "retry");
    };
    recorder.downloader.createFileTask(server.url("/file"), target, "first");
    // Two outcomes are the failure of the first task and the success of the one created in the
    // handler.
    ASSERT_TRUE(recorder.waitFinished(2));
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].internal, CURLE_HTTP_RETURNED_ERROR);
    EXPECT_EQ(recorder.done, std::vector<std::string>{"retry"});
    EXPECT_EQ(readFile(target), "second time lucky");
}

// Holds a worker at the point where it has found nothing to do and is about
// to end, until the test has queued another task.
struct WorkerEndGate {
    // Guards the three flags below, which the worker and the test thread both use. They are static
    // because hold is installed as a bare function with no object to go with it.
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool armed = false;
    static inline bool workerWaiting = false;
    static inline bool released = false;

    // Runs on the worker. It reports that the worker has arrived, then sleeps until the test sets
    // released; while not armed it returns at once.
    static void hold() {
        std::unique_lock<std::mutex> lock(mutex);
        if (!armed) return;
        // Disarming makes the gate work once, so a worker that ends later passes straight through.
        armed = false;
        workerWaiting = true;
        changed.notify_all();
        // The condition is checked before sleeping, so a release that came first is not missed,
        // and spurious wake-ups are ignored. The time limit keeps a failing test from blocking the
        // worker forever.
        changed.wait_for(lock, std::chrono::seconds(20), [] { return released; });
    }
    static bool isWorkerWaiting() {
        std::lock_guard<std::mutex> lock(mutex);
        return workerWaiting;
    }
    // Changes both flags under one lock, so the worker cannot see one without the other.
    static void set(bool arm, bool release) {
        std::lock_guard<std::mutex> lock(mutex);
        armed = arm;
        released = release;
        changed.notify_all();
    }
};

TEST_F(DownloaderFaultTest, TaskQueuedAsTheWorkerEndsIsStillRun) {
    server.route("/file", FaultReply::ok("small"));
    engine::network::DownloaderCURL::Impl::setBeforeWorkerEndsForTesting(&WorkerEndGate::hold);
    WorkerEndGate::set(true, false);
    recorder.downloader.createFileTask(server.url("/file"), dir.file("before"), "before");
    // Pumping goes on while waiting, because the first task's outcome is delivered by the same
    // ticks.
    ASSERT_TRUE(downloadertest::pumpUntil(WorkerEndGate::isWorkerWaiting));

    // The worker is still registered, so this task finds no reason to start another.
    recorder.downloader.createFileTask(server.url("/file"), dir.file("after"), "after");
    // Must come after the second task is queued; released earlier, the worker could end before the
    // task arrives and the case would not be tested.
    WorkerEndGate::set(false, true);
    // The result is kept and asserted only after the hook is removed, so a timeout cannot leave
    // the hook installed for later tests.
    const bool finished = recorder.waitFinished(2, std::chrono::seconds(10));
    engine::network::DownloaderCURL::Impl::setBeforeWorkerEndsForTesting(nullptr);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(readFile(dir.file("after")), "small");
}

TEST_F(DownloaderFaultTest, MultiHandleFailureFinishesTheTransfersInLibcurl) {
    server.route("/file", FaultReply::ok("body"));
    // Affects a single call, which lets the second download below succeed on the same downloader.
    engine::network::DownloaderCURL::Impl::failNextMultiPerformForTesting(CURLM_OUT_OF_MEMORY);
    recorder.downloader.createFileTask(server.url("/file"), dir.file("victim"), "victim");
    ASSERT_TRUE(recorder.waitFinished(1));
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].code, DownloadTask::ErrorTransfer);
    // Here the second number is a CURLMcode, from a different list than the CURLcode values of
    // ordinary transfer failures, and the text comes from curl_multi_strerror to match.
    EXPECT_EQ(recorder.errors[0].internal, CURLM_OUT_OF_MEMORY);
    EXPECT_EQ(recorder.errors[0].text, curl_multi_strerror(CURLM_OUT_OF_MEMORY));

    // The downloader goes on working.
    recorder.downloader.createFileTask(server.url("/file"), dir.file("next"), "next");
    ASSERT_TRUE(recorder.waitFinished(2));
    EXPECT_EQ(readFile(dir.file("next")), "body");
}

// Files may grow to `bytes` in this process while it lives; writes past that
// fail with EFBIG ("File too large") instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because by default SIGXFSZ ends the process.
    // The limit is process-wide, so it also reaches the downloader's worker.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit changes; with the hard limit left alone, the destructor can raise it
        // again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse, so the signal's old handling returns only once the low limit is
    // gone.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(DownloaderFaultTest, WriteFailuresSayWhyAndAreNotReportedAsSuccess) {
    // One body fits in the stdio buffer, so only the final flush can notice;
    // the other fails while libcurl is still writing.
    struct Case {
        const char* name;
        // Both sizes exceed the limit of 1000, so they differ only in the moment at which the
        // failure shows.
        std::size_t bodyBytes;
    } cases[] = {{"final flush", 3000}, {"mid-transfer", 3 * DownloadTaskCURL::FileBufferSize}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string path = "/big" + std::to_string(i);
        server.route(path, FaultReply::ok(patternBytes(cases[i].bodyBytes)));
        const std::string target = dir.file("big" + std::to_string(i));
        {
            // The block must cover the whole download, including the final flush, but no more,
            // since other writes of the test process fall under the limit too. An ASSERT that
            // leaves the block still restores it.
            FileSizeLimit limit(1000);
            recorder.downloader.createFileTask(server.url(path), target, cases[i].name);
            ASSERT_TRUE(recorder.waitFinished(i + 1));
        }
        ASSERT_EQ(recorder.errors.size(), i + 1);
        // Reported as a file error and not as a failed transfer, even when it was libcurl's write
        // that broke off.
        EXPECT_EQ(recorder.errors.back().code, DownloadTask::ErrorFileOperation);
        // The ending is the system's text for EFBIG, so the error number of the failed write has
        // to survive until the message is built.
        EXPECT_EQ(recorder.errors.back().text, "Can't write file:" + target + ".tmp: File too large");
        EXPECT_FALSE(fileExists(target));
    }
}

TEST_F(DownloaderFaultTest, RangeAnsweredWithTheWholeBodyStartsTheNextAttemptFromByteZero) {
    // The server says it takes ranges, then answers a range with the whole
    // body: the partial file cannot be continued, so it is emptied and the
    // next attempt fetches everything.
    const std::string body = patternBytes(10000);
    FaultReply reply = FaultReply::ok(body);
    reply.honourRanges = false;
    server.route("/file", reply);
    const std::string target = dir.file("unresumable");
    writeFile(target + ".tmp", body.substr(0, 4000));

    recorder.downloader.createFileTask(server.url("/file"), target, "first");
    ASSERT_TRUE(recorder.waitFinished(1));
    ASSERT_EQ(recorder.errors.size(), 1u);
    // The request asked for the bytes from 4000 on; a reply holding the whole body cannot be
    // appended there, and libcurl ends it with this code.
    EXPECT_EQ(recorder.errors[0].internal, CURLE_RANGE_ERROR);
    // Keeping the 4000 bytes would make every further attempt ask for the same range and fail the
    // same way.
    EXPECT_EQ(readFile(target + ".tmp").size(), 0u);

    recorder.downloader.createFileTask(server.url("/file"), target, "second");
    ASSERT_TRUE(recorder.waitFinished(2));
    // Still just the first attempt's error: from byte zero, a whole body is the right answer.
    EXPECT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(readFile(target), body);
}

TEST(DownloaderLifetime, DestroyingTheDownloaderAbandonsItsTransfers) {
    FaultHttpServer server;
    testsupport::TempDir dir{"downloader"};
    const std::string body = patternBytes(10000);
    // The GET stops after 2000 of 10000 bytes with the connection left open, so the transfer
    // cannot end by itself while the downloader is destroyed.
    server.setHandler(headHonestGetFaulty(body, [](FaultReply& r) { r.stallAfter = 2000; }));
    // Declared outside the block because the handlers write to it and it is read after the
    // downloader has gone.
    bool reported = false;
    {
        engine::network::Downloader downloader;
        downloader.errorHandler = [&](const DownloadTask&, int, int, const std::string&) { reported = true; };
        downloader.fileDoneHandler = [&](const DownloadTask&) { reported = true; };
        downloader.createFileTask(server.url("/file"), dir.file("abandoned"), "");
        // The second request is the GET, so leaving the block now destroys the downloader in the
        // middle of the body.
        ASSERT_TRUE(server.waitForRequests(2));  // the body is on its way
    }
    // The worker lets go of its transfer and the connection closes; nothing is reported.
    EXPECT_TRUE(server.waitForNoConnections());
    // The condition never holds, so this ticks for the full 300 ms and gives any outcome already
    // posted to the scheduler time to reach a handler. The false it returns is expected and
    // ignored.
    downloadertest::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(reported);
}

}  // namespace
