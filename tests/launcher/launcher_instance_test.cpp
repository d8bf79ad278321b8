// The real launcher's log file, its standard output and its
// one-launcher-per-folder rule, also when the lock file, the log file or
// the reader of standard output is not what it should be.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"
#include "tests/support/X11Probe.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherProcess;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::waitUntil;
using testsupport::X11Probe;

namespace {

// Tests append the install folder to this prefix to demand the refusal for one exact folder, and
// search for the bare prefix to prove that no refusal was printed at all.
constexpr const char* kAnother = "Another launcher is running in ";

// No package host: the launcher shows the failure and stays open, idle.
std::map<std::string, std::string> idleSettings(const testsupport::TempDir& state) {
    // The launcher keeps its log below this state folder, at lornfell/launcher.log, which is where
    // logOf looks. Launchers given the same TempDir therefore share one log.
    return {{"LORNFELL_PACKAGE_HOST", ""}, {"XDG_STATE_HOME", state.path().string()}};
}

// Serves as the sign that start-up is over and the launcher now idles, so tests poll it before
// they take snapshots, send signals or start a second launcher.
bool showsFailure(const LauncherProcess& launcher) {
    return launcher.output().find("安装失败:1") != std::string::npos;
}

std::string logOf(const testsupport::TempDir& state) {
    std::string path = state.file("lornfell/launcher.log");
    // symlink_status does not follow links, and a missing path gives a status instead of an
    // exception. A FIFO, a link or an absent log thus reads as an empty string, and readFile never
    // opens a FIFO, which could block.
    return fs::is_regular_file(fs::symlink_status(path)) ? readFile(path) : std::string();
}

// The same for a launcher whose output goes elsewhere: its log file.
bool logShowsFailure(const testsupport::TempDir& state) {
    // Before the log exists logOf returns an empty string and this is false, so it can be polled
    // from the moment the process starts.
    return logOf(state).find("安装失败:1") != std::string::npos;
}

// Puts a game in place that is a shell script with nothing but its interpreter line: it runs, does
// nothing and ends with 0. The execute bit has to be set separately after the file is written.
void installGame(const InstallFolder& install) {
    fs::create_directories(install.path("lorn"));
    testsupport::writeFile(install.path("lorn/lorn.exe"), "#!/bin/sh\n");
    chmod(install.path("lorn/lorn.exe").c_str(), 0755);
}

// A pipe of one page (F_SETPIPE_SZ); full() fills it through a descriptor
// of its own, so the write end handed to the launcher stays blocking.
struct Pipe {
    Pipe() {
        // Close-on-exec keeps stray copies of the ends out of executed programs; a leaked read end
        // would keep the pipe from ever counting as readerless. If pipe2 fails both ends stay -1,
        // and fill then returns false.
        if (pipe2(ends, O_CLOEXEC) == 0) fcntl(ends[1], F_SETPIPE_SZ, 4096);
    }
    ~Pipe() {
        for (int end : ends)
            if (end >= 0) close(end);
    }
    bool fill() {
        // Opening the /proc entry makes a new open file description, so O_NONBLOCK applies to this
        // writer alone. A dup would share its flags with ends[1] and make the launcher's end
        // non-blocking too.
        std::string self = "/proc/self/fd/" + std::to_string(ends[1]);
        int writer = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) return false;
        const std::string block(512, 'f');
        // Blocks of 512 bytes go in whole or not at all. With a capacity of 4096 bytes, eight
        // writes succeed and the ninth fails with EAGAIN, leaving no room for even one more byte.
        while (write(writer, block.data(), block.size()) > 0) {
        }
        // errno is read before close, which may change it. Any error other than EAGAIN means the
        // pipe was not proven full, and the result is false.
        bool full = errno == EAGAIN;
        close(writer);
        return full;
    }
    void closeEnd(int which) {
        close(ends[which]);
        // The -1 stops the destructor from closing the number again, when it might already belong
        // to another descriptor.
        ends[which] = -1;
    }
    int ends[2] = {-1, -1};
};

