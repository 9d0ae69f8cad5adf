/*
 * Drives the script bindings for scenes, nodes, lights and cameras by running short Lua snippets
 * and comparing the outcome as text. A snippet run as a statement yields "ok" or its error
 * message, and an evaluated expression yields its value as a string. Objects live in Lua globals,
 * so the lines of a test build on one another and their order matters. Most checks concern handle
 * lifetime: which handles become disposed when their object goes, and whether a call on a disposed
 * or wrong kind of handle is refused without side effects.
 */
#include "support/ScriptRunState.h"

#include "bindings/EngineHandles.h"

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using testing_support::ScriptRunState;

namespace {

// GoogleTest builds a new fixture for every test, so Lua globals and registry changes do not carry
// over. A failed assertion in ok returns from ok only; the test body goes on, and later failures
// may just follow from the first.
class SceneNode : public testing::Test {
protected:
    // Runs code that must succeed.
    void ok(const std::string& code) { ASSERT_EQ(run.run(code), "ok") << code; }

    ScriptRunState run;
};

// A Lua function that formats a vec (or a mat's rows) to two decimals, for comparisons.
const char* const FORMAT =
    "local function r(x) return math.floor(x * 100 + 0.5) / 100 + 0 end "
    "function fmt(v) return string.format('%.2f %.2f %.2f', r(v[1]), r(v[2]), r(v[3])) end "
    "function rows(m) return fmt(m.x) .. ' | ' .. fmt(m.y) .. ' | ' .. fmt(m.z) .. ' | ' .. fmt(m.w) end";

} // namespace

// b sits below a and is also in the scene's own node list, so disposal can meet it by two routes,
// yet its handle must be disposed once.
TEST_F(SceneNode, DisposingASceneDisposesItsNodesHandlesOnce) {
    ok("scene = Scene.createSimpleScene() a = scene:addNode() b = scene:addNode() b:addTo(a)");
    ok("scene:dispose()");
    EXPECT_EQ(run.eval("a:isDisposed() and b:isDisposed() and scene:isDisposed()"), "true");
    // A disposed handle is still a valid Lua value; using it raises an error instead of reaching
    // the freed node.
    EXPECT_EQ(run.run("a:getName()"), "test:1: calling 'getName' on bad self (object disposed)");
    ok("scene:dispose() Scene.dispose(scene)");  // a second time does nothing
    // Another class's handle is not taken for a scene.
    EXPECT_EQ(run.run("Scene.dispose(Camera.create(1, 1, 1, 10))"),
              "test:1: bad argument #1 to 'dispose' (Scene expected, got userdata)");
    // A number is no handle at all and gets a different message from a handle of the wrong class.
    EXPECT_EQ(run.run("Scene.dispose(5)"), "test:1: not a valid object");
}

// A script that stores the Scene class's table where the registry keeps the Mesh class's
// (by name, or under any key at all) makes no mesh pass as a scene.
TEST_F(SceneNode, AClassTableStoredWhereAnotherClassesWasChangesNoClass) {
    // Assigning to an existing key while pairs walks the table is allowed in Lua, so the second
    // swap can replace the entry in mid-loop. It finds the class table by identity, whatever key
    // it is stored under.
    const char* const swaps[] = {
        "r.Mesh = Scene",
        "for k, v in pairs(r) do if rawequal(v, Mesh) then r[k] = Scene end end",
    };
    run.end();  // one run at a time
    for (const char* swap : swaps) {
        SCOPED_TRACE(swap);
        // Each swap damages the registry for good, so each gets a state of its own.
        ScriptRunState fresh;
        ASSERT_EQ(fresh.run(std::string("r = debug.getregistry() before = Mesh.create() ") + swap), "ok");
        // Creating a mesh after the swap may work or be refused. Both are accepted, because the
        // rule tested is only that no mesh passes as a scene.
        const std::string made = fresh.run("after = Mesh.create()");
        EXPECT_TRUE(made == "ok" || made == "test:1: class Mesh is not registered") << made;
        for (const char* mesh : {"before", "after"}) {
            // "before" was made ahead of the swap and exists; "after" is nil when the second
            // creation was refused.
            if (fresh.eval(mesh) == "nil") {
                continue;
            }
            // The functions are called with a dot so that a mesh can be passed as self: the first
            // pattern becomes Scene.query(before, 'all').
            for (const char* call : {"Scene.query(%s, 'all')", "Scene.addNode(%s)", "Scene.findNode(%s, 'x')"}) {
                char code[128];
                snprintf(code, sizeof code, call, mesh);
                const std::string result = fresh.run(code);
                // Only the end of the message is compared, since its start names the function
                // called.
                EXPECT_NE(result.find("(Scene expected, got userdata)"), std::string::npos) << code << ": " << result;
            }
            // The refused calls must leave the mesh alive and still recognised by its own class.
            EXPECT_EQ(fresh.eval(std::string("Mesh.isDisposed(") + mesh + ")"), "false");
        }
    }
}

