/*
 * Runs short Lua scripts against the physics bindings and checks both what reaches the engine and
 * what comes back to the script. Some tests use the back end that startEngine sets up, whose
 * answers are zeros, nil and false. Others put a RecordingPhysics in its place: the world it makes
 * copies the arguments of the script's calls into a PhysicsCalls that the test then reads, and
 * hands out the contact report the test stored there. For that, the recording engine must be made
 * after startEngine and before the script calls DynamicsWorld.create, because a world comes from
 * the engine current at that moment.
 */
#include "support/ScriptCases.h"
#include "support/ScriptEngine.h"

#include "bindings/EngineHandles.h"

#include "engine/CollisionMesh.h"
#include "engine/CollisionShape.h"
#include "engine/Node.h"
#include "engine/PhysicsEngineNull.h"

#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing_support::ScriptCase;
using testing_support::expectRuns;
using testing_support::expectValues;

namespace {

// What the scripts handed to the recording back end below.
struct PhysicsCalls {
    engine::CollisionShape shape;
    engine::RigidBodyDescription body;
    engine::Node* characterNode = nullptr;
    float characterParams[2] = {0, 0};
    core::Ray ray;
    float rayDistance = 0;
    int rayParam = 0;
    int groups[2] = {0, 0};
    bool enabled = false;
    // The test fills this in, unlike the fields above, which the recording world writes.
    engine::ContactReport report = {nullptr, nullptr, core::Vec3()};
    // While false, the recording world answers with a null report, whatever the report field
    // holds.
    bool hasReport = false;
};

// A character whose moves touch its own node and, with no node, the ground.
class TouchingCharacter : public engine::CharacterControllerNull {
public:
    explicit TouchingCharacter(engine::Node* node) : m_node(node) {}
    void move(const core::Vec3& displacement, engine::CharacterMoveResult* result) override {
        // The result is optional, so contacts are added only when the caller gave somewhere to put
        // them.
        if (result) {
            // Just this one flag is raised, so a test can tell a flag that was carried over from
            // one that was left false.
            result->collisionDown = true;
            // The displacement doubles as the contact's position. A script that moves by {1, 2, 3}
            // finds 1 2 3 in its first contact, which proves that the argument arrived and that
            // the contact came back.
            result->addContact(m_node, displacement, core::Vec3(0, 1, 0));
            // A contact without a node has to reach the script as a nil node field, not as a
            // handle to nothing.
            result->addContact(nullptr, core::Vec3(0, -1, 0), core::Vec3(0, 0, 1));
        }
    }

private:
    engine::Node* m_node;
};

// A world that records what it is given, reports the contact it is told and makes
// touching characters.
class RecordingWorld : public engine::DynamicsWorldNull {
public:
    explicit RecordingWorld(PhysicsCalls& calls) : m_calls(calls) {}
    engine::RigidBody* createRigidBody(const engine::CollisionShape& shape,
                                       const engine::RigidBodyDescription& description) override {
        m_calls.shape = shape;
        m_calls.body = description;
        // After recording, the null world still makes the body, so the script gets a handle it can
        // go on using.
        return DynamicsWorldNull::createRigidBody(shape, description);
    }
    engine::CharacterController* createCharacterController(engine::Node* node, float p1, float p2) override {
        m_calls.characterNode = node;
        m_calls.characterParams[0] = p1;
        m_calls.characterParams[1] = p2;
        // Replaces the null world's character, so that moves made through this world report
        // contacts.
        return new TouchingCharacter(node);
    }
    void enableContactReporting(int group1, int group2, bool enable) override {
        m_calls.groups[0] = group1;
        m_calls.groups[1] = group2;
        m_calls.enabled = enable;
    }
    bool raycastAnyShape(const core::Ray& ray, float distance, int param) override {
        m_calls.ray = ray;
        m_calls.rayDistance = distance;
        m_calls.rayParam = param;
        // The null world answers false to a raycast, so true shows that the call came through
        // here.
        return true;
    }
    // The pointer leads into the test's own PhysicsCalls, so a change the test makes to the report
    // shows in the next call.
    engine::ContactReport* getContactReport() override { return m_calls.hasReport ? &m_calls.report : nullptr; }

private:
    // A reference, so that the world writes into the very object the test reads.
    PhysicsCalls& m_calls;
};

// The current physics engine while it lives, making recording worlds.
class RecordingPhysics : public engine::PhysicsEngineNull {
public:
    // Becoming the current engine is what makes DynamicsWorld.create reach createDynamicsWorld
    // below. The tests declare their PhysicsCalls before this object, so the calls exist first and
    // are destroyed after it.
    explicit RecordingPhysics(PhysicsCalls& calls) : m_calls(calls) { setCurrent(this); }
    engine::DynamicsWorld* createDynamicsWorld() override { return new RecordingWorld(m_calls); }

private:
    PhysicsCalls& m_calls;
};

typedef testing_support::ScriptEngineTest PhysicsClasses;

// Lua helper that joins a vector's elements with spaces. Vectors come back with four elements, so
// a zero vector reads "0 0 0 0" and (0, 9, 0) reads "0 9 0 0".
const char* const FORMAT = "function fmt(v) return table.concat(v, ' ') end";

} // namespace

