// Starting a program, shell-link shortcuts and the known folders on
// Windows, through the real calls.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/platform/ChildProcess.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FolderHandle.h"
#include "engine/platform/ShortcutWriter.h"
#include "engine/platform/SpecialFolders.h"
#include "tests/engine/platform/win32/Win32TestFolder.h"

namespace {

using testsupport::Win32TestFolder;

// The recorder is built beside the test program.
std::string recorderPath() {
    // The slash itself is kept: "C:/out/test.exe" gives "C:/out/" plus the recorder's name. This
    // relies on executablePath using forward slashes.
    const std::string self = engine::executablePath();
    return self.substr(0, self.rfind('/') + 1) + "record_command_line.exe";
}

// The recorder writes its record asynchronously; wait for it (bounded).
std::vector<std::string> waitForRecord(const std::string& path) {
    // At most 3000 waits of 10 ms, so about 30 seconds before giving up.
    for (int i = 0; i < 3000 && !testsupport::existsAt(path); ++i) Sleep(10);
    const std::string bytes = testsupport::readWholeFile(path);
    std::vector<std::string> items;
    // Items end with a zero byte, so "a\0\0b\0" gives "a", "" and "b". Empty items are kept
    // because an empty argument is one of the cases tested; bytes after the last zero are ignored.
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) break;
        items.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// A copy of the recorder where a game would be: spaces and Chinese in the
// folder's name.
std::string placeGame(const Win32TestFolder& temp) {
    const std::string folder = temp.path() + "/My Games/游戏 lorn";
    // CreateDirectoryW makes one level at a time, so the parent comes first. EXPECT is used
    // because ASSERT cannot return from a function that gives back a value.
    EXPECT_TRUE(CreateDirectoryW(engine::windowsPath(temp.path() + "/My Games").c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryW(engine::windowsPath(folder).c_str(), nullptr));
    const std::string game = folder + "/lorn.exe";
    EXPECT_TRUE(
        CopyFileW(engine::windowsPath(recorderPath()).c_str(), engine::windowsPath(game).c_str(), TRUE));
    return game;
}

TEST(ChildProcessWin32, TheProgramSeesExactlyTheArgumentsGiven) {
    Win32TestFolder temp;
    const std::string game = placeGame(temp);
    const std::string out = temp.file("record.bin");
    // The child inherits this process's environment, so the variable must be set before the start.
    // It is cleared after the record is read, so later children do not inherit it.
    SetEnvironmentVariableW(L"RECORD_COMMAND_LINE_OUT", engine::windowsPath(out).c_str());
    // Chosen for the quoting rules of a Windows command line: spaces, inner quotes, an empty
    // argument, a trailing backslash that could swallow a closing quote, backslashes right before
    // a quote, and text outside ASCII.
    const std::vector<std::string> arguments = {game,
                                                "C:/Program Files/Lornfell/lorn_launcher_zizez.exe",
                                                "--winid=66",
                                                "--token=a b \"c\"",
                                                "",
                                                "--source=s\\",
                                                "back\\\\\"slash",
                                                "中文 参数"};
    ASSERT_TRUE(engine::ensureOwnerExecutable(game));
    ASSERT_TRUE(engine::startDetachedProcess(game, arguments));
    std::vector<std::string> record = waitForRecord(out);
    SetEnvironmentVariableW(L"RECORD_COMMAND_LINE_OUT", nullptr);

    // Item 0 is the raw command line and the parsed arguments follow, so eight arguments give nine
    // items and argument i sits at i + 1.
    ASSERT_EQ(record.size(), arguments.size() + 1);
    // The program part is the path quoted as it is, in the system's form.
    std::string program = game;
    std::replace(program.begin(), program.end(), '/', '\\');
    // The two extra characters are the quotes around the path. What follows is left to the
    // comparison of parsed arguments.
    EXPECT_EQ(record[0].substr(0, program.size() + 2), "\"" + program + "\"");
    EXPECT_EQ(record[1], program);
    // Starts at 1 because argument 0, the program, arrives with backslashes and was compared
    // above.
    for (std::size_t i = 1; i < arguments.size(); ++i) EXPECT_EQ(record[i + 1], arguments[i]) << i;
}

TEST(ChildProcessWin32, TheLaunchersOwnArgumentsGoAsItsOwnCommandLine) {
    Win32TestFolder temp;
    const std::string game = placeGame(temp);
    const std::string out = temp.file("record.bin");
    SetEnvironmentVariableW(L"RECORD_COMMAND_LINE_OUT", engine::windowsPath(out).c_str());
    std::vector<std::string> arguments = {game};
    // The arguments are passed on as this process received them, so the raw text can be compared
    // below, not just the parsed items.
    for (const std::string& own : engine::processArguments()) arguments.push_back(own);
    ASSERT_TRUE(engine::startDetachedProcess(game, arguments));
    std::vector<std::string> record = waitForRecord(out);
    SetEnvironmentVariableW(L"RECORD_COMMAND_LINE_OUT", nullptr);

    std::string program = game;
    std::replace(program.begin(), program.end(), '/', '\\');
    // A length of -1 makes the count include the ending zero: "a.exe" needs 6. That zero is
    // written into the string and popped afterwards.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, nullptr, 0, nullptr, nullptr);
    std::string own(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, &own[0], needed, nullptr, nullptr);
    own.pop_back();
    ASSERT_FALSE(record.empty());
    // This process's whole command line, its own program name included, must follow the quoted
    // path character for character, with its original quoting and spacing.
    EXPECT_EQ(record[0], "\"" + program + "\" " + own);
}

TEST(ChildProcessWin32, AMissingProgramIsReportedNotStarted) {
    Win32TestFolder temp;
    const std::string missing = temp.file("lorn.exe");
    // The failure must come back from the call itself, so a caller can report it without waiting
    // for a child.
    EXPECT_FALSE(engine::startDetachedProcess(missing, {missing}));
    EXPECT_FALSE(engine::ensureOwnerExecutable(missing));
}

// The link as the shell reads it back: its target and working folder.
struct LinkContents {
    // Stays empty when the link cannot be read, so the comparison with the expected path fails.
    // Both fields use forward slashes.
    std::string target;
    std::string folder;
};

// COM must already be initialised on the calling thread.
LinkContents readLink(const std::string& path) {
    LinkContents contents;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t text[MAX_PATH * 2] = {};
    // The steps depend on each other in order: create the link object, ask it for its file
    // interface, load the file. The first failure skips the rest and leaves the contents empty.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(engine::windowsPath(path).c_str(), STGM_READ))) {
        // The item list is what the shell starts; the plain path beside it
        // is kept in the ANSI code page by some systems.
        PIDLIST_ABSOLUTE items = nullptr;
        if (SUCCEEDED(link->GetIDList(&items)) && items && SHGetPathFromIDListW(items, text))
            contents.target = engine::enginePath(text);
        // The shell allocates the item list and the caller frees it; a null list is fine here.
        CoTaskMemFree(items);
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2)))
            contents.folder = engine::enginePath(text);
    }
    // Both pointers start as null, so whatever was obtained before a failure is released and
    // nothing else.
    if (file) file->Release();
    if (link) link->Release();
    return contents;
}

