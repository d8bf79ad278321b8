// Menus of picture items behind a headless view, pressed through the view's
// touch path and drawn through the null device: which item a touch selects
// and activates (or none), which picture each frame draws, what a menu
// leaves to the listeners below it, what removing things mid-touch does, and
// what a missing picture costs. How the pictures look: menu_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/2d/Menu.h"
#include "engine/2d/MenuItemImage.h"
#include "engine/2d/Sprite.h"
#include "engine/renderer/TextureCache.h"
#include "tests/engine/2d/HeadlessSceneFixture.h"

namespace {

using namespace engine;
using headlesstest::Log;
using headlesstest::textureId;

class MenuHeadlessTest : public headlesstest::HeadlessSceneTest {
protected:
    void SetUp() override {
        HeadlessSceneTest::SetUp();
        normalPng = solidPng("normal.png", "red");
        selectedPng = solidPng("selected.png", "blue");
        disabledPng = solidPng("disabled.png", "white");
    }

    // The id of the texture made from a picture (the cache's one).
    uint64_t picture(const std::string& path) {
        return textureId(director->getTextureCache()->addImage(path));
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

TEST_F(MenuHeadlessTest, PressShowsTheSelectedPictureAndReleaseActivatesOnce) {
    MenuItemImage* close = item("close", 60, 50);
    Menu* menu = menuOf({close});
    EXPECT_EQ(menu->getContentSize(), Size(headlesstest::kWidth, headlesstest::kHeight));

    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(normalPng)});

    press(60, 50);
    EXPECT_TRUE(close->isSelected());
    EXPECT_EQ(menu->getState(), Menu::State::TrackingTouch);
    EXPECT_FALSE(close->getNormalImage()->isVisible());
    EXPECT_TRUE(close->getSelectedImage()->isVisible());
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(selectedPng)});
    EXPECT_TRUE(activations.empty());

    release(60, 50);
    EXPECT_EQ(activations, Log{"close"});
    EXPECT_FALSE(close->isSelected());
    EXPECT_EQ(menu->getState(), Menu::State::Waiting);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(normalPng)});
}

