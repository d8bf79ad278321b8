// Drawing through the command buffer, proved by pixels read back from the
// real framebuffer.
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/DepthStencilState.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderPipeline.h"
#include "engine/renderer/backend/Texture2DBackend.h"
#include "tests/engine/renderer/BackendFixture.h"

namespace {

using namespace engine;
using namespace engine::backend;
using backendtest::colorNear;
using backendtest::Vertex2D;

// Corners are numbered top-left 0, bottom-left 1, top-right 2, bottom-right 3. The triangles 0-1-2
// and 3-2-1 share the diagonal from bottom-left to top-right and both wind counter-clockwise,
// which the culling test relies on.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 3, 2, 1};
using Rgba = std::array<uint8_t, 4>;

// Holds one command buffer, one pipeline and one pair of buffers that the draws of a test reuse.
// uploadQuad() fills the vertices, texturedState() ties program, layout and texture together, and
// draw() sends both through a render pass; drawQuad() does all three with the white texture, so
// that the vertex colour alone decides the result.
class DrawTest : public backendtest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // If the base could not make a context there is nothing for the device to work on, so no
        // GPU object may be created.
        if (HasFatalFailure()) return;
        Device* device = Device::instance();
        commands_ = RefPtr<CommandBuffer>::adopt(device->newCommandBuffer());
        pipeline_ = RefPtr<RenderPipeline>::adopt(device->newRenderPipeline());
        // Room for exactly one quad, 4 x 24 = 96 bytes. uploadQuad() overwrites all of it each
        // time, while the indices are written once and stay the same.
        vertices_ = RefPtr<Buffer>::adopt(
            device->newBuffer(4 * sizeof(Vertex2D), BufferType::Vertex, BufferUsage::Dynamic));
        indices_ = RefPtr<Buffer>::adopt(
            device->newBuffer(sizeof(kQuadIndices), BufferType::Index, BufferUsage::Static));
        indices_->updateData(kQuadIndices, sizeof(kQuadIndices));
        white_ = makeTexture(1, 1, {255, 255, 255, 255});
        commands_->setViewport(0, 0, kSize, kSize);
    }

    void TearDown() override {
        // These references must go before the base TearDown, which destroys the device and then
        // the context their GL objects live in.
        white_.reset();
        indices_.reset();
        vertices_.reset();
        pipeline_.reset();
        commands_.reset();
        BackendTest::TearDown();
    }

    // An RGBA8888 texture with nearest filtering; texels row by row, first row at t = 0.
    RefPtr<Texture2DBackend> makeTexture(uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& texels) {
        TextureDescriptor descriptor;
        descriptor.width = width;
        descriptor.height = height;
        // With nearest filtering a pixel takes the colour of one texel unmixed, so the texels of a
        // 2 x 2 texture can be checked as exact colours.
        descriptor.samplerDescriptor.magFilter = SamplerFilter::Nearest;
        descriptor.samplerDescriptor.minFilter = SamplerFilter::Nearest;
        auto texture = RefPtr<Texture2DBackend>::adopt(
            static_cast<Texture2DBackend*>(Device::instance()->newTexture(descriptor)));
        texture->updateData(texels.data(), width, height, 0);
        return texture;
    }

    // A program-6 state (position, colour, texture coordinate; u_MVPMatrix in pixels).
    RefPtr<ProgramState> texturedState(TextureBackend* texture) {
        Program* program = ProgramCache::getInstance()->builtinProgram(ProgramType::POSITION_TEXTURE_COLOR);
        auto state = RefPtr<ProgramState>::adopt(new ProgramState(program));
        VertexLayout* layout = state->getVertexLayout();
        // The offsets follow Vertex2D: the position fills bytes 0 to 11, the colour 12 to 15, the
        // texture coordinate 16 to 23. A change to that struct has to be repeated here. The last
        // argument is true for the colour alone, so its bytes reach the shader as 0 to 1, with 128
        // as about 0.5.
        layout->setAttribute("a_position", state->getAttributeLocation(BuiltinAttribute::POSITION),
                             VertexFormat::Float3, 0, false);
        layout->setAttribute("a_color", state->getAttributeLocation(BuiltinAttribute::COLOR),
                             VertexFormat::UByte4, 12, true);
        layout->setAttribute("a_texCoord", state->getAttributeLocation(BuiltinAttribute::TEXCOORD),
                             VertexFormat::Float2, 16, false);
        layout->setLayout(sizeof(Vertex2D));
        const auto mvp = backendtest::pixelProjection(kSize, kSize);
        state->setUniform(state->getUniformLocation(BuiltinUniform::MVP_MATRIX), mvp.data(), sizeof(mvp));
        state->setTexture(state->getUniformLocation(BuiltinUniform::TEXTURE), 0, texture);
        return state;
    }

    void clear(float r, float g, float b, float a) {
        RenderPassDescriptor pass;
        pass.needClearColor = true;
        pass.clearColorValue[0] = r;
        pass.clearColorValue[1] = g;
        pass.clearColorValue[2] = b;
        pass.clearColorValue[3] = a;
        // The clear belongs to the pass itself, so a pass without a draw is enough to carry it
        // out.
        commands_->beginRenderPass(pass);
        commands_->endRenderPass();
    }

    // The quad (x0, y0)-(x1, y1) in window pixels, in the engine's vertex
    // order (top-left, bottom-left, top-right, bottom-right).
    void uploadQuad(float x0, float y0, float x1, float y1, Rgba color) {
        // The lower corners have t = 0, so the first row of texels given to makeTexture() lands at
        // the bottom of the quad.
        const Vertex2D quad[4] = {
            {x0, y1, 0, color[0], color[1], color[2], color[3], 0, 1},
            {x0, y0, 0, color[0], color[1], color[2], color[3], 0, 0},
            {x1, y1, 0, color[0], color[1], color[2], color[3], 1, 1},
            {x1, y0, 0, color[0], color[1], color[2], color[3], 1, 0},
        };
        vertices_->updateData(quad, sizeof(quad));
    }

    void draw(ProgramState* state, const BlendDescriptor& blend = BlendDescriptor()) {
        // No clear is asked for here, so the draw goes over what earlier passes left; the blending
        // cases need the blue below.
        RenderPassDescriptor pass;
        commands_->beginRenderPass(pass);
        PipelineDescriptor pipeline;
        pipeline.programState = state;
        pipeline.blendDescriptor = blend;
        pipeline_->update(pipeline, pass);
        commands_->setRenderPipeline(pipeline_.get());
        // Buffers and program state are set on each call because a draw drops them; a second
        // drawElements() without them would be skipped.
        commands_->setVertexBuffer(vertices_.get());
        commands_->setIndexBuffer(indices_.get());
        commands_->setProgramState(state);
        commands_->drawElements(PrimitiveType::Triangle, IndexFormat::U_SHORT, 6, 0);
        commands_->endRenderPass();
    }

    void drawQuad(float x0, float y0, float x1, float y1, Rgba color,
                  const BlendDescriptor& blend = BlendDescriptor()) {
        // The state is made anew for each quad and released on return, by which time the draw is
        // done with it.
        auto state = texturedState(white_.get());
        uploadQuad(x0, y0, x1, y1, color);
        draw(state.get(), blend);
    }

    RefPtr<CommandBuffer> commands_;
    RefPtr<RenderPipeline> pipeline_;
    RefPtr<Buffer> vertices_;
    RefPtr<Buffer> indices_;
    RefPtr<Texture2DBackend> white_;
};

