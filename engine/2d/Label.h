#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/BlendProtocol.h"
#include "engine/2d/Node.h"
#include "engine/2d/TextAlignment.h"
#include "engine/2d/TextLayout.h"
#include "engine/2d/TtfConfig.h"
#include "engine/base/Color.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Vertex2D.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

class EventListenerCustom;
class FontAtlas;
class Sprite;
class Texture2D;

// Lines of UTF-8 text. The TrueType kind draws glyphs from a shared font
// atlas: the text is laid out lazily (at the next visit or size query after
// a change) into quads, one batch per glyph page, each drawn by a custom
// command with the text program, whose u_textColor gives the glyph colour
// while the vertex colour (node colour and opacity) tints it. Without an
// atlas (system-font kind, or a TrueType font that failed) the text is
// drawn through SystemFont into one texture. Bitmap-font and character-map
// labels are not supported: their set-up fails with a logged reason.
// Main thread only.
class Label : public Node, public BlendProtocol {
public:
    enum class LabelType : int { TTF = 0, BMFONT = 1, CHARMAP = 2, STRING_TEXTURE = 3 };
    enum class LabelEffect : int {
        NORMAL = 0,
        OUTLINE = 1,
        SHADOW = 2,
        GLOW = 3,
        ITALICS = 4,
        BOLD = 5,
        UNDERLINE = 6,
        STRIKETHROUGH = 7,
        ALL = 8,
    };
    using Overflow = TextOverflow;
    using LetterInfo = TextLayout::Letter;

    // An empty label of the system-font kind.
    static Label* create();
    // A TrueType label; null, with a logged reason, when the font file does
    // not exist or FreeType cannot use it.
    static Label* createFromTtf(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createFromTtf(const TtfConfig& config, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, float maxLineWidth = 0.0f);
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    // Not supported: null with a logged reason.
    static Label* createWithBitmapFont(const std::string& fontFile, const std::string& text);
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                    int startChar);

    ~Label() override;
    // "<Label | Tag = %d, Label = >" followed by the text.
    std::string getDescription() const override;

    // Text (UTF-8). A real change marks the content for layout; malformed
    // UTF-8 is stored as given, but the label keeps showing the code points
    // of the last valid text (logged).
    virtual void setString(const std::string& text);
    virtual const std::string& getString() const { return utf8Text_; }

    void setBlendFunc(const backend::BlendFunc& blendFunc) override;
    const backend::BlendFunc& getBlendFunc() const override { return blendFunc_; }

    // Both lay the text out first when it changed.
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;

    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenAndCleanup(bool cleanup) override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void propagateOpacity(std::uint8_t parentOpacity) override;
    void propagateColor(const Rgb8& parentColor) override;
    void setCameraMask(std::uint16_t mask, bool applyChildren = true) override;
    void setGlobalZOrder(float z) override;
    void setOpacityTintsColor(bool tints) override;
    bool opacityTintsColor() const override { return opacityModifyRGB_; }
    // A program for the text commands (each command draws with its own copy).
    void setProgramState(backend::ProgramState* state) override;
    void updateColor() override;

