/*
 * Makes an autoreleased view that has its name and size before the caller gets it, and ends it by
 * flag and release.
 */
#include "engine/2d/HeadlessGLView.h"

#include <new>

#include "engine/base/Log.h"
#include "engine/renderer/backend/Device.h"

namespace engine {

HeadlessGLView* HeadlessGLView::create(const std::string& name, float width, float height) {
    if (!backend::Device::useNull()) {
        log("HeadlessGLView: \"%s\" not made: a GL device is already in use", name.c_str());
        return nullptr;
    }
    auto* view = new (std::nothrow) HeadlessGLView();
    if (view == nullptr) return nullptr;
    view->setViewName(name);
    view->setFrameSize(width, height);
    view->autorelease();
    return view;
}

HeadlessGLView::~HeadlessGLView() {
    // Touches still down belong to this view and go with it.
    releaseAllTouches();
}

void HeadlessGLView::end() {
    ended_ = true;
    // Comes last: it may drop the final reference and destroy the view, so ended_ is written
    // first.
    release();
}

}  // namespace engine
