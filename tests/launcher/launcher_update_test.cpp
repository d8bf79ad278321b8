// Signed updates, end to end: the real launcher with an update key, nginx
// serving packages and manifests signed in the test with the openssl command
// line (keys made in the test too).
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherProcess.h"
#include "tests/launcher/UpdateSigning.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherProcess;
using launchertest::manifestText;
using launchertest::recordedGameArguments;
using launchertest::SigningKey;
using testsupport::fileExists;
using testsupport::NginxServer;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The tests hand the launcher a host and a digest but not this path, so the built-in package is
// found only while it is served exactly here.
constexpr const char* kBakedPath = "vivizizov/1982/lorn_20230317.zip";
constexpr const char* kManifestPath = "vivizizov/1982/lorn_update.txt";
// The size of this file tells which package is installed: 100 KiB after version 1, 200 KiB after
// version 2.
constexpr const char* kLevel = "lorn/data/levels/level1.bin";

// Counts log entries whose URI is exactly the path with a leading slash. The method is not looked
// at, so one download made of a HEAD and a GET counts as 2.
int requestsFor(const NginxServer& nginx, const std::string& path) {
    int count = 0;
    for (const auto& entry : nginx.accessEntries()) count += entry.uri == "/" + path;
    return count;
}

// The two packages are built once and shared by the suite, while each test gets its own server and
// key. Request counts therefore start at zero in each test, and a test that needs a changed
// package alters a copy.
class LauncherUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        v1_ = new launchertest::SamplePackage(launchertest::makeSamplePackage(100 * 1024));
        v2_ = new launchertest::SamplePackage(launchertest::makeSamplePackage(200 * 1024));
    }
    static void TearDownTestSuite() {
        delete v1_;
        delete v2_;
    }

    // A fatal failure here makes GoogleTest skip the test body, so no launcher is started against
    // a server that is not running.
    void SetUp() override { ASSERT_TRUE(nginx_.running()) << nginx_.error(); }

    // The digest is that of version 1 whatever the test publishes, so version 2 can be accepted
    // only on the digest its manifest carries. An empty key leaves the variable out of the map
    // instead of setting it to an empty value.
    std::map<std::string, std::string> settings(const std::string& key) const {
        std::map<std::string, std::string> values = {
            {"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(nginx_.port())},
            {"LORNFELL_PACKAGE_SHA256", v1_->sha256}};
        if (!key.empty()) values["LORNFELL_UPDATE_KEY"] = key;
        return values;
    }
    // Version 1 installed from the baked package, a save beside it.
    void installVersion1(const InstallFolder& install) {
        nginx_.serve(kBakedPath, v1_->bytes);
        // Run without a key, so this start installs the built-in package whatever manifest is
        // being served.
        LauncherProcess first(install, {}, settings(""));
        ASSERT_EQ(first.wait(60s), 0) << first.output();
        ASSERT_EQ(fs::file_size(install.path(kLevel)), 100u * 1024);
        fs::create_directories(install.path("lorn/saves"));
        writeFile(install.path("lorn/saves/slot1.sav"), "level 7\n");
        // With the first run's record gone, arguments found later prove that a later launcher
        // started the game.
        fs::remove(install.path("lorn/arguments.txt"));
    }
    // The signature is passed separately so that a test can pair a manifest with one made for
    // other bytes or by another key.
    void publish(const std::string& manifest, const std::string& signature) {
        nginx_.serve(kManifestPath, manifest);
        nginx_.serve(std::string(kManifestPath) + ".sig", signature);
    }
    // Also puts the version 2 package on the server. The returned path has no leading slash, the
    // form that both manifestText and requestsFor take.
    std::string v2Path(const std::string& name = "lorn_v2.zip") {
        const std::string path = std::string("vivizizov/1982/") + name;
        nginx_.serve(path, v2_->bytes);
        return path;
    }

    static launchertest::SamplePackage* v1_;
    static launchertest::SamplePackage* v2_;
    NginxServer nginx_;
    // Must stay declared before key_, whose initialiser uses it: members are built in declaration
    // order and destroyed in reverse.
    testsupport::TempDir keys_{"lornfell-keys"};
    SigningKey key_{keys_, "studio"};
};
launchertest::SamplePackage* LauncherUpdate::v1_ = nullptr;
launchertest::SamplePackage* LauncherUpdate::v2_ = nullptr;

