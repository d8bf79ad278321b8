// The real launcher executable installing broken packages made by real tools
// (Info-ZIP zip, Python's zipfile, a bomb built byte by byte): an install is
// all or nothing, a game that was not installed whole is never started, and
// the installed game survives every failed update and still starts.
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/FaultHttpServer.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherProcess;
using launchertest::recordedGameArguments;
using testsupport::fileExists;
using testsupport::readFile;

namespace {

constexpr int kZerosMib = 96;  // more than the small file system below can hold

// Every entry under root (links not followed), with its type and bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshotOf(const std::string& root) {
    Snapshot snapshot;
    if (!fs::exists(root)) return snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        const auto status = entry.symlink_status();
        const std::string mode = std::to_string(static_cast<int>(status.permissions()));
        if (fs::is_symlink(status))
            snapshot[name] = "link";
        else if (fs::is_directory(status))
            snapshot[name] = "folder " + mode;
        else
            snapshot[name] = "file " + mode + " " + readFile(entry.path().string());
    }
    return snapshot;
}

std::uint64_t freeBytes(const std::string& folder) {
    struct statvfs info {};
    statvfs(folder.c_str(), &info);
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// The free space as if the lock file were empty: a running launcher notes
// its window id there for a second launcher, whatever else it writes.
std::uint64_t freeBytesBesidesTheLock(const InstallFolder& install) {
    struct stat lock {};
    if (stat(install.path(".lornfell.lock").c_str(), &lock) != 0) lock.st_blocks = 0;
    return freeBytes(install.folder()) + static_cast<std::uint64_t>(lock.st_blocks) * 512;
}

class LauncherInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        packages_ = new testsupport::TempDir("lornfell-broken");
        sample_ = new launchertest::SamplePackage(launchertest::makeSamplePackage(64 * 1024));
        testsupport::writeFile(packages_->file("sample.zip"), sample_->bytes);
        const std::string command = "python3 '" + std::string(std::getenv("LORNFELL_SOURCE_DIR")) +
                                    "/tests/launcher/make_broken_packages.py' '" +
                                    packages_->file("sample.zip") + "' '" + packages_->folder() + "' " +
                                    std::to_string(kZerosMib);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() {
        delete sample_;
        delete packages_;
    }

    // Places the named broken package as the folder's lorn.zip; its digest.
    static std::string putPackage(const InstallFolder& install, const std::string& name) {
        fs::copy_file(packages_->file(name), install.path("lorn.zip"), fs::copy_options::overwrite_existing);
        return readFile(packages_->file(name + ".sha256"));
    }

    // Installs the good sample package by running the launcher once; the
    // game starts and records its arguments.
    static void installSample(const InstallFolder& install) {
        testsupport::writeFile(install.path("lorn.zip"), sample_->bytes);
        LauncherProcess launcher(install, {}, {{"LORNFELL_PACKAGE_SHA256", sample_->sha256}});
        ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
        ASSERT_FALSE(recordedGameArguments(install).empty()) << launcher.output();
        fs::remove(install.path("lorn/arguments.txt"));
    }

    // Runs the launcher on the broken package already in place, without a
    // package host: it reports the package failure, retries once (which
    // removes the archive and finds no host) and stops there.
    static std::string runUntilItGivesUp(const InstallFolder& install, const std::string& digest) {
        LauncherProcess launcher(install, {},
                                 {{"LORNFELL_PACKAGE_SHA256", digest}, {"LORNFELL_PACKAGE_HOST", ""}});
        const bool gaveUp =
            launcher.waitFor([&] { return launcher.output().find("安装失败:1") != std::string::npos; }, 60s);
        launcher.kill(SIGTERM);
        launcher.wait(10s);
        EXPECT_TRUE(gaveUp) << launcher.output();
        return launcher.output();
    }

    static void expectNoInstallerLeftovers(const InstallFolder& install) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(install.path(".lornfell-staging"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(install.path(".lornfell-moving"))));
    }

    static testsupport::TempDir* packages_;
    static launchertest::SamplePackage* sample_;
};
testsupport::TempDir* LauncherInstall::packages_ = nullptr;
launchertest::SamplePackage* LauncherInstall::sample_ = nullptr;

