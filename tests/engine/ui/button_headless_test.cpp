// Buttons behind a headless view, pressed through the view's touch path and
// drawn through the null device: the press zoom and its undoing, the order
// of the touch-event and click notices, which touches a button leaves to the
// listeners below, which picture and program each look draws with, the hit
// test through the scene's camera, focus, the title, and what a missing
// picture costs. What the looks look like: button_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/2d/Camera.h"
#include "engine/2d/Director.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/renderer/TextureCache.h"
#include "engine/ui/Button.h"
#include "tests/engine/2d/FontTestFiles.h"
#include "tests/engine/2d/HeadlessSceneFixture.h"

namespace {

using namespace engine;
using engine::ui::Button;
using engine::ui::Widget;
using headlesstest::Log;
using headlesstest::textureId;

class ButtonHeadlessTest : public headlesstest::HeadlessSceneTest {
protected:
    void SetUp() override {
        HeadlessSceneTest::SetUp();
        normalPng = solidPng("normal.png", "red");
        pressedPng = solidPng("pressed.png", "blue");
        disabledPng = solidPng("disabled.png", "white");
    }

    // The launcher's kind of button: one 40 x 20 picture, centred on
    // (120, 80), so it spans x 100..140 and y 70..90; notices go to log.
    Button* button(const std::string& pressed = "", const std::string& disabled = "") {
        Button* made = Button::create(normalPng, pressed, disabled);
        EXPECT_NE(made, nullptr);
        if (!made) return nullptr;
        made->setPosition(120, 80);
        made->setTouchHandler([this](Ref*, Widget::TouchEventType type) {
            log.push_back("touch " + std::to_string(static_cast<int>(type)));
        });
        made->setClickHandler([this](Ref*) { log.push_back("click"); });
        scene->addChild(made);
        return made;
    }

    // The id of the texture made from a picture (the cache's one).
    uint64_t picture(const std::string& path) {
        return textureId(director->getTextureCache()->addImage(path));
    }

    // The program type of each draw of the last frame.
    std::vector<backend::ProgramType> drawnPrograms() const {
        std::vector<backend::ProgramType> types;
        for (const auto& draw : deviceLog().draws()) types.push_back(draw.programType);
        return types;
    }

    void click(float x, float y) {
        press(x, y);
        release(x, y);
    }

