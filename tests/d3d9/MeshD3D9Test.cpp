// Direct3D 9 renderable meshes and surface shaders on a real device: the vertex layout,
// index formats, bone bytes, buffer reuse, debug normals read back from the vertex
// buffer, the 18 surface variants with their cache names, and a skinned quad drawn.
#include "D3D9Drawing.h"

#include "support/ExceptionMessage.h"
#include "support/TempDir.h"

#include "d3d/IndexBuffer.h"
#include "d3d/Shader.h"
#include "d3d/VertexBuffer.h"
#include "d3d/VertexDeclaration.h"

#include "engine/DebugDraw.h"
#include "engine/Material.h"
#include "engine/d3d9/RendererResourcesD3D9.h"

#include "core/src/FileSystem.h"

#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Returns a mesh of n vertices along x with the given slots filled, one triangle segment.
engine::Mesh* meshWith(int n, bool normals, bool tangents, bool texcoords, int influences) {
    engine::Mesh* mesh = new engine::Mesh(n);
    // One array serves as positions, normals, tangents and bitangents: vertex i gets (i, 0, 1) in
    // each. The normals are therefore not of unit length, which the debug normal test counts on.
    std::vector<float> three(static_cast<size_t>(n) * 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        three[3 * i] = static_cast<float>(i);
        three[3 * i + 2] = 1.0f;
    }
    mesh->setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, three.data());
    if (normals) {
        mesh->setVertexArray(engine::VERTEX_NORMAL, engine::VERTEX_FLOAT, 3, three.data());
    }
    if (tangents) {
        mesh->setVertexArray(engine::VERTEX_TANGENT, engine::VERTEX_FLOAT, 3, three.data());
        mesh->setVertexArray(engine::VERTEX_BITANGENT, engine::VERTEX_FLOAT, 3, three.data());
    }
    if (texcoords) {
        std::vector<float> two(static_cast<size_t>(n) * 2, 0.25f);
        mesh->setVertexArray(engine::VERTEX_TEXCOORD, engine::VERTEX_FLOAT, 2, two.data());
    }
    if (influences > 0) {
        // Every influence names bone 1 with an equal share, so the weights of a vertex add up to
        // 1.
        std::vector<int32_t> bones(static_cast<size_t>(n) * influences, 1);
        std::vector<float> weights(static_cast<size_t>(n) * influences, 1.0f / influences);
        mesh->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, influences, bones.data());
        mesh->setVertexArray(engine::VERTEX_BONE_WEIGHTS, engine::VERTEX_FLOAT, influences, weights.data());
    }
    // The triangle uses vertices 0 to 2 whatever n is, so n must be at least 3.
    const uint32_t indices[3] = {0, 1, 2};
    mesh->setIndices(indices, 3);
    // The count is in primitives, not indices. It stays right when the quad test swaps in four
    // indices and changes the type.
    mesh->addSegment().count = 1;
    mesh->computeBounds();
    return mesh;
}

} // namespace

