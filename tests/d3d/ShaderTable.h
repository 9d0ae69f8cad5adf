#pragma once

// Shaders of the kinds the deferred renderer needs, as one table: the shader tests draw
// each one and check its pixels, and the compile benchmark times them. Each draws a
// full-screen quad of float2 positions (stream 0), some with a second stream.

namespace d3d_testing {

struct ShaderSource {
    const char* name;
    const char* vertex;
    const char* pixel;
    bool pixel30;  // needs the 3.0 pixel profile (VPOS)
};

// The bones the skinning shader's palette holds: as many as the renderer's surface shaders.
#define D3D_TESTING_PALETTE_BONES 48
const int PALETTE_BONES = D3D_TESTING_PALETTE_BONES;

#define D3D_TESTING_STR(x) #x
#define D3D_TESTING_XSTR(x) D3D_TESTING_STR(x)

const char* const QUAD_VS =
    "struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "VOut main(float2 p : POSITION) {\n"
    "    VOut o; o.pos = float4(p, 0.5, 1); o.uv = p * float2(0.5, -0.5) + 0.5; return o;\n"
    "}\n";

const ShaderSource SHADER_TABLE[] = {
    {"skinning",
     // Two weighted bones per vertex; a bone is three registers, the transposed rows of a 4x3
     // matrix.
     "float4 g_skinningMatrices[" D3D_TESTING_XSTR(D3D_TESTING_PALETTE_BONES) " * 3];\n"
     "float4x4 g_viewProjMatrix;\n"
     "float4 main(float2 p : POSITION, float4 bones : BLENDINDICES, float2 weights : BLENDWEIGHT) : POSITION {\n"
     "    float4 v = float4(p, 0, 1);\n"
     "    float3 s = 0;\n"
     "    [unroll] for (int i = 0; i < 2; ++i) {\n"
     "        int b = (int)bones[i] * 3;\n"
     "        s += weights[i] * float3(dot(g_skinningMatrices[b], v), dot(g_skinningMatrices[b + 1], v),\n"
     "                                 dot(g_skinningMatrices[b + 2], v));\n"
     "    }\n"
     "    return mul(g_viewProjMatrix, float4(s, 1));\n"
     "}\n",
     "float4 g_color; float4 main() : COLOR { return g_color; }\n", false},
    {"render targets", QUAD_VS,
     "float4 g_color0; float4 g_color1;\n"
     "void main(float2 uv : TEXCOORD0, out float4 c0 : COLOR0, out float4 c1 : COLOR1) {\n"
     "    c0 = g_color0 * uv.x; c1 = saturate(g_color1 + uv.y);\n"
     "}\n",
     false},
    {"vpos", QUAD_VS,
     "float2 g_invScreenSize;\n"
     "float4 main(float2 vpos : VPOS) : COLOR { return float4(vpos * g_invScreenSize, frac(vpos.x * 0.25), 1); }\n",
     true},
    {"position reconstruction", QUAD_VS,
     // View-space position from the screen position and a depth, through the inverse projection.
     "float4x4 g_invProjectionMatrix; float g_depth;\n"
     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
     "    float4 ndc = float4(uv.x * 2 - 1, 1 - uv.y * 2, g_depth, 1);\n"
     "    float4 view = mul(g_invProjectionMatrix, ndc);\n"
     "    view /= view.w;\n"
     "    return float4(abs(view.xy) * 0.5, view.z * 0.1, 1);\n"
     "}\n",
     false},
    {"cube shadow", QUAD_VS,
     "samplerCUBE g_shadowCubeMap; float g_depth;\n"
     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
     "    float3 dir = lerp(float3(1, uv.y - 0.5, 0.1), float3(-1, uv.y - 0.5, 0.1), step(0.49, uv.x));\n"
     "    float lit = step(g_depth, texCUBE(g_shadowCubeMap, dir).r);\n"
     "    return float4(lit, lit, lit, 1);\n"
     "}\n",
     false},
    {"lod sampling", QUAD_VS,
     // Levels of detail chosen per pixel: 1 or 2 of a 2-D texture across, 2 or 1 of a cube down.
     "sampler2D g_mips; samplerCUBE g_cubeMips; float g_lod;\n"
     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
     "    float4 flat = tex2Dlod(g_mips, float4(uv, 0, g_lod + step(0.49, uv.x)));\n"
     "    float4 cube = texCUBElod(g_cubeMips, float4(1, uv.y - 0.5, uv.x - 0.5, g_lod + 1 - step(0.49, uv.y)));\n"
     "    return float4(flat.rg, cube.b, 1);\n"
     "}\n",
     true},
    {"bias sampling", QUAD_VS,
     // One texel per pixel (level 0) moved two levels down by the bias.
     "sampler2D g_mips; float g_bias;\n"
     "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2Dbias(g_mips, float4(uv.x, uv.y * 0.75, 0, g_bias)); }\n",
     false},
    {"matrix products", QUAD_VS,
     // Each channel multiplies by a matrix another way: the vector on either side of a row-major
     // and of a column-major matrix.
     "float4x4 g_rows; column_major float4x4 g_columns;\n"
     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
     "    float4 v = float4(uv, 1, 1);\n"
     "    return float4(mul(v, g_rows).x, mul(g_columns, v).y, mul(v, g_columns).z, mul(g_rows, v).w);\n"
     "}\n",
     false},
    {"conditional select", QUAD_VS,
     // ?: on comparisons: of scalars choosing vectors, and of vectors choosing per component.
     "float4 g_right; float4 g_left; float g_threshold;\n"
     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
     "    float scale = uv.y <= g_threshold ? 1.0 : 0.5;\n"
     "    float2 q = uv < g_threshold ? float2(0.25, 0.75) : float2(0.75, 0.25);\n"
     "    return float4((uv.x > g_threshold ? g_right : g_left).rg * scale, q);\n"
     "}\n",
     false},
    {"16-tap kernel", QUAD_VS,
     "sampler2D g_tex; float4 g_weights[16];\n"
     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
     "    float sum = 0;\n"
     "    [unroll] for (int i = 0; i < 16; ++i)\n"
     "        sum += tex2D(g_tex, float2((i + 0.5) / 16, 0.5)).r * g_weights[i].x;\n"
     "    clip((uv.x - 0.24).xxxx);\n"
     "    return float4(sum, 0, 0, 1);\n"
     "}\n",
     false},
};

const int SHADER_TABLE_SIZE = sizeof SHADER_TABLE / sizeof SHADER_TABLE[0];

} // namespace d3d_testing
