#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/installer/PackageExtractor.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::extension::PackageExtractor;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Archives made by Info-ZIP zip and Python's zipfile, once for the whole run.
class ExtractTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        archives_ = new TempDir("lornfell-archives");
        const char* source = std::getenv("LORNFELL_SOURCE_DIR");
        std::string script = std::string(source ? source : ".") + "/tests/support/make_package.py";
        std::string command = "python3 '" + script + "' extract '" + archives_->path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() {
        delete archives_;
        archives_ = nullptr;
    }

    static std::string archive(const std::string& name) { return archives_->file(name); }
    static std::string sourceTree() { return archives_->file("tree"); }

    bool extract(const std::string& name, unsigned umask = 022) {
        return extractInto(name, storage_.folder(), umask);
    }
    // Runs the extractor on descriptors of the archive and of the folder, as
    // the installer does on its staging folder; error_ and failure_ keep what
    // it reported.
    bool extractInto(const std::string& name, const std::string& folder, unsigned umask = 022,
                     unsigned workers = 0) {
        int archiveFd = open(archive(name).c_str(), O_RDONLY | O_CLOEXEC);
        int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(archiveFd, 0) << name;
        EXPECT_GE(folderFd, 0) << folder;
        PackageExtractor extractor(archiveFd, folderFd, umask, workers);
        bool extracted = extractor.run();
        error_ = extractor.error();
        failure_ = extractor.failure();
        close(archiveFd);
        close(folderFd);
        return extracted;
    }
    std::string out(const std::string& member) const { return storage_.file(member); }

    static TempDir* archives_;
    TempDir storage_{"lornfell-storage"};
    std::string error_;
    PackageExtractor::Failure failure_ = PackageExtractor::Failure::None;
};

TempDir* ExtractTest::archives_ = nullptr;

unsigned modeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFFFFF;
}

// Relative paths of everything below root, folders with a trailing '/'.
std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        entries.push_back(entry.is_directory() ? relative + "/" : relative);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Mode and bytes of every entry below root (folders with a trailing '/'):
// two equal snapshots are the same tree.
std::map<std::string, std::string> snapshotOf(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const std::string& entry : treeOf(root)) {
        const std::string path = (root / entry).string();
        std::string mode = std::to_string(modeOf(path));
        entries[entry] = entry.back() == '/' ? mode : mode + " " + readFile(path);
    }
    return entries;
}

TEST_F(ExtractTest, InfoZipArchivesRecreateTheTreeWithItsModes) {
    for (const char* name : {"tree.zip", "tree-stored.zip", "tree-zip64.zip", "tree-prefixed.zip"}) {
        SCOPED_TRACE(name);
        TempDir storage("lornfell-tree");
        ASSERT_TRUE(extractInto(name, storage.folder())) << error_;

        const fs::path source = sourceTree();
        ASSERT_EQ(treeOf(storage.path()), treeOf(source));
        for (const std::string& entry : treeOf(source)) {
            SCOPED_TRACE(entry);
            std::string extracted = storage.file(entry);
            std::string original = (source / entry).string();
            if (entry.back() != '/') {
                EXPECT_EQ(readFile(extracted), readFile(original));
            }
            // Folders always keep the owner's rwx (the source's read-only
            // folder was opened up to 0755 after zipping).
            unsigned expected = modeOf(original);
            EXPECT_EQ(modeOf(extracted), expected) << std::oct << modeOf(extracted);
        }
    }
}

