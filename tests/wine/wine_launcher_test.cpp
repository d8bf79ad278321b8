// The Windows launcher, built by the cross compiler, doing its whole job under
// Wine on the test display: nginx on 127.0.0.1 serves a package whose game is
// a Windows program, shortcuts are read back through the shell, the window is
// captured from the X server and clicked through XTest, and a Windows client
// window receives the exit notification.
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherProcess.h"
#include "tests/launcher/UpdateSigning.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/MapWatch.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WinePrefix.h"
#include "tests/support/X11Probe.h"

// Last: Xlib's macros would otherwise clash with the test framework's names.
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherBuild;
using launchertest::LauncherProcess;
using testsupport::blue;
using testsupport::fileExists;
using testsupport::green;
using testsupport::NginxServer;
using testsupport::red;
using testsupport::WinePrefix;
using testsupport::X11Probe;

namespace {

constexpr const char* kPackagePath = "vivizizov/1982/lorn_20230317.zip";
// Window pixels per design point for the 1070 x 569 window.
constexpr double kScale = 2.2291667;
constexpr unsigned kBarRow = 569 - 50;
constexpr unsigned kBarFrom = 100;
constexpr unsigned kBarTo = 900;

// The Windows build's folder, given by the build (LORNFELL_WINDOWS_BUILD_DIR).
std::string windowsBuild() {
    const char* dir = std::getenv("LORNFELL_WINDOWS_BUILD_DIR");
    return dir ? std::string(dir) + "/" : std::string();
}

std::string testProgram(const std::string& name) {
    return windowsBuild() + "test-programs/" + name;
}

LauncherBuild windowsLauncher() {
    WinePrefix& wine = WinePrefix::shared();
    return {windowsBuild() + "launcher", {WinePrefix::loader()}, wine.environment()};
}

std::map<std::string, std::string> settingsFor(const NginxServer& nginx, const std::string& sha256) {
    return {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(nginx.port())},
            {"LORNFELL_PACKAGE_SHA256", sha256}};
}

// "<where>.<field>" -> value, from the shortcut reader's lines.
std::map<std::string, std::string> readShortcuts() {
    int status = -1;
    const std::string text = WinePrefix::shared().run({testProgram("shortcut_reader.exe")}, &status);
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return fields;
}

// Where a C: path of the prefix lies on this machine.
std::string prefixPath(const std::string& windowsPath) {
    std::string path = WinePrefix::shared().environment().at("WINEPREFIX") + "/drive_c";
    for (char c : windowsPath.substr(2)) path += c == '\\' ? '/' : c;
    return path;
}

void removeShortcuts() {
    for (const auto& [field, value] : readShortcuts())
        if (field.size() > 5 && field.compare(field.size() - 5, 5, ".path") == 0)
            fs::remove(prefixPath(value));
}

unsigned filledPixels(const X11Probe::Capture& capture) {
    unsigned count = 0;
    for (unsigned x = kBarFrom; x < kBarTo; ++x)
        count += green(capture.at(x, kBarRow)) > red(capture.at(x, kBarRow)) + 40;
    return count;
}

unsigned firstFilled(const X11Probe::Capture& capture) {
    for (unsigned x = kBarFrom; x < kBarTo; ++x)
        if (green(capture.at(x, kBarRow)) > red(capture.at(x, kBarRow)) + 40) return x;
    return capture.width;
}

bool statusTextShows(const X11Probe::Capture& capture) {
    for (unsigned y = 530; y < 552; ++y)
        for (unsigned x = 420; x < 650; ++x) {
            const uint32_t p = capture.at(x, y);
            if (red(p) < 90 && green(p) < 90 && blue(p) < 90) return true;
        }
    return false;
}

X11Probe::Capture captureWithMoreFill(X11Probe& probe, unsigned long window, unsigned filled) {
    X11Probe::Capture picture;
    const bool grown = testsupport::waitUntil(
        [&] {
            picture = probe.capture(window);
            return picture.width == 1070u && picture.height == 569u && filledPixels(picture) > filled;
        },
        60s);
    return grown ? picture : X11Probe::Capture{};
}

