#pragma once

#include "NotebookLightsGL.h"

#include "core/src/Ref.h"

namespace engine {

class Camera;
class LightEntity;
class MeshEntity;
class RenderContextGL;
class RenderVisitor;
class ShaderProgramGL;

// The six programs of the notebook renderer, by index: 4 x unlit + 2 x normal-mapped +
// skinned (the unlit ones have no normal-mapped variant).
class NotebookProgramsGL {
public:
    static constexpr int PROGRAM_COUNT = 6;

    // Compiles the seven notebook shaders and links the six programs; throws
    // core::Exception on failure.
    NotebookProgramsGL();
    // Frees the programs.
    ~NotebookProgramsGL();
    NotebookProgramsGL(const NotebookProgramsGL&) = delete;
    NotebookProgramsGL& operator=(const NotebookProgramsGL&) = delete;

    // Returns program i (0 to 5).
    ShaderProgramGL* get(int i) const { return m_programs[i]; }

private:
    ShaderProgramGL* m_programs[PROGRAM_COUNT];
};

// The forward renderer of notebook mode: every mesh segment is drawn once straight into
// the bound framebuffer, lit per pixel by one main light and per vertex by up to six
// others (NotebookLightsGL); translucent segments follow unlit, farthest first. No
// render targets, shadows or post passes, and materials' own surface shaders are not used.
class NotebookRendererGL {
public:
    // Builds the programs; throws core::Exception on failure. The context must be current.
    explicit NotebookRendererGL(RenderContextGL& context);
    virtual ~NotebookRendererGL();
    NotebookRendererGL(const NotebookRendererGL&) = delete;
    NotebookRendererGL& operator=(const NotebookRendererGL&) = delete;

    // Copies the renderer's DiffuseMapping and NormalMapping settings.
    void setMapping(bool diffuseMapping, bool normalMapping);
    // Chooses the lights and draws the opaque segments of the visible meshes.
    void renderOpaque(Camera& camera, const RenderVisitor& visitor);
    // Draws the translucent segments, farthest entity first, unlit.
    void renderTranslucent(Camera& camera, const RenderVisitor& visitor);
    // Draws a mesh entity's opaque segments (pass 0) or the others (pass 1), lit by a
    // main light or none.
    void drawItem(Camera& camera, MeshEntity& entity, LightEntity* mainLight, int pass);

    // Returns the lights chosen by the last opaque pass.
    const NotebookLightsGL& getLights() const { return m_lights; }
    // Returns the programs.
    const NotebookProgramsGL& getPrograms() const { return *m_programs; }

private:
    RenderContextGL& m_context;
    bool m_diffuseMapping;
    bool m_normalMapping;
    core::ScopedPtr<NotebookProgramsGL> m_programs;
    NotebookLightsGL m_lights;
};

} // namespace engine