TEST_F(SceneNode, CollectingASceneDisposesTheHandlesOfItsNodes) {
    // The scene is local to this chunk, so nothing in the script refers to it once the chunk ends.
    // The global kept holds a node handle, which must not keep the scene alive.
    ok("local scene = Scene.createSimpleScene() kept = scene:addNode()");
    run.collect();
    EXPECT_EQ(run.eval("kept:isDisposed()"), "true");
}

TEST_F(SceneNode, RemovingANodeDisposesItsHandleAndRecursionItsSubtreesHandles) {
    // Builds the chain n > c > g, so that removing n can be told apart from removing its whole
    // subtree.
    ok("scene = Scene.createSimpleScene() n = scene:addNode() c = scene:addNode() g = scene:addNode() "
       "c:addTo(n) g:addTo(c) c:setName('child') g:setName('grandchild')");
    ok("scene:removeNode(n)");
    EXPECT_EQ(run.eval("n:isDisposed()"), "true");
    EXPECT_EQ(run.eval("c:isDisposed() or g:isDisposed()"), "false");
    // The former children stay in the scene as roots.
    EXPECT_EQ(run.eval("#scene:query('all') .. ' ' .. tostring(rawequal(scene:findNode('child'), c))"), "2 true");
    EXPECT_EQ(run.eval("c:getParent()"), "nil");

    // c still carries g, so the chain is now m > c > g. The recursive removal takes all three and
    // the count drops from 3 to 0.
    ok("m = scene:addNode() c:addTo(m) scene:removeNode(m, true)");
    EXPECT_EQ(run.eval("m:isDisposed() and c:isDisposed() and g:isDisposed()"), "true");
    EXPECT_EQ(run.eval("#scene:query('all')"), "0");

    ok("k = scene:addNode() scene:removeNode(k, false)");
    EXPECT_EQ(run.eval("k:isDisposed()"), "true");
    ok("k = scene:addNode()");
    // An explicit nil is not the same as leaving the argument out: it is refused before anything
    // is removed, so k survives.
    EXPECT_EQ(run.run("scene:removeNode(k, nil)"),
              "test:1: bad argument #2 to 'removeNode' (boolean expected, got nil)");
    EXPECT_EQ(run.eval("k:isDisposed()"), "false");
}

TEST_F(SceneNode, RemovalActsOnlyOnTheScenesOwnNodes) {
    ok("scene = Scene.createSimpleScene() other = Scene.createSimpleScene() "
       "theirs = other:addNode() camera = Camera.create(1, 1, 1, 10)");
    // The scene refuses both a node of another scene and, below, a camera that belongs to no
    // scene, with the same message.
    EXPECT_EQ(run.run("scene:removeNode(theirs)"), "test:1: bad argument #1 to 'removeNode' (node is not in this scene)");
    EXPECT_EQ(run.run("scene:removeNode(camera, true)"),
              "test:1: bad argument #1 to 'removeNode' (node is not in this scene)");
    EXPECT_EQ(run.eval("theirs:isDisposed() or camera:isDisposed()"), "false");
    EXPECT_EQ(run.eval("#other:query('all')"), "1");

    // A recursive removal passes a camera below the node by (its handle owns it) and
    // takes the scene's nodes below the camera with it.
    ok("top = scene:addNode() camera:addTo(top) under = scene:addNode() under:addTo(camera) "
       "mine = scene:addNode() mine:addTo(top) scene:removeNode(top, true)");
    // The tree was top > camera > under, with mine beside the camera. The three scene nodes go,
    // while the camera is detached and stays usable; a parent pointer left in it would lead to the
    // removed top.
    EXPECT_EQ(run.eval("camera:isDisposed()"), "false");
    EXPECT_EQ(run.eval("top:isDisposed() and under:isDisposed() and mine:isDisposed()"), "true");
    EXPECT_EQ(run.eval("camera:getParent()"), "nil");
    ok("camera:setPosition(1, 2, 3)");
    EXPECT_EQ(run.eval("#scene:query('all')"), "0");
}