TEST_F(LauncherUpdate, ASignedNewerVersionIsInstalledOverTheOldKeepingTheSaveAndStarts) {
    InstallFolder install;
    installVersion1(install);
    const std::string path = v2Path();
    // The last argument is the expiry in Unix seconds, here one day (86400 s) ahead.
    const std::string manifest = manifestText(2, path, *v2_, std::time(nullptr) + 86400);
    publish(manifest, key_.sign(manifest));

    LauncherProcess launcher(install, {}, settings(key_.publicHex()));
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
    EXPECT_EQ(fs::file_size(install.path(kLevel)), 200u * 1024) << launcher.output();
    EXPECT_EQ(readFile(install.path("lorn/saves/slot1.sav")), "level 7\n");
    EXPECT_FALSE(recordedGameArguments(install).empty());
    // The installed record naming version 2, together with the absence of the pending one, shows
    // that the update was completed and not just unpacked.
    EXPECT_NE(readFile(install.path(".lornfell-installed")).find("version 2\n"), std::string::npos);
    EXPECT_FALSE(fileExists(install.path(".lornfell-pending-update")));

    // The next start finds nothing newer and starts version 2 at once.
    fs::remove(install.path("lorn/arguments.txt"));
    LauncherProcess again(install, {}, settings(key_.publicHex()));
    ASSERT_EQ(again.wait(60s), 0) << again.output();
    EXPECT_NE(again.output().find("is not above the installed 2"), std::string::npos) << again.output();
    // Checked after the second start, so the count also shows that this start did not request the
    // package again.
    EXPECT_EQ(requestsFor(nginx_, path), 2);  // the one download: a HEAD and a GET
    EXPECT_FALSE(recordedGameArguments(install).empty());
}

