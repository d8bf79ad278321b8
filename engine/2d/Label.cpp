/*
 * Turns a string into textured quads, or into one sprite of ready-made text when there is no font
 * atlas. Setters store a value and mark the content dirty; visit() and the getters that need a
 * layout go through ensureContent() first, and rebuildContent() does the layout and fills one
 * batch of quads per atlas page. draw() then uploads changed quads and queues shadow, outline and
 * glyph passes that share the same buffers. fontAtlas_ stands for one counted use in the registry,
 * given back through dropFontAtlas(). Effects pick a program type, and the program is made at the
 * next draw.
 */
#include "engine/2d/Label.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "engine/2d/Camera.h"
#include "engine/2d/Director.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventListenerCustom.h"
#include "engine/2d/FontAtlas.h"
#include "engine/2d/FontAtlasRegistry.h"
#include "engine/2d/FontFreeType.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SystemFont.h"
#include "engine/2d/TextScale.h"
#include "engine/2d/VertexColor.h"
#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/ProgramCache.h"

namespace engine {

namespace {

using backend::BlendFunc;
using backend::BuiltinUniform;
using backend::ProgramState;
using backend::ProgramType;

// The underline and strikethrough bars sit in one child node. A z-order this high sorts it after
// ordinary children, and since it is not negative visit() draws it over the glyphs.
constexpr int kDecorationZOrder = 100000;
constexpr float kItalicSkew = 12.0f;
// 16-bit indices reach 65536 vertices: 16384 quads.
constexpr std::size_t kMaxShortIndexQuads = 16384;

// Builds a state whose vertex layout matches Vertex2D, the format buildQuads() writes. A change to
// that struct has to be matched here. Null means the engine lacks the program; draw() then queues
// nothing.
RefPtr<ProgramState> newProgramState(ProgramType type) {
    backend::Program* program = backend::ProgramCache::getInstance()->builtinProgram(type);
    if (program == nullptr) {
        log("Label: the engine has no program of type %d", static_cast<int>(type));
        return nullptr;
    }
    // adopt() takes over the reference that new created, so no extra release is owed.
    auto state = RefPtr<ProgramState>::adopt(new ProgramState(program));
    using backend::BuiltinAttribute;
    using backend::VertexFormat;
    backend::VertexLayout* layout = state->getVertexLayout();
    layout->setAttribute("a_position", state->getAttributeLocation(BuiltinAttribute::POSITION),
                         VertexFormat::Float3, offsetof(Vertex2D, vertices), false);
    // The last argument asks for normalised values: a colour byte of 255 reaches the shader as
    // 1.0, while positions and texture coordinates pass through as floats.
    layout->setAttribute("a_color", state->getAttributeLocation(BuiltinAttribute::COLOR),
                         VertexFormat::UByte4, offsetof(Vertex2D, colors), true);
    layout->setAttribute("a_texCoord", state->getAttributeLocation(BuiltinAttribute::TEXCOORD),
                         VertexFormat::Float2, offsetof(Vertex2D, texCoords), false);
    layout->setLayout(sizeof(Vertex2D));
    return state;
}

// A program without this uniform is skipped silently, which lets draw() use the same calls for
// programs that declare different sets of uniforms.
void setUniform(ProgramState* state, BuiltinUniform name, const void* data, std::size_t size) {
    const backend::UniformLocation location = state->getUniformLocation(name);
    if (location.isValid()) state->setUniform(location, data, size);
}

void setColorUniform(ProgramState* state, BuiltinUniform name, const RgbaF& color) {
    const float values[4] = {color.r, color.g, color.b, color.a};
    setUniform(state, name, values, sizeof values);
}

void setEffectType(ProgramState* state, int type) {
    setUniform(state, BuiltinUniform::EFFECT_TYPE, &type, sizeof type);
}

// True when the indices were rebuilt (the quad count changed).
template <class Index>
bool fillQuadIndices(std::vector<Index>* indices, std::size_t quads) {
    // The index pattern depends on the number of quads alone, so an equal count means the vector
    // already holds the right values and the upload can be skipped.
    if (indices->size() == quads * 6) return false;
    indices->resize(quads * 6);
    for (std::size_t k = 0; k < quads; ++k) {
        const auto base = static_cast<Index>(k * 4);
        Index* quad = indices->data() + k * 6;
        // Two triangles that share the edge between the second and third vertex. Quad 1 starts at
        // vertex 4 and gives 4, 5, 6 and 7, 6, 5.
        quad[0] = base;
        quad[1] = static_cast<Index>(base + 1);
        quad[2] = static_cast<Index>(base + 2);
        quad[3] = static_cast<Index>(base + 3);
        quad[4] = static_cast<Index>(base + 2);
        quad[5] = static_cast<Index>(base + 1);
    }
    return true;
}

// Binds the atlas page to slot 0. A page that has no backend texture yet is left unbound instead
// of passing null on.
void setPageTexture(ProgramState* state, Texture2D* texture) {
    const backend::UniformLocation location = state->getUniformLocation(BuiltinUniform::TEXTURE);
    if (location.isValid() && texture->getBackendTexture() != nullptr) {
        state->setTexture(location, 0, texture->getBackendTexture());
    }
}

}  // namespace

// ---------------------------------------------------------------- creation

Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Puts every setting at its default before the alignment arguments are stored. reset() does
    // not touch the alignment, so a later reset keeps what the caller chose.
    reset();
    hAlignment_ = hAlignment;
    vAlignment_ = vAlignment;
    addAtlasListeners();
}