TEST_F(ExtractTest, RecordedModesKeepOnlyPermissionBitsAndGoThroughTheUmask) {
    struct Case {
        const char* member;
        unsigned with022;
        unsigned with027;
    } cases[] = {
        {"dos.txt", 0644, 0640},    // not made on Unix: 0666 & ~umask
        {"setuid.sh", 0755, 0750},  // set-user-id dropped
        {"link", 0644, 0640},       // a link is written as a plain file
        {"sticky/", 0755, 0750},    // sticky bit dropped
    };
    for (unsigned umask : {022u, 027u}) {
        SCOPED_TRACE(umask);
        TempDir storage("lornfell-modes");
        ASSERT_TRUE(extractInto("modes.zip", storage.folder(), umask)) << error_;
        for (const Case& c : cases) {
            unsigned expected = umask == 022 ? c.with022 : c.with027;
            unsigned actual = modeOf(storage.file(c.member));
            EXPECT_EQ(actual, expected) << c.member << " " << std::oct << actual;
        }
        struct stat info;
        ASSERT_EQ(lstat(storage.file("link").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(readFile(storage.file("link")), "target\n");
    }
}

TEST_F(ExtractTest, FoldersComeFromFileNamesWhenTheArchiveHasNoFolderEntries) {
    ASSERT_TRUE(extract("nodirs.zip"));
    EXPECT_TRUE(fs::is_directory(out("game/bin")));
    EXPECT_EQ(readFile(out("game/bin/run.exe")).size(), 50000u);
}

TEST_F(ExtractTest, EmptyArchiveSucceedsAndWritesNothing) {
    ASSERT_TRUE(extract("empty.zip"));
    EXPECT_TRUE(fs::is_empty(storage_.path()));
}

TEST_F(ExtractTest, MembersThatWouldLandOutsideTheFolderAreRefusedBeforeWriting) {
    for (const char* label :
         {"parent", "nested-parent", "absolute", "backslash-absolute", "drive", "backslash-parent", "nul"}) {
        SCOPED_TRACE(label);
        TempDir parent("lornfell-parent");
        std::string storage = parent.folder() + "storage/";
        ASSERT_TRUE(fs::create_directory(storage));
        EXPECT_FALSE(extractInto(std::string("unsafe-") + label + ".zip", storage));
        EXPECT_NE(error_.find("would land outside the folder"), std::string::npos) << error_;
        // The whole directory is checked first: not even the safe member is written.
        EXPECT_EQ(treeOf(parent.path()), (std::vector<std::string>{"storage/"}));
        EXPECT_FALSE(fs::exists("/lornfell-extract-evil.dll"));
    }
}

TEST_F(ExtractTest, DamagedArchivesFailNamingTheCause) {
    struct Case {
        const char* archive;
        const char* error;
    } cases[] = {
        // The central directory is gone: nothing can be read.
        {"truncated.zip", "not a zip archive"},
        // A byte of stored data changed: only the CRC shows it.
        {"damaged-stored.zip", "member \"b.bin\": its CRC-32 is"},
        {"damaged-deflated.zip", "member \"b.bin\": its compressed data is damaged"},
    };
    for (const Case& c : cases) {
        for (unsigned workers : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.archive) + ", workers " + std::to_string(workers));
            TempDir storage("lornfell-damaged");
            EXPECT_FALSE(extractInto(c.archive, storage.folder(), 022, workers));
            EXPECT_NE(error_.find(c.error), std::string::npos) << error_;
            EXPECT_EQ(failure_, PackageExtractor::Failure::Damaged);
            // With one worker the member after the damaged one is never
            // started; with four it may already be under way (the installer
            // removes whatever was staged).
            if (workers == 1) {
                EXPECT_FALSE(fs::exists(storage.file("c.txt")));
            }
        }
    }
}

// However many workers share the members, the tree written is the archive's,
// byte for byte and mode for mode; the stub in front of an archive is
// skipped by every worker.
TEST_F(ExtractTest, EveryWorkerCountWritesTheSameTree) {
    struct Case {
        const char* archive;
        const char* source;
    } cases[] = {{"mixed.zip", "mixed"}, {"tree-prefixed.zip", "tree"}};
    for (const Case& c : cases) {
        const auto expected = snapshotOf(archives_->file(c.source));
        for (unsigned workers : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.archive) + ", workers " + std::to_string(workers));
            TempDir storage("lornfell-workers");
            ASSERT_TRUE(extractInto(c.archive, storage.folder(), 022, workers)) << error_;
            EXPECT_TRUE(snapshotOf(storage.path()) == expected);
        }
    }
}

