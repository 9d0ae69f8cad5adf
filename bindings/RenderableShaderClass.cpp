#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/RenderableShader.h"
#include "engine/Renderer.h"

#include "core/src/Exception.h"

#include <memory>

namespace {

using engine::RenderableShader;

// Makes a shader of the engine's renderer and lets init build it; a shader whose init
// throws is destroyed before the error reaches the script, so none is left half made.
template <typename Init> int pushNewShader(lua_State* L, Init init) {
    checkUsableRenderer(L);
    RenderableShader* made = nullptr;
    catchAndRaise(L, [&] {
        std::unique_ptr<RenderableShader> shader(activeRendererFor("a shader")->createRenderableShader());
        if (!shader) {
            throw core::Exception("The renderer made no shader");
        }
        init(*shader);
        made = shader.release();
    });
    pushCounted(L, made);
    return 1;
}

int renderableShaderCreateSurfaceShader(lua_State* L) {
    const char* names[5];
    for (int i = 0; i < 5; ++i) {
        names[i] = optFileName(L, i + 1);
    }
    return pushNewShader(
        L, [&](RenderableShader& shader) { shader.initSurfaceShader(names[0], names[1], names[2], names[3], names[4]); });
}

int renderableShaderCreatePostProcessShader(lua_State* L) {
    const char* name = checkFileName(L, 1);
    return pushNewShader(L, [&](RenderableShader& shader) { shader.initPostProcessShader(name); });
}

const luaL_Reg renderableShaderMethods[] = {
    {"createSurfaceShader", renderableShaderCreateSurfaceShader},
    {"createPostProcessShader", renderableShaderCreatePostProcessShader},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef RENDERABLE_SHADER_CLASS = {"RenderableShader", ROOT_CLASS, renderableShaderMethods, nullptr};
