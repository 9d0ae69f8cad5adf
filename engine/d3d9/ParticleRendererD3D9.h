#pragma once

namespace d3d {
class PixelShader;
class VertexDeclaration;
class VertexShader;
} // namespace d3d

namespace engine {

class ParticleEntity;
class RenderContextD3D9;

// Draws the live particles of particle entities as quads facing the frame's camera.
// Each particle goes to the device as four vertices of its state at emission, written
// into the render context's dynamic vertex ring; the programs of
// "shaders/d3d9/particle.hlsl" move it to its age and shape its image from the
// emitter's properties. Blending is the emitter's; whether blending is on, the depth
// test and depth writes are left to the pass that calls it.
class ParticleRendererD3D9 {
public:
    // Compiles the particle programs and builds the vertex layout (their errors pass on).
    explicit ParticleRendererD3D9(RenderContextD3D9& context);
    // Destroys the programs and the layout.
    ~ParticleRendererD3D9();
    ParticleRendererD3D9(const ParticleRendererD3D9&) = delete;
    ParticleRendererD3D9& operator=(const ParticleRendererD3D9&) = delete;

    // Draws every emitter instance of an entity that has live particles, seen from the
    // context's camera: with the emitter's texture when diffuseMapping is on, else with
    // the white texture. An instance of more particles than the vertex ring holds (more
    // than 5,461) is not drawn. An emitter without a Direct3D 9 2-D texture draws its
    // particles white, as one frame. Needs the renderer's default resources; throws
    // core::Exception without a camera.
    void render(ParticleEntity& entity, bool diffuseMapping);

private:
    // Destroys what was made so far.
    void release();

    RenderContextD3D9& m_context;
    d3d::VertexDeclaration* m_layout;
    d3d::VertexShader* m_vertexShader;
    d3d::PixelShader* m_pixelShader;
};

} // namespace engine
