#pragma once

#include "engine/Graphics.h"

namespace engine {

class Material;
class RenderContextGL;

// Full-screen drawing with materials on the GL back end.
class GraphicsGL : public Graphics {
public:
    // Draws through a render context and copies with a material by default (the
    // renderer's blit material, whose shader reads "sourceTex").
    GraphicsGL(RenderContextGL& context, Material* blitMaterial);
    virtual ~GraphicsGL() = default;

    // Draws into the texture's level 0 (null: the window) with the viewport over the
    // whole of it.
    void setRenderTarget(RenderableTexture* target) override;
    // Depth test, depth writes, alpha test, stencil and blending off, all channels
    // written; makes the material's full-screen program current and sets its
    // parameters. Throws core::Exception for a material without a GL shader.
    void setMaterial(Material* material) override;
    // Clears colour and depth of the current target (writing every channel and depth).
    void clear(const Color& colour) override;
    // Draws the quad over the whole current target.
    void drawRect() override;
    // Copies source into destination (null: the window) through a material (null: the
    // blit material), whose "sourceTex" keeps pointing at source afterwards.
    void blit(RenderableTexture* source, RenderableTexture* destination, Material* material) override;

private:
    RenderContextGL& m_context;
    Material* m_blitMaterial;
};

} // namespace engine