TEST_F(PhysicsClasses, TheEngineAndItsWorldsNeedTheRunsEngine) {
    // Run before startEngine on purpose: both calls must raise a script error while there is no
    // engine.
    EXPECT_EQ(run.run("PhysicsEngine.active()"), "test:1: engine not initialized");
    EXPECT_EQ(run.run("DynamicsWorld.create()"), "test:1: engine not initialized");
    startEngine();
    ok("a = PhysicsEngine.active() b = PhysicsEngine.active()");
    // Two calls must give the same handle, not just two handles to one engine. The pattern keeps
    // the leading letters of the handle's text, which are its class name.
    EXPECT_EQ(run.eval("rawequal(a, b) and tostring(a):match('^%a+')"), "PhysicsEngine");
    EXPECT_EQ(global<engine::PhysicsEngine>("a"), theEngineSystems->getPhysicsEngine());
    ok("world = DynamicsWorld.create()");
    EXPECT_EQ(run.eval("tostring(world):match('^%a+')"), "DynamicsWorld");
}

TEST_F(PhysicsClasses, TheNullBackEndAnswersWithZerosAndNothing) {
    startEngine();
    ok(FORMAT);
    // Vectors are accepted both as three numbers and as a table, so gravity is set in both ways.
    // The second move passes no result table, which must work too.
    ok("world = DynamicsWorld.create() world:setGravity(0, -9.8, 0) world:setGravity({0, -1, 0}) "
       "world:enableCollisions(1, 2, false) world:enableContactReporting(1, 2, true) "
       "body = RigidBody.create(world, CollisionShape.createSphere(1), 'dynamic', 2, 0) "
       "body:setPosition(1, 2, 3) body.Mass = 5 body:addForce({1, 0, 0}) body:setBodyFlag('FreezeRotY', true) "
       "material = PhysicsMaterial.create(world) material.Restitution = 0.5 body:setMaterial(material) "
       "scene = Scene.createSimpleScene() node = scene:addNode() character = CharacterController.create(world, node, 0.5, 2) "
       "result = {CollisionUp = true, 'kept'} character:move({1, 0, 0}, result) character:move({1, 0, 0}) "
       "character:draw() character:setPosition(4, 5, 6)");
    // Values set above read back as zero or nil: the mass was set to 5 and the character moved to
    // (4, 5, 6), yet the null back end keeps neither.
    const std::vector<ScriptCase> cases = {
        {"fmt(body:getPosition()) .. ' | ' .. fmt(body.LinearVelocity) .. ' | ' .. body.Mass",
         "0 0 0 0 | 0 0 0 0 | 0"},
        {"body:getMaterial()", "nil"},
        {"material:getRestitution() + material.StaticFriction + material:getDynamicFriction()", "0"},
        {"world:getContactReport()", "nil"},
        {"world:raycastAnyShape({pos = {0, 0, 0}, dir = {0, -1, 0}}, 100)", "false"},
        // The flags are written, and the entries the table held stay.
        {"tostring(result.CollisionSides) .. ' ' .. tostring(result.CollisionUp) .. ' ' .. "
         "tostring(result.CollisionDown) .. ' ' .. #result .. ' ' .. result[1]",
         "false false false 1 kept"},
        {"fmt(character:getPosition())", "0 0 0 0"},
    };
    expectValues(run, cases);
    // A body rides on a node like the other components.
    ok("node:setRigidBody(body)");
    // The property must give back the script's own handle, not a second one for the same body.
    EXPECT_EQ(run.eval("rawequal(node.RigidBody, body)"), "true");
}