    // TrueType set-up: false (and the label reset to the system-font kind)
    // when no atlas can be had for the configuration.
    virtual bool setTtfSettings(const TtfConfig& config);
    virtual const TtfConfig& getTtfSettings() const { return ttfConfig_; }
    // Not supported: false with a logged reason.
    virtual bool setBitmapFontFile(const std::string& fontFile);
    virtual bool setCharacterMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                 int startChar);
    virtual bool setCharacterMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
    virtual bool setCharacterMap(const std::string& configFile);
    virtual void setSystemFontName(const std::string& fontName);
    virtual const std::string& getSystemFontName() const { return systemFontName_; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return systemFontSize_; }
    virtual void refreshSystemFont();
    virtual void setTextColor(const Rgba8& color);
    const Rgba8& getTextColor() const { return textColor_; }
    // A copy of the glyphs drawn first, offset by offset (points) in color.
    // The blur radius is accepted and ignored.
    virtual void enableShadow(const Rgba8& color = Rgba8(0, 0, 0, 191), const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    // A border of size pixels (points times the content scale) in color,
    // TrueType only; size 0 or less keeps the current outline size.
    virtual void enableOutline(const Rgba8& color, int size = -1);
    // A glow around the glyphs, drawn from a distance-field atlas (the label
    // switches to one); not with an outline.
    virtual void enableGlow(const Rgba8& color);
    virtual void disableEffect(LabelEffect effect);
    virtual void disableEffect();
    virtual void rebuildContent();
    // A sprite showing the glyph at a character position, added as a child
    // (its quad leaves the batch while the sprite lives). Null for a
    // position out of range or a character that draws nothing.
    virtual Sprite* getLetter(int index);
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceField = false, bool useAlphaOnlyProgram = false);
    virtual bool layoutText();
    virtual void chooseProgram();

    // Box and wrapping.
    void setDimensions(float width, float height);
    void setDimensions(const Size& size) { setDimensions(size.width, size.height); }
    Size getDimensions() const { return Size(labelWidth_, labelHeight_); }
    void setWidth(float width) { setDimensions(width, labelHeight_); }
    void setHeight(float height) { setDimensions(labelWidth_, height); }
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getHorizontalAlignment() const { return hAlignment_; }
    TextVAlignment getVerticalAlignment() const { return vAlignment_; }
    void setOverflow(Overflow overflow);
    Overflow getOverflow() const { return overflow_; }
    void enableWrap(bool enabled);
    bool isWrapEnabled() const { return enableWrap_; }
    void setLineBreakWithoutSpace(bool breakWithoutSpace);
    void setLineSpacing(float spacing);
    float getLineSpacing() const { return lineSpacing_; }
    void setAdditionalKerning(float kerning);
    float getAdditionalKerning() const { return additionalKerning_; }
    // Pixels, from the atlas (or as set).
    float getLineHeight() const { return lineHeight_; }
    void setLineHeight(float height);

    LabelType getLabelType() const { return labelType_; }
    LabelEffect getLabelEffect() const { return currentEffect_; }
    bool isShadowEnabled() const { return shadowEnabled_; }
    FontAtlas* getFontAtlas() const { return fontAtlas_.get(); }
    float getRenderingFontSize() const;
    int getStringLength();
    int getStringNumLines();
    const std::u32string& getUtf32String() const { return utf32Text_; }
    // The layout's output (after rebuildContent when needed).
    const std::vector<LetterInfo>& getLetterInfos();
    const std::vector<float>& getLineWidths();
    // Quads per glyph page and the text sprite of the system-font kind.
    std::size_t getBatchCount() const { return batches_.size(); }
    std::size_t getQuadCount(std::size_t page) const;
    const Quad2D* getQuads(std::size_t page) const;
    Sprite* getTextSprite() const { return textSprite_.get(); }
    bool isContentDirty() const { return contentDirty_; }

protected:
    Label(TextHAlignment hAlignment = TextHAlignment::LEFT, TextVAlignment vAlignment = TextVAlignment::TOP);

