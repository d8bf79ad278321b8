/*
 * Checks that handles to folders and files act on exactly the entry that was named, on a real
 * temporary tree. The fixture makes two sibling folders and opens a handle on one; the other holds
 * a file whose text must survive, so following a link out of the handled folder would show. Tests
 * lay out entries by path with std::filesystem, act through handles by name, then look at the
 * result by path again. Reasons for failure are taken from FileError::last() straight after the
 * call that failed.
 */
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FolderHandle.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::FileError;
using engine::FileHandle;
using engine::FileStatus;
using engine::FolderHandle;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class FolderHandleTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so tests use folder_ without checking
    // it again.
    void SetUp() override {
        fs::create_directory(tmp_.file("outside"));
        writeFile(tmp_.file("outside/secret.txt"), "outside\n");
        fs::create_directory(tmp_.file("folder"));
        folder_ = FolderHandle::open(tmp_.file("folder"));
        ASSERT_TRUE(folder_.valid()) << FileError::last().text();
    }
    std::string at(const std::string& name) const { return tmp_.file("folder/" + name); }

    // Declared before folder_, so on destruction the handle goes first and the temporary folder
    // after it.
    TempDir tmp_{"lornfell-handles"};
    FolderHandle folder_;
};

// Whatever is asked of a link through a folder handle, the link itself is
// what is met: nothing is opened, read or written through it.
TEST_F(FolderHandleTest, AChildThatIsALinkIsRefusedNotFollowed) {
    fs::create_directory_symlink(tmp_.path() / "outside", at("to-folder"));
    fs::create_symlink(tmp_.path() / "outside/secret.txt", at("to-file"));
    // The opens are wrapped in lambdas so that they run one at a time in the loop, where
    // FileError::last() still belongs to the case just tried.
    const struct Case {
        const char* label;
        std::function<bool()> opens;
    } cases[] = {
        {"folder", [&] { return folder_.openFolder("to-folder").valid(); }},
        {"file for reading", [&] { return folder_.openFile("to-file", FileHandle::Mode::Read).valid(); }},
        {"file for appending", [&] { return folder_.openFile("to-file", FileHandle::Mode::Append).valid(); }},
        {"file to replace", [&] { return folder_.openFile("to-file", FileHandle::Mode::Replace).valid(); }},
        {"by path", [&] { return FileHandle::open(at("to-file"), FileHandle::Mode::Append).valid(); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.opens()) << c.label;
        const FileError::Kind kind = FileError::last().kind();
        // Linux reports ELOOP for a link opened with O_NOFOLLOW, but ENOTDIR when O_DIRECTORY is
        // asked for too, so either kind counts as a refusal.
        EXPECT_TRUE(kind == FileError::Kind::Link || kind == FileError::Kind::NotFolder) << c.label;
    }
    FileStatus link;
    ASSERT_TRUE(folder_.statusOf("to-file", &link));
    EXPECT_TRUE(link.isLink());
    EXPECT_EQ(readFile(tmp_.file("outside/secret.txt")), "outside\n");
}

// A new file never lands on a name that is taken, by anything: not on a
// file, a folder, nor through a dangling link to a place outside.
TEST_F(FolderHandleTest, ExclusiveCreateOfATakenNameFailsWithTheExistsError) {
    writeFile(at("file"), "old");
    fs::create_directory(at("sub"));
    // The target does not exist, so a check that follows links would take this name for free and
    // create planted.txt outside the folder.
    fs::create_symlink(tmp_.path() / "outside/planted.txt", at("dangling"));
    for (const char* name : {"file", "sub", "dangling"}) {
        EXPECT_FALSE(folder_.openFile(name, FileHandle::Mode::CreateNew).valid()) << name;
        const FileError error = FileError::last();
        EXPECT_EQ(error.kind(), FileError::Kind::Exists) << name;
        EXPECT_EQ(error.text(), std::strerror(EEXIST)) << name;
    }
    EXPECT_EQ(readFile(at("file")), "old");
    EXPECT_FALSE(fs::exists(tmp_.path() / "outside/planted.txt"));

    FileHandle fresh = folder_.openFile("new", FileHandle::Mode::CreateNew);
    ASSERT_TRUE(fresh.valid()) << FileError::last().text();
    EXPECT_TRUE(fresh.write("abc", 3));
    EXPECT_TRUE(fresh.close());
    EXPECT_EQ(readFile(at("new")), "abc");
}

TEST_F(FolderHandleTest, RenameMovesAnEntryIntoAnotherFolderReplacingAFile) {
    fs::create_directory(at("into"));
    writeFile(at("a.txt"), "new");
    writeFile(at("into/a.txt"), "old");
    const FolderHandle into = folder_.openFolder("into");
    ASSERT_TRUE(into.valid());
    ASSERT_TRUE(folder_.rename("a.txt", into, "a.txt")) << FileError::last().text();
    EXPECT_FALSE(fs::exists(at("a.txt")));
    EXPECT_EQ(readFile(at("into/a.txt")), "new");

    EXPECT_FALSE(folder_.rename("missing", into, "x"));
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::NotFound);
}

