// The renderer's command pipeline on a real GL context: sorting by global
// order, batching by material into one upload and one draw, splitting what
// does not fit, custom and callback commands, the clear, blending and the
// scissor, proved by the draw-call counter and by pixels read back.
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture2DBackend.h"
#include "tests/engine/renderer/BackendFixture.h"

namespace {

using namespace engine;
using namespace engine::backend;
using backendtest::colorNear;
using Rgba = std::array<uint8_t, 4>;

constexpr unsigned short kQuadIndices[6] = {0, 1, 2, 3, 2, 1};
const RgbaF kClearBlue(0.0f, 0.0f, 1.0f, 1.0f);

// One quad with its own vertices and a triangles command drawing them.
struct QuadDraw {
    Quad2D quad;
    unsigned short indices[7] = {0, 1, 2, 3, 2, 1, 0};
    TrianglesCommand command;
};

class RendererTest : public backendtest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (HasFatalFailure()) return;
        renderer_ = std::make_unique<Renderer>();
        renderer_->init();
        renderer_->setViewPort(0, 0, kSize, kSize);
        white_ = makeTexture({255, 255, 255, 255});
        red_ = makeTexture({255, 0, 0, 255});
        whiteState_ = texturedState(white_.get(), ProgramType::POSITION_TEXTURE_COLOR);
        redState_ = texturedState(red_.get(), ProgramType::POSITION_TEXTURE_COLOR);
    }

    void TearDown() override {
        draws_.clear();
        whiteState_.reset();
        redState_.reset();
        white_.reset();
        red_.reset();
        renderer_.reset();
        BackendTest::TearDown();
    }

    RefPtr<Texture2DBackend> makeTexture(const std::vector<uint8_t>& texel) {
        TextureDescriptor descriptor;
        descriptor.width = 1;
        descriptor.height = 1;
        auto texture = RefPtr<Texture2DBackend>::adopt(
            static_cast<Texture2DBackend*>(Device::instance()->newTexture(descriptor)));
        texture->updateData(texel.data(), 1, 1, 0);
        return texture;
    }

    // A state of a built-in textured program, or of a program made outside
    // the cache (which the renderer never batches) with the same sources.
    RefPtr<ProgramState> texturedState(TextureBackend* texture, ProgramType type, bool custom = false) {
        Program* program = ProgramCache::getInstance()->builtinProgram(type);
        RefPtr<Program> own;
        if (custom) {
            own = RefPtr<Program>::adopt(
                Device::instance()->newProgram(program->getVertexShader(), program->getFragmentShader()));
            program = own.get();
        }
        auto state = RefPtr<ProgramState>::adopt(new ProgramState(program));
        VertexLayout* layout = state->getVertexLayout();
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

    // Submits a quad from (x0, y0) to (x1, y1) in window pixels. Its
    // vertices are given around the origin and moved by the command's
    // model-view, which the renderer applies on the CPU.
    TrianglesCommand* submit(float x0, float y0, float x1, float y1, ProgramState* state,
                             TextureBackend* texture, Rgba color = {255, 255, 255, 255}, float order = 0.0f,
                             BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED, unsigned indexCount = 6) {
        draws_.push_back(std::make_unique<QuadDraw>());
        QuadDraw& draw = *draws_.back();
        const Rgba8 c(color[0], color[1], color[2], color[3]);
        const float w = x1 - x0, h = y1 - y0;
        draw.quad.tl = Vertex2D{Vec3(0, h, 0), c, Vec2(0, 0)};
        draw.quad.bl = Vertex2D{Vec3(0, 0, 0), c, Vec2(0, 1)};
        draw.quad.tr = Vertex2D{Vec3(w, h, 0), c, Vec2(1, 0)};
        draw.quad.br = Vertex2D{Vec3(w, 0, 0), c, Vec2(1, 1)};
        Triangles triangles;
        triangles.verts = &draw.quad.tl;
        triangles.indices = draw.indices;
        triangles.vertCount = 4;
        triangles.indexCount = indexCount;
        Mat4 modelView;
        modelView.m[12] = x0;
        modelView.m[13] = y0;
        draw.command.getPipelineDescriptor().programState = state;
        draw.command.init(order, texture, blend, triangles, modelView, 0);
        renderer_->addCommand(&draw.command);
        return &draw.command;
    }

    // One frame: the clear first (as the director queues it), then render.
    void frame(const std::function<void()>& submitCommands) {
        renderer_->beginFrame();
        renderer_->clear(Renderer::CLEAR_COLOR | Renderer::CLEAR_DEPTH | Renderer::CLEAR_STENCIL, kClearBlue,
                         1.0f, 0, -10000.0f);
        renderer_->setDrawnBatches(0);
        renderer_->setDrawnVertices(0);
        submitCommands();
        renderer_->render();
        renderer_->endFrame();
        draws_.clear();
    }

    Rgba at(int x, int y) { return context_->pixel(x, y); }

    std::unique_ptr<Renderer> renderer_;
    RefPtr<Texture2DBackend> white_;
    RefPtr<Texture2DBackend> red_;
    RefPtr<ProgramState> whiteState_;
    RefPtr<ProgramState> redState_;
    std::vector<std::unique_ptr<QuadDraw>> draws_;
};