// All the factories share this ownership pattern: new gives one reference, a failure path releases
// it, and success hands it to the autorelease pool. A caller that wants to keep the label has to
// retain it or add it to a parent.
Label* Label::create() {
    auto* label = new (std::nothrow) Label();
    if (label == nullptr) return nullptr;
    if (!label->init()) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createFromTtf(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    FileUtils* files = FileUtils::instance();
    if (files == nullptr || !files->fileExists(fontFile)) {
        log("Label: font file %s does not exist", fontFile.c_str());
        return nullptr;
    }
    auto* label = new (std::nothrow) Label(hAlignment, vAlignment);
    if (label == nullptr) return nullptr;
    if (!label->init()) {
        label->release();
        return nullptr;
    }
    TtfConfig config;
    config.fontFilePath = fontFile;
    config.fontSize = fontSize;
    // A font that exists but cannot be used costs the label (the reason is
    // logged by the font): a label drawn with a stand-in font would hide it.
    if (!label->setTtfSettings(config)) {
        label->release();
        return nullptr;
    }
    // The box and the text only mark the content dirty here, so setting both costs a single
    // layout, done when the label is first measured or visited.
    label->setDimensions(dimensions);
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createFromTtf(const TtfConfig& config, const std::string& text, TextHAlignment hAlignment,
                            float maxLineWidth) {
    FileUtils* files = FileUtils::instance();
    if (files == nullptr || !files->fileExists(config.fontFilePath)) {
        log("Label: font file %s does not exist", config.fontFilePath.c_str());
        return nullptr;
    }
    auto* label = new (std::nothrow) Label(hAlignment, TextVAlignment::TOP);
    if (label == nullptr) return nullptr;
    if (!label->init()) {
        label->release();
        return nullptr;
    }
    if (!label->setTtfSettings(config)) {
        label->release();
        return nullptr;
    }
    // Zero or less leaves the 0 from reset() in place, so no line width is set.
    if (maxLineWidth > 0.0f) label->setMaxLineWidth(maxLineWidth);
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment) {
    auto* label = new (std::nothrow) Label(hAlignment, vAlignment);
    if (label == nullptr) return nullptr;
    if (!label->init()) {
        label->release();
        return nullptr;
    }
    // Passing the default name or size makes the setter return early. That is harmless because
    // reset() already made this a system font label.
    label->setSystemFontName(fontName);
    label->setSystemFontSize(fontSize);
    label->setDimensions(dimensions);
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithBitmapFont(const std::string& fontFile, const std::string& /*text*/) {
    log("Label: bitmap fonts are not supported (%s)", fontFile.c_str());
    return nullptr;
}

Label* Label::createWithCharMap(const std::string& charMapFile, int /*itemWidth*/, int /*itemHeight*/,
                                int /*startChar*/) {
    log("Label: character maps are not supported (%s)", charMapFile.c_str());
    return nullptr;
}

// The listeners capture a bare this, so they are removed before anything else goes. The atlas use
// is given back last, after the batches that refer to its pages.
Label::~Label() {
    if (eventDispatcher_ != nullptr) {
        if (purgeListener_) eventDispatcher_->removeEventListener(purgeListener_.get());
        if (resetListener_) eventDispatcher_->removeEventListener(resetListener_.get());
    }
    clearBatches();
    releaseAtlas();
}

// Without a dispatcher the label simply does not hear about purges. The two priorities keep the
// order within one event system: purge handling at 1, reset handling at 2.
void Label::addAtlasListeners() {
    if (eventDispatcher_ == nullptr) return;
    // Sent by the atlas table's purge for an atlas that labels still use:
    // the first drops everything drawn from it, the second asks for a fresh
    // atlas with the same configuration.
    purgeListener_ = EventListenerCustom::create(FontAtlasRegistry::kPurgeEvent, [this](EventCustom* event) {
        if (labelType_ != LabelType::TTF || !fontAtlas_ || event->getUserData() != fontAtlas_.get()) return;
        // Kept only as an address to compare with the one in the reset event. The label gives up
        // its atlas just below, so this pointer must not be dereferenced.
        purgedAtlas_ = fontAtlas_.get();
        clearBatches();
        releaseAtlas();
        markContentDirty();
    });
    resetListener_ = EventListenerCustom::create(FontAtlasRegistry::kResetEvent, [this](EventCustom* event) {
        if (labelType_ != LabelType::TTF || purgedAtlas_ == nullptr || event->getUserData() != purgedAtlas_)
            return;
        purgedAtlas_ = nullptr;
        // setFontAtlas() overwrites the line height with that of the new atlas, so a height set
        // through setLineHeight() is saved here and put back afterwards.
        const float lineHeight = lineHeight_;
        setTtfConfigInternal(ttfConfig_);
        setLineHeight(lineHeight);
    });
    if (purgeListener_) eventDispatcher_->addEventListenerWithFixedPriority(purgeListener_.get(), 1);
    if (resetListener_) eventDispatcher_->addEventListenerWithFixedPriority(resetListener_.get(), 2);
}

// Defers the work: several setters in a row lead to one layout. The scene is marked as well, so
// that a frame is drawn in which the change can show.
void Label::markContentDirty() {
    contentDirty_ = true;
    Director::markSceneDirty();
}

// One counter serves all pages. Each command remembers the revision it last uploaded, so a bump
// here makes every page with quads upload its vertices again at the next draw.
void Label::markQuadsChanged() {
    ++quadsRevision_;
    Director::markSceneDirty();
}

// Returns the label to an empty system font label but keeps text and alignment. Also the fallback
// when an atlas cannot be had, so callers of setTtfConfigInternal() must expect fontAtlas_ to be
// null after a failure.
void Label::reset() {
    clearBatches();
    textSprite_.reset();
    // Calls the base version on purpose: the override would mark the content dirty for the
    // letters, and contentDirty_ is decided below from the text alone.
    Node::removeAllChildrenAndCleanup(true);
    letters_.clear();
    decorations_.reset();
    releaseAtlas();

    labelType_ = LabelType::STRING_TEXTURE;
    // The text stays: without a font it is drawn with the system font.
    contentDirty_ = !utf8Text_.empty();
    numberOfLines_ = 0;
    // Has to look at the old configuration before the next line replaces it, or the skew of an
    // italic font would stay on the node.
    if (ttfConfig_.italics) setSkewRotationX(0.0f);
    ttfConfig_ = TtfConfig();
    systemFontDirty_ = false;
    systemFontName_ = "Helvetica";
    systemFontSize_ = 12.0f;
    lengthOfString_ = 0;
    lineHeight_ = 0.0f;
    lineSpacing_ = 0.0f;
    additionalKerning_ = 0.0f;
    kernings_.clear();
    maxLineWidth_ = 0.0f;
    labelWidth_ = 0.0f;
    labelHeight_ = 0.0f;
    lineBreakWithoutSpaces_ = false;
    currentEffect_ = LabelEffect::NORMAL;
    effectColorF_ = RgbaF(0.0f, 0.0f, 0.0f, 1.0f);
    textColor_ = Rgba8::WHITE;
    textColorF_ = RgbaF(1.0f, 1.0f, 1.0f, 1.0f);
    shadowEnabled_ = false;
    shadowOffset_ = Size();
    shadowColor_ = Rgba8::BLACK;
    boldShadow_ = false;
    // Goes together with the kerning set to 0 above: the flag says whether additionalKerning_
    // contains the extra unit for bold.
    boldKerningApplied_ = false;
    useDistanceField_ = false;
    useA8Program_ = false;
    blendFunc_ = BlendFunc::ALPHA_PREMULTIPLIED;
    opacityModifyRGB_ = false;
    enableWrap_ = true;
    overflow_ = Overflow::NONE;
    // At 0 there is no size to go back to, and restoreRequestedFontSize() returns without doing
    // anything.
    requestedFontSize_ = 0.0f;
    programType_ = ProgramType::LABEL_NORMAL;
    Node::setProgramState(nullptr);
    insideBounds_ = true;
}

// The commands go with the batches, since command i draws batch i. draw() notices the different
// count and makes new ones.
void Label::clearBatches() {
    batches_.clear();
    batchCommands_.clear();
    markQuadsChanged();
}

// Two counts are involved: the registry's count of users and the reference in fontAtlas_. The use
// is dropped first, while the reference still keeps the object alive for the call.
void Label::releaseAtlas() {
    if (!fontAtlas_) return;
    FontAtlasRegistry::dropFontAtlas(fontAtlas_.get());
    fontAtlas_.reset();
}

std::string Label::getDescription() const {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "<Label | Tag = %d, Label = >", tag_);
    return prefix + utf8Text_;
}

// ---------------------------------------------------------------- fonts

bool Label::setTtfSettings(const TtfConfig& config) {
    // Remembers the size the caller asked for. Shrinking goes through setTtfConfigInternal()
    // directly, so it lowers ttfConfig_.fontSize and leaves this value to return to.
    requestedFontSize_ = config.fontSize;
    return setTtfConfigInternal(config);
}

// Applies a whole configuration: atlas, effect, program, skew, bold shadow and decoration node. It
// also runs for each size tried while shrinking, so each step must give the same result when
// repeated. atlasForTtf() hands back an atlas with one use counted for this label.
bool Label::setTtfConfigInternal(const TtfConfig& config) {
    FontAtlas* atlas = FontAtlasRegistry::atlasForTtf(config);
    if (atlas == nullptr) {
        log("Label: no TrueType atlas for %s at %.2f; the label is reset to the system font",
            config.fontFilePath.c_str(), static_cast<double>(config.fontSize));
        reset();
        return false;
    }
    // Set before setFontAtlas() is called, which leaves the effect and program to this method for
    // a TrueType label.
    labelType_ = LabelType::TTF;
    // An outline wins over the distance field: with both asked for, the glyphs are handled as
    // outlined ones.
    const bool distanceField = config.distanceFieldEnabled && config.outlineSize < 1;
    if (atlas == fontAtlas_.get()) {
        // Already one of its users: give back the use just taken.
        FontAtlasRegistry::dropFontAtlas(atlas);
        useDistanceField_ = distanceField;
        useA8Program_ = true;
    } else {
        setFontAtlas(atlas, distanceField, true);
    }
    // The old configuration is needed below to tell a style that was switched off from one that
    // was never on. Without it, a skew or shadow set by the caller would be cleared.
    const TtfConfig previous = ttfConfig_;
    ttfConfig_ = config;
    // The outline program reads its own kind of glyph page, so both flags that would select
    // another program are turned off.
    if (config.outlineSize > 0) {
        useDistanceField_ = false;
        useA8Program_ = false;
        currentEffect_ = LabelEffect::OUTLINE;
    } else {
        currentEffect_ = LabelEffect::NORMAL;
    }
    // Runs after the flags and the effect are final, because it reads all three.
    chooseProgram();

    if (config.italics) {
        setSkewRotationX(kItalicSkew);
    } else if (previous.italics) {
        setSkewRotationX(0.0f);
    }
    if (config.bold) {
        // Bold is made by drawing the glyphs a second time as a shadow 0.9 units to the right, in
        // the text colour, which thickens the strokes.
        boldShadow_ = true;
        shadowEnabled_ = true;
        shadowOffset_ = Size(0.9f, 0.0f);
        // The flag keeps repeated calls from adding up. A kerning of 2 becomes 3 with bold, stays
        // 3 through later font changes, and returns to 2 when bold is switched off.
        if (!boldKerningApplied_) {
            additionalKerning_ += 1.0f;
            boldKerningApplied_ = true;
        }
    } else if (previous.bold) {
        // enableShadow() clears boldShadow_, so a shadow the caller asked for survives the end of
        // bold.
        if (boldShadow_) shadowEnabled_ = false;
        boldShadow_ = false;
        if (boldKerningApplied_) additionalKerning_ -= 1.0f;
        boldKerningApplied_ = false;
    }
    // Only the container node is made here. The bars depend on the line widths and are added by
    // updateDecorations() after the layout.
    if ((config.underline || config.strikethrough) && !decorations_) {
        decorations_ = Node::create();
        if (decorations_) Node::addChild(decorations_.get(), kDecorationZOrder);
    } else if (!config.underline && !config.strikethrough && decorations_) {
        Node::removeChild(decorations_.get(), true);
        decorations_.reset();
    }
    markContentDirty();
    return true;
}

// Takes over the registry use that came with the atlas and gives back the use of the old one. When
// the atlas is unchanged nothing is taken over, so the caller has to settle the extra use.
void Label::setFontAtlas(FontAtlas* atlas, bool distanceField, bool useAlphaOnlyProgram) {
    if (atlas != nullptr) systemFontDirty_ = false;
    if (atlas == fontAtlas_.get()) return;
    // Holds a reference of its own to the new atlas while the old one is given back to the
    // registry.
    RefPtr<FontAtlas> incoming(atlas);
    if (fontAtlas_) {
        clearBatches();
        FontAtlasRegistry::dropFontAtlas(fontAtlas_.get());
    }
    fontAtlas_ = incoming;
    // The line height follows the font. Each smaller atlas tried while shrinking therefore brings
    // a smaller line height too.
    if (fontAtlas_) lineHeight_ = fontAtlas_->getLineHeight();
    markContentDirty();
    useDistanceField_ = distanceField;
    useA8Program_ = useAlphaOnlyProgram;
    if (labelType_ != LabelType::TTF) {
        currentEffect_ = LabelEffect::NORMAL;
        chooseProgram();
    }
}

bool Label::setBitmapFontFile(const std::string& fontFile) {
    log("Label: bitmap fonts are not supported (%s)", fontFile.c_str());
    return false;
}

bool Label::setCharacterMap(const std::string& charMapFile, int, int, int) {
    log("Label: character maps are not supported (%s)", charMapFile.c_str());
    return false;
}

bool Label::setCharacterMap(Texture2D*, int, int, int) {
    log("Label: character maps are not supported");
    return false;
}

bool Label::setCharacterMap(const std::string& configFile) {
    log("Label: character maps are not supported (%s)", configFile.c_str());
    return false;
}

// Only records the wish. The TrueType atlas, if there is one, stays until rebuildContent() sees
// systemFontDirty_ and lets it go.
void Label::setSystemFontName(const std::string& fontName) {
    if (fontName == systemFontName_) return;
    systemFontName_ = fontName;
    labelType_ = LabelType::STRING_TEXTURE;
    systemFontDirty_ = true;
    Director::markSceneDirty();
}

void Label::setSystemFontSize(float fontSize) {
    if (fontSize == systemFontSize_) return;
    systemFontSize_ = fontSize;
    labelType_ = LabelType::STRING_TEXTURE;
    systemFontDirty_ = true;
    Director::markSceneDirty();
}

void Label::refreshSystemFont() {
    if (labelType_ != LabelType::STRING_TEXTURE) return;
    systemFontDirty_ = true;
    Director::markSceneDirty();
}

// For text that was shrunk to fit, this is the reduced size in use and not the size that was
// requested.
float Label::getRenderingFontSize() const {
    return labelType_ == LabelType::TTF ? ttfConfig_.fontSize : systemFontSize_;
}

// ---------------------------------------------------------------- text and box

void Label::setString(const std::string& text) {
    if (text == utf8Text_) return;
    utf8Text_ = text;
    markContentDirty();
    std::u32string converted;
    // Converts into a separate string and swaps on success, so a failed conversion leaves the code
    // points of the earlier text untouched.
    if (utf8ToUtf32(text, converted)) {
        utf32Text_.swap(converted);
    } else {
        log("Label: the text is not valid UTF-8; the label keeps showing its previous text");
    }
}

// With RESIZE_HEIGHT the text decides the height, so a given height is replaced by 0 before the
// comparison. Asking for 200 x 50 on a label already 200 wide then changes nothing.
void Label::setDimensions(float width, float height) {
    if (overflow_ == Overflow::RESIZE_HEIGHT) height = 0.0f;
    if (width == labelWidth_ && height == labelHeight_) return;
    labelWidth_ = width;
    labelHeight_ = height;
    maxLineWidth_ = width;
    markContentDirty();
}

void Label::setMaxLineWidth(float width) {
    // A fixed label width also sets the line width in setDimensions(), so a separate limit is
    // accepted only while the width is 0.
    if (labelWidth_ == 0.0f && width != maxLineWidth_) {
        maxLineWidth_ = width;
        markContentDirty();
    }
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment == hAlignment_ && vAlignment == vAlignment_) return;
    hAlignment_ = hAlignment;
    vAlignment_ = vAlignment;
    markContentDirty();
}

void Label::setOverflow(Overflow overflow) {
    if (overflow == overflow_) return;
    // Leaving SHRINK brings back the requested size; otherwise the text would stay at the reduced
    // one. Entering SHRINK needs no step here, since layoutText() does the fitting.
    if (overflow_ == Overflow::SHRINK) restoreRequestedFontSize();
    overflow_ = overflow;
    if (overflow == Overflow::RESIZE_HEIGHT) setDimensions(labelWidth_, 0.0f);
    markContentDirty();
}

void Label::enableWrap(bool enabled) {
    if (enabled == enableWrap_) return;
    enableWrap_ = enabled;
    markContentDirty();
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace) {
    if (breakWithoutSpace == lineBreakWithoutSpaces_) return;
    lineBreakWithoutSpaces_ = breakWithoutSpace;
    markContentDirty();
}

void Label::setLineSpacing(float spacing) {
    if (spacing == lineSpacing_) return;
    lineSpacing_ = spacing;
    markContentDirty();
}

void Label::setAdditionalKerning(float kerning) {
    if (kerning == additionalKerning_) return;
    additionalKerning_ = kerning;
    markContentDirty();
}

// Lasts until another atlas is set, because setFontAtlas() replaces the value with the height of
// the new font.
void Label::setLineHeight(float height) {
    if (height == lineHeight_) return;
    lineHeight_ = height;
    markContentDirty();
}

// The size is a result of the layout, so pending changes are worked in first. The cast lets a
// const getter do this delayed work.
const Size& Label::getContentSize() const {
    const_cast<Label*>(this)->ensureContent();
    return Node::getContentSize();
}

Rect Label::getBoundingBox() const {
    const_cast<Label*>(this)->ensureContent();
    return Node::getBoundingBox();
}

int Label::getStringLength() {
    ensureContent();
    return lengthOfString_;
}

int Label::getStringNumLines() {
    ensureContent();
    return numberOfLines_;
}

const std::vector<Label::LetterInfo>& Label::getLetterInfos() {
    ensureContent();
    return layout_.letters();
}

const std::vector<float>& Label::getLineWidths() {
    ensureContent();
    return layout_.lineWidths();
}

// Reports the quads as last built and runs no layout. After a setter the old count is returned
// until the content is rebuilt; a page past the end counts as empty.
std::size_t Label::getQuadCount(std::size_t page) const {
    return page < batches_.size() ? batches_[page].quads.size() : 0;
}

// The pointer leads into the batch's vector and is good only until the quads are next rebuilt or
// the batches are cleared.
const Quad2D* Label::getQuads(std::size_t page) const {
    return page < batches_.size() && !batches_[page].quads.empty() ? batches_[page].quads.data() : nullptr;
}

// ---------------------------------------------------------------- layout

void Label::rebuildContent() {
    // A change of system font ends the use of an atlas. The quads go with it, and the branch below
    // then renders the text as one sprite.
    if (systemFontDirty_ && fontAtlas_) {
        clearBatches();
        releaseAtlas();
    }
    systemFontDirty_ = false;
    textSprite_.reset();
    if (fontAtlas_) {
        // Kerning belongs to both the font and the text, so it is fetched again here and also
        // wherever the font size changes during the layout.
        kernings_ = fontAtlas_->getFont()->kerningFor(utf32Text_);
        layoutText();
    } else {
        renderSystemFont();
    }
    // Follows the layout because the bars take their lengths and positions from the line widths
    // and offsets.
    updateDecorations();
    // Cleared at the very end: restoring or shrinking the font during the layout marks the content
    // dirty again, which would cause a second layout for the same text.
    contentDirty_ = false;
}

const GlyphInfo* Label::glyphFor(char32_t codePoint) const {
    return fontAtlas_ ? fontAtlas_->findGlyphInfo(codePoint) : nullptr;
}

// Measures and places the letters with the current font, and sets the content size. No quads are
// made here, so shrinkUntil() can test a size for height before paying for them.
void Label::computeLayout() {
    TextLayout::Settings settings;
    settings.contentScale = TextScale::pixelsPerPoint();
    settings.lineHeight = lineHeight_;
    settings.lineSpacing = lineSpacing_;
    settings.additionalKerning = additionalKerning_;
    settings.maxLineWidth = maxLineWidth_;
    settings.labelWidth = labelWidth_;
    settings.labelHeight = labelHeight_;
    settings.wrapEnabled = enableWrap_;
    settings.breakWithoutSpaces = lineBreakWithoutSpaces_;
    settings.hAlignment = hAlignment_;
    settings.vAlignment = vAlignment_;
    settings.overflow = overflow_;
    layout_.run(settings, utf32Text_, kernings_, [this](char32_t c) { return glyphFor(c); });
    // Counts code points and not bytes: an e with an acute accent takes two bytes in UTF-8 but
    // adds 1.
    lengthOfString_ = static_cast<int>(utf32Text_.size());
    numberOfLines_ = layout_.numberOfLines();
    setContentSize(layout_.contentSize());
}

bool Label::layoutText() {
    // Nothing to place: the size becomes zero and the quads go, but the batches stay ready for the
    // next text. The old layout is replaced so that letter and line queries do not answer for
    // earlier text.
    if (!fontAtlas_ || utf32Text_.empty()) {
        setContentSize(Size::ZERO);
        for (PageBatch& batch : batches_) batch.quads.clear();
        markQuadsChanged();
        lengthOfString_ = static_cast<int>(utf32Text_.size());
        numberOfLines_ = utf32Text_.empty() ? 0 : 1;
        layout_ = TextLayout();
        return true;
    }
    // Every fresh layout starts from the requested size, so text that became shorter can grow
    // again. During a shrink this must not happen, as it would undo the step just taken.
    if (overflow_ == Overflow::SHRINK && !shrinking_) restoreRequestedFontSize();
    // Comes before the loop so that pages needed for new characters are present when batches are
    // matched to pages.
    fontAtlas_->prepareGlyphs(utf32Text_);

    // One batch per page; the first page decides blending.
    for (const auto& page : fontAtlas_->getTextures()) {
        // Pages that have a batch are passed over. The position of a batch in batches_ has to
        // equal its page number, because buildQuads() and draw() use it as an index.
        if (page.first < static_cast<int>(batches_.size())) continue;
        PageBatch batch;
        batch.texture = page.second;
        // Blending is read from the page only while there are no batches. Pages added later leave
        // a choice made through setBlendFunc() alone.
        if (batches_.empty()) {
            opacityModifyRGB_ = page.second->hasPremultipliedAlpha();
            blendFunc_ =
                opacityModifyRGB_ ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
        }
        batches_.push_back(batch);
    }
    // With one page, a text gives at most one quad per code point, so this single reservation
    // covers them all.
    if (batches_.size() == 1) batches_[0].quads.reserve(utf32Text_.size());

    computeLayout();
    // Height is fitted first and can be judged from the layout alone. Fitting the width needs the
    // quads and follows below.
    if (overflow_ == Overflow::SHRINK && !shrinking_ && ttfConfig_.fontSize > 0.0f &&
        layout_.isVerticallyClamped()) {
        shrinkUntil(false);
    }
    if (!buildQuads()) {
        // A false result means a letter did not fit inside the width. shrinkUntil() builds the
        // quads and updates letters and colours itself, so the steps below are skipped.
        if (!shrinking_) shrinkUntil(true);
        return true;
    }
    updateLetterSprites();
    updateColor();
    return true;
}

// Turns the placed letters into vertices, sorted by atlas page. On false the batches have already
// been emptied, so the caller must build again after it has changed the font size.
bool Label::buildQuads() {
    for (PageBatch& batch : batches_) batch.quads.clear();
    markQuadsChanged();
    // Letters handed out by getLetter() are drawn by their own sprites. Leaving them out here
    // keeps them from being drawn twice. Entries beyond the end of a shorter text are ignored.
    std::vector<bool> skip(utf32Text_.size(), false);
    for (const auto& letter : letters_) {
        if (letter.first >= 0 && static_cast<std::size_t>(letter.first) < skip.size())
            skip[letter.first] = true;
    }
    std::vector<TextLayout::Quad> quads;
    if (!layout_.buildQuads([this](char32_t c) { return glyphFor(c); }, skip, &quads)) return false;

    const float scale = TextScale::pixelsPerPoint();
    const Rgba8 color = vertexColor();
    for (const TextLayout::Quad& quad : quads) {
        // A quad whose page has no batch is dropped, which keeps the index below in range.
        if (quad.page < 0 || static_cast<std::size_t>(quad.page) >= batches_.size()) continue;
        PageBatch& batch = batches_[quad.page];
        const float pageWidth = static_cast<float>(batch.texture->getPixelsWide());
        const float pageHeight = static_cast<float>(batch.texture->getPixelsHigh());
        const Rect& r = quad.textureRect;
        // Glyph rectangles are in points and the page is measured in pixels. With a scale of 2 and
        // a page 512 wide, a glyph at x 10 with width 20 spans 20/512 to 60/512.
        const float left = r.origin.x * scale / pageWidth;
        const float right = (r.origin.x + r.size.width) * scale / pageWidth;
        const float top = r.origin.y * scale / pageHeight;
        const float bottom = (r.origin.y + r.size.height) * scale / pageHeight;
        const float x = quad.topLeft.x;
        const float y = quad.topLeft.y;
        Quad2D q;
        q.tl = Vertex2D{Vec3(x, y, 0.0f), color, Vec2(left, top)};
        // Positions grow upwards and texture rows downwards, so the lower corners subtract the
        // height in space but use the larger texture coordinate.
        q.bl = Vertex2D{Vec3(x, y - r.size.height, 0.0f), color, Vec2(left, bottom)};
        q.tr = Vertex2D{Vec3(x + r.size.width, y, 0.0f), color, Vec2(right, top)};
        q.br = Vertex2D{Vec3(x + r.size.width, y - r.size.height, 0.0f), color, Vec2(right, bottom)};
        // Grows by a third plus one, as a quad store does.
        if (batch.quads.size() == batch.quads.capacity()) {
            // A full store of 12 quads gets room for (48 + 4) / 3 = 17, and an empty one for 1, so
            // the capacity rises at every step.
            batch.quads.reserve((batch.quads.capacity() * 4 + 4) / 3);
        }
        // Read before the push, so the current size is the place this quad is about to take within
        // its own page's batch.
        layout_.letters()[quad.letter].atlasIndex = static_cast<int>(batch.quads.size());
        batch.quads.push_back(q);
    }
    return true;
}

// Undoes an earlier shrink. It does nothing for a system font label, when no size was requested,
// or when the size already matches.
void Label::restoreRequestedFontSize() {
    if (labelType_ != LabelType::TTF || requestedFontSize_ <= 0.0f ||
        ttfConfig_.fontSize == requestedFontSize_) {
        return;
    }
    TtfConfig config = ttfConfig_;
    config.fontSize = requestedFontSize_;
    const bool wasShrinking = shrinking_;
    shrinking_ = true;
    setTtfConfigInternal(config);
    shrinking_ = wasShrinking;
    // The layout that follows needs kerning and glyphs of the restored font; those fetched before
    // belong to the smaller one. The check covers a failed font change, which leaves no atlas.
    if (fontAtlas_) {
        kernings_ = fontAtlas_->getFont()->kerningFor(utf32Text_);
        fontAtlas_->prepareGlyphs(utf32Text_);
    }
}

// Steps the font size down until the text fits (vertically, or with every
// letter inside the width), one atlas per size tried.
void Label::shrinkUntil(bool horizontal) {
    // Stays set through the loop so that layoutText() would neither restore the requested size nor
    // start a second shrink.
    shrinking_ = true;
    float size = ttfConfig_.fontSize;
    while (size > 1.0f && fontAtlas_) {
        // For the width, building the quads is itself the test. For the height, the answer comes
        // from the last computeLayout(), so each pass has to end with one.
        const bool fits = horizontal ? buildQuads() : !layout_.isVerticallyClamped();
        if (fits) break;
        // Steps by a tenth of the size, rounded down, but by at least 1: 24 goes to 22, 20, 18 and
        // then 17, while 8 goes to 7. The size stops at 1, where the loop ends without another
        // test.
        size = std::max(1.0f, size - std::max(1.0f, static_cast<float>(static_cast<int>(size * 0.1f))));
        TtfConfig config = ttfConfig_;
        config.fontSize = size;
        // On failure the label has been reset and has no atlas left, so the loop must not go on to
        // use it.
        if (!setTtfConfigInternal(config)) break;
        // Starts the pages over for the new size, so batches and page numbers match the atlas in
        // use. Blending is left as layoutText() set it.
        clearBatches();
        fontAtlas_->prepareGlyphs(utf32Text_);
        for (const auto& page : fontAtlas_->getTextures()) {
            PageBatch batch;
            batch.texture = page.second;
            batches_.push_back(batch);
        }
        kernings_ = fontAtlas_->getFont()->kerningFor(utf32Text_);
        computeLayout();
    }
    // Builds from whichever size the loop ended on. This is needed for the height test, which made
    // no quads, and for the floor of 1, where the loop stops before testing.
    if (fontAtlas_) {
        buildQuads();
        updateLetterSprites();
        updateColor();
    }
    shrinking_ = false;
}

// Draws the whole text into one texture and shows it as a sprite. No letters or quads exist in
// this mode, and a failed rendering leaves a label of zero size.
void Label::renderSystemFont() {
    lengthOfString_ = static_cast<int>(utf32Text_.size());
    if (utf8Text_.empty()) {
        setContentSize(Size::ZERO);
        numberOfLines_ = 0;
        return;
    }
    SystemFont::Request request;
    request.text = utf8Text_;
    request.fontName = systemFontName_;
    request.fontSize = systemFontSize_;
    request.dimensions = Size(labelWidth_, labelHeight_);
    request.hAlignment = hAlignment_;
    request.vAlignment = vAlignment_;
    // The text colour becomes part of the texture, which is why setTextColor() asks for a new
    // layout in this mode. The node's own colour only tints the sprite.
    request.color = textColor_;
    RefPtr<Texture2D> texture = SystemFont::renderText(request);
    if (!texture) {
        setContentSize(Size::ZERO);
        return;
    }
    textSprite_ = Sprite::createFromTexture(texture.get());
    if (!textSprite_) {
        setContentSize(Size::ZERO);
        return;
    }
    // The texture holds the text at the text scale, the sprite measures it
    // at the pictures' density: shown at its own size when the two differ.
    const float density = Texture2D::getContentScaleFactor() / TextScale::pixelsPerPoint();
    if (density != 1.0f) textSprite_->setScale(density);
    textSprite_->setAnchorPoint(Vec2(0.0f, 0.0f));
    textSprite_->setPosition(0.0f, 0.0f);
    // The sprite is not a child of the label. Camera mask and global z-order are therefore copied
    // by hand, here and in the two setters near the end.
    textSprite_->setCameraMask(cameraMask_, true);
    textSprite_->setGlobalZOrder(globalZOrder_);
    // Counts line feeds plus one, so "a\nb" has two lines. Lines wrapped inside the texture are
    // not included.
    numberOfLines_ = 1 + static_cast<int>(std::count(utf32Text_.begin(), utf32Text_.end(), U'\n'));
    // The scale of a sprite does not change its own content size, so the same factor is applied
    // here to make the label as large as what is seen.
    setContentSize(textSprite_->getContentSize() * density);
    updateColor();
}

// Underline and strikethrough: one thin white sprite per line, scaled and
// tinted in the text colour.
void Label::updateDecorations() {
    if (!decorations_) return;
    // The bars are made anew after each layout, since the number of lines and their widths may
    // have changed.
    decorations_->removeAllChildren();
    if (!fontAtlas_ || utf32Text_.empty()) return;
    const float scale = TextScale::pixelsPerPoint();
    const float ascender = static_cast<float>(fontAtlas_->getFont()->getAscender()) / scale;
    // A sixteenth of the line height, but at least one pixel. A line height of 64 at scale 2 gives
    // 64 / 2 / 16 = 2 units.
    const float thickness = std::max(1.0f / scale, lineHeight_ / scale / 16.0f);
    const std::vector<float>& widths = layout_.lineWidths();
    const std::vector<float>& offsets = layout_.lineOffsetsX();
    TextureCache* cache = director_ != nullptr ? director_->getTextureCache() : nullptr;
    Texture2D* white = cache != nullptr ? cache->getWhiteTexture() : nullptr;
    for (std::size_t line = 0; line < widths.size(); ++line) {
        // An empty line gets no bar, and its index still counts so that later lines keep their own
        // offset and top.
        if (widths[line] <= 0.0f) continue;
        // The baseline lies one ascender below the top of the line. With an ascender of 24 and a
        // thickness of 2, the underline sits 4 below the baseline and the strikethrough 6 above
        // it.
        const float baseline = layout_.lineTop(static_cast<int>(line)) - ascender;
        std::vector<float> heights;
        if (ttfConfig_.underline) heights.push_back(baseline - 2.0f * thickness);
        if (ttfConfig_.strikethrough) heights.push_back(baseline + ascender * 0.25f);
        for (float y : heights) {
            Sprite* bar = white != nullptr ? Sprite::createFromTexture(white) : nullptr;
            if (bar == nullptr) continue;
            const Size size = bar->getContentSize();
            if (size.width <= 0.0f || size.height <= 0.0f) continue;
            bar->setAnchorPoint(Vec2(0.0f, 0.0f));
            bar->setScale(widths[line] / size.width, thickness / size.height);
            bar->setPosition(offsets[line], y);
            bar->setColor(Rgb8(textColor_.r, textColor_.g, textColor_.b));
            bar->setOpacity(textColor_.a);
            decorations_->addChild(bar);
        }
    }
}

// ---------------------------------------------------------------- letters

Sprite* Label::getLetter(int index) {
    // Hands out one glyph as a sprite of its own, so that it can be moved or animated. The index
    // counts code points, and asking again for the same index returns the same sprite.
    ensureContent();
    // A system font label has no separate letters, since its text is a single texture, so it gets
    // null like an index outside the text.
    if (labelType_ != LabelType::TTF || !fontAtlas_ || index < 0 || index >= lengthOfString_ ||
        static_cast<std::size_t>(index) >= layout_.letters().size()) {
        return nullptr;
    }
    auto found = letters_.find(index);
    if (found != letters_.end()) return found->second;
    const LetterInfo& info = layout_.letters()[static_cast<std::size_t>(index)];
    if (!info.valid) return nullptr;
    // A no-break space is looked up as a plain space. Glyphs without any area give null, as there
    // is nothing to show.
    const GlyphInfo* glyph = glyphFor(info.codePoint == 0xA0 ? U' ' : info.codePoint);
    if (glyph == nullptr || glyph->width <= 0.0f || glyph->height <= 0.0f) return nullptr;
    Texture2D* page = fontAtlas_->getTexture(glyph->page);
    if (page == nullptr) return nullptr;
    Sprite* letter = Sprite::createFromTexture(page, Rect(glyph->U, glyph->V, glyph->width, glyph->height));
    if (letter == nullptr) return nullptr;
    Node::addChild(letter);
    // Recorded before the two calls below: updateLetterSprites() walks this map to place the
    // sprite, and buildQuads() reads it to leave the letter out.
    letters_[index] = letter;
    updateLetterSprites();
    // Its quad leaves the batch: the sprite draws the glyph now.
    buildQuads();
    return letter;
}

// Brings each handed-out sprite in line with the current layout. The key is a place in the text,
// not a character: when "cat" becomes "hat", the sprite for index 0 changes from c to h.
void Label::updateLetterSprites() {
    if (letters_.empty() || !fontAtlas_) return;
    for (auto it = letters_.begin(); it != letters_.end();) {
        Sprite* letter = it->second;
        const std::size_t index = static_cast<std::size_t>(it->first);
        const GlyphInfo* glyph = index < layout_.letters().size() && layout_.letters()[index].valid
                                     ? glyphFor(layout_.letters()[index].codePoint)
                                     : nullptr;
        Texture2D* page = glyph != nullptr ? fontAtlas_->getTexture(glyph->page) : nullptr;
        if (page == nullptr) {
            // The position no longer holds a drawable glyph: the sprite shows nothing.
            letter->setVisible(false);
            ++it;
            continue;
        }
        // After a font change or new text, the glyph may be on a different page than before, so
        // both the texture and the region are set again.
        if (letter->getTexture() != page) letter->setTexture(page);
        letter->setTextureRegion(Rect(glyph->U, glyph->V, glyph->width, glyph->height));
        const Vec2 topLeft = layout_.letterPosition(index);
        letter->setAnchorPoint(Vec2(0.5f, 0.5f));
        // The layout gives the top left corner and the sprite turns about its middle. A corner at
        // (10, 40) with a glyph 8 x 12 puts the centre at (14, 34).
        letter->setPosition(topLeft.x + glyph->width / 2.0f, topLeft.y - glyph->height / 2.0f);
        // Glyph pages keep coverage in alpha: the letter draws with the text
        // program, coloured like the label's own glyphs.
        RefPtr<ProgramState> state = letter->getProgramState();
        // A program state is made once and kept, so later updates only write the colour uniform. A
        // sprite with another kind of program is given the text program.
        if (!state || state->getProgram() == nullptr ||
            state->getProgram()->getProgramType() != ProgramType::LABEL_NORMAL) {
            state = newProgramState(ProgramType::LABEL_NORMAL);
            if (state) letter->setProgramState(state.get());
        }
        if (state) setColorUniform(state.get(), BuiltinUniform::TEXT_COLOR, textColorF_);
        letter->setOpacityTintsColor(opacityModifyRGB_);
        letter->setColor(displayedColor_);
        letter->setOpacity(displayedOpacity_);
        ++it;
    }
}

// A removed letter must leave the map before the node lets go of it, or later updates would reach
// a sprite that may be gone. The new layout then draws that glyph from the batch again.
void Label::removeChild(Node* child, bool cleanup) {
    for (auto it = letters_.begin(); it != letters_.end(); ++it) {
        if (it->second == child) {
            letters_.erase(it);
            markContentDirty();
            break;
        }
    }
    if (decorations_ && child == decorations_.get()) decorations_.reset();
    Node::removeChild(child, cleanup);
}

void Label::removeAllChildrenAndCleanup(bool cleanup) {
    // Checked before the map is cleared: with handed-out letters gone, their glyphs have to return
    // to the batches.
    if (!letters_.empty()) markContentDirty();
    letters_.clear();
    decorations_.reset();
    Node::removeAllChildrenAndCleanup(cleanup);
}

// ---------------------------------------------------------------- colour and effects

void Label::setTextColor(const Rgba8& color) {
    const bool changed = !(color == textColor_);
    textColor_ = color;
    textColorF_ = RgbaF(color);
    // The glyph colour is a uniform of the draw.
    if (changed) Director::markSceneDirty();
    // The system font bakes the colour into its texture, so the texture has to be rendered again.
    if (changed && labelType_ == LabelType::STRING_TEXTURE) markContentDirty();
    // The bars take the text colour when they are created, so they are rebuilt as well.
    if (changed && decorations_) markContentDirty();
    if (changed && !letters_.empty()) updateLetterSprites();
}

// The shadow is a second draw of the same quads with another matrix, so no new layout is needed.
// Clearing boldShadow_ makes the draw use this colour and keeps the shadow when bold ends.
void Label::enableShadow(const Rgba8& color, const Size& offset, int /*blurRadius*/) {
    shadowEnabled_ = true;
    boldShadow_ = false;
    shadowColor_ = color;
    shadowOffset_ = offset;
    Director::markSceneDirty();
}

void Label::enableOutline(const Rgba8& color, int size) {
    if (labelType_ != LabelType::TTF) {
        log("Label: only TrueType labels have outlines");
        return;
    }
    effectColorF_ = RgbaF(color);
    Director::markSceneDirty();
    // The size is part of the font configuration, so a different one asks for another atlas. With
    // the same size, or none given, a label that already has an outline only changes its colour.
    if (size > 0 && size != ttfConfig_.outlineSize) {
        TtfConfig config = ttfConfig_;
        config.outlineSize = size;
        setTtfConfigInternal(config);
    } else if (ttfConfig_.outlineSize > 0) {
        currentEffect_ = LabelEffect::OUTLINE;
        chooseProgram();
    } else {
        log("Label: an outline needs a size above 0");
    }
}

void Label::enableGlow(const Rgba8& color) {
    if (labelType_ != LabelType::TTF) {
        log("Label: only TrueType labels glow");
        return;
    }
    // An outline turns the distance field off, and the glow program is chosen only when it is on,
    // so the two cannot be combined.
    if (ttfConfig_.outlineSize > 0) {
        log("Label: a label with an outline cannot glow");
        return;
    }
    if (!useDistanceField_) {
        TtfConfig config = ttfConfig_;
        config.distanceFieldEnabled = true;
        // Runs before the effect is set because it puts currentEffect_ back to NORMAL, which would
        // wipe out the glow.
        if (!setTtfConfigInternal(config)) return;
    }
    effectColorF_ = RgbaF(color);
    currentEffect_ = LabelEffect::GLOW;
    chooseProgram();
    markContentDirty();
}

void Label::disableEffect(LabelEffect effect) {
    switch (effect) {
        case LabelEffect::NORMAL:
            break;
        case LabelEffect::OUTLINE:
            // Taking the outline away means another atlas, since the size belongs to the font
            // configuration. The effect and program follow from that call.
            if (labelType_ == LabelType::TTF && ttfConfig_.outlineSize > 0) {
                TtfConfig config = ttfConfig_;
                config.outlineSize = 0;
                setTtfConfigInternal(config);
            }
            break;
        case LabelEffect::SHADOW:
            shadowEnabled_ = false;
            boldShadow_ = false;
            break;
        case LabelEffect::GLOW:
            // Only the program changes. The distance field atlas stays, so switching the glow on
            // again needs no new font.
            if (currentEffect_ == LabelEffect::GLOW) {
                currentEffect_ = LabelEffect::NORMAL;
                chooseProgram();
            }
            break;
        case LabelEffect::ITALICS:
        case LabelEffect::BOLD:
        case LabelEffect::UNDERLINE:
        case LabelEffect::STRIKETHROUGH:
            if (labelType_ == LabelType::TTF) {
                TtfConfig config = ttfConfig_;
                if (effect == LabelEffect::ITALICS) config.italics = false;
                if (effect == LabelEffect::BOLD) config.bold = false;
                if (effect == LabelEffect::UNDERLINE) config.underline = false;
                if (effect == LabelEffect::STRIKETHROUGH) config.strikethrough = false;
                // A style that was not on leaves the configuration equal, and the atlas lookup and
                // program change are avoided.
                if (config != ttfConfig_) setTtfConfigInternal(config);
            }
            break;
        case LabelEffect::ALL:
            disableEffect();
            // The call above has handled the effects one by one, and each of them marked the
            // content dirty.
            return;
    }
    markContentDirty();
}

void Label::disableEffect() {
    for (LabelEffect effect :
         {LabelEffect::SHADOW, LabelEffect::GLOW, LabelEffect::OUTLINE, LabelEffect::ITALICS,
          LabelEffect::BOLD, LabelEffect::UNDERLINE, LabelEffect::STRIKETHROUGH}) {
        disableEffect(effect);
    }
}

void Label::setBlendFunc(const BlendFunc& blendFunc) {
    blendFunc_ = blendFunc;
    Director::markSceneDirty();
}

void Label::setOpacityTintsColor(bool tints) {
    if (tints == opacityModifyRGB_) return;
    // Whether opacity is multiplied into the colour is decided in the vertex data, so the vertices
    // have to be written again.
    opacityModifyRGB_ = tints;
    updateColor();
}

Rgba8 Label::vertexColor() const {
    return vertexColorFor(displayedColor_, displayedOpacity_, opacityModifyRGB_);
}

// Node colour and opacity live in the vertices, the text colour in a uniform. A change here
// rewrites colours in place and keeps positions, so no layout is needed.
void Label::updateColor() {
    if (textSprite_) {
        textSprite_->setColor(displayedColor_);
        textSprite_->setOpacity(displayedOpacity_);
    }
    const Rgba8 color = vertexColor();
    for (PageBatch& batch : batches_) {
        for (Quad2D& quad : batch.quads)
            quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = color;
    }
    markQuadsChanged();
}

void Label::propagateOpacity(std::uint8_t parentOpacity) {
    Node::propagateOpacity(parentOpacity);
    // Letter sprites stand in for the label's own glyphs, so they take its displayed opacity
    // directly, whatever the base class does for ordinary children.
    for (auto& letter : letters_) letter.second->setOpacity(displayedOpacity_);
}

void Label::propagateColor(const Rgb8& parentColor) {
    Node::propagateColor(parentColor);
    for (auto& letter : letters_) letter.second->setColor(displayedColor_);
}

void Label::setCameraMask(std::uint16_t mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    // The text sprite is outside the child list, so the base call does not reach it. The letters
    // are set even when applyChildren is false, because they are part of the text.
    if (textSprite_) textSprite_->setCameraMask(mask, true);
    for (auto& letter : letters_) letter.second->setCameraMask(mask, true);
}

void Label::setGlobalZOrder(float z) {
    Node::setGlobalZOrder(z);
    if (textSprite_) textSprite_->setGlobalZOrder(z);
}

// ---------------------------------------------------------------- programs

void Label::chooseProgram() {
    switch (currentEffect_) {
        // Bypasses the two flags, which setTtfConfigInternal() has turned off for outlined fonts.
        case LabelEffect::OUTLINE:
            programType_ = ProgramType::LABEL_OUTLINE_SHADOW;
            break;
        case LabelEffect::GLOW:
            // The glow is worked out from a distance field. Without one, the plain textured
            // program is used.
            programType_ = useDistanceField_ ? ProgramType::LABEL_DISTANCE_FIELD_GLOW
                                             : ProgramType::POSITION_TEXTURE_COLOR;
            break;
        default:
            programType_ = useDistanceField_ ? ProgramType::LABEL_DISTANCE_FIELD
                           : useA8Program_   ? ProgramType::LABEL_NORMAL
                                             : ProgramType::POSITION_TEXTURE_COLOR;
            break;
    }
    // The program itself is made at the next draw, with the GL context current.
    Node::setProgramState(nullptr);
}

void Label::setProgramState(backend::ProgramState* state) {
    if (state == programState_.get()) return;
    // The given state serves as a pattern: the commands get copies of it, so those copies have to
    // be made again whenever it changes.
    Node::setProgramState(state);
    refreshCommandStates();
}

void Label::makeShadowState(BatchCommand& command) const {
    // With an outline the shadow is the outline program's third pass; else
    // the glyphs drawn again with the plain text program.
    if (programType_ == ProgramType::LABEL_OUTLINE_SHADOW) {
        command.shadowState = RefPtr<ProgramState>::adopt(programState_->clone());
        return;
    }
    // May be null if the engine lacks the program. draw() checks for that before it uses any of
    // the three states.
    command.shadowState =
        newProgramState(useDistanceField_ ? ProgramType::LABEL_DISTANCE_FIELD : ProgramType::LABEL_NORMAL);
}

void Label::refreshCommandStates() {
    if (!programState_) return;
    mvpLocation_ = programState_->getUniformLocation(BuiltinUniform::MVP_MATRIX);
    textureLocation_ = programState_->getUniformLocation(BuiltinUniform::TEXTURE);
    textColorLocation_ = programState_->getUniformLocation(BuiltinUniform::TEXT_COLOR);
    effectColorLocation_ = programState_->getUniformLocation(BuiltinUniform::EFFECT_COLOR);
    effectTypeLocation_ = programState_->getUniformLocation(BuiltinUniform::EFFECT_TYPE);
    // Each page and pass needs a state of its own, because texture, matrix and effect type differ
    // and all passes are prepared before any is queued. One shared state would end up with the
    // last values for every pass.
    for (auto& command : batchCommands_) {
        command->textState = RefPtr<ProgramState>::adopt(programState_->clone());
        command->outlineState = RefPtr<ProgramState>::adopt(programState_->clone());
        makeShadowState(*command);
        // The pipeline gets a plain pointer, while the reference is held by the command. Replacing
        // a state without this assignment would leave the pipeline pointing at the old one.
        command->text.getPipelineDescriptor().programState = command->textState.get();
        command->outline.getPipelineDescriptor().programState = command->outlineState.get();
        command->shadow.getPipelineDescriptor().programState = command->shadowState.get();
    }
}

// ---------------------------------------------------------------- drawing

void Label::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (!visible_ || (utf8Text_.empty() && children_.empty())) return;
    // Done before the transform is worked out, since the layout sets the content size that anchor
    // placement depends on.
    ensureContent();

    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    const bool drawable = isVisitableByVisitingCamera();
    // Nothing is left to visit for this camera, so the matrix stack is not touched. Labels with
    // children go on, because the children may belong to other cameras.
    if (children_.empty() && !textSprite_ && !drawable) return;

    if (director_) {
        director_->pushMatrix(Director::MatrixStackType::ModelView);
        director_->loadMatrix(Director::MatrixStackType::ModelView, modelViewTransform_);
    }
    auto drawSelf = [&]() {
        if (textSprite_) {
            textSprite_->visit(renderer, modelViewTransform_, flags);
        } else if (drawable && !utf8Text_.empty()) {
            draw(renderer, modelViewTransform_, flags);
        }
    };
    if (!children_.empty()) {
        // After sorting, the first loop can stop at the first child with a z-order of 0 or more.
        // Those before it lie under the text, the rest over it.
        sortChildren();
        std::size_t i = 0;
        for (; i < children_.size() && children_[i]->getLocalZOrder() < 0; ++i) {
            children_[i]->visit(renderer, modelViewTransform_, flags);
        }
        drawSelf();
        for (; i < children_.size(); ++i) children_[i]->visit(renderer, modelViewTransform_, flags);
    } else {
        drawSelf();
    }
    // Balances the push above. Any new exit between the two would leave the stack one level too
    // deep for the nodes that follow.
    if (director_) director_->popMatrix(Director::MatrixStackType::ModelView);
}

