#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "src/installer/PackageExtractor.h"
#include "src/installer/PackageInstaller.h"
#include "src/installer/PackageSettings.h"
#include "src/installer/StagedTree.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::extension::PackageExtractor;
using engine::extension::PackageInstaller;
using engine::extension::PackageSettings;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using Outcome = PackageInstaller::Outcome;

namespace {

// Type, permission bits and bytes of every entry below a folder, links with
// their target: two equal snapshots are the same tree byte for byte.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshotOf(const fs::path& root) {
    Snapshot entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), root).string();
        if (relative == "lorn.zip") continue;  // the package, not the install
        struct stat info;
        lstat(it->path().c_str(), &info);
        std::string mode = std::to_string(info.st_mode & 07777) + " ";
        if (S_ISLNK(info.st_mode)) {
            entries[relative] = "link " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            entries[relative] = "folder " + mode;
        } else {
            entries[relative] = "file " + mode + readFile(it->path().string());
        }
    }
    return entries;
}

unsigned modeOf(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFFFFF;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sets or clears the immutable flag (root only, and only where the file
// system keeps it); false when it cannot.
bool setImmutable(const std::string& path, bool on) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

// A tmpfs mounted on a folder for the life of the object (root only).
class Mount {
public:
    Mount(const std::string& path, const char* options) : path_(path) {
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~Mount() {
        if (mounted_) umount(path_.c_str());
    }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

constexpr uid_t kOtherUser = 65534;  // "nobody"

// Runs an install in a child process under another user id; its outcome and
// reason come back through a pipe.
std::pair<Outcome, std::string> installAs(uid_t user, const std::string& folder) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {Outcome::Failed, "no pipe"};
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (setgid(user) != 0 || setuid(user) != 0) _exit(100);
        PackageInstaller installer(folder);
        Outcome outcome = installer.installUnverified();
        std::string reason = installer.reason();
        ssize_t ignored = write(pipeFds[1], reason.data(), reason.size());
        (void)ignored;
        _exit(static_cast<int>(outcome));
    }
    close(pipeFds[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {static_cast<Outcome>(WEXITSTATUS(status)), reason};
}

// Sets the process umask for one test and puts the old one back.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(umask(mask)) {}
    ~UmaskScope() { umask(saved_); }

private:
    mode_t saved_;
};

class PackageInstallerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        archives_ = new TempDir("lornfell-packages");
        const char* source = std::getenv("LORNFELL_SOURCE_DIR");
        std::string script = std::string(source ? source : ".") + "/tests/support/make_package.py";
        std::string command = "python3 '" + script + "' install '" + archives_->path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() {
        delete archives_;
        archives_ = nullptr;
    }

    static std::string archive(const std::string& name) { return archives_->file(name); }
    static std::string sourceOf(const std::string& version) { return archives_->file(version); }
    static engine::extension::Sha256Digest digestOf(const std::string& name) {
        return *PackageSettings::parseDigest(readFile(archive(name + ".sha256")));
    }

    std::string folder() const { return folder_; }
    std::string at(const std::string& path) const { return folder_ + path; }
    void put(const std::string& name) {
        fs::copy_file(archive(name), at("lorn.zip"), fs::copy_options::overwrite_existing);
    }
    Outcome install(const std::string& name) {
        put(name);
        PackageInstaller installer(folder_);
        Outcome outcome = installer.installUnverified();
        reason_ = installer.reason();
        return outcome;
    }
    // Every file of a version's source tree is installed as it is there.
    void expectInstalled(const std::string& version) {
        fs::path source = sourceOf(version);
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            if (!entry.is_regular_file()) continue;
            std::string relative = fs::relative(entry.path(), source).string();
            EXPECT_EQ(readFile(at(relative)), readFile(entry.path().string())) << relative;
        }
    }
    // Extracts a version into a fresh staging folder, as an install would
    // before its checks.
    void stage(const std::string& name) {
        ASSERT_TRUE(fs::create_directory(at(".lornfell-staging")));
        int archiveFd = open(archive(name).c_str(), O_RDONLY | O_CLOEXEC);
        int stagingFd = open(at(".lornfell-staging").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        PackageExtractor extractor(archiveFd, stagingFd, 022);
        EXPECT_TRUE(extractor.run()) << extractor.error();
        close(archiveFd);
        close(stagingFd);
    }
    void installV1WithASave() {
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        ASSERT_EQ(install("v1.zip"), Outcome::Installed) << reason_;
        fs::create_directory(at("lorn/saves"));
        writeFile(at("lorn/saves/slot1.sav"), "level 7\n");
    }
    void expectNoInstallerLeftovers() {
        for (const char* name : {".lornfell-staging", ".lornfell-moving", ".lornfell-moving.new"}) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(at(name)))) << name;
        }
    }

    static TempDir* archives_;
    UmaskScope umask_{022};
    TempDir parent_{"lornfell-install"};
    std::string folder_ = parent_.folder() + "game/";
    std::string reason_;

    void SetUp() override { ASSERT_TRUE(fs::create_directory(folder_)); }
};