struct BrokenPackage {
    const char* name;
    const char* reason;  // part of the logged reason
};

const BrokenPackage kBroken[] = {
    {"bad-crc.zip", "CRC"},
    {"bzip2.zip", "compression method 12 (bzip2)"},
};

TEST_F(LauncherInstall, AFailedUpdateLeavesTheGameByteForByteAndTheNextStartRunsIt) {
    for (const BrokenPackage& broken : kBroken) {
        SCOPED_TRACE(broken.name);
        InstallFolder install;
        installSample(install);
        const Snapshot before = snapshotOf(install.path("lorn"));

        const std::string output = runUntilItGivesUp(install, putPackage(install, broken.name));
        EXPECT_NE(output.find("onError... 3"), std::string::npos) << output;
        EXPECT_NE(output.find(broken.reason), std::string::npos) << output;
        EXPECT_EQ(output.find("onSuccess"), std::string::npos) << output;
        EXPECT_TRUE(snapshotOf(install.path("lorn")) == before);
        expectNoInstallerLeftovers(install);

        LauncherProcess next(install, {}, {{"LORNFELL_PACKAGE_HOST", ""}});
        EXPECT_EQ(next.wait(60s), 0) << next.output();
        EXPECT_FALSE(recordedGameArguments(install).empty()) << next.output();
    }
}

TEST_F(LauncherInstall, AFreshInstallThatFailsIsNeverStarted) {
    for (const BrokenPackage& broken : kBroken) {
        SCOPED_TRACE(broken.name);
        InstallFolder install;
        const std::string output = runUntilItGivesUp(install, putPackage(install, broken.name));
        EXPECT_NE(output.find(broken.reason), std::string::npos) << output;
        EXPECT_EQ(output.find("openGameExe"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(install.path("lorn")));
        expectNoInstallerLeftovers(install);
    }
}

// A FIFO would hang the hash, a link to /dev/zero would feed it for ever: a
// "lorn.zip" that is not a regular file is no package, and the launcher goes
// on to the download at once.
TEST_F(LauncherInstall, ALornZipThatIsNotARegularFileIsTreatedAsAbsent) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallFolder install;
        c.plant(install.path("lorn.zip"));
        LauncherProcess launcher(
            install, {}, {{"LORNFELL_PACKAGE_SHA256", sample_->sha256}, {"LORNFELL_PACKAGE_HOST", ""}});
        EXPECT_TRUE(
            launcher.waitFor([&] { return launcher.output().find("安装失败:1") != std::string::npos; }, 30s))
            << launcher.output();
        launcher.kill(SIGTERM);
        launcher.wait(10s);
        EXPECT_NE(
            launcher.output().find(install.path("lorn.zip") + " is not a regular file; treated as absent"),
            std::string::npos)
            << launcher.output();
        EXPECT_EQ(launcher.output().find("资源解压"), std::string::npos) << launcher.output();
    }
}