TEST_F(PhysicsClasses, BodiesAreMadeFromADescriptionOfTheirArguments) {
    startEngine();
    PhysicsCalls calls;
    // Has to stand before the script below makes its world, or the calls would go to the null
    // world and nothing would be recorded.
    RecordingPhysics physics(calls);
    ok("world = DynamicsWorld.create() sphere = CollisionShape.createSphere(0.5) "
       "plane = CollisionShape.createPlane({0, 1, 0}, 2) box = CollisionShape.createBox({1, 2, 3})");
    // The handle's class follows the kind of shape, although all three come from functions of
    // CollisionShape.
    EXPECT_EQ(run.eval("tostring(sphere):match('^%a+') .. tostring(plane):match('^%a+') .. "
                       "tostring(box):match('^%a+')"),
              "SphereShapePlaneShapeBoxShape");
    // A static body may have a mass of 0, which the cases further down show to be refused for a
    // dynamic one.
    ok("RigidBody.create(world, plane, 'static', 0, 7)");
    EXPECT_EQ(calls.shape.type, engine::CollisionShape::SHAPE_PLANE);
    EXPECT_EQ(calls.shape.plane.normal.y, 1.0f);
    EXPECT_EQ(calls.shape.plane.distance, 2.0f);
    EXPECT_EQ(calls.body.bodyType, engine::RigidBodyDescription::BODY_STATIC);
    EXPECT_EQ(calls.body.mass, 0.0f);
    // The last argument goes into the description unchanged. The call below passes -1, so negative
    // numbers are accepted as well.
    EXPECT_EQ(calls.body.extra, 7);
    ok("RigidBody.create(world, box, 'dynamic', 2.5, -1)");
    // The box keeps the full size the script gave: 3 stays 3 and is not halved.
    EXPECT_EQ(calls.shape.box.size.z, 3.0f);
    EXPECT_EQ(calls.body.bodyType, engine::RigidBodyDescription::BODY_DYNAMIC);
    EXPECT_EQ(calls.body.mass, 2.5f);
    ok("RigidBody.create(world, sphere, 'dynamic', 1, 0)");
    EXPECT_EQ(calls.shape.sphere.radius, 0.5f);

    // Body types are matched with their case, so 'Static' is refused. In the last case the body
    // itself is made, and the error comes from the flag name, whose argument number does not count
    // the body before the colon.
    const std::vector<ScriptCase> cases = {
        {"RigidBody.create(world, sphere, 'Static', 1, 0)", "test:1: bad argument #3 to 'create' (invalid body type)"},
        {"RigidBody.create(world, sphere, 'kinematic', 1, 0)",
         "test:1: bad argument #3 to 'create' (invalid body type)"},
        {"RigidBody.create(world, sphere, 'dynamic', 0, 0)", "test:1: bad argument #4 to 'create' (invalid mass)"},
        {"RigidBody.create(world, sphere, 'dynamic', -1, 0)", "test:1: bad argument #4 to 'create' (invalid mass)"},
        {"RigidBody.create(world, sphere, 'dynamic', 1)",
         "test:1: bad argument #5 to 'create' (number expected, got no value)"},
        {"RigidBody.create(world, Mesh.createBox(), 'static', 1, 0)",
         "test:1: bad argument #2 to 'create' (CollisionShape expected, got userdata)"},
        {"RigidBody.create(sphere, sphere, 'static', 1, 0)",
         "test:1: bad argument #1 to 'create' (DynamicsWorld expected, got userdata)"},
        {"RigidBody.create(world, sphere, 'static', 1, 0):setBodyFlag('Frozen', true)",
         "test:1: bad argument #1 to 'setBodyFlag' (invalid enum)"},
    };
    expectRuns(run, cases);
}

TEST_F(PhysicsClasses, WorldCallsPassTheirArgumentsAndGroupsMustDiffer) {
    startEngine();
    PhysicsCalls calls;
    RecordingPhysics physics(calls);
    ok("world = DynamicsWorld.create() world:enableContactReporting(2, 5, true)");
    // Two different group numbers show that they arrive in the order given and are not swapped.
    EXPECT_EQ(calls.groups[0], 2);
    EXPECT_EQ(calls.groups[1], 5);
    EXPECT_TRUE(calls.enabled);
    EXPECT_EQ(run.eval("world:raycastAnyShape({pos = {1, 2, 3}, dir = {0, 0, 2}}, 50)"), "true");
    EXPECT_EQ(calls.ray.direction.z, 2.0f);  // not normalised
    EXPECT_EQ(calls.rayDistance, 50.0f);
    // Without a third argument the binding passes -1; the call below shows that a given value
    // replaces it.
    EXPECT_EQ(calls.rayParam, -1);
    ok("world:raycastAnyShape({pos = {1, 2, 3}, dir = {0, 0, 2}}, 50, 4)");
    EXPECT_EQ(calls.rayParam, 4);

    // A group paired with itself is refused whether the call would switch the pair on or off.
    const std::vector<ScriptCase> cases = {
        {"world:enableCollisions(3, 3, true)", "test:1: group1 must not be same as group2"},
        {"world:enableContactReporting(3, 3, false)", "test:1: group1 must not be same as group2"},
        // Every argument is read before the groups are compared.
        {"world:enableCollisions(3, 3)", "test:1: bad argument #3 to 'enableCollisions' (boolean expected, got no value)"},
        {"world:raycastAnyShape(5, 1)", "test:1: bad argument #1 to 'raycastAnyShape' (ray expected, got number)"},
    };
    expectRuns(run, cases);
}

