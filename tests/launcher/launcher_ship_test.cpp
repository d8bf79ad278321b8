// The launcher folder a studio ships (the ship preset): what its executable
// asks of the player's machine, and a copy of the folder run with the build
// machine's third-party shared libraries hidden in a mount namespace of the
// test's own, from its first frame to the started game.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/X11Probe.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherBuild;
using launchertest::LauncherProcess;
using testsupport::NginxServer;
using testsupport::X11Probe;

namespace {

constexpr const char* kPackagePath = "vivizizov/1982/lorn_20230317.zip";

// A desktop's base libraries, which the shipped folder takes from the
// player's machine (the README's shipping section lists the same). The C++
// runtime is not among them: it is linked in.
const std::set<std::string> kBaseLibraries = {
    "ld-linux-x86-64.so.2", "libc.so.6",   "libm.so.6",       "libpthread.so.0", "libdl.so.2",
    "librt.so.1",           "libGL.so.1",  "libGLX.so.0",     "libOpenGL.so.0",  "libX11.so.6",
    "libX11-xcb.so.1",      "libxcb.so.1", "libXext.so.6",    "libXrandr.so.2",  "libXinerama.so.1",
    "libXcursor.so.1",      "libXi.so.6",  "libXrender.so.1", "libXfixes.so.3",  "libfontconfig.so.1",
    "libfreetype.so.6"};

// What the -dev packages put on the build machine and a player's machine
// need not have (libcurl alone would bring Kerberos, LDAP, GnuTLS ...).
const std::vector<std::string> kDevLibraries = {"libcurl.so.4",    "libglfw.so.3",        "libGLEW.so.2.2",
                                                "libminizip.so.1", "libtinyxml.so.2.6.2", "libtinyxml2.so.9",
                                                "libpugixml.so.1", "libxxhash.so.0",      "libwebp.so.7",
                                                "libjpeg.so.62",   "libcrypto.so.3",      "libssl.so.3"};

std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    pclose(pipe);
    return output;
}

// The values of the dynamic section's entries of one kind ("NEEDED",
// "RUNPATH", "RPATH"), from readelf's "(KIND) ...: [value]" lines.
std::vector<std::string> dynamicEntries(const std::string& readelf, const std::string& kind) {
    std::vector<std::string> values;
    std::istringstream lines(readelf);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(" + kind + ")") == std::string::npos) continue;
        const std::size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close > open)
            values.push_back(line.substr(open + 1, close - open - 1));
    }
    return values;
}

// Where the dynamic loader finds each library of kDevLibraries on this
// machine (ldconfig's cache), each path once.
std::vector<std::string> devLibraryPaths() {
    std::set<std::string> paths;
    std::istringstream lines(commandOutput("ldconfig -p"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" => ");
        if (arrow == std::string::npos) continue;
        std::string name = line.substr(0, line.find(' ', line.find_first_not_of(" \t")));
        name.erase(0, name.find_first_not_of(" \t"));
        for (const std::string& library : kDevLibraries)
            if (name == library) paths.insert(line.substr(arrow + 4));
    }
    return {paths.begin(), paths.end()};
}

bool contains(const std::vector<std::string>& paths, const std::string& name) {
    for (const std::string& path : paths)
        if (fs::path(path).filename() == name) return true;
    return false;
}

// A command prefix that runs the rest of its command line in a new mount
// namespace where every file of hidden reads as an empty one.
std::vector<std::string> hidingRunner(const std::vector<std::string>& hidden, const std::string& emptyFile) {
    std::string script = "set -e; for library in";
    for (const std::string& path : hidden) script += " '" + path + "'";
    script += "; do mount --bind '" + emptyFile + "' \"$library\"; done; exec \"$0\" \"$@\"";
    std::vector<std::string> runner = {"/usr/bin/unshare", "--mount"};
    if (geteuid() != 0) runner.push_back("--map-root-user");
    runner.insert(runner.end(), {"/bin/sh", "-c", script});
    return runner;
}

std::string quoted(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += " '" + word + "'";
    return line;
}

class ShippedLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        hidden_ = devLibraryPaths();
        // The machine that builds has the -dev packages (scripts/setup-deps.sh);
        // without them there would be nothing to hide and nothing shown.
        ASSERT_TRUE(contains(hidden_, "libcurl.so.4")) << "libcurl4 is not installed here";
        ASSERT_TRUE(contains(hidden_, "libglfw.so.3")) << "libglfw3 is not installed here";
        testsupport::writeFile(emptyFile_, "");
        build_ = LauncherBuild::native();
        build_.runner = hidingRunner(hidden_, emptyFile_);
    }

    testsupport::TempDir scratch_{"lornfell-ship"};
    std::string emptyFile_ = scratch_.file("empty");
    std::vector<std::string> hidden_;
    LauncherBuild build_;
};

TEST_F(ShippedLauncher, NeedsOnlyTheBaseLibrariesOrItsOwnLibFolder) {
    InstallFolder install("Shipped Launcher", build_);
    const std::string readelf = commandOutput("readelf -d '" + install.executable() + "' 2>&1");
    const std::vector<std::string> needed = dynamicEntries(readelf, "NEEDED");
    ASSERT_FALSE(needed.empty()) << readelf;
    EXPECT_EQ(dynamicEntries(readelf, "RUNPATH"), std::vector<std::string>{"$ORIGIN/lib"}) << readelf;
    EXPECT_TRUE(dynamicEntries(readelf, "RPATH").empty()) << readelf;

    // Resolved as on a player's machine: the copy's own lib/ and the base.
    const std::string ldd = commandOutput(quoted(build_.runner) + " ldd '" + install.executable() + "' 2>&1");
    EXPECT_EQ(ldd.find("not found"), std::string::npos) << ldd;
    for (const std::string& library : needed) {
        if (kBaseLibraries.count(library)) continue;
        const std::string resolved = library + " => " + install.folder() + "lib/" + library;
        EXPECT_NE(ldd.find(resolved), std::string::npos) << library << " is neither base nor in lib/:\n"
                                                         << ldd;
    }
    for (const std::string& library : kDevLibraries)
        EXPECT_EQ(ldd.find(library), std::string::npos) << library << " is loaded:\n" << ldd;

    // The static copies stay private: an exported FT_* or png_* function
    // would replace the desktop's own for Fontconfig's FreeType.
    const std::string exported =
        commandOutput("nm -D --defined-only '" + install.executable() + "' | grep ' T '");
    EXPECT_EQ(exported, "");
}

TEST_F(ShippedLauncher, RunsFromACopyWithTheDevLibrariesHiddenToAWindowAndTheGame) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(256 * 1024);
    NginxServer nginx;
    ASSERT_TRUE(nginx.running()) << nginx.error();
    InstallFolder install("Shipped Launcher", build_);

    // Nothing served yet: the window stays up, showing the failure, until
    // the package is there.
    LauncherProcess launcher(install, {},
                             {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(nginx.port())},
                              {"LORNFELL_PACKAGE_SHA256", package.sha256},
                              {"LORNFELL_RETRY_BASE_MS", "200"},
                              {"LORNFELL_REPORT_FIRST_FRAME", "1"}});
    ASSERT_TRUE(launcher.waitFor(
        [&] { return launcher.output().find("first frame presented at") != std::string::npos; }, 60s))
        << launcher.output();
    unsigned long window = 0;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (window = probe.findWindowByName("Lornfell", launcher.pid())) != 0; }, 30s))
        << launcher.output();

    // The background picture (many colours; a window that drew nothing has
    // one) and the bar's light track across its row.
    X11Probe::Capture picture;
    const bool drawn = testsupport::waitUntil(
        [&] {
            picture = probe.capture(window);
            if (picture.width != 1070u || picture.height != 569u) return false;
            std::set<uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
            return colours.size() > 500;
        },
        30s);
    ASSERT_TRUE(drawn) << launcher.output();
    unsigned track = 0;
    for (unsigned x = 100; x < 900; ++x) {
        const uint32_t p = picture.at(x, 569 - 50);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        track += r > 170 && g > 170 && b > 170 && std::abs(r - g) < 30 && std::abs(g - b) < 30;
    }
    EXPECT_GT(track, 700u) << "the bar's track is not drawn";

    // Download (libcurl), digest (libcrypto), extraction (minizip) and the
    // game started: every static library at work.
    nginx.serve(kPackagePath, package.bytes);
    ASSERT_EQ(launcher.wait(90s), 0) << launcher.output();
    EXPECT_FALSE(launchertest::recordedGameArguments(install).empty()) << launcher.output();
    EXPECT_TRUE(testsupport::fileExists(install.path("lorn/data/levels/level1.bin")));
}

}  // namespace