TEST_F(D3D9RendererTest, MeshesPackThePartsTheyHaveInOneStream) {
    struct Case {
        const char* what;
        bool normals, tangents, texcoords;
        int influences;
        int stride;
        int elements;
        bool tangentFrame, skinned;
    };
    // The strides add up from the parts: 12 bytes each for position, normal, tangent and
    // bitangent, 8 for texture coordinates, and 4 each for bone indices and bone weights. Two
    // influences thus give 12 + 12 + 8 + 4 + 4 = 40, because the bone parts take four bytes even
    // when fewer are used.
    const Case cases[] = {
        {"positions only", false, false, false, 0, 12, 1, false, false},
        {"positions, normals, texture coordinates", true, false, true, 0, 32, 3, false, false},
        {"with a tangent frame", true, true, true, 0, 56, 5, true, false},
        {"skinned, two influences", true, false, true, 2, 40, 5, false, true},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<engine::RenderableMeshD3D9> mesh =
            renderableOf(meshWith(3, c.normals, c.tangents, c.texcoords, c.influences));
        EXPECT_EQ(mesh->getStride(), c.stride) << c.what;
        // The count leaves out the marker that ends a Direct3D declaration: a mesh of positions
        // alone has 1 element.
        EXPECT_EQ(mesh->getDeclaration()->getElementCount(), c.elements) << c.what;
        EXPECT_EQ(mesh->hasTangentFrame(), c.tangentFrame) << c.what;
        EXPECT_EQ(mesh->isSkinned(), c.skinned) << c.what;
        EXPECT_EQ(mesh->getVertexBuffer()->getSize(), 3 * c.stride) << c.what;
        // Has to stop the test on failure, as the next line reads the first segment.
        ASSERT_EQ(mesh->getSegments().size(), 1) << c.what;
        EXPECT_EQ(mesh->getSegments()[0].primitiveType, D3DPT_TRIANGLELIST) << c.what;
    }
}

TEST_F(D3D9RendererTest, MeshIndicesAre32BitFrom65536Vertices) {
    // Both meshes use only indices 0 to 2, so the format follows the vertex count and not the
    // indices present. With 65536 vertices the highest index, 65535, would still fit in 16 bits,
    // but the wide format is expected from there on.
    for (int n : {65535, 65536}) {
        const std::unique_ptr<engine::RenderableMeshD3D9> mesh = renderableOf(meshWith(n, false, false, false, 0));
        EXPECT_EQ(mesh->getIndexBuffer()->is32Bit(), n == 65536) << n;
        EXPECT_EQ(mesh->getVertexCount(), n);
    }
}

TEST_F(D3D9RendererTest, BoneWeightBytesAddUpTo255AndBuffersOfOneSizeAreKept) {
    engine::Mesh mesh(1);
    const float position[3] = {0, 0, 0};
    const int32_t bones[3] = {3, 7, 2};
    const float weights[3] = {0.5f, 0.3f, 0.2f};
    mesh.setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, position);
    mesh.setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 3, bones);
    mesh.setVertexArray(engine::VERTEX_BONE_WEIGHTS, engine::VERTEX_FLOAT, 3, weights);
    engine::RenderableMeshD3D9 renderable;
    // The second argument asks the renderable to keep its source mesh: getSourceData gives a mesh
    // after this call and null after the later one that passes false.
    renderable.init(&mesh, true);
    // 12 bytes of position, 4 of bone indices and 4 of weights. The bytes read below start at 12
    // and end at 20, so a different stride must stop the test here.
    ASSERT_EQ(renderable.getStride(), 20);
    const uint8_t* bytes = static_cast<const uint8_t*>(renderable.getVertexBuffer()->lock(D3DLOCK_READONLY));
    // Copied while the buffer is locked, since the pointer is not valid after unlock.
    const std::vector<int> packed(bytes + 12, bytes + 20);
    renderable.getVertexBuffer()->unlock();
    // The weights times 255 are 127.5, 76.5 and 51. Cut to whole numbers they add up to 254, and
    // the missing step goes to the last influence used, making it 52. The bones keep their order,
    // and the unused fourth slot is 0 in both halves.
    EXPECT_EQ(packed, (std::vector<int>{3, 7, 2, 0, 127, 76, 52, 0}));
    ASSERT_TRUE(renderable.getSourceData());
    EXPECT_EQ(renderable.getSourceData()->getNumVertices(), 1);

    const d3d::VertexBuffer* before = renderable.getVertexBuffer();
    const float moved[3] = {1, 2, 3};
    mesh.setVertexArray(engine::VERTEX_POSITION, engine::VERTEX_FLOAT, 3, moved);
    renderable.init(&mesh, false);
    // The moved vertex needs the same 20 bytes, so init must fill the existing buffer again
    // instead of making another.
    EXPECT_EQ(renderable.getVertexBuffer(), before);
    EXPECT_EQ(renderable.getSourceData(), nullptr);
    // A bone outside the palette cannot be drawn; the renderable stays as it was.
    const int32_t outside[3] = {64, 0, 0};
    mesh.setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 3, outside);
    // messageOf gives back this fixed text when nothing is thrown, so being unequal to it means
    // that init threw. The wording of the error is left open.
    EXPECT_NE(messageOf([&] { renderable.init(&mesh, false); }), "<no exception>");
    EXPECT_EQ(renderable.getVertexBuffer(), before);
}

