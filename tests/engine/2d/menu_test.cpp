// A menu of picture items in a real window, pressed through the window's own
// touch path: the picture that shows before, during and after a press, read
// back from the frame. What menus do with touches: menu_headless_test.cpp.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/2d/Menu.h"
#include "engine/2d/MenuItemImage.h"
#include "engine/2d/Sprite.h"
#include "tests/engine/2d/TouchWindowFixture.h"

namespace {

using namespace engine;
using spritetest::kBlue;
using spritetest::kGreen;
using spritetest::kRed;
using touchtest::Log;

class MenuTest : public touchtest::TouchWindowTest {
protected:
    void SetUp() override {
        TouchWindowTest::SetUp();
        normalPng = solidPng("normal.png", "red");
        selectedPng = solidPng("selected.png", "blue");
        disabledPng = solidPng("disabled.png", "white");
    }

    // A 40 x 20 item centred on (x, y) that notes its activations by name.
    MenuItemImage* item(const std::string& name, float x, float y) {
        MenuItemImage* made = MenuItemImage::create(normalPng, selectedPng, disabledPng,
                                                    [this, name](Ref*) { activations.push_back(name); });
        EXPECT_NE(made, nullptr);
        if (made) made->setPosition(x, y);
        return made;
    }

    // A menu at the scene origin, as the launcher places its close button.
    Menu* menuOf(std::initializer_list<MenuItem*> items, Node* parent = nullptr) {
        Menu* menu = Menu::create(items);
        EXPECT_NE(menu, nullptr);
        menu->setPosition(0, 0);
        (parent ? parent : scene)->addChild(menu);
        return menu;
    }

    std::string normalPng;
    std::string selectedPng;
    std::string disabledPng;
    Log activations;
};

TEST_F(MenuTest, PressShowsTheSelectedPictureAndReleaseTheNormalOne) {
    MenuItemImage* close = item("close", 60, 50);
    menuOf({close});

    frame();
    EXPECT_TRUE(near(60, 50, kRed));
    EXPECT_TRUE(near(40, 40, kRed));  // the item's lower-left corner, at its scene position
    EXPECT_TRUE(near(39, 50, kGreen));

    press(60, 50);
    frame();
    EXPECT_TRUE(near(60, 50, kBlue));

    release(60, 50);
    EXPECT_EQ(activations, Log{"close"});
    frame();
    EXPECT_TRUE(near(60, 50, kRed));
}

}  // namespace