class WineLauncher : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (windowsBuild().empty()) return;
        package_ = new launchertest::SamplePackage(
            launchertest::makeSamplePackage(256 * 1024, testProgram("sample_game.exe")));
    }
    static void TearDownTestSuite() {
        delete package_;
        package_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(windowsBuild().empty()) << "LORNFELL_WINDOWS_BUILD_DIR names no Windows build";
        ASSERT_TRUE(WinePrefix::shared().ready()) << WinePrefix::shared().error();
        removeShortcuts();
    }
    static launchertest::SamplePackage* package_;
};
launchertest::SamplePackage* WineLauncher::package_ = nullptr;

TEST_F(WineLauncher, AFreshInstallInAFolderWithChineseCharactersEndsWithShortcutsAndTheGameStarted) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    InstallFolder install("游戏 Launcher", windowsLauncher());
    const std::vector<std::string> args = {"--winid=0", "--token=t o\"k", "--source=s"};

    LauncherProcess launcher(install, args, settingsFor(nginx, package_->sha256));
    ASSERT_EQ(launcher.wait(120s), 0) << launcher.output();

    // The headers-only request, then the body; the archive verified,
    // extracted and gone.
    const auto entries = nginx.accessEntries();
    ASSERT_EQ(entries.size(), 2u) << nginx.accessLog();
    EXPECT_EQ(entries[0].method, "HEAD");
    EXPECT_EQ(entries[1].method, "GET");
    EXPECT_FALSE(fileExists(install.path("lorn.zip")));
    EXPECT_FALSE(fileExists(install.path("lorn.zip.tmp")));
    EXPECT_TRUE(fileExists(install.path("lorn/data/levels/level1.bin")));
    EXPECT_NE(launcher.output().find("onSuccess..."), std::string::npos) << launcher.output();

    // The game got its quoted path, then the launcher's own command line.
    const std::vector<std::string> recorded = launchertest::recordedGameArguments(install);
    const std::string folder = WinePrefix::windowsPath(install.folder());
    ASSERT_GE(recorded.size(), 5u) << launcher.output();
    // The launcher's folder (ending in a separator) and "/lorn/lorn.exe",
    // handed to the system in its own separators.
    EXPECT_EQ(recorded[0], folder + "\\lorn\\lorn.exe");
    EXPECT_NE(recorded[1].find("lorn_launcher_zizez.exe"), std::string::npos) << recorded[1];
    EXPECT_EQ(std::vector<std::string>(recorded.begin() + 2, recorded.begin() + 5), args);

    // Both shortcuts, as the shell reads them: the working folder is kept in
    // UTF-16. Wine 8 keeps the target's path only in the ANSI code page (the
    // C locale's here, where Chinese becomes '?'), so the whole target is
    // checked in an ASCII folder (the next test) and here its file name.
    const auto shortcuts = readShortcuts();
    for (const std::string where : {"desktop", "programs"}) {
        ASSERT_EQ(shortcuts.count(where + ".missing"), 0u) << where;
        EXPECT_EQ(shortcuts.count(where + ".folder") ? shortcuts.at(where + ".folder") : "",
                  WinePrefix::windowsPath(install.folder().substr(0, install.folder().size() - 1)))
            << where;
        const std::string target = shortcuts.count(where + ".target") ? shortcuts.at(where + ".target") : "";
        EXPECT_EQ(target.substr(target.rfind('\\') + 1), "lorn_launcher_zizez.exe") << where;
    }
}