TEST_F(MenuHeadlessTest, SelectionFollowsTheTouchAndReleaseActivatesWhatIsUnderIt) {
    // Item a spans x 40..80, b spans x 140..180, both y 40..60.
    MenuItemImage* a = item("a", 60, 50);
    MenuItemImage* b = item("b", 160, 50);
    Menu* menu = menuOf({a, b});

    struct Step {
        float x, y;
        MenuItem* selected;  // expected after this step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;  // press at the first, move through the others
        bool cancelled;           // cancelled instead of released at the last
        Log activated;
    };
    const Case cases[] = {
        {"press and release on a", {{60, 50, a}}, false, {"a"}},
        // Scene points come back from the window through the projection, a few
        // 1e-5 off: the corners are probed from just inside.
        {"just inside both corners", {{40.01f, 40.01f, a}, {79.99f, 59.99f, a}}, false, {"a"}},
        {"drag off a, release outside", {{60, 50, a}, {110, 100, nullptr}}, false, {}},
        {"drag off a and back on", {{60, 50, a}, {110, 100, nullptr}, {75, 45, a}}, false, {"a"}},
        {"press outside, drag onto a", {{110, 100, nullptr}, {60, 50, nullptr}}, false, {}},
        {"drag from a onto b", {{60, 50, a}, {160, 50, b}}, false, {"b"}},
        {"cancelled on a", {{60, 50, a}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activations.clear();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (i == 0) {
                press(step.x, step.y);
            } else {
                move(step.x, step.y);
            }
            EXPECT_EQ(menu->getSelectedItem(), step.selected) << "step " << i;
            EXPECT_EQ(a->isSelected(), step.selected == a) << "step " << i;
            EXPECT_EQ(a->getSelectedImage()->isVisible(), step.selected == a) << "step " << i;
            EXPECT_EQ(a->getNormalImage()->isVisible(), step.selected != a) << "step " << i;
        }
        const Step& last = c.steps.back();
        if (c.cancelled) {
            cancel(last.x, last.y);
        } else {
            release(last.x, last.y);
        }
        EXPECT_EQ(activations, c.activated);
        EXPECT_FALSE(a->isSelected());
        EXPECT_FALSE(b->isSelected());
        EXPECT_EQ(menu->getState(), Menu::State::Waiting);
    }
}

TEST_F(MenuHeadlessTest, OnlyTouchesOnAnItemAreSwallowed) {
    listenBelow();
    menuOf({item("close", 60, 50)});

    press(110, 100);
    release(110, 100);
    EXPECT_EQ(below, (Log{"began", "ended"}));
    EXPECT_TRUE(activations.empty());

    below.clear();
    press(60, 50);
    move(110, 100);
    release(110, 100);
    EXPECT_TRUE(below.empty());
    EXPECT_TRUE(activations.empty());
}

TEST_F(MenuHeadlessTest, DisabledOrHiddenMenusAndItemsClaimNothing) {
    struct Case {
        const char* name;
        void (*change)(Menu* menu, MenuItem* item, Node* holder);
        const std::string* shown;  // the picture drawn afterwards; null: nothing
    };
    const Case cases[] = {
        {"disabled item", [](Menu*, MenuItem* item, Node*) { item->setEnabled(false); }, &disabledPng},
        {"disabled menu", [](Menu* menu, MenuItem*, Node*) { menu->setEnabled(false); }, &normalPng},
        {"invisible item", [](Menu*, MenuItem* item, Node*) { item->setVisible(false); }, nullptr},
        {"invisible menu", [](Menu* menu, MenuItem*, Node*) { menu->setVisible(false); }, nullptr},
        {"invisible ancestor", [](Menu*, MenuItem*, Node* holder) { holder->setVisible(false); }, nullptr},
    };
    listenBelow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* holder = Node::create();
        scene->addChild(holder);
        MenuItemImage* close = item("close", 60, 50);
        Menu* menu = menuOf({close}, holder);
        c.change(menu, close, holder);
        below.clear();
        activations.clear();

        press(60, 50);
        EXPECT_FALSE(close->isSelected());
        release(60, 50);
        EXPECT_TRUE(activations.empty());
        EXPECT_EQ(below, (Log{"began", "ended"}));
        frame();
        EXPECT_EQ(drawnTextures(),
                  c.shown ? std::vector<uint64_t>{picture(*c.shown)} : std::vector<uint64_t>{});

        // Activation itself also refuses a disabled item.
        close->activate();
        EXPECT_EQ(activations.empty(), !close->isEnabled());
        scene->removeChild(holder);
    }
}

TEST_F(MenuHeadlessTest, RemovingThingsMidTouchLeavesNothingDangling) {
    // The selected item goes away while pressed: the release activates nothing.
    MenuItemImage* doomed = item("doomed", 60, 50);
    Menu* menu = menuOf({doomed});
    press(60, 50);
    ASSERT_EQ(menu->getSelectedItem(), doomed);
    menu->removeChild(doomed);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    release(60, 50);
    EXPECT_TRUE(activations.empty());
    EXPECT_EQ(menu->getState(), Menu::State::Waiting);
    scene->removeChild(menu);

    // The callback removes the whole menu, as the launcher's close button
    // ends everything; the menu's last reference goes during its own release.
    MenuItemImage* close = MenuItemImage::create(normalPng, selectedPng, [this](Ref* sender) {
        activations.push_back("close");
        static_cast<Node*>(sender)->getParent()->removeFromParent();
    });
    ASSERT_NE(close, nullptr);
    close->setPosition(60, 50);
    Menu* closing = menuOf({close});
    frame();  // the frame's pool lets go of the creation references
    const std::size_t before = scene->childCount();
    press(60, 50);
    release(60, 50);
    EXPECT_EQ(activations, Log{"close"});
    EXPECT_EQ(scene->childCount(), before - 1);
    const auto& children = scene->getChildren();
    EXPECT_EQ(std::find(children.begin(), children.end(), closing), children.end());
    frame();

    // The menu leaves the scene while tracking: the item is unselected and
    // the menu waits again; the rest of the touch no longer reaches it.
    activations.clear();
    MenuItemImage* kept = item("kept", 60, 50);
    Menu* leaving = menuOf({kept});
    leaving->retain();
    press(60, 50);
    ASSERT_TRUE(kept->isSelected());
    scene->removeChild(leaving);
    EXPECT_FALSE(kept->isSelected());
    EXPECT_EQ(leaving->getState(), Menu::State::Waiting);
    release(60, 50);
    EXPECT_TRUE(activations.empty());
    leaving->release();
}