TEST_F(DrawTest, ClearOfARenderPassFillsTheWholeFrameEvenUnderAScissor) {
    // A scissor and a partial colour mask left behind by earlier draws must
    // not restrict the clear.
    commands_->setScissorRect(true, 0, 0, 8, 8);
    // Set straight through GL, behind the command buffer's back. Blue is among the channels
    // switched off, so a clear that obeyed the mask could not produce the blue expected below.
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    clear(0.0f, 0.0f, 1.0f, 1.0f);

    const std::vector<uint8_t> frame = context_->readPixels(0, 0, kSize, kSize);
    // The frame is 64 x 64 x 4 = 16384 bytes, so i / 4 numbers pixels 0 to 4095. ASSERT stops at
    // the first wrong one instead of reporting thousands.
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        ASSERT_TRUE(colorNear({frame[i], frame[i + 1], frame[i + 2], frame[i + 3]}, {0, 0, 255, 255}))
            << "pixel " << i / 4;
    }
    // The scissor and mask are back for the draws that follow.
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // Entry 1 is green, switched off above: still false means that the clear put the mask back and
    // did not leave all channels on.
    EXPECT_FALSE(mask[1]);
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(DrawTest, TexturedQuadLandsInPlaceWithTextureTimesVertexColour) {
    // 2 x 2 texels: red, green (bottom row); blue, white (top row).
    auto texture = makeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    auto state = texturedState(texture.get());
    clear(0, 0, 0, 1);
    // The quad covers pixels 16 to 47 both ways and its texels meet at 32, so each sample below
    // lies well inside one texel. Only red is reduced: 255 x 128 / 255 = 128 for the red and white
    // texels, while green and blue have no red to lose or keep theirs in full.
    uploadQuad(16, 16, 48, 48, {128, 255, 255, 255});
    draw(state.get());

    EXPECT_TRUE(colorNear(context_->pixel(20, 20), {128, 0, 0, 255}));      // red texel, red halved
    EXPECT_TRUE(colorNear(context_->pixel(44, 20), {0, 255, 0, 255}));      // green
    EXPECT_TRUE(colorNear(context_->pixel(20, 44), {0, 0, 255, 255}));      // blue
    EXPECT_TRUE(colorNear(context_->pixel(44, 44), {128, 255, 255, 255}));  // white, red halved
    // Nothing outside the quad's pixels.
    EXPECT_TRUE(colorNear(context_->pixel(15, 30), {0, 0, 0, 255}));
    // Pixels 15 and 48 are the first ones beyond each edge, so a quad shifted or enlarged by one
    // pixel would show here.
    EXPECT_TRUE(colorNear(context_->pixel(48, 30), {0, 0, 0, 255}));
    EXPECT_TRUE(colorNear(context_->pixel(30, 15), {0, 0, 0, 255}));
    EXPECT_TRUE(colorNear(context_->pixel(30, 48), {0, 0, 0, 255}));
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(DrawTest, PipelineBlendingAndWriteMaskGiveExpectedColours) {
    struct Case {
        const char* name;
        BlendDescriptor blend;
        std::array<int, 3> rgb;  // half-transparent red over opaque blue
    };
    // Only the colour factors and the operation vary. Alpha is copied from the source in each
    // blended case, and the comparison below leaves it out.
    auto blended = [](BlendFactor src, BlendFactor dst, BlendOperation op) {
        BlendDescriptor d;
        d.blendEnabled = true;
        d.sourceRGBBlendFactor = src;
        d.destinationRGBBlendFactor = dst;
        d.sourceAlphaBlendFactor = BlendFactor::One;
        d.destinationAlphaBlendFactor = BlendFactor::Zero;
        d.rgbBlendOperation = op;
        return d;
    };
    BlendDescriptor redOnly;
    // With 1 and 8 set, green and blue are not written, so the blue of the clear survives next to
    // the new red: (255, 0, 255).
    redOnly.writeMask = 1 | 8;
    // The source is red 255 with alpha 128, about 0.502, over blue 255. Normal blending gives red
    // 255 x 0.502 = 128 and blue 255 x 0.498 = 127; the additive case keeps blue at 255. Reverse
    // subtract takes the source from the destination: red 0 - 255 is clamped to 0 and blue stays
    // 255. With blending disabled the source replaces the blue outright.
    const Case cases[] = {
        {"alpha non-premultiplied",
         blended(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add),
         {128, 0, 127}},
        {"additive", blended(BlendFactor::SrcAlpha, BlendFactor::One, BlendOperation::Add), {128, 0, 255}},
        {"reverse subtract",
         blended(BlendFactor::One, BlendFactor::One, BlendOperation::ReverseSubtract),
         {0, 0, 255}},
        {"disabled", BlendDescriptor(), {255, 0, 0}},
        {"red write mask", redOnly, {255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh blue, or it would blend over the result of the one before.
        clear(0, 0, 1, 1);
        drawQuad(0, 0, kSize, kSize, {255, 0, 0, 128}, c.blend);
        const Rgba pixel = context_->pixel(32, 32);
        // Alpha is put at 0 on both sides, so only the three colour channels decide.
        EXPECT_TRUE(colorNear({pixel[0], pixel[1], pixel[2], 0}, {c.rgb[0], c.rgb[1], c.rgb[2], 0}));
    }
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(DrawTest, ScissorClipsTheDrawAndCanBeTurnedOff) {
    clear(0, 0, 0, 1);
    // A width of 32 lets columns 0 to 31 through, so 31 is the last red column and 32 the first
    // one left black.
    commands_->setScissorRect(true, 0, 0, 32, kSize);
    drawQuad(0, 0, kSize, kSize, {255, 0, 0, 255});
    EXPECT_TRUE(colorNear(context_->pixel(31, 10), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(context_->pixel(32, 10), {0, 0, 0, 255}));

    // An empty rectangle would reject every pixel if the scissor stayed on, and (60, 60) was
    // outside the earlier one too. Green there shows that the test is really off.
    commands_->setScissorRect(false, 0, 0, 0, 0);
    drawQuad(0, 0, kSize, kSize, {0, 255, 0, 255});
    EXPECT_TRUE(colorNear(context_->pixel(60, 60), {0, 255, 0, 255}));
}

TEST_F(DrawTest, CaptureScreenHandsOverTheTopRowFirst) {
    clear(0, 0, 0, 1);
    // Window rows count from the bottom, so y from 60 to 64 is the top edge. In the captured
    // picture these must be rows 0 to 3.
    drawQuad(0, kSize - 4, kSize, kSize, {255, 0, 0, 255});  // the top four rows
    std::vector<uint8_t> captured;
    std::size_t width = 0;
    std::size_t height = 0;
    commands_->captureScreen([&](const unsigned char* pixels, std::size_t w, std::size_t h) {
        width = w;
        height = h;
        // The pixels are copied inside the callback. If it is handed null, captured stays empty
        // and the size check below fails before at() can read from it.
        if (pixels) captured.assign(pixels, pixels + w * h * 4);
    });
    // The width is still 0 if the callback has not run by now, so these checks also require
    // captureScreen() to call it before returning.
    ASSERT_EQ(width, static_cast<std::size_t>(kSize));
    ASSERT_EQ(height, static_cast<std::size_t>(kSize));
    ASSERT_EQ(captured.size(), width * height * 4);
    const auto at = [&](std::size_t row, std::size_t column) {
        // Four bytes per pixel, rows packed without gaps: row 3, column 63 starts at (3 x 64 + 63)
        // x 4 = 1020.
        const uint8_t* p = captured.data() + (row * width + column) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_TRUE(colorNear(at(0, 10), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(at(3, 63), {255, 0, 0, 255}));
    // Row 4 is the first below the red band. Had the picture come bottom row first, row 0 would be
    // black and row 63 red.
    EXPECT_TRUE(colorNear(at(4, 10), {0, 0, 0, 255}));
    EXPECT_TRUE(colorNear(at(63, 0), {0, 0, 0, 255}));
}

TEST_F(DrawTest, DepthStencilStateGovernsTheDrawAndItsAbsenceTurnsBothTestsOff) {
    DepthStencilDescriptor rejectAll;
    rejectAll.depthTestEnabled = true;
    // Never rejects each fragment whatever its depth, so the outcome depends neither on what the
    // depth buffer holds nor on the stencil settings.
    rejectAll.depthCompareFunction = CompareFunction::Never;
    rejectAll.stencilTestEnabled = true;
    DepthStencilState* state = Device::instance()->createDepthStencilState(rejectAll);
    // The pool owns this state, so the test neither adopts nor releases it; the base TearDown
    // empties the pool while the device still exists.
    EXPECT_TRUE(ReleasePoolStack::instance()->isObjectInPools(state));  // autoreleased

    clear(0, 0, 0, 1);
    commands_->setDepthStencilState(state);
    drawQuad(0, 0, kSize, kSize, {255, 0, 0, 255});
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {0, 0, 0, 255}));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));

    // The same red quad is drawn again, so the missing state is the only difference between
    // staying black and turning red.
    commands_->setDepthStencilState(nullptr);
    drawQuad(0, 0, kSize, kSize, {255, 0, 0, 255});
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {255, 0, 0, 255}));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(DrawTest, CullModeDecidesWhichWindingIsDrawn) {
    // The quad's triangles wind counter-clockwise on screen.
    clear(0, 0, 0, 1);
    commands_->setWinding(Winding::CounterClockWise);
    commands_->setCullMode(CullMode::Back);
    drawQuad(0, 0, kSize, kSize, {255, 0, 0, 255});
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {255, 0, 0, 255}));
    // There is no clear between the steps. The green quad must vanish here, which leaves the red
    // of the first draw as the expected colour.
    commands_->setCullMode(CullMode::Front);
    drawQuad(0, 0, kSize, kSize, {0, 255, 0, 255});
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {255, 0, 0, 255}));
    // Without culling the same green quad appears, which shows that the winding and nothing else
    // kept it away before.
    commands_->setCullMode(CullMode::None);
    drawQuad(0, 0, kSize, kSize, {0, 255, 0, 255});
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {0, 255, 0, 255}));
}