TEST_F(WineLauncher, KilledMidwayItResumesWithARangeRequest) {
    NginxServer nginx(NginxServer::Options{"256k"});
    ASSERT_TRUE(nginx.running()) << nginx.error();
    const launchertest::SamplePackage big =
        launchertest::makeSamplePackage(2 * 1024 * 1024, testProgram("sample_game.exe"));
    nginx.serve(kPackagePath, big.bytes);
    InstallFolder install("Lornfell Launcher", windowsLauncher());
    const std::string partial = install.path("lorn.zip.tmp");
    {
        LauncherProcess first(install, {}, settingsFor(nginx, big.sha256));
        ASSERT_TRUE(
            first.waitFor([&] { return fileExists(partial) && fs::file_size(partial) > 300 * 1024; }, 60s))
            << first.output();
        first.kill(SIGKILL);
        first.wait(10s);
    }
    ASSERT_TRUE(fileExists(partial));
    ASSERT_LT(fs::file_size(partial), big.bytes.size());

    LauncherProcess second(install, {}, settingsFor(nginx, big.sha256));
    ASSERT_EQ(second.wait(120s), 0) << second.output();
    bool resumed = false;
    for (const auto& entry : nginx.accessEntries())
        resumed =
            resumed || (entry.method == "GET" && entry.range.rfind("bytes=", 0) == 0 && entry.status == 206);
    EXPECT_TRUE(resumed) << nginx.accessLog();
    EXPECT_FALSE(launchertest::recordedGameArguments(install).empty());
    const auto shortcuts = readShortcuts();
    for (const std::string where : {"desktop", "programs"}) {
        EXPECT_EQ(shortcuts.count(where + ".target") ? shortcuts.at(where + ".target") : "",
                  WinePrefix::windowsPath(install.executable()))
            << where;
    }
}

TEST_F(WineLauncher, TheWindowFillsItsBarFromTheLeftAndTheCloseButtonNotifiesTheClientWindow) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    const launchertest::SamplePackage package =
        launchertest::makeSamplePackage(1024 * 1024, testProgram("sample_game.exe"));
    NginxServer::Options options;
    options.limitRate = "12k";  // over a minute: never done before the click
    NginxServer nginx(options);
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package.bytes);

    // The client window, a Windows program of its own, says its handle.
    testsupport::TempDir exchange("lornfell-client");
    const std::string handleFile = exchange.file("handle.txt");
    const std::string reportFile = exchange.file("report.txt");
    WinePrefix::Program client(WinePrefix::shared(),
                               {testProgram("copydata_client.exe"), WinePrefix::windowsPath(handleFile),
                                WinePrefix::windowsPath(reportFile)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return fileExists(handleFile); }, 60s)) << client.output();
    std::string handle = testsupport::readFile(handleFile);
    while (!handle.empty() && (handle.back() == '\n' || handle.back() == '\r')) handle.pop_back();

    InstallFolder install("Lornfell Launcher", windowsLauncher());
    LauncherProcess launcher(install, {"--winid=" + handle}, settingsFor(nginx, package.sha256));
    unsigned long window = 0;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return (window = probe.findWindowByName("Lornfell")) != 0; }, 60s))
        << launcher.output();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const X11Probe::Geometry g = probe.geometry(window);
            return probe.isViewable(window) && g.width == 1070u && g.height == 569u;
        },
        60s))
        << launcher.output();
    const X11Probe::Geometry geometry = probe.geometry(window);

    // The scene as a person sees it: the bar filling from a fixed left end,
    // the status line's text under it.
    const X11Probe::Capture first = captureWithMoreFill(probe, window, 0);
    ASSERT_EQ(first.width, 1070u) << launcher.output();
    const X11Probe::Capture second = captureWithMoreFill(probe, window, filledPixels(first));
    ASSERT_EQ(second.width, 1070u) << "the bar grows\n" << launcher.output();
    EXPECT_EQ(firstFilled(first), firstFilled(second));
    EXPECT_LT(firstFilled(first), 200u);
    EXPECT_TRUE(statusTextShows(second));

    // The close item: its right edge 10 points in from the right, its top 5
    // points below the top; its picture is 40 pixels of 2.1333 per point.
    const double itemSide = 40 / 2.1333333 * kScale;
    probe.movePointer(geometry.x + static_cast<int>(1070 - 10 * kScale - itemSide / 2),
                      geometry.y + static_cast<int>(5 * kScale + itemSide / 2));
    probe.pressButton(1);
    probe.releaseButton(1);
    EXPECT_EQ(launcher.wait(30s), 0) << launcher.output();
    EXPECT_NE(launcher.output().find("[HelloWorld::on_sure_to_exit_game]"), std::string::npos)
        << launcher.output();

    // WM_COPYDATA with data word 1 and the 528-byte payload reached the client.
    ASSERT_EQ(client.wait(30s), 0) << client.output();
    const std::string report = testsupport::readFile(reportFile);
    EXPECT_EQ(report.rfind("data=1 bytes=528 ", 0), 0u) << report;
}

