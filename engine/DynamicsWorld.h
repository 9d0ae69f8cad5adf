#pragma once

#include "RigidBody.h"

#include "core/src/Ray.h"
#include "core/src/Vec3.h"

namespace engine {

class CharacterController;
class Node;
class PhysicsMaterial;
struct CollisionShape;

// A contact between the bodies of two nodes, from a pair of groups whose contacts are
// reported.
struct ContactReport {
    Node* node1;
    Node* node2;
    core::Vec3 sumNormalForce;  // the normal forces of the contact, summed
};

// A simulated world of rigid bodies and characters, made by the physics engine and owned
// by its counted handles. Scripts bracket the rendering of a frame with beginSimulation
// and endSimulation, so the back end can step while the frame is drawn.
class DynamicsWorld {
public:
    // Destroys the world.
    virtual ~DynamicsWorld() = default;
    DynamicsWorld(const DynamicsWorld&) = delete;
    DynamicsWorld& operator=(const DynamicsWorld&) = delete;

    // Returns a new body of a shape, owned by the caller; no node holds it yet.
    virtual RigidBody* createRigidBody(const CollisionShape& shape, const RigidBodyDescription& description) = 0;
    // Returns a new surface material, owned by the caller.
    virtual PhysicsMaterial* createPhysicsMaterial() = 0;
    // Returns a new character on a node, owned by the caller; the two numbers belong to
    // the back end and pass unchanged from the script.
    virtual CharacterController* createCharacterController(Node* node, float param1, float param2) = 0;
    // Sets the acceleration of gravity.
    virtual void setGravity(const core::Vec3& gravity) = 0;
    // Turns the collisions between two groups of bodies on or off.
    virtual void enableCollisions(int group1, int group2, bool enable) = 0;
    // Turns the reporting of the contacts between two groups of bodies on or off.
    virtual void enableContactReporting(int group1, int group2, bool enable) = 0;
    // Returns whether any shape lies along the ray within distance; the number belongs
    // to the back end (the script's default is -1).
    virtual bool raycastAnyShape(const core::Ray& ray, float distance, int param) = 0;
    // Starts stepping the simulation.
    virtual void beginSimulation() = 0;
    // Waits for the step to finish and applies it to the bodies' nodes.
    virtual void endSimulation() = 0;
    // Returns the next contact report of the last step, or null when there is none.
    virtual ContactReport* getContactReport() = 0;

protected:
    DynamicsWorld() = default;
};

} // namespace engine
