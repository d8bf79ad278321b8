/*
 * Sets the command's type and order; the callback for the pixels is a public field the caller
 * fills in.
 */
#include "engine/renderer/CaptureScreenCallbackCommand.h"

namespace engine {

CaptureScreenCallbackCommand::CaptureScreenCallbackCommand() {
    type_ = Type::CAPTURE_SCREEN_COMMAND;
}

CaptureScreenCallbackCommand::~CaptureScreenCallbackCommand() = default;

void CaptureScreenCallbackCommand::init(float globalOrder) {
    globalOrder_ = globalOrder;
}

}  // namespace engine
