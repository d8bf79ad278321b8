// A client window for the launcher's exit notification: writes its window
// handle in decimal to the file named by the first argument, then waits (at
// most two minutes) for WM_COPYDATA and writes what came to the file named
// by the second: "data=<word> bytes=<count> payload=<hex>" and the sender's
// handle. Both files are written under a temporary name and renamed.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::wstring reportPath;

bool writeWhole(const std::wstring& path, const std::string& text) {
    const std::wstring part = path + L".part";
    HANDLE file =
        CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return wrote && written == text.size() &&
           MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::string text =
            "data=" + std::to_string(data->dwData) + " bytes=" + std::to_string(data->cbData) +
            " sender=" + std::to_string(reinterpret_cast<std::uintptr_t>(reinterpret_cast<HWND>(wParam))) +
            " payload=";
        const auto* bytes = static_cast<const unsigned char*>(data->lpData);
        char hex[3];
        for (DWORD i = 0; bytes && i < data->cbData; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
            text += hex;
        }
        writeWhole(reportPath, text + "\n");
        PostQuitMessage(0);
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3) return 2;
    const std::wstring handlePath = arguments[1];
    reportPath = arguments[2];
    LocalFree(arguments);

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"LornfellTestClient";
    if (!RegisterClassW(&windowClass)) return 3;
    HWND window = CreateWindowExW(0, L"LornfellTestClient", L"Lornfell test client", WS_OVERLAPPEDWINDOW, 0,
                                  0, 100, 100, nullptr, nullptr, instance, nullptr);
    if (!window) return 4;
    if (!writeWhole(handlePath, std::to_string(reinterpret_cast<std::uintptr_t>(window)) + "\n")) return 5;

    SetTimer(window, 1, 120000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) return 6;
        DispatchMessageW(&message);
    }
    return 0;
}
