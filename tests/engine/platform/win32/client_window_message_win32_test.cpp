// The client's window lives on a thread of its own with its own message
// loop, as another program's window does: the message crosses threads and
// its bytes are copied for the receiver.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/ClientWindowMessage.h"

namespace {

struct Received {
    WPARAM sender = 0;
    ULONG_PTR dataWord = 0;
    std::vector<uint8_t> bytes;
    int count = 0;
};

LRESULT CALLBACK clientProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        auto* received = reinterpret_cast<Received*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        received->sender = wParam;
        received->dataWord = data->dwData;
        const auto* first = static_cast<const uint8_t*>(data->lpData);
        received->bytes.assign(first, first + data->cbData);
        ++received->count;
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A top-level window on its own thread. With hang set, the thread stops
// handling messages once the window exists, until release().
class ClientWindow {
public:
    explicit ClientWindow(bool hang) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = clientProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"LornfellTestClient";
        RegisterClassW(&windowClass);
        thread_ = std::thread([this, hang] {
            HWND window = CreateWindowExW(0, L"LornfellTestClient", L"client", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                          100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received_));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                window_ = window;
                threadId_ = GetCurrentThreadId();
            }
            changed_.notify_all();
            if (hang) {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return released_; });
            }
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            DestroyWindow(window);
        });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return window_ != nullptr; });
    }
    ~ClientWindow() {
        release();
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    engine::NativeWindowHandle handle() const {
        return reinterpret_cast<engine::NativeWindowHandle>(window_);
    }
    // Read after the send returned: the receiver wrote it before replying.
    const Received& received() const { return received_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
    bool released_ = false;
    Received received_;
    std::thread thread_;
};

TEST(ClientWindowMessage, TheClientWindowReceivesTheDataWordTheSenderAndEveryByte) {
    ClientWindow client(false);
    std::vector<uint8_t> bytes(528);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);

    ASSERT_TRUE(engine::sendDataToWindow(client.handle(), 0x1234, 1, bytes));

    EXPECT_EQ(client.received().count, 1);
    EXPECT_EQ(client.received().dataWord, 1u);
    EXPECT_EQ(client.received().sender, 0x1234u);
    EXPECT_EQ(client.received().bytes, bytes);
}

TEST(ClientWindowMessage, AHungClientDoesNotHoldTheSenderAndAMissingOneIsRefused) {
    // Within one process the receiver reads the sender's bytes in place, and
    // a message that timed out is still handled later: they outlive it.
    const std::vector<uint8_t> bytes(528, 1);
    ClientWindow hung(true);
    EXPECT_FALSE(engine::sendDataToWindow(hung.handle(), 0, 1, bytes));
    hung.release();

    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    EXPECT_FALSE(engine::sendDataToWindow(reinterpret_cast<engine::NativeWindowHandle>(gone), 0, 1, {1, 2}));
    EXPECT_FALSE(engine::sendDataToWindow(0, 0, 1, {1, 2}));
}

}  // namespace
