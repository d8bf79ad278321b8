// The engine side of the render benchmark: the launcher's window and run
// loop (1070 x 569, 60 frames per second, paced by engine::Application)
// showing 2,000 quads of 16 x 16 pixels scattered over the window. Each quad
// is its own node that submits one triangles command of 4 vertices and 6
// indices per frame, so the renderer transforms and batches them all.
//
//   bench_render_engine SECONDS [--two-textures]
//
// With one texture every quad shares one material and the renderer can draw
// the whole frame with one call; --two-textures alternates two textures
// (even quads the first, odd the second), which breaks every batch. The
// program closes its window after SECONDS of frames and prints the frames
// drawn and the draw calls per frame.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/GLView.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/app/Application.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"

#include "bench/render/QuadScene.h"

namespace {

using namespace benchscene;

constexpr float kFrameInterval = 1.0f / 60;

engine::RefPtr<engine::Texture2D> makeTexture(const std::vector<unsigned char>& pixels) {
    auto image = engine::RefPtr<engine::Image>::adopt(new engine::Image());
    if (!image->initFromRawPixels(pixels.data(), pixels.size(), kTextureSide, kTextureSide, 8, true))
        return {};
    auto texture = engine::RefPtr<engine::Texture2D>::adopt(new engine::Texture2D());
    if (!texture->initFromImage(image.get())) return {};
    return texture;
}

// The textured program with the 2D vertex layout, drawing texture.
engine::RefPtr<engine::backend::ProgramState> makeProgramState(engine::Texture2D* texture) {
    using namespace engine::backend;
    Program* program = ProgramCache::getInstance()->builtinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    auto state = engine::RefPtr<ProgramState>::adopt(new ProgramState(program));
    VertexLayout* layout = state->getVertexLayout();
    layout->setAttribute("a_position", state->getAttributeLocation(BuiltinAttribute::POSITION),
                         VertexFormat::Float3, 0, false);
    layout->setAttribute("a_color", state->getAttributeLocation(BuiltinAttribute::COLOR),
                         VertexFormat::UByte4, 12, true);
    layout->setAttribute("a_texCoord", state->getAttributeLocation(BuiltinAttribute::TEXCOORD),
                         VertexFormat::Float2, 16, false);
    layout->setLayout(sizeof(engine::Vertex2D));
    state->setTexture(state->getUniformLocation(BuiltinUniform::TEXTURE), 0, texture->getBackendTexture());
    return state;
}

// One textured quad of its content size at the node's position: what a
// sprite submits each frame. The program state is shared by many quads; the
// quad owns references to it and its texture so that both go with the
// scene, while the window (and its GL context) still exists.
class QuadNode : public engine::Node {
public:
    static QuadNode* create(engine::Texture2D* texture, engine::backend::ProgramState* state) {
        auto* node = new QuadNode();
        node->init();
        node->texture_ = texture;
        node->state_ = state;
        node->mvpLocation_ = state->getUniformLocation(engine::backend::BuiltinUniform::MVP_MATRIX);
        node->setContentSize(engine::Size(kQuadSide, kQuadSide));
        node->autorelease();
        return node;
    }

    void setContentSize(const engine::Size& size) override {
        Node::setContentSize(size);
        const engine::Rgba8 white(255, 255, 255, 255);
        quad_.tl = engine::Vertex2D{engine::Vec3(0, size.height, 0), white, engine::Vec2(0, 0)};
        quad_.bl = engine::Vertex2D{engine::Vec3(0, 0, 0), white, engine::Vec2(0, 1)};
        quad_.tr = engine::Vertex2D{engine::Vec3(size.width, size.height, 0), white, engine::Vec2(1, 0)};
        quad_.br = engine::Vertex2D{engine::Vec3(size.width, 0, 0), white, engine::Vec2(1, 1)};
    }

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t /*flags*/) override {
        using engine::Director;
        // The camera's view-projection is on the director's projection stack
        // while the scene is visited.
        const engine::Mat4& projection =
            Director::instance()->getMatrix(Director::MatrixStackType::Projection);
        state_->setUniform(mvpLocation_, projection.m, sizeof projection.m);

        engine::Triangles triangles;
        triangles.verts = &quad_.tl;
        triangles.indices = indices_;
        triangles.vertCount = 4;
        triangles.indexCount = 6;
        command_.getPipelineDescriptor().programState = state_.get();
        command_.init(0, texture_.get(), engine::backend::BlendFunc::ALPHA_PREMULTIPLIED, triangles,
                      transform, 0);
        renderer->addCommand(&command_);
    }

private:
    engine::RefPtr<engine::Texture2D> texture_;
    engine::RefPtr<engine::backend::ProgramState> state_;
    engine::backend::UniformLocation mvpLocation_;
    engine::Quad2D quad_;
    unsigned short indices_[6] = {0, 1, 2, 3, 2, 1};
    engine::TrianglesCommand command_;
};

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The launcher's application shape: context attributes, window and scene in
// didFinishLaunching, frames from Application::run.
class RenderBenchApp : public engine::Application {
public:
    RenderBenchApp(double seconds, bool twoTextures) : seconds_(seconds), twoTextures_(twoTextures) {}