// Whatever is wrong with the answer, version 1 starts and nothing of the
// offered package is installed.
TEST_F(LauncherUpdate, AnythingButAValidNewerManifestStartsTheInstalledVersion) {
    // All the cases share this one installation, so each pass of the loop has to leave it as it
    // found it.
    InstallFolder install;
    installVersion1(install);
    const std::string path = v2Path();
    const std::time_t now = std::time(nullptr);
    SigningKey other(keys_, "other");
    const std::string good = manifestText(2, path, *v2_, now + 86400);
    std::string tampered = good;
    // Swaps nine characters for nine, so one digit differs from the text that was signed. The case
    // below pairs this text with the signature of the untouched manifest.
    tampered.replace(tampered.find("version 2"), 9, "version 3");
    launchertest::SamplePackage wrongDigest = *v2_;
    // The manifest made from this copy names version 2's file with version 1's digest. Its
    // signature is genuine, so the mismatch shows only once the package has been downloaded.
    wrongDigest.sha256 = v1_->sha256;
    const std::string lying = manifestText(2, path, wrongDigest, now + 86400);
    const std::string expired = manifestText(2, path, *v2_, now - 60);
    // Against a record of version 2 installed: the same version again.
    const std::string lower = manifestText(2, path, *v2_, now + 86400);
    // Each row pairs a manifest with the signature served beside it, says whether the package gets
    // requested, and gives a piece of text the launcher's log must contain.
    const struct {
        const char* name;
        std::string manifest;
        std::string signature;
        bool downloads;  // the package is fetched (and then refused)
        const char* logged;
    } cases[] = {
        {"tampered", tampered, key_.sign(good), false, "signature"},
        {"another key", good, other.sign(good), false, "signature"},
        {"expired", expired, key_.sign(expired), false, "expired"},
        {"not newer", lower, key_.sign(lower), false, "is not above the installed 2"},
        {"package fails its digest", lying, key_.sign(lying), true, "the update failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.manifest, c.signature);
        // Tied to the case's name, so renaming that row means changing this too. Without the
        // record, its manifest would be a valid update over version 1.
        const bool recorded = std::string(c.name) == "not newer";
        if (recorded) writeFile(install.path(".lornfell-installed"), "version 2\n");
        // The access log keeps growing from case to case, so a download shows as a rise over this
        // count.
        const int before = requestsFor(nginx_, path);
        LauncherProcess launcher(install, {}, settings(key_.publicHex()));
        ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
        EXPECT_NE(launcher.output().find(c.logged), std::string::npos) << launcher.output();
        EXPECT_EQ(fs::file_size(install.path(kLevel)), 100u * 1024);
        EXPECT_FALSE(recordedGameArguments(install).empty());
        EXPECT_EQ(requestsFor(nginx_, path) > before, c.downloads);
        EXPECT_FALSE(fileExists(install.path("lorn.zip")));
        fs::remove(install.path("lorn/arguments.txt"));
        // If the record stayed, the digest case that follows would be turned down as not newer and
        // would not reach its download.
        if (recorded) fs::remove(install.path(".lornfell-installed"));
    }
}

// A first install with a key takes the package a valid manifest names; with
// none published it takes the built-in package as a launcher without a key.
TEST_F(LauncherUpdate, AFirstInstallTakesTheManifestsPackageOrElseTheBuiltInOne) {
    // Stays served for both halves, so the second install has the built-in package within reach
    // and still has to choose the manifest's.
    nginx_.serve(kBakedPath, v1_->bytes);
    {
        InstallFolder install;
        LauncherProcess launcher(install, {}, settings(key_.publicHex()));
        ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
        EXPECT_NE(launcher.output().find("HelloWorld: no update: "), std::string::npos) << launcher.output();
        EXPECT_EQ(fs::file_size(install.path(kLevel)), 100u * 1024);
        // An install from the built-in package leaves no version record; the manifest's install
        // below does.
        EXPECT_FALSE(fileExists(install.path(".lornfell-installed")));
    }
    // Published only after the first half, which needs a server without a manifest.
    const std::string path = v2Path();
    const std::string manifest = manifestText(2, path, *v2_, std::time(nullptr) + 86400);
    publish(manifest, key_.sign(manifest));
    InstallFolder install;
    LauncherProcess launcher(install, {}, settings(key_.publicHex()));
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
    EXPECT_EQ(fs::file_size(install.path(kLevel)), 200u * 1024);
    EXPECT_NE(readFile(install.path(".lornfell-installed")).find("version 2\n"), std::string::npos);
    EXPECT_FALSE(recordedGameArguments(install).empty());
}

// Offline, and with the record of an earlier update damaged (said in the
// log, then left to the next accepted manifest), the installed version starts.
TEST_F(LauncherUpdate, OfflineTheInstalledVersionStartsWithinTheBudget) {
    InstallFolder install;
    installVersion1(install);
    testsupport::writeFile(install.path(".lornfell-pending-update"), "lornfell-update 1\nversion two\n");
    std::map<std::string, std::string> offline = settings(key_.publicHex());
    offline["LORNFELL_PACKAGE_HOST"] = "127.0.0.1:1";  // nothing listens there
    // Taken before the launcher is created, so the limit below covers its whole run, game start
    // included.
    const auto start = std::chrono::steady_clock::now();
    LauncherProcess launcher(install, {}, offline);
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
    EXPECT_NE(launcher.output().find("HelloWorld: no update: "), std::string::npos) << launcher.output();
    EXPECT_NE(launcher.output().find("HelloWorld: the record of an update under way is not used: "),
              std::string::npos)
        << launcher.output();
    EXPECT_NE(launcher.output().find(".lornfell-pending-update\" does not parse: line 2"), std::string::npos)
        << launcher.output();
    EXPECT_FALSE(recordedGameArguments(install).empty());
    // Well inside the check's 3 s budget plus a start under the sanitizers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(LauncherUpdate, WithoutAKeyNoManifestIsAskedFor) {
    InstallFolder install;
    installVersion1(install);
    const std::string path = v2Path();
    const std::string manifest = manifestText(2, path, *v2_, std::time(nullptr) + 86400);
    // The manifest is valid, newer and correctly signed, so the missing key is the one reason left
    // for not asking for it.
    publish(manifest, key_.sign(manifest));
    LauncherProcess launcher(install, {}, settings(""));
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
    // The log also holds the run that installed version 1, so neither start without a key asked
    // for the manifest.
    EXPECT_EQ(requestsFor(nginx_, kManifestPath), 0);
    EXPECT_EQ(fs::file_size(install.path(kLevel)), 100u * 1024);
}

// A killed update: version 1 keeps starting while the player is offline, and
// the next start online resumes the download where it stopped.
TEST_F(LauncherUpdate, AKilledUpdateResumesAndTheOldVersionStartsMeanwhile) {
    InstallFolder install;
    installVersion1(install);
    // At 128 KiB a second the 2 MiB package takes about 16 s, while the 300 KiB waited for below
    // arrive in under 3 s. That leaves ample time to kill the launcher in mid-download.
    NginxServer slow(NginxServer::Options{"128k"});
    ASSERT_TRUE(slow.running()) << slow.error();
    launchertest::SamplePackage big = launchertest::makeSamplePackage(2 * 1024 * 1024);
    const std::string path = "vivizizov/1982/lorn_v2.zip";
    slow.serve(path, big.bytes);
    const std::string manifest = manifestText(2, path, big, std::time(nullptr) + 86400);
    slow.serve(kManifestPath, manifest);
    slow.serve(std::string(kManifestPath) + ".sig", key_.sign(manifest));
    std::map<std::string, std::string> online = settings(key_.publicHex());
    online["LORNFELL_PACKAGE_HOST"] = "127.0.0.1:" + std::to_string(slow.port());
    {
        LauncherProcess first(install, {}, online);
        ASSERT_TRUE(first.waitFor(
            [&] {
                std::error_code error;
                // On failure file_size returns the largest value of its type, which would pass the
                // size test, so a file not yet there has to be ruled out through the error code.
                return fs::file_size(install.path("lorn.zip.tmp"), error) > 300 * 1024 && !error;
            },
            30s))
            << first.output();
        // SIGKILL cannot be caught, so the launcher gets no chance to tidy up and the folder stays
        // as an abrupt end leaves it.
        first.kill(SIGKILL);
        // Waits for the killed process to be gone before another launcher works in the same
        // folder.
        first.wait(10s);
    }
    std::map<std::string, std::string> offline = online;
    offline["LORNFELL_PACKAGE_HOST"] = "127.0.0.1:1";
    LauncherProcess away(install, {}, offline);
    ASSERT_EQ(away.wait(60s), 0) << away.output();
    EXPECT_EQ(fs::file_size(install.path(kLevel)), 100u * 1024);
    EXPECT_FALSE(recordedGameArguments(install).empty());
    // The offline start must leave the partial download in place, or the next one would have
    // nothing to resume.
    EXPECT_TRUE(fileExists(install.path("lorn.zip.tmp")));

    fs::remove(install.path("lorn/arguments.txt"));
    LauncherProcess back(install, {}, online);
    ASSERT_EQ(back.wait(60s), 0) << back.output();
    // 2 MiB is the size in the large package, so the resumed download was completed, accepted and
    // unpacked.
    EXPECT_EQ(fs::file_size(install.path(kLevel)), 2u * 1024 * 1024) << back.output();
    EXPECT_EQ(readFile(install.path("lorn/saves/slot1.sav")), "level 7\n");
    bool resumed = false;
    for (const auto& entry : slow.accessEntries())
        resumed = resumed || (entry.uri == "/" + path && entry.status == 206);
    // Status 206 is the answer to a range request. A download begun again from the first byte
    // would be logged as 200 and leave this false.
    EXPECT_TRUE(resumed) << slow.accessLog();
}

}  // namespace
