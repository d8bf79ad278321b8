// Win32: CreateProcessW with one command line. The program's path is quoted
// as it is (a path holds no quote); the other arguments are quoted by the
// rules the C runtime and CommandLineToArgvW split by, so the program sees
// exactly the vector it was given. When that vector ends with the launcher's
// own arguments, they are passed as the launcher's own command line
// (GetCommandLineW), untouched. Nothing is inherited; the program gets a
// console of its own and is never waited for.
#include <windows.h>

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/platform/ChildProcess.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileError.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/win32/WideText.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

// One argument as the splitting rules read it back: backslashes count only
// before a quote, where each one is doubled and the quote escaped.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            text.append(backslashes * 2 + 1, L'\\');
        } else {
            text.append(backslashes, L'\\');
        }
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    text += L'"';
    return text;
}

// Whether the arguments after the program are exactly the launcher's own,
// which then go as its own command line, quoting and all.
bool endsWithOwnArguments(const std::vector<std::string>& arguments) {
    const std::vector<std::string> own = processArguments();
    return !own.empty() && arguments.size() == own.size() + 1 &&
           std::equal(own.begin(), own.end(), arguments.begin() + 1);
}

}  // namespace

bool startDetachedProcess(const std::string& path, const std::vector<std::string>& arguments) {
    bool ok = false;
    const std::wstring program = windowsPath(path, &ok);
    if (!ok || program.empty()) {
        log("startDetachedProcess: cannot start %s: the path is not UTF-8", path.c_str());
        return false;
    }
    std::wstring commandLine = L"\"" + program + L"\"";
    if (endsWithOwnArguments(arguments)) {
        commandLine += L" ";
        commandLine += GetCommandLineW();
    } else {
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            const std::wstring argument = widen(arguments[i], &ok);
            if (!ok) {
                log("startDetachedProcess: cannot start %s: argument %u is not UTF-8", path.c_str(),
                    static_cast<unsigned>(i));
                return false;
            }
            commandLine += L" " + quoted(argument);
        }
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Out of the launcher's job where the job allows it, so that the game
    // outlives a launcher whose job ends with it.
    DWORD flags = CREATE_NEW_CONSOLE | CREATE_BREAKAWAY_FROM_JOB;
    BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr,
                                  nullptr, &startup, &process);
    if (!started && GetLastError() == ERROR_ACCESS_DENIED) {
        flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
        started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr,
                                 nullptr, &startup, &process);
    }
    if (!started) {
        const FileError error = FileError::fromSystem(static_cast<int>(GetLastError()));
        log("startDetachedProcess: cannot start %s: %s", path.c_str(), error.text().c_str());
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool ensureOwnerExecutable(const std::string& path) {
    // Windows runs any regular file it can read as a program: there is no
    // bit to give.
    FileStatus status;
    return FileStatus::ofPath(path, &status, true) && status.isFile();
}

}  // namespace engine
