#include "PhysicsEngine.h"

#include "PhysicsEngineNull.h"

#include "core/src/Exception.h"

namespace engine {

PhysicsEngine* PhysicsEngine::s_current = nullptr;

PhysicsEngine::~PhysicsEngine() {
    // Another engine made later stays current when an older one goes.
    if (s_current == this) {
        s_current = nullptr;
    }
}

PhysicsEngine* createPhysicsEngine(int number) {
    if (number != PHYSICS_ENGINE_NULL) {
        throw core::Exception("Invalid physics engine");
    }
    PhysicsEngine* engine = new PhysicsEngineNull;
    PhysicsEngine::setCurrent(engine);
    return engine;
}

} // namespace engine
