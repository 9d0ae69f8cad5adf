/*
 * Every factory call here allocates a separate null object and hands it out without recording it;
 * the shape, description, node and floats passed in are ignored.
 */
#include "PhysicsEngineNull.h"

namespace engine {

DynamicsWorld* PhysicsEngineNull::createDynamicsWorld() { return new DynamicsWorldNull; }

CollisionMesh* PhysicsEngineNull::createCollisionMesh() { return new CollisionMeshNull; }

RigidBody* DynamicsWorldNull::createRigidBody(const CollisionShape&, const RigidBodyDescription&) {
    return new RigidBodyNull;
}

PhysicsMaterial* DynamicsWorldNull::createPhysicsMaterial() { return new PhysicsMaterialNull; }

CharacterController* DynamicsWorldNull::createCharacterController(Node*, float, float) {
    return new CharacterControllerNull;
}

} // namespace engine
