// Shader compilation on a real device: the table of renderer-like shaders compiles for
// the device's profiles and for 2.0, is created, draws the expected pixels and exposes
// its constants by name; compile errors, includes, the constant table and the
// compiled-shader cache with its dates.
#include "D3DTestSupport.h"
#include "ShaderTable.h"

#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/TempDir.h"

#include "d3d/Exception.h"
#include "d3d/Shader.h"
#include "d3d/VertexBuffer.h"
#include "d3d/VertexDeclaration.h"

#include "core/src/FileSystem.h"
#include "core/src/HostFiles.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using d3d::ConstantTable;
using d3d::ShaderConstant;
using d3d::VertexDeclaration;
using testing_support::messageOf;
using testing_support::TempDir;
using namespace d3d_testing;

namespace {

// A vertex and pixel shader compiled from text for two given profiles.
class Program {
public:
    // Compiles both shaders with row-major packing and keeps, for each, the created shader and a
    // wrapper around its constants. Creation is checked with EXPECT, so a refused shader leaves
    // its pointer null and the test goes on. A compile error throws instead, and the callers of
    // runEntry() catch it.
    Program(const ShaderSource& source, const char* vsProfile, const char* psProfile) {
        IDirect3DDevice9* device = d3d::Device::getInstance()->getD3DDevice();
        ID3DXBuffer* code = nullptr;
        ID3DXConstantTable* table = nullptr;
        d3d::compileShaderText(source.vertex, "main", vsProfile, D3DXSHADER_PACKMATRIX_ROWMAJOR, nullptr, nullptr,
                               &code, &table);
        EXPECT_EQ(device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs), D3D_OK);
        // The wrapper has to be built before the D3DX table is released. Afterwards neither the
        // bytecode nor the D3DX table is needed: Direct3D copies the bytecode when it creates the
        // shader.
        vsTable.reset(new ConstantTable(table, ConstantTable::VERTEX_SHADER));
        code->Release();
        table->Release();
        d3d::compileShaderText(source.pixel, "main", psProfile, D3DXSHADER_PACKMATRIX_ROWMAJOR, nullptr, nullptr,
                               &code, &table);
        EXPECT_EQ(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps), D3D_OK);
        psTable.reset(new ConstantTable(table, ConstantTable::PIXEL_SHADER));
        code->Release();
        table->Release();
    }
    // Either pointer is null when its creation failed, since the constructor carries on after
    // that.
    ~Program() {
        if (vs) {
            vs->Release();
        }
        if (ps) {
            ps->Release();
        }
    }
    // Returns the constant of either shader, failing the test when neither has it.
    float* constant(const char* name, int type) {
        // The vertex shader's table is searched first, so a name that both shaders declare gives
        // the vertex shader's constant. The pointer returned leads into that table's register
        // values; what a test writes there goes to the device when draw() commits the tables.
        for (ConstantTable* table : {vsTable.get(), psTable.get()}) {
            if (ShaderConstant* c = table->findConstant(name)) {
                EXPECT_EQ(c->type, type) << name;
                return c->data;
            }
        }
        ADD_FAILURE() << "no constant " << name;
        // A place to write after a failed lookup, so that callers need no null check. It holds
        // 1024 floats; the largest write through such a pointer is the palette, 48 bones of 12
        // floats, which is 576. It is static because the pointer outlives the call.
        static float sink[4 * 256];
        return sink;
    }
    // Returns the constant itself rather than its values, or null when neither shader has it.
    // Samplers need this form because they have no values, and matrices because setMatrix() is a
    // method of the constant.
    ShaderConstant* find(const char* name) {
        ShaderConstant* c = vsTable->findConstant(name);
        return c ? c : psTable->findConstant(name);
    }

    // Both shaders are owned references, released by the destructor.
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    std::unique_ptr<ConstantTable> vsTable;
    std::unique_ptr<ConstantTable> psTable;
};

void setMat(ShaderConstant* c, const core::Mat4& m) {
    // A fatal assertion returns from this helper alone, so after a missing matrix runEntry() still
    // goes on to draw and compare.
    ASSERT_NE(c, nullptr);
    c->setMatrix(m);
}

