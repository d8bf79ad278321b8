// The folder-handle seam on Windows, through the real calls: exclusive
// creation, offset reads, renames and tree removal relative to folder
// handles, names outside ASCII, free space, and reparse points refused.
#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FolderHandle.h"
#include "tests/engine/platform/win32/Win32TestFolder.h"

namespace {

using engine::FileError;
using engine::FileHandle;
using engine::FileStatus;
using engine::FolderHandle;
using testsupport::Win32TestFolder;

// A negative count from readAt becomes an empty string, so failure and end of file look alike to
// the caller. With "hello world" in the file, offset 6 and size 5 give "world", while a short read
// gives a shorter string, never padding.
std::string readAll(const FileHandle& file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const std::int64_t got = file.readAt(&bytes[0], size, offset);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

TEST(FolderHandleWin32, CreateNewIsExclusiveAndReadAtLeavesThePositionAlone) {
    Win32TestFolder temp;
    const FolderHandle folder = FolderHandle::open(temp.path());
    ASSERT_TRUE(folder.valid());
    FileHandle made = folder.openFile("a.bin", FileHandle::Mode::CreateNew);
    ASSERT_TRUE(made.valid());
    ASSERT_TRUE(made.write("hello world", 11));
    // Closed before the next open, so the attempt below fails because the name exists, not because
    // a handle is still writing to it.
    ASSERT_TRUE(made.close());

    EXPECT_FALSE(folder.openFile("a.bin", FileHandle::Mode::CreateNew).valid());
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::Exists);

    FileHandle read = folder.openFile("a.bin", FileHandle::Mode::Read);
    ASSERT_TRUE(read.valid());
    EXPECT_EQ(readAll(read, 6, 5), "world");
    // Offset 11 is exactly the length of the file, so nothing is left to read.
    EXPECT_EQ(readAll(read, 11, 4), "");
    // The stream reads from the start: readAt moved no position.
    std::FILE* stream = read.releaseToStream("rb");
    ASSERT_NE(stream, nullptr);
    // Five bytes are read into six zeroed ones; the last zero ends the string for EXPECT_STREQ.
    char first[6] = {};
    EXPECT_EQ(std::fread(first, 1, 5, stream), 5u);
    EXPECT_STREQ(first, "hello");
    // Once released, the file belongs to the stream, so fclose ends it and the handle is not
    // closed again.
    std::fclose(stream);

    // Replace empties; Append adds at the end.
    FileHandle replaced = folder.openFile("a.bin", FileHandle::Mode::Replace);
    // The chain stops at the first step that fails, and closing comes last so the next open finds
    // the bytes written. The eleven bytes shrink to "ab" here, then grow to "abcd" below;
    // leftovers of the old text would show in the final comparison.
    ASSERT_TRUE(replaced.valid() && replaced.write("ab", 2) && replaced.close());
    FileHandle appended = folder.openFile("a.bin", FileHandle::Mode::Append);
    ASSERT_TRUE(appended.valid() && appended.write("cd", 2) && appended.close());
    EXPECT_EQ(testsupport::readWholeFile(temp.file("a.bin")), "abcd");
}

TEST(FolderHandleWin32, RenameReplacesTheTargetInAnotherFolderOfTheMount) {
    Win32TestFolder temp;
    const FolderHandle root = FolderHandle::open(temp.path());
    ASSERT_TRUE(root.makeFolder("from", 0755) && root.makeFolder("to", 0755));
    ASSERT_TRUE(testsupport::writeWholeFile(temp.file("from/new.txt"), "new"));
    ASSERT_TRUE(testsupport::writeWholeFile(temp.file("to/old.txt"), "old"));
    const FolderHandle from = root.openFolder("from");
    const FolderHandle to = root.openFolder("to");
    ASSERT_TRUE(from.valid() && to.valid());
    // Zero is ruled out first, because two zeros would pass the equality below without showing
    // that the folders share a mount.
    EXPECT_NE(from.mountIdentity(), 0u);
    EXPECT_EQ(from.mountIdentity(), to.mountIdentity());

    // The source is open elsewhere (sharing delete, as every handle here
    // does): it moves all the same.
    FileHandle holder = from.openFile("new.txt", FileHandle::Mode::Read);
    ASSERT_TRUE(holder.valid());
    // The target name is already taken by a file holding "old", so success depends on the rename
    // replacing it. The content check below tells replacement from a target left as it was.
    ASSERT_TRUE(from.rename("new.txt", to, "old.txt")) << FileError::last().text();
    // Held until after the rename; closing it earlier would leave the open-source case untested.
    holder.close();
    EXPECT_FALSE(testsupport::existsAt(temp.file("from/new.txt")));
    EXPECT_EQ(testsupport::readWholeFile(temp.file("to/old.txt")), "new");

    // With no source there is nothing to move, and the kind must say so rather than report a
    // general failure.
    EXPECT_FALSE(from.rename("missing.txt", to, "x.txt"));
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::NotFound);
}