TEST_F(RendererTest, ClearOnlyFrameFillsTheFrameAndDrawsNothing) {
    frame([] {});
    EXPECT_TRUE(colorNear(at(0, 0), {0, 0, 255, 255}));
    EXPECT_TRUE(colorNear(at(63, 63), {0, 0, 255, 255}));
    EXPECT_EQ(renderer_->getDrawnBatches(), 0u);
    EXPECT_EQ(renderer_->getDrawnVertices(), 0u);
    EXPECT_EQ(renderer_->getClearColor().b, 1.0f);
}

TEST_F(RendererTest, ConsecutiveCommandsOfOneMaterialShareOneDrawCall) {
    struct Case {
        const char* name;
        std::vector<char> sequence;  // w: white texture, r: red texture, s: unbatchable program
        unsigned drawCalls;
    };
    const std::vector<Case> cases = {
        {"two of one material", {'w', 'w'}, 1},
        {"another texture between", {'w', 'r', 'w'}, 3},
        {"many of one material", {'w', 'w', 'w', 'w', 'w'}, 1},
        {"two materials in runs", {'w', 'w', 'r', 'r'}, 2},
        {"skip-batching never merges", {'s', 's'}, 2},
        {"skip-batching between equals", {'w', 's', 'w'}, 3},
    };
    auto custom = texturedState(white_.get(), ProgramType::POSITION_TEXTURE_COLOR, true);
    for (const Case& c : cases) {
        std::vector<TrianglesCommand*> commands;
        frame([&] {
            float x = 0;
            for (char kind : c.sequence) {
                ProgramState* state = kind == 'r'   ? redState_.get()
                                      : kind == 's' ? custom.get()
                                                    : whiteState_.get();
                TextureBackend* texture = kind == 'r' ? red_.get() : white_.get();
                commands.push_back(submit(x, 0, x + 8, 8, state, texture));
                x += 10;
            }
        });
        EXPECT_EQ(renderer_->getDrawnBatches(), c.drawCalls) << c.name;
        EXPECT_EQ(renderer_->getDrawnVertices(), 6u * c.sequence.size()) << c.name << ": indices are counted";
        // Every quad landed with its own texture, whichever batch drew it.
        for (std::size_t i = 0; i < c.sequence.size(); ++i) {
            const Rgba expected = c.sequence[i] == 'r' ? Rgba{255, 0, 0, 255} : Rgba{255, 255, 255, 255};
            EXPECT_TRUE(colorNear(at(static_cast<int>(i) * 10 + 4, 4),
                                  {expected[0], expected[1], expected[2], expected[3]}))
                << c.name << ", quad " << i;
        }
    }
}

TEST_F(RendererTest, GlobalOrderDecidesWhatIsDrawnFirstAndTheClearComesBeforeEverything) {
    frame([&] {
        // Submitted first but at order 0: drawn after the order -1 quad, so it is on top.
        submit(0, 0, 32, 32, whiteState_.get(), white_.get(), {0, 255, 0, 255}, 0.0f);
        submit(0, 0, 32, 32, redState_.get(), red_.get(), {255, 255, 255, 255}, -1.0f);
        // Positive orders come last, in submission order among equals.
        submit(40, 0, 60, 20, redState_.get(), red_.get(), {255, 255, 255, 255}, 5.0f);
        submit(40, 0, 60, 20, whiteState_.get(), white_.get(), {255, 255, 0, 255}, 5.0f);
        // Far below every other order but the clear's: still drawn after it.
        submit(0, 40, 20, 60, whiteState_.get(), white_.get(), {255, 0, 255, 255}, -9000.0f);
    });
    EXPECT_TRUE(colorNear(at(16, 16), {0, 255, 0, 255}));
    EXPECT_TRUE(colorNear(at(50, 10), {255, 255, 0, 255}));
    EXPECT_TRUE(colorNear(at(10, 50), {255, 0, 255, 255}));
    EXPECT_TRUE(colorNear(at(50, 50), {0, 0, 255, 255}));
}