TempDir* PackageInstallerTest::archives_ = nullptr;

TEST_F(PackageInstallerTest, UpdateReplacesTheGameAndKeepsWhatThePackageDoesNotHold) {
    ASSERT_EQ(install("v1.zip"), Outcome::Installed) << reason_;
    EXPECT_EQ(reason_, "");
    expectInstalled("v1");
    // What the player made, and a folder an older install left read-only.
    fs::create_directory(at("lorn/saves"));
    writeFile(at("lorn/saves/slot1.sav"), "level 7\n");
    writeFile(at("settings.ini"), "volume=3\n");
    ASSERT_EQ(chmod(at("lorn/locked").c_str(), 0555), 0);

    ASSERT_EQ(install("v2.zip"), Outcome::Installed) << reason_;
    expectInstalled("v2");
    EXPECT_EQ(readFile(at("lorn/saves/slot1.sav")), "level 7\n");
    EXPECT_EQ(readFile(at("settings.ini")), "volume=3\n");
    EXPECT_EQ(readFile(at("lorn/v1-only.txt")), "only in v1\n");
    EXPECT_EQ(modeOf(at("lorn/lorn.exe")), 0755u);
    EXPECT_EQ(modeOf(at("lorn/locked/frozen.txt")), 0444u);
    // Recorded 0555; the owner keeps rwx so that the next update gets in.
    EXPECT_EQ(modeOf(at("lorn/locked")), 0755u);
    EXPECT_EQ(readFile(at("lorn.zip")), readFile(archive("v2.zip")));  // deleting it is the manager's job
    expectNoInstallerLeftovers();
}

TEST_F(PackageInstallerTest, BadUpdatesLeaveTheInstalledGameAsItWas) {
    ASSERT_EQ(install("v1.zip"), Outcome::Installed) << reason_;
    fs::create_directory(at("lorn/saves"));
    writeFile(at("lorn/saves/slot1.sav"), "level 7\n");
    const Snapshot before = snapshotOf(folder_);
    struct Case {
        const char* archive;
        Outcome outcome;
        const char* reason;
    } cases[] = {
        // Damage in the last member: every other member was already staged.
        {"bad-crc.zip", Outcome::Damaged, "member \"lorn/zz-last.bin\": its CRC-32 is "},
        {"bad-data.zip", Outcome::Damaged, "member \"lorn/zz-last.bin\": its compressed data is damaged"},
        {"bad-data-infozip.zip", Outcome::Damaged, "member \"lorn/data/deep/b.txt\""},
        {"bad-inflates-past.zip", Outcome::Damaged,
         "member \"lorn/zz-last.bin\": it inflates past its recorded size"},
        {"bad-truncated-data.zip", Outcome::Damaged,
         "member \"lorn/zz-last.bin\": its compressed data ends before"},
        {"truncated.zip", Outcome::Damaged, "not a zip archive"},
        {"bzip2.zip", Outcome::Damaged, "uses compression method 12 (bzip2), which is not supported"},
        {"lzma.zip", Outcome::Damaged,
         "member \"lorn/lorn.exe\" uses compression method 14 (LZMA), which is not supported"},
        {"encrypted.zip", Outcome::Damaged, "is encrypted, which is not supported"},
        {"duplicate.zip", Outcome::Damaged, "member \"lorn/lorn.exe\" appears twice in the archive"},
        {"file-and-folder.zip", Outcome::Damaged,
         "needs a folder \"lorn/data\" where the archive has a file"},
        {"reserved.zip", Outcome::Damaged, "member \".lornfell-moving\" uses a name the launcher keeps"},
        {"launcher-exe.zip", Outcome::Damaged,
         "member \"lorn_launcher_zizez.exe\" uses a name the launcher keeps for itself"},
        {"unsafe.zip", Outcome::Damaged, "member \"../evil.dll\" would land outside the folder"},
        {"empty.zip", Outcome::LacksGame, "does not hold the game: \"lorn/lorn.exe\" is missing"},
        {"no-game.zip", Outcome::LacksGame, "does not hold the game: \"lorn/lorn.exe\" is missing"},
        {"exe-folder.zip", Outcome::LacksGame, "does not hold the game: \"lorn/lorn.exe\" is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_EQ(install(c.archive), c.outcome);
        EXPECT_TRUE(contains(reason_, c.reason)) << reason_;
        EXPECT_TRUE(snapshotOf(folder_) == before);
        expectNoInstallerLeftovers();
        EXPECT_FALSE(fs::exists(parent_.file("evil.dll")));
    }
    // The same installer takes the next good package.
    ASSERT_EQ(install("v2.zip"), Outcome::Installed) << reason_;
    expectInstalled("v2");
}

// Four workers on a package with a large member whose CRC-32 is wrong (seen
// only at its end) and a small damaged member after it (seen at once, most
// likely first): the earlier member in the archive is the one reported, as
// one worker would report it, and nothing staged stays.
TEST_F(PackageInstallerTest, WithFourWorkersTheEarliestDamagedMemberIsReported) {
    ASSERT_EQ(install("v1.zip"), Outcome::Installed) << reason_;
    const Snapshot before = snapshotOf(folder_);
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        put("bad-middle.zip");
        PackageInstaller installer(folder_);
        installer.setExtractionWorkers(workers);
        EXPECT_EQ(installer.installUnverified(), Outcome::Damaged);
        EXPECT_TRUE(contains(installer.reason(), "member \"lorn/data/m12.bin\": its CRC-32 is "))
            << installer.reason();
        EXPECT_TRUE(snapshotOf(folder_) == before);
        expectNoInstallerLeftovers();
    }
}

