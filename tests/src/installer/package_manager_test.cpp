/*
 * Exercises the package manager end to end: real archives are built with Python, served by a local
 * web server or placed on disk, and the resulting callbacks, folder contents and log lines are
 * compared with what is expected. A fixture holds the archive, its digest, the storage folder and
 * the recorded callbacks; a derived fixture swaps in prepared packages and compares the whole
 * installed tree. A test first settles package and digest, then creates the manager, starts it and
 * pumps the scheduler until a success or an error is recorded. The remaining tests check the
 * settings parser and its messages without any transfer.
 */
#include <openssl/sha.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/2d/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "src/installer/QNAssetsManager.h"
#include "tests/support/FaultHttpServer.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::extension::FailureCode;
using engine::extension::PackageSettings;
using engine::extension::QNAssetsManager;
using testsupport::TempDir;
using DownloadStart = QNAssetsManager::DownloadStart;

namespace {

constexpr const char* kPackagePath = "vivizizov/1982/lorn_20230317.zip";

// Settings read from exactly these variables, as main reads the environment.
PackageSettings settingsFrom(const std::map<std::string, std::string>& variables) {
    // An absent variable gives nullopt and an empty one gives an empty string. The difference
    // shows in describe(), which reports "(built in)" for the first and "(from ...)" for the
    // second. The map is held by reference, which is enough because this function only uses it
    // during the call.
    return PackageSettings::read([&variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    });
}

std::string hostOf(const testsupport::NginxServer& nginx) {
    return "127.0.0.1:" + std::to_string(nginx.port());
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string text;
    // Room for two hex digits and the terminating null. The zero padding in the format matters:
    // byte 10 must become "0a", since a bare "a" would leave the text shorter than the 64 digits a
    // digest needs.
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// A small game package made with Python's zipfile: an executable and a data
// file in nested folders, without folder entries.
std::string makePackage(const TempDir& dir) {
    std::string zip = dir.file("package.zip");
    // The mode sits in the upper 16 bits of the external attributes, and create_system 3 marks
    // them as Unix ones, so lorn.exe is recorded as an executable regular file. The doubled
    // backslashes leave \n for Python to interpret. The data file is 10 characters times 5000, so
    // 50000 bytes.
    std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "i = zipfile.ZipInfo('lorn/lorn.exe'); i.external_attr = 0o100755 << 16; i.create_system = 3\n"
        "z.writestr(i, '#!/bin/sh\\necho game\\n')\n"
        "z.writestr('lorn/data/level1.dat', 'level one ' * 5000)\n"
        "z.close()\n";
    // The script travels in an environment variable because the shell does not parse quotes again
    // inside an expanded value; pasted into the command, its own quotes and parentheses would need
    // escaping. The variable is removed after the run so that later child processes do not inherit
    // it.
    std::string command = "python3 -c \"$SCRIPT\" '" + zip + "'";
    setenv("SCRIPT", script.c_str(), 1);
    EXPECT_EQ(std::system(command.c_str()), 0);
    unsetenv("SCRIPT");
    return testsupport::readFile(zip);
}

// Records what the manager reports; the test thread acts as the main thread
// and ticks the director's scheduler.
class PackageManagerTest : public ::testing::Test {
protected:
    // Package and digest match by default. A test that wants another pair changes the members
    // before createManager, because the digest is read into the settings there and later changes
    // have no effect on that manager.
    void SetUp() override {
        package_ = makePackage(work_);
        digest_ = sha256Hex(package_);
    }
    // A test that releases the manager itself must also set the pointer to null, or it would be
    // released a second time here.
    void TearDown() override {
        if (manager_) manager_->release();
    }

    // host: the package host setting, none when empty; the digest is digest_.
    void createManager(const std::string& host) {
        // The digest variable is set even when its text is malformed, while an empty host leaves
        // its variable out altogether.
        std::map<std::string, std::string> variables = {{"LORNFELL_PACKAGE_SHA256", digest_}};
        if (!host.empty()) variables["LORNFELL_PACKAGE_HOST"] = host;
        // The callbacks write to plain members without a lock, so they rely on running on the
        // thread that pumps the scheduler. They also hold the fixture's address, so the manager
        // must not call them after the fixture is gone. Codes are kept as integers; the tests
        // expect 0 for a file operation, 1 for a transfer, and 3 for a digest or archive that is
        // not accepted.
        manager_ = QNAssetsManager::create(
            settingsFrom(variables), storage_.path().string(),
            [this](FailureCode code) { errors_.push_back(static_cast<int>(code)); },
            [this](int percent) { progress_.push_back(percent); }, [this]() { ++successes_; });
        ASSERT_NE(manager_, nullptr);
    }

    // Checks the condition before each tick, so a condition that already holds returns true
    // without ticking. The short sleep gives the other threads time to work between ticks. After
    // 60 seconds of steady time it returns false, so a manager that reports nothing fails the test
    // instead of hanging it.
    bool pumpUntil(const std::function<bool()>& done) {
        engine::Scheduler* scheduler = engine::Director::instance()->getScheduler();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            scheduler->tick(0.1f);
        }
        return true;
    }
    // Looks at totals since they were last reset, not at the latest run. Before a second run
    // errors_ and successes_ must be back to empty and zero, or the wait ends before the new run
    // has reported.
    bool finished() const { return successes_ > 0 || !errors_.empty(); }

    // Everything in the storage folder, relative, sorted.
    std::vector<std::string> storageContents() const {
        // Folders and dot names are listed too, so comparing the result with an exact list also
        // catches leftover archives, temporary files and staging folders. Sorting is needed
        // because directory iteration has no defined order.
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(storage_.path()))
            names.push_back(fs::relative(entry.path(), storage_.path()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The archive is built outside the storage folder, so storageContents sees only what the
    // manager wrote or a test put there on purpose.
    TempDir work_{"lornfell-work"};
    TempDir storage_{"lornfell-storage"};
    std::string package_;
    std::string digest_;  // the digest setting
    QNAssetsManager* manager_ = nullptr;
    std::vector<int> errors_;
    std::vector<int> progress_;
    int successes_ = 0;
};

// Every log line while it lives; lines come from the worker and extraction
// threads too.
class LogCapture {
public:
    // Clears what an earlier capture left before the sink is installed, so the text holds only
    // lines from this lifetime. The buffer is shared by all instances, so only one capture may
    // live at a time.
    LogCapture() {
        std::lock_guard<std::mutex> lock(mutex());
        text().clear();
        engine::setLogSink(&LogCapture::append);
    }
    ~LogCapture() { engine::setLogSink(nullptr); }
    // Returns a copy made under the lock, because another thread may append while the caller is
    // still searching the text.
    std::string lines() const {
        std::lock_guard<std::mutex> lock(mutex());
        return text();
    }

private:
    // Function-local statics are initialised once, on first use, even when several threads arrive
    // together, so the sink can rely on them from any thread.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& text() {
        static std::string t;
        return t;
    }
    // A static function has no object to write to, which is why the buffer and its mutex are
    // static as well. The text is taken by length and does not need a terminating null.
    static void append(const char* line, std::size_t length) {
        std::lock_guard<std::mutex> lock(mutex());
        text().append(line, length);
    }
};

// Phrases searched for in the captured log. They tell apart two routes that leave the same files
// behind: members unpacked during the transfer, or the finished archive unpacked again.
constexpr const char* kStreamed = "were extracted while it downloaded";
constexpr const char* kExtractedAgain = "is extracted again";

// The stream recipe's packages and the tree each must install.
class PackageStreamTest : public PackageManagerTest {
protected:
    static void SetUpTestSuite() {
        // Built once for the whole suite, as the tests only read from it. LORNFELL_SOURCE_DIR must
        // be set, because a std::string cannot be made from a null pointer.
        folder_ = new TempDir("lornfell-stream-packages");
        const std::string command = "python3 '" + std::string(std::getenv("LORNFELL_SOURCE_DIR")) +
                                    "/tests/support/make_package.py' stream '" + folder_->path().string() +
                                    "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Replaces the pair made by SetUp, so it has to come before createManager. The digest file's
    // text goes into the setting unchanged.
    void usePackage(const std::string& name) {
        package_ = testsupport::readFile(folder_->file(name + ".zip"));
        digest_ = testsupport::readFile(folder_->file(name + ".zip.sha256"));
    }
    // Whether the storage folder holds the stream tree exactly: names,
    // contents and the modes the archive records.
    void expectTheTreeInstalled() {
        const fs::path tree = folder_->path() / "tree";
        std::vector<std::string> expected;
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            expected.push_back(fs::relative(entry.path(), tree).string());
        std::sort(expected.begin(), expected.end());
        // Names are compared first and exactly, so an extra file such as a member the directory
        // does not list fails here even though the loop below would not visit it.
        EXPECT_EQ(storageContents(), expected);
        for (const std::string& name : expected) {
            const fs::path installed = storage_.path() / name, source = tree / name;
            if (fs::is_regular_file(source)) {
                // Comparing inside EXPECT_TRUE keeps whole file contents out of a failure message;
                // the file name is printed instead.
                EXPECT_TRUE(testsupport::readFile(installed.string()) ==
                            testsupport::readFile(source.string()))
                    << name;
                // The mask leaves only the owner's bits: 0755 and 0700 both reduce to 0700 and
                // count as equal, while 0644 reduces to 0600 and does not.
                EXPECT_EQ(fs::status(installed).permissions() & fs::perms::owner_all,
                          fs::status(source).permissions() & fs::perms::owner_all)
                    << name;
            }
        }
    }
    // Shared by the tests of the suite; null before SetUpTestSuite and after TearDownTestSuite.
    static TempDir* folder_;
};
TempDir* PackageStreamTest::folder_ = nullptr;

TEST(PackageManagerRules, ProgressPercentTable) {
    struct Case {
        int64_t received, expected;
        int percent;
    };
    // Percentages are cut, not rounded: 1234567 of 2000000 is 61.7 and gives 61. An expected
    // length of zero gives 0 and must not be divided by. The large count lies far beyond 32 bits,
    // and still reports the unknown value because the length is -1.
    const Case cases[] = {{1234567, 2000000, 61},
                          {0, 2000000, 0},
                          {2000000, 2000000, 100},
                          {5, 0, 0},
                          {4000, 10000, 40},
                          // Never negative or above 100: an unknown length is no
                          // percentage, a body longer than announced shows full.
                          {250, -1, QNAssetsManager::kUnknownPercent},
                          {1879048192LL * 100, -1, QNAssetsManager::kUnknownPercent},
                          {3000, 2000, 100},
                          {-5, 2000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(QNAssetsManager::progressPercent(c.received, c.expected), c.percent)
            << c.received << "/" << c.expected;
}

TEST(PackageManagerRules, DigestSettingMustBe64HexDigits) {
    std::string good(64, 'a');
    EXPECT_TRUE(PackageSettings::parseDigest(good).has_value());
    // 22 digits in mixed case plus 42 zeros make 64, so both cases of the letters are accepted.
    EXPECT_TRUE(PackageSettings::parseDigest("0123456789ABCDEFabcdef" + std::string(42, '0')).has_value());
    // Covers the empty text, one digit too few, one too many, and two texts of the right length
    // with a wrong character: a "g" and an inner space. A check of the length alone would let the
    // last two pass.
    for (const std::string& bad : {std::string(), std::string(63, 'a'), std::string(65, 'a'),
                                   std::string(63, 'a') + "g", std::string(62, 'a') + " a"})
        EXPECT_FALSE(PackageSettings::parseDigest(bad).has_value()) << bad;
}

TEST(PackageManagerRules, StoragePathGainsATrailingSlash) {
    QNAssetsManager* manager =
        QNAssetsManager::create(settingsFrom({{"LORNFELL_PACKAGE_HOST", "h"}}), "/tmp/lornfell", {}, {}, {});
    EXPECT_EQ(manager->getStoragePath(), "/tmp/lornfell/");
    EXPECT_EQ(manager->getPackageUrl(), "http://h/vivizizov/1982/lorn_20230317.zip");
    manager->release();
    // An empty path must stay empty: adding the slash would turn it into the root folder. Default
    // settings have no host, hence no URL.
    manager = QNAssetsManager::create(PackageSettings(), "", {}, {}, {});
    EXPECT_EQ(manager->getStoragePath(), "");
    EXPECT_EQ(manager->getPackageUrl(), "");
    manager->release();
}

TEST_F(PackageManagerTest, DownloadVerifyExtractThenDeleteTheArchive) {
    testsupport::NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_);
    createManager(hostOf(nginx));
    ASSERT_EQ(manager_->startDownload(), DownloadStart::Started);
    // One download at a time: a second start while it runs starts nothing.
    EXPECT_EQ(manager_->startDownload(), DownloadStart::AlreadyRunning);
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));

    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(successes_, 1);
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), 100);
    // The exact list also proves that the archive, its temporary file and the staging folder are
    // gone. Both folders appear although the archive has no entries for them, so they were created
    // from the member paths.
    EXPECT_EQ(storageContents(),
              (std::vector<std::string>{"lorn", "lorn/data", "lorn/data/level1.dat", "lorn/lorn.exe"}));
    EXPECT_EQ(testsupport::readFile(storage_.file("lorn/data/level1.dat")), std::string([] {
                  std::string s;
                  for (int i = 0; i < 5000; ++i) s += "level one ";
                  return s;
              }()));
    EXPECT_EQ(fs::status(storage_.file("lorn/lorn.exe")).permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
}

TEST_F(PackageManagerTest, DigestMismatchWritesNothingAndKeepsTheArchive) {
    testsupport::NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    // The digest of the package plus one byte is well formed but wrong, so the failure comes from
    // the comparison and not from parsing the setting.
    digest_ = sha256Hex(package_ + "x");
    nginx.serve(kPackagePath, package_);
    createManager(hostOf(nginx));
    manager_->startDownload();
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    EXPECT_EQ(errors_, std::vector<int>{3});
    EXPECT_EQ(successes_, 0);
    // The download itself completed, so the bytes already carry their final name; nothing from
    // inside the archive has been written.
    EXPECT_EQ(storageContents(), std::vector<std::string>{"lorn.zip"});
}

// A digest that cannot be parsed is treated like a mismatch, with the same code 3, and does not
// switch the check off. Extraction works from the file on disk, so no host is set.
TEST_F(PackageManagerTest, MalformedDigestSettingNeverExtracts) {
    digest_ = "not-a-digest";
    testsupport::writeFile(storage_.file("lorn.zip"), package_);
    createManager("");
    manager_->startExtraction();
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    EXPECT_EQ(errors_, std::vector<int>{3});
    EXPECT_EQ(storageContents(), std::vector<std::string>{"lorn.zip"});
}

TEST_F(PackageManagerTest, CorruptArchiveWithMatchingDigestFailsAndStays) {
    // The digest is taken over the shortened bytes, so the digest check passes and the unpacking
    // has to fail. A zip keeps its central directory at the end, and the cut removes it.
    std::string corrupt = package_.substr(0, package_.size() / 2);
    digest_ = sha256Hex(corrupt);
    testsupport::writeFile(storage_.file("lorn.zip"), corrupt);
    createManager("");
    manager_->startExtraction();
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    EXPECT_EQ(errors_, std::vector<int>{3});
    EXPECT_TRUE(testsupport::fileExists(storage_.file("lorn.zip")));
}

TEST_F(PackageManagerTest, DownloadFailuresMapToTheirCodes) {
    testsupport::NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();

    // No URL: said by the answer, and nothing is reported or written.
    createManager("");
    EXPECT_EQ(manager_->startDownload(), DownloadStart::NoUrl);
    pumpUntil([] { return true; });
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(storageContents().empty());
    // Released and set to null before createManager overwrites the pointer; otherwise this
    // manager's reference would be lost.
    manager_->release();
    manager_ = nullptr;

    // Not found: a transfer failure; then the next download may start.
    createManager(hostOf(nginx));
    ASSERT_EQ(manager_->startDownload(), DownloadStart::Started);
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    EXPECT_EQ(errors_, std::vector<int>{1});
    // Without this, finished() would still be true from the 404 and the next wait would end at
    // once. The same manager is started again, which shows that a failed transfer clears its
    // running state.
    errors_.clear();
    nginx.serve(kPackagePath, package_);
    EXPECT_EQ(manager_->startDownload(), DownloadStart::Started);
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    EXPECT_TRUE(errors_.empty());
    manager_->release();
    manager_ = nullptr;
    // Success count and installed tree are reset so that the last part starts from an empty
    // storage folder and its wait depends on its own result.
    successes_ = 0;
    fs::remove_all(storage_.path() / "lorn");

    // The old archive cannot be removed to make room: a file operation
    // failure, and the downloaded bytes stay in the temporary file.
    fs::create_directories(storage_.path() / "lorn.zip" / "in-the-way");
    // lorn.zip is now a folder with another folder inside, which neither unlink nor rmdir can
    // remove.
    createManager(hostOf(nginx));
    manager_->startDownload();
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    EXPECT_EQ(errors_, std::vector<int>{0});
    EXPECT_EQ(testsupport::readFile(storage_.file("lorn.zip.tmp")), package_);
}

TEST_F(PackageManagerTest, ArchiveFoundOnDiskExtractsAndIsDeleted) {
    testsupport::writeFile(storage_.file("lorn.zip"), package_);
    // No host is needed here: extraction starts from the archive already in the storage folder.
    createManager("");
    manager_->startExtraction();
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    EXPECT_EQ(successes_, 1);
    EXPECT_FALSE(testsupport::fileExists(storage_.file("lorn.zip")));
    EXPECT_TRUE(testsupport::fileExists(storage_.file("lorn/lorn.exe")));
}

// The package is hashed and unpacked while it downloads; what was unpacked
// is installed only when the central directory, read once the download is
// complete and the digest matched, lists exactly those members. Anything
// else is extracted again from the finished file, with the same result.
TEST_F(PackageStreamTest, WhatWasUnpackedDuringTheDownloadCountsOnlyWhenTheDirectoryAgrees) {
    testsupport::NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    const struct {
        const char* package;
        bool streamed;
    } cases[] = {
        {"plain", true},    {"descriptors", false},  // the sizes come after the data
        {"hidden", false},   // a member the directory does not list is never installed
        {"renamed", false},  // the directory's name wins
        {"lying", false},    // local sizes that do not fit the data
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        usePackage(c.package);
        nginx.serve(kPackagePath, package_);
        // A new capture each round starts with empty text, so a phrase logged for the previous
        // package cannot satisfy this one. It is made before the manager so that lines logged at
        // creation are included.
        LogCapture log;
        createManager(hostOf(nginx));
        ASSERT_EQ(manager_->startDownload(), DownloadStart::Started);
        ASSERT_TRUE(pumpUntil([&] { return finished(); }));
        // Falling back to a second extraction is not an error: each package, the misleading ones
        // included, ends in one success and the same tree. Only the log shows which route was
        // taken, and exactly one of the two phrases must appear.
        EXPECT_TRUE(errors_.empty());
        EXPECT_EQ(successes_, 1);
        expectTheTreeInstalled();
        EXPECT_EQ(log.lines().find(kStreamed) != std::string::npos, c.streamed) << log.lines();
        EXPECT_EQ(log.lines().find(kExtractedAgain) != std::string::npos, !c.streamed) << log.lines();

        // Each round needs a new manager because the digest changes with the package. The storage
        // folder is emptied but kept, since the next manager is given the same path.
        manager_->release();
        manager_ = nullptr;
        successes_ = 0;
        for (const auto& entry : fs::directory_iterator(storage_.path())) fs::remove_all(entry.path());
    }
}

// A download cut halfway: the staging it had begun is removed, and the next
// attempt resumes from the bytes on disk, hashing them first, and unpacks the
// whole package from the start of the file while the rest arrives.
TEST_F(PackageStreamTest, ACutDownloadResumesAndUnpacksFromTheStartOfTheFile) {
    usePackage("plain");
    testsupport::FaultHttpServer server;
    int gets = 0;
    server.setHandler([&](const testsupport::RecordedRequest& request) {
        testsupport::FaultReply reply = testsupport::FaultReply::ok(package_);
        // Only the first GET is cut, at half the package. The method is tested before the counter
        // is raised, so a request of another kind would not use up the cut.
        if (request.method == "GET" && ++gets == 1) reply.closeAfter = package_.size() / 2;
        return reply;
    });
    LogCapture log;
    createManager("127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(manager_->startDownload(), DownloadStart::Started);
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    ASSERT_EQ(errors_, std::vector<int>{1});
    EXPECT_EQ(fs::file_size(storage_.file("lorn.zip.tmp")), package_.size() / 2);
    // Waited for separately, because the error may be reported before the staging folder has been
    // removed.
    ASSERT_TRUE(pumpUntil([&] { return !fs::exists(storage_.path() / ".lornfell-staging"); }));

    errors_.clear();
    ASSERT_EQ(manager_->startDownload(), DownloadStart::Started);
    ASSERT_TRUE(pumpUntil([&] { return finished(); }));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(successes_, 1);
    const std::vector<testsupport::RecordedRequest> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The resumed request asks for everything after the bytes on disk: with 1000 bytes in the
    // package, 500 are kept and the header reads "bytes=500-".
    EXPECT_EQ(requests.back().header("Range"), "bytes=" + std::to_string(package_.size() / 2) + "-");
    expectTheTreeInstalled();
    // The resumed download still counts as streamed: the first half is read back from the file and
    // only the rest comes from the server.
    EXPECT_NE(log.lines().find(kStreamed), std::string::npos) << log.lines();
}

}  // namespace

// The host setting becomes the authority of an http:// URL: only a host and
// a port may get there, never credentials or another path.
TEST(PackageManagerRules, HostSettingIsAHostWithAnOptionalPort) {
    for (const char* good : {"example.com", "127.0.0.1:80", "[::1]:8080", "[2001:db8::1]",
                             "cdn-1.example.com:65535", "localhost"}) {
        // An empty text means the host is accepted. IPv6 addresses need brackets, since a colon
        // otherwise starts the port; 65535 is the highest port.
        EXPECT_EQ(PackageSettings::hostProblem(good), "") << good;
    }
    struct Case {
        std::string host;
        const char* reason;  // part of the logged text
    } refused[] = {
        {"user:secret@host", "user information"},
        {"host/path", "a path"},
        {"host?x", "a query"},
        {"host#x", "a fragment"},
        {"host name", "a space"},
        {std::string("host\n"), "a control character"},
        {"http://example.com", "a path"},
        {"host:0", "port"},
        {"host:65536", "port"},
        {"host:", "port"},
        {"[::1", "bracket"},
        {"[nothost]:80", "IPv6"},
        {"1.2.3", "not a host name"},
        {"256.0.0.1", "not a host name"},
        {"-bad.example", "not a host name"},
        {"a..b", "not a host name"},
        {"under_score.example", "not a host name"},
    };
    for (const Case& c : refused) {
        const std::string problem = PackageSettings::hostProblem(c.host);
        EXPECT_NE(problem.find("LORNFELL_PACKAGE_HOST"), std::string::npos) << c.host;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.host << ": " << problem;
        // The value may hold a secret: it is never repeated.
        EXPECT_EQ(problem.find("secret"), std::string::npos) << problem;
    }
}

TEST(PackageManagerRules, RefusedHostLeavesNoPackageUrl) {
    PackageSettings settings = settingsFrom({{"LORNFELL_PACKAGE_HOST", "user:secret@127.0.0.1:8080"}});
    // A refused host ends in the same empty URL as no host at all, and the reason is kept
    // separately in packageHostProblem().
    EXPECT_EQ(settings.packageUrl(), "");
    EXPECT_NE(settings.packageHostProblem().find("user information"), std::string::npos);
    settings = settingsFrom({{"LORNFELL_PACKAGE_HOST", "127.0.0.1:8080"}});
    EXPECT_EQ(settings.packageUrl(), "http://127.0.0.1:8080/vivizizov/1982/lorn_20230317.zip");
    EXPECT_EQ(settings.packageHostProblem(), "");
}

// The start-up line that tells support what a launcher fetches and accepts.
TEST(PackageManagerRules, DescribeNamesBothValuesAndWhereTheyComeFrom) {
    const std::string digest(64, 'c');
    // For a value that is not accepted, "refused" or "malformed" takes its place in the line, so
    // the user information in the second row does not reach the log.
    struct Case {
        std::map<std::string, std::string> environment;
        std::string expected;
    } cases[] = {
        {{{"LORNFELL_PACKAGE_HOST", "127.0.0.1:8080"}, {"LORNFELL_PACKAGE_SHA256", digest}},
         "Package host 127.0.0.1:8080 (from LORNFELL_PACKAGE_HOST); package digest " + digest +
             " (from LORNFELL_PACKAGE_SHA256)"},
        {{{"LORNFELL_PACKAGE_HOST", "user:secret@host"}, {"LORNFELL_PACKAGE_SHA256", "abc"}},
         "Package host refused (from LORNFELL_PACKAGE_HOST); package digest malformed (from "
         "LORNFELL_PACKAGE_SHA256)"},
        {{{"LORNFELL_PACKAGE_HOST", ""}, {"LORNFELL_PACKAGE_SHA256", ""}},
         "Package host none (from LORNFELL_PACKAGE_HOST); package digest none (from "
         "LORNFELL_PACKAGE_SHA256)"},
        // The test build bakes in no values.
        {{}, "Package host none (built in); package digest none (built in)"},
    };
    for (const Case& c : cases) EXPECT_EQ(settingsFrom(c.environment).describe(), c.expected);
}

// The two pace settings: taken within their ranges, otherwise named with the
// reason while the default applies. Unset, they change nothing in the log.
TEST(PackageManagerRules, PaceSettingsAreTakenWithinTheirRangesAndNamedOtherwise) {
    // The two settings are judged independently, and problems counts the refused ones. "0.25"
    // seconds becomes 250 ms, and "0.001" is the smallest value, 1 ms. The refused rows cover
    // values below and above the range, a comma as decimal sign, a fraction of a millisecond, an
    // empty value, a leading space, a missing leading digit and a number too large for 64 bits. An
    // empty value is a problem here, while an empty host simply means none.
    struct Case {
        const char* lowSpeedTime;  // null: unset
        const char* retryBase;
        long long lowSpeedMs, retryBaseMs;
        std::size_t problems;
    } cases[] = {
        {nullptr, nullptr, 10000, 1000, 0},
        {"0.25", "50", 250, 50, 0},
        {"3", nullptr, 3000, 1000, 0},
        {"3600", "60000", 3600000, 60000, 0},
        {"0.001", "1", 1, 1, 0},
        {"0", "0", 10000, 1000, 2},
        {"0.0005", "60001", 10000, 1000, 2},
        {"3601", "-5", 10000, 1000, 2},
        {"1,5", "1.5", 10000, 1000, 2},
        {"", " 50", 10000, 1000, 2},
        {".5", "99999999999999999999", 10000, 1000, 2},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> environment;
        // A null pointer leaves the variable out of the map, which is how the table tells unset
        // from empty.
        if (c.lowSpeedTime) environment["LORNFELL_LOW_SPEED_TIME"] = c.lowSpeedTime;
        if (c.retryBase) environment["LORNFELL_RETRY_BASE_MS"] = c.retryBase;
        const PackageSettings settings = settingsFrom(environment);
        const std::string name = std::string(c.lowSpeedTime ? c.lowSpeedTime : "unset") + " / " +
                                 (c.retryBase ? c.retryBase : "unset");
        EXPECT_EQ(settings.lowSpeedTime().count(), c.lowSpeedMs) << name;
        EXPECT_EQ(settings.retryBase().count(), c.retryBaseMs) << name;
        EXPECT_EQ(settings.paceProblems().size(), c.problems) << name;
        if (!c.lowSpeedTime && !c.retryBase) {
            EXPECT_EQ(settings.describePace(), "");
        }
    }

    const PackageSettings taken =
        settingsFrom({{"LORNFELL_LOW_SPEED_TIME", "0.25"}, {"LORNFELL_RETRY_BASE_MS", "50"}});
    EXPECT_EQ(taken.describePace(),
              "Low-speed time 0.25 s (from LORNFELL_LOW_SPEED_TIME); retry pace base 50 ms (from "
              "LORNFELL_RETRY_BASE_MS)");
    // One accepted setting is enough for the line to appear; the other is then shown with its
    // default and "(built in)".
    EXPECT_EQ(settingsFrom({{"LORNFELL_LOW_SPEED_TIME", "3"}}).describePace(),
              "Low-speed time 3 s (from LORNFELL_LOW_SPEED_TIME); retry pace base 1000 ms (built in)");
    const PackageSettings refused =
        settingsFrom({{"LORNFELL_LOW_SPEED_TIME", "1,5"}, {"LORNFELL_RETRY_BASE_MS", "1.5"}});
    // With both values refused there is no pace to describe, and the messages below carry the
    // information instead.
    EXPECT_EQ(refused.describePace(), "");
    // Stops the test here if the count is wrong, because the checks below index both entries. The
    // low-speed message comes first.
    ASSERT_EQ(refused.paceProblems().size(), 2u);
    EXPECT_EQ(
        refused.paceProblems()[0],
        "LORNFELL_LOW_SPEED_TIME is ignored: \"1,5\" is not a number of seconds from 0.001 to 3600 with at "
        "most three decimals; the default of 10 s applies");
    EXPECT_EQ(refused.paceProblems()[1],
              "LORNFELL_RETRY_BASE_MS is ignored: \"1.5\" is not a whole number of milliseconds from 1 to "
              "60000; the default of 1000 ms applies");
}
