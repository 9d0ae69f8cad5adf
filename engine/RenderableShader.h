#pragma once

namespace engine {

// A shader of a back end: a surface shader for meshes or a full-screen pass. Shared
// through counted handles.
class RenderableShader {
public:
    virtual ~RenderableShader() = default;

    // Builds a surface shader from its file and its geometry-pass, material-pass, unlit
    // and shadow files; a null name takes the back end's default. Throws on a compile failure.
    virtual void initSurfaceShader(const char* surface, const char* geometryPass, const char* materialPass,
                                   const char* unlit, const char* shadow) = 0;
    // Builds a full-screen pass from one shader file.
    virtual void initPostProcessShader(const char* name) = 0;

protected:
    RenderableShader() = default;
    RenderableShader(const RenderableShader&) = delete;
    RenderableShader& operator=(const RenderableShader&) = delete;
};

} // namespace engine