TEST_F(PackageInstallerTest, DigestIsComparedBeforeAnythingIsWritten) {
    put("v1.zip");
    engine::extension::Sha256Digest wrong = digestOf("v1.zip");
    wrong[0] ^= 1;
    PackageInstaller installer(folder_);
    EXPECT_EQ(installer.install(wrong), Outcome::NotVerified);
    std::string actualHex = readFile(archive("v1.zip.sha256"));
    EXPECT_TRUE(contains(installer.reason(), "has SHA-256 " + actualHex)) << installer.reason();
    EXPECT_TRUE(contains(installer.reason(), "expected " + std::string(wrong[0] & 0xF0 ? "" : "0")))
        << installer.reason();
    EXPECT_EQ(snapshotOf(folder_), Snapshot{});

    EXPECT_EQ(installer.install(digestOf("v1.zip")), Outcome::Installed) << installer.reason();
    expectInstalled("v1");
}

// The archive is opened once: renaming another archive over "lorn.zip" while
// the package is hashed changes nothing about what is installed.
TEST_F(PackageInstallerTest, WhatIsVerifiedIsWhatIsInstalled) {
    put("large.zip");
    fs::copy_file(archive("evil.zip"), at("evil.zip"));
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, at("lorn.zip").c_str(), IN_OPEN), 0);
    std::thread swapper([&] {
        char events[4096];
        if (read(watch, events, sizeof events) > 0) rename(at("evil.zip").c_str(), at("lorn.zip").c_str());
    });
    PackageInstaller installer(folder_);
    Outcome outcome = installer.install(digestOf("large.zip"));
    swapper.join();
    close(watch);
    EXPECT_EQ(readFile(at("lorn.zip")), readFile(archive("evil.zip")));  // the swap did happen
    ASSERT_EQ(outcome, Outcome::Installed) << installer.reason();
    EXPECT_EQ(fs::file_size(at("lorn/lorn.exe")), 24u << 20);
}

