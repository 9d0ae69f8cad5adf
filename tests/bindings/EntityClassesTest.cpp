/*
 * Drives the script classes of meshes and lights by running short snippets in the fixture's engine
 * and comparing the text of results and errors. Snippets within a test share script globals, so a
 * later step depends on the objects and values that earlier ones left behind. Where a script
 * result alone would not prove that the engine changed, a test fetches the C++ object behind a
 * global and reads it directly. Object identity is tested with rawequal, and lifetime by dropping
 * globals and forcing a collection.
 */
#include "EngineScript.h"

#include "bindings/EngineHandles.h"

#include "engine/LightEntity.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshEntity.h"
#include "engine/Node.h"
#include "engine/Skeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using testing_support::EngineScript;

namespace {

// SetUp here replaces the base class's version and already runs a script, so the script state has
// to be ready once the base constructor is done.
class EntityScript : public EngineScript {
protected:
    // Nine indices make three triangles. Segment i starts at index 3 * (i - 1), so at 0, 3 and 6,
    // and takes one triangle.
    void SetUp() override {
        // Three segments, each with its own material.
        ok("three = Mesh.createBox() three:setIndices({0, 1, 2, 0, 2, 3, 4, 5, 6}) three:clearSegments() "
                "for i = 1, 3 do three:addSegment(Material.create('part' .. i), 'triangles', 3 * (i - 1), 1) end");
    }
};

} // namespace

TEST_F(EntityScript, EntityTypesAndTheSharedSwitches) {
    ok("mesh = MeshEntity.create() light = LightEntity.create('point')");
    EXPECT_EQ(run.eval("mesh:getEntityType() .. ' ' .. light:getEntityType()"), "MeshEntity LightEntity");
    // Both class tables hold the very same function, not a wrapper for each class. That is why its
    // argument error further down names RenderEntity.
    EXPECT_EQ(run.eval("rawequal(MeshEntity.setHidden, RenderEntity.setHidden)"), "true");
    struct Case { const char* property; const char* value; const char* initial; };
    const Case cases[] = {{"DrawBoundBox", "true", "false"}, {"Hidden", "true", "false"}, {"SortOffset", "2.5", "0"}};
    for (const char* entity : {"mesh", "light"}) {
        for (const Case& c : cases) {
            const std::string e = entity;
            EXPECT_EQ(run.eval("tostring(" + e + "." + c.property + ")"), c.initial) << entity << " " << c.property;
            // Written through the property and read back through the getter, so the two routes
            // must reach the same value.
            ok(e + "." + c.property + " = " + c.value);
            EXPECT_EQ(run.eval("tostring(" + e + ":get" + c.property + "())"), c.value) << entity << " " << c.property;
        }
    }
    // The loop left Hidden set to true on the light. Reading the engine's object shows that the
    // value did not stay on the script side.
    EXPECT_TRUE(global<engine::LightEntity>("light")->isHidden());
    // A number is refused although Lua would treat it as true in a condition. In a call with a
    // colon the object itself is not counted, so the first value is #1; in the call with a dot
    // below, #1 is the object.
    EXPECT_EQ(run.run("mesh:setHidden(1)"), "test:1: bad argument #1 to 'setHidden' (boolean expected, got number)");
    EXPECT_EQ(run.run("mesh:setSortOffset()"), "test:1: bad argument #1 to 'setSortOffset' (number expected, got no value)");
    EXPECT_EQ(run.run("RenderEntity.setHidden(Material.create('m'), true)"),
              "test:1: bad argument #1 to 'setHidden' (RenderEntity expected, got userdata)");
}

TEST_F(EntityScript, TheNodeIsTheHandleScriptsHoldOfTheOwner) {
    ok("light = LightEntity.create('ambient')");
    EXPECT_EQ(run.eval("light:getNode()"), "nil");
    ok("scene = Scene.createSimpleScene() node = scene:addNode() node:setRenderEntity(light)");
    EXPECT_EQ(run.eval("rawequal(light:getNode(), node)"), "true");
    // Without a handle of the owner none is made.
    ok("node = nil collectgarbage()");
    EXPECT_EQ(run.eval("light:getNode()"), "nil");
    // The light still has its owner, so the nil above means only that no script handle of the node
    // exists, not that the light was detached.
    ASSERT_NE(global<engine::LightEntity>("light")->getOwner(), nullptr);
}

