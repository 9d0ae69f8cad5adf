#pragma once

#include "engine/Graphics.h"

namespace engine {

class Material;
class RenderContextD3D9;

// Full-screen drawing with materials on Direct3D 9: the post-process pair of a
// material's shader over the context's full-screen quad.
class GraphicsD3D9 : public Graphics {
public:
    // Draws through a context; blit without a material uses copyMaterial (not owned).
    GraphicsD3D9(RenderContextD3D9& context, Material* copyMaterial);
    ~GraphicsD3D9() = default;

    // Draws into level 0 of a texture of this back end, or into the frame's own target
    // for null (the renderer's swap chain once there is one, else the back buffer);
    // throws core::Exception for a texture without a 2-D image.
    void setRenderTarget(RenderableTexture* target) override;
    // Turns depth, blending, alpha test and stencil off, writes all four channels and
    // binds the material's post-process shaders with its parameters; throws
    // core::Exception for a material whose shader has no post-process pair.
    void setMaterial(Material* material) override;
    // Clears colour and depth.
    void clear(const Color& colour) override;
    void drawRect() override;
    // Sets the material's "g_sourceTex" to source (kept afterwards) and draws it into
    // destination.
    void blit(RenderableTexture* source, RenderableTexture* destination, Material* material) override;

private:
    RenderContextD3D9& m_context;
    Material* m_copyMaterial;
};

} // namespace engine
