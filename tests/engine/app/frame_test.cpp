// A whole frame of the director in a real window: the clear, the scene's
// commands queued by a node and executed through the renderer and the GL
// backend, read back from the framebuffer before the swap.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/renderer/CaptureScreenCallbackCommand.h"
#include "engine/renderer/Configuration.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"

using namespace engine;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A rectangle of one colour, drawn with the engine's textured program over
// the white texture: the smallest node that draws through the pipeline.
class RectNode : public Node {
public:
    static RectNode* create(const Rgba8& color, float globalOrder) {
        auto* node = new RectNode();
        node->init();
        node->color_ = color;
        node->order_ = globalOrder;
        node->autorelease();
        return node;
    }

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t /*flags*/) override {
        using namespace backend;
        Texture2D* white = Director::instance()->getTextureCache()->getWhiteTexture();
        if (!state_) {
            Program* program =
                ProgramCache::getInstance()->builtinProgram(ProgramType::POSITION_TEXTURE_COLOR);
            state_ = RefPtr<ProgramState>::adopt(new ProgramState(program));
            VertexLayout* layout = state_->getVertexLayout();
            layout->setAttribute("a_position", state_->getAttributeLocation(BuiltinAttribute::POSITION),
                                 VertexFormat::Float3, 0, false);
            layout->setAttribute("a_color", state_->getAttributeLocation(BuiltinAttribute::COLOR),
                                 VertexFormat::UByte4, 12, true);
            layout->setAttribute("a_texCoord", state_->getAttributeLocation(BuiltinAttribute::TEXCOORD),
                                 VertexFormat::Float2, 16, false);
            layout->setLayout(sizeof(Vertex2D));
            state_->setTexture(state_->getUniformLocation(BuiltinUniform::TEXTURE), 0,
                               white->getBackendTexture());
        }
        // The camera's view-projection is on the director's projection stack
        // while the scene is visited.
        const Mat4& projection = Director::instance()->getMatrix(Director::MatrixStackType::Projection);
        state_->setUniform(state_->getUniformLocation(BuiltinUniform::MVP_MATRIX), projection.m,
                           sizeof projection.m);

        const Size& size = getContentSize();
        quad_.tl = Vertex2D{Vec3(0, size.height, 0), color_, Vec2(0, 0)};
        quad_.bl = Vertex2D{Vec3(0, 0, 0), color_, Vec2(0, 1)};
        quad_.tr = Vertex2D{Vec3(size.width, size.height, 0), color_, Vec2(1, 0)};
        quad_.br = Vertex2D{Vec3(size.width, 0, 0), color_, Vec2(1, 1)};
        Triangles triangles;
        triangles.verts = &quad_.tl;
        triangles.indices = indices_;
        triangles.vertCount = 4;
        triangles.indexCount = 6;
        command_.getPipelineDescriptor().programState = state_.get();
        command_.init(order_, white, backend::BlendFunc::ALPHA_PREMULTIPLIED, triangles, transform, 0);
        renderer->addCommand(&command_);
    }

private:
    Rgba8 color_;
    float order_ = 0;
    Quad2D quad_;
    unsigned short indices_[6] = {0, 1, 2, 3, 2, 1};
    TrianglesCommand command_;
    RefPtr<backend::ProgramState> state_;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::instance();
        view = GLViewImpl::createWindowed("Lornfell frame test", Rect(0, 0, kWidth, kHeight), 1.0f, false);
        ASSERT_NE(view, nullptr) << "needs an X display (scripts/with-display.sh)";
        director->setGLView(view);
        // Read the frame back after everything was drawn, before the swap.
        capture.init(1.0e9f);
        capture.func = [this](const unsigned char* data, std::size_t width, std::size_t height) {
            pixels.assign(data, data + width * height * 4);
            capturedWidth = width;
            capturedHeight = height;
        };
        director->getEventDispatcher()->addCustomListener(Director::EVENT_AFTER_VISIT, [this](EventCustom*) {
            director->getRenderer()->addCommand(&capture);
        });
    }

    void TearDown() override {
        if (director == nullptr) return;
        // The scene's creation reference goes first, so that the purge
        // destroys it (and its GL objects) while the window still exists.
        ReleasePoolStack::instance()->getCurrentPool()->clear();
        director->end();
        director->runFrame();
        ReleasePoolStack::instance()->getCurrentPool()->clear();
    }

    // RGBA at (x, y) in window pixels, y down from the top row.
    std::array<int, 4> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * capturedWidth + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    Director* director = nullptr;
    GLViewImpl* view = nullptr;
    CaptureScreenCallbackCommand capture;
    std::vector<unsigned char> pixels;
    std::size_t capturedWidth = 0;
    std::size_t capturedHeight = 0;
};

TEST_F(FrameTest, ClearColourFillsTheFrameAndANodeLandsAtItsDesignPosition) {
    director->setClearColor(RgbaF(0.0f, 1.0f, 0.0f, 1.0f));
    Scene* scene = Scene::create();
    // Global order -1: below the scene's own commands, yet after the clear.
    RectNode* node = RectNode::create(Rgba8(255, 0, 0, 255), -1.0f);
    node->setContentSize(Size(40, 30));
    node->setPosition(Vec2(20, 10));
    scene->addChild(node);
    director->startWithScene(scene);
    director->runFrame();

    ASSERT_EQ(capturedWidth, static_cast<std::size_t>(kWidth));
    ASSERT_EQ(capturedHeight, static_cast<std::size_t>(kHeight));
    // The node spans x 20..60 and y 10..40 from the bottom: rows 80..110 from the top.
    EXPECT_EQ(at(40, kHeight - 25), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(21, kHeight - 11), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(59, kHeight - 39), (std::array<int, 4>{255, 0, 0, 255}));
    for (auto [x, y] : {std::pair{18, kHeight - 25},
                        {62, kHeight - 25},
                        {40, kHeight - 8},
                        {40, kHeight - 42},
                        {5, 5},
                        {kWidth - 1, 0}}) {
        EXPECT_EQ(at(x, y), (std::array<int, 4>{0, 255, 0, 255})) << x << ", " << y;
    }
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 6u);
}

TEST_F(FrameTest, AttachingTheViewGathersTheGpuInformation) {
    Configuration* configuration = Configuration::instance();
    EXPECT_FALSE(configuration->lookup("renderer", Value()).asString().empty());
    EXPECT_GT(configuration->lookup("max_texture_size", Value(0)).asInt(), 0);
    EXPECT_TRUE(configuration->hasNPOT());
}

}  // namespace
