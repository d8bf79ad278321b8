#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/installer/PackageExtractor.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::extension::extractPackage;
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
        std::string script =
            std::string(source ? source : ".") + "/tests/src/installer/make_test_archives.py";
        std::string command = "python3 '" + script + "' '" + archives_->path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() {
        delete archives_;
        archives_ = nullptr;
    }

    static std::string archive(const std::string& name) { return archives_->file(name); }
    static std::string sourceTree() { return archives_->file("tree"); }

    bool extract(const std::string& name) { return PackageExtractor(archive(name), storage_.folder()).run(); }
    std::string out(const std::string& member) const { return storage_.file(member); }

    static TempDir* archives_;
    TempDir storage_{"lornfell-storage"};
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

TEST_F(ExtractTest, InfoZipArchivesRecreateTheTreeWithItsModes) {
    for (const char* name : {"tree.zip", "tree-stored.zip", "tree-zip64.zip", "tree-prefixed.zip"}) {
        SCOPED_TRACE(name);
        TempDir storage("lornfell-tree");
        ASSERT_TRUE(PackageExtractor(archive(name), storage.folder()).run());

        const fs::path source = sourceTree();
        ASSERT_EQ(treeOf(storage.path()), treeOf(source));
        for (const std::string& entry : treeOf(source)) {
            SCOPED_TRACE(entry);
            std::string extracted = storage.file(entry);
            std::string original = (source / entry).string();
            if (entry.back() != '/') {
                EXPECT_EQ(readFile(extracted), readFile(original));
            }
            // The source's read-only folder was opened up after zipping.
            unsigned expected = entry == "game/locked/" ? 0555 : modeOf(original);
            EXPECT_EQ(modeOf(extracted), expected) << std::oct << modeOf(extracted);
        }
    }
}

TEST_F(ExtractTest, RecordedModesKeepOnlyPermissionBits) {
    ASSERT_TRUE(extract("modes.zip"));
    struct Case {
        const char* member;
        unsigned mode;
    } cases[] = {
        {"dos.txt", 0644},    // not made on Unix: default
        {"setuid.sh", 0755},  // set-user-id dropped
        {"link", 0644},       // a link is written as a plain file
        {"sticky/", 0777},    // sticky bit dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modeOf(out(c.member)), c.mode) << c.member << " " << std::oct << modeOf(out(c.member));
    }
    struct stat info;
    ASSERT_EQ(lstat(out("link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readFile(out("link")), "target\n");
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

TEST_F(ExtractTest, ExtractingAgainReplacesEveryFile) {
    ASSERT_TRUE(extract("twice.zip"));
    testsupport::writeFile(out("a.txt"), "changed by the user, much longer than before\n");
    chmod(out("sub/b.txt").c_str(), 0444);
    ASSERT_TRUE(extract("twice.zip"));
    EXPECT_EQ(readFile(out("a.txt")), "first version\n");
    EXPECT_EQ(readFile(out("sub/b.txt")), "bee\n");
    EXPECT_EQ(modeOf(out("sub/b.txt")), 0600u);  // as recorded
}

TEST_F(ExtractTest, MembersThatWouldLandOutsideTheFolderAreRefusedBeforeWriting) {
    for (const char* label :
         {"parent", "nested-parent", "absolute", "backslash-absolute", "drive", "backslash-parent", "nul"}) {
        SCOPED_TRACE(label);
        TempDir parent("lornfell-parent");
        std::string storage = parent.folder() + "storage/";
        ASSERT_TRUE(fs::create_directory(storage));
        EXPECT_FALSE(PackageExtractor(archive(std::string("unsafe-") + label + ".zip"), storage).run());
        // The member before the refused one stays; nothing of the refused one exists.
        EXPECT_EQ(readFile(storage + "first.txt"), "first\n");
        EXPECT_EQ(treeOf(parent.path()), (std::vector<std::string>{"storage/", "storage/first.txt"}));
        EXPECT_FALSE(fs::exists("/lornfell-extract-evil.dll"));
    }
}

TEST_F(ExtractTest, DamagedArchivesFail) {
    struct Case {
        const char* archive;
        std::vector<std::string> kept;
    } cases[] = {
        // The central directory is gone: nothing can be read.
        {"truncated.zip", {}},
        // A byte of stored data changed: only the CRC shows it.
        {"damaged-stored.zip", {"a.txt", "b.bin"}},
        {"damaged-deflated.zip", {"a.txt", "b.bin"}},
        {"no-such-archive.zip", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        TempDir storage("lornfell-damaged");
        EXPECT_FALSE(PackageExtractor(archive(c.archive), storage.folder()).run());
        EXPECT_EQ(treeOf(storage.path()), c.kept);
        EXPECT_FALSE(fs::exists(storage.file("c.txt")));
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

TEST_F(ExtractTest, TargetThatCannotBeOpenedFails) {
    // A file where the archive wants a folder: the member cannot be created.
    testsupport::writeFile(out("blocker"), "in the way\n");
    EXPECT_FALSE(extract("blocked.zip"));
    EXPECT_EQ(readFile(out("blocker")), "in the way\n");
}

// Writes that the device refuses (a full disk) must fail the extraction, never
// report a truncated file as installed.
TEST_F(ExtractTest, WriteErrorsFailTheExtraction) {
    ASSERT_EQ(symlink("/dev/full", out("big.bin").c_str()), 0);
    EXPECT_FALSE(extract("full.zip"));
    EXPECT_EQ(readFile(out("small.txt")), "small\n");
}

// The same on a real, tiny file system. Mounting needs the right to mount
// (root outside a restricted container); without it the test is skipped.
TEST_F(ExtractTest, FullFileSystemFailsTheExtraction) {
    std::string mountPoint = storage_.file("tiny");
    ASSERT_TRUE(fs::create_directory(mountPoint));
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    bool extracted = PackageExtractor(archive("full.zip"), mountPoint + "/").run();
    std::string small = readFile(mountPoint + "/small.txt");
    umount(mountPoint.c_str());
    EXPECT_FALSE(extracted);
    EXPECT_EQ(small, "small\n");
}

TEST_F(ExtractTest, PackageInAFolderWithANonAsciiName) {
    std::string storage = storage_.folder() + "游戏 Launcher/";
    ASSERT_TRUE(fs::create_directory(storage));
    fs::copy_file(archive("tree.zip"), storage + "lorn.zip");
    ASSERT_TRUE(extractPackage(storage));
    EXPECT_EQ(readFile(storage + "game/bin/run.exe"), readFile(sourceTree() + "/game/bin/run.exe"));
    EXPECT_TRUE(fs::exists(storage + "lorn.zip"));  // deleting it is the manager's job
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
