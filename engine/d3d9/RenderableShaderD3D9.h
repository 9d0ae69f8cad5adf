#pragma once

#include "engine/RenderableShader.h"

namespace d3d {
class PixelShader;
class VertexShader;
} // namespace d3d

namespace engine {

// A Direct3D 9 shader: a surface shader (18 variants compiled from five HLSL files, for
// skinning, normal mapping and alpha testing) or a post-process shader (one vertex and
// one pixel shader of one file).
class RenderableShaderD3D9 : public RenderableShader {
public:
    // The vertex-shader slots.
    enum VertexSlot {
        VS_POST,
        VS_SURFACE,
        VS_SURFACE_SKINNING,
        VS_SURFACE_NORMAL_MAP,
        VS_SURFACE_NORMAL_MAP_SKINNING,
        VS_SHADOW,
        VS_SHADOW_SKINNING,
        VERTEX_SLOT_COUNT,
    };
    // The pixel-shader slots.
    enum PixelSlot {
        PS_POST,
        PS_GEOMETRY,
        PS_GEOMETRY_ALPHA_TEST,
        PS_GEOMETRY_NORMAL_MAP,
        PS_GEOMETRY_NORMAL_MAP_ALPHA_TEST,
        PS_MATERIAL,
        PS_MATERIAL_ALPHA_TEST,
        PS_UNLIT,
        PS_UNLIT_ALPHA_TEST,
        PS_SHADOW,
        PS_SHADOW_ALPHA_TEST,
        PS_SHADOW_DIR_LIGHT,
        PS_SHADOW_DIR_LIGHT_ALPHA_TEST,
        PIXEL_SLOT_COUNT,
    };

    // Makes a shader with every slot empty.
    RenderableShaderD3D9();
    // Destroys the shaders, last slot first.
    ~RenderableShaderD3D9() override;

    // Compiles the 18 surface variants through the compiled-shader cache from the
    // surface (vertex), geometry, material, unlit and shadow files; a null name takes
    // "shaders/d3d9/mesh.hlsl", "mesh_geometry.hlsl", "mesh_material.hlsl",
    // "mesh_unlit.hlsl" and "mesh_shadow.hlsl" of that folder. A compile error passes
    // on and leaves every slot as it was.
    void initSurfaceShader(const char* surface, const char* geometry, const char* material, const char* unlit,
                           const char* shadow) override;
    // Compiles the post-process pair: "main_vs" and "main_ps" of one file; on failure
    // the pair stays as it was.
    void initPostProcessShader(const char* fileName) override;
    // Compiles the post-process pair from HLSL text (entry points "main"), without a cache.
    void initPostProcessText(const char* vertexText, const char* pixelText);

    // Return a slot's shader, or null.
    d3d::VertexShader* getVertexShader(int slot) const;
    d3d::PixelShader* getPixelShader(int slot) const;

private:
    d3d::VertexShader* m_vertex[VERTEX_SLOT_COUNT];
    d3d::PixelShader* m_pixel[PIXEL_SLOT_COUNT];
};

} // namespace engine
