#pragma once

#include "core/src/Ref.h"
#include "core/src/Vec3.h"

namespace d3d {
class PixelShader;
class Texture2D;
class VertexShader;
} // namespace d3d

namespace engine {

class RenderContextD3D9;

// Distance fog: blends the fog colour over every surface of the geometry buffer by its
// view depth, nothing before the fog's start and all of it from its end on.
class FogPassD3D9 {
public:
    // Compiles "fog_vs" and "fog_ps" of "shaders/d3d9/fog.hlsl"; throws core::Exception
    // or d3d::Exception_D3DError.
    explicit FogPassD3D9(RenderContextD3D9& context);
    ~FogPassD3D9();
    FogPassD3D9(const FogPassD3D9&) = delete;
    FogPassD3D9& operator=(const FogPassD3D9&) = delete;

    // Sets the colour and the view depths where the fog starts and where it is complete.
    void setFog(const core::Vec3& colour, float start, float end);
    // Blends the fog into a viewport of the target (the colour buffer); a viewport
    // without area draws nothing. Throws core::Exception when the target is the
    // geometry buffer.
    void render(d3d::Texture2D& geometryBuffer, d3d::Texture2D& target, int x, int y, int width, int height);

private:
    RenderContextD3D9& m_context;
    core::Vec3 m_colour;
    float m_start;
    float m_end;
    core::ScopedPtr<d3d::VertexShader> m_vertexShader;
    core::ScopedPtr<d3d::PixelShader> m_pixelShader;
};

} // namespace engine
