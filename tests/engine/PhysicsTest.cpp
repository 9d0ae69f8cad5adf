/*
 * Physics back ends are exercised here through the null engine, which accepts calls and stores
 * nothing, and through a small engine made in the test that logs what its collision meshes are
 * asked to do. One engine at a time is current, in a global pointer, and CollisionMesh::load() and
 * create() build their meshes through it. Each test must therefore let its engine go at the end,
 * as some tests begin by requiring that none is current. The live list of collision meshes is
 * global too, and tests count its entries after loads, failures and releases.
 */
#include "support/DebugOutput.h"
#include "support/ExceptionMessage.h"

#include "engine/CharacterController.h"
#include "engine/CollisionMesh.h"
#include "engine/CollisionShape.h"
#include "engine/DynamicsWorld.h"
#include "engine/Mesh.h"
#include "engine/Node.h"
#include "engine/PhysicsEngine.h"
#include "engine/PhysicsEngineNull.h"
#include "engine/PhysicsMaterial.h"
#include "engine/RigidBody.h"

#include "core/src/Exception.h"
#include "core/src/Ref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using core::Vec3;
using engine::CharacterMoveResult;
using engine::CollisionMesh;
using engine::CollisionShape;
using engine::PhysicsEngine;
using engine::RigidBody;
using testing_support::DebugOutput;
using testing_support::messageOf;

namespace {

typedef core::Ref<PhysicsEngine> EngineRef;
typedef core::Ref<CollisionMesh> CollisionMeshRef;

// A collision mesh of a back end that names what it loads, as a real one does. Names
// starting with "bad" fail to load after the name is set, and building from a mesh
// fails when its number is negative.
class NamingCollisionMesh : public CollisionMesh {
public:
    // The log belongs to the engine, so an engine must outlive its meshes. The tests declare the
    // engine first, which makes the mesh handles go before it.
    explicit NamingCollisionMesh(std::vector<std::string>& log) : m_log(log) {}
    void initFromMesh(engine::Mesh*, int param) override {
        // The entry is written before the throw, so failed attempts appear in the log as well.
        m_log.push_back("init " + std::to_string(param));
        if (param < 0) {
            throw core::Exception("cannot build from the mesh");
        }
    }
    void loadFromFile(const char* fileName) override {
        m_log.push_back(std::string("load ") + fileName);
        // The name is set before the failure on purpose: a failing mesh is then already findable
        // by name, and load() has to take it out of the list.
        setName(fileName);
        if (std::string(fileName).compare(0, 3, "bad") == 0) {
            throw core::Exception("File not found: %s", fileName);
        }
    }

private:
    std::vector<std::string>& m_log;
};

// A physics back end made in the test, current while it lives, whose collision meshes
// log what they are asked to do.
class NamingPhysicsEngine : public PhysicsEngine {
public:
    // Becoming current in the constructor lets a test simply declare the engine as a local
    // variable. The base class clears the current pointer when that variable goes out of scope.
    NamingPhysicsEngine() { setCurrent(this); }
    engine::DynamicsWorld* createDynamicsWorld() override { return new engine::DynamicsWorldNull; }
    CollisionMesh* createCollisionMesh() override { return new NamingCollisionMesh(log); }

    std::vector<std::string> log;
};

// The comparison is exact because the null objects return plain zeros, not computed values.
bool isZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

} // namespace

TEST(PhysicsEngine, NumberZeroMakesTheCurrentNullEngineAndOtherNumbersAreRefused) {
    // An engine left over from another test would make the null checks in the loop meaningless, so
    // the test stops here if there is one.
    ASSERT_EQ(PhysicsEngine::getCurrent(), nullptr);
    for (int number : {1, -1, 2}) {
        EXPECT_EQ(messageOf([&] { engine::createPhysicsEngine(number); }), "Invalid physics engine") << number;
        EXPECT_EQ(PhysicsEngine::getCurrent(), nullptr) << number;
    }

    // The engine is wrapped in a handle straight away, because the current pointer by itself
    // doesn't keep it alive.
    const EngineRef first(engine::createPhysicsEngine(engine::PHYSICS_ENGINE_NULL));
    EXPECT_NE(dynamic_cast<engine::PhysicsEngineNull*>(first.get()), nullptr);
    EXPECT_EQ(PhysicsEngine::getCurrent(), first.get());
    // A refused number leaves the engine that was current in place.
    EXPECT_EQ(messageOf([] { engine::createPhysicsEngine(engine::PHYSICS_ENGINE_PHYSX); }), "Invalid physics engine");
    EXPECT_EQ(PhysicsEngine::getCurrent(), first.get());
}

