/*
 * Builds one program per supported built-in type up front and hands them out by type afterwards.
 * The first getInstance() creates the single cache and runs init(), which calls addProgram() for
 * each type; builtinProgram() then only looks in the map and never builds. The device must
 * therefore be able to make programs by the time of the first getInstance() call.
 */
#include "engine/renderer/backend/ProgramCache.h"

#include "engine/renderer/backend/BuiltinShaders.h"
#include "engine/renderer/backend/Device.h"

namespace engine {
namespace backend {

namespace {
ProgramCache* gProgramCache = nullptr;
}  // namespace

ProgramCache* ProgramCache::getInstance() {
    if (gProgramCache == nullptr) {
        gProgramCache = new ProgramCache();
        gProgramCache->init();
    }
    return gProgramCache;
}

void ProgramCache::destroyInstance() {
    safeRelease(gProgramCache);
}

void ProgramCache::addProgram(ProgramType type, const char* vertexShader, const char* fragmentShader) {
    Program* program = Device::instance()->newProgram(vertexShader, fragmentShader);
    // A program the device could not make leaves no entry, so builtinProgram() returns null for
    // that type and the remaining types are still built.
    if (program == nullptr) return;
    program->setProgramType(type);
    // newProgram() gave this function one reference, and adopt() takes it over without adding
    // another; a plain retain here would leave one reference too many and the program would
    // outlive the cache.
    programs_[static_cast<int>(type)] = RefPtr<Program>::adopt(program);
}

void ProgramCache::init() {
    using namespace shaders;
    // The launcher's sprite program first; the 3D, terrain, skybox, clear and
    // particle types are not built by this engine.
    addProgram(ProgramType::POSITION_TEXTURE_COLOR, kPositionTextureColorVert, kTextureColorFrag);
    // Several types pair the same vertex source with different fragment sources. Programs get
    // their modules through ShaderCache, where equal sources share one module, so the repeats cost
    // a link but no new vertex module.
    addProgram(ProgramType::SEPARATE_ALPHA_TEXTURE, kPositionTextureColorVert, kSeparateAlphaFrag);
    addProgram(ProgramType::LABEL_DISTANCE_FIELD, kPositionTextureColorVert, kLabelDistanceFieldFrag);
    addProgram(ProgramType::LABEL_NORMAL, kPositionTextureColorVert, kLabelNormalFrag);
    addProgram(ProgramType::LABEL_OUTLINE_SHADOW, kPositionTextureColorVert, kLabelOutlineShadowFrag);
    addProgram(ProgramType::LABEL_DISTANCE_FIELD_GLOW, kPositionTextureColorVert,
               kLabelDistanceFieldGlowFrag);
    addProgram(ProgramType::POSITION_COLOR_INSIDE_CIRCLE, kPositionColorAlphaTextureVert,
               kColorInsideCircleFrag);
    addProgram(ProgramType::POSITION_COLOR_POINT_SIZE, kPositionColorPointSizeVert, kVertexColorFrag);
    addProgram(ProgramType::POSITION_COLOR, kPositionColorVert, kVertexColorFrag);
    addProgram(ProgramType::POSITION, kPositionVert, kUniformColorFrag);
    addProgram(ProgramType::RADIAL_GRADIENT, kPositionVert, kRadialGradientFrag);
    addProgram(ProgramType::POSITION_TEXTURE, kPositionTextureVert, kTextureFrag);
    addProgram(ProgramType::POSITION_TEXTURE_COLOR_ALPHA_TEST, kPositionTextureColorVert,
               kTextureColorAlphaTestFrag);
    addProgram(ProgramType::POSITION_UNIFORM_COLOR, kPositionUniformColorVert, kVertexColorFrag);
    addProgram(ProgramType::SEPARATE_ALPHA_TEXTURE_GRAY, kPositionTextureColorVert, kSeparateAlphaGrayFrag);
    addProgram(ProgramType::GRAY_SCALE, kPositionTextureColorVert, kGrayScaleFrag);
}

Program* ProgramCache::builtinProgram(ProgramType type) const {
    // find() is used because operator[] would insert an empty entry for an unknown type. The
    // returned pointer relies on the reference held by the map.
    auto it = programs_.find(static_cast<int>(type));
    return it == programs_.end() ? nullptr : it->second.get();
}

}  // namespace backend
}  // namespace engine