// The tree goes, read-only folders included; a link in it goes as a link,
// and what it points to stays.
TEST_F(FolderHandleTest, RemoveTreeRemovesALinkNotItsTarget) {
    fs::create_directories(at("tree/a/locked"));
    writeFile(at("tree/a/locked/f.txt"), "f");
    fs::create_directory_symlink(tmp_.path() / "outside", at("tree/a/link"));
    // Without write permission on the folder an ordinary user cannot unlink f.txt, so the removal
    // has to deal with the mode first; root is not held back by it.
    fs::permissions(at("tree/a/locked"), fs::perms::owner_read | fs::perms::owner_exec);

    FolderHandle::RemovalFailure failure;
    EXPECT_TRUE(folder_.removeTree("tree", &failure)) << failure.error.text();
    // symlink_status() does not follow links, so even a dangling link left at the name would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("tree"))));
    EXPECT_EQ(readFile(tmp_.file("outside/secret.txt")), "outside\n");
    EXPECT_TRUE(folder_.removeTree("tree"));  // absent is fine
}

TEST_F(FolderHandleTest, ReadAtReadsFromTheOffsetAndEndsAtTheEnd) {
    writeFile(at("digits"), "0123456789");
    const FileHandle file = folder_.openFile("digits", FileHandle::Mode::Read);
    ASSERT_TRUE(file.valid());
    char buffer[8] = {};
    // Size comes before offset: 4 bytes from offset 3 are "3456".
    EXPECT_EQ(file.readAt(buffer, 4, 3), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(file.readAt(buffer, sizeof buffer, 8), 2);  // short at the end
    EXPECT_EQ(std::string(buffer, 2), "89");
    // Offset 10 is the end and 1000 lies far past it; both give 0 bytes, not an error.
    EXPECT_EQ(file.readAt(buffer, sizeof buffer, 10), 0);
    EXPECT_EQ(file.readAt(buffer, sizeof buffer, 1000), 0);
    FileStatus status;
    ASSERT_TRUE(file.status(&status));
    EXPECT_TRUE(status.isFile());
    EXPECT_EQ(status.size, 10u);
}

TEST_F(FolderHandleTest, MakeFoldersMakesEveryLevelAndNamesTheOneInTheWay) {
    const std::string deep = at("x/y/z/");
    EXPECT_TRUE(FolderHandle::makeFolders(deep, 0755));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(FolderHandle::makeFolders(deep, 0755));  // there already
    writeFile(at("x/file"), "x");
    std::string failedAt;
    // x/file is a regular file, so sub cannot be made below it; failedAt names the level that
    // could not be made, not the file in its way.
    EXPECT_FALSE(FolderHandle::makeFolders(at("x/file/sub"), 0755, &failedAt));
    EXPECT_EQ(failedAt, at("x/file/sub"));
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::NotFolder);
}

// The free room the installer checks before writing, and the mount that
// decides whether a rename can work: read on a real temporary folder, and on
// a small tmpfs mounted below it where that is allowed.
TEST_F(FolderHandleTest, FreeSpaceInodesAndMountArePlausible) {
    FolderHandle::Space space;
    ASSERT_TRUE(folder_.freeSpace(&space)) << FileError::last().text();
    const std::uintmax_t available = fs::space(tmp_.path()).available;
    const std::uint64_t slack = 256ull << 20;  // others write meanwhile
    EXPECT_GT(space.bytes, 0u);
    // slack is added on one side or the other and not subtracted, since the values are unsigned
    // and a nearly full disk would wrap below zero.
    EXPECT_LT(space.bytes, available + slack);
    EXPECT_GT(space.bytes + slack, available);

    fs::create_directory(at("small"));
    if (::mount("tmpfs", at("small").c_str(), "tmpfs", 0, "size=4m,nr_inodes=100") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    // Declared before small, so that handle is gone when umount() runs; an open one would keep the
    // mount busy.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{at("small")};
    const FolderHandle small = folder_.openFolder("small");
    ASSERT_TRUE(small.valid());
    ASSERT_TRUE(small.freeSpace(&space));
    EXPECT_LE(space.bytes, 4u << 20);
    EXPECT_GT(space.bytes, 3u << 20);
    EXPECT_TRUE(space.inodesLimited);
    // Of the 100 inodes the mount may use a few itself, hence a range instead of an exact number.
    EXPECT_LE(space.inodes, 100u);
    EXPECT_GT(space.inodes, 90u);

    // small was opened after the mount, so it refers to the root of the tmpfs and not to the
    // folder beneath it.
    EXPECT_NE(small.mountIdentity(), folder_.mountIdentity());
    EXPECT_EQ(folder_.duplicate().mountIdentity(), folder_.mountIdentity());
    writeFile(at("a.txt"), "a");
    // rename(2) cannot move between file systems and fails with EXDEV.
    EXPECT_FALSE(folder_.rename("a.txt", small, "a.txt"));
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::CrossDevice);
}

}  // namespace
