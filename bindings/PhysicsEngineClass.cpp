/*
 * Gives scripts the current physics engine through one function, active, which calls checkEngine
 * before it asks for the engine.
 */
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "engine/PhysicsEngine.h"

namespace {

int physicsEngineActive(lua_State* L) {
    checkEngine(L);
    pushExistingOrNew(L, engine::PhysicsEngine::getCurrent());
    return 1;
}

const luaL_Reg physicsEngineMethods[] = {
    {"active", physicsEngineActive},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef PHYSICS_ENGINE_CLASS = {"PhysicsEngine", ROOT_CLASS, physicsEngineMethods, nullptr};