// The digest proved it is the configured package: fetching it again would
// bring the same archive, so the failure stands and nothing is requested.
TEST_F(LauncherInstall, APackageWithoutTheGameFailsAndIsNotRetried) {
    testsupport::FaultHttpServer server;
    InstallFolder install;
    const std::string digest = putPackage(install, "no-game.zip");
    LauncherProcess launcher(install, {},
                             {{"LORNFELL_PACKAGE_SHA256", digest},
                              {"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(server.port())}});
    EXPECT_TRUE(
        launcher.waitFor([&] { return launcher.output().find("not retried") != std::string::npos; }, 30s))
        << launcher.output();
    std::this_thread::sleep_for(2500ms);  // the first retry would have come after 1 s
    EXPECT_EQ(launcher.wait(0ms), -1);    // the window stays, showing the failure
    launcher.kill(SIGTERM);
    launcher.wait(10s);
    const std::string output = launcher.output();
    EXPECT_NE(output.find("安装失败:3"), std::string::npos) << output;
    EXPECT_NE(output.find("does not hold the game"), std::string::npos) << output;
    EXPECT_EQ(output.find("安装完成"), std::string::npos) << output;
    EXPECT_EQ(output.find("attempt 2"), std::string::npos) << output;
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(install.path("lorn")));
}

// A launcher killed while it moved an update into place: the staged files
// and the marker are what it left. The next start finishes the moves before
// anything else and starts the new game; the player's save survives.
TEST_F(LauncherInstall, MovesInterruptedByAKillAreFinishedBeforeTheGameStarts) {
    InstallFolder install;
    installSample(install);
    fs::create_directories(install.path("lorn/saves"));
    testsupport::writeFile(install.path("lorn/saves/slot1.sav"), "level 7\n");

    // The update: the sample package with one data file changed, staged whole.
    const std::string staging = install.path(".lornfell-staging");
    const std::string unpack = "cd '" + install.folder() +
                               "' && mkdir .lornfell-staging && cd .lornfell-staging && " +
                               "python3 -m zipfile -e '" + packages_->file("sample.zip") + "' .";
    ASSERT_EQ(std::system(unpack.c_str()), 0);
    testsupport::writeFile(staging + "/lorn/data/levels/level1.bin", "the new level one\n");
    testsupport::writeFile(install.path(".lornfell-moving"), "moving\n");
    // The kill came after the program had been moved.
    fs::rename(staging + "/lorn/lorn.exe", install.path("lorn/lorn.exe"));

    LauncherProcess launcher(install, {}, {{"LORNFELL_PACKAGE_HOST", ""}});
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();
    EXPECT_FALSE(recordedGameArguments(install).empty()) << launcher.output();
    EXPECT_EQ(readFile(install.path("lorn/data/levels/level1.bin")), "the new level one\n");
    EXPECT_EQ(readFile(install.path("lorn/saves/slot1.sav")), "level 7\n");
    expectNoInstallerLeftovers(install);
}

// On a small file system of its own: an update that would not fit, and a
// 40 KB bomb that would write 5000 MiB, fail before writing anything; the
// disk is as it was and the installed game still starts.
TEST_F(LauncherInstall, PackagesThatDoNotFitFailBeforeWritingAndLeaveTheDiskAsItWas) {
    struct Case {
        const char* name;
        bool installedFirst;
    } cases[] = {{"too-big.zip", true}, {"bomb.zip", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallFolder install("Lornfell Launcher", 32u << 20);
        if (!install.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        if (c.installedFirst) installSample(install);
        const Snapshot before = snapshotOf(install.path("lorn"));
        const std::string digest = putPackage(install, c.name);
        const std::uint64_t freeBefore = freeBytesBesidesTheLock(install);

        LauncherProcess launcher(install, {},
                                 {{"LORNFELL_PACKAGE_SHA256", digest}, {"LORNFELL_PACKAGE_HOST", ""}});
        EXPECT_TRUE(launcher.waitFor(
            [&] { return launcher.output().find("not enough disk space: need ") != std::string::npos; }, 30s))
            << launcher.output();
        // Measured before the retry removes the archive.
        EXPECT_EQ(freeBytesBesidesTheLock(install), freeBefore);
        launcher.kill(SIGTERM);
        launcher.wait(10s);
        EXPECT_TRUE(snapshotOf(install.path("lorn")) == before);
        expectNoInstallerLeftovers(install);
        if (c.installedFirst) {
            fs::remove(install.path("lorn.zip"));
            LauncherProcess next(install, {}, {{"LORNFELL_PACKAGE_HOST", ""}});
            EXPECT_EQ(next.wait(60s), 0) << next.output();
            EXPECT_FALSE(recordedGameArguments(install).empty()) << next.output();
        }
    }
}

}  // namespace
