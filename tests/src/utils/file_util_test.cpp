/*
 * Checks the launcher's file helper against real files: paths, folder walks, deletion, padding,
 * disk space, image detection and the editing of one element's text in an XML file. The tests
 * share one helper object, while each fixture gives its test a temporary folder of its own. One
 * fixture also points the engine's writable path, which is shared by the process, at that folder
 * and resets it afterwards. The XML tests go beyond return values and compare the file's bytes and
 * the folder's entries, because a refused or failed save must leave both as they were.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileUtils.h"
#include "src/utils/IQNFileUtil.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

IQNFileUtil* util() {
    return IQNFileUtil::sharedFileUtil();
}

// Keeps the trailing slash, so "/opt/x/launcher" gives "/opt/x/" and a file name can be appended
// directly.
std::string executableFolder() {
    std::string exe = engine::executablePath();
    return exe.substr(0, exe.rfind('/') + 1);
}

TEST(FileUtil, ProgramFolderIsTheExecutablesFolder) {
    std::string folder = util()->programFolder();
    EXPECT_EQ(folder, executableFolder());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(util()->programFolder(), folder);
    EXPECT_EQ(util()->writablePath(), engine::FileUtils::instance()->getWritablePath());
}

// The name starts after the last slash, backslash or question mark, so a URL with a query yields
// the query. The extension runs from the last dot to the end of the path, even when that dot
// belongs to a folder: "dir.d/name" gives ".d/name".
TEST(FileUtil, NamesAndExtensions) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* extension;
    } cases[] = {
        {"http://host/pkg/file.zip?sig=1", "sig=1", ".zip?sig=1"},
        {"dir/file.zip", "file.zip", ".zip"},
        {"dir\\file.zip", "file.zip", ".zip"},
        {"archive.tar.GZ", "archive.tar.GZ", ".GZ"},
        {"noextension", "noextension", ""},
        {"dir.d/name", "name", ".d/name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util()->fileNameOf(c.path), c.fileName) << c.path;
        EXPECT_EQ(util()->extensionOf(c.path), c.extension) << c.path;
    }
}

// A tree with files of mixed case, a nested folder, an empty folder and a link
// to a folder outside the tree.
class FileUtilTree : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path().string() + "/tree";
        for (const char* folder : {"/b/c", "/a", "/b/empty"}) fs::create_directories(root_ + folder);
        for (const char* file : {"/a.png", "/B.Png", "/.png", "/x.jpg", "/b/c/d.PNG", "/a/e.png"}) {
            writeFile(root_ + file, "x");
        }
        fs::create_directories(tmp_.path() / "outside");
        writeFile(tmp_.file("outside/keep.png"), "keep");
        // The link leads to a folder holding a .png file, so a walk that followed it would show up
        // as an extra match or as a lost keep.png.
        fs::create_directory_symlink(tmp_.path() / "outside", root_ + "/link");
    }

    TempDir tmp_;
    std::string root_;
};

TEST_F(FileUtilTree, CollectFilesMatchesSuffixWithoutCaseInNameOrder) {
    std::vector<std::string> files;
    util()->collectFiles(root_, ".PNG", files);
    // Entries are ordered by byte value, so "B.Png" comes before "a", and the folder "a" is walked
    // before the file "a.png". The file named just ".png" is left out: a name must be longer than
    // the suffix to match. keep.png is absent because the link is not followed.
    EXPECT_EQ(files, (std::vector<std::string>{root_ + "/B.Png", root_ + "/a/e.png", root_ + "/a.png",
                                               root_ + "/b/c/d.PNG"}));

    // An empty suffix takes every entry that is not a real folder, links included.
    files.clear();
    util()->collectFiles(root_ + "/", "", files);
    // Six files and the link itself. The slash at the end of the root must not be doubled in the
    // results, which the path of the last entry confirms.
    EXPECT_EQ(files.size(), 7u);
    EXPECT_EQ(files.back(), root_ + "/x.jpg");
}

TEST_F(FileUtilTree, CollectDirectoriesListsEachFolderBeforeItsSubFolders) {
    std::vector<std::string> folders;
    util()->collectDirectories(root_, folders);
    // The root itself comes first and the link is not listed as a folder. With parents ahead of
    // their children, a caller can create the folders in this order.
    EXPECT_EQ(folders, (std::vector<std::string>{root_, root_ + "/a", root_ + "/b", root_ + "/b/c",
                                                 root_ + "/b/empty"}));
    folders.clear();
    util()->collectDirectories(root_ + "/missing", folders);
    EXPECT_TRUE(folders.empty());
}

// The link has to be removed as an entry, without descending into it; otherwise keep.png outside
// the tree would be lost.
TEST_F(FileUtilTree, RemoveTreeDeletesTheTreeButNotWhatALinkPointsTo) {
    EXPECT_TRUE(util()->removeTree(root_));
    EXPECT_FALSE(fs::exists(root_));
    EXPECT_EQ(readFile(tmp_.file("outside/keep.png")), "keep");
    // Always true, even with nothing to remove.
    EXPECT_TRUE(util()->removeTree(root_));
}

class FileUtilFolders : public ::testing::Test {
protected:
    // The writable path belongs to the shared FileUtils object and outlives the test, so TearDown
    // must reset it or later tests would resolve names in this test's folder.
    void SetUp() override { engine::FileUtils::instance()->setWritablePath(tmp_.folder()); }
    void TearDown() override { engine::FileUtils::instance()->setWritablePath(""); }
    TempDir tmp_;
};

TEST_F(FileUtilFolders, MakeDirectoryCreatesOneLevelRelativeToTheWritableFolder) {
    EXPECT_TRUE(util()->makeDirectory("saves"));
    EXPECT_TRUE(fs::is_directory(tmp_.file("saves")));
    EXPECT_TRUE(util()->makeDirectory("saves"));  // already there
    EXPECT_FALSE(util()->makeDirectory("a/b"));   // one level only
    EXPECT_TRUE(util()->makeDirectory(tmp_.file("存档")));
    EXPECT_TRUE(util()->isDirectory(tmp_.file("存档")));
}

TEST_F(FileUtilFolders, MakeDirectoriesCreatesEveryLevel) {
    std::string deep = tmp_.file("游戏 Launcher/x/y/");
    EXPECT_TRUE(util()->makeDirectories(deep));
    EXPECT_TRUE(util()->isDirectory(deep));
    EXPECT_TRUE(util()->makeDirectories(deep));

    writeFile(tmp_.file("file"), "x");
    // A regular file in the middle of the path cannot be turned into a folder, so the call has to
    // report failure.
    EXPECT_FALSE(util()->makeDirectories(tmp_.file("file/sub")));
    EXPECT_FALSE(util()->isDirectory(tmp_.file("file")));
}

TEST_F(FileUtilFolders, FileProbesAndDeletion) {
    std::string path = tmp_.file("data.bin");
    writeFile(path, "12345");
    EXPECT_TRUE(util()->hasFile(path));
    // An absolute path is used as it stands and is not looked up in the program folder.
    EXPECT_TRUE(util()->hasProgramFile(path));
    // Relative names are taken inside the program folder, where the test runs from.
    std::string self = engine::executablePath().substr(executableFolder().size());
    EXPECT_TRUE(util()->hasProgramFile(self));
    EXPECT_FALSE(util()->hasProgramFile("no-such-file"));

    EXPECT_EQ(util()->sizeOfFile(path), 5);
    std::string missing = tmp_.file("created.bin");
    EXPECT_EQ(util()->sizeOfFile(missing), 0);
    EXPECT_TRUE(fs::exists(missing));  // the probe creates it

    EXPECT_TRUE(util()->deleteProgramFile(path));
    // Deleting a file that is already gone counts as failure, unlike removeTree, which returns
    // true with nothing to remove.
    EXPECT_FALSE(util()->deleteProgramFile(path));
    EXPECT_FALSE(util()->hasFile(path));
}

// The file is brought to exactly the requested size and that size is returned: 3 bytes grown to 6
// gain three 0xFF bytes, and a smaller size cuts the end off. A missing file gives -1 and is not
// created, unlike with sizeOfFile.
TEST_F(FileUtilFolders, PadFile) {
    std::string path = tmp_.file("pad.bin");
    writeFile(path, "abc");
    EXPECT_EQ(util()->padFile(path, 6), 6);
    EXPECT_EQ(readFile(path), std::string("abc\xFF\xFF\xFF"));
    EXPECT_EQ(util()->padFile(path, 2), 2);
    EXPECT_EQ(readFile(path), "ab");
    EXPECT_EQ(util()->padFile(tmp_.file("missing"), 4), -1);
    EXPECT_FALSE(fs::exists(tmp_.file("missing")));
}

TEST_F(FileUtilFolders, FreeDiskSpaceIsWhatTheFileSystemReports) {
    struct statvfs info;
    ASSERT_EQ(statvfs(tmp_.path().c_str(), &info), 0);
    int64_t reported = util()->freeDiskSpace(tmp_.folder());
    int64_t expected = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    EXPECT_GT(reported, 0);
    // Other processes can write between the two readings, so they may differ by up to 64 MiB.
    EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(expected), 64.0 * 1024 * 1024);
    EXPECT_EQ(util()->freeDiskSpace(tmp_.file("missing/x")), -1);
}

TEST_F(FileUtilFolders, ImageTypes) {
    // The explicit lengths matter: the JPEG bytes contain a zero, at which a string built from the
    // bare literal would end. The results are 1 for PNG, 2 for JPEG and 0 for neither. cut.jpg has
    // a valid start but lacks the closing FF D9, and short.png shows that the extension alone is
    // not enough.
    struct Case {
        const char* name;
        std::string bytes;
        int type;
    } cases[] = {
        {"a.png", std::string("\x89PNG\r\n\x1a\n", 8), 1},
        {"b.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10\xFF\xD9", 8), 2},
        {"cut.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10", 6), 0},
        {"short.png", "PNG", 0},
        {"text.txt", "hello", 0},
    };
    for (const Case& c : cases) {
        writeFile(tmp_.file(c.name), c.bytes);
        EXPECT_EQ(util()->imageTypeOf(tmp_.file(c.name)), c.type) << c.name;
        EXPECT_EQ(util()->probePath(tmp_.file(c.name)), "");
    }
    EXPECT_EQ(util()->imageTypeOf(tmp_.file("missing.png")), 0);
}

// Collects engine log lines for the XML parse error check.
std::mutex logMutex;
// Global because the sink is a plain function and cannot carry state of its own. Access it with
// logMutex held.
std::string logged;
void captureLog(const char* text, std::size_t length) {
    std::lock_guard<std::mutex> lock(logMutex);
    logged.append(text, length);
}

class FileUtilXml : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = tmp_.file("settings.xml");
        writeFile(path_,
                  "<?xml version=\"1.0\"?>\n<config>\n  <channel>stable</channel>\n  <empty/>\n</config>\n");
    }
    TempDir tmp_;
    std::string path_;
};

TEST_F(FileUtilXml, ReadsTheTextOfAnElement) {
    // A present element gives its text; an empty element, an unknown or empty name and a missing
    // file all give an empty string, so a caller cannot tell these cases apart.
    EXPECT_EQ(util()->getNodeValueFromXml("channel", path_), "stable");
    EXPECT_EQ(util()->getNodeValueFromXml("empty", path_), "");
    EXPECT_EQ(util()->getNodeValueFromXml("missing", path_), "");
    EXPECT_EQ(util()->getNodeValueFromXml("", path_), "");
    EXPECT_EQ(util()->getNodeValueFromXml("channel", tmp_.file("missing.xml")), "");
}

TEST_F(FileUtilXml, ReplacesTheTextOfAnElement) {
    EXPECT_TRUE(util()->setNodeValueToXml("channel", "beta", path_));
    EXPECT_EQ(util()->getNodeValueFromXml("channel", path_), "beta");

    std::string before = readFile(path_);
    // False means that nothing was written, which covers an unchanged value as well as errors. The
    // byte comparison and the count of one folder entry below confirm that no refused call touched
    // the file or left another beside it.
    EXPECT_FALSE(util()->setNodeValueToXml("channel", "beta", path_));  // unchanged value
    EXPECT_FALSE(util()->setNodeValueToXml("empty", "x", path_));       // no text to replace
    EXPECT_FALSE(util()->setNodeValueToXml("missing", "x", path_));
    EXPECT_FALSE(util()->setNodeValueToXml("channel", "", path_));
    EXPECT_EQ(readFile(path_), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 1);
}

TEST_F(FileUtilXml, KeepsAByteOrderMark) {
    writeFile(path_, "\xEF\xBB\xBF<config><channel>stable</channel></config>");
    EXPECT_TRUE(util()->setNodeValueToXml("channel", "测试", path_));
    std::string saved = readFile(path_);
    EXPECT_EQ(saved.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(util()->getNodeValueFromXml("channel", path_), "测试");
}

TEST_F(FileUtilXml, MalformedDocumentIsLoggedAndLeftAlone) {
    writeFile(path_, "<config><channel>stable</config>");
    // The sink is installed for this one call and removed before the checks, so later log lines do
    // not reach captureLog.
    engine::setLogSink(&captureLog);
    bool replaced = util()->setNodeValueToXml("channel", "beta", path_);
    engine::setLogSink(nullptr);
    EXPECT_FALSE(replaced);
    std::lock_guard<std::mutex> lock(logMutex);
    // The message is matched literally, tabs and backslashes included, so rewording it in the
    // helper breaks this test.
    EXPECT_NE(logged.find("FILE: src\\utils\\IQNFileUtil\tLINE: 218\tPROCESS_ERROR(!doc.Error())\t"
                          "FUNCTION: IQNFileUtil::setNodeValueToXml\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(readFile(path_), "<config><channel>stable</config>");
}

// A save that cannot be completed must leave the old file whole. Needs the
// right to mount a tiny tmpfs; skipped without it.
TEST_F(FileUtilXml, FailedSaveKeepsTheOldFile) {
    std::string mountPoint = tmp_.file("tiny");
    ASSERT_TRUE(fs::create_directory(mountPoint));
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    std::string path = mountPoint + "/settings.xml";
    // Written before the filler, while there is still room for it.
    writeFile(path, "<config><channel>stable</channel></config>");
    // Fill the rest of the file system.
    std::string filler(64 * 1024, 'f');
    FILE* fill = fopen((mountPoint + "/filler").c_str(), "wb");
    if (fill) {
        // The filler is 64 KiB and the file system holds 16 KiB, so a short write is expected and
        // the result is not checked.
        fwrite(filler.data(), 1, filler.size(), fill);
        fclose(fill);
    }
    bool saved = util()->setNodeValueToXml("channel", std::string(8 * 1024, 'v'), path);
    // The file and the folder must be read before umount, since afterwards the path shows the bare
    // folder underneath. The checks wait until after it, so that the mount is already gone when
    // they report.
    std::string after = readFile(path);
    std::size_t entries = std::distance(fs::directory_iterator(mountPoint), fs::directory_iterator());
    umount(mountPoint.c_str());
    EXPECT_FALSE(saved);
    EXPECT_EQ(after, "<config><channel>stable</channel></config>");
    // The two entries are settings.xml and filler.
    EXPECT_EQ(entries, 2u);  // no temporary file left behind
}

}  // namespace