// The launcher's window on the test display, 0 until it is there.
unsigned long windowOf(X11Probe& probe, const LauncherProcess& launcher) {
    unsigned long window = 0;
    // The result of waitUntil is not needed: the lambda stores each lookup in window, which is
    // still 0 after a timeout. Callers assert on that 0. The process id tells this launcher's
    // window from another with the same title.
    waitUntil([&] { return (window = probe.findWindowByName("Lornfell", launcher.pid())) != 0; }, 20s);
    return window;
}

// Every entry under the folder with its size and change time.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    // Keyed by path, so comparing two snapshots shows added and removed entries as well as changed
    // ones, whatever order the folder was walked in.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        // lstat describes a link itself, not its target. The change time is included because a
        // program can set the modification time back but not the change time, so a rewrite of
        // equal size still shows.
        lstat(entry.path().c_str(), &info);
        entries[entry.path().string()] =
            std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_nsec);
    }
    return entries;
}

TEST(LauncherLogFile, HoldsTheVersionAndFolderLineAndTheLauncherLinesWithTimeStamps) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    fs::create_directories(install.path("lorn"));
    testsupport::writeFile(install.path("lorn/lorn.exe"), "#!/bin/sh\n");
    chmod(install.path("lorn/lorn.exe").c_str(), 0755);

    LauncherProcess launcher(
        install, {"--source=FC"},
        {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:1"}, {"XDG_STATE_HOME", state.path().string()}});
    // The launcher has to be gone before the log is read, so that its last lines are in the file.
    ASSERT_EQ(launcher.wait(30s), 0) << launcher.output();

    std::string log = readFile(state.file("lornfell/launcher.log"));
    std::string first = log.substr(0, log.find('\n'));
    EXPECT_TRUE(
        std::regex_match(first, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z Lornfell launcher )"
                                           R"(\d+\.\d+\.\d+\.\d+ in .*)")))
        << first;
    // Skips the four characters of the separator, so what remains is the folder alone and must
    // equal it exactly, with nothing trailing.
    EXPECT_EQ(first.substr(first.find(" in ") + 4), install.folder());
    // The Z that ends the time stamp is part of the searched text, which proves the stamp stands
    // directly before the message.
    EXPECT_NE(log.find("Z openGameExe file exist:" + install.folder() + "/lorn/lorn.exe\n"),
              std::string::npos)
        << log;
    // Standard output keeps its lines as they were: no time stamps, no first line.
    std::string output = launcher.output();
    // The leading line break proves that the message starts its line, with no stamp in front.
    EXPECT_NE(output.find("\nopenGameExe file exist:"), std::string::npos) << output;
    EXPECT_EQ(output.find("Lornfell launcher "), std::string::npos) << output;
}

