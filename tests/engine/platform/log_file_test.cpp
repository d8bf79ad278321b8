// The rotating log file and the instance lock on real temporary folders,
// with FIFOs, links and folders where files should be.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/InstanceLock.h"
#include "engine/platform/LogFile.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::InstanceLock;
using engine::LogFile;
using testsupport::fileExists;
using testsupport::readFile;

namespace {

// The inner scope ends the first LogFile before the second opens the same path, so the text must
// come from disk: opening again appends and does not truncate.
TEST(LogFile, CreatesOwnerOnlyFoldersAndAppendsToWhatIsThere) {
    testsupport::TempDir dir;
    std::string path = dir.file("state/lornfell/launcher.log");
    {
        LogFile file;
        ASSERT_TRUE(file.open(path)) << file.error();
        EXPECT_TRUE(file.write("first\n"));
    }
    LogFile file;
    ASSERT_TRUE(file.open(path)) << file.error();
    EXPECT_TRUE(file.write("second\n"));
    EXPECT_EQ(readFile(path), "first\nsecond\n");
    // The two folders did not exist, so their mode is the one open() gave them: 0700, and 0600 for
    // the file, where the usual defaults would let others read.
    for (const char* folder : {"state", "state/lornfell"})
        EXPECT_EQ(fs::status(dir.file(folder)).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LogFile, RotatesWhenTheNextWriteWouldPassTheLimitKeepingOnePreviousFile) {
    testsupport::TempDir dir;
    std::string path = dir.file("launcher.log");
    std::string line(100, 'a');
    line.back() = '\n';
    LogFile file;
    ASSERT_TRUE(file.open(path, 1000));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(file.write(line));
    // Exactly at the limit: nothing rotated yet.
    EXPECT_EQ(fs::file_size(path), 1000u);
    EXPECT_FALSE(fileExists(path + ".1"));

    // 1000 + 2 bytes would pass the limit, so the full file is first moved to ".1" and the two
    // bytes start a new one.
    ASSERT_TRUE(file.write("b\n"));
    EXPECT_EQ(readFile(path), "b\n");
    EXPECT_EQ(fs::file_size(path + ".1"), 1000u);

    // The second rotation replaces the previous file; never a ".2".
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(file.write(line));
    // The 2 bytes and nine lines make 902; the tenth line would make 1002, so it rotates and
    // stands alone in the new file.
    EXPECT_EQ(readFile(path + ".1").substr(0, 2), "b\n");
    EXPECT_EQ(fs::file_size(path + ".1"), 2u + 9 * 100);
    EXPECT_EQ(readFile(path), line);
    EXPECT_FALSE(fileExists(path + ".2"));

    // A single write larger than the limit goes whole into a fresh file.
    std::string big(2500, 'c');
    // 100 + 2500 passes the limit and rotates the single line away; the 2500 bytes are not split,
    // although they leave the new file over 1000.
    ASSERT_TRUE(file.write(big));
    EXPECT_EQ(readFile(path), big);
    EXPECT_EQ(readFile(path + ".1"), line);
}

TEST(LogFile, TheDefaultLimitIsOneMebibyte) {
    testsupport::TempDir dir;
    std::string path = dir.file("launcher.log");
    LogFile file;
    ASSERT_TRUE(file.open(path));
    std::string chunk(1024, 'x');
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(file.write(chunk));
    EXPECT_FALSE(fileExists(path + ".1"));
    ASSERT_TRUE(file.write("y"));
    EXPECT_EQ(fs::file_size(path + ".1"), 1024u * 1024u);
    EXPECT_EQ(readFile(path), "y");
}

TEST(LogFile, FollowsARotationDoneByAnotherWriter) {
    testsupport::TempDir dir;
    std::string path = dir.file("launcher.log");
    LogFile first, second;
    ASSERT_TRUE(first.open(path, 10));
    ASSERT_TRUE(second.open(path, 10));
    ASSERT_TRUE(first.write("12345678\n"));
    ASSERT_TRUE(first.write("abc\n"));  // rotates: the name now holds a new file
    // second still has the rotated file open. Its write has to notice that and reopen the name:
    // "def" must join "abc" (8 bytes, within the limit of 10) and not land in ".1".
    ASSERT_TRUE(second.write("def\n"));
    EXPECT_EQ(readFile(path), "abc\ndef\n");
    EXPECT_EQ(readFile(path + ".1"), "12345678\n");
}

TEST(LogFile, RefusesSymbolicLinksAndFoldersItCannotCreate) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("target"), "keep\n");
    fs::create_symlink(dir.file("target"), dir.file("launcher.log"));
    testsupport::writeFile(dir.file("plain"), "");
    // The first path is a link to an existing file, the second needs a folder below a regular
    // file. Both must leave the object closed with an error text, and a write then fails instead
    // of going elsewhere.
    for (const std::string& path : {dir.file("launcher.log"), dir.file("plain/lornfell/launcher.log")}) {
        LogFile file;
        EXPECT_FALSE(file.open(path)) << path;
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.error().empty());
        EXPECT_FALSE(file.write("x\n"));
    }
    EXPECT_EQ(readFile(dir.file("target")), "keep\n");
}