// Holds the geometry and targets that the table's shaders share. The same declaration and three
// streams serve each entry, and shaders that draw the plain quad simply leave the bone indices and
// weights unread.
class ShaderTableTest : public DeviceTest {
public:
    void SetUp() override {
        DeviceTest::SetUp();
        declaration.reset(new VertexDeclaration());
        // Each element has a stream of its own, so the strides that draw() passes are the element
        // sizes: 8 bytes for two floats, 4 for four bytes, 8 for two floats. Changing a type here
        // means changing the stride there.
        declaration->addElement(0, VertexDeclaration::TYPE_FLOAT2, VertexDeclaration::USAGE_POSITION);
        declaration->addElement(1, VertexDeclaration::TYPE_UBYTE4, VertexDeclaration::USAGE_BLENDINDICES);
        declaration->addElement(2, VertexDeclaration::TYPE_FLOAT2, VertexDeclaration::USAGE_BLENDWEIGHT);
        declaration->create();
        quad.reset(new d3d::VertexBuffer(32, 0));
        // The corners in clip space, in order around the quad from the top left, as the triangle
        // fan in draw() needs them. Four corners of two floats fill the 32 bytes of the buffer.
        const float corners[8] = {-1, 1, 1, 1, 1, -1, -1, -1};
        memcpy(quad->lock(0), corners, sizeof corners);
        quad->unlock();
        // Every vertex takes half of the last bone but two and half of bone 7.
        bones.reset(new d3d::VertexBuffer(16, 0));
        // With 48 bones this is bone 45, whose rows are registers 135 to 137 of 144. It lies near
        // the end to exercise high indices, yet leaves bones on both sides for the neighbour check
        // in runEntry(). The index is stored in one byte, so the palette cannot grow past 258
        // bones without changing the vertex format.
        const uint8_t b = PALETTE_BONES - 3;
        const uint8_t indices[16] = {b, 7, 0, 0, b, 7, 0, 0, b, 7, 0, 0, b, 7, 0, 0};
        memcpy(bones->lock(0), indices, sizeof indices);
        bones->unlock();
        weights.reset(new d3d::VertexBuffer(32, 0));
        // The two weights of a vertex add up to 1, so the skinned position is the average of what
        // the two bones give.
        const float halves[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        memcpy(weights->lock(0), halves, sizeof halves);
        weights->unlock();
        for (auto& t : targets) {
            // Render targets must live in the default pool. Both are made for every test, though a
            // single table entry draws to the second.
            t.reset(new d3d::Texture2D(WIDTH, HEIGHT, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
        }
    }
    // The resources belong to the device, so they are freed before the base class tears its part
    // down.
    void TearDown() override {
        for (auto& t : targets) {
            t.reset();
        }
        declaration.reset();
        quad.reset();
        bones.reset();
        weights.reset();
        DeviceTest::TearDown();
    }
    // Draws the quad with the program's shaders into the first targetCount targets, 1 or 2. The
    // constants must have been written and the textures bound before the call, because the tables
    // are committed here.
    void draw(Program& program, int targetCount) {
        for (int i = 0; i < 2; ++i) {
            if (i < targetCount) {
                device->setTextureRenderTarget(i, targets[i].get(), 0);
            } else if (i > 0) {
                // Slot 1 is emptied when it is not wanted. Slot 0 is never given null, which
                // Direct3D 9 does not allow.
                device->setRenderTarget(i, nullptr);
            }
        }
        // The viewport comes before the clear because Direct3D clears no further than the
        // viewport. The clear colour has zero alpha, so pixels that the shader does not write can
        // be told from opaque black.
        device->setViewport(0, 0, WIDTH, HEIGHT);
        device->clear(engine::Color(0, 0, 0, 0), 1);
        // Depth testing and culling are off so that neither the quad's depth nor its winding can
        // hide pixels.
        device->setRenderState(D3DRS_ZENABLE, FALSE);
        device->setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->beginScene();
        device->setVertexDeclaration(declaration.get());
        device->setStreamSource(0, quad.get(), 0, 8);
        device->setStreamSource(1, bones.get(), 0, 4);
        device->setStreamSource(2, weights.get(), 0, 8);
        d3dDevice()->SetVertexShader(program.vs);
        d3dDevice()->SetPixelShader(program.ps);
        // Committing comes last before the draw, so it carries the values the test wrote through
        // Program::constant() and setMat() to the shaders just set.
        program.vsTable->commit();
        program.psTable->commit();
        // Two triangles of a fan use the four corners: 0, 1, 2 and 0, 2, 3.
        device->drawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        device->endScene();
        // The second target is unbound again, so a later draw with one target does not write to it
        // and the texture is no longer in use when it is read or freed.
        device->setRenderTarget(1, nullptr);
    }

    std::unique_ptr<VertexDeclaration> declaration;
    std::unique_ptr<d3d::VertexBuffer> quad;
    std::unique_ptr<d3d::VertexBuffer> bones;
    std::unique_ptr<d3d::VertexBuffer> weights;
    std::unique_ptr<d3d::Texture2D> targets[2];
};

// Returns the texture coordinate that a full-screen quad gives pixel i: Direct3D 9 puts
// pixel centres on whole screen coordinates, half a pixel off the texel centres.
float center(int i, int size) {
    // For example, with a size of 64 pixel 31 gives 0.484 and pixel 32 gives 0.5. The shaders and
    // tests that split the picture compare with 0.49, which falls between the two, so no pixel
    // lies on the boundary and the halves are exact.
    return float(i) / size;
}

// The colours of the mip levels of mipTexture(): red, green, blue, then white.
const uint32_t MIP_COLORS[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

// Fills every texel of a locked level with one colour.
void fillLevel(const D3DLOCKED_RECT& locked, int width, int height, uint32_t color) {
    for (int y = 0; y < height; ++y) {
        // Rows are found by the pitch, which counts bytes and may be larger than the width times
        // four.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < width; ++x) {
            row[x] = color;
        }
    }
}

// Returns a 64 x 64 texture with its full chain of levels, each of one colour of MIP_COLORS.
std::unique_ptr<d3d::Texture2D> mipTexture() {
    // Seven levels take 64 down to 1. The managed pool lets the levels be locked and filled
    // directly.
    std::unique_ptr<d3d::Texture2D> texture(new d3d::Texture2D(64, 64, 7, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED));
    for (int level = 0; level < 7; ++level) {
        // Levels 3 to 6 are all white, so sampling anywhere below level 2 shows up as a colour
        // that no test expects.
        fillLevel(texture->lockRect(level), 64 >> level, 64 >> level, MIP_COLORS[level < 3 ? level : 3]);
        texture->unlockRect(level);
    }
    return texture;
}

// Binds a texture to a sampler with point filtering between and within levels.
void bindPoint(d3d::Device& device, const ShaderConstant* sampler, d3d::BaseTexture* texture) {
    // A sampler's register index is the number of its texture stage, so it serves both the texture
    // and the sampler states. Point filtering between levels picks one whole level, and since a
    // level has one colour, the pixel tells exactly which level was read. The callers unbind the
    // texture after drawing because they own it.
    EXPECT_EQ(sampler->type, ShaderConstant::TYPE_SAMPLER);
    device.setTexture(sampler->registerIndex, texture);
    for (D3DSAMPLERSTATETYPE state : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER}) {
        device.setSamplerState(sampler->registerIndex, state, D3DTEXF_POINT);
    }
}

void rgba(uint8_t out[4], float r, float g, float b, float a) {
    out[0] = unorm(r);
    out[1] = unorm(g);
    out[2] = unorm(b);
    out[3] = unorm(a);
}

// Runs one table entry at the given profiles and checks what it draws.
void runEntry(ShaderTableTest& test, const ShaderSource& source, const char* vsProfile, const char* psProfile) {
    SCOPED_TRACE(std::string(source.name) + " " + vsProfile + "/" + psProfile);
    Program program(source, vsProfile, psProfile);
    const std::string name = source.name;
    // The first word of the name and both profiles, such as "cube-vs_3_0-ps_3_0". A name without a
    // space is taken whole, because substr() accepts npos as a length. The first words in the
    // table differ, which keeps the labels of one profile pair apart.
    const std::string label = name.substr(0, name.find(' ')) + "-" + vsProfile + "-" + psProfile;
    // The branches are chosen by the entry's name: each fills the constants that shader declares,
    // draws, and compares the target with the same calculation done in C++.
    if (strcmp(source.name, "skinning") == 0) {
        float* palette = program.constant("g_skinningMatrices", ShaderConstant::TYPE_FLOAT4);
        ShaderConstant* c = program.find("g_skinningMatrices");
        // Guards the loop below, which writes 12 floats for each bone straight into the register
        // values: 48 bones need 144 registers.
        ASSERT_EQ(c->registerCount, PALETTE_BONES * 3);
        for (int b = 0; b < PALETTE_BONES; ++b) {
            // The vertices' two bones squeeze the quad into the half width and move it a quarter
            // of the screen left and right of the left half: together they cover the left half.
            // Their neighbours squeeze it into the right half; other bones leave it whole.
            const int used = PALETTE_BONES - 3;
            // Bones 44, 46, 6 and 8 send the quad to the right half, so an index that is off by
            // one bone in either direction paints pixels where none are expected.
            const bool neighbour = b == used - 1 || b == used + 1 || b == 6 || b == 8;
            const float sx = b == used || b == 7 || neighbour ? 0.5f : 1.0f;
            const float tx = b == used ? -0.25f : (b == 7 ? -0.75f : (neighbour ? 0.5f : 0.0f));
            // Three rows of four, with the translation in the last column. Bone 45 turns x into
            // 0.5x - 0.25 and bone 7 into 0.5x - 0.75; their average is 0.5x - 0.5, which takes
            // -1..1 to -1..0, the left half. A neighbour gives 0.5x + 0.5, which is 0..1.
            const float rows[12] = {sx, 0, 0, tx, 0, 1, 0, 0, 0, 0, 1, 0};
            memcpy(palette + 12 * b, rows, sizeof rows);
        }
        // The default matrix leaves the skinned positions as they are, so the bones alone decide
        // where the quad lands.
        setMat(program.find("g_viewProjMatrix"), core::Mat4());
        memcpy(program.constant("g_color", ShaderConstant::TYPE_FLOAT4), (const float[4]){0, 1, 0, 1}, 16);
        test.draw(program, 1);
        // The right half must keep the clear colour, with its zero alpha, since the quad does not
        // reach it.
        expectImage(readTarget(*test.targets[0]),
                    [](int x, int, uint8_t o[4]) { rgba(o, 0, x < WIDTH / 2 ? 1 : 0, 0, x < WIDTH / 2 ? 1 : 0); }, 0,
                    label);
    } else if (strcmp(source.name, "render targets") == 0) {
        memcpy(program.constant("g_color0", ShaderConstant::TYPE_FLOAT4), (const float[4]){1, 1, 1, 1}, 16);
        memcpy(program.constant("g_color1", ShaderConstant::TYPE_FLOAT4), (const float[4]){0, 0.25f, 0.5f, 1}, 16);
        test.draw(program, 2);
        expectImage(readTarget(*test.targets[0]),
                    [](int x, int, uint8_t o[4]) {
                        const float u = center(x, WIDTH);
                        rgba(o, u, u, u, u);
                    },
                    2, label + "-0");
        expectImage(readTarget(*test.targets[1]),
                    [](int, int y, uint8_t o[4]) {
                        const float v = center(y, HEIGHT);
                        // Blue passes 1 in the lower half of the picture, where the shader's
                        // saturate holds it at 1.
                        rgba(o, v, 0.25f + v, 0.5f + v, 1);
                    },
                    2, label + "-1");
    } else if (strcmp(source.name, "vpos") == 0) {
        float* inv = program.constant("g_invScreenSize", ShaderConstant::TYPE_FLOAT2);
        inv[0] = 1.0f / WIDTH;
        inv[1] = 1.0f / HEIGHT;
        test.draw(program, 1);
        expectImage(readTarget(*test.targets[0]),
                    [](int x, int y, uint8_t o[4]) {
                        // VPOS gives whole pixel numbers, unlike the texture coordinates of the
                        // other entries. The blue channel repeats every four pixels: at x = 5 the
                        // shader computes frac(1.25) = 0.25, and here 5 % 4 = 1 gives 0.25 as
                        // well. An offset of half a pixel would change it.
                        rgba(o, float(x) / WIDTH, float(y) / HEIGHT, (x % 4) * 0.25f, 1);
                    },
                    2, label);
    } else if (strcmp(source.name, "position reconstruction") == 0) {
        // The four vectors are rows, and setMatrix() writes columns, so the shader's mul(matrix,
        // vector) gives the same result as a row vector times this matrix. The last two rows mix
        // depth into w, which makes the shader's divide by w matter.
        const core::Mat4 m(core::Vec4(1.2f, 0, 0, 0), core::Vec4(0, 0.9f, 0, 0), core::Vec4(0, 0, 0, 0.5f),
                           core::Vec4(0, 0, 1, 0.25f));
        setMat(program.find("g_invProjectionMatrix"), m);
        program.constant("g_depth", ShaderConstant::TYPE_FLOAT)[0] = 0.5f;
        test.draw(program, 1);
        expectImage(readTarget(*test.targets[0]),
                    [&](int x, int y, uint8_t o[4]) {
                        const float nx = center(x, WIDTH) * 2 - 1, ny = 1 - center(y, HEIGHT) * 2;
                        // The engine's row vector times its matrix.
                        const float w = 0.5f * 0.5f + 0.25f;
                        // With a depth of 0.5, w is 0.5 * 0.5 + 0.25 = 0.5 and z is 1, so the
                        // view-space depth is 2 and blue is 0.2. Red comes to 1.2 times |nx| and
                        // green to 0.9 times |ny|.
                        rgba(o, std::fabs(1.2f * nx / w) * 0.5f, std::fabs(0.9f * ny / w) * 0.5f, 1.0f / w * 0.1f, 1);
                    },
                    2, label);
    } else if (strcmp(source.name, "cube shadow") == 0) {
        d3d::TextureCube cube(4, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
        for (int face = 0; face < 6; ++face) {
            D3DLOCKED_RECT locked = cube.lockRect(face, 0);
            for (int y = 0; y < 4; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (int x = 0; x < 4; ++x) {
                    // Red stands for the stored depth: 0x40 is about 0.25 on the +X face and 0xC0
                    // about 0.75 on the others. Against the depth of 0.5 below, +X is in shadow
                    // and -X is lit.
                    row[x] = face == D3DCUBEMAP_FACE_POSITIVE_X ? 0xFF400000u : 0xFFC00000u;
                }
            }
            cube.unlockRect(face, 0);
        }
        ShaderConstant* sampler = program.find("g_shadowCubeMap");
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->type, ShaderConstant::TYPE_SAMPLER);
        // A sampler takes no float registers, so it has no values to write.
        EXPECT_EQ(sampler->data, nullptr);
        // No filter is set here because none can change the result: a face has one colour and the
        // directions stay well inside it, with y within half of x.
        test.device->setTexture(sampler->registerIndex, &cube);
        program.constant("g_depth", ShaderConstant::TYPE_FLOAT)[0] = 0.5f;
        test.draw(program, 1);
        // The cube is a local of this branch, so the device must let go of it before the branch
        // ends.
        test.device->setTexture(sampler->registerIndex, nullptr);
        expectImage(readTarget(*test.targets[0]),
                    [](int x, int, uint8_t o[4]) {
                        // The shader looks towards +X where u is below 0.49 and towards -X
                        // elsewhere, so the left half is dark and the right half lit.
                        const float lit = x < WIDTH / 2 ? 0.0f : 1.0f;
                        rgba(o, lit, lit, lit, 1);
                    },
                    0, label);
    } else if (strcmp(source.name, "lod sampling") == 0) {
        std::unique_ptr<d3d::Texture2D> mips = mipTexture();
        // A cube of three levels whose blue channel is 64, 128 and 192.
        d3d::TextureCube cube(4, 3, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
        for (int face = 0; face < 6; ++face) {
            for (int level = 0; level < 3; ++level) {
                fillLevel(cube.lockRect(face, level), 4 >> level, 4 >> level, 0xFF000000u | (64u * (level + 1)));
                cube.unlockRect(face, level);
            }
        }
        ShaderConstant* flat = program.find("g_mips");
        ShaderConstant* cubeSampler = program.find("g_cubeMips");
        ASSERT_NE(flat, nullptr);
        ASSERT_NE(cubeSampler, nullptr);
        bindPoint(*test.device, flat, mips.get());
        bindPoint(*test.device, cubeSampler, &cube);
        // With this base the 2-D texture is read at level 1 on the left and 1 + 1 = 2 on the
        // right. The cube goes the other way: 1 + 1 - 0 = 2 at the top and 1 + 1 - 1 = 1 at the
        // bottom. Opposite directions show a level that was mixed up between the two samplers.
        program.constant("g_lod", ShaderConstant::TYPE_FLOAT)[0] = 1;
        test.draw(program, 1);
        test.device->setTexture(flat->registerIndex, nullptr);
        test.device->setTexture(cubeSampler->registerIndex, nullptr);
        expectImage(readTarget(*test.targets[0]),
                    [](int x, int y, uint8_t o[4]) {
                        const bool right = x >= WIDTH / 2, bottom = y >= HEIGHT / 2;
                        o[0] = 0;
                        o[1] = right ? 0 : 255;    // level 2 (blue) or 1 (green) of the 2-D texture
                        o[2] = bottom ? 128 : 192;  // level 1 or 2 of the cube
                        o[3] = 255;
                    },
                    0, label);
    } else if (strcmp(source.name, "bias sampling") == 0) {
        std::unique_ptr<d3d::Texture2D> mips = mipTexture();
        ShaderConstant* sampler = program.find("g_mips");
        ASSERT_NE(sampler, nullptr);
        bindPoint(*test.device, sampler, mips.get());
        program.constant("g_bias", ShaderConstant::TYPE_FLOAT)[0] = 2;
        test.draw(program, 1);
        test.device->setTexture(sampler->registerIndex, nullptr);
        // A bias of 2 from level 0 reads level 2, which is blue. A bias that was ignored would
        // show red, one level too few green, and one too many white.
        expectImage(readTarget(*test.targets[0]), uniform(0, 0, 255, 255), 0, label);
    } else if (strcmp(source.name, "matrix products") == 0) {
        // The registers as the shader reads them: rows of g_rows, columns of g_columns.
        const float rows[16] = {0.5f, 0.1f, 0, 0.2f, 0.25f, 0, 0.1f, 0.1f, 0.1f, 0.3f, 0.2f, 0.05f, 0.05f, 0.2f, 0.4f, 0.3f};
        const float columns[16] = {0.2f, 0.4f, 0.1f, 0, 0.1f, 0.3f, 0.2f, 0.1f, 0.3f, 0.1f, 0.2f, 0.1f, 0, 0.1f, 0.3f, 0.2f};
        // The values are copied straight into the registers instead of through setMatrix(), so
        // that the test fixes how the shader reads them and no transposing gets in between.
        memcpy(program.constant("g_rows", ShaderConstant::TYPE_FLOAT4X4), rows, sizeof rows);
        memcpy(program.constant("g_columns", ShaderConstant::TYPE_FLOAT4X4), columns, sizeof columns);
        test.draw(program, 1);
        expectImage(readTarget(*test.targets[0]),
                    [&](int x, int y, uint8_t o[4]) {
                        const float v[4] = {center(x, WIDTH), center(y, HEIGHT), 1, 1};
                        float sums[4] = {};
                        // At the top left pixel v is (0, 0, 1, 1), which gives red 0.1 + 0.05 =
                        // 0.15, green 0.1 + 0.1 = 0.2, blue 0.2 + 0.1 = 0.3 and alpha 0.4 + 0.3 =
                        // 0.7. Taking row 0 of g_rows for red instead of column 0 would give 0.2.
                        // The sums stay below 1 over the whole picture, so clamping cannot hide a
                        // wrong product.
                        for (int k = 0; k < 4; ++k) {
                            sums[0] += v[k] * rows[4 * k];         // mul(v, rows).x: column 0
                            sums[1] += columns[4 * k + 1] * v[k];  // mul(columns, v).y: row 1
                            sums[2] += v[k] * columns[8 + k];      // mul(v, columns).z: column 2
                            sums[3] += rows[12 + k] * v[k];        // mul(rows, v).w: row 3
                        }
                        rgba(o, sums[0], sums[1], sums[2], sums[3]);
                    },
                    2, label);
    } else if (strcmp(source.name, "conditional select") == 0) {
        memcpy(program.constant("g_right", ShaderConstant::TYPE_FLOAT4), (const float[4]){1, 0, 0, 1}, 16);
        memcpy(program.constant("g_left", ShaderConstant::TYPE_FLOAT4), (const float[4]){0, 1, 0, 1}, 16);
        program.constant("g_threshold", ShaderConstant::TYPE_FLOAT)[0] = 0.49f;
        test.draw(program, 1);
        expectImage(readTarget(*test.targets[0]),
                    [](int x, int y, uint8_t o[4]) {
                        const bool right = x >= WIDTH / 2, bottom = y >= HEIGHT / 2;
                        const float scale = bottom ? 0.5f : 1.0f;
                        // The scale applies to red and green alone; blue and alpha come from the
                        // comparison per component, blue from u and alpha from v. The bottom right
                        // pixel, for example, is (0.5, 0, 0.75, 0.25).
                        rgba(o, right ? scale : 0, right ? 0 : scale, right ? 0.75f : 0.25f, bottom ? 0.25f : 0.75f);
                    },
                    1, label);
    } else if (strcmp(source.name, "16-tap kernel") == 0) {
        d3d::Texture2D taps(16, 1, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
        D3DLOCKED_RECT locked = taps.lockRect(0);
        float* weights = program.constant("g_weights", ShaderConstant::TYPE_FLOAT4);
        float sum = 0;
        for (int i = 0; i < 16; ++i) {
            // Tap i holds 16 * i in red, from 0 to 240. The shader samples at (i + 0.5) / 16, the
            // centre of texel i, so point filtering reads exactly that value.
            static_cast<uint32_t*>(locked.pBits)[i] = 0xFF000000u | (uint32_t(16 * i) << 16);
            // Each weight is a register of four floats of which the shader reads x, hence the step
            // of four. Even taps weigh half as much as odd ones, so taking a neighbour's weight
            // changes the sum. The total is (0.5 * 56 + 64) / 255 = 92 / 255.
            weights[4 * i] = (i % 2 ? 1.0f : 0.5f) / 16;
            sum += (16 * i) / 255.0f * weights[4 * i];
        }
        taps.unlockRect(0);
        ShaderConstant* sampler = program.find("g_tex");
        ASSERT_NE(sampler, nullptr);
        test.device->setTexture(sampler->registerIndex, &taps);
        test.device->setSamplerState(sampler->registerIndex, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        test.device->setSamplerState(sampler->registerIndex, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        test.draw(program, 1);
        test.device->setTexture(sampler->registerIndex, nullptr);
        expectImage(readTarget(*test.targets[0]),
                    [&](int x, int, uint8_t o[4]) {
                        // The shader clips where u is below 0.24. With a width of 64, pixel 15
                        // gives 0.234 and is dropped, and pixel 16 gives 0.25 and stays. Dropped
                        // pixels keep the clear colour.
                        if (x < WIDTH / 4) {
                            rgba(o, 0, 0, 0, 0);  // clipped
                        } else {
                            rgba(o, sum, 0, 0, 1);
                        }
                    },
                    2, label);
    } else {
        // An entry added to the table needs a branch above, or its test fails here instead of
        // passing unchecked.
        ADD_FAILURE() << "no check for " << source.name;
    }
}

} // namespace

// Skinning indexes its palette by vertex data: the vertex profiles read the bones' registers
// at an index in the address register.
TEST_F(ShaderTableTest, SkinningWithABonePaletteDraws) {
    for (const char* profile : {"vs_3_0", "vs_2_0"}) {
        try {
            // The skinning entry is found by its position, so it must stay first in the table; the
            // two tests below leave out the same position.
            runEntry(*this, SHADER_TABLE[0], profile, "ps_2_0");
        } catch (const core::Exception&) {
            ADD_FAILURE() << core::Exception::getMessage();
        }
    }
}

TEST_F(ShaderTableTest, EveryShaderDrawsItsPixelsAtTheDevicesProfiles) {
    const char* vsProfile = D3DXGetVertexShaderProfile(d3dDevice());
    const char* psProfile = D3DXGetPixelShaderProfile(d3dDevice());
    // The 3.0 profiles are required because some entries, such as the one that reads VPOS, do not
    // compile for 2.0.
    ASSERT_STREQ(vsProfile, "vs_3_0");
    ASSERT_STREQ(psProfile, "ps_3_0");
    for (const ShaderSource& source : SHADER_TABLE) {
        // This compares addresses, which works because the loop variable is a reference into the
        // table; a copy would never match.
        if (&source == &SHADER_TABLE[0]) {
            continue;  // skinning: see SkinningWithABonePaletteDraws
        }
        try {
            // Exceptions are caught for each entry separately, so one shader that fails to compile
            // does not keep the rest from being drawn.
            runEntry(*this, source, vsProfile, psProfile);
        } catch (const core::Exception&) {
            ADD_FAILURE() << source.name << ": " << core::Exception::getMessage();
        }
    }
}

TEST_F(ShaderTableTest, The20VariantsDrawTheSamePixels) {
    for (const ShaderSource& source : SHADER_TABLE) {
        // Entries that need the 3.0 pixel profile are left out, and so is skinning, which its own
        // test already draws with vs_2_0.
        if (!source.pixel30 && &source != &SHADER_TABLE[0]) {
            try {
                runEntry(*this, source, "vs_2_0", "ps_2_0");
            } catch (const core::Exception&) {
                ADD_FAILURE() << source.name << ": " << core::Exception::getMessage();
            }
        }
    }
}

TEST_F(DeviceTest, ACompileErrorThrowsTheCompilersMessageVerbatim) {
    // A preprocessor error echoes its text; percent signs must come through as they are.
    const std::string message = messageOf([] {
        // The fourth argument tells text (false) from a file name (true), here and in the tests
        // below.
        d3d::VertexShader shader("#error bad %s%n shader\nfloat4 main() : POSITION { return 0; }", "main", nullptr,
                                 false, nullptr);
    });
    // If the message were used as a format string on its way, "%s" and "%n" would be replaced or
    // read arguments that do not exist.
    EXPECT_NE(message.find("bad %s%n shader"), std::string::npos) << message;
    const std::string undefined = messageOf([] {
        d3d::PixelShader shader("float4 main() : COLOR {\n return undefinedThing; }", "main", nullptr, false, nullptr);
    });
    // Shader text has no file name, so its errors are reported under "memory". The undefined name
    // stands on the second line of the text.
    EXPECT_NE(undefined.find("memory:2:"), std::string::npos) << undefined;
    EXPECT_NE(undefined.find("undefinedThing"), std::string::npos) << undefined;
}

// A table too big for the profile's float constants, read at a computed index, took the
// compiler minutes before the device refused the shader; now the compile refuses it at
// once, naming the file and the place.
TEST_F(DeviceTest, AShaderFileOverItsProfilesConstantsIsRefusedByItsName) {
    TempDir dir;
    // The table's 4096 registers are far beyond the 224 of ps_3_0, and because the index is
    // computed from a coordinate the compiler cannot drop the unused part.
    dir.write("big.fx", "float4 table[4096];\n"
                        "float4 main_ps(float2 uv : TEXCOORD0) : COLOR { return table[(int)(uv.x * 4096)]; }\n");
    const std::string source = dir / "big.fx";
    const std::string message =
        messageOf([&] { d3d::PixelShader shader(source.c_str(), "main_ps", nullptr, true, nullptr); });
    // Searching backwards from position 0 can match at the start alone, so this checks that the
    // message begins with the full path and the line.
    EXPECT_EQ(message.rfind(source + ":2:", 0), 0u) << message;
    EXPECT_NE(message.find("E5040: Uniform \"table\" is indexed by a computed value"), std::string::npos) << message;
    // A refused compile must leave no cache file, which a later run could take for a good one.
    EXPECT_FALSE(core::fileExists((dir / "big_main_ps.d3d9_shader").c_str()));
}

TEST_F(DeviceTest, ConstantsAreTypedAndOnlyFloatRegistersSizeTheFile) {
    d3d::PixelShader shader(
        "float3x4 g_frame; bool g_flag; float g_scalar; float2 g_pair; float3x3 g_normalMatrix;\n"
        "float4 main() : COLOR {\n"
        "    float4 c = float4(mul(g_normalMatrix, mul(g_frame, float4(1, 2, 3, 4))), g_scalar) + g_pair.xyxy;\n"
        "    return g_flag ? c : -c;\n"
        "}\n",
        "main", nullptr, false, nullptr);
    ConstantTable* table = shader.getConstantTable();
    struct Case {
        const char* name;
        int type;
        int registers;
    };
    // With row-major packing a matrix takes one register per row, so both the 3x4 and the 3x3
    // matrix take three. A scalar or a pair still takes a whole register.
    const Case cases[] = {
        {"g_frame", ShaderConstant::TYPE_FLOAT3X4, 3}, {"g_flag", ShaderConstant::TYPE_OTHER, 1},
        {"g_scalar", ShaderConstant::TYPE_FLOAT, 1},   {"g_pair", ShaderConstant::TYPE_FLOAT2, 1},
        {"g_normalMatrix", ShaderConstant::TYPE_FLOAT3X3, 3},
    };
    int expectedRegisters = 0;
    for (const Case& c : cases) {
        ShaderConstant* constant = table->findConstant(c.name);
        ASSERT_NE(constant, nullptr) << c.name;
        EXPECT_EQ(constant->type, c.type) << c.name;
        EXPECT_EQ(constant->registerCount, c.registers) << c.name;
        // Only constants in float registers (the compiler may keep a bool there too) have
        // data in the file, and only they size it.
        if (constant->data) {
            // The size is the end of the highest constant rather than the sum of the counts, so
            // gaps between constants are included.
            expectedRegisters = std::max(expectedRegisters, constant->registerIndex + constant->registerCount);
            // The values lie in one array of four floats per register, and a constant points into
            // it at its own index.
            EXPECT_EQ(constant->data, table->getRegisters() + 4 * constant->registerIndex);
        } else {
            EXPECT_EQ(c.type, ShaderConstant::TYPE_OTHER) << c.name;
        }
    }
    EXPECT_EQ(table->getRegisterCount(), expectedRegisters);
    // Names are matched by exact case.
    EXPECT_EQ(table->findConstant("g_Frame"), nullptr);
}

TEST(ShaderConstants, MatricesAreWrittenAsColumnsOfTheEngineMatrix) {
    float registers[4 * 12] = {};
    ShaderConstant c{"g_worldMatrix", ShaderConstant::TYPE_FLOAT4X4, 1, 0, 3, 1, registers};
    const core::Mat4 m(core::Vec4(1, 2, 3, 4), core::Vec4(5, 6, 7, 8), core::Vec4(9, 10, 11, 12),
                       core::Vec4(13, 14, 15, 16));
    c.setMatrix(m);
    // The first register holds the first component of each engine row: 1, 5, 9, 13. The fourth
    // column, 4, 8, 12, 16, is dropped because the constant has three registers.
    const float columns[12] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    EXPECT_EQ(memcmp(registers, columns, sizeof columns), 0);
    EXPECT_EQ(registers[12], 0.0f);  // only the constant's three registers

    core::Mat4x3 bones[2];
    // Bone 0 stays as constructed, the identity, so the array has one plain and one recognisable
    // matrix.
    bones[1] = core::Mat4x3(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    ShaderConstant palette{"g_skinningMatrices", ShaderConstant::TYPE_FLOAT4, -1, 0, 12, 4, registers};
    palette.setMat4x3Array(bones, 2);
    const float bone1[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Unlike setMatrix(), the array is written in the order of the constructor's arguments. A bone
    // takes three registers, or 12 floats, so the second bone starts at float 12.
    EXPECT_EQ(memcmp(registers + 12, bone1, sizeof bone1), 0);
    const float identityColumn0[4] = {1, 0, 0, 0};
    EXPECT_EQ(memcmp(registers, identityColumn0, sizeof identityColumn0), 0);
    EXPECT_EQ(registers[4 * 6], 0.0f);  // registers beyond two matrices are left alone
}

TEST(ShaderMacros, DefinesKeepTheirOrderAndEndWithANullPair) {
    d3d::ShaderMacros macros;
    // Without defines the result is a null pointer, which D3DX takes as no macros, and not a list
    // holding just the end pair.
    EXPECT_EQ(macros.getD3DXMacros(), nullptr);
    macros.addDefine("NORMAL_MAP");
    macros.addDefine("SKINNING");
    const d3d::ShaderMacros copy = macros;
    for (const d3d::ShaderMacros* m : std::initializer_list<const d3d::ShaderMacros*>{&macros, &copy}) {
        const D3DXMACRO* d = m->getD3DXMacros();
        EXPECT_STREQ(d[0].Name, "NORMAL_MAP");
        // A define added without a value is given the value 1.
        EXPECT_STREQ(d[0].Definition, "1");
        EXPECT_STREQ(d[1].Name, "SKINNING");
        // D3DX is given no count and finds the end of the list by this pair.
        EXPECT_EQ(d[2].Name, nullptr);
        EXPECT_EQ(d[2].Definition, nullptr);
    }
    // The copy must have strings of its own. If it shared pointers with the original, they would
    // dangle once the original was gone.
    EXPECT_NE(copy.getD3DXMacros()[0].Name, macros.getD3DXMacros()[0].Name);
}

TEST(ShaderCacheNames, FollowTheSourceTheEntryAndTheDefineOrder) {
    d3d::ShaderMacros normalSkinning, skinningNormal;
    normalSkinning.addDefine("NORMAL_MAP");
    normalSkinning.addDefine("SKINNING");
    skinningNormal.addDefine("SKINNING");
    skinningNormal.addDefine("NORMAL_MAP");
    // The order of the defines is part of the name, so the same two defines added the other way
    // round use a separate cache file. Defines are written in lower case, and the folder of the
    // source is kept.
    EXPECT_STREQ(d3d::shaderCacheName("shaders/d3d9/mesh.hlsl", "main", &normalSkinning).c_str(),
                 "shaders/d3d9/mesh_main_normal_map_skinning.d3d9_shader");
    EXPECT_STREQ(d3d::shaderCacheName("shaders/d3d9/mesh.hlsl", "main", &skinningNormal).c_str(),
                 "shaders/d3d9/mesh_main_skinning_normal_map.d3d9_shader");
    EXPECT_STREQ(d3d::shaderCacheName("post.hlsl", "blur_ps", nullptr).c_str(), "post_blur_ps.d3d9_shader");
}

namespace {

// The tests set file dates from this fixed value, so they do not depend on the clock or on how
// fast they run.
const core::FileTime JAN_2019 = 131907744000000000ull;

// The two shaders differ in the name of their constant, so the name found after a compile tells
// whose bytecode was loaded: the source's or that of a planted cache file.
const char* const SOURCE_A = "float4 g_a; float4 main() : COLOR { return g_a; }";
const char* const SOURCE_B = "float4 g_b; float4 main() : COLOR { return g_b; }";

// Returns the names of a compiled shader's constants, through its constant table.
std::string constantsOf(ID3DXBuffer* code, ID3DXConstantTable* table) {
    // The wrapper is built first and read after both D3DX objects are released, so it must not
    // depend on the caller's reference. The names are joined without a separator, which is clear
    // enough for sources with a single constant.
    ConstantTable constants(table, ConstantTable::PIXEL_SHADER);
    code->Release();
    table->Release();
    std::string names;
    for (const ShaderConstant& c : constants.getConstants()) {
        names += c.name.c_str();
    }
    return names;
}

std::string compileFile(const std::string& name) {
    ID3DXBuffer* code = nullptr;
    ID3DXConstantTable* table = nullptr;
    // Compiling by file name goes through the cache, unlike compiling text. The entry point "main"
    // is what puts "_main" into the cache names used below.
    d3d::compileShaderFile(name.c_str(), "main", "ps_3_0", D3DXSHADER_PACKMATRIX_ROWMAJOR, nullptr, nullptr, &code,
                           &table);
    return constantsOf(code, table);
}

std::string compiledBytes(const char* text) {
    ID3DXBuffer* code = nullptr;
    ID3DXConstantTable* table = nullptr;
    d3d::compileShaderText(text, "main", "ps_3_0", 0, nullptr, nullptr, &code, &table);
    // The size is passed explicitly because bytecode contains zero bytes, at which a plain C
    // string would end.
    std::string bytes(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize());
    code->Release();
    table->Release();
    return bytes;
}

} // namespace

// A cache file is trusted exactly while its date equals the source's: a cache with the
// right date but other contents (shader B) proves that nothing was compiled.
TEST_F(DeviceTest, TheCacheIsUsedWhileItsDateMatchesAndOneTouchRecompilesOnce) {
    TempDir dir;
    dir.write("a.hlsl", SOURCE_A);
    const std::string source = dir / "a.hlsl";
    const std::string cache = dir / "a_main.d3d9_shader";
    ASSERT_TRUE(core::setFileDate(source.c_str(), JAN_2019));
    EXPECT_EQ(compileFile(source), "g_a");
    // The compile gives the new cache file the date of its source, and later runs look for that
    // equality.
    EXPECT_EQ(core::fileDate(cache.c_str()), JAN_2019);

    // Writing the planted shader changes the file's date, so it is set back before the next
    // compile. Getting g_b although the source says g_a shows that the cache was read.
    dir.write("a_main.d3d9_shader", compiledBytes(SOURCE_B));
    ASSERT_TRUE(core::setFileDate(cache.c_str(), JAN_2019));
    EXPECT_EQ(compileFile(source), "g_b");

    ASSERT_TRUE(core::setFileDate(source.c_str(), JAN_2019 + 10000000));
    // The changed source date no longer matches, so the source is compiled again and the planted
    // shader is overwritten. The cache takes over the new date.
    EXPECT_EQ(compileFile(source), "g_a");
    EXPECT_EQ(core::fileDate(cache.c_str()), JAN_2019 + 10000000);
    dir.write("a_main.d3d9_shader", compiledBytes(SOURCE_B));
    ASSERT_TRUE(core::setFileDate(cache.c_str(), JAN_2019 + 10000000));
    EXPECT_EQ(compileFile(source), "g_b");  // exactly one recompile
}

TEST_F(DeviceTest, ASourceAndACacheBothInTheArchiveAreAHit) {
    testing_support::MemoryFileSystem archive;
    archive.add("shaders/d3d9/x.hlsl", SOURCE_A);
    archive.add("shaders/d3d9/x_main.d3d9_shader", compiledBytes(SOURCE_B));
    core::mount(&archive, 0);
    // No date is set on either file here, and still the archived cache is used: the source itself
    // would give g_a.
    EXPECT_EQ(compileFile("shaders/d3d9/x.hlsl"), "g_b");
    core::unmount(&archive);
}

// A source inside the archive has no date; its cache on the host carries a stamp of the
// source's bytes instead, so it is reused until the archive brings another source.
TEST_F(DeviceTest, AnArchiveSourceReusesItsHostCacheUntilTheSourceChanges) {
    TempDir dir;
    // The source is added to the archive under a path in the temporary folder but is not written
    // to disk. The folder exists on the host, so the cache file can be created there.
    const std::string source = dir / "y.hlsl";
    const std::string cache = dir / "y_main.d3d9_shader";
    testing_support::MemoryFileSystem archive;
    archive.add(source, SOURCE_A);
    core::mount(&archive, 0);
    EXPECT_EQ(compileFile(source), "g_a");
    ASSERT_TRUE(core::fileExists(cache.c_str()));
    const core::FileTime stamp = core::fileDate(cache.c_str());
    EXPECT_NE(stamp, 0u);

    dir.write("y_main.d3d9_shader", compiledBytes(SOURCE_B));
    // The planted shader gets the stamp of the real cache; without it the two would not match and
    // the source would be compiled again.
    ASSERT_TRUE(core::setFileDate(cache.c_str(), stamp));
    EXPECT_EQ(compileFile(source), "g_b");  // reused

    // The new source differs by a comment alone, yet its bytes give another stamp. Its constant is
    // still g_a, so that name instead of the planted g_b proves the compile.
    archive.add(source, std::string(SOURCE_A) + "\n// a new version\n");
    EXPECT_EQ(compileFile(source), "g_a");  // recompiled
    EXPECT_NE(core::fileDate(cache.c_str()), stamp);
    core::unmount(&archive);
}

TEST_F(DeviceTest, ACacheThatCannotBeWrittenDoesNotFailTheCompile) {
    // The cache of an archive source in a folder the host lacks cannot be created.
    testing_support::MemoryFileSystem archive;
    archive.add("no-such-folder/z.hlsl", SOURCE_A);
    core::mount(&archive, 0);
    // The shader is returned as usual although its cache could not be stored; the next compile
    // would simply start again from the source.
    EXPECT_EQ(compileFile("no-such-folder/z.hlsl"), "g_a");
    EXPECT_FALSE(core::fileExists("no-such-folder/z_main.d3d9_shader"));
    core::unmount(&archive);
}

TEST_F(DeviceTest, TextCompilesWriteNoFile) {
    testing_support::MemoryFileSystem sink(true);
    core::mount(&sink, 0);
    d3d::PixelShader shader(SOURCE_A, "main", nullptr, false, nullptr);
    // Looks for a cache under "memory", the name that text has in error messages, and under an
    // empty name.
    EXPECT_EQ(sink.contents("memory_main.d3d9_shader"), nullptr);
    EXPECT_EQ(sink.contents("_main.d3d9_shader"), nullptr);
    core::unmount(&sink);
    EXPECT_NE(shader.getConstantTable()->findConstant("g_a"), nullptr);
}

TEST_F(DeviceTest, IncludesResolveAgainstTheFolderThenTheShaderFolder) {
    testing_support::MemoryFileSystem files;
    files.add("fx/common.hlsl", "float4 g_fromFolder;\n#include \"deep.hlsl\"\n");
    files.add("fx/deep.hlsl", "float4 g_deepInFolder;\n");
    files.add("shaders/d3d9/shared.hlsl", "float4 g_fromShaders;\n");
    core::mount(&files, 0);
    // "fx" is the folder searched first. The file common.hlsl and the deep.hlsl it includes are
    // found there, while shared.hlsl exists in shaders/d3d9 alone and so needs the second place.
    // The shader uses all three constants because the compiler drops unused ones, and a dropped
    // constant would look like a missing include.
    d3d::PixelShader shader(
        "#include \"common.hlsl\"\n#include \"shared.hlsl\"\n"
        "float4 main() : COLOR { return g_fromFolder + g_deepInFolder + g_fromShaders; }",
        "main", nullptr, false, "fx");
    for (const char* name : {"g_fromFolder", "g_deepInFolder", "g_fromShaders"}) {
        EXPECT_NE(shader.getConstantTable()->findConstant(name), nullptr) << name;
    }
    // A file found in neither place is reported under the last path tried, the one in the shader
    // folder.
    EXPECT_EQ(messageOf([] {
                  d3d::PixelShader missing("#include \"nowhere.hlsl\"\nfloat4 main() : COLOR { return 0; }", "main",
                                           nullptr, false, "fx");
              }),
              "File not found: shaders/d3d9/nowhere.hlsl");
    core::unmount(&files);
}

TEST_F(DeviceTest, IncludesNestedDeeperThanTheLimitAreRefusedByName) {
    const int limit = IncludeHandler::MAX_DEPTH;
    testing_support::MemoryFileSystem files;
    // The include stands before the declaration and has no guard, so nothing but the depth limit
    // ends the recursion.
    files.add("fx/inc.hlsl", "#include \"inc.hlsl\"\nfloat4 g_self;\n");
    files.add("fx/ping.hlsl", "#include \"pong.hlsl\"\n");
    files.add("fx/pong.hlsl", "#include \"ping.hlsl\"\nfloat4 g_pong;\n");
    // Refused at the limit alone, a file that includes itself twice would be opened
    // 2 to the limit's power times.
    files.add("fx/twice.hlsl", "#include \"twice.hlsl\"\n#include \"twice.hlsl\"\n");
    // A chain of files, each including the next, as deep as the limit; one more file in
    // front makes it one deeper.
    for (int i = 1; i <= limit; ++i) {
        // File i includes file i + 1, and the last one declares g_last, which is visible to the
        // shader only if the whole chain was read.
        files.add("fx/chain" + std::to_string(i) + ".hlsl",
                  i < limit ? "#include \"chain" + std::to_string(i + 1) + ".hlsl\"\n" : "float4 g_last;\n");
    }
    // With this file in front, chain1 is at depth 2 and the last file of the chain is one past the
    // limit, so the last file is the one the error names.
    files.add("fx/deeper.hlsl", "#include \"chain1.hlsl\"\n");
    core::mount(&files, 0);
    const std::string tooDeep = "Includes nested deeper than " + std::to_string(limit) + " files at fx/";
    const std::string body = "\nfloat4 main() : COLOR { return 0; }";
    struct Case {
        // Either shader text or a file name, as fromFile says.
        std::string source;
        bool fromFile;
        std::string message;
    };
    const Case cases[] = {
        // A file that includes itself, from text and as a shader file of its own.
        {"#include \"inc.hlsl\"" + body, false, tooDeep + "inc.hlsl"},
        {"fx/inc.hlsl", true, tooDeep + "inc.hlsl"},
        // Two files that include each other: with an even limit, the include past it is ping's.
        {"#include \"ping.hlsl\"" + body, false, tooDeep + "ping.hlsl"},
        {"#include \"twice.hlsl\"" + body, false, tooDeep + "twice.hlsl"},
        {"#include \"deeper.hlsl\"" + body, false, tooDeep + "chain" + std::to_string(limit) + ".hlsl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { d3d::PixelShader shader(c.source.c_str(), "main", nullptr, c.fromFile, "fx"); }),
                  c.message)
            << c.source;
    }
    // As deep as the limit compiles.
    d3d::PixelShader chain("#include \"chain1.hlsl\"\nfloat4 main() : COLOR { return g_last; }", "main", nullptr,
                           false, "fx");
    // Finding the constant of the deepest file shows that the limit itself is still allowed and is
    // not off by one.
    EXPECT_NE(chain.getConstantTable()->findConstant("g_last"), nullptr);
    core::unmount(&files);
}

TEST_F(DeviceTest, ASourceThatNoFileSystemHasEndsTheCompile) {
    // Neither the host nor an archive has the file or a cache for it, so the compile ends with an
    // exception that names the path as it was given.
    EXPECT_EQ(messageOf([] { d3d::VertexShader shader("missing/none.hlsl", "main", nullptr, true, nullptr); }),
              "File not found: missing/none.hlsl");
}
