// The renderer's command pipeline against the null device: the clear, what
// batches into one draw and what does not, materials, custom and callback
// commands at their place, splitting what does not fit, proved by the
// counters and by the draws the device recorded. What the draws look like:
// renderer_test.cpp.
#include <string>
#include <vector>

#include "engine/renderer/backend/NullDevice.h"
#include "engine/renderer/backend/Texture2DNull.h"
#include "tests/engine/renderer/RendererFixture.h"

namespace {

using namespace renderertest;
using Kind = NullDeviceLog::Kind;

// No context: the device is the null one, made afresh for each test.
class NullBackendTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    // ASSERT_TRUE fails the test at once if the null device cannot be installed, before anything
    // tries to use it.
    void SetUp() override { ASSERT_TRUE(Device::useNull()); }

    // The order matters: pooled objects are released while the caches and the device still exist,
    // and both caches go before the device, so whatever they let go of can still reach it.
    // Destroying the singletons keeps state from leaking into the next test.
    void TearDown() override {
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
        ProgramCache::destroyInstance();
        ShaderCache::destroyInstance();
        Device::destroyInstance();
        engine::Configuration::destroyInstance();
    }
};

// The shared fixture is a template over the class that sets up the device, so the same helpers for
// building frames run here without a graphics context.
class RendererNullTest : public RendererFixture<NullBackendTest> {
protected:
    // Dereferences the current log unchecked, so it may be called only while the null device is
    // installed.
    NullDeviceLog& deviceLog() const { return *NullDevice::currentLog(); }
    // The unchecked downcast holds because the null device is the one in use, so its textures are
    // Texture2DNull. The id is what recorded draws store for each texture slot.
    static uint64_t idOf(TextureBackend* texture) { return static_cast<Texture2DNull*>(texture)->getId(); }
};

TEST_F(RendererNullTest, ClearOnlyFrameClearsOnceAndDrawsNothing) {
    // Drops what setup recorded, so the counts below belong to this frame alone.
    deviceLog().clear();
    frame([] {});
    EXPECT_EQ(renderer_->getDrawnBatches(), 0u);
    EXPECT_EQ(renderer_->getDrawnVertices(), 0u);
    EXPECT_EQ(renderer_->getClearColor().b, 1.0f);
    EXPECT_TRUE(deviceLog().draws().empty());
    // One pass must carry the colour, depth and stencil clears together, rather than one pass for
    // each. Index 2 of the recorded colour is blue, matching the renderer's own clear colour.
    const auto passes = deviceLog().of(Kind::BeginRenderPass);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_TRUE(passes[0].clearColor && passes[0].clearDepth && passes[0].clearStencil);
    EXPECT_EQ(passes[0].clearColorValue[2], 1.0f);
    EXPECT_EQ(deviceLog().count(Kind::EndRenderPass), 1u);
}

TEST_F(RendererNullTest, ConsecutiveCommandsOfOneMaterialShareOneDrawCall) {
    // A row lists the quads in submission order and the index count of each expected draw, at six
    // indices a quad: two merged quads give 12.
    struct Case {
        const char* name;
        std::vector<char> sequence;         // w: white texture, r: red texture, s: unbatchable program
        std::vector<unsigned> drawIndices;  // per draw
    };
    // Merging happens between neighbours and keeps submission order, so w r w stays three draws
    // although the first and last share a material. An s quad uses the white texture too, but
    // still neither joins a batch nor lets the quads around it join.
    const std::vector<Case> cases = {
        {"two of one material", {'w', 'w'}, {12}},
        {"another texture between", {'w', 'r', 'w'}, {6, 6, 6}},
        {"many of one material", {'w', 'w', 'w', 'w', 'w'}, {30}},
        {"two materials in runs", {'w', 'w', 'r', 'r'}, {12, 12}},
        {"skip-batching never merges", {'s', 's'}, {6, 6}},
        {"skip-batching between equals", {'w', 's', 'w'}, {6, 6, 6}},
    };
    // The last argument marks the program state as unbatchable. It is built once, outside the
    // loop, so it outlives the frames that use it.
    auto custom = texturedState(white_.get(), ProgramType::POSITION_TEXTURE_COLOR, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deviceLog().clear();
        frame([&] {
            float x = 0;
            for (char kind : c.sequence) {
                ProgramState* state = kind == 'r'   ? redState_.get()
                                      : kind == 's' ? custom.get()
                                                    : whiteState_.get();
                TextureBackend* texture = kind == 'r' ? red_.get() : white_.get();
                submit(x, 0, x + 8, 8, state, texture);
                x += 10;
            }
        });
        EXPECT_EQ(renderer_->getDrawnBatches(), c.drawIndices.size());
        // The vertex counter advances by six for a quad, not by its four corners: five quads count
        // as 30, however they were batched.
        EXPECT_EQ(renderer_->getDrawnVertices(), 6u * c.sequence.size()) << "indices are counted";
        const auto draws = deviceLog().draws();
        // Must hold before the loop, which indexes the expected counts by draw number.
        ASSERT_EQ(draws.size(), c.drawIndices.size());
        // Each draw binds the texture of the run it drew.
        std::size_t quad = 0;
        for (std::size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].count, c.drawIndices[i]) << "draw " << i;
            TextureBackend* texture = c.sequence[quad] == 'r' ? red_.get() : white_.get();
            EXPECT_EQ(draws[i].textures.at(0), idOf(texture)) << "draw " << i;
            // Moves to the first quad of the next draw. For w w r r the first draw has 12 indices,
            // so quad goes from 0 to 2, where the sequence says r.
            quad += draws[i].count / 6;
        }
    }
}

