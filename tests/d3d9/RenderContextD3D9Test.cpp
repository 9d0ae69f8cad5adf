// The Direct3D 9 render context on a real device: bind caches, the dynamic vertex ring
// drawing quads through the shared index buffer, named constants, material parameters
// and the skinning palette.
#include "D3D9TestRenderer.h"

#include "support/ExceptionMessage.h"

#include "d3d/VertexBuffer.h"
#include "d3d/VertexDeclaration.h"

#include "engine/Material.h"
#include "engine/d3d9/RendererResourcesD3D9.h"

#include <memory>

using namespace testing_support;

namespace {

// Shaders of coloured 2-D vertices: float2 positions in clip space, a colour each.
const char* const COLOUR_VS =
    "struct V { float4 pos : POSITION; float4 colour : COLOR0; };\n"
    "float4 g_tint;\n"
    "V main(float2 p : POSITION, float4 c : COLOR0) { V o; o.pos = float4(p, 0.5, 1); o.colour = c * g_tint; return o; }\n";
const char* const COLOUR_PS = "float4 main(float4 c : COLOR0) : COLOR { return c; }\n";

struct ColourVertex {
    float x, y;
    uint32_t colour;  // 0xAARRGGBB
};

// A program of coloured vertices and their declaration.
struct ColourProgram {
    ColourProgram()
        : vertex(COLOUR_VS, "main", nullptr, false, nullptr), pixel(COLOUR_PS, "main", nullptr, false, nullptr) {
        declaration.addElement(0, d3d::VertexDeclaration::TYPE_FLOAT2, d3d::VertexDeclaration::USAGE_POSITION);
        declaration.addElement(0, d3d::VertexDeclaration::TYPE_COLOR, d3d::VertexDeclaration::USAGE_COLOR);
        declaration.create();
    }
    d3d::VertexShader vertex;
    d3d::PixelShader pixel;
    d3d::VertexDeclaration declaration;
};

} // namespace

TEST_F(D3D9RendererTest, BindsReachTheDeviceOnlyWhenTheObjectChangesWithinAScene) {
    ColourProgram a;
    ColourProgram b;
    IDirect3DDevice9* d3dDevice = device().getD3DDevice();
    const auto bound = [&] {
        IDirect3DVertexShader9* shader = nullptr;
        d3dDevice->GetVertexShader(&shader);
        if (shader) {
            shader->Release();
        }
        return shader;
    };
    context().setVertexShader(&a.vertex);
    EXPECT_EQ(bound(), a.vertex.getD3DShader());
    // Bound behind the context's back: the cache still holds a, so a is not sent again.
    device().setVertexShader(&b.vertex);
    context().setVertexShader(&a.vertex);
    EXPECT_EQ(bound(), b.vertex.getD3DShader());
    // A new scene empties the caches.
    context().endScene();
    context().beginScene();
    context().setVertexShader(&a.vertex);
    EXPECT_EQ(bound(), a.vertex.getD3DShader());
    context().setVertexShader(nullptr);
    EXPECT_EQ(bound(), nullptr);
}

