#pragma once

namespace engine {

class CollisionMesh;
class DynamicsWorld;

// The physics engines by number (script names "null" and "physx"); only the null back
// end, which simulates nothing, is built.
enum PhysicsEngineType {
    PHYSICS_ENGINE_NULL = 0,
    PHYSICS_ENGINE_PHYSX = 1,
};

// The physics library behind the dynamics worlds and collision meshes, owned through a
// counted handle by the run's EngineSystems. The current physics engine, which makes
// collision meshes and worlds for the scripts, is the one createPhysicsEngine made last
// while it lives.
class PhysicsEngine {
public:
    // Stops being the current physics engine.
    virtual ~PhysicsEngine();
    PhysicsEngine(const PhysicsEngine&) = delete;
    PhysicsEngine& operator=(const PhysicsEngine&) = delete;

    // Returns a new, empty world, owned by the caller.
    virtual DynamicsWorld* createDynamicsWorld() = 0;
    // Returns a new, empty and unnamed collision mesh, owned by the caller.
    virtual CollisionMesh* createCollisionMesh() = 0;

    // Returns the current physics engine, or null.
    static PhysicsEngine* getCurrent() { return s_current; }

protected:
    PhysicsEngine() = default;
    // Makes an engine the current one (createPhysicsEngine, and back ends made in tests).
    static void setCurrent(PhysicsEngine* engine) { s_current = engine; }

private:
    friend PhysicsEngine* createPhysicsEngine(int number);

    static PhysicsEngine* s_current;
};

// Returns a new physics engine of a PhysicsEngineType, owned by the caller, and makes it
// the current one; throws core::Exception "Invalid physics engine" for a number that
// names no built back end, leaving the current engine as it was.
PhysicsEngine* createPhysicsEngine(int number);

} // namespace engine
