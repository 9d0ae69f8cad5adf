#pragma once

#include "core/src/Ref.h"

namespace d3d {
class PixelShader;
class Texture2D;
class VertexShader;
} // namespace d3d

namespace engine {

class RenderContextD3D9;

// Screen-space ambient occlusion: the view depth copied out of the geometry buffer, the
// occlusion of each pixel estimated from the depths around it (a spiral of samples turned
// by a 4 by 4 rotation pattern), then blurred across and down without crossing depth
// edges, the second blur multiplying the colour buffer by the result.
class SsaoPassD3D9 {
public:
    // Makes the targets at the context's size (none while a side is 0), compiles the
    // eight programs of "shaders/d3d9/ssao.hlsl" and fills the rotation texture; throws
    // core::Exception or d3d::Exception_D3DError.
    explicit SsaoPassD3D9(RenderContextD3D9& context);
    ~SsaoPassD3D9();
    SsaoPassD3D9(const SsaoPassD3D9&) = delete;
    SsaoPassD3D9& operator=(const SsaoPassD3D9&) = delete;

    // Remakes the three screen-sized targets at a size (only deletes them for a side of
    // 0 or less); throws core::Exception when the device renders to none of the formats.
    void resize(int width, int height);
    // Darkens a viewport of the colour buffer by the occlusion of the surfaces in the
    // geometry buffer as the context's camera sees them, with the high-quality estimator
    // from quality 1 on. Targets of another size than the geometry buffer are remade
    // first; a viewport without area draws nothing. Throws core::Exception without a
    // camera or when the colour buffer is the geometry buffer.
    void render(d3d::Texture2D& geometryBuffer, d3d::Texture2D& colourBuffer, int x, int y, int width, int height,
                int quality);

    // Fills the raw occlusion with none (white in every channel), for the buffer's view
    // while the pass does not run; nothing without targets. Leaves it as render target 0.
    void clearOcclusion();

    // Returns the raw occlusion of the last render (unoccluded share in red, view depth
    // in green), or null without targets.
    d3d::Texture2D* getSsaoBuffer() const { return m_ssaoBuffer.get(); }
    // Returns the depth copy and the horizontally blurred occlusion, or null.
    d3d::Texture2D* getDepthCopy() const { return m_depthCopy.get(); }
    d3d::Texture2D* getSsaoTemp() const { return m_ssaoTemp.get(); }
    // Returns the rotation texture.
    d3d::Texture2D* getRotationTexture() const { return m_rotationTexture.get(); }

private:
    // Binds a program pair, a target and the viewport, and sets the common states.
    void beginDraw(d3d::VertexShader& vertex, d3d::PixelShader& pixel, d3d::Texture2D& target, int x, int y,
                   int width, int height);

    RenderContextD3D9& m_context;
    core::ScopedPtr<d3d::VertexShader> m_depthVertex;
    core::ScopedPtr<d3d::PixelShader> m_depthPixel;
    core::ScopedPtr<d3d::VertexShader> m_ssaoVertex;
    core::ScopedPtr<d3d::PixelShader> m_ssaoPixel;
    core::ScopedPtr<d3d::PixelShader> m_ssaoHighPixel;
    core::ScopedPtr<d3d::VertexShader> m_blurVertex;
    core::ScopedPtr<d3d::PixelShader> m_blurXPixel;
    core::ScopedPtr<d3d::PixelShader> m_blurYPixel;
    core::ScopedPtr<d3d::Texture2D> m_depthCopy;
    core::ScopedPtr<d3d::Texture2D> m_ssaoBuffer;
    core::ScopedPtr<d3d::Texture2D> m_ssaoTemp;
    core::ScopedPtr<d3d::Texture2D> m_rotationTexture;
};

} // namespace engine
