/*
 * Lets scripts create a character controller in a dynamics world, place it, move it and draw it.
 * Position goes straight through the accessor templates, while move has a longer path: it runs the
 * engine's move, then copies the collision flags and contacts from a local result into a table
 * that the script supplied. Engine calls made here run inside catchAndRaise, after the arguments
 * have been checked.
 */
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"

#include "engine/CharacterController.h"
#include "engine/DynamicsWorld.h"
#include "engine/Node.h"

namespace {

using engine::CharacterController;

int characterControllerCreate(lua_State* L) {
    engine::DynamicsWorld* world = checkInstance<engine::DynamicsWorld>(L, 1);
    engine::Node* node = checkInstance<engine::Node>(L, 2);
    const float param1 = static_cast<float>(luaL_checknumber(L, 3));
    const float param2 = static_cast<float>(luaL_checknumber(L, 4));
    CharacterController* controller = nullptr;
    catchAndRaise(L, [&] { controller = world->createCharacterController(node, param1, param2); });
    pushCounted(L, controller);
    return 1;
}

// Sets t[name] = value for the table t at index.
void setTableFlag(lua_State* L, int index, const char* name, bool value) {
    lua_pushboolean(L, value);
    lua_setfield(L, index, name);
}

// The third argument chooses the form: with a table, the move's collisions are reported into it;
// with anything else, or nothing, the engine gets a null result and no report is made.
int characterControllerMove(lua_State* L) {
    CharacterController* controller = checkInstance<CharacterController>(L, 1);
    const core::Vec3 displacement = checkVec3(L, 2);
    if (!lua_istable(L, 3)) {
        catchAndRaise(L, [&] { controller->move(displacement, nullptr); });
        return 0;
    }
    // The result table is written through its metamethods, which run script code.
    checkScriptStack(L);
    // Plain data (no destructor), so it may live across the Lua calls below.
    engine::CharacterMoveResult result;
    catchAndRaise(L, [&] { controller->move(displacement, &result); });
    // Holds the count between 0 and MAX_CONTACTS, since it sizes the Lua table and bounds both
    // loops over contacts: -1 becomes 0, and MAX_CONTACTS + 1 becomes MAX_CONTACTS.
    const int count = result.contactCount < engine::CharacterMoveResult::MAX_CONTACTS
                          ? (result.contactCount > 0 ? result.contactCount : 0)
                          : engine::CharacterMoveResult::MAX_CONTACTS;
    // Drops extra arguments, so the table of node handles made next lands at index 4, which the
    // loops below use as a fixed index.
    lua_settop(L, 3);
    // The nodes' handles first, the vectors after, since making them runs the scripts'
    // vec, which may change the nodes.
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        findOrPushNode(L, result.contacts[i].node);
        lua_rawseti(L, 4, i + 1);
    }
    setTableFlag(L, 3, "CollisionSides", result.collisionSides);
    setTableFlag(L, 3, "CollisionUp", result.collisionUp);
    setTableFlag(L, 3, "CollisionDown", result.collisionDown);
    // Contact i goes to slot i + 1, as a new table with position, normal and node. The slot itself
    // is set raw, unlike the three flags above.
    for (int i = 0; i < count; ++i) {
        lua_createtable(L, 0, 3);
        pushVec3(L, result.contacts[i].position);
        lua_setfield(L, -2, "position");
        pushVec3(L, result.contacts[i].normal);
        lua_setfield(L, -2, "normal");
        // Takes the handle stored in the first loop instead of reading the node pointer again
        // after script code has run.
        lua_rawgeti(L, 4, i + 1);
        lua_setfield(L, -2, "node");
        lua_rawseti(L, 3, i + 1);
    }
    return 0;
}

int characterControllerDraw(lua_State* L) {
    CharacterController* controller = checkInstance<CharacterController>(L, 1);
    catchAndRaise(L, [&] { controller->draw(); });
    return 0;
}

const luaL_Reg characterControllerMethods[] = {
    {"create", characterControllerCreate},
    {"setPosition", setVec3Field<CharacterController, &CharacterController::setPosition>},
    {"getPosition", getBackEndVec3<CharacterController, &CharacterController::getPosition>},
    {"move", characterControllerMove},
    {"draw", characterControllerDraw},
    {nullptr, nullptr},
};

} // namespace

const ScriptClassDef CHARACTER_CONTROLLER_CLASS = {"CharacterController", ROOT_CLASS, characterControllerMethods,
                                                   nullptr};