TEST_F(D3D9RendererTest, QuadsFromTheDynamicRingDrawAsTwoTrianglesEach) {
    ColourProgram program;
    context().setVertexDeclaration(&program.declaration);
    context().setVertexShader(&program.vertex);
    context().setPixelShader(&program.pixel);
    context().setVec4Constant("g_tint", core::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    context().commitConstants();
    device().setRenderState(D3DRS_ZENABLE, FALSE);
    device().setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    // Three quads side by side, each corner in order top left, top right, bottom right, bottom left.
    ColourVertex* v = static_cast<ColourVertex*>(context().lockVertices(12 * sizeof(ColourVertex)));
    ASSERT_TRUE(v);
    for (int q = 0; q < 3; ++q) {
        const float x0 = -0.75f + 0.5f * q;
        const float x1 = x0 + 0.5f;
        const ColourVertex corners[4] = {
            {x0, 0.5f, colours[q]}, {x1, 0.5f, colours[q]}, {x1, -0.5f, colours[q]}, {x0, -0.5f, colours[q]}};
        memcpy(v + 4 * q, corners, sizeof corners);
    }
    context().drawVertices(engine::RenderContextD3D9::PRIMITIVE_QUADS, 3);
    const core::Image frame = readBoundTarget();
    EXPECT_TRUE(matchesReference(frame, "dynamic-quads"));
    EXPECT_EQ(rgbaAt(frame, 12, 24), 0xFF0000FFu);
    EXPECT_EQ(rgbaAt(frame, 28, 24), 0x00FF00FFu);
    EXPECT_EQ(rgbaAt(frame, 44, 24), 0x0000FFFFu);
    EXPECT_EQ(rgbaAt(frame, 4, 24), 0x000000FFu);
    EXPECT_EQ(rgbaAt(frame, 28, 4), 0x000000FFu);
    EXPECT_EQ(context().lockVertices(engine::RenderContextD3D9::DYNAMIC_VERTEX_BYTES + 1), nullptr);
}

TEST_F(D3D9RendererTest, NamedConstantsAndMaterialParametersReachTheShadersThatDeclareThem) {
    ColourProgram program;
    context().setVertexShader(&program.vertex);
    engine::RenderableShaderD3D9& copy = *engine::RendererResourcesD3D9::copyShader;
    context().setPixelShader(copy.getPixelShader(engine::RenderableShaderD3D9::PS_POST));
    engine::Material material("parameters");
    material.setParam("g_tint", core::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    material.setParam("g_absent", 3.0f);
    material.setTexture("g_sourceTex", nullptr);
    material.setTexture("g_absentTex", nullptr);
    // No texture held: the sampler is left as it is.
    device().setTexture(0, engine::RendererResourcesD3D9::whiteTexture);
    context().setMaterialParameters(material);
    const float* tint = program.vertex.getConstantTable()->findConstant("g_tint")->data;
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    IDirect3DBaseTexture9* sampler0 = nullptr;
    device().getD3DDevice()->GetTexture(0, &sampler0);
    EXPECT_EQ(sampler0, engine::RendererResourcesD3D9::whiteTexture->getD3DTexture());
    if (sampler0) {
        sampler0->Release();
    }
    // A name the pixel shader does not declare binds nothing.
    device().setTexture(1, nullptr);
    context().setTexture("g_absentTex", d3d::SamplerState{engine::RendererResourcesD3D9::whiteTexture, 0, 0, false});
    IDirect3DBaseTexture9* sampler1 = nullptr;
    device().getD3DDevice()->GetTexture(1, &sampler1);
    EXPECT_EQ(sampler1, nullptr);
    // Committing needs both shaders.
    context().setPixelShader(nullptr);
    EXPECT_EQ(messageOf([&] { context().commitConstants(); }),
              "Cannot commit shader constants without a vertex and a pixel shader bound");
}

TEST_F(D3D9RendererTest, TheSkinningPaletteWritesThreeRegistersABoneAsTheShaderDeclares) {
    const char* const text =
        "float4 g_skinningMatrices[2 * 3];\n"
        "float4 main(float4 p : POSITION) : POSITION { return p + g_skinningMatrices[0] + g_skinningMatrices[5]; }\n";
    d3d::VertexShader shader(text, "main", nullptr, false, nullptr);
    context().setVertexShader(&shader);
    core::Mat4x3 bones[3];
    bones[0] = core::Mat4x3(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    bones[1].translation = core::Vec3(7.0f, 8.0f, 9.0f);
    bones[2].translation = core::Vec3(99.0f, 99.0f, 99.0f);
    context().setSkinningPalette(bones, 3);
    const d3d::ShaderConstant* palette = shader.getConstantTable()->findConstant("g_skinningMatrices");
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->registerCount, 6);
    const float* r = palette->data;
    // Register 0: column x of bone 0 (rows 0 to 2, then the translation).
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<float>(r + 8, r + 12), (std::vector<float>{9, 10, 11, 12}));
    // Register 5: column z of bone 1; bone 2 lies beyond the shader's array.
    EXPECT_EQ(std::vector<float>(r + 20, r + 24), (std::vector<float>{0, 0, 1, 9}));
    context().setVertexShader(nullptr);
}
