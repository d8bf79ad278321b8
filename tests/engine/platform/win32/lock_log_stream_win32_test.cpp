// The instance lock, the log file and the standard streams on Windows,
// through the real calls.
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/platform/FolderHandle.h"
#include "engine/platform/InstanceLock.h"
#include "engine/platform/LogFile.h"
#include "engine/platform/StandardStream.h"
#include "tests/engine/platform/win32/Win32TestFolder.h"

namespace {

using engine::InstanceLock;
using testsupport::Win32TestFolder;

TEST(InstanceLockWin32, HeldTwiceInOneProcessTheSecondFindsItHeldAndCanReadThePublishedText) {
    Win32TestFolder temp;
    const std::string path = temp.path() + "/游戏/.lornfell.lock";
    ASSERT_TRUE(engine::FolderHandle::makeFolders(temp.path() + "/游戏", 0755));
    InstanceLock first;
    ASSERT_EQ(first.acquire(path), InstanceLock::Result::Acquired) << first.error();
    ASSERT_TRUE(first.publish("65538\n"));

    InstanceLock second;
    EXPECT_EQ(second.acquire(path), InstanceLock::Result::HeldElsewhere) << second.error();
    EXPECT_FALSE(second.held());
    // The lock lies past the text, so the holder's window can be read.
    EXPECT_EQ(InstanceLock::readPublished(path), "65538\n");

    first.release();
    EXPECT_EQ(second.acquire(path), InstanceLock::Result::Acquired) << second.error();
    EXPECT_EQ(InstanceLock::readPublished(path), "");
}

TEST(InstanceLockWin32, AnEmptyFolderInTheWayIsReplacedAndAFullOneIsLeft) {
    Win32TestFolder temp;
    const std::string path = temp.file(".lornfell.lock");
    ASSERT_TRUE(CreateDirectoryW(engine::windowsPath(path).c_str(), nullptr));
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(path), InstanceLock::Result::Acquired) << lock.error();
    EXPECT_EQ(lock.replaced(), "a folder");
    lock.release();

    ASSERT_TRUE(DeleteFileW(engine::windowsPath(path).c_str()));
    ASSERT_TRUE(CreateDirectoryW(engine::windowsPath(path).c_str(), nullptr));
    ASSERT_TRUE(testsupport::writeWholeFile(path + "/save.dat", "mine"));
    EXPECT_EQ(lock.acquire(path), InstanceLock::Result::Unavailable);
    EXPECT_NE(lock.error().find("is a folder that is not empty"), std::string::npos) << lock.error();
    EXPECT_EQ(testsupport::readWholeFile(path + "/save.dat"), "mine");
}

TEST(LogFileWin32, RotatesAndAWriterFollowsARotationDoneByAnother) {
    Win32TestFolder temp;
    const std::string path = temp.path() + "/Lornfell/launcher.log";
    engine::LogFile one;
    engine::LogFile other;
    ASSERT_TRUE(one.open(path, 100)) << one.error();
    ASSERT_TRUE(other.open(path, 100)) << other.error();
    ASSERT_TRUE(one.write(std::string(60, 'a') + "\n"));
    // Past the limit: "other" renames the file "one" still holds open.
    ASSERT_TRUE(other.write(std::string(60, 'b') + "\n")) << other.error();
    ASSERT_TRUE(one.write("c\n")) << one.error();
    EXPECT_EQ(testsupport::readWholeFile(path + ".1"), std::string(60, 'a') + "\n");
    EXPECT_EQ(testsupport::readWholeFile(path), std::string(60, 'b') + "\nc\n");
}

TEST(LogFileWin32, AFolderAtThePathIsRefused) {
    Win32TestFolder temp;
    const std::string path = temp.file("launcher.log");
    ASSERT_TRUE(CreateDirectoryW(engine::windowsPath(path).c_str(), nullptr));
    engine::LogFile log;
    EXPECT_FALSE(log.open(path));
    EXPECT_EQ(log.error(), path + " is a folder, not a regular file");
}

TEST(StandardStreamWin32, APipeNobodyReadsCostsLinesNeverABlockedWriter) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), 0);
    ASSERT_GE(fd, 0);
    {
        engine::StandardStream stream(fd);
        const std::string line = std::string(99, 'x') + "\n";
        // Far more than the pipe holds: a blocking write would never return.
        for (int i = 0; i < 500; ++i) stream.write(line);
        const std::uint64_t dropped = stream.droppedLines();
        EXPECT_GT(dropped, 0u);

        // What the pipe holds, then, once it has room again, the rest of
        // a line it took only part of, the notice and the new text.
        std::string got;
        char buffer[65536];
        DWORD available = 0;
        DWORD read = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
               ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr)) {
            got.append(buffer, read);
        }
        stream.write("after\n");
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
               ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr)) {
            got.append(buffer, read);
        }
        std::string expected;
        for (std::uint64_t i = 0; i < 500 - dropped; ++i) expected += line;
        expected += "[" + std::to_string(dropped) + " lines dropped here: not read in time]\nafter\n";
        EXPECT_EQ(got, expected);

        // The reader goes away: the text is lost, the writer goes on.
        CloseHandle(readEnd);
        stream.write("gone\n");
        EXPECT_EQ(stream.droppedLines(), dropped + 1);
    }
    _close(fd);
}

}  // namespace
