// The configuration store: build facts at creation, GPU facts from a real context.
#include <string>

#include "engine/renderer/backend/DeviceInfoGL.h"
#include "tests/engine/renderer/BackendFixture.h"

namespace {

using namespace engine;
using backend::DeviceInfoGL;
using backend::FeatureType;

using ConfigurationTest = backendtest::BackendTest;

// The fixture does supply a context, but nothing reaches the store from it until collectGpuInfo()
// is called. Until then there are four keys, and the getters have to give usable answers: false
// for features and 1 for each kind of light.
TEST_F(ConfigurationTest, BeforeGpuInfoOnlyTheBuildFactsAreStoredAndEveryQuestionIsFalse) {
    Configuration* config = Configuration::instance();
    EXPECT_EQ(config, Configuration::instance());
    EXPECT_EQ(config->keyCount(), 4u);
    EXPECT_EQ(config->lookup("engine.version").asString(), "engine-1.0");
    EXPECT_EQ(config->lookup("engine.compiled_with_profiler"), Value(false));
    EXPECT_EQ(config->lookup("engine.compiled_with_gl_state_cache"), Value(true));
    EXPECT_EQ(config->lookup("engine.build_type").asString(), "RELEASE");
    // Joined with ||, so a single feature reported too early fails the check.
    EXPECT_FALSE(config->hasPVRTC() || config->hasETC1() || config->hasS3TC() || config->hasATITC() ||
                 config->hasNPOT() || config->hasBGRA8888());
    EXPECT_EQ(config->directionalLightLimit(), 1);
    EXPECT_EQ(config->pointLightLimit(), 1);
    EXPECT_EQ(config->spotLightLimit(), 1);

    // Settings are never stored: the fallback comes back and nothing is added.
    EXPECT_EQ(config->lookup("engine.fps", Value(60)).asInt(), 60);
    EXPECT_EQ(config->lookup("engine.gl.projection", Value("3d")).asString(), "3d");
    // Without a fallback, a missing key gives a null Value, and asking must not create the key:
    // the count afterwards is still 4.
    EXPECT_TRUE(config->lookup("no.such.key").isNull());
    EXPECT_EQ(config->keyCount(), 4u);
}

// The 22 keys are the 4 build facts plus 18 from the GPU. Collecting again must overwrite these
// keys, so the count stays at 22.
TEST_F(ConfigurationTest, GpuInfoComesFromTheContextAndASecondCollectionRefreshesTheSameKeys) {
    Configuration* config = Configuration::instance();
    config->collectGpuInfo();
    EXPECT_EQ(config->keyCount(), 22u);

    EXPECT_EQ(config->lookup("vendor").asString(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(config->lookup("renderer").asString(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(config->lookup("version").asString(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    EXPECT_GT(maxTexture, 0);
    // The limit is checked twice, once as a stored Value and once through the getter, because
    // callers can use either and both must match the driver.
    EXPECT_EQ(config->lookup("max_texture_size"), Value(static_cast<int>(maxTexture)));
    EXPECT_EQ(config->maxTextureSize(), maxTexture);
    GLint maxAttributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    EXPECT_EQ(config->lookup("max_vertex_attributes"), Value(static_cast<int>(maxAttributes)));

    // Fixed answers, whatever the GPU.
    EXPECT_EQ(config->lookup("max_samples_allowed"), Value(0));
    EXPECT_EQ(config->lookup("supports_NPOT"), Value(true));
    EXPECT_EQ(config->lookup("supports_ETC1"), Value(false));
    EXPECT_TRUE(config->hasNPOT());
    EXPECT_FALSE(config->hasETC1());

    // Extension answers follow the context's extension list.
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool s3tc = extensions.find("GL_EXT_texture_compression_s3tc") != std::string::npos;
    EXPECT_EQ(config->hasS3TC(), s3tc);
    EXPECT_EQ(config->lookup("supports_S3TC"), Value(s3tc));
    // The name is searched without a vendor prefix, so the ARB, OES and APPLE forms of the
    // extension all count.
    EXPECT_EQ(config->lookup("supports_vertex_array_object"),
              Value(extensions.find("vertex_array_object") != std::string::npos));

    config->collectGpuInfo();
    EXPECT_EQ(config->keyCount(), 22u);

    // After this, config points to a destroyed object and must not be used. The next instance()
    // starts afresh with the build facts and no GPU keys.
    Configuration::destroyInstance();
    EXPECT_EQ(Configuration::instance()->keyCount(), 4u);
}

// Works on plain strings through a static function, so it needs no context and can use lists that
// no real driver has to report.
TEST(DeviceInfoFeatures, ExtensionNamesMatchAsSubstrings) {
    const std::string list = "GL_ARB_vertex_array_object GL_EXT_texture_compression_s3tc GL_OES_depth24";
    EXPECT_TRUE(DeviceInfoGL::extensionsContain(list, FeatureType::VAO));
    EXPECT_TRUE(DeviceInfoGL::extensionsContain("GL_APPLE_vertex_array_object", FeatureType::VAO));
    EXPECT_TRUE(DeviceInfoGL::extensionsContain(list, FeatureType::S3TC));
    EXPECT_TRUE(DeviceInfoGL::extensionsContain(list, FeatureType::DEPTH24));
    EXPECT_FALSE(DeviceInfoGL::extensionsContain(list, FeatureType::PVRTC));
    // No extension name stands for ETC1, and unknown features are false.
    EXPECT_FALSE(DeviceInfoGL::extensionsContain("GL_OES_compressed_ETC1_RGB8_texture", FeatureType::ETC1));
    // A value outside the known features must fall through to false and not match by accident.
    EXPECT_FALSE(DeviceInfoGL::extensionsContain(list, static_cast<FeatureType>(42)));
}

TEST(DeviceWithoutContext, HasNoDeviceInformationAndAMaximumTextureSizeOfZero) {
    // No context was ever made current in this process (each test runs alone under ctest).
    DeviceInfoGL info;
    // Without a context, init() reports failure, and the getters must still return a usable empty
    // string instead of null.
    EXPECT_FALSE(info.init());
    EXPECT_STREQ(info.getVendor(), "");
    EXPECT_EQ(backend::Device::instance()->getDeviceInfo(), nullptr);
    EXPECT_EQ(Configuration::instance()->maxTextureSize(), 0);
    // Collecting without device information must not fail: the GPU keys are still stored, as zero
    // and empty text.
    Configuration::instance()->collectGpuInfo();
    EXPECT_EQ(Configuration::instance()->lookup("max_texture_size"), Value(0));
    EXPECT_EQ(Configuration::instance()->lookup("vendor").asString(), "");
    // Both singletons belong to the process, so they are destroyed here to keep this contextless
    // state from reaching another test.
    Configuration::destroyInstance();
    backend::Device::destroyInstance();
}

}  // namespace