TEST_F(SceneNode, Queries) {
    ok(FORMAT);
    // The same queries over both spatial structures.
    for (const char* make : {"Scene.createSimpleScene()", "Scene.createQuadTreeScene(512, 5)"}) {
        // Replaces the globals of the previous pass, so both structures face the same queries from
        // an empty scene.
        ok(std::string("scene = ") + make);
        EXPECT_EQ(run.eval("#scene:query('all')"), "0") << make;
        ok("near = scene:createLight('point', {1, 1, 1}, {0, 5, 0}, 1) near:setName('near') "
           "far = scene:createLight('point', {1, 1, 1}, {100, 0, 0}, 1) far:setName('far') plain = scene:addNode()");
        // The plain node has no light or mesh but still counts under 'all'.
        EXPECT_EQ(run.eval("#scene:query('all')"), "3") << make;
        EXPECT_EQ(run.eval("rawequal(scene:query('all')[1], near)"), "true") << make;
        // near lies at (0, 5, 0), 1 unit from this centre and within the radius of 2; far is about
        // 100 units away. The next sphere is centred 55 units below near and must find nothing.
        EXPECT_EQ(run.eval("scene:query('sphere', {pos = {0, 4, 0}, radius = 2})[1]:getName()"), "near") << make;
        EXPECT_EQ(run.eval("#scene:query('sphere', {pos = {0, -50, 0}, radius = 1})"), "0") << make;
        // With half sizes of 2 the box covers x from 98 to 102, which takes in far at x = 100 and
        // leaves near out.
        EXPECT_EQ(run.eval("scene:query('box', {pos = {100, 0, 0}, hsize = {2, 2, 2}})[1]:getName()"), "far") << make;
        // The ray runs along y = 5, z = 0 and so passes through near at x = 0; far lies 5 units
        // below its line.
        EXPECT_EQ(run.eval("scene:query('ray', {pos = {-10, 5, 0}, dir = {1, 0, 0}})[1]:getName()"), "near") << make;
    }
    // A refused creation assigns nothing, so the calls below still use the quadtree scene from the
    // last pass.
    EXPECT_EQ(run.run("Scene.createQuadTreeScene(512, 0)"), "test:1: invalid quadtree level count 0");
    EXPECT_EQ(run.run("scene:query('cone', {})"), "test:1: bad argument #1 to 'query' (invalid query type)");
    EXPECT_EQ(run.run("scene:query('sphere', {pos = {0, 0, 0}})"),
              "test:1: bad argument #3 to 'query' (number expected, got nil)");
    EXPECT_EQ(run.run("scene:query('box', 3)"), "test:1: bad argument #2 to 'query' (box expected, got number)");
}