    std::string normalPng;
    std::string pressedPng;
    std::string disabledPng;
    Log log;
};

TEST_F(ButtonHeadlessTest, PressZoomsAndReleaseRestoresThenClicks) {
    Button* minimise = button();
    ASSERT_NE(minimise, nullptr);
    EXPECT_EQ(minimise->getContentSize(), Size(40, 20));

    press(120, 80);
    EXPECT_EQ(log, Log{"touch 0"});
    EXPECT_TRUE(minimise->isHighlighted());
    EXPECT_FLOAT_EQ(minimise->getNormalRenderer()->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(minimise->getNormalRenderer()->getScaleY(), 1.1f);
    EXPECT_EQ(minimise->getContentSize(), Size(40, 20));

    release(120, 80);
    // The ended notice comes first, then the click, each once.
    EXPECT_EQ(log, (Log{"touch 0", "touch 2", "click"}));
    EXPECT_FALSE(minimise->isHighlighted());
    EXPECT_FLOAT_EQ(minimise->getNormalRenderer()->getScaleX(), 1.0f);
}

TEST_F(ButtonHeadlessTest, HighlightFollowsTheTouchAndOnlyAReleaseOverTheButtonClicks) {
    Button* minimise = button();
    ASSERT_NE(minimise, nullptr);
    struct Step {
        float x, y;
        bool highlighted;  // expected after this step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;  // press at the first, move through the others
        bool cancelled;
        Log notices;
    };
    const Case cases[] = {
        {"drag off, release outside",
         {{120, 80, true}, {200, 140, false}},
         false,
         {"touch 0", "touch 1", "touch 3"}},
        {"drag off and back on",
         {{120, 80, true}, {200, 140, false}, {135, 75, true}},
         false,
         {"touch 0", "touch 1", "touch 1", "touch 2", "click"}},
        {"press outside, drag on", {{200, 140, false}, {120, 80, false}}, false, {}},
        {"cancelled on the button", {{120, 80, true}}, true, {"touch 0", "touch 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (i == 0) {
                press(step.x, step.y);
            } else {
                move(step.x, step.y);
            }
            EXPECT_EQ(minimise->isHighlighted(), step.highlighted) << "step " << i;
            EXPECT_FLOAT_EQ(minimise->getNormalRenderer()->getScaleX(), step.highlighted ? 1.1f : 1.0f)
                << "step " << i;
        }
        const Step& last = c.steps.back();
        if (c.cancelled) {
            cancel(last.x, last.y);
        } else {
            release(last.x, last.y);
        }
        EXPECT_EQ(log, c.notices);
        EXPECT_FALSE(minimise->isHighlighted());
        EXPECT_FLOAT_EQ(minimise->getNormalRenderer()->getScaleX(), 1.0f);
    }
}

TEST_F(ButtonHeadlessTest, DisabledHiddenOrUntouchableButtonsLeaveTheTouchToListenersBelow) {
    struct Case {
        const char* name;
        void (*change)(Button* button, Widget* holder);
    };
    const Case cases[] = {
        {"nothing changed", [](Button*, Widget*) {}},
        {"disabled", [](Button* button, Widget*) { button->setEnabled(false); }},
        {"invisible", [](Button* button, Widget*) { button->setVisible(false); }},
        {"invisible ancestor", [](Button*, Widget* holder) { holder->setVisible(false); }},
        {"disabled ancestor widget", [](Button*, Widget* holder) { holder->setEnabled(false); }},
        {"touch disabled", [](Button* button, Widget*) { button->setTouchEnabled(false); }},
    };
    listenBelow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* holder = Widget::create();
        ASSERT_NE(holder, nullptr);
        scene->addChild(holder);
        Button* minimise = Button::create(normalPng);
        ASSERT_NE(minimise, nullptr);
        minimise->setPosition(120, 80);
        minimise->setClickHandler([this](Ref*) { log.push_back("click"); });
        holder->addChild(minimise);
        c.change(minimise, holder);
        log.clear();
        below.clear();

        click(120, 80);
        const bool claims = std::string(c.name) == "nothing changed";
        EXPECT_EQ(log, claims ? Log{"click"} : Log{});
        EXPECT_EQ(below, claims ? Log{} : (Log{"began", "ended"}));
        scene->removeChild(holder);
    }
}

TEST_F(ButtonHeadlessTest, PressedDisabledAndGreyLooksDrawTheirPictureAndProgram) {
    Button* full = button(pressedPng, disabledPng);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isPressedPictureLoaded());
    EXPECT_TRUE(full->isDisabledPictureLoaded());

    // A pressed picture replaces the normal one; without the pressed action
    // nothing zooms.
    press(120, 80);
    EXPECT_FALSE(full->getNormalRenderer()->isVisible());
    EXPECT_TRUE(full->getPressedRenderer()->isVisible());
    EXPECT_EQ(full->getPictureNode(), full->getPressedRenderer());
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(pressedPng)});
    release(120, 80);
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(normalPng)});

    // With the pressed action the pressed picture grows to 1.1 over 0.05 s.
    full->setPressedActionEnabled(true);
    press(120, 80);
    EXPECT_FLOAT_EQ(full->getNormalRenderer()->getScaleX(), 1.1f);
    EXPECT_LT(full->getPressedRenderer()->getScaleX(), 1.1f);
    // Frames until the action has run its course (it ends at exactly 1.1).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (full->getPressedRenderer()->getScaleX() != 1.1f && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frame();
    }
    EXPECT_FLOAT_EQ(full->getPressedRenderer()->getScaleX(), 1.1f);
    release(120, 80);
    EXPECT_FLOAT_EQ(full->getPressedRenderer()->getScaleX(), 1.0f);
    EXPECT_EQ(log, (Log{"touch 0", "touch 2", "click", "touch 0", "touch 2", "click"}));

    // Disabled: the disabled picture, and no touch is taken.
    full->setEnabled(false);
    EXPECT_EQ(full->getPictureNode(), full->getDisabledRenderer());
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(disabledPng)});
    log.clear();
    click(120, 80);
    EXPECT_TRUE(log.empty());
    full->setEnabled(true);
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(normalPng)});
    scene->removeChild(full);

    // Without a disabled picture the normal one is drawn with the grey program.
    Button* plain = button();
    ASSERT_NE(plain, nullptr);
    plain->setEnabled(false);
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(normalPng)});
    EXPECT_EQ(drawnPrograms(), std::vector<backend::ProgramType>{backend::ProgramType::GRAY_SCALE});
    plain->setEnabled(true);
    frame();
    EXPECT_EQ(drawnPrograms(),
              std::vector<backend::ProgramType>{backend::ProgramType::POSITION_TEXTURE_COLOR});
}