TEST_F(DrawTest, EachDrawNeedsItsBuffersAgainAndAnIndexedDrawWithoutThemIsSkipped) {
    backendtest::LogCapture log;
    auto state = texturedState(white_.get());
    clear(0, 0, 0, 1);
    uploadQuad(0, 0, kSize, kSize, {255, 0, 0, 255});
    // A complete draw comes first, to show that the state and buffers work; the black results
    // below then come from what is not set.
    draw(state.get());
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {255, 0, 0, 255}));

    // The draw dropped the index buffer, vertex buffer and program state:
    // drawing again without setting them must neither crash nor draw.
    clear(0, 0, 0, 1);
    commands_->drawElements(PrimitiveType::Triangle, IndexFormat::U_SHORT, 6, 0);
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {0, 0, 0, 255}));
    // The black pixel alone would not tell why nothing was drawn; the log line shows that the draw
    // was refused for this very reason.
    EXPECT_NE(log.lines().find("without an index buffer"), std::string::npos) << log.lines();

    // A layout with no vertex buffer is refused as well.
    commands_->setIndexBuffer(indices_.get());
    // The index buffer and the state are back, so this call gets past the first check. The state's
    // layout describes attributes, but no buffer is set for them to read from.
    commands_->setProgramState(state.get());
    commands_->drawElements(PrimitiveType::Triangle, IndexFormat::U_SHORT, 6, 0);
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {0, 0, 0, 255}));
    EXPECT_NE(log.lines().find("without a vertex buffer"), std::string::npos) << log.lines();
    // The refused draws must not have left a GL error behind either.
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(DrawTest, LineWidthNotAboveZeroIsSentAsOne) {
    const struct {
        float requested;
        float sent;
    } cases[] = {{0.0f, 1.0f}, {-2.0f, 1.0f}, {3.0f, 3.0f}};
    // GL itself answers a width of zero or less with an error and keeps the old value, so the
    // engine has to replace it before the call. The setting is read back without a draw, so it
    // must reach GL at once.
    for (const auto& c : cases) {
        commands_->setLineWidth(c.requested);
        // Starts at a value that no case expects, so a query that writes nothing cannot pass.
        GLfloat width = -1.0f;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_FLOAT_EQ(width, c.sent) << "requested " << c.requested;
    }
}

