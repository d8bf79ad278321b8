/*
 * Passes typed text, backspaces and control keys straight to whichever delegate is attached at
 * that moment, and drops a call that arrives while there is none.
 */
#include "engine/app/TextInputDispatcher.h"

namespace engine {

TextInputDispatcher* TextInputDispatcher::instance() {
    static TextInputDispatcher dispatcher;
    return &dispatcher;
}

void TextInputDispatcher::dispatchInsertText(const char* text, std::size_t length) {
    if (delegate_ != nullptr) delegate_->insertText(text, length);
}

void TextInputDispatcher::dispatchDeleteBackward() {
    if (delegate_ != nullptr) delegate_->deleteBackward();
}

void TextInputDispatcher::dispatchControlKey(int engineKeyCode) {
    if (delegate_ != nullptr) delegate_->controlKey(engineKeyCode);
}

}  // namespace engine
