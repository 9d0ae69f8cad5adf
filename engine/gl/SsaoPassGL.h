#pragma once

#include "GLFunctions.h"

#include "core/src/Ref.h"

namespace engine {

class Camera;
class RenderContextGL;
class ShaderProgramGL;
class Texture2DGL;

// Screen-space ambient occlusion: the view depth copied out of the geometry buffer,
// the occlusion of each pixel estimated from the depths around it (a spiral of samples
// turned by a 4 by 4 rotation pattern), then blurred across and down without crossing
// depth edges, the second blur multiplying the colour buffer by the result.
class SsaoPassGL {
public:
    // Builds the five programs and the rotation texture and makes the targets (none
    // while a side is 0); throws core::Exception on failure. The context must be current.
    SsaoPassGL(RenderContextGL& context, int width, int height);
    // Deletes the programs and textures.
    ~SsaoPassGL();
    SsaoPassGL(const SsaoPassGL&) = delete;
    SsaoPassGL& operator=(const SsaoPassGL&) = delete;

    // Remakes the three screen-sized targets at a size (only deletes them for a side of
    // 0 or less).
    void resize(int width, int height);
    // Darkens the colour buffer by the occlusion of the surfaces in the geometry
    // buffer, with the high-quality estimator from quality 1 on. Draws into the current
    // GL viewport.
    void render(Camera& camera, const Texture2DGL& geometryBuffer, const Texture2DGL& colourBuffer, int quality);

    // Fills the raw occlusion with none (white), for the buffer's view while the pass
    // does not run; nothing without targets. Leaves the occlusion buffer bound.
    void clearOcclusion();

    // Returns the raw occlusion of the last render (grey, before blurring), or null.
    const Texture2DGL* getSsaoBuffer() const { return m_ssaoBuffer.get(); }
    // Returns the rotation texture.
    const Texture2DGL* getRotationTexture() const { return m_rotationTexture.get(); }

private:
    void deleteTargets();

    RenderContextGL& m_context;
    int m_width;
    int m_height;
    core::ScopedPtr<ShaderProgramGL> m_prepareDepthProgram;
    core::ScopedPtr<ShaderProgramGL> m_ssaoProgram;
    core::ScopedPtr<ShaderProgramGL> m_ssaoHighProgram;
    core::ScopedPtr<ShaderProgramGL> m_blurXProgram;
    core::ScopedPtr<ShaderProgramGL> m_blurYProgram;
    core::ScopedPtr<Texture2DGL> m_depthCopy;
    core::ScopedPtr<Texture2DGL> m_ssaoBuffer;
    core::ScopedPtr<Texture2DGL> m_ssaoTemp;
    core::ScopedPtr<Texture2DGL> m_rotationTexture;
};

} // namespace engine
