/*
 * Tags the command with its type and stores its order, so that execute() can later run the
 * function if one is set.
 */
#include "engine/renderer/CallbackCommand.h"

namespace engine {

CallbackCommand::CallbackCommand() {
    type_ = Type::CALLBACK_COMMAND;
}

CallbackCommand::~CallbackCommand() = default;

void CallbackCommand::init(float globalOrder) {
    globalOrder_ = globalOrder;
}

void CallbackCommand::init(float globalOrder, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
}

void CallbackCommand::execute() const {
    if (func) func();
}

}  // namespace engine