TEST(LogFile, AFifoAtThePathNeitherHangsTheOpenNorReceivesTheLog) {
    testsupport::TempDir dir;
    std::string path = dir.file("launcher.log");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    {
        // Without a reader a blocking open would wait for one forever.
        LogFile file;
        EXPECT_FALSE(file.open(path));
        EXPECT_NE(file.error().find("is a FIFO, not a regular file"), std::string::npos) << file.error();
    }
    // With a reader present, opening the FIFO for writing would succeed, so this time open() has
    // to refuse it for what it is and not for want of a reader. O_NONBLOCK lets the reader open
    // without a writer.
    int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        LogFile file;
        EXPECT_FALSE(file.open(path));
        EXPECT_FALSE(file.write("secret\n"));
    }
    char byte = 0;
    // 0 means that no writer has the FIFO open, -1 that one has it but sent nothing; 1 would be a
    // byte of the log.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO";
    ::close(reader);
}

TEST(LogFile, ReopensOnlyAfterARotationNeverForAFifoSwappedIn) {
    testsupport::TempDir dir;
    std::string path = dir.file("launcher.log");
    LogFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("one\n"));

    // Moved aside by hand and something else put at the name: no rotation,
    // the log stays in its file.
    fs::rename(path, dir.file("kept.log"));
    testsupport::writeFile(path, "");
    ASSERT_TRUE(file.write("two\n"));
    EXPECT_EQ(readFile(dir.file("kept.log")), "one\ntwo\n");
    EXPECT_EQ(readFile(path), "");

    // A FIFO renamed over the file leaves the file without a name, as a
    // rotation would: the reopen finds the FIFO, refuses it at once (no
    // reader to wait for) and the log stops.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // Puts the log's own file back at its name, replacing the empty one, so that the FIFO's rename
    // below takes away its last name.
    fs::rename(dir.file("kept.log"), path);
    ASSERT_TRUE(file.write("three\n"));
    fs::rename(dir.file("fifo"), path);
    EXPECT_FALSE(file.write("four\n"));
    EXPECT_NE(file.error().find("is a FIFO"), std::string::npos) << file.error();
    EXPECT_FALSE(file.isOpen());
}

TEST(LogFileThreads, LinesFromSeveralThreadsStayWholeAcrossRotations) {
    testsupport::TempDir dir;
    std::string path = dir.file("launcher.log");
    LogFile file;
    // Small enough to rotate many times while the threads write.
    ASSERT_TRUE(file.open(path, 64 * 1024));
    // Lines have 21 to 220 bytes, 120.5 on average, so 3200 of them make 385600 bytes: at 65536
    // per file that is at least five rotations.
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&file, t] {
            for (int i = 0; i < kLines; ++i) {
                // Lines of different lengths, each made of its thread's letter.
                std::string line(20 + (i * 7 + t * 13) % 200, static_cast<char>('a' + t));
                line += '\n';
                file.write(line);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // Just the newest two files remain after the rotations, so the lines found cannot be counted
    // against 3200; what is checked is that the remaining ones are whole. The older file goes
    // first to keep the order.
    std::string current = readFile(path);
    ASSERT_LE(current.size(), 64u * 1024);
    std::istringstream in(readFile(path + ".1") + current);
    int whole = 0;
    for (std::string line; std::getline(in, line);) {
        ASSERT_FALSE(line.empty());
        // A thread writes one letter throughout, so a second letter in a line means that two
        // writes ran into each other.
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "mixed line: " << line;
        ++whole;
    }
    EXPECT_GT(whole, 0);
}

TEST(InstanceLock, ExcludesASecondHolderUntilReleasedAndLeavesTheFileAlone) {
    testsupport::TempDir dir;
    std::string path = dir.file(".lornfell.lock");
    InstanceLock first;
    ASSERT_EQ(first.acquire(path), InstanceLock::Result::Acquired) << first.error();
    EXPECT_TRUE(first.held());
    // The inode is compared later: had the refused attempt put a new file at the name, later locks
    // would be on a different file and exclude nobody.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        InstanceLock second;
        // Both objects live in one process, so the lock has to belong to the object; a POSIX
        // record lock belongs to the process and would be granted again.
        EXPECT_EQ(second.acquire(path), InstanceLock::Result::HeldElsewhere);
        EXPECT_FALSE(second.held());
        // Another folder's lock is independent.
        InstanceLock other;
        EXPECT_EQ(other.acquire(dir.file("other.lock")), InstanceLock::Result::Acquired);
    }
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 0);

    first.release();
    InstanceLock third;
    EXPECT_EQ(third.acquire(path), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, HeldAcrossProcessesAndDroppedWhenTheHolderDies) {
    testsupport::TempDir dir;
    std::string path = dir.file(".lornfell.lock");
    // The child reports through the pipe once it has tried, so the parent does not test the lock
    // before it is taken.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        InstanceLock lock;
        char result = lock.acquire(path) == InstanceLock::Result::Acquired ? 'y' : 'n';
        if (::write(ready[1], &result, 1) != 1) _exit(1);
        // pause() keeps the lock held until the parent's signal. _exit() ends the child without
        // running the destructors and exit handlers copied from the parent, such as the destructor
        // of dir, which the parent still uses.
        pause();
        _exit(0);
    }
    char result = 0;
    ASSERT_EQ(::read(ready[0], &result, 1), 1);
    ASSERT_EQ(result, 'y');
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(path), InstanceLock::Result::HeldElsewhere);
    // SIGKILL leaves the child no chance to release anything, so the lock has to end with the
    // process. waitpid() makes sure the process is gone before the next try.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(lock.acquire(path), InstanceLock::Result::Acquired);
    close(ready[0]);
    close(ready[1]);
}

