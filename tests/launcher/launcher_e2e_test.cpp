// The real launcher executable, copied into a fresh install folder, against
// nginx on 127.0.0.1, on the test display.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/X11Probe.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherProcess;
using launchertest::recordedGameArguments;
using testsupport::fileExists;
using testsupport::NginxServer;

namespace {

// Has no leading '/', the form in which serve() is given it in these tests.
constexpr const char* kPackagePath = "vivizizov/1982/lorn_20230317.zip";

// The port is the one the server reports, so no test depends on a fixed number. Callers may add to
// the map before starting the launcher, as the retry tests do with a short retry base.
std::map<std::string, std::string> settingsFor(const NginxServer& nginx, const std::string& sha256) {
    return {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(nginx.port())},
            {"LORNFELL_PACKAGE_SHA256", sha256}};
}

// Counts by method alone, whatever the path or status: a refused or partial request counts like a
// whole one.
int countRequests(const NginxServer& nginx, const std::string& method) {
    int count = 0;
    for (const auto& entry : nginx.accessEntries()) count += entry.method == method;
    return count;
}

// The install flow's state changes in the launcher's output, "from -> to".
std::vector<std::string> installStateChanges(const std::string& output) {
    const std::string marker = "HelloWorld: install state ";
    std::vector<std::string> changes;
    // Each search goes on from behind the marker just found, so the loop moves forward and keeps
    // the order of the log. A last line still without its newline is taken as far as it goes,
    // since substr cuts an overlong length at the end of the text.
    for (std::size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at)) {
        at += marker.size();
        changes.push_back(output.substr(at, output.find('\n', at) - at));
    }
    return changes;
}

// The value of key in a desktop entry's text; empty when the key is absent.
std::string desktopEntryValue(const std::string& text, const std::string& key) {
    // The newline in front ties the key to the start of a line, so "Icon" is not found inside a
    // longer key or a value. A key on the very first line would not be found; a desktop entry has
    // its group header there.
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return std::string();
    // Skips the newline, the key and the '='. For "Icon" that is 4 + 2 = 6 characters past the
    // match.
    const std::size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

// The width and height a PNG file's header gives; 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    const std::string bytes = testsupport::readFile(path);
    // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then 4 each for width and height. The size test comes first so that word() below
    // cannot read past the end.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG numbers have their highest byte first: 00 00 01 00 gives 256. The cast to unsigned char
    // keeps a byte above 127 from being sign-extended over the bits already gathered.
    auto word = [&](std::size_t at) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

// What the game should have recorded: its own path as $0, then the launcher's path as the first
// argument, then the launcher's arguments unchanged and in order. The paths are compared as text,
// and folder() already ends in '/', so the doubled slash before "lorn" is part of the expectation.
std::vector<std::string> expectedGameArguments(const InstallFolder& install,
                                               const std::vector<std::string>& args) {
    std::vector<std::string> expected = {install.folder() + "/lorn/lorn.exe", install.executable()};
    expected.insert(expected.end(), args.begin(), args.end());
    return expected;
}

// One sample package is built for the whole suite and shared by its tests, which only read it.
// What a test changes lives in the install folder it makes for itself, so the tests do not depend
// on their order.
class LauncherEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        package_ = new launchertest::SamplePackage(launchertest::makeSamplePackage(256 * 1024));
    }
    static void TearDownTestSuite() {
        delete package_;
        package_ = nullptr;
    }
    static launchertest::SamplePackage* package_;
};
launchertest::SamplePackage* LauncherEndToEnd::package_ = nullptr;

