#pragma once

#include "CharacterController.h"
#include "CollisionMesh.h"
#include "DynamicsWorld.h"
#include "PhysicsEngine.h"
#include "PhysicsMaterial.h"
#include "RigidBody.h"

// The null physics back end: every object accepts every call and simulates nothing.
// Setters do nothing and getters return zero, false or null; the objects hold no state
// beyond what their interfaces keep (a body's owner node, a collision mesh's place in
// the list).

namespace engine {

// Makes null worlds and null collision meshes.
class PhysicsEngineNull : public PhysicsEngine {
public:
    DynamicsWorld* createDynamicsWorld() override;
    CollisionMesh* createCollisionMesh() override;
};

// Makes null bodies, materials and characters; no ray hits, and no contact is reported.
class DynamicsWorldNull : public DynamicsWorld {
public:
    RigidBody* createRigidBody(const CollisionShape& shape, const RigidBodyDescription& description) override;
    PhysicsMaterial* createPhysicsMaterial() override;
    CharacterController* createCharacterController(Node* node, float param1, float param2) override;
    void setGravity(const core::Vec3&) override {}
    void enableCollisions(int, int, bool) override {}
    void enableContactReporting(int, int, bool) override {}
    bool raycastAnyShape(const core::Ray&, float, int) override { return false; }
    void beginSimulation() override {}
    void endSimulation() override {}
    ContactReport* getContactReport() override { return nullptr; }
};

// A body that never moves and keeps nothing it is given.
class RigidBodyNull : public RigidBody {
public:
    void setMaterial(PhysicsMaterial*) override {}
    void setMass(float) override {}
    void setCenterOfMassOffset(const core::Vec3&) override {}
    void setBodyFlag(int, bool) override {}
    void setPosition(const core::Vec3&) override {}
    void setLinearVelocity(const core::Vec3&) override {}
    void setAngularVelocity(const core::Vec3&) override {}
    void setLinearDamping(float) override {}
    void setAngularDamping(float) override {}
    PhysicsMaterial* getMaterial() override { return nullptr; }
    float getMass() override { return 0.0f; }
    core::Vec3 getPosition() override { return core::Vec3(); }
    core::Vec3 getLinearVelocity() override { return core::Vec3(); }
    core::Vec3 getAngularVelocity() override { return core::Vec3(); }
    float getLinearDamping() override { return 0.0f; }
    float getAngularDamping() override { return 0.0f; }
    void addForce(const core::Vec3&) override {}
    void addVelocity(const core::Vec3&) override {}
};

// A material whose properties all read 0.
class PhysicsMaterialNull : public PhysicsMaterial {
public:
    void setRestitution(float) override {}
    void setStaticFriction(float) override {}
    void setDynamicFriction(float) override {}
    float getRestitution() override { return 0.0f; }
    float getStaticFriction() override { return 0.0f; }
    float getDynamicFriction() override { return 0.0f; }
};

// A character that stays at the origin and whose moves run into nothing.
class CharacterControllerNull : public CharacterController {
public:
    void setPosition(const core::Vec3&) override {}
    core::Vec3 getPosition() override { return core::Vec3(); }
    void move(const core::Vec3&, CharacterMoveResult*) override {}
    void draw() override {}
};

// A collision mesh without triangles; its load reads nothing and keeps no name, so a
// second load of the same file makes another mesh.
class CollisionMeshNull : public CollisionMesh {
public:
    void initFromMesh(Mesh*, int) override {}
    void loadFromFile(const char*) override {}
};

} // namespace engine