TEST(PhysicsEngine, TheCurrentEngineIsClearedOnlyWhenItIsTheOneDestroyed) {
    // Creating the second engine makes it current but leaves the first alive. When the older one
    // is destroyed it must compare itself with the current engine first; clearing the pointer
    // blindly would leave the newer one unreachable.
    EngineRef older(engine::createPhysicsEngine(0));
    EngineRef newer(engine::createPhysicsEngine(0));
    EXPECT_EQ(PhysicsEngine::getCurrent(), newer.get());
    older.release();
    EXPECT_EQ(PhysicsEngine::getCurrent(), newer.get());
    newer.release();
    EXPECT_EQ(PhysicsEngine::getCurrent(), nullptr);
}

TEST(NullPhysics, ObjectsAcceptEveryCallAndReadZero) {
    const EngineRef physics(engine::createPhysicsEngine(0));
    const core::Ref<engine::DynamicsWorld> world(physics->createDynamicsWorld());
    ASSERT_NE(dynamic_cast<engine::DynamicsWorldNull*>(world.get()), nullptr);
    world->setGravity(Vec3(0, -9.81f, 0));
    world->enableCollisions(1, 2, true);
    world->enableContactReporting(1, 2, true);
    world->beginSimulation();
    world->endSimulation();
    // The null world has no shapes, so a ray never hits. The contact report stays null even with
    // reporting enabled, so callers have to check it before use.
    EXPECT_FALSE(world->raycastAnyShape(core::Ray(Vec3(0, 10, 0), Vec3(0, -1, 0)), 100.0f, -1));
    EXPECT_EQ(world->getContactReport(), nullptr);

    const core::Ref<engine::PhysicsMaterial> material(world->createPhysicsMaterial());
    material->setRestitution(0.5f);
    material->setStaticFriction(0.7f);
    material->setDynamicFriction(0.3f);
    // Setters drop their value and getters return 0, so code that reads back what it wrote gets
    // zeros with this engine.
    EXPECT_EQ(material->getRestitution(), 0.0f);
    EXPECT_EQ(material->getStaticFriction(), 0.0f);
    EXPECT_EQ(material->getDynamicFriction(), 0.0f);

    engine::RigidBodyDescription description;
    description.bodyType = engine::RigidBodyDescription::BODY_DYNAMIC;
    description.mass = 2.0f;
    // The mass of 2 from the description is dropped just like the 3 set later: getMass() gives 0,
    // which matters to code that divides by it.
    const core::Ref<RigidBody> body(world->createRigidBody(CollisionShape::makeSphere(1.0f), description));
    EXPECT_EQ(body->getComponentType(), engine::COMPONENT_RIGID_BODY);
    EXPECT_EQ(body->getOwner(), nullptr);
    body->setMaterial(material.get());
    body->setMass(3.0f);
    body->setCenterOfMassOffset(Vec3(0, 1, 0));
    body->setBodyFlag(RigidBody::BODY_FLAG_DISABLE_GRAVITY, true);
    body->setPosition(Vec3(1, 2, 3));
    body->setLinearVelocity(Vec3(4, 5, 6));
    body->setAngularVelocity(Vec3(7, 8, 9));
    body->setLinearDamping(0.1f);
    body->setAngularDamping(0.2f);
    body->addForce(Vec3(1, 1, 1));
    body->addVelocity(Vec3(1, 1, 1));
    EXPECT_EQ(body->getMaterial(), nullptr);
    EXPECT_EQ(body->getMass(), 0.0f);
    EXPECT_TRUE(isZero(body->getPosition()));
    EXPECT_TRUE(isZero(body->getLinearVelocity()));
    EXPECT_TRUE(isZero(body->getAngularVelocity()));
    EXPECT_EQ(body->getLinearDamping(), 0.0f);
    EXPECT_EQ(body->getAngularDamping(), 0.0f);

    // The node is declared before the character so that it is still there when the character is
    // released.
    engine::Node node;
    const core::Ref<engine::CharacterController> character(world->createCharacterController(&node, 0.5f, 1.8f));
    character->setPosition(Vec3(1, 2, 3));
    EXPECT_TRUE(isZero(character->getPosition()));
    // The result pointer is optional. When one is given, the null controller reports no collision
    // and no contacts.
    character->move(Vec3(1, 0, 0), nullptr);
    CharacterMoveResult result;
    character->move(Vec3(1, 0, 0), &result);
    EXPECT_FALSE(result.collisionSides || result.collisionUp || result.collisionDown);
    EXPECT_EQ(result.contactCount, 0);
    character->draw();
}