// What the lock file must be replaced by a fresh one for, never followed.
struct Obstacle {
    const char* name;
    std::function<void(const testsupport::TempDir&, const std::string&)> make;
};

TEST(InstanceLock, WhatCannotBeOpenedAsARegularFileIsReplacedByAFreshLockFile) {
    const Obstacle obstacles[] = {
        {"link to a file", [](const testsupport::TempDir& dir,
                              const std::string& path) { fs::create_symlink(dir.file("target"), path); }},
        {"dangling link", [](const testsupport::TempDir& dir,
                             const std::string& path) { fs::create_symlink(dir.file("elsewhere"), path); }},
        {"link to a folder", [](const testsupport::TempDir& dir,
                                const std::string& path) { fs::create_symlink(dir.path(), path); }},
        {"FIFO", [](const testsupport::TempDir&, const std::string& path) { mkfifo(path.c_str(), 0600); }},
        {"empty folder",
         [](const testsupport::TempDir&, const std::string& path) { fs::create_directory(path); }},
    };
    for (const Obstacle& obstacle : obstacles) {
        SCOPED_TRACE(obstacle.name);
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("target"), "keep\n");
        std::string path = dir.file(".lornfell.lock");
        obstacle.make(dir, path);

        InstanceLock lock;
        ASSERT_EQ(lock.acquire(path), InstanceLock::Result::Acquired) << lock.error();
        EXPECT_FALSE(lock.replaced().empty());
        // Checks the entry itself: is_regular_file(path) would also accept a link to a regular
        // file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(readFile(dir.file("target")), "keep\n") << "a link's target is never touched";
        EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".new")));
        InstanceLock second;
        EXPECT_EQ(second.acquire(path), InstanceLock::Result::HeldElsewhere);
        // The second one meets a regular file, so it has nothing to replace, even though it does
        // not get the lock.
        EXPECT_TRUE(second.replaced().empty());
    }
}

TEST(InstanceLock, FailsClosedWhenTheObstacleCannotGoAndTouchesNothing) {
    testsupport::TempDir dir;
    std::string path = dir.file(".lornfell.lock");
    fs::create_directory(path);
    // The file makes the folder impossible to remove without losing data, so acquire() must give
    // up, unlike with the empty folder above.
    testsupport::writeFile(path + "/save.dat", "mine\n");
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(path), InstanceLock::Result::Unavailable);
    EXPECT_FALSE(lock.held());
    EXPECT_NE(lock.error().find("is a folder that is not empty"), std::string::npos) << lock.error();
    EXPECT_EQ(readFile(path + "/save.dat"), "mine\n");
    // The listing shows that nothing was left beside the folder, such as a half-made lock file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{".lornfell.lock"});

    InstanceLock missing;
    EXPECT_EQ(missing.acquire(dir.file("missing/.lornfell.lock")), InstanceLock::Result::Unavailable);
    EXPECT_NE(missing.error().find("missing/.lornfell.lock"), std::string::npos) << missing.error();
}

