#pragma once

#include <cstddef>

namespace engine {

// Receiver of typed text: a text widget attaches itself while it has focus.
class TextInputDelegate {
public:
    virtual ~TextInputDelegate() = default;
    virtual void insertText(const char* text, std::size_t length) = 0;
    virtual void deleteBackward() = 0;
    virtual void controlKey(int engineKeyCode) = 0;
};

// Forwards the window's text input to the attached delegate; with none
// attached the input is dropped. Process-wide, main thread only.
class TextInputDispatcher {
public:
    static TextInputDispatcher* instance();

    // The delegate is not owned; detach it (nullptr) before it goes away.
    void setDelegate(TextInputDelegate* delegate) { delegate_ = delegate; }
    TextInputDelegate* getDelegate() const { return delegate_; }

    void dispatchInsertText(const char* text, std::size_t length);
    void dispatchDeleteBackward();
    void dispatchControlKey(int engineKeyCode);

private:
    TextInputDelegate* delegate_ = nullptr;
};

}  // namespace engine