TEST_F(RendererNullTest, CallbackAndCustomCommandsRunAtTheirPlaceAfterFlushingTheBatch) {
    std::vector<std::string> seen;
    // The renderer is handed the addresses of these commands, so they are declared outside the
    // lambda to stay alive for the whole frame.
    CallbackCommand callback;
    CustomCommand custom;
    deviceLog().clear();
    frame([&] {
        submit(0, 0, 16, 16, whiteState_.get(), white_.get());
        callback.init(0.0f);
        callback.func = [&] {
            // Records the batch counter at the moment the callback runs. Reading 1 proves that the
            // quad submitted before it had already been drawn and was not still waiting in a
            // batch.
            seen.push_back("callback after " + std::to_string(renderer_->getDrawnBatches()));
        };
        renderer_->addCommand(&callback);

        const float w = 16;
        // Corners run top-left, bottom-left, top-right, bottom-right, covering x from 40 to 56,
        // clear of the first quad, which ends at 16.
        const Vertex2D vertices[4] = {{Vec3(40, w, 0), Rgba8(255, 255, 255, 255), Vec2(0, 0)},
                                      {Vec3(40, 0, 0), Rgba8(255, 255, 255, 255), Vec2(0, 1)},
                                      {Vec3(40 + w, w, 0), Rgba8(255, 255, 255, 255), Vec2(1, 0)},
                                      {Vec3(40 + w, 0, 0), Rgba8(255, 255, 255, 255), Vec2(1, 1)}};
        custom.init(0.0f, BlendFunc::ALPHA_PREMULTIPLIED);
        // Each buffer is created with its element size and count before data is uploaded. Four
        // vertices of sizeof(Vertex2D) match the size of the array passed next.
        custom.createVertexBuffer(sizeof(Vertex2D), 4, BufferUsage::Static);
        custom.updateVertexBuffer(vertices, sizeof vertices);
        custom.createIndexBuffer(IndexFormat::U_SHORT, 6, BufferUsage::Static);
        custom.updateIndexBuffer(kQuadIndices, sizeof kQuadIndices);
        // The red state lets the recorded draws be told apart: the first must bind white, the
        // second red.
        custom.getPipelineDescriptor().programState = redState_.get();
        custom.setBeforeCallback([&] { seen.push_back("before"); });
        custom.setAfterCallback([&] { seen.push_back("after"); });
        renderer_->addCommand(&custom);
    });
    // The exact list checks both order and number of calls: the callback precedes the custom
    // command, whose own two callbacks run once each.
    EXPECT_EQ(seen, (std::vector<std::string>{"callback after 1", "before", "after"}));
    EXPECT_EQ(renderer_->getDrawnBatches(), 2u);
    // Six indices from the batched quad plus six from the custom command, which shows that custom
    // draws feed the same counters.
    EXPECT_EQ(renderer_->getDrawnVertices(), 12u);
    const auto draws = deviceLog().draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].textures.at(0), idOf(white_.get()));
    EXPECT_EQ(draws[1].textures.at(0), idOf(red_.get()));
}

TEST_F(RendererNullTest, AnIndexCountThatIsNotAMultipleOfThreeIsRoundedDown) {
    deviceLog().clear();
    frame([&] {
        // The trailing 7 is the index count. Two whole triangles use six of them and the seventh
        // is dropped, both in the renderer's counter and in the draw that reaches the device.
        submit(0, 0, 16, 16, whiteState_.get(), white_.get(), {255, 255, 255, 255}, 0,
               BlendFunc::ALPHA_PREMULTIPLIED, 7);
    });
    EXPECT_EQ(renderer_->getDrawnVertices(), 6u);
    ASSERT_EQ(deviceLog().draws().size(), 1u);
    EXPECT_EQ(deviceLog().draws()[0].count, 6u);
}

