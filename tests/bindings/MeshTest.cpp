/*
 * Runs short Lua snippets against the mesh bindings and compares the text that comes back with
 * expected values or exact error messages. Snippets run for their effect yield "ok" or the error
 * text, while evaluated expressions yield their value as a string. Globals set by one snippet are
 * read by later ones in the same test, so the order of calls within a test matters. Some tests
 * also create engine objects in C++ and check their reference counts against the script handles
 * that hold them.
 */
#include "support/ScriptRunState.h"

#include "bindings/EngineHandles.h"

#include "engine/Material.h"
#include "engine/Mesh.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::ScriptRunState;

namespace {

// GoogleTest builds a new fixture for each test, so Lua globals such as m or box never carry over
// from one test to another.
class MeshScript : public testing::Test {
protected:
    // ASSERT_EQ needs a void function and on failure returns only from this helper; the calling
    // test carries on, so later mismatches may just follow from the first one. The snippet is
    // printed to tell the calls apart.
    void ok(const std::string& code) { ASSERT_EQ(run.run(code), "ok") << code; }

    ScriptRunState run;
};

} // namespace

TEST_F(MeshScript, Shapes) {
    ok("box = Mesh.createBox() bb = box:getBoundingBox()");
    // hsize holds half the edge lengths: the default box reports 1 on each axis, so its edges are
    // 2 long.
    EXPECT_EQ(run.eval("table.concat(bb.pos, ' ', 1, 3) .. ' / ' .. table.concat(bb.hsize, ' ', 1, 3)"),
              "0 0 0 / 1 1 1");
    // Lua arrays start at 1, so hsize[3] is the z half size: 6 / 2 = 3.
    EXPECT_EQ(run.eval("Mesh.createBox(2, 4, 6):getBoundingBox().hsize[3]"), "3");
    EXPECT_EQ(run.run("Mesh.createBox(1, 2)"), "test:1: invalid number of args");
    EXPECT_EQ(run.eval("Mesh.createTetrahedron():getNumVertices() > 0"), "true");
    EXPECT_EQ(run.eval("Mesh.createPlane(4, 2):getBoundingBox().hsize[1]"), "2");
    EXPECT_EQ(run.eval("Mesh.createSphere():getNumVertices() > Mesh.createSphere(1):getNumVertices()"), "true");
    // Both results fit one vertex more than the subdivision count: 3 gives 4, and the default's 9
    // matches a count of 8.
    EXPECT_EQ(run.eval("Mesh.createCone():getNumVertices() .. ' ' .. Mesh.createCone(3):getNumVertices()"), "9 4");
    // The engine's refusal comes back as the script's error.
    EXPECT_EQ(run.run("Mesh.createSphere(9)"), "test:1: Too many sphere subdivisions: 9 (at most 8)");
    EXPECT_EQ(run.eval("Mesh.create():getNumVertices() .. ' ' .. Mesh.create(3):getNumVertices()"), "0 3");
    ok("s = box:getBoundingSphere()");
    // The sphere reaches the corners of a box with half size 1, so its radius is sqrt(1 + 1 + 1),
    // about 1.7320508.
    EXPECT_NEAR(std::stod(run.eval("s.radius")), 1.7320508, 1e-5);
}

TEST_F(MeshScript, VertexArraysAreCheckedAgainstTheVertexCount) {
    ok("m = Mesh.create(3)");
    // numbers is the full array length for the mesh's three vertices: 3 * 3 = 9 for vectors, 3 * 4
    // = 12 for colours, 3 * 2 = 6 for texture coordinates.
    struct Case { const char* call; int numbers; };
    const Case cases[] = {{"setVertexArray", 9}, {"setNormalArray", 9}, {"setTangentArray", 9},
                          {"setBitangentArray", 9}, {"setColorArray", 12}, {"setTexcoordArray", 6}};
    for (const Case& c : cases) {
        const std::string call = c.call;
        // Each element equals its own index, so reading back element n must give n. Lua accepts
        // the trailing comma: n = 2 gives {1,2,}.
        const auto table = [](int n) {
            std::string t = "{";
            for (int i = 1; i <= n; ++i) {
                t += std::to_string(i) + ",";
            }
            return t + "}";
        };
        EXPECT_EQ(run.run("m:" + call + "(" + table(c.numbers - 1) + ")"),
                  "test:1: bad argument #1 to '" + call + "' (invalid data)");
        EXPECT_EQ(run.run("m:" + call + "(" + table(c.numbers + 1) + ")"),
                  "test:1: bad argument #1 to '" + call + "' (invalid data)");
        // Leaving the argument out reports a wrong amount of data, not a wrong type, as long as
        // the mesh has vertices.
        EXPECT_EQ(run.run("m:" + call + "()"), "test:1: bad argument #1 to '" + call + "' (invalid data)");
        ok("m:" + call + "(" + table(c.numbers) + ")");
        // Dropping the first three letters turns setVertexArray into getVertexArray.
        const std::string getter = "get" + call.substr(3);
        EXPECT_EQ(run.eval("#m:" + getter + "() .. ' ' .. m:" + getter + "()[" + std::to_string(c.numbers) + "]"),
                  std::to_string(c.numbers) + " " + std::to_string(c.numbers))
            << call;
        // An explicit nil removes the array, unlike an omitted argument, which is an error.
        ok("m:" + call + "(nil)");
        EXPECT_EQ(run.eval("m:" + getter + "()"), "nil") << call;
    }
    // With no vertices an absent table is the missing table it is.
    EXPECT_EQ(run.run("Mesh.create(0):setVertexArray()"),
              "test:1: bad argument #1 to 'setVertexArray' (table expected, got no value)");
    ok("Mesh.create(0):setVertexArray({})");
}

