/*
 * Draws a button from three sprites and an optional label, and switches between them as the touch
 * and enabled state held by Widget changes. Widget::init builds the sprites through buildPictures,
 * so loading can start only after it. Each load records the picture's natural size, and size
 * changes merely mark the sprites for refitting, which happens when the widget is next visited.
 * The content size comes from the picture, the title or a custom size, depending on ignoreSize_,
 * unifySize_ and sliced_. The looks set visibility, shader program and scale, and stop running
 * zooms before setting a new scale.
 */
#include "engine/ui/Button.h"

#include <algorithm>
#include <new>

#include "engine/2d/ActionManager.h"
#include "engine/2d/Label.h"
#include "engine/2d/ScaleTo.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"

namespace engine {
namespace ui {

namespace {

constexpr float kZoomSeconds = 0.05f;
constexpr int kPictureZ = -2;
constexpr int kTitleZ = -1;

// Switches a picture between the textured program and the grey one
// (luminance of the tinted texel, alpha kept).
void setGrayLook(Sprite* sprite, bool gray) {
    using backend::ProgramType;
    // Textures that keep alpha in a second texture need their own programs, so the choice is
    // between four: grey or coloured, with or without separate alpha.
    Texture2D* texture = sprite->getTexture();
    const bool separateAlpha = texture != nullptr && texture->hasAlphaTexture();
    ProgramType wanted;
    if (gray) {
        wanted = separateAlpha ? ProgramType::SEPARATE_ALPHA_TEXTURE_GRAY : ProgramType::GRAY_SCALE;
    } else {
        wanted = separateAlpha ? ProgramType::SEPARATE_ALPHA_TEXTURE : ProgramType::POSITION_TEXTURE_COLOR;
    }
    backend::ProgramState* current = sprite->getProgramState();
    // Looks are shown again on presses and releases, so a sprite already using the wanted program
    // keeps its state instead of getting a new one.
    if (current != nullptr && current->getProgram()->getProgramType() == wanted) return;
    backend::Program* program = backend::ProgramCache::getInstance()->builtinProgram(wanted);
    if (program == nullptr) {
        log("Button: the built-in program %d is missing", static_cast<int>(wanted));
        return;
    }
    auto state = RefPtr<backend::ProgramState>::adopt(new backend::ProgramState(program));
    sprite->setProgramState(state.get());
}

Size largerOf(const Size& a, const Size& b) {
    return Size(std::max(a.width, b.width), std::max(a.height, b.height));
}

}  // namespace

Button* Button::create() {
    Button* button = new (std::nothrow) Button();
    if (button && button->init()) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Button* Button::create(const std::string& normalFile, const std::string& pressedFile,
                       const std::string& disabledFile, PictureKind kind) {
    Button* button = new (std::nothrow) Button();
    if (button && button->init(normalFile, pressedFile, disabledFile, kind)) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Button::Button() {
    setTouchEnabled(true);
}

Button::~Button() = default;

std::string Button::getDescription() const {
    return "Button";
}

bool Button::init() {
    // Empty names load nothing but still succeed, which gives a button without pictures that can
    // be filled later.
    return init(std::string(), std::string(), std::string(), PictureKind::LocalFile);
}

bool Button::init(const std::string& normalFile, const std::string& pressedFile,
                  const std::string& disabledFile, PictureKind kind) {
    // Widget::init calls buildPictures, which makes the sprites the loads below need.
    if (!Widget::init()) return false;
    return loadPictures(normalFile, pressedFile, disabledFile, kind);
}

void Button::buildPictures() {
    normalRenderer_ = Sprite::create();
    pressedRenderer_ = Sprite::create();
    disabledRenderer_ = Sprite::create();
    for (Sprite* renderer : {normalRenderer_, pressedRenderer_, disabledRenderer_}) {
        // A lower z than the title's keeps the pictures behind it. A sprite that could not be
        // created stays null, and loading into it then fails.
        if (renderer) addProtectedChild(renderer, kPictureZ, -1);
    }
}

// ---------------------------------------------------------------- pictures

bool Button::loadInto(Sprite* renderer, const std::string& file, PictureKind kind, const char* what) {
    if (renderer == nullptr) return false;
    const bool loaded =
        kind == PictureKind::FrameName ? renderer->initFromFrameName(file) : renderer->initFromFile(file);
    if (!loaded) log("Button: the %s picture \"%s\" cannot be loaded", what, file.c_str());
    return loaded;
}

bool Button::loadPictures(const std::string& normalFile, const std::string& pressedFile,
                          const std::string& disabledFile, PictureKind kind) {
    // The && chain stops at the first failure, but pictures loaded before it stay in place.
    return loadNormalPicture(normalFile, kind) && loadPressedPicture(pressedFile, kind) &&
           loadDisabledPicture(disabledFile, kind);
}

bool Button::loadNormalPicture(const std::string& file, PictureKind kind) {
    if (normalRenderer_ == nullptr) return false;
    // An empty name skips the load and counts as success. The name and kind are stored only after
    // this line, so a failed load leaves them describing the previous picture.
    if (!file.empty() && !loadInto(normalRenderer_, file, kind, "normal")) return false;
    normalFileName_ = file;
    normalKind_ = kind;
    // A button with a fixed size that was never given one takes the picture's, as applyPictureSize
    // could otherwise make it zero by zero.
    if (!ignoreSize_ && customSize_ == Size::ZERO) customSize_ = normalRenderer_->getContentSize();
    // Measured here because fitPicture later overwrites the sprite's content size with the
    // button's.
    normalTextureSize_ = normalRenderer_->getContentSize();
    reapplyColor();
    normalLoaded_ = !file.empty();
    applyPictureSize(normalTextureSize_);
    normalAdaptDirty_ = true;
    return true;
}

bool Button::loadPressedPicture(const std::string& file, PictureKind kind) {
    if (pressedRenderer_ == nullptr) return false;
    if (!file.empty() && !loadInto(pressedRenderer_, file, kind, "pressed")) return false;
    pressedFileName_ = file;
    pressedKind_ = kind;
    // Unlike the normal picture, this one never affects the button's size; it is stretched to fit
    // at the next visit.
    pressedTextureSize_ = pressedRenderer_->getContentSize();
    reapplyColor();
    pressedLoaded_ = !file.empty();
    pressedAdaptDirty_ = true;
    return true;
}

bool Button::loadDisabledPicture(const std::string& file, PictureKind kind) {
    if (disabledRenderer_ == nullptr) return false;
    if (!file.empty() && !loadInto(disabledRenderer_, file, kind, "disabled")) return false;
    disabledFileName_ = file;
    disabledKind_ = kind;
    disabledTextureSize_ = disabledRenderer_->getContentSize();
    reapplyColor();
    disabledLoaded_ = !file.empty();
    disabledAdaptDirty_ = true;
    return true;
}

void Button::reapplyColor() {
    setColor(getColor());
    setOpacity(getOpacity());
}

void Button::applyPictureSize(const Size& pictureSize) {
    // ProtectedNode is called directly because Widget::setContentSize would store the picture's
    // size in customSize_. A sliced button under unifySize_ keeps the size it has.
    if (unifySize_) {
        if (!sliced_) ProtectedNode::setContentSize(normalSize());
    } else {
        ProtectedNode::setContentSize(ignoreSize_ ? pictureSize : customSize_);
    }
    onSizeChanged();
}

void Button::fitPicture(Sprite* renderer) {
    // The centre anchor makes a later zoom grow evenly to all sides. On a 100 x 40 button the
    // sprite's position is (50, 20).
    renderer->setContentSize(contentSize_);
    renderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    renderer->setPosition(contentSize_.width * 0.5f, contentSize_.height * 0.5f);
}

void Button::fitPictures() {
    // Runs from Widget::visit, so several size changes between two visits cost one refit.
    if (normalAdaptDirty_ && normalRenderer_) fitPicture(normalRenderer_);
    if (pressedAdaptDirty_ && pressedRenderer_) fitPicture(pressedRenderer_);
    if (disabledAdaptDirty_ && disabledRenderer_) fitPicture(disabledRenderer_);
    normalAdaptDirty_ = pressedAdaptDirty_ = disabledAdaptDirty_ = false;
}

void Button::onSizeChanged() {
    Widget::onSizeChanged();
    if (titleRenderer_) placeTitle();
    normalAdaptDirty_ = pressedAdaptDirty_ = disabledAdaptDirty_ = true;
}

void Button::keepContentSize(bool ignore) {
    if (unifySize_) {
        Widget::keepContentSize(ignore);
        return;
    }
    // A sliced button ignores a request to follow its picture's size. Requests that pass are
    // remembered in prevIgnoreSize_ for when slicing ends.
    if (!sliced_ || !ignore) {
        Widget::keepContentSize(ignore);
        prevIgnoreSize_ = ignore;
    }
}

Node* Button::getPictureNode() {
    if (!bright_) return disabledRenderer_;
    switch (brightStyle_) {
        case BrightStyle::Normal:
            return normalRenderer_;
        case BrightStyle::Highlight:
            return pressedRenderer_;
        default:
            return nullptr;
    }
}

Size Button::getPictureSize() const {
    if (unifySize_) return normalSize();
    // With text but no normal picture the title sets the size, so a text-only button fits its
    // title.
    if (titleRenderer_ && !titleRenderer_->getString().empty() && !normalLoaded_) {
        return titleRenderer_->getContentSize();
    }
    return normalTextureSize_;
}

Size Button::normalPictureSize() const {
    return normalTextureSize_;
}

Size Button::normalSize() const {
    Size title;
    if (titleRenderer_) title = titleRenderer_->getContentSize();
    // A 120 x 20 title and an 80 x 40 picture give 120 x 40.
    return largerOf(title, normalTextureSize_);
}

// ---------------------------------------------------------------- slicing and flips

void Button::applyCapInsets(Sprite* renderer, const Rect& insets) {
    if (renderer == nullptr) return;
    // The unit rectangle makes the whole picture the stretchable part, which is plain scaling.
    // Insets without a positive width and height count as not set.
    if (!sliced_ || insets.size.width <= 0.0f || insets.size.height <= 0.0f) {
        renderer->setStretchRectUnit(Rect(0.0f, 0.0f, 1.0f, 1.0f));
    } else {
        renderer->setStretchRect(insets);
    }
}

void Button::setSliced(bool sliced) {
    if (sliced == sliced_) return;
    // applyCapInsets and keepContentSize both read sliced_, so it has to change first.
    sliced_ = sliced;
    applyCapInsets(normalRenderer_, capInsetsNormal_);
    applyCapInsets(pressedRenderer_, capInsetsPressed_);
    applyCapInsets(disabledRenderer_, capInsetsDisabled_);
    if (sliced_) {
        const bool ignoreBefore = ignoreSize_;
        keepContentSize(false);
        // keepContentSize(false) may have just written false to prevIgnoreSize_, so the earlier
        // value is put back. A button that followed its picture (true) thus does so again after
        // setSliced(false).
        prevIgnoreSize_ = ignoreBefore;
    } else {
        keepContentSize(prevIgnoreSize_);
    }
}

void Button::setCapInsets(const Rect& insets) {
    // Stored even while not sliced, so that a later setSliced(true) can apply them.
    capInsetsNormal_ = capInsetsPressed_ = capInsetsDisabled_ = insets;
    applyCapInsets(normalRenderer_, capInsetsNormal_);
    applyCapInsets(pressedRenderer_, capInsetsPressed_);
    applyCapInsets(disabledRenderer_, capInsetsDisabled_);
}

void Button::setFlippedX(bool flipped) {
    Widget::setFlippedX(flipped);
    for (Sprite* renderer : {normalRenderer_, pressedRenderer_, disabledRenderer_}) {
        if (renderer) renderer->setFlippedX(flipped);
    }
}

void Button::setFlippedY(bool flipped) {
    Widget::setFlippedY(flipped);
    for (Sprite* renderer : {normalRenderer_, pressedRenderer_, disabledRenderer_}) {
        if (renderer) renderer->setFlippedY(flipped);
    }
}

// ---------------------------------------------------------------- looks

void Button::stopActions(Node* node) {
    if (node && actionManager_) actionManager_->removeAllActionsFromTarget(node);
}

void Button::showNormalLook() {
    if (!normalRenderer_ || !pressedRenderer_ || !disabledRenderer_) return;
    normalRenderer_->setVisible(true);
    pressedRenderer_->setVisible(false);
    disabledRenderer_->setVisible(false);
    // Undoes the grey that showDisabledLook may have left on the normal picture.
    setGrayLook(normalRenderer_, false);

    if (pressedLoaded_) {
        // With a pressed picture and the zoom turned off, a press changes no scale, so none needs
        // resetting.
        if (!pressedActionEnabled_) return;
        stopActions(normalRenderer_);
        stopActions(pressedRenderer_);
        normalRenderer_->setScale(1.0f);
        pressedRenderer_->setScale(1.0f);
        if (titleRenderer_) {
            stopActions(titleRenderer_);
            if (unifySize_) {
                titleRenderer_->runAction(ScaleTo::create(kZoomSeconds, 1.0f, 1.0f));
            } else {
                titleRenderer_->setScaleX(1.0f);
                titleRenderer_->setScaleY(1.0f);
            }
        }
        return;
    }
    // Without a pressed picture the press zooms whatever pressedActionEnabled_ says, so the reset
    // does not depend on it either.
    stopActions(normalRenderer_);
    normalRenderer_->setScale(1.0f);
    if (titleRenderer_) {
        stopActions(titleRenderer_);
        titleRenderer_->setScaleX(1.0f);
        titleRenderer_->setScaleY(1.0f);
    }
}

void Button::showPressedLook() {
    if (!normalRenderer_ || !pressedRenderer_ || !disabledRenderer_) return;
    setGrayLook(normalRenderer_, false);
    // The default zoomScale_ of 0.1 gives a scale of 1.1.
    const float zoomed = 1.0f + zoomScale_;

    if (pressedLoaded_) {
        normalRenderer_->setVisible(false);
        pressedRenderer_->setVisible(true);
        disabledRenderer_->setVisible(false);
        if (!pressedActionEnabled_) return;
        // A zoom still running from an earlier touch would go on changing the scale against the
        // new one.
        stopActions(normalRenderer_);
        stopActions(pressedRenderer_);
        pressedRenderer_->runAction(ScaleTo::create(kZoomSeconds, zoomed, zoomed));
        // The hidden normal sprite jumps to the scale the pressed one is growing towards.
        normalRenderer_->setScale(zoomed, zoomed);
        if (titleRenderer_) {
            stopActions(titleRenderer_);
            titleRenderer_->runAction(ScaleTo::create(kZoomSeconds, zoomed, zoomed));
        }
        return;
    }
    // Without a pressed picture the normal one grows; the pressed renderer
    // has nothing to draw.
    normalRenderer_->setVisible(true);
    pressedRenderer_->setVisible(true);
    disabledRenderer_->setVisible(false);
    stopActions(normalRenderer_);
    normalRenderer_->setScale(zoomed, zoomed);
    if (titleRenderer_) {
        stopActions(titleRenderer_);
        titleRenderer_->setScaleX(zoomed);
        titleRenderer_->setScaleY(zoomed);
    }
}

void Button::showDisabledLook() {
    if (!normalRenderer_ || !pressedRenderer_ || !disabledRenderer_) return;
    // Without a disabled picture the normal one stands in, in grey. With neither loaded, only the
    // pressed sprite's visibility changes.
    if (disabledLoaded_) {
        normalRenderer_->setVisible(false);
        disabledRenderer_->setVisible(true);
    } else if (normalLoaded_) {
        // Also shown: a press may have hidden it behind the pressed picture.
        normalRenderer_->setVisible(true);
        setGrayLook(normalRenderer_, true);
    }
    pressedRenderer_->setVisible(false);
    // A zoom still running would undo the reset below.
    stopActions(normalRenderer_);
    stopActions(pressedRenderer_);
    normalRenderer_->setScale(1.0f);
    pressedRenderer_->setScale(1.0f);
}

// ---------------------------------------------------------------- title

void Button::makeTitleLabel() {
    // Repeated calls keep the first label. Creation can fail, so callers test titleRenderer_ again
    // afterwards.
    if (titleRenderer_) return;
    titleRenderer_ = Label::create();
    if (titleRenderer_ == nullptr) return;
    titleRenderer_->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(titleRenderer_, kTitleZ, -1);
}

void Button::placeTitle() {
    if (titleRenderer_) titleRenderer_->setPosition(contentSize_.width * 0.5f, contentSize_.height * 0.5f);
}

void Button::setTitleText(const std::string& text) {
    if (titleRenderer_ == nullptr) {
        // Clearing a title that was never made must not create a label.
        if (text.empty()) return;
        makeTitleLabel();
        if (titleRenderer_ == nullptr) return;
    }
    if (text == titleRenderer_->getString()) return;
    titleRenderer_->setString(text);
    if (unifySize_) {
        if (!sliced_) ProtectedNode::setContentSize(normalSize());
    } else if (ignoreSize_) {
        // getPictureSize returns the new title's size when no normal picture is loaded, so the
        // button grows or shrinks with its text.
        ProtectedNode::setContentSize(getPictureSize());
    }
    onSizeChanged();
}

std::string Button::getTitleText() const {
    return titleRenderer_ ? titleRenderer_->getString() : std::string();
}

bool Button::setTitleFontName(const std::string& fontFile) {
    makeTitleLabel();
    if (titleRenderer_ == nullptr) return false;
    const TtfConfig previous = titleRenderer_->getTtfSettings();
    const bool wasTtf = titleRenderer_->getLabelType() == Label::LabelType::TTF;
    TtfConfig config = previous;
    config.fontFilePath = fontFile;
    // Takes up a size set before the label existed, which setTitleFontSize could only store.
    config.fontSize = titleFontSize_;
    if (!titleRenderer_->setTtfSettings(config)) {
        // The label fell back to the system font; a title that had a
        // working font keeps it.
        if (wasTtf) titleRenderer_->setTtfSettings(previous);
        return false;
    }
    // Recorded only on success, so getTitleFontName names the font last accepted.
    titleFontName_ = fontFile;
    onSizeChanged();
    return true;
}

void Button::setTitleFontSize(float size) {
    titleFontSize_ = size;
    if (titleRenderer_ == nullptr) return;
    if (titleRenderer_->getLabelType() == Label::LabelType::TTF) {
        TtfConfig config = titleRenderer_->getTtfSettings();
        config.fontSize = size;
        titleRenderer_->setTtfSettings(config);
    } else {
        titleRenderer_->setSystemFontSize(size);
    }
    onSizeChanged();
}

void Button::setTitleColor(const Rgb8& color) {
    makeTitleLabel();
    // Rgb8 carries no alpha, so the text colour is made fully opaque.
    if (titleRenderer_) titleRenderer_->setTextColor(Rgba8(color, 255));
}

}  // namespace ui
}  // namespace engine
