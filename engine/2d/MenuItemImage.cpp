#include "engine/2d/MenuItemImage.h"

#include <new>

#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"

namespace engine {

namespace {

// Loads a picture when a name is given. False only when a named file cannot
// be loaded; *sprite is none for an empty name.
bool loadPicture(const std::string& file, Sprite** sprite) {
    *sprite = nullptr;
    if (file.empty()) return true;
    *sprite = Sprite::create(file);
    if (*sprite == nullptr) {
        log("MenuItemImage: the picture \"%s\" cannot be loaded; the item is not made", file.c_str());
        return false;
    }
    return true;
}

}  // namespace

MenuItemImage* MenuItemImage::create() {
    MenuItemImage* item = new (std::nothrow) MenuItemImage();
    if (item && item->init()) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     Callback callback) {
    return create(normalFile, selectedFile, std::string(), std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, Callback callback) {
    MenuItemImage* item = new (std::nothrow) MenuItemImage();
    if (item && item->initWithFiles(normalFile, selectedFile, disabledFile, std::move(callback))) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemImage::MenuItemImage() = default;

MenuItemImage::~MenuItemImage() = default;

bool MenuItemImage::init() {
    return initWithFiles(std::string(), std::string(), std::string(), Callback());
}

bool MenuItemImage::initWithFiles(const std::string& normalFile, const std::string& selectedFile,
                                  const std::string& disabledFile, Callback callback) {
    // The sprites are autoreleased: those loaded before a failing one go
    // with the frame's release pool.
    Sprite* normal = nullptr;
    Sprite* selected = nullptr;
    Sprite* disabled = nullptr;
    if (!loadPicture(normalFile, &normal) || !loadPicture(selectedFile, &selected) ||
        !loadPicture(disabledFile, &disabled)) {
        return false;
    }
    return initWithSprites(normal, selected, disabled, std::move(callback));
}

}  // namespace engine