// A Windows desktop set to 200 % (the user's LogPixels in this test's own
// prefix): the window is drawn twice as large, or as large as the screen
// holds, centred, from the 2x pictures, and its close button is where the
// scaled layout draws it.
TEST_F(WineLauncher, OnADesktopScaledTo200PercentTheWindowGrowsAndIsDrawnFromThe2xPictures) {
    int status = -1;
    WinePrefix::shared().run({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                              "REG_DWORD", "/d", "192", "/f"},
                             &status);
    ASSERT_EQ(status, 0) << "setting the desktop's scale";
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    const X11Probe::Geometry screen = probe.geometry(DefaultRootWindow(probe.display()));
    const double zoom = std::max(1.0, std::min({2.0, screen.width / 1070.0, screen.height / 569.0}));
    const unsigned width = static_cast<unsigned>(1070 * static_cast<float>(zoom));
    const unsigned height = static_cast<unsigned>(569 * static_cast<float>(zoom));

    testsupport::MapWatch watch("Lornfell");
    ASSERT_TRUE(watch.connected());
    NginxServer::Options options;
    options.limitRate = "12k";  // over a minute: never done before the click
    NginxServer nginx(options);
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    InstallFolder install("Lornfell Launcher", windowsLauncher());
    // The 2x gift drawn black: it shows only where the larger set is used.
    ASSERT_TRUE(launchertest::writeBlankPicture(install.path("Resources/2x/gift.png"), 112, 112));
    LauncherProcess launcher(install, {}, settingsFor(nginx, package_->sha256));
    const auto shown = watch.waitForFirstMap(90s);
    ASSERT_TRUE(shown) << launcher.output();
    EXPECT_EQ(shown->geometry.width, width);
    EXPECT_EQ(shown->geometry.height, height);
    EXPECT_EQ(shown->geometry.x, static_cast<int>(screen.width - width) / 2);
    EXPECT_EQ(shown->geometry.y, static_cast<int>(screen.height - height) / 2);
    EXPECT_NE(launcher.output().find("AppDelegate: content scale 2.00: window " + std::to_string(width) +
                                     "x" + std::to_string(height) + ", pictures 2x"),
              std::string::npos)
        << launcher.output();

    // The gift's middle, one point above the bar's centre row (50 unscaled
    // pixels above the bottom edge).
    const double pixelsPerPoint = kScale * zoom;
    const unsigned giftX =
        static_cast<unsigned>((240 + 380 / 2.1333333 - 2.5 + 28 / 2.1333333) * pixelsPerPoint);
    const unsigned giftY = static_cast<unsigned>(height - 50 * zoom - pixelsPerPoint);
    X11Probe::Capture picture;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            picture = probe.capture(shown->window);
            return picture.width == width && picture.at(giftX, giftY) == 0u;
        },
        60s))
        << "the 2x gift\n"
        << launcher.output();

    const double itemSide = 40 / 2.1333333 * pixelsPerPoint;
    probe.movePointer(shown->geometry.x + static_cast<int>(width - 10 * pixelsPerPoint - itemSide / 2),
                      shown->geometry.y + static_cast<int>(5 * pixelsPerPoint + itemSide / 2));
    probe.pressButton(1);
    probe.releaseButton(1);
    EXPECT_EQ(launcher.wait(30s), 0) << launcher.output();
    EXPECT_NE(launcher.output().find("[HelloWorld::on_sure_to_exit_game]"), std::string::npos)
        << launcher.output();
}