TEST(ShortcutWin32, WrittenThenReplacedAndReadBackThroughTheShell) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    Win32TestFolder temp;
    const std::string game = placeGame(temp);
    const std::string link = temp.path() + "/My Games/" + engine::shortcutFileName("Lornfell");
    EXPECT_EQ(engine::shortcutFileName("Lornfell"), "Lornfell.lnk");

    // The first link points at the recorder, so a second write that left the old file alone would
    // show up as the wrong target.
    ASSERT_TRUE(engine::createShortcut({recorderPath(), "Lornfell", ""}, link));
    ASSERT_TRUE(engine::createShortcut({game, "Lornfell", game}, link));
    const LinkContents contents = readLink(link);
    EXPECT_EQ(contents.target, game);
    // No working folder was passed in; it must be derived from the target as the folder that holds
    // the game.
    EXPECT_EQ(contents.folder, game.substr(0, game.rfind('/')));
    // Only the link is left: the temporary it was written as went.
    std::vector<std::string> names;
    ASSERT_TRUE(engine::FolderHandle::open(temp.path() + "/My Games").list(&names));
    // The two names are the game's folder "游戏 lorn" and the link.
    EXPECT_EQ(names.size(), 2u);
    // Comes last, after readLink has released its interfaces.
    CoUninitialize();
}

TEST(SpecialFoldersWin32, TheKnownFoldersAreThereAndEndWithASlash) {
    for (const std::string& folder :
         {engine::desktopFolder(), engine::applicationMenuFolder(), engine::userStateFolder()}) {
        // Checked before back(), which needs a character. The closing slash lets callers append a
        // file name directly.
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '/');
        EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;
        EXPECT_TRUE(testsupport::existsAt(folder)) << folder;
    }
}

}  // namespace
