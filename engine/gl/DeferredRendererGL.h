#pragma once

#include "GLFunctions.h"

#include "engine/DeferredSettings.h"

#include "core/src/Array.h"
#include "core/src/Mat4.h"
#include "core/src/Ref.h"
#include "core/src/Vec3.h"

namespace engine {

class Camera;
class LightEntity;
class MeshEntity;
class ParticleRendererGL;
class RenderContextGL;
class RenderVisitor;
class Renderer;
class ShadowMapVisitor;
class RenderableShaderGL;
class ShaderProgramGL;
class Texture2DGL;
class TextureCubeGL;
class TextureGL;

// The deferred pipeline of the OpenGL renderer: the screen-sized geometry, glossiness,
// light and colour targets (half floats) with their depth-stencil storage, the cube
// shadow maps of point lights, and the passes that fill them. A frame runs the geometry
// pass (view-space normal and depth, specular colour and glossiness), the light pass
// (ambient, directional and point lights added into the light buffer), the material
// pass (materials lit by the light buffer into the colour buffer) and, after the
// post passes, the depth-sorted pass of translucent meshes and particles. Every pass sets the GL state it needs.
class DeferredRendererGL {
public:
    // The drawItem passes.
    enum Pass {
        PASS_GEOMETRY = 0,
        PASS_MATERIAL = 1,
        PASS_TRANSLUCENT = 2,
    };
    // The cube shadow size classes: powers of two from 1 to 256, cubes from 16 on.
    static constexpr int CUBE_CLASS_COUNT = 9;
    static constexpr int SMALLEST_CUBE = 16;

    // Builds the default surface shader, the light programs, the screen-sized targets
    // (none while a side is 0) and the shadow cubes; throws core::Exception when a
    // shader or target cannot be made. The context must be current.
    DeferredRendererGL(RenderContextGL& context, int width, int height);
    // Deletes every GL object it made.
    ~DeferredRendererGL();
    DeferredRendererGL(const DeferredRendererGL&) = delete;
    DeferredRendererGL& operator=(const DeferredRendererGL&) = delete;

    // Remakes the depth-stencil storage and the four targets at a size; a size with a
    // side of 0 or less (a minimised window) only deletes them, and frames draw nothing
    // until a real size comes.
    void resize(int width, int height);
    // Returns the size of the screen-sized targets.
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // Returns whether the targets exist.
    bool hasTargets() const { return m_depthStencil != 0; }
    // Copies the renderer's settings that the passes read (the viewport among them).
    void copySettings(const Renderer& renderer);
    // Returns the settings copied last.
    const DeferredSettings& getSettings() const { return m_settings; }

    // The passes of a frame, over the entities that a visitor gathered for a camera.
    void geometryPass(Camera& camera, const RenderVisitor& visitor);
    void lightPass(Camera& camera, const RenderVisitor& visitor);
    void materialPass(Camera& camera, const RenderVisitor& visitor);
    void renderTranslucent(Camera& camera, const RenderVisitor& visitor);
    // Draws a mesh entity's segments of a Pass: the opaque ones in the geometry and
    // material passes, the others in the translucent pass.
    void drawItem(Camera& camera, MeshEntity& entity, int pass);

    // Adds an ambient light (its colour, everywhere) to the light buffer.
    void renderAmbientLight(Camera& camera, LightEntity& light);
    // Adds a directional light (no shadow) to the light buffer.
    void renderDirectionalLight(Camera& camera, LightEntity& light);
    // Adds a point light, shadowed by a cube or not, to the light buffer, limited to the
    // pixels its sphere can reach.
    void renderPointLight(Camera& camera, LightEntity& light, const TextureGL* shadowCube);
    // Flags in the stencil the pixels whose surface lies inside a point light's sphere.
    void drawPointStencil(Camera& camera, LightEntity& light);
    // Limits drawing to the pixels that a sphere of a range around a view-space position
    // reaches (no scissor when that is the whole viewport); returns their area, 0 when
    // it reaches none.
    int setLightScissor(Camera& camera, const core::Vec3& viewPosition, float range);
    // Renders the distances of a point light's casters (only those marked for static
    // shadows when asked) into the six faces of a cube with a depth renderbuffer of its size.
    void renderCubeShadowMap(LightEntity& light, const TextureGL& cube, GLuint depthBuffer, bool staticOnly);
    // Blurs one cube into another of the same size by averaging within a cone (radians).
    void blurCubeMap(const TextureGL& source, const TextureGL& target, float coneAngle);
    // Returns a new cube of a size (16 to 256, a power of two) holding a light's static
    // casters' shadow, unblurred; throws core::Exception "No depth buffer for static
    // shadow map" for any other size.
    TextureCubeGL* renderStaticShadowMap(LightEntity& light, int size);

    // Return the targets (null while there are none).
    const Texture2DGL* getGeometryBuffer() const { return m_geometryBuffer; }
    const Texture2DGL* getGlossinessBuffer() const { return m_glossinessBuffer; }
    const Texture2DGL* getLightBuffer() const { return m_lightBuffer; }
    const Texture2DGL* getColourBuffer() const { return m_colourBuffer; }
    // Returns the renderer of the particle entities of the translucent pass.
    ParticleRendererGL& getParticleRenderer() { return *m_particles; }
    // Returns the cube of a size class, or null for the small classes.
    const TextureCubeGL* getShadowCube(int sizeClass) const { return m_cubeShadowMaps[sizeClass]; }
    // Sets the GL viewport to the renderer's viewport in GL's bottom-left convention.
    void applyPassViewport();

private:
    // Binds the colour buffer with the depth-stencil storage and the pass viewport, for
    // depth-tested drawing without depth writes.
    void beginColourPass();
    // Binds the light buffer with the depth-stencil storage and the pass viewport.
    void restoreLightTarget();
    // Deletes the screen-sized targets and their storage.
    void deleteTargets();
    // Deletes every GL object (for the destructor and a failed construction).
    void release();
    // Returns the shadow cube to use for a point light, rendering it first unless it is
    // the light's static map; null when the light casts no shadow.
    const TextureGL* preparePointShadow(LightEntity& light);
    // Makes a light program current with the uniforms that every screen-space light reads.
    void beginScreenLight(ShaderProgramGL& program, Camera& camera, LightEntity& light);

    RenderContextGL& m_context;
    int m_width;
    int m_height;
    DeferredSettings m_settings;
    GLuint m_depthStencil;
    Texture2DGL* m_geometryBuffer;
    Texture2DGL* m_glossinessBuffer;
    Texture2DGL* m_lightBuffer;
    Texture2DGL* m_colourBuffer;
    core::Array<TextureCubeGL*> m_cubeShadowMaps;
    core::Array<TextureCubeGL*> m_cubeShadowTemps;
    core::Array<GLuint> m_cubeDepthBuffers;
    core::ScopedPtr<ParticleRendererGL> m_particles;
    core::ScopedPtr<RenderableShaderGL> m_defaultShader;
    ShaderProgramGL* m_ambientProgram;
    ShaderProgramGL* m_pointProgram;
    ShaderProgramGL* m_pointShadowProgram;
    ShaderProgramGL* m_directionalProgram;
    ShaderProgramGL* m_stencilProgram;
    ShaderProgramGL* m_blurCubeProgram;
    // The casters of one cube face, kept so that its room is not made again every frame.
    core::ScopedPtr<ShadowMapVisitor> m_casters;
};

} // namespace engine
