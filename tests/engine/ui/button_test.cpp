// Buttons in a real window, pressed through the window's own touch path,
// read back from the frame: the press zoom around the centre and its
// undoing, the pressed, disabled and grey looks, a picture stretched over a
// released content size, the title's glyphs. What buttons do with touches:
// button_headless_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Button.h"
#include "tests/engine/2d/FontTestFiles.h"
#include "tests/engine/2d/TouchWindowFixture.h"

namespace {

using namespace engine;
using engine::ui::Button;
using engine::ui::Widget;
using spritetest::kBlue;
using spritetest::kGreen;
using spritetest::kRed;
using spritetest::kWhite;
using touchtest::Log;

class ButtonTest : public touchtest::TouchWindowTest {
protected:
    void SetUp() override {
        TouchWindowTest::SetUp();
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

    void click(float x, float y) {
        press(x, y);
        release(x, y);
    }

    std::string normalPng;
    std::string pressedPng;
    std::string disabledPng;
    Log log;
};

TEST_F(ButtonTest, PressZoomsAroundTheCentreAndReleaseRestores) {
    Button* minimise = button();
    ASSERT_NE(minimise, nullptr);
    frame();
    EXPECT_TRUE(near(120, 80, kRed));
    EXPECT_TRUE(near(100, 70, kRed));
    // Pixels just outside the picture, inside what 1.1 times covers (98..142, 69..91).
    EXPECT_TRUE(near(99, 80, kGreen));
    EXPECT_TRUE(near(140, 80, kGreen));
    EXPECT_TRUE(near(120, 90, kGreen));

    press(120, 80);
    frame();
    EXPECT_TRUE(near(99, 80, kRed));
    EXPECT_TRUE(near(140, 80, kRed));
    EXPECT_TRUE(near(120, 90, kRed));
    EXPECT_TRUE(near(120, 68, kGreen));
    EXPECT_TRUE(near(143, 80, kGreen));

    release(120, 80);
    frame();
    EXPECT_TRUE(near(120, 80, kRed));
    EXPECT_TRUE(near(99, 80, kGreen));
    EXPECT_TRUE(near(140, 80, kGreen));
}

TEST_F(ButtonTest, PressedDisabledAndGreyLooks) {
    Button* full = button(pressedPng, disabledPng);
    ASSERT_NE(full, nullptr);

    // A pressed picture replaces the normal one; without the pressed action
    // nothing zooms.
    press(120, 80);
    frame();
    EXPECT_TRUE(near(120, 80, kBlue));
    EXPECT_TRUE(near(99, 80, kGreen));
    release(120, 80);
    frame();
    EXPECT_TRUE(near(120, 80, kRed));

    // With the pressed action the pressed picture grows to 1.1 over 0.05 s.
    full->setPressedActionEnabled(true);
    press(120, 80);
    // Frames until the action has run its course (it ends at exactly 1.1).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (full->getPressedRenderer()->getScaleX() != 1.1f && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frame();
    }
    EXPECT_TRUE(near(99, 80, kBlue));
    release(120, 80);

    // Disabled: the disabled picture.
    full->setEnabled(false);
    frame();
    EXPECT_TRUE(near(120, 80, kWhite));
    full->setEnabled(true);
    frame();
    EXPECT_TRUE(near(120, 80, kRed));
    scene->removeChild(full);

    // Without a disabled picture the normal one turns grey: red has the
    // luminance 0.2126 * 255.
    Button* plain = button();
    ASSERT_NE(plain, nullptr);
    plain->setEnabled(false);
    frame();
    EXPECT_TRUE(near(120, 80, {54, 54, 54, 255}));
    plain->setEnabled(true);
    frame();
    EXPECT_TRUE(near(120, 80, kRed));
}

TEST_F(ButtonTest, AReleasedContentSizeStretchesThePicture) {
    Button* minimise = button();
    ASSERT_NE(minimise, nullptr);
    minimise->setContentSize(Size(100, 60));
    frame();
    EXPECT_TRUE(near(99, 80, kGreen));

    // Not kept: the asked size, with the picture stretched over it.
    minimise->keepContentSize(false);
    frame();
    EXPECT_TRUE(near(71, 51, kRed));
    EXPECT_TRUE(near(168, 108, kRed));
    EXPECT_TRUE(near(69, 80, kGreen));
}

TEST_F(ButtonTest, TheTitleGlyphsShowOverThePicture) {
    Button* titled = button();
    ASSERT_NE(titled, nullptr);
    ASSERT_TRUE(titled->setTitleFontName(lornfell_test::kStatusFontPath));
    titled->setTitleFontSize(12);
    titled->setTitleText("OK");
    titled->setTitleColor(Rgb8(0, 0, 255));
    frame();
    // Blue glyphs over the red picture somewhere in the middle.
    bool blueSeen = false;
    for (int x = 105; x < 135 && !blueSeen; ++x) {
        for (int y = 72; y < 88 && !blueSeen; ++y) {
            const spritetest::Rgba pixel = at(x, y);
            blueSeen = pixel[2] > 128 && pixel[0] < 128;
        }
    }
    EXPECT_TRUE(blueSeen);
}

}  // namespace