private:
    // The glyph quads of one atlas page.
    struct PageBatch {
        RefPtr<Texture2D> texture;
        std::vector<Quad2D> quads;
    };
    // The three draws of one page: shadow, outline ring, glyphs.
    struct BatchCommand {
        CustomCommand text;
        CustomCommand outline;
        CustomCommand shadow;
        RefPtr<backend::ProgramState> textState;
        RefPtr<backend::ProgramState> outlineState;
        RefPtr<backend::ProgramState> shadowState;
        std::size_t capacity = 0;            // quads the buffers hold
        std::uint64_t uploadedRevision = 0;  // quadsRevision_ of the vertices last uploaded
        bool wideIndices = false;
        // Quad k uses 4k, 4k+1, 4k+2, 4k+3, 4k+2, 4k+1; rebuilt only when
        // the quad count changes.
        std::vector<std::uint16_t> shortIndices;
        std::vector<std::uint32_t> longIndices;
    };

    void reset();
    void addAtlasListeners();
    bool setTtfConfigInternal(const TtfConfig& config);
    void applyStyles();
    void clearBatches();
    void releaseAtlas();
    // Both also mark the scene for drawing.
    void markContentDirty();
    // Lays the text out again when it or the system font changed.
    void ensureContent() {
        if (contentDirty_ || systemFontDirty_) rebuildContent();
    }
    // Every write to the quads of any page goes with this, so that a draw
    // uploads vertices only when they differ from what its buffer holds.
    void markQuadsChanged();
    void computeLayout();
    bool buildQuads();
    void shrinkUntil(bool horizontal);
    void restoreRequestedFontSize();
    void renderSystemFont();
    void updateDecorations();
    void updateLetterSprites();
    void refreshCommandStates();
    void makeShadowState(BatchCommand& command) const;
    void fillCommandBuffers(BatchCommand& command, const PageBatch& batch);
    Rgba8 vertexColor() const;
    const GlyphInfo* glyphFor(char32_t codePoint) const;

    LabelType labelType_ = LabelType::STRING_TEXTURE;
    bool contentDirty_ = false;
    std::u32string utf32Text_;
    std::string utf8Text_;
    int numberOfLines_ = 0;
    TtfConfig ttfConfig_;
    bool systemFontDirty_ = false;
    std::string systemFontName_ = "Helvetica";
    float systemFontSize_ = 12.0f;
    RefPtr<Sprite> textSprite_;
    RefPtr<FontAtlas> fontAtlas_;
    const FontAtlas* purgedAtlas_ = nullptr;  // compared only, never used
    std::vector<PageBatch> batches_;
    std::uint64_t quadsRevision_ = 0;
    TextLayout layout_;
    int lengthOfString_ = 0;
    float lineHeight_ = 0.0f;
    float lineSpacing_ = 0.0f;
    float additionalKerning_ = 0.0f;
    std::vector<int> kernings_;
    float maxLineWidth_ = 0.0f;
    float labelWidth_ = 0.0f;
    float labelHeight_ = 0.0f;
    TextHAlignment hAlignment_ = TextHAlignment::LEFT;
    TextVAlignment vAlignment_ = TextVAlignment::TOP;
    bool lineBreakWithoutSpaces_ = false;
    LabelEffect currentEffect_ = LabelEffect::NORMAL;
    RgbaF effectColorF_ = RgbaF(0.0f, 0.0f, 0.0f, 1.0f);
    Rgba8 textColor_ = Rgba8::WHITE;
    RgbaF textColorF_ = RgbaF(1.0f, 1.0f, 1.0f, 1.0f);
    bool shadowEnabled_ = false;
    Size shadowOffset_;
    Rgba8 shadowColor_ = Rgba8::BLACK;
    bool boldShadow_ = false;  // the bold style's shadow, drawn in the text colour
    bool boldKerningApplied_ = false;
    bool useDistanceField_ = false;
    bool useA8Program_ = false;
    backend::BlendFunc blendFunc_ = backend::BlendFunc::ALPHA_PREMULTIPLIED;
    bool opacityModifyRGB_ = false;
    bool enableWrap_ = true;
    Overflow overflow_ = Overflow::NONE;
    float requestedFontSize_ = 0.0f;
    bool shrinking_ = false;
    std::map<int, Sprite*> letters_;  // children; forgotten when removed
    RefPtr<Node> decorations_;
    backend::ProgramType programType_ = backend::ProgramType::LABEL_NORMAL;
    std::vector<std::unique_ptr<BatchCommand>> batchCommands_;
    backend::UniformLocation mvpLocation_;
    backend::UniformLocation textureLocation_;
    backend::UniformLocation textColorLocation_;
    backend::UniformLocation effectColorLocation_;
    backend::UniformLocation effectTypeLocation_;
    bool insideBounds_ = true;
    RefPtr<EventListenerCustom> purgeListener_;
    RefPtr<EventListenerCustom> resetListener_;
};

}  // namespace engine
