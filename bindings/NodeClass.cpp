/*
 * Lets Lua scripts walk and change the node tree, read and set transforms, and attach a render
 * entity, rigid body or sound source. Setters read their arguments and then call the engine inside
 * catchAndRaise; getters push copies of values or find the handle of an engine object. Nodes go
 * out through findOrPushNode, which keeps to handles that exist where it can. A node usually
 * belongs to a scene or a model, not to its handle, and nodeOwner at the end tells which.
 * Positions and rotations are local unless the method's name says world.
 */
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "host/LuaBoundary.h"
#include "host/ScriptNumbers.h"

#include "engine/Node.h"
#include "engine/RenderEntity.h"
#include "engine/RigidBody.h"
#include "engine/SoundSource.h"

#include <cstring>

namespace {

using engine::Node;

// The rotation orders of setRotation, by their numbers for core::Mat3::setEuler.
const char* const ROTATION_ORDERS[] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};

int nodeAddTo(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    Node* parent = checkInstance<Node>(L, 2);
    catchAndRaise(L, [&] { node->addTo(parent); });
    return 0;
}

int nodeRemove(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    catchAndRaise(L, [&] { node->remove(); });
    return 0;
}

int nodeGetParent(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    findOrPushNode(L, node->getParent());
    return 1;
}

// Returns the direct children as a table, in sibling order from 1; a node without children gives
// an empty table. It walks the list twice: first to hold and count the children, then to make
// their handles.
int nodeGetChildren(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    // The children are walked while their handles are made, so the call holds each of
    // them (a camera among them is its own owner) before the first allocation.
    int count = 0;
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        holdObject(L, ScriptClass<Node>::NAME, child);
        ++count;
    }
    // The count from the first walk sizes the table, so filling it needs no regrowth.
    lua_createtable(L, count, 0);
    int i = 0;
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        findOrPushNode(L, child);
        // The handle on top goes into the table just below it; the first child lands at 1.
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

int nodeFindNode(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    const char* name = luaL_checkstring(L, 2);
    findOrPushNode(L, node->findNode(name));
    return 1;
}

int nodeSetName(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    // The pointer belongs to the Lua string at index 2, which stays on the stack for the whole
    // call.
    const char* name = luaL_checkstring(L, 2);
    catchAndRaise(L, [&] { node->setName(name); });
    return 0;
}

int nodeGetName(lua_State* L) {
    pushString(L, checkInstance<Node>(L, 1)->getName());
    return 1;
}

int nodeSetPosition(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    const core::Vec3 position = checkVec3Args(L, 2);
    catchAndRaise(L, [&] { node->setLocalTranslation(position); });
    return 0;
}

int nodeGetPosition(lua_State* L) {
    // This is the translation relative to the parent, the one setPosition writes; getWorldPosition
    // takes it from the world matrix.
    pushVec3(L, checkInstance<Node>(L, 1)->getLocalTransform().translation);
    return 1;
}

// The setters that take a matrix read it before the node: reading its rows may run script
// code that removes the node.
int nodeSetRotation(lua_State* L) {
    core::Mat3 basis;
    // Two stack values mean a node and a matrix. Any other number is read as three angles and an
    // optional order, so a call with the node alone fails at the first angle.
    if (lua_gettop(L) == 2) {
        basis = checkMat3(L, 2);
    } else {
        const float ax = static_cast<float>(luaL_checknumber(L, 2));
        const float ay = static_cast<float>(luaL_checknumber(L, 3));
        const float az = static_cast<float>(luaL_checknumber(L, 4));
        // An absent or nil order stays 0, which is "xyz".
        int order = 0;
        if (!lua_isnoneornil(L, 5)) {
            const char* name = luaL_checkstring(L, 5);
            const int count = static_cast<int>(sizeof ROTATION_ORDERS / sizeof ROTATION_ORDERS[0]);
            // The empty loop leaves the matching position in order: "yxz" stops at 2. An unknown
            // name runs to 6, the count, and is refused. The names must keep their places, since
            // the position itself goes to setEuler.
            for (order = 0; order < count && strcmp(ROTATION_ORDERS[order], name) != 0; ++order) {
            }
            if (order == count) {
                return luaL_argerror(L, 5, "invalid rotation order");
            }
        }
        basis.setEuler(ax, ay, az, order);
    }
    Node* node = checkInstance<Node>(L, 1);
    catchAndRaise(L, [&] { node->setLocalBasis(basis); });
    return 0;
}