// The whole road without a failure: one download, one extraction, both shortcuts, then the game.
// The exact request counts and state changes at the end also rule out a retry that went unnoticed.
TEST_F(LauncherEndToEnd, FreshInstallDownloadsVerifiesExtractsWritesShortcutsAndStartsTheGame) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    // A folder name with a space and characters outside ASCII has to survive the download path,
    // the extraction, the shortcuts' Exec line and the start of the game.
    InstallFolder install("游戏 Launcher");
    // The token holds a space and a double quote: it must reach the game as one argument, neither
    // split nor stripped of its quote.
    std::vector<std::string> args = {"--winid=66", "--token=t o\"k", "--source=s"};

    LauncherProcess launcher(install, args, settingsFor(nginx, package_->sha256));
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();

    EXPECT_EQ(recordedGameArguments(install), expectedGameArguments(install, args));
    EXPECT_FALSE(fileExists(install.path("lorn.zip")));
    EXPECT_FALSE(fileExists(install.path("lorn.zip.tmp")));
    EXPECT_TRUE(fileExists(install.path("lorn/data/levels/level1.bin")));
    EXPECT_EQ(countRequests(nginx, "HEAD"), 1);
    EXPECT_EQ(countRequests(nginx, "GET"), 1);

    for (const std::string& shortcut : {install.home() + "Desktop/Lornfell.desktop",
                                        install.home() + ".local/share/applications/Lornfell.desktop"}) {
        ASSERT_TRUE(fileExists(shortcut)) << shortcut;
        std::string text = testsupport::readFile(shortcut);
        // The quotes belong to the expected text: the install folder's name has a space, and
        // without them the desktop would split the path there.
        EXPECT_NE(text.find("Exec=\"" + install.executable() + "\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Name=Lornfell\n"), std::string::npos) << text;
        // The desktop shows the launcher's icon from the install folder.
        const std::string icon = desktopEntryValue(text, "Icon");
        EXPECT_EQ(icon, install.path("Resources/icon/lornfell_256.png")) << text;
        EXPECT_EQ(pngSize(icon), std::make_pair(256u, 256u)) << icon;
        // Adding the owner's execute bit changes nothing only if it is set already, so the two
        // sides are equal exactly when the shortcut is executable.
        EXPECT_TRUE(fs::status(shortcut).permissions() ==
                    (fs::status(shortcut).permissions() | fs::perms::owner_exec));
    }
    std::string log = launcher.output();
    EXPECT_NE(log.find("VELEngine: IQNHTTPTask::init writeblePath = " + install.folder()), std::string::npos);
    EXPECT_NE(log.find("onProgress... 100%"), std::string::npos);
    EXPECT_NE(log.find("onSuccess..."), std::string::npos);
    // The full list is compared, not single entries, so a detour through "waiting to retry" would
    // fail the test even if the install succeeded in the end.
    EXPECT_EQ(installStateChanges(log),
              (std::vector<std::string>{"recovering -> deciding", "deciding -> downloading",
                                        "downloading -> extracting", "extracting -> launching"}));
}

