// The instance lock, the log file and the standard streams on Windows,
// through the real calls.
#include <io.h>
#include <windows.h>

#include <memory>
#include <mutex>
#include <thread>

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

// Reads a pipe to its end on a thread of its own, counting what arrived.
class PipeReader {
public:
    explicit PipeReader(HANDLE pipe) : pipe_(pipe), thread_([this] { run(); }) {}
    ~PipeReader() {
        if (thread_.joinable()) thread_.join();
    }
    // Waits (bounded, generously) until at least size bytes arrived.
    bool waitFor(std::size_t size) const {
        for (int i = 0; i < 60000 && arrived() < size; ++i) Sleep(1);
        return arrived() >= size;
    }
    // Everything, once every writing end is closed.
    std::string finish() {
        if (thread_.joinable()) thread_.join();
        return text_;
    }

private:
    std::size_t arrived() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_.size();
    }
    void run() {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(pipe_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(buffer, read);
        }
    }

    HANDLE pipe_;
    mutable std::mutex mutex_;
    std::string text_;
    std::thread thread_;
};

TEST(StandardStreamWin32, APipeNotReadInTimeCostsWholeLinesNeverABlockedWriter) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), 0);
    ASSERT_GE(fd, 0);
    const std::string line = std::string(99, 'x') + "\n";
    const int kLines = 2000;  // far more than the pipe and the queue hold
    std::uint64_t dropped = 0;
    std::unique_ptr<PipeReader> reader;
    {
        engine::StandardStream stream(fd);
        // Nobody reads yet: a blocking write would never return.
        for (int i = 0; i < kLines; ++i) stream.write(line);
        dropped = stream.droppedLines();
        ASSERT_GT(dropped, 0u);
        ASSERT_LT(dropped, static_cast<std::uint64_t>(kLines));

        reader = std::make_unique<PipeReader>(readEnd);
        // Every line taken whole has arrived (one more may have been taken
        // in part), so what follows fits.
        ASSERT_TRUE(reader->waitFor((kLines - dropped - 1) * line.size()));
        stream.write("after\n");
        EXPECT_EQ(stream.droppedLines(), dropped);
    }
    // The stream's writer lets its copy of the pipe go once it has written
    // everything; with ours closed too, the reader sees the end.
    _close(fd);
    const std::string got = reader->finish();
    CloseHandle(readEnd);
    std::string expected;
    for (std::uint64_t i = 0; i < kLines - dropped; ++i) expected += line;
    expected += "[" + std::to_string(dropped) + " lines dropped here: not read in time]\nafter\n";
    EXPECT_EQ(got, expected);
}

TEST(StandardStreamWin32, AReaderThatWentAwayCostsTheTextNotTheWriter) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), 0);
    ASSERT_GE(fd, 0);
    CloseHandle(readEnd);
    {
        engine::StandardStream stream(fd);
        // Once the writer finds the reader gone, every line is dropped.
        for (int i = 0; i < 100000 && stream.droppedLines() == 0; ++i) stream.write("gone\n");
        EXPECT_GT(stream.droppedLines(), 0u);
    }
    _close(fd);
}

}  // namespace
