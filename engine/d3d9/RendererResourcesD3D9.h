#pragma once

#include "engine/RendererResources.h"

namespace d3d {
class Texture2D;
}

namespace engine {

class Font;
class Material;
class RenderableMeshD3D9;
class RenderableShaderD3D9;

// The Direct3D 9 renderer's default resources, made once by its init: the passes reach
// them through these pointers while the renderer lives (null before and after).
class RendererResourcesD3D9 : public RendererResources {
public:
    // A 1 by 1 white texture, standing in for a missing map.
    static d3d::Texture2D* whiteTexture;
    // A 1 by 1 texture of the normal (0, 0, 1), standing in for a missing normal map.
    static d3d::Texture2D* flatNormalTexture;
    // 32 by 32 random rotations (cos, cos, -sin, sin in alpha, red, green, blue).
    static d3d::Texture2D* rotationTexture;
    // The light volumes: a sphere of 2 subdivisions and a cone of 10 segments.
    static RenderableMeshD3D9* sphereMesh;
    static RenderableMeshD3D9* coneMesh;
    // The font of the frame's debug texts (built-in font 1).
    static Font* defaultFont;
    // The copy programs as a post-process shader, and the unnamed material drawn with it.
    static RenderableShaderD3D9* copyShader;
    static Material* copyMaterial;

    // Makes the resources on the current device, through the active renderer; throws
    // d3d::Exception_D3DError or core::Exception when one cannot be made.
    RendererResourcesD3D9();
    // Clears the pointers that still point at these resources.
    ~RendererResourcesD3D9();
};

} // namespace engine