// Takes away or spoils what the window and shortcuts show, then expects a log line for the
// pictures and an install that still runs to its end.
TEST_F(LauncherEndToEnd, MissingOrOversizedPicturesAndAMissingFontCostOnlyTheirElements) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    InstallFolder install;
    fs::remove(install.path("Resources/gift.png"));
    fs::remove(install.path("Resources/fonts/SimHei.ttf"));
    fs::remove(install.path("Resources/icon/lornfell_256.png"));
    // 16384 x 16384 in about 260 KB: gigabytes once decoded and uploaded.
    const std::string background = install.path("Resources/background.png");
    // Twice the 8192 pixels a side that the expected message allows, so the picture must be turned
    // down for its size although the file itself is small.
    ASSERT_TRUE(launchertest::writeBlankPicture(background, 16384, 16384));

    LauncherProcess launcher(install, {}, settingsFor(nginx, package_->sha256));
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();

    const std::string log = launcher.output();
    EXPECT_NE(log.find("Error while loading: 'gift.png'\nDepending on how you compiled you might have to add "
                       "'Resources/' in front of filenames in HelloWorldScene\n"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find(background + ": picture of 16384 x 16384 pixels is too large to show: a side may be at "
                              "most 8192 pixels"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("Error while loading: 'background.png'"), std::string::npos) << log;
    // The counter-check: this picture was left in place, so the load error must not be logged for
    // it.
    EXPECT_EQ(log.find("Error while loading: 'progress_bg.png'"), std::string::npos) << log;
    // Without the icon's picture the shortcuts name none rather than a missing file.
    const std::string shortcut = install.home() + "Desktop/Lornfell.desktop";
    ASSERT_TRUE(fileExists(shortcut)) << log;
    EXPECT_EQ(testsupport::readFile(shortcut).find("Icon="), std::string::npos)
        << testsupport::readFile(shortcut);
    EXPECT_NE(log.find("Lornfell.desktop' goes without an icon: '" +
                       install.path("Resources/icon/lornfell_256.png") + "' does not exist"),
              std::string::npos)
        << log;
    // Without the font there is no status line, and the install still finishes.
    EXPECT_NE(log.find("onSuccess..."), std::string::npos);
    EXPECT_EQ(recordedGameArguments(install), expectedGameArguments(install, {}));
}

// A leftover lorn.zip takes precedence over an installed game: the launcher extracts it over the
// old one, removes it, and only then starts the game.
TEST_F(LauncherEndToEnd, ArchiveBesideAnInstalledGameIsExtractedAgainFirst) {
    InstallFolder install;
    testsupport::writeFile(install.path("lorn.zip"), package_->bytes);
    fs::create_directories(install.path("lorn"));
    // This old game would write old.txt where the package's game writes its arguments, so the two
    // files tell which of them was started.
    testsupport::writeFile(install.path("lorn/lorn.exe"),
                           "#!/bin/sh\necho old game > \"$(dirname \"$0\")/old.txt\"\n");
    chmod(install.path("lorn/lorn.exe").c_str(), 0755);

    // No host at all: nothing may be downloaded on this road.
    LauncherProcess launcher(install, {}, {{"LORNFELL_PACKAGE_SHA256", package_->sha256}});
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
    EXPECT_EQ(recordedGameArguments(install), expectedGameArguments(install, {}));
    EXPECT_FALSE(fileExists(install.path("lorn/old.txt")));
    EXPECT_FALSE(fileExists(install.path("lorn.zip")));
    EXPECT_NE(launcher.output().find("HelloWorld: checkZipFileExist::exist==> " + install.path("lorn.zip")),
              std::string::npos);
}

TEST_F(LauncherEndToEnd, InstalledGameStartsAtOnceWithoutShortcutsForSourceFC) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    InstallFolder install;
    fs::create_directories(install.path("lorn"));
    // An installed game that lost its execute bit still starts.
    std::string game = install.path("lorn/lorn.exe");
    // Writes its own path and then each argument on a line of its own into arguments.txt beside
    // the game, which is what recordedGameArguments is compared against.
    testsupport::writeFile(
        game,
        "#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/arguments.txt\"\n");
    chmod(game.c_str(), 0644);

    std::vector<std::string> args = {"--source=FC", "--token:abc"};
    LauncherProcess launcher(install, args, settingsFor(nginx, package_->sha256));
    ASSERT_EQ(launcher.wait(30s), 0) << launcher.output();
    EXPECT_EQ(recordedGameArguments(install), expectedGameArguments(install, args));
    // The server is there only to record: starting an installed game must not send even a HEAD
    // request.
    EXPECT_TRUE(nginx.accessEntries().empty());
    // Neither of the two shortcuts that a fresh install writes may appear when the source is FC.
    EXPECT_FALSE(fileExists(install.home() + "Desktop/Lornfell.desktop"));
    EXPECT_FALSE(fs::exists(install.home() + ".local/share/applications/Lornfell.desktop"));
    EXPECT_NE(launcher.output().find("openGameExe file exist:" + install.folder() + "/lorn/lorn.exe"),
              std::string::npos);
}

