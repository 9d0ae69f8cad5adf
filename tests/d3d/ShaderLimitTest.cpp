// Every shader of the table fits the limits of the profiles it is compiled for, as counted
// from its bytecode; and the counting itself, on assembled shaders of known cost.
#include "ShaderSlots.h"
#include "ShaderTable.h"

#include "d3d/Shader.h"

#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace d3d_testing;

namespace {

struct AssembledCase {
    const char* name;
    const char* source;
    int arithmeticSlots, textureSlots, temps, constants;
};

// Instructions of one slot and of several (macros, sincos, texldl, if), texture
// instructions, relative constants (whose address token is skipped), matrix sources that
// read several registers, and defined constants.
const AssembledCase ASSEMBLED[] = {
    {"pixel 2.0",
     "ps_2_0\n"
     "dcl t0.xy\n"
     "dcl_2d s0\n"
     "def c5, 1, 0, 0, 0\n"
     "texld r0, t0, s0\n"
     "nrm r1.xyz, r0\n"
     "texkill r1\n"
     "lrp r2, r0, r1, c0\n"
     "mul r3, r1, c5\n"
     "mov oC0, r3\n",
     3 + 2 + 1 + 1, 2, 4, 6},
    {"vertex 2.0",
     "vs_2_0\n"
     "dcl_position v0\n"
     "def c40, 1, 0, 0, 0\n"
     "mova a0.x, v0.x\n"
     "mov r0, c[a0.x + 3]\n"
     "m4x4 oPos, r0, c10\n"
     "add r1, r0, c40\n"
     "mov oT0, r1\n",
     1 + 1 + 4 + 1 + 1, 0, 2, 41},
    {"vertex 3.0",
     "vs_3_0\n"
     "dcl_position v0\n"
     "dcl_position o0\n"
     "dcl_2d s0\n"
     "texldl r0, v0, s0\n"
     "if_gt r0.x, r0.y\n"
     "mov r0, c2\n"
     "endif\n"
     "m3x3 r5.xyz, r0, c7\n"
     "sincos r6.xy, r0.x\n"
     "mov o0, r0\n",
     3 + 1 + 1 + 3 + 8 + 1, 2, 7, 10},
};

TEST(ShaderSlots, CountAssembledShadersByTheProfilesTables) {
    for (const AssembledCase& c : ASSEMBLED) {
        SCOPED_TRACE(c.name);
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(D3DXAssembleShader(c.source, static_cast<UINT>(strlen(c.source)), nullptr, nullptr, 0, &code,
                                     &errors),
                  D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        const ShaderUsage usage = countShaderUsage(code->GetBufferPointer(), code->GetBufferSize());
        code->Release();
        ASSERT_TRUE(usage.valid) << usage.error;
        EXPECT_EQ(usage.arithmeticSlots, c.arithmeticSlots);
        EXPECT_EQ(usage.textureSlots, c.textureSlots);
        EXPECT_EQ(usage.temps, c.temps);
        EXPECT_EQ(usage.constants, c.constants);
    }
}

TEST(ShaderSlots, ReportWhatExceedsAProfile) {
    ShaderUsage usage;
    usage.valid = true;
    usage.pixelShader = true;
    usage.major = 2;
    usage.arithmeticSlots = 65;
    usage.textureSlots = 32;
    usage.temps = 12;
    EXPECT_EQ(profileExcess(usage, 33), "arithmetic slots 65 of 64, constant registers 33 of 32");
    usage.major = 3;
    EXPECT_EQ(profileExcess(usage, 33), "");
    usage.pixelShader = false;
    usage.major = 2;
    usage.arithmeticSlots = 250;
    usage.temps = 13;
    EXPECT_EQ(profileExcess(usage, 0), "instruction slots 282 of 256, temporary registers 13 of 12");
    usage.valid = false;
    usage.error = "no end token";
    EXPECT_EQ(profileExcess(usage, 0), "unreadable bytecode: no end token");
}

// Compiles one program and returns what exceeds its profile, with its counts.
std::string excessOf(const char* text, const char* profile, const char* entryPoint = "main") {
    ID3DXBuffer* code = nullptr;
    ID3DXConstantTable* table = nullptr;
    try {
        d3d::compileShaderText(text, entryPoint, profile, D3DXSHADER_PACKMATRIX_ROWMAJOR, nullptr, nullptr, &code,
                               &table);
    } catch (const core::Exception&) {
        return std::string("does not compile: ") + core::Exception::getMessage();
    }
    const ShaderUsage usage = countShaderUsage(code->GetBufferPointer(), code->GetBufferSize());
    d3d::ConstantTable constants(table, profile[0] == 'p' ? d3d::ConstantTable::PIXEL_SHADER
                                                          : d3d::ConstantTable::VERTEX_SHADER);
    code->Release();
    table->Release();
    const std::string excess = profileExcess(usage, constants.getRegisterCount());
    if (excess.empty()) {
        return "";
    }
    return excess + " (slots " + std::to_string(usage.arithmeticSlots) + " + " +
           std::to_string(usage.textureSlots) + ", temporaries " + std::to_string(usage.temps) + ")";
}

} // namespace

// Wine creates shaders over the limits that Windows refuses, so the draws of the shader
// tests cannot show this.
TEST(ShaderLimits, EveryTableShaderFitsItsProfiles) {
    for (const ShaderSource& source : SHADER_TABLE) {
        for (const char* profile : {"vs_2_0", "vs_3_0"}) {
            EXPECT_EQ(excessOf(source.vertex, profile), "") << source.name << " " << profile;
        }
        for (const char* profile : {"ps_2_0", "ps_3_0"}) {
            if (!source.pixel30 || profile[3] == '3') {
                EXPECT_EQ(excessOf(source.pixel, profile), "") << source.name << " " << profile;
            }
        }
    }
}

namespace {

// The programs of the renderer's shader files, by file and entry point; pixel programs
// that read VPOS exist in the 3.0 profile only.
struct ShaderFileProgram {
    const char* file;
    const char* entryPoint;
    bool vertex;
};

const ShaderFileProgram SHADER_FILE_PROGRAMS[] = {
    {"post.hlsl", "tonemap_vs", true},
    {"post.hlsl", "tonemap_ps", false},
    {"post.hlsl", "fxaa_vs", true},
    {"post.hlsl", "fxaa_ps", false},
    {"post.hlsl", "blur_vs", true},
    {"post.hlsl", "blur_ps", false},
    {"fog.hlsl", "fog_vs", true},
    {"fog.hlsl", "fog_ps", false},
    {"ssao.hlsl", "downscale_depth_vs", true},
    {"ssao.hlsl", "downscale_depth_ps", false},
    {"ssao.hlsl", "ssao_vs", true},
    {"ssao.hlsl", "ssao_ps", false},
    {"ssao.hlsl", "ssao_high_ps", false},
    {"ssao.hlsl", "blur_vs", true},
    {"ssao.hlsl", "blurX_ps", false},
    {"ssao.hlsl", "blurY_ps", false},
};

// Returns a file of the source tree's shader folder, or "" when it cannot be read.
std::string shaderFileText(const char* name) {
    std::ifstream file(std::string(ZORVA_SOURCE_DIR) + "/shaders/d3d9/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(ShaderLimits, EveryProgramOfTheShaderFilesFitsItsProfiles) {
    for (const ShaderFileProgram& program : SHADER_FILE_PROGRAMS) {
        const std::string text = shaderFileText(program.file);
        ASSERT_FALSE(text.empty()) << program.file;
        static const char* const VERTEX_PROFILES[] = {"vs_2_0", "vs_3_0", nullptr};
        static const char* const PIXEL_PROFILES[] = {"ps_3_0", nullptr};
        for (const char* const* profile = program.vertex ? VERTEX_PROFILES : PIXEL_PROFILES; *profile; ++profile) {
            EXPECT_EQ(excessOf(text.c_str(), *profile, program.entryPoint), "")
                << program.file << " " << program.entryPoint << " " << *profile;
        }
    }
}

namespace {

// A pixel program that reads a uniform table of float4s at an index it computes.
std::string uniformTableRead(int count) {
    const std::string n = std::to_string(count);
    return "float4 table[" + n + "];\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return table[(int)(uv.x * " + n +
           ")]; }";
}

// The same read from a static table of literals.
std::string staticTableRead(int count) {
    std::string text = "static const float4 table[" + std::to_string(count) + "] = {";
    for (int i = 0; i < count; ++i) {
        text += (i ? ", " : "") + std::string("float4(") + std::to_string(i) + ", 1, 2, 3)";
    }
    return text + "};\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return table[(int)(uv.x * " +
           std::to_string(count) + ")]; }";
}

// A program that reads one constant at the register given.
std::string constantAt(const char* profile, int reg) {
    const bool pixel = profile[0] == 'p';
    return "float4 c : register(c" + std::to_string(reg) + ");\nfloat4 main() : " + (pixel ? "COLOR" : "POSITION") +
           " { return c; }";
}

// Returns the compiler's message for a program that does not compile, or "".
std::string compileError(const std::string& text, const char* profile) {
    ID3DXBuffer* code = nullptr;
    ID3DXConstantTable* table = nullptr;
    try {
        d3d::compileShaderText(text.c_str(), "main", profile, D3DXSHADER_PACKMATRIX_ROWMAJOR, nullptr, nullptr, &code,
                               &table);
    } catch (const core::Exception&) {
        return core::Exception::getMessage();
    }
    code->Release();
    table->Release();
    return "";
}

} // namespace

// A pixel program reads a table at a computed index through a compare chain that reads
// every element from a float constant register, and compares the index with a literal of
// each element's; the device refuses a shader of more float constants than its profile
// has, and a chain for a large table took minutes to build. Either is refused by the
// compiler, before the chain when the table alone is too big for the profile.
TEST(ShaderLimits, FloatConstantsAreHeldToTheProfileBeforeACompareChainIsBuilt) {
    const struct {
        std::string text;
        const char* profile;
        std::string error;  // what the compiler's message holds after its place, or "" when it compiles
    } cases[] = {
        {uniformTableRead(100), "ps_3_0", ""},
        {uniformTableRead(256), "ps_3_0",
         "memory:2:62: E5040: Uniform \"table\" is indexed by a computed value, which reads its 256 registers, more than "
         "the 224 float constant registers of profile ps_3_0."},
        {uniformTableRead(33), "ps_2_0",
         "memory:2:62: E5040: Uniform \"table\" is indexed by a computed value, which reads its 33 registers, more than "
         "the 32 float constant registers of profile ps_2_0."},
        // The table fits, its literals do not.
        {uniformTableRead(16), "ps_2_0",
         "E5040: The shader needs more float constant registers than the 32 of profile ps_2_0."},
        {staticTableRead(897), "ps_3_0",
         "E5040: An array of 897 elements is indexed by a computed value, which compares the index with each "
         "element's, more comparisons than the 224 float constant registers of profile ps_3_0 hold."},
        {constantAt("ps_3_0", 223), "ps_3_0", ""},
        {constantAt("ps_3_0", 224), "ps_3_0",
         "memory:1:8: E5040: The shader needs more float constant registers than the 224 of profile ps_3_0."},
        {constantAt("ps_2_0", 32), "ps_2_0",
         "memory:1:8: E5040: The shader needs more float constant registers than the 32 of profile ps_2_0."},
        // The vertex profiles index constants with an address register; past 2048 the
        // bytecode has no register number for a constant.
        {"float4 table[300];\nfloat4 main(float4 p : POSITION, float i : TEXCOORD0) : POSITION "
         "{ return p + table[(int)i]; }",
         "vs_3_0", ""},
        {constantAt("vs_3_0", 2047), "vs_3_0", ""},
        {constantAt("vs_2_0", 2048), "vs_2_0",
         "memory:1:8: E5040: The shader needs more float constant registers than the 2048 of profile vs_2_0."},
    };
    for (const auto& c : cases) {
        const std::string error = compileError(c.text, c.profile);
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.profile << " " << c.text.substr(0, 60);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.profile << " " << c.text.substr(0, 60) << "\n"
                                                              << error;
        }
    }
}