TEST_F(SceneNode, Lights) {
    ok(FORMAT);
    ok("scene = Scene.createSimpleScene()");
    ok("point = scene:createLight('point', {1, 0.5, 0}, {0, 5, 0}, 10)");
    EXPECT_EQ(run.eval("fmt(point:getPosition())"), "0.00 5.00 0.00");
    // The pattern keeps the leading letters of the handle's text, which are its class name, and
    // drops the part that differs between objects.
    EXPECT_EQ(run.eval("tostring(point.RenderEntity):match('^%a+')"), "LightEntity");
    EXPECT_EQ(run.eval("rawequal(point:getRenderEntity(), point.RenderEntity)"), "true");
    ok("sun = scene:createLight('directional', {1, 1, 1}, {0, 0, 2})");
    // The direction (0, 0, 2) has length 2 and is normalised, giving (0, 0, 1) as the node's z
    // row. Lights point along their local z axis.
    EXPECT_EQ(run.eval("fmt(sun:getWorldRotation().z)"), "0.00 0.00 1.00");
    ok("spot = scene:createLight('spot', {1, 1, 1}, {1, 0, 0}, 20, 0.5)");
    EXPECT_EQ(run.eval("fmt(spot:getLocalToWorldMatrix().z)"), "1.00 0.00 0.00");
    ok("ambient = scene:createLight('ambient', {0.2, 0.2, 0.2})");
    EXPECT_EQ(run.eval("#scene:query('all')"), "4");

    // A wrong argument makes nothing.
    struct Case { const char* code; const char* error; };
    // The zero direction in the spot case cannot be normalised, so it is refused rather than
    // turned into a rotation.
    const Case cases[] = {
        {"scene:createLight('torch', {1, 1, 1})", "test:1: bad argument #1 to 'createLight' (invalid enum)"},
        {"scene:createLight('point', {1, 1, 1}, {0, 0, 0})",
         "test:1: bad argument #4 to 'createLight' (number expected, got no value)"},
        {"scene:createLight('spot', {1, 1, 1}, {0, 0, 0}, 5, 1)",
         "test:1: bad argument #3 to 'createLight' (direction has no length)"},
        {"scene:createLight('ambient', 7)", "test:1: bad argument #2 to 'createLight' (vec expected, got number)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.run(c.code), c.error) << c.code;
    }
    // Still the four lights made above: a refused call must not leave a half-made node in the
    // scene.
    EXPECT_EQ(run.eval("#scene:query('all')"), "4");
}

TEST_F(SceneNode, MeshNodesNeedIndicesAndARendererForAMesh) {
    ok("scene = Scene.createSimpleScene()");
    // Indices are checked before the renderer. This mesh fails on the first check, while the box
    // passes it and stops at the renderer, which this test does not start. Neither leaves a node
    // behind.
    EXPECT_EQ(run.run("scene:createMesh(Mesh.create(3))"), "test:1: mesh does not have indices");
    EXPECT_EQ(run.run("scene:createMesh(Mesh.createBox())"), "test:1: engine not initialized");
    EXPECT_EQ(run.eval("#scene:query('all')"), "0");
    // Neither a Mesh nor a RenderableMesh: a mesh entity without a mesh.
    ok("empty = scene:createMesh(42)");
    EXPECT_EQ(run.eval("tostring(empty:getRenderEntity()):match('^%a+')"), "MeshEntity");
}

TEST_F(SceneNode, TransformsAndHierarchy) {
    ok(FORMAT);
    ok("scene = Scene.createSimpleScene() parent = scene:addNode() child = scene:addNode() child:addTo(parent)");
    ok("parent:setPosition(1, 2, 3) child.Position = {1, 0, 0}");
    // The parent has no rotation yet, so the world position is the plain sum (1, 2, 3) + (1, 0,
    // 0).
    EXPECT_EQ(run.eval("fmt(child:getWorldPosition())"), "2.00 2.00 3.00");
    EXPECT_EQ(run.eval("rawequal(child:getParent(), parent) and parent:getParent() == nil"), "true");
    EXPECT_EQ(run.eval("rawequal(parent:getChildren()[1], child)"), "true");
    ok("child:setName('leaf')");
    EXPECT_EQ(run.eval("rawequal(parent:findNode('leaf'), child) and parent:findNode('none') == nil"), "true");
    EXPECT_EQ(run.eval("scene:addNode():getName() == ''"), "true");

    ok("parent:setRotation(0, 0, 0)");
    EXPECT_EQ(run.eval("rows(parent:getRotation())"), "1.00 0.00 0.00 | 0.00 1.00 0.00 | 0.00 0.00 1.00 | 0.00 0.00 0.00");
    // The orders by name are setEuler's by number.
    engine::Node* node = toObject<engine::Node>(run.L, (lua_getglobal(run.L, "parent"), -1));
    // Popping removes only the stack's reference. The script's globals keep the scene and its node
    // alive, so the pointer stays valid for the checks below.
    lua_pop(run.L, 1);
    // A name's place in this array is the order number given to Mat3, from 0 for xyz to 5 for zyx.
    const char* const orders[] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};
    for (int order = 0; order < 6; ++order) {
        ok(std::string("parent:setRotation(0.1, 0.2, 0.3, '") + orders[order] + "')");
        // Three different non-zero angles make the order matter. The entries are compared as
        // floats, because fmt's two decimals would hide small differences.
        const core::Mat3 expected(0.1f, 0.2f, 0.3f, order);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_FLOAT_EQ(node->getLocalTransform().basis.row[r][c], expected.row[r][c]) << orders[order];
            }
        }
    }
    // Leaving the order out means order 0, xyz; the loop's last pass had set zyx.
    ok("parent:setRotation(0.1, 0.2, 0.3)");
    EXPECT_FLOAT_EQ(node->getLocalTransform().basis.row[0][1], core::Mat3(0.1f, 0.2f, 0.3f, 0).row[0][1]);
    EXPECT_EQ(run.run("parent:setRotation(0, 0, 0, 'XYZ')"),
              "test:1: bad argument #4 to 'setRotation' (invalid rotation order)");
    // Written as a property, the rotation is a matrix.
    ok("parent.Rotation = {x = {1, 0, 0}, y = {0, 0, 1}, z = {0, -1, 0}}");
    EXPECT_EQ(run.eval("fmt(parent.Rotation.y)"), "0.00 0.00 1.00");
    EXPECT_EQ(run.eval("fmt(parent:getPosition())"), "1.00 2.00 3.00");  // the translation stays

    ok("n = scene:addNode() n:setTransform({x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, w = {4, 5, 6}})");
    EXPECT_EQ(run.eval("rows(n:getTransform())"), "1.00 0.00 0.00 | 0.00 1.00 0.00 | 0.00 0.00 1.00 | 4.00 5.00 6.00");
    // rows prints three components of each row, so the fourth one of w is checked here.
    EXPECT_EQ(run.eval("n:getTransform().w[4] .. ' ' .. n:getRotation().w[4]"), "1 1");
    ok("n:move({1, 1, 1}) n:transform({x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, w = {0, 0, 10}})");
    // Starting from (4, 5, 6), move adds (1, 1, 1) and transform adds 10 along z: (5, 6, 17). With
    // no rotation, the inverse's translation is just the negated position.
    EXPECT_EQ(run.eval("fmt(n:getPosition())"), "5.00 6.00 17.00");
    EXPECT_EQ(run.eval("fmt(n:getWorldToLocalMatrix().w)"), "-5.00 -6.00 -17.00");
    ok("n:rotateAbout(2, math.pi)");
    // The sine of a float pi is not exactly zero. fmt rounds before printing, so a tiny negative
    // leftover shows as 0.00 and not as -0.00.
    EXPECT_EQ(run.eval("fmt(n:getRotation().x)"), "-1.00 0.00 0.00");
    // Axis indices start at 0, so 3 is the first one out of range.
    EXPECT_EQ(run.run("n:rotateAbout(3)"), "test:1: bad argument #1 to 'rotateAbout' (invalid base vector index)");
    ok("n:setPosition(0, 0, 0) n:setRotation(0, 0, 0) n:lookAt(0, 0, 5)");
    EXPECT_EQ(run.eval("fmt(n:getRotation().z)"), "0.00 0.00 1.00");
    ok("n:rotate({x = {0, 1, 0}, y = {-1, 0, 0}, z = {0, 0, 1}})");
    EXPECT_EQ(run.eval("fmt(n:getRotation().x)"), "0.00 1.00 0.00");

    // child is below parent, so this would close a loop in the tree.
    EXPECT_EQ(run.run("parent:addTo(child)"), "test:1: cannot add a node to itself or its descendants");
    ok("child:remove()");
    EXPECT_EQ(run.eval("#parent:getChildren()"), "0");
}

