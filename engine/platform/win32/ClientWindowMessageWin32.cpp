// Win32: WM_COPYDATA, the system's own way of handing bytes to another
// program's window: wParam the sender's window, the data word in dwData, the
// bytes copied into the receiving process for the time it handles the
// message. The call waits for the receiver, but only so long: a client that
// hangs must not keep the launcher from closing.
#include <windows.h>

#include "engine/base/Log.h"
#include "engine/platform/ClientWindowMessage.h"

namespace engine {

namespace {

// How long the receiver may take to handle the message.
constexpr UINT kReplyLimitMs = 3000;

}  // namespace

bool sendDataToWindow(NativeWindowHandle target, NativeWindowHandle sender, uint32_t dataWord,
                      const std::vector<uint8_t>& bytes) {
    if (target == 0) return false;
    HWND window = reinterpret_cast<HWND>(target);
    const unsigned long long number = target;
    if (!IsWindow(window)) {
        log("sendDataToWindow: window %llu does not exist", number);
        return false;
    }
    COPYDATASTRUCT data{};
    data.dwData = dataWord;
    data.cbData = static_cast<DWORD>(bytes.size());
    // The receiver gets its own copy; the message never writes through it.
    data.lpData = bytes.empty() ? nullptr : const_cast<uint8_t*>(bytes.data());
    DWORD_PTR answer = 0;
    // SMTO_NORMAL: messages sent to this thread's windows meanwhile (a
    // client asking the launcher's window something before it answers) are
    // still handled, so the two cannot wait for each other.
    if (SendMessageTimeoutW(window, WM_COPYDATA, static_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data),
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, kReplyLimitMs, &answer) != 0) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_TIMEOUT || error == 0) {
        log("sendDataToWindow: window %llu did not take the message within %u ms (or does not respond)",
            number, kReplyLimitMs);
    } else {
        log("sendDataToWindow: window %llu did not accept the message (error %lu)", number, error);
    }
    return false;
}

}  // namespace engine
