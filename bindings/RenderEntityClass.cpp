// The base of the mesh, light and particle entity classes: its functions take a handle
// of any of the three.
#include "Accessors.h"
#include "Conversions.h"
#include "EngineClasses.h"
#include "EngineHandles.h"

#include "engine/Node.h"
#include "engine/RenderEntity.h"

namespace {

using engine::RenderEntity;

int renderEntityGetEntityType(lua_State* L) {
    // The name comes from the kind stored in the entity, not from the class of the handle.
    lua_pushstring(L, RenderEntity::kindName(checkInstance<RenderEntity>(L, 1)->getKind()));
    return 1;
}

int renderEntityGetNode(lua_State* L) {
    engine::Node* owner = checkInstance<RenderEntity>(L, 1)->getOwner();
    // Only a handle that scripts hold already: none is made here.
    if (!owner || !pushExistingHandle(L, owner)) {
        // Nil covers two cases: the entity has no owner, or it has one for which no handle exists.
        // A script therefore cannot take nil as proof that the entity is detached.
        lua_pushnil(L);
    }
    return 1;
}

int renderEntityGetWorldBounds(lua_State* L) {
    RenderEntity* entity = checkInstance<RenderEntity>(L, 1);
    // Tested before the bounds are read, so an unbounded entity gives an error and not a box.
    if (entity->isUnbounded()) {
        return luaL_error(L, "unbounded entity");
    }
    pushBox(L, entity->getWorldBounds());
    return 1;
}

// Script names and C++ names differ in places: DrawBoundBox maps to setDrawBounds and
// getDrawBounds, and getHidden to isHidden.
const luaL_Reg renderEntityMethods[] = {
    {"setDrawBoundBox", setBooleanField<RenderEntity, &RenderEntity::setDrawBounds>},
    {"setHidden", setBooleanField<RenderEntity, &RenderEntity::setHidden>},
    {"setSortOffset", setFloatField<RenderEntity, &RenderEntity::setSortOffset>},
    {"getEntityType", renderEntityGetEntityType},
    {"getDrawBoundBox", getBooleanField<RenderEntity, &RenderEntity::getDrawBounds>},
    {"getHidden", getBooleanField<RenderEntity, &RenderEntity::isHidden>},
    {"getSortOffset", getFloatField<RenderEntity, &RenderEntity::getSortOffset>},
    {"getNode", renderEntityGetNode},
    {"getWorldBounds", renderEntityGetWorldBounds},
    {nullptr, nullptr},
};

// Lists just the values that have both a setter and a getter; EntityType, Node and WorldBounds can
// only be read, through their methods.
const char* const renderEntityProperties[] = {"DrawBoundBox", "Hidden", "SortOffset", nullptr};

} // namespace

const ScriptClassDef RENDER_ENTITY_CLASS = {"RenderEntity", ROOT_CLASS, renderEntityMethods, renderEntityProperties};
