#pragma once

#include "Color.h"

namespace engine {

class Material;
class RenderableTexture;

// Full-screen drawing with materials, for post-processing passes that scripts and
// materials run. Each renderer makes and owns one in its init, which becomes the
// process-wide instance while that renderer is in charge.
class Graphics {
public:
    // Draws into a texture from now on; null means the back buffer.
    virtual void setRenderTarget(RenderableTexture* target) = 0;
    // Prepares full-screen drawing with a material's shader and parameters: no depth
    // test or writes, no blending, alpha test or stencil, all four channels written.
    virtual void setMaterial(Material* material) = 0;
    // Clears the current target's colour to colour, and its depth.
    virtual void clear(const Color& colour) = 0;
    // Draws one quad over the whole current target with the current material.
    virtual void drawRect() = 0;
    // Draws source into destination (null: the back buffer) through a material (null:
    // the back end's copy material) whose source-texture parameter is set to source.
    virtual void blit(RenderableTexture* source, RenderableTexture* destination, Material* material) = 0;

    // Returns the process-wide instance, or null while no renderer has one in place.
    static Graphics* getInstance() { return s_instance; }

protected:
    ~Graphics() = default;

private:
    // Renderers put their instance in place and take it away again.
    friend class Renderer;
    static Graphics* s_instance;
};

} // namespace engine