TEST_F(SceneNode, ComponentSlots) {
    ok("scene = Scene.createSimpleScene() light = scene:createLight('ambient', {1, 1, 1}) n = scene:addNode()");
    // The slot setters tell a missing argument, which is an error, from an explicit nil, which
    // empties the slot.
    EXPECT_EQ(run.run("n:setRenderEntity()"),
              "test:1: bad argument #1 to 'setRenderEntity' (RenderEntity expected, got no value)");
    EXPECT_EQ(run.run("n:setRenderEntity(scene)"),
              "test:1: bad argument #1 to 'setRenderEntity' (RenderEntity expected, got userdata)");
    // An entity moves from one node's slot to another's.
    ok("n.RenderEntity = light:getRenderEntity()");
    // An entity sits in one slot at a time, so giving it to n must leave the light's slot empty.
    EXPECT_EQ(run.eval("light:getRenderEntity() == nil and n:getRenderEntity() ~= nil"), "true");
    ok("n:setRenderEntity(nil)");
    EXPECT_EQ(run.eval("n:getRenderEntity()"), "nil");
    EXPECT_EQ(run.eval("n:getRigidBody() == nil and n:getSoundSource() == nil"), "true");
    ok("n:setRigidBody(nil) n:setSoundSource(nil)");
    EXPECT_EQ(run.run("n:setRigidBody()"), "test:1: bad argument #1 to 'setRigidBody' (RigidBody expected, got no value)");
    EXPECT_EQ(run.run("n:setSoundSource(n)"),
              "test:1: bad argument #1 to 'setSoundSource' (SoundSource expected, got userdata)");
}

