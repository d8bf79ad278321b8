// Backend objects against a real context: textures, buffers, shader
// sharing, program tables, program states and the program cache.
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/BufferGL.h"
#include "engine/renderer/backend/ProgramGL.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture2DGL.h"
#include "engine/renderer/backend/TextureCubeGL.h"
#include "tests/engine/renderer/BackendFixture.h"

namespace {

using namespace engine;
using namespace engine::backend;

using ObjectsTest = backendtest::BackendTest;

// Builds a 2D texture through the device, the same route the engine takes. newTexture() hands back
// a base pointer whose single reference belongs to the caller, so adopt() takes it over without
// adding another; the reference counts checked further down rely on that. The descriptor leaves
// textureType at its default, and the static_cast holds only while that default means a 2D
// texture.
RefPtr<Texture2DGL> newTexture2D(uint32_t width, uint32_t height, PixelFormat format,
                                 const SamplerDescriptor& sampler = SamplerDescriptor()) {
    TextureDescriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.textureFormat = format;
    descriptor.samplerDescriptor = sampler;
    return RefPtr<Texture2DGL>::adopt(static_cast<Texture2DGL*>(Device::instance()->newTexture(descriptor)));
}

// Asks GL itself rather than the texture object, so a test sees what really reached the driver.
// glGetTexParameteriv reads whatever is bound, hence the bind first; the texture stays bound to
// GL_TEXTURE_2D afterwards.
GLint boundTextureParameter(const Texture2DGL& texture, GLenum parameter) {
    glBindTexture(GL_TEXTURE_2D, texture.getHandler());
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

TEST_F(ObjectsTest, NonPowerOfTwoTexturesClampWhateverAddressModeIsAsked) {
    // The two axes ask for different modes, so swapping s and t would show in the 64 x 32 case,
    // where both requests are honoured.
    SamplerDescriptor repeat;
    repeat.sAddressMode = SamplerAddressMode::Repeat;
    repeat.tAddressMode = SamplerAddressMode::MirrorRepeat;
    // In 64 x 100 only the height is not a power of two, yet both axes must clamp: one odd side is
    // enough to override the whole request. 64 x 32 is a power of two on each side without being
    // square, so it keeps the modes asked for.
    const struct {
        uint32_t width, height;
        GLint s, t;
    } cases[] = {
        {100, 100, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {64, 100, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {64, 32, GL_REPEAT, GL_MIRRORED_REPEAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto texture = newTexture2D(c.width, c.height, PixelFormat::RGBA8888, repeat);
        EXPECT_EQ(boundTextureParameter(*texture, GL_TEXTURE_WRAP_S), c.s);
        EXPECT_EQ(boundTextureParameter(*texture, GL_TEXTURE_WRAP_T), c.t);
    }

    // "Unchanged" values keep what is set; others replace it.
    auto texture = newTexture2D(64, 64, PixelFormat::RGBA8888, repeat);
    // Each field tests one path. The magnification filter changes to nearest, and t goes from
    // mirrored repeat to clamp. The two DontCare fields must leave GL alone, so the minification
    // filter stays at the linear one from creation and s stays at repeat.
    SamplerDescriptor update;
    update.magFilter = SamplerFilter::Nearest;
    update.minFilter = SamplerFilter::DontCare;
    update.sAddressMode = SamplerAddressMode::DontCare;
    update.tAddressMode = SamplerAddressMode::ClampToEdge;
    texture->updateSamplerDescriptor(update);
    EXPECT_EQ(boundTextureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(boundTextureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(boundTextureParameter(*texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(boundTextureParameter(*texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
}

// The row length in bytes decides the alignment: the largest of 8, 4, 2 and 1 that divides it.
// RGB888 at 4 pixels gives 12 bytes, which 8 does not divide but 4 does. The last case has 16-byte
// rows like the second, but a mipmap filter brings the alignment down to 1.
TEST_F(ObjectsTest, UploadsUseTheLargestUnpackAlignmentThatDividesARow) {
    SamplerDescriptor mipmapped;
    mipmapped.minFilter = SamplerFilter::LinearMipmapLinear;
    const struct {
        const char* name;
        PixelFormat format;
        uint32_t width;
        SamplerDescriptor sampler;
        GLint alignment;
    } cases[] = {
        {"RGB888, 3 px (9-byte rows)", PixelFormat::RGB888, 3, SamplerDescriptor(), 1},
        {"RGBA8888, 4 px (16-byte rows)", PixelFormat::RGBA8888, 4, SamplerDescriptor(), 8},
        {"RGB888, 4 px (12-byte rows)", PixelFormat::RGB888, 4, SamplerDescriptor(), 4},
        {"A8, 2 px (2-byte rows)", PixelFormat::A8, 2, SamplerDescriptor(), 2},
        {"RGBA8888, 4 px, mipmap filter", PixelFormat::RGBA8888, 4, mipmapped, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = newTexture2D(c.width, 2, c.format, c.sampler);
        // Unpack alignment is context state that outlives an upload, so each case starts from GL's
        // default of 4 instead of from what the case before it left behind.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Two tightly packed rows: 3 pixels of RGB888 make 3 * 2 * 24 / 8 = 18 bytes. The
        // multiplication comes before the division so that formats with fewer than 8 bits per
        // pixel would not be rounded down per pixel.
        const std::vector<uint8_t> data(c.width * 2 * bitsPerPixel(c.format) / 8, 0x7f);
        texture->updateData(data.data(), c.width, 2, 0);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment);
    }
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(ObjectsTest, TightlyPackedRgbRowsReadBackUnskewedAndFlipped) {
    // 3 x 2 RGB888: 9-byte rows, only readable correctly with alignment 1.
    auto texture = newTexture2D(3, 2, PixelFormat::RGB888);
    // GL takes the first row of an upload as the bottom one. The values differ so that a wrong
    // stride is visible: with an alignment of 4, GL would step 12 bytes per row and start the
    // second row at the value 4 instead of 1.
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90,  // bottom row
                                      1,  2,  3,  4,  5,  6,  7,  8,  9};
    texture->updateData(rgb.data(), 3, 2, 0);

    for (bool flip : {false, true}) {
        std::vector<uint8_t> rgba;
        // An ASSERT inside the lambda leaves only the lambda, not the test. In that case rgba
        // stays empty, and the size check after the call is what stops the test before the loop
        // indexes into it. The pixels are copied here so nothing depends on the pointer after the
        // callback returns.
        texture->getBytes(0, 0, 3, 2, flip, [&](const unsigned char* pixels, std::size_t w, std::size_t h) {
            ASSERT_EQ(w, 3u);
            ASSERT_EQ(h, 2u);
            rgba.assign(pixels, pixels + w * h * 4);
        });
        ASSERT_EQ(rgba.size(), 24u);
        for (std::size_t pixel = 0; pixel < 6; ++pixel) {
            // Maps an output pixel to its place in the upload. Pixel 4 is row 1, column 1:
            // unflipped it comes from byte (1 * 3 + 1) * 3 = 12, the colour 4, 5, 6; flipped it
            // comes from row 0, byte 3, the colour 40, 50, 60.
            const std::size_t sourceRow = flip ? 1 - pixel / 3 : pixel / 3;
            const std::size_t source = (sourceRow * 3 + pixel % 3) * 3;
            EXPECT_EQ(rgba[pixel * 4 + 0], rgb[source + 0]) << "flip " << flip << " pixel " << pixel;
            EXPECT_EQ(rgba[pixel * 4 + 1], rgb[source + 1]);
            EXPECT_EQ(rgba[pixel * 4 + 2], rgb[source + 2]);
            // The read-back is RGBA even for an RGB texture, and the missing alpha must come out
            // opaque.
            EXPECT_EQ(rgba[pixel * 4 + 3], 255);
        }
    }
    // The window's framebuffer is bound again.
    GLint framebuffer = -1;
    // Zero names the default framebuffer. Starting the variable at -1 keeps a query that writes
    // nothing from passing. A leftover read-back framebuffer would send later drawing to the wrong
    // target.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
}

TEST_F(ObjectsTest, DeviceMakesTexturesByTypeAndACubeMapTakesItsFaces) {
    TextureDescriptor descriptor;
    descriptor.width = 2;
    descriptor.height = 2;
    descriptor.textureType = TextureType::TextureCube;
    auto cube = RefPtr<TextureBackend>::adopt(Device::instance()->newTexture(descriptor));
    ASSERT_TRUE(cube);
    ASSERT_NE(dynamic_cast<TextureCubeGL*>(cube.get()), nullptr);
    // All six faces get the same 16 bytes, so the comparison below holds whichever face getBytes()
    // reads.
    const std::vector<uint8_t> face(2 * 2 * 4, 200);
    for (int side = 0; side < 6; ++side) {
        static_cast<TextureCubeGL*>(cube.get())
            ->updateFaceData(static_cast<TextureCubeFace>(side), face.data());
    }
    std::vector<uint8_t> read;
    cube->getBytes(0, 0, 2, 2, false, [&](const unsigned char* p, std::size_t w, std::size_t h) {
        // A null pointer leaves the vector empty, so a failed read-back ends in a plain mismatch
        // instead of a crash.
        if (p) read.assign(p, p + w * h * 4);
    });
    EXPECT_EQ(read, face);

    // A type value with no texture class behind it must give nullptr, and the GL error check after
    // it shows that refusing it raised nothing in GL.
    descriptor.textureType = static_cast<TextureType>(7);
    EXPECT_EQ(Device::instance()->newTexture(descriptor), nullptr);
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(ObjectsTest, BufferRefusesUpdatesPastItsStore) {
    backendtest::LogCapture log;
    auto buffer = RefPtr<BufferGL>::adopt(
        static_cast<BufferGL*>(Device::instance()->newBuffer(16, BufferType::Vertex, BufferUsage::Dynamic)));
    ASSERT_NE(buffer->getHandler(), 0u);
    const std::vector<uint8_t> zeros(16, 0);
    // Writes before any updateData() call, so the constructor must already have allocated all 16
    // bytes. The zeros are also the background against which a wrongly accepted write of ones
    // would show.
    buffer->updateSubData(zeros.data(), 0, 16);  // valid from construction on

    const std::vector<uint8_t> ones(32, 1);
    buffer->updateSubData(ones.data(), 8, 16);  // runs 8 bytes past the end
    // The largest offset plus 2 wraps round to 1, which looks as if it fits in 16 bytes. The
    // bounds check must therefore compare without adding offset and size.
    buffer->updateSubData(ones.data(), std::numeric_limits<std::size_t>::max(), 2);  // offset overflow
    buffer->updateSubData(ones.data(), 12, 4);                                       // fits exactly

    std::vector<uint8_t> stored(16, 0xee);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->getHandler());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 16, stored.data());
    // Bytes 8 to 11 must still be zero: the update at offset 8 is refused whole, not shortened to
    // the part that fits. Only the exact fit at 12 has left its four ones.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(stored, expected);
    EXPECT_NE(log.lines().find("refused an update of 16 bytes at offset 8"), std::string::npos)
        << log.lines();

    // A whole-store update resizes the store, and later sub-updates fit the new size.
    buffer->updateData(ones.data(), 32);
    EXPECT_EQ(buffer->getSize(), 32u);
    buffer->updateSubData(zeros.data(), 16, 16);
    // getSize() is the engine's own record, while this is the size of the store in the driver. The
    // two must agree, or later bounds checks would let writes through that GL rejects.
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(ObjectsTest, OneShaderSourceIsCompiledOnceAcrossPrograms) {
    ShaderCache* cache = ShaderCache::getInstance();
    // The cache is shared by the whole process and may already hold modules, so the test counts
    // the growth and not the total.
    const std::size_t before = cache->size();
    const std::string vertex = "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";
    auto red = RefPtr<ProgramGL>::adopt(static_cast<ProgramGL*>(Device::instance()->newProgram(
        vertex, "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n")));
    auto green = RefPtr<ProgramGL>::adopt(static_cast<ProgramGL*>(Device::instance()->newProgram(
        vertex, "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n")));
    EXPECT_EQ(cache->size(), before + 3);  // one vertex module, two fragment modules
    // Comparing pointers proves that the module is shared and not merely compiled twice from equal
    // text.
    EXPECT_EQ(red->getVertexModule(), green->getVertexModule());
    EXPECT_NE(red->getVertexModule()->getShader(), 0u);
    EXPECT_NE(red->getHandler(), 0u);
    EXPECT_NE(green->getHandler(), 0u);

    // The built-in sprite and label programs share their vertex source too.
    ProgramCache* programs = ProgramCache::getInstance();
    auto* sprite = static_cast<ProgramGL*>(programs->builtinProgram(ProgramType::POSITION_TEXTURE_COLOR));
    auto* label = static_cast<ProgramGL*>(programs->builtinProgram(ProgramType::LABEL_NORMAL));
    EXPECT_EQ(sprite->getVertexModule(), label->getVertexModule());
}

TEST_F(ObjectsTest, SourcesWithEqualHashesStillGetTheirOwnModules) {
    // Two texts with the same 32-bit FNV-1a hash.
    const std::string a = "v332789";
    // Because of the equal hashes, a lookup that trusted the hash alone would hand the module of
    // the first text to whoever asked for the second. The cache has to compare the source text as
    // well.
    const std::string b = "v529192";
    ASSERT_EQ(ShaderModule::hashSource(a), ShaderModule::hashSource(b));
    EXPECT_EQ(ShaderModule::hashSource(""), 0x811C9DC5u);

    backendtest::LogCapture log;  // neither compiles; the compiler's complaints are logged
    ShaderCache* cache = ShaderCache::getInstance();
    ShaderModule* first = cache->newVertexShaderModule(a);
    ShaderModule* second = cache->newVertexShaderModule(b);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->getSource(), a);
    EXPECT_EQ(second->getSource(), b);
    // Asked again after the colliding text was added, the cache must still find the first module;
    // the second entry may not have replaced it.
    EXPECT_EQ(cache->newVertexShaderModule(a), first);
    // Same text asked for as the other stage: a module of that stage.
    EXPECT_EQ(cache->newFragmentShaderModule(a)->getShaderStage(), ShaderStage::Fragment);
}

TEST_F(ObjectsTest, CompileAndLinkFailuresAreReportedAndLeaveTheProgramAtZero) {
    backendtest::LogCapture log;
    const std::string vertex = "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";
    auto broken = RefPtr<ProgramGL>::adopt(static_cast<ProgramGL*>(
        Device::instance()->newProgram(vertex, "void main() { gl_FragColor = undeclared_thing; }\n")));
    // One bad stage must not affect the other: the fragment shader stays at 0 while the vertex
    // shader exists. With no linked program, the handler is 0, and the lookups below must answer
    // empty or invalid.
    EXPECT_EQ(broken->getFragmentModule()->getShader(), 0u);
    EXPECT_NE(broken->getVertexModule()->getShader(), 0u);
    EXPECT_EQ(broken->getHandler(), 0u);
    EXPECT_TRUE(broken->getAllActiveUniformInfo(ShaderStage::Vertex).empty());
    EXPECT_FALSE(broken->getUniformLocation(BuiltinUniform::MVP_MATRIX).isValid());
    EXPECT_NE(log.lines().find("fragment shader did not compile"), std::string::npos) << log.lines();
    // The undeclared name can only come from the compiler's own message, so finding it shows that
    // the driver's text is passed on.
    EXPECT_NE(log.lines().find("undeclared_thing"), std::string::npos) << log.lines();

    // Both stages compile but cannot link: main() is missing from the vertex stage.
    testing::internal::CaptureStdout();
    // Both shader handles have to be good for this to reach the linker. The error line is expected
    // on stdout, while the linker's log arrives through LogCapture, which is why two captures run
    // side by side.
    auto unlinked = RefPtr<ProgramGL>::adopt(static_cast<ProgramGL*>(
        Device::instance()->newProgram("void helper() {}\n", "void main() { gl_FragColor = vec4(1.0); }\n")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(unlinked->getVertexModule()->getShader(), 0u);
    EXPECT_EQ(unlinked->getHandler(), 0u);
    EXPECT_NE(out.find("engine: ERROR: engine::backend::ProgramGL::compileProgram: failed to link program"),
              std::string::npos)
        << out;
    EXPECT_NE(log.lines().find("program link log:"), std::string::npos) << log.lines();
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(ObjectsTest, BuiltinProgramsLinkWithTheirTypeAndResolveBuiltinLocations) {
    ProgramCache* cache = ProgramCache::getInstance();
    // The upper bound runs one value past kBuiltinProgramCount, so the last pass asks for a type
    // that does not exist. Types 0 to 15 must have a program and any higher one must give nullptr,
    // skipped before it can be dereferenced.
    for (int type = 0; type < kBuiltinProgramCount + 1; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto* program = static_cast<ProgramGL*>(cache->builtinProgram(static_cast<ProgramType>(type)));
        if (type > 15) {
            EXPECT_EQ(program, nullptr);
            continue;
        }
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->getHandler(), 0u);
        EXPECT_EQ(program->getProgramType(), static_cast<ProgramType>(type));
        EXPECT_TRUE(program->getUniformLocation(BuiltinUniform::MVP_MATRIX).isValid());
        EXPECT_GE(program->getAttributeLocation(BuiltinAttribute::POSITION), 0);
    }

    auto* label = cache->builtinProgram(ProgramType::LABEL_NORMAL);
    const UniformLocation textColor = label->getUniformLocation(BuiltinUniform::TEXT_COLOR);
    EXPECT_EQ(textColor, label->getUniformLocation("u_textColor"));
    // location[1] is a byte offset into the uniform buffer, so 0 is a valid answer and only -1
    // means the uniform is absent.
    EXPECT_GE(textColor.location[1], 0);
    EXPECT_FALSE(label->getUniformLocation("u_not_there").isValid());
    EXPECT_EQ(label->getUniformLocation("u_not_there").location[1], -1);
    // u_MVPMatrix (64) + u_texture (4) + u_textColor (16).
    EXPECT_EQ(label->getUniformBufferSize(ShaderStage::Vertex), 84u);
    const auto attributes = label->getActiveAttributes();
    // Stops the test if the attribute is missing, since at() would throw. The size that follows is
    // in bytes: four floats of 4 bytes make 16.
    ASSERT_EQ(attributes.count("a_color"), 1u);
    EXPECT_EQ(attributes.at("a_color").size, 16);
    EXPECT_EQ(attributes.at("a_color").type, static_cast<unsigned>(GL_FLOAT_VEC4));
}

TEST_F(ObjectsTest, ProgramStateKeepsOneTexturePerLocationAndClonesItsBindings) {
    Program* program = ProgramCache::getInstance()->builtinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    auto state = RefPtr<ProgramState>::adopt(new ProgramState(program));
    auto first = newTexture2D(2, 2, PixelFormat::RGBA8888);
    auto second = newTexture2D(2, 2, PixelFormat::RGBA8888);
    const UniformLocation sampler = state->getUniformLocation(BuiltinUniform::TEXTURE);

    state->setTexture(sampler, 0, first.get());
    // One reference is the test's own RefPtr, the other belongs to the state.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    // The location is the key, not the texture unit. Binding the same sampler to unit 1 must
    // replace the entry for unit 0 and release the first texture, whose count falls back to 1.
    // Otherwise the sampler would keep two textures and the old one would never be freed while the
    // state lives.
    state->setTexture(sampler, 1, second.get());
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    const TextureInfo& bound = state->getVertexTextureInfos().at(sampler.location[0]);
    ASSERT_EQ(bound.textures.size(), 1u);
    EXPECT_EQ(bound.textures[0].get(), second.get());
    EXPECT_EQ(bound.slots, std::vector<int>{1});

    const float color[4] = {1, 2, 3, 4};
    const UniformLocation mvp = state->getUniformLocation(BuiltinUniform::MVP_MATRIX);
    // Sets 16 of the matrix's 64 bytes. A write shorter than the uniform is accepted, and these
    // bytes serve as the marker for the clone and for the refused writes below.
    state->setUniform(mvp, color, sizeof(color));
    // The clone points to the same program but takes its own reference to the texture, so the
    // count rises from 2 to 3. The uniform bytes must be carried over too.
    auto copy = RefPtr<ProgramState>::adopt(state->clone());
    EXPECT_EQ(copy->getProgram(), program);
    EXPECT_EQ(second->getReferenceCount(), 3u);
    EXPECT_EQ(copy->getVertexLayout(), state->getVertexLayout());
    EXPECT_EQ(std::memcmp(copy->getVertexUniformBuffer() + mvp.location[1], color, sizeof(color)), 0);

    // Writes past the uniform buffer are refused; the fragment stage has no buffer here.
    backendtest::LogCapture log;
    UniformLocation past = mvp;
    // Starts 2 bytes before the end, so the 16-byte write would run 14 bytes over. The check has
    // to look at where a write ends, not only at where it begins.
    past.location[1] = static_cast<int>(state->getVertexUniformBufferSize()) - 2;
    state->setUniform(past, color, sizeof(color));
    EXPECT_NE(log.lines().find("refused"), std::string::npos);
    UniformLocation fragment = mvp;
    // Keeps the vertex offset but names the other stage. If the stage were ignored, the zeros
    // would overwrite the marker 1, 2, 3, 4 in the vertex buffer, which the last comparison would
    // catch.
    fragment.shaderStage = ShaderStage::Fragment;
    const float zeros[4] = {};
    state->setUniform(fragment, zeros, sizeof(zeros));
    EXPECT_EQ(std::memcmp(state->getVertexUniformBuffer() + mvp.location[1], color, sizeof(color)), 0);
}

// Desktop GL ignores gl_PointSize from a vertex shader until this switch is on, and it is off in a
// new context.
TEST_F(ObjectsTest, PrepareContextTurnsOnProgramPointSize) {
    Device::prepareContext(false);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));
    EXPECT_EQ(context_->takeGLError(), 0u);
}

}  // namespace