int nodeGetRotation(lua_State* L) {
    pushMat3(L, checkInstance<Node>(L, 1)->getLocalTransform().basis);
    return 1;
}

int nodeSetTransform(lua_State* L) {
    const core::Mat4x3 transform = checkMat4x3(L, 2);
    Node* node = checkInstance<Node>(L, 1);
    catchAndRaise(L, [&] { node->setLocalTransform(transform); });
    return 0;
}

int nodeGetTransform(lua_State* L) {
    pushMat4x3(L, checkInstance<Node>(L, 1)->getLocalTransform());
    return 1;
}

// Returns the node's world matrix (recomputed when stale).
core::Mat4x3 worldMatrix(lua_State* L, Node* node) {
    // The matrix is returned by value, so callers push from their own copy and no longer read the
    // node while Lua allocates.
    core::Mat4x3 world;
    catchAndRaise(L, [&] { world = node->getLocalToWorldMatrix(); });
    return world;
}

int nodeGetWorldPosition(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    pushVec3(L, worldMatrix(L, node).translation);
    return 1;
}

int nodeGetWorldRotation(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    pushMat3(L, worldMatrix(L, node).basis);
    return 1;
}

int nodeGetLocalToWorldMatrix(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    pushMat4x3(L, worldMatrix(L, node));
    return 1;
}

int nodeGetWorldToLocalMatrix(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    // Copied out before the push, as in worldMatrix.
    core::Mat4x3 inverse;
    catchAndRaise(L, [&] { inverse = node->getWorldToLocalMatrix(); });
    pushMat4x3(L, inverse);
    return 1;
}

int nodeMove(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    const core::Vec3 delta = checkVec3Args(L, 2);
    catchAndRaise(L, [&] { node->move(delta); });
    return 0;
}

int nodeRotate(lua_State* L) {
    // The matrix comes before the node here and in nodeTransform, for the reason given at
    // nodeSetRotation.
    const core::Mat3 rotation = checkMat3(L, 2);
    Node* node = checkInstance<Node>(L, 1);
    catchAndRaise(L, [&] { node->rotate(rotation); });
    return 0;
}

int nodeRotateAbout(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    const int64_t axis = checkClampedInteger(L, 2);
    // Axes count from 0, unlike child and segment numbers: 0, 1 and 2 pass and 3 is refused. The
    // test on the 64-bit value makes the later cast to int exact.
    if (axis < 0 || axis > 2) {
        return luaL_argerror(L, 2, "invalid base vector index");
    }
    const float angle = static_cast<float>(luaL_checknumber(L, 3));
    catchAndRaise(L, [&] { node->rotateAbout(static_cast<int>(axis), angle); });
    return 0;
}

int nodeTransform(lua_State* L) {
    const core::Mat4x3 m = checkMat4x3(L, 2);
    Node* node = checkInstance<Node>(L, 1);
    catchAndRaise(L, [&] { node->transform(m); });
    return 0;
}

int nodeLookAt(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    const core::Vec3 target = checkVec3Args(L, 2);
    catchAndRaise(L, [&] { node->lookAt(target); });
    return 0;
}

// Returns the component at index 2: null for nil, else a handle of class T (an absent
// argument raises the type error too).
template <typename T> T* componentArgument(lua_State* L) {
    return lua_isnil(L, 2) ? nullptr : checkInstance<T>(L, 2);
}