// Called for every draw: the buffers are only written when the quads (or
// their count, for the indices) changed since the last upload, or when they
// were made anew.
void Label::fillCommandBuffers(BatchCommand& command, const PageBatch& batch) {
    const std::size_t quads = batch.quads.size();
    // Buffers only grow: after 10 quads, a text of 6 uses the same buffers and draws 36 indices.
    // The caller passes over empty batches, so the count is at least 1.
    const bool created = command.capacity < quads;
    if (created) {
        // Decided only when buffers are made. At 16384 quads the highest index is 65535 and still
        // fits 16 bits; one quad more needs 32. A wide buffer stays wide when the text gets
        // shorter.
        command.wideIndices = quads > kMaxShortIndexQuads;
        const auto format = command.wideIndices ? backend::IndexFormat::U_INT : backend::IndexFormat::U_SHORT;
        command.text.createVertexBuffer(sizeof(Vertex2D), quads * 4, backend::BufferUsage::Dynamic);
        command.text.createIndexBuffer(format, quads * 6, backend::BufferUsage::Dynamic);
        // The three passes draw the same geometry and differ only in their states, so they share
        // one pair of buffers and one upload.
        for (CustomCommand* other : {&command.outline, &command.shadow}) {
            other->setVertexBuffer(command.text.getVertexBuffer());
            other->setIndexBuffer(command.text.getIndexBuffer(), format);
        }
        command.capacity = quads;
    }
    if (created || command.uploadedRevision != quadsRevision_) {
        command.text.updateVertexBuffer(batch.quads.data(), quads * sizeof(Quad2D));
        command.uploadedRevision = quadsRevision_;
    }
    if (command.wideIndices) {
        // The fill stands first in the condition so that it runs for new buffers too; the other
        // way round, a freshly made buffer could be given stale indices.
        if (fillQuadIndices(&command.longIndices, quads) || created)
            command.text.updateIndexBuffer(command.longIndices.data(), quads * 6 * sizeof(std::uint32_t));
    } else {
        if (fillQuadIndices(&command.shortIndices, quads) || created)
            command.text.updateIndexBuffer(command.shortIndices.data(), quads * 6 * sizeof(std::uint16_t));
    }
    for (CustomCommand* each : {&command.text, &command.outline, &command.shadow})
        each->setIndexDrawInfo(0, quads * 6);
}

