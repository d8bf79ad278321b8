/*
 * Exercises the process-wide file service against real files: path lookup, reading and writing,
 * folders, property lists and zip members. A lookup combines a search path, the folder part of the
 * name, a resolution directory and the file name, and remembers the answer. Because lists,
 * dictionary, writable path and caches live in one shared instance, the fixture resets them after
 * each test and gives each test its own temporary folder. The writable path tests also change
 * environment variables and therefore save and restore them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/Executable.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::Data;
using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

std::string executableFolder() {
    std::string exe = engine::executablePath();
    // The slash is kept, so names can be appended directly. Without a slash, npos + 1 wraps to 0
    // and the result is empty.
    return exe.substr(0, exe.rfind('/') + 1);
}

// The service is process-wide: every test leaves it as it found it.
class FileUtilsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // An empty list still leaves the default root in effect, which is the state the initial
        // test expects.
        files_->setSearchPaths({});
        files_->setResolutionOrder({""});
        files_->setLookupDictionary({});
        files_->setWritablePath("");
        // Cleared explicitly, because setting a list equal to the stored one keeps the cached
        // answers.
        files_->clearPathCaches();
    }

    FileUtils* files_ = FileUtils::instance();
    TempDir tmp_;
};

TEST_F(FileUtilsTest, InitialStateSearchesTheResourcesFolderBesideTheExecutable) {
    ASSERT_NE(files_, nullptr);
    EXPECT_EQ(files_, FileUtils::instance());
    EXPECT_EQ(FileUtils::programDirectory(), executableFolder());
    // The default root is listed even though no search path was set.
    EXPECT_EQ(files_->getSearchPaths(), std::vector<std::string>{executableFolder() + "Resources/"});
    EXPECT_EQ(files_->getResolutionOrder(), std::vector<std::string>{""});
    EXPECT_EQ(files_->toOpenablePath("/x/游戏 Launcher/a.png"), "/x/游戏 Launcher/a.png");
}

TEST_F(FileUtilsTest, AbsolutePathsAndExtensions) {
    // A leading slash decides; a drive letter does not make a path absolute here.
    for (auto [path, absolute] : std::vector<std::pair<std::string, bool>>{
             {"/x", true}, {"//server/share", true}, {"x/y", false}, {"", false}, {"C:/x", false}}) {
        EXPECT_EQ(files_->isAbsolutePath(path), absolute) << path;
    }
    // The extension runs from the last dot of the whole string, in lower case. The folder part is
    // not cut off first, so dir.old/file yields .old/file, and a.TAR.Gz yields just .gz.
    for (auto [path, extension] :
         std::vector<std::pair<std::string, std::string>>{{"dir.old/File.PNG", ".png"},
                                                          {"dir.old/file", ".old/file"},
                                                          {"file", ""},
                                                          {"a.TAR.Gz", ".gz"}}) {
        EXPECT_EQ(files_->getFileExtension(path), extension) << path;
    }
}

TEST_F(FileUtilsTest, SearchPathListsKeepTheDefaultRoot) {
    std::string root = executableFolder() + "Resources/";
    // Relative entries are placed under the default root and get a closing slash. The root is
    // appended unless the list already names it: the last case stays at two entries, while an
    // empty entry becomes the root and the appended one follows it, giving it twice. The raw list
    // is returned exactly as set.
    struct Case {
        std::vector<std::string> raw;
        std::vector<std::string> effective;
    } cases[] = {
        {{}, {root}},
        {{""}, {root, root}},
        {{"/abs", "rel/"}, {"/abs/", root + "rel/", root}},
        {{root, "/abs/"}, {root, "/abs/"}},
    };
    for (const Case& c : cases) {
        files_->setSearchPaths(c.raw);
        EXPECT_EQ(files_->getSearchPaths(), c.effective);
        EXPECT_EQ(files_->getRawSearchPaths(), c.raw);
    }
    files_->setResolutionOrder({"hd", "sd/"});
    // Directories get a closing slash, and the empty entry, meaning no resolution directory, is
    // added when the list lacks it.
    EXPECT_EQ(files_->getResolutionOrder(), (std::vector<std::string>{"hd/", "sd/", ""}));
    files_->addResolutionDirectory("first", true);
    files_->addResolutionDirectory("last/");
    // The flag puts an entry at the front; without it the entry goes to the very end, even behind
    // the empty one.
    EXPECT_EQ(files_->getResolutionOrder(), (std::vector<std::string>{"first/", "hd/", "sd/", "", "last/"}));
}

TEST_F(FileUtilsTest, ResolutionTriesSearchPathsOutsideResolutionDirectories) {
    std::string s1 = tmp_.folder() + "s1/", s2 = tmp_.folder() + "s2/";
    fs::create_directories(s1 + "R1");
    fs::create_directories(s2 + "R1");
    files_->setSearchPaths({s1, s2});
    files_->setResolutionOrder({"R1", ""});
    EXPECT_EQ(files_->resolvePath("x.png"), "");

    // Each new file is an earlier probe than the previous answer.
    for (const std::string& path : {s2 + "x.png", s2 + "R1/x.png", s1 + "x.png", s1 + "R1/x.png"}) {
        writeFile(path, "x");
        files_->clearPathCaches();
        EXPECT_EQ(files_->resolvePath("x.png"), path);
        EXPECT_TRUE(files_->fileExists("x.png"));
    }

    // Answers are cached until the lists change.
    fs::remove(s1 + "R1/x.png");
    // The file is gone, yet the cached path still comes back: a cached answer is not checked
    // against the disk.
    EXPECT_EQ(files_->resolvePath("x.png"), s1 + "R1/x.png");
    files_->setResolutionOrder({"R1/", ""});  // the list as stored: caches survive
    EXPECT_EQ(files_->resolvePath("x.png"), s1 + "R1/x.png");
    files_->addResolutionDirectory("R0", true);  // leaves the caches alone
    EXPECT_EQ(files_->resolvePath("x.png"), s1 + "R1/x.png");
    files_->setResolutionOrder({"R2"});
    EXPECT_EQ(files_->getResolutionOrder(), (std::vector<std::string>{"R2/", ""}));
    // The changed list drops the caches. R1 and R0 are no longer in it and s1/R2/x.png does not
    // exist, so the plain file in s1 is found.
    EXPECT_EQ(files_->resolvePath("x.png"), s1 + "x.png");

    // The folder part of a name goes before the resolution directory.
    fs::create_directories(s2 + "a/R2");
    writeFile(s2 + "a/R2/b.png", "b");
    // The name splits into a/ and b.png, and R2/ goes between them.
    EXPECT_EQ(files_->resolvePath("a/b.png"), s2 + "a/R2/b.png");

    EXPECT_EQ(files_->resolvePath(""), "");
    // An absolute path is returned as it is, so a result that is not empty does not prove that the
    // file exists.
    EXPECT_EQ(files_->resolvePath("/not/probed.png"), "/not/probed.png");
    // Folder lookup goes through the search paths too and returns the match with a closing slash.
    EXPECT_EQ(files_->resolveDirectoryPath("a"), s2 + "a/");
    EXPECT_TRUE(files_->directoryExists("a"));
    EXPECT_FALSE(files_->directoryExists("nothing"));
}

TEST_F(FileUtilsTest, LookupDictionaryRenamesRequestedFiles) {
    files_->setSearchPaths({tmp_.folder()});
    writeFile(tmp_.file("new.png"), "n");
    ValueMap names{{"old.png", Value("new.png")}};
    // The renames sit under the filenames key, next to a metadata map holding the version.
    ValueMap dictionary{{"metadata", Value(ValueMap{{"version", Value(1)}})}, {"filenames", Value(names)}};
    ASSERT_TRUE(files_->writeValueMapFile(dictionary, tmp_.file("lookup.plist")));

    // The dictionary file is itself found through the search path set above.
    files_->loadLookupDictionary("lookup.plist");
    EXPECT_EQ(files_->lookupFilename("old.png"), "new.png");
    EXPECT_EQ(files_->resolvePath("old.png"), tmp_.file("new.png"));
    // The renamed file goes into the folder of the second argument: ui/ plus new.png. No such file
    // exists in this test, so the result is composed without probing. A second argument without a
    // folder adds nothing.
    EXPECT_EQ(files_->resolveRelativeTo("old.png", "ui/menu.plist"), "ui/new.png");
    EXPECT_EQ(files_->resolveRelativeTo("x.png", "menu.plist"), "x.png");
}

TEST_F(FileUtilsTest, ReadingReportsItsStatus) {
    files_->setSearchPaths({tmp_.folder()});
    writeFile(tmp_.file("empty.txt"), "");
    // The explicit length keeps the zero byte, which a plain C string would end at; reading must
    // not stop there either.
    writeFile(tmp_.file("text.txt"), std::string("a\0b", 3));
    fs::create_directory(tmp_.file("folder"));
    struct Case {
        std::string name;
        FileUtils::Status status;
        std::string bytes;
    } cases[] = {
        {"", FileUtils::Status::NoSuchFile, ""},
        {"missing.txt", FileUtils::Status::NoSuchFile, ""},
        {tmp_.file("missing.txt"), FileUtils::Status::ReadFailed, ""},
        {tmp_.file("folder"), FileUtils::Status::NotAFile, ""},
        {"empty.txt", FileUtils::Status::Ok, ""},
        {"text.txt", FileUtils::Status::Ok, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        std::string text;
        // The adapter fills the string it points to, so the string must outlive it.
        engine::ResizableBufferAdapter<std::string> buffer(&text);
        EXPECT_EQ(files_->readContents(c.name, &buffer), c.status) << c.name;
        EXPECT_EQ(text, c.bytes) << c.name;
    }
    EXPECT_EQ(files_->readTextFile("text.txt"), std::string("a\0b", 3));
    Data data = files_->readDataFile(tmp_.file("text.txt"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize()),
              std::string("a\0b", 3));
    // An empty file reads with status Ok but gives null data, so isNull alone does not tell that a
    // read failed.
    EXPECT_TRUE(files_->readDataFile("empty.txt").isNull());
}

TEST_F(FileUtilsTest, WritingFailsWhenTheBytesCannotBeStored) {
    std::string path = tmp_.file("游戏 Launcher.txt");
    EXPECT_TRUE(files_->writeTextFile("hello", path));
    EXPECT_EQ(readFile(path), "hello");
    Data data;
    // Five bytes leave out the terminating zero, which must not reach the file.
    data.copy(reinterpret_cast<const uint8_t*>("bytes"), 5);
    EXPECT_TRUE(files_->writeDataFile(data, path));
    EXPECT_EQ(readFile(path), "bytes");
    // Empty text is a successful write that cuts the old content down to nothing.
    EXPECT_TRUE(files_->writeTextFile("", path));
    EXPECT_EQ(readFile(path), "");

    // Writing does not create missing folders; createDirectory has to come first.
    EXPECT_FALSE(files_->writeTextFile("x", tmp_.file("missing/x.txt")));
    // A device that is always full: the loss shows on write or on close.
    EXPECT_FALSE(files_->writeTextFile("full", "/dev/full"));
    EXPECT_FALSE(files_->writeDataFile(data, "/dev/full"));
}

TEST_F(FileUtilsTest, CreateDirectoryMakesMissingParents) {
    std::string deep = tmp_.folder() + "游戏 Launcher/a/b/";
    EXPECT_TRUE(files_->createDirectory(deep));
    EXPECT_TRUE(files_->directoryExists(deep));
    // A folder that already exists counts as success, so callers need not check beforehand.
    EXPECT_TRUE(files_->createDirectory(deep));
    EXPECT_TRUE(files_->createDirectory(tmp_.folder() + "no/trailing/slash"));
    EXPECT_TRUE(fs::is_directory(tmp_.file("no/trailing/slash")));

    writeFile(tmp_.file("file"), "x");
    EXPECT_TRUE(files_->createDirectory(tmp_.file("file")));  // exists, whatever it is
    // A regular file stands where a parent folder is needed, so nothing can be created below it.
    EXPECT_FALSE(files_->createDirectory(tmp_.file("file/sub/")));
}

TEST_F(FileUtilsTest, RemoveDirectoryDeletesTheTreeButNotWhatALinkPointsTo) {
    std::string root = tmp_.folder() + "tree";
    fs::create_directories(root + "/a/b");
    writeFile(root + "/a/b/c.txt", "c");
    writeFile(root + "/top.txt", "t");
    fs::create_directory(tmp_.file("outside"));
    writeFile(tmp_.file("outside/keep.txt"), "keep");
    // A deletion that followed this link would take keep.txt with it; the link itself has to go,
    // its target has to stay.
    fs::create_directory_symlink(tmp_.path() / "outside", root + "/a/link");

    EXPECT_TRUE(files_->removeDirectory(root));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(readFile(tmp_.file("outside/keep.txt")), "keep");
    // Nothing is left to remove, and unlike a repeated createDirectory this is reported as a
    // failure.
    EXPECT_FALSE(files_->removeDirectory(root));
}

TEST_F(FileUtilsTest, RemoveRenameAndSize) {
    std::string a = tmp_.file("a.zip.tmp"), b = tmp_.file("a.zip");
    writeFile(a, "new archive");
    writeFile(b, "old");
    EXPECT_TRUE(files_->renameFile(a, b));  // replaces the old file
    EXPECT_EQ(readFile(b), "new archive");
    EXPECT_FALSE(fs::exists(a));
    // The source no longer exists. The failed call must leave the target alone, as the 11 bytes of
    // "new archive" below show.
    EXPECT_FALSE(files_->renameFile(a, b));
    EXPECT_EQ(files_->fileSize(b), 11);

    // The folder comes first, with its closing slash, and both names are relative to it.
    EXPECT_TRUE(files_->renameFileIn(tmp_.folder(), "a.zip", "b.zip"));
    EXPECT_EQ(readFile(tmp_.file("b.zip")), "new archive");

    EXPECT_TRUE(files_->removeFile(tmp_.file("b.zip")));
    EXPECT_FALSE(files_->removeFile(tmp_.file("b.zip")));
    // A missing file has size 0, the same as an empty one, so the size cannot serve as a test for
    // existence.
    EXPECT_EQ(files_->fileSize(tmp_.file("b.zip")), 0);

    // Sizes beyond 4 GiB (a sparse file costs no disk).
    std::string large = tmp_.file("large.bin");
    writeFile(large, "");
    ASSERT_EQ(truncate(large.c_str(), (5ll << 30) + 3), 0);
    // The size is 5368709123 bytes; cut to 32 bits it would read 1073741827.
    EXPECT_EQ(files_->fileSize(large), (5ll << 30) + 3);
}

TEST_F(FileUtilsTest, ListingsAreSortedFoldersFirstInTheirOwnLevel) {
    std::string root = tmp_.folder();
    fs::create_directories(root + "a/sub");
    writeFile(root + "a/x.txt", "x");
    writeFile(root + "b.txt", "b");
    EXPECT_EQ(files_->listFiles(root), (std::vector<std::string>{root + "a/", root + "b.txt"}));
    std::vector<std::string> all;
    files_->listFilesRecursively(tmp_.path().string(), &all);
    // Each folder is followed directly by its own contents before the next entry of its level, and
    // folder names end in a slash.
    EXPECT_EQ(all,
              (std::vector<std::string>{root + "a/", root + "a/sub/", root + "a/x.txt", root + "b.txt"}));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(files_->listFiles(root + "missing/").empty());
}

// Saves the two variables that decide the writable path, since the test overwrites them for the
// whole process.
class WritablePathTest : public FileUtilsTest {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // The override hides the base version, which must still run to reset the shared service,
        // including the writable path set by the test.
        FileUtilsTest::TearDown();
    }

    static std::string baseName() {
        std::string exe = engine::executablePath();
        std::string name = exe.substr(exe.rfind('/') + 1);
        // Cuts the last dot and what follows: game.exe becomes game, and a name without a dot
        // stays whole.
        return name.substr(0, name.rfind('.') == std::string::npos ? name.size() : name.rfind('.'));
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(WritablePathTest, FollowsTheDataHomeAndFallsBackToTheProgramFolder) {
    setenv("XDG_DATA_HOME", (tmp_.folder() + "data").c_str(), 1);
    std::string expected = tmp_.folder() + "data/" + baseName() + "/";
    // The folder is named after the program and is created by the call, not by the test.
    EXPECT_EQ(files_->getWritablePath(), expected);
    EXPECT_TRUE(fs::is_directory(expected));

    // A relative data home does not count: the home folder's default is used.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", (tmp_.folder() + "home").c_str(), 1);
    // The changed environment takes effect at once, without clearing any cache.
    EXPECT_EQ(files_->getWritablePath(), tmp_.folder() + "home/.local/share/" + baseName() + "/");

    // A folder that cannot be made (its parent is a file) falls back.
    writeFile(tmp_.file("blocked"), "x");
    setenv("XDG_DATA_HOME", tmp_.file("blocked").c_str(), 1);
    EXPECT_EQ(files_->getWritablePath(), executableFolder());

    // An override is returned exactly as given: no slash is added, and the environment no longer
    // matters.
    files_->setWritablePath("/override/no-slash");
    EXPECT_EQ(files_->getWritablePath(), "/override/no-slash");
}

TEST_F(FileUtilsTest, PropertyListsRoundTrip) {
    // One value of each kind, plus nested containers, so that a type lost in the file breaks the
    // equality below.
    ValueMap map{{"name", Value("lorn")},
                 {"count", Value(3)},
                 {"ratio", Value(1.5)},
                 {"on", Value(true)},
                 {"off", Value(false)},
                 {"list", Value(ValueVector{Value(1), Value("two"), Value(ValueMap{{"k", Value("v")}})})}};
    std::string path = tmp_.file("values.plist");
    ASSERT_TRUE(files_->writeValueMapFile(map, path));
    std::string text = readFile(path);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<plist version=\"1.0\">"), std::string::npos);
    EXPECT_NE(text.find("<!DOCTYPE plist"), std::string::npos);
    EXPECT_EQ(files_->readValueMap(path), map);

    // The empty inner list must come back as a list and not disappear.
    ValueVector vector{Value("a"), Value(2), Value(ValueVector{})};
    ASSERT_TRUE(files_->writeValueVectorFile(vector, path));
    EXPECT_EQ(files_->readValueVector(path), vector);

    // The 13 bytes are the whole text, which ends before its elements are closed; malformed input
    // gives an empty map.
    EXPECT_TRUE(files_->parseValueMap("<plist><dict>", 13).empty());
    EXPECT_FALSE(files_->writeToFile(map, tmp_.file("missing/values.plist")));
}

TEST_F(FileUtilsTest, ReadZipEntryGivesOneMemberWhole) {
    std::string archive = tmp_.file("pack.zip");
    // Needs python3 on the path. The member repeats six characters 1000 times, so its 6000 bytes
    // are stored compressed and have to be inflated to compare equal.
    std::string command = "python3 -c \"import zipfile; z = zipfile.ZipFile('" + archive +
                          "', 'w', zipfile.ZIP_DEFLATED); z.writestr('dir/a.txt', 'alpha ' * 1000); "
                          "z.writestr('empty', ''); z.close()\"";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // Starts at a value that no member here has, so a size left unwritten would be noticed.
    std::size_t size = 99;
    unsigned char* block = files_->readZipEntry(archive, "dir/a.txt", &size);
    ASSERT_NE(block, nullptr);
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "alpha ";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), expected);
    // The block belongs to the caller and is released with free, not delete.
    free(block);

    block = files_->readZipEntry(archive, "empty", &size);
    // An empty member still gives a block, which sets it apart from a missing one, where the
    // pointer is null.
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(size, 0u);
    free(block);

    // Set again because the empty member left 0 behind, which would hide a size that is not reset
    // on failure.
    size = 99;
    EXPECT_EQ(files_->readZipEntry(archive, "missing", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(files_->readZipEntry(tmp_.file("none.zip"), "dir/a.txt", &size), nullptr);
}

}  // namespace
