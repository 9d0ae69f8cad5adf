#pragma once

namespace engine {

class Renderer;

// A shader of a back end: a surface shader for meshes or a full-screen pass. Shared
// through counted handles.
class RenderableShader {
public:
    // Forgets the shader in the renderer bookkeeping.
    virtual ~RenderableShader();

    // Builds a surface shader from its file and its geometry-pass, material-pass, unlit
    // and shadow files; a null name takes the back end's default. Throws on a compile failure.
    virtual void initSurfaceShader(const char* surface, const char* geometryPass, const char* materialPass,
                                   const char* unlit, const char* shadow) = 0;
    // Builds a full-screen pass from one shader file.
    virtual void initPostProcessShader(const char* name) = 0;

    // Returns the renderer that was active when the shader was made, or null once that
    // renderer is gone.
    Renderer* getRenderer() const { return m_renderer; }
    // Marks the shaders of a renderer that is being destroyed as having none.
    static void releaseRenderer(Renderer* renderer);

protected:
    // Records the active renderer as the shader's maker.
    RenderableShader();
    RenderableShader(const RenderableShader&) = delete;
    RenderableShader& operator=(const RenderableShader&) = delete;

private:
    Renderer* m_renderer;
};

} // namespace engine
