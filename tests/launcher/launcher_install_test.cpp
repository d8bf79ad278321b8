// The real launcher executable installing broken packages made by real tools
// (Info-ZIP zip, Python's zipfile, a bomb built byte by byte): an install is
// all or nothing, a game that was not installed whole is never started, and
// the installed game survives every failed update and still starts.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
                                    "/tests/support/make_package.py' broken '" +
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

// What a local failure case does to an install folder holding the sample
// game; false when this machine cannot make it (not root, no flags).
using Sabotage = std::function<bool(const InstallFolder& install, std::vector<std::function<void()>>& undo)>;

constexpr int kOtherUser = 65534;  // "nobody"

// Hands the install folder, its home and the folders above them to another
// user, so the launcher can run as that user.
void giveTo(const InstallFolder& install, int user) {
    for (const std::string& root : {install.folder(), install.home()}) {
        fs::permissions(fs::path(root).parent_path().parent_path(), fs::perms(0755));
        fs::permissions(fs::path(root).parent_path(), fs::perms(0755));
        for (const auto& entry : fs::recursive_directory_iterator(root))
            ::lchown(entry.path().c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user));
        ::lchown(root.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user));
    }
}

bool setImmutable(const std::string& path, bool on) {
    const std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// An update from a "lorn.zip" that matched its digest fails inside the
// folder: the installed game starts at once, nothing is downloaded, the
// folder holds the old version whole with the save, and the archive stays for
// the next start.
TEST_F(LauncherInstall, ALocalFailureOfAnUpdateStartsTheInstalledGameAndKeepsTheArchive) {
    struct Case {
        const char* label;
        const char* package;
        std::uint64_t spareBytes;  // 0: an ordinary folder, else a tmpfs of its own
        int user;                  // -1: as the test
        Sabotage sabotage;
        const char* reason;
    } cases[] = {
        {"damaged update", "bad-crc.zip", 0, -1, nullptr, "CRC"},
        {"unsupported compression", "bzip2.zip", 0, -1, nullptr, "compression method 12 (bzip2)"},
        {"a member named like the launcher", "launcher-name.zip", 0, -1, nullptr,
         "uses a name the launcher keeps for itself"},
        {"a file where the update has a folder", "update.zip", 0, -1,
         [](const InstallFolder& install, auto&) {
             fs::remove_all(install.path("lorn/data/levels"));
             testsupport::writeFile(install.path("lorn/data/levels"), "in the way\n");
             return true;
         },
         "\"lorn/data/levels\" in the install folder is a file where the package has a folder"},
        {"lorn/data linked to another disk", "update.zip", 0, -1,
         [](const InstallFolder& install, auto& undo) {
             auto other = std::make_shared<testsupport::TempDir>("lornfell-other-disk");
             fs::rename(install.path("lorn/data"), other->file("data"));
             fs::create_directory_symlink(other->file("data"), install.path("lorn/data"));
             undo.push_back([other] {});
             return true;
         },
         "\"lorn/data\" in the install folder is a symbolic link"},
        {"a sub-folder that is a mount point", "update.zip", 0, -1,
         [](const InstallFolder& install, auto& undo) {
             const std::string levels = install.path("lorn/data/levels");
             const std::string saved = readFile(levels + "/level1.bin");
             if (::geteuid() != 0 || ::mount("tmpfs", levels.c_str(), "tmpfs", 0, "size=4m") != 0)
                 return false;
             undo.push_back([levels] { ::umount2(levels.c_str(), MNT_DETACH); });
             testsupport::writeFile(levels + "/level1.bin", saved);
             return true;
         },
         "\"lorn/data/levels\" lies on another file system (a mount point)"},
        {"a folder left by root, the launcher run as another user", "update.zip", 0, kOtherUser,
         [](const InstallFolder& install, auto&) {
             if (::geteuid() != 0) return false;
             giveTo(install, kOtherUser);
             return ::chown(install.path("lorn/data").c_str(), 0, 0) == 0;
         },
         "cannot write to \"lorn/data\": Permission denied"},
        {"an immutable file", "update.zip", 0, -1,
         [](const InstallFolder& install, auto& undo) {
             const std::string readme = install.path("lorn/data/readme.txt");
             if (::geteuid() != 0 || !setImmutable(readme, true)) return false;
             undo.push_back([readme] { setImmutable(readme, false); });
             return true;
         },
         "\"lorn/data/readme.txt\" is immutable or append-only"},
        {"too little space for the update", "too-big.zip", 32u << 20, -1, nullptr,
         "not enough disk space: need "},
    };
    testsupport::FaultHttpServer server;  // knows no path
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto install = c.spareBytes ? std::make_unique<InstallFolder>("Lornfell Launcher", c.spareBytes)
                                    : std::make_unique<InstallFolder>();
        if (c.spareBytes && !install->mounted()) {
            std::printf("skipped %s: cannot mount a tmpfs here\n", c.label);
            continue;
        }
        installSample(*install);
        fs::create_directories(install->path("lorn/saves"));
        testsupport::writeFile(install->path("lorn/saves/slot1.sav"), "level 7\n");
        const std::string digest = putPackage(*install, c.package);
        const std::string archive = readFile(install->path("lorn.zip"));
        const std::string launcher = readFile(install->executable());
        std::vector<std::function<void()>> undo;
        if (c.sabotage && !c.sabotage(*install, undo)) {
            std::printf("skipped %s: cannot be made here\n", c.label);
            continue;
        }
        const Snapshot before = snapshotOf(install->path("lorn"));
        const std::size_t requestsBefore = server.requests().size();

        LauncherProcess run(*install, {},
                            {{"LORNFELL_PACKAGE_SHA256", digest},
                             {"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(server.port())}},
                            -1, c.user);
        EXPECT_EQ(run.wait(60s), 0) << run.output();
        const std::string output = run.output();
        EXPECT_FALSE(recordedGameArguments(*install).empty()) << output;
        fs::remove(install->path("lorn/arguments.txt"));
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        EXPECT_NE(output.find("the installed game starts and " + install->path("lorn.zip") + " stays"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("onSuccess"), std::string::npos) << output;
        EXPECT_EQ(server.requests().size(), requestsBefore);
        EXPECT_TRUE(snapshotOf(install->path("lorn")) == before);
        EXPECT_EQ(readFile(install->path("lorn/saves/slot1.sav")), "level 7\n");
        EXPECT_EQ(readFile(install->path("lorn.zip")), archive);
        EXPECT_EQ(readFile(install->executable()), launcher);
        expectNoInstallerLeftovers(*install);
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
    }
}

// A stale temporary marker (a folder where the installer writes a file) held
// every update back before; now it is cleared and the update installs.
TEST_F(LauncherInstall, AStaleMarkerFolderDoesNotHoldTheUpdateBack) {
    InstallFolder install;
    installSample(install);
    fs::create_directories(install.path(".lornfell-moving.new/inside"));
    const std::string digest = putPackage(install, "update.zip");
    LauncherProcess run(install, {}, {{"LORNFELL_PACKAGE_SHA256", digest}, {"LORNFELL_PACKAGE_HOST", ""}});
    ASSERT_EQ(run.wait(60s), 0) << run.output();
    EXPECT_NE(run.output().find("onSuccess"), std::string::npos) << run.output();
    EXPECT_EQ(readFile(install.path("lorn/data/readme.txt")), "Lornfell sample game data, version 2.\n");
    EXPECT_FALSE(fs::exists(install.path("lorn.zip")));
    EXPECT_FALSE(fs::exists(install.path(".lornfell-moving.new")));
    EXPECT_FALSE(recordedGameArguments(install).empty());
}

// Without a game to fall back on, a package that matched its digest and
// cannot be installed is shown as final: no download, no retry, the archive
// kept, nothing started.
TEST_F(LauncherInstall, AFreshInstallThatFailsIsNeverStarted) {
    testsupport::FaultHttpServer server;
    for (const BrokenPackage& broken : kBroken) {
        SCOPED_TRACE(broken.name);
        InstallFolder install;
        const std::string digest = putPackage(install, broken.name);
        LauncherProcess launcher(install, {},
                                 {{"LORNFELL_PACKAGE_SHA256", digest},
                                  {"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(server.port())}});
        EXPECT_TRUE(
            launcher.waitFor([&] { return launcher.output().find("not retried") != std::string::npos; }, 30s))
            << launcher.output();
        launcher.kill(SIGTERM);
        launcher.wait(10s);
        const std::string output = launcher.output();
        EXPECT_NE(output.find(broken.reason), std::string::npos) << output;
        EXPECT_NE(output.find("安装失败:3"), std::string::npos) << output;
        EXPECT_EQ(output.find("openGameExe"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(install.path("lorn")));
        EXPECT_TRUE(fs::exists(install.path("lorn.zip")));
        expectNoInstallerLeftovers(install);
    }
    EXPECT_TRUE(server.requests().empty());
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
                              {"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(server.port())},
                              {"LORNFELL_RETRY_BASE_MS", "20"}});
    EXPECT_TRUE(
        launcher.waitFor([&] { return launcher.output().find("not retried") != std::string::npos; }, 30s))
        << launcher.output();
    // A retry would come after 20 ms; the window stays, showing the failure.
    EXPECT_FALSE(
        launcher.waitFor([&] { return launcher.output().find("-> recovering") != std::string::npos; }, 500ms))
        << launcher.output();
    EXPECT_EQ(launcher.wait(0ms), -1);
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

// On a small file system of its own and with no game installed: a package
// that would not fit, and a 40 KB bomb that would write 5000 MiB, fail before
// writing anything, as final failures; the disk is as it was and the archive
// stays.
TEST_F(LauncherInstall, PackagesThatDoNotFitFailBeforeWritingAndLeaveTheDiskAsItWas) {
    for (const char* name : {"too-big.zip", "bomb.zip"}) {
        SCOPED_TRACE(name);
        InstallFolder install("Lornfell Launcher", 32u << 20);
        if (!install.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        const std::string digest = putPackage(install, name);
        const std::uint64_t freeBefore = freeBytesBesidesTheLock(install);

        LauncherProcess launcher(install, {},
                                 {{"LORNFELL_PACKAGE_SHA256", digest}, {"LORNFELL_PACKAGE_HOST", ""}});
        EXPECT_TRUE(
            launcher.waitFor([&] { return launcher.output().find("not retried") != std::string::npos; }, 30s))
            << launcher.output();
        EXPECT_NE(launcher.output().find("not enough disk space: need "), std::string::npos)
            << launcher.output();
        EXPECT_EQ(freeBytesBesidesTheLock(install), freeBefore);
        launcher.kill(SIGTERM);
        launcher.wait(10s);
        EXPECT_FALSE(fs::exists(install.path("lorn")));
        EXPECT_TRUE(fs::exists(install.path("lorn.zip")));
        expectNoInstallerLeftovers(install);
    }
}

// A launcher killed during the moves of an update, and the next start cannot
// finish them (a sub-folder became a mount point): the files they replaced
// come back, the installed game starts, and the same archive is not tried
// again at the start after, until it changes.
TEST_F(LauncherInstall, AnUpdateThatCannotBeFinishedIsUndoneAndNotTriedAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    InstallFolder install;
    installSample(install);
    const std::string v1Readme = readFile(install.path("lorn/data/readme.txt"));
    const std::string digest = putPackage(install, "update.zip");
    const std::string staging = install.path(".lornfell-staging");
    const std::string unpack = "cd '" + install.folder() +
                               "' && mkdir .lornfell-staging && cd .lornfell-staging && " +
                               "python3 -m zipfile -e '" + install.path("lorn.zip") + "' .";
    ASSERT_EQ(std::system(unpack.c_str()), 0);
    testsupport::writeFile(install.path(".lornfell-moving"), "moving\n");
    // The killed launcher had replaced the readme, setting the old one aside.
    fs::create_directories(staging + "/.lornfell-aside/lorn/data");
    fs::rename(install.path("lorn/data/readme.txt"), staging + "/.lornfell-aside/lorn/data/readme.txt");
    fs::rename(staging + "/lorn/data/readme.txt", install.path("lorn/data/readme.txt"));
    const std::string levels = install.path("lorn/data/levels");
    const std::string level = readFile(levels + "/level1.bin");
    ASSERT_EQ(::mount("tmpfs", levels.c_str(), "tmpfs", 0, "size=4m"), 0);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{levels};
    testsupport::writeFile(levels + "/level1.bin", level);

    const std::map<std::string, std::string> settings = {{"LORNFELL_PACKAGE_SHA256", digest},
                                                         {"LORNFELL_PACKAGE_HOST", ""}};
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        LauncherProcess run(install, {}, settings);
        ASSERT_EQ(run.wait(60s), 0) << run.output();
        EXPECT_FALSE(recordedGameArguments(install).empty()) << run.output();
        fs::remove(install.path("lorn/arguments.txt"));
        if (start == 1) {
            EXPECT_NE(run.output().find("the files it replaced were put back"), std::string::npos)
                << run.output();
        }
        EXPECT_NE(run.output().find("was rolled back at an earlier start and has not changed"),
                  std::string::npos)
            << run.output();
        EXPECT_EQ(run.output().find("资源解压"), std::string::npos) << run.output();
        EXPECT_EQ(readFile(install.path("lorn/data/readme.txt")), v1Readme);
        EXPECT_EQ(readFile(levels + "/level1.bin"), level);
        EXPECT_TRUE(fs::exists(install.path("lorn.zip")));
        expectNoInstallerLeftovers(install);
    }
    // A new archive is tried again (and refused by the same mount point,
    // before anything moves).
    putPackage(install, "update.zip");
    LauncherProcess run(install, {}, settings);
    ASSERT_EQ(run.wait(60s), 0) << run.output();
    EXPECT_NE(run.output().find("资源解压"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("lies on another file system"), std::string::npos) << run.output();
    EXPECT_EQ(readFile(install.path("lorn/data/readme.txt")), v1Readme);
}

}  // namespace
