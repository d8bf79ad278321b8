// The test servers themselves: what the downloader tests rely on them to do.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/FaultHttpServer.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/NginxServer.h"

using testsupport::FaultHttpServer;
using testsupport::FaultReply;

namespace {

// A small blocking libcurl client checks the two test servers from the outside. A test sets up a
// FaultHttpServer or NginxServer, calls fetch, and compares the transfer result, status and body
// it gets back with what the server recorded. The stall test talks to libcurl directly instead,
// because it must send a request without reading the reply.
struct Fetch {
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string body;
};

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // Returning any other count would make libcurl abort the transfer with a write error.
    return size * count;
}

// The range is given without its unit: libcurl turns "4000-" into the header "Range: bytes=4000-".
// An HTTP error such as 404 still gives CURLE_OK, as CURLOPT_FAILONERROR is not set; look at
// status for it.
Fetch fetch(const std::string& url, const std::string& range = {}, bool head = false) {
    Fetch fetched;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Bounds the whole transfer, so a server that stops answering fails the test after 20 seconds
    // instead of hanging it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (!range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    // Without a body libcurl sends HEAD instead of GET.
    if (head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    fetched.result = curl_easy_perform(curl);
    // The status stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_cleanup(curl);
    return fetched;
}

TEST(FaultHttpServer, RecordsRequestsAndHonoursRanges) {
    FaultHttpServer server;
    const std::string body = testsupport::patternBytes(10000);
    server.route("/file", FaultReply::ok(body));

    Fetch head = fetch(server.url("/file"), {}, true);
    // The query must not affect the choice of route, and path() must leave it out.
    Fetch part = fetch(server.url("/file?x=1"), "4000-");
    Fetch missing = fetch(server.url("/nothing"));

    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, body.substr(4000));
    EXPECT_EQ(missing.status, 404);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path(), "/file");
    EXPECT_EQ(requests[1].header("range"), "bytes=4000-");
    // The HEAD request and the GET with a query both count for the route.
    EXPECT_EQ(server.requestsFor("/file").size(), 2u);
}

TEST(FaultHttpServer, InjectsFaults) {
    const std::string body = testsupport::patternBytes(5000);
    // Builds a full 5000-byte reply and lets the caller spoil one aspect of it, so each case
    // differs from a good reply in just that fault.
    auto with = [&](auto change) {
        FaultReply reply = FaultReply::ok(body);
        change(reply);
        return reply;
    };
    // Both kinds of short body end in CURLE_PARTIAL_FILE: 1000 of 5000 bytes sent, or 5000 sent
    // where 9000 were claimed. Without a length there is nothing to fall short of, so that case
    // succeeds.
    struct Case {
        const char* name;
        FaultReply reply;
        CURLcode result;
        size_t bodyBytes;
    } cases[] = {
        {"cut short", with([](FaultReply& r) { r.closeAfter = 1000; }), CURLE_PARTIAL_FILE, 1000},
        {"length lies", with([](FaultReply& r) { r.claimedLength = 9000; }), CURLE_PARTIAL_FILE, 5000},
        {"no length", with([](FaultReply& r) { r.sendContentLength = false; }), CURLE_OK, 5000},
        {"slow writes", with([](FaultReply& r) {
             r.writeChunk = 1000;
             r.writeDelay = std::chrono::milliseconds(5);
         }),
         CURLE_OK, 5000},
        {"server error", FaultReply::error(500), CURLE_OK, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps one fault from affecting the next.
        FaultHttpServer server;
        server.route("/f", c.reply);
        Fetch fetched = fetch(server.url("/f"));
        EXPECT_EQ(fetched.result, c.result);
        // Checked after failures too: bytes that arrived before the cut are still delivered.
        EXPECT_EQ(fetched.body.size(), c.bodyBytes);
    }
}

TEST(FaultHttpServer, StopsWhileABodyIsStalled) {
    FaultHttpServer server;
    FaultReply reply = FaultReply::ok(std::string(1000, 'x'));
    // The reply stops after 10 of its 1000 bytes.
    reply.stallAfter = 10;
    server.route("/stall", reply);
    // A raw client that reads nothing; destroying the server must not hang.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, server.url("/stall").c_str());
    // The perform call only connects; the request is then written by hand, so nothing reads the
    // reply.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    size_t sent = 0;
    const char request[] = "GET /stall HTTP/1.1\r\nHost: x\r\n\r\n";
    // The length leaves out the string's terminating zero, which is not part of the request.
    ASSERT_EQ(curl_easy_send(curl, request, sizeof request - 1, &sent), CURLE_OK);
    // Makes sure the server has taken the request before the test goes on to tear things down.
    ASSERT_TRUE(server.waitForRequests(1));
    curl_easy_cleanup(curl);
}

TEST(NginxServer, ServesRangesAndLogsThem) {
    testsupport::NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    const std::string body = testsupport::patternBytes(10000);
    const std::string url = nginx.serve("dir/file.bin", body);

    Fetch whole = fetch(url);
    Fetch tail = fetch(url, "4000-");

    EXPECT_EQ(whole.body, body);
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, body.substr(4000));
    auto entries = nginx.accessEntries();
    ASSERT_EQ(entries.size(), 2u) << nginx.accessLog();
    EXPECT_EQ(entries[0].uri, "/dir/file.bin");
    EXPECT_EQ(entries[0].range, "");
    EXPECT_EQ(entries[0].status, 200);
    EXPECT_EQ(entries[1].range, "bytes=4000-");
    EXPECT_EQ(entries[1].status, 206);
    // Bytes 4000 to 9999 make 6000, so bytesSent counts the body without the headers.
    EXPECT_EQ(entries[1].bytesSent, 6000);
}

TEST(NginxServer, TwoInstancesRunSideBySide) {
    testsupport::NginxServer first;
    testsupport::NginxServer second(testsupport::NginxServer::Options{"1m"});
    ASSERT_TRUE(first.running()) << first.error();
    ASSERT_TRUE(second.running()) << second.error();
    // Different ports let both instances listen at the same time.
    EXPECT_NE(first.port(), second.port());
    EXPECT_EQ(fetch(second.serve("a.txt", "hello")).body, "hello");
}

}  // namespace