// A game installed where the launcher cannot write starts: the launcher
// cannot make its lock file there, and needs none, since it cannot download
// or extract there either. Two ways: a read-only medium (the folder
// bind-mounted onto itself and remounted read-only, for root too), and a
// folder of root's that the launcher, run as "nobody", may only read.
TEST_F(LauncherEndToEnd, AnInstalledGameWhereTheLauncherCannotWriteStillStarts) {
    // The user number Linux systems customarily give to "nobody".
    constexpr int kNobody = 65534;
    for (const bool readOnlyMedium : {true, false}) {
        SCOPED_TRACE(readOnlyMedium ? "a read-only medium" : "a folder the user may not write");
        NginxServer nginx;
        ASSERT_TRUE(nginx.running()) << nginx.error();
        InstallFolder install;
        fs::create_directories(install.path("lorn"));
        // The game records where it may write: the home folder.
        testsupport::writeFile(
            install.path("lorn/lorn.exe"),
            "#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"$a\"; done > \"$HOME/arguments.txt\"\n");
        chmod(install.path("lorn/lorn.exe").c_str(), 0755);  // as an installer leaves it
        const std::string folder = install.folder().substr(0, install.folder().size() - 1);
        // Undoes the bind mount on every way out of the round, a skip or a failed assertion
        // included. It is declared after install and so destroyed before it, while the folder
        // still exists. MNT_DETACH lets the unmount succeed even if a process such as the game
        // still uses the folder.
        struct Unmount {
            bool bound;
            std::string folder;
            ~Unmount() {
                if (bound) ::umount2(folder.c_str(), MNT_DETACH);
            }
        } unmount{false, folder};
        int user = -1;
        if (readOnlyMedium) {
            // Two calls are needed because Linux ignores the read-only flag when a bind mount is
            // first made; only the remount applies it. The result of the first is stored at once,
            // so a failed remount still gets its unmount.
            unmount.bound = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
            if (!unmount.bound ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                GTEST_SKIP() << "making a read-only medium needs the right to mount (root)";
        } else {
            if (geteuid() != 0) GTEST_SKIP() << "running the launcher as another user needs root";
            // Everything readable and the folders passable for "nobody"; only
            // the home folder (and the state folder under it) is its own.
            for (fs::path up = folder; up != up.root_path(); up = up.parent_path()) {
                fs::permissions(up, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
                // Checked after the permissions are added, so the temporary folder gets them too
                // and the folders above it stay as they are. For a folder elsewhere the walk goes
                // on up to, but not including, the root.
                if (up == fs::temp_directory_path()) break;
            }
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                fs::permissions(entry.path(), fs::perms::others_read | fs::perms::group_read,
                                fs::perm_options::add);
            // home() ends in '/', so this parent_path only drops the slash and names the home
            // folder itself. The next line's parent_path is the folder around it, which needs no
            // more than to be passable.
            const fs::path home = fs::path(install.home()).parent_path();
            fs::permissions(home.parent_path(), fs::perms::others_exec, fs::perm_options::add);
            ::chown(home.c_str(), kNobody, kNobody);
            // lchown changes a symbolic link itself rather than the file it points to, which may
            // lie outside the home folder.
            for (const auto& entry : fs::recursive_directory_iterator(home))
                ::lchown(entry.path().c_str(), kNobody, kNobody);
            user = kNobody;
        }

        LauncherProcess launcher(install, {"--source=FC"}, settingsFor(nginx, package_->sha256), -1, user);
        ASSERT_EQ(launcher.wait(30s), 0) << launcher.output();
        EXPECT_NE(launcher.output().find("runs without its lock"), std::string::npos) << launcher.output();
        // Polls instead of looking once, as the launcher's exit does not show that the game has
        // already written its file.
        ASSERT_TRUE(testsupport::waitUntil([&] { return fileExists(install.home() + "arguments.txt"); }, 60s))
            << launcher.output();
        EXPECT_TRUE(nginx.accessEntries().empty());
    }
}

// A package that arrives whole but does not match its digest must leave no game folder behind, and
// must be fetched anew rather than given up.
TEST_F(LauncherEndToEnd, DigestMismatchExtractsNothingAndDownloadsAgain) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    InstallFolder install;
    std::string wrong = package_->sha256;
    // Changes the first digit to one that surely differs: '0' becomes '1', anything else becomes
    // '0'. The result is still 64 hexadecimal digits, so it gets past the check of its form and
    // fails only against the package.
    wrong[0] = wrong[0] == '0' ? '1' : '0';

    auto settings = settingsFor(nginx, wrong);
    settings["LORNFELL_RETRY_BASE_MS"] = "50";
    LauncherProcess launcher(install, {}, settings);
    // It keeps retrying; watch two rounds, then stop it.
    EXPECT_TRUE(launcher.waitFor([&] { return countRequests(nginx, "GET") >= 2; }, 60s)) << launcher.output();
    launcher.kill(SIGKILL);
    launcher.wait(10s);
    // The same number that the retry test below sees as "package error 3", logged there with the
    // two digests.
    EXPECT_NE(launcher.output().find("onError... 3"), std::string::npos);
    EXPECT_FALSE(fs::exists(install.path("lorn")));
}

// The pace is the retry base doubled with each failure in a row; a short base
// keeps the test quick (the default's texts: LauncherFailures).
TEST_F(LauncherEndToEnd, RetriesArePacedAndExplained) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    InstallFolder install;
    const std::string wrongDigest(64, 'a');
    auto settings = settingsFor(nginx, wrongDigest);
    // From 50 ms the pauses after attempts 1 to 4 are 0.05, 0.1, 0.2 and 0.4 s, the texts looked
    // for below.
    settings["LORNFELL_RETRY_BASE_MS"] = "50";
    LauncherProcess launcher(install, {}, settings);
    EXPECT_TRUE(launcher.waitFor(
        [&] { return launcher.output().find("attempt 4 failed") != std::string::npos; }, 60s))
        << launcher.output();
    launcher.kill(SIGTERM);
    launcher.wait(10s);
    const std::string output = launcher.output();
    EXPECT_NE(
        output.find("Low-speed time 10 s (built in); retry pace base 50 ms (from LORNFELL_RETRY_BASE_MS)"),
        std::string::npos)
        << output;
    // The second attempt's message is checked in one piece, so that path, both digests and pause
    // are known to stand in the same line; for the other attempts the fragments are enough.
    EXPECT_NE(output.find("attempt 2 failed (package error 3): " + install.path("lorn.zip") +
                          " has SHA-256 " + package_->sha256 + ", expected " + wrongDigest +
                          "; not installed; next attempt in 0.1 s"),
              std::string::npos)
        << output;
    for (const char* pause : {"attempt 1 failed", "next attempt in 0.05 s", "attempt 3 failed",
                              "next attempt in 0.2 s", "next attempt in 0.4 s"})
        EXPECT_NE(output.find(pause), std::string::npos) << pause << "\n" << output;
    // Each attempt fetched the package whole once more (the one running at
    // the kill may have asked too): no request between the attempts.
    const std::vector<std::string> states = installStateChanges(output);
    const int failures =
        static_cast<int>(std::count(states.begin(), states.end(), "extracting -> waiting to retry"));
    EXPECT_GE(failures, 4);
    EXPECT_GE(countRequests(nginx, "GET"), failures) << output;
    EXPECT_LE(countRequests(nginx, "GET"), failures + 1) << output;
    const std::vector<std::string> round = {"waiting to retry -> recovering", "recovering -> deciding",
                                            "deciding -> downloading", "downloading -> extracting",
                                            "extracting -> waiting to retry"};
    // The first round takes 4 changes, as it starts at "recovering", so the second begins at index
    // 4 with the step out of the wait. Its 5 changes need at least 9 entries, and the assertion
    // keeps the loop from reading past the end.
    ASSERT_GE(states.size(), 4 + round.size());
    for (std::size_t i = 0; i < round.size(); ++i) EXPECT_EQ(states[4 + i], round[i]) << output;
}