TEST_F(MenuHeadlessTest, PicturesComeFromFilesAndAMissingOneCostsTheItem) {
    imagetest::LogCapture logs;
    const std::string missing = images.path("missing.png");
    struct Case {
        std::string normal, selected, disabled;
    };
    for (const Case& c : {Case{missing, selectedPng, ""}, Case{normalPng, missing, ""},
                          Case{normalPng, selectedPng, missing}}) {
        logs.clear();
        EXPECT_EQ(MenuItemImage::create(c.normal, c.selected, c.disabled), nullptr);
        EXPECT_TRUE(logs.contains(missing)) << logs.text();
    }

    // An empty name leaves that picture out; the item takes its size from
    // the normal picture, anchored at its lower-left corner.
    MenuItemImage* plain = MenuItemImage::create(normalPng, "");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getSelectedImage(), nullptr);
    EXPECT_EQ(plain->getDisabledImage(), nullptr);
    EXPECT_EQ(plain->getContentSize(), Size(40, 20));
    EXPECT_EQ(plain->getNormalImage()->getAnchorPoint(), Vec2(0, 0));
    // Selected without a selected picture keeps showing the normal one;
    // disabled without a disabled picture too.
    plain->selected();
    EXPECT_TRUE(plain->getNormalImage()->isVisible());
    plain->setEnabled(false);
    EXPECT_TRUE(plain->getNormalImage()->isVisible());

    // The normal picture offered as the selected one changes nothing, and a
    // picture that already belongs elsewhere is refused.
    MenuItemImage* full = MenuItemImage::create(normalPng, selectedPng, disabledPng);
    ASSERT_NE(full, nullptr);
    Node* selected = full->getSelectedImage();
    full->setSelectedImage(full->getNormalImage());
    EXPECT_EQ(full->getSelectedImage(), selected);
    full->setSelectedImage(plain->getNormalImage());
    EXPECT_EQ(full->getSelectedImage(), selected);
    EXPECT_EQ(full->childCount(), 3u);
    // Replacing a picture swaps the child and resizes the item.
    Sprite* wide = Sprite::create(solidPng("wide.png", "blue", 60, 30));
    ASSERT_NE(wide, nullptr);
    full->setNormalImage(wide);
    EXPECT_EQ(full->getNormalImage(), wide);
    EXPECT_EQ(full->getContentSize(), Size(60, 30));
    EXPECT_EQ(full->childCount(), 3u);
    // Disabled shows only the disabled picture.
    full->setEnabled(false);
    EXPECT_FALSE(wide->isVisible());
    EXPECT_FALSE(full->getSelectedImage()->isVisible());
    EXPECT_TRUE(full->getDisabledImage()->isVisible());

    // No pictures at all: nothing to hit.
    MenuItemImage* empty = MenuItemImage::create();
    ASSERT_NE(empty, nullptr);
    empty->setPosition(60, 50);
    menuOf({empty});
    press(60, 50);
    EXPECT_FALSE(empty->isSelected());
    release(60, 50);
}

}  // namespace