TEST_F(DrawTest, ArrayUniformsAndCallbackUniformsReachTheProgram) {
    const char* vertex = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
void main() { gl_Position = u_MVPMatrix * a_position; }
)";
    // Only the third colour is read, so the array has to arrive whole: uploading just its first
    // element would leave u_colors[2] unset.
    const char* fragment = R"(
uniform vec4 u_colors[3];
uniform float u_scale;
void main() { gl_FragColor = u_colors[2] * u_scale; }
)";
    auto program = RefPtr<Program>::adopt(Device::instance()->newProgram(vertex, fragment));
    // Both uniforms checked here through the vertex stage, u_colors and the u_scale counted in the
    // size, are declared in the fragment shader alone: asking for the vertex stage has to report
    // them as well.
    const auto& infos = program->getAllActiveUniformInfo(ShaderStage::Vertex);
    ASSERT_EQ(infos.count("u_colors"), 1u);
    EXPECT_TRUE(infos.at("u_colors").isArray);
    EXPECT_EQ(infos.at("u_colors").count, 3);
    // The matrix takes 64 bytes, three vec4 take 3 x 16 = 48 and the float 4, which makes 116 with
    // no padding between them.
    EXPECT_EQ(program->getUniformBufferSize(ShaderStage::Vertex), 64u + 48u + 4u);

    auto state = RefPtr<ProgramState>::adopt(new ProgramState(program.get()));
    state->getVertexLayout()->setAttribute("a_position", state->getAttributeLocation("a_position"),
                                           VertexFormat::Float3, 0, false);
    state->getVertexLayout()->setLayout(sizeof(Vertex2D));
    const auto mvp = backendtest::pixelProjection(kSize, kSize);
    state->setUniform(state->getUniformLocation("u_MVPMatrix"), mvp.data(), sizeof(mvp));
    // The first two colours are white and the third green, so reading the wrong element would give
    // grey instead of green.
    const float colors[12] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1};
    state->setUniform(state->getUniformLocation("u_colors"), colors, sizeof(colors));
    int callbackRuns = 0;
    // The callback supplies the value through the state it is given, at the time of the draw. It
    // holds callbackRuns by reference, so the state must not be drawn once this test has returned.
    state->setCallbackUniform(state->getUniformLocation("u_scale"),
                              [&](ProgramState* s, const UniformLocation& location) {
                                  ++callbackRuns;
                                  const float scale = 0.5f;
                                  s->setUniform(location, &scale, sizeof(scale));
                              });

    clear(0, 0, 0, 1);
    // This program has no colour attribute. Vertex colours of zero make sure that what appears
    // comes from the uniforms.
    uploadQuad(0, 0, kSize, kSize, {0, 0, 0, 0});
    draw(state.get());
    // One draw must ask for the value exactly once; zero would mean that the callback was never
    // consulted.
    EXPECT_EQ(callbackRuns, 1);
    // Green and alpha are 1 x 0.5, which is 127.5 as a byte, so 127 or 128 both fall within the
    // tolerance. Blending is off, so the halved alpha is stored as it is.
    EXPECT_TRUE(colorNear(context_->pixel(32, 32), {0, 128, 0, 128}));
}

}  // namespace