TEST(NullPhysics, ABodyRidesInTheRigidBodySlotAndGoesWithItsLastHandle) {
    const EngineRef physics(engine::createPhysicsEngine(0));
    const core::Ref<engine::DynamicsWorld> world(physics->createDynamicsWorld());
    RigidBody* body = world->createRigidBody(CollisionShape::makeBox(Vec3(1, 2, 3)), engine::RigidBodyDescription());
    // This raises the count by hand, as a script binding would. The node below adds a second
    // reference, so the body survives when the node goes.
    core::addRef(body);  // a script's handle
    {
        engine::Node node;
        node.setRigidBody(body);
        EXPECT_EQ(node.getComponent(engine::COMPONENT_RIGID_BODY), body);
        EXPECT_EQ(body->getOwner(), &node);
    }
    // A node that is destroyed clears the owner of its components; otherwise the surviving body
    // would keep a pointer to a dead node.
    EXPECT_EQ(body->getOwner(), nullptr);
    // The table has an entry only for objects with references, so a missing entry is read as 0.
    // One reference is left, the script's.
    EXPECT_EQ(core::refCounts.find(body) ? *core::refCounts.find(body) : 0, 1);
    core::releaseObjectCallback<engine::Component>(body);
    // After the last release the pointer serves only as a key. The entry must be gone, or a later
    // object at the same address would start with a stale count.
    EXPECT_EQ(core::refCounts.find(body), nullptr);
}

TEST(CharacterMoveResult, KeepsAtMostThirtyTwoContactsAndClearsWhole) {
    CharacterMoveResult result;
    engine::Node node;
    for (int i = 0; i < CharacterMoveResult::MAX_CONTACTS; ++i) {
        ASSERT_TRUE(result.addContact(&node, Vec3(float(i), 0, 0), Vec3(0, 1, 0)));
    }
    // The contact after the 32nd is refused, and the return value says so. Entry 31 still has x =
    // 31, so the refused contact with x = 99 has not overwritten it.
    EXPECT_FALSE(result.addContact(&node, Vec3(99, 0, 0), Vec3(0, 1, 0)));
    EXPECT_EQ(result.contactCount, CharacterMoveResult::MAX_CONTACTS);
    EXPECT_EQ(result.contacts[31].position.x, 31.0f);

    // A count that a caller set out of range is never written through.
    result.contactCount = -5;
    EXPECT_FALSE(result.addContact(&node, Vec3(), Vec3()));

    result.collisionDown = true;
    // The count is still -5 here, so a clear that went over just the counted contacts would touch
    // none of them. The loop below shows that all the entries are reset, including the 32 filled
    // earlier.
    result.clear();
    EXPECT_FALSE(result.collisionSides || result.collisionUp || result.collisionDown);
    EXPECT_EQ(result.contactCount, 0);
    for (const engine::CharacterContact& contact : result.contacts) {
        EXPECT_EQ(contact.node, nullptr);
        EXPECT_TRUE(isZero(contact.position) && isZero(contact.normal));
    }
}

TEST(CollisionMesh, TheNullLoadKeepsNoNameSoEachLoadMakesAnotherMesh) {
    const EngineRef physics(engine::createPhysicsEngine(0));
    DebugOutput output;
    const CollisionMeshRef first(CollisionMesh::load("level/rocks.cmesh"));
    // Lookup goes by the mesh's own name, and the null mesh never sets one. The second load of the
    // same file therefore finds nothing, prints its message again and makes another object.
    const CollisionMeshRef second(CollisionMesh::load("level/rocks.cmesh"));
    EXPECT_EQ(output.str(), "Load collision mesh level/rocks.cmesh\nLoad collision mesh level/rocks.cmesh\n");
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<engine::CollisionMeshNull*>(first.get()), nullptr);
    EXPECT_EQ(first->getName(), "");
    EXPECT_EQ(CollisionMesh::getLiveList().size(), 2);
    // Meshes join the list at the end, in order of creation, and leave it when their last handle
    // goes. The count returns to 2 after the created mesh is released.
    EXPECT_EQ(CollisionMesh::getLiveList()[0], first.get());

    engine::Mesh mesh;
    CollisionMeshRef made(CollisionMesh::create(&mesh, 0));
    EXPECT_EQ(CollisionMesh::getLiveList().back(), made.get());
    made.release();
    EXPECT_EQ(CollisionMesh::getLiveList().size(), 2);
}