TEST_F(LauncherEndToEnd, AMalformedDigestDownloadsAndExtractsNothing) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    // Three ways to be malformed: too short, the right length with a letter that is no hexadecimal
    // digit, and proper digits but one too many. All share one server, so its log must still be
    // empty after the last.
    for (const std::string& digest : {std::string("abc"), std::string(64, 'g'), std::string(65, 'a')}) {
        InstallFolder install;
        auto settings = settingsFor(nginx, digest);
        // Short on purpose: should the launcher retry, pauses of 20, 40, 80 and 160 ms would all
        // fit in the 500 ms watched below.
        settings["LORNFELL_RETRY_BASE_MS"] = "20";
        LauncherProcess launcher(install, {}, settings);
        EXPECT_TRUE(launcher.waitFor(
            [&] { return launcher.output().find("install state deciding -> stopped") != std::string::npos; },
            20s))
            << launcher.output();
        EXPECT_NE(launcher.output().find("LORNFELL_PACKAGE_SHA256 is not 64"), std::string::npos);
        // Stopped for good: a retry would have come many times over.
        EXPECT_FALSE(launcher.waitFor(
            [&] {
                // The wait is meant to time out, since both conditions are things that must not
                // happen. The first change, "recovering -> deciding", does not match, because the
                // text looked for has the arrow before the word.
                return !nginx.accessEntries().empty() ||
                       launcher.output().find("-> recovering") != std::string::npos;
            },
            500ms))
            << launcher.output();
        EXPECT_EQ(nginx.accessEntries().size(), 0u) << digest;
        EXPECT_FALSE(fileExists(install.path("lorn.zip.tmp")));
        launcher.kill(SIGTERM);
    }
}