TEST_F(ButtonHeadlessTest, HitTestThroughTheScenesDefaultCamera) {
    Button* minimise = button();
    ASSERT_NE(minimise, nullptr);
    const Camera* camera = scene->getDefaultCamera();
    struct Case {
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        {120, 80, true},     {100.01f, 70.01f, true}, {139.99f, 89.99f, true}, {99.9f, 80, false},
        {140.1f, 80, false}, {120, 69.9f, false},     {120, 90.1f, false},
    };
    for (Director::Projection projection : {Director::Projection::ThreeD, Director::Projection::TwoD}) {
        director->setProjection(projection);
        for (const Case& c : cases) {
            Vec3 local;
            EXPECT_EQ(minimise->hitTest(Vec2(c.x, c.y), camera, &local), c.hit)
                << c.x << ", " << c.y << " projection " << static_cast<int>(projection);
            if (c.hit) {
                EXPECT_NEAR(local.x, c.x - 100, 1e-3);
                EXPECT_NEAR(local.y, c.y - 70, 1e-3);
            }
        }
        EXPECT_FALSE(minimise->hitTest(Vec2(120, 80), nullptr, nullptr));
    }

    // The rectangle is the button's own: a scaled parent scales it, and the
    // press zoom (drawing only) does not.
    Node* parent = Node::create();
    scene->addChild(parent);
    Button* scaled = Button::create(normalPng);
    ASSERT_NE(scaled, nullptr);
    scaled->setPosition(40, 30);  // spans 40..120 x 40..80 at scale 2
    parent->setScale(2.0f);
    parent->addChild(scaled);
    EXPECT_TRUE(scaled->hitTest(Vec2(45, 45), camera, nullptr));
    EXPECT_TRUE(scaled->hitTest(Vec2(115, 75), camera, nullptr));
    press(125, 80);  // the other button: outside the scaled one
    EXPECT_FALSE(scaled->isHighlighted());
    EXPECT_TRUE(minimise->isHighlighted());
    EXPECT_FALSE(minimise->hitTest(Vec2(99.5f, 80), camera, nullptr));
    release(125, 80);
}

TEST_F(ButtonHeadlessTest, ContentSizeFollowsThePictureUnlessReleased) {
    Button* minimise = button();
    ASSERT_NE(minimise, nullptr);
    minimise->setContentSize(Size(100, 60));
    EXPECT_EQ(minimise->getContentSize(), Size(40, 20));
    EXPECT_EQ(minimise->getCustomSize(), Size(100, 60));

    // Not kept: the asked size.
    minimise->keepContentSize(false);
    EXPECT_EQ(minimise->getContentSize(), Size(100, 60));
    log.clear();
    click(75, 55);
    EXPECT_EQ(log, (Log{"touch 0", "touch 2", "click"}));
}