TEST_F(MeshScript, ColoursKeepTheLowByteOfTheTruncatedNumbers) {
    // 256 is 0x100, whose low byte is 0; -1 wraps to 255; 1.9 is cut to 1.
    ok("m = Mesh.create(1) m:setColorArray({255, 256, -1, 1.9})");
    EXPECT_EQ(run.eval("table.concat(m:getColorArray(), ' ')"), "255 0 255 1");
    // An element that is not a number is stored as 0 instead of raising an error.
    ok("m:setVertexArray({0.5, 'x', 2})");
    EXPECT_EQ(run.eval("table.concat(m:getVertexArray(), ' ')"), "0.5 0 2");
}

TEST_F(MeshScript, IndicesAreCheckedAndAFailedSetKeepsTheOldOnes) {
    ok("m = Mesh.create(3) m:setIndices({0, 1, 2})");
    EXPECT_EQ(run.eval("table.concat(m:getIndices(), ' ') .. ' ' .. m:getNumIndices()"), "0 1 2 3");
    struct Case { const char* indices; };
    // Valid indices are 0 to 2. The cases cover one past the end, a negative, a number far beyond
    // any integer type, and NaN, which makes every ordered comparison false.
    const Case cases[] = {{"{0, 1, 3}"}, {"{-1}"}, {"{2, 1e300}"}, {"{0 / 0}"}};
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(std::string("m:setIndices(") + c.indices + ")"),
                  "test:1: bad argument #1 to 'setIndices' (invalid vertex index)")
            << c.indices;
    }
    // The case {2, 1e300} begins with a valid index, so a setter that stored elements while still
    // checking them would show up here.
    EXPECT_EQ(run.eval("table.concat(m:getIndices(), ' ')"), "0 1 2");
    ok("m:setIndices({2.9, 'x', 1})");  // truncated; not a number reads 0
    EXPECT_EQ(run.eval("table.concat(m:getIndices(), ' ')"), "2 0 1");
    EXPECT_EQ(run.run("m:setIndices(5)"), "test:1: bad argument #1 to 'setIndices' (table expected, got number)");
}