TEST_F(LauncherEndToEnd, KilledMidwayResumesFromThePartialDownload) {
    // At 256 KB a second the 2 MB package takes about 8 seconds, which leaves ample time to kill
    // the launcher after the first 300 KB and before the end.
    NginxServer nginx(NginxServer::Options{"256k"});
    ASSERT_TRUE(nginx.running()) << nginx.error();
    launchertest::SamplePackage big = launchertest::makeSamplePackage(2 * 1024 * 1024);
    nginx.serve(kPackagePath, big.bytes);
    InstallFolder install;
    std::string partial = install.path("lorn.zip.tmp");
    {
        // The inner block ends the first launcher's object before the second one is started on the
        // same folder.
        LauncherProcess first(install, {}, settingsFor(nginx, big.sha256));
        ASSERT_TRUE(
            first.waitFor([&] { return fileExists(partial) && fs::file_size(partial) > 300 * 1024; }, 30s))
            << first.output();
        // SIGKILL cannot be caught, so the launcher has no chance to tidy up, and the next start
        // has only what is on the disk.
        first.kill(SIGKILL);
        first.wait(10s);
    }
    ASSERT_TRUE(fileExists(partial));
    auto kept = fs::file_size(partial);
    // A precondition rather than a result: with the whole package already on the disk there would
    // be nothing left to resume.
    ASSERT_LT(kept, big.bytes.size());

    LauncherProcess second(install, {}, settingsFor(nginx, big.sha256));
    ASSERT_EQ(second.wait(60s), 0) << second.output();
    EXPECT_EQ(recordedGameArguments(install), expectedGameArguments(install, {}));
    // A resumed download shows as a GET with a byte range that the server answered with 206,
    // partial content. One such entry is enough; a plain GET answered with 200 would mean starting
    // over.
    bool resumed = false;
    for (const auto& entry : nginx.accessEntries())
        resumed =
            resumed || (entry.method == "GET" && entry.range.rfind("bytes=", 0) == 0 && entry.status == 206);
    EXPECT_TRUE(resumed) << nginx.accessLog();
    EXPECT_TRUE(fileExists(install.path("lorn/data/levels/level1.bin")));
}

// The package unpacks into the staging folder while it downloads, and
// nothing of it moves into place before the whole file matched its digest:
// a launcher killed at any point of the download leaves no game, and the
// next start resumes and installs the package whole.
TEST_F(LauncherEndToEnd, KilledAnywhereInTheDownloadTheNextStartInstallsOneWholePackage) {
    NginxServer nginx(NginxServer::Options{"512k"});
    ASSERT_TRUE(nginx.running()) << nginx.error();
    launchertest::SamplePackage big = launchertest::makeSamplePackage(3 * 1024 * 1024);
    nginx.serve(kPackagePath, big.bytes);
    InstallFolder install;
    const std::string partial = install.path("lorn.zip.tmp");
    // A new seed each run tries other kill points over time; it is printed so that a failing run's
    // points can be produced again.
    const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("kill points from seed %u\n", seed);
    std::mt19937 random(seed);
    std::vector<std::uintmax_t> points;
    // Stays 256 KB short of the end: at 512 KB a second that is about half a second for the kill
    // to land before the download completes.
    std::uniform_int_distribution<std::uintmax_t> anywhere(1, big.bytes.size() - 256 * 1024);
    // The temporary file's size; the whole package's once it has been renamed.
    auto partOnDisk = [&]() -> std::uintmax_t {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(partial, error);
        return error ? big.bytes.size() : size;
    };
    for (int i = 0; i < 3; ++i) points.push_back(anywhere(random));
    // Each launcher goes on from what the one before left, so the points must rise; a lower one
    // after a higher would already have been passed at the start.
    std::sort(points.begin(), points.end());
    for (std::uintmax_t point : points) {
        SCOPED_TRACE(point);
        LauncherProcess launcher(install, {}, settingsFor(nginx, big.sha256));
        // Kept instead of asserted at once, so the launcher is killed and waited for whether or
        // not the point was reached.
        const bool reached = launcher.waitFor([&] { return partOnDisk() >= point; }, 30s);
        launcher.kill(SIGKILL);
        launcher.wait(10s);
        ASSERT_TRUE(reached) << launcher.output();
        // The kill lands a little after the point: on a slow machine the
        // download may have completed meanwhile.
        if (partOnDisk() < big.bytes.size()) {
            EXPECT_FALSE(fileExists(install.path("lorn")))
                << "moved into place before the download was whole";
        }
    }
    // Has to be read before the last launcher starts, because that one finishes the file. The log
    // line about extracting during the download is required only if part of the body was still to
    // come.
    const bool bodyLeft = partOnDisk() < big.bytes.size();
    LauncherProcess last(install, {}, settingsFor(nginx, big.sha256));
    ASSERT_EQ(last.wait(60s), 0) << last.output();
    if (bodyLeft) {
        EXPECT_NE(last.output().find("were extracted while it downloaded"), std::string::npos)
            << last.output();
    }
    EXPECT_EQ(recordedGameArguments(install), expectedGameArguments(install, {}));
    // Neither the staging folder nor the temporary file may outlive a finished install.
    EXPECT_FALSE(fileExists(install.path(".lornfell-staging")));
    EXPECT_FALSE(fileExists(partial));

    // The installed tree is the package's, file by file.
    testsupport::TempDir unpacked("lornfell-reference");
    const std::string reference = unpacked.file("tree");
    const std::string archive = unpacked.file("package.zip");
    testsupport::writeFile(archive, big.bytes);
    // An unpacking by unzip, independent of the launcher's own extraction, serves as the
    // reference.
    ASSERT_EQ(std::system(("unzip -q -o '" + archive + "' -d '" + reference + "'").c_str()), 0);
    for (const auto& entry : fs::recursive_directory_iterator(reference)) {
        const std::string name = fs::relative(entry.path(), reference).string();
        // The game writes lorn/arguments.txt when it runs, so that file need not match the
        // package. The walk follows the reference tree: each of its other regular files must exist
        // in the install with the same bytes.
        if (!entry.is_regular_file() || name == "lorn/arguments.txt") continue;
        // Compares inside EXPECT_TRUE so that a difference prints the file's name and not two
        // binary contents.
        EXPECT_TRUE(testsupport::readFile(entry.path().string()) == testsupport::readFile(install.path(name)))
            << name;
    }
}