TEST(LauncherLogFile, AnUnusableStateFolderIsReportedOnceAndTheLauncherRunsOn) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    // A plain file where the state folder should be: no folder can be made
    // under it, whoever runs the test.
    testsupport::writeFile(state.file("home"), "");
    fs::create_directories(install.path("lorn"));
    testsupport::writeFile(install.path("lorn/lorn.exe"), "#!/bin/sh\n");
    chmod(install.path("lorn/lorn.exe").c_str(), 0755);

    LauncherProcess launcher(
        install, {"--source=FC"},
        {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:1"}, {"XDG_STATE_HOME", state.file("home")}});
    ASSERT_EQ(launcher.wait(30s), 0) << launcher.output();
    std::string output = launcher.output();
    std::size_t said = output.find("No log file");
    EXPECT_NE(said, std::string::npos) << output;
    // Searching from one past the first hit finds a second report if there is one. When the first
    // search failed, npos + 1 wraps to 0 and the whole output is searched again, which does no
    // harm as the check above has already failed.
    EXPECT_EQ(output.find("No log file", said + 1), std::string::npos) << output;
    EXPECT_NE(output.find("openGameExe file exist:"), std::string::npos) << output;
}

TEST(LauncherLogFile, AFifoAtTheLogPathHangsNothingAtStartOrSwappedInMidRun) {
    // At start: no reader, so a blocking open would wait before the window.
    {
        InstallFolder install;
        testsupport::TempDir state("lornfell-state");
        fs::create_directories(state.file("lornfell"));
        ASSERT_EQ(mkfifo(state.file("lornfell/launcher.log").c_str(), 0600), 0);
        installGame(install);
        LauncherProcess launcher(
            install, {"--source=FC"},
            {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:1"}, {"XDG_STATE_HOME", state.path().string()}});
        // The time limit turns a launcher stuck in open into a failed assertion instead of a test
        // that never ends.
        ASSERT_EQ(launcher.wait(30s), 0) << launcher.output();
        EXPECT_NE(launcher.output().find("No log file, logging to standard output only: " +
                                         state.file("lornfell/launcher.log") + " is a FIFO"),
                  std::string::npos)
            << launcher.output();
        EXPECT_NE(launcher.output().find("openGameExe file exist:"), std::string::npos) << launcher.output();
    }
    // Mid-run: the next line after the swap is the close's.
    {
        X11Probe probe;
        ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
        InstallFolder install;
        testsupport::TempDir state("lornfell-state");
        LauncherProcess launcher(install, {}, idleSettings(state));
        // The failure line must be in the log before the swap. That shows the log was a working
        // regular file and that start-up has no more lines to write.
        ASSERT_TRUE(launcher.waitFor([&] { return logShowsFailure(state); }, 20s)) << launcher.output();
        const unsigned long window = windowOf(probe, launcher);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(mkfifo(state.file("fifo").c_str(), 0600), 0);
        // The FIFO is made under another name and renamed over the log, which replaces it in one
        // step. With a delete followed by mkfifo there would be a moment without any file at the
        // path.
        fs::rename(state.file("fifo"), state.file("lornfell/launcher.log"));
        probe.sendDeleteWindow(window);
        ASSERT_EQ(launcher.wait(20s), 0) << launcher.output();
        EXPECT_NE(launcher.output().find("The log file stopped, logging to standard output only: " +
                                         state.file("lornfell/launcher.log") + " is a FIFO"),
                  std::string::npos)
            << launcher.output();
        // The line that met the FIFO must not be lost: it still has to reach standard output.
        EXPECT_NE(launcher.output().find("[HelloWorld::on_sure_to_exit_game]"), std::string::npos);
    }
}

TEST(LauncherStandardOutput, APipeNobodyReadsStopsNothingAndTheLogFileKeepsEveryLine) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(256 * 1024);
    // The package already lies in the install folder and its SHA-256 is passed in the settings
    // below, so the run can reach extraction without a working package host.
    testsupport::writeFile(install.path("lorn.zip"), package.bytes);
    Pipe pipe;
    // Filled before the launch, so the very first line already finds no room. The read end stays
    // open in the test, because without a reader writes would fail instead of waiting.
    ASSERT_TRUE(pipe.fill()) << "a full pipe: any blocking write to it would wait for ever";
    LauncherProcess launcher(install, {"--source=FC"},
                             {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:1"},
                              {"LORNFELL_PACKAGE_SHA256", package.sha256},
                              {"XDG_STATE_HOME", state.path().string()}},
                             pipe.ends[1]);
    pipe.closeEnd(1);
    // The whole job: extraction, shortcuts skipped, the game started.
    ASSERT_EQ(launcher.wait(60s), 0) << logOf(state);
    EXPECT_FALSE(launchertest::recordedGameArguments(install).empty());
    const std::string log = logOf(state);
    // One line each from the window, the finished extraction and the start of the game, so the log
    // is shown to cover the run from beginning to end.
    for (const char* line : {"Z GLView::centerWindow\n", "Z onSuccess...\n", "Z openGameExe file exist:"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("Z Standard output was not read in time: "), std::string::npos) << log;
}

TEST(LauncherStandardOutput, AReaderThatClosesEarlyEndsNothing) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    Pipe pipe;
    LauncherProcess launcher(install, {}, idleSettings(state), pipe.ends[1]);
    // Dropping the test's own write end matters for the read below: if the launcher died without
    // writing, read would return 0 at the end of the pipe instead of blocking.
    pipe.closeEnd(1);
    char first[64];
    // Waits for the first output, so the launcher is known to have written to a live reader before
    // that reader goes away.
    ASSERT_GT(read(pipe.ends[0], first, sizeof first), 0);
    pipe.closeEnd(0);
    ASSERT_TRUE(launcher.waitFor([&] { return logShowsFailure(state); }, 20s));
    const unsigned long window = windowOf(probe, launcher);
    ASSERT_NE(window, 0u);
    // The close logs: written to a pipe without a reader, which would end
    // the launcher by SIGPIPE (status 141).
    probe.sendDeleteWindow(window);
    // 141 would be 128 plus 13, the number of SIGPIPE; 0 shows that the ordinary close path ran to
    // its end.
    EXPECT_EQ(launcher.wait(20s), 0);
    EXPECT_NE(logOf(state).find("Z [HelloWorld::on_sure_to_exit_game]"), std::string::npos) << logOf(state);
}

TEST(LauncherSingleInstance, OfTwoStartedTogetherInOneFolderTheSecondExitsZeroAtOnce) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    LauncherProcess a(install, {}, idleSettings(state));
    LauncherProcess b(install, {}, idleSettings(state));
    // Whichever lost the race exits 0 quickly; the other keeps running.
    int statusA = -1, statusB = -1;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (statusA < 0 && statusB < 0 && std::chrono::steady_clock::now() < deadline) {
        statusA = a.wait(0ms);
        statusB = b.wait(0ms);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(statusA >= 0 || statusB >= 0) << a.output() << b.output();
    // The one that exited is taken as the second, whatever the start order. With statusA at -1 and
    // statusB at 0, b becomes second and a becomes first.
    LauncherProcess& second = statusA >= 0 ? a : b;
    LauncherProcess& first = statusA >= 0 ? b : a;
    EXPECT_EQ(second.wait(0ms), 0);
    EXPECT_NE(second.output().find(kAnother + install.folder()), std::string::npos) << second.output();
    // The winner must get through its whole start-up, not merely outlive the other.
    EXPECT_TRUE(first.waitFor([&] { return showsFailure(first); }, 20s)) << first.output();
    EXPECT_EQ(first.output().find(kAnother), std::string::npos);
    first.kill(SIGTERM);
    first.wait(10s);
}

TEST(LauncherSingleInstance, ASecondLauncherTouchesNoFileOfTheFolderAndLeavesItsLineInTheLog) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    LauncherProcess first(install, {}, idleSettings(state));
    // The first launcher has to be idle before the snapshot, or its own start-up writes would look
    // like changes made by the second.
    ASSERT_TRUE(first.waitFor([&] { return showsFailure(first); }, 20s)) << first.output();
    ASSERT_TRUE(fileExists(install.path(".lornfell.lock")));
    auto before = snapshot(install.folder());

    auto started = std::chrono::steady_clock::now();
    LauncherProcess second(install, {}, idleSettings(state));
    ASSERT_EQ(second.wait(10s), 0) << second.output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // The lock file is part of the snapshot too, so the second launcher may not even rewrite it.
    // The shared log lies in the state folder and does not disturb the comparison.
    EXPECT_EQ(snapshot(install.folder()), before);
    EXPECT_NE(second.output().find(kAnother + install.folder()), std::string::npos) << second.output();
    std::string log = readFile(state.file("lornfell/launcher.log"));
    EXPECT_NE(log.find("Z " + std::string(kAnother) + install.folder()), std::string::npos) << log;

    // The first one still runs; once it has gone the folder is free again.
    EXPECT_EQ(first.wait(0ms), -1);
    // SIGKILL cannot be caught, so the first launcher gets no chance to tidy up. The third one
    // starting normally shows that a lock file left behind does not by itself keep the folder
    // taken.
    first.kill(SIGKILL);
    // The process must really be gone before the third starts, or the third could still find the
    // folder in use.
    first.wait(10s);
    LauncherProcess third(install, {}, idleSettings(state));
    EXPECT_TRUE(third.waitFor([&] { return showsFailure(third); }, 20s)) << third.output();
    third.kill(SIGTERM);
    third.wait(10s);
}

TEST(LauncherSingleInstance, DifferentFoldersRunSideBySide) {
    InstallFolder one("One Launcher");
    InstallFolder two("Two Launcher");
    testsupport::TempDir state("lornfell-state");
    // Both share one state folder on purpose, so only the install folders differ and a rule tied
    // to the user or the log would be noticed.
    LauncherProcess a(one, {}, idleSettings(state));
    LauncherProcess b(two, {}, idleSettings(state));
    EXPECT_TRUE(a.waitFor([&] { return showsFailure(a); }, 20s)) << a.output();
    EXPECT_TRUE(b.waitFor([&] { return showsFailure(b); }, 20s)) << b.output();
    EXPECT_EQ(a.output().find(kAnother), std::string::npos);
    EXPECT_EQ(b.output().find(kAnother), std::string::npos);
    // Both write to the one log file.
    std::string log = readFile(state.file("lornfell/launcher.log"));
    EXPECT_NE(log.find(" in " + one.folder() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" in " + two.folder() + "\n"), std::string::npos) << log;
    a.kill(SIGTERM);
    b.kill(SIGTERM);
    a.wait(10s);
    b.wait(10s);
}

TEST(LauncherSingleInstance, ALockPathThatIsAnEmptyFolderOrALinkIsReplacedAndStillExcludesASecond) {
    // make prepares the odd lock path before the launch, and replaced is the phrase the launcher
    // must use for it, as in "was a folder; replaced it with a fresh lock file."
    struct Case {
        const char* name;
        std::function<void(const InstallFolder&, const testsupport::TempDir&)> make;
        const char* replaced;
    };
    const Case cases[] = {
        {"empty folder",
         [](const InstallFolder& install, const testsupport::TempDir&) {
             fs::create_directory(install.path(".lornfell.lock"));
         },
         "a folder"},
        {"link to a file outside",
         [](const InstallFolder& install, const testsupport::TempDir& outside) {
             testsupport::writeFile(outside.file("target"), "keep\n");
             fs::create_symlink(outside.file("target"), install.path(".lornfell.lock"));
         },
         "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so a lock file or log from one case cannot influence the next.
        InstallFolder install;
        testsupport::TempDir state("lornfell-state");
        testsupport::TempDir outside("lornfell-outside");
        c.make(install, outside);
        LauncherProcess first(install, {}, idleSettings(state));
        ASSERT_TRUE(first.waitFor([&] { return showsFailure(first); }, 20s)) << first.output();
        EXPECT_NE(first.output().find(install.folder() + ".lornfell.lock was " + c.replaced +
                                      "; replaced it with a fresh lock file."),
                  std::string::npos)
            << first.output();
        // symlink_status makes this strict: a link that still pointed to a regular file would not
        // pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(install.path(".lornfell.lock"))));
        // Only the link case creates the target, so the folder case skips this check.
        if (fileExists(outside.file("target"))) {
            EXPECT_EQ(readFile(outside.file("target")), "keep\n") << "a link's target is never touched";
        }

        // A second launch proves that the replacement lock is really held, not just created.
        LauncherProcess second(install, {}, idleSettings(state));
        ASSERT_EQ(second.wait(10s), 0) << second.output();
        EXPECT_NE(second.output().find(kAnother + install.folder()), std::string::npos) << second.output();
        first.kill(SIGTERM);
        first.wait(10s);
    }
}

TEST(LauncherSingleInstance, ALockPathThatCannotBeReplacedIsShownAndTheLauncherExitsTouchingNothing) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    fs::create_directory(install.path(".lornfell.lock"));
    // The file inside is what sets this apart from the empty folder case: the folder cannot be
    // removed without losing somebody's data.
    testsupport::writeFile(install.path(".lornfell.lock/notes.txt"), "mine\n");
    // With a game ready to run, the later check that openGameExe is absent means something: a
    // launcher that carried on would have had a game to start.
    installGame(install);
    auto before = snapshot(install.folder());
    LauncherProcess launcher(install, {}, idleSettings(state));
    // Status 1 marks a launcher that could not settle the question, unlike the 0 of one that found
    // another running.
    EXPECT_EQ(launcher.wait(20s), 1) << launcher.output();
    EXPECT_EQ(snapshot(install.folder()), before);
    const std::string output = launcher.output();
    EXPECT_NE(
        output.find("Lornfell: The launcher cannot make sure it is the only one running in its folder (" +
                    install.folder() + ".lornfell.lock is a folder that is not empty"),
        std::string::npos)
        << output;
    EXPECT_EQ(output.find("GLView::centerWindow"), std::string::npos) << "no window, no game";
    EXPECT_EQ(output.find("openGameExe"), std::string::npos) << output;
    // The reason has to reach the log as well as standard output.
    EXPECT_NE(logOf(state).find("is a folder that is not empty"), std::string::npos) << logOf(state);
}

TEST(LauncherSingleInstance, ASecondLaunchBringsTheFirstWindowBackFromMinimised) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    LauncherProcess first(install, {}, idleSettings(state));
    ASSERT_TRUE(first.waitFor([&] { return showsFailure(first); }, 20s)) << first.output();
    const unsigned long window = windowOf(probe, first);
    ASSERT_NE(window, 0u);
    // The window must be on screen before its geometry is read and the pointer is aimed at it.
    ASSERT_TRUE(waitUntil([&] { return probe.isViewable(window); }, 10s));

    // Minimised by its own button, as a player would: the launcher asks for
    // that on the same connection as, and so after, its own activation when
    // it was shown. (A minimise asked by another client can reach the
    // manager before that activation, which then restores the window.)
    // The button sits 25 points left of the close item: its centre 10 points
    // plus half the item's 40 / 2.1333 points in from the right edge, 5 plus
    // that half down from the top; 2.2292 pixels per point.
    constexpr double kScale = 2.2291667;
    // 40 / 2.1333 is 18.75 points, which at this scale makes about 41.8 pixels.
    const double itemSide = 40 / 2.1333333 * kScale;
    const X11Probe::Geometry geometry = probe.geometry(window);
    // Taking 1070 as the right edge, x is 1070 - 22.3 - 20.9 - 55.7, cut to 971, and y is 11.1 +
    // 20.9, cut to 32. Both are offsets from the window's position on the display.
    probe.movePointer(geometry.x + static_cast<int>(1070 - 10 * kScale - itemSide / 2 - 25 * kScale),
                      geometry.y + static_cast<int>(5 * kScale + itemSide / 2));
    probe.pressButton(1);
    probe.releaseButton(1);
    ASSERT_TRUE(waitUntil([&] { return !probe.isViewable(window); }, 10s)) << "minimised";
    // The manager names another active window (or none) once it has handled
    // the iconify, which may come after the unmap.
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() != window; }, 10s)) << "still active";

    LauncherProcess second(install, {}, idleSettings(state));
    ASSERT_EQ(second.wait(20s), 0) << second.output();
    EXPECT_NE(second.output().find(kAnother + install.folder()), std::string::npos) << second.output();
    // The number must be the id the probe found, which shows that the second launcher addressed
    // the first one's window and not some other.
    EXPECT_NE(second.output().find("Asked the running launcher's window " + std::to_string(window) +
                                   " to come forward."),
              std::string::npos)
        << second.output();
    // Both conditions are tested in the same poll: a window that is restored but left behind
    // another, or active but not shown, does not count.
    EXPECT_TRUE(waitUntil([&] { return probe.isViewable(window) && probe.activeWindow() == window; }, 10s))
        << "viewable " << probe.isViewable(window) << ", active window " << probe.activeWindow();
    first.kill(SIGTERM);
    first.wait(10s);
}

}  // namespace
