#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/platform/ShortcutWriter.h"
#include "engine/platform/SpecialFolders.h"
#include "engine/platform/linux/DesktopEntry.h"
#include "engine/platform/linux/XdgUserDirs.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

TEST(DesktopEntry, ExecArgumentQuoting) {
    struct Case {
        const char* argument;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/g/lorn_launcher_zizez.exe", "\"/opt/g/lorn_launcher_zizez.exe\""},
        {"/opt/my games/游戏 Launcher/l.exe", "\"/opt/my games/游戏 Launcher/l.exe\""},
        // \" inside the quotes, and the key file doubles each backslash.
        {"/a\"b", "\"/a\\\\\"b\""},
        {"/a$HOME`x`", "\"/a\\\\$HOME\\\\`x\\\\`\""},
        // A literal backslash takes four in the file.
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/100%/x", "\"/100%%/x\""},
    };
    for (const Case& c : cases) {
        std::optional<std::string> exec = engine::desktopExecArgument(c.argument);
        ASSERT_TRUE(exec.has_value()) << c.argument;
        EXPECT_EQ(*exec, c.exec) << c.argument;
    }
    EXPECT_FALSE(engine::desktopExecArgument("/a\nb").has_value());
}

TEST(DesktopEntry, ShortcutFileIsAnExecutableApplicationEntryReplacingTheOldOne) {
    TempDir dir;
    std::string link = dir.file(engine::shortcutFileName("Lornfell"));
    EXPECT_EQ(engine::shortcutFileName("Lornfell"), "Lornfell.desktop");
    testsupport::writeFile(link, "old");
    engine::Shortcut shortcut{"/opt/g/lorn_launcher_zizez.exe", "Lornfell", "/opt/g/Resources/icon.png"};
    ASSERT_TRUE(engine::createShortcut(shortcut, link));
    EXPECT_EQ(testsupport::readFile(link),
              "[Desktop Entry]\nType=Application\nName=Lornfell\nExec=\"/opt/g/lorn_launcher_zizez.exe\"\n"
              "Icon=/opt/g/Resources/icon.png\nTerminal=false\nCategories=Game;\n");
    struct stat info;
    ASSERT_EQ(stat(link.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // Nothing but the shortcut is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    EXPECT_FALSE(engine::createShortcut(shortcut, dir.file("no/such/folder/x.desktop")));
}

TEST(SpecialFolders, UserDirsFileEntries) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "/home/u/Bureau"},
        {"XDG_DESKTOP_DIR=\"/srv/desk top\"\n", "/srv/desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", "/home/u/a\"b"},
        {"XDG_DESKTOP_DIR=\"relative\"\n", ""},
        {"XDG_DESKTOP_DIRX=\"/x\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::xdgUserDir(c.text, "XDG_DESKTOP_DIR", "/home/u"), c.expected) << c.text;
}

// Points HOME and the XDG variables into a temporary folder for one test.
class HomeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_DESKTOP_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    TempDir home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(HomeFolder, DesktopFolderComesFromEnvironmentThenUserDirsThenDefaultAndMustExist) {
    EXPECT_EQ(engine::desktopFolder(), "");  // ~/Desktop does not exist
    std::filesystem::create_directory(home_.path() / "Desktop");
    EXPECT_EQ(engine::desktopFolder(), home_.folder() + "Desktop/");

    std::filesystem::create_directories(home_.path() / ".config");
    std::filesystem::create_directory(home_.path() / "Schreibtisch");
    testsupport::writeFile(home_.file(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(engine::desktopFolder(), home_.folder() + "Schreibtisch/");

    setenv("XDG_DESKTOP_DIR", home_.file("Desktop").c_str(), 1);
    EXPECT_EQ(engine::desktopFolder(), home_.folder() + "Desktop/");
}

TEST_F(HomeFolder, ApplicationMenuFolderIsCreatedUnderTheDataHome) {
    EXPECT_EQ(engine::applicationMenuFolder(), home_.folder() + ".local/share/applications/");
    EXPECT_TRUE(std::filesystem::is_directory(home_.path() / ".local/share/applications"));
    setenv("XDG_DATA_HOME", home_.file("data").c_str(), 1);
    EXPECT_EQ(engine::applicationMenuFolder(), home_.folder() + "data/applications/");
}

}  // namespace