TEST_F(PackageInstallerTest, OnlyARegularFileIsAPackage) {
    struct Case {
        const char* label;
        void (*make)(const std::string& path, const std::string& package);
        const char* reason;
    } cases[] = {
        {"missing", [](const std::string&, const std::string&) {}, "No such file or directory"},
        {"fifo",
         [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "is not a regular file"},
        {"link to /dev/zero",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
         },
         "is a symbolic link, not a package"},
        {"link to a package",
         [](const std::string& path, const std::string& package) {
             ASSERT_EQ(symlink(package.c_str(), path.c_str()), 0);
         },
         "is a symbolic link, not a package"},
        {"folder",
         [](const std::string& path, const std::string&) { ASSERT_TRUE(fs::create_directory(path)); },
         "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir("lornfell-noarchive");
        c.make(dir.file("lorn.zip"), archive("v1.zip"));
        EXPECT_FALSE(engine::extension::packageArchivePresent(dir.folder()));
        PackageInstaller installer(dir.folder());
        EXPECT_EQ(installer.install(digestOf("v1.zip")), Outcome::NoArchive);
        EXPECT_TRUE(contains(installer.reason(), c.reason)) << installer.reason();
        EXPECT_FALSE(fs::exists(dir.file("lorn")));
    }
    put("v1.zip");
    EXPECT_TRUE(engine::extension::packageArchivePresent(folder_));
}

TEST_F(PackageInstallerTest, LinksInTheInstallFolderAreNeverFollowed) {
    TempDir outside("lornfell-outside");
    writeFile(outside.file("lorn.exe"), "outside\n");
    ASSERT_TRUE(fs::create_directory(outside.file("data")));
    const Snapshot outsideBefore = snapshotOf(outside.path());
    struct Case {
        const char* label;
        const char* link;  // made in the install folder, to "outside"
        const char* target;
        Outcome outcome;
        const char* reason;
    } cases[] = {
        {"game folder", "lorn", "", Outcome::Refused,
         "\"lorn\" in the install folder is a symbolic link; the package is not moved through it"},
        {"data folder", "lorn/data", "data", Outcome::Refused,
         "\"lorn/data\" in the install folder is a symbolic link"},
        // A link where the package has a file is replaced, its target untouched.
        {"program", "lorn/lorn.exe", "lorn.exe", Outcome::Installed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder_);
        fs::create_directories(at("lorn"));
        if (std::string(c.link) == "lorn") fs::remove(at("lorn"));
        ASSERT_EQ(symlink(outside.file(c.target).c_str(), at(c.link).c_str()), 0);
        const Snapshot before = snapshotOf(folder_);
        EXPECT_EQ(install("v1.zip"), c.outcome);
        EXPECT_TRUE(contains(reason_, c.reason)) << reason_;
        EXPECT_EQ(snapshotOf(outside.path()), outsideBefore);
        if (c.outcome == Outcome::Installed) {
            expectInstalled("v1");
        } else {
            EXPECT_TRUE(snapshotOf(folder_) == before);
        }
        expectNoInstallerLeftovers();
    }
}

TEST_F(PackageInstallerTest, EntriesInTheWayFailBeforeAnythingMoves) {
    struct Case {
        const char* label;
        const char* file;    // made as a file
        const char* folder;  // made as a folder
        const char* reason;
    } cases[] = {
        {"file where a folder goes", "lorn/data", nullptr,
         "\"lorn/data\" in the install folder is a file where the package has a folder"},
        {"folder where a file goes", nullptr, "lorn/v1-only.txt",
         "\"lorn/v1-only.txt\" in the install folder is a folder where the package has a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder_);
        fs::create_directories(at("lorn"));
        if (c.file) writeFile(at(c.file), "in the way\n");
        if (c.folder) fs::create_directories(at(c.folder));
        const Snapshot before = snapshotOf(folder_);
        EXPECT_EQ(install("v1.zip"), Outcome::Refused);
        EXPECT_TRUE(contains(reason_, c.reason)) << reason_;
        EXPECT_TRUE(snapshotOf(folder_) == before);
        expectNoInstallerLeftovers();
    }
}

TEST_F(PackageInstallerTest, ModesGoThroughTheUmask) {
    struct Case {
        const char* path;
        unsigned with022;
        unsigned with027;
    } cases[] = {
        {"lorn", 0755, 0750},            // made for its files: 0777 & ~umask
        {"lorn/lorn.exe", 0755, 0750},   // recorded 0777
        {"lorn/open.txt", 0644, 0640},   // recorded 0666
        {"lorn/plain.txt", 0644, 0640},  // none recorded: 0666 & ~umask
        {"lorn/locked", 0755, 0750},     // recorded 0555, plus the owner's rwx
        {"lorn/locked/inner.txt", 0444, 0440},
    };
    for (mode_t mask : {022, 027}) {
        SCOPED_TRACE(mask);
        UmaskScope scope(mask);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        ASSERT_EQ(install("modes.zip"), Outcome::Installed) << reason_;
        // Installing over it again works: every folder lets its owner in.
        ASSERT_EQ(install("modes.zip"), Outcome::Installed) << reason_;
        for (const Case& c : cases) {
            unsigned expected = mask == 022 ? c.with022 : c.with027;
            EXPECT_EQ(modeOf(at(c.path)), expected) << c.path << " " << std::oct << modeOf(at(c.path));
        }
    }
}

// A launcher killed during the move phase (marker written, some files moved)
// finishes the moves at its next start; one killed while extracting left only
// the staging, which goes.
TEST_F(PackageInstallerTest, InterruptedInstallsAreSettledAtTheNextStart) {
    ASSERT_EQ(install("v1.zip"), Outcome::Installed) << reason_;
    fs::create_directory(at("lorn/saves"));
    writeFile(at("lorn/saves/slot1.sav"), "level 7\n");
    const Snapshot v1 = snapshotOf(folder_);
    auto stageV2 = [&] {
        ASSERT_TRUE(fs::create_directory(at(".lornfell-staging")));
        int archiveFd = open(archive("v2.zip").c_str(), O_RDONLY | O_CLOEXEC);
        int stagingFd = open(at(".lornfell-staging").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        PackageExtractor extractor(archiveFd, stagingFd, 022);
        EXPECT_TRUE(extractor.run()) << extractor.error();
        close(archiveFd);
        close(stagingFd);
    };

    // Killed while extracting: the installed game is untouched.
    stageV2();
    ASSERT_TRUE(fs::remove(at(".lornfell-staging/lorn/data/a.pak")));
    PackageInstaller first(folder_);
    ASSERT_TRUE(first.recoverInterruptedInstall()) << first.reason();
    EXPECT_TRUE(snapshotOf(folder_) == v1);
    expectNoInstallerLeftovers();

    // Killed after two of the moves.
    stageV2();
    writeFile(at(".lornfell-moving"), "moving\n");
    ASSERT_EQ(rename(at(".lornfell-staging/lorn/lorn.exe").c_str(), at("lorn/lorn.exe").c_str()), 0);
    ASSERT_EQ(rename(at(".lornfell-staging/lorn/data/deep").c_str(), at("lorn/data/deep.moved").c_str()), 0);
    fs::remove_all(at("lorn/data/deep"));
    ASSERT_EQ(rename(at("lorn/data/deep.moved").c_str(), at("lorn/data/deep").c_str()), 0);
    PackageInstaller second(folder_);
    ASSERT_TRUE(second.recoverInterruptedInstall()) << second.reason();
    expectInstalled("v2");
    EXPECT_EQ(readFile(at("lorn/saves/slot1.sav")), "level 7\n");
    expectNoInstallerLeftovers();

    // Killed while clearing up: only the marker is left.
    writeFile(at(".lornfell-moving"), "moving\n");
    const Snapshot v2 = snapshotOf(folder_);
    PackageInstaller third(folder_);
    ASSERT_TRUE(third.recoverInterruptedInstall()) << third.reason();
    Snapshot after = snapshotOf(folder_);
    after[".lornfell-moving"] = v2.at(".lornfell-moving");
    EXPECT_TRUE(after == v2);
    expectNoInstallerLeftovers();
}

// A launcher killed at any point of an update leaves, once the next start has
// settled it, either the old game or the new one, never a mix.
TEST_F(PackageInstallerTest, KilledAtAnyPointTheNextStartHasOneWholeVersion) {
    auto installV1 = [&] {
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        ASSERT_EQ(install("v1.zip"), Outcome::Installed) << reason_;
        fs::create_directory(at("lorn/saves"));
        writeFile(at("lorn/saves/slot1.sav"), "level 7\n");
    };
    installV1();
    const Snapshot v1 = snapshotOf(folder_);
    ASSERT_EQ(install("v2.zip"), Outcome::Installed) << reason_;
    const Snapshot v2 = snapshotOf(folder_);
    int sawV1 = 0, sawV2 = 0;
    for (int delay = 0; delay <= 30000; delay += 1500) {
        SCOPED_TRACE(delay);
        installV1();
        put("v2.zip");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PackageInstaller installer(folder_);
            _exit(installer.installUnverified() == Outcome::Installed ? 0 : 1);
        }
        usleep(static_cast<useconds_t>(delay));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        PackageInstaller next(folder_);
        ASSERT_TRUE(next.recoverInterruptedInstall()) << next.reason();
        Snapshot settled = snapshotOf(folder_);
        EXPECT_TRUE(settled == v1 || settled == v2);
        sawV1 += settled == v1;
        sawV2 += settled == v2;
    }
    std::printf("killed updates settled as the old game %d times, as the new one %d times\n", sawV1, sawV2);
}

TEST_F(PackageInstallerTest, PackageInAFolderWithANonAsciiName) {
    std::string storage = parent_.folder() + "游戏 Launcher/";
    ASSERT_TRUE(fs::create_directory(storage));
    fs::copy_file(archive("v1.zip"), storage + "lorn.zip");
    ASSERT_TRUE(engine::extension::extractPackage(storage));
    EXPECT_EQ(readFile(storage + "lorn/lorn.exe"), readFile(sourceOf("v1") + "/lorn/lorn.exe"));
}

// Disk-space cases on a real, small tmpfs: mounting needs the right to mount
// (root outside a restricted container); without it the test is skipped.
TEST_F(PackageInstallerTest, UpdatesThatDoNotFitLeaveTheDiskAsItWas) {
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{folder_};
    ASSERT_EQ(install("v1.zip"), Outcome::Installed) << reason_;
    const Snapshot v1 = snapshotOf(folder_);
    auto freeBytes = [&] {
        struct statvfs space;
        statvfs(folder_.c_str(), &space);
        return static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    };
    struct Case {
        const char* archive;
        const char* need;  // empty: the sizes fit, the blocks do not
    } cases[] = {
        {"big.zip", "6"},      // 6 MiB of zeros in a 6 KB archive
        {"bomb.zip", "5000"},  // 500 entries sharing one 10 MiB member
        {"many.zip", ""},      // 2000 one-byte files: a page each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        put(c.archive);
        unsigned long long before = freeBytes();
        PackageInstaller installer(folder_);
        EXPECT_EQ(installer.installUnverified(), Outcome::NoRoom);
        if (*c.need) {
            EXPECT_EQ(installer.reason(), std::string("cannot install ") + at("lorn.zip") +
                                              ": not enough disk space: need " + c.need + " MiB, have " +
                                              std::to_string(before >> 20) + " MiB");
        } else {
            EXPECT_TRUE(contains(installer.reason(), "No space left on device")) << installer.reason();
        }
        EXPECT_EQ(freeBytes(), before);
        EXPECT_TRUE(snapshotOf(folder_) == v1);
        expectNoInstallerLeftovers();
    }
}

// Whatever would stop a move halfway is found before the marker: nothing
// moves, and the installed game stays as it was. Root only (mounts, flags,
// another user); each case is skipped where its tool is missing.
TEST_F(PackageInstallerTest, AFolderThatCannotTakeTheUpdateRefusesItBeforeAnythingMoves) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    struct Case {
        const char* label;
        // Prepares the folder; false when this machine cannot make the case.
        std::function<bool(const std::string& folder, const std::string& parent,
                           std::vector<std::function<void()>>& undo)>
            make;
        bool asOtherUser;
        const char* reason;
    } cases[] = {
        {"a sub-folder that is a mount point",
         [](const std::string& folder, const std::string&, std::vector<std::function<void()>>& undo) {
             std::string deep = (folder + "lorn/data/deep");
             std::string saved = readFile(deep + "/b.txt");
             if (mount("tmpfs", deep.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
             undo.push_back([deep] { umount(deep.c_str()); });
             writeFile(deep + "/b.txt", saved);
             return true;
         },
         false, "\"lorn/data/deep\" lies on another file system (a mount point)"},
        {"an immutable file",
         [](const std::string& folder, const std::string&, std::vector<std::function<void()>>& undo) {
             std::string file = (folder + "lorn/data/a.pak");
             if (!setImmutable(file, true)) return false;
             undo.push_back([file] { setImmutable(file, false); });
             return true;
         },
         false, "\"lorn/data/a.pak\" is immutable or append-only; it cannot be replaced"},
        {"a folder left by root, the launcher run as another user",
         [](const std::string& folder, const std::string& parent, std::vector<std::function<void()>>&) {
             fs::permissions(parent, fs::perms(0755));
             for (auto& entry : fs::recursive_directory_iterator(folder))
                 lchown(entry.path().c_str(), kOtherUser, kOtherUser);
             lchown(folder.c_str(), kOtherUser, kOtherUser);
             return chown((folder + "lorn/data").c_str(), 0, 0) == 0;
         },
         true, "cannot write to \"lorn/data\": Permission denied"},
        {"a folder whose mode cannot be set",
         [](const std::string& folder, const std::string& parent, std::vector<std::function<void()>>&) {
             fs::permissions(parent, fs::perms(0755));
             for (auto& entry : fs::recursive_directory_iterator(folder))
                 lchown(entry.path().c_str(), kOtherUser, kOtherUser);
             lchown(folder.c_str(), kOtherUser, kOtherUser);
             // Anyone may write in it, only its owner may change its mode.
             return chown((folder + "lorn/locked").c_str(), 0, 0) == 0 &&
                    chmod((folder + "lorn/locked").c_str(), 0777) == 0;
         },
         true, "cannot set the mode of \"lorn/locked\": Operation not permitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        installV1WithASave();
        put("v2.zip");
        std::vector<std::function<void()>> undo;
        if (!c.make(folder_, parent_.folder(), undo)) {
            std::printf("skipped: %s cannot be made here\n", c.label);
            continue;
        }
        const Snapshot before = snapshotOf(folder_);
        Outcome outcome;
        if (c.asOtherUser) {
            std::tie(outcome, reason_) = installAs(kOtherUser, folder_);
        } else {
            PackageInstaller installer(folder_);
            outcome = installer.installUnverified();
            reason_ = installer.reason();
        }
        EXPECT_EQ(outcome, Outcome::Refused) << reason_;
        EXPECT_TRUE(contains(reason_, c.reason)) << reason_;
        EXPECT_TRUE(contains(reason_, "; nothing installed")) << reason_;
        EXPECT_TRUE(snapshotOf(folder_) == before);
        expectNoInstallerLeftovers();
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
    }
}

// A move that fails after the check passed (here a mount appears between
// the two) is undone step by step: the old version is back whole, and what
// the update brought is back in the staging.
TEST_F(PackageInstallerTest, AMoveThatFailsHalfwayIsUndone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    installV1WithASave();
    const Snapshot v1 = snapshotOf(folder_);
    stage("v2.zip");
    int stagingFd = open(at(".lornfell-staging").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int folderFd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string error;
    ASSERT_TRUE(engine::extension::StagedTree::check(stagingFd, folderFd, &error)) << error;
    std::vector<engine::extension::StagedTree::Step> steps;
    {
        // An empty mount hides lorn/data/deep's contents; both the move and
        // the undo see the same folder, so the snapshot is taken under it.
        Mount blocker(at("lorn/data/deep"), "size=1m");
        ASSERT_TRUE(blocker.mounted());
        writeFile(at("lorn/data/deep/b.txt"), readFile(sourceOf("v1") + "/lorn/data/deep/b.txt"));
        const Snapshot before = snapshotOf(folder_);
        EXPECT_FALSE(engine::extension::StagedTree::moveInto(stagingFd, folderFd, &steps, &error));
        EXPECT_TRUE(contains(error, "Invalid cross-device link")) << error;
        ASSERT_TRUE(engine::extension::StagedTree::rollBack(stagingFd, folderFd, steps, &error)) << error;
        // Only the (empty) folders that held what was set aside are new.
        Snapshot after = snapshotOf(folder_);
        for (auto it = after.begin(); it != after.end();) {
            it = it->first.rfind(".lornfell-staging/.lornfell-aside", 0) == 0 ? after.erase(it)
                                                                              : std::next(it);
        }
        EXPECT_TRUE(after == before);
    }
    ASSERT_TRUE(engine::extension::StagedTree::remove(folderFd, ".lornfell-staging", &error)) << error;
    EXPECT_TRUE(snapshotOf(folder_) == v1);
    std::printf("%zu steps undone\n", steps.size());
    close(stagingFd);
    close(folderFd);
}

// Killed during the moves, and the next start cannot finish them: the files
// they replaced come back from aside, the game is whole again, and the same
// archive is not tried again until it changes.
TEST_F(PackageInstallerTest, AnInterruptedUpdateThatCannotBeFinishedPutsTheOldFilesBack) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    installV1WithASave();
    put("v2.zip");
    stage("v2.zip");
    writeFile(at(".lornfell-moving"), "the staged package is being moved into place\n");
    Mount blocker(at("lorn/data/deep"), "size=1m");
    ASSERT_TRUE(blocker.mounted());
    writeFile(at("lorn/data/deep/b.txt"), readFile(sourceOf("v1") + "/lorn/data/deep/b.txt"));
    {
        // The killed launcher's moves: as many as could be made.
        int stagingFd = open(at(".lornfell-staging").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int folderFd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<engine::extension::StagedTree::Step> steps;
        std::string error;
        EXPECT_FALSE(engine::extension::StagedTree::moveInto(stagingFd, folderFd, &steps, &error));
        close(stagingFd);
        close(folderFd);
    }
    PackageInstaller next(folder_);
    ASSERT_TRUE(next.recoverInterruptedInstall()) << next.reason();
    EXPECT_TRUE(contains(next.reason(), "the files it replaced were put back")) << next.reason();
    expectInstalled("v1");
    EXPECT_EQ(readFile(at("lorn/saves/slot1.sav")), "level 7\n");
    expectNoInstallerLeftovers();
    EXPECT_TRUE(next.archiveRolledBackBefore());
    writeFile(at("lorn.zip"), readFile(archive("v1.zip")));  // a new archive
    EXPECT_FALSE(next.archiveRolledBackBefore());
}

// The installer's names hold only what it wrote there. Anything else found
// at them (a link, a FIFO, a folder where a file belongs, a file where a
// folder belongs) is removed without being followed and keeps nothing from
// starting; the next update installs.
TEST_F(PackageInstallerTest, OddEntriesAtTheInstallersNamesAreRemovedNeverFollowed) {
    TempDir outside("lornfell-outside");
    writeFile(outside.file("keep.txt"), "outside\n");
    const Snapshot outsideBefore = snapshotOf(outside.path());
    struct Case {
        const char* label;
        const char* name;
        std::function<void(const std::string& path, const std::string& outside)> plant;
    } cases[] = {
        {"marker as a folder", ".lornfell-moving", [](auto& p, auto&) { fs::create_directories(p + "/x"); }},
        {"marker as a link", ".lornfell-moving",
         [](auto& p, auto& o) { fs::create_symlink(o + "keep.txt", p); }},
        {"marker as a FIFO", ".lornfell-moving",
         [](auto& p, auto&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"staging as a file", ".lornfell-staging", [](auto& p, auto&) { writeFile(p, "not a folder\n"); }},
        {"staging as a link", ".lornfell-staging",
         [](auto& p, auto& o) { fs::create_directory_symlink(o, p); }},
        {"staging as a FIFO", ".lornfell-staging",
         [](auto& p, auto&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"stale marker folder", ".lornfell-moving.new",
         [](auto& p, auto&) { fs::create_directories(p + "/x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        installV1WithASave();
        const Snapshot v1 = snapshotOf(folder_);
        c.plant(at(c.name), outside.folder());
        PackageInstaller installer(folder_);
        EXPECT_TRUE(installer.recoverInterruptedInstall()) << installer.reason();
        EXPECT_FALSE(fs::exists(fs::symlink_status(at(c.name))));
        EXPECT_TRUE(snapshotOf(folder_) == v1);
        EXPECT_EQ(snapshotOf(outside.path()), outsideBefore);

        c.plant(at(c.name), outside.folder());
        EXPECT_EQ(install("v2.zip"), Outcome::Installed) << reason_;
        expectInstalled("v2");
        EXPECT_EQ(snapshotOf(outside.path()), outsideBefore);
        expectNoInstallerLeftovers();
    }
}

// A staging folder that cannot be removed is reported and left; it never
// keeps the installed game from starting, and the update waits for a start
// where it can be cleared.
TEST_F(PackageInstallerTest, AStagingFolderThatCannotBeRemovedIsLeftAndReported) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for the immutable flag";
    installV1WithASave();
    ASSERT_TRUE(fs::create_directory(at(".lornfell-staging")));
    writeFile(at(".lornfell-staging/stuck.txt"), "stuck\n");
    if (!setImmutable(at(".lornfell-staging/stuck.txt"), true)) GTEST_SKIP() << "no immutable flag here";
    const Snapshot before = snapshotOf(folder_);
    PackageInstaller installer(folder_);
    EXPECT_TRUE(installer.recoverInterruptedInstall());
    EXPECT_TRUE(contains(installer.reason(), "cannot remove the staging folder")) << installer.reason();
    EXPECT_EQ(install("v2.zip"), Outcome::Failed);
    EXPECT_TRUE(contains(reason_, "cannot create the staging folder")) << reason_;
    EXPECT_FALSE(PackageInstaller::isFinal(Outcome::Failed));
    EXPECT_TRUE(snapshotOf(folder_) == before);
    setImmutable(at(".lornfell-staging/stuck.txt"), false);
    EXPECT_EQ(install("v2.zip"), Outcome::Installed) << reason_;
    expectInstalled("v2");
}

// A file system with bytes to spare but few inodes left is found before a
// byte is written.
TEST_F(PackageInstallerTest, TooFewInodesAreFoundBeforeWriting) {
    Mount small(folder_, "size=64m,nr_inodes=300");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    put("many.zip");  // 2000 files
    PackageInstaller installer(folder_);
    EXPECT_EQ(installer.installUnverified(), Outcome::NoRoom);
    EXPECT_TRUE(contains(installer.reason(), "not enough free inodes: need 2003, have "))
        << installer.reason();
    expectNoInstallerLeftovers();
    EXPECT_FALSE(fs::exists(at("lorn")));
}

// Only regular files and folders leave the staging: a link found there (the
// extractor makes none) stays behind, at the top, in a merged folder and in a
// folder that is moved into place whole.
TEST_F(PackageInstallerTest, LinksInTheStagingAreNeverMovedIntoPlace) {
    TempDir outside("lornfell-outside");
    writeFile(outside.file("secret.txt"), "outside\n");
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    fs::create_directory(at("lorn"));  // merged; lorn/data comes whole
    stage("v1.zip");
    for (const char* link : {"top-link", "lorn/link", "lorn/data/link"})
        fs::create_symlink(outside.file("secret.txt"), at(std::string(".lornfell-staging/") + link));
    int stagingFd = open(at(".lornfell-staging").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int folderFd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string error;
    std::vector<engine::extension::StagedTree::Step> steps;
    EXPECT_TRUE(engine::extension::StagedTree::check(stagingFd, folderFd, &error)) << error;
    EXPECT_TRUE(engine::extension::StagedTree::moveInto(stagingFd, folderFd, &steps, &error)) << error;
    close(stagingFd);
    close(folderFd);
    for (const char* link : {"top-link", "lorn/link", "lorn/data/link"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(at(link)))) << link;
    expectInstalled("v1");
}

}  // namespace