TEST_F(PhysicsClasses, ContactsAndCharacterMovesComeBackAsTablesOfHandles) {
    startEngine();
    PhysicsCalls calls;
    RecordingPhysics physics(calls);
    ok(FORMAT);
    ok("scene = Scene.createSimpleScene() a = scene:addNode() b = scene:addNode() world = DynamicsWorld.create() "
       "character = CharacterController.create(world, a, 0.5, 1.75)");
    // The script's node handle and the pointer given to the world must name the same node.
    EXPECT_EQ(calls.characterNode, global<engine::Node>("a"));
    EXPECT_EQ(calls.characterParams[1], 1.75f);

    // Uses the nodes the script already has handles for, so that the identity of the handles can
    // be checked below.
    calls.report = engine::ContactReport{global<engine::Node>("a"), global<engine::Node>("b"), core::Vec3(0, 9, 0)};
    calls.hasReport = true;
    ok("report = world:getContactReport()");
    // Comparing with rawequal shows that the report's nodes are the handles the script holds, not
    // new ones.
    EXPECT_EQ(run.eval("rawequal(report.node1, a) and rawequal(report.node2, b) and fmt(report.sumNormalForce)"),
              "0 9 0 0");

    // The table starts with three entries and the move reports two contacts. Entries 1 and 2 are
    // replaced and 3 stays, so the table's length does not tell how many contacts there were.
    ok("result = {'old 1', 'old 2', 'old 3'} character:move({1, 2, 3}, result)");
    const std::vector<ScriptCase> cases = {
        {"tostring(result.CollisionDown) .. ' ' .. tostring(result.CollisionSides)", "true false"},
        {"rawequal(result[1].node, a) and fmt(result[1].position) .. ' / ' .. fmt(result[1].normal)",
         "1 2 3 0 / 0 1 0 0"},
        {"tostring(result[2].node) .. ' ' .. fmt(result[2].normal)", "nil 0 0 1 0"},
        // Beyond the contacts, the table keeps what it held.
        {"result[3]", "old 3"},
    };
    expectValues(run, cases);
    // Unlike setGravity, a move takes its vector only as a table, since the argument after it is
    // the result.
    EXPECT_EQ(run.run("character:move(1, 2, 3)"), "test:1: bad argument #1 to 'move' (vec expected, got number)");
}

TEST_F(PhysicsClasses, AMeshShapeKeepsItsCollisionMesh) {
    startEngine();
    // The checks compare with this count and not with zero, so meshes alive from elsewhere do not
    // disturb them.
    const int before = engine::CollisionMesh::getLiveList().size();
    // The CollisionMesh handle is a temporary that the collection may take at once, so the mesh
    // survives only if the shape itself holds on to it.
    ok("shape = CollisionShape.createMesh(CollisionMesh.create(Mesh.createBox())) collectgarbage()");
    EXPECT_EQ(run.eval("tostring(shape):match('^%a+')"), "MeshShape");
    // Stops the test on a mismatch, because the last element of the list is read next.
    ASSERT_EQ(engine::CollisionMesh::getLiveList().size(), before + 1);
    // The shape points at the live mesh, and lets it go with its last handle.
    const engine::CollisionShape* shape = global<engine::CollisionShape>("shape");
    EXPECT_EQ(shape->mesh.collisionMesh, engine::CollisionMesh::getLiveList().back());
    // Nothing keeps a handle to this body or its world, so the next collection is free to take
    // them and the count can return to where it began.
    ok("RigidBody.create(DynamicsWorld.create(), shape, 'static', 0, 0)");
    ok("shape = nil collectgarbage()");
    EXPECT_EQ(engine::CollisionMesh::getLiveList().size(), before);

    ok("loaded = CollisionMesh.load('level.mesh')");
    EXPECT_EQ(engine::CollisionMesh::getLiveList().size(), before + 1);
    EXPECT_EQ(run.run("CollisionShape.createMesh(Mesh.createBox())"),
              "test:1: bad argument #1 to 'createMesh' (CollisionMesh expected, got userdata)");
    EXPECT_EQ(run.run("CollisionMesh.create()"), "test:1: bad argument #1 to 'create' (Mesh expected, got no value)");
}
