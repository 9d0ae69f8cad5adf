#pragma once

#include "core/src/Ref.h"

#include <windows.h>
#include <d3d9.h>

namespace d3d {
class PixelShader;
class Texture2D;
class VertexShader;
} // namespace d3d

namespace core {
class Mat4;
}

namespace engine {

class RenderContextD3D9;

// A full-screen pass of one program pair of "shaders/d3d9/post.hlsl" that reads a source
// texture one texel a pixel and draws into a target.
class PostProcessPassD3D9 {
public:
    // Compiles the pair through the compiled-shader cache; throws core::Exception or
    // d3d::Exception_D3DError.
    PostProcessPassD3D9(RenderContextD3D9& context, const char* vertexEntry, const char* pixelEntry);
    virtual ~PostProcessPassD3D9();
    PostProcessPassD3D9(const PostProcessPassD3D9&) = delete;
    PostProcessPassD3D9& operator=(const PostProcessPassD3D9&) = delete;

    // Draws the pass of the source into a viewport of the target (a render-target
    // texture, or the frame's own target for null); a viewport without area draws
    // nothing. Throws core::Exception when the source is the target.
    void render(d3d::Texture2D& source, d3d::Texture2D* target, int x, int y, int width, int height);

protected:
    RenderContextD3D9& m_context;
    core::ScopedPtr<d3d::VertexShader> m_vertexShader;
    core::ScopedPtr<d3d::PixelShader> m_pixelShader;
};

// Tone mapping: turns the colour buffer, whose light may exceed 1, into the displayable
// range.
class TonemapPassD3D9 : public PostProcessPassD3D9 {
public:
    explicit TonemapPassD3D9(RenderContextD3D9& context);
};

// FXAA: softens the stairs of hard edges in a tone-mapped image.
class FxaaPassD3D9 : public PostProcessPassD3D9 {
public:
    explicit FxaaPassD3D9(RenderContextD3D9& context);
};

// The separable seven-tap box blur that softens spot-light shadow maps.
class BlurPassD3D9 : public PostProcessPassD3D9 {
public:
    // The taps of each direction and the weight of each.
    static constexpr int TAPS = 7;
    static constexpr float TAP_WEIGHT = 0.14285715f;

    explicit BlurPassD3D9(RenderContextD3D9& context);
    // Blurs a render-target texture in place through a temporary one of its size:
    // across into the temporary, then down back into the texture, each over the whole
    // target, the offsets steps of one texel of the texture. Throws core::Exception
    // when the two are one texture or differ in size.
    void blur(d3d::Texture2D& texture, d3d::Texture2D& temporary);
};

// Binds a target as render target 0 (the frame's own target for null) and sets the
// viewport, which binding a target resets.
void bindPassTarget(RenderContextD3D9& context, d3d::Texture2D* target, int x, int y, int width, int height);
// Sets the states every full-screen pass depends on: no depth, stencil, alpha test,
// scissor, culling or sRGB writes, all four channels written, solid filling, and
// blending from source to destination factors (none for D3DBLEND_ONE, D3DBLEND_ZERO).
void setFullScreenPassState(RenderContextD3D9& context, D3DBLEND source, D3DBLEND destination);
// Unbinds the programs of a pass that goes, so the context does not take a freed program
// for the bound one.
void forgetPassShaders(RenderContextD3D9& context, const d3d::VertexShader* vertex, const d3d::PixelShader* pixel);
// Throws core::Exception when a pass would sample the texture it draws into.
void checkNotSampled(const d3d::Texture2D& sampled, const d3d::Texture2D* target, const char* pass);

} // namespace engine