TEST_F(RendererTest, CallbackAndCustomCommandsRunAtTheirPlaceAfterFlushingTheBatch) {
    std::vector<std::string> seen;
    CallbackCommand callback;
    CustomCommand custom;
    frame([&] {
        submit(0, 0, 16, 16, whiteState_.get(), white_.get());
        callback.init(0.0f);
        callback.func = [&] {
            seen.push_back("callback after " + std::to_string(renderer_->getDrawnBatches()));
        };
        renderer_->addCommand(&callback);

        // A custom command with its own buffers: a red quad on the right.
        const float w = 16;
        const Vertex2D vertices[4] = {{Vec3(40, w, 0), Rgba8(255, 255, 255, 255), Vec2(0, 0)},
                                      {Vec3(40, 0, 0), Rgba8(255, 255, 255, 255), Vec2(0, 1)},
                                      {Vec3(40 + w, w, 0), Rgba8(255, 255, 255, 255), Vec2(1, 0)},
                                      {Vec3(40 + w, 0, 0), Rgba8(255, 255, 255, 255), Vec2(1, 1)}};
        custom.init(0.0f, BlendFunc::ALPHA_PREMULTIPLIED);
        custom.createVertexBuffer(sizeof(Vertex2D), 4, BufferUsage::Static);
        custom.updateVertexBuffer(vertices, sizeof vertices);
        custom.createIndexBuffer(IndexFormat::U_SHORT, 6, BufferUsage::Static);
        custom.updateIndexBuffer(kQuadIndices, sizeof kQuadIndices);
        custom.getPipelineDescriptor().programState = redState_.get();
        custom.setBeforeCallback([&] { seen.push_back("before"); });
        custom.setAfterCallback([&] { seen.push_back("after"); });
        renderer_->addCommand(&custom);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"callback after 1", "before", "after"}));
    EXPECT_EQ(renderer_->getDrawnBatches(), 2u);
    EXPECT_EQ(renderer_->getDrawnVertices(), 12u);
    EXPECT_TRUE(colorNear(at(8, 8), {255, 255, 255, 255}));
    EXPECT_TRUE(colorNear(at(48, 8), {255, 0, 0, 255}));
}

TEST_F(RendererTest, AnIndexCountThatIsNotAMultipleOfThreeIsRoundedDown) {
    TrianglesCommand* command = nullptr;
    frame([&] {
        command = submit(0, 0, 16, 16, whiteState_.get(), white_.get(), {255, 255, 255, 255}, 0,
                         BlendFunc::ALPHA_PREMULTIPLIED, 7);
    });
    EXPECT_EQ(renderer_->getDrawnVertices(), 6u);
    EXPECT_TRUE(colorNear(at(8, 8), {255, 255, 255, 255}));
}

