// A stand-in program for process tests: writes the command line it was
// started with, then its arguments as the system splits them, each followed
// by a NUL, in UTF-8, to the file named by the environment variable
// RECORD_COMMAND_LINE_OUT, then exits. A window-subsystem program, so that
// starting it opens no console.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(needed > 0 ? static_cast<std::size_t>(needed) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], needed, nullptr, nullptr);
    return bytes;  // the NUL included
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t out[1024];
    const DWORD length = GetEnvironmentVariableW(L"RECORD_COMMAND_LINE_OUT", out, 1024);
    if (length == 0 || length >= 1024) return 2;
    std::string record = utf8(GetCommandLineW());
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; arguments && i < count; ++i) record += utf8(arguments[i]);
    LocalFree(arguments);
    // Written under a temporary name and moved, so a reader never sees half.
    const std::wstring temporary = std::wstring(out) + L".part";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(temporary.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
