#pragma once

#include <string>

#include "engine/base/Color.h"
#include "engine/base/Rect.h"
#include "engine/base/Size.h"
#include "engine/ui/Widget.h"

namespace engine {

class Label;
class Sprite;

namespace ui {

// A widget showing up to three pictures, normal, pressed and disabled,
// each a sprite held as a protected child, centred on the button and
// stretched over its content size; plus an optional TrueType title drawn
// above them. Pressing shows the pressed picture, or, without one, zooms
// the normal picture (and the title) by 1 + zoom scale around its centre;
// the content size and the hit rectangle do not change. Disabled shows the
// disabled picture, or the normal one in grey. Every button has its touch
// listener from construction; it is paused until the button enters the
// running scene. A named picture that cannot be loaded costs the button:
// create yields none and logs which file it was.
class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normalFile, const std::string& pressedFile = std::string(),
                          const std::string& disabledFile = std::string(),
                          PictureKind kind = PictureKind::LocalFile);

    ~Button() override;
    // "Button"
    std::string getDescription() const override;
    bool init() override;
    void keepContentSize(bool ignore) override;
    Node* getPictureNode() override;
    Size getPictureSize() const override;
    void onSizeChanged() override;
    void buildPictures() override;
    void showNormalLook() override;
    void showPressedLook() override;
    void showDisabledLook() override;
    void fitPictures() override;
    void setFlippedX(bool flipped) override;
    void setFlippedY(bool flipped) override;

    // --- button operations, in slot order ---
    // Nine-slice drawing of the pictures with the cap insets; a sliced
    // button keeps the size it is given instead of its picture's.
    virtual void setSliced(bool sliced);
    virtual bool init(const std::string& normalFile, const std::string& pressedFile,
                      const std::string& disabledFile, PictureKind kind);
    virtual Size normalPictureSize() const;
    // Centres the title on the content size.
    virtual void placeTitle();
    virtual void makeTitleLabel();
    // The larger of the title's and the normal picture's size on each axis.
    virtual Size normalSize() const;

    // Normal, then pressed, then disabled; false at the first named picture
    // that cannot be loaded. An empty name leaves that picture out.
    bool loadPictures(const std::string& normalFile, const std::string& pressedFile,
                      const std::string& disabledFile, PictureKind kind = PictureKind::LocalFile);
    // A picture that cannot be loaded changes nothing (false, logged).
    bool loadNormalPicture(const std::string& file, PictureKind kind = PictureKind::LocalFile);
    bool loadPressedPicture(const std::string& file, PictureKind kind = PictureKind::LocalFile);
    bool loadDisabledPicture(const std::string& file, PictureKind kind = PictureKind::LocalFile);

    bool isSliced() const { return sliced_; }
    // The stretchable centre of each picture, in points of the picture
    // (origin at its top-left); used while sliced.
    void setCapInsets(const Rect& insets);
    const Rect& getCapInsetsNormal() const { return capInsetsNormal_; }

    // Whether a button with a pressed picture also zooms it (animated over
    // 0.05 s).
    void setPressedActionEnabled(bool enabled) { pressedActionEnabled_ = enabled; }
    bool isPressedActionEnabled() const { return pressedActionEnabled_; }
    // The press zoom adds this to the scale (0.1 by default).
    void setZoomScale(float scale) { zoomScale_ = scale; }
    float getZoomScale() const { return zoomScale_; }

    // The title is made on first use of any of these.
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    // A TrueType font file; false (logged by the label) when it cannot be used.
    bool setTitleFontName(const std::string& fontFile);
    const std::string& getTitleFontName() const { return titleFontName_; }
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return titleFontSize_; }
    void setTitleColor(const Rgb8& color);
    Label* getTitleLabel() const { return titleRenderer_; }

    Sprite* getNormalRenderer() const { return normalRenderer_; }
    Sprite* getPressedRenderer() const { return pressedRenderer_; }
    Sprite* getDisabledRenderer() const { return disabledRenderer_; }
    bool isNormalPictureLoaded() const { return normalLoaded_; }
    bool isPressedPictureLoaded() const { return pressedLoaded_; }
    bool isDisabledPictureLoaded() const { return disabledLoaded_; }
    const std::string& getNormalFileName() const { return normalFileName_; }
    const std::string& getPressedFileName() const { return pressedFileName_; }
    const std::string& getDisabledFileName() const { return disabledFileName_; }

protected:
    Button();

private:
    // Loads file into renderer; false (logged) when a named file fails.
    bool loadInto(Sprite* renderer, const std::string& file, PictureKind kind, const char* what);
    // The widget's colour and opacity again, so that new pictures take them.
    void reapplyColor();
    void applyPictureSize(const Size& pictureSize);
    void applyCapInsets(Sprite* renderer, const Rect& insets);
    void fitPicture(Sprite* renderer);
    void stopActions(Node* node);

    // Protected children of this button; the list holds the references.
    Sprite* normalRenderer_ = nullptr;
    Sprite* pressedRenderer_ = nullptr;
    Sprite* disabledRenderer_ = nullptr;
    Label* titleRenderer_ = nullptr;
    float zoomScale_ = 0.1f;
    bool prevIgnoreSize_ = true;
    bool sliced_ = false;
    bool pressedActionEnabled_ = false;
    Rect capInsetsNormal_;
    Rect capInsetsPressed_;
    Rect capInsetsDisabled_;
    Size normalTextureSize_;
    Size pressedTextureSize_;
    Size disabledTextureSize_;
    bool normalLoaded_ = false;
    bool pressedLoaded_ = false;
    bool disabledLoaded_ = false;
    bool normalAdaptDirty_ = true;
    bool pressedAdaptDirty_ = true;
    bool disabledAdaptDirty_ = true;
    std::string normalFileName_;
    std::string pressedFileName_;
    std::string disabledFileName_;
    PictureKind normalKind_ = PictureKind::LocalFile;
    PictureKind pressedKind_ = PictureKind::LocalFile;
    PictureKind disabledKind_ = PictureKind::LocalFile;
    std::string titleFontName_;
    float titleFontSize_ = 14.0f;
};

}  // namespace ui
}  // namespace engine