    void initContextAttributes() override {
        engine::ContextAttributes attributes;
        attributes.redBits = 8;
        attributes.greenBits = 8;
        attributes.blueBits = 8;
        attributes.alphaBits = 8;
        attributes.depthBits = 24;
        attributes.stencilBits = 8;
        attributes.multisamplesCount = 0;
        engine::GLView::setContextAttributes(attributes);
    }

    bool didFinishLaunching() override {
        engine::Director* director = engine::Director::instance();
        engine::GLViewImpl* view = engine::GLViewImpl::createWindowed(
            "Lornfell render benchmark", engine::Rect(0, 0, kWindowWidth, kWindowHeight), 1.0f, false);
        if (view == nullptr) return false;
        director->setGLView(view);
        view->setDesignSize(kWindowWidth, kWindowHeight, engine::ScalePolicy::Cover);
        director->setClearColor(engine::RgbaF(0, 0, 0, 0));
        director->setStatsVisible(false);
        director->setFrameInterval(kFrameInterval);

        engine::RefPtr<engine::Texture2D> textures[2] = {makeTexture(discPixels(255, 200, 60)),
                                                         makeTexture(discPixels(60, 160, 255))};
        if (!textures[0] || !textures[1]) return false;
        engine::RefPtr<engine::backend::ProgramState> states[2] = {makeProgramState(textures[0].get()),
                                                                   makeProgramState(textures[1].get())};

        const std::vector<QuadOrigin> origins = scatterQuads();
        std::printf("layout checksum: %llu\n", static_cast<unsigned long long>(layoutChecksum(origins)));
        engine::Scene* scene = engine::Scene::create();
        for (std::size_t i = 0; i < origins.size(); ++i) {
            const int which = twoTextures_ ? static_cast<int>(i % 2) : 0;
            QuadNode* quad = QuadNode::create(textures[which].get(), states[which].get());
            quad->setPosition(
                engine::Vec2(static_cast<float>(origins[i].x), static_cast<float>(origins[i].y)));
            scene->addChild(quad);
        }

        window_ = view->getWindow();
        director->getEventDispatcher()->addCustomListener(engine::Director::EVENT_AFTER_DRAW,
                                                          [this](engine::EventCustom*) { afterDraw(); });
        director->startWithScene(scene);
        return true;
    }

    void didEnterBackground() override { engine::Director::instance()->stopFrames(); }
    void willEnterForeground() override { engine::Director::instance()->startFrames(); }

    void report() const {
        const double elapsed = frames_ > 0 ? lastFrame_ - firstFrame_ : 0.0;
        std::printf("frames drawn: %ld in %.2f s (%.1f frames per second)\n", frames_, elapsed,
                    elapsed > 0 ? (frames_ - 1) / elapsed : 0.0);
        std::printf("draw calls per frame: %u (min %u, max %u)\n", lastBatches_, minBatches_, maxBatches_);
    }

private:
    // After each drawn frame: the renderer's draw calls of this frame, and
    // the window closed once the run has lasted long enough.
    void afterDraw() {
        const unsigned batches = engine::Director::instance()->getRenderer()->getDrawnBatches();
        const double now = monotonicSeconds();
        if (frames_ == 0) {
            firstFrame_ = now;
            minBatches_ = maxBatches_ = batches;
        }
        lastFrame_ = now;
        lastBatches_ = batches;
        minBatches_ = std::min(minBatches_, batches);
        maxBatches_ = std::max(maxBatches_, batches);
        ++frames_;
        if (now - firstFrame_ >= seconds_) glfwSetWindowShouldClose(window_, GLFW_TRUE);
    }

    double seconds_;
    bool twoTextures_;
    GLFWwindow* window_ = nullptr;
    long frames_ = 0;
    double firstFrame_ = 0.0;
    double lastFrame_ = 0.0;
    unsigned lastBatches_ = 0;
    unsigned minBatches_ = 0;
    unsigned maxBatches_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 0.0;
    bool twoTextures = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--two-textures") == 0) {
            twoTextures = true;
        } else {
            seconds = std::atof(argv[i]);
        }
    }
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: %s SECONDS [--two-textures]\n", argv[0]);
        return 2;
    }
    RenderBenchApp app(seconds, twoTextures);
    const int status = app.run();
    app.report();
    return status;
}
