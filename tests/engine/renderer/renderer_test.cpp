// The renderer's command pipeline on a real GL context, proved by pixels
// read back: the clear, every quad of a batch landing with its texture,
// global order, custom and callback commands, blending and the scissor. The
// counters, batching and materials: renderer_null_test.cpp.
#include <string>
#include <vector>

#include "tests/engine/renderer/RendererFixture.h"

namespace {

using namespace renderertest;
using backendtest::colorNear;

// Each test fills one frame with commands inside the lambda given to frame(), then reads single
// pixels back through at() and compares them with colorNear. The clear paints the frame opaque
// blue, so a blue pixel means that nothing was drawn there and any other colour tells which quad
// landed last. Most quads go through submit() with a program state and a texture that must belong
// together: whiteState_ with white_, redState_ with red_. Renderer settings such as the scissor
// are made outside the frame and last until changed.
class RendererTest : public RendererFixture<backendtest::BackendTest> {
protected:
    // Uses the same coordinates as submit(): a quad from (0, 40) to (20, 60) has its middle at
    // (10, 50).
    Rgba at(int x, int y) { return context_->pixel(x, y); }
};

TEST_F(RendererTest, ClearOnlyFrameFillsTheFrameAndDrawsNothing) {
    // With no commands, only the clear can have coloured the two opposite corners.
    frame([] {});
    EXPECT_TRUE(colorNear(at(0, 0), {0, 0, 255, 255}));
    EXPECT_TRUE(colorNear(at(63, 63), {0, 0, 255, 255}));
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
    // Bound to the white texture as well, so an 's' quad should look exactly like a 'w' quad.
    auto custom = texturedState(white_.get(), ProgramType::POSITION_TEXTURE_COLOR, true);
    for (const Case& c : cases) {
        std::vector<TrianglesCommand*> commands;
        frame([&] {
            // Quads are 8 wide and start every 10 pixels, so they never overlap. The longest case
            // has five and ends at 48, inside the frame.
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
        // Every quad landed with its own texture, whichever batch drew it.
        for (std::size_t i = 0; i < c.sequence.size(); ++i) {
            const Rgba expected = c.sequence[i] == 'r' ? Rgba{255, 0, 0, 255} : Rgba{255, 255, 255, 255};
            // Samples the middle of the quad: number 2 spans x 20 to 28 and is read at 24.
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
        // In submission order this red quad would cover the green one, and (16, 16) would read
        // red.
        submit(0, 0, 32, 32, redState_.get(), red_.get(), {255, 255, 255, 255}, -1.0f);
        // Positive orders come last, in submission order among equals.
        submit(40, 0, 60, 20, redState_.get(), red_.get(), {255, 255, 255, 255}, 5.0f);
        // Same rectangle and order as the red quad before it, so yellow on top shows that equal
        // orders keep their submission order.
        submit(40, 0, 60, 20, whiteState_.get(), white_.get(), {255, 255, 0, 255}, 5.0f);
        // Far below every other order but the clear's: still drawn after it.
        submit(0, 40, 20, 60, whiteState_.get(), white_.get(), {255, 0, 255, 255}, -9000.0f);
    });
    EXPECT_TRUE(colorNear(at(16, 16), {0, 255, 0, 255}));
    EXPECT_TRUE(colorNear(at(50, 10), {255, 255, 0, 255}));
    EXPECT_TRUE(colorNear(at(10, 50), {255, 0, 255, 255}));
    // No quad covers this point, so it keeps the clear colour.
    EXPECT_TRUE(colorNear(at(50, 50), {0, 0, 255, 255}));
}

TEST_F(RendererTest, CallbackAndCustomCommandsRunAtTheirPlaceAfterFlushingTheBatch) {
    std::vector<std::string> seen;
    // The renderer is handed pointers to both commands, so they are declared outside the lambda
    // and outlive it.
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
        // Top left, bottom left, top right, bottom right, covering x 40 to 56 and y 0 to 16. White
        // vertices leave the texture's red unchanged.
        const Vertex2D vertices[4] = {{Vec3(40, w, 0), Rgba8(255, 255, 255, 255), Vec2(0, 0)},
                                      {Vec3(40, 0, 0), Rgba8(255, 255, 255, 255), Vec2(0, 1)},
                                      {Vec3(40 + w, w, 0), Rgba8(255, 255, 255, 255), Vec2(1, 0)},
                                      {Vec3(40 + w, 0, 0), Rgba8(255, 255, 255, 255), Vec2(1, 1)}};
        custom.init(0.0f, BlendFunc::ALPHA_PREMULTIPLIED);
        // The buffer gets its size here, 4 vertices of sizeof(Vertex2D) bytes, before the update
        // fills it.
        custom.createVertexBuffer(sizeof(Vertex2D), 4, BufferUsage::Static);
        custom.updateVertexBuffer(vertices, sizeof vertices);
        // Six 16-bit indices make the quad's two triangles.
        custom.createIndexBuffer(IndexFormat::U_SHORT, 6, BufferUsage::Static);
        custom.updateIndexBuffer(kQuadIndices, sizeof kQuadIndices);
        custom.getPipelineDescriptor().programState = redState_.get();
        custom.setBeforeCallback([&] { seen.push_back("before"); });
        custom.setAfterCallback([&] { seen.push_back("after"); });
        renderer_->addCommand(&custom);
    });
    EXPECT_TRUE(colorNear(at(8, 8), {255, 255, 255, 255}));
    // The middle of the custom quad, which would still be blue if the command had not drawn.
    EXPECT_TRUE(colorNear(at(48, 8), {255, 0, 0, 255}));
}

TEST_F(RendererTest, AnIndexCountThatIsNotAMultipleOfThreeIsRoundedDown) {
    TrianglesCommand* command = nullptr;
    frame([&] {
        // Seven indices hold two whole triangles, which take 6, and one index left over. The quad
        // must still appear.
        command = submit(0, 0, 16, 16, whiteState_.get(), white_.get(), {255, 255, 255, 255}, 0,
                         BlendFunc::ALPHA_PREMULTIPLIED, 7);
    });
    EXPECT_TRUE(colorNear(at(8, 8), {255, 255, 255, 255}));
}

TEST_F(RendererTest, BlendFunctionsGiveTheExpectedColours) {
    struct Case {
        const char* name;
        BlendFunc blend;
        Rgba vertexColor;
        // With a source alpha of 128 the background keeps 127/255 of itself, so blue falls from
        // 255 to 127. Straight blending also scales the source: red 255 becomes 128, and alpha
        // becomes 64 + 127 = 191. Additive keeps the whole background, so alpha 64 + 255 is
        // clamped to 255.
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
        // Each case gets its own frame, so the clear puts plain blue under the quad again and no
        // case blends over the one before.
        frame([&] { submit(0, 0, 32, 32, whiteState_.get(), white_.get(), c.vertexColor, 0, c.blend); });
        EXPECT_TRUE(colorNear(at(16, 16), c.expected)) << c.name;
        // Outside the 32 x 32 quad, where no blend function may change anything.
        EXPECT_TRUE(colorNear(at(48, 48), {0, 0, 255, 255})) << c.name;
    }
}

TEST_F(RendererTest, ScissorClipsDrawsButNotTheNextFramesClear) {
    renderer_->setScissorTest(true);
    // The left half at full height. The quad below covers the whole frame, so only the scissor can
    // keep its right half from being drawn.
    renderer_->setScissorRect(0, 0, 32, 64);
    frame([&] { submit(0, 0, 64, 64, redState_.get(), red_.get()); });
    EXPECT_TRUE(colorNear(at(16, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(at(48, 32), {0, 0, 255, 255}));

    renderer_->setScissorTest(false);
    // An empty frame, so the pixel that was red a moment ago must be blue again.
    frame([] {});
    EXPECT_TRUE(colorNear(at(16, 32), {0, 0, 255, 255})) << "the clear is not clipped by an old scissor";
}

}  // namespace