TEST(FolderHandleWin32, RemoveTreeTakesReadOnlyFilesAndNestedFolders) {
    Win32TestFolder temp;
    const FolderHandle root = FolderHandle::open(temp.path());
    ASSERT_TRUE(root.makeFolder("tree", 0755) && root.makeFolder("tree/sub", 0755));
    ASSERT_TRUE(testsupport::writeWholeFile(temp.file("tree/sub/deep.txt"), "x"));
    // Mode 0444 has no write bit, which is how a portable caller asks for a read-only file.
    // Windows refuses a plain delete of a file with the read-only attribute, so this one makes
    // removeTree do extra work.
    FileHandle locked = root.openFile("tree/readonly.txt", FileHandle::Mode::CreateNew, 0444);
    ASSERT_TRUE(locked.valid() && locked.close());
    FileStatus status;
    ASSERT_TRUE(root.statusOf("tree/readonly.txt", &status));
    // 0222 masks the write bits of owner, group and others; none may be reported for this file.
    EXPECT_EQ(status.mode & 0222, 0u);
    EXPECT_TRUE(
        FileHandle::open(temp.file("tree/readonly.txt"), FileHandle::Mode::Read).immutableOrAppendOnly());

    // removeFile must refuse a folder and leave it in place, since the tree is still needed for
    // the removal below.
    EXPECT_FALSE(root.removeFile("tree"));
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::IsFolder);

    FolderHandle::RemovalFailure failure;
    // The failure record is filled for the message alone; the later call leaves it out, so the
    // argument is optional.
    ASSERT_TRUE(root.removeTree("tree", &failure)) << failure.error.text();
    EXPECT_FALSE(testsupport::existsAt(temp.file("tree")));
    EXPECT_TRUE(root.removeTree("tree"));  // absent is fine
}

TEST(FolderHandleWin32, NamesOutsideAsciiWorkThroughPathsAndHandles) {
    Win32TestFolder temp;
    const std::string deep = temp.path() + "/游戏/Lornfell/存档";
    std::string failedAt;
    // One call makes three levels below the test folder, two of them with Chinese names. On
    // failure the message shows the text left in failedAt.
    ASSERT_TRUE(FolderHandle::makeFolders(deep, 0755, &failedAt)) << failedAt;
    const FolderHandle games = FolderHandle::open(temp.path() + "/游戏");
    ASSERT_TRUE(games.valid());
    // The handle for "Lornfell" is a temporary that ends with this statement, so the file must
    // stay writable without the folder handle it was opened through.
    FileHandle file = games.openFolder("Lornfell").openFile("日志 1.txt", FileHandle::Mode::CreateNew);
    ASSERT_TRUE(file.valid() && file.write("ok", 2) && file.close());

    std::vector<std::string> names;
    ASSERT_TRUE(games.openFolder("Lornfell").list(&names));
    // The order of a listing is not relied on. Sorting compares UTF-8 bytes, so "存档" (first byte
    // E5) comes before "日志 1.txt" (first byte E6).
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"存档", "日志 1.txt"}));
    FileStatus status;
    // The file was made through handles and is looked up here by full path, so both routes must
    // turn the name into the same wide text.
    ASSERT_TRUE(FileStatus::ofPath(temp.path() + "/游戏/Lornfell/日志 1.txt", &status));
    EXPECT_TRUE(status.isFile());
    EXPECT_EQ(status.size, 2u);

    FolderHandle::Space space;
    ASSERT_TRUE(games.freeSpace(&space)) << FileError::last().text();
    EXPECT_GT(space.bytes, 0u);
    // Windows gives no count of free inodes, so bytes are the one limit a caller has to check.
    EXPECT_FALSE(space.inodesLimited);
}

TEST(FolderHandleWin32, AReparsePointChildIsRefusedAndRemovedAsItself) {
    Win32TestFolder temp;
    const FolderHandle root = FolderHandle::open(temp.path());
    ASSERT_TRUE(root.makeFolder("outside", 0755));
    ASSERT_TRUE(testsupport::writeWholeFile(temp.file("outside/keep.txt"), "keep"));
    // The link's own place comes first, its target second. The target already holds a file, so a
    // removal that followed the link would have something to destroy.
    if (!testsupport::makeFolderLink(temp.file("link"), temp.file("outside")))
        GTEST_SKIP() << "this system makes neither junctions nor symbolic links";

    EXPECT_FALSE(root.openFolder("link").valid());
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::Link);
    // The link leads to a folder, yet the kind must be Link and not IsFolder: the refusal concerns
    // the link itself, before what it leads to matters.
    EXPECT_FALSE(root.openFile("link", FileHandle::Mode::Read).valid());
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::Link);
    // Opening by full path must refuse in the same way as opening relative to a folder handle,
    // here in a mode that writes.
    EXPECT_FALSE(FileHandle::open(temp.file("link"), FileHandle::Mode::Append).valid());
    EXPECT_EQ(FileError::last().kind(), FileError::Kind::Link);
    FileStatus status;
    // The status describes the link and not its target; a followed link would be reported as a
    // plain folder.
    ASSERT_TRUE(root.statusOf("link", &status));
    EXPECT_TRUE(status.isLink());

    // The link goes, but removal must not descend through it: keep.txt on the other side has to
    // survive with its text.
    ASSERT_TRUE(root.removeTree("link"));
    EXPECT_FALSE(testsupport::existsAt(temp.file("link")));
    EXPECT_EQ(testsupport::readWholeFile(temp.file("outside/keep.txt")), "keep");
}

}  // namespace
