#pragma once

#include "engine/RendererResources.h"

namespace engine {

class Font;
class Material;
class RenderableMeshGL;
class RenderableShaderGL;
class RenderableTextureGL;

// The default resources of the GL renderer, reachable by the passes through these
// pointers while the renderer lives (null otherwise).
extern RenderableTextureGL* whiteTextureGL;       // 1 by 1, white
extern RenderableTextureGL* flatNormalTextureGL;  // 1 by 1, the normal (0, 0, 1)
extern RenderableTextureGL* rotationTextureGL;    // 32 by 32 random rotations
extern RenderableMeshGL* pointLightMeshGL;        // sphere of 2 subdivisions
extern RenderableMeshGL* spotLightMeshGL;         // cone of 10 segments
extern Font* defaultFontGL;                       // built-in font 1, for debug texts
extern RenderableShaderGL* postProcessShaderGL;   // "shaders/gl/PostProcess.fsh"
extern Material* blitMaterialGL;                  // unnamed, drawn with the post-process shader

// Builds the GL renderer's default resources (a GL context must be current) and points
// the process-wide pointers at them; throws core::Exception when one cannot be made.
class RendererResourcesGL : public RendererResources {
public:
    RendererResourcesGL();
    // Clears the pointers that still point at these resources.
    ~RendererResourcesGL();
};

} // namespace engine