TEST_F(ButtonHeadlessTest, AClickGivesTheFocus) {
    Button* first = button();
    Button* second = Button::create(normalPng);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    second->setPosition(40, 30);
    scene->addChild(second);
    EXPECT_EQ(Widget::getFocusedWidget(), nullptr);

    click(120, 80);
    EXPECT_EQ(Widget::getFocusedWidget(), first);
    EXPECT_TRUE(first->isFocused());
    click(40, 30);
    EXPECT_EQ(Widget::getFocusedWidget(), second);
    EXPECT_FALSE(first->isFocused());
    EXPECT_TRUE(second->isFocused());
    click(40, 30);
    EXPECT_EQ(Widget::getFocusedWidget(), second);

    // A drag off the button is no click and moves no focus.
    press(120, 80);
    move(200, 140);
    release(200, 140);
    EXPECT_EQ(Widget::getFocusedWidget(), second);

    // The focused widget going away leaves no focus behind.
    frame();  // the frame's pool lets go of the creation references
    scene->removeChild(second);
    EXPECT_EQ(Widget::getFocusedWidget(), nullptr);
}

TEST_F(ButtonHeadlessTest, TheTitleSitsAtTheCentreAndZoomsWithThePicture) {
    Button* titled = button();
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(titled->getTitleLabel(), nullptr);
    ASSERT_TRUE(titled->setTitleFontName(lornfell_test::kStatusFontPath));
    titled->setTitleFontSize(12);
    titled->setTitleText("OK");
    titled->setTitleColor(Rgb8(0, 0, 255));
    Label* title = titled->getTitleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "OK");
    EXPECT_EQ(title->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(title->getPosition(), Vec2(20, 10));
    EXPECT_EQ(titled->getContentSize(), Size(40, 20));  // the picture's, not the title's
    frame();
    // The picture, then the title's glyphs over it.
    EXPECT_EQ(drawnPrograms(),
              (std::vector<backend::ProgramType>{backend::ProgramType::POSITION_TEXTURE_COLOR,
                                                 backend::ProgramType::LABEL_NORMAL}));

    press(120, 80);
    EXPECT_FLOAT_EQ(title->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(title->getScaleY(), 1.1f);
    release(120, 80);
    EXPECT_FLOAT_EQ(title->getScaleX(), 1.0f);

    // A button with only a title takes the title's size.
    Button* bare = Button::create();
    ASSERT_NE(bare, nullptr);
    ASSERT_TRUE(bare->setTitleFontName(lornfell_test::kStatusFontPath));
    bare->setTitleText("Lornfell");
    EXPECT_EQ(bare->getContentSize(), bare->getTitleLabel()->getContentSize());
    EXPECT_GT(bare->getContentSize().width, 0.0f);

    // A font that cannot be used is refused and the title keeps its own.
    imagetest::LogCapture logs;
    EXPECT_FALSE(titled->setTitleFontName(images.path("no-such-font.ttf")));
    EXPECT_EQ(titled->getTitleFontName(), lornfell_test::kStatusFontPath);
    EXPECT_EQ(title->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(title->getTtfSettings().fontFilePath, lornfell_test::kStatusFontPath);
}

TEST_F(ButtonHeadlessTest, AMissingPictureCostsTheButton) {
    imagetest::LogCapture logs;
    const std::string missing = images.path("missing.png");
    struct Case {
        std::string normal, pressed, disabled;
    };
    for (const Case& c :
         {Case{missing, "", ""}, Case{normalPng, missing, ""}, Case{normalPng, "", missing}}) {
        logs.clear();
        EXPECT_EQ(Button::create(c.normal, c.pressed, c.disabled), nullptr);
        EXPECT_TRUE(logs.contains(missing)) << logs.text();
    }

    // Loading a missing picture into a made button changes nothing.
    Button* made = button(pressedPng);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->loadPressedPicture(missing));
    EXPECT_TRUE(made->isPressedPictureLoaded());
    EXPECT_EQ(made->getPressedFileName(), pressedPng);
    press(120, 80);
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{picture(pressedPng)});
    release(120, 80);
}

}  // namespace
