#pragma once

#include <string>

#include "engine/2d/MenuItemSprite.h"

namespace engine {

// A sprite menu item whose pictures are loaded from image files (through
// the director's texture cache). An empty file name leaves that picture
// out; a named file that cannot be loaded costs the whole item: create
// yields none and logs which file it was.
class MenuItemImage : public MenuItemSprite {
public:
    // An item without pictures or callback.
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 Callback callback = Callback());
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, Callback callback = Callback());

    ~MenuItemImage() override;
    bool init() override;

    bool initWithFiles(const std::string& normalFile, const std::string& selectedFile,
                       const std::string& disabledFile, Callback callback);

protected:
    MenuItemImage();
};

}  // namespace engine
