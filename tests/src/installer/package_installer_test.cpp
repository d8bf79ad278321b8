#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/installer/PackageExtractor.h"
#include "src/installer/PackageInstaller.h"
#include "src/installer/PackageSettings.h"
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
        std::string script =
            std::string(source ? source : ".") + "/tests/src/installer/make_install_archives.py";
        std::string command = "python3 '" + script + "' '" + archives_->path().string() + "'";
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
        {"file-and-folder.zip", Outcome::Damaged, "needs a folder \"lorn/data\" where the archive has a file"},
        {"reserved.zip", Outcome::Damaged, "member \".lornfell-moving\" uses a name the launcher keeps"},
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

}  // namespace
