// The Windows sample game: records the command line it was started with in
// arguments.txt beside itself, one argument per line as the system splits
// it, then the raw command line on a line of its own ("command line: ..."),
// all in UTF-8. Written under a temporary name and renamed, so a reader
// never sees half of it.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr,
                        nullptr);
    return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const wchar_t* commandLine = GetCommandLineW();
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    std::string text;
    for (int i = 0; arguments && i < count; ++i) text += utf8(arguments[i]) + "\n";
    text += "command line: " + utf8(commandLine) + "\n";
    LocalFree(arguments);

    wchar_t module[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
    std::wstring folder(module, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    const std::wstring part = folder + L"arguments.txt.part";
    const std::wstring done = folder + L"arguments.txt";
    HANDLE file =
        CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!wrote || written != text.size()) return 4;
    return MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