int nodeSetRenderEntity(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    // Passing nil gives the engine a null pointer; a handle of another class raises an error
    // before the node changes.
    engine::RenderEntity* entity = componentArgument<engine::RenderEntity>(L);
    catchAndRaise(L, [&] { node->setRenderEntity(entity); });
    return 0;
}

int nodeSetRigidBody(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    engine::RigidBody* body = componentArgument<engine::RigidBody>(L);
    catchAndRaise(L, [&] { node->setRigidBody(body); });
    return 0;
}

int nodeSetSoundSource(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    engine::SoundSource* source = componentArgument<engine::SoundSource>(L);
    catchAndRaise(L, [&] { node->setSoundSource(source); });
    return 0;
}

int nodeGetRenderEntity(lua_State* L) {
    // RenderEntity is a base of other script classes, MeshEntity among them, and has a push
    // function of its own; the body and the sound source below use the general one.
    findOrPushRenderEntity(L, checkInstance<Node>(L, 1)->getRenderEntity());
    return 1;
}

int nodeGetRigidBody(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    // The cast is unchecked and holds only because the constant asks for this kind of component,
    // so the two must change together. A null component stays null through it.
    pushExistingOrNew(L, static_cast<engine::RigidBody*>(node->getComponent(engine::COMPONENT_RIGID_BODY)));
    return 1;
}

int nodeGetSoundSource(lua_State* L) {
    Node* node = checkInstance<Node>(L, 1);
    // The constant and the cast type must match here as well.
    pushExistingOrNew(L, static_cast<engine::SoundSource*>(node->getComponent(engine::COMPONENT_SOUND_SOURCE)));
    return 1;
}

const luaL_Reg nodeMethods[] = {
    {"addTo", nodeAddTo},
    {"remove", nodeRemove},
    {"getParent", nodeGetParent},
    {"getChildren", nodeGetChildren},
    {"findNode", nodeFindNode},
    {"setName", nodeSetName},
    {"setPosition", nodeSetPosition},
    {"setRotation", nodeSetRotation},
    {"setTransform", nodeSetTransform},
    {"getName", nodeGetName},
    {"getPosition", nodeGetPosition},
    {"getRotation", nodeGetRotation},
    {"getTransform", nodeGetTransform},
    {"getWorldPosition", nodeGetWorldPosition},
    {"getWorldRotation", nodeGetWorldRotation},
    {"getLocalToWorldMatrix", nodeGetLocalToWorldMatrix},
    {"getWorldToLocalMatrix", nodeGetWorldToLocalMatrix},
    {"move", nodeMove},
    {"rotate", nodeRotate},
    {"rotateAbout", nodeRotateAbout},
    {"transform", nodeTransform},
    {"lookAt", nodeLookAt},
    {"setRenderEntity", nodeSetRenderEntity},
    {"setRigidBody", nodeSetRigidBody},
    {"setSoundSource", nodeSetSoundSource},
    {"getRenderEntity", nodeGetRenderEntity},
    {"getRigidBody", nodeGetRigidBody},
    {"getSoundSource", nodeGetSoundSource},
    {nullptr, nullptr},
};

// Each name has a set and a get method in the table above. Methods with only one side, such as
// getParent, are not listed.
const char* const nodeProperties[] = {
    "Name", "Position", "Rotation", "Transform", "RenderEntity", "RigidBody", "SoundSource", nullptr,
};

// Returns what frees a node with it: the scene or the model that made it (a camera or a
// listener has neither: its handle owns it).
const void* nodeOwner(void* node) {
    const Node* n = static_cast<Node*>(node);
    // The scene is preferred when a node has both, and null comes back when it has neither. Both
    // sides are cast to one pointer type because the conditional needs a common one.
    return n->getScene() ? static_cast<const void*>(n->getScene()) : static_cast<const void*>(n->getModel());
}

} // namespace

// The owner function takes the seventh place, and the two before it are left null.
const ScriptClassDef NODE_CLASS = {"Node", ROOT_CLASS, nodeMethods, nodeProperties, nullptr, nullptr, nodeOwner};