void Label::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    // Turns the batches into draw commands: check visibility, make missing programs and commands,
    // set the uniforms of every pass, then queue the passes in order.
    if (batches_.empty() || lengthOfString_ == 0 || director_ == nullptr) return;

    const Camera* camera = Camera::getVisitingCamera();
    // The visibility answer is kept between frames and asked again only when label or camera
    // moved, or for a camera other than the scene's default. With no camera the label counts as
    // visible.
    if (camera == nullptr) {
        insideBounds_ = true;
    } else if (!camera->isRunningSceneDefault() || (flags & FLAGS_TRANSFORM_DIRTY) != 0 ||
               camera->isViewProjectionUpdated()) {
        insideBounds_ = renderer->checkVisibility(transform, contentSize_);
    }
    if (!insideBounds_) return;

    if (!programState_) {
        RefPtr<ProgramState> state = newProgramState(programType_);
        if (!state) return;
        Node::setProgramState(state.get());
        // The old commands hold copies of an earlier program. Emptying the list makes the count
        // differ below, which builds all commands from the new state.
        batchCommands_.clear();
    }
    if (batchCommands_.size() != batches_.size()) {
        batchCommands_.clear();
        for (std::size_t i = 0; i < batches_.size(); ++i)
            batchCommands_.push_back(std::make_unique<BatchCommand>());
        refreshCommandStates();
    }

    // Two blend modes are used for drawing: anything other than the non-premultiplied one is drawn
    // as premultiplied.
    const BlendFunc blend = blendFunc_ == BlendFunc::ALPHA_NON_PREMULTIPLIED
                                ? BlendFunc::ALPHA_NON_PREMULTIPLIED
                                : BlendFunc::ALPHA_PREMULTIPLIED;
    const bool tints = blend != BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Vertex colours have to agree with the blend mode. This comes before the buffers are filled,
    // since updateColor() rewrites the quads and raises the revision.
    if (tints != opacityModifyRGB_) {
        opacityModifyRGB_ = tints;
        updateColor();
    }
    const Mat4& projection = director_->getMatrix(Director::MatrixStackType::Projection);
    const Mat4 mvp = projection * transform;
    // The offset is applied on the label's side of the transform, so the shadow turns and scales
    // with the label.
    const Mat4 shadowMvp =
        projection * transform * Mat4::createTranslation(shadowOffset_.width, shadowOffset_.height, 0.0f);
    const RgbaF shadowColor = boldShadow_ ? textColorF_ : RgbaF(shadowColor_);
    const bool outlined =
        currentEffect_ == LabelEffect::OUTLINE && programType_ == ProgramType::LABEL_OUTLINE_SHADOW;
    const bool glowing = currentEffect_ == LabelEffect::GLOW;

    for (std::size_t i = 0; i < batches_.size(); ++i) {
        const PageBatch& batch = batches_[i];
        if (batch.quads.empty()) continue;
        BatchCommand& command = *batchCommands_[i];
        // No command has been queued at this point, so a missing state skips the whole label and
        // not just one of its passes.
        if (!command.textState || !command.outlineState || !command.shadowState) return;
        fillCommandBuffers(command, batch);

        ProgramState* text = command.textState.get();
        setColorUniform(text, BuiltinUniform::TEXT_COLOR, textColorF_);
        setPageTexture(text, batch.texture.get());
        setUniform(text, BuiltinUniform::MVP_MATRIX, mvp.m, sizeof mvp.m);
        // The outline program handles three passes, told apart by this number: 0 for the glyphs, 1
        // for the outline, 2 for the shadow.
        if (outlined) setEffectType(text, 0);
        if (glowing) setColorUniform(text, BuiltinUniform::EFFECT_COLOR, effectColorF_);

        if (outlined) {
            ProgramState* outline = command.outlineState.get();
            setColorUniform(outline, BuiltinUniform::TEXT_COLOR, textColorF_);
            setPageTexture(outline, batch.texture.get());
            setUniform(outline, BuiltinUniform::MVP_MATRIX, mvp.m, sizeof mvp.m);
            setColorUniform(outline, BuiltinUniform::EFFECT_COLOR, effectColorF_);
            setEffectType(outline, 1);
        }
        if (shadowEnabled_) {
            ProgramState* shadow = command.shadowState.get();
            setPageTexture(shadow, batch.texture.get());
            setUniform(shadow, BuiltinUniform::MVP_MATRIX, shadowMvp.m, sizeof shadowMvp.m);
            if (programType_ == ProgramType::LABEL_OUTLINE_SHADOW) {
                setColorUniform(shadow, BuiltinUniform::TEXT_COLOR, textColorF_);
                setColorUniform(shadow, BuiltinUniform::EFFECT_COLOR, shadowColor);
                setEffectType(shadow, 2);
            } else {
                // The plain text program has one colour, so the shadow colour takes the place of
                // the text colour in this copy of the state.
                setColorUniform(shadow, BuiltinUniform::TEXT_COLOR, shadowColor);
            }
        }
    }

    // Shadows under outlines under glyphs, across all pages.
    if (shadowEnabled_) {
        // Two pages with shadow and outline give six commands: both shadows, both outlines, then
        // both glyph passes. Going page by page instead would lay the second page's shadow over
        // the first page's letters.
        for (std::size_t i = 0; i < batches_.size(); ++i) {
            if (batches_[i].quads.empty()) continue;
            batchCommands_[i]->shadow.init(globalZOrder_, blend);
            renderer->addCommand(&batchCommands_[i]->shadow);
        }
    }
    if (outlined) {
        for (std::size_t i = 0; i < batches_.size(); ++i) {
            if (batches_[i].quads.empty()) continue;
            batchCommands_[i]->outline.init(globalZOrder_, blend);
            renderer->addCommand(&batchCommands_[i]->outline);
        }
    }
    for (std::size_t i = 0; i < batches_.size(); ++i) {
        if (batches_[i].quads.empty()) continue;
        batchCommands_[i]->text.init(globalZOrder_, blend);
        // The renderer receives a pointer into a separately allocated command, so its address does
        // not move when the vector does.
        renderer->addCommand(&batchCommands_[i]->text);
    }
}

}  // namespace engine