// A game installed on a read-only medium (the folder bind-mounted onto itself
// and remounted read-only) starts: the launcher cannot make its lock file
// there and needs none. (The game cannot record beside itself there; that it
// was started is what the launcher says.)
// The Windows launcher with an update key: version 1 installed, version 2
// signed and published; version 2 replaces it, the save stays, the record
// says 2.
TEST_F(WineLauncher, ASignedUpdateReplacesTheInstalledVersionAndKeepsTheSave) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package_->bytes);
    InstallFolder install("Lornfell Launcher", windowsLauncher());
    {
        LauncherProcess first(install, {}, settingsFor(nginx, package_->sha256));
        ASSERT_EQ(first.wait(120s), 0) << first.output();
    }
    fs::create_directories(install.path("lorn/saves"));
    testsupport::writeFile(install.path("lorn/saves/slot1.sav"), "level 7\n");
    fs::remove(install.path("lorn/arguments.txt"));

    testsupport::TempDir keys("lornfell-keys");
    const launchertest::SigningKey key(keys, "studio");
    const launchertest::SamplePackage v2 =
        launchertest::makeSamplePackage(512 * 1024, testProgram("sample_game.exe"));
    const std::string path = "vivizizov/1982/lorn_v2.zip";
    nginx.serve(path, v2.bytes);
    const std::string manifest = launchertest::manifestText(2, path, v2, std::time(nullptr) + 86400);
    nginx.serve("vivizizov/1982/lorn_update.txt", manifest);
    nginx.serve("vivizizov/1982/lorn_update.txt.sig", key.sign(manifest));

    std::map<std::string, std::string> settings = settingsFor(nginx, package_->sha256);
    settings["LORNFELL_UPDATE_KEY"] = key.publicHex();
    LauncherProcess launcher(install, {}, settings);
    ASSERT_EQ(launcher.wait(120s), 0) << launcher.output();
    EXPECT_EQ(fs::file_size(install.path("lorn/data/levels/level1.bin")), 512u * 1024) << launcher.output();
    EXPECT_EQ(testsupport::readFile(install.path("lorn/saves/slot1.sav")), "level 7\n");
    EXPECT_NE(testsupport::readFile(install.path(".lornfell-installed")).find("version 2\n"),
              std::string::npos);
    EXPECT_FALSE(launchertest::recordedGameArguments(install).empty()) << launcher.output();
}

TEST_F(WineLauncher, AnInstalledGameOnAReadOnlyMediumStillStarts) {
    InstallFolder install("Lornfell Launcher", windowsLauncher());
    fs::create_directories(install.path("lorn"));
    fs::copy_file(testProgram("sample_game.exe"), install.path("lorn/lorn.exe"));
    const std::string folder = install.folder().substr(0, install.folder().size() - 1);
    struct Unmount {
        bool bound;
        std::string folder;
        ~Unmount() {
            if (bound) ::umount2(folder.c_str(), MNT_DETACH);
        }
    } unmount{::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0, folder};
    if (!unmount.bound ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "making a read-only medium needs the right to mount (root)";

    LauncherProcess launcher(install, {"--source=FC"}, {{"LORNFELL_PACKAGE_HOST", ""}});
    ASSERT_EQ(launcher.wait(120s), 0) << launcher.output();
    EXPECT_NE(launcher.output().find("runs without its lock"), std::string::npos) << launcher.output();
    EXPECT_NE(launcher.output().find("openGameExe file exist:"), std::string::npos) << launcher.output();
    EXPECT_EQ(launcher.output().find("cannot start"), std::string::npos) << launcher.output();
}

TEST_F(WineLauncher, ASecondLauncherInTheSameFolderStepsAsideAtOnce) {
    InstallFolder install("Lornfell Launcher", windowsLauncher());
    const std::map<std::string, std::string> idle = {{"LORNFELL_PACKAGE_HOST", ""}};
    LauncherProcess first(install, {}, idle);
    ASSERT_TRUE(first.waitFor([&] { return first.output().find("安装失败:1") != std::string::npos; }, 60s))
        << first.output();
    LauncherProcess second(install, {}, idle);
    EXPECT_EQ(second.wait(60s), 0) << second.output();
    EXPECT_NE(second.output().find("Another launcher is running in "), std::string::npos) << second.output();
    EXPECT_EQ(first.wait(0ms), -1) << "the first one runs on";
}

}  // namespace