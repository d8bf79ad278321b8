#pragma once

// The renderer test fixture, shared by the tests against a real context
// (renderer_test.cpp) and against the null device (renderer_null_test.cpp).
#include <functional>
#include <memory>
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

namespace renderertest {

using namespace engine;
using namespace engine::backend;
using Rgba = std::array<uint8_t, 4>;

constexpr unsigned short kQuadIndices[6] = {0, 1, 2, 3, 2, 1};
const RgbaF kClearBlue(0.0f, 0.0f, 1.0f, 1.0f);

// One quad with its own vertices and a triangles command drawing them.
struct QuadDraw {
    Quad2D quad;
    unsigned short indices[7] = {0, 1, 2, 3, 2, 1, 0};
    TrianglesCommand command;
};

// A renderer over either device (Base: backendtest::BackendTest for a real
// context, NullBackendTest for the null device) with two 1 x 1 textures and
// a program state of the sprite program for each.
template <class Base>
class RendererFixture : public Base {
protected:
    static constexpr int kSize = Base::kSize;

    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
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
        Base::TearDown();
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

    std::unique_ptr<Renderer> renderer_;
    RefPtr<Texture2DBackend> white_;
    RefPtr<Texture2DBackend> red_;
    RefPtr<ProgramState> whiteState_;
    RefPtr<ProgramState> redState_;
    std::vector<std::unique_ptr<QuadDraw>> draws_;
};

}  // namespace renderertest