TEST_F(ExtractTest, Zip64RecordsAndOffsetsBeyondFourGibibytesAreRead) {
    ASSERT_TRUE(extract("zip64.zip"));
    EXPECT_TRUE(fs::is_directory(out("big/dir")));
    EXPECT_EQ(readFile(out("big/a.bin")).size(), 300000u);
    EXPECT_EQ(readFile(out("big/b.txt")), "zip64 member\n");

    ASSERT_GT(fs::file_size(archive("far.zip")), 4ull << 30);
    ASSERT_TRUE(extract("far.zip"));
    EXPECT_EQ(readFile(out("far/member.txt")), "beyond four gibibytes\n");
}

TEST_F(ExtractTest, LongMemberNamesAreReadWhole) {
    std::string name = readFile(archive("longname.txt"));
    ASSERT_GT(name.size(), 512u);
    ASSERT_TRUE(extract("longname.zip"));
    EXPECT_EQ(readFile(out(name)), "long\n");
}

// The extractor works on a fresh folder; anything already there, a link
// above all, is never opened, followed or written through.
TEST_F(ExtractTest, ExistingEntriesAreNeverWrittenThrough) {
    ASSERT_EQ(symlink("/dev/full", out("big.bin").c_str()), 0);
    EXPECT_FALSE(extract("full.zip"));
    EXPECT_NE(error_.find("cannot create \"big.bin\": File exists"), std::string::npos) << error_;
    struct stat info;
    ASSERT_EQ(lstat(out("big.bin").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// On a real, tiny file system the sizes recorded in the archive are checked
// against the free space before anything is written. Mounting needs the right
// to mount (root outside a restricted container); without it the test is
// skipped.
TEST_F(ExtractTest, FullFileSystemFailsTheExtractionBeforeWriting) {
    std::string mountPoint = storage_.file("tiny");
    ASSERT_TRUE(fs::create_directory(mountPoint));
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    bool extracted = extractInto("full.zip", mountPoint + "/");
    bool empty = fs::is_empty(mountPoint);
    umount(mountPoint.c_str());
    EXPECT_FALSE(extracted);
    EXPECT_EQ(error_, "not enough disk space: need 2 MiB, have 0 MiB");
    EXPECT_TRUE(empty);
}

// A disk that fills up while the files are written (their bytes fit, the
// pages they take do not) stops every worker, which all hit the full disk,
// with NoRoom.
TEST_F(ExtractTest, ADiskFillingUpStopsEveryWorkerWithNoRoom) {
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        TempDir storage("lornfell-fills");
        if (mount("tmpfs", storage.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        bool extracted = extractInto("blocks.zip", storage.folder(), 022, workers);
        umount(storage.path().c_str());
        EXPECT_FALSE(extracted);
        EXPECT_EQ(failure_, PackageExtractor::Failure::NoRoom);
        EXPECT_NE(error_.find("No space left on device"), std::string::npos) << error_;
    }
}

// The launcher's own entries in its folder are never a package's to replace.
TEST(MemberNames, TheLaunchersOwnNamesAreRefused) {
    struct Case {
        const char* path;
        bool owned;
    } cases[] = {
        {"lorn_launcher_zizez.exe", true},
        {"LORN_LAUNCHER_ZIZEZ.EXE", true},
        {"Resources", true},
        {"resources/background.png", true},
        {".lornfell.lock", true},
        {".lornfell-staging/x", true},
        {".LornFell-moving", true},
        {"lorn.zip", true},
        {"lorn.zip.tmp", true},
        {"lorn/lorn.exe", false},
        {"lorn/Resources/x", false},
        {"lorn.zip.old", false},
        {"lorn/lorn.zip", false},
        {"Resources2/x", false},
        {".lornfell", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::extension::isLauncherOwnedName(c.path), c.owned) << c.path;
    }
}

TEST(MemberNames, SafeAndUnsafeNames) {
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"game/bin/run.exe", true},
        {"game/", true},
        {"a..b/..c/d..", true},
        {"./game/x", true},
        {"", false},
        {"..", false},
        {"../x", false},
        {"a/../b", false},
        {"a/..", false},
        {"a\\..\\b", false},
        {"/etc/passwd", false},
        {"\\x", false},
        {"C:x", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::extension::isSafeMemberName(c.name), c.safe) << c.name;
    }
}

}  // namespace