// With an empty host no retry can help, so the launcher shows the failure and goes straight from
// "deciding" to "stopped", with no wait in between.
TEST_F(LauncherEndToEnd, NoPackageHostShowsTheFailureAndStopsRetrying) {
    InstallFolder install;
    LauncherProcess launcher(install, {}, {{"LORNFELL_PACKAGE_HOST", ""}});
    EXPECT_TRUE(
        launcher.waitFor([&] { return launcher.output().find("安装失败:1") != std::string::npos; }, 20s))
        << launcher.output();
    // Still running, idle, not spinning through retries.
    EXPECT_EQ(launcher.wait(500ms), -1);
    launcher.kill(SIGTERM);
    launcher.wait(10s);
    EXPECT_NE(launcher.output().find("LORNFELL_PACKAGE_HOST"), std::string::npos);
    EXPECT_EQ(installStateChanges(launcher.output()),
              (std::vector<std::string>{"recovering -> deciding", "deciding -> stopped"}));
}

// A host with credentials in it would send them over plain HTTP: it is
// refused at start, nothing is requested, and the log says why without
// repeating the secret.
TEST_F(LauncherEndToEnd, HostWithUserInformationIsRefusedWithoutARequest) {
    // A working server with the package on it, and the right digest below: if the launcher did use
    // the host, the request would show in the server's log, and nothing but the host's form can
    // explain the failure.
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    InstallFolder install;
    LauncherProcess launcher(
        install, {},
        {{"LORNFELL_PACKAGE_HOST", "user:secret@127.0.0.1:" + std::to_string(nginx.port())},
         {"LORNFELL_PACKAGE_SHA256", package_->sha256}});
    EXPECT_TRUE(
        launcher.waitFor([&] { return launcher.output().find("安装失败:1") != std::string::npos; }, 20s))
        << launcher.output();
    EXPECT_EQ(launcher.wait(500ms), -1);
    launcher.kill(SIGTERM);
    launcher.wait(10s);
    EXPECT_NE(launcher.output().find("LORNFELL_PACKAGE_HOST is refused: it holds user information"),
              std::string::npos)
        << launcher.output();
    // Searches the whole output, not just the refusal, so the password part of the host may not
    // turn up in any other line either.
    EXPECT_EQ(launcher.output().find("secret"), std::string::npos) << launcher.output();
    EXPECT_TRUE(nginx.accessEntries().empty()) << nginx.accessLog();
    EXPECT_FALSE(fileExists(install.path("lorn.zip.tmp")));
}

}  // namespace