TEST(InstanceLockThreads, OfManyThatFindALinkTogetherExactlyOneHoldsTheLock) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        testsupport::TempDir dir;
        std::string path = dir.file(".lornfell.lock");
        fs::create_symlink(dir.file("elsewhere"), path);
        // Kept outside the threads so that the winner holds its lock until the counting is done;
        // released earlier, it could be won a second time in the same round.
        std::vector<InstanceLock> locks(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        std::vector<InstanceLock::Result> results(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Everyone waits until all eight have arrived, so that the attempts start close
                // together.
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                results[t] = locks[t].acquire(path);
            });
        }
        for (auto& thread : threads) thread.join();
        int acquired = 0;
        for (int t = 0; t < kThreads; ++t) {
            if (results[t] == InstanceLock::Result::Acquired)
                ++acquired;
            else
                EXPECT_EQ(results[t], InstanceLock::Result::HeldElsewhere) << locks[t].error();
        }
        // Two winners would hold locks on two different files, one having replaced the fresh file
        // of the other.
        ASSERT_EQ(acquired, 1) << "round " << round;
        EXPECT_FALSE(fs::exists(dir.file("elsewhere")));
    }
}

// A read-only medium (a bind mount of the folder, remounted read-only): with
// no lock file there, none can be made by anyone, which acquire() tells apart
// from a lock that cannot be had; a lock file already there is locked as
// ever, read-only.
TEST(InstanceLock, OnAReadOnlyMediumAMissingLockFileIsToldApartAndAPresentOneStillLocks) {
    testsupport::TempDir dir;
    fs::create_directory(dir.file("without"));
    fs::create_directory(dir.file("with"));
    testsupport::writeFile(dir.file("with/.lornfell.lock"), "");
    std::vector<std::string> mounted;
    for (const std::string& folder : {dir.file("without"), dir.file("with")}) {
        // Binding the folder onto itself gives it a mount of its own that can be made read-only;
        // this takes a second call because the first ignores MS_RDONLY. The folder is noted in
        // between, so it is unmounted even if the remount fails.
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) break;
        mounted.push_back(folder);
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) break;
    }
    // Declared after dir and before the locks, so the mounts go after the locks and before the
    // temporary folder.
    struct Unmount {
        std::vector<std::string>& folders;
        ~Unmount() {
            for (const std::string& folder : folders) ::umount2(folder.c_str(), MNT_DETACH);
        }
    } unmount{mounted};
    // Both mounts must be there and writing refused with EROFS; errno is read only after access()
    // has failed, where it is meaningful.
    if (mounted.size() != 2 || ::access(dir.file("with").c_str(), W_OK) == 0 || errno != EROFS)
        GTEST_SKIP() << "making a read-only medium needs the right to mount (root)";

    InstanceLock missing;
    EXPECT_EQ(missing.acquire(dir.file("without/.lornfell.lock")), InstanceLock::Result::NotWritable);
    EXPECT_FALSE(missing.held());
    EXPECT_NE(missing.error().find("Read-only file system"), std::string::npos) << missing.error();

    InstanceLock present;
    ASSERT_EQ(present.acquire(dir.file("with/.lornfell.lock")), InstanceLock::Result::Acquired)
        << present.error();
    InstanceLock second;
    EXPECT_EQ(second.acquire(dir.file("with/.lornfell.lock")), InstanceLock::Result::HeldElsewhere);
}

TEST(InstanceLock, TheHolderPublishesATextThatTheNextHolderClears) {
    testsupport::TempDir dir;
    std::string path = dir.file(".lornfell.lock");
    EXPECT_EQ(InstanceLock::readPublished(path), "");
    {
        InstanceLock lock;
        ASSERT_EQ(lock.acquire(path), InstanceLock::Result::Acquired);
        ASSERT_TRUE(lock.publish("12345\n"));
        // Shorter than the text before it: written over that without cutting the file, it would
        // leave a stray "5" line behind "678".
        ASSERT_TRUE(lock.publish("678\n"));
        EXPECT_EQ(InstanceLock::readPublished(path), "678\n");
        InstanceLock second;
        EXPECT_EQ(second.acquire(path), InstanceLock::Result::HeldElsewhere);
        EXPECT_EQ(InstanceLock::readPublished(path), "678\n") << "a second one changes nothing";
    }
    // Left behind by a holder that is gone: not the next holder's text.
    InstanceLock next;
    ASSERT_EQ(next.acquire(path), InstanceLock::Result::Acquired);
    EXPECT_EQ(InstanceLock::readPublished(path), "");
    EXPECT_FALSE(InstanceLock().publish("x")) << "only a holder publishes";

    // A FIFO is read without waiting for a writer, and holds nothing.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(InstanceLock::readPublished(dir.file("fifo")), "");
}

}  // namespace
