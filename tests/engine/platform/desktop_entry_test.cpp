/*
 * Checks how shortcuts are written as desktop entry files and how the folders that hold them are
 * found. The text tests go from the quoting of one Exec argument to whole entries and then to
 * files on disk, where a refused text must leave no file. The folder tests run with HOME and the
 * XDG variables pointed into a temporary folder, because the lookups read the process environment.
 * They add one source after another and check which one wins.
 */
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
    // The expected text is what stands in the file, with C++ escaping on top: the eight
    // backslashes of the literal backslash case are four in the file.
    struct Case {
        const char* argument;
        const char* exec;
    };
    // Two layers apply in turn. For a dollar sign, quoting puts one backslash before it and the
    // key file doubles that one, giving two backslashes and the dollar. A percent sign is doubled
    // because Exec uses it to start field codes.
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
    // A line break would end the Exec line, so such a path gets no value instead of an escaped
    // one.
    EXPECT_FALSE(engine::desktopExecArgument("/a\nb").has_value());
}

// Entries are UTF-8: a path in another encoding, or broken UTF-8, gets none.
TEST(DesktopEntry, TextThatIsNotUtf8GetsNoEntry) {
    const char* refused[] = {
        "/opt/\xff/l.exe",          // never valid
        "/opt/\xe9t\xe9/l.exe",     // Latin-1
        "/opt/\xc0\xaf/l.exe",      // overlong '/'
        "/opt/\xed\xa0\x80/l.exe",  // surrogate
        "/opt/\xf4\x90\x80\x80",    // past U+10FFFF
        "/opt/\xe6\xb8",            // cut short at the end
    };
    // The bad text is tried as program, icon and name in turn, since one bad field must refuse the
    // whole entry.
    for (const char* path : refused) {
        EXPECT_FALSE(engine::desktopExecArgument(path).has_value()) << path;
        EXPECT_FALSE(engine::desktopEntryText({"/opt/g/l.exe", "Lornfell", path}).has_value()) << path;
        EXPECT_FALSE(engine::desktopEntryText({"/opt/g/l.exe", path, ""}).has_value()) << path;
    }
    // Well-formed four-byte and two-byte sequences pass, so the refusals above are not about
    // non-ASCII text as such.
    EXPECT_TRUE(engine::desktopExecArgument("/opt/\xf0\x9f\x8e\xae/\xc3\xa9/l.exe").has_value());

    TempDir dir;
    std::string link = dir.file("Lornfell.desktop");
    EXPECT_FALSE(engine::createShortcut({"/opt/\xe9t\xe9/l.exe", "Lornfell", ""}, link));
    // The folder stays empty: a refused shortcut leaves neither a partial nor a temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST(DesktopEntry, ShortcutFileIsAnExecutableApplicationEntryReplacingTheOldOne) {
    TempDir dir;
    std::string link = dir.file(engine::shortcutFileName("Lornfell"));
    EXPECT_EQ(engine::shortcutFileName("Lornfell"), "Lornfell.desktop");
    // An existing file must be replaced whole; leftovers of it would show in the exact comparison
    // below.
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

    // Missing parent folders are not created for a shortcut; the call fails.
    EXPECT_FALSE(engine::createShortcut(shortcut, dir.file("no/such/folder/x.desktop")));
}

TEST(SpecialFolders, UserDirsFileEntries) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // $HOME is replaced by the home folder passed in, and an escaped quote inside the value loses
    // its backslash. A relative value, a longer variable name that merely begins with the wanted
    // one, and an empty file give an empty result.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n",
         "/home/u/Bureau"},
        {"XDG_DESKTOP_DIR=\"/srv/desk top\"\n", "/srv/desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", "/home/u/a\"b"},
        {"XDG_DESKTOP_DIR=\"relative\"\n", ""},
        {"XDG_DESKTOP_DIRX=\"/x\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::xdgUserDir(c.text, "XDG_DESKTOP_DIR", "/home/u"), c.expected) << c.text;
}

// Points HOME and the XDG variables into a temporary folder for one test.
class HomeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_DESKTOP_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from an empty one, so that TearDown can
            // unset it again instead of setting it to nothing.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Destroyed after TearDown has run, so HOME no longer points here when the folder goes away.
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
    // The entry in user-dirs.dirs wins although the default Desktop folder still exists.
    EXPECT_EQ(engine::desktopFolder(), home_.folder() + "Schreibtisch/");

    setenv("XDG_DESKTOP_DIR", home_.file("Desktop").c_str(), 1);
    EXPECT_EQ(engine::desktopFolder(), home_.folder() + "Desktop/");

    // A relative value is ignored, even when it names a folder from here.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(home_.path());
    setenv("XDG_DESKTOP_DIR", "Desktop", 1);
    // The working folder belongs to the whole process, so the answer is stored and the old folder
    // restored before the check.
    const std::string fromRelative = engine::desktopFolder();
    std::filesystem::current_path(before);
    // The fallback is the next source, the user-dirs file, not the default folder.
    EXPECT_EQ(fromRelative, home_.folder() + "Schreibtisch/");
}

TEST_F(HomeFolder, ApplicationMenuFolderIsCreatedUnderTheDataHome) {
    // Nothing below the temporary home exists yet, so the call itself has to create the missing
    // levels.
    EXPECT_EQ(engine::applicationMenuFolder(), home_.folder() + ".local/share/applications/");
    EXPECT_TRUE(std::filesystem::is_directory(home_.path() / ".local/share/applications"));
    setenv("XDG_DATA_HOME", home_.file("data").c_str(), 1);
    EXPECT_EQ(engine::applicationMenuFolder(), home_.folder() + "data/applications/");
}

}  // namespace