TEST(CollisionMesh, ANamedMeshIsFoundAgainAndNotLoadedTwice) {
    NamingPhysicsEngine physics;
    DebugOutput output;
    const CollisionMeshRef rocks(CollisionMesh::load("level/rocks.cmesh"));
    EXPECT_EQ(rocks->getName(), "level/rocks.cmesh");
    // The repeated load returns the mesh already held, without a new log entry or message, so the
    // file is read once. A name that differs in one capital letter counts as another file.
    EXPECT_EQ(CollisionMesh::load("level/rocks.cmesh"), rocks.get());
    // The name is compared exactly.
    const CollisionMeshRef other(CollisionMesh::load("level/Rocks.cmesh"));
    EXPECT_NE(other.get(), rocks.get());
    EXPECT_EQ(physics.log, (std::vector<std::string>{"load level/rocks.cmesh", "load level/Rocks.cmesh"}));
    EXPECT_EQ(output.str(), "Load collision mesh level/rocks.cmesh\nLoad collision mesh level/Rocks.cmesh\n");
}

TEST(CollisionMesh, AnEmptyNameFindsNoMeshMadeFromAMesh) {
    NamingPhysicsEngine physics;
    engine::Mesh mesh;
    // A mesh built from another mesh stays unnamed but is still in the live list. A lookup by
    // plain comparison would match it to an empty file name, so load() must treat that name as
    // never found and go on to the engine.
    const CollisionMeshRef made(CollisionMesh::create(&mesh, 7));
    EXPECT_EQ(made->getName(), "");
    const CollisionMeshRef loaded(CollisionMesh::load(""));
    EXPECT_NE(loaded.get(), made.get());
    EXPECT_EQ(physics.log, (std::vector<std::string>{"init 7", "load "}));
}

TEST(CollisionMesh, AFailedLoadOrBuildLeavesNothingInTheList) {
    NamingPhysicsEngine physics;
    engine::Mesh mesh;
    // load() and create() both have to remove the mesh they had begun when the engine's code
    // throws, and let the original message through unchanged.
    EXPECT_EQ(messageOf([] { CollisionMesh::load("bad/missing.cmesh"); }), "File not found: bad/missing.cmesh");
    EXPECT_EQ(messageOf([&] { CollisionMesh::create(&mesh, -1); }), "cannot build from the mesh");
    EXPECT_TRUE(CollisionMesh::getLiveList().isEmpty());
    // The failed load had set its name; a second load must try again, not find it.
    EXPECT_EQ(messageOf([] { CollisionMesh::load("bad/missing.cmesh"); }), "File not found: bad/missing.cmesh");
    // Two load entries for the same name show that the second call really went to the engine
    // again.
    EXPECT_EQ(physics.log,
              (std::vector<std::string>{"load bad/missing.cmesh", "init -1", "load bad/missing.cmesh"}));
}

TEST(CollisionMesh, WithoutAnEngineOrAMeshNothingIsMade) {
    ASSERT_EQ(PhysicsEngine::getCurrent(), nullptr);
    engine::Mesh mesh;
    DebugOutput output;
    EXPECT_EQ(messageOf([] { CollisionMesh::load("level/rocks.cmesh"); }),
              "Cannot load collision mesh level/rocks.cmesh: there is no physics engine");
    EXPECT_EQ(messageOf([&] { CollisionMesh::create(&mesh, 0); }),
              "Cannot create a collision mesh: there is no physics engine");
    // The engine is looked for before the load message is printed, so a refused load leaves no
    // trace in the debug output.
    EXPECT_EQ(output.str(), "");

    const EngineRef physics(engine::createPhysicsEngine(0));
    // With an engine in place the missing mesh is the only thing wrong, which gives it a message
    // of its own. It is refused before anything is added to the list.
    EXPECT_EQ(messageOf([] { CollisionMesh::create(nullptr, 0); }), "No mesh to make a collision mesh from");
    EXPECT_TRUE(CollisionMesh::getLiveList().isEmpty());
}
