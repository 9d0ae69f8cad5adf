#pragma once

namespace engine {

// The surface properties of rigid bodies that share it, made by a dynamics world.
// Owned by its counted handles.
class PhysicsMaterial {
public:
    // Destroys the material.
    virtual ~PhysicsMaterial() = default;
    PhysicsMaterial(const PhysicsMaterial&) = delete;
    PhysicsMaterial& operator=(const PhysicsMaterial&) = delete;

    // Set the bounciness and the friction at rest and in motion.
    virtual void setRestitution(float restitution) = 0;
    virtual void setStaticFriction(float friction) = 0;
    virtual void setDynamicFriction(float friction) = 0;
    // Return them.
    virtual float getRestitution() = 0;
    virtual float getStaticFriction() = 0;
    virtual float getDynamicFriction() = 0;

protected:
    PhysicsMaterial() = default;
};

} // namespace engine