TEST_F(EntityScript, WorldBounds) {
    ok("scene = Scene.createSimpleScene()");
    struct Case { const char* make; const char* bounds; };
    // The node stands at (1, 2, 3). A point light reaches its range in each direction. The spot
    // light's box runs from z = 3 to 3 + 10 = 13, which gives centre 8 and half-size 5. A box of 2
    // by 4 by 6 has half-sizes 1, 2 and 3.
    const Case cases[] = {
        {"e = LightEntity.create('point') e:setLightRange(2)", "1 2 3 / 2 2 2"},
        {"e = LightEntity.create('spot') e:setLightRange(10)", "1 2 8 / 10 10 5"},
        {"e = MeshEntity.create(Mesh.createBox(2, 4, 6))", "1 2 3 / 1 2 3"},
        // Manual bounds do not follow the node.
        {"e = MeshEntity.create(Mesh.createBox()) e:setManualBounds({pos = {0, 0, 5}, hsize = {1, 1, 1}})",
         "0 0 5 / 1 1 1"},
    };
    for (const Case& c : cases) {
        ok(std::string(c.make) + " n = scene:addNode() n:setPosition(1, 2, 3) n:setRenderEntity(e) b = e:getWorldBounds()");
        EXPECT_EQ(run.eval("string.format('%g %g %g / %g %g %g', b.pos[1], b.pos[2], b.pos[3], b.hsize[1], "
                           "b.hsize[2], b.hsize[3])"),
                  c.bounds)
            << c.make;
    }
    // With no finite box to report, the getter raises an error instead of returning nil.
    for (const char* unbounded : {"LightEntity.create('ambient')", "LightEntity.create('directional')",
                                  "MeshEntity.create()"}) {
        EXPECT_EQ(run.run(std::string(unbounded) + ":getWorldBounds()"), "test:1: unbounded entity") << unbounded;
    }
}