TEST_F(SceneNode, WalksThatHoldTheCollectorLeaveItAsTheScriptHadIt) {
    ok("scene = Scene.createSimpleScene() n = scene:addNode() c = scene:addNode() c:addTo(n) c:setName('c')");
    const char* const walks[] = {"n:getChildren()", "n:findNode('c')", "c:getParent()"};
    for (const char* walk : walks) {
        ok(walk);
        // Each walk runs once with the collector on and once with it stopped. A walk that simply
        // restarted the collector at its end would pass here and fail the second check.
        EXPECT_NE(lua_gc(run.L, LUA_GCISRUNNING, 0), 0) << walk;
        ok(std::string("collectgarbage('stop') ") + walk);
        EXPECT_EQ(lua_gc(run.L, LUA_GCISRUNNING, 0), 0) << walk;
        // The next pass begins by expecting a running collector.
        ok("collectgarbage('restart')");
    }
}

TEST_F(SceneNode, ACameraKeepsItsHandleAsAChild) {
    ok("scene = Scene.createSimpleScene() parent = scene:addNode() camera = Camera.create(1, 1, 1, 10) "
       "camera:addTo(parent)");
    // Reaching the camera through the tree returns its existing handle, so neither its identity
    // nor its class is lost.
    EXPECT_EQ(run.eval("rawequal(parent:getChildren()[1], camera)"), "true");
    EXPECT_EQ(run.eval("tostring(parent:getChildren()[1]):match('^%a+')"), "Camera");
    // A plain node handle does not pass as a camera.
    EXPECT_EQ(run.run("Camera.getNear(parent)"), "test:1: bad argument #1 to 'getNear' (Camera expected, got userdata)");
}

TEST_F(SceneNode, ANodeHandleOfACameraWhoseOwnerLetsGoIsDisposedWithIt) {
    // The camera's own handle is dropped; before the collector finalises it, the camera
    // is reached through its parent and gets a plain Node handle, which cannot keep it.
    // The collector waits until the handle is held again: a step of it in between would
    // take the handle out of the weak object map before the script can find it there.
    ok("collectgarbage('stop') scene = Scene.createSimpleScene() parent = scene:addNode() "
       "do local camera = Camera.create(1, 1, 1, 10) camera:addTo(parent) end");
    // Clear the object map's entry the way the collector does for a handle it is about
    // to finalise, then reach the camera through the tree.
    ok("local map = debug.getregistry()['zorva.object_map'] "
       "for k, v in pairs(map) do if tostring(v):match('^Camera') then owner = v map[k] = nil end end "
       "collectgarbage('restart')");
    // With the map entry gone, the existing handle cannot be found and a second one is made for
    // the same camera.
    ok("alias = parent:getChildren()[1]");
    EXPECT_EQ(run.eval("tostring(alias):match('^%a+')"), "Node");
    // owner has kept the first handle from being finalised until now. Disposing it destroys the
    // camera, so the alias must be disposed too or it would point at freed memory.
    ok("owner:dispose() owner = nil");
    EXPECT_EQ(run.eval("alias:isDisposed()"), "true");
    EXPECT_EQ(run.eval("#parent:getChildren()"), "0");
}

TEST_F(SceneNode, HandlesOfDerivedClassesAreTheirBasesToo) {
    // Handles store a pointer to their own class and are read as their base's.
    engine::Camera camera(1.0f, 1.0f, 1.0f, 10.0f);
    // The base must start at the same address as the derived object. Otherwise a stored Camera
    // pointer read back as a Node pointer would be off by the base's offset.
    EXPECT_EQ(static_cast<void*>(static_cast<engine::Node*>(&camera)), static_cast<void*>(&camera));
    ok("scene = Scene.createSimpleScene() n = scene:addNode()");
    EXPECT_EQ(run.eval("rawequal(scene:findNode(''), n)"), "true");
    // Pushing the same object twice gives the same handle.
    ok("light = scene:createLight('point', {1, 1, 1}, {0, 0, 0}, 1)");
    EXPECT_EQ(run.eval("rawequal(light:getRenderEntity(), light:getRenderEntity())"), "true");
}