TEST_F(RendererTest, BlendFunctionsGiveTheExpectedColours) {
    struct Case {
        const char* name;
        BlendFunc blend;
        Rgba vertexColor;
        std::array<int, 4> expected;
    };
    // Over the blue clear (0, 0, 255, 255).
    const std::vector<Case> cases = {
        {"premultiplied half red", BlendFunc::ALPHA_PREMULTIPLIED, {128, 0, 0, 128}, {128, 0, 127, 255}},
        {"straight half red", BlendFunc::ALPHA_NON_PREMULTIPLIED, {255, 0, 0, 128}, {128, 0, 127, 191}},
        {"opaque replaces", BlendFunc::DISABLE, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"additive", BlendFunc::ADDITIVE, {255, 0, 0, 128}, {128, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        frame([&] { submit(0, 0, 32, 32, whiteState_.get(), white_.get(), c.vertexColor, 0, c.blend); });
        EXPECT_TRUE(colorNear(at(16, 16), c.expected)) << c.name;
        EXPECT_TRUE(colorNear(at(48, 48), {0, 0, 255, 255})) << c.name;
    }
}

TEST_F(RendererTest, ScissorClipsDrawsButNotTheNextFramesClear) {
    renderer_->setScissorTest(true);
    renderer_->setScissorRect(0, 0, 32, 64);
    frame([&] { submit(0, 0, 64, 64, redState_.get(), red_.get()); });
    EXPECT_TRUE(colorNear(at(16, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(at(48, 32), {0, 0, 255, 255}));

    renderer_->setScissorTest(false);
    frame([] {});
    EXPECT_TRUE(colorNear(at(16, 32), {0, 0, 255, 255})) << "the clear is not clipped by an old scissor";
}

TEST_F(RendererTest, SubmissionsBeyondTheStagingArraysAreSplitAcrossFlushes) {
    // Two quad commands of 10000 quads each: 80000 vertices, more than one
    // flush carries, so one material still needs two draw calls.
    std::vector<Quad2D> quads(20000);
    for (Quad2D& quad : quads) {
        const Rgba8 c(255, 255, 255, 255);
        quad.tl = Vertex2D{Vec3(0, 4, 0), c, Vec2(0, 0)};
        quad.bl = Vertex2D{Vec3(0, 0, 0), c, Vec2(0, 1)};
        quad.tr = Vertex2D{Vec3(4, 4, 0), c, Vec2(1, 0)};
        quad.br = Vertex2D{Vec3(4, 0, 0), c, Vec2(1, 1)};
    }
    QuadCommand first, second;
    frame([&] {
        first.getPipelineDescriptor().programState = whiteState_.get();
        second.getPipelineDescriptor().programState = whiteState_.get();
        first.init(0, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quads.data(), 10000, Mat4(), 0);
        second.init(0, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quads.data() + 10000, 10000, Mat4(), 0);
        renderer_->addCommand(&first);
        renderer_->addCommand(&second);
    });
    EXPECT_EQ(renderer_->getDrawnBatches(), 2u);
    EXPECT_EQ(renderer_->getDrawnVertices(), 120000u);
}

TEST(QuadCommandIndices, TheSharedIndexArrayGrowsAndKeepsEveryQuadsPattern) {
    std::vector<Quad2D> quads(2000);
    QuadCommand small, large;
    small.init(0, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quads.data(), 1, Mat4(), 0);
    const int firstCapacity = QuadCommand::sharedIndexCapacity();
    EXPECT_GE(firstCapacity, 2048);
    const unsigned short* before = small.getIndices();

    large.init(0, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quads.data(), 2000, Mat4(), 0);
    EXPECT_EQ(QuadCommand::sharedIndexCapacity(), std::max(firstCapacity, 15000));
    EXPECT_EQ(large.getIndexCount(), 12000u);
    const unsigned short* indices = large.getIndices();
    for (int quad : {0, 1, 1999}) {
        const unsigned short base = static_cast<unsigned short>(quad * 4);
        const std::vector<unsigned short> expected = {base,
                                                      static_cast<unsigned short>(base + 1),
                                                      static_cast<unsigned short>(base + 2),
                                                      static_cast<unsigned short>(base + 3),
                                                      static_cast<unsigned short>(base + 2),
                                                      static_cast<unsigned short>(base + 1)};
        EXPECT_EQ(std::vector<unsigned short>(indices + quad * 6, indices + quad * 6 + 6), expected) << quad;
    }
    // The array the small command was given stays readable until the command
    // that grew the shared array goes.
    EXPECT_EQ(before[5], 1);
}

TEST_F(RendererTest, TheMaterialIsTheTextureTheProgramAndTheBlendFunction) {
    auto make = [](ProgramState* state, TextureBackend* texture, BlendFunc blend) {
        auto command = std::make_unique<TrianglesCommand>();
        command->getPipelineDescriptor().programState = state;
        command->init(0, texture, blend, Triangles(), Mat4(), 0);
        return command;
    };
    const auto premultiplied = BlendFunc::ALPHA_PREMULTIPLIED;
    const uint32_t reference = make(whiteState_.get(), white_.get(), premultiplied)->getMaterialID();
    EXPECT_EQ(make(redState_.get(), white_.get(), premultiplied)->getMaterialID(), reference)
        << "program states of one program and texture are one material";
    EXPECT_NE(make(whiteState_.get(), red_.get(), premultiplied)->getMaterialID(), reference);
    EXPECT_NE(make(whiteState_.get(), white_.get(), BlendFunc::ALPHA_NON_PREMULTIPLIED)->getMaterialID(),
              reference);
    auto gray = texturedState(white_.get(), ProgramType::GRAY_SCALE);
    EXPECT_NE(make(gray.get(), white_.get(), premultiplied)->getMaterialID(), reference);
    EXPECT_FALSE(make(whiteState_.get(), white_.get(), premultiplied)->isSkipBatching());
    auto custom = texturedState(white_.get(), ProgramType::POSITION_TEXTURE_COLOR, true);
    EXPECT_TRUE(make(custom.get(), white_.get(), premultiplied)->isSkipBatching());
}

}  // namespace