TEST_F(MeshScript, Segments) {
    engine::Material* material = new engine::Material("stone");
    // The global stone becomes the script's counted handle to the material; the raw pointer stays
    // in C++ only to look up the count.
    pushCounted(run.L, material);
    lua_setglobal(run.L, "stone");
    ok("m = Mesh.create(4) m:setIndices({0, 1, 2, 3})");
    ok("m:addSegment(stone, 'quads', 0, 1)");
    EXPECT_EQ(run.eval("m:getNumSegments()"), "1");
    ok("s = m:getSegment(1)");
    EXPECT_EQ(run.eval("s.type .. ' ' .. s.firstIndex .. ' ' .. s.count .. ' ' .. tostring(rawequal(s.material, stone))"),
              "quads 0 1 true");
    // Reading s.material returned the same handle as stone, so it added no third reference.
    EXPECT_EQ(*core::refCounts.find(material), 2);  // the handle and the segment
    // Segments are numbered from 1, unlike vertex indices. With one segment, 0 and 2 are the
    // nearest invalid numbers.
    for (const char* number : {"0", "2"}) {
        EXPECT_EQ(run.run(std::string("m:getSegment(") + number + ")"),
                  "test:1: bad argument #1 to 'getSegment' (invalid mesh segment index)");
    }
    // A wrong argument adds no segment.
    struct Case { const char* call; const char* error; };
    // Argument numbers leave out the mesh before the colon, so the missing count is #4.
    const Case cases[] = {
        {"m:addSegment(m, 'quads', 0, 1)", "test:1: bad argument #1 to 'addSegment' (Material expected, got userdata)"},
        {"m:addSegment(stone, 'lines_antialiased', 0, 1)", "test:1: bad argument #2 to 'addSegment' (invalid enum)"},
        {"m:addSegment(stone, 'lines', 0)", "test:1: bad argument #4 to 'addSegment' (number expected, got no value)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(c.call), c.error) << c.call;
    }
    EXPECT_EQ(run.eval("m:getNumSegments()"), "1");
    ok("m:clearSegments()");
    EXPECT_EQ(run.eval("m:getNumSegments()"), "0");
    ok("stone:dispose()");
    EXPECT_EQ(run.run("m:addSegment(stone, 'lines', 0, 1)"), "test:1: bad argument #1 to 'addSegment' (object disposed)");
}

TEST_F(MeshScript, GeometryOperationsAndRaycasts) {
    ok("m = Mesh.createBox() m:translate(10, 0, 0)");
    EXPECT_EQ(run.eval("m:getBoundingBox().pos[1]"), "10");
    // translate takes a table as well as three numbers. Moving back to the origin first keeps the
    // centre there when scale doubles the half size from 1 to 2.
    ok("m:translate({-10, 0, 0}) m:scale(2)");
    EXPECT_EQ(run.eval("m:getBoundingBox().hsize[2]"), "2");
    // The x, y and z axes are the identity, so only w has an effect and moves the centre to y = 5.
    // The rotation is the identity too.
    ok("m:transform({x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, w = {0, 5, 0}}) "
       "m:rotate({x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}})");
    EXPECT_EQ(run.eval("m:getBoundingBox().pos[2]"), "5");
    ok("m:computeVertexNormals() m:weldVertices() m:triangulate() m:flipFaces() m:computeTangentVectors()");

    // With true as the second argument only the hit flag is returned; select('#') counts the
    // results, trailing nils included.
    EXPECT_EQ(run.eval("select('#', m:raycast({pos = {0, 5, -10}, dir = {0, 0, 1}}, true)) .. ' ' .. "
                       "tostring(m:raycast({pos = {0, 5, -10}, dir = {0, 0, 1}}, true))"),
              "1 true");
    // The ray starts at z = -10 and meets the face at z = -1, hence distance 9 and a normal
    // pointing back along -z.
    ok("hit, distance, triangle, normal = Mesh.createBox():raycast({pos = {0, 0, -10}, dir = {0, 0, 1}}, false)");
    EXPECT_EQ(run.eval("tostring(hit) .. ' ' .. distance .. ' ' .. type(triangle) .. ' ' .. normal[3]"),
              "true 9 number -1");
    // At y = 5 the ray passes above the box, which ends at y = 1. Distance and triangle are then
    // nil, but normal is still a table, filled with zeros.
    ok("hit, distance, triangle, normal = Mesh.createBox():raycast({pos = {0, 5, -10}, dir = {0, 0, 1}}, false)");
    EXPECT_EQ(run.eval("tostring(hit) .. ' ' .. tostring(distance) .. ' ' .. tostring(triangle) .. ' ' .. "
                       "table.concat(normal, ' ', 1, 3)"),
              "false nil nil 0 0 0");
    EXPECT_EQ(run.run("m:raycast({pos = {0, 0, 0}, dir = {0, 0, 1}})"),
              "test:1: bad argument #2 to 'raycast' (boolean expected, got no value)");
    EXPECT_EQ(run.run("m:raycast({pos = {0, 0, 0}}, true)"), "test:1: bad argument #3 to 'raycast' (vec expected, got nil)");

    // The engine's exception for a mesh without texture coordinates is the script's error.
    EXPECT_EQ(run.run("Mesh.create(3):computeTangentVectors()"), "test:1: No texcoords - can't compute tangents");
}

TEST_F(MeshScript, ClonesAreSeparateAndLoadsShareOneMesh) {
    ok("a = Mesh.createBox() b = a:clone() b:scale(3)");
    EXPECT_EQ(run.eval("a:getBoundingBox().hsize[1] .. ' ' .. b:getBoundingBox().hsize[1]"), "1 3");

    // A mesh that is loaded already is found by its name.
    engine::Mesh* loaded = engine::Mesh::createBox(2, 2, 2);
    loaded->setName("models/crate.obj");
    ok("first = Mesh.load('models/crate.obj') second = Mesh.load('models/crate.obj')");
    EXPECT_EQ(run.eval("rawequal(first, second)"), "false");
    // Each load made its own handle and each handle holds one reference to the shared mesh.
    EXPECT_EQ(*core::refCounts.find(loaded), 2);
    // Scaling through one handle shows through the other: the half size goes from 1 to 2.
    ok("first:scale(2)");
    EXPECT_EQ(run.eval("second:getBoundingBox().hsize[1]"), "2");
    ok("first:dispose() second:dispose()");
    // From here the pointer serves only as a lookup key and must not be dereferenced.
    EXPECT_EQ(core::refCounts.find(loaded), nullptr);  // destroyed with its last handle

    // Loading goes through the asset pipeline, whose failure is the script's error.
    EXPECT_EQ(run.run("Mesh.load('models/missing.obj')"),
              "test:1: Could not find asset processor for file: models/missing.obj");
}