TEST_F(EntityScript, MeshEntitiesOverMeshesAndRenderables) {
    ok("plain = MeshEntity.create()");
    EXPECT_EQ(run.eval("plain:getMesh()"), "nil");
    // A Mesh is turned into a RenderableMesh on the way in, so getMesh returns that and not the
    // mesh passed.
    ok("fromMesh = MeshEntity.create(three) r = fromMesh:getMesh()");
    EXPECT_EQ(run.eval("getmetatable(r).type .. ' ' .. #fromMesh:getMaterials()"), "RenderableMesh 3");
    ok("fromRenderable = MeshEntity.create(r)");
    EXPECT_EQ(run.eval("rawequal(fromRenderable:getMesh(), r)"), "true");
    // The mesh's own materials, one per segment.
    EXPECT_EQ(run.eval("fromRenderable:getMaterials()[3]:getName()"), "part3");
    struct Case { const char* call; const char* error; };
    // create takes either kind of mesh, but setMesh takes only a RenderableMesh. An omitted
    // argument is an error, while an explicit nil, used further down, clears the mesh.
    const Case cases[] = {
        {"MeshEntity.create(Mesh.create(3))", "test:1: mesh does not have indices"},
        {"MeshEntity.create(Material.create('x'))",
         "test:1: bad argument #1 to 'create' (Mesh or RenderableMesh expected, got userdata)"},
        {"plain:setMesh()", "test:1: bad argument #1 to 'setMesh' (RenderableMesh expected, got no value)"},
        {"plain:setMesh(three)", "test:1: bad argument #1 to 'setMesh' (RenderableMesh expected, got userdata)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(c.call), c.error) << c.call;
    }
    ok("plain:setMesh(r)");
    EXPECT_EQ(run.eval("#plain:getMaterials()"), "3");
    // Clearing the mesh empties the material list that setting it had filled.
    ok("plain:setMesh(nil)");
    EXPECT_EQ(run.eval("tostring(plain:getMesh()) .. ' ' .. #plain:getMaterials()"), "nil 0");
}

TEST_F(EntityScript, MaterialsOfAMeshEntity) {
    // One material goes into the existing slots, so the count stays at the mesh's three.
    ok("e = MeshEntity.create(three) stone = Material.create('stone') e:setMaterial(stone) m = e:getMaterials()");
    EXPECT_EQ(run.eval("#m .. tostring(rawequal(m[1], stone) and rawequal(m[3], stone))"), "3true");
    // The list takes its length from the table, here two, though the mesh has three segments.
    ok("e:setMaterials({Material.create('a'), Material.create('b')}) collectgarbage()");
    // The entity's counts keep the materials that nothing else holds.
    EXPECT_EQ(run.eval("#e:getMaterials() .. e:getMaterials()[1]:getName() .. e:getMaterials()[2]:getName()"), "2ab");
    // A wrong element changes nothing.
    EXPECT_EQ(run.run("e:setMaterials({stone, 5})"), "test:1: bad argument #3 to 'setMaterials' (Material expected, got number)");
    // The valid stone came first in the refused table, yet slot 1 still holds 'a': the elements
    // are checked before the list is touched. The error counts elements on from the table, which
    // is #1, so the second element is #3.
    EXPECT_EQ(run.eval("#e:getMaterials() .. e:getMaterials()[1]:getName()"), "2a");
    EXPECT_EQ(run.run("e:setMaterials(stone)"),
              "test:1: bad argument #1 to 'setMaterials' (table expected, got userdata)");
    ok("e:setMaterials({})");
    EXPECT_EQ(run.eval("#e:getMaterials()"), "0");
    ok("stone:dispose()");
    // The global still refers to a Material handle, but its object is gone, and that gets an error
    // of its own instead of a type mismatch.
    EXPECT_EQ(run.run("e:setMaterial(stone)"), "test:1: bad argument #1 to 'setMaterial' (object disposed)");
}

TEST_F(EntityScript, MeshEntityFlagsAndColour) {
    ok("e = MeshEntity.create()");
    engine::MeshEntity* entity = global<engine::MeshEntity>("e");
    struct Case { const char* property; uint32_t bit; const char* initial; };
    const Case cases[] = {{"CastShadow", engine::MESH_CAST_SHADOW, "true"},
                          {"StaticShadow", engine::MESH_STATIC_SHADOW, "false"},
                          {"DrawNormals", engine::MESH_DRAW_NORMALS, "false"},
                          {"DrawTangents", engine::MESH_DRAW_TANGENTS, "false"}};
    // The method sets the bit and the property clears it. CastShadow starts out true, so for it
    // only the clearing shows that a write arrives.
    for (const Case& c : cases) {
        const std::string p = c.property;
        EXPECT_EQ(run.eval("tostring(e." + p + ")"), c.initial) << p;
        ok("e:set" + p + "(true)");
        EXPECT_NE(entity->getFlags() & c.bit, 0u) << p;
        ok("e." + p + " = false");
        EXPECT_EQ(entity->getFlags() & c.bit, 0u) << p;
        EXPECT_EQ(run.eval("tostring(e:get" + p + "())"), "false") << p;
    }
    ok("e:setEmissiveColor(0.5, 0.25, 1)");
    // Three components go in and four come out, the last being 0. The values are exact in binary,
    // so they print unchanged.
    EXPECT_EQ(run.eval("table.concat(e.EmissiveColor, ' ')"), "0.5 0.25 1 0");
    ok("e.EmissiveColor = {1, 2, 3}");
    EXPECT_EQ(run.eval("table.concat(e:getEmissiveColor(), ' ')"), "1 2 3 0");
}

TEST_F(EntityScript, SkeletonsPassBetweenEntities) {
    ok("a = MeshEntity.create() b = MeshEntity.create()");
    EXPECT_EQ(run.eval("a:getSkeleton()"), "nil");
    // The new object brings no count of its own: the total of 3 below is made up by its holders
    // alone, and the last of them to let go frees it.
    engine::Skeleton* skeleton = new engine::Skeleton;
    global<engine::MeshEntity>("a")->setSkeleton(skeleton);
    ok("s = a:getSkeleton() b:setSkeleton(s)");
    EXPECT_EQ(run.eval("getmetatable(s).type .. ' ' .. tostring(rawequal(b:getSkeleton(), s))"), "Skeleton true");
    EXPECT_EQ(global<engine::MeshEntity>("b")->getSkeleton(), skeleton);
    EXPECT_EQ(*core::refCounts.find(skeleton), 3);  // two entities and the handle
    // Setting s to nil only drops the script's reference. The handle gives up its count when it is
    // collected, so the collection must come before the check.
    ok("a:setSkeleton(nil) b:setSkeleton(nil) s = nil collectgarbage()");
    // The pointer serves only as a lookup key here and must not be dereferenced any more.
    EXPECT_EQ(core::refCounts.find(skeleton), nullptr);
    EXPECT_EQ(run.run("a:setSkeleton(a)"), "test:1: bad argument #1 to 'setSkeleton' (Skeleton expected, got userdata)");
}

TEST_F(EntityScript, LightSettings) {
    ok("l = LightEntity.create('spot')");
    struct Case { const char* property; const char* initial; const char* value; };
    // The initial SpotAngle is a single-precision value as Lua prints it, with up to 14 digits.
    // The new values are exact in a float and so come back as the same text. Unlike a mesh entity,
    // a light starts with CastShadow off.
    const Case cases[] = {
        {"LightRange", "1", "12.5"},        {"SpotAngle", "1.570796251297", "0.5"},
        {"SpotSharpness", "0", "0.25"},     {"CastShadow", "false", "true"},
        {"MaxShadowDistance", "100000", "50"}, {"ShadowMapSize", "256", "3"},  // not validated
        {"PrimaryLight", "false", "true"},
    };
    for (const Case& c : cases) {
        const std::string p = c.property;
        EXPECT_EQ(run.eval("tostring(l." + p + ")"), c.initial) << p;
        ok("l:set" + p + "(" + c.value + ")");
        EXPECT_EQ(run.eval("tostring(l:get" + p + "())"), c.value) << p;
    }
    EXPECT_EQ(run.eval("table.concat(l.LightColor, ' ')"), "1 1 1 0");
    ok("l:setLightColor(0.5, 0, 1)");
    EXPECT_EQ(run.eval("table.concat(l:getLightColor(), ' ')"), "0.5 0 1 0");
    ok("l.LightColor = {0, 1, 0}");
    EXPECT_EQ(global<engine::LightEntity>("l")->getColor().y, 1.0f);
    EXPECT_EQ(run.run("LightEntity.create('laser')"), "test:1: bad argument #1 to 'create' (invalid enum)");
    // Enum names are case-sensitive: 'point' is accepted elsewhere, 'Point' is not.
    EXPECT_EQ(run.run("LightEntity.create('Point')"), "test:1: bad argument #1 to 'create' (invalid enum)");
}

TEST_F(EntityScript, StaticShadowMaps) {
    // A RenderBuffer is accepted where the error below asks for a RenderableTexture.
    ok("l = LightEntity.create('point') t = RenderBuffer.create(8, 8) l:setStaticShadowMap(t)");
    EXPECT_EQ(run.eval("rawequal(l:getStaticShadowMap(), t)"), "true");
    ok("l:setStaticShadowMap(nil)");
    EXPECT_EQ(run.eval("l:getStaticShadowMap()"), "nil");
    EXPECT_EQ(run.run("l:setStaticShadowMap()"),
              "test:1: bad argument #1 to 'setStaticShadowMap' (RenderableTexture expected, got no value)");

    struct Case { const char* size; bool valid; };
    // Valid sizes are powers of two from 1 to 2048; 4096 is a power of two but too large.
    // 4294967298 is 2^32 + 2, which would pass as 2 if it were cut to 32 bits before the test.
    const Case cases[] = {{"1", true},     {"2048", true},  {"64", true},   {"4096", false}, {"1000", false},
                          {"0", false},    {"-2", false},   {"3", false},   {"4294967298", false}};
    for (const Case& c : cases) {
        const std::string call = std::string("m = l:renderStaticShadowMap(") + c.size + ", 45, 0)";
        if (c.valid) {
            ok(call);
            EXPECT_EQ(run.eval("getmetatable(m).type .. ' ' .. m:getWidth()"), std::string("RenderableTexture ") + c.size);
        } else {
            EXPECT_EQ(run.run(call), "test:1: invalid shadow map size") << c.size;
        }
    }
    // The renderer records its calls as text, so this shows that the accepted size reached it
    // unchanged and just once.
    EXPECT_EQ(std::count(renderer()->calls.begin(), renderer()->calls.end(), "renderStaticShadowMap 2048"), 1);
    // All three arguments are read before the size is tested.
    EXPECT_EQ(run.run("l:renderStaticShadowMap(4096, 45)"),
              "test:1: bad argument #3 to 'renderStaticShadowMap' (number expected, got no value)");
}