TEST_F(D3D9RendererTest, QuadSegmentsBecomeTwoTrianglesEach) {
    engine::Mesh* mesh = meshWith(4, false, false, false, 0);
    const uint32_t indices[4] = {0, 1, 2, 3};
    // Replaces the three indices from meshWith. The segment's count of 1 then means one quad,
    // which comes out as 2 triangles and 6 indices.
    mesh->setIndices(indices, 4);
    mesh->getSegment(0).primitiveType = engine::PRIMITIVE_QUADS;
    const std::unique_ptr<engine::RenderableMeshD3D9> renderable = renderableOf(mesh);
    ASSERT_EQ(renderable->getSegments().size(), 1);
    EXPECT_EQ(renderable->getSegments()[0].primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(renderable->getSegments()[0].primitiveCount, 2);
    EXPECT_EQ(renderable->getIndexBuffer()->getCount(), 6);
}

TEST_F(D3D9RendererTest, DebugNormalsAndTangentFramesAreReadBackFromTheVertices) {
    const std::unique_ptr<engine::RenderableMeshD3D9> mesh = renderableOf(meshWith(3, true, true, false, 0));
    // Debug lines gather in one list shared by the whole program, so it is emptied before anything
    // is counted.
    engine::DebugDraw::clear();
    // Scaled by 2 and moved: normals stay 0.05 long in world units.
    core::Mat3 doubled;
    doubled *= 2.0f;
    const core::Mat4x3 world(doubled, core::Vec3(10.0f, 0.0f, 0.0f));
    mesh->drawNormals(world);
    // A reference to the live list, not a copy: the later size checks through it see what clear
    // and the next draws do.
    const core::Array<engine::DebugDraw::Line>& lines = engine::DebugDraw::getLines();
    ASSERT_EQ(lines.size(), 3);
    // Vertex 2 is at (2, 0, 1) with normal (2, 0, 1).
    const engine::DebugDraw::Line& line = lines[2];
    // x is 2 * 2 + 10 = 14 and z is 1 * 2 + 0 = 2, so the start of the line takes both the scale
    // and the move.
    EXPECT_FLOAT_EQ(line.from.x, 14.0f);
    EXPECT_FLOAT_EQ(line.from.z, 2.0f);
    // The normal (2, 0, 1) times 0.05 gives (0.1, 0, 0.05). The world's scale of 2 must not show
    // here, or the differences would be 0.2 and 0.1. The normal's own length is kept, not brought
    // to 1.
    EXPECT_NEAR(line.to.x - line.from.x, 0.1f, 1e-5f);
    EXPECT_NEAR(line.to.z - line.from.z, 0.05f, 1e-5f);
    engine::DebugDraw::clear();
    mesh->drawTangentFrames(world);
    EXPECT_EQ(lines.size(), 9);  // three axes a vertex
    engine::DebugDraw::clear();
    // Without tangents nothing is drawn for the frames.
    const std::unique_ptr<engine::RenderableMeshD3D9> plain = renderableOf(meshWith(3, true, false, false, 0));
    plain->drawTangentFrames(world);
    EXPECT_EQ(lines.size(), 0);
}

TEST_F(D3D9RendererTest, SurfaceShadersCompileEighteenVariantsCachedByDefineOrder) {
    engine::RenderableShaderD3D9& shader = surfaceShader();
    // Walks the slots from the first surface variant to the end, so a slot added to the enum
    // without a shader to fill it fails here.
    for (int slot = engine::RenderableShaderD3D9::VS_SURFACE; slot < engine::RenderableShaderD3D9::VERTEX_SLOT_COUNT;
         ++slot) {
        EXPECT_TRUE(shader.getVertexShader(slot)) << slot;
    }
    for (int slot = engine::RenderableShaderD3D9::PS_GEOMETRY; slot < engine::RenderableShaderD3D9::PIXEL_SLOT_COUNT;
         ++slot) {
        EXPECT_TRUE(shader.getPixelShader(slot)) << slot;
    }
    // The post-processing slot lies outside the surface range and must stay empty, as setting up
    // the surface shaders does not fill it.
    EXPECT_FALSE(shader.getVertexShader(engine::RenderableShaderD3D9::VS_POST));
    // A cache name is the file, the entry point and then the defines in lower case. The defines
    // keep one fixed order, with normal map before alpha test or skinning; another order would
    // give the same variant a second name and miss the cached file.
    for (const char* cache : {"mesh_main.d3d9_shader", "mesh_main_skinning.d3d9_shader",
                              "mesh_main_normal_map_skinning.d3d9_shader", "mesh_geometry_main_normal_map_alpha_test.d3d9_shader",
                              "mesh_material_main_alpha_test.d3d9_shader", "mesh_unlit_main.d3d9_shader",
                              "mesh_shadow_shadow_vs_skinning.d3d9_shader",
                              "mesh_shadow_shadow_dirlight_ps_alpha_test.d3d9_shader"}) {
        EXPECT_TRUE(core::fileExists((std::string("shaders/d3d9/") + cache).c_str())) << cache;
    }
    // A failed compile keeps every slot as it was.
    d3d::VertexShader* before = shader.getVertexShader(engine::RenderableShaderD3D9::VS_SURFACE);
    EXPECT_NE(messageOf([&] { shader.initSurfaceShader(nullptr, "shaders/d3d9/missing.hlsl", nullptr, nullptr,
                                                          nullptr); })
                     , "<no exception>");
    // Comparing pointers shows that the slot holds the very same shader object, not one compiled
    // again.
    EXPECT_EQ(shader.getVertexShader(engine::RenderableShaderD3D9::VS_SURFACE), before);
    // So does a surface file that includes itself, which used to compile for ever.
    testing_support::TempDir dir;
    dir.write("inc.hlsl", "#include \"inc.hlsl\"\n");
    const std::string cycle = dir / "inc.hlsl";
    // The whole message is compared, so that the depth limit is what ended the compile. A file
    // that could not be found would throw as well, but with other words.
    EXPECT_EQ(messageOf([&] { shader.initSurfaceShader(cycle.c_str(), nullptr, nullptr, nullptr, nullptr); }),
              "Includes nested deeper than " + std::to_string(IncludeHandler::MAX_DEPTH) + " files at " + cycle);
    EXPECT_EQ(shader.getVertexShader(engine::RenderableShaderD3D9::VS_SURFACE), before);
}

TEST_F(D3D9RendererTest, ASkinnedQuadDrawsWhereItsBoneMovesIt) {
    engine::Mesh* mesh = quadMesh(-0.5f, -0.5f, 0.0f, 0.0f);
    // Each corner follows bone 1 alone with full weight, so the quad moves as a whole and keeps
    // its shape.
    const int32_t bones[4] = {1, 1, 1, 1};
    const float weights[4] = {1, 1, 1, 1};
    mesh->setVertexArray(engine::VERTEX_BONE_INDICES, engine::VERTEX_INT32, 1, bones);
    mesh->setVertexArray(engine::VERTEX_BONE_WEIGHTS, engine::VERTEX_FLOAT, 1, weights);
    const std::unique_ptr<engine::RenderableMeshD3D9> quad = renderableOf(mesh);
    // Without bone data in its vertices the quad could not be drawn by the skinning shader set
    // below, so the test stops here.
    ASSERT_TRUE(quad->isSkinned());
    engine::RenderableShaderD3D9& shader = surfaceShader();
    context().setVertexShader(shader.getVertexShader(engine::RenderableShaderD3D9::VS_SURFACE_SKINNING));
    // Bone 1 moves the quad up and right by half the screen; bone 0 would leave it.
    core::Mat4x3 palette[2];
    palette[1].translation = core::Vec3(0.5f, 0.5f, 0.0f);
    // Two entries are needed for bone index 1 to be in the palette, although no vertex uses entry
    // 0.
    context().setSkinningPalette(palette, 2);
    drawUnlit(*quad, engine::RendererResourcesD3D9::whiteTexture, true);
    const core::Image frame = readBoundTarget();
    EXPECT_TRUE(matchesReference(frame, "skinned-quad"));
    // Moved by 0.5 each way, the quad covers 0 to 0.5 in clip space, which on a 64 by 48 frame is
    // columns 32 to 47 and rows 12 to 23. Pixel (40, 16) is inside that.
    EXPECT_EQ(rgbaAt(frame, 40, 16), 0xFFFFFFFFu);
    // This pixel lies where the quad would be if the bone were ignored, so it has to show the
    // black background. The colour is packed with red highest and alpha lowest.
    EXPECT_EQ(rgbaAt(frame, 24, 32), 0x000000FFu);
}

TEST_F(D3D9RendererTest, TheSurfaceFilesCompileInEveryVariantWithoutSkinning) {
    struct Case {
        const char* file;
        const char* entry;
        bool vertex;
        std::vector<const char*> defines;
        const char* cache;
    };
    // The entry point is part of the cache name because one file can hold several: mesh_shadow has
    // a vertex shader and two pixel shaders.
    const Case cases[] = {
        {"mesh", "main", true, {"NORMAL_MAP"}, "mesh_main_normal_map"},
        {"mesh_geometry", "main", false, {}, "mesh_geometry_main"},
        {"mesh_geometry", "main", false, {"NORMAL_MAP", "ALPHA_TEST"}, "mesh_geometry_main_normal_map_alpha_test"},
        {"mesh_material", "main", false, {"ALPHA_TEST"}, "mesh_material_main_alpha_test"},
        {"mesh_unlit", "main", false, {"ALPHA_TEST"}, "mesh_unlit_main_alpha_test"},
        {"mesh_shadow", "shadow_vs", true, {}, "mesh_shadow_shadow_vs"},
        {"mesh_shadow", "shadow_ps", false, {"ALPHA_TEST"}, "mesh_shadow_shadow_ps_alpha_test"},
        {"mesh_shadow", "shadow_dirlight_ps", false, {}, "mesh_shadow_shadow_dirlight_ps"},
    };
    for (const Case& c : cases) {
        const std::string file = std::string("shaders/d3d9/") + c.file + ".hlsl";
        d3d::ShaderMacros macros;
        // Defines are added in the order of the row, and the expected name lists them in that
        // order: NORMAL_MAP then ALPHA_TEST ends in normal_map_alpha_test.
        for (const char* define : c.defines) {
            macros.addDefine(define);
        }
        // Constructing the shader is what compiles it, and the object is dropped at once. Catching
        // the message lets a failure print the error beside its cache name while the remaining
        // rows still run.
        const std::string error = messageOf([&] {
            if (c.vertex) {
                d3d::VertexShader shader(file.c_str(), c.entry, &macros, true, nullptr);
            } else {
                d3d::PixelShader shader(file.c_str(), c.entry, &macros, true, nullptr);
            }
        });
        EXPECT_EQ(error, "<no exception>") << c.cache;
        EXPECT_TRUE(core::fileExists((std::string("shaders/d3d9/") + c.cache + ".d3d9_shader").c_str())) << c.cache;
    }
}
