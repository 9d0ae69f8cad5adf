#pragma once

#include "Component.h"

#include "core/src/Vec3.h"

namespace engine {

class PhysicsMaterial;

// How a rigid body is made.
struct RigidBodyDescription {
    // The body types, by number (script names "static" and "dynamic").
    enum BodyType {
        BODY_STATIC = 0,
        BODY_DYNAMIC = 1,
    };

    int bodyType = BODY_STATIC;
    float mass = 1.0f;
    // A number that the script passes through to the back end unchanged.
    int extra = 0;
};

// A simulated body riding on a node (component type COMPONENT_RIGID_BODY), made by a
// dynamics world and owned by its counted handles; the node's rigid-body slot holds one.
class RigidBody : public Component {
public:
    // The flags of setBodyFlag, as bits.
    enum BodyFlag {
        BODY_FLAG_DISABLE_COLLISION = 1,
        BODY_FLAG_DISABLE_GRAVITY = 2,
        BODY_FLAG_FREEZE_POSITION_X = 4,
        BODY_FLAG_FREEZE_POSITION_Y = 8,
        BODY_FLAG_FREEZE_POSITION_Z = 16,
        BODY_FLAG_FREEZE_ROTATION_X = 32,
        BODY_FLAG_FREEZE_ROTATION_Y = 64,
        BODY_FLAG_FREEZE_ROTATION_Z = 128,
    };

    // Sets the surface material (null for the world's default).
    virtual void setMaterial(PhysicsMaterial* material) = 0;
    // Sets the mass.
    virtual void setMass(float mass) = 0;
    // Moves the centre of mass away from the body's origin.
    virtual void setCenterOfMassOffset(const core::Vec3& offset) = 0;
    // Turns one BodyFlag bit on or off.
    virtual void setBodyFlag(int flag, bool on) = 0;
    // Sets the position and the linear and angular velocities.
    virtual void setPosition(const core::Vec3& position) = 0;
    virtual void setLinearVelocity(const core::Vec3& velocity) = 0;
    virtual void setAngularVelocity(const core::Vec3& velocity) = 0;
    // Sets how fast moving and turning die down.
    virtual void setLinearDamping(float damping) = 0;
    virtual void setAngularDamping(float damping) = 0;
    // Returns the surface material, or null.
    virtual PhysicsMaterial* getMaterial() = 0;
    // Return what the setters set, as the simulation has changed it.
    virtual float getMass() = 0;
    virtual core::Vec3 getPosition() = 0;
    virtual core::Vec3 getLinearVelocity() = 0;
    virtual core::Vec3 getAngularVelocity() = 0;
    virtual float getLinearDamping() = 0;
    virtual float getAngularDamping() = 0;
    // Pushes the body with a force, or changes its velocity at once.
    virtual void addForce(const core::Vec3& force) = 0;
    virtual void addVelocity(const core::Vec3& velocity) = 0;

protected:
    // Makes a body that no node holds yet.
    RigidBody() : Component(COMPONENT_RIGID_BODY) {}
};

} // namespace engine