TEST_F(RendererNullTest, SubmissionsBeyondTheStagingArraysAreSplitAcrossFlushes) {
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
        // Takes the second half of the array with the same state and blend function as the first,
        // so a difference in material cannot explain the split. Each half has 40000 vertices,
        // which 16-bit indices can address; the 80000 of both together they could not.
        second.init(0, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quads.data() + 10000, 10000, Mat4(), 0);
        renderer_->addCommand(&first);
        renderer_->addCommand(&second);
    });
    EXPECT_EQ(renderer_->getDrawnBatches(), 2u);
    // 20000 quads at six indices each: the split loses nothing and draws nothing twice.
    EXPECT_EQ(renderer_->getDrawnVertices(), 120000u);
}

// Uses plain TEST, without the device fixture, since it checks only the index data that
// QuadCommand builds on the CPU.
TEST(QuadCommandIndices, TheSharedIndexArrayGrowsAndKeepsEveryQuadsPattern) {
    std::vector<Quad2D> quads(2000);
    QuadCommand small, large;
    small.init(0, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quads.data(), 1, Mat4(), 0);
    const int firstCapacity = QuadCommand::sharedIndexCapacity();
    // A single quad needs six indices, yet the array starts far larger. The check is a lower bound
    // because the array is shared, and commands in earlier tests may already have grown it.
    EXPECT_GE(firstCapacity, 2048);
    const unsigned short* before = small.getIndices();

    large.init(0, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quads.data(), 2000, Mat4(), 0);
    // 2000 quads need 12000 indices, and 15000 is that plus a quarter. The maximum covers an array
    // that was already larger, which must not shrink.
    EXPECT_EQ(QuadCommand::sharedIndexCapacity(), std::max(firstCapacity, 15000));
    EXPECT_EQ(large.getIndexCount(), 12000u);
    const unsigned short* indices = large.getIndices();
    // Checks the first two quads and the last. Quad 1999 starts at vertex 7996, so its indices are
    // 7996, 7997, 7998, 7999, 7998, 7997: two triangles sharing an edge.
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

TEST_F(RendererNullTest, TheMaterialIsTheTextureTheProgramAndTheBlendFunction) {
    // Builds a command with no geometry, since the comparisons need just its material id and
    // batching flag. The program state is set before init, as in the other tests here.
    auto make = [](ProgramState* state, TextureBackend* texture, BlendFunc blend) {
        auto command = std::make_unique<TrianglesCommand>();
        command->getPipelineDescriptor().programState = state;
        command->init(0, texture, blend, Triangles(), Mat4(), 0);
        return command;
    };
    const auto premultiplied = BlendFunc::ALPHA_PREMULTIPLIED;
    const uint32_t reference = make(whiteState_.get(), white_.get(), premultiplied)->getMaterialID();
    // The red state stands in for the white one while the texture passed to init stays white.
    // Equal ids show that the id follows the texture given to init, not the state object or the
    // texture bound in it.
    EXPECT_EQ(make(redState_.get(), white_.get(), premultiplied)->getMaterialID(), reference)
        << "program states of one program and texture are one material";
    // From here each comparison changes one ingredient and keeps the other two, so a differing id
    // can be put down to that ingredient: first the texture, then the blend function, then the
    // program.
    EXPECT_NE(make(whiteState_.get(), red_.get(), premultiplied)->getMaterialID(), reference);
    EXPECT_NE(make(whiteState_.get(), white_.get(), BlendFunc::ALPHA_NON_PREMULTIPLIED)->getMaterialID(),
              reference);
    auto gray = texturedState(white_.get(), ProgramType::GRAY_SCALE);
    EXPECT_NE(make(gray.get(), white_.get(), premultiplied)->getMaterialID(), reference);
    EXPECT_FALSE(make(whiteState_.get(), white_.get(), premultiplied)->isSkipBatching());
    // The flag belongs to the program state: with the same texture and blend function, the
    // ordinary state leaves batching on and this one turns it off for its command.
    auto custom = texturedState(white_.get(), ProgramType::POSITION_TEXTURE_COLOR, true);
    EXPECT_TRUE(make(custom.get(), white_.get(), premultiplied)->isSkipBatching());
}

}  // namespace
