/*
 * Compiles HLSL into Direct3D 9 vertex and pixel shaders and keeps them in two arrays indexed by
 * slot. The surface set is built by walking one table of variants, while a post-process shader
 * fills just the pair in the POST slots, so neither disturbs the other. Each init method compiles
 * into temporary owners first and touches the slots only when everything has succeeded. The
 * getters lend pointers that stay owned here and end with the next init of the same slots or with
 * the object.
 */
#include "RenderableShaderD3D9.h"

#include "d3d/Shader.h"

#include <memory>

namespace engine {

namespace {

// The define lists of the variants, in the order that names their cache files.
enum Defines { NONE, SKINNING, NORMAL_MAP_SKINNING, ALPHA_TEST, NORMAL_MAP, NORMAL_MAP_ALPHA_TEST, DEFINE_LISTS };

// The files of initSurfaceShader's arguments.
enum File { SURFACE, GEOMETRY, MATERIAL, UNLIT, SHADOW, FILE_COUNT };

// Indexed by File, so the order here must follow that enum.
const char* const DEFAULT_FILES[FILE_COUNT] = {
    "shaders/d3d9/mesh.hlsl",          "shaders/d3d9/mesh_geometry.hlsl", "shaders/d3d9/mesh_material.hlsl",
    "shaders/d3d9/mesh_unlit.hlsl", "shaders/d3d9/mesh_shadow.hlsl",
};

// One surface variant: the slot it fills, from which file, entry and defines.
struct Variant {
    // Chooses which array slot counts in: slot 1 is VS_SURFACE when this is true and PS_GEOMETRY
    // when it is false.
    bool vertex;
    int slot;
    // A File value, resolved to a name when initSurfaceShader runs, so the table works for given
    // and default files alike.
    int file;
    const char* entry;
    // A Defines value, the index of the macro list to compile with.
    int defines;
};

// In the order they are compiled.
const Variant VARIANTS[] = {
    {true, RenderableShaderD3D9::VS_SURFACE, SURFACE, "main", NONE},
    {true, RenderableShaderD3D9::VS_SURFACE_SKINNING, SURFACE, "main", SKINNING},
    {true, RenderableShaderD3D9::VS_SURFACE_NORMAL_MAP, SURFACE, "main", NORMAL_MAP},
    {true, RenderableShaderD3D9::VS_SURFACE_NORMAL_MAP_SKINNING, SURFACE, "main", NORMAL_MAP_SKINNING},
    {false, RenderableShaderD3D9::PS_GEOMETRY, GEOMETRY, "main", NONE},
    {false, RenderableShaderD3D9::PS_GEOMETRY_ALPHA_TEST, GEOMETRY, "main", ALPHA_TEST},
    {false, RenderableShaderD3D9::PS_GEOMETRY_NORMAL_MAP, GEOMETRY, "main", NORMAL_MAP},
    {false, RenderableShaderD3D9::PS_GEOMETRY_NORMAL_MAP_ALPHA_TEST, GEOMETRY, "main", NORMAL_MAP_ALPHA_TEST},
    {false, RenderableShaderD3D9::PS_MATERIAL, MATERIAL, "main", NONE},
    {false, RenderableShaderD3D9::PS_MATERIAL_ALPHA_TEST, MATERIAL, "main", ALPHA_TEST},
    {false, RenderableShaderD3D9::PS_UNLIT, UNLIT, "main", NONE},
    {false, RenderableShaderD3D9::PS_UNLIT_ALPHA_TEST, UNLIT, "main", ALPHA_TEST},
    {true, RenderableShaderD3D9::VS_SHADOW, SHADOW, "shadow_vs", NONE},
    {true, RenderableShaderD3D9::VS_SHADOW_SKINNING, SHADOW, "shadow_vs", SKINNING},
    {false, RenderableShaderD3D9::PS_SHADOW, SHADOW, "shadow_ps", NONE},
    {false, RenderableShaderD3D9::PS_SHADOW_ALPHA_TEST, SHADOW, "shadow_ps", ALPHA_TEST},
    {false, RenderableShaderD3D9::PS_SHADOW_DIR_LIGHT, SHADOW, "shadow_dirlight_ps", NONE},
    {false, RenderableShaderD3D9::PS_SHADOW_DIR_LIGHT_ALPHA_TEST, SHADOW, "shadow_dirlight_ps", ALPHA_TEST},
};

// Holds compiled shaders until they all exist; deletes what it still holds.
template <typename Shader, int N> struct ShaderSet {
    // The entries start null, so the destructor can run over the whole array even when compiling
    // stopped halfway or a slot has no variant.
    Shader* shaders[N] = {};
    ~ShaderSet() {
        for (Shader* shader : shaders) {
            delete shader;
        }
    }
    // Swaps the held shaders into slots whose entries are set, taking the old ones to delete.
    void swapInto(Shader* (&slots)[N], const bool (&set)[N]) {
        // Only pointers move here, so nothing can fail midway. Slots that are not set keep their
        // shader, which is how the post-process pair survives a new surface set.
        for (int i = 0; i < N; ++i) {
            if (set[i]) {
                Shader* old = slots[i];
                slots[i] = shaders[i];
                shaders[i] = old;
            }
        }
    }
};

} // namespace

// The empty parentheses set every pointer to null, which the getters return for an unfilled slot
// and the destructor can delete.
RenderableShaderD3D9::RenderableShaderD3D9() : m_vertex(), m_pixel() {}

RenderableShaderD3D9::~RenderableShaderD3D9() {
    // Last slot first: the shadow variants, then down to the post-process pair.
    const int order[] = {PS_SHADOW_DIR_LIGHT_ALPHA_TEST, PS_SHADOW_DIR_LIGHT, PS_SHADOW_ALPHA_TEST, PS_SHADOW};
    for (int slot : order) {
        delete m_pixel[slot];
        m_pixel[slot] = nullptr;
    }
    // The loops count through the enum values, so they rely on each group being consecutive. A
    // slot added outside these ranges needs its own delete here.
    for (int slot = VS_SHADOW_SKINNING; slot >= VS_SHADOW; --slot) {
        delete m_vertex[slot];
        m_vertex[slot] = nullptr;
    }
    for (int slot = PS_UNLIT_ALPHA_TEST; slot >= PS_GEOMETRY; --slot) {
        delete m_pixel[slot];
        m_pixel[slot] = nullptr;
    }
    for (int slot = VS_SURFACE_NORMAL_MAP_SKINNING; slot >= VS_SURFACE; --slot) {
        delete m_vertex[slot];
        m_vertex[slot] = nullptr;
    }
    delete m_pixel[PS_POST];
    delete m_vertex[VS_POST];
}

void RenderableShaderD3D9::initSurfaceShader(const char* surface, const char* geometry, const char* material,
                                             const char* unlit, const char* shadow) {
    const char* given[FILE_COUNT] = {surface, geometry, material, unlit, shadow};
    const char* files[FILE_COUNT];
    for (int i = 0; i < FILE_COUNT; ++i) {
        // Each argument falls back on its own, so a caller can replace the material file alone and
        // pass null for the other four.
        files[i] = given[i] ? given[i] : DEFAULT_FILES[i];
    }
    // The list at NONE stays empty and is not passed on; each other list is filled to match the
    // name of its index.
    d3d::ShaderMacros defines[DEFINE_LISTS];
    defines[SKINNING].addDefine("SKINNING");
    defines[NORMAL_MAP_SKINNING].addDefine("NORMAL_MAP");
    defines[NORMAL_MAP_SKINNING].addDefine("SKINNING");
    defines[ALPHA_TEST].addDefine("ALPHA_TEST");
    defines[NORMAL_MAP].addDefine("NORMAL_MAP");
    defines[NORMAL_MAP_ALPHA_TEST].addDefine("NORMAL_MAP");
    defines[NORMAL_MAP_ALPHA_TEST].addDefine("ALPHA_TEST");

    // Every variant is compiled before any slot changes, so a failure keeps the old set whole.
    ShaderSet<d3d::VertexShader, VERTEX_SLOT_COUNT> vertex;
    ShaderSet<d3d::PixelShader, PIXEL_SLOT_COUNT> pixel;
    bool vertexSet[VERTEX_SLOT_COUNT] = {};
    bool pixelSet[PIXEL_SLOT_COUNT] = {};
    // If the tenth variant fails to compile, the exception leaves this loop and the two sets
    // delete the nine shaders made so far, with the members untouched.
    for (const Variant& v : VARIANTS) {
        const d3d::ShaderMacros* macros = v.defines == NONE ? nullptr : &defines[v.defines];
        if (v.vertex) {
            // The true marks the first argument as a file name; initPostProcessText passes false
            // there, with HLSL text instead.
            vertex.shaders[v.slot] = new d3d::VertexShader(files[v.file], v.entry, macros, true, nullptr);
            vertexSet[v.slot] = true;
        } else {
            pixel.shaders[v.slot] = new d3d::PixelShader(files[v.file], v.entry, macros, true, nullptr);
            pixelSet[v.slot] = true;
        }
    }
    // From here on the new shaders belong to the members. The replaced ones sit in the local sets
    // and are deleted when those go out of scope at the end of the method.
    vertex.swapInto(m_vertex, vertexSet);
    pixel.swapInto(m_pixel, pixelSet);
}

// Both shaders exist before either old one is deleted. If the pixel shader fails, the unique_ptr
// frees the new vertex shader, so a new half is not paired with an old one.
void RenderableShaderD3D9::initPostProcessShader(const char* fileName) {
    std::unique_ptr<d3d::VertexShader> vertex(new d3d::VertexShader(fileName, "main_vs", nullptr, true, nullptr));
    std::unique_ptr<d3d::PixelShader> pixel(new d3d::PixelShader(fileName, "main_ps", nullptr, true, nullptr));
    delete m_vertex[VS_POST];
    m_vertex[VS_POST] = vertex.release();
    delete m_pixel[PS_POST];
    m_pixel[PS_POST] = pixel.release();
}

// Fills the same two slots as initPostProcessShader, so whichever ran last wins. The two texts are
// compiled separately, which lets both use the entry name "main".
void RenderableShaderD3D9::initPostProcessText(const char* vertexText, const char* pixelText) {
    std::unique_ptr<d3d::VertexShader> vertex(new d3d::VertexShader(vertexText, "main", nullptr, false, nullptr));
    std::unique_ptr<d3d::PixelShader> pixel(new d3d::PixelShader(pixelText, "main", nullptr, false, nullptr));
    delete m_vertex[VS_POST];
    m_vertex[VS_POST] = vertex.release();
    delete m_pixel[PS_POST];
    m_pixel[PS_POST] = pixel.release();
}

// An out-of-range slot and an empty one both give null, so a caller cannot tell them apart. The
// caller must not delete the result.
d3d::VertexShader* RenderableShaderD3D9::getVertexShader(int slot) const {
    return slot >= 0 && slot < VERTEX_SLOT_COUNT ? m_vertex[slot] : nullptr;
}

// Takes a PixelSlot; a VertexSlot value would pass the range check too but pick an unrelated
// shader.
d3d::PixelShader* RenderableShaderD3D9::getPixelShader(int slot) const {
    return slot >= 0 && slot < PIXEL_SLOT_COUNT ? m_pixel[slot] : nullptr;
}

} // namespace engine
